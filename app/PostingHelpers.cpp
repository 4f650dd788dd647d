// Receivable, payable and day-book posting; the rent-settlement lock; stage dates; time texts.
#include "app/PostingHelpers.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpRs.h"

#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"

#include <QDate>

#include <map>
#include <optional>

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

// The later rows' balance shifts of day-book postings inside one transaction. Every row of a book
// holds its true balance less the held amounts dated before it; a flush adds those with one UPDATE
// per stretch of days between two held dates, so each row is written once however many postings
// came before it.
class DayBookShifts final : public CKpDeferred
{
public:
    static constexpr const char *kKey = "dayBookShifts";

    // A balance (project empty) or project-balance stretch of one book and account filter.
    static QString key(const QString &table, const QString &acct, const QString &proj)
    {
        return table.toLower() + u'\x1f' + acct + u'\x1f' + proj;
    }
    // The held amounts dated before `date`.
    KpMoney before(const QString &key, QDate date) const
    {
        const auto g = m_groups.find(key);
        if (g == m_groups.end())
            return KpMoney();
        // from the later end: postings in date order find their date there
        KpMoney later;
        for (auto it = g->second.at.rbegin(); it != g->second.at.rend() && !(it->first < date); ++it)
            later += it->second;
        return g->second.total - later;
    }
    void add(const QString &key, const QString &table, const QString &acct, const QString &proj, QDate date, KpMoney amt)
    {
        Group &g = m_groups[key];
        g.table = table;
        g.acct = acct;
        g.proj = proj;
        g.at[date] += amt;
        g.total += amt;
    }
    bool Flush(CDataAgent &agent) override
    {
        for (const auto &[k, g] : m_groups) {
            KpMoney cum;
            for (auto it = g.at.begin(); it != g.at.end(); ++it) {
                cum += it->second;
                const auto next = std::next(it);
                if (cum == KpMoney())
                    continue;
                const QString upTo = next == g.at.end() ? QString()
                                                         : QStringLiteral(" and dayBookDate<='%1'").arg(next->first.toString(QStringLiteral("yyyy-MM-dd")));
                const QString col = g.proj.isEmpty() ? QStringLiteral("balance") : QStringLiteral("soBalance");
                const QString sql = QStringLiteral("update %1 set %2=round(iif(isnull(%2),0,%2)+(%3),4) where dayBookDate>'%4'%5 %6%7")
                                        .arg(g.table, col, cum.toString(), it->first.toString(QStringLiteral("yyyy-MM-dd")), upTo, g.acct,
                                             g.proj.isEmpty() ? QString() : QStringLiteral(" and projectId='%1'").arg(q(g.proj)));
                if (!agent.Execute(sql, 1))
                    return false;
            }
        }
        m_groups.clear();
        return true;
    }
    // Plain inserts into other tables neither read nor change a balance.
    bool Sees(const QString &stmt) const override
    {
        const QStringView s = QStringView(stmt).trimmed();
        return !s.startsWith(QLatin1String("insert"), Qt::CaseInsensitive) || s.contains(QLatin1String("select"), Qt::CaseInsensitive)
               || s.contains(QLatin1String("daybook"), Qt::CaseInsensitive);
    }

private:
    struct Group
    {
        QString table, acct, proj;
        std::map<QDate, KpMoney> at;
        KpMoney total;
    };
    std::map<QString, Group> m_groups;
};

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
    QDate entryDate = date;
    QTime entryTime(0, 0, 0);
    if (!inTime.trimmed().isEmpty() && !parseDateParts(inTime, &entryDate, &entryTime))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    const QString entry = entryDate.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + entryTime.toString(QStringLiteral("HH:mm:ss"));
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

    // Inside a transaction of the agent the later rows' shifts are held back and run together
    // (DayBookShifts), unless the deposit book is posted without an account (a shift over all
    // accounts): the reads below then add the held amounts to what they find.
    CDataAgent *agent = g_pDataAgent;
    const bool defer = agent && agent->GetTransDepth() > 0 && (!deposit || !acct.isEmpty());
    std::optional<CDataAgent::DeferredScope> own;
    DayBookShifts *held = nullptr;
    if (defer) {
        held = static_cast<DayBookShifts *>(agent->GetDeferred(DayBookShifts::kKey));
        if (!held) {
            auto fresh = std::make_unique<DayBookShifts>();
            held = fresh.get();
            if (!agent->SetDeferred(DayBookShifts::kKey, std::move(fresh)))
                held = nullptr;
        }
        if (held)
            own.emplace(*agent);
    }
    const QString balKey = held ? DayBookShifts::key(table, acct, QString()) : QString();
    const QString soKey = held && hasProj ? DayBookShifts::key(table, acct, proj) : QString();
    auto heldBefore = [&](const QString &key, const QString &rowDate) {
        QDate rd;
        return held && parseDate(rowDate, &rd) ? held->before(key, rd) : KpMoney();
    };

    // position and opening balance; the day's last row (or the latest earlier one) also gives the
    // project balance when it is the project's own
    qint64 order = 1;
    KpMoney prev, prevSo;
    bool soFound = false;
    const QString soCols = hasProj ? QStringLiteral(",projectId,soBalance") : QString();
    if (!rs.GetRs(QStringLiteral("select top 1 dayBookOrder,balance%1 from %2 where dayBookDate='%3' %4 order by dayBookOrder desc")
                      .arg(soCols, table, d, acct)))
        return 0;
    QString v;
    bool found = false;
    if (!rs.IsEOF()) {
        if (hasProj) {
            rs.GetFldVal(short(2), v);
            if (v == proj) {
                rs.GetFldVal(short(3), v);
                prevSo = KpMoney::fromDb(v) + heldBefore(soKey, d);
                soFound = true;
            }
        }
        rs.GetFldVal(short(0), v);
        if (v.toLongLong() > 0) {
            order = v.toLongLong() + 1;
            rs.GetFldVal(short(1), v);
            prev = KpMoney::fromDb(v) + heldBefore(balKey, d);
            found = true;
        }
    }
    bool earlierSo = false;   // the latest earlier row is the project's
    KpMoney earlierSoValue;
    if (!found) {
        if (!rs.GetRs(QStringLiteral("select top 1 balance,dayBookDate%1 from %2 where dayBookDate<'%3' %4 order by dayBookDate desc,dayBookOrder desc")
                          .arg(soCols, table, d, acct), 0, 1, 1, 1))
            return 0;
        if (!rs.IsEOF()) {
            QString rowDate;
            rs.GetFldVal(short(1), rowDate);
            rs.GetFldVal(short(0), v);
            prev = KpMoney::fromDb(v) + heldBefore(balKey, rowDate);
            if (hasProj) {
                rs.GetFldVal(short(2), v);
                if (v == proj) {
                    rs.GetFldVal(short(3), v);
                    earlierSoValue = KpMoney::fromDb(v) + heldBefore(soKey, rowDate);
                    earlierSo = true;
                }
            }
        }
    }
    if (hasProj && !soFound) {
        if (!firstValue(rs, QStringLiteral("select top 1 soBalance from %1 where dayBookDate='%2' %3 %4 order by dayBookOrder desc")
                                .arg(table, d, acct, pf), &v, &soFound))
            return 0;
        if (soFound) {
            prevSo = KpMoney::fromDb(v) + heldBefore(soKey, d);
        } else if (earlierSo) {
            prevSo = earlierSoValue;
        } else {
            if (!rs.GetRs(QStringLiteral("select top 1 soBalance,dayBookDate from %1 where dayBookDate<'%2' %3 %4 order by dayBookDate desc,dayBookOrder desc")
                              .arg(table, d, acct, pf), 0, 1, 1, 1))
                return 0;
            if (!rs.IsEOF()) {
                QString rowDate;
                rs.GetFldVal(short(1), rowDate);
                rs.GetFldVal(short(0), v);
                prevSo = KpMoney::fromDb(v) + heldBefore(soKey, rowDate);
            }
        }
    }
    rs.Close();

    // a held shift reaches the new row too when it runs: the row stores its balance less that
    const KpMoney balance = prev + amt - (held ? held->before(balKey, date) : KpMoney());
    const KpMoney soBalance = prevSo + amt - (held && hasProj ? held->before(soKey, date) : KpMoney());
    QString cols = deposit ? QStringLiteral(" (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,settleMode,debit,crebit,balance,tblName")
                           : QStringLiteral(" (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName");
    cols += hasProj ? QStringLiteral(",projectId,projectName,soBalance) ") : QStringLiteral(") ");
    const QString acctPre = deposit ? QStringLiteral("'%1',").arg(q(accountId)) : QString();
    const QString modePre = deposit ? QStringLiteral("'%1',").arg(q(settleMode)) : QString();
    const QString debCre = amt > KpMoney() ? amt.toString() + QStringLiteral(",null") : QStringLiteral("null,") + (-amt).toString();
    const QString tail = hasProj ? QStringLiteral(",'%1','%2',%3)").arg(q(proj), q(projectName), soBalance.toString())
                                 : QStringLiteral(")");
    const QString ins = QStringLiteral("insert into %1 %2 values (%3'%4','%5',%6,'%7','%8',%9%10,%11,'%12'%13")
                            .arg(table, cols, acctPre, d, entry,
                                 QString::number(order), q(digest), q(billId), modePre, debCre,
                                 balance.toString(), q(tblName), tail);
    if (!exec(pHooker, ins))
        return 0;
    if (held) {
        held->add(balKey, table, acct, QString(), date, amt);
        if (hasProj)
            held->add(soKey, table, acct, proj, date, amt);
        return 1;
    }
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
