// Data objects with field lists for the list-control tests, and helpers to read a list.
#pragma once

#include "tests/common/FieldList.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"

#include <QList>

namespace alc {

// Builds a field with fixed defaults, so a test names only what matters to it; extra goes into
// attrText unchanged.
inline _st_adbdd_field_ F(const char *name, const char *type, const char *caption, const char *extra = "")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf8(name);
    f.fldCNName = QString::fromUtf8(caption);
    f.dataType = QString::fromUtf8(type);
    f.keyType = u'0';
    f.length = QStringLiteral("12");
    f.width = QStringLiteral("80");
    f.align = QStringLiteral("left");
    f.inputCtrl = QStringLiteral("text");
    f.attrText = QString::fromUtf8(extra);
    return f;
}

inline _st_adbdd_field_ *makeList(const QList<_st_adbdd_field_> &v) { return KP_TestFieldList(v); }

// Registers its own array as the global catalog. Only one can be in use at a time, and it must
// outlive every list that reads from it.
class Catalog
{
public:
    static constexpr int kCount = 8;
    Catalog()
    {
        for (auto &v : va) {
            v = _VIEW_ATTR_{};
            for (auto &d : v.detailDO)
                d = 0;
            v.viewKind = 1;
            v.flags = 1;
            v.granted = v.controlled = 0;
            v.statDO = v.statKind = 0;
            v.hooker = nullptr;
        }
        KP_AllocDODefines(kCount);
        KP_SetCatalog(kCount, 0, va, nullptr, nullptr);
    }
    ~Catalog()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
    // idx must be below kCount. The block it fills exists because the constructor has allocated
    // the definitions; the object and its table share the name, for example t3 for index 3.
    void add(quint32 idx, const char *caption, const QList<_st_adbdd_field_> &fields, bool hasSum)
    {
        va[idx].doName = QStringLiteral("t%1").arg(idx);
        va[idx].caption = QString::fromUtf8(caption);
        GetDOBlock(idx)->tableName = va[idx].doName;
        GetDOBlock(idx)->hasSum = hasSum ? QStringLiteral("1") : QStringLiteral("0");
        KP_SetDOFields(idx, makeList(fields));
    }
    _VIEW_ATTR_ va[kCount];
};

// Columns of a data object by their captions.
inline void initList(CAdvListCtrl &l, int doIdx, QStringList captions, int checks = 0, QStringList *sorts = nullptr)
{
    _st_ALCInitParam p;
    p.doIdx = doIdx;
    p.checkBoxes = checks;
    p.fields = &captions;
    p.sorts = sorts;
    l.Init(&p);
}

// Collects the texts from top to bottom, so a test can compare contents and row order in one step;
// an empty list gives an empty result.
inline QStringList column(const CAdvListCtrl &l, int col)
{
    QStringList out;
    for (int r = 0; r < l.GetItemCount(); ++r)
        out << l.GetItemText(r, col);
    return out;
}

inline QStringList ids(const CAdvListCtrl &l)
{
    QStringList out;
    for (int r = 0; r < l.GetItemCount(); ++r)
        out << l.GetRowID(r);
    return out;
}

} // namespace alc
