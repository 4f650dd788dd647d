// The parts of the loader that read the module configuration from the database.
#include "core/base/DataDefine.h"
#include "core/data/KpString.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"
#include "platform/win/MessageBoxService.h"

namespace {

QString defineDbQuoted(const QString &s) { return CKpString::QuoteValue(s); }

QString val(CKpRs &rs, const char *name)
{
    QString v;
    rs.GetFldVal(QString::fromLatin1(name), v);
    return v;
}

// The rows of _tq_sysModCfgFlds for a table; false when the query fails.
bool readModCfgRows(CKpRs &rs, const QString &table, QList<_stModCfgFldRow> &rows)
{
    rows.clear();
    // The order by clause decides the order of the fields on the form, since BuildModCfgFields
    // chains its records in the order of these rows.
    if (!rs.GetRs(QStringLiteral("select * from [_tq_sysModCfgFlds] where [doName]='%1' order by [modCfgFldId]").arg(defineDbQuoted(table)), 3, 1, 1, 1))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        _stModCfgFldRow r;
        r.fldName = val(rs, "fldName");
        r.defFldCNName = val(rs, "defFldCNName");
        r.ctmFldCNName = val(rs, "ctmFldCNName");
        r.dataType = val(rs, "dataType");
        r.length = val(rs, "length");
        r.width = val(rs, "width");
        r.align = val(rs, "align");
        r.isMandatory = val(rs, "isMandatory");
        r.isShow = val(rs, "isShow");
        r.selectVals = val(rs, "selectVals");
        r.defVal = val(rs, "defVal");
        r.isInpRO = val(rs, "isInpRO");
        r.isUpdRO = val(rs, "isUpdRO");
        r.defFldCol = val(rs, "defFldCol");
        r.ctmFldCol = val(rs, "ctmFldCol");
        r.defFldRow = val(rs, "defFldRow");
        r.ctmFldRow = val(rs, "ctmFldRow");
        r.trigAutoLoad = val(rs, "trigAutoLoad");
        rows.append(r);
    }
    rs.Close();
    return true;
}

}  // namespace

// Reads the file's list, then lets the configuration rows replace it. On a first load the list
// goes into the global slot at once; on a reload it stays local until the new result is ready, so
// a failure leaves the slot's old list in use. True does not promise a list: objects without a
// definition file also succeed.
bool LoadDOFields(int doIdx, CKpRs &rs, bool reload)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    if (!va || !blk)
        return false;
    if (va->doName.isEmpty())
        return true;
    // These kinds read no definition file. Their own name serves as the table name, and the slot
    // stays without a list.
    if (((va->flags & 0x04) && va->viewKind != -1) || va->viewKind == 5 || va->viewKind == 6) {
        blk->tableName = va->doName;
        return true;
    }
    // The customisation always applies to the file's definition (on a reload too), so that a
    // removed customisation falls back to the file and changes are not applied twice.
    _st_adbdd_field_ *fileList = nullptr;
    // A first load is meant for a slot without a list, as the old head is overwritten here and not
    // freed. EnsureDOLoaded checks this before it calls.
    if (!reload)
        g_ppDOFields[doIdx] = nullptr;
    if (!LoadDataDefineFile(doIdx, fileList, !reload))
        return false;
    // The list must be in the slot before the captions are synchronised, because
    // SyncDetailQueryNames finds it through GetDOFields.
    if (!reload)
        g_ppDOFields[doIdx] = fileList;
    if (IsDetailQueryName(blk->tableName))
        SyncDetailQueryNames(doIdx);

    QList<_stModCfgFldRow> rows;
    if (!readModCfgRows(rs, blk->tableName, rows)) {
        // On a reload the list is still known only to this function and has to be freed here. On a
        // first load the slot owns it, and freeing it would leave a dangling head.
        if (reload)
            KP_FreeFieldList(fileList);
        return false;
    }
    if (rows.isEmpty()) {
        if (reload) {
            // no customisation (any more): the file's definition holds
            KP_SetDOFields(quint32(doIdx), fileList);
            if (IsDetailQueryName(blk->tableName))
                SyncDetailQueryNames(doIdx);
        }
        return true;
    }
    _st_adbdd_field_ *built = BuildModCfgFields(fileList, rows);
    if (!built) {
        kp::win::MessageBoxService::show(QStringLiteral("内存分配失败！"), QString(), MB_ICONINFORMATION);
        if (reload)
            KP_FreeFieldList(fileList);
        return false;
    }
    // The built records are copies, so the file's list can go now. On a first load it is left for
    // KP_SetDOFields, which frees it as the slot's previous list; freeing it here as well would
    // release it twice.
    if (reload)
        KP_FreeFieldList(fileList);
    KP_SetDOFields(quint32(doIdx), built);  // frees the previous list
    return true;
}

// A list found for doIdx ends the work at once, without looking at the base or the detail objects.
// After a failure further on, the lists loaded so far stay in their slots.
bool EnsureDOLoaded(int doIdx, CKpRs &rs)
{
    if (GetDOFields(quint32(doIdx)))
        return true;
    if (!LoadDOFields(doIdx, rs, false))
        return false;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    if (!va)
        return false;
    int base = doIdx;
    // A statistic takes its detail objects from the object it is based on, so the base is loaded
    // first and the loop below reads the base's detailDO.
    if (va->viewKind == 4 && va->statDO && int(va->statDO) != doIdx) {
        base = va->statDO;
        if (!GetDOFields(quint32(base)) && !LoadDOFields(base, rs, false))
            return false;
    }
    const _VIEW_ATTR_ *bva = KP_GetViewAttr(quint32(base));
    for (int k = 0; bva && k < 5; ++k) {
        const quint32 d = bva->detailDO[k];
        const _VIEW_ATTR_ *dva = d ? KP_GetViewAttr(d) : nullptr;
        if (!dva || dva->doName.isEmpty())
            continue;
        if (GetDOFields(d))
            continue;
        if (!LoadDOFields(int(d), rs, false))
            return false;
    }
    return true;
}

// Follows two links by name. "v_sale_dq" leads to the object "sale", and the name in the
// dataSource of "sale" leads to a second object, which must have viewKind 2. If a link is absent
// there is nothing to copy and the result is true; it is false only when the query fails.
bool SyncDetailQueryNames(int doIdx)
{
    _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    if (!blk || !va || blk->tableName.size() < 6)
        return true;
    // Drops the two characters of "v_" and the three of "_dq": "v_sale_dq" has 9 characters, so 4
    // are taken from position 2. The size test above keeps at least one.
    const QString mainName = blk->tableName.mid(2, blk->tableName.size() - 5);
    int mainIdx = 0;
    const quint32 n = KP_GetDOCount();
    // The search starts at 1 because 0 stands for "not found" in mainIdx and billIdx.
    for (quint32 i = 1; i < n; ++i) {
        if (KP_GetViewAttr(i)->doName.compare(mainName, Qt::CaseInsensitive) == 0) {
            mainIdx = int(i);
            break;
        }
    }
    if (!mainIdx)
        return true;
    QString srcName;
    int isFn = 0;
    ParseDOSource(quint32(mainIdx), srcName, nullptr, isFn);
    int billIdx = 0;
    for (quint32 i = 1; i < n && !srcName.isEmpty(); ++i) {
        if (KP_GetViewAttr(i)->doName.compare(srcName, Qt::CaseInsensitive) == 0) {
            billIdx = int(i);
            break;
        }
    }
    if (!billIdx || KP_GetViewAttr(quint32(billIdx))->viewKind != 2)
        return true;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_sysModCfgFlds] where ([doName]='%1' or [doName]='%2') ")
                      .arg(defineDbQuoted(KP_GetViewAttr(quint32(billIdx))->doName), defineDbQuoted(mainName)), 0, 1, 1, 1)) {
        kp::win::MessageBoxService::show(QStringLiteral("更新明细查询 【%1】 的定制字段名称失败！").arg(va->caption), QString(), MB_ICONINFORMATION);
        return false;
    }
    QList<QStringList> rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.append({val(rs, "fldName"), val(rs, "defFldCNName"), val(rs, "ctmFldCNName")});
    // Only captions in the list already in memory change. If no list is loaded, FindField gets
    // null and the rows have no effect.
    ApplyDetailQueryCaptions(GetDOFields(quint32(doIdx)), rows);
    return true;
}
