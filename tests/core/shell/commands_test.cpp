// The main frame's commands: rights and hosted accounts, the desktop tools, the browser commands,
// the account-set switch and the script runner on a real SQLite database.
#include "tests/core/shell/frame_fixture.h"

#include "core/base/DataDefine.h"

#include "core/data/DataAgent.h"
#include "core/data/DbUpgrade.h"
#include "core/data/KpRs.h"
#include "core/devices/FPRegParam.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using kp::test::MessageBoxScript;
// Own namespace: the fixture's names stay out of the other files of this program.
namespace commands_test {
using namespace kpft;

namespace {

const QString kCmdNoRight = QStringLiteral("您没有执行该操作的权限。");

// Cuts the frame off from the desktop: programs are recorded instead of started, and the question
// for an account-set file is answered from nextFile. An empty nextFile counts as Cancel.
class CmdFrame : public CKpMainFrame
{
public:
    int StartDesktopProgram(const QString &cmd, const QStringList &args) override
    {
        // The command text and each argument are joined by bars, so a test can tell an argument
        // inside the command text from one passed separately.
        started << (QStringList{cmd} + args).join(u'|');
        return 1;
    }
    QString AskAccountSetFile() override { return nextFile; }

    QStringList started;
    QString nextFile;
};

// A browser-hosted view that counts its browser commands.
class BrowserView : public QWidget, public CKpDOView
{
public:
    using QWidget::QWidget;
    int ViewFamily() const override { return KP_VF_PAGE; }
    int WebGoBack() override { return ++backs; }
    int WebRefresh() override { return ++reloads; }
    int backs = 0, reloads = 0;
};

// Runs the base fixture's setup, then replaces its frame with a CmdFrame and the dialogs with
// services that log their names. The variables frame and cmd point to the same object; cmd is
// there to reach what CmdFrame recorded.
class CommandTest : public FrameTest
{
protected:
    // Data objects the commands look for by name.
    enum : quint32 { DO_RESTORE = DO_HIGH, DO_INIT = DO_CONFIG, DO_MODCFG = DO_STAT };

    void SetUp() override
    {
        FrameTest::SetUp();
        // The commands find these objects by name, so three existing catalogue entries are renamed
        // to serve as them.
        g_viewAttr[DO_RESTORE].doName = QStringLiteral("dataRestore");
        g_viewAttr[DO_INIT].doName = QStringLiteral("dataInit");
        g_viewAttr[DO_MODCFG].doName = QStringLiteral("kpSysModCfg");
        // The base fixture has already created a frame. It is deleted first, so that only the
        // CmdFrame is loaded and made the main window.
        delete frame.data();
        cmd = new CmdFrame;
        frame = cmd;
        frame->LoadFrame();
        frame->OnChangeLook(1);
        app->SetMainWnd(frame);
        KpCoreServices &s = KP_Services();
        // Each service made here logs one short name. It keeps only the pointer to that name,
        // which is fine for string literals because they last as long as the program.
        auto record = [this](const char *name) {
            return [this, name](QWidget *) { calls.log << QString::fromLatin1(name); };
        };
        s.dataBackup = record("backup");
        s.dataRestore = record("restore");
        s.dataInit = record("init");
        s.smsDialog = record("sms");
        s.modCfg = record("modCfg");
        login();
    }
    void TearDown() override
    {
        // Both values are global and changed by single tests, so they are reset here to keep them
        // out of the next test.
        g_bDBHosted = 0;
        g_stDbEnv.strJetDbPath.clear();
        FrameTest::TearDown();
    }

    // A database file of ours at the version given.
    static void makeDb(const QString &path, const QString &version)
    {
        // SQLite can create a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(path).path());
        DbConnectParams p;
        p.path = path;
        p.create = true;
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << err.message.toStdString();
        // The single row of _tq_kpSys carries the version that decides whether an upgrade is
        // needed. A database without this table fails to upgrade, as the last test shows.
        ASSERT_TRUE(c->executeScript(QStringLiteral("create table _tq_kpSys (dbVer text(30));"
                                                    "insert into _tq_kpSys values ('%1');")
                                         .arg(version),
                                     &err))
            << err.message.toStdString();
    }
    QString defaultDb() const { return dir.path() + QStringLiteral("/data/decoration.db"); }
    void connectDefault()
    {
        // The file has to exist first, because Connect() is called without a connection string and
        // then opens the default path.
        makeDb(defaultDb(), QStringLiteral("2.5.0.0"));
        ASSERT_EQ(g_pDataAgent->Connect(), 1);
    }
    bool hasTable(const QString &name)
    {
        CKpRs rs;
        // The query succeeds whether or not the table exists; only a returned row means that it is
        // there.
        return rs.GetRs(QStringLiteral("select name from sqlite_master where type='table' and name='%1'").arg(name))
            && !rs.IsEOF();
    }
    void writeScript(const QString &path, const QString &text, bool bom = false)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes;
        // The file is written as UTF-16 with the low byte first, so "C" becomes the bytes 43 00
        // and the optional mark becomes FF FE.
        const QString all = bom ? QChar(0xFEFF) + text : text;
        for (QChar c : all) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        f.write(bytes);
    }
    QString scriptPath() const { return dir.path() + QStringLiteral("/kp.sql"); }
    QString question() const
    {
        // The question shows the path with the platform's own separators, so the expected text has
        // to convert it too.
        return QStringLiteral("确定要执行脚本文件“%1”中的语句吗？").arg(QDir::toNativeSeparators(scriptPath()));
    }

    CmdFrame *cmd = nullptr;
};

// Runs each command through the combinations of right and hosting, and checks both the service
// reached and the box shown. A hosted account is turned down before the right is looked at: backup
// without the right still gives the hosting message. Sending short messages pays no regard to
// hosting.
TEST_F(CommandTest, MaintenanceRightsAndHostedAccounts)
{
    struct Case
    {
        const char *what;
        void (CKpMainFrame::*command)();
        quint32 doid; // 0: not in the catalogue
        // The lowest bit of controlled says whether the right is checked at all, and the lowest
        // bit of granted whether the user has it. With controlled at ALL & ~1u the backup opens
        // although granted is 0, while 0x6 grants other rights only and is refused.
        quint32 controlled, granted;
        int hosted;
        const char *call;    // service expected, or null
        const char *message; // box expected, or null
    };
    const char *hostedBackup = "您现在使用的是软件托管服务，无需备份。";
    const char *hostedRestore = "您现在使用的是软件托管服务，如需恢复数据请与Veltra科技联系。";
    const char *hostedInit = "您现在使用的是软件托管服务，如需初始化数据请与Veltra科技联系。";
    const char *noRight = "您没有执行该操作的权限。";
    const quint32 ALL = KP_RIGHT_ALL_CONTROLLED;
    const Case cases[] = {
        {"backup granted", &CKpMainFrame::OnDataBackup, DO_BACKUP, ALL, 0x1, 0, "backup", nullptr},
        {"backup other right only", &CKpMainFrame::OnDataBackup, DO_BACKUP, ALL, 0x6, 0, nullptr, noRight},
        {"backup bit 1 uncontrolled", &CKpMainFrame::OnDataBackup, DO_BACKUP, ALL & ~1u, 0, 0, "backup", nullptr},
        {"backup hosted with right", &CKpMainFrame::OnDataBackup, DO_BACKUP, ALL, 0x1, 1, nullptr, hostedBackup},
        {"backup hosted without", &CKpMainFrame::OnDataBackup, DO_BACKUP, ALL, 0, 1, nullptr, hostedBackup},
        {"restore granted", &CKpMainFrame::OnDataRestore, DO_RESTORE, ALL, 0x1, 0, "restore", nullptr},
        {"restore refused", &CKpMainFrame::OnDataRestore, DO_RESTORE, ALL, 0, 0, nullptr, noRight},
        {"restore hosted", &CKpMainFrame::OnDataRestore, DO_RESTORE, ALL, 0x1, 1, nullptr, hostedRestore},
        {"init granted", &CKpMainFrame::OnDataInit, DO_INIT, ALL, 0x1, 0, "init", nullptr},
        {"init refused", &CKpMainFrame::OnDataInit, DO_INIT, ALL, 0x400, 0, nullptr, noRight},
        {"init hosted", &CKpMainFrame::OnDataInit, DO_INIT, ALL, 0, 1, nullptr, hostedInit},
        {"init not in catalogue", &CKpMainFrame::OnDataInit, 0, ALL, 0, 0, "init", nullptr},
        {"sms granted", &CKpMainFrame::OnSendSMS, DO_SMS, ALL, 0x1, 0, "sms", nullptr},
        {"sms refused", &CKpMainFrame::OnSendSMS, DO_SMS, ALL, 0x2, 0, nullptr, noRight},
        {"sms hosted is no matter", &CKpMainFrame::OnSendSMS, DO_SMS, ALL, 0x1, 1, "sms", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue is built afresh for every case so that no rights carry over. That also
        // undoes the renaming, so the names looked up by the commands are set again.
        buildCatalogue();
        g_viewAttr[DO_RESTORE].doName = QStringLiteral("dataRestore");
        g_viewAttr[DO_INIT].doName = QStringLiteral("dataInit");
        if (c.doid) {
            g_viewAttr[c.doid].controlled = c.controlled;
            g_viewAttr[c.doid].granted = c.granted;
        } else {
            // Renaming the entry takes dataInit out of the catalogue. With no entry there is no
            // right to check, and the command goes ahead.
            g_viewAttr[DO_INIT].doName = QStringLiteral("other");
        }
        g_bDBHosted = c.hosted;
        calls.log.clear();
        MessageBoxScript boxes;
        // An answer is prepared only where a box is expected; a box in any other case makes the
        // test fail.
        if (c.message)
            boxes.answer(IDOK);
        (frame->*c.command)();
        EXPECT_EQ(calls.log, c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList());
        EXPECT_EQ(boxes.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        if (c.message) {
            EXPECT_EQ(boxes.last().type & MB_ICONMASK, MB_ICONINFORMATION);
        }
    }
}

TEST_F(CommandTest, ModuleConfigurationIsSilentWithoutItsRight)
{
    MessageBoxScript boxes; // any box fails
    g_viewAttr[DO_MODCFG].controlled = KP_RIGHT_ALL_CONTROLLED;
    // The user holds a right on the object, but not the one in the lowest bit that this command
    // needs.
    g_viewAttr[DO_MODCFG].granted = 0x2;
    frame->OnCommand(ID_MOD_CFG);
    EXPECT_TRUE(calls.log.isEmpty());
    g_viewAttr[DO_MODCFG].granted = 0x1;
    frame->OnCommand(ID_MOD_CFG);
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("modCfg")});
    // Without the object in the catalogue nothing opens.
    g_viewAttr[DO_MODCFG].doName = QStringLiteral("v_stat");
    frame->OnCommand(ID_MOD_CFG);
    EXPECT_EQ(calls.log.size(), 1);
}

TEST_F(CommandTest, CommandIdsAndMissingDialogs)
{
    MessageBoxScript boxes; // a missing dialog tells the user it is not provided yet
    boxes.answerRest(IDOK);
    // Replacing the whole structure empties every service, including the ones SetUp filled in.
    KP_Services() = KpCoreServices();
    // The right is granted so that the commands get as far as the missing dialog and do not stop
    // at the refusal.
    for (quint32 doid : {quint32(DO_BACKUP), quint32(DO_INIT), quint32(DO_SMS)})
        g_viewAttr[doid].granted = 0x1;
    for (unsigned id : {438u, 439u, 440u, 442u, 443u, 421u})
        EXPECT_TRUE(frame->OnCommand(id)) << id;
    frame->OnPsnlCfg();
    frame->OnUpdate();
    frame->OnDayTips();
    frame->OnFeedback();
    frame->OnPhoneCallCfg();
    frame->OnConfigRemindTrans();
    frame->OnSendSMS();
    frame->OnlineAtt(nullptr, nullptr);
    // False means that the frame does not handle this command id.
    EXPECT_FALSE(frame->OnCommand(2633));
    // This is a lower bound, not an exact count. The loop after it holds every box to the same
    // text, so a refusal or any other message would show up.
    EXPECT_GE(boxes.count(), 10);
    for (const QString &t : boxes.texts())
        EXPECT_EQ(t, QString::fromUtf16(kNotProvidedText));
    const int told = boxes.count();

    KpCoreServices &s = KP_Services();
    // When both backup services are set, dataBackup must be the one used; "wrong" in the log would
    // show that the other was taken.
    s.backupDialog = [this](QWidget *) { calls.log << QStringLiteral("wrong"); };
    s.dataBackup = [this](QWidget *f) { calls.log << QStringLiteral("backup %1").arg(f == frame ? "frame" : "other"); };
    s.updateDialog = [this](QWidget *) { calls.log << QStringLiteral("update"); };
    s.remindCfg = [this](QWidget *) { calls.log << QStringLiteral("remind"); };
    s.psnlCfg = [this](QWidget *) { calls.log << QStringLiteral("psnl"); };
    frame->OnCommand(438);
    frame->OnUpdate();
    frame->OnConfigRemindTrans();
    // This navigation call ends in the psnlCfg service, the last entry expected in the log.
    frame->OnNav(3, 0);
    EXPECT_EQ(calls.log, (QStringList{"backup frame", "update", "remind", "psnl"}));
    // With the services in place, none of these four calls shows another box.
    EXPECT_EQ(boxes.count(), told);
}

TEST_F(CommandTest, OnlineAttendanceChecksTheDeviceControlForFingerprints)
{
    KpCoreServices &s = KP_Services();
    int registered = 0;
    // The lambda refers to the local variable, so setting registered to 1 further down changes its
    // answer without installing it again.
    s.checkZkemRegistered = [&] {
        calls.log << QStringLiteral("check");
        return registered;
    };
    s.onlineAtt = [this](QWidget *, _st_FPRegParam *p, CAttendanceHandler *) {
        calls.log << QStringLiteral("dialog %1").arg(p->tableName);
    };
    // This parameter set names a card field but no fingerprint field, so the dialog opens without
    // a check of the device control.
    _st_FPRegParam card;
    card.enabled = 1;
    card.tableName = QStringLiteral("staff");
    card.cardField = QStringLiteral("cardNO");
    frame->OnlineAtt(&card, nullptr);
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("dialog staff")});
    calls.log.clear();
    _st_FPRegParam fp = card;
    fp.fpField = QStringLiteral("fpNO");
    frame->OnlineAtt(&fp, nullptr);
    // The check answers 0 here, and the dialog must not open after it.
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("check")});
    registered = 1;
    calls.log.clear();
    frame->OnlineAtt(&fp, nullptr);
    EXPECT_EQ(calls.log, (QStringList{"check", "dialog staff"}));
}

TEST_F(CommandTest, CalculatorAndTextEditorFromTheSettings)
{
    frame->OnCommand(ID_CALC);
    frame->OnCommand(ID_NOTEPAD);
    // The second call finds the first file already there and moves on to the name with "(2)"
    // instead of opening the same document again.
    frame->OnCommand(ID_NOTEPAD);
    const QString temp = kp::sys::AppPaths::tempFolder();
    const QString first = temp + QStringLiteral("/新建文本文档.txt");
    const QString second = temp + QStringLiteral("/新建文本文档 (2).txt");
    EXPECT_EQ(cmd->started, (QStringList{"gnome-calculator", "xdg-open|" + first, "xdg-open|" + second}));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(QFileInfo(second).size(), 0);

    const QString ini = g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain");
    // The settings override the default programs, and they are read when the command runs: the
    // frame is the same one as before.
    CKpConfig::SetConfigString(ini, QStringLiteral("tools"), QStringLiteral("calculator"), QStringLiteral("kcalc"));
    CKpConfig::SetConfigString(ini, QStringLiteral("tools"), QStringLiteral("textEditor"),
                               QStringLiteral("gedit --new-window"));
    cmd->started.clear();
    frame->OnCalc();
    frame->OnNotepad();
    ASSERT_EQ(cmd->started.size(), 2);
    EXPECT_EQ(cmd->started[0], QStringLiteral("kcalc"));
    // The option stays part of the command text while the document is passed as a separate
    // argument, which puts the bar between them. Only the folder is compared, as the file name
    // depends on the documents created before.
    EXPECT_TRUE(cmd->started[1].startsWith(QStringLiteral("gedit --new-window|") + temp)) << cmd->started[1].toStdString();
}

// Calls the base class by its qualified name, which goes around the recording override and really
// starts a process.
TEST_F(CommandTest, DesktopProgramsStartFromTheirCommandLine)
{
    const QString out = dir.path() + QStringLiteral("/started.txt");
    // The quoted part has to arrive as one argument. The shell then takes the argument after it as
    // $0, so the output path becomes the file that echo writes to.
    ASSERT_EQ(cmd->CKpMainFrame::StartDesktopProgram(QStringLiteral("sh -c \"echo ok > $0\""), {out}), 1);
    QElapsedTimer t;
    t.start();
    // The program runs on its own after the start, so the test looks every 20 ms for content in
    // the file and gives up after ten seconds.
    while (QFileInfo(out).size() == 0 && t.elapsed() < 10000)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ok\n"));
    EXPECT_EQ(cmd->CKpMainFrame::StartDesktopProgram(QStringLiteral("no-such-program-here"), {}), 0);
    // A command line of blanks names no program and gives 0, the same as a program that cannot be
    // found.
    EXPECT_EQ(cmd->CKpMainFrame::StartDesktopProgram(QStringLiteral("  "), {}), 0);
}

TEST_F(CommandTest, BrowserCommandsReachTheActiveView)
{
    frame->OnWebBack(); // no view: nothing
    // Registering under this class name makes the frame build a BrowserView when it opens DO_FREE.
    // Registration must therefore come before ProcDOCmd.
    KP_RegisterViewClass(QStringLiteral("CSingleTableView"), [](QWidget *parent) { return new BrowserView(parent); });
    frame->ProcDOCmd(DO_FREE);
    ASSERT_EQ(frame->ChildFrames().size(), 1);
    // The cast yields null if the active view is not the one registered above, and the next line
    // stops the test then.
    auto *v = dynamic_cast<BrowserView *>(frame->ActiveChildFrame()->GetActiveView());
    ASSERT_TRUE(v);
    frame->OnWebBack();
    frame->OnWebRefresh();
    frame->OnWebRefresh();
    EXPECT_EQ(v->backs, 1);
    EXPECT_EQ(v->reloads, 2);
}

TEST_F(CommandTest, SyncNoticeWithoutTheLoginServerIsNotReportedAsSent)
{
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    frame->OnSynData();
    ASSERT_EQ(boxes.count(), 1);
    // No login server is connected in this test, so the box has to report the failure and must not
    // claim that the notice was sent.
    EXPECT_NE(boxes.last().text, QStringLiteral("已向服务器发送同步数据通知！"));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("向服务器发送数据同步通知失败")));
}

// ---- the script runner

TEST(SqlScript, StatementsOfAScript)
{
    // Gives the low byte of each character first, the same form in which writeScript stores a
    // file.
    auto utf16 = [](const QString &s) {
        QByteArray b;
        for (QChar c : s) {
            b.append(char(c.unicode() & 0xFF));
            b.append(char(c.unicode() >> 8));
        }
        return b;
    };
    struct Case
    {
        const char *what;
        QByteArray data;
        QStringList expected;
    };
    // A statement starts at a line beginning with CREATE, and its lines are joined by single
    // spaces. It ends at a line holding just GO in either case, at a SET line, at a comment or at
    // the end of the data. What follows is skipped up to the next CREATE, so the insert after the
    // comment never appears. A leading blank or a byte-order mark keeps a line from starting a
    // statement. Text that is not UTF-16 yields none, and an odd last byte is ignored.
    const Case cases[] = {
        {"GO lines", utf16(QStringLiteral("create table a (x long)\r\nGO\r\nCREATE VIEW v\r\nAS select 1\r\ngo\r\n")),
         {"create table a (x long)", "CREATE VIEW v AS select 1"}},
        {"SET ends and is dropped", utf16(QStringLiteral("CREATE PROC p\r\nAS\r\nSET NOCOUNT ON\r\nselect 1\r\n")),
         {"CREATE PROC p AS"}},
        {"comment ends, text between is skipped",
         utf16(QStringLiteral("CREATE TABLE b (x long)\n/* next */\ninsert into b values (1)\nGO\nCREATE TABLE c (x long)")),
         {"CREATE TABLE b (x long)", "CREATE TABLE c (x long)"}},
        {"short or other lines never start", utf16(QStringLiteral("CREAT\r\nGO\r\n  CREATE TABLE d (x long)\r\nGO\r\n")), {}},
        {"GO needs the whole line", utf16(QStringLiteral("CREATE TABLE e (x long)\r\nGOTO\r\nGO\r\n")),
         {"CREATE TABLE e (x long) GOTO"}},
        {"byte-order mark skips the first statement",
         utf16(QChar(0xFEFF) + QStringLiteral("CREATE TABLE f (x long)\r\nGO\r\nCREATE TABLE g (x long)\r\nGO\r\n")),
         {"CREATE TABLE g (x long)"}},
        {"ANSI text", QByteArray("CREATE TABLE h (x long)\r\nGO\r\nCREATE TABLE i (x long)\r\n"), {}},
        {"UTF-8 text with mark", QByteArray("\xEF\xBB\xBF" "CREATE TABLE j (x long)\nGO\n"), {}},
        {"odd last byte", utf16(QStringLiteral("CREATE TABLE k (x long)")) + QByteArray("\n", 1), {"CREATE TABLE k (x long)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KP_SqlScriptStatements(c.data), c.expected);
    }
}

TEST_F(CommandTest, ScriptRunsAfterTheQuestionAndReportsFailures)
{
    connectDefault();
    // The second t1 fails because the table exists by then. The SET line ends t2, and t3 runs over
    // two lines and ends with the file, so all three ways of ending a statement reach the
    // database.
    writeScript(scriptPath(), QStringLiteral("CREATE TABLE t1 (a long)\r\nGO\r\nCREATE TABLE t1 (a long)\r\nGO\r\n"
                                             "CREATE TABLE t2 (a long)\r\nSET NOCOUNT ON\r\nCREATE TABLE t3 (\r\nb long)"));
    {
        MessageBoxScript boxes;
        // Answering No must leave the database as it was, so t1 is looked for right after.
        boxes.answer(IDNO);
        frame->OnExeSqlScript();
        EXPECT_EQ(boxes.texts(), QStringList{question()});
        EXPECT_EQ(boxes.last().type & MB_TYPEMASK, MB_YESNO);
        EXPECT_FALSE(hasTable(QStringLiteral("t1")));
    }
    MessageBoxScript boxes;
    // Yes goes to the question; the boxes after it, whose number is not fixed here, are all
    // answered with OK.
    boxes.answer(IDYES).answerRest(IDOK);
    frame->OnExeSqlScript();
    EXPECT_TRUE(hasTable(QStringLiteral("t1")));
    EXPECT_TRUE(hasTable(QStringLiteral("t2")));
    // The tables after the failed statement exist, so one failure does not stop the script.
    EXPECT_TRUE(hasTable(QStringLiteral("t3")));
    const QStringList texts = boxes.texts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts.first(), question());
    EXPECT_TRUE(texts.contains(QStringLiteral("语句：CREATE TABLE t1 (a long)执行失败")));
    // The summary comes last and lists the failed statement again after the box shown when it
    // failed.
    EXPECT_EQ(texts.last(), QStringLiteral("执行完毕，以下 1 条语句执行失败：\n\nCREATE TABLE t1 (a long)"));
}

TEST_F(CommandTest, ScriptOfTheApplicationFolderOnly)
{
    connectDefault();
    {
        MessageBoxScript boxes; // no file: nothing at all
        frame->OnExeSqlScript();
    }
    QTemporaryDir other;
    // A script of the same name lies in another folder, which becomes the working directory below.
    // Its table must not appear, which shows that the script is taken from the application folder.
    writeScript(other.path() + QStringLiteral("/kp.sql"), QStringLiteral("CREATE TABLE wrong (a long)"));
    // The file starts with a byte-order mark, which stands before the first CREATE. That statement
    // is therefore skipped and only right_one is created.
    writeScript(scriptPath(), QStringLiteral("CREATE TABLE skipped (a long)\r\nGO\r\nCREATE TABLE right_one (a long)"),
                true);
    QDir::setCurrent(other.path());
    MessageBoxScript boxes;
    // Exactly two boxes are allowed for: the question and the closing message.
    boxes.answer(IDYES).answer(IDOK);
    frame->OnExeSqlScript();
    EXPECT_EQ(boxes.texts(), (QStringList{question(), QStringLiteral("执行完毕")}));
    EXPECT_TRUE(hasTable(QStringLiteral("right_one")));
    EXPECT_FALSE(hasTable(QStringLiteral("skipped")));
    EXPECT_FALSE(hasTable(QStringLiteral("wrong")));

    // A script in another encoding runs nothing and says so.
    QFile ansi(scriptPath());
    ASSERT_TRUE(ansi.open(QIODevice::WriteOnly));
    // These are single-byte characters. Read in pairs as UTF-16 they form no line that starts with
    // CREATE, so there is nothing to run.
    ansi.write("CREATE TABLE ansi_one (a long)\r\nGO\r\n");
    ansi.close();
    MessageBoxScript again;
    again.answer(IDYES).answer(IDOK);
    frame->OnExeSqlScript();
    EXPECT_TRUE(again.texts().last().startsWith(QStringLiteral("执行完毕，脚本中没有可执行的语句")));
    EXPECT_FALSE(hasTable(QStringLiteral("ansi_one")));
}

// ---- account sets

TEST_F(CommandTest, AnotherAccountSetIsUpgradedAndLoggedInto)
{
    connectDefault();
    const QString upd = UpgradeScriptFolder();
    QDir().mkpath(upd);
    {
        QFile f(upd + QStringLiteral("/2.4.0.0_2.5.0.0"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteStringArchive({QStringLiteral("create table upgraded (a long)")}));
    }
    const QString other = dir.path() + QStringLiteral("/sets/公司二.db");
    makeDb(other, QStringLiteral("2.4.0.0"));
    frame->ProcDOCmd(DO_FREE);
    ASSERT_EQ(frame->ChildFrames().size(), 1);

    {
        MessageBoxScript boxes; // Cancel: nothing
        // An empty file name stands for Cancel; the open window stays, and any box would fail the
        // test.
        cmd->nextFile.clear();
        frame->OnOpenAccountSet();
        EXPECT_EQ(frame->ChildFrames().size(), 1);
    }
    calls.log.clear();
    // No answer is prepared, so the upgrade and the switch have to go through without a box.
    MessageBoxScript boxes;
    cmd->nextFile = other;
    frame->OnOpenAccountSet();
    // The user logs in again exactly once, because the previous login belonged to the other
    // account set.
    EXPECT_EQ(calls.log.count(QStringLiteral("login")), 1);
    // The windows showed data of the previous account set and are closed with the switch.
    EXPECT_TRUE(frame->ChildFrames().isEmpty());
    EXPECT_EQ(g_stDbEnv.strJetDbPath, other);
    EXPECT_TRUE(g_pDataAgent->GetDsnStr().contains(QStringLiteral("公司二.db")));
    // The table made by the upgrade script and the new version number together show that the
    // script ran on the chosen file and that its version was recorded.
    EXPECT_TRUE(hasTable(QStringLiteral("upgraded")));
    QString ver;
    ASSERT_EQ(GetDbVer(ver), 1);
    EXPECT_EQ(ver, QStringLiteral("2.5.0.0"));
}

TEST_F(CommandTest, AFileThatIsNoDatabaseLeavesTheUserOnThePreviousOne)
{
    connectDefault();
    const QString bad = dir.path() + QStringLiteral("/notes.db");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of "x" lack the header of an SQLite file, so the file exists but cannot be
        // read as a database.
        f.write(QByteArray(4096, 'x'));
    }
    // Tries to open the bad file and checks that nothing was lost: the user stays logged in with
    // the same id, no new login is asked for, and reading the version shows that the connection
    // works again.
    auto tryBad = [&] {
        calls.log.clear();
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        cmd->nextFile = bad;
        frame->OnOpenAccountSet();
        EXPECT_EQ(boxes.texts().last(),
                  QStringLiteral("无法打开账套“%1”，请确认该文件是有效的数据文件！").arg(bad));
        EXPECT_FALSE(calls.log.contains(QStringLiteral("login")));
        EXPECT_EQ(g_strCurrUserID, QStringLiteral("1"));
        QString ver;
        EXPECT_EQ(GetDbVer(ver), 1);
    };
    frame->ProcDOCmd(DO_FREE);
    tryBad();
    // A failed switch leaves the open window alone, unlike a successful one.
    EXPECT_EQ(frame->ChildFrames().size(), 1);
    EXPECT_TRUE(g_pDataAgent->GetDsnStr().contains(QStringLiteral("decoration.db")));

    // After a switch, the remembered account set is the one to go back to.
    const QString other = dir.path() + QStringLiteral("/second.db");
    makeDb(other, QStringLiteral("2.5.0.0"));
    {
        MessageBoxScript boxes;
        cmd->nextFile = other;
        frame->OnOpenAccountSet();
    }
    // The same attempt after a successful switch must return to second.db. Going back to the
    // default database would also pass the checks inside tryBad, so the connection string is
    // compared here.
    tryBad();
    EXPECT_TRUE(g_pDataAgent->GetDsnStr().contains(QStringLiteral("second.db")));

    // A database of something else opens but does not upgrade: back as well.
    const QString foreign = dir.path() + QStringLiteral("/foreign.db");
    {
        DbConnectParams p;
        p.path = foreign;
        p.create = true;
        auto c = DbConnection::open(p, nullptr);
        ASSERT_TRUE(c);
        // This is a valid SQLite file without the version table. It can be opened, so the failure
        // comes only at the upgrade, by which time the previous connection has been given up.
        ASSERT_TRUE(c->execute(QStringLiteral("create table photos (a long)"), nullptr));
    }
    // The successful switch closed the earlier window, so a new one is opened to see whether it
    // survives the failed attempt.
    frame->ProcDOCmd(DO_FREE);
    calls.log.clear();
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    cmd->nextFile = foreign;
    frame->OnOpenAccountSet();
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("升级数据库失败！"));
    EXPECT_FALSE(calls.log.contains(QStringLiteral("login")));
    EXPECT_TRUE(g_pDataAgent->GetDsnStr().contains(QStringLiteral("second.db")));
    // The remembered path has to go back along with the connection, or the two would name
    // different account sets.
    EXPECT_EQ(g_stDbEnv.strJetDbPath, other);
    EXPECT_EQ(frame->ChildFrames().size(), 1);
}

} // namespace

}  // namespace commands_test
