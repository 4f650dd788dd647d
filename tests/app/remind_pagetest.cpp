// Transaction reminders in the real main frame with the catalogue, on SQLite and PostgreSQL: the due
// rules, the condition queries on customers, the timed scheduling on the set clock, the settings and
// reminder dialogs, and a condition reminder opening the customer's record.
#include "core/base/KpFrameMessages.h"
#include "core/data/KpClock.h"
#include "core/devices/DlgRemind.h"
#include "core/devices/DlgRemindCfg.h"
#include "core/devices/RemindTrans.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using kp::test::MessageBoxScript;
using kp::test::onModal;

// Serves three purposes here: SetUpFrame gets it in its list, g_arrViewAttr is indexed with it in
// the rights check, and the opened view's m_nDOID must equal it.
constexpr quint32 DO_CUSTOMER = 43;


// Seconds are left out, so a set clock stands exactly on the minute and the expected delays come
// out as whole minutes. Text in any other form gives an invalid QDateTime, the same value TearDown
// hands to SetClock.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The tests drive global state (the clock, g_stRemind, the two shower callbacks), so SetUp and
// TearDown must stay a pair. The codes as the tests use them: transType 0 is a condition on
// records, 1 a plain text; timeType 0 is the first login of the day, 1 each login, 2 listed times;
// dateType 0 sets no day limit, 1 is once only, 2 one date, 3 weekdays, 4 days of the month.
class RemindPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // The tests compare whole result lists, new ids and login counts, so rows left in these
        // three tables would change their answers.
        SetUpFrame(QStringLiteral("remindpage"),
                   {QStringLiteral("delete from _tq_remindTrans"), QStringLiteral("delete from _tq_userLog"),
                    QStringLiteral("delete from customer")},
                   {DO_CUSTOMER});
        // A fatal failure or skip in SetUpFrame ends only that function; without this check the
        // lines below would go on with a frame that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The schedule is global; a pending reminder left by an earlier test would otherwise show
        // up in this one.
        g_stRemind = _stRemindState();
        // Stands in for the modal reminder dialog and notes id and clock time, as in
        // "admin-0002@09:45", so a test can check both which reminder fired and when.
        SetRemindShower([this](const _stRemindRec &r) { shown << r.transId + u'@' + kp::Now().toString(QStringLiteral("HH:mm")); });
        CDlgRemindCfg::SetPreviewShower([this](const _stRemindRec &r) { previews << CDlgRemind::SettingsLine(r); });
    }
    void TearDown() override
    {
        // Both callbacks hold this fixture's pointer, so they must be dropped before the fixture
        // is destroyed.
        SetRemindShower(nullptr);
        CDlgRemindCfg::SetPreviewShower(nullptr);
        kp::SetClock(QDateTime());
        FramePageTest::TearDown();
    }
    // A reminder row in table order.
    void addRemind(const QString &id, int type, int timeType, const QString &times, int dateType, const QString &date,
                   const QString &days, const QString &monthDays, const QString &title = QString(), const QString &field = QString(),
                   const QString &way = QString(), const QString &obj = QString(), int status = 0)
    {
        // The insert names no columns, so the 15 values must keep the table's order; status is the
        // last parameter but the third value. An empty date becomes a bare null, while 2026-03-15
        // becomes '2026-03-15' with its quotes. The second literal numbers its markers from %1
        // again because its arg call applies to that literal alone, before the two are joined.
        run(QStringLiteral("insert into _tq_remindTrans values ('%1',%2,%3,'提醒%1',%4,'%5',%6,%7,'%8','%9',")
                .arg(id)
                .arg(type)
                .arg(status)
                .arg(timeType)
                .arg(times)
                .arg(dateType)
                .arg(date.isEmpty() ? QStringLiteral("null") : u'\'' + date + u'\'')
                .arg(days, monthDays)
            + QStringLiteral("'%1','%2','%3','%4','admin')").arg(title, field, way, obj));
    }
    // Reads the row anew on each call. A missing row fails the test with its id but still returns
    // a default record, so the caller carries on.
    _stRemindRec record(const QString &id)
    {
        CKpRs rs;
        _stRemindRec r;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from _tq_remindTrans where transId='%1'").arg(id)) && !rs.IsEOF()) << qPrintable(id);
        if (!rs.IsEOF())
            FillRemindRec(rs, r);
        return r;
    }
    void customers()
    {
        // The dates are laid around the 12 March clock of the condition test: C01 two days before,
        // C02 two days after, C03 twenty days after. Two names contain 家 and one starts with 王, so
        // each condition picks a different set.
        run(QStringLiteral("insert into customer (custId,custName,createDate,operator) values ('C01','张家装修','2026-03-10','admin');"
                           "insert into customer (custId,custName,createDate,operator) values ('C02','李家别墅','2026-03-14','admin');"
                           "insert into customer (custId,custName,createDate,operator) values ('C03','王府翻新','2026-04-01','admin')"));
    }
    QStringList keysOf(const _stRemindRec &r)
    {
        // "none" means that no query could be built, which differs from an empty list, where the
        // query ran and found nothing. The keys are sorted because the order of the rows is not
        // part of the check.
        QString sql;
        if (!BuildRemindSql(r, sql))
            return {QStringLiteral("none")};
        QStringList out = rows(sql);
        out.sort();
        return out;
    }
    QString shot(const char *name) const { return FramePageTest::shot(QStringLiteral("remind_") + QLatin1String(name)); }

    // Filled by the callbacks in the order they are called; each test gets a new fixture, so both
    // lists start empty.
    QStringList shown, previews;
};

TEST_P(RemindPage, DueRules)
{
    // 2026-03-16 is a Monday; April has 30 days
    addRemind(QStringLiteral("admin-0001"), 1, 1, QString(), 3, QString(), QStringLiteral("1,3,5"), QString());
    // Day 31 is not moved to the end of a shorter month: the reminder is due on 31 March and stays
    // silent on 30 April.
    addRemind(QStringLiteral("admin-0002"), 1, 1, QString(), 4, QString(), QString(), QStringLiteral("31"));
    addRemind(QStringLiteral("admin-0003"), 1, 1, QString(), 2, QStringLiteral("2026-03-15"), QString(), QString());
    addRemind(QStringLiteral("admin-0004"), 1, 0, QString(), 0, QString(), QString(), QString());
    // The 16th, 18th and 20th are Monday, Wednesday and Friday and match "1,3,5"; the 17th is a
    // Tuesday and the 22nd a Sunday. 31 March is a Tuesday, so only the monthly reminder is due
    // there, and the 15th is a Sunday, so only the dated one is.
    const struct { const char *day; bool weekly, monthly, dated; } cases[] = {
        {"2026-03-16 08:00", true, false, false}, {"2026-03-17 08:00", false, false, false},
        {"2026-03-18 08:00", true, false, false}, {"2026-03-20 08:00", true, false, false},
        {"2026-03-22 08:00", false, false, false}, {"2026-03-31 08:00", false, true, false},
        {"2026-04-30 08:00", false, false, false}, {"2026-03-15 08:00", false, false, true},
    };
    for (const auto &c : cases) {
        kp::SetClock(at(c.day));
        EXPECT_EQ(IsRemindDue(record(QStringLiteral("admin-0001"))), c.weekly ? 1 : 0) << c.day;
        EXPECT_EQ(IsRemindDue(record(QStringLiteral("admin-0002"))), c.monthly ? 1 : 0) << c.day;
        EXPECT_EQ(IsRemindDue(record(QStringLiteral("admin-0003"))), c.dated ? 1 : 0) << c.day;
    }
    // the first login of the day counts the user's log rows of today
    kp::SetClock(at("2026-03-16 09:00"));
    // Read once and kept: the answers below change through the log table alone, not through the
    // record.
    const _stRemindRec first = record(QStringLiteral("admin-0004"));
    EXPECT_EQ(IsRemindDue(first), 1);
    // Of these three rows only the last counts, as the others belong to yesterday or to another
    // user. One row of today still leaves the reminder due, because the current login has already
    // written its own; the second row further down ends it.
    run(QStringLiteral("insert into _tq_userLog (userID,op,logTime) values ('admin','登录','2026-03-15 18:00:00');"
                       "insert into _tq_userLog (userID,op,logTime) values ('other','登录','2026-03-16 08:00:00');"
                       "insert into _tq_userLog (userID,op,logTime) values ('admin','登录','2026-03-16 08:30:00')"));
    EXPECT_EQ(IsRemindDue(first), 1) << "this login's own row";
    run(QStringLiteral("insert into _tq_userLog (userID,op,logTime) values ('admin','登录','2026-03-16 08:50:00')"));
    EXPECT_EQ(IsRemindDue(first), 0) << "a second login today";
}

TEST_P(RemindPage, ConditionQueries)
{
    customers();
    // Fixes "now" for the relative conditions: 提前3天 reaches to 15 March, 过后10天 goes back to 2
    // March, and 系统日期+2天 is 14 March.
    kp::SetClock(at("2026-03-12 10:00"));
    auto rec = [](const char *field, const char *way, const QString &obj) {
        _stRemindRec r;
        r.transType = 0;
        r.title = QStringLiteral("客户信息");
        r.field = QString::fromUtf8(field);
        r.matchWay = QString::fromUtf8(way);
        r.matchObj = obj;
        return r;
    };
    // 大于 is strict: C01, dated exactly 10 March, is left out. With 提前3天 C01 is already past and
    // C03 too far ahead, which leaves C02. An unknown field makes the builder refuse rather than
    // drop the condition and return every customer.
    const struct { _stRemindRec r; QStringList keys; } cases[] = {
        {rec("客户名称", "包含", QStringLiteral("家")), {QStringLiteral("C01"), QStringLiteral("C02")}},
        {rec("客户名称", "开头是", QStringLiteral("王")), {QStringLiteral("C03")}},
        {rec("登记日期", "等于", QStringLiteral("2026-03-14")), {QStringLiteral("C02")}},
        {rec("登记日期", "大于", QStringLiteral("2026-03-10")), {QStringLiteral("C02"), QStringLiteral("C03")}},
        // ahead: between now and three days on
        {rec("登记日期", "等于", QStringLiteral("提前3天")), {QStringLiteral("C02")}},
        // past: between ten days back and now
        {rec("登记日期", "等于", QStringLiteral("过后10天")), {QStringLiteral("C01")}},
        {rec("登记日期", "等于", QStringLiteral("系统日期+2天")), {QStringLiteral("C02")}},
        {rec("没有的字段", "等于", QStringLiteral("x")), {QStringLiteral("none")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keysOf(c.r), c.keys) << qPrintable(c.r.field + u' ' + c.r.matchWay + u' ' + c.r.matchObj);
    // The title must name a known object; with an unknown one the query is refused just as with an
    // unknown field.
    _stRemindRec missing = rec("客户名称", "包含", QStringLiteral("家"));
    missing.title = QStringLiteral("没有的对象");
    EXPECT_EQ(keysOf(missing), QStringList{QStringLiteral("none")});
    // due only with records and access
    _stRemindRec some = rec("客户名称", "包含", QStringLiteral("家")), none = rec("客户名称", "包含", QStringLiteral("赵"));
    // No day limit and "each login" take date and time out of the decision, so the results depend
    // on the records found and the access right.
    some.dateType = none.dateType = 0;
    some.timeType = none.timeType = 1;
    EXPECT_EQ(IsRemindDue(some), 1);
    EXPECT_EQ(IsRemindDue(none), 0);
    // The same record was due a moment ago, so the changed right alone must turn the answer to 0.
    g_arrViewAttr[DO_CUSTOMER].granted = 0x1;
    EXPECT_TRUE(HasNoRemindAccess(DO_CUSTOMER));
    EXPECT_EQ(IsRemindDue(some), 0);
    // The rights table is global, so the full mask is put back and the narrowed right does not
    // outlast this check.
    g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_MASK;
}

TEST_P(RemindPage, TimedRemindersFollowTheClock)
{
    addRemind(QStringLiteral("admin-0001"), 1, 2, QStringLiteral("09:00,10:00,14:00"), 0, QString(), QString(), QString());
    addRemind(QStringLiteral("admin-0002"), 1, 2, QStringLiteral("00:00,09:45"), 1, QString(), QString(), QString());
    // At 09:30 the next times are 10:00 for admin-0001 and 09:45 for admin-0002. The earlier one
    // becomes pending, with 15 minutes or 900000 ms to go.
    kp::SetClock(at("2026-03-16 09:30"));
    ResetTimedRemind();
    CheckTimedRemind();
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0002"));
    EXPECT_EQ(RemindTimerDelay(), 15 * 60 * 1000);
    EXPECT_TRUE(kp::win::HasWindowTimer(frame, KP_TIMER_REMIND));
    // 09:45: the once-only reminder is shown and disabled; 10:00 next
    kp::SetClock(at("2026-03-16 09:45"));
    // The handler is called directly instead of waiting for the real timer. It shows the pending
    // reminder first and then picks the next one, so the checks below see the new schedule.
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(shown, QStringList{QStringLiteral("admin-0002@09:45")});
    EXPECT_EQ(rows(QStringLiteral("select transStatus from _tq_remindTrans where transId='admin-0002'")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0001"));
    EXPECT_EQ(RemindTimerDelay(), 15 * 60 * 1000);
    // a dialog held open past 14:00: the next fires at once
    SetRemindShower([this](const _stRemindRec &r) {
        // The note is taken before the clock jumps, so it still reads 10:00; the jump then plays
        // the time a user leaves the dialog open.
        shown << r.transId + u'@' + kp::Now().toString(QStringLiteral("HH:mm"));
        kp::SetClock(at("2026-03-16 14:05"));
    });
    kp::SetClock(at("2026-03-16 10:00"));
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(shown.last(), QStringLiteral("admin-0001@10:00"));
    // The 14:00 time passed while the dialog was open. It is neither skipped nor given a negative
    // delay, but stays pending with 0 ms.
    EXPECT_EQ(RemindTimerDelay(), 0);
    // The plain recorder must come back before the next tick, or the callback would set the clock
    // once more.
    SetRemindShower([this](const _stRemindRec &r) { shown << r.transId + u'@' + kp::Now().toString(QStringLiteral("HH:mm")); });
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(shown.last(), QStringLiteral("admin-0001@14:05"));
    // after the day's last time: midnight, then the next day's first time
    EXPECT_TRUE(g_stRemind.pending.isEmpty());
    // From 14:05 to 24:00 is 9 h 55 min, or 35700000 ms. Nothing is pending, so this tick only
    // serves to plan the new day.
    EXPECT_EQ(RemindTimerDelay(), 10 * 3600 * 1000 - 5 * 60 * 1000);
    // Having been shown once, admin-0002 was disabled; it is enabled again so that its 00:00 time
    // can be tried.
    run(QStringLiteral("update _tq_remindTrans set transStatus=0 where transId='admin-0002'"));
    kp::SetClock(at("2026-03-17 00:00"));
    // With nothing pending this tick shows no reminder and only schedules; it takes the second
    // tick below to show admin-0002.
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0002"));
    EXPECT_EQ(RemindTimerDelay(), 0) << "a reminder at 00:00 is due at once";
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(shown.last(), QStringLiteral("admin-0002@00:00"));
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0001"));
    // Showing admin-0002 disabled it again, so the day's first time is 09:00 of admin-0001, nine
    // hours after midnight.
    EXPECT_EQ(RemindTimerDelay(), 9 * 3600 * 1000);
    // deleting the pending reminder in the settings dialog re-schedules from now
    EXPECT_EQ(rows(QStringLiteral("select transStatus from _tq_remindTrans where transId='admin-0002'")), QStringList{QStringLiteral("1")});
    run(QStringLiteral("update _tq_remindTrans set transStatus=0 where transId='admin-0002'"));
    kp::SetClock(at("2026-03-17 09:30"));
    {
        CDlgRemindCfg dlg{QString()};
        ASSERT_EQ(dlg.List()->GetItemCount(), 2);
        // The row is looked up by its id in column 1, so the test does not depend on the order of
        // the list.
        for (int r = 0; r < 2; ++r)
            if (dlg.List()->GetItemText(r, 1) == QStringLiteral("admin-0001"))
                dlg.List()->CheckItem(quint32(r), 1);
        // The answer must be scripted before OnDelete runs, as its message boxes would otherwise
        // wait for a user.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dlg.OnDelete(), 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("删除成功！"));
    }
    // At 09:30 the 00:00 time of admin-0002 has gone by, so its 09:45 comes next, 15 minutes away.
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0002"));
    EXPECT_EQ(RemindTimerDelay(), 15 * 60 * 1000);
}

TEST_P(RemindPage, SettingsDialogAddsModifiesAndChecks)
{
    kp::SetClock(at("2026-03-16 08:00"));
    // The id ends in letters on purpose: numbering must pass over it, and the first reminder added
    // below becomes admin-0001.
    run(QStringLiteral("insert into _tq_remindTrans (transId,transType,transStatus,tipCtnt,userId) values ('admin-abc',1,0,'旧的','admin')"));
    CDlgRemindCfg dlg{QString()};
    dlg.resize(980, 660);
    dlg.show();
    ASSERT_EQ(dlg.List()->GetItemCount(), 1);
    EXPECT_EQ(dlg.Edit(1165)->text(), QStringLiteral("旧的"));
    // Sets the type and the text and calls the change handler itself, so the controls suit the
    // type before more is typed. Time and date settings are left to the caller.
    auto fill = [&](int type, const QString &text) {
        dlg.Combo(1202)->setCurrentIndex(type);
        dlg.OnTypeChanged();
        dlg.Combo(1213)->setCurrentIndex(0);
        dlg.Edit(1165)->setText(text);
    };
    // Runs one add with its message box answered and compares the text shown, so a refused save
    // fails here and not in a later query.
    auto add = [&](const QString &expect) {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnAdd();
        EXPECT_EQ(boxes.last().text, expect);
    };
    // times typed loosely, weekdays as words
    fill(1, QStringLiteral("交周报"));
    dlg.SetTimeType(2);
    // The full-width comma and the space both separate times. 9:5 is padded to 09:05, the repeated
    // 09:05 is dropped and the rest is sorted, which gives "09:05,14:00" in the box and in the
    // table.
    dlg.Edit(1212)->setText(QStringLiteral("14:00，9:5 9:05"));
    dlg.SetDateType(3);
    dlg.Edit(1204)->setText(QStringLiteral("周五 周一"));
    add(QStringLiteral("保存成功！"));
    EXPECT_EQ(dlg.Edit(1212)->text(), QStringLiteral("09:05,14:00"));
    EXPECT_EQ(dlg.Edit(1204)->text(), QStringLiteral("1,5"));
    EXPECT_EQ(rows(QStringLiteral("select transId from _tq_remindTrans where tipCtnt='交周报'")), QStringList{QStringLiteral("admin-0001")});
    EXPECT_EQ(rows(QStringLiteral("select remTime from _tq_remindTrans where transId='admin-0001'")), QStringList{QStringLiteral("09:05,14:00")});
    // The single quotes in the text must reach the table unchanged and must not end the SQL
    // literal.
    fill(1, QStringLiteral("月底对账 'A'"));
    dlg.SetTimeType(1);
    dlg.SetDateType(4);
    // The repeated day is dropped and the rest sorted: 30,1,30 becomes 1,30. The list cell sets no
    // spaces around the days, unlike SettingsLine.
    dlg.Edit(1205)->setText(QStringLiteral("30,1,30"));
    add(QStringLiteral("保存成功！"));
    EXPECT_EQ(rows(QStringLiteral("select tipCtnt from _tq_remindTrans where transId='admin-0002'")), QStringList{QStringLiteral("月底对账 'A'")});
    EXPECT_EQ(dlg.List()->GetItemText(2, 6), QStringLiteral("每月的1,30日"));
    // numbering after 9999: the largest number, not the first id in text order
    run(QStringLiteral("insert into _tq_remindTrans (transId,transType,transStatus,tipCtnt,userId) values ('admin-9999',1,1,'x','admin')"));
    fill(1, QStringLiteral("甲"));
    dlg.SetDateType(0);
    add(QStringLiteral("保存成功！"));
    fill(1, QStringLiteral("乙"));
    add(QStringLiteral("保存成功！"));
    // As text "admin-10000" sorts before "admin-9999", so taking the greatest text would give 乙
    // the number 10000 a second time. The expected ids run backwards because the query puts 乙
    // before 甲.
    EXPECT_EQ(rows(QStringLiteral("select transId from _tq_remindTrans where tipCtnt in ('甲','乙') order by tipCtnt")),
              (QStringList{QStringLiteral("admin-10001"), QStringLiteral("admin-10000")}));
    // a condition reminder on customers, with a date condition
    fill(0, QStringLiteral("客户登记"));
    // Object, field and comparison are chosen in this order, each handler running before the next
    // box is searched: findText returns -1 for an entry that is not in the list, and
    // setCurrentIndex(-1) would leave the box without a choice.
    dlg.Combo(1168)->setCurrentIndex(dlg.Combo(1168)->findText(QStringLiteral("客户信息")));
    dlg.OnDOChanged();
    dlg.Combo(1108)->setCurrentIndex(dlg.Combo(1108)->findText(QStringLiteral("登记日期")));
    dlg.OnFieldChanged();
    dlg.Combo(1109)->setCurrentIndex(dlg.Combo(1109)->findText(QStringLiteral("等于")));
    dlg.Edit(1110)->setText(QStringLiteral("提前7天"));
    add(QStringLiteral("保存成功！"));
    EXPECT_EQ(rows(QStringLiteral("select title from _tq_remindTrans where tipCtnt='客户登记'")), QStringList{QStringLiteral("客户信息")});
    EXPECT_TRUE(kp::test::SaveScreenshot(&dlg, shot("settings")));

    // bad input: the message, the focus, nothing written
    const int before = rows(QStringLiteral("select transId from _tq_remindTrans")).size();
    // prepare spoils one input of a form that is otherwise valid; focus is the id of the control
    // that must hold the focus after the refusal.
    struct Bad
    {
        const char *label;
        std::function<void()> prepare;
        QString message;
        int focus;
    };
    // 50 characters is the first length refused. 25:61 and 八 are not reported as wrong entries:
    // they are dropped during clean-up, and the empty rest is what gets refused.
    const std::vector<Bad> bad = {
        {"empty text", [&] { dlg.Edit(1165)->clear(); }, QStringLiteral("请输入提醒内容！"), 1165},
        {"50 characters", [&] { dlg.Edit(1165)->setText(QString(50, u'字')); }, QStringLiteral("提醒内容不能超过49个字符！"), 1165},
        {"thirteenth month", [&] { dlg.Edit(1110)->setText(QStringLiteral("2026-13-01")); },
         QStringLiteral("提醒条件最后一栏的日期格式不正确，正确的格式为“YYYY-MM-DD”\n\n或者写成“系统日期”、“提前”或“过后”开头的表达式"), 1110},
        {"no field", [&] { dlg.Combo(1108)->setCurrentIndex(-1); }, QStringLiteral("请设置完整的提醒条件！"), 1108},
        {"times to nothing", [&] { fill(1, QStringLiteral("t")); dlg.SetTimeType(2); dlg.Edit(1212)->setText(QStringLiteral("25:61")); },
         QStringLiteral("请输入有效的时间内容！"), 1212},
        {"weekdays to nothing", [&] { fill(1, QStringLiteral("t")); dlg.SetTimeType(1); dlg.SetDateType(3); dlg.Edit(1204)->setText(QStringLiteral("八")); },
         QStringLiteral("请输入有效的每周内容！"), 1204},
    };
    for (const Bad &b : bad) {
        // The whole valid form is rebuilt for each case, since the case before left its spoiled
        // input behind; a refusal can then come only from prepare.
        fill(0, QStringLiteral("客户登记"));
        dlg.SetTimeType(1);
        dlg.SetDateType(0);
        dlg.Combo(1168)->setCurrentIndex(dlg.Combo(1168)->findText(QStringLiteral("客户信息")));
        dlg.OnDOChanged();
        dlg.Combo(1108)->setCurrentIndex(dlg.Combo(1108)->findText(QStringLiteral("登记日期")));
        dlg.OnFieldChanged();
        dlg.Combo(1109)->setCurrentIndex(dlg.Combo(1109)->findText(QStringLiteral("等于")));
        dlg.Edit(1110)->setText(QStringLiteral("2026-03-20"));
        b.prepare();
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dlg.OnAdd(), 0) << b.label;
        EXPECT_EQ(boxes.last().text, b.message) << b.label;
        // Asks the dialog for its focus child and not the application for the focused widget, so
        // the check holds even when the window is not active.
        EXPECT_EQ(dlg.focusWidget(), dlg.Ctrl(b.focus)) << b.label;
    }
    EXPECT_EQ(rows(QStringLiteral("select transId from _tq_remindTrans")).size(), before);

    // modify the first row, preview another without saving
    dlg.List()->clearSelection();
    dlg.List()->SetSelectedItem(1, 1);
    dlg.LoadRecord(dlg.List()->GetItemText(1, 1));
    EXPECT_EQ(dlg.Edit(1165)->text(), QStringLiteral("交周报"));
    EXPECT_EQ(dlg.TimeType(), 2);
    dlg.Edit(1165)->setText(QStringLiteral("交月报"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(dlg.OnModify(), 1);
        EXPECT_EQ(boxes.last().text, QStringLiteral("修改成功！"));
    }
    EXPECT_EQ(rows(QStringLiteral("select tipCtnt from _tq_remindTrans where transId='admin-0001'")), QStringList{QStringLiteral("交月报")});
    EXPECT_EQ(dlg.List()->GetItemText(1, 6), QStringLiteral("每周的周 1,5"));
    // The preview must use what is typed in the dialog without saving it: the recorder gets the
    // settings line, and the table keeps 交月报.
    dlg.Edit(1165)->setText(QStringLiteral("只看看"));
    EXPECT_EQ(dlg.OnPreview(), 1);
    EXPECT_EQ(previews, QStringList{QStringLiteral("每周的周 1,5；如下时间：09:05,14:00")});
    EXPECT_EQ(rows(QStringLiteral("select tipCtnt from _tq_remindTrans where transId='admin-0001'")), QStringList{QStringLiteral("交月报")});
}

TEST_P(RemindPage, ReminderDialogLinesAndTheConditionReminderOpensTheRecord)
{
    _stRemindRec r;
    r.transType = 1;
    r.dateType = 4;
    r.remMonth = QStringLiteral("1,15");
    r.timeType = 1;
    EXPECT_EQ(CDlgRemind::SettingsLine(r), QStringLiteral("每月的 1,15 日；每次登录时"));
    // The record is reused, so values of earlier settings stay in it: remMonth is still "1,15"
    // here and must not appear, because dateType selects the one field that is printed. The same
    // holds for remTime once timeType is 0.
    r.dateType = 2;
    r.remDate = QStringLiteral("2026-03-16");
    r.timeType = 2;
    r.remTime = QStringLiteral("09:00");
    EXPECT_EQ(CDlgRemind::SettingsLine(r), QStringLiteral("2026-03-16；如下时间：09:00"));
    r.dateType = 3;
    r.remDay = QStringLiteral("1,3");
    r.timeType = 0;
    // Type 0 adds the third part, the condition; the two lines above were checked with type 1 and
    // end after the time.
    r.transType = 0;
    r.title = QStringLiteral("客户信息");
    r.field = QStringLiteral("客户名称");
    r.matchWay = QStringLiteral("包含");
    r.matchObj = QStringLiteral("家");
    EXPECT_EQ(CDlgRemind::SettingsLine(r), QStringLiteral("每周的周 1,3；每天第一次登录时；当【客户信息】中的“客户名称”包含 “家”时"));

    // after a login: the condition reminder is shown, its double click opens the customer
    customers();
    kp::SetClock(at("2026-03-16 08:00"));
    addRemind(QStringLiteral("admin-0001"), 0, 1, QString(), 0, QString(), QString(), QString(), QStringLiteral("客户信息"),
              QStringLiteral("客户名称"), QStringLiteral("开头是"), QStringLiteral("王"));
    addRemind(QStringLiteral("admin-0002"), 1, 2, QStringLiteral("08:30"), 0, QString(), QString(), QString());
    // Without a callback the real dialog is shown, which this part needs.
    SetRemindShower(nullptr);
    // showDueReminders blocks while the dialog is open, so the second lambda works on it from
    // inside. An ASSERT there leaves only the lambda, and the test goes on after onModal.
    const bool opened = onModal<CDlgRemind>([&] { KP_Services().showDueReminders(); }, [&](CDlgRemind *d) {
        ASSERT_TRUE(d->List());
        // The rows arrive in the background; the wait ends when loading is reported done and the
        // single match, C03, is listed.
        ASSERT_TRUE(pumpUntil([&] { return d->List()->GetLoadState() != 0 && d->List()->GetItemCount() == 1; }));
        EXPECT_TRUE(kp::test::SaveScreenshot(d, shot("dialog")));
        d->List()->SetSelectedItem(0, 1);
        // while rows still load the double click waits
        d->List()->SetLoadState(0);
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            d->OnRowDblClk();
            EXPECT_EQ(boxes.last().text, QStringLiteral("正在加载数据，请稍候"));
            EXPECT_TRUE(d->isVisible());
        }
        // With the loading state put back, the same double click goes through. Nothing here
        // rejects the dialog, so opening the record has to close it.
        d->List()->SetLoadState(1);
        d->OnRowDblClk();
    });
    ASSERT_TRUE(opened);
    // The conditional keeps a missing child frame from being dereferenced; a missing or different
    // view ends in null and stops the test at the next check.
    auto *view = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame() ? frame->ActiveChildFrame()->GetView() : nullptr);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->m_nDOID, DO_CUSTOMER);
    // The record's page loads on its own time, so its input must exist before the script reads the
    // value.
    EXPECT_TRUE(waitInput(view, "custName"));
    EXPECT_EQ(js(view, QStringLiteral("frmMain.custName.value")), QStringLiteral("王府翻新"));
    // the login armed the timed one
    EXPECT_EQ(g_stRemind.pending, QStringLiteral("admin-0002"));
    // From 08:00 to 08:30: showing the due reminders also scheduled the listed time of admin-0002.
    EXPECT_EQ(RemindTimerDelay(), 30 * 60 * 1000);
    SetRemindShower([this](const _stRemindRec &rec) { shown << rec.transId; });
    kp::SetClock(at("2026-03-16 08:30"));
    frame->OnTimer(KP_TIMER_REMIND);
    EXPECT_EQ(shown, QStringList{QStringLiteral("admin-0002")});
    // the my-desktop entry opens the settings
    EXPECT_TRUE(onModal<CDlgRemindCfg>([&] { frame->OnConfigRemindTrans(); }, [](CDlgRemindCfg *c) {
        // Both reminders are still listed, as neither is of the once-only kind that is disabled
        // after showing. The reject ends the modal loop, so that OnConfigRemindTrans can return.
        EXPECT_EQ(c->List()->GetItemCount(), 2);
        c->reject();
    }));
}

// Runs every test once per engine and puts the engine's name into the test name, so a failure
// shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, RemindPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace
