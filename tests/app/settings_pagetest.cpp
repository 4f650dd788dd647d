// Feedback, the tip of the day and the desktop settings in the real main frame with the catalogue,
// on SQLite and PostgreSQL: feedback from the home picture's area to a loopback server, the desktop
// settings from the navigation bar's "桌面设置" with the my-desktop node following them, and the
// tip of the day with its links in the real browser engine.
#include "app/MainFrame.h"
#include "core/data/KpConfig.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/AdvStatic.h"
#include "core/lists/LeftNavBar.h"
#include "core/maint/DlgDayTips.h"
#include "core/maint/DlgFeedback.h"
#include "core/maint/DlgPsnlCfg.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "kpCtrl/AdvComboBox.h"
#include "platform/sys/Gbk.h"
#include "platform/win/Process.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/ModalDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

namespace settings_pagetest {

using kp::test::HttpTestServer;
using kp::test::MessageBoxScript;
using kp::test::onModal;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// Drives three dialogs through the real main frame and checks what each leaves behind: the form
// posted to a test server, the rows and settings saved for the desktop, and the help file a tip's
// link opens. The dialogs are modal, so each test hands over code that acts inside the dialog
// while the call that opened it is still running. The fixture sets module permissions and window
// settings that are global to the process, and resets them afterwards. Each test runs once per
// database engine.
constexpr quint32 DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5, DO_CUSTOMER = 43;

class SettingsPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"settingspage"_s, {u"delete from mydesktop"_s, u"delete from staff"_s, u"delete from customer"_s},
                   {DO_STAFF, DO_STAFF_EDU, DO_STAFF_JOB, DO_CUSTOMER});
        // A skip or fatal failure inside SetUpFrame returns only from that helper, so it has to be
        // tested here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Permits the module of each granted object; a negative index means the object has no
        // module and must not be used on the array.
        for (quint32 d : grantedDOs)
            if (int m = KP_GetDOModule(d); m >= 0)
                KP_GetModuleArray()[m].permitted = 1;
        // Starts at 1 so that the desktop test can tell that saving really changed it to 0.
        g_nWinForMod = 1;
        g_nExpandWhenOpenMod = 1;
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped early, so it clears the whole array without relying on what
        // was permitted.
        for (quint32 m = 0; m < KP_GetModuleCount(); ++m)
            KP_GetModuleArray()[m].permitted = 0;
        g_nWinForMod = 1;
        g_nExpandWhenOpenMod = 1;
        // The tip test's opener refers to a local of its test body, which is gone by now; it must
        // not stay installed for the next test.
        kp::win::SetUrlOpener(nullptr);
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return programFrameWithBars(); }
    // The cast is unchecked and relies on makeFrame having built a CMainFrame.
    CMainFrame *mainFrame() const { return static_cast<CMainFrame *>(frame); }
    // The bar's page loaded as the login loads it.
    CLeftNavBar *navBar() { return loadNavBar(); }
    // The captions under the my-desktop node, in order.
    static QStringList desktopNodes(CLeftNavBar *bar)
    {
        // Gives one "id=caption" string per second-level link, joined by '|' and split again here:
        // "a=X|b=Y" becomes two entries. A caption containing '|' would break this. With no links
        // the list is empty.
        return barJs(bar, u"(function(){var l=document.getElementById('-1Ctnt').getElementsByTagName('a'),o=[];"
                          "for(var i=0;i<l.length;i++)if(l[i].getAttribute('KPNodeLevel')=='2')"
                          "o.push(l[i].id+'='+l[i].innerText.trim());return o.join('|');})()"_s)
            .split(u'|', Qt::SkipEmptyParts);
    }
    // Clears the old selection first, so the button clicked next acts on this text alone. If no
    // row matches, nothing is selected and no failure is raised here.
    static void selectItem(QListWidget *lb, const QString &text)
    {
        lb->clearSelection();
        for (int i = 0; i < lb->count(); ++i)
            if (lb->item(i)->text() == text) {
                lb->setCurrentRow(i);
                lb->item(i)->setSelected(true);
            }
    }
    // Clicks the middle of the first area carrying the command: an area from 100 to 200 is hit at
    // 150, then converted to viewport coordinates.
    void clickArea(int cmd)
    {
        CKpMainClientArea *client = mainFrame()->GetClientWnd();
        for (const _stHtArea &a : client->HtAreas())
            if (a.cmdId == cmd) {
                QTest::mouseClick(client->viewport(), Qt::LeftButton, {},
                                  client->ToViewport(QPoint((a.left + a.right) / 2, (a.top + a.bottom) / 2)));
                return;
            }
        ADD_FAILURE() << "no area " << cmd;
    }
};

TEST_P(SettingsPage, FeedbackFromTheHomePicture)
{
    HttpTestServer server([](const HttpTestServer::Request &) { return HttpTestServer::Response(); });
    ASSERT_TRUE(server.start());
    ASSERT_EQ(CKpConfig::SetConfigString(KP_FeedbackIniPath(), u"main"_s, u"server"_s, server.baseUrl().mid(7)), 1);
    ASSERT_EQ(CKpConfig::SetConfigString(KP_FeedbackIniPath(), u"main"_s, u"url"_s, u"/feedback/recv.asp"_s), 1);
    // Each field is named by its first letter, giving t, u and c; that is why the posted form
    // below reads "&u=" and "&c=".
    for (const char *k : {"titleFld", "userFld", "contentFld"})
        ASSERT_EQ(CKpConfig::SetConfigString(KP_FeedbackIniPath(), u"main"_s, QString::fromLatin1(k), QString::fromLatin1(k).left(1)), 1);
    // The '|' separates name from value, and the pair arrives at the end of the form as "&src=kp".
    ASSERT_EQ(CKpConfig::SetConfigString(KP_FeedbackIniPath(), u"main"_s, u"otherFld"_s, u"src|kp"_s), 1);
    mainFrame()->OnChgMod(-1);
    SettlePage();
    const bool ran = onModal<CDlgFeedback>([&] { clickArea(ID_FEEDBACK); }, [&](CDlgFeedback *d) {
        {
            // The answer is queued before the submit because the message box blocks until it is
            // answered. Each submit has its own script, so texts() holds that submit's boxes
            // alone.
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            d->Static(CDlgFeedback::IDC_SUBMIT)->command(CDlgFeedback::IDC_SUBMIT);
            EXPECT_EQ(boxes.texts(), QStringList{u"请填写反馈内容"_s});
        }
        // The empty text was refused before anything was sent, so the single request counted at
        // the end belongs to the second submit.
        EXPECT_TRUE(server.requests().isEmpty());
        d->TextEdit()->setPlainText(u"材料单打印时希望能加上页码。"_s);
        d->ContactEdit()->setText(u"王工 13900000000"_s);
        EXPECT_TRUE(SaveScreenshot(d, shot(u"settings_feedback"_s)));
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            d->Static(CDlgFeedback::IDC_SUBMIT)->command(CDlgFeedback::IDC_SUBMIT);
            EXPECT_EQ(boxes.texts(), QStringList{u"提交成功！\n\n谢谢您的宝贵意见，我们将在最短的时间内做出处理。"_s});
        }
        d->Static(CDlgFeedback::IDC_CANCEL)->command(CDlgFeedback::IDC_CANCEL);
    });
    ASSERT_TRUE(ran);
    ASSERT_EQ(server.requests().size(), 1);
    // Percent decoding comes first because it restores the raw GBK bytes; a Chinese character
    // takes two of them, so they can be converted to text only once they are together again.
    const QString form = kp::sys::fromGbk(QByteArray::fromPercentEncoding(server.requests().last().body));
    // the company name of the system information before the text
    EXPECT_TRUE(form.endsWith(u"_单机&u=王工 13900000000&c=我的装饰公司\r\n材料单打印时希望能加上页码。&src=kp"_s)
                || form.endsWith(u"_网络&u=王工 13900000000&c=我的装饰公司\r\n材料单打印时希望能加上页码。&src=kp"_s))
        << qPrintable(form);
}

TEST_P(SettingsPage, DesktopSettingsFillTheMyDesktopNode)
{
    CLeftNavBar *bar = navBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(barJs(bar, u"!!document.getElementById('-1_psnlCfg')"_s) == u"true"_s);
    const QString staff = g_arrViewAttr[DO_STAFF].caption, customer = g_arrViewAttr[DO_CUSTOMER].caption;
    const bool ran = onModal<CDlgPsnlCfg>([&] { barJs(bar, u"document.getElementById('-1_psnlCfg').click()"_s); },
                                          [&](CDlgPsnlCfg *d) {
        // staff from its module, then the customers from theirs; the customers moved first
        for (quint32 doid : {DO_STAFF, DO_CUSTOMER}) {
            const int m = KP_GetDOModule(doid);
            // Finds the module by its number stored as item data, so the order of the entries in
            // the box does not matter.
            d->Modules()->setCurrentIndex(d->Modules()->findData(m));
            selectItem(d->Objects(), g_arrViewAttr[doid].caption);
            d->Button(CDlgPsnlCfg::IDC_ADD)->click();
        }
        // The list now reads staff, customer; one step up makes it customer, staff, the order
        // checked in the database and in the bar.
        selectItem(d->Desktop(), customer);
        d->Button(CDlgPsnlCfg::IDC_UP)->click();
        d->Radio(CDlgPsnlCfg::IDC_ONE_WINDOW)->setChecked(true);
        EXPECT_TRUE(SaveScreenshot(d, shot(u"settings_desktop"_s)));
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        d->Button(CDlgPsnlCfg::IDC_SAVE)->click();
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
        d->Button(CDlgPsnlCfg::IDC_QUIT)->click();
    });
    ASSERT_TRUE(ran);
    // Positions are stored from 0, and each row comes back with its columns joined by '|'.
    EXPECT_EQ(table(u"select doName, disOrder from mydesktop where userId='admin' order by disOrder"_s),
              (QStringList{u"customer|0"_s, u"staff|1"_s}));
    EXPECT_EQ(g_nWinForMod, 0);
    // The default of -1 tells a missing entry from a saved 0.
    EXPECT_EQ(CKpConfig::GetConfigInt(KP_InterMainPath(), u"main"_s, u"winForMod"_s, -1), 0);
    // the node lists them in that order, before its own entries
    SettlePage();
    const QStringList nodes = desktopNodes(bar);
    // The two added objects plus at least one entry of the node's own.
    ASSERT_GE(nodes.size(), 3) << qPrintable(nodes.join(u'|'));
    // Including the '=' compares the whole caption, not just its ending.
    EXPECT_TRUE(nodes[0].endsWith(u'=' + customer)) << qPrintable(nodes.join(u'|'));
    EXPECT_TRUE(nodes[1].endsWith(u'=' + staff)) << qPrintable(nodes.join(u'|'));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"settings_mydesktop"_s)));
    // the staff node opens the staff view; a second click activates that window (winForMod 0)
    const QString staffNode = nodes[1].section(u'=', 0, 0);
    // The id is the part before the '='. The view opens through the event loop, hence the wait
    // that follows.
    barJs(bar, u"document.getElementById('%1').click()"_s.arg(staffNode));
    ASSERT_TRUE(pumpUntil([&] { return frame->ActiveChildFrame() != nullptr; }, kp::test::kPageIdleCapMs));
    auto *v = qobject_cast<CCtrlAndWBView *>(frame->ActiveChildFrame()->GetView());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, DO_STAFF);
    EXPECT_TRUE(waitInput(v, "staffName"));
    const QString customerNode = nodes[0].section(u'=', 0, 0);
    barJs(bar, u"document.getElementById('%1').click()"_s.arg(customerNode));
    ASSERT_TRUE(pumpUntil([&] { return frame->ChildFrames().size() == 2; }, kp::test::kPageIdleCapMs));
    SettlePage();
    barJs(bar, u"document.getElementById('%1').click()"_s.arg(staffNode));
    // The active frame may be null while windows change, so it is tested before its view is asked
    // for.
    EXPECT_TRUE(pumpUntil([&] {
        auto *a = frame->ActiveChildFrame() ? KP_DOViewOf(frame->ActiveChildFrame()->GetView()) : nullptr;
        return a && a->m_nDOID == DO_STAFF;
    }, kp::test::kPageIdleCapMs));
    // Settling first gives a wrongly opened third window time to appear before the count is taken.
    SettlePage();
    EXPECT_EQ(frame->ChildFrames().size(), 2);
}

TEST_P(SettingsPage, TipOfTheDayWithItsLinks)
{
    QStringList opened;
    // Records the file instead of launching a program, and returns true to report the link as
    // opened.
    kp::win::SetUrlOpener([&](const QUrl &u) {
        opened << u.toLocalFile();
        return true;
    });
    QDir(app.path()).mkpath(u"help"_s);
    // Opening for writing creates an empty file, so the guide link has a topic to point at.
    for (int topic : {10013})
        QFile(app.path() + u"/help/%1.html"_s.arg(topic)).open(QIODevice::WriteOnly);
    // Stored index 0 makes the dialog start on tip 1, as checked below.
    ASSERT_EQ(CKpConfig::SetConfigInt(KP_DayTipsIniPath(), u"main"_s, u"currTipIdx"_s, 0), 1);
    bool fedBack = false;
    // acts once the dialog's start has made its browser and written the first tip
    bool ran = false;
    // OnDayTips does not return while the dialog is open, so the test acts from a timer that fires
    // inside the dialog's own event loop.
    QTimer poll;
    poll.setInterval(50);
    auto act = [&](CDlgDayTips *d) {
        ASSERT_TRUE(d->IsConnected());
        ASSERT_TRUE(d->Browser());
        kp::html::WebDocument *doc = d->Browser()->document();
        EXPECT_TRUE(pumpUntil([&] { return doc->evaluate(u"!!document.getElementById('kpTipGuide')"_s).toBool(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(d->CurrentTip(), 1);
        EXPECT_TRUE(SaveScreenshot(d, shot(u"settings_daytips"_s)));
        // the tip's guide link: its help topic, the page stays
        doc->evaluate(u"document.getElementById('kpTipGuide').click()"_s);
        EXPECT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(opened, QStringList{app.path() + u"/help/10013.html"_s});
        SettlePage();
        // The link is still there, so the click opened the topic without replacing the tip's page.
        EXPECT_TRUE(doc->evaluate(u"!!document.getElementById('kpTipGuide')"_s).toBool());
        // the next tip
        d->Static(CDlgDayTips::IDC_NEXT)->command(CDlgDayTips::IDC_NEXT);
        // Checks that the tip moved on, not by how many.
        EXPECT_GT(d->CurrentTip(), 1);
        // the feedback link hides the tip, shows the feedback dialog, then the tip again
        fedBack = onModal<CDlgFeedback>([&] { d->Static(CDlgDayTips::IDC_FEEDBACK)->command(CDlgDayTips::IDC_FEEDBACK); },
                                        [&](CDlgFeedback *f) {
                                            EXPECT_FALSE(d->isVisible());
                                            f->Static(CDlgFeedback::IDC_CLOSE)->command(CDlgFeedback::IDC_CLOSE);
                                        });
        // Waits for the tip to come back before closing it; the close is what lets OnDayTips
        // return.
        EXPECT_TRUE(pumpUntil([&] { return d->isVisible(); }, kp::test::kPageIdleCapMs));
        d->Static(CDlgDayTips::IDC_CLOSE)->command(CDlgDayTips::IDC_CLOSE);
    };
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // the dialog's browser window can stand above it as the application's modal window
        CDlgDayTips *d = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<CDlgDayTips *>(w); t && t->isVisible())
                d = t;
        if (d && !ran && waited.elapsed() > 30000) {
            d->reject();   // never ready: the test fails instead of waiting on
            return;
        }
        if (ran || !d || !d->isVisible() || !d->IsReady())
            return;
        // Set before act runs, because act itself pumps events and another tick would otherwise
        // start it a second time.
        ran = true;
        poll.stop();
        act(d);
    });
    // Has to start before OnDayTips, which blocks until the dialog closes.
    poll.start();
    frame->OnDayTips();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(fedBack);
}

// Runs every test of the fixture on both engines and puts the engine's name in the test name, so a
// failure shows which one it came from.
INSTANTIATE_TEST_SUITE_P(Engines, SettingsPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace settings_pagetest
