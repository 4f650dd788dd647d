// The material cost plan and its changes: the planned-material register v_mtrlCostPlan (a plan
// line is a row of its own, an applied change line adds its difference as a row of its own; the
// readers sum the rows of a material key) and the material component of the cost-plan summary.
#include "app/project/DHCostPlan.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// Posts material cost plans and their changes to two places: line rows in the register
// v_mtrlCostPlan and a total in projCostPlan. Both bills insert their lines through applyLines,
// which also hands back the project and total for the summary update. A plan replaces the material
// component, while a change adds its difference to it. Deleting a bill takes its amount out of the
// summary and removes the rows under its key; the change-line hooks instead hand rows back to an
// earlier bill through revertLines. The date checks keep changes in order, which that step relies
// on.
QString u8(const char *s) { return QString::fromUtf8(s); }

constexpr quint32 kPlanDO = 69;
constexpr quint32 kChangeDO = 72;

const char *const kLaterChange = "本单业务日期之后已经进行了对应工程的“材料成本计划变更”，不能删除该记录！";
const char *const kUpdTip = "<b>提示：</b>由于本单业务日期之后有对应工程的“材料成本计划变更”，所以不能再修改该业务单据！";

// "#yyyy-mm-dd#": the date of a page value or a stored value; false when it is no date.
bool dateLiteral(const QString &text, QString *literal)
{
    QDate d;
    if (!parseDate(text.trimmed(), &d))
        return false;
    *literal = u'#' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'#';
    return true;
}

// An empty control type may be stored as null or as an empty text, and SQL's equality does not
// match null, so both forms are tested. applyLines writes the empty text.
QString ctrlTypeCdtn(const QString &ctrlType)
{
    return ctrlType.isEmpty() ? QStringLiteral("(ctrlType is null or ctrlType='')")
                              : QStringLiteral("ctrlType='%1'").arg(q(ctrlType));
}

// Treats a missing sub-project like a missing control type, so rows without one still share a
// material key.
QString subProjCdtn(const QString &subProject)
{
    return subProject.isEmpty() ? QStringLiteral("(subProjectId is null or subProjectId='')")
                                : QStringLiteral("subProjectId='%1'").arg(q(subProject));
}

// 1 when the query finds a row, 0 when it finds none, -1 when it fails.
int found(const QString &sql)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return -1;
    return rs.IsEOF() ? 0 : 1;
}

// The result goes into statements without quotes, as a numeric literal.
QString three(const QString &text) { return fix(num(text), 3); }

// The bill's lines (date, project, project name, total, then the line's columns) into the register
// under the bill's key; 0 at the first failure, 1 also without lines.
int applyLines(CKpDOHooker *h, const QString &view, const QString &keyCol, const QString &dateCol, const QString &tabs,
               QString *project, QString *total)
{
    QList<QStringList> rows;
    // The loop below reads the columns by position, 4 for ctrlType up to 14 for amount, so a
    // change to this list must be carried through to the indexes.
    if (!kpbill::readRows(QStringLiteral("select %1,projectId,projectName,totalAmount,ctrlType,subProjectId,subProjectName,"
                                         "materialInfoId,materialName,materialType,spec,unit,price,quantity,amount from %2 "
                                         "where %3='%4'")
                              .arg(dateCol, view, keyCol, q(h->m_strRowID)),
                          &rows))
        return 0;
    // Project and total stay empty here, and the callers take the empty project as the sign that
    // the summary needs no update.
    if (rows.isEmpty())
        return 1;
    // Date, project, project name and total belong to the bill and repeat on its lines, so the
    // first row supplies them.
    const QString date = kpbill::dayText(rows.first().value(0));
    *project = rows.first().value(1);
    const QString projectName = rows.first().value(2);
    *total = rows.first().value(3);
    for (const QStringList &r : rows) {
        const QString ctrlType = r.value(4), subProject = r.value(5), material = r.value(7);
        // The fifteen values are filled in two pieces, nine and then six, each with its own
        // numbering from %1. Each arg call works on its own literal before the pieces are joined,
        // so a percent sign in a name from the first piece is not taken for a marker by the
        // second.
        const QString insert =
            QStringLiteral("insert into v_mtrlCostPlan(billId,billDate,projectId,projectName,ctrlType,subProjectId,"
                           "subProjectName,materialInfoId,materialName,materialType,spec,unit,price,quantity,amount)") +
            tabs +
            QStringLiteral("values('%1','%2','%3','%4','%5','%6','%7','%8','%9',")
                .arg(q(h->m_strRowID), q(date), q(*project), q(projectName), q(ctrlType), q(subProject), q(r.value(6)),
                     q(material), q(r.value(8))) +
            QStringLiteral("'%1','%2','%3',%4,%5,%6)")
                .arg(q(r.value(9)), q(r.value(10)), q(r.value(11)), three(r.value(12)), three(r.value(13)),
                     three(r.value(14)));
        if (!exec(h, insert))
            return 0;
        // Recomputes the amount for the register rows of this material key in the project,
        // including those of other bills. The line's own amount is thereby replaced: price 2.5 and
        // quantity 4 give 10 even if the line said 9.99.
        if (!exec(h, QStringLiteral("update v_mtrlCostPlan set amount=price*quantity where projectId='%1' and %2 and "
                                    "materialInfoId='%3' and %4 ")
                         .arg(q(*project), subProjCdtn(subProject), q(material), ctrlTypeCdtn(ctrlType))))
            return 0;
    }
    return 1;
}

int updHead(CKpDOHooker *h, _st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    // IsUpdRO is virtual, so the plan and the change each apply their own rule; an editable bill
    // gets an empty text.
    param->strText = h->IsUpdRO() ? u8(kUpdTip) : QString();
    return 1;
}

int inpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText =
        u8("说明：1、在明细表中可以设定每种材料的“控制方式”——按材料名称、按规格型号以及不填写（为空）。"
           "如果选择“不填写”，则该材料在后续业务中将不受任何控制！\t\t<br>　　　　 "
           "2、数量及单价控制：在相同的“控制方式”下，根据同一种材料的数量合计来控制，根据同一种材料的最小单价来控制。");
    return 1;
}

int refuseDel(CKpDOHooker *h)
{
    // IsUpdRO also answers 1 when a read fails, so a failed read blocks the deletion with the same
    // message.
    if (!h->IsUpdRO())
        return 1;
    return kpbill::refuseInBox(u8(kLaterChange));
}

}  // namespace

// ---- the plan ----

int CDHMtrlCostPlan::IsUpdRO()
{
    QString project;
    const int r = first(QStringLiteral("select projectId from mtrlCostPlan where mtrlCPId='%1'").arg(q(m_strRowID)), &project);
    if (r < 0)
        return 1;
    if (r == 0)
        return 0;
    // One change of the project is enough to lock the plan, whatever its date. A failed query
    // gives -1, which is not 0 and therefore locks it too.
    return found(QStringLiteral("select * from mtrlCostPlanChg where projectId='%1'").arg(q(project))) == 0 ? 0 : 1;
}

int CDHMtrlCostPlan::VerifyDel() { return refuseDel(this); }

int CDHMtrlCostPlan::TrgInsteadDel(int *ok)
{
    if (!kpbill::postsNow(this, kPlanDO))
        return 0;
    QString project;
    const int r = first(QStringLiteral("select projectId from mtrlCostPlan where mtrlCPId='%1'").arg(q(m_strRowID)), &project);
    if (r < 0) {
        *ok = 0;
        return 0;
    }
    // Without a stored plan there is nothing to take back, and *ok keeps the caller's value.
    if (r == 0)
        return 0;
    // The deletion takes out the component held in the summary, not the plan's own total; a null
    // component counts as 0.
    const QString fee = QStringLiteral("iif(isNull(PBMtrlFee),0,PBMtrlFee)");
    // With direct cost 500, profit 300, component 200 and contract amount 1000, this leaves direct
    // cost 300, profit 500, ratio 50 and component 0. The ratio repeats the profit adjustment
    // because standard SQL evaluates the right-hand sides on the row's old values. A contract
    // amount of 0 or null gives no profit or ratio. The register rows are deleted just when this
    // update succeeds.
    if (!exec(this, QStringLiteral("update projCostPlan set PBDirectCost=iif(isnull(PBDirectCost),0,PBDirectCost)-%1,"
                                   "PBCost=iif(isnull(PBCost),0,PBCost)-%1,PBProfit=iif(contTtlAmt=0 or contTtlAmt is "
                                   "null,null,iif(isnull(PBProfit),0,PBProfit)+%1),PBProfitRat=iif(contTtlAmt=0,null,"
                                   "(PBProfit+%1)*100/contTtlAmt), PBMtrlFee=0 where projectId='%2' ")
                        .arg(fee, q(project)))
        || !exec(this, QStringLiteral("delete from v_mtrlCostPlan where billId='%1'").arg(q(m_strRowID))))
        *ok = 0;
    return 0;
}

int CDHMtrlCostPlan::TrgForIns()
{
    if (!kpbill::postsNow(this, kPlanDO))
        return 1;
    QString project, total;
    if (!applyLines(this, QStringLiteral("v_mtrlCostPlanDet_dq"), QStringLiteral("mtrlCPId"), QStringLiteral("planDate"),
                    QStringLiteral("\t\t\t"), &project, &total))
        return 0;
    // An empty project means the plan has no lines; a zero total leaves the summary as it stands.
    // Both count as success.
    if (project.isEmpty() || num(total) == 0)
        return 1;
    const QString t = KpMoney::fromDb(total).toString();
    const QString fee = QStringLiteral("iif(isNull(PBMtrlFee),0,PBMtrlFee)");
    // Swaps the old component for the new total, so posting the same plan twice does not add it
    // twice. With direct cost 500, component 200 and a new total of 350, direct cost becomes
    // 500-200+350 = 650 and the component 350, while profit falls by 150.
    return exec(this, QStringLiteral("update projCostPlan set PBDirectCost=iif(isnull(PBDirectCost),0,PBDirectCost)-%1+(%2),"
                                     "PBCost=iif(isnull(PBCost),0,PBCost)-%1+(%2),PBProfit=iif(contTtlAmt=0 or contTtlAmt "
                                     "is null,null,iif(isnull(PBProfit),0,PBProfit)+%1-(%2)),PBProfitRat=iif(contTtlAmt=0,"
                                     "null,(PBProfit+%1-(%2))*100/contTtlAmt), PBMtrlFee=%2 where projectId='%3' ")
                          .arg(fee, t, q(project)))
               ? 1
               : 0;
}

int CDHMtrlCostPlan::SetBillUpdHead(_st_dhAddInfoParam *param) { return updHead(this, param); }
int CDHMtrlCostPlan::SetBillInpFoot(_st_dhAddInfoParam *param) { return inpFoot(param); }

// ---- the change ----

int CDHMtrlCostPlanChg::IsUpdRO()
{
    QStringList row;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,planChgDate from mtrlCostPlanChg where mtrlCPChgId='%1'").arg(q(m_strRowID))))
        return 1;
    if (rs.IsEOF())
        return 0;
    QString project, date, literal;
    rs.GetFldVal(short(0), project);
    rs.GetFldVal(short(1), date);
    rs.Close();
    // A stored date that cannot be read leaves the order of changes unknown, so the bill is
    // treated as locked.
    if (!dateLiteral(date, &literal))
        return 1;
    // Just a strictly later change of the same project locks this one. A change of 1 May is locked
    // by one of 2 May, not by another of 1 May.
    return found(QStringLiteral("select * from mtrlCostPlanChg where mtrlCPChgId<>'%1' and projectId='%2' and planChgDate>%3")
                     .arg(q(m_strRowID), q(project), literal)) == 0
               ? 0
               : 1;
}

int CDHMtrlCostPlanChg::VerifyIns()
{
    const QString project = getCtrl(this, QStringLiteral("projectId"));
    QString literal;
    // A change date that is no date refuses the save as a failed read does.
    if (!dateLiteral(getCtrl(this, QStringLiteral("planChgDate")), &literal))
        return 0;
    // New changes must not be dated before an existing one, because revertLines takes the latest
    // other bill as the earlier state. The same day is accepted.
    int r = found(QStringLiteral("select * from mtrlCostPlanChg where projectId='%1' and planChgDate>%2").arg(q(project), literal));
    if (r < 0)
        return 0;
    if (r > 0)
        return refuse(this, u8("有晚于当前变更日期的“材料成本计划变更”，请修改变更日期！"));
    // The plan is held to the same strict comparison, so a change on the plan's own date passes.
    r = found(QStringLiteral("select * from mtrlCostPlan where projectId='%1' and planDate>%2").arg(q(project), literal));
    if (r < 0)
        return 0;
    if (r > 0)
        return refuse(this, u8("当前变更日期不能早于“材料成本计划”的计划日期，请修改变更日期！"));
    return 1;
}

int CDHMtrlCostPlanChg::VerifyDel() { return refuseDel(this); }

int CDHMtrlCostPlanChg::TrgInsteadDel(int *ok)
{
    if (!kpbill::postsNow(this, kChangeDO))
        return 0;
    QStringList row;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,totalAmount from mtrlCostPlanChg where mtrlCPChgId='%1'").arg(q(m_strRowID)))) {
        *ok = 0;
        return 0;
    }
    if (rs.IsEOF())
        return 0;
    QString project, total;
    rs.GetFldVal(short(0), project);
    rs.GetFldVal(short(1), total);
    rs.Close();
    // A change carries its own difference, so exactly that total is taken out again; the plan's
    // deletion removes the whole component instead. A total of -50 is subtracted as -(-50) and
    // raises the costs by 50. A zero total skips the summary, but the register is still cleared
    // below.
    if (num(total) != 0) {
        const QString t = KpMoney::fromDb(total).toString();
        if (!exec(this, QStringLiteral("update projCostPlan set PBDirectCost=iif(isnull(PBDirectCost),0,PBDirectCost)-(%1),"
                                       "PBCost=iif(isnull(PBCost),0,PBCost)-(%1),PBProfit=iif(contTtlAmt=0 or contTtlAmt is "
                                       "null,null,iif(isnull(PBProfit),0,PBProfit)+(%1)),PBProfitRat=iif(contTtlAmt=0,null,"
                                       "(PBProfit+(%1))*100/contTtlAmt), PBMtrlFee=iif(isNull(PBMtrlFee),0,PBMtrlFee)-(%1) "
                                       "where projectId='%2' ")
                            .arg(t, q(project))))
            *ok = 0;
    }
    // Rows that revertLines has handed to an earlier bill carry that bill's key and are not
    // matched here.
    if (!exec(this, QStringLiteral("delete from v_mtrlCostPlan where billId='%1'").arg(q(m_strRowID))))
        *ok = 0;
    return 0;
}

int CDHMtrlCostPlanChg::TrgForIns()
{
    if (!kpbill::postsNow(this, kChangeDO))
        return 1;
    QString project, total;
    if (!applyLines(this, QStringLiteral("v_mtrlCostPlanChgDet_dq"), QStringLiteral("mtrlCPChgId"),
                    QStringLiteral("planChgDate"), QStringLiteral("\t\t\t\t"), &project, &total))
        return 0;
    if (project.isEmpty() || num(total) == 0)
        return 1;
    const QString t = KpMoney::fromDb(total).toString();
    // Adds to the component where the plan would replace it, so posting a change twice counts it
    // twice unless it was taken back in between. With component 350, direct cost 650 and a change
    // of -50, they become 300 and 600, and profit rises by 50.
    return exec(this, QStringLiteral("update projCostPlan set PBDirectCost=iif(isnull(PBDirectCost),0,PBDirectCost)+(%1),"
                                     "PBCost=iif(isnull(PBCost),0,PBCost)+(%1),PBProfit=iif(contTtlAmt=0 or contTtlAmt is "
                                     "null,null,iif(isnull(PBProfit),0,PBProfit)-(%1)),PBProfitRat=iif(contTtlAmt=0,null,"
                                     "(PBProfit-(%1))*100/contTtlAmt), PBMtrlFee=iif(isNull(PBMtrlFee),0,PBMtrlFee)+(%1) "
                                     "where projectId='%2' ")
                          .arg(t, q(project)))
               ? 1
               : 0;
}

int CDHMtrlCostPlanChg::SetBillUpdHead(_st_dhAddInfoParam *param) { return updHead(this, param); }
int CDHMtrlCostPlanChg::SetBillInpFoot(_st_dhAddInfoParam *param) { return inpFoot(param); }

// ---- the change's lines ----

namespace {

// Takes the change's lines (project, control type, sub-project, material, quantity, amount) back
// out of the register: each row goes back to the bill that set its material key before the
// change, or leaves the register when there is none. False when a statement fails.
bool revertLines(CKpDOHooker *h, const QString &change, const QList<QStringList> &rows)
{
    // Needs at least one row; revertSql checks that before it calls.
    const QString project = rows.first().value(0);
    for (const QStringList &r : rows) {
        // The material is escaped here once, so the statements below insert it as it is, while the
        // project is escaped at each use.
        const QString ctrl = ctrlTypeCdtn(r.value(1)), sub = subProjCdtn(r.value(2)), material = q(r.value(3));
        const QString key = QStringLiteral("projectId='%1' and %2 and %3 and materialInfoId='%4'")
                                .arg(q(project), ctrl, sub, material);
        // Each member is a derived table of its own, so that its "top 1 ... order by" holds on
        // every engine.
        const QString sql =
            QStringLiteral("select top 1 a.billId,a.billDate,a.price from (select * from (select top 1 mtrlCPChgId as billId,"
                           "planChgDate as billDate,ctrlType,iif(isnull(subProjectId),'',subProjectId) as subProjectId,"
                           "materialInfoId,price,'MCPLCHG'+mtrlCPChgId as tag from v_mtrlCostPlanChgDet_dq where "
                           "mtrlCPChgId<>'%1' and %2 order by planChgDate desc) c union select * from (select top 1 "
                           "mtrlCPId as billId,planDate as billDate,ctrlType,iif(isnull(subProjectId),'',subProjectId) as "
                           "subProjectId,materialInfoId,price,'MCPl'+mtrlCPId as tag from v_mtrlCostPlanDet_dq where %2 "
                           "order by planDate desc) p) a order by a.billDate desc")
                .arg(q(change), key);
        QList<QStringList> earlier;
        if (!kpbill::readRows(sql, &earlier))
            return false;
        // The change's key limits the statements to rows this change put into the register,
        // leaving the rows of other bills alone.
        const QString where = QStringLiteral("where billId='%1' and projectId='%2' and %3 and materialInfoId='%4' and %5 ")
                                  .arg(q(change), q(project), sub, material, ctrl);
        if (earlier.isEmpty()) {
            if (!exec(h, QStringLiteral("delete from v_mtrlCostPlan ") + where))
                return false;
        } else {
            const QStringList &e = earlier.first();
            // The register keeps three decimals: the earlier price goes back whole.
            const QString price = e.value(2).isEmpty() ? QString() : QStringLiteral("price=%1,").arg(three(e.value(2)));
            // The row stays but passes to the earlier bill, less this line's own quantity: a row
            // added with quantity 5 for a line of 5 ends at 0, so sums over the key fall back to
            // their former value. If the earlier price is empty, the assignment is left out and
            // the row keeps its price. The condition is appended after arg has run, so texts in it
            // are not searched for markers.
            if (!exec(h, QStringLiteral("update v_mtrlCostPlan set billId='%1',billDate='%2', %3 quantity=iif(isnull(quantity),"
                                        "0,quantity)-(%4),amount=iif(isnull(amount),0,amount)-(%5) ")
                             .arg(q(e.value(0)), q(kpbill::dayText(e.value(1))), price, three(r.value(4)), three(r.value(5)))
                             + where))
                return false;
        }
        // Price and quantity may both have changed, so the amounts of the key are derived again,
        // which overrides the subtraction made in the update above.
        if (!exec(h, QStringLiteral("update v_mtrlCostPlan set amount=price*quantity where projectId='%1' and %2 and "
                                    "materialInfoId='%3' and %4 ")
                         .arg(q(project), sub, material, ctrl)))
            return false;
    }
    return true;
}

int revertSql(CKpDOHooker *h, const QString &sql, const QString &change, int *ok)
{
    QList<QStringList> rows;
    if (!kpbill::readRows(sql, &rows)) {
        *ok = 0;
        return 0;
    }
    // No lines is a success and leaves *ok untouched. The result travels through *ok, as the
    // return value is 0 in each case.
    if (!rows.isEmpty() && !revertLines(h, change, rows))
        *ok = 0;
    return 0;
}

// revertLines reads the first six columns by position, so their order is fixed. The text ends in
// "where" and the caller must append a condition.
const char *const kLineCols = "select projectId,ctrlType,subProjectId,materialInfoId,quantity,amount,mtrlCPChgId "
                              "from v_mtrlCostPlanChgDet_dq where ";

}  // namespace

int CDHMCPChgDet::TrgInsteadUpd(int *ok)
{
    if (kpbill::auditInForce(this, kChangeDO))
        return 0;
    // The line's id is put into the condition without quotes, so it must be an integer text.
    if (!isIntText(m_strRowID)) {
        *ok = 0;
        return 0;
    }
    // Reads the line from the view, not from the page, so the quantity and amount taken back are
    // those stored for it.
    return revertSql(this, QLatin1String(kLineCols) + QStringLiteral("CPChgDetId=%1").arg(m_strRowID.trimmed()),
                     m_strMainDORowID, ok);
}

int CDHMCPChgDet::TrgInsteadDel(int *ok)
{
    if (!kpbill::postsNow(this, kChangeDO))
        return 0;
    // Selects by the change's key rather than a line id, so one call takes back the whole set of
    // lines.
    return revertSql(this, QLatin1String(kLineCols) + QStringLiteral("mtrlCPChgId='%1'").arg(q(m_strMainDORowID)),
                     m_strMainDORowID, ok);
}
