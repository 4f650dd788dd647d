// Attendance and staff records on a real database (SQLite and PostgreSQL): punches booked by the
// program's handler, the attendance types' window check, the attendance records' duplicate check,
// and the staff records' number checks, card look-up, buttons and group short message.
#include "app/finance/DHStaff.h"
#include "app/finance/StaffFPAttHdlr.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvListCtrl.h"
#include "tests/app/ValueMapPostFixture.h"

namespace staffatt_test {

using kp::test::MessageBoxScript;

// Source literals are UTF-8, so the Chinese texts need this conversion on their way in. An empty
// literal gives an empty QString, and Qt compares that equal to a null one, so the tables below
// can write "" both for no message and for an output that was left unset.
QString L(const char *s) { return QString::fromUtf8(s); }

// Fixture shared by the tests here. It starts each of them with no staff, attendance, type or
// supplier rows and with two known projects, and it puts the global user name and the rights of
// data objects 3, 10 and 11 back afterwards, because those globals outlive a single test.
class StaffAttTest : public ValueMapPostTest
{
protected:
    void SetUp() override
    {
        // The base goes first because it brings up what run() works on. When it skips or fails
        // fatally the rest must not run, and savedRights then stays empty, which TearDown allows
        // for.
        ValueMapPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests compare whole tables and counts, so a row left in one of these four would show
        // up in their results or take part in the duplicate checks.
        for (const char *t : {"staff", "staffAtt", "staffAttCfg", "provider"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        run(L("insert into project (projectId,projectName) values ('P1','蓝湾花园');"
              "insert into project (projectId,projectName) values ('P2','金沙小区')"));
        savedUser = g_strCurrUserName;
        // The handler writes this name into the operator column, and the first test expects it in
        // each booked row.
        g_strCurrUserName = L("考勤员");
        for (quint32 d : {3u, 10u, 11u})
            savedRights << g_arrViewAttr[d].granted;
    }
    void TearDown() override
    {
        g_strCurrUserName = savedUser;
        int i = 0;
        // The ids must come in the same order as in SetUp, because savedRights holds bare values
        // without their ids. The size check matters when SetUp left early: googletest still calls
        // TearDown then, and the list is empty.
        for (quint32 d : {3u, 10u, 11u})
            if (i < savedRights.size())
                g_arrViewAttr[d].granted = savedRights[i++];
        ValueMapPostTest::TearDown();
    }
    // Overwrites the whole mask: all controlled rights or none, never a single one. SetUp saves
    // only 3, 10 and 11, so a test that grants another id has to restore that one itself.
    static void grant(quint32 doid, bool on) { g_arrViewAttr[doid].granted = on ? KP_RIGHT_ALL_CONTROLLED : 0; }

    // Types in key order: the first two overlap from 08:30 to 09:00.
    void types()
    {
        // 记第一次 keeps the first punch of the day and 记最后一次 the last one, so a repeated punch is
        // refused for 上班 but replaces the record for 下班. 午休 is not in use, and the handler
        // therefore loads three types out of these four rows.
        run(L("insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('上班','记第一次','07:00','09:00',0.5,'是');"
              "insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('早班','记第一次','08:30','10:00',1,'是');"
              "insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('下班','记最后一次','17:00','19:00',0.5,'是');"
              "insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('午休','记第一次','12:00','13:00',1,'否')"));
    }
    void staff()
    {
        // Each person covers one branch of the handler: S1 has both a card and a fingerprint
        // number, S2 has an empty project, S3 has left, S4 has a card number above 2147483647 and
        // the project id in lower case, and S5 has no isIncumbency value, which still counts as
        // employed.
        run(L("insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,cardNO,fpNO) values ('S1','张三','工程部','男','P1','是',101,201);"
              "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,cardNO) values ('S2','李四','财务部','女','','是',102);"
              "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,cardNO) values ('S3','王五','工程部','男','P1','否',103);"
              "insert into staff (staffId,staffName,deptName,sex,projectId,isIncumbency,cardNO) values ('S4','赵六','设计部','男','p1','是',3000000000);"
              "insert into staff (staffId,staffName,deptName,sex,projectId,cardNO) values ('S5','钱七','工程部','女','P1',105)"));
    }
    QString savedUser;
    QList<quint32> savedRights;
};
KP_POST_ENGINES(StaffAttTest);

// ---- the punch handler ----

TEST_P(StaffAttTest, PunchesAreBookedOncePerPersonDayAndType)
{
    types();
    staff();
    CStaffFPAttHdlr h;
    // OnAttendance matches a punch against the types held by the handler, so they have to be
    // loaded after types() has stored them and before the first punch.
    ASSERT_TRUE(h.LoadAttCfg(0));
    ASSERT_EQ(h.TypeCount(), 3);
    EXPECT_EQ(h.Types().value(0).attDays.toDouble(), 0.5);
    // One punch and what the handler must answer. Result 0 means accepted, 1 that the person was
    // found but refused, 2 that nobody has the number, and 3 that no type covers the time. A
    // duplicate also gives 0 and differs from a booking just by its message, so 0 does not prove
    // that a row was written.
    struct Punch
    {
        // Unsigned, because 3000000000 does not fit a signed 32-bit integer.
        unsigned number;
        int fp;
        const char *project;
        const char *time;
        int result;
        const char *message;
        const char *staff;
    };
    // The order matters, since each punch meets the records booked before it. For S1 on 05-06 the
    // 18:00 punch books 下班, 17:30 replaces it although it is earlier, and the fingerprint punch at
    // 18:30 replaces it again, so one 下班 row with 18:30 remains. For S5, 08:45 lies in both
    // 07:00-09:00 and 08:30-10:00 and goes to the first type in key order, while 09:30 fits the
    // second alone.
    const Punch punches[] = {
        {101, 0, "P1", "2024-05-06 08:00:00", 0, "", "S1"},
        {101, 0, "P1", "2024-05-06 09:00:00", 0, "重复考勤！", "S1"},            // end edge, first punch kept
        {101, 0, "P1", "2024-05-06 07:00:00", 0, "重复考勤！", "S1"},            // begin edge, earlier: still a duplicate
        {101, 0, "P1", "2024-05-06 06:59:00", 3, "本时段无对应考勤类型！", "S1"},
        {101, 0, "P1", "2024-05-06 12:30:00", 3, "本时段无对应考勤类型！", "S1"}, // the type not in use
        {999, 0, "P1", "2024-05-06 08:00:00", 2, "", ""},
        {201, 0, "P1", "2024-05-06 08:00:00", 2, "", ""},                      // a fingerprint number read as a card
        {103, 0, "P1", "2024-05-06 08:00:00", 1, "本员工已离职", "S3"},
        {101, 0, "P2", "2024-05-06 08:00:00", 1, "本员工不属于考勤工程：P2！", "S1"},
        {102, 0, "P1", "2024-05-06 08:00:00", 1, "本员工不属于考勤工程：P1！", "S2"},
        {102, 0, "", "2024-05-06 08:00:00", 1, "本员工不属于考勤工程：！", "S2"},
        {102, 0, "00", "2024-05-06 08:00:00", 0, "", "S2"},                    // empty project: head office
        {105, 0, "P1", "2024-05-06 08:45:00", 0, "", "S5"},                    // two windows: the first type
        {105, 0, "P1", "2024-05-06 09:30:00", 0, "", "S5"},                    // only the second covers it
        {101, 0, "P1", "2024-05-06 18:00:00", 0, "", "S1"},
        {101, 0, "P1", "2024-05-06 17:30:00", 0, "", "S1"},                    // other way: replaces, also earlier
        {201, 1, "P1", "2024-05-06 18:30:00", 0, "", "S1"},                    // fingerprint number
        {3000000000u, 0, "P1", "2024-05-06 08:10:00", 0, "", "S4"},            // from 2^31; project in other case
        {101, 0, "P1", "2024-05-07 08:20:00", 0, "", "S1"},                    // the next day
    };
    for (const Punch &p : punches) {
        SCOPED_TRACE(std::to_string(p.number) + " " + p.time);
        QString msg, id, name, voice;
        QStringList extra, sms;
        // Each punch gets a transaction of its own, which finish closes according to the result.
        // The accepted bookings have to stay, because later punches in the table are judged
        // against them.
        ASSERT_TRUE(agent->BeginTrans());
        const int r = h.OnAttendance(msg, id, name, p.number, L(p.project),
                                     QDateTime::fromString(L(p.time), QStringLiteral("yyyy-MM-dd HH:mm:ss")), p.fp, extra, voice, sms);
        finish(r == 0);
        EXPECT_EQ(r, p.result);
        EXPECT_EQ(msg, L(p.message));
        EXPECT_EQ(id, L(p.staff));
        // The two extra values describe a person, so they are expected for refused punches too, as
        // long as the number led to somebody.
        if (*p.staff)
            EXPECT_EQ(extra.size(), 2);
        EXPECT_TRUE(voice.isEmpty() && sms.isEmpty());
    }
    // The 19 punches leave seven rows. The days come from the type and not from the punch, the
    // project is stored as the punch gave it (P1 for S4, whose staff row says p1), and project 00
    // is named 公司总部 although the project table has no such row.
    EXPECT_EQ(rows(L("select staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName,operator from staffAtt order by staffId,attDateTime")),
              (QStringList{L("S1|张三|上班|2024-05-06 08:00:00|0.5|P1|蓝湾花园|考勤员"), L("S1|张三|下班|2024-05-06 18:30:00|0.5|P1|蓝湾花园|考勤员"),
                           L("S1|张三|上班|2024-05-07 08:20:00|0.5|P1|蓝湾花园|考勤员"), L("S2|李四|上班|2024-05-06 08:00:00|0.5|00|公司总部|考勤员"),
                           L("S4|赵六|上班|2024-05-06 08:10:00|0.5|P1|蓝湾花园|考勤员"), L("S5|钱七|上班|2024-05-06 08:45:00|0.5|P1|蓝湾花园|考勤员"),
                           L("S5|钱七|早班|2024-05-06 09:30:00|1|P1|蓝湾花园|考勤员")}));
    // the person's department and sex for the dialog's columns
    QString msg, id, name, voice;
    QStringList extra, sms;
    // The same output variables go through both calls, so a value left over from the first would
    // spoil the exact comparison of extra below. The second call, at 08:50, repeats S5's 上班 punch
    // of 08:45: it returns 0 and fills in the person but adds no record, as the count of 1 in the
    // statistics confirms.
    EXPECT_EQ(h.OnAttendance(msg, id, name, 999, L("P1"), QDateTime(), 0, extra, voice, sms), 2);
    EXPECT_EQ(h.OnAttendance(msg, id, name, 105, L("P1"), QDateTime::fromString(L("2024-05-06 08:50:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")), 0,
                             extra, voice, sms),
              0);
    EXPECT_EQ(extra, (QStringList{L("工程部"), L("女")}));
    // the statistics over the records
    EXPECT_EQ(rows(L("select statMonth,staffId,staffName,attCount,attDays from v_staffAttMStat where staffId='S1'")), QStringList{L("2024-05|S1|张三|3|1.5")});
    // S5 has one record of each type, worth 0.5 and 1 day. The monthly figure for S1 above adds up
    // three records of 0.5 to 1.5 days.
    EXPECT_EQ(rows(L("select staffAttType,attCount,attDays from v_staffAttMStatDet1 where statMonth='2024-05' and staffId='S5' order by staffAttType")),
              (QStringList{L("上班|1|0.5"), L("早班|1|1")}));
    EXPECT_EQ(rows(L("select count(*) from v_staffAttMStatDet2 where statMonth='2024-05' and staffId='S1' and staffAttType='上班'")), QStringList{L("2")});
}

// With no type in use SetAttCfg must return 0 and leave the parameter alone. The right on data
// object 11 decides between a question that offers the configuration and a plain notice, and the
// mode changes the wording between card (0) and fingerprint (1).
TEST_P(StaffAttTest, NoTypeInUseOffersTheConfiguration)
{
    run(L("insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('午休','记第一次','12:00','13:00',1,'否')"));
    CStaffFPAttHdlr h;
    _st_FPRegParam p;
    // A marker value: if SetAttCfg wrote to the parameter before giving up, the comparison in the
    // loop would show it.
    p.tableName = L("untouched");
    struct Case
    {
        bool right;
        int mode;
        int answer;
        const char *text;
    };
    const Case cases[] = {
        {true, 0, IDNO, "进行员工刷卡考勤之前需要首先完成考勤配置\n\n是否现在进行员工考勤配置？"},
        {true, 1, IDYES, "进行员工指纹考勤之前需要首先完成考勤配置\n\n是否现在进行员工考勤配置？"},
        {false, 0, IDOK, "进行员工刷卡考勤之前需要首先完成员工考勤配置！"},
        {false, 1, IDOK, "进行员工指纹考勤之前需要首先完成员工考勤配置！"},
    };
    for (const Case &c : cases) {
        grant(11, c.right);
        MessageBoxScript boxes;
        // "Yes" opens the types in the frame, when a frame is up (another test's may be): its own boxes are its affair
        boxes.answer(c.answer).answerRest(IDOK);
        EXPECT_EQ(h.SetAttCfg(c.mode, &p), 0);
        // Has to be an ASSERT, because first() on an empty list is undefined. Just the first text
        // is compared, since a "Yes" may bring up further boxes.
        ASSERT_FALSE(boxes.texts().isEmpty());
        EXPECT_EQ(boxes.texts().first(), L(c.text));
        EXPECT_EQ(p.tableName, L("untouched"));
    }
    // without types a punch finds none
    QString msg, id, name, voice;
    QStringList extra, sms;
    run(L("insert into staff (staffId,staffName,projectId,cardNO) values ('S1','张三','P1',101)"));
    // The current time will do here: with no type loaded there is no window that it could fall
    // into.
    EXPECT_EQ(h.OnAttendance(msg, id, name, 101, L("P1"), QDateTime::currentDateTime(), 0, extra, voice, sms), 3);
    EXPECT_EQ(msg, L("本时段无对应考勤类型！"));
}

// SetAttCfg loads the types itself, so a caller needs no LoadAttCfg before it. It must also
// overwrite what the parameter held before, which the preset listCondition proves, and name
// exactly one number column: cardNO for mode 0 or fpNO for mode 1.
TEST_P(StaffAttTest, SetAttCfgFillsTheModesParameter)
{
    types();
    CStaffFPAttHdlr h;
    for (int mode : {0, 1}) {
        _st_FPRegParam p;
        p.listCondition = L("left over");
        ASSERT_EQ(h.SetAttCfg(mode, &p), 1);
        EXPECT_EQ(p.enabled, 1);
        EXPECT_EQ(QStringList({p.tableName, p.personKind, p.idField, p.idCaption, p.nameField, p.nameCaption, p.caption1, p.caption2}).join(u'|'),
                  L("staff|员工|staffId|编号|staffName|姓名|部门|性别"));
        EXPECT_EQ(p.cardField, mode ? QString() : L("cardNO"));
        EXPECT_EQ(p.fpField, mode ? L("fpNO") : QString());
        EXPECT_TRUE(p.listCondition.isEmpty() && p.uniqueList.isEmpty() && p.idWidth == 0 && p.nameWidth == 0);
    }
    // Still three after two calls: a reload replaces the loaded types instead of adding to them.
    EXPECT_EQ(h.TypeCount(), 3);
}

// ---- attendance types ----

TEST_P(StaffAttTest, TheWindowCheck)
{
    // The single stored window that the cases collide with. Its text is part of the question,
    // which is why one overlap string serves all the cases that ask.
    run(L("insert into staffAttCfg (staffAttType,enrolWay,beginTime,endTime,attDays,isInUse) values ('上班','记第一次','08:00','09:00',1,'是')"));
    const QString own = one(L("select staffAttCfgId from staffAttCfg"));
    const QString overlap = L("已录入过 开始时间=08:00，结束时间=09:00 的记录，\n\n当前要录入的信息与该记录冲突，请问还要继续保存吗？");
    // One window as typed, with the expected verdict. A batchRow above 0 switches to batch input,
    // where the message names the row, as in "第 3 行的".
    struct Case
    {
        const char *begin, *end, *days;
        bool update;     // the stored row itself
        int batchRow;    // 0: the input page
        int answer;      // 0: no question
        int ok;
        const char *message;
        const char *stored;  // begin|end as saved
    };
    // Saved cases stay in the table for those after them, so their times are chosen not to touch:
    // 05:05-05:59 ends before the stored 06:00, and 08:10-09:20 ends before 09:30. The pair 10:00
    // and 9:30 needs a comparison as times, because as plain text "10:00" sorts before "9:30" and
    // would pass.
    const Case cases[] = {
        {"8:00", "8:00", "1", false, 0, 0, 0, "结束时间应大于开始时间！", ""},
        {"10:00", "9:30", "1", false, 0, 0, 0, "结束时间应大于开始时间！", ""},
        {"9:00", "10:00", "1", false, 0, IDNO, 0, "用户选择不保存！", ""},         // touching counts
        {"06:00", "8:00", "1", false, 0, IDYES, 1, "", "06:00|08:00"},
        {"9:30", "10:00", "0.5", false, 0, 0, 1, "", "09:30|10:00"},                // "09:30" before "10:00"
        {"5：05", "5:59", "1", false, 0, 0, 1, "", "05:05|05:59"},                  // full-width colon
        {"8:5x", "9:00", "1", false, 0, 0, 0, "开始时间格式不正确！", ""},
        {"8:00", "24:00", "1", false, 0, 0, 0, "结束时间格式不正确！", ""},
        {"8:5x", "9:00", "1", false, 3, 0, 0, "第 3 行的开始时间格式不正确！", ""},
        {"8:00", "9:60", "1", false, 3, 0, 0, "第 3 行的结束时间格式不正确！", ""},
        {"11:00", "12:00", "abc", false, 0, 0, 0, "考勤天数必须是数字！", ""},
        {"08:10", "9:20", "1", true, 0, 0, 1, "", "08:10|09:20"},                   // not its own overlap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.begin) + "-" + c.end);
        Values v{{"staffAttType", c.update ? L("上班") : L("加班")}, {"enrolWay", L("记第一次")}, {"beginTime", L(c.begin)},
                 {"endTime", L(c.end)}, {"attDays", L(c.days)}, {"isInUse", L("是")}};
        if (c.update)
            v.insert(QStringLiteral("staffAttCfgId"), own);
        CDHStaffAttCfg h;
        // The handler reads the fields from this map and writes the normalised times back into it,
        // so v has to outlive h, and the stored form is checked in v after the call.
        bind(h, &v);
        h.SetForBatInp(c.batchRow ? 1 : 0);
        h.SetRealRowIdx(QString::number(c.batchRow));
        const QString before = rows(L("select staffAttCfgId,beginTime,endTime from staffAttCfg order by staffAttCfgId")).join(u';');
        MessageBoxScript boxes;
        if (c.answer)
            boxes.answer(c.answer);
        const int ok = c.update ? h.VerifyUpd() : h.VerifyIns();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(h.m_strMsg, L(c.message));
        // Compares the complete list of boxes, so an unexpected question fails the case just as a
        // missing one does.
        EXPECT_EQ(boxes.texts(), c.answer ? QStringList{overlap} : QStringList());
        if (ok) {
            // The check pads the hour and turns a full-width colon into a plain one: "5：05"
            // becomes "05:05". The verification itself stores nothing, so the test saves the row
            // to give later cases something to meet.
            EXPECT_EQ(v.value("beginTime") + u'|' + v.value("endTime"), L(c.stored));
            if (c.update)
                run(QStringLiteral("update staffAttCfg set beginTime='%1',endTime='%2' where staffAttCfgId=%3").arg(v.value("beginTime"), v.value("endTime"), own));
            else
                run(insertSql(QStringLiteral("staffAttCfg"), v));
        } else {
            EXPECT_EQ(rows(L("select staffAttCfgId,beginTime,endTime from staffAttCfg order by staffAttCfgId")).join(u';'), before);
        }
        if (c.update)  // back to the first window for the cases after
            run(QStringLiteral("update staffAttCfg set beginTime='08:00',endTime='09:00' where staffAttCfgId=%1").arg(own));
    }
    // what the handler loads of them: the saved windows in key order
    CStaffFPAttHdlr hdl;
    ASSERT_TRUE(hdl.LoadAttCfg(0));
    QStringList windows;
    for (const _stStaffAttType &t : hdl.Types())
        windows << t.beginTime + u'-' + t.endTime + u'/' + t.attDays;
    // Four rows in the order of their keys, not of their times. The updated row comes first with
    // its window put back, and the refused cases have left no trace.
    EXPECT_EQ(windows, (QStringList{L("08:00-09:00/1"), L("06:00-08:00/1"), L("09:30-10:00/0.5"), L("05:05-05:59/1")}));
}

// ---- attendance records ----

TEST_P(StaffAttTest, TheDuplicateWarning)
{
    // The doubled quote is SQL for the id S'9. Its case below finds this row only if the check
    // escapes the quote in its own statement.
    run(L("insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName) values ('S1','张三','上班','2024-05-06 08:00:00',1,'P1','蓝湾花园');"
          "insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName) values ('S''9','周九','上班','2024-05-06 08:00:00',1,'P1','蓝湾花园')"));
    const QString first = one(L("select staffAttId from staffAtt where staffId='S1'"));
    struct Case
    {
        const char *staff, *name, *type, *time, *project;
        bool updateFirst;
        int answer;
        int ok;
        const char *message;
    };
    // A duplicate means the same person, type, project and calendar day; the time of day does not
    // count, so 17:00 collides with the stored 08:00. Nothing is saved in the loop, not even after
    // "Yes", so all the cases run against the same two rows. A bad date is refused before any
    // question.
    const Case cases[] = {
        {"S1", "张三", "上班", "2024-05-06 17:00:00", "P1", false, IDNO, 0, "用户选择不保存！"},
        {"S1", "张三", "上班", "2024-05-06 17:00:00", "P1", false, IDYES, 1, ""},
        {"S1", "张三", "上班", "2024-05-06 09:00:00", "P2", false, 0, 1, ""},   // another project
        {"S1", "张三", "上班", "2024-05-07 08:00:00", "P1", false, 0, 1, ""},
        {"S1", "张三", "下班", "2024-05-06 08:00:00", "P1", false, 0, 1, ""},
        {"S1", "张三", "上班", "2024-05-06 07:30", "P1", true, 0, 1, ""},       // the record itself
        {"S'9", "周九", "上班", "2024-05-06 18:00:00", "P1", false, IDNO, 0, "用户选择不保存！"},
        {"S1", "张三", "上班", "2024-05-32", "P1", false, 0, 0, "考勤时间格式不正确！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.staff) + " " + c.time);
        Values v{{"staffId", L(c.staff)}, {"staffName", L(c.name)}, {"staffAttType", L(c.type)}, {"attDateTime", L(c.time)},
                 {"attDays", L("1")}, {"projectId", L(c.project)}};
        CDHStaffAtt h;
        bind(h, &v);
        // The row id is what lets an update leave its own record out of the search; an insert has
        // none.
        h.SetRowID(c.updateFirst ? first : QString());
        MessageBoxScript boxes;
        if (c.answer)
            boxes.answer(c.answer);
        EXPECT_EQ(c.updateFirst ? h.VerifyUpd() : h.VerifyIns(), c.ok);
        EXPECT_EQ(h.m_strMsg, L(c.message));
        EXPECT_EQ(boxes.texts(), c.answer ? QStringList{QStringLiteral("该员工（%1）的考勤重复，\n\n请问还要继续保存吗？").arg(L(c.name))} : QStringList());
    }
    // a second record of the day: the update of either one finds the other
    run(L("insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId) values ('S1','张三','上班','2024-05-06 12:00:00',1,'P1')"));
    Values v{{"staffId", L("S1")}, {"staffName", L("张三")}, {"staffAttType", L("上班")}, {"attDateTime", L("2024-05-06 08:00:00")}, {"projectId", L("P1")}};
    CDHStaffAtt h;
    bind(h, &v);
    h.SetRowID(first);
    MessageBoxScript boxes;
    boxes.answer(IDNO);
    EXPECT_EQ(h.VerifyUpd(), 0);
}

// ---- staff records ----

TEST_P(StaffAttTest, NumbersStayUniqueOverStaffAndSuppliers)
{
    // S2 and S3 share card 0 on purpose, to show how inserting and updating treat that number. The
    // large numbers exceed 2147483647 but fit 32 unsigned bits, so a look-up through a signed
    // integer would miss them.
    run(L("insert into staff (staffId,staffName,cardNO,fpNO) values ('S1','张三',101,201);"
          "insert into staff (staffId,staffName,cardNO) values ('S2','李四',0);"
          "insert into staff (staffId,staffName,cardNO) values ('S3','王五',0);"
          "insert into staff (staffId,staffName,cardNO) values ('S4','赵六',3000000000);"
          "insert into provider (providerId,provider,cardNO,fpNO) values ('V1','建材供应商',301,401);"
          "insert into provider (providerId,provider,cardNO,fpNO) values ('V2','钢材供应商',4000000000,4000000001)"));
    struct Case
    {
        const char *staff;
        bool update;
        const char *card, *fp;
        int ok;
        const char *message;
    };
    // When both numbers clash, as with 101 and 401, the message is the one about the fingerprint.
    // A supplier's clash is titled 供应商信息 on insert and 往来单位 on update. On update a card typed as
    // "0" is looked up and hits the other 0, while an insert skips it. The id S'1 belongs to
    // nobody, so card 101 counts as somebody else's.
    const Case cases[] = {
        {"S9", false, "101", "", 0, "卡号与【员工信息】中“张三”的卡号重复！"},
        {"S9", false, "301", "", 0, "卡号与【供应商信息】中“建材供应商”的卡号重复！"},
        {"S9", false, "", "201", 0, "指纹编号与【员工信息】中“张三”的指纹编号重复！"},
        {"S9", false, "101", "401", 0, "指纹编号与【供应商信息】中“建材供应商”的指纹编号重复！"},
        {"S9", false, "3000000000", "", 0, "卡号与【员工信息】中“赵六”的卡号重复！"},
        {"S9", false, "4000000000", "", 0, "卡号与【供应商信息】中“钢材供应商”的卡号重复！"},
        {"S9", false, "", "4000000001", 0, "指纹编号与【供应商信息】中“钢材供应商”的指纹编号重复！"},
        {"S9", false, "0", "-5", 1, ""},          // numbers not above 0 are not looked up
        {"S9", false, "", "", 1, ""},
        {"S9", false, "102", "202", 1, ""},
        {"S1", true, "101", "201", 1, ""},        // its own numbers
        {"S1", true, "301", "", 0, "卡号与【往来单位】中“建材供应商”的卡号重复！"},
        {"S1", true, "", "401", 0, "指纹编号与【往来单位】中“建材供应商”的指纹编号重复！"},
        {"S2", true, "0", "", 0, "卡号与【员工信息】中“王五”的卡号重复！"},
        {"S1", true, "00", "", 1, ""},            // only the text "0" is looked up
        {"S'1", true, "101", "", 0, "卡号与【员工信息】中“张三”的卡号重复！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.staff) + " " + c.card + "/" + c.fp);
        Values v{{"staffId", L(c.staff)}, {"staffName", L("新员工")}, {"cardNO", L(c.card)}, {"fpNO", L(c.fp)}};
        CDHStaff h;
        bind(h, &v);
        EXPECT_EQ(c.update ? h.VerifyUpd() : h.VerifyIns(), c.ok);
        EXPECT_EQ(h.m_strMsg, L(c.message));
    }
    // the card-swipe notice's look-up, also of numbers from 2^31
    run(L("update staff set sex='男',deptName='工程部',postName='木工' where staffId='S4'"));
    CDHStaff h;
    struct Card
    {
        const char *number;
        int found;
    };
    // The look-up accepts a card number or a staff id, hence the hit for S4. Text that is neither
    // must give 0 and leave the output empty, and the quote in S'4 must not break the statement.
    for (const Card &c : {Card{"3000000000", 1}, Card{"999", 0}, Card{"abc", 0}, Card{"S4", 1}, Card{"S'4", 0}}) {
        QStringList in{L(c.number)}, out;
        EXPECT_EQ(h.CommonProc(KpHookCmd::readCard, in, out), c.found) << c.number;
        EXPECT_EQ(out, c.found ? QStringList{L("性别：男\r\n\r\n部门：工程部\r\n\r\n职位：木工\r\n\r\n")} : QStringList()) << c.number;
    }
    for (const char *f : {"projectId", "projectName", "staffName"}) {
        // The hook answers 1 for the two project fields and 0 for the name. The test on the first
        // letter is just shorthand for that split.
        QStringList in{L("staff"), L(f)}, out;
        EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpdForFld, in, out), f[0] == 'p' ? 1 : 0) << f;
    }
    QStringList in, out;
    EXPECT_EQ(h.CommonProc(KpHookCmd::canAppendDTRec, in, out), 0);
}

TEST_P(StaffAttTest, TheListButtonsAndTheGroupShortMessage)
{
    struct Btn
    {
        const char *button, *page;
        bool upd3, add10, add11;
        quint32 id;
        const char *text;
    };
    // The card number button on "help" needs the right on data object 3, and the short message
    // button on "delete" the one on 10. The latter's command id is 11, which has nothing to do
    // with the right on 11. Both appear on the query page alone.
    const Btn buttons[] = {
        {"help", "query", true, false, false, 13, "设置卡号"},
        {"help", "query", false, true, true, 0, ""},
        {"delete", "query", false, true, false, 11, "群发短信"},
        {"delete", "query", true, false, true, 0, ""},   // the right of the short messages, not of the types
        {"help", "input", true, true, true, 0, ""},
        {"delete", "modify", true, true, true, 0, ""},
        {"print", "query", true, true, true, 0, ""},
    };
    for (const Btn &b : buttons) {
        grant(3, b.upd3);
        grant(10, b.add10);
        grant(11, b.add11);
        CDHStaff h;
        quint32 id = 0;
        QString image, text;
        EXPECT_EQ(h.AddBtnBeforeDefBtn(L(b.button), L(b.page), id, image, text), b.id ? 1 : 0) << b.button << b.page;
        EXPECT_EQ(id, b.id);
        EXPECT_EQ(text, L(b.text));
        EXPECT_EQ(image.isEmpty(), b.id == 0);
    }
    // the recipients from the list's columns
    QList<QStringList> sent;
    // The replacement captures the local list sent by reference, so the real dialog has to be put
    // back before the test returns. Up to that point use EXPECT and not ASSERT, which would return
    // early and leave a dangling callback in the global services.
    const auto real = KP_HookerServices().smsDialog;
    KP_HookerServices().smsDialog = [&](QStringList *r, CKpDOHooker *owner, QWidget *) {
        EXPECT_EQ(owner, nullptr);
        sent << *r;
    };
    struct List
    {
        QStringList columns;
        int answer;  // the question without a name column
        const char *box;
        QStringList recipients;  // empty: nothing sent
    };
    const QString noMobile = L("当前查询结果中没有手机号字段，请把手机号字段显示出来");
    const QString noName = L("当前查询结果中没有显示员工姓名字段，这样在群发时将无法记录接收者姓名，是否继续？");
    // Recipients are one flat list of name and number pairs. S2 has no number and is left out, so
    // three rows give four entries. Without a name column, "Yes" keeps an empty string in each
    // name's place, so that the pairs stay aligned.
    const List lists[] = {
        {{L("staffId"), L("staffName"), L("mobile")}, 0, "", {L("张三"), L("13800000001"), L("王五"), L("13800000003")}},
        {{L("staffId"), L("staffName")}, 0, "mobile", {}},
        {{}, 0, "mobile", {}},                                   // the row numbers only
        {{L("staffId"), L("mobile")}, IDNO, "name", {}},
        {{L("staffId"), L("mobile")}, IDYES, "name", {QString(), L("13800000001"), QString(), L("13800000003")}},
    };
    grant(10, true);
    grant(3, true);
    for (const List &l : lists) {
        SCOPED_TRACE(l.columns.join(u',').toStdString());
        CAdvListCtrl list;
        QList<_st_AdvLCColsInfo> cols;
        for (const QString &c : l.columns) {
            _st_AdvLCColsInfo info;
            info.name = info.title = c;
            info.width = 80;
            info.dataKind = 1;
            cols << info;
        }
        list.Init(cols.constData(), quint16(cols.size()), 0);
        const QStringList rowsData[] = {{L("S1"), L("张三"), L("13800000001")}, {L("S2"), L("李四"), L("")}, {L("S3"), L("王五"), L("13800000003")}};
        for (const QStringList &r : rowsData) {
            // Column 0 of the list is the row number, so the configured columns start at 1 and a
            // row has one cell more than l.columns.
            QStringList cells{QString::number(list.GetItemCount() + 1)};  // the row-number column
            for (const QString &c : l.columns)
                cells << (c == L("staffId") ? r[0] : c == L("staffName") ? r[1] : r[2]);
            list.AddRow(cells, r[0]);
        }
        CDHStaff h;
        _st_kpDOHook hook;
        hook.nPageKind = KP_PK_QUERY;
        hook.pListCtrl = &list;
        h.Init(&hook);
        sent.clear();
        MessageBoxScript boxes;
        const QString box = QString::fromUtf8(l.box);
        // The notice about the missing number column has no choice to make, so its answer in the
        // table is 0 and it is closed with OK.
        if (!box.isEmpty())
            boxes.answer(l.answer ? l.answer : IDOK);
        // 11 is the command id that AddBtnBeforeDefBtn handed out for 群发短信. The handler must have
        // its hook by then, since the recipients come from the hook's list.
        h.CallCtmID(nullptr, 11);
        EXPECT_EQ(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box == u"mobile" ? noMobile : noName});
        EXPECT_EQ(sent, l.recipients.isEmpty() ? QList<QStringList>() : QList<QStringList>{l.recipients});
    }
    // without the right the button does nothing
    grant(10, false);
    // The last list did send something, so the record has to be emptied before the check without
    // the right.
    sent.clear();
    CDHStaff h;
    h.CallCtmID(nullptr, 11);
    EXPECT_TRUE(sent.isEmpty());
    KP_HookerServices().smsDialog = real;
}

} // namespace staffatt_test

namespace staffatt_test {

// The staff registration of the card-swipe notices: its fields, its six actions, and the attendance
// action booking through the run's handler.
TEST_P(StaffAttTest, TheStaffNoticeBooksThroughTheRunsHandler)
{
    const _stNoticeRegInfo &r = KP_StaffNoticeInfo();
    EXPECT_EQ(QStringList({r.personKind, r.numberCols, r.nameCol, r.photoCol}).join(u'|'), L("员工|cardNO|staffName|photo"));
    EXPECT_EQ(r.personDO, 3u);
    QStringList actions;
    // Slots with a data object id of 0 are unused and skipped. The star marks an action that
    // carries an attendance handler, which only 刷卡考勤 does.
    for (const _stNoticeAction &a : r.actions)
        if (a.doid)
            actions << QStringLiteral("%1 %2%3").arg(a.doid).arg(a.caption, a.attHandler ? L(" *") : QString());
    EXPECT_EQ(actions, (QStringList{L("3 员工信息"), L("12 刷卡考勤 *"), L("14 考勤统计"), L("17 工资调整"), L("18 奖罚单"), L("29 员工信息汇总")}));
    EXPECT_EQ(r.actions[1].attHandler, static_cast<CAttendanceHandler *>(KP_StaffAttHandler()));
    // Cleared before, so that the registration does not depend on what earlier tests registered,
    // and again after it, so that this one does not reach later tests.
    KP_ResetSCNoticeInfo();
    EXPECT_EQ(KP_RegSCNoticeInfo(&r), 1);
    KP_ResetSCNoticeInfo();
    // the action as the notice runs it: the types loaded, then the punch
    types();
    staff();
    CAttendanceHandler *h = r.actions[1].attHandler;
    _st_FPRegParam p;
    // This call loads the types into the handler, so it has to come after types() and before the
    // punch. The handler belongs to the run and not to this test, so types loaded earlier could
    // otherwise still be in it.
    ASSERT_EQ(h->SetAttCfg(0, &p), 1);
    EXPECT_EQ(p.cardField, L("cardNO"));
    QString msg, id, name, voice;
    QStringList extra, sms;
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(finish(h->OnAttendance(msg, id, name, 101, L("P1"), QDateTime::fromString(L("2024-05-06 08:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")), 0,
                                     extra, voice, sms) == 0),
              1);
    // 08:00 lies in 07:00-09:00 but before 08:30, where 早班 begins, so 上班 is the one type that
    // fits.
    EXPECT_EQ(rows(L("select staffId,staffAttType from staffAtt")), QStringList{L("S1|上班")});
}

} // namespace staffatt_test
