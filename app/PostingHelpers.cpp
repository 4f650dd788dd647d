// Receivable, payable and day-book posting; the rent-settlement lock; stage dates; time texts.
#include "app/PostingHelpers.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/app/KpDOHooker.h"
#include "core/data/KpRs.h"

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

// First column of the first row; false when the read failed.
bool firstValue(CKpRs &rs, const QString &sql, QString *value, bool *found)
{
    if (!rs.GetRs(sql, 0, 1, 1, 1))
        return false;
    *found = !rs.IsEOF();
    value->clear();
    if (*found)
        rs.GetFldVal(short(0), *value);
    return true;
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

int PostDayBook(const QString &billDate, const QString &inTime, const QString &digest, const QString &billId,
                const QString &amount, const QString &tblName, const QString &mode, const QString &dayBookTbl,
                const QString &accountId, const QString &settleMode, const QString &projectId,
                const QString &projectName, CKpDOHooker *pHooker)
{
    QDate date;
    if (!parseDate(billDate, &date))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    QDateTime entry(date, QTime(0, 0, 0));
    if (!inTime.trimmed().isEmpty() && !parseDateTime(inTime, &entry))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    KpMoney amt;
    if (!KpMoney::parse(amount, &amt))
        return refuse(pHooker, QStringLiteral("金额格式不正确 "));
    const QString a = amt.toString();

    const bool deposit = dayBookTbl.compare(QLatin1String("v_cashDayBook"), Qt::CaseInsensitive) != 0;
    const QString table = dayBookTbl;
    QString acct;
    if (!accountId.isEmpty() && dayBookTbl.compare(QLatin1String("v_depositDayBook"), Qt::CaseInsensitive) == 0)
        acct = QStringLiteral(" and accountId='%1'").arg(q(accountId));
    if (projectId.isEmpty())
        return refuse(pHooker, QStringLiteral("工程编号不能为空，不能登记日记账！"));
    const QString proj = projectId.trimmed();
    const bool hasProj = !proj.isEmpty();
    const QString pf = hasProj ? QStringLiteral(" and projectId='%1'").arg(q(proj)) : QString();
    CKpRs rs;

    if (mode.compare(QLatin1String("del"), Qt::CaseInsensitive) == 0) {
        if (!rs.GetRs(QStringLiteral("select top 1 dayBookOrder from %1 where tblName='%2' and billId='%3' %4 %5 order by dayBookOrder")
                          .arg(table, q(tblName), q(billId), acct, pf)))
            return 0;
        if (rs.IsEOF())
            return 1;  // nothing posted: no balance moves
        QString order;
        rs.GetFldVal(short(0), order);
        rs.Close();
        if (!isIntText(order))
            return refuse(pHooker, QStringLiteral("日记账记录的序号为空，不能删除！"));
        order = QString::number(order.trimmed().toLongLong());
        if (!exec(pHooker, QStringLiteral("delete from %1 where tblName='%2' and billId='%3' and dayBookOrder=%4 %5 %6 ")
                               .arg(table, q(tblName), q(billId), order, acct, pf)))
            return 0;
        // the day's later entries move up, the later days lose the amount (the project balance
        // only on the project's entries)
        const QString soMinus = hasProj ? QStringLiteral(",soBalance=iif(projectId='%1',round(iif(isnull(soBalance),0,soBalance)-(%2),4),soBalance)")
                                              .arg(q(proj), a)
                                        : QString();
        if (!exec(pHooker, QStringLiteral("update %1 set dayBookOrder=dayBookOrder-1,balance=round(iif(isnull(balance),0,balance)-(%2),4)%3 where dayBookDate=#%4# and dayBookOrder>%5 %6")
                               .arg(table, a, soMinus, d, order, acct)))
            return 0;
        return exec(pHooker, QStringLiteral("update %1 set balance=round(iif(isnull(balance),0,balance)-(%2),4)%3 where dayBookDate>#%4# %5")
                                 .arg(table, a, soMinus, d, acct));
    }

    // position and opening balance
    qint64 order = 1;
    KpMoney prev;
    if (!rs.GetRs(QStringLiteral("select top 1 dayBookOrder,balance from %1 where dayBookDate=#%2# %3 order by dayBookOrder desc")
                      .arg(table, d, acct)))
        return 0;
    QString v;
    bool found = false;
    if (!rs.IsEOF()) {
        rs.GetFldVal(short(0), v);
        if (v.toLongLong() > 0) {
            order = v.toLongLong() + 1;
            rs.GetFldVal(short(1), v);
            prev = KpMoney::fromDb(v);
            found = true;
        }
    }
    if (!found) {
        if (!firstValue(rs, QStringLiteral("select top 1 balance from %1 where dayBookDate<#%2# %3 order by dayBookDate desc,dayBookOrder desc")
                                .arg(table, d, acct), &v, &found))
            return 0;
        prev = KpMoney::fromDb(v);
    }
    KpMoney prevSo;
    if (hasProj) {
        if (!firstValue(rs, QStringLiteral("select top 1 soBalance from %1 where dayBookDate=#%2# %3 %4 order by dayBookOrder desc")
                                .arg(table, d, acct, pf), &v, &found))
            return 0;
        if (!found && !firstValue(rs, QStringLiteral("select top 1 soBalance from %1 where dayBookDate<#%2# %3 %4 order by dayBookDate desc,dayBookOrder desc")
                                          .arg(table, d, acct, pf), &v, &found))
            return 0;
        prevSo = KpMoney::fromDb(v);
    }
    rs.Close();

    QString cols = deposit ? QStringLiteral(" (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,settleMode,debit,crebit,balance,tblName")
                           : QStringLiteral(" (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName");
    cols += hasProj ? QStringLiteral(",projectId,projectName,soBalance) ") : QStringLiteral(") ");
    const QString acctPre = deposit ? QStringLiteral("'%1',").arg(q(accountId)) : QString();
    const QString modePre = deposit ? QStringLiteral("'%1',").arg(q(settleMode)) : QString();
    const QString debCre = amt > KpMoney() ? amt.toString() + QStringLiteral(",null") : QStringLiteral("null,") + (-amt).toString();
    const QString tail = hasProj ? QStringLiteral(",'%1','%2',%3)").arg(q(proj), q(projectName), (prevSo + amt).toString())
                                 : QStringLiteral(")");
    const QString ins = QStringLiteral("insert into %1 %2 values (%3'%4','%5',%6,'%7','%8',%9%10,%11,'%12'%13")
                            .arg(table, cols, acctPre, d, entry.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 QString::number(order), q(digest), q(billId), modePre, debCre,
                                 (prev + amt).toString(), q(tblName), tail);
    if (!exec(pHooker, ins))
        return 0;
    // the later days gain the amount (the project balance only on the project's entries)
    const QString soPlus = hasProj ? QStringLiteral(",soBalance=iif(projectId='%1',round(iif(isnull(soBalance),0,soBalance)+(%2),4),soBalance)")
                                         .arg(q(proj), a)
                                   : QString();
    return exec(pHooker, QStringLiteral("update %1 set balance=round(iif(isnull(balance),0,balance)+(%2),4)%3 where dayBookDate>#%4# %5")
                             .arg(table, a, soPlus, d, acct));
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
