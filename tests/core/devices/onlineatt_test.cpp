// On-line attendance on SQLite and PostgreSQL with a handler of the test's own that writes a row in
// the punch's transaction: accepted and refused punches, prompts, the slip and commit failures, the
// short message after the commit, the branch of card mode, opening with a simulated TCP terminal.
#include "core/base/KpProduct.h"
#include "core/data/KpClock.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/devices/DlgOfflineAtt.h"
#include "core/devices/DlgOnlineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/SmsSender.h"
#include "core/lists/AdvListCtrl.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/devices/DeviceHub.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/PageTest.h"
#include "tests/common/TemplateAgentTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace onlineatt_test {

using kp::test::MessageBoxScript;

// Writes a row for every punch inside the dialog's transaction; the answers are the test's.
class PunchHandler : public CAttendanceHandler
{
public:
    // Supplies one slip value and returns slip, which the dialog takes as the go-ahead: with 0 the
    // whole punch is undone. slipCalls lets a test see whether a slip was asked for at all.
    int GetAttSTCtnt(int, unsigned, const QDateTime &, QStringList &, QStringList &values) override
    {
        ++slipCalls;
        values << QStringLiteral("值");
        return slip;
    }
    // Fills the person's data and the messages whatever result is, so a refused punch also hands
    // back a name, extras and a short message. The tests can then show that the dialog itself
    // decides what to display and what to drop. A result of 0 accepts the punch and any other
    // value refuses it.
    int OnAttendance(QString &res, QString &id, QString &name, unsigned n, const QString &branch, const QDateTime &t,
                     int mode, QStringList &extra, QString &voiceOut, QStringList &smsOut) override
    {
        numbers << n;
        branches << branch;
        modes << mode;
        times << t;
        // Taken before smsOut is overwritten below, so it shows what the dialog passed in.
        // value(0) gives an empty string for an empty list instead of failing.
        smsSeen << smsOut.value(0);
        // Goes through the same agent as the dialog's transaction, so the row lives or dies with
        // the punch. Counting msgTmpInfo afterwards tells a commit from a rollback.
        EXPECT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into msgTmpInfo (msgType,msgCtnt) values ('att','%1')").arg(n)));
        id = QStringLiteral("S%1").arg(n);
        name = QStringLiteral("员工%1").arg(n);
        extra << QStringLiteral("工程部") << QStringLiteral("男");
        res = text;
        voiceOut = voice;
        if (!sms.isEmpty())
            smsOut = sms;
        // The rollback also removes the row inserted above, so the table stays empty although the
        // insert succeeded.
        if (endTransaction)
            g_pDataAgent->RollbackTrans(); // the dialog's commit then fails
        return result;
    }
    // The defaults accept the punch and the slip; a test changes only the answer it is about.
    int result = 0, slip = 1, slipCalls = 0;
    bool endTransaction = false;
    QString text, voice;
    QStringList sms;
    QList<unsigned> numbers;
    QStringList branches, smsSeen;
    QList<int> modes;
    QList<QDateTime> times;
};

// Each test gets a template database without machines or handler rows, and its own application
// folder. Product, branch list, noun and message queue are process-wide, so SetUp and TearDown
// both have to put them in a known state.
class OnlineAttTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("onlineatt"), {QStringLiteral("delete from attMachineInfo"), QStringLiteral("delete from msgTmpInfo")});
        // A skip or fatal failure inside the call above only leaves that function. Without this
        // check the set-up would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
        kp::sys::AppPaths::setAppFolder(app.path());
        _stProduct p;
        p.singleSO = 1;
        KP_SetProduct(p);
        QStringList drained;
        // Messages left by an earlier test would otherwise turn up in the first queued() check.
        DrainSmsQueue(drained);
    }
    void TearDown() override
    {
        sim.reset();
        kp::dev::ShutdownDevices();
        KP_SetProduct(_stProduct());
        // These globals outlive the fixture; left filled, they would offer the branches of
        // CardModeBranches to the tests after it.
        g_arrSOSelList.clear();
        g_strSONoun.clear();
        QStringList drained;
        DrainSmsQueue(drained);
        TemplateAgentTest::TearDown();
    }
    // Exactly one of fpField and cardField is set, and this is what puts the dialog in fingerprint
    // or card mode. The conditional expression picks the member to assign to.
    static _st_FPRegParam param(bool fingerprint)
    {
        _st_FPRegParam p;
        p.tableName = QStringLiteral("staff");
        p.personKind = QStringLiteral("员工");
        p.idCaption = QStringLiteral("编号");
        p.nameCaption = QStringLiteral("员工姓名");
        p.caption1 = QStringLiteral("部门");
        p.caption2 = QStringLiteral("性别");
        (fingerprint ? p.fpField : p.cardField) = fingerprint ? QStringLiteral("fpNO") : QStringLiteral("cardNO");
        return p;
    }
    // A TCP terminal of machine 1 and its row (machine number given).
    kp::dev::SimAttTerminal *terminal(int rowMachine = 1)
    {
        // Port 0 in the configuration is not the number to connect to; the port in use is read
        // from t->Port() below and written to the machine row, so the dialog finds the simulator
        // there.
        kp::dev::ConfigureDevicesText(QStringLiteral("[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\n"), app.path());
        kp::dev::SimAttTerminal *t = kp::dev::TerminalSimulator(QStringLiteral("terminalNet"));
        // An ASSERT cannot be used in a function that returns a value, so the null pointer is
        // passed on and the caller has to stop on it.
        EXPECT_TRUE(t);
        if (t)
            run(QStringLiteral("insert into attMachineInfo (machineName,machineNum,connWay,rate,com,ipAddr,port,projectId) "
                               "values ('前台',%1,'TCP/IP',0,'','127.0.0.1',%2,'')")
                    .arg(rowMachine)
                    .arg(t->Port()));
        return t;
    }
    // Call it before the dialog is opened: the voice box takes its state from this setting during
    // OnInitDialog.
    void voice(int on)
    {
        CKpConfig::EnsureFile(KP_InterMainPath(), 1);
        CKpConfig::SetConfigInt(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("staffOLAttAudio"), on);
    }
    // A failed query also yields 0 here, but rows() has then already reported the failure.
    int written() { return rows(QStringLiteral("select count(*) from msgTmpInfo")).value(0).toInt(); }
    QStringList rows(const QString &sql)
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(sql));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }
    // A missing label gives a text that matches no expected value, so the comparison fails instead
    // of the test crashing.
    static QString text(QLabel *l) { return l ? l->text() : QStringLiteral("<none>"); }
    // Takes the messages out of the queue, so two calls in a row do not return the same message
    // and each check sees only what came since the last one.
    static QStringList queued()
    {
        QStringList q;
        DrainSmsQueue(q);
        return q;
    }

    std::unique_ptr<kp::dev::SimAttTerminal> sim;
};

// The results of the handler, the prompts and the colours, with the voice on and off.
TEST_P(OnlineAttTest, ProcessingPunches)
{
    kp::dev::SimAttTerminal *t = terminal();
    ASSERT_TRUE(t);
    voice(1);
    _st_FPRegParam p = param(true);
    PunchHandler h;
    CDlgOnlineAtt dlg(&p, &h);
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    ASSERT_TRUE(dlg.Connected());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("员工指纹考勤"));
    EXPECT_EQ(dlg.List()->GetColumnCount(), 7); // row number, 4 columns, two extras
    EXPECT_TRUE(dlg.Field(1277)->isHidden());
    EXPECT_EQ(text(dlg.Field(1267)), QStringLiteral("部门："));
    EXPECT_EQ(text(dlg.Field(1245)), QStringLiteral("姓名："));
    EXPECT_TRUE(dlg.Button(1273)->isHidden());
    EXPECT_TRUE(dlg.VoiceBox()->isChecked());
    const QDateTime at(QDate(2026, 12, 17), QTime(8, 30, 5));
    // shown and played are what the dialog must make of the handler's result, text and voice. A
    // text of the handler replaces the standard prompt and a voice replaces the standard sound.
    // With code 2, a text alone also changes the sound, from fpNoperson.wav to invalidAtt.wav. An
    // unknown code such as 7 shows and plays nothing, yet still counts as refused.
    struct Case
    {
        const char *label;
        int result;
        QString text, voice, shown, played;
        bool accepted;
    };
    const Case cases[] = {
        {"accepted", 0, QString(), QString(), QStringLiteral("有效考勤"), QStringLiteral("interface\\validAtt.wav"), true},
        {"accepted with a text", 0, QStringLiteral("迟到"), QString(), QStringLiteral("迟到"), QStringLiteral("interface\\validAtt.wav"), true},
        {"accepted with a voice", 0, QString(), QStringLiteral("interface\\mine.wav"), QStringLiteral("有效考勤"), QStringLiteral("interface\\mine.wav"), true},
        {"1", 1, QString(), QString(), QStringLiteral("系统处理失败"), QStringLiteral("interface\\sysFail.wav"), false},
        {"2", 2, QString(), QString(), QStringLiteral("指纹无对应人员"), QStringLiteral("interface\\fpNoperson.wav"), false},
        {"3", 3, QString(), QString(), QStringLiteral("该人员不应此时考勤"), QStringLiteral("interface\\invalidAttTime.wav"), false},
        {"another code", 7, QString(), QString(), QString(), QString(), false},
        {"2 with a text", 2, QStringLiteral("本员工已离职"), QString(), QStringLiteral("本员工已离职"), QStringLiteral("interface\\invalidAtt.wav"), false},
        {"refused with a voice", 1, QString(), QStringLiteral("interface\\mine.wav"), QStringLiteral("系统处理失败"), QStringLiteral("interface\\mine.wav"), false},
    };
    int listed = 0, stored = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        h.result = c.result;
        h.text = c.text;
        h.voice = c.voice;
        // The terminal and the dialog keep adding to their lists, so the lengths before the punch
        // mark where this case's entries begin.
        const int buzzes = int(t->Buzzes().size());
        const int played = int(dlg.Played().size());
        // The number is above 2147483647, the largest signed 32-bit value. If any step kept it as
        // a signed int, it would show as -294967296.
        dlg.ProcessPunch(4000000000u, at);
        EXPECT_EQ(h.numbers.last(), 4000000000u);
        EXPECT_EQ(h.modes.last(), 1);
        EXPECT_EQ(text(dlg.Field(1248)), QStringLiteral("4000000000"));
        EXPECT_EQ(text(dlg.Field(1213)), c.shown);
        EXPECT_EQ(text(dlg.Field(1212)), QStringLiteral("2026-12-17 08:30:05"));
        EXPECT_EQ(text(dlg.Field(1268)), QStringLiteral("工程部"));
        EXPECT_EQ(dlg.ResultColour(), c.accepted ? QColor(Qt::black) : QColor(255, 0, 0));
        EXPECT_EQ(dlg.Played().mid(played), c.played.isEmpty() ? QStringList() : QStringList{c.played});
        // An accepted punch gives one buzz of 150 and a refused one three, so the person at the
        // terminal can tell them apart without seeing the screen.
        EXPECT_EQ(t->Buzzes().mid(buzzes), (c.accepted ? QList<int>{150} : QList<int>{150, 150, 150}));
        // A bool adds 0 or 1, so both totals stand still on a refused case. That proves the
        // handler's row was rolled back each time; after the nine cases both are 3.
        listed += c.accepted;
        stored += c.accepted;
        EXPECT_EQ(dlg.List()->GetItemCount(), listed);
        EXPECT_EQ(written(), stored);
    }
    // Column 0 is the row number, so the id is in column 2, the time in column 4 and the second
    // extra in column 6.
    EXPECT_EQ(dlg.List()->GetItemText(0, 2), QStringLiteral("S4000000000"));
    EXPECT_EQ(dlg.List()->GetItemText(0, 4), QStringLiteral("2026-12-17 08:30:05"));
    EXPECT_EQ(dlg.List()->GetItemText(0, 6), QStringLiteral("男"));
    // The voice off: nothing played; the box writes the setting.
    dlg.VoiceBox()->click();
    EXPECT_FALSE(dlg.VoiceOn());
    // The default of 9 is neither on nor off, so a key that was not written cannot pass for the
    // expected 0.
    EXPECT_EQ(kp::sys::iniReadInt(kp::sys::AppPaths::nativePath(KP_InterMainPath()), QStringLiteral("main"), QStringLiteral("staffOLAttAudio"), 9), 0);
    const int played = int(dlg.Played().size());
    h.result = 0;
    h.text.clear();
    h.voice.clear();
    // One accepted and one refused punch, because the two choose their sounds differently and both
    // have to stay silent.
    dlg.ProcessPunch(5, at);
    h.result = 2;
    dlg.ProcessPunch(6, at);
    EXPECT_EQ(dlg.Played().size(), played);
    // A click on a row shows it as accepted.
    dlg.List()->clearSelection();
    dlg.List()->SetSelectedItem(0, 1);
    dlg.OnListClick();
    // The last punch shown was the refused 6, so the id, prompt and black colour must come from
    // the clicked row. Row 0 is still the first punch although 5 was accepted later: new rows go
    // below.
    EXPECT_EQ(text(dlg.Field(1244)), QStringLiteral("S4000000000"));
    EXPECT_EQ(text(dlg.Field(1213)), QStringLiteral("有效考勤"));
    EXPECT_EQ(dlg.ResultColour(), QColor(Qt::black));
}

// A failed slip or commit rolls the punch back; the short message goes out only after a commit.
TEST_P(OnlineAttTest, SlipCommitAndShortMessage)
{
    ASSERT_TRUE(terminal());
    voice(0);
    _st_FPRegParam p = param(true);
    p.printSlip = 1;
    PunchHandler h;
    h.sms = QStringList{QStringLiteral("您已打卡"), QStringLiteral("张三"), QStringLiteral("13800000000")};
    CDlgOnlineAtt dlg(&p, &h);
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    EXPECT_FALSE(dlg.Button(1273)->isHidden());
    const QDateTime at = kp::Now();
    // The slip's content refused: rolled back, the handler's row gone, no message queued.
    h.slip = 0;
    {
        MessageBoxScript boxes;
        // The box comes up inside ProcessPunch, so its answer has to be ready before the call.
        boxes.answer(IDOK);
        dlg.ProcessPunch(11, at);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("由于未能打印考勤小票，考勤失败！")});
    }
    EXPECT_EQ(h.slipCalls, 1);
    EXPECT_EQ(text(dlg.Field(1213)), QStringLiteral("系统处理失败"));
    // The handler had inserted its row and returned 0 before the slip was refused, so an empty
    // table means that the insert was undone.
    EXPECT_EQ(written(), 0);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(dlg.Played().isEmpty()); // voice off
    // The commit fails: sysFail is played with the voice off.
    p.printSlip = 0;
    // h.slip is still 0. Getting as far as the commit therefore shows that the dialog reads
    // printSlip through the pointer at each punch and asks for no slip once it is 0.
    h.endTransaction = true;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.ProcessPunch(12, at);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("由于未能提交事务，考勤失败！")});
    }
    // The list holds this one sound only, since the slip failure before it played nothing.
    EXPECT_EQ(dlg.Played(), QStringList{QStringLiteral("interface\\sysFail.wav")});
    EXPECT_EQ(written(), 0);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    // Refused: no message; accepted: queued after the commit, the first element emptied before the call.
    h.endTransaction = false;
    // h.sms is still set, so the handler does return a message for this punch and the dialog has
    // to discard it.
    h.result = 1;
    dlg.ProcessPunch(13, at);
    EXPECT_TRUE(queued().isEmpty());
    h.result = 0;
    dlg.ProcessPunch(14, at);
    EXPECT_EQ(queued(), h.sms);
    // Punch 13 had put a text in its first element; had that been carried over, it would be seen
    // here.
    EXPECT_EQ(h.smsSeen.last(), QString());
    // Of the punches 11 to 14 only the last one was committed.
    EXPECT_EQ(written(), 1);
}

// Card mode with branches: none chosen refuses before the handler; the combo sets and stores one.
TEST_P(OnlineAttTest, CardModeBranches)
{
    _stProduct prod;
    prod.soDOID = 50;
    // Replaces the product from SetUp, so singleSO goes back to its default along with the new
    // soDOID.
    KP_SetProduct(prod);
    g_strSONoun = QStringLiteral("工程");
    // The list holds pairs of id and name, so these four strings make two entries in the combo.
    g_arrSOSelList = QStringList{QStringLiteral("P1"), QStringLiteral("一号工地"), QStringLiteral("P2"), QStringLiteral("二号工地")};
    _st_FPRegParam p = param(false);
    p.enabled = 1;
    PunchHandler h;
    {
        CDlgOnlineAtt dlg(&p, &h);
        ASSERT_EQ(dlg.OnInitDialog(), 1);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("员工刷卡考勤"));
        EXPECT_FALSE(dlg.FingerprintMode());
        EXPECT_TRUE(dlg.Button(1253)->isHidden());
        EXPECT_EQ(text(dlg.Field(1247)), QStringLiteral("卡号："));
        EXPECT_EQ(text(dlg.Field(1264)), QStringLiteral("请选择工程："));
        EXPECT_EQ(dlg.Combo()->count(), 2);
        EXPECT_EQ(dlg.Combo()->currentIndex(), -1);
        EXPECT_FALSE(dlg.Connected()); // no card key: the reader does not start
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            // Called directly in place of the reader, which is not running in this test.
            dlg.OnReadCard(77);
            EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请首先选择工程")});
        }
        EXPECT_TRUE(h.numbers.isEmpty());
        EXPECT_EQ(written(), 0);
        // Entry 1 is the second pair, so the id becomes P2. The change also stores the choice,
        // which the checks after this block depend on.
        dlg.Combo()->setCurrentIndex(1);
        EXPECT_EQ(dlg.BranchId(), QStringLiteral("P2"));
        dlg.OnReadCard(77);
        EXPECT_EQ(h.branches, QStringList{QStringLiteral("P2")});
        // Card punches reach the handler with mode 0, fingerprint punches with mode 1.
        EXPECT_EQ(h.modes, QList<int>{0});
        EXPECT_EQ(dlg.List()->GetItemCount(), 1);
        EXPECT_EQ(dlg.List()->GetColumnTitle(1), QStringLiteral("卡号"));
    }
    // The stored choice is taken at the next opening and by the notices.
    QString last;
    // Needs no dialog; the one that made the choice is already destroyed, so the value comes from
    // storage.
    CDlgOnlineAtt::GetLastBranchId(last);
    EXPECT_EQ(last, QStringLiteral("P2"));
    CDlgOnlineAtt again(&p, &h);
    ASSERT_EQ(again.OnInitDialog(), 1);
    EXPECT_EQ(again.Combo()->currentText(), QStringLiteral("二号工地"));
    EXPECT_EQ(again.BranchId(), QStringLiteral("P2"));
    // Without branches the combo is hidden and every card is taken.
    p.enabled = 0;
    CDlgOnlineAtt single(&p, &h);
    ASSERT_EQ(single.OnInitDialog(), 1);
    EXPECT_TRUE(single.Combo()->isHidden());
    single.OnReadCard(78);
    EXPECT_EQ(h.numbers.last(), 78u);
    // P2 is still stored at this point, but with branches switched off it must not reach the
    // handler.
    EXPECT_EQ(h.branches.last(), QString());
}

// Opening in fingerprint mode: no terminal, a failed event registration, a terminal punch, 1253.
TEST_P(OnlineAttTest, OpeningWithTerminals)
{
    _st_FPRegParam p = param(true);
    PunchHandler h;
    {
        CDlgOnlineAtt dlg(&p, &h);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // SetUp has emptied attMachineInfo, so there is no machine to connect to and the dialog
        // refuses to open with 0.
        EXPECT_EQ(dlg.OnInitDialog(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("现在还没有配置考勤机信息\n\n请首先通过【考勤机信息】模块（在基本信息下）配置考勤机信息！")});
    }
    // The row says machine 9 while the simulator is machine 1, which makes the event registration
    // fail.
    kp::dev::SimAttTerminal *t = terminal(9);
    ASSERT_TRUE(t);
    {
        CDlgOnlineAtt dlg(&p, &h);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // Unlike the case without machines, the dialog stays usable: it opens with 1, closes the
        // terminal again and offers the button for another try.
        EXPECT_EQ(dlg.OnInitDialog(), 1);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("事件注册失败！")});
        EXPECT_FALSE(dlg.Connected());
        EXPECT_FALSE(dlg.Zkem()->IsOpen());
        EXPECT_EQ(dlg.Button(1254)->text(), QStringLiteral("连接设备"));
    }
    // The row is corrected in place because its port has to remain that of the running simulator.
    run(QStringLiteral("update attMachineInfo set machineNum=1, projectId='P7'"));
    CDlgOnlineAtt dlg(&p, &h);
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    ASSERT_TRUE(dlg.Connected());
    EXPECT_EQ(dlg.Button(1254)->text(), QStringLiteral("断开连接"));
    // No punch has been made yet, so this buzz belongs to opening; punches use 150.
    EXPECT_EQ(t->Buzzes().value(0), 200);
    // A punch on the terminal arrives as its event.
    t->Punch(31, 1, 0);
    // The punch reaches the handler through the event loop, so events have to be pumped until it
    // has noted a number. The ASSERT ends the test if none arrives in time.
    ASSERT_TRUE(pumpUntil([&] { return !h.numbers.isEmpty(); }, 30000));
    EXPECT_EQ(h.numbers, QList<unsigned>{31});
    EXPECT_EQ(h.modes, QList<int>{1});
    EXPECT_EQ(dlg.List()->GetItemCount(), 1);
    EXPECT_TRUE(h.times.value(0).isValid());
    // Disconnect and connect again by the button.
    dlg.Button(1254)->click();
    EXPECT_FALSE(dlg.Connected());
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
    dlg.Button(1254)->click();
    EXPECT_TRUE(dlg.Connected());
    dlg.show();
    EXPECT_TRUE(kp::test::SaveScreenshot(&dlg, QStringLiteral("online_att")));
    // 1253 closes the terminal and opens the off-line reading.
    bool opened = kp::test::onModal<CDlgOfflineAtt>([&] { dlg.Button(1253)->click(); }, [&](CDlgOfflineAtt *off) {
        // Checked while the off-line dialog is up: the terminal has to be released before that
        // dialog needs it, not merely after it returns.
        EXPECT_FALSE(dlg.Connected());
        EXPECT_EQ(off->windowTitle(), QStringLiteral("读取员工脱机考勤数据"));
        // Ends the modal loop; otherwise the click on 1253 would not return.
        off->reject();
    });
    // If the dialog had not appeared, the checks inside the second function would have been
    // skipped without notice.
    EXPECT_TRUE(opened);
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
    // Closing with the terminal connected closes it.
    dlg.Button(1254)->click();
    // The off-line reading left the terminal closed, so it is connected again first; otherwise the
    // check after accept() would prove nothing.
    ASSERT_TRUE(dlg.Connected());
    dlg.accept();
    EXPECT_FALSE(dlg.Zkem()->IsOpen());
}

// Runs every test once per engine. The function supplies the last part of the test name, as in
// Engines/OnlineAttTest.CardModeBranches/Postgres, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Engines, OnlineAttTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace onlineatt_test
