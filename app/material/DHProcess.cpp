// Postings of the processing requisitions and finished-goods deliveries, and the processing
// contract's checks.
#include "app/material/DHProcess.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

using namespace kppost;

namespace {

constexpr quint32 kOrgDeliveryDO = 230;
constexpr quint32 kFinishedDO = 234;

// The table and caption identify the bill in the postings. Insert and delete both take them from
// here, so a delete looks for rows under the same names the insert used.
const kpbill::CostBill &orgDeliveryBill()
{
    static const kpbill::CostBill b{QStringLiteral("orgMtrlDelivery"), QStringLiteral("加工领料")};
    return b;
}

const kpbill::CostBill &finishedBill()
{
    static const kpbill::CostBill b{QStringLiteral("finishedDelivery"), QStringLiteral("加工品交货")};
    return b;
}

// Columns that take the processing fee in the sub-project and site costs. The project cost lists
// the same two and adds SPOValue at its own call.
QStringList processFeeCols() { return {QStringLiteral("mtrlProcess"), QStringLiteral("actCost")}; }

// Has to pick the same lines as the stockName condition in the requisition's sum query; otherwise
// the site costs would cover other lines than the day cost.
bool processNoStock(const QString &stock) { return stock.trimmed().isEmpty(); }

}  // namespace

// ---- processing contract ----

int CDHMtrlProcessCont::VerifyIns()
{
    // The parsed amount is not used afterwards: the call is there to reject a contAmount that
    // cannot be read as money.
    KpMoney amount;
    return kpbill::checkPayLimitRatio(this, QStringLiteral("合同的付款限额比例不能大于100！"))
        && kpbill::money(this, getCtrl(this, QStringLiteral("contAmount")), &amount);
}

int CDHMtrlProcessCont::TrgForIns()
{
    // VerifyUpd in the header runs this as well, after the ratio and amount checks, so a changed
    // contract is controlled before it is stored.
    return CheckSubletCostPlan(QStringLiteral("mtrlProcessCont"), m_strRowID, m_strRowID, getCtrl(this, QStringLiteral("projectId")),
                               QString(), QString(), this);
}

int CDHMtrlProcessCont::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (cmd != KpHookCmd::OnFKUpd)
        return 0;
    out.clear();
    return 1;
}

int CDHProcessSubProjDet::TrgForIns() { return kpbill::lineConsSite(this, QStringLiteral("processSubProjDet")); }

// ---- processing requisition ----

int CDHOrgMtrlDelivery::TrgForIns()
{
    // A negative value means the cost way could not be told. Nothing may be posted then, since the
    // way decides whether this bill carries cost at all.
    const int way = kpbill::purchaseCostWay(this);
    if (way < 0)
        return 0;
    m_bPurchaseWay = way;
    if (!kpbill::postsNow(this, kOrgDeliveryDO))
        return 1;
    const kpbill::CostBill &b = orgDeliveryBill();
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select orgMtrlDeliveryId,deliveryDate,projectId,subProjectId from orgMtrlDelivery where orgMtrlDeliveryId='%1'")
                             .arg(q(id)),
                         &head)
        || !kpbill::readRows(QStringLiteral("select orgMtrlDeliveryDetId,projDetId,amount,stockName from orgMtrlDeliveryDet where orgMtrlDeliveryId='%1' "
                                            "order by orgMtrlDeliveryDetId").arg(q(id)),
                             &lines))
        return 0;
    // The stock ledger is posted in both cost ways; the way matters only for the cost postings
    // after it.
    if (!PostMtrlStockLedger(b.table, b.caption, id, QString(), QStringLiteral("deliveryDate"), QStringLiteral("orgMtrlDeliveryId"), QString(),
                             QStringLiteral("ins"), 1, this))
        return 0;
    // In the purchase way the material became cost when it was bought, so booking it again here
    // would count it twice.
    if (m_bPurchaseWay)
        return 1;
    // Only lines without a stock name make up the cost. With 70 from a named stock and 40 and 60
    // without one, the day cost is 100, and only the last two lines can give site costs.
    QStringList sum;
    KpMoney cost;
    if (!kpbill::readRow(QStringLiteral("select sum(amount) as costAmount from orgMtrlDeliveryDet where orgMtrlDeliveryId = '%1' and "
                                        "(stockName is NULL or stockName='')").arg(q(id)),
                         &sum)
        || !kpbill::money(this, sum.value(0), &cost))
        return 0;
    if (cost.isZero())
        return 1;
    const QString date = kpbill::dayText(head[1]), project = head[2];
    if (!kpbill::postDayCost(this, b, id, date, project, head[3], cost.toString()))
        return 0;
    for (const QStringList &l : lines) {
        // A line without a projDetId has no site to charge; its amount is still part of the day
        // cost posted above.
        if (l[1].trimmed().isEmpty() || !processNoStock(l[3]))
            continue;
        KpMoney amount;
        if (!kpbill::money(this, l[2], &amount) || !kpbill::postSiteCost(this, b, id, l[0], date, project, l[1], amount.toFixed(3)))
            return 0;
    }
    return 1;
}

int CDHOrgMtrlDelivery::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // The cost way is read again because this hook may run on an object whose TrgForIns never set
    // the member. The outcome travels through *ok; the return value is 0 on every path.
    const int way = kpbill::purchaseCostWay(this);
    if (way < 0) {
        *ok = 0;
        return 0;
    }
    m_bPurchaseWay = way;
    if (m_bPurchaseWay)
        return 0;
    QStringList head;
    if (!kpbill::readRow(QStringLiteral("select subProjectId from orgMtrlDelivery where orgMtrlDeliveryId='%1'").arg(q(m_strRowID)), &head)) {
        *ok = 0;
        return 0;
    }
    const kpbill::CostBill &b = orgDeliveryBill();
    // Undoes the cost postings level by level, and the first failure clears *ok. Sub-project rows
    // are looked for only when the head names a sub-project. The empty last argument of
    // deleteSiteRows stands where the finished-goods rows pass a single line's id.
    if (kpbill::postsNow(this, kOrgDeliveryDO)
        && ((!head[0].trimmed().isEmpty() && !kpbill::deleteRows(this, "v_daySubProjCost", b, m_strRowID))
            || !kpbill::deleteRows(this, "v_dayProjCost", b, m_strRowID) || !kpbill::deleteSiteRows(this, b, m_strRowID, QString())))
        *ok = 0;
    return 0;
}

int CDHOrgMtrlDeliveryDet::TrgInsteadDel(int *ok)
{
    // Names one line by its id and key column, so only that line leaves the stock ledger. The
    // head's insert call leaves both empty and works on the whole bill.
    const kpbill::CostBill &b = orgDeliveryBill();
    *ok = PostMtrlStockLedger(b.table, b.caption, m_strMainDORowID, m_strDeledID, QStringLiteral("deliveryDate"), QStringLiteral("orgMtrlDeliveryId"),
                              QStringLiteral("orgMtrlDeliveryDetId"), QStringLiteral("del"), 1, this);
    return 0;
}

int CDHOrgMtrlDeliveryDet::TrgForIns() { return kpbill::lineConsSite(this, QStringLiteral("orgMtrlDeliveryDet")); }

// ---- finished-goods delivery ----

int CDHFinishedDelivery::TrgForIns()
{
    const kpbill::CostBill &b = finishedBill();
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select finisDeliveryId,finisDeliveryDate,processContId,projectId,providerId,totalAmount from finishedDelivery "
                                        "where finisDeliveryId='%1'").arg(q(id)),
                         &head)
        || !kpbill::readRows(QStringLiteral("select finisDeliveryDetId,projDetId,amount,subProjectId from finishedDeliveryDet where finisDeliveryId='%1' "
                                            "order by finisDeliveryDetId").arg(q(id)),
                             &lines))
        return 0;
    // An empty cont is passed on as it is: by this bill's own foot text, the fee is then
    // controlled by the cost plan instead of the contract.
    const QString date = kpbill::dayText(head[1]), cont = head[2].trimmed(), project = head[3], provider = head[4];
    // the control comes before the approval gate
    if (!CheckSubletCostPlan(QStringLiteral("finishedDelivery"), id, cont, project, QString(), QString(), this))
        return 0;
    if (!kpbill::postsNow(this, kFinishedDO))
        return 1;
    KpMoney total;
    if (!kpbill::money(this, head[5], &total))
        return 0;
    const QString t = total.toString();
    // One total feeds two books, the project cost and the ledger entry for the provider, so both
    // must come from the same t.
    if (!kpbill::postProjCost(this, b, id, date, project, t, {QStringLiteral("mtrlProcess"), QStringLiteral("actCost"), QStringLiteral("SPOValue")})
        || !PostRecvPayLedger(0, b.table, b.caption, id, date, project, provider, t, QString(), t, QStringLiteral("ins"), this))
        return 0;
    // Lines split the fee further down. With a line of 200 that has a site and one of 100 without,
    // the sub-projects get 200 and 100 while only the 200 reaches the site cost.
    for (const QStringList &l : lines) {
        KpMoney amount;
        if (!kpbill::money(this, l[2], &amount)
            || !kpbill::postSubProjCost(this, b, id, date, project, l[3], amount.toString(), processFeeCols())
            || (!l[1].trimmed().isEmpty() && !kpbill::postSiteCost(this, b, id, l[0], date, project, l[1], amount.toFixed(3), processFeeCols())))
            return 0;
    }
    return 1;
}

int CDHFinishedDelivery::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // A bill that does not post has nothing to take back, so the delete goes ahead with *ok still
    // 1.
    if (!kpbill::postsNow(this, kFinishedDO))
        return 0;
    const kpbill::CostBill &b = finishedBill();
    QStringList head;
    // Takes back the head's three postings: the provider's ledger entry, the project cost and the
    // sub-project costs. The site rows are left to the detail hook, which removes them line by
    // line.
    if (!kpbill::readRow(QStringLiteral("select projectId,projectName,providerId,finisDeliveryDate,totalAmount from finishedDelivery where finisDeliveryId='%1'")
                             .arg(q(m_strRowID)),
                         &head)
        || !PostRecvPayLedger(0, b.table, b.caption, m_strRowID, QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("del"), this)
        || !kpbill::deleteRows(this, "v_dayProjCost", b, m_strRowID) || !kpbill::deleteRows(this, "v_daySubProjCost", b, m_strRowID))
        *ok = 0;
    return 0;
}

int CDHFinishedDelivery::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("<b>说明：</b>如果交货时填写了<b>加工合同编号</b>，则加工费根据【材料加工合同】的合同金额进行控制！"
                                    "反之没有填写<b>加工合同编号</b>，则加工费根据【加工成本计划】的金额进行控制！");
    return 1;
}

int CDHFinishedDeliveryDet::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // Counterpart of the postSiteCost call in the head's TrgForIns; the line id limits the removal
    // to the deleted row.
    if (kpbill::postsNow(this, kFinishedDO) && !kpbill::deleteSiteRows(this, finishedBill(), m_strMainDORowID, m_strDeledID))
        *ok = 0;
    return 0;
}

int CDHFinishedDeliveryDet::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // The site cost of the changed line is dropped unless an audit is in force. The row is
    // addressed by m_strRowID here, while the delete hook uses m_strDeledID.
    if (!kpbill::auditInForce(this, kFinishedDO) && !kpbill::deleteSiteRows(this, finishedBill(), m_strMainDORowID, m_strRowID))
        *ok = 0;
    return 0;
}

int CDHFinishedDeliveryDet::TrgForIns() { return kpbill::lineConsSite(this, QStringLiteral("finishedDeliveryDet")); }

int CDHFinishedDeliveryDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    kpbill::copyColumnTotals(this, {{"amount_sum", "totalAmount"}});
    return 1;
}
