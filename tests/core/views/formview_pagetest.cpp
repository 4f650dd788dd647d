// The form view base in the real browser engine, in an MDI child of the main frame: page commands by
// script and by links, the script boxes, the two layouts, F1 and Enter, screenshots of both modes.
#include "core/shell/KpMainFrame.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/CtrlAndWBView.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/Process.h"
#include "tests/common/PageTest.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;
using kp::test::PageEnv;

namespace {

QString img(const char *name)
{
    return QDir::toNativeSeparators(PageEnv::appFolder()) + QStringLiteral("\\interface\\image\\") + QString::fromLatin1(name);
}

// Offers the ways by which the tests drive the view: a link with a command in its address, a link
// that calls window.navigate and returns false so that its # is not followed, and script functions
// for the boxes. CallCtrlEventMethod stores its arguments in the hidden field seen, where a test
// can read which control event was raised.
QString inputPage()
{
    return QStringLiteral(
               "<html><head><style>body{font:12px sans-serif;margin:8px;background:#f4f7fb}"
               "td{padding:3px 6px}.btn{margin-right:14px;text-decoration:none;color:#124}</style>"
               "<script>function warn(t){alert(t);} function ask(t){return confirm(t)?'yes':'no';}"
               "function CallCtrlEventMethod(n,e){document.getElementById('seen').value=n+':'+e;}</script></head><body>"
               "<form name='frmMain'><input type=hidden name='currMode' value='input'>"
               "<input type=hidden name='popFlag' value='0'><input type=hidden id='seen' value=''>"
               "<table><tr><td>客户编号</td><td><input name='custId' value='C001'></td>"
               "<td>客户名称</td><td><input name='custName' value='蓝湾装饰'></td></tr></table>"
               "<p><a class='btn' id='lnkSave' href='about:blanksave?1'><img src='%1'> 保存</a>"
               "<a class='btn' id='lnkQuery' href='#' onclick=\"window.navigate('about:blankquery?1;3');return false;\">"
               "<img src='%2'> 查询</a><a class='btn' id='lnkExit' href='about:blankexit'><img src='%3'> 退出</a></p>"
               "</form></body></html>")
        .arg(img("save.gif"), img("getFKInfo.gif"), img("exit.gif"));
}

QString listStrip()
{
    return QStringLiteral(
               "<html><head><style>body{font:12px sans-serif;margin:6px;background:#e8eef6}"
               ".btn{margin-right:14px;text-decoration:none;color:#124}</style></head><body>"
               "<input type=hidden name='currMode' value='query'><input type=hidden name='popFlag' value='0'>"
               "<div>查询条件：全部记录</div><p><a class='btn' href='about:blankmodify'><img src='%1'> 修改</a>"
               "<a class='btn' href='about:blankdelete'><img src='%2'> 删除</a>"
               "<a class='btn' href='about:blankbacktoinput'><img src='%3'> 返回</a></p></body></html>")
        .arg(img("modify.gif"), img("delete.gif"), img("back.gif"));
}

// A form view with a small command list: "save" (action), "query" and "modify" (gates).
class PageView : public CCtrlAndWBView
{
public:
    PageView()
    {
        using K = KpPageCommand;
        // rec logs the command and returns 1, which as a gate lets the navigation go on and as an
        // action leaves the page where it is. The log in ran holds the command without the
        // about:blank in front, for example save?1.
        auto rec = [this](CCtrlAndWBView *, kp::html::HtmlDocument *, const QString &c) {
            ran << c;
            return 1;
        };
        cmds = {{QStringLiteral("save"), K::Action, rec},
                {QStringLiteral("query"), K::Gate, rec},
                {QStringLiteral("modify"), K::Gate, [this](CCtrlAndWBView *, kp::html::HtmlDocument *, const QString &c) {
                     // Logged before the selection is tested, so an entry in ran shows that the
                     // command arrived, not that it was accepted. With no row selected the gate
                     // returns 0.
                     ran << c;
                     return GetList()->GetSelectedItem() >= 0 ? 1 : 0;
                 }},
                {QStringLiteral("reqPop"), K::Action, [](CCtrlAndWBView *v, kp::html::HtmlDocument *d, const QString &c) {
                     CPubViewInfo::OnReqPop(v, d, c);
                     return 1;
                 }}};
    }
    const KpPageCommandList &PageCommands() const override { return cmds; }
    // Runs after a navigation that was let through and writes the page for it: query gives the
    // list layout, while modify and anything else, about:blank included, give the form layout. The
    // address is recorded first, so a wait on completed ends in the same pass in which the page is
    // written.
    void OnNavigateComplete2(const QString &url) override
    {
        completed << url;
        QString c;
        KP_GetPageCommand(url, c);
        if (c.startsWith(QLatin1String("query"))) {
            m_nCurrMode = KP_PM_QUERY;
            CAdvListCtrl *list = GetList();
            // The list outlives the mode changes, so columns and rows are set up on the first
            // query; without the test each later visit would add both rows again.
            if (list->GetColumnCount() == 0) {
                _st_AdvLCColsInfo cols[3];
                const char *titles[] = {"客户编号", "客户名称", "联系电话"};
                for (int i = 0; i < 3; ++i) {
                    cols[i].width = i == 1 ? 220 : 120;
                    cols[i].dataKind = 1;
                    cols[i].align = QStringLiteral("left");
                    cols[i].name = QStringLiteral("c%1").arg(i);
                    cols[i].title = QString::fromUtf8(titles[i]);
                }
                list->Init(cols, 3, 0);
                list->AddRow({QStringLiteral("1"), QStringLiteral("C001"), QStringLiteral("蓝湾装饰"), QStringLiteral("0571-8800001")}, "C001");
                list->AddRow({QStringLiteral("2"), QStringLiteral("C002"), QStringLiteral("海天建设"), QStringLiteral("0571-8800002")}, "C002");
            }
            SetLayoutMode(1);
            WriteDocument(listStrip());
        } else {
            m_nCurrMode = c.startsWith(QLatin1String("modify")) ? KP_PM_MODIFY : KP_PM_INPUT;
            SetLayoutMode(0);
            WriteDocument(inputPage());
        }
    }
    kp::html::WebDocument *web() const { return GetBrowser()->document(); }

    KpPageCommandList cmds;
    QStringList ran, completed;
};

// One frame and one view serve the whole suite, so state carries over from test to test. SetUp
// brings the mode and the logs back, while a test that changes something else, such as the frame
// size or the address opener, has to restore it itself.
class FormViewPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_GT(PageEnv::addBuiltImages(), 10);
        g_strAppPath = PageEnv::appFolder();
        kp::sys::AppPaths::setAppFolder(PageEnv::appFolder());
        s_frame = new CKpMainFrame;
        s_frame->resize(900, 640);
        s_frame->OnChangeLook(0);   // tabbed children, as the program shows them
        s_frame->show();
        auto *child = new CKpChildFrame(nullptr);
        s_view = new PageView;
        s_view->m_nDOID = 43;
        ASSERT_EQ(s_view->Create(), 1);
        child->SetView(s_view);
        s_frame->GetClientWnd()->addSubWindow(child);
        child->setWindowTitle(QStringLiteral("客户信息"));
        child->showMaximized();
        s_view->OnInitialUpdate();
        ASSERT_TRUE(QTest::qWaitFor([] { return !s_view->completed.isEmpty(); }, kp::test::kPageIdleCapMs));
    }
    static void TearDownTestSuite()
    {
        // s_view is just set to null because the view was given to a child window inside this
        // frame and goes with it.
        delete s_frame;
        s_frame = nullptr;
        s_view = nullptr;
    }
    void SetUp() override
    {
        // Both logs are emptied before the reset, so that waitCompleted(1) waits for the new
        // navigation. After a reset completed starts with one entry, so counts are best taken from
        // the current size, as goToList does.
        s_view->ran.clear();
        s_view->completed.clear();
        if (s_view->m_nCurrMode != KP_PM_INPUT) {
            s_view->NavigateTo(QStringLiteral("about:blank"));
            ASSERT_TRUE(waitCompleted(1));
        }
        // Cleared last, so TearDown judges errors of the test itself.
        s_view->web()->clearScriptErrors();
    }
    void TearDown() override
    {
        EXPECT_TRUE(s_view->web()->scriptErrors().isEmpty()) << s_view->web()->scriptErrors().join('\n').toStdString();
    }
    static bool waitCompleted(int n) { return QTest::qWaitFor([n] { return s_view->completed.size() >= n; }, kp::test::kPageIdleCapMs); }
    static void click(const char *id)
    {
        s_view->web()->evaluate(QStringLiteral("document.getElementById('%1').click()").arg(QString::fromLatin1(id)));
    }
    // The web view passes its focus to an inner widget that takes the keys, so keys are sent there
    // when it exists.
    static QWidget *keyTarget()
    {
        QWebEngineView *v = s_view->web()->view();
        return v->focusProxy() ? v->focusProxy() : v;
    }
    // A failed ASSERT in here ends this helper alone; the calling test goes on.
    static void goToList()
    {
        const int n = int(s_view->completed.size());
        click("lnkQuery");
        ASSERT_TRUE(waitCompleted(n + 1));
        ASSERT_EQ(s_view->m_nCurrMode, KP_PM_QUERY);
    }

    static CKpMainFrame *s_frame;
    static PageView *s_view;
};

CKpMainFrame *FormViewPage::s_frame = nullptr;
PageView *FormViewPage::s_view = nullptr;

TEST_F(FormViewPage, CommandsByLinksAndScriptInAnMdiChild)
{
    EXPECT_EQ(s_view->m_nCurrMode, KP_PM_INPUT);
    EXPECT_EQ(s_view->windowTitle(), QString());   // no catalogue here: no caption
    // A link's action command is cancelled: the page stays.
    click("lnkSave");
    // The link is followed after click() has returned, hence the wait. Settling then gives a
    // navigation time to finish, so an empty completed list shows that the action stopped it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !s_view->ran.isEmpty(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(s_view->ran, QStringList{"save?1"});
    kp::test::SettlePage();
    EXPECT_TRUE(s_view->completed.isEmpty());
    EXPECT_EQ(GetHtmlElemAttr("custName", s_view->web(), "value"), QStringLiteral("蓝湾装饰"));
    // window.navigate with a gate that accepts: the list mode's page is built.
    goToList();
    EXPECT_EQ(s_view->ran.last(), "query?1;3");
    EXPECT_EQ(s_view->completed.last(), "about:blankquery?1;3");
    EXPECT_EQ(GetHtmlElemAttr("currMode", s_view->web(), "value"), "query");
    // A command the view does not know passes and completes.
    s_view->web()->evaluate("window.navigate('about:blankbacktoinput')");
    ASSERT_TRUE(waitCompleted(2));
    EXPECT_EQ(GetHtmlElemAttr("currMode", s_view->web(), "value"), "input");
    // A pop-up request marks the page and raises the control's mouse-over.
    s_view->web()->evaluate("window.navigate('about:blankreqPop?custName')");
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHtmlElemAttr("popFlag", s_view->web(), "value") == "1"; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(GetHtmlElemAttr("seen", s_view->web(), "value"), "custName:onmouseover");
    s_view->OnActivateView(true);
    EXPECT_EQ(GetHtmlElemAttr("popFlag", s_view->web(), "value"), "0");
}

TEST_F(FormViewPage, ScriptBoxesCarryTheInformationIcon)
{
    MessageBoxScript boxes;
    // The replies are used in order: OK for the alert, Cancel for the confirm, which makes ask
    // return no.
    boxes.answer(IDOK).answer(IDCANCEL);
    s_view->web()->callScript("warn", {QStringLiteral("请注意！")});
    QVariant r;
    s_view->web()->callScript("ask", {QStringLiteral("确定吗？")}, &r);
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.shown().at(0).text, QStringLiteral("请注意！"));
    EXPECT_EQ(boxes.shown().at(0).type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(boxes.shown().at(1).type, MB_OKCANCEL | MB_ICONINFORMATION);
    EXPECT_EQ(r.toString(), "no");
    // A page outside the form views keeps the exclamation icon.
    MessageBoxScript other;
    other.answer(IDOK);
    PageEnv::page()->evaluate("alert('x')");
    ASSERT_EQ(other.count(), 1);
    // The type also holds the button bits, so it is masked to the icon. MB_ICONWARNING and
    // MB_ICONEXCLAMATION are the same value.
    EXPECT_EQ(other.last().type & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(FormViewPage, LayoutsFollowTheModeAndResize)
{
    EXPECT_FALSE(s_view->GetList()->isVisible());
    EXPECT_EQ(s_view->GetBrowser()->geometry(), s_view->rect());
    EXPECT_EQ(s_view->GetList()->GetRowHeight(), 18u);
    EXPECT_TRUE(kp::test::SaveScreenshot(s_frame, QStringLiteral("formview_page")));
    goToList();
    // Works out both rectangles from the current view size, so it holds after each resize.
    // QRect::bottom() is top + height - 1: in a view 600 high it is 599, the strip starts at 599 -
    // 83 = 516 and the list, 600 - 84 = 516 high, ends right above it. The list reaches one pixel
    // past the view on either side.
    auto check = [] {
        const QRect c = s_view->rect();
        EXPECT_TRUE(s_view->GetList()->isVisible());
        EXPECT_EQ(s_view->GetList()->geometry(), QRect(c.left() - 1, c.top(), c.width() + 2, c.height() - 84));
        EXPECT_EQ(s_view->GetBrowser()->geometry(), QRect(c.left(), c.bottom() - 83, c.width(), 84));
    };
    check();
    s_frame->resize(1000, 700);
    kp::test::SettlePage();
    check();
    s_frame->resize(760, 560);
    kp::test::SettlePage();
    check();
    EXPECT_TRUE(kp::test::SaveScreenshot(s_frame, QStringLiteral("formview_list")));
    s_frame->resize(900, 640);
}

TEST_F(FormViewPage, F1AndListModeEnter)
{
    QStringList opened;
    // The opener holds a reference to the local list opened, so it must be taken out before the
    // test ends; the last line does this. Returning true reports the address as opened.
    kp::win::SetUrlOpener([&](const QUrl &u) {
        opened << u.fileName();
        return true;
    });
    QDir(PageEnv::appFolder()).mkpath("help");
    QFile page(PageEnv::appFolder() + "/help/43.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // F1 on the page: the data object's topic; the key is taken.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // A new QKeyEvent counts as accepted, so it is set to ignored first; otherwise the check below
    // would pass even if nobody took the key.
    f1.ignore();
    QCoreApplication::sendEvent(keyTarget(), &f1);
    EXPECT_TRUE(f1.isAccepted());
    EXPECT_EQ(opened, QStringList{"43.html"});
    // Enter outside list mode is the page's own.
    const QStringList before = s_view->completed;
    // The page handles keys in its own time. Waiting for its keyup count to go beyond the value
    // noted here proves that Enter arrived before the test concludes that no command ran.
    const int keyups = kp::test::InputsSeen(*s_view->web(), "keyup");
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    kp::test::WaitInputs(*s_view->web(), "keyup", keyups);
    EXPECT_TRUE(s_view->ran.isEmpty());
    EXPECT_EQ(s_view->completed, before);

    goToList();
    // F1 from the list too.
    QKeyEvent f1b(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(s_view->GetList(), &f1b);
    EXPECT_EQ(opened.size(), 2);
    // Enter with no row selected does nothing; Down (from the page) moves the list, Enter opens the row.
    s_view->GetList()->clearSelection();
    // goToList has left its query in the log. The modify gate logs even when it refuses, so an
    // empty log after Enter shows that the command was not sent at all.
    s_view->ran.clear();
    QTest::keyClick(s_view->GetList(), Qt::Key_Return);
    kp::test::SettlePage();
    EXPECT_TRUE(s_view->ran.isEmpty());
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_GE(s_view->GetList()->GetSelectedItem(), 0);
    const int n = int(s_view->completed.size());
    QTest::keyClick(s_view->GetList(), Qt::Key_Return);
    ASSERT_TRUE(waitCompleted(n + 1));
    EXPECT_EQ(s_view->ran.last(), "modify");
    EXPECT_EQ(s_view->completed.last(), "about:blankmodify");
    EXPECT_EQ(s_view->m_nCurrMode, KP_PM_MODIFY);
    EXPECT_FALSE(s_view->GetList()->isVisible());
    kp::win::SetUrlOpener({});
}

} // namespace

namespace {

// The same script is used twice, with and without an element of id getFKLayer. Writing the second
// document runs var n=0 again, so its count starts fresh.
TEST_F(FormViewPage, ResizeCallsOnResizeOnlyWithTheLinkedRecordLayer)
{
    const QString script = QStringLiteral("<script>var n=0; function onResize(){ n++; }</script>");
    ASSERT_EQ(s_view->WriteDocument(QStringLiteral("<html><head>%1</head><body><div id='getFKLayer'></div></body></html>")
                                        .arg(script)),
              1);
    s_frame->resize(940, 660);
    EXPECT_TRUE(QTest::qWaitFor([] { return s_view->web()->evaluate("n").toInt() > 0; }, kp::test::kPageIdleCapMs));
    ASSERT_EQ(s_view->WriteDocument(QStringLiteral("<html><head>%1</head><body></body></html>").arg(script)), 1);
    s_frame->resize(900, 640);
    // Nothing can be waited for when no call is expected, so the test settles and then reads the
    // count.
    kp::test::SettlePage();
    EXPECT_EQ(s_view->web()->evaluate("n").toInt(), 0);
}

} // namespace
