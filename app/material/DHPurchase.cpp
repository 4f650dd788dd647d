// The material management configuration; purchase plans and contracts.
#include "app/material/DHPurchase.h"

#include "app/PostingCommon.h"
#include "app/material/MtrlQueries.h"
#include "core/base/DataDefine.h"
#include "platform/html/HtmlDocument.h"

using namespace kppost;

namespace {

constexpr quint32 kMtrlManageCfgDO = 189;
// These texts are compared character by character with the stored and the submitted costWay, so
// changing one would stop existing records from matching.
const QString kPurchaseWay = QStringLiteral("采购时计入");
const QString kRequisitionWay = QStringLiteral("领料时计入");

// 1 when a material bill exists, 0 when none, -1 when it cannot be told.
int purchaseMtrlBillsExist()
{
    // One row from any of the seven tables settles the question. A new kind of material bill has
    // to join this union, or the cost way could still be changed after such bills exist.
    return first(QStringLiteral("select instockId from mtrlInstock union select consumeId from mtrlConsume union select returnInstockId from mtrlReturnInstock "
                                "union select refundId from mtrlRefund union select moveId from mtrlMove union select lossId from mtrlLoss "
                                "union select orgMtrlDeliveryId from orgMtrlDelivery"));
}

// One of the seven take-off list tables (a plan's tblName goes into statements).
bool purchaseTakeOffTable(const QString &table)
{
    // A table name stands bare in a statement and cannot be quoted like the ids, so it must match
    // this list before it is used. Case is ignored.
    static const QStringList tables = {QStringLiteral("WJFrwdPrcasList"), QStringLiteral("BCFrwdPrcasList"), QStringLiteral("XCFrwdPrcasList"),
                                       QStringLiteral("JLFrwdPrcasList"), QStringLiteral("JGFrwdPrcasList"), QStringLiteral("FBFrwdPrcasList"),
                                       QStringLiteral("QTFrwdPrcasList")};
    return tables.contains(table, Qt::CaseInsensitive);
}

}  // namespace

int CDHMtrlManageCfg::GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &, QString &, int, int)
{
    // Only a sure 1 swaps the input for a read-only one. When the lookup fails (-1) the normal
    // field is shown, and VerifyIns refuses the save if its own lookup fails too.
    if (!field || field->fldName != QLatin1String("costWay") || purchaseMtrlBillsExist() != 1)
        return 0;
    // Escaped because the text lands inside quoted attributes. It fills both value and oldValue,
    // so the field starts out unchanged.
    const QString v = kp::html::escapeHtmlAttr(value);
    html = QStringLiteral("<input type=text name=%1 maxLength=%2 value=\"%3\" oldValue=\"%4\"  doid='%5' rowIdx='%6'  colIdx='%7' "
                          "style=\"color: #686868\" readonly>")
               .arg(field->fldName, QStringLiteral("20"), v, v)
               .arg(kMtrlManageCfgDO)
               .arg(0)
               .arg(7);
    return 1;
}

int CDHMtrlManageCfg::VerifyIns()
{
    const QString way = getCtrl(this, QStringLiteral("costWay")).trimmed();
    // A blank passes at this point because its meaning depends on the bills: with bills it counts
    // as the purchase way, without them it is refused below.
    if (!way.isEmpty() && way != kPurchaseWay && way != kRequisitionWay)
        return kpbill::refuseAt(this, QStringLiteral("计入成本方式只能是“采购时计入”或“领料时计入”！"), QStringLiteral("costWay"));
    const int bills = purchaseMtrlBillsExist();
    if (bills < 0)
        return 0;
    if (bills == 1) {
        // the page shows the stored way read-only: another one sent is refused, the queries stay
        QString stored;
        // Only a failed query stops here. A missing record leaves stored empty, which the next
        // step reads as the purchase way.
        if (first(QStringLiteral("select costWay from mtrlManageCfg"), &stored) < 0)
            return 0;
        // Everything except the requisition text counts as the purchase way. With a blank stored,
        // sending 采购时计入 is therefore no change and passes, while sending 领料时计入 is refused.
        const auto effective = [](const QString &w) { return w.trimmed() == kRequisitionWay ? kRequisitionWay : kPurchaseWay; };
        if (effective(way) != effective(stored))
            return refuse(this, QStringLiteral("已有材料单据，计入成本方式不能再修改！"));
        return 1;
    }
    if (way.isEmpty())
        return kpbill::refuseAt(this, QStringLiteral("计入成本方式只能是“采购时计入”或“领料时计入”！"), QStringLiteral("costWay"));
    // Reached only when no material bill exists, so the stored queries are never switched to
    // another way under existing bills. The flag is true for the purchase way.
    return kpmq::rebuildMtrlQueries(this, way == kPurchaseWay);
}

int CDHMtrlManageCfg::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    QString pad;
    for (int i = 0; i < 13; ++i)
        pad += QStringLiteral("&nbsp;");
    param->strText = pad + QStringLiteral("\t\t<b>说明：</b>如果下列单据---材料采购、领料出库、加工领料、退料入库、材料报损、材料退货、材料调拨其中之一已经保存了数据，"
                                          "则<b>“计入成本方式”</b>不能再做修改。");
    return 1;
}

// ---- purchase plans and contracts ----

namespace {

constexpr quint32 kPurchasePlanDO = 214;
constexpr quint32 kPurContDO = 217;

}  // namespace

int CDHMtrlPurchasePlan::TrgForIns()
{
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select declareDate,projectId,tblName,mtrlFrwdPrcasId from mtrlPurchasePlan where mtrlPurchaseId='%1'")
                              .arg(q(m_strRowID)),
                          &found))
        return 0;
    // A plan that returns no row has nothing to control or mark, and is accepted; a failed read
    // has already returned 0.
    if (found.isEmpty())
        return 1;
    const QStringList &head = found[0];
    // the purchase control comes before the approval gate
    if (!kpbill::purchaseControl(this, 2, head[0], head[1], QString(), QStringLiteral("v_mtrlPurchasePlanDet_dq"), QStringLiteral("mtrlPurchaseId"),
                                 m_strRowID))
        return 0;
    const QString table = head[2].trimmed(), list = head[3].trimmed();
    // Three reasons to finish without marking a list: the plan does not post yet, or its table or
    // list id is blank, which means it was not taken from a take-off list.
    if (!kpbill::postsNow(this, kPurchasePlanDO) || table.isEmpty() || list.isEmpty())
        return 1;
    if (!purchaseTakeOffTable(table))
        return 0;
    return exec(this, QStringLiteral("update %1 set exeStatus='已执行' where mtrlFrwdPrcasId='%2'").arg(table, q(list)));
}

int CDHMtrlPurchasePlan::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // A plan that does not post has not marked its list, so there is no status to reset.
    if (!kpbill::postsNow(this, kPurchasePlanDO))
        return 0;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select tblName,mtrlFrwdPrcasId from mtrlPurchasePlan where mtrlPurchaseId='%1'").arg(q(m_strRowID)), &found)) {
        *ok = 0;
        return 0;
    }
    if (found.isEmpty())
        return 0;
    // The plan's row is still stored at this point, so the query below must exclude its own id or
    // it would hold the list itself. Suppose plans A and B take the same list and A is deleted: B
    // keeps the list executed when its isAudited is null or 1, but not when it is 0.
    const QString table = found[0][0].trimmed(), list = found[0][1].trimmed();
    if (table.isEmpty() || list.isEmpty())
        return 0;
    // the list stays executed while another posted plan takes it
    if (!purchaseTakeOffTable(table)
        || !kpbill::resetSourceStatus(this, table, QStringLiteral("mtrlFrwdPrcasId"), list,
                                      QStringLiteral("select mtrlPurchaseId from mtrlPurchasePlan where tblName='%1' and mtrlFrwdPrcasId='%2' "
                                                     "and mtrlPurchaseId<>'%3' and (isAudited is null or isAudited<>0)")
                                          .arg(q(table), q(list), q(m_strRowID))))
        *ok = 0;
    return 0;
}

int CDHMtrlPurPlanDet::TrgForIns() { return kpbill::lineConsSite(this, QStringLiteral("mtrlPurchasePlanDet")); }

int CDHMtrlPurPlanDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // Copies the sum of the planAmt column into the head's totalAmt once the rows are loaded.
    kpbill::copyColumnTotals(this, {{"planAmt_sum", "totalAmt"}});
    return 1;
}

// The ratio is checked before the record is stored too: a text that is no number would not fit its column.
int CDHMtrlPurCont::VerifyIns() { return kpbill::checkPayLimitRatio(this, QStringLiteral("合同的付款限额比例不能大于100！")); }

int CDHMtrlPurCont::TrgForIns()
{
    // The first of three steps: ratio, purchase control, then the plan's status. Each one returns
    // 0 on failure, so the plan is not marked for a contract that was refused.
    if (!kpbill::checkPayLimitRatio(this, QStringLiteral("合同的付款限额比例不能大于100！")))
        return 0;
    QStringList head;
    if (!kpbill::readRow(QStringLiteral("select signDate,projectId,mtrlPurchaseId from mtrlPurCont where purContId='%1'").arg(q(m_strRowID)), &head))
        return 0;
    if (!kpbill::purchaseControl(this, 3, head[0], head[1], QString(), QStringLiteral("v_mtrlPurContDet_dq"), QStringLiteral("purContId"), m_strRowID))
        return 0;
    const QString plan = head[2].trimmed();
    // The control above applies to every contract, but only one that posts and names a plan
    // changes that plan's status.
    if (!kpbill::postsNow(this, kPurContDO) || plan.isEmpty())
        return 1;
    return exec(this, QStringLiteral("update mtrlPurchasePlan set exeStatus='已执行' where mtrlPurchaseId='%1'").arg(q(plan)));
}

int CDHMtrlPurCont::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kPurContDO))
        return 0;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select mtrlPurchaseId from mtrlPurCont where purContId='%1'").arg(q(m_strRowID)), &found)) {
        *ok = 0;
        return 0;
    }
    // A contract without a row or without a plan leaves this empty, and the delete then succeeds
    // with nothing to reset. Otherwise the contract's own id goes into the query as well, because
    // its row still names the plan.
    const QString plan = found.isEmpty() ? QString() : found[0][0].trimmed();
    // the plan stays executed while another posted contract or stock-in takes it
    if (!plan.isEmpty()
        && !kpbill::resetSourceStatus(this, QStringLiteral("mtrlPurchasePlan"), QStringLiteral("mtrlPurchaseId"), plan,
                                      kpbill::planStillNamedSql(plan, QString(), m_strRowID)))
        *ok = 0;
    return 0;
}

int CDHMtrlPurCont::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // Only OnFKUpd is answered, with an emptied out list and 1; other commands return 0 and leave
    // out untouched.
    if (cmd != KpHookCmd::OnFKUpd)
        return 0;
    out.clear();
    return 1;
}

int CDHMtrlPurContDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // The contract amount in the head follows the loaded rows: amount_sum is copied into
    // contAmount.
    kpbill::copyColumnTotals(this, {{"amount_sum", "contAmount"}});
    return 1;
}
