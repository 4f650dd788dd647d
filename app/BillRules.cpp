#include "app/BillRules.h"

#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

using namespace kppost;

namespace kpbill {

bool auditInForce(CKpDOHooker *h, quint32 billDO)
{
    return h->m_auditApi.IsDOSupportAudit(billDO) != 0;
}

bool postsNow(CKpDOHooker *h, quint32 billDO)
{
    return h->m_bInAudit || !auditInForce(h, billDO);
}

int refuseAt(CKpDOHooker *h, const QString &text, const QString &ctrl)
{
    refuse(h, text);
    if (!ctrl.isEmpty())
        focus(h, ctrl);
    return 0;
}

int refuseInBox(const QString &text)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
    return 0;
}

int checkStockLock(CKpDOHooker *h, const QString &billDate, const QString &projectId, const QString &message, bool inBox)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select max(invtDate) from mtrlStockInvt where projectId='%1' group by projectId").arg(q(projectId))))
        return 0;
    if (rs.IsEOF())
        return 1;
    QString last;
    rs.GetFldVal(short(0), last);
    rs.Close();
    QDate lastDay, billDay;
    if (last.isEmpty() || !parseDate(last, &lastDay))
        return 1;
    if (!parseDate(billDate, &billDay))
        return refuse(h, QStringLiteral("日期格式不正确 "));
    if (billDay >= lastDay)
        return 1;
    return inBox ? refuseInBox(message) : refuse(h, message);
}

int isStockSealed(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &id)
{
    Q_UNUSED(h);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select isInvt from %1 where %2='%3'").arg(table, keyCol, q(id))))
        return 1;
    if (rs.IsEOF())
        return 0;
    QString v;
    rs.GetFldVal(short(0), v);
    return v == QStringLiteral("是") ? 1 : 0;
}

int lineConsSite(CKpDOHooker *h, const QString &lineTable)
{
    const QString projDetId = getCtrl(h, QStringLiteral("projDetId")).trimmed();
    QString site;
    if (!projDetId.isEmpty() && !UpdateConsSiteText(projDetId, site, lineTable, h))
        return 0;
    setCtrl(h, QStringLiteral("consSite"), site);
    return 1;
}

int purchaseCostWay(CKpDOHooker *h)
{
    Q_UNUSED(h);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select costWay from mtrlManageCfg")))
        return -1;
    if (rs.IsEOF())
        return 1;
    QString way;
    rs.GetFldVal(short(0), way);
    return way == QStringLiteral("领料时计入") ? 0 : 1;
}

}  // namespace kpbill

int CKpStockHead::IsUpdRO()
{
    return kpbill::isStockSealed(this, QLatin1String(m_names.table), QLatin1String(m_names.keyCol), m_strRowID);
}

int CKpStockHead::VerifyDel()
{
    if (IsUpdRO() == 1)
        return kpbill::refuseInBox(QStringLiteral("本单业务之后已经进行了对应工程的库存盘点，不能删除该记录！"));
    return 1;
}

int CKpStockHead::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO() == 1)
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务之后对应的工程已经进行了“材料库存盘点”，所以不能再修改该单据！");
    return 1;
}

int CKpStockHead::VerifyLock(const QString &projCtrl, bool inBox)
{
    return kpbill::checkStockLock(this, getCtrl(this, QLatin1String(m_names.dateCol)), getCtrl(this, projCtrl), m_names.lockText,
                                  inBox);
}

bool CKpStockHead::LoadCostWay()
{
    const int way = kpbill::purchaseCostWay(this);
    m_bPurchaseWay = way == 0 ? 0 : 1;
    return way >= 0;
}
