// A login starts the background short-message sender through the service table, and the frame's
// top bar then shows it running.
#include "core/shell/DlgLogin.h"
#include "core/shell/SOInfo.h"
#include "core/shell/TopBar.h"
#include "core/shell/TopBarHost.h"
#include "core/data/DataAgent.h"
#include "core/devices/SmsClient.h"
#include "core/devices/SmsSender.h"
#include "tests/common/HttpTestServer.h"
#include "tests/core/shell/frame_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace smslogin_test {
using namespace kpft;

namespace {

// Counts the sender's state messages that reach a window.
class MessageTap : public QObject
{
public:
    // Entries read as the message's offset from WM_USER and its wParam: offset 1008 with wParam 1
    // gives "1008(1)".
    QStringList seen;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (kp::win::FrameMessageEvent::is(e)) {
            auto *m = static_cast<kp::win::FrameMessageEvent *>(e);
            if (m->message() == WM_CHG_EQUIP_STATE || m->message() == WM_DIS_EQUIP_STATE)
                seen << QStringLiteral("%1(%2)").arg(m->message() - WM_USER).arg(m->wParam());
        }
        // False lets the message travel on to the top bar, which must still handle it for its page
        // to change.
        return false;
    }
};

class SmsLoginTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        const QString db = dir.filePath(QStringLiteral("decoration.db"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        // QFile::copy takes the source's permissions along, so a read-only template would give a
        // copy that the update below could not write to.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        agent = std::make_unique<CDataAgent>();
        ASSERT_EQ(agent->SetDbFile(db, 1), 1);
        // The global is a plain pointer to an agent this fixture owns; TearDown puts the former
        // one back before the agent is freed.
        savedAgent = g_pDataAgent;
        g_pDataAgent = agent.get();
        ASSERT_TRUE(gateway.start());
        // The gateway is started first and its own address is then written to the settings, so
        // that the account check reaches the test server.
        CKpConfig::SetConfigString(KP_InterMainPath(), QStringLiteral("main"), QStringLiteral("smsServer"), gateway.baseUrl());
        ASSERT_EQ(agent->Execute(QStringLiteral("update sysInfo set smsAcctId='acct01', smsPwd='%1'").arg(ProtectSmsPwd(QStringLiteral("pw1")))), 1);

        // The frame again, now with the program's top bar (no browser) and the sender's services.
        KP_InstallSmsServices();
        KP_Services().createTopBar = [](QWidget *f) -> QDockWidget * {
            auto *host = new CKpFrameTopBarHost(qobject_cast<CKpMainFrame *>(f));
            auto *bar = new CTopBar(host);
            // The host is created without an owner. Tying it to the bar's destroyed signal frees
            // it with the bar and keeps it alive through the bar's own destructor.
            QObject::connect(bar, &QObject::destroyed, [host] { delete host; });
            return bar;
        };
        delete frame.data();
        frame = new CKpMainFrame;
        frame->LoadFrame();
        app->SetMainWnd(frame);
        ASSERT_NE(frame->TopBar(), nullptr);
        frame->TopBar()->installEventFilter(&tap);
    }
    void TearDown() override
    {
        // Stop, join, then deliver the messages still queued while the frame exists; the agent is
        // restored and freed after that.
        StopSmsSenderAndWait();
        JoinSmsSenders();
        QCoreApplication::processEvents();
        g_pDataAgent = savedAgent;
        agent.reset();
        FrameTest::TearDown();
    }

    // A target ending in acctCheck.asp is answered with "0|100|5", any other with a bare "0".
    kp::test::HttpTestServer gateway{[](const kp::test::HttpTestServer::Request &r) {
        kp::test::HttpTestServer::Response res;
        res.body = r.target.endsWith("acctCheck.asp") ? "0|100|5" : "0";
        return res;
    }};
    MessageTap tap;
    std::unique_ptr<CDataAgent> agent;
    CDataAgent *savedAgent = nullptr;
};

} // namespace

TEST_F(SmsLoginTest, LoginStartsTheSenderAndTheTopBarShowsItRunning)
{
    auto *bar = qobject_cast<CTopBar *>(frame->TopBar());
    ASSERT_TRUE(bar);
    // Builds a fresh page per call and cuts 160 characters from the sender's element on, which
    // covers the style and image the checks look for.
    const auto img = [bar] {
        const QString page = bar->BuildPage(QDateTime::currentDateTime());
        const qsizetype at = page.indexOf(QLatin1String("id='SMSSenderState'"));
        return page.mid(at, 160);
    };
    EXPECT_TRUE(img().contains(QLatin1String("stopState.gif")));

    CDlgLogin::StartBgServices();
    QElapsedTimer t;
    t.start();
    // The state message arrives through the event loop, so events have to be processed while
    // waiting. The loop ends on "1008(1)" or after ten seconds, and the check below then reports a
    // timeout.
    while (!tap.seen.contains(QStringLiteral("1008(1)")) && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(tap.seen, QStringList({"1008(1)"}));
    EXPECT_EQ(IsSmsSenderStopped(), 0);
    const QString shown = img();
    EXPECT_TRUE(shown.contains(QLatin1String("runingState.gif"))) << qPrintable(shown);
    EXPECT_FALSE(shown.contains(QLatin1String("display:none")));
    EXPECT_EQ(gateway.requests().size(), 1);   // the account check

    // The exit's way: stop, wait for the stopped flag, join.
    StopSmsSenderAndWait();
    JoinSmsSenders();
    QCoreApplication::processEvents();
    EXPECT_EQ(tap.seen, QStringList({"1008(1)", "1008(0)"}));
    EXPECT_TRUE(img().contains(QLatin1String("stopState.gif")));
}

} // namespace smslogin_test
