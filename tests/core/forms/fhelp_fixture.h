// A small catalogue with field lists for the field-helper tests.
#pragma once

#include "tests/common/FieldList.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"

#include <QList>
#include <QVector>

namespace fhelp {

// Builds a visible text field that is not a key. Without a caption the name serves as one, so
// messages and lookups by caption still have a value.
inline _st_adbdd_field_ F(const char *name, const char *type = "varchar", const char *caption = nullptr)
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf8(name);
    f.fldCNName = QString::fromUtf8(caption ? caption : name);
    f.dataType = QString::fromUtf8(type);
    f.keyType = u'0';
    f.length = QStringLiteral("20");
    f.inputCtrl = QStringLiteral("text");
    return f;
}

inline _st_adbdd_field_ *makeList(const QList<_st_adbdd_field_> &v) { return KP_TestFieldList(v); }

// Up to 15 data objects, index 0 unused; special attributes per object.
class Catalog
{
public:
    // Also the length of the special-attribute list. With at most 15 objects in use, one entry
    // always keeps doid 0 and ends the search in special().
    static constexpr int kCount = 16;
    // Sets the process-wide catalogue, definitions and form environment, and resets the globals
    // the helpers read. Only one instance may live at a time, and tests set their own globals
    // after creating it.
    Catalog()
    {
        for (auto &v : va) {
            v = _VIEW_ATTR_{};
            for (auto &d : v.detailDO)
                d = 0;
            v.viewKind = KP_VK_SINGLE;
            v.flags = KP_DOF_RECORD;
            v.granted = 0;
            v.controlled = 0;
            v.statDO = 0;
            v.statKind = 0;
            v.hooker = nullptr;
        }
        sa.resize(kCount);
        KP_AllocDODefines(kCount);
        apply();
        KP_SetFormEnv(&env);
        g_nUserDOID = g_nRoleDOID = 0;
        g_arrSOSelList.clear();
        g_arrSOList.clear();
        g_strCurrUserName = QStringLiteral("张三");
        g_bMainSite = 0;
    }
    ~Catalog()
    {
        // The globals are detached here, while va, sa and env still exist, so nothing keeps
        // pointing at members that are about to go.
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        KP_SetFormEnv(nullptr);
        g_strCurrUserName.clear();
        g_arrSOSelList.clear();
        g_arrSOList.clear();
        g_bMainSite = 0;
        g_mapIdInfo.clear();
        g_nUserDOID = g_nRoleDOID = 0;
    }
    // A data object with its table name and fields.
    quint32 add(quint32 idx, const char *name, const QList<_st_adbdd_field_> &fields, const char *caption = nullptr)
    {
        va[idx].doName = QString::fromUtf8(name);
        va[idx].caption = QString::fromUtf8(caption ? caption : name);
        // The table name equals the object name, so a test's table must be created under the name
        // given here. The index must lie between 1 and 15.
        GetDOBlock(idx)->tableName = QString::fromUtf8(name);
        KP_SetDOFields(idx, makeList(fields));
        return idx;
    }
    void special(quint32 idx, const QString &attrs)
    {
        // Reuses the entry of this object or takes the first free one, so a second call replaces
        // the attributes and does not add a duplicate. The index must not be 0, which marks a free
        // entry.
        int i = 0;
        while (sa[i].doid && sa[i].doid != idx)
            ++i;
        sa[i].doid = idx;
        sa[i].attrs = attrs;
        // The catalogue is registered again so that it takes in the changed list.
        apply();
    }
    _st_adbdd_do_ *blk(quint32 idx) { return GetDOBlock(idx); }
    _st_adbdd_field_ *fld(quint32 idx, const char *name) { return FindField(GetDOFields(idx), QString::fromUtf8(name)); }

    _VIEW_ATTR_ va[kCount];
    KpFormEnv env;  // the product attributes while the catalogue lives
    QVector<_VIEW_SPECIAL_ATTR_> sa;

private:
    void apply() { KP_SetCatalog(kCount, 0, va, sa.data(), nullptr); }
};

} // namespace fhelp
