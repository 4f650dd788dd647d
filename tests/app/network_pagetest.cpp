// The network edition in the real program: the service tables as the program installs them, the
// login dialog against the test login server, the database on the test PostgreSQL server, the
// heartbeat, a cut link with its silent re-login, the forced logout when the server refuses, the
// synchronisation notice and the logout at exit; and login-server replies that go wrong.
#include "core/views/SingleTableView.h"
#include "app/Catalogue.h"
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "core/shell/DlgLogin.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/KpDocTemplate.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/KpHookerServices.h"
#include "core/shell/LsConnection.h"
#include "core/shell/LsEnv.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/MD5Checksum.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/FrameMessage.h"
#include "tests/common/EventPump.h"
#include "tests/common/LsTestServer.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/PgServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using kp::test::LsTestServer;
using kp::test::MessageBoxScript;
using kp::test::PageView;
using kp::test::buildDir;
using kp::test::copyTree;

namespace {

const char *const kDb = "kp_net";


class NetworkEdition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PgServer &pg = PgServer::instance();
        if (!pg.available())
            GTEST_SKIP() << qPrintable(pg.error());
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(buildDir().isEmpty());
        cwd = QDir::currentPath();
        const QString app = dir.filePath(QStringLiteral("app"));
        for (const char *d : {"temp", "log", "config/sys/inter", "data", "help"})
            QDir(app).mkpath(QString::fromLatin1(d));
        const QString out = buildDir() + QStringLiteral("/appdata");
        copyTree(out + QStringLiteral("/interface"), app + QStringLiteral("/interface"));
        copyTree(out + QStringLiteral("/datadefine"), app + QStringLiteral("/datadefine"));
        kp::sys::AppPaths::setAppFolder(app);

        // The company's database on the server, made from the program's own script.
        ASSERT_EQ(pg.createDatabase(QString::fromLatin1(kDb)), QString());
        QFile script(out + QStringLiteral("/data/template/pgcreate.sql"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        DbError err;
        auto c = DbConnection::open(pg.params(QString::fromLatin1(kDb)), &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        ASSERT_TRUE(c->executeScript(QString::fromUtf8(script.readAll()), &err, true)) << qPrintable(err.message);
        ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser (userID,password,userName) values ('u9','%1','李四')")
                                   .arg(digest()),
                               &err, {}, true))
            << qPrintable(err.message);
        c.reset();

        // The login server hands out that database; the login configuration points at the server.
        ASSERT_TRUE(srv.start());
        accept();
        srv.setDbVer(QStringLiteral("2.5.0.0"));
        srv.setDsn(QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=%2;User Id=%3;Password=%4;")
                       .arg(pg.port())
                       .arg(QString::fromLatin1(kDb), pg.user(), pg.password()));
        _stConnCfg cfg;
        cfg.field[1] = QStringLiteral("127.0.0.1");
        cfg.field[2] = QStringLiteral("li");
        cfg.field[4] = srv.portText();
        ASSERT_EQ(CKpConfig::WriteConnCfg(app + QStringLiteral("/config/sys/inter/lsCnfg"), cfg), 1);

        // As the program's start-up: the service tables, then the application object, here in the
        // login-server run mode with the server database.
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
        _stProduct p = KP_GetProduct();
        p.runMode = 2;
        p.dbKind = 3;
        kpApp->SetProductAttr(&p);
        TheLsConnection().SetCallWaitLimit(3000);
    }

    void TearDown() override
    {
        if (!kpApp)
            return;
        if (QWidget *w = kpApp->GetMainWnd())
            delete w;
        kpApp->ExitInstance();
        kpApp.reset();
        TheLsConnection().SetCallWaitLimit(600000);
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        g_stDbEnv.sqlCfg = _stConnCfg();
        for (auto &va : g_arrViewAttr)
            va.granted = 0;
        KP_InstallSingleTableView();
        QDir::setCurrent(cwd);
        PgServer::instance().dropDatabase(QString::fromLatin1(kDb));
    }

    static QString digest() { return CMD5Checksum::DigestHexOfText(QStringLiteral("pw")); }
    // The server's user li (id u9); refuse > 0 refuses every login with that reason.
    void accept(int refuse = 0)
    {
        srv.addUser({QStringLiteral("li"), digest(), QStringLiteral("u9"), QStringLiteral("kpUser|2047|customer|2047"),
                     QString(), refuse});
    }

    static void typeAndOk(CDlgLogin *dlg, const QString &pwd = QStringLiteral("pw"))
    {
        dlg->UserEdit()->setText(QStringLiteral("li"));
        dlg->PwdEdit()->setText(pwd);
        dlg->OnOK();
    }

    // The splash ended at once; the start-up goes on to the login dialog.
    void startUp()
    {
        ASSERT_EQ(kpApp->InitInstance(), 1);
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        // a splash that ended while the frame made its bars leaves the rest to the message loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, kp::test::kPageIdleCapMs));
    }

    QString currentDatabase()
    {
        CKpRs rs;
        QString v;
        if (!rs.GetRs(QStringLiteral("select current_database()")) || rs.IsEOF())
            return QString();
        rs.GetFldVal(short(0), v);
        return v;
    }
    QStringList noticeKinds()
    {
        QStringList out;
        for (const LsTestServer::Request &r : srv.requests())
            if (r.method == QLatin1String("Notice"))
                out << r.args.value(1);
        return out;
    }

    QTemporaryDir dir;
    QString cwd;
    LsTestServer srv;
    std::unique_ptr<CKpApp> kpApp;
};

} // namespace

TEST_F(NetworkEdition, LoginHeartbeatReloginForcedLogoutAndExit)
{
    // login through the dialog
    kp::test::OnLoginDialog([](CDlgLogin *dlg) {
        EXPECT_EQ(dlg->UserEdit()->text(), QStringLiteral("li")); // from the login configuration
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
        EXPECT_TRUE(dlg->grab().save(buildDir() + QStringLiteral("/screenshots/login_network.png")));
        typeAndOk(dlg);
    });
    startUp();
    ASSERT_EQ(kpApp->InitResult(), 1);
    CMainFrame *f = kpApp->MainFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(g_strCurrUserID, QStringLiteral("u9"));
    EXPECT_EQ(g_strCurrUserName, QStringLiteral("李四"));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(srv.count(QStringLiteral("Login")), 1);
    EXPECT_EQ(TheLsConnection().IsLoggedIn(), 1);
    EXPECT_EQ(currentDatabase(), QString::fromLatin1(kDb)); // the database the server named
    EXPECT_NE(g_arrViewAttr[419].granted, 0u);                // rights from the server
    EXPECT_TRUE(f->grab().save(buildDir() + QStringLiteral("/screenshots/mainframe_network.png")));

    // the heartbeat: the link arms timer 1 on the frame, whose expiry sends the notice
    EXPECT_TRUE(kp::win::HasWindowTimer(f, kLsHeartbeatTimer));
    kp::win::SendFrameMessage(f, KP_WM_TIMER, kLsHeartbeatTimer, 0);
    EXPECT_EQ(noticeKinds(), QStringList{QStringLiteral("keepLive")});

    // the synchronisation command
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        f->OnSynData();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("已向服务器发送同步数据通知！")});
    }
    EXPECT_EQ(noticeKinds(), (QStringList{QStringLiteral("keepLive"), QStringLiteral("syn")}));

    // a view of the user
    KP_RegisterViewClass(QStringLiteral("CSingleTableView"), [](QWidget *p) { return new PageView(p); });
    g_arrViewAttr[43].granted |= 0x8;
    f->ProcDOCmd(43);
    ASSERT_EQ(f->ChildFrames().size(), 1);

    // the link is cut: the program logs in again without a word and keeps the user's views
    srv.dropLink();
    ASSERT_TRUE(pumpUntil([&] { return srv.count(QStringLiteral("Login")) == 2 && TheLsConnection().IsLoggedIn(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(srv.connections(), 2);
    EXPECT_EQ(g_strCurrUserID, QStringLiteral("u9"));
    EXPECT_EQ(f->ChildFrames().size(), 1);
    EXPECT_EQ(currentDatabase(), QString::fromLatin1(kDb));
    EXPECT_TRUE(kp::win::HasWindowTimer(f, kLsHeartbeatTimer));

    // cut again while the server refuses: three silent attempts, the message, every view closed
    // and the login dialog; the user logs in there again
    accept(3);
    bool dialogSeen = false;
    int viewsAtDialog = -1;
    QString userAtDialog = QStringLiteral("?");
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        kp::test::OnLoginDialog([&](CDlgLogin *dlg) {
            dialogSeen = true;
            viewsAtDialog = int(f->ChildFrames().size());
            userAtDialog = g_strCurrUserID;
            accept();
            typeAndOk(dlg);
        });
        srv.dropLink();
        ASSERT_TRUE(pumpUntil([&] { return dialogSeen && TheLsConnection().IsLoggedIn(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("与登录服务器之间的连接已断开，并且未能自动恢复连接！\n\n请稍后重新登录！")});
    }
    EXPECT_EQ(srv.count(QStringLiteral("Login")), 2 + 3 + 1);
    EXPECT_EQ(viewsAtDialog, 0);
    EXPECT_EQ(userAtDialog, QString());
    EXPECT_EQ(g_strCurrUserID, QStringLiteral("u9"));
    EXPECT_EQ(srv.count(QStringLiteral("Logout")), 0);

    // exit: the logout reaches the server
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        f->close();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("确定要退出系统吗？")});
    }
    EXPECT_EQ(srv.count(QStringLiteral("Logout")), 1);
    EXPECT_EQ(TheLsConnection().IsLoggedIn(), 0);
    EXPECT_EQ(kpApp->QuitRequested(), 1);
    EXPECT_TRUE(srv.waitClientGone(5000));
}

// Replies that go wrong leave the user at the login dialog with nothing loaded, each after its
// message and within the client's time-outs; a good reply then logs in.
// A workstation where nobody has logged in through the login server yet: the first use's hint of the
// initial manager, as the direct login shows it; the dialog's title is the caption it draws.
TEST_F(NetworkEdition, FirstLoginThroughTheServerHintsTheInitialManager)
{
    _stConnCfg cfg;
    cfg.field[1] = QStringLiteral("127.0.0.1");
    cfg.field[4] = srv.portText();
    ASSERT_EQ(CKpConfig::WriteConnCfg(dir.filePath(QStringLiteral("app/config/sys/inter/lsCnfg")), cfg), 1);
    QString hint, user, title;
    kp::test::OnLoginDialog([&](CDlgLogin *dlg) {
        hint = dlg->HintText().trimmed();
        user = dlg->UserEdit()->text();
        title = dlg->windowTitle();
        EXPECT_TRUE(dlg->grab().save(buildDir() + QStringLiteral("/screenshots/login_network_first.png")));
        typeAndOk(dlg);
    });
    startUp();
    EXPECT_EQ(hint, QStringLiteral("提示：初次使用请用系统管理员“%1”登录，初始密码为“%2”。").arg(CDlgLogin::InitMgrID(), CDlgLogin::InitMgrPassword()));
    EXPECT_EQ(user, CDlgLogin::InitMgrID());
    EXPECT_EQ(title, QStringLiteral("登录"));
    EXPECT_EQ(g_strCurrUserID, QStringLiteral("u9"));
}

TEST_F(NetworkEdition, BadRepliesKeepTheLoginDialog)
{
    struct Case
    {
        LsTestServer::Fault fault;
        bool badCred;
        const char16_t *text; // null: the message of the link's failure, whatever its words
    };
    const Case cases[] = {
        {LsTestServer::Fault::Garbage, false, u"服务器未返回正确的登录结果，登录失败！"},
        {LsTestServer::Fault::CutReply, false, nullptr},
        {LsTestServer::Fault::Silent, false, nullptr},
        {LsTestServer::Fault::None, true, u"登录过程已完成，但数据异常，登录失败！"},
    };
    QStringList texts;
    QStringList users;
    QList<int> loggedIn;
    QList<quint32> rights;
    int stillOpen = 0;
    kp::test::OnLoginDialog([&](CDlgLogin *dlg) {
        for (const Case &c : cases) {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            srv.setFault(QStringLiteral("Login"), c.fault);
            srv.setBadCred(c.badCred);
            QDeadlineTimer limit(20000);
            typeAndOk(dlg);
            EXPECT_FALSE(limit.hasExpired());
            srv.setBadCred(false);
            // a link the server closed is gone before the next attempt
            EXPECT_TRUE(pumpUntil([&] { return c.fault != LsTestServer::Fault::CutReply || !TheLsConnection().IsConnected(); },
                                  kp::test::kPageIdleCapMs)) << "the cut link stays";
            texts << (boxes.count() ? boxes.last().text : QString());
            if (c.text)
                EXPECT_EQ(boxes.last().text, QString::fromUtf16(c.text));
            users << g_strCurrUserID;
            loggedIn << TheLsConnection().IsLoggedIn();
            rights << g_arrViewAttr[419].granted;
            stillOpen += dlg->isVisible() ? 1 : 0;
        }
        typeAndOk(dlg);
    });
    startUp();
    ASSERT_EQ(texts.size(), 4);
    for (const QString &t : texts)
        EXPECT_FALSE(t.isEmpty());
    EXPECT_EQ(users, QStringList(4, QString()));
    EXPECT_EQ(loggedIn, QList<int>(4, 0));
    EXPECT_EQ(rights, QList<quint32>(4, 0u));
    EXPECT_EQ(stillOpen, 4);
    EXPECT_EQ(g_strCurrUserID, QStringLiteral("u9"));
    EXPECT_EQ(TheLsConnection().IsLoggedIn(), 1);
    ASSERT_NE(kpApp->MainFrame(), nullptr);
    EXPECT_TRUE(kpApp->MainFrame()->isVisible());
    // the program's own exit logs out
    kpApp->Exit(0);
    EXPECT_EQ(srv.count(QStringLiteral("Logout")), 1);
}
