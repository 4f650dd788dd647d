// Small helpers of the save-engine tests: field lists written as tables, value maps.
#pragma once

#include "core/save/DOSave.h"
#include "core/base/DataDefine.h"

#include <initializer_list>
#include <utility>

namespace dosavetest {

// Only name, caption and type need to be given: {u"id", u"ID", u"int"} leaves the length and the
// other texts empty and the key type '0'. Values go by position, so a new member belongs at the
// end.
struct F {
    const char16_t *name, *caption, *type;
    const char16_t *length = u"";
    const char16_t *optional = u"";
    const char16_t *ctrl = u"";
    char16_t key = u'0';
    const char16_t *attr = u"";
    const char16_t *fk = u"";
};

// A chained field list (freed with the data-object definitions).
inline _st_adbdd_field_ *fields(std::initializer_list<F> specs)
{
    // All nodes live in one array, so the returned head is the pointer to free and no node may be
    // deleted singly.
    auto *arr = new _st_adbdd_field_[specs.size()];
    int i = 0;
    for (const F &s : specs) {
        _st_adbdd_field_ &f = arr[i];
        f.fldName = QString::fromUtf16(s.name);
        f.fldCNName = QString::fromUtf16(s.caption);
        f.dataType = QString::fromUtf16(s.type);
        f.length = QString::fromUtf16(s.length);
        f.optional = QString::fromUtf16(s.optional);
        f.inputCtrl = QString::fromUtf16(s.ctrl);
        f.keyType = QChar(s.key);
        f.attrText = QString::fromUtf16(s.attr);
        f.fkCfg = QString::fromUtf16(s.fk);
        // Three specs link 0 to 1 to 2 to null. An empty list gives an array without a node to
        // read.
        f.next = i + 1 < int(specs.size()) ? &arr[i + 1] : nullptr;
        ++i;
    }
    return arr;
}

inline KpValueMap vals(std::initializer_list<std::pair<const char *, const char *>> kv)
{
    KpValueMap m;
    for (auto &p : kv)
        m.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return m;
}

}  // namespace dosavetest
