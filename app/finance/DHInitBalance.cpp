// Postings of the opening balances: cash, bank deposits, receivables, payables, material stock.
#include "app/finance/DHInitBalance.h"

#include "app/BillRules.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

using namespace kppost;
using kpfin::Record;

namespace {

// Posts opening balances into the books and takes them out again. Material stock goes to the stock
// ledger by row ID. Receivables and payables are read back from their stored row and passed to the
// party ledger, with one class serving both sides through its table and column names. Cash and
// deposits describe a single day-book row in Rows and leave the rest to their base class.
// Receivables and payables carry the fixed day below, while the day books prefer the opening's own
// date.
const QString kOpeningDay = QStringLiteral("1900-01-01");

// The day of an opening balance in the day books: its opening date (建账日期), so that it sits in
// that month; without one the first day of the books.
QString openingDay(const Record &r)
{
    // The date is written out again as yyyy-MM-dd, so the book gets one text form; an empty or
    // unreadable initDate gives 1900-01-01.
    QDate d;
    return parseDate(r["initDate"].trimmed(), &d) ? d.toString(QStringLiteral("yyyy-MM-dd")) : kOpeningDay;
}

// The day of the opening's row already in the book (a removal takes it from where it stands, also a
// row written on 1900-01-01 before or by the carry-over), else the opening's own day.
QString bookedDay(CKpDOHooker *h, const QString &book, const QString &tbl, const QString &account, const Record &r)
{
    QString sql = QStringLiteral("select dayBookDate from %1 where tblName='%2' and billId='%3'")
                      .arg(book, tbl, QString::number(h->m_strRowID.trimmed().toLongLong()));
    // Deposits pass their account, so the row is looked up within that account; cash passes an
    // empty one and the filter is left out.
    if (!account.isEmpty())
        sql += QStringLiteral(" and accountId='%1'").arg(q(account));
    QString v;
    QDate d;
    // Ten characters cut off a time part: "2024-03-01 00:00:00" becomes "2024-03-01". A failed
    // query and a missing row both fall through to the opening's own day.
    if (kpfin::firstValue(sql, &v) > 0 && parseDate(v.trimmed().left(10), &d))
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return openingDay(r);
}

// Mode is "ins" or "del"; the bill table and ID are the same for both, so a removal names exactly
// what the posting wrote. A row ID that is no whole number returns 0 before anything is written.
int initStockLedger(CKpDOHooker *h, const QString &mode)
{
    if (!isIntText(h->m_strRowID))
        return 0;
    return PostMtrlStockLedger(QStringLiteral("initMtrlStock"), QStringLiteral("期初材料库存"), QString::number(h->m_strRowID.trimmed().toLongLong()),
                               QString(), QString(), QStringLiteral("initMtrlStockId"), QString(), mode, 1, h);
}

QString initFoot(const QString &text)
{
    return QString(2, QChar(0x3000)) + u' ' + QChar(0x3000) + u' ' + text;
}

}  // namespace

// ---- material stock ----

int CDHMtrlInitStock::TrgForIns()
{
    // An opening that does not post yet counts as success; finishing the audit calls this method
    // again.
    if (!kpbill::postsNow(this, 426))
        return 1;
    return initStockLedger(this, QStringLiteral("ins"));
}

int CDHMtrlInitStock::TrgForUpd()
{
    // This is the same test as in TrgInsteadUpd. The two must stay alike: one takes the old rows
    // out, the other posts the new ones, and skipping just one would double or lose the stock.
    if (kpbill::auditInForce(this, 426))
        return 1;
    return initStockLedger(this, QStringLiteral("ins"));
}

int CDHMtrlInitStock::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // The outcome travels in *ok; the return value is 0 in either case.
    if (!kpbill::auditInForce(this, 426))
        *ok = initStockLedger(this, QStringLiteral("del"));
    return 0;
}

int CDHMtrlInitStock::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // Cancelling a finished audit also comes through here and hands *ok on as its result.
    if (kpbill::postsNow(this, 426))
        *ok = initStockLedger(this, QStringLiteral("del"));
    return 0;
}

// ---- receivables and payables ----

CKpInitLedger::CKpInitLedger(quint32 doid, bool receivable)
    : CKpFinanceFormBill(doid), m_bReceivable(receivable), m_table(receivable ? QStringLiteral("initSPI") : QStringLiteral("initSPO")),
      m_amountCol(receivable ? QStringLiteral("initPayInAmt") : QStringLiteral("initPayOutAmt")),
      m_caption(receivable ? QStringLiteral("期初应收") : QStringLiteral("期初应付"))
{
}

QString CKpInitLedger::SelectSql() const
{
    // An empty text stands for an unusable row ID, and both callers treat it as a failure. For a
    // receivable with ID 12 the query reads initPayInAmt from initSPI where initId=12.
    if (!isIntText(m_strRowID))
        return QString();
    return QStringLiteral("select projectId,providerId,%1 from %2 where initId=%3").arg(m_amountCol, m_table, QString::number(m_strRowID.trimmed().toLongLong()));
}

int CKpInitLedger::Post(const Record &r)
{
    KpMoney amount;
    if (!kpfin::amountOf(this, r, m_amountCol, m_bReceivable ? QStringLiteral("期初应收金额") : QStringLiteral("期初应付金额"), &amount))
        return 0;
    // The three amounts follow the pattern first minus second gives third: an opening of 500 is
    // posted as 500, null, 500, as nothing has been paid against it.
    return PostRecvPayLedger(m_bReceivable ? 1 : 0, m_table, m_caption, QString::number(m_strRowID.trimmed().toLongLong()), kOpeningDay, r["projectId"],
                             r["providerId"], amount.toString(), QStringLiteral("null"), amount.toString(), QStringLiteral("ins"), this);
}

int CKpInitLedger::TrgForIns()
{
    if (!PostsNow())
        return 1;
    Record r;
    const QString sql = SelectSql();
    if (sql.isEmpty() || !kpfin::readRecord(sql, &r))
        return 0;
    return Post(r);
}

int CKpInitLedger::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    Record r;
    const QString sql = SelectSql();
    // The record is read just to make sure that it can be; the removal itself needs no more than
    // the table and the row ID, so the date, party and amounts stay empty.
    if (sql.isEmpty() || !kpfin::readRecord(sql, &r)
        || !PostRecvPayLedger(m_bReceivable ? 1 : 0, m_table, m_caption, QString::number(m_strRowID.trimmed().toLongLong()), QString(), QString(),
                              QString(), QString(), QString(), QString(), QStringLiteral("del"), this))
        *ok = 0;
    return 0;
}

int CKpInitLedger::Repost()
{
    // The values come from the form here, not from the stored row as in TrgForIns, and cover the
    // three fields Post uses.
    return Post(kpfin::formRecord(this, {QStringLiteral("projectId"), QStringLiteral("providerId"), m_amountCol}));
}

// ---- cash and bank deposits ----

CDHInitCash::CDHInitCash()
    : CKpDayBookBill({429, QStringLiteral("initCash"), QStringLiteral("initCashId"),
                      QStringLiteral("select projectId,projectName,initCash,initDate from initCash where initCashId="),
                      {QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("initCash"), QStringLiteral("initDate")}, false, false, true, false})
{
}

bool CDHInitCash::Rows(const Record &r, QString *date, QList<kpfin::DayRow> *rows)
{
    // An unusable amount returns false before *date or *rows is touched.
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("initCash"), QStringLiteral("期初现金余额"), &amount))
        return false;
    *date = bookedDay(this, QStringLiteral("v_cashDayBook"), QStringLiteral("initCash"), QString(), r);
    *rows = {{{QStringLiteral("v_cashDayBook"), QString()}, amount, u' ' + r["projectName"] + QStringLiteral(" ：期初余额"), r["projectId"], r["projectName"]}};
    return true;
}

int CDHInitCash::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = initFoot(QStringLiteral("说明：  公司总部或同一个工程只能保存一条记录．"));
    return 1;
}

CDHInitDeposit::CDHInitDeposit()
    : CKpDayBookBill({430, QStringLiteral("initDeposit"), QStringLiteral("initDepositId"),
                      QStringLiteral("select accountId,projectId,projectName,initDeposit,initDate from initDeposit where initDepositId="),
                      {QStringLiteral("accountId"), QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("initDeposit"),
                       QStringLiteral("initDate")}, false,
                      false, true, false})
{
}

bool CDHInitDeposit::Rows(const Record &r, QString *date, QList<kpfin::DayRow> *rows)
{
    // The account serves twice: it finds the day of the row already booked, and it tells which
    // account's deposit book takes the row.
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("initDeposit"), QStringLiteral("期初银行存款"), &amount))
        return false;
    *date = bookedDay(this, QStringLiteral("v_depositDayBook"), QStringLiteral("initDeposit"), r["accountId"], r);
    *rows = {{{QStringLiteral("v_depositDayBook"), r["accountId"]}, amount, u' ' + r["projectName"] + QStringLiteral(" ：期初余额"), r["projectId"],
              r["projectName"]}};
    return true;
}

int CDHInitDeposit::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = initFoot(QStringLiteral("说明：  公司总部或同一个工程在相同的账户编号中只能保存一条记录．"));
    return 1;
}
