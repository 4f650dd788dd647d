// Postings of receipts, other payments, taxes, withdrawals, deposits, transfers, balance
// adjustments and debt relief.
#include "app/finance/DHFinanceBills.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;
using kpfin::DayRow;
using kpfin::Record;

namespace {

// Mode word of the PostRecvPayLedger and postDayBook calls. Code that posts passes "ins" and the
// delete triggers pass "del", so one helper call serves both directions and the two sides have to
// name the same table and bill id.
const QString kCashIns = QStringLiteral("ins");
const QString kCashDel = QStringLiteral("del");
// Project id of the head office. cashProject falls back to it, and CheckCostPlan compares against
// it to decide which salary table counts towards the management fee.
const QString kCashHeadOffice = QStringLiteral("00");
const QString kCashHeadOfficeName = QStringLiteral("公司总部");

// "%f" of an amount: six decimals, exact.
QString cashF(KpMoney m) { return m.toFixed(4) + QStringLiteral("00"); }

// The cash book has no account, so one shared instance, built on the first call, is enough. The
// bank book differs by account, which is why depositBook makes a new value for each call.
const kpfin::DayBook &cashBook()
{
    static const kpfin::DayBook b{QStringLiteral("v_cashDayBook"), QString()};
    return b;
}
kpfin::DayBook depositBook(const QString &account) { return {QStringLiteral("v_depositDayBook"), account}; }

// A project of a withdrawal or deposit: the head office when none is named.
void cashProject(const Record &r, QString *id, QString *name)
{
    *id = r["projectId"].trimmed();
    *name = r["projectName"];
    // The id alone decides. A name that came without an id is overwritten, so id and name stay a
    // matching pair; a project with an id keeps its name as stored, even a blank one. A blank-only
    // id counts as none because of the trim above.
    if (id->isEmpty()) {
        *id = kCashHeadOffice;
        *name = kCashHeadOfficeName;
    }
}


}  // namespace

// ---- receipt ----

int CDHPayIn::TrgForIns()
{
    // When posting is not due the bill is accepted with 1 and nothing is written. TrgInsteadDel
    // asks the same question with the same number; the two must stay equal, or a delete would skip
    // rows that were posted or try to undo rows that never were.
    if (!kpbill::postsNow(this, 335))
        return 1;
    const QString id = m_strRowID, tbl = QStringLiteral("payIn"), caption = QStringLiteral("收款单");
    if (!kpfin::consSiteStep(this, tbl))
        return 0;
    Record r;
    KpMoney value;
    QString date;
    // The order of this chain matters: r has to be filled before the amount and the date are taken
    // from it, and the first failure ends the trigger with 0 before anything below is written. The
    // nonZero test belongs to posting and is not repeated in TrgInsteadDel.
    if (!kpfin::readRecord(QStringLiteral("select payInDate,projectId,projectName,providerId,costName,payType,accountId,payInValue,inTime from payIn where payInId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("payInValue"), QStringLiteral("收款金额"), &value)
        || !kpfin::nonZero(this, value, QStringLiteral("收款金额"))
        || !kpfin::dateOf(this, r, QStringLiteral("payInDate"), QStringLiteral("收款日期"), &date))
        return 0;
    const QString project = r["projectId"], subject = r["costName"].trimmed();
    // An advance also raises the running total on the project's contract. In SQL null plus a
    // number stays null, so a contract without an advance has to count as 0: null plus 500 becomes
    // 500. TrgInsteadDel takes the same amount off again, by the same subject text.
    if (subject == QStringLiteral("工程预付款")
        && !exec(this, QStringLiteral("update projCont set projAdvAmt=iif(isnull(projAdvAmt),0,projAdvAmt)+%1 where projectId='%2'").arg(cashF(value), q(project))))
        return 0;
    // The subject decides both the cost column and the ledger side. A refund of 300 for returned
    // material goes to SPOValue and raises the payable ledger; any other receipt of 300 goes to
    // PIValue and lowers what is still to be received.
    const bool refund = subject == QStringLiteral("材料退货款");
    const QString col = refund ? QStringLiteral("SPOValue") : QStringLiteral("PIValue");
    // col is spliced in as a column name, so it must come from the literals above and not from the
    // record. The multi-argument arg() replaces all markers in one pass; chained calls would
    // expand a "%1" that happens to stand inside a bill id.
    if (!exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,%1)values ('%2','%3','%4','%5','%6','%7')")
                        .arg(col, tbl, date, caption, q(id), q(project), value.toString()))
        || !kpfin::postSiteCost(this, tbl, QStringLiteral("payInId"), caption, id, date, project, col, value.toFixed(3)))
        return 0;
    // The three figures are arising, settled and balance, where balance is arising minus settled.
    // A refund of 300 passes 300, null, 300 with kind 0; an ordinary receipt of 300 passes null,
    // 300, -300 with kind 1.
    const int ledger = refund ? PostRecvPayLedger(0, tbl, caption, id, date, project, r["providerId"], value.toString(), QStringLiteral("null"),
                                                  value.toString(), kCashIns, this)
                              : PostRecvPayLedger(1, tbl, caption, id, date, project, r["providerId"], QStringLiteral("null"), value.toString(),
                                                  (-value).toString(), kCashIns, this);
    if (!ledger)
        return 0;
    // The day book takes signed amounts: a receipt is positive, while the payments further down
    // pass a negated value. Payment type and account together select the book, so the delete
    // trigger has to pass the same pair to reach the same one.
    return kpfin::postDayBook(this, kCashIns, date, r["inTime"], QStringLiteral("收 %1  收款方式（%2）").arg(subject, r["payType"]), id, value, tbl,
                              kpfin::bookOf(r["payType"], r["accountId"]), project, r["projectName"]);
}

// The outcome is reported through ok; the return value is 0 on every path. The stored bill is read
// before its rows are removed, because its subject, date, entry time, amount and book are needed
// to take the postings back.
int CDHPayIn::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, 335))
        return 0;
    const QString id = m_strRowID, tbl = QStringLiteral("payIn");
    Record r;
    KpMoney value;
    QString date;
    if (!kpfin::readRecord(QStringLiteral("select payInDate,projectId,projectName,providerId,costName,payType,accountId,payInValue,inTime from payIn where payInId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("payInValue"), QStringLiteral("收款金额"), &value)
        || !kpfin::dateOf(this, r, QStringLiteral("payInDate"), QStringLiteral("收款日期"), &date)) {
        *ok = 0;
        return 0;
    }
    const QString subject = r["costName"].trimmed();
    // Mirrors TrgForIns: advance, cost rows, ledger, day book. The chain stops at the first step
    // that fails and reports it through ok. The ledger kind must follow the same subject test as
    // at posting, 0 for a material refund and 1 otherwise; the blank arguments are figures a
    // removal does not supply.
    if ((subject == QStringLiteral("工程预付款")
         && !exec(this, QStringLiteral("update projCont set projAdvAmt=iif(isnull(projAdvAmt),0,projAdvAmt)-%1 where projectId='%2'")
                            .arg(cashF(value), q(r["projectId"]))))
        || !kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id) || !kpfin::deleteBillRows(this, QStringLiteral("v_consSiteCost"), tbl, id)
        || !PostRecvPayLedger(subject == QStringLiteral("材料退货款") ? 0 : 1, tbl, QStringLiteral("收款单"), id, QString(), QString(), QString(), QString(),
                              QString(), QString(), kCashDel, this)
        || !kpfin::postDayBook(this, kCashDel, date, r["inTime"], QString(), id, value, tbl, kpfin::bookOf(r["payType"], r["accountId"]),
                               r["projectId"], r["projectName"]))
        *ok = 0;
    return 0;
}

int CDHPayIn::TrgInsteadUpd(int *ok) { return kpfin::undoWithNewTime(this, ok, QStringLiteral("payIn"), QStringLiteral("payInId")); }

int CDHPayIn::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    // The text carries a line break tag, and HTML collapses runs of ordinary blanks but not
    // U+3000, hence the ideographic spaces as indent. The second hint depends on the exact subject
    // text that TrgForIns compares, so renaming that subject means changing both.
    param->strText = QString(3, QChar(0x3000))
                     + QStringLiteral("说明：1、如果本次收款属于工程款范畴，那么“一级科目”只有选择“工程款”，才能将“收款金额”计入【工程管理】模块下的【工程承包统计】中的“已收账款”。")
                     + QStringLiteral("\t\t\t\t<br>") + QString(4, QChar(0x3000)) + u' ' + QString(3, QChar(0x3000))
                     + QStringLiteral("2、如果收到的是材料退货款，请将二级科目选择为材料退货款，这样本次收款才会自动抵消应付账款中的退货金额（负值）。");
    return 1;
}

// ---- other payment ----

int CDHOtherPayOut::CheckCostPlan(const QString &subject, const QString &projectId)
{
    // Any subject other than "措施费" takes the management fee path below. TrgForIns therefore calls
    // this check for the two planned subjects and no other.
    const bool measure = subject == QStringLiteral("措施费");
    QString rule;
    // A negative result means the query failed and stops the bill. A setting that is merely blank
    // is not an error; it is treated below like the explicit "no limit" text.
    if (kpfin::firstValue(measure ? QStringLiteral("select measureAmt from costPlanCfg") : QStringLiteral("select manage from costPlanCfg"), &rule) < 0)
        return 0;
    rule = rule.trimmed();
    if (rule.isEmpty() || rule == QStringLiteral("不做限制"))
        return 1;
    Record plan;
    const int hasPlan = kpfin::fetchRecord(QStringLiteral("select projectName,totalAmount from %1 where projectId='%2'")
                                               .arg(measure ? QStringLiteral("measureCostPlan") : QStringLiteral("manageCostPlan"), q(projectId)),
                                           &plan);
    if (hasPlan < 0)
        return 0;
    // Without a plan for the project there is no total to compare with, so the payment goes on
    // whatever the configured rule says. A failed query was already separated out as a negative
    // count.
    if (hasPlan == 0)
        return 1;
    const QString p = q(projectId);
    QString sql;
    // TrgForIns reads its bill back from otherPayOut before calling here, so the row is already
    // stored and this sum includes the current payment. Adding it again would count it twice. The
    // sum takes the amounts paid, not the full expense values.
    if (measure)
        sql = QStringLiteral("select sum(payedAmount) from otherPayOut where projectId='%1' and titleName='措施费'").arg(p);
    else
        sql = QStringLiteral("select sum(payedAmount) from otherPayOut where projectId='%1' and titleName='管理费'").arg(p);
    QString own;
    const int found = kpfin::firstValue(sql, &own);
    if (found < 0)
        return 0;
    // An SQL sum over no rows still returns one row holding null, so an empty text has to be
    // tested as well as a missing row. The check ends here in that case, without looking at the
    // costs from other bills.
    if (found == 0 || own.isEmpty())
        return 1;  // the project has no such payment
    KpMoney actual = KpMoney::fromDb(own);
    // Costs of the same kind booked through other bills count against the plan too. Measure costs
    // add sublet settlements and measure sublet amounts of the project. Management fees add
    // salaries: the head office takes the sum of staffSalary without a project filter, other
    // projects their own rows of projStaffSalary.
    QStringList others;
    if (measure)
        others = {QStringLiteral("select sum(debtTtlAmt) from mesuSbltSettle where projectId='%1'").arg(p),
                  QStringLiteral("select sum(settleTotalAmount) from RISettle where projectId='%1'").arg(p),
                  QStringLiteral("select sum(ttlPrgAmt) from measureSubletPrg where projectId='%1'").arg(p)};
    else if (projectId.trimmed() == kCashHeadOffice)
        others = {QStringLiteral("select sum(slryAmount) from staffSalary")};
    else
        others = {QStringLiteral("select sum(slryAmount) from projStaffSalary where projectId='%1'").arg(p)};
    for (const QString &s : others) {
        QString v;
        if (kpfin::firstValue(s, &v) < 0)
            return 0;
        actual += KpMoney::fromDb(v);
    }
    const KpMoney total = KpMoney::fromDb(plan["totalAmount"]);
    // Reaching the plan exactly is still allowed. With a plan of 1000.00, costs of 1000.00 pass,
    // while 1000.01 goes on to the configured rule.
    if (!(total < actual))
        return 1;
    const QString head = QStringLiteral("工程：%1 的 %2 合计为：%3，超出了 %2 成本计划的总金额：%4，").arg(plan["projectName"], subject, actual.toFixed(2), total.toFixed(2));
    // This rule leaves the decision to the user, and the answer becomes the result of the check.
    // The next rule refuses outright, and a rule text that matches neither falls through to the
    // final 1 and lets the payment pass.
    if (rule == QStringLiteral("可以保存"))
        return ask(this, head + QStringLiteral("是否继续保存？"), QStringLiteral("用户选择不保存工程编号编号：“%1” 的其他支出！").arg(projectId));
    if (rule == QStringLiteral("禁止保存"))
        return refuse(this, head + QStringLiteral("当前配置为禁止保存！"));
    return 1;
}

int CDHOtherPayOut::TrgForIns()
{
    if (!kpbill::postsNow(this, 343))
        return 1;
    const QString id = m_strRowID, tbl = QStringLiteral("otherPayOut"), caption = QStringLiteral("其他支出");
    if (!kpfin::consSiteStep(this, tbl))
        return 0;
    Record r;
    if (!kpfin::readRecord(QStringLiteral("select projectId,projectName,subProjectId,providerId,payDate,titleName,payValue,payedAmount,arrearAmount,"
                                          "payType,accountId,inTime,ttlCgAgnst from otherPayOut where payOutId='")
                               + q(id) + u'\'',
                           &r))
        return 0;
    KpMoney value, paid, arrear, offset;
    QString date;
    if (!kpfin::amountOf(this, r, QStringLiteral("payValue"), QStringLiteral("支出金额"), &value))
        return 0;
    // An expense of zero has nothing to post, so the bill is accepted before its other amounts and
    // its date are looked at. TrgInsteadDel leaves at the same point, which keeps the two in step.
    if (value.isZero())
        return 1;
    // The stored debt is passed together with the figure it should equal: an expense of 1000 with
    // 600 paid now leaves 400 owed. The later ledger entry relies on that relation, since it posts
    // all three amounts.
    if (!kpfin::amountOf(this, r, QStringLiteral("payedAmount"), QStringLiteral("本次付款金额"), &paid)
        || !kpfin::formulaAmount(this, r, QStringLiteral("arrearAmount"), QStringLiteral("欠款金额"), value - paid,
                                 QStringLiteral("欠款金额=支出金额-本次付款"), &arrear)
        || !kpfin::amountOf(this, r, QStringLiteral("ttlCgAgnst"), QStringLiteral("冲抵总金额"), &offset)
        || !kpfin::dateOf(this, r, QStringLiteral("payDate"), QStringLiteral("支出日期"), &date))
        return 0;
    const QString subject = r["titleName"].trimmed(), project = r["projectId"], sub = r["subProjectId"].trimmed();
    // Chooses the cost column by subject. Any subject other than the two planned kinds lands in
    // otherCost, so a misspelt subject also escapes the plan check below.
    const QString col = subject == QStringLiteral("措施费") ? QStringLiteral("measureCost")
                        : subject == QStringLiteral("管理费") ? QStringLiteral("manageFee")
                                                              : QStringLiteral("otherCost");
    if ((subject == QStringLiteral("措施费") || subject == QStringLiteral("管理费")) && !CheckCostPlan(subject, project))
        return 0;
    const QString v = value.toString();
    // Costs carry the full expense, not just the part paid. For 1000 with 600 paid, the subject
    // column, actCost and SPOValue get 1000 and POValue gets 600. The sub-project row is written
    // when a sub-project is named. In the site cost call the column list and the value list must
    // keep the same order and length.
    if ((!sub.isEmpty()
         && !exec(this, QStringLiteral("insert into v_daySubProjCost (tblName,costDate,billType,billId,projectId,subProjectId,%1,actCost)values ('%2','%3','%4','%5','%6','%7','%8','%8')")
                            .arg(col, tbl, date, caption, q(id), q(project), q(sub), v)))
        || !exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,%1,actCost,SPOValue,POValue)values ('%2','%3','%4','%5','%6','%7','%7','%7','%8')")
                           .arg(col, tbl, date, caption, q(id), q(project), v, paid.toString()))
        || !kpfin::postSiteCost(this, tbl, QStringLiteral("payOutId"), caption, id, date, project, col + QStringLiteral(",actCost"),
                                value.toFixed(3) + u',' + value.toFixed(3)))
        return 0;
    // A fully paid expense leaves no debt and stays out of the payable ledger. With 1000 spent and
    // 600 paid the entry is 1000, 600 and 400. TrgInsteadDel uses the same condition before it
    // removes the entry.
    if (!arrear.isZero()
        && !PostRecvPayLedger(0, tbl, caption, id, date, project, r["providerId"], v, paid.toString(), arrear.toString(), kCashIns, this))
        return 0;
    // The loans offset may use up the whole payment but not exceed it. Past this test the cash
    // part worked out below cannot be negative.
    if (offset > paid)
        return refuse(this, QStringLiteral("本次冲抵总金额： %1 不能大于本次付款金额： %2！").arg(offset.toFixed(2), paid.toFixed(2)));
    if (!kpfin::offsetTotalGiven(this, r, QStringLiteral("otherPayOutDet"), id))
        return 0;
    // Only the money that really changes hands reaches the day book. With 600 paid and 200 offset
    // against loans, -400 is posted; with 600 offset nothing is left and the bill ends
    // successfully without a day book row.
    const KpMoney cash = paid - offset;
    if (cash <= KpMoney())
        return 1;
    return kpfin::postDayBook(this, kCashIns, date, r["inTime"], QStringLiteral("支付 %1 （%2）").arg(subject, r["payType"]), id, -cash, tbl,
                              kpfin::bookOf(r["payType"], r["accountId"]), project, r["projectName"]);
}

int CDHOtherPayOut::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, 343))
        return 0;
    const QString id = m_strRowID, tbl = QStringLiteral("otherPayOut");
    Record r;
    KpMoney value, paid, arrear, offset;
    QString date;
    if (!kpfin::readRecord(QStringLiteral("select projectId,projectName,subProjectId,providerId,payDate,payValue,payedAmount,arrearAmount,payType,"
                                          "accountId,inTime,ttlCgAgnst from otherPayOut where payOutId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("payValue"), QStringLiteral("支出金额"), &value)) {
        *ok = 0;
        return 0;
    }
    if (value.isZero())
        return 0;
    // The debt is taken as stored here, without the formula check made at posting. It serves just
    // to tell whether a ledger entry has to be removed.
    if (!kpfin::amountOf(this, r, QStringLiteral("payedAmount"), QStringLiteral("本次付款金额"), &paid)
        || !kpfin::amountOf(this, r, QStringLiteral("arrearAmount"), QStringLiteral("欠款金额"), &arrear)
        || !kpfin::amountOf(this, r, QStringLiteral("ttlCgAgnst"), QStringLiteral("冲抵总金额"), &offset)
        || !kpfin::dateOf(this, r, QStringLiteral("payDate"), QStringLiteral("支出日期"), &date)) {
        *ok = 0;
        return 0;
    }
    // Must be worked out exactly as in TrgForIns. Both the decision to undo the day book row and
    // the amount passed for it depend on this figure.
    const KpMoney cash = paid - offset;
    // Each condition repeats the one that guarded the posting: a named sub-project, a debt other
    // than zero, a cash part above zero. A change to one of them in TrgForIns has to be made here
    // as well, or rows would be left behind.
    if ((!r["subProjectId"].trimmed().isEmpty() && !kpfin::deleteBillRows(this, QStringLiteral("v_daySubProjCost"), tbl, id))
        || !kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id) || !kpfin::deleteBillRows(this, QStringLiteral("v_consSiteCost"), tbl, id)
        || (!arrear.isZero()
            && !PostRecvPayLedger(0, tbl, QStringLiteral("其他支出"), id, QString(), QString(), QString(), QString(), QString(), QString(), kCashDel, this))
        || (cash > KpMoney()
            && !kpfin::postDayBook(this, kCashDel, date, r["inTime"], QString(), id, -cash, tbl, kpfin::bookOf(r["payType"], r["accountId"]),
                                   r["projectId"], r["projectName"])))
        *ok = 0;
    return 0;
}

int CDHOtherPayOut::TrgInsteadUpd(int *ok) { return kpfin::undoWithNewTime(this, ok, QStringLiteral("otherPayOut"), QStringLiteral("payOutId")); }

int CDHOtherPayOut::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    // The second hint holds because TrgForIns compares these exact subject texts: with another
    // subject the amount is booked to otherCost.
    param->strText = QString(3, QChar(0x3000)) + u' '
                     + QStringLiteral("说明：1、如果有些“措施费”或“管理费”在相应的业务单据中填写不合适，则可以直接在此填写这些“措施费”或“管理费”的支出。")
                     + QStringLiteral("\t\t<br>") + QString(4, QChar(0x3000)) + u' ' + QString(3, QChar(0x3000)) + u' '
                     + QStringLiteral("2、注意：一级科目必须是“措施费”或“管理费”，否则系统无法将其计入相应成本中。");
    return 1;
}

int CDHOtherPayOutDet::VerifyBeforeCreateSql() { return kpfin::checkLoanOffset(this, QStringLiteral("otherPayOutDet")); }

// ---- tax and fee ----

int CDHTaxFee::TrgForIns()
{
    if (!kpbill::postsNow(this, 346))
        return 1;
    const QString id = m_strRowID, tbl = QStringLiteral("taxFee"), caption = QStringLiteral("税费单");
    if (!kpfin::consSiteStep(this, tbl))
        return 0;
    Record r;
    KpMoney value;
    QString date;
    if (!kpfin::readRecord(QStringLiteral("select projectId,projectName,payDate,payType,accountId,taxValue,inTime from taxFee where taxFeeId='") + q(id)
                               + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("taxValue"), QStringLiteral("税费金额"), &value)
        || !kpfin::nonZero(this, value, QStringLiteral("税费金额"))
        || !kpfin::dateOf(this, r, QStringLiteral("payDate"), QStringLiteral("付款日期"), &date))
        return 0;
    const QString project = r["projectId"];
    // Affects the wording of the day book entry and nothing else; a payment type other than cash
    // is described as a cheque. The book itself comes from bookOf, which gets the payment type and
    // the account.
    const bool cash = r["payType"].trimmed() == QStringLiteral("现金");
    // A tax is treated as paid in full at once, so there is no debt and no ledger entry. A fee of
    // 250 puts 250 in both taxFee and actCost, and -250 in the day book.
    if (!exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,taxFee,actCost)values ('%1','%2','%3','%4','%5','%6','%6')")
                        .arg(tbl, date, caption, q(id), q(project), value.toString()))
        || !kpfin::postSiteCost(this, tbl, QStringLiteral("taxFeeId"), caption, id, date, project, QStringLiteral("taxFee,actCost"),
                                value.toFixed(3) + u',' + value.toFixed(3)))
        return 0;
    return kpfin::postDayBook(this, kCashIns, date, r["inTime"], cash ? QStringLiteral("付 税费 款项（现金）") : QStringLiteral("付 税费 款项（支票）"), id,
                              -value, tbl, kpfin::bookOf(r["payType"], r["accountId"]), project, r["projectName"]);
}

int CDHTaxFee::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, 346))
        return 0;
    const QString id = m_strRowID, tbl = QStringLiteral("taxFee");
    Record r;
    KpMoney value;
    QString date;
    // The bill is read first because the day book removal at the end needs its date, entry time,
    // amount and book. There is no ledger step, as TrgForIns makes no ledger entry for taxes.
    if (!kpfin::readRecord(QStringLiteral("select projectId,projectName,payDate,taxValue,payType,accountId,inTime from taxFee where taxFeeId='") + q(id)
                               + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("taxValue"), QStringLiteral("税费金额"), &value)
        || !kpfin::dateOf(this, r, QStringLiteral("payDate"), QStringLiteral("付款日期"), &date)
        || !kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id) || !kpfin::deleteBillRows(this, QStringLiteral("v_consSiteCost"), tbl, id)
        || !kpfin::postDayBook(this, kCashDel, date, r["inTime"], QString(), id, -value, tbl, kpfin::bookOf(r["payType"], r["accountId"]), r["projectId"],
                               r["projectName"]))
        *ok = 0;
    return 0;
}

int CDHTaxFee::TrgInsteadUpd(int *ok) { return kpfin::undoWithNewTime(this, ok, QStringLiteral("taxFee"), QStringLiteral("taxFeeId")); }

// ---- withdrawal, deposit, transfer, balance adjustment ----

CDHCollection::CDHCollection()
    : CKpDayBookBill({361, QStringLiteral("collection"), QStringLiteral("collectionId"),
                      QStringLiteral("select collectionDate,accountId,amount,projectId,projectName,inTime from collection where collectionId='"),
                      {QStringLiteral("collectionDate"), QStringLiteral("accountId"), QStringLiteral("amount"), QStringLiteral("projectId"),
                       QStringLiteral("projectName")}})
{
    m_names.amountCaption = QStringLiteral("金额");
}

// Turns one withdrawal into two day book rows of opposite sign, so the money moves without
// changing the sum of both books. Withdrawing 500 gives +500 in the cash book and -500 in the
// account's book, both under the same project. False means the amount or the date could not be
// used, and rows is then left untouched.
bool CDHCollection::Rows(const Record &r, QString *date, QList<DayRow> *rows)
{
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("amount"), QStringLiteral("金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("collectionDate"), QStringLiteral("取款日期"), date))
        return false;
    QString project, name;
    cashProject(r, &project, &name);
    const QString digest = QStringLiteral("提现");
    *rows = {{cashBook(), amount, digest, project, name}, {depositBook(r["accountId"]), -amount, digest, project, name}};
    return true;
}

CDHDeposit::CDHDeposit()
    : CKpDayBookBill({362, QStringLiteral("deposit"), QStringLiteral("depositId"),
                      QStringLiteral("select depositDate,accountId,amount,projectId,projectName,inTime from deposit where depositId='"),
                      {QStringLiteral("depositDate"), QStringLiteral("accountId"), QStringLiteral("amount"), QStringLiteral("projectId"),
                       QStringLiteral("projectName")},
                      true})
{
    m_names.amountCaption = QStringLiteral("金额");
}

// The withdrawal with its signs turned: depositing 500 gives -500 in the cash book and +500 in the
// account's book. The two rows carry different digests, so each book describes the move from its
// own side.
bool CDHDeposit::Rows(const Record &r, QString *date, QList<DayRow> *rows)
{
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("amount"), QStringLiteral("金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("depositDate"), QStringLiteral("存款日期"), date))
        return false;
    QString project, name;
    cashProject(r, &project, &name);
    *rows = {{cashBook(), -amount, QStringLiteral("存款"), project, name}, {depositBook(r["accountId"]), amount, QStringLiteral("存入现金"), project, name}};
    return true;
}

CDHVirement::CDHVirement()
    : CKpDayBookBill({365, QStringLiteral("virement"), QStringLiteral("virementId"),
                      QStringLiteral("select virementDate,vireAmount,srcAccountId,srcProjId,srcProjName,desAccountId,desProjId,desProjName,inTime from "
                                     "virement where virementId='"),
                      {QStringLiteral("virementDate"), QStringLiteral("vireAmount"), QStringLiteral("srcAccountId"), QStringLiteral("srcProjId"),
                       QStringLiteral("srcProjName"), QStringLiteral("desAccountId"), QStringLiteral("desProjId"), QStringLiteral("desProjName")},
                      true, true})
{
    m_names.amountCaption = QStringLiteral("转账金额");
}

int CDHVirement::VerifyIns()
{
    const QString srcAcct = getCtrl(this, QStringLiteral("srcAccountId")).trimmed(), desAcct = getCtrl(this, QStringLiteral("desAccountId")).trimmed();
    const QString srcProj = getCtrl(this, QStringLiteral("srcProjId")).trimmed(), desProj = getCtrl(this, QStringLiteral("desProjId")).trimmed();
    // Compared without regard to case, after trimming. Two blank project ids also count as the
    // same project.
    const bool sameProj = srcProj.compare(desProj, Qt::CaseInsensitive) == 0;
    // A blank account stands for cash. Within one project a transfer is accepted just between two
    // bank accounts; cash to cash, cash to bank and bank to cash are refused here, and the last
    // two have withdrawal and deposit bills of their own.
    if ((srcAcct.isEmpty() || desAcct.isEmpty()) && sameProj)
        return kpbill::refuseAt(this, QStringLiteral("不能在同一个项目或公司中进行当前转账！"), QStringLiteral("srcAccountId"));
    // Within one project the two accounts must differ, otherwise both rows would hit the same book
    // and project and cancel out. Between different projects the same account is allowed, since
    // the money then changes project.
    if (!srcAcct.isEmpty() && !desAcct.isEmpty() && sameProj && srcAcct.compare(desAcct, Qt::CaseInsensitive) == 0)
        return kpbill::refuseAt(this, QStringLiteral("账户编号和工程编号不能同时相同！"), QStringLiteral("srcAccountId"));
    return 1;
}

bool CDHVirement::Rows(const Record &r, QString *date, QList<DayRow> *rows)
{
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("vireAmount"), QStringLiteral("转账金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("virementDate"), QStringLiteral("转账日期"), date))
        return false;
    // Blank account means cash book, on either side independently. That gives the four digests
    // below and also picks the book of each row, so both must use these trimmed values.
    const QString src = r["srcAccountId"].trimmed(), des = r["desAccountId"].trimmed();
    QString digest;
    // With cash on both sides the digest names the projects, as there is no account to tell the
    // sides apart. For 800 from cash to account A1 the rows are -800 in the cash book and +800 in
    // the book of A1. Blank projects are passed on as they are, without the head office default of
    // cashProject.
    if (src.isEmpty() && des.isEmpty())
        digest = QStringLiteral("现金转账：从 %1 转到 %2 ").arg(r["srcProjName"], r["desProjName"]);
    else if (!src.isEmpty() && !des.isEmpty())
        digest = QStringLiteral("银行转账：从账号%1转到账号%2").arg(src, des);
    else if (src.isEmpty())
        digest = QStringLiteral("现金账转银行账：转入账号%1").arg(des);
    else
        digest = QStringLiteral("银行账转现金账：从账号%1转出").arg(src);
    *rows = {{src.isEmpty() ? cashBook() : depositBook(src), -amount, digest, r["srcProjId"], r["srcProjName"]},
             {des.isEmpty() ? cashBook() : depositBook(des), amount, digest, r["desProjId"], r["desProjName"]}};
    return true;
}

CDHBalanceAdjust::CDHBalanceAdjust()
    : CKpDayBookBill({366, QStringLiteral("balanceAdjust"), QStringLiteral("balanceAdjustId"),
                      QStringLiteral("select adjustDate,projectId,projectName,adjustType,adjustAmount,adjustTarget,accountId,inTime from balanceAdjust "
                                     "where balanceAdjustId='"),
                      {QStringLiteral("adjustDate"), QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("adjustType"),
                       QStringLiteral("adjustAmount"), QStringLiteral("adjustTarget"), QStringLiteral("accountId")},
                      true, true})
{
    m_names.amountCaption = QStringLiteral("调整金额");
}

// Produces a single row with no counterpart, so unlike a transfer it does change the total of the
// books. An amount of 100 is posted as -100 for the type "减少" and as +100 for any other type.
bool CDHBalanceAdjust::Rows(const Record &r, QString *date, QList<DayRow> *rows)
{
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("adjustAmount"), QStringLiteral("调整金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("adjustDate"), QStringLiteral("调整日期"), date))
        return false;
    // Any target other than this exact text, a blank one included, goes to the bank book.
    const bool cash = r["adjustTarget"].trimmed() == QStringLiteral("现金账");
    const kpfin::DayBook book{cash ? QStringLiteral("v_cashDayBook") : QStringLiteral("v_depositDayBook"), r["accountId"]};
    *rows = {{book, r["adjustType"].trimmed() == QStringLiteral("减少") ? -amount : amount,
              cash ? QStringLiteral("调整工程现金账余额") : QStringLiteral("调整工程银行账余额"), r["projectId"], r["projectName"]}};
    return true;
}

// ---- debt relief ----

int CDHDebtRelief::Post(const Record &r)
{
    // Reached from TrgForIns with the stored row and from Repost with the form's fields. Both
    // records therefore have to supply debtDate, projectId, providerId and debtAmount under these
    // names; a field newly used here must be added in both places.
    KpMoney debt;
    if (!kpfin::amountOf(this, r, QStringLiteral("debtAmount"), QStringLiteral("减免金额"), &debt))
        return 0;
    // Nothing to relieve means nothing to post, and that counts as success. The date is not
    // examined in this case.
    if (debt.isZero())
        return 1;
    QString date;
    if (!kpfin::dateOf(this, r, QStringLiteral("debtDate"), QStringLiteral("减免日期"), &date))
        return 0;
    // Relief is booked as a negative arising instead of a payment. For 200 the project's SPOValue
    // gets -200, and the payable ledger gets -200 both as arising and as balance, with no settled
    // amount. Day books stay untouched because no money moves.
    const QString id = m_strRowID, tbl = QStringLiteral("debtRelief"), caption = QStringLiteral("债务减免"), neg = (-debt).toString();
    return exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,SPOValue)values ('%1','%2','%3','%4','%5','%6')")
                          .arg(tbl, date, caption, q(id), q(r["projectId"]), neg))
        && PostRecvPayLedger(0, tbl, caption, id, date, r["projectId"], r["providerId"], neg, QString(), neg, kCashIns, this);
}

int CDHDebtRelief::TrgForIns()
{
    if (!PostsNow())
        return 1;
    Record r;
    if (!kpfin::readRecord(QStringLiteral("select debtDate,projectId,providerId,debtAmount,inTime from debtRelief where debtReliefId='") + q(m_strRowID) + u'\'',
                           &r))
        return 0;
    return Post(r);
}

int CDHDebtRelief::TrgInsteadDel(int *ok)
{
    if (!PostsNow())
        return 0;
    const QString id = m_strRowID, tbl = QStringLiteral("debtRelief");
    // The record has to be readable for the removal to go on, but its fields are not used
    // afterwards: the cost rows and the ledger entry are found by table name and bill id.
    Record r;
    *ok = kpfin::readRecord(QStringLiteral("select debtDate,projectId,providerId from debtRelief where debtReliefId='") + q(id) + u'\'', &r)
          && kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id)
          && PostRecvPayLedger(0, tbl, QStringLiteral("债务减免"), id, QString(), QString(), QString(), QString(), QString(), QString(), kCashDel, this);
    return 0;
}

// Takes the figures from the form instead of reading the stored row as TrgForIns does.
int CDHDebtRelief::Repost()
{
    const Record r = kpfin::formRecord(this, {QStringLiteral("debtDate"), QStringLiteral("projectId"), QStringLiteral("providerId"),
                                              QStringLiteral("debtAmount")});
    // The entry time is renewed first; if that fails, Post is not called and the result is 0.
    return kpfin::refreshInTime(this, QStringLiteral("debtRelief"), QStringLiteral("debtReliefId"), m_strRowID, kpfin::nowText()) && Post(r);
}
