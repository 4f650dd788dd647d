// The frame's answers to the top bar and the commands of its links, without a browser.
#include "core/shell/TopBarHost.h"
#include "core/base/SysInfo.h"
#include "tests/core/shell/frame_fixture.h"

#include <QTest>

// Own namespace: the fixture's names stay out of the other files of this program.
namespace topbarhost_test {
using namespace kpft;
using kp::test::MessageBoxScript;

namespace {

class TopBarHostTest : public FrameTest
{
protected:
    void TearDown() override
    {
        g_bDBHosted = 0;
        g_strCorpName.clear();
        FrameTest::TearDown();
    }
};

} // namespace

TEST_F(TopBarHostTest, AnswersFromTheSystemAndTheDeviceServices)
{
    CKpFrameTopBarHost host(frame);
    g_strCorpName = QStringLiteral("蓝湾装饰");
    g_bDBHosted = 1;
    EXPECT_EQ(host.GetCompanyName(), QStringLiteral("蓝湾装饰"));
    EXPECT_EQ(host.IsHostedAccount(), 1);
    // Without a sender or reader the bar shows them stopped and unusable.
    EXPECT_EQ(host.IsSmsSenderStopped(), 1);
    EXPECT_EQ(host.StartScReader(), 0);
    EXPECT_EQ(host.LoadScKeyAndStart(), 0);

    KpCoreServices &s = KP_Services();
    int running = 1;
    QWidget *senderBar = reinterpret_cast<QWidget *>(1);
    s.smsSenderStopped = [&] { return running ? 0 : 1; };
    s.stopSmsSender = [&] { running = 0; };
    s.startSmsSender = [&](QWidget *bar) { running = 1; senderBar = bar; };
    s.startScReader = [&](int forMain) { calls.log << QStringLiteral("reader %1").arg(forMain); return 1; };
    s.loadScKeyAndStart = [] { return 1; };
    EXPECT_EQ(host.IsSmsSenderStopped(), 0);
    host.StopSmsSender();
    EXPECT_EQ(host.IsSmsSenderStopped(), 1);
    host.StartSmsSender();
    EXPECT_EQ(running, 1);
    EXPECT_EQ(senderBar, frame->TopBar());   // no bar in this frame: null
    EXPECT_EQ(host.StartScReader(), 1);
    EXPECT_EQ(host.LoadScKeyAndStart(), 1);
    EXPECT_TRUE(calls.log.contains(QStringLiteral("reader 1")));
}

TEST_F(TopBarHostTest, LinksRunTheFrameCommands)
{
    login();
    CKpFrameTopBarHost host(frame);
    KpCoreServices &s = KP_Services();
    QStringList nav;
    s.navBarScript = [&](QWidget *f, const QString &fn) { nav << fn; EXPECT_EQ(f, frame.data()); };
    s.navBarToggle = [&](QWidget *) { nav << QStringLiteral("toggle"); };
    s.dataBackup = [&](QWidget *) { calls.log << QStringLiteral("backup"); };

    host.RunFrameCommand(QStringLiteral("setModShow"));
    host.RunFrameCommand(QStringLiteral("collapseAll"));
    host.RunFrameCommand(QStringLiteral("toggle"));
    EXPECT_EQ(nav, QStringList({"OnSetModShow", "OnCollapseAll", "toggle"}));

    // The user object opens with its right; closing all windows closes it again.
    grant(DO_USER, 1);
    host.RunFrameCommand(QStringLiteral("kpUser"));
    ASSERT_EQ(frame->ChildFrames().size(), 1);
    host.RunFrameCommand(QStringLiteral("closeAllwin"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->ChildFrames().isEmpty());

    // The backup keeps the frame's own rules: refused for a hosted account, else its dialog.
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        g_bDBHosted = 1;
        host.RunFrameCommand(QStringLiteral("dataBackup"));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("您现在使用的是软件托管服务，无需备份。")});
    }
    g_bDBHosted = 0;
    grant(DO_BACKUP, 1);
    host.RunFrameCommand(QStringLiteral("dataBackup"));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("backup")));

    // The about box and the exit arrive after the bar's navigation has ended.
    host.RunFrameCommand(QStringLiteral("aboutSW"));
    EXPECT_TRUE(app->commands.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(app->commands, QList<unsigned>{ID_APP_ABOUT});
    MessageBoxScript boxes;
    boxes.answer(IDCANCEL);
    host.RunFrameCommand(QStringLiteral("exit"));
    EXPECT_EQ(boxes.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("确定要退出系统吗？")});
}

}  // namespace topbarhost_test
