// Field lists of test data objects: copies chained into one array (freed with the data-object
// definitions, like the lists the loader makes).
#pragma once

#include "core/base/DataDefine.h"

#include <QList>

inline _st_adbdd_field_ *KP_TestFieldList(const QList<_st_adbdd_field_> &v)
{
    auto *a = new _st_adbdd_field_[v.size()];
    for (int i = 0; i < v.size(); ++i) {
        a[i] = v[i];
        a[i].next = i + 1 < v.size() ? &a[i + 1] : nullptr;
    }
    return a;
}

// A plain field of a test object: caption "字段<name>", 50 characters, optional, one cell, 80 wide.
inline _st_adbdd_field_ KP_TestField(const QString &name, const char *type, const char *ctrl = "text")
{
    _st_adbdd_field_ f;
    f.fldName = name;
    f.fldCNName = QStringLiteral("字段") + name;
    f.keyType = u'0';
    f.dataType = QString::fromLatin1(type);
    f.length = QStringLiteral("50");
    f.optional = QStringLiteral("true");
    f.span = QStringLiteral("1|1");
    f.width = QStringLiteral("80");
    f.align = QStringLiteral("left");
    f.inputCtrl = QString::fromLatin1(ctrl);
    return f;
}
