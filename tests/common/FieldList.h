// Field lists of test data objects: copies chained into one array (freed with the data-object
// definitions, like the lists the loader makes).
#pragma once

#include "core/forms/DataDefine.h"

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
