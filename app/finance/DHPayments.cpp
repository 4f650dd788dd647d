// Postings of the payment with its settled bills and loan offsets, of loans and of repayments.
#include "app/finance/DHFinanceBills.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "platform/db/DbSendAhead.h"
#include "core/data/KpRs.h"

using namespace kppost;
using kpfin::Record;

namespace {

// Checks and posts payments, loans and repayments, and reverses those postings on deletion. A bill
// passes through its amount and date checks, then writes project cost, the receivable or payable
// ledger and the cash or deposit day book; a deletion reads the stored bill and removes the same
// set under the same conditions. Detail rows are checked beforehand against what other payments
// and repayments have already used up. Loans and repayments can also be reposted from the form,
// with a new entry time that is stored first.
const QString kPayIns = QStringLiteral("ins");
const QString kPayDel = QStringLiteral("del");
// The orgType text that sets employees apart from outside parties. Loans to employees and their
// repayments go to the day book alone, without project cost or ledger rows.
const QString kEmployee = QStringLiteral("员工");

// Meant for plain ASCII text such as table and column names; the Chinese subjects in the table
// below are decoded as UTF-8 instead.
QString payL(const char *s) { return QString::fromLatin1(s); }

// "%f" of an amount: six decimals, exact.
QString payF(KpMoney m) { return m.toFixed(4) + QStringLiteral("00"); }


// A form amount of a detail row; refused with the row named when it is no number.
bool payRowAmount(CKpDOHooker *h, const QString &ctrl, const QString &caption, KpMoney *out)
{
    const QString text = getCtrl(h, ctrl).trimmed();
    if (KpMoney::parse(text, out))
        return true;
    const QString msg = QStringLiteral("%1：“%2” 不是有效的金额，请重新填写！").arg(caption, text);
    // With a value map there is no grid row to point at, so the row number is named just when a
    // form is open.
    refuse(h, useValMap(h) ? msg : QStringLiteral("第 %1 行的").arg(realRowIdx(h)) + msg);
    return false;
}

// A refusal of a detail row: the page-less text, or in a box the row-numbered one.
int payRowRefuse(CKpDOHooker *h, const QString &pageLess, const QString &boxed)
{
    return refuse(h, useValMap(h) ? pageLess : boxed);
}

// The prepayment column of the contract kinds, by the payment's second-level subject.
struct PrepayTarget
{
    // All four are literals that live as long as the program. The subject is compared with the
    // bill; the other three are spliced into SQL as they stand.
    const char *costName, *table, *column, *key;
};

// The subject must match exactly. A null result means that the payment is no prepayment, which
// Prepayment treats as nothing to do. The pointer leads into a static table and stays valid.
const PrepayTarget *prepayOf(const QString &costName)
{
    static const PrepayTarget targets[] = {
        {"分包预付款", "subletCont", "prePayOut", "subletContId"},
        {"材料采购预付款", "mtrlPurCont", "prePayOut", "purContId"},
        {"材料租赁押金", "riContract", "foregift", "riContractId"},
        {"加工预付款", "mtrlProcessCont", "prePayOut", "processContId"},
        {"措施费预付款", "measureSubletCont", "prePayOut", "mesuSbltContId"},
    };
    for (const PrepayTarget &t : targets)
        if (costName == QString::fromUtf8(t.costName))
            return &t;
    return nullptr;
}

}  // namespace

// ---- payment ----

int CDHPayOut::VerifyIns()
{
    const QString contId = getCtrl(this, QStringLiteral("contId")).trimmed();
    // A payment without a contract has nothing to match.
    if (contId.isEmpty())
        return 1;
    const QString contType = getCtrl(this, QStringLiteral("contType")).trimmed();
    const QString projectName = getCtrl(this, QStringLiteral("projectName")).trimmed();
    const QString provider = getCtrl(this, QStringLiteral("provider")).trimmed();
    QString v;
    // On import the contract type is free text, so it is checked first; otherwise a mistyped type
    // would be reported as an invalid contract number.
    if (useValMap(this)) {
        const int r = kpfin::firstValue(QStringLiteral("select * from v_contInfo where contType='%1'").arg(q(contType)), &v);
        if (r < 0)
            return 0;
        if (r == 0)
            return refuse(this, QStringLiteral("导入数据时合同编号：%1 的合同类型不存在，请重新填写合同类型！").arg(contId));
    }
    // All four values must meet in one contract row: an existing number under another project or
    // party does not count.
    const int r = kpfin::firstValue(QStringLiteral("select * from v_contInfo where contId='%1' and contType='%2' and projectName='%3' and provider='%4'")
                               .arg(q(contId), q(contType), q(projectName), q(provider)),
                           &v);
    if (r < 0)
        return 0;
    if (r > 0)
        return 1;
    return kpbill::refuseAt(this, QStringLiteral("工程名称：%1 与 对方单位：%2 对应的合同编号：%3 无效，请重新选择合同编号！").arg(projectName, provider, contId),
                            QStringLiteral("contId"));
}

// Sign 1 adds the payment to the contract's prepaid column on posting, -1 takes it off on
// deletion.
int CDHPayOut::Prepayment(const Record &r, int sign)
{
    const QString contId = r["contId"].trimmed();
    const PrepayTarget *t = prepayOf(r["costName"].trimmed());
    if (contId.isEmpty() || !t)
        return 1;
    KpMoney value;
    if (!kpfin::amountOf(this, r, QStringLiteral("payOutValue"), QStringLiteral("付款金额"), &value))
        return 0;
    // A column that is still null counts as 0; without this the sum would stay null. A first
    // payment of 1500.5 is written as 0+1500.500000.
    return exec(this, QStringLiteral("update %1 set %2=iif(isnull(%2),0,%2)%3%4 where %5='%6'")
                          .arg(payL(t->table), payL(t->column), sign > 0 ? QStringLiteral("+") : QStringLiteral("-"), payF(value),
                               payL(t->key), q(contId)));
}

int CDHPayOut::TrgForIns()
{
    // every failed write below fails the save: the writes need not wait for their results
    DbSendAheadScope ahead;
    const QString id = m_strRowID;
    if (!kpfin::consSiteStep(this, QStringLiteral("payOut")))
        return 0;
    // the stored bill with its settled lines and what every payment paid of their bills, in one
    // read; the paid ratios first, then the bill's checks and postings
    Record r;
    {
        // The order matters twice: the loop below reads the columns by their position here, and
        // the line columns begin right after the last of them.
        static const QStringList cols = {QStringLiteral("payOutDate"), QStringLiteral("projectId"), QStringLiteral("projectName"),
                                         QStringLiteral("contId"),     QStringLiteral("contType"),  QStringLiteral("providerId"),
                                         QStringLiteral("provider"),   QStringLiteral("costName"),  QStringLiteral("payType"),
                                         QStringLiteral("accountId"),  QStringLiteral("payOutValue"), QStringLiteral("titleName"),
                                         QStringLiteral("ttlCgAgnst"), QStringLiteral("inTime"),    QStringLiteral("projDetId")};
        // The left join keeps a payment without settled lines in the result, with one row; an
        // inner join would make it look like a missing bill.
        static const QString select = QStringLiteral("select p.") + cols.join(QStringLiteral(",p.")) + u',' + PayLineColumns()
                                      + QStringLiteral(" from payOut p left join payOutDet1 d on d.payOutId=p.payOutId where p.payOutId='");
        CKpRs rs;
        if (!rs.GetRs(select + q(id) + u'\'') || rs.IsEOF())
            return 0;
        // The bill's own columns repeat on each joined row, so they are taken once, from the
        // first.
        for (int i = 0; i < cols.size(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            r.insert(cols[i], v);
        }
        QList<KpPayLine> lines;
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << ReadPayLine(rs, int(cols.size()));
        rs.Close();
        if (!WritePayRatios(lines, kPayIns, this))
            return 0;
    }
    KpMoney value, offset;
    QString date;
    // The payment itself must not be zero, while the offset total may be. The parsed values, not
    // the texts, are used from here on.
    if (!kpfin::amountOf(this, r, QStringLiteral("payOutValue"), QStringLiteral("付款金额"), &value)
        || !kpfin::nonZero(this, value, QStringLiteral("付款金额"))
        || !kpfin::amountOf(this, r, QStringLiteral("ttlCgAgnst"), QStringLiteral("冲抵总金额"), &offset)
        || !kpfin::dateOf(this, r, QStringLiteral("payOutDate"), QStringLiteral("付款日期"), &date))
        return 0;

    // the contract's payment limit
    if (!r["contId"].trimmed().isEmpty()) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select contAmount,cumlSPOAmt,cumlPOAmt,payCtn,payCtnRat,isSettled from v_contInfo where contType='%1' and contId='%2'")
                          .arg(q(r["contType"]), q(r["contId"]))))
            return 0;
        // A contract that the view does not list sets no limit.
        if (!rs.IsEOF()) {
            QString contAmount, cumlSPO, cumlPO, payCtn, ratText, settled;
            rs.GetFldVal(short(0), contAmount);
            rs.GetFldVal(short(1), cumlSPO);
            rs.GetFldVal(short(2), cumlPO);
            rs.GetFldVal(short(3), payCtn);
            rs.GetFldVal(short(4), ratText);
            rs.GetFldVal(short(5), settled);
            rs.Close();
            const double ratio = num(ratText);
            // The limit applies to contracts not yet settled that state a positive ratio.
            if (settled.trimmed() == QStringLiteral("否") && ratio > 0) {
                // The base is the contract amount or the cumulative payable, depending on the
                // agreed condition. A contract amount of 100000 at a ratio of 80 allows 80000.
                const KpMoney base = KpMoney::fromDb(payCtn.trimmed() == QStringLiteral("按照合同价") ? contAmount : cumlSPO);
                const double limit = base.toDouble() * ratio / 100.0;
                const KpMoney paid = KpMoney::fromDb(cumlPO);
                // The small margin keeps rounding in the double arithmetic from raising a question
                // when payments exactly meet the limit. Going over is not forbidden: the user may
                // confirm and go on.
                if (paid.toDouble() > limit + 1e-9
                    && !ask(this, QStringLiteral("累计付款金额：%1 超出了合同规定的可支付金额：%2 ！是否继续保存？").arg(paid.toString(), fix(limit, 2)),
                            QStringLiteral("用户选择不保存合同编号： “%1”的付款单！").arg(r["contId"])))
                    return 0;
            }
        }
    }
    // This keeps value - offset from falling below zero for a positive payment; the day book gets
    // that difference below.
    if (offset > value)
        return refuse(this, QStringLiteral("本次冲抵总金额： %1 不能大于本次付款金额： %2！").arg(offset.toFixed(2), value.toFixed(2)));
    if (!kpfin::offsetTotalGiven(this, r, QStringLiteral("payOutDet"), id))
        return 0;
    // The checks above also apply to a payment that does not post yet; the postings below wait,
    // and the save counts as a success.
    if (!kpbill::postsNow(this, 321))
        return 1;

    const QString project = r["projectId"];
    if (!Prepayment(r, 1)
        || !exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,POValue)values ('%1','%2','%3','%4','%5','%6')")
                           .arg(QStringLiteral("payOut"), date, QStringLiteral("付款单"), q(id), q(project), value.toString())))
        return 0;
    const QString projDet = r["projDetId"];
    if (!projDet.trimmed().isEmpty()) {
        // The ID goes into the SQL without quotes, so anything but a whole number ends the save
        // here. An empty one merely means that there is no site row to write.
        if (!isIntText(projDet))
            return 0;
        if (!exec(this, QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,POValue) values ('%1','%2','%3','%4','%5',%6,%7)")
                            .arg(QStringLiteral("payOut"), date, QStringLiteral("付款单"), q(id), q(project),
                                 QString::number(projDet.trimmed().toLongLong()), value.toFixed(3))))
            return 0;
    }
    // Amounts follow the pattern first minus second gives third: a payment of 1000 is posted as
    // null, 1000, -1000 and lowers what is owed. The whole payment counts, including the part
    // covered by loan offsets.
    if (!PostRecvPayLedger(0, QStringLiteral("payOut"), QStringLiteral("付款单"), id, date, project, r["providerId"], QStringLiteral("null"),
                           value.toString(), (-value).toString(), kPayIns, this))
        return 0;
    // A payment covered entirely by loan offsets moves no money, so it gets no day-book row.
    if (value == offset)
        return 1;
    // Negative because money leaves the book: 1000 paid with 300 offset gives -700.
    return kpfin::postDayBook(this, kPayIns, date, r["inTime"],
                              QStringLiteral("支付 %1 %2 支付方式（%3）").arg(r["provider"], r["titleName"], r["payType"]), id, -(value - offset),
                              QStringLiteral("payOut"), kpfin::bookOf(r["payType"], r["accountId"]), project, r["projectName"]);
}

int CDHPayOut::TrgInsteadDel(int *ok)
{
    DbSendAheadScope ahead;
    *ok = 1;
    // A payment that does not post has nothing to reverse.
    if (!kpbill::postsNow(this, 321))
        return 0;
    const QString id = m_strRowID;
    Record r;
    KpMoney value, offset;
    QString date;
    // The stored bill, not the form, supplies the values, as the day-book removal below has to
    // name the row by the date, entry time, amount and book it was posted with.
    if (!kpfin::readRecord(QStringLiteral("select projectId,projectName,contId,providerId,payOutDate,payOutValue,costName,payType,accountId,"
                                          "ttlCgAgnst,inTime from payOut where payOutId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("payOutValue"), QStringLiteral("付款金额"), &value)
        || !kpfin::amountOf(this, r, QStringLiteral("ttlCgAgnst"), QStringLiteral("冲抵总金额"), &offset)
        || !kpfin::dateOf(this, r, QStringLiteral("payOutDate"), QStringLiteral("付款日期"), &date)) {
        *ok = 0;
        return 0;
    }
    const QString tbl = QStringLiteral("payOut");
    // Mirrors TrgForIns: the prepayment is taken off with the opposite sign, and the day book is
    // left alone when the offset covered everything. The first failing step skips the rest and
    // sets *ok to 0. Paid ratios are handled by the hooker of the settled lines.
    if (!Prepayment(r, -1) || !kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id)
        || !kpfin::deleteBillRows(this, QStringLiteral("v_consSiteCost"), tbl, id)
        || !PostRecvPayLedger(0, tbl, QStringLiteral("付款单"), id, QString(), QString(), QString(), QString(), QString(), QString(), kPayDel, this)
        || (value != offset
            && !kpfin::postDayBook(this, kPayDel, date, r["inTime"], QString(), id, -(value - offset), tbl,
                                   kpfin::bookOf(r["payType"], r["accountId"]), r["projectId"], r["projectName"])))
        *ok = 0;
    return 0;
}

int CDHPayOut::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    // Breaks the line and indents the next point so that it lines up under the first.
    const QString gap = QStringLiteral("\t\t\t\t<br>") + QString(4, QChar(0x3000)) + u' ';
    param->bWrap = 1;
    param->strText = QStringLiteral("说明：1、如果本次付款属于分包款范畴，那么“一级科目”只有选择“分包款”，才能将“付款金额”计入【分包管理】模块下的【工程分包统计】中的“已付账款”。")
                     + gap + QStringLiteral("2、员工借款用于公司业务时，例如支付供应商材料款，可以填写下方的“冲抵员工借款明细”，冲抵金额会自动去抵消对应【借款单】中的借款金额；")
                     + gap + QChar(0x3000) + u' ' + QStringLiteral("员工实际还款时，只需在【还款单】中填写冲抵后的剩余金额。");
    return 1;
}

// ---- settled bills ----

int CDHPayOutDet1::VerifyBeforeCreateSql()
{
    const QString bill = getCtrl(this, QStringLiteral("billId")).trimmed();
    const QString payOutId = GetMainCtrlAttr(QStringLiteral("payOutId")).trimmed();
    KpMoney ttl, pay;
    if (!payRowAmount(this, QStringLiteral("ttlAmt"), QStringLiteral("应付金额"), &ttl)
        || !payRowAmount(this, QStringLiteral("payAmt"), QStringLiteral("本次付款金额"), &pay))
        return 0;
    const QString row = realRowIdx(this);
    // Checked before the query, which is why a bill that no other payment touches can pass below
    // without a further test.
    if (pay > ttl)
        return payRowRefuse(this, QStringLiteral("业务单号 %1 的本次付款金额： %2 不能大于应付金额： %3！").arg(bill, pay.toFixed(3), ttl.toFixed(3)),
                            QStringLiteral("第 %1 行业务单号 %2 的本次付款金额： %3 不能大于应付金额： %4！").arg(row, bill, pay.toFixed(3), ttl.toFixed(3)));
    CKpRs rs;
    // Sums what other payments paid of this bill. The current payment is left out, as its stored
    // lines would otherwise count against the amounts now being entered.
    if (!rs.GetRs(QStringLiteral("select billId,%1-sum(iif(isnull(payAmt),0,payAmt)) from payOutDet1 where billId='%2' and payOutId<>'%3' group by billId")
                      .arg(ttl.toString(), q(bill), q(payOutId))))
        return 0;
    // The grouped query gives no row when no other payment has lines for the bill.
    if (rs.IsEOF())
        return 1;
    QString v;
    rs.GetFldVal(short(1), v);
    const KpMoney open = KpMoney::fromDb(v);
    // With 1000 payable and 600 paid elsewhere, 400 is open: a payment of 400 passes, 500 is
    // refused.
    if (open >= pay)
        return 1;
    return payRowRefuse(this, QStringLiteral("业务单号 %1 的本次付款金额： %2 不能大于上次未付金额： %3！").arg(bill, pay.toFixed(3), open.toFixed(3)),
                        QStringLiteral("第 %1 行业务单号 %2 的本次付款金额： %3 不能大于上次未付金额： %4！").arg(row, bill, pay.toFixed(3), open.toFixed(3)));
}

int CDHPayOutDet1::TrgInsteadDel(int *ok)
{
    DbSendAheadScope ahead;
    *ok = UpdatePayRatio(m_strMainDORowID, kPayDel, this);
    return 0;
}

// ---- loan offsets ----

int kpfin::checkLoanOffset(CKpDOHooker *h, const QString &detTable)
{
    // Shared by the detail rows of payments and of other payments; detTable tells which of the two
    // tables the row belongs to.
    const QString lendId = getCtrl(h, QStringLiteral("lendId")).trimmed();
    const QString billId = h->GetMainCtrlAttr(QStringLiteral("payOutId")).trimmed();
    KpMoney lendValue, offset;
    if (!payRowAmount(h, QStringLiteral("lendValue"), QStringLiteral("借款金额"), &lendValue)
        || !payRowAmount(h, QStringLiteral("chgAgnst"), QStringLiteral("本次冲抵金额"), &offset))
        return 0;
    const QString row = realRowIdx(h);
    if (offset > lendValue)
        return payRowRefuse(h, QStringLiteral("借款单号 %1 的本次冲抵金额： %2 不能大于借款金额： %3！").arg(lendId, offset.toFixed(2), lendValue.toFixed(2)),
                            QStringLiteral("第 %1 行借款单号 %2 的本次冲抵金额： %3 不能大于借款金额： %4！").arg(row, lendId, offset.toFixed(2), lendValue.toFixed(2)));
    // an employee's loan only: what the other bills (payments and other payments) offset and the
    // repayments settled of it, in one query
    QString sums;
    for (const QString &t : {QStringLiteral("payOutDet"), QStringLiteral("otherPayOutDet")}) {
        // The current bill is left out of its own table alone. In the other table the same
        // payOutId would be a different bill, whose offsets must still count.
        const QString own = t == detTable ? QStringLiteral(" and payOutId<>'%1'").arg(q(billId)) : QString();
        sums += QStringLiteral("(select sum(chgAgnst) from %1 where lendId='%2'%3),").arg(t, q(lendId), own);
    }
    CKpRs rs;
    // Gives one row with three sums, two of offsets and one of repayments. The orgType condition
    // makes the result empty for a loan to anyone but an employee.
    if (!rs.GetRs(QStringLiteral("select %1(select sum(repayValue) from repay where lendId='%2') from lend where lendId='%2' and orgType='%3'")
                      .arg(sums, q(lendId), kEmployee)))
        return 0;
    // Such a loan passes here, having been held against the loan amount alone.
    if (rs.IsEOF())
        return 1;
    KpMoney open = lendValue;
    // A loan of 5000 with offsets of 1000 and 500 and repayments of 2000 leaves 1500 open.
    for (short k = 0; k < 3; ++k) {
        QString sum;
        rs.GetFldVal(k, sum);
        open -= KpMoney::fromDb(sum);
    }
    rs.Close();
    if (open >= offset)
        return 1;
    return payRowRefuse(h, QStringLiteral("借款单号 %1 的本次冲抵金额： %2 不能大于上次未冲抵金额： %3！").arg(lendId, offset.toFixed(2), open.toFixed(2)),
                        QStringLiteral("第 %1 行借款单号 %2 的本次冲抵金额： %3 不能大于上次未冲抵金额： %4！").arg(row, lendId, offset.toFixed(2), open.toFixed(2)));
}

int CDHPayOutDet::VerifyBeforeCreateSql() { return kpfin::checkLoanOffset(this, QStringLiteral("payOutDet")); }

// ---- loan ----

int CDHLend::TrgForIns()
{
    if (!PostsNow())
        return 1;
    Record r;
    // Read back from the database, so that the posting uses the stored entry time, the one a later
    // deletion reads again.
    if (!kpfin::readRecord(QStringLiteral("select lendDate,lendType,providerId,provider,payType,accountId,projectId,projectName,lendValue,"
                                          "orgType,useInfo,inTime from lend where lendId='")
                               + q(m_strRowID) + u'\'',
                           &r))
        return 0;
    return Post(r, r["inTime"], false);
}

// Serves both the first posting and the repost; the flag chooses how a refusal is shown and the
// wording of the day-book text.
int CDHLend::Post(const Record &r, const QString &inTime, bool reposted)
{
    const QString id = m_strRowID;
    const bool employee = r["orgType"].trimmed() == kEmployee;
    const bool borrowed = r["lendType"].trimmed() == QStringLiteral("借入");
    if (employee && borrowed) {
        const QString text = QStringLiteral("员工只能向公司借款（借出）！");
        return reposted ? kpbill::refuseInBox(text) : refuse(this, text);
    }
    KpMoney value;
    if (!kpfin::amountOf(this, r, QStringLiteral("lendValue"), QStringLiteral("借款金额"), &value))
        return 0;
    // A zero loan writes nothing, and TrgInsteadDel returns early on the same condition.
    if (value.isZero())
        return 1;
    QString date;
    if (!kpfin::dateOf(this, r, QStringLiteral("lendDate"), QStringLiteral("借款日期"), &date))
        return 0;
    const QString digest = borrowed ? QStringLiteral("从 %1 处借款（%2）%3")
                                    : (reposted ? QStringLiteral("借款给  %1（%2）%3") : QStringLiteral("借款给 %1（%2）%3"));
    const QString project = r["projectId"];
    // Borrowed money comes into the book as a positive amount, lent money leaves it as a negative
    // one.
    if (!kpfin::postDayBook(this, kPayIns, date, inTime, digest.arg(r["provider"], r["payType"], r["useInfo"]), id,
                            borrowed ? value : -value, QStringLiteral("lend"), kpfin::bookOf(r["payType"], r["accountId"]), project,
                            r["projectName"]))
        return 0;
    if (employee)
        return 1;
    // What was borrowed is owed to the other side and goes to SPOValue; what was lent is due from
    // it and goes to SPIValue.
    if (!exec(this, QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,%1) values ('%2','%3','%4','%5','%6','%7')")
                        .arg(borrowed ? QStringLiteral("SPOValue") : QStringLiteral("SPIValue"), QStringLiteral("lend"), date,
                             QStringLiteral("借款单"), q(id), q(project), value.toString())))
        return 0;
    // Borrowing posts to the payable side (0), lending to the receivable side (1). A loan of 2000
    // gives 2000, null, 2000, the whole sum being open.
    return PostRecvPayLedger(borrowed ? 0 : 1, QStringLiteral("lend"), QStringLiteral("借款单"), id, date, project, r["providerId"],
                             value.toString(), QStringLiteral("null"), value.toString(), kPayIns, this);
}

int CDHLend::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    const QString id = m_strRowID;
    Record r;
    KpMoney value;
    if (!kpfin::readRecord(QStringLiteral("select lendDate,lendType,providerId,payType,accountId,projectId,projectName,lendValue,orgType,"
                                          "inTime from lend where lendId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("lendValue"), QStringLiteral("借款金额"), &value)) {
        *ok = 0;
        return 0;
    }
    if (value.isZero())
        return 0;
    QString date;
    const bool borrowed = r["lendType"].trimmed() == QStringLiteral("借入");
    // Takes out what Post wrote, in the same order and with the same sign. The cost and ledger
    // rows are touched just for non-employees, since an employee's loan has none.
    if (!kpfin::dateOf(this, r, QStringLiteral("lendDate"), QStringLiteral("借款日期"), &date)
        || !kpfin::postDayBook(this, kPayDel, date, r["inTime"], QString(), id, borrowed ? value : -value, QStringLiteral("lend"),
                               kpfin::bookOf(r["payType"], r["accountId"]), r["projectId"], r["projectName"])
        || (r["orgType"].trimmed() != kEmployee
            && (!kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), QStringLiteral("lend"), id)
                || !PostRecvPayLedger(borrowed ? 0 : 1, QStringLiteral("lend"), QStringLiteral("借款单"), id, QString(), QString(), QString(),
                                      QString(), QString(), QString(), kPayDel, this))))
        *ok = 0;
    return 0;
}

int CDHLend::Repost()
{
    const Record r = kpfin::formRecord(this, {QStringLiteral("lendDate"), QStringLiteral("lendType"), QStringLiteral("providerId"),
                                              QStringLiteral("provider"), QStringLiteral("payType"), QStringLiteral("accountId"),
                                              QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("lendValue"),
                                              QStringLiteral("useInfo"), QStringLiteral("orgType")});
    const bool employee = r["orgType"] == kEmployee;
    // Post tests this again, but here it comes before the update below, so a refused change leaves
    // the stored entry time alone.
    if (employee && r["lendType"] == QStringLiteral("借入"))
        return kpbill::refuseInBox(QStringLiteral("员工只能向公司借款（借出）！"));
    QString v;
    // The loan may already have been offset in a payment. The row itself does not matter, just
    // whether there is one.
    const int offset = kpfin::firstValue(QStringLiteral("select * from payOutDet where lendId='%1'").arg(q(m_strRowID)), &v);
    if (offset < 0)
        return 0;
    // Loan offsets are meant for employees, so a loan that has one must stay with an employee.
    if (offset > 0 && !employee)
        return kpbill::refuseInBox(QStringLiteral("该借款单已经在付款单中进行过冲抵，不能将该单据的“往来单位名称”修改为其他非员工信息！"));
    const QString now = kpfin::nowText();
    // Stored before posting, because TrgInsteadDel reads inTime from the record to name the
    // day-book row; the two must carry the same time.
    if (!exec(this, QStringLiteral("update lend set inTime='%1' where lendId='%2'").arg(now, q(m_strRowID))))
        return 0;
    return Post(r, now, true);
}

// ---- repayment ----

int CDHRepay::TrgForIns()
{
    if (!PostsNow())
        return 1;
    Record r;
    if (!kpfin::readRecord(QStringLiteral("select repayDate,repayType,providerId,provider,payType,accountId,projectId,projectName,repayValue,"
                                          "interest,totalAmount,orgType,inTime from repay where repayId='")
                               + q(m_strRowID) + u'\'',
                           &r))
        return 0;
    return Post(r, r["inTime"], false);
}

int CDHRepay::Post(const Record &r, const QString &inTime, bool inBox)
{
    const QString id = m_strRowID;
    KpMoney total, interest, principal;
    // The order of the conditions matters: interest and principal have to be parsed before their
    // sum is handed on as the expected total. A principal of 1000 with interest of 50 must give
    // 1050.
    if (!kpfin::amountOf(this, r, QStringLiteral("interest"), QStringLiteral("利息"), &interest, inBox)
        || !kpfin::amountOf(this, r, QStringLiteral("repayValue"), QStringLiteral("还款金额"), &principal, inBox)
        || !kpfin::formulaAmount(this, r, QStringLiteral("totalAmount"), QStringLiteral("合计金额"), principal + interest,
                                 QStringLiteral("合计金额=还款金额+利息"), &total, inBox))
        return 0;
    if (total.isZero())
        return 1;
    QString date;
    if (!kpfin::dateOf(this, r, QStringLiteral("repayDate"), QStringLiteral("还款日期"), &date, inBox))
        return 0;
    const bool employee = r["orgType"].trimmed() == kEmployee;
    // Anything other than the text for paying back counts as money received, also an empty type.
    // TrgInsteadDel uses the same rule, and the two must agree for the signs to match.
    const bool received = r["repayType"].trimmed() != QStringLiteral("还出");
    const QString project = r["projectId"], tbl = QStringLiteral("repay"), caption = QStringLiteral("还款单");
    // Received interest is income beside the total that came in. Interest paid is a cost, so the
    // same %6 fills three columns, and the total goes to POValue.
    if (!employee) {
        const QString sql = received ? QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,SPIValue,PIValue) "
                                                      "values ('%1','%2','%3','%4','%5','%6','%7')")
                                           .arg(tbl, date, caption, q(id), q(project), interest.toString(), total.toString())
                                     : QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,otherCost,actCost,SPOValue,POValue) "
                                                      "values ('%1','%2','%3','%4','%5','%6','%6','%6','%7')")
                                           .arg(tbl, date, caption, q(id), q(project), interest.toString(), total.toString());
        if (!exec(this, sql))
            return 0;
    }
    const QString digest = received ? QStringLiteral(" %1 还借款（%2）") : QStringLiteral("还 %1 借款（%2）");
    // The day book moves by the total, interest included: in when received, out when paid back.
    if (!kpfin::postDayBook(this, kPayIns, date, inTime, digest.arg(r["provider"], r["payType"]), id, received ? total : -total, tbl,
                            kpfin::bookOf(r["payType"], r["accountId"]), project, r["projectName"]))
        return 0;
    if (employee)
        return 1;
    // Interest both arises and is settled in this bill, so just the principal lowers the open
    // balance: 50 minus 1050 gives -1000.
    return PostRecvPayLedger(received ? 1 : 0, tbl, caption, id, date, project, r["providerId"], interest.toString(), total.toString(),
                             (-principal).toString(), kPayIns, this);
}

int CDHRepay::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    const QString id = m_strRowID;
    Record r;
    KpMoney total;
    if (!kpfin::readRecord(QStringLiteral("select repayDate,repayType,providerId,provider,payType,accountId,projectId,projectName,totalAmount,"
                                          "orgType,inTime from repay where repayId='")
                               + q(id) + u'\'',
                           &r)
        || !kpfin::amountOf(this, r, QStringLiteral("totalAmount"), QStringLiteral("合计金额"), &total)) {
        *ok = 0;
        return 0;
    }
    // Post wrote nothing for a zero total, so there is nothing to remove.
    if (total.isZero())
        return 0;
    QString date;
    const bool received = r["repayType"].trimmed() != QStringLiteral("还出");
    const QString tbl = QStringLiteral("repay"), null = QStringLiteral("NULL");
    // The date, entry time, signed total and book are the ones used for posting. For an employee
    // the removal ends with the day book, as no cost or ledger rows were written.
    if (!kpfin::dateOf(this, r, QStringLiteral("repayDate"), QStringLiteral("还款日期"), &date)
        || !kpfin::postDayBook(this, kPayDel, date, r["inTime"], QString(), id, received ? total : -total, tbl,
                               kpfin::bookOf(r["payType"], r["accountId"]), r["projectId"], r["projectName"])
        || (r["orgType"].trimmed() != kEmployee
            && (!kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), tbl, id)
                || !PostRecvPayLedger(received ? 1 : 0, tbl, QStringLiteral("还款单"), id, QString(), QString(), QString(), null, null, null,
                                      kPayDel, this))))
        *ok = 0;
    return 0;
}

int CDHRepay::Repost()
{
    const Record r = kpfin::formRecord(this, {QStringLiteral("repayDate"), QStringLiteral("repayType"), QStringLiteral("providerId"),
                                              QStringLiteral("provider"), QStringLiteral("payType"), QStringLiteral("accountId"),
                                              QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("repayValue"),
                                              QStringLiteral("interest"), QStringLiteral("totalAmount"), QStringLiteral("orgType")});
    const QString now = kpfin::nowText();
    // As with loans, the new entry time is stored first and then used for the posting, so that a
    // later deletion finds the day-book row under the time in the record.
    if (!exec(this, QStringLiteral("update repay set inTime='%1' where repayId='%2'").arg(now, q(m_strRowID))))
        return 0;
    return Post(r, now, false);
}
