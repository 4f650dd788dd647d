/*
 * Decides which of the current user's reminders are due and shows them, after login and at listed
 * times of day. A row of _tq_remindTrans must pass the date and time rules and then, for a
 * condition reminder, a query on the watched data object that returns at least one row. After the
 * login reminders, the timed state in g_stRemind is reset and CheckTimedRemind picks the nearest
 * listed time and arms timer 2. When the timer fires, the service table leads back to
 * CheckTimedRemind, which shows the pending reminder and arms the timer anew.
 */
#include "core/devices/RemindTrans.h"

#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/data/DataAgent.h"
#include "core/data/KpClock.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/devices/DlgRemind.h"
#include "core/devices/DlgRemindCfg.h"
#include "core/forms/FieldSql.h"
#include "core/forms/QryCdtn.h"
#include "core/query/QrySql.h"
#include "platform/win/FrameMessage.h"

namespace {

constexpr unsigned kRemindTimer = 2;
int s_timerDelay = -1;
std::function<void(const _stRemindRec &)> s_shower;

// True selects the server forms, with dates in quotes; otherwise dates stand between # signs.
bool serverForms() { return g_nDbKind != 0 && g_nRunMode != 0; }

// The result of GetFldVal is not tested: v starts empty, so a column that yields nothing reads as
// an empty text.
QString fieldOf(CKpRs &rs, const char *name)
{
    QString v;
    rs.GetFldVal(QString::fromLatin1(name), v);
    return v;
}

void showRemind(const _stRemindRec &rec)
{
    // An installed shower replaces the dialog entirely. Without one, exec() holds the caller until
    // the user closes the dialog, while events are still served.
    if (s_shower) {
        s_shower(rec);
        return;
    }
    CDlgRemind dlg(&rec, false, KP_GetMainWnd());
    dlg.exec();
}

// A reminder shown "仅一次" is disabled afterwards.
void shown(const _stRemindRec &rec)
{
    // The queries that list reminders ask for transStatus=0, so the 1 written here keeps a
    // once-only reminder from being picked again.
    if (rec.dateType == 1 && g_pDataAgent)
        g_pDataAgent->Execute(QStringLiteral("update _tq_remindTrans set transStatus=1 where transId='%1'")
                                  .arg(CKpString::QuoteValue(rec.transId)));
}

// The main window that owns timer 2.
QWidget *timerWindow()
{
    QWidget *w = KP_GetMainWnd();
    return w ? w : dynamic_cast<QWidget *>(CKpFrame::instance());
}

void killTimer()
{
    if (QWidget *w = timerWindow())
        kp::win::KillWindowTimer(w, kRemindTimer);
    s_timerDelay = -1;
}

void armTimer(qint64 delayMs)
{
    // The timer takes an int, so the delay is kept within 0 to 0x7fffffff ms, some 24 days. A
    // passed time gives a negative delay and becomes 0: due at 10:30 but armed at 11:00 gives
    // -1800000, and the timer fires at once.
    s_timerDelay = int(qBound(qint64(0), delayMs, qint64(0x7fffffff)));
    if (QWidget *w = timerWindow())
        kp::win::SetWindowTimer(w, kRemindTimer, s_timerDelay, [](unsigned) {
            if (const auto &f = KP_Services().timedReminder)
                f();
        });
}

// The part of a select item before " as ".
QString exprOnly(const QString &expr)
{
    // "sum([qty]) as [total]" gives "sum([qty])": a condition can hold the expression but not the
    // alias.
    const qsizetype as = expr.indexOf(QLatin1String(" as "), 0, Qt::CaseInsensitive);
    return as < 0 ? expr : expr.left(as);
}

// Fields kept out of the select list. BuildRemindSql does not put the tested field through this
// check.
bool excludedField(const _st_adbdd_field_ *f)
{
    return f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("qryHdn"))
           || f->dataType == QLatin1String("separater") || f->fldName.startsWith(QLatin1String("separater_"))
           || f->dataType.contains(QLatin1String("image")) || f->dataType.contains(QLatin1String("attach"))
           || IsQryPrintOnlyField(f);
}

QString selectText(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return !blk ? QString() : g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql;
}

// The field's expression in the data object's select text, else its name.
QString fieldExpr(const QString &list, const _st_adbdd_field_ *f)
{
    QString expr;
    if (list.trimmed() != QLatin1String("*"))
        CKpString::ParseSelectClause(list, nullptr, f->fldName, expr);
    return expr.isEmpty() ? QStringLiteral("[%1]").arg(f->fldName) : expr;
}

// A condition of the field against a date: the whole date through the match way's operator, a part
// of it through the date-part condition.
QString dateCdtn(const _st_adbdd_field_ *f, const QString &col, const QString &wayCaption, const QDateTime &t, int y, int m,
                 int d)
{
    QString out;
    // Only with y, m and d all nonzero is the day compared as a whole; the time of t is then
    // dropped by the format. A caption unknown for type class 3 leaves the condition empty.
    if (y && m && d) {
        _st_MatchWay probe{3, wayCaption, QString()};
        const int idx = GetMatchWayIdx(probe, 1);
        if (idx)
            CKpString::GetCdtnExpr(out, f, col, GetMatchWay(idx).op, t.toString(QStringLiteral("yyyy-MM-dd")), QString());
        return out;
    }
    CKpString::GetPartDateCdtn(out, f->fldName, wayCaption, t, serverForms() ? 0 : 1, y, m, d);
    return out;
}

} // namespace

const QStringList &RemindTypeCaptions()
{
    static const QStringList c{QStringLiteral("根据条件提醒"), QStringLiteral("无条件提醒")};
    return c;
}
const QStringList &RemindStatusCaptions()
{
    static const QStringList c{QStringLiteral("启用"), QStringLiteral("禁用")};
    return c;
}
const QStringList &RemindDateCaptions()
{
    // The position is the stored code, so moving an entry changes the meaning of saved rows: "仅一次"
    // is 1, the date type that shown() disables.
    static const QStringList c{QStringLiteral("每天"), QStringLiteral("仅一次"), QStringLiteral("指定日期"), QStringLiteral("每周"),
                               QStringLiteral("每月")};
    return c;
}
const QStringList &RemindTimeCaptions()
{
    static const QStringList c{QStringLiteral("每天第一次登录时"), QStringLiteral("每次登录时"), QStringLiteral("如下时间")};
    return c;
}

void FillRemindRec(CKpRs &rs, _stRemindRec &r)
{
    r.transId = fieldOf(rs, "transId");
    // toInt() gives 0 for an empty or unreadable code, so such a row counts as an active condition
    // reminder for every day at the first login.
    r.transType = fieldOf(rs, "transType").toInt();
    r.transStatus = fieldOf(rs, "transStatus").toInt();
    r.tipCtnt = fieldOf(rs, "tipCtnt");
    r.title = fieldOf(rs, "title");
    r.field = fieldOf(rs, "field");
    r.matchWay = fieldOf(rs, "matchWay");
    r.matchObj = fieldOf(rs, "matchObj");
    r.dateType = fieldOf(rs, "dateType").toInt();
    // Cuts off a time part: "2024-05-01 00:00:00" becomes "2024-05-01", the form IsRemindDue
    // parses.
    r.remDate = fieldOf(rs, "remDate").left(10);
    r.remDay = fieldOf(rs, "remDay");
    r.remMonth = fieldOf(rs, "remMonth");
    r.timeType = fieldOf(rs, "timeType").toInt();
    r.remTime = fieldOf(rs, "remTime");
}

quint32 FindDOByCaption(const QString &caption)
{
    // Number 0 means not found, so the search starts at 1; n itself is outside the range.
    const quint32 n = KP_GetDOCount();
    for (quint32 d = 1; d < n; ++d) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
        if (va && va->viewKind != KP_VK_NONE && va->caption.compare(caption, Qt::CaseInsensitive) == 0)
            return d;
    }
    return 0;
}

bool HasNoRemindAccess(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return true;
    // A right that is not controlled counts as held, so one such bit is enough. With controlled
    // 0x6E and granted 0x08 the user has access through 0x08; with granted 0 there is none.
    for (quint32 bit : {0x02u, 0x04u, 0x08u, 0x20u, 0x40u})
        if (!(va->controlled & bit) || (va->granted & bit))
            return false;
    return true;
}

int BuildRemindSql(const _stRemindRec &rec, QString &sql)
{
    // sql is cleared first and filled last, so an unknown caption, field, match way or date
    // expression returns 0 with an empty text.
    sql.clear();
    const quint32 doid = FindDOByCaption(rec.title);
    if (!doid || !KP_CoreEnsureDOLoaded(doid))
        return 0;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!blk || !head)
        return 0;
    const QString list = selectText(doid);
    const bool all = list.trimmed() == QLatin1String("*");
    // The added comma lets the last item of the list pass the test for name plus comma like those
    // before it.
    const QString listComma = list + u',';
    QString select = GetDOSelectClause(doid, true);
    for (const _st_adbdd_field_ *f = head; f; f = f->next) {
        if (excludedField(f) || !(all || listComma.contains(f->fldName + u',')))
            continue;
        select += u',' + (all ? f->fldName : fieldExpr(list, f));
    }
    QString table = blk->tableName;
    if (va->viewKind == KP_VK_STAT) {
        // A statistics view reads from the source of its statDO, or from its own when that is 0.
        // The name ParseDOSource finds comes first, then the source block's table, and last the
        // view's own table.
        const quint32 src = va->statDO ? va->statDO : doid;
        QString name;
        int isFunction = 0;
        const _st_adbdd_do_ *srcBlk = GetDOBlock(src);
        table = ParseDOSource(src, name, nullptr, isFunction) && !name.isEmpty() ? name : srcBlk ? srcBlk->tableName : table;
    }
    const QString from = QStringLiteral(" from [%1] ").arg(table);

    const _st_adbdd_field_ *fld = FindQryFieldByCaption(head, rec.field);
    if (!fld)
        return 0;
    const QString expr = fieldExpr(list, fld);
    // SQL does not allow sum() or avg() in a where clause, so a condition on such a field goes
    // into the having clause further down.
    const bool aggregate = expr.toLower().contains(QLatin1String("sum(")) || expr.toLower().contains(QLatin1String("avg("));
    const QString col = exprOnly(expr);
    const int cls = GetQryTypeClass(fld->dataType);
    QString matchObj = rec.matchObj;
    if (aggregate && cls == 2 && matchObj.isEmpty())
        matchObj = QStringLiteral("0");

    QString cdtn;
    bool built = false;
    const bool dateExpr = matchObj.startsWith(QStringLiteral("系统日期")) || matchObj.startsWith(QStringLiteral("提前"))
                          || matchObj.startsWith(QStringLiteral("过后"));
    if ((cls == 6 || cls == 3) && dateExpr) {
        QString sign, unit;
        int count = 0, y = 0, m = 0, d = 0;
        QDateTime t;
        if (!CKpString::ParseSysDateAt(kp::Now(), matchObj, sign, count, unit, &t, &y, &m, &d))
            return 0;
        const QDateTime now = kp::Now();
        // The field must lie between now and the computed date t, both ends included; for "过后" the
        // two bounds change sides. Both take the same y, m and d and so compare equally fine. The
        // match way of the reminder plays no part here.
        if (matchObj.startsWith(QStringLiteral("提前"))) {
            cdtn = dateCdtn(fld, col, QStringLiteral("小于等于"), t, y, m, d) + QStringLiteral(" and ")
                   + dateCdtn(fld, col, QStringLiteral("大于等于"), now, y, m, d);
            built = true;
        } else if (matchObj.startsWith(QStringLiteral("过后"))) {
            cdtn = dateCdtn(fld, col, QStringLiteral("大于等于"), t, y, m, d) + QStringLiteral(" and ")
                   + dateCdtn(fld, col, QStringLiteral("小于等于"), now, y, m, d);
            built = true;
        } else if (y && m && d) {
            // A whole date needs no special condition: its text replaces the match object and the
            // general path below applies the reminder's own match way.
            matchObj = t.toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            cdtn = dateCdtn(fld, col, rec.matchWay, t, y, m, d);
            built = true;
        }
    }
    if (!built) {
        _st_MatchWay probe{cls, rec.matchWay, QString()};
        const int idx = GetMatchWayIdx(probe, 1);
        // Index 0 means not found, except for type class 1, where it can also be a real entry. The
        // comparison of class and caption that follows tells the two cases apart.
        if (cls != 1 && idx == 0)
            return 0;
        if (GetMatchWay(idx).typeClass != cls || GetMatchWay(idx).caption != rec.matchWay)
            return 0;
        CKpString::GetCdtnExpr(cdtn, fld, col, GetMatchWay(idx).op, matchObj, QString());
    }

    QString where, having;
    if (aggregate) {
        having = QStringLiteral(" having %1 ").arg(cdtn);
        where = QStringLiteral(" where ");
    } else {
        where = cdtn.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" where %1 and  ").arg(cdtn);
    }
    where += GetValueListCdtn(nullptr, doid, false, 2);
    where += GetOperatorFilter(doid, false, 2, nullptr);
    // The chop after this takes six characters, the length of " and  ", so a condition added here
    // must end that way. With no condition at all, " where " has seven characters and shrinks to
    // one blank, which drops the clause.
    if (!blk->fixedCdtn.isEmpty())
        where = QStringLiteral(" %1 (%2) and  ").arg(where, blk->fixedCdtn);
    where.chop(6);
    // The having clause must stand between group by and order by, so the tail is split: " group by
    // a order by b" gives " group by a" and " order by b". Without an order by the whole tail
    // stays in group.
    QString group = blk->sqlTail, order;
    const qsizetype ob = group.indexOf(QLatin1String(" order by "), 0, Qt::CaseInsensitive);
    if (ob >= 0) {
        order = group.mid(ob);
        group = group.left(ob);
    }
    // One arg() call fills all six places in a single pass, so a "%1" inside a condition is not
    // taken for a place holder.
    sql = QStringLiteral(" select %1 %2 %3 %4 %5 %6 ").arg(select, from, where, group, having, order);
    return 1;
}

int IsRemindDue(const _stRemindRec &rec)
{
    // The tests run from cheap to costly, and the first that fails ends the check. Date types 0
    // and 1 have no date test.
    const QDate today = kp::Now().date();
    if (rec.dateType == 2) {
        const QDate d = QDate::fromString(rec.remDate.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid() || d != today)
            return 0;
    } else if (rec.dateType == 3) {
        // The commas around both sides make whole numbers match: "1,3" becomes ",1,3,", which
        // holds ",3," on a Wednesday, as Qt counts Monday as 1 and Sunday as 7.
        if (!(u',' + rec.remDay + u',').contains(QStringLiteral(",%1,").arg(today.dayOfWeek())))
            return 0;
    } else if (rec.dateType == 4) {
        // With "1,15" the 15th matches but the 5th does not. A 31 finds no match in a shorter
        // month.
        if (!(u',' + rec.remMonth + u',').contains(QStringLiteral(",%1,").arg(today.day())))
            return 0;
    }
    if (rec.timeType == 0) {
        // The range runs from today's midnight up to but without tomorrow's, so it covers logins
        // at any time of the day.
        const QString from = today.toString(QStringLiteral("yyyy-MM-dd")), to = today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        const QString user = CKpString::QuoteValue(g_strCurrUserID);
        const QString sql = serverForms()
            ? QStringLiteral("select count(*) from _tq_userLog where userID='%1' and logTime>='%2' and logTime<'%3'").arg(user, from, to)
            : QStringLiteral("select count(*) from _tq_userLog where userID='%1' and logTime>=#%2# and logTime<#%3#").arg(user, from, to);
        CKpRs rs;
        QString n;
        // One log row for today still passes as the first login, two do not. A failed or empty
        // count also means not due.
        if (!rs.GetRs(sql) || rs.IsEOF() || !rs.GetFldVal(short(0), n) || n.toInt() > 1)
            return 0;
    }
    if (rec.transType == 0) {
        const quint32 doid = FindDOByCaption(rec.title);
        if (!doid || HasNoRemindAccess(doid))
            return 0;
        QString sql;
        CKpRs rs;
        // One returned row is enough; its values are not looked at.
        if (!BuildRemindSql(rec, sql) || !rs.GetRs(sql) || rs.IsEOF())
            return 0;
    }
    return 1;
}

void CheckRemindAtLogin()
{
    // The rows are copied and the record set is closed at the end of the block, so none stays open
    // while the dialogs wait for the user.
    QList<_stRemindRec> due;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select * from _tq_remindTrans where transStatus=0 and timeType in (%1,%2) and userId='%3' ")
                          .arg(1)
                          .arg(0)
                          .arg(CKpString::QuoteValue(g_strCurrUserID))))
            return;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            _stRemindRec r;
            FillRemindRec(rs, r);
            due << r;
        }
    }
    for (const _stRemindRec &r : due) {
        // Tested just before each showing, so what changed while an earlier dialog was open
        // counts.
        if (!IsRemindDue(r))
            continue;
        showRemind(r);
        shown(r);
    }
}

void ResetTimedRemind()
{
    // With dayStart false only times later than the current minute are taken; those already past
    // today are not caught up.
    g_stRemind.pending.clear();
    g_stRemind.lastCheck = kp::Now();
    g_stRemind.dayStart = false;
}

void CheckTimedRemind()
{
    // The timer is off while a dialog is open, so it cannot start a second pass inside this one.
    // It is armed again only at the end; a failed query returns with it off.
    killTimer();
    const QString user = CKpString::QuoteValue(g_strCurrUserID);
    if (!g_stRemind.pending.isEmpty()) {
        _stRemindRec r;
        bool found = false;
        {
            CKpRs rs;
            // The pending reminder is read again by its id, so edits made since it was chosen
            // count and a deleted one is passed over.
            if (!rs.GetRs(QStringLiteral("select * from _tq_remindTrans where transId='%1' ").arg(CKpString::QuoteValue(g_stRemind.pending))))
                return;
            if (!rs.IsEOF()) {
                FillRemindRec(rs, r);
                found = true;
            }
        }
        if (found && IsRemindDue(r)) {
            showRemind(r);
            shown(r);
        }
    }
    QList<_stRemindRec> rows;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select * from _tq_remindTrans where transStatus=0 and timeType=%1 and userId='%2' ").arg(2).arg(user)))
            return;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            _stRemindRec r;
            FillRemindRec(rs, r);
            rows << r;
        }
    }
    // Times compare as "HH:MM" on the last check's date; the first pass of a day starts at 00:00.
    const QString last = g_stRemind.lastCheck.toString(QStringLiteral("HH:mm"));
    // The flag holds for one pass. After midnight last is "00:00", and only with this flag does a
    // reminder listed for "00:00" itself qualify.
    const bool fromStart = g_stRemind.dayStart;
    g_stRemind.dayStart = false;
    QString next;
    g_stRemind.pending.clear();
    for (const _stRemindRec &r : rows) {
        // Only the first listed time after last is considered, so the list must be in rising
        // order. With last "09:00" and "08:00,10:30,14:00" it is 10:30; 14:00 is left to a later
        // pass.
        for (const QString &raw : r.remTime.split(u',', Qt::SkipEmptyParts)) {
            const QString t = raw.trimmed();
            if (!(t > last || (fromStart && t == last)))
                continue;
            // Keeps the earliest time over all rows, together with its reminder. The due test is
            // repeated when the timer fires, as the data can change until then.
            if (IsRemindDue(r) && (next.isEmpty() || t < next)) {
                next = t;
                g_stRemind.pending = r.transId;
            }
            break;
        }
    }
    const QTime at = QTime::fromString(next, QStringLiteral("HH:mm"));
    QDateTime when;
    // A time that cannot be parsed is treated like no time at all and leads to the new-day branch.
    if (!next.isEmpty() && at.isValid()) {
        when = QDateTime(g_stRemind.lastCheck.date(), at);
    } else {
        // Nothing later today: the next check starts the new day.
        g_stRemind.pending.clear();
        when = QDateTime(g_stRemind.lastCheck.date().addDays(1), QTime(0, 0));
        g_stRemind.dayStart = true;
    }
    // The planned time is stored, not the present one, so a pass that runs late still looks for
    // the times right after the planned one.
    g_stRemind.lastCheck = when;
    // Counted from now: a reminder dialog may have been open meanwhile; a time passed fires at once.
    armTimer(kp::Now().msecsTo(when));
}

int RemindTimerDelay()
{
    return s_timerDelay;
}

void SetRemindShower(std::function<void(const _stRemindRec &)> shower)
{
    // An empty function brings the dialog back.
    s_shower = std::move(shower);
}

void KP_InstallRemindServices()
{
    // Only empty slots are filled, so a handler installed earlier stays.
    KpCoreServices &s = KP_Services();
    if (!s.showDueReminders)
        s.showDueReminders = [] {
            // The reset must follow the login reminders: it takes the time after their dialogs are
            // closed as the start for the timed ones.
            CheckRemindAtLogin();
            // Timed reminders work from the login on.
            ResetTimedRemind();
            CheckTimedRemind();
        };
    if (!s.timedReminder)
        s.timedReminder = [] { CheckTimedRemind(); };
    if (!s.remindCfg)
        s.remindCfg = [](QWidget *frame) {
            CDlgRemindCfg dlg(QString(), frame);
            dlg.exec();
        };
}
