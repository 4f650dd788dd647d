// Receivable, payable and day-book posting; the rent-settlement lock; stage dates; time texts.
#include "app/PostingHelpers.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "platform/db/DbSendAhead.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpRs.h"

#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"

#include <QDate>


using namespace kppost;

namespace {

// A ledger amount: "null", or a number (empty is 0). False for any other text.
bool ledgerAmount(QString text, bool dropDoubleMinus, QString *out)
{
    if (dropDoubleMinus)
        text.replace(QStringLiteral("--"), QString());
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        *out = QStringLiteral("null");
        return true;
    }
    KpMoney m;
    if (!KpMoney::parse(t, &m))
        return false;
    *out = m.toString();
    return true;
}

// The stored form of a day book: its rows' table and the openings' book name (the readers' view).
struct DayBookStore
{
    QString rows, book;
    bool deposit = false;
};

bool dayBookStore(const QString &dayBookTbl, DayBookStore *s)
{
    if (dayBookTbl.compare(QLatin1String("v_cashDayBook"), Qt::CaseInsensitive) == 0)
        *s = {QStringLiteral("cashDayBookRow"), QStringLiteral("v_cashDayBook"), false};
    else if (dayBookTbl.compare(QLatin1String("v_depositDayBook"), Qt::CaseInsensitive) == 0)
        *s = {QStringLiteral("depositDayBookRow"), QStringLiteral("v_depositDayBook"), true};
    else
        return false;
    return true;
}

// The first day of a period (its month), as the rows' dates are written.
QString periodStart(qint64 period)
{
    const QDate first(int(1900 + period / 12), int(period % 12) + 1, 1);
    return isoText(first);
}

// The opening of a period for the book's balance (project empty) or a project's, made when the
// period has none yet: the nearest earlier period's opening (kept true by every later shift) with the
// rows from that period on, or the rows of every earlier period when there is none. 0 when a
// statement failed.
int makeDayBookOpening(const DayBookStore &s, const QString &acctKey, const QString &acctf, const QString &proj, qint64 period,
                       CKpDOHooker *pHooker)
{
    const QString owner = QStringLiteral("bookName='%1' and accountId='%2' and projectId='%3'").arg(s.book, q(acctKey), q(proj));
    CKpRs rs;
    if (!rs.GetFirstRow(QStringLiteral("select top 1 dbPeriod,opening from dayBookOpening where %1 and dbPeriod<%2 order by dbPeriod desc")
                            .arg(owner, QString::number(period))))
        return 0;
    KpMoney opening;
    QString from;
    if (!rs.IsEOF()) {
        QString since, o;
        rs.GetFldVal(short(0), since);
        rs.GetFldVal(short(1), o);
        opening = KpMoney::fromDb(o);
        const qint64 sinceP = since.trimmed().toLongLong();
        from = QStringLiteral("dbPeriod>=%1 and dayBookDate>='%2' and ").arg(QString::number(sinceP), periodStart(sinceP));
    }
    rs.Close();
    const QString pf = proj.isEmpty() ? QString() : QStringLiteral(" and projectId='%1'").arg(q(proj));
    QString v;
    // the period is the month of the row's day: the days bound the search
    if (first(QStringLiteral("select sum(iif(isnull(debit),0,debit))-sum(iif(isnull(crebit),0,crebit)) from %1 where %2dbPeriod<%3 and dayBookDate<'%4' %5%6")
                  .arg(s.rows, from, QString::number(period), periodStart(period), acctf, pf), &v) < 0)
        return 0;
    opening = opening + KpMoney::fromDb(v);
    return exec(pHooker, QStringLiteral("insert into dayBookOpening (bookName,accountId,projectId,dbPeriod,opening) values ('%1','%2','%3',%4,%5)")
                             .arg(s.book, q(acctKey), q(proj), QString::number(period), opening.toString()));
}

// The opening of a day within its period (book or project, as above), for a day that has none yet:
// the nearest earlier day's opening of the period (kept true by every later shift) with the rows
// from that day on, or the period's rows of the earlier days when there is none; then the period's
// opening when it has none. 0 when a statement failed.
int makeDayOpening(const DayBookStore &s, const QString &acctKey, const QString &acctf, const QString &proj, qint64 period,
                   const QString &day, bool periodOpen, CKpDOHooker *pHooker)
{
    const QString per = QString::number(period);
    const QString pf = proj.isEmpty() ? QString() : QStringLiteral(" and projectId='%1'").arg(q(proj));
    const QString sum = QStringLiteral("select sum(iif(isnull(debit),0,debit))-sum(iif(isnull(crebit),0,crebit)) from %1 where dbPeriod=%2 and ").arg(s.rows, per);
    CKpRs rs;
    if (!rs.GetFirstRow(QStringLiteral("select top 1 o.opening,(%1dayBookDate>=o.dayBookDate and dayBookDate<'%2' %3%4) as s from dayBookDayOpening o "
                                       "where o.bookName='%5' and o.accountId='%6' and o.projectId='%7' and o.dbPeriod=%8 and o.dayBookDate<'%2' order by o.dayBookDate desc")
                            .arg(sum, day, acctf, pf, s.book, q(acctKey), q(proj), per)))
        return 0;
    KpMoney opening;
    if (!rs.IsEOF()) {
        QString o, v;
        rs.GetFldVal(short(0), o);
        rs.GetFldVal(short(1), v);
        opening = KpMoney::fromDb(o) + KpMoney::fromDb(v);
    } else {
        QString v;
        if (first(QStringLiteral("%1dayBookDate>='%2' and dayBookDate<'%3' %4%5").arg(sum, periodStart(period), day, acctf, pf), &v) < 0)
            return 0;
        opening = KpMoney::fromDb(v);
    }
    rs.Close();
    return exec(pHooker, QStringLiteral("insert into dayBookDayOpening (bookName,accountId,projectId,dbPeriod,dayBookDate,opening) values ('%1','%2','%3',%4,'%5',%6)")
                             .arg(s.book, q(acctKey), q(proj), per, day, opening.toString()))
           && (periodOpen || makeDayBookOpening(s, acctKey, acctf, proj, period, pHooker));
}

// Whether openings lie after a day of a period: the first of the book's openings of the period's
// later days and of the later periods (the id is never null, so a null tells there is none). The
// book's openings suffice: a project's opening of a day or period is only made by a posting that
// also makes sure of the book's.
QString laterOpenings(const QString &owner, const QString &period, const QString &dayCol, const QString &day)
{
    return QStringLiteral("(select top 1 dayBookDayOpeningId from dayBookDayOpening where %1 and projectId='' and dbPeriod=%2 and dayBookDate>%3) as ld,"
                          "(select top 1 dayBookOpeningId from dayBookOpening where %1 and projectId='' and dbPeriod>%2) as lp")
        .arg(owner, period, dayCol.isEmpty() ? u'\'' + day + u'\'' : dayCol);
}

// The openings after a day move by the amount: those of the period's later days (laterDays) and of
// the later periods (laterPeriods), of the book and of the project. The values stay outside
// function calls and the dates are text, so one prepared form serves every shift.
int shiftLaterOpenings(const DayBookStore &s, const QString &acctKey, const QString &projs, qint64 period, const QString &day,
                       const QString &amount, bool laterDays, bool laterPeriods, CKpDOHooker *pHooker)
{
    const QString per = QString::number(period);
    return (!laterDays
            || exec(pHooker, QStringLiteral("update dayBookDayOpening set opening=round(iif(isnull(opening),0,opening),4)+(%1) where bookName='%2' and accountId='%3' and %4 and dbPeriod=%5 and dayBookDate>'%6'")
                                 .arg(amount, s.book, q(acctKey), projs, per, day)))
           && (!laterPeriods
               || exec(pHooker, QStringLiteral("update dayBookOpening set opening=round(iif(isnull(opening),0,opening),4)+(%1) where bookName='%2' and accountId='%3' and %4 and dbPeriod>%5")
                                    .arg(amount, s.book, q(acctKey), projs, per)));
}

// Column i of the record set's row is not null.
bool given(CKpRs &rs, int i, QString *value = nullptr)
{
    QString v;
    rs.GetFldVal(short(i), v);
    if (value)
        *value = v;
    return !v.isEmpty();
}

}  // namespace

int PostRecvPayLedger(int bReceivable, const QString &tblName, const QString &billType, const QString &billId,
                      const QString &billDate, const QString &projectId, const QString &partyId,
                      const QString &billAmt, const QString &settleAmt, const QString &balanceChg,
                      const QString &mode, CKpDOHooker *pHooker)
{
    const QString table = bReceivable ? QStringLiteral("v_spiBill") : QStringLiteral("v_spoBill");
    if (mode.compare(QLatin1String("ins"), Qt::CaseInsensitive) != 0)
        return exec(pHooker, QStringLiteral("delete from %1 where tblName='%2' and billId='%3'")
                                 .arg(table, q(tblName), q(billId)));
    QString amt, settled, change;
    if (!ledgerAmount(billAmt, false, &amt) || !ledgerAmount(settleAmt, true, &settled)
        || !ledgerAmount(balanceChg, true, &change))
        return refuse(pHooker, QStringLiteral("金额格式不正确 "));
    return exec(pHooker, QStringLiteral("insert into %1 values ('%2',%3,'%4','%5',%6,%7,%8,'%9','%10')")
                             .arg(table, q(tblName),
                                  billDate.trimmed().isEmpty() ? QStringLiteral("null") : u'\'' + q(billDate) + u'\'', q(billType), q(billId), amt, settled, change,
                                  q(partyId), q(projectId)));
}

qint64 DayBookPeriod(const QDate &date)
{
    // months from January 1900, the month of the opening balances
    return (qint64(date.year()) - 1900) * 12 + date.month() - 1;
}

int PostDayBook(const QString &billDate, const QString &inTime, const QString &digest, const QString &billId,
                const QString &amount, const QString &tblName, const QString &mode, const QString &dayBookTbl,
                const QString &accountId, const QString &settleMode, const QString &projectId,
                const QString &projectName, CKpDOHooker *pHooker)
{
    // a failed write fails the posting (the caller's trigger, and the transaction with it)
    DbSendAheadScope ahead;
    QDate date;
    if (!parseDate(billDate, &date))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    QDate entryDate = date;
    QTime entryTime(0, 0, 0);
    if (!inTime.trimmed().isEmpty() && !parseDateParts(inTime, &entryDate, &entryTime))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    const QString entry = isoText(entryDate, &entryTime);
    KpMoney amt;
    if (!KpMoney::parse(amount, &amt))
        return refuse(pHooker, QStringLiteral("金额格式不正确 "));
    const QString a = amt.toString();
    DayBookStore store;
    if (!dayBookStore(dayBookTbl, &store))
        return 0;
    const bool deposit = store.deposit;
    const QString table = store.rows;
    // the deposit book keeps one balance per account (an empty account is one of its own); the
    // cash book ignores the account
    const QString acctKey = deposit ? accountId : QString();
    const QString acct = deposit ? QStringLiteral(" and accountId='%1'").arg(q(accountId)) : QString();
    if (projectId.isEmpty())
        return refuse(pHooker, QStringLiteral("工程编号不能为空，不能登记日记账！"));
    const QString proj = projectId.trimmed();
    const bool hasProj = !proj.isEmpty();
    const QString pf = hasProj ? QStringLiteral(" and projectId='%1'").arg(q(proj)) : QString();
    // The statements keep their values out of function calls and their dates as text, so that each
    // has one prepared form for every posting (literals inside calls and date literals keep a
    // statement apart).
    const QString owner = QStringLiteral("bookName='%1' and accountId='%2'").arg(store.book, q(acctKey));
    const QString projs = hasProj ? QStringLiteral("(projectId='' or projectId='%1')").arg(q(proj)) : QStringLiteral("projectId=''");
    CKpRs rs;

    if (mode.compare(QLatin1String("del"), Qt::CaseInsensitive) == 0) {
        // the bill's row, with whether rows of its day follow it and openings lie after its day
        const QString bAcct = deposit ? QStringLiteral(" and b.accountId='%1'").arg(q(accountId)) : QString();
        if (!rs.GetFirstRow(QStringLiteral("select top 1 dayBookOrder,dayBookDate,dbPeriod,"
                                           "(select top 1 b.dayBookOrder from %1 b where b.dbPeriod=%1.dbPeriod and b.dayBookDate=%1.dayBookDate and b.dayBookOrder>%1.dayBookOrder%2) as lr,%3 "
                                           "from %1 where tblName='%4' and billId='%5' %6 %7 order by dayBookOrder")
                                .arg(table, bAcct, laterOpenings(owner, table + QStringLiteral(".dbPeriod"), table + QStringLiteral(".dayBookDate"), QString()),
                                     q(tblName), q(billId), acct, pf)))
            return 0;
        if (rs.IsEOF())
            return 1;  // nothing posted: no balance moves
        QString order, rowDate, rowPeriod;
        rs.GetFldVal(short(0), order);
        rs.GetFldVal(short(1), rowDate);
        rs.GetFldVal(short(2), rowPeriod);
        bool laterRows = given(rs, 3), laterDays = given(rs, 4), laterPeriods = given(rs, 5);
        rs.Close();
        if (!isIntText(order))
            return refuse(pHooker, QStringLiteral("日记账记录的序号为空，不能删除！"));
        order = QString::number(order.trimmed().toLongLong());
        // the row's own day and period place the shifts
        QDate at = date;
        const bool placed = parseDate(rowDate, &at) && isIntText(rowPeriod);
        if (!placed)
            laterRows = laterDays = laterPeriods = true;  // the look-ahead compared nulls: move whatever the statements find
        const qint64 period = isIntText(rowPeriod) ? rowPeriod.trimmed().toLongLong() : DayBookPeriod(at);
        const QString d = isoText(at);
        const QString minus = (-amt).toString();
        const QString per = QString::number(period);
        // the day's later entries move up and lose the amount (the project balance only on the
        // project's entries) in one pass; then the later days' and periods' openings
        const QString later = hasProj ? QStringLiteral("update %1 set dayBookOrder=dayBookOrder-1,balance=round(iif(isnull(balance),0,balance),4)+(%2),"
                                                       "soBalance=case when projectId='%3' then round(iif(isnull(soBalance),0,soBalance),4)+(%2) else soBalance end "
                                                       "where dbPeriod=%4 and dayBookDate='%5' and dayBookOrder>%6 %7")
                                            .arg(table, minus, q(proj), per, d, order, acct)
                                      : QStringLiteral("update %1 set dayBookOrder=dayBookOrder-1,balance=round(iif(isnull(balance),0,balance),4)+(%2) "
                                                       "where dbPeriod=%3 and dayBookDate='%4' and dayBookOrder>%5 %6")
                                            .arg(table, minus, per, d, order, acct);
        return exec(pHooker, QStringLiteral("delete from %1 where tblName='%2' and billId='%3' and dayBookOrder=%4 %5 %6 ")
                                 .arg(table, q(tblName), q(billId), order, acct, pf))
               && (!laterRows || exec(pHooker, later))
               && shiftLaterOpenings(store, acctKey, projs, period, d, minus, laterDays, laterPeriods, pHooker);
    }

    const qint64 period = DayBookPeriod(date);
    const QString per = QString::number(period);
    const QString d = isoText(date);
    // The day's last row (the new row goes after it, with the balances within the day), the
    // project's last balance of the day (that row's when it is the project's) and whether openings
    // lie after the day, in one read.
    const QString dayRows = QStringLiteral("from %1 where dbPeriod=%2 and dayBookDate='%3' %4").arg(table, per, d, acct);
    const QString later = laterOpenings(owner, per, QString(), d);
    const QString soLast = hasProj ? QStringLiteral(",case when projectId='%1' then iif(isnull(soBalance),0,soBalance) else "
                                                    "(select top 1 iif(isnull(soBalance),0,soBalance) %2%3 order by dayBookOrder desc) end as sb")
                                         .arg(q(proj), dayRows, pf)
                                   : QString();
    if (!rs.GetFirstRow(QStringLiteral("select top 1 iif(isnull(dayBookOrder),0,dayBookOrder) as o,balance as b,%1%2 %3 order by dayBookOrder desc")
                            .arg(later, soLast, dayRows)))
        return 0;
    const bool found = !rs.IsEOF();
    QString v, so;
    qint64 order = 1;
    KpMoney prev;
    bool laterDays = false, laterPeriods = false, soFound = false;
    if (found) {
        rs.GetFldVal(short(0), v);
        if (v.toLongLong() > 0)
            order = v.toLongLong() + 1;
        rs.GetFldVal(short(1), v);
        prev = KpMoney::fromDb(v);
        laterDays = given(rs, 2);
        laterPeriods = given(rs, 3);
        soFound = hasProj && given(rs, 4, &so);
    }
    rs.Close();
    // The first row of the day (of the project's on the day): the day's opening must stand, and the
    // period's with it; one read says which stand and, on a day without rows, what lies after it.
    if (!found || (hasProj && !soFound)) {
        const QString dayOpening = QStringLiteral("(select dayBookDayOpeningId from dayBookDayOpening where %1 and projectId='%2' and dbPeriod=%3 and dayBookDate='%4')");
        const QString periodOpening = QStringLiteral("(select dayBookOpeningId from dayBookOpening where %1 and projectId='%2' and dbPeriod=%3)");
        QStringList cols;
        if (!found)
            cols << dayOpening.arg(owner, QString(), per, d) + QStringLiteral(" as d") << periodOpening.arg(owner, QString(), per) + QStringLiteral(" as p") << later;
        if (hasProj && !soFound)
            cols << dayOpening.arg(owner, q(proj), per, d) + QStringLiteral(" as sd") << periodOpening.arg(owner, q(proj), per) + QStringLiteral(" as sp");
        if (!rs.GetFirstRow(QStringLiteral("select ") + cols.join(u',')) || rs.IsEOF())
            return 0;
        const int so0 = found ? 0 : 4;
        const bool dayOpen = found || given(rs, 0), periodOpen = found || given(rs, 1);
        if (!found) {
            laterDays = given(rs, 2);
            laterPeriods = given(rs, 3);
        }
        const bool soDayOpen = !hasProj || soFound || given(rs, so0), soPeriodOpen = !hasProj || soFound || given(rs, so0 + 1);
        rs.Close();
        if (!dayOpen && !makeDayOpening(store, acctKey, acct, QString(), period, d, periodOpen, pHooker))
            return 0;
        if (!soDayOpen && !makeDayOpening(store, acctKey, acct, proj, period, d, soPeriodOpen, pHooker))
            return 0;
    }
    const KpMoney prevSo = KpMoney::fromDb(so);

    const KpMoney balance = prev + amt;
    const KpMoney soBalance = prevSo + amt;
    QString cols = deposit ? QStringLiteral(" (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,settleMode,debit,crebit,balance,tblName")
                           : QStringLiteral(" (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName");
    cols += hasProj ? QStringLiteral(",projectId,projectName,soBalance,dbPeriod) ") : QStringLiteral(",dbPeriod) ");
    const QString acctPre = deposit ? QStringLiteral("'%1',").arg(q(accountId)) : QString();
    const QString modePre = deposit ? QStringLiteral("'%1',").arg(q(settleMode)) : QString();
    const QString debCre = amt > KpMoney() ? amt.toString() + QStringLiteral(",null") : QStringLiteral("null,") + (-amt).toString();
    const QString tail = hasProj ? QStringLiteral(",'%1','%2',%3,%4)").arg(q(proj), q(projectName), soBalance.toString(), per)
                                 : QStringLiteral(",%1)").arg(per);
    const QString ins = QStringLiteral("insert into %1 %2 values (%3'%4','%5',%6,'%7','%8',%9%10,%11,'%12'%13")
                            .arg(table, cols, acctPre, d, entry,
                                 QString::number(order), q(digest), q(billId), modePre, debCre,
                                 balance.toString(), q(tblName), tail);
    // the row is the day's last: no row moves; the later days' and periods' openings gain the amount
    return exec(pHooker, ins) && shiftLaterOpenings(store, acctKey, projs, period, d, a, laterDays, laterPeriods, pHooker);
}

int IsRentBillSettled(int bRentOut, const QString &billId, CKpDOHooker *)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select billId from v_%1 where billId='%2' and forSettle is not NULL")
                      .arg(bRentOut ? QStringLiteral("ROSettle") : QStringLiteral("RISettle"), q(billId))))
        return 1;
    return rs.IsEOF() ? 0 : 1;
}

int GetStageDateRange(const QString &stage, QString &beginDate, QString &endDate)
{
    const QString s = stage;
    const int n = int(s.size());
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    if (n == 0)
        return 0;
    if (n <= 4) {
        bool ok = false;
        int y = s.trimmed().toInt(&ok);
        if (!ok || y <= 0)
            return 0;
        // missing leading digits from the current year
        const QString cur = QString::number(QDate::currentDate().year());
        const QString typed = QString::number(y);
        if (typed.size() < 4)
            y = (cur.left(4 - typed.size()) + typed).toInt();
        beginDate = QDate(y, 1, 1).toString(fmt);
        endDate = QDate(y, 12, 31).toString(fmt);
        return 1;
    }
    QDate d;
    if (n <= 7) {
        if (!parseDate(s + QStringLiteral("-01"), &d))
            return 0;
        beginDate = d.toString(fmt);
        endDate = d.month() == 12 ? QDate(d.year(), 12, 31).toString(fmt) : d.addMonths(1).addDays(-1).toString(fmt);
        return 1;
    }
    if (n <= 10) {
        if (!parseDate(s, &d))
            return 0;
        beginDate = endDate = d.toString(fmt);
        return 1;
    }
    const int at = int(s.indexOf(QStringLiteral("至")));
    if (at < 0)
        return 0;
    beginDate = s.left(at);
    endDate = s.mid(at + 1);
    QDate b, e;
    return parseDate(beginDate, &b) && parseDate(endDate, &e) ? 1 : 0;
}

int NormalizeTimeText(QString &time)
{
    time.replace(QStringLiteral("："), QStringLiteral(":"));
    const QString t = time.trimmed();
    const int colon = int(t.indexOf(u':'));
    if (colon < 0)
        return 0;
    // "%d:%d": optional sign and digits on each side; anything after the minutes is dropped
    auto leadingInt = [](const QString &s, bool *ok) {
        int i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        const int start = i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        const int digits = i;
        while (i < s.size() && s[i].isDigit())
            ++i;
        *ok = i > digits;
        return *ok ? s.mid(start, i - start).toLongLong() : 0;
    };
    bool ok1 = false, ok2 = false;
    const QString hs = t.left(colon);
    const qint64 h = leadingInt(hs, &ok1);
    if (!ok1 || hs.back().isSpace())
        return 0;
    const qint64 m = leadingInt(t.mid(colon + 1), &ok2);
    if (!ok2 || h < 0 || h > 23 || m < 0 || m > 59)
        return 0;
    time = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    return 1;
}
