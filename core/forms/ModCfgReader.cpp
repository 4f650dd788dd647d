#include "core/forms/ModCfgReader.h"
#include "core/data/KpString.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"

using namespace kpmodcfg;

namespace {

QString modCfgQuoted(const QString &s) { return CKpString::QuoteValue(s); }

QString modCfgTableOf(int doIdx)
{
    const _st_adbdd_do_ *blk = GetDOBlock(quint32(doIdx));
    return blk ? blk->tableName : QString();
}

QString modCfgFld(CKpRs &rs, const char *name)
{
    QString v;
    rs.GetFldVal(QString::fromLatin1(name), v);
    return v;
}

}  // namespace

bool ReadModAttr(int doIdx, ModAttrInfo &out)
{
    {
        CKpRs tmp;
        if (!EnsureDOLoaded(doIdx, tmp))
            return false;
    }
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    if (!va || va->doName.isEmpty())
        return true;
    out = ModAttrInfo();
    const _st_adbdd_field_ *first = GetDOFields(quint32(doIdx));
    const QChar keyType = first ? first->keyType : QChar();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_sysModCfg] where [doName]='%1'").arg(modCfgQuoted(modCfgTableOf(doIdx))), 0, 1, 1, 1))
        return false;
    if (rs.IsEOF())
        out = DefaultModAttr(keyType, va->flags);
    else
        out = RowModAttr(keyType, modCfgFld(rs, "getNoWay"), modCfgFld(rs, "useSvAndPrint"), modCfgFld(rs, "defPrintST"), modCfgFld(rs, "enableAttach"));
    return true;
}

bool ReadDetailTableCfg(int doIdx, DetailTableCfg out[5], int &shownCount, int &lastShownDO)
{
    shownCount = 0;
    for (int i = 0; i < 5; ++i)
        out[i] = DetailTableCfg();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(doIdx));
    if (!va || va->viewKind != 2)
        return true;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from _tq_sysModDTCfg where doName='%1' order by modDTCfgId").arg(modCfgQuoted(modCfgTableOf(doIdx))), 0, 1, 1, 1))
        return false;
    const bool two = va->detailDO[1] != 0;
    if (rs.IsEOF()) {
        for (int k = 0; k < 5 && va->detailDO[k]; ++k) {
            const _VIEW_ATTR_ *d = KP_GetViewAttr(va->detailDO[k]);
            out[k].dtDOIndex = int(va->detailDO[k]);
            out[k].dtCNName = out[k].ctmDtCNName = d ? d->caption : QString();
            out[k].isShow = 1;
            out[k].defRowCount = two ? 3 : 5;
            ++shownCount;
            lastShownDO = int(va->detailDO[k]);
        }
        return true;
    }
    for (int k = 0; k < 5 && !rs.IsEOF(); ++k, rs.MoveNext()) {
        const QString dtName = modCfgFld(rs, "dtName");
        int found = 0;
        for (int e = 0; e < 5 && va->detailDO[e]; ++e) {
            if (modCfgTableOf(int(va->detailDO[e])) == dtName) {
                found = int(va->detailDO[e]);
                break;
            }
        }
        if (!found)
            continue;
        DetailTableCfg &c = out[k];
        c.dtDOIndex = found;
        c.dtCNName = modCfgFld(rs, "dtCNName").left(63);
        const QString ctm = modCfgFld(rs, "ctmDtCNName").left(63);
        c.ctmDtCNName = ctm.isEmpty() ? c.dtCNName : ctm;
        c.isShow = modCfgFld(rs, "isShow") == QStringLiteral("是") ? 1 : 0;
        c.defRowCount = DetailRowCount(modCfgFld(rs, "defRowCount"), two);
        if (c.isShow) {
            ++shownCount;
            lastShownDO = found;
        }
    }
    return true;
}

QString GetCtmDetailName(int detailDOIdx, int mainDOIdx)
{
    const quint32 n = KP_GetDOCount();
    if (detailDOIdx <= 0 || mainDOIdx <= 0 || quint32(detailDOIdx) >= n || quint32(mainDOIdx) >= n)
        return QString();
    const _VIEW_ATTR_ *dt = KP_GetViewAttr(quint32(detailDOIdx));
    const QString caption = dt ? dt->caption : QString();
    if (detailDOIdx == mainDOIdx)
        return caption;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_sysModDTCfg] where [doName]='%1' and [dtName]='%2' order by modDTCfgId")
                      .arg(modCfgQuoted(modCfgTableOf(mainDOIdx)), modCfgQuoted(modCfgTableOf(detailDOIdx))), 0, 1, 1, 1)
        || rs.IsEOF())
        return caption;
    const QString ctm = modCfgFld(rs, "ctmDtCNName");
    return ctm.isEmpty() ? caption : ctm;
}

bool ReadSTPrintCfg(int doIdx, STPrintCfg &out)
{
    out = STPrintCfg();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_stPrintCfg] where [doName]='%1'").arg(modCfgQuoted(modCfgTableOf(doIdx))), 0, 1, 1, 1))
        return false;
    if (!rs.IsEOF()) {
        out.enableSTPrint = Clamp01(modCfgFld(rs, "enableSTPrint"));
        out.printWhenSave = Clamp01(modCfgFld(rs, "printWhenSave"));
        out.dtRowPerRec = Clamp01(modCfgFld(rs, "dtRowPerRec"));
    }
    return true;
}

bool ReadSTPrintFlds(int doIdx, QStringList &fldNames)
{
    fldNames.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_stPrintFlds] where [doName]='%1' order by [fldOrder]").arg(modCfgQuoted(modCfgTableOf(doIdx))), 0, 1, 1, 1))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        fldNames << modCfgFld(rs, "fldName");
    return true;
}
