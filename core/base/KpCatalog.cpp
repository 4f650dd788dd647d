/*
 * Keeps the addresses and sizes of the catalogue tables in one static record and answers questions
 * on data objects, modules and rights from it. KP_SetCatalog has to run first; before it the
 * counts are 0 and the pointers null, so the lookups find nothing. Rights compare two bit sets of
 * a record, where a right that is not controlled counts as held.
 */
#include "core/base/KpCatalog.h"

#include "core/base/KpDOHooker.h"

#include <QSet>

namespace {
struct CatalogTables
{
    quint32 doCount = 0;
    quint32 moduleCount = 0;
    _VIEW_ATTR_ *viewAttr = nullptr;
    _VIEW_SPECIAL_ATTR_ *specialAttr = nullptr;
    _st_kpModule_ *modules = nullptr;
};

CatalogTables &tables()
{
    static CatalogTables t;
    return t;
}
} // namespace

void KP_SetCatalog(quint32 doCount, quint32 moduleCount, _VIEW_ATTR_ *viewAttr,
                   _VIEW_SPECIAL_ATTR_ *specialAttr, _st_kpModule_ *modules)
{
    CatalogTables &t = tables();
    // A missing table gets the count 0, so loops that run to the count do not touch it.
    t.doCount = viewAttr ? doCount : 0;
    t.moduleCount = modules ? moduleCount : 0;
    t.viewAttr = viewAttr;
    t.specialAttr = specialAttr;
    t.modules = modules;
}

quint32 KP_GetDOCount() { return tables().doCount; }
quint32 KP_GetModuleCount() { return tables().moduleCount; }
_VIEW_ATTR_ *KP_GetViewAttrArray() { return tables().viewAttr; }
QString KP_GetDOName(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->doName : QString();
}

_VIEW_SPECIAL_ATTR_ *KP_GetSpecialAttrArray() { return tables().specialAttr; }
_st_kpModule_ *KP_GetModuleArray() { return tables().modules; }

_VIEW_ATTR_ *KP_GetViewAttr(quint32 doid)
{
    const CatalogTables &t = tables();
    if (!t.viewAttr || doid >= t.doCount)
        return nullptr;
    return &t.viewAttr[doid];
}

quint32 KP_FindDO(const QString &text, bool byCaption)
{
    if (text.isEmpty())
        return 0;
    const quint32 n = KP_GetDOCount();
    // Record 0 is left out because 0 is the answer for no match; of equal names the lowest number
    // wins.
    for (quint32 i = 1; i < n; ++i) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && (byCaption ? va->caption : va->doName).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

int KP_GetDOModule(const _st_kpModule_ *modules, quint32 moduleCount, quint32 doid)
{
    if (!modules || doid == 0)
        return -1;
    for (quint32 i = 0; i < moduleCount; ++i) {
        if (KP_ModuleHasDO(modules[i], doid))
            return int(i);
    }
    return -1;
}

bool KP_ModuleHasDO(const _st_kpModule_ &module, quint32 doid)
{
    // The test for 0 keeps a module without a range (0 to 0) from holding object 0.
    return doid != 0 && ((module.firstDO <= doid && doid <= module.lastDO) || module.moreDO.contains(doid));
}

QList<quint32> KP_ModuleDOs(const _st_kpModule_ &module)
{
    QList<quint32> out;
    if (module.firstDO != 0)
        for (quint32 d = module.firstDO; d <= module.lastDO; ++d)
            out << d;
    return out << module.moreDO;
}

int KP_GetDOModule(quint32 doid)
{
    const CatalogTables &t = tables();
    return KP_GetDOModule(t.modules, t.moduleCount, doid);
}

int KP_CanOpenDO(const _VIEW_ATTR_ &va)
{
    // The granted bit need not be a controlled one: controlled 0x001 with granted 0x008 opens the
    // object, controlled 0x001 with granted 0 does not.
    return (va.controlled & KP_RIGHT_MASK) == 0 || (va.granted & KP_RIGHT_MASK) != 0;
}

int KP_HasDORight(const _VIEW_ATTR_ &va, quint32 bit)
{
    return (va.controlled & bit) == 0 || (va.granted & bit) != 0;
}

bool KP_HasDORightOf(quint32 doid, quint32 bit)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // An unknown number has no right here, while the lookup by name below answers 1 for an unknown
    // object.
    return va && KP_HasDORight(*va, bit);
}

int KP_HasDORight(const QString &doName, quint32 bit, int *found)
{
    const quint32 doid = KP_FindDO(doName);
    const _VIEW_ATTR_ *va = doid ? KP_GetViewAttr(doid) : nullptr;
    const bool have = va != nullptr;
    if (found)
        *found = have ? 1 : 0;
    return have ? KP_HasDORight(*va, bit) : 1;
}

QString GetDOSpecialAttr(const _VIEW_SPECIAL_ATTR_ *table, quint32 doid, const QString &key)
{
    if (!table || doid == 0 || key.isEmpty())
        return QString();
    for (const _VIEW_SPECIAL_ATTR_ *rec = table; rec->doid != 0; ++rec) {
        if (rec->doid != doid)
            continue;
        // Only the first record of the object counts.
        const QString needle = QLatin1Char('|') + key + QLatin1Char('=');
        // The bar and the "=" in the needle keep the key "w" from matching inside "|xw=5". From
        // "|w=80|h=60" the key "w" gives "80", and "h", with no bar behind it, gives "60".
        const qsizetype at = rec->attrs.indexOf(needle);
        if (at < 0)
            return QString();
        const qsizetype from = at + needle.size();
        const qsizetype end = rec->attrs.indexOf(QLatin1Char('|'), from);
        return end < 0 ? rec->attrs.mid(from) : rec->attrs.mid(from, end - from);
    }
    return QString();
}

QString GetDOSpecialAttr(quint32 doid, const QString &key)
{
    return GetDOSpecialAttr(tables().specialAttr, doid, key);
}

void KP_DeleteDOHookers(_VIEW_ATTR_ *viewAttr, quint32 count)
{
    if (!viewAttr)
        return;
    QSet<CKpDOHooker *> deleted;
    for (quint32 i = 0; i < count; ++i) {
        CKpDOHooker *h = viewAttr[i].hooker;
        // The pointer is cleared in each record, also where the object was deleted for an earlier
        // one; the set stops a second delete.
        viewAttr[i].hooker = nullptr;
        if (h && !deleted.contains(h)) {
            deleted.insert(h);
            delete h;
        }
    }
}
