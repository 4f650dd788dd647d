// The page bridge in the real browser engine: one engine, many cases.
#include "platform/html/WebDocument.h"
#include "tests/common/PageTest.h"

#include <QDirIterator>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>

using kp::html::HtmlElem;
using kp::html::WebDocument;

namespace {

// A generated-style page: a form with fields and one detail table whose rows are added by script.
const char *kFormPage = R"(<html><head><title>t</title>
<script language='javascript'>
var g_clicks = 0;
function onAddRow_7(){
  var rowCount=parseInt(document.frmMain.rowCount_7.value);
  var maxRowIdx=parseInt(document.frmMain.maxRowIdx_7.value);
  document.frmMain.rowCount_7.value=rowCount+1;
  document.frmMain.maxRowIdx_7.value=maxRowIdx+1;
  var newRow=document.getElementById('DataTable7').insertRow(rowCount+1);
  var newCell=newRow.insertCell(0);
  newCell.className='tdDTFieldName';
  newCell.innerHTML=rowCount+1;
  newCell=newRow.insertCell(1);
  newCell.innerHTML="<input name='qty_"+maxRowIdx+"' value='5' oldValue='5' rowIdx='"+(maxRowIdx+1)+"'>";
}
function CallCtrlEventMethod(name, ev){ var o=document.all.item(name); if(ev=='onchange') o.onchange(); return 'ok:'+name; }
function setOld(name){ var o=document.all(name); o.oldValue=o.value; return o.oldValue; }
function readExt(name){ return document.all(name).kpExtAttr; }
function sendCmd(cmd){ window.navigate(cmd); g_clicks++; return g_clicks; }
function evtTag(){ return window.event ? window.event.srcElement.tagName : 'none'; }
function ask(t){ return confirm(t) ? 'yes' : 'no'; }
</script></head>
<body>
<form name='frmMain'>
<input type=hidden name='currMode' value='input'>
<input name='billNo' value='B-001' oldValue='B-001' kpExtAttr='|hasFK=false|' onfocus='this.select()'
       onchange='this.title="changed"'>
<input name='memo' value=''>
<input name='dup' value='1'><input name='dup' value='2'>
<input type=checkbox name='chk' value='.'>
<table id='DataTable7'><tr><td>序号</td><td>数量</td></tr>
<tr><td>1</td><td><input name='qty_0' value='3' oldValue='3' rowIdx='1'></td></tr></table>
<input type=hidden name='rowCount_7' value='1'><input type=hidden name='maxRowIdx_7' value='1'>
<a id='lnkRel' href='reConnSCReader'>r</a>
<a id='lnkBlank' href='about:blankexit'>x</a>
<a id='lnkCancel' href='save' onclick='return false'>c</a>
<a id='lnkJs' href='javascript:void(g_clicks=100)'>j</a>
<a id='lnkJsCmd' href='javascript:sendCmd("about:blanksave%3F1")'>s</a>
<a id='lnkJsCancel' href='javascript:sendCmd("about:blanknever")' onclick='return false'>n</a>
<a id='lnkOut' href='http://example.com/'>o</a>
<span id='sp' onclick='window.__tag = evtTag()'>s</span>
<img id='pic' src=''>
</form></body></html>)";

class PageTest : public kp::test::PageTest
{
protected:
    static void SetUpTestSuite()
    {
        kp::test::PageEnv::addImage(QStringLiteral("logo.gif"), QSize(12, 8), Qt::red);
        s_doc = kp::test::PageEnv::page();
    }
    void SetUp() override
    {
        kp::test::PageTest::SetUp();
        ASSERT_EQ(writePage(QString::fromUtf8(kFormPage)), 1);
    }

    static WebDocument *s_doc;
};

WebDocument *PageTest::s_doc = nullptr;

TEST_F(PageTest, WrittenPageKeepsBlankAddressAndAllCollection)
{
    WebDocument &d = *s_doc;
    EXPECT_EQ(d.address(), "about:blank");
    EXPECT_EQ(d.evaluate("document.title").toString(), "t");
    const HtmlElem bill = d.element("billNo");
    ASSERT_NE(bill, 0);
    EXPECT_EQ(d.attribute(bill, "value"), "B-001");
    EXPECT_EQ(d.attribute(bill, "oldValue"), "B-001");
    EXPECT_EQ(d.attribute(bill, "OLDVALUE"), "B-001");
    EXPECT_EQ(d.attribute(bill, "kpExtAttr"), "|hasFK=false|");
    EXPECT_EQ(d.tagName(bill), "INPUT");
    EXPECT_EQ(d.element("dup"), 0);          // two elements of that name
    EXPECT_EQ(d.elementCount("dup"), 2);
    EXPECT_EQ(d.element("nothing"), 0);
    EXPECT_EQ(d.attribute(d.element("chk"), "checked"), "false");
    EXPECT_TRUE(d.hasFocusHandler(bill));
    EXPECT_FALSE(d.hasFocusHandler(d.element("memo")));
    // Two pages in a row: the second replaces the first entirely.
    ASSERT_EQ(d.writePage("<html><body><input name='other' value='x'></body></html>"), 1);
    EXPECT_EQ(d.element("billNo"), 0);
    EXPECT_EQ(d.attribute(d.element("other"), "value"), "x");
    EXPECT_EQ(d.address(), "about:blank");
}

TEST_F(PageTest, SnapshotServesReadsAndFollowsWritesScriptsAndTyping)
{
    WebDocument &d = *s_doc;
    const HtmlElem bill = d.element("billNo");   // takes the snapshot
    ASSERT_TRUE(d.hasSnapshot());
    const quint64 before = d.roundTrips();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(d.attribute(d.element("qty_0"), "value"), "3");
    EXPECT_EQ(d.roundTrips(), before);          // all from the snapshot

    // A write goes to the page at once and keeps the snapshot right.
    ASSERT_EQ(d.setAttribute(bill, "value", "B-002"), 1);
    EXPECT_TRUE(d.hasSnapshot());
    EXPECT_EQ(d.attribute(bill, "value"), "B-002");
    EXPECT_EQ(d.evaluate("document.frmMain.billNo.value").toString(), "B-002");
    ASSERT_EQ(d.setAttribute(d.element("chk"), "checked", "1"), 1);
    EXPECT_EQ(d.attribute(d.element("chk"), "checked"), "true");

    // A page-script call drops it: the script's change is seen.
    QVariant r;
    ASSERT_EQ(d.callScript("setOld", {"billNo"}, &r), 1);
    EXPECT_EQ(r.toString(), "B-002");
    EXPECT_FALSE(d.hasSnapshot());
    EXPECT_EQ(d.attribute(d.element("billNo"), "oldValue"), "B-002");   // expando set by script, read as attribute

    // The user types: the read sees it.
    const HtmlElem memo = d.element("memo");
    ASSERT_TRUE(d.hasSnapshot());
    ASSERT_EQ(d.focus(memo), 1);
    QWidget *target = d.view()->focusProxy() ? d.view()->focusProxy() : d.view();
    QTest::keyClicks(target, "abc");
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.evaluate("document.frmMain.memo.value").toString() == "abc"; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(d.attribute(d.element("memo"), "value"), "abc");
}

TEST_F(PageTest, ExpandoAttributesReadAsProperties)
{
    WebDocument &d = *s_doc;
    QVariant r;
    ASSERT_EQ(d.callScript("readExt", {"billNo"}, &r), 1);
    EXPECT_EQ(r.toString(), "|hasFK=false|");
    EXPECT_EQ(d.evaluate("document.frmMain.qty_0.rowIdx").toString(), "1");
    // An attribute written from the host reads back as a property in the page.
    ASSERT_EQ(d.setAttribute(d.element("memo"), "oldValue", "m1"), 1);
    EXPECT_EQ(d.evaluate("document.frmMain.memo.oldValue").toString(), "m1");
    // Inline handlers still see the page's globals of the same name as an expando.
    EXPECT_EQ(d.evaluate("typeof document.body.onclick").toString(), "object");
}

TEST_F(PageTest, AddRowThenReadNewRowAtOnce)
{
    WebDocument &d = *s_doc;
    EXPECT_EQ(d.attribute(d.element("maxRowIdx_7"), "value"), "1");
    ASSERT_EQ(d.callScript("onAddRow_7", {}), 1);
    const HtmlElem q1 = d.element("qty_1");
    ASSERT_NE(q1, 0);
    EXPECT_EQ(d.attribute(q1, "value"), "5");
    EXPECT_EQ(d.attribute(q1, "oldValue"), "5");
    EXPECT_EQ(d.attribute(q1, "rowIdx"), "2");
    EXPECT_EQ(d.attribute(d.element("maxRowIdx_7"), "value"), "2");
    EXPECT_EQ(d.rowCount(d.element("DataTable7")), 3);

    // Host-side rows and cells.
    const HtmlElem table = d.element("DataTable7");
    const HtmlElem row = d.insertRow(table, -1);
    ASSERT_NE(row, 0);
    const HtmlElem cell = d.insertCell(row, -1);
    ASSERT_NE(cell, 0);
    ASSERT_EQ(d.setInnerHtml(cell, "<input name='qty_2' value='9'>"), 1);
    EXPECT_EQ(d.attribute(d.element("qty_2"), "value"), "9");
    EXPECT_EQ(d.cellCount(row), 1);
    ASSERT_EQ(d.deleteRow(table, 1), 1);
    EXPECT_EQ(d.element("qty_0"), 0);
    EXPECT_EQ(d.rowCount(table), 3);

    // Script calls: arguments as texts, the result back, unknown functions fail.
    QVariant r;
    ASSERT_EQ(d.callScript("CallCtrlEventMethod", {"billNo", "onchange"}, &r), 1);
    EXPECT_EQ(r.toString(), "ok:billNo");
    EXPECT_EQ(d.attribute(d.element("billNo"), "title"), "changed");
    EXPECT_EQ(d.callScript("noSuchFunction", {}), 0);
}

// Rows made in one call come out as the same rows made call by call (the base class's way).
TEST_F(PageTest, ManyRowsInOneCallMatchRowByRowCalls)
{
    WebDocument &d = *s_doc;
    QList<QList<kp::html::HtmlCell>> rows;
    for (int r = 0; r < 3; ++r) {
        kp::html::HtmlCell no{{{"className", "tdDTFieldName"}, {"align", "center"}}, QString::number(r + 2)};
        kp::html::HtmlCell qty{{{"colspan", "2"}},
                               QStringLiteral("<input name='qty_%1' value='%2' oldValue='x'>").arg(r + 1).arg(r + 7)};
        kp::html::HtmlCell memo{{}, QStringLiteral("<input name='memo_%1' value=\"a'&quot;&lt;b&gt;&amp;</script>\">").arg(r + 1)};
        kp::html::HtmlCell empty;
        rows.append({no, qty, memo, empty});
    }
    const auto tableText = [&] { return d.attribute(d.element("DataTable7"), "innerHTML"); };
    struct Case {
        const char *name;
        int index;
    } cases[] = {{"appended", -1}, {"before the stored row", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writePage(QString::fromUtf8(kFormPage)), 1);
        ASSERT_EQ(d.attribute(d.element("qty_0"), "value"), "3");   // a snapshot before the rows
        const HtmlElem table = d.element("DataTable7");
        const quint64 trips = d.roundTrips();
        EXPECT_EQ(d.insertRows(table, c.index, rows), 3);
        EXPECT_EQ(d.roundTrips() - trips, 1u);
        // the new rows are read at once
        EXPECT_EQ(d.attribute(d.element("qty_3"), "value"), "9");
        EXPECT_EQ(d.attribute(d.element("qty_3"), "oldValue"), "x");
        EXPECT_EQ(d.attribute(d.element("memo_2"), "value"), "a'\"<b>&</script>");
        const QString one = tableText();
        ASSERT_EQ(writePage(QString::fromUtf8(kFormPage)), 1);
        EXPECT_EQ(d.HtmlDocument::insertRows(d.element("DataTable7"), c.index, rows), 3);
        EXPECT_EQ(tableText(), one);
        EXPECT_EQ(d.rowCount(d.element("DataTable7")), 5);
    }
    // rows from index 1 to the end go in one call; the title row stays
    EXPECT_EQ(d.deleteRows(d.element("DataTable7"), 1), 4);
    EXPECT_EQ(d.rowCount(d.element("DataTable7")), 1);
    EXPECT_EQ(d.element("qty_1"), 0);
    EXPECT_EQ(d.deleteRows(d.element("DataTable7"), 1), 0);
    EXPECT_EQ(d.insertRows(0, -1, rows), 0);
    EXPECT_TRUE(d.scriptErrors().isEmpty()) << d.scriptErrors().join(u'\n').toStdString();
}

TEST_F(PageTest, NavigateReachesHostQueuedWithAddressUnchanged)
{
    WebDocument &d = *s_doc;
    QVariant r;
    ASSERT_EQ(d.callScript("sendCmd", {"about:blanksave?1;a%20b"}, &r), 1);
    EXPECT_EQ(r.toInt(), 1);               // the script went on after navigate
    EXPECT_TRUE(commands.isEmpty());       // not inside the engine's call
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.value(0), "about:blanksave?1;a%20b");
    EXPECT_EQ(d.address(), "about:blank");   // cancelled: the page stays
    EXPECT_NE(d.element("billNo"), 0);

    // Anchors: relative commands against "about:blank", absolute ones unchanged; a cancelled click, a
    // javascript: address and an outside address never reach the host.
    click("lnkCancel");
    click("lnkJs");
    click("lnkOut");
    click("lnkRel");
    click("lnkBlank");
    ASSERT_TRUE(waitCommands(3));
    kp::test::SettlePage();   // no further command comes
    EXPECT_EQ(commands, QStringList({"about:blanksave?1;a%20b", "about:reConnSCReader", "about:blankexit"}));
    EXPECT_EQ(d.evaluate("g_clicks").toInt(), 100);
    EXPECT_TRUE(d.refusedAddresses().contains("http://example.com/"));
    EXPECT_EQ(d.address(), "about:blank");
    EXPECT_NE(d.element("billNo"), 0);
}

TEST_F(PageTest, AllowedCommandGivesEmptyDocumentAtItsAddress)
{
    WebDocument &d = *s_doc;
    cancelAll = false;
    QString completed;
    auto c = QObject::connect(&d, &WebDocument::documentComplete, [&](const QString &u) { completed = u; });
    d.callScript("sendCmd", {"about:blankmodify?12"});
    ASSERT_TRUE(waitCommands(1));
    QObject::disconnect(c);
    EXPECT_EQ(d.address(), "about:blankmodify?12");
    EXPECT_EQ(completed, "about:blankmodify?12");
    EXPECT_EQ(d.element("billNo"), 0);
    // The view writes the page of the new mode into it; the bridge still works.
    ASSERT_EQ(d.writePage(QString::fromUtf8(kFormPage)), 1);
    EXPECT_EQ(d.address(), "about:blankmodify?12");
    commands.clear();
    cancelAll = true;
    click("lnkBlank");
    ASSERT_TRUE(waitCommands(1));
    EXPECT_EQ(commands.value(0), "about:blankexit");
    d.navigateBlank();
    EXPECT_EQ(d.address(), "about:blank");
}

TEST_F(PageTest, HandlerMayCallBackIntoThePage)
{
    WebDocument &d = *s_doc;
    QString seen;
    d.setBeforeNavigate([&](const QString &url) {
        commands << url;
        // A command handler reads and writes the page and calls its script (as a save does).
        seen = d.attribute(d.element("billNo"), "value");
        d.setAttribute(d.element("memo"), "value", "saved");
        if (url == "about:blankfirst")
            d.callScript("sendCmd", {"about:blanksecond"});
        return true;
    });
    d.callScript("sendCmd", {"about:blankfirst"});
    ASSERT_TRUE(waitCommands(2));
    EXPECT_EQ(commands, QStringList({"about:blankfirst", "about:blanksecond"}));
    EXPECT_EQ(seen, "B-001");
    EXPECT_EQ(d.evaluate("document.frmMain.memo.value").toString(), "saved");
}

TEST_F(PageTest, JavascriptLinkCommandsFindThePageAnswering)
{
    WebDocument &d = *s_doc;
    QString seen;
    d.setBeforeNavigate([&](const QString &url) {
        commands << url;
        seen = d.attribute(d.element("billNo"), "value");
        return true;
    });
    // The link's code runs after its handlers (percent escapes decoded), so the command's handler can
    // read the page; a handler that cancels the click runs no code.
    click("lnkJsCancel");
    click("lnkJsCmd");
    ASSERT_TRUE(waitCommands(1));
    kp::test::SettlePage();
    EXPECT_EQ(commands, QStringList{"about:blanksave?1"});
    EXPECT_EQ(seen, "B-001");
}

// Runs the call as a queued call with the engine's own work queued behind it (as a page command, a tab
// switch or a resize queues a call to a page while the engine is busy): two answers of the page arrive;
// the first queues the call and keeps the engine's turn past its time slice, so the engine queues its turn
// for the second behind the call. The call's page answers only if that turn runs while the call waits.
void callBehindEngineWork(WebDocument &page, const std::function<void()> &call)
{
    bool ran = false;
    int answers = 0;
    page.page()->runJavaScript(QStringLiteral("1"), [&](const QVariant &) {
        ++answers;
        QMetaObject::invokeMethod(qApp, [&] {
            call();
            ran = true;
        }, Qt::QueuedConnection);
        QThread::msleep(10);
    });
    page.page()->runJavaScript(QStringLiteral("2"), [&](const QVariant &) { ++answers; });
    QThread::msleep(300);   // both answers wait for the engine's turn
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran && answers == 2; }, 60000));
}

// Two pages in the tabs of one frame, the second in front; the first one's frame is hidden.
TEST_F(PageTest, CallsFromQueuedCallsReachVisibleHiddenAndRewrittenPages)
{
    QMainWindow frame;
    auto *area = new QMdiArea(&frame);
    area->setViewMode(QMdiArea::TabbedView);
    frame.setCentralWidget(area);
    frame.resize(800, 600);
    frame.show();
    WebDocument *pages[2] = {};
    for (WebDocument *&p : pages) {
        auto *host = new QWidget;
        p = new WebDocument(host);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(p->view());
        area->addSubWindow(host)->showMaximized();
        ASSERT_EQ(p->waitReady(), 1);
        ASSERT_EQ(p->writePage(QString::fromUtf8(kFormPage)), 1);
    }
    area->setActiveSubWindow(area->subWindowList().at(1));
    area->subWindowList().at(0)->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages[0]->view()->isVisible() && pages[1]->view()->isVisible(); }, kp::test::kPageIdleCapMs));
    WebDocument &hidden = *pages[0];
    WebDocument &shown = *pages[1];

    struct Case
    {
        const char *what;
        WebDocument *doc;
        std::function<QString(WebDocument &)> call;
        QString expected;
    };
    const Case cases[] = {
        {"script on the shown page", &shown, [](WebDocument &d) { return d.evaluate("document.title").toString(); }, "t"},
        {"script on the hidden page", &hidden, [](WebDocument &d) { return d.evaluate("document.title").toString(); }, "t"},
        {"read through the snapshot", &hidden,
         [](WebDocument &d) { return d.attribute(d.element("billNo"), "value"); }, "B-001"},
        {"page rewritten, then read", &shown,
         [](WebDocument &d) {
             d.writePage("<html><body><input name='other' value='x'></body></html>");
             return d.attribute(d.element("other"), "value");
         }, "x"},
        {"the hidden page called while the shown one is waiting", &shown,
         [&hidden](WebDocument &d) {
             auto inner = std::make_shared<QString>();
             QMetaObject::invokeMethod(qApp, [&hidden, inner] { *inner = hidden.evaluate("document.title").toString(); },
                                       Qt::QueuedConnection);
             const QString outer = d.evaluate("document.getElementsByName('other')[0].value").toString();
             return QTest::qWaitFor([&] { return !inner->isEmpty(); }, 30000) ? outer + *inner : outer;
         }, "xt"},
    };
    for (const Case &c : cases) {
        QString got;
        callBehindEngineWork(*c.doc, [&] { got = c.call(*c.doc); });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    for (WebDocument *p : pages)
        EXPECT_TRUE(p->scriptErrors().isEmpty()) << p->scriptErrors().join(u'\n').toStdString();
}

TEST_F(PageTest, OldEventModelAlertsAndImages)
{
    WebDocument &d = *s_doc;
    click("sp");
    EXPECT_EQ(d.evaluate("window.__tag").toString(), "SPAN");
    QStringList boxes;
    WebDocument::setMessageBoxHandler([&](QWidget *, const QString &text, int kind) {
        boxes << QString::number(kind) + text;
        return true;
    });
    QVariant r;
    ASSERT_EQ(d.callScript("ask", {"确定要删除吗？"}, &r), 1);
    EXPECT_EQ(r.toString(), "yes");
    d.evaluate("alert('x')");
    WebDocument::setMessageBoxHandler({});
    EXPECT_EQ(boxes, QStringList({"1确定要删除吗？", "0x"}));

    // A Windows-style path inside the application folder's interface folder is served.
    const QString src = QDir::toNativeSeparators(kp::test::PageEnv::appFolder()) + "\\interface\\image\\logo.gif";
    d.setAttribute(d.element("pic"), "src", src);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.evaluate("document.getElementById('pic').naturalWidth").toInt() == 12; }, kp::test::kPageIdleCapMs)) << d.evaluate("document.getElementById('pic').src").toString().toStdString();
    // Outside the interface folder nothing is served.
    d.setAttribute(d.element("pic"), "src", "/etc/passwd");
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.evaluate("document.getElementById('pic').complete").toBool(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(d.evaluate("document.getElementById('pic').naturalWidth").toInt(), 0);

    // A picture written into temp shows, and again after it was rewritten; ".." and a link out of temp
    // are refused.
    const QString app = kp::test::PageEnv::appFolder();
    ASSERT_TRUE(QDir(app).mkpath("temp"));
    auto width = [&](const QString &path) {
        d.setAttribute(d.element("pic"), "src", QDir::toNativeSeparators(path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.evaluate("document.getElementById('pic').complete").toBool(); },
                                    kp::test::kPageIdleCapMs)) << qPrintable(path);
        return d.evaluate("document.getElementById('pic').naturalWidth").toInt();
    };
    const QString shot = app + "/temp/fld_pic.png";
    ASSERT_TRUE(QImage(7, 3, QImage::Format_RGB32).save(shot, "PNG"));
    EXPECT_EQ(width(shot), 7);
    ASSERT_TRUE(QImage(9, 3, QImage::Format_RGB32).save(shot, "PNG"));
    EXPECT_EQ(width(shot + "?2"), 9);
    ASSERT_TRUE(QImage(5, 3, QImage::Format_RGB32).save(app + "/outside.png", "PNG"));
    EXPECT_EQ(width(app + "/temp/../outside.png"), 0);
    QFile::remove(app + "/temp/link.png");
    ASSERT_TRUE(QFile::link(app + "/outside.png", app + "/temp/link.png"));
    EXPECT_EQ(width(app + "/temp/link.png"), 0);
    QFile::remove(app + "/temp/link.png");
    QFile::remove(app + "/outside.png");
    QFile::remove(shot);
    d.clearScriptErrors();
}

} // namespace

// ---- the top bar in the main frame ---------------------------------------------------------------

#include "core/base/KpCoreServices.h"
#include "core/shell/KpMainFrame.h"
#include "core/shell/TopBar.h"
#include "platform/win/FrameMessage.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"

namespace {

class BarHost : public CTopBarHost
{
public:
    QStringList calls;
    QString GetCompanyName() override { return QStringLiteral("蓝湾装饰<工程>有限公司"); }
    int IsSmsSenderConfigured() override { return 1; }
    int IsSmsSenderStopped() override { return 0; }
    void RunFrameCommand(const QString &c) override { calls << c; }
};

TEST(TopBarPage, ShowsInTheMainFrameAndDispatches)
{
    QTemporaryDir dir;
    // the pictures the build draws into the application folder
    QDir(dir.path()).mkpath("interface/image");
    QDirIterator built(qEnvironmentVariable("KP_BINARY_DIR") + "/appdata/interface/image", QDir::Files);
    while (built.hasNext()) {
        built.next();
        QFile::copy(built.filePath(), dir.path() + "/interface/image/" + built.fileName());
    }
    WebDocument::clearMissingResources();
    const QString savedRoot = WebDocument::resourceRoot();
    WebDocument::setResourceRoot(QString());
    g_strAppPath = dir.path();
    g_strCurrUserName = QStringLiteral("管理员");
    g_nDbKind = 0;

    BarHost host;
    CTopBar *bar = nullptr;
    KP_Services().createTopBar = [&](QWidget *frame) -> QDockWidget * {
        bar = new CTopBar(&host);
        if (!bar->Create(qobject_cast<QMainWindow *>(frame), 446, CBRS_ALIGN_TOP | CBRS_HIDE_INPLACE | CBRS_SIZE_FIXED, 446)) {
            delete bar;
            bar = nullptr;
        }
        return bar;
    };
    CKpMainFrame frame;
    frame.resize(1024, 600);
    ASSERT_TRUE(frame.LoadFrame());
    KP_Services().createTopBar = nullptr;
    ASSERT_NE(bar, nullptr);
    frame.show();
    ASSERT_EQ(bar->LoadPage(), 1);
    WebDocument *doc = bar->document();
    EXPECT_EQ(GetHtmlElemAttr("productName", doc, "innerText"), QStringLiteral("蓝湾装饰<工程>有限公司"));
    EXPECT_EQ(bar->height(), 86);
    EXPECT_EQ(doc->view()->width(), bar->widget()->width() - 5);
    // Images of the application folder are served; the clock runs in the page.
    // Every picture of the page loads, the backgrounds too; the command strip fits the bar.
    const char *unloaded = "Array.from(document.images).filter(i => !i.complete || i.naturalWidth == 0)"
                           ".map(i => i.src).join(' ')";
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc->evaluate("document.images.length > 10 && "
                                                           "Array.from(document.images).every(i => i.complete)").toBool(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(doc->evaluate(unloaded).toString(), QString());
    EXPECT_EQ(doc->evaluate("document.getElementById('imgLogo').naturalWidth").toInt(), 44);
    EXPECT_EQ(WebDocument::missingResources(), QStringList());
    EXPECT_LE(doc->evaluate("document.querySelector('.tblNB').getBoundingClientRect().bottom").toDouble(),
              doc->view()->height());
    EXPECT_LE(doc->evaluate("document.body.scrollHeight").toInt(), doc->view()->height());
    const QString t0 = GetHtmlElemAttr("currTime", doc, "innerText");
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetHtmlElemAttr("currTime", doc, "innerText") != t0; }, kp::test::kPageIdleCapMs));

    // Commands by clicks: the bar cancels them and the frame runs them, after the page's own script.
    doc->evaluate("document.getElementById('onlyShowMD').click()");
    doc->evaluate("document.getElementById('imgToggleLeft').click()");
    doc->evaluate("document.querySelector(\"a[href='exit']\").click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.calls.size() >= 3; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(host.calls, QStringList({"setModShow", "toggle", "exit"}));
    EXPECT_EQ(GetHtmlElemAttr("onlyShowMD", doc, "innerText"), QStringLiteral("显示所有模块"));
    EXPECT_EQ(GetHtmlElemAttr("imgToggleLeft", doc, "alt"), QStringLiteral("显示左侧导航栏"));
    EXPECT_EQ(doc->address(), "about:blank");
    EXPECT_NE(doc->element("productName"), 0);

    // Device states through the page's script.
    bar->SetSCReaderState(1);
    EXPECT_TRUE(GetHtmlElemAttr("SCReaderStateImg", doc, "src").endsWith("runingState.gif"));
    kp::win::SendFrameMessage(bar, WM_DIS_EQUIP_STATE, 1, 0);
    EXPECT_EQ(doc->style(doc->element("SMSSenderState"), "display"), "none");
    kp::win::SendFrameMessage(bar, WM_CHG_EQUIP_STATE, 0, 0);
    EXPECT_EQ(doc->style(doc->element("SMSSenderState"), "display"), "");
    EXPECT_TRUE(GetHtmlElemAttr("SMSSenderStateImg", doc, "src").endsWith("stopState.gif"));
    EXPECT_TRUE(doc->scriptErrors().isEmpty()) << doc->scriptErrors().join('\n').toStdString();

    // A screenshot of the frame for the record.
    EXPECT_TRUE(kp::test::SaveScreenshot(&frame, "topbar"));
    WebDocument::setResourceRoot(savedRoot);
}

} // namespace

// A new document stands blank with its bridge: the reads of the blank document and the command's empty
// document ask the page nothing, the first page goes in one call, and its commands and boxes reach that
// document. After the first, each new document takes the page loaded ahead for it, ready at once.
TEST(NewPageDocument, AsksThePageNothingBeforeItsFirstPageAndTakesThePageLoadedAhead)
{
    kp::test::PageEnv::page();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            ASSERT_TRUE(QTest::qWaitFor([] { return WebDocument::spareReady(); }, kp::test::kPageIdleCapMs));
        auto doc = std::make_unique<WebDocument>();
        if (round > 0)
            EXPECT_TRUE(doc->isReady());
        ASSERT_EQ(doc->waitReady(), 1);
        QStringList commands;
        doc->setBeforeNavigate([&](const QString &url) {
            commands << url;
            return url != QLatin1String("about:blankinput");
        });
        QString completed;
        QObject::connect(doc.get(), &WebDocument::documentComplete, [&](const QString &url) { completed = url; });
        EXPECT_EQ(doc->element("popFlag"), 0);
        EXPECT_TRUE(doc->elementNames().isEmpty());
        doc->navigate("about:blankinput");
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed == QLatin1String("about:blankinput"); }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(doc->roundTrips(), 0u);
        EXPECT_EQ(doc->address(), "about:blankinput");

        const QString page = QStringLiteral("<html><body><form name=frmMain><input name=f value='%1'>"
                                            "<a id=go href='about:blanksave'>s</a></form><script>"
                                            "function ask(t){return confirm(t)?'yes':'no';}</script></body></html>")
                                 .arg(round);
        ASSERT_EQ(doc->writePage(page), 1);
        EXPECT_EQ(doc->roundTrips(), 1u);
        EXPECT_EQ(doc->attribute(doc->element("f"), "value"), QString::number(round));
        QWidget *boxParent = nullptr;
        WebDocument::setMessageBoxHandler([&](QWidget *parent, const QString &, int) {
            boxParent = parent;
            return false;
        });
        QVariant answer;
        ASSERT_EQ(doc->callScript("ask", {"?"}, &answer), 1);
        WebDocument::setMessageBoxHandler({});
        EXPECT_EQ(answer.toString(), "no");
        EXPECT_EQ(boxParent, doc->view());
        doc->evaluate("document.getElementById('go').click();1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 2; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(commands, QStringList({"about:blankinput", "about:blanksave"}));
        EXPECT_TRUE(doc->scriptErrors().isEmpty()) << doc->scriptErrors().join('\n').toStdString();
    }
}

// The shared script: a document made before it was set gets it at once, every later blank document
// with its load (the page loaded ahead too), and the pages written into a document keep it. A document
// made while the page ahead still loads takes that page and stands once it has loaded.
TEST(NewPageDocument, SharedScriptReachesEveryBlankDocumentAndOutlivesThePagesWritten)
{
    kp::test::PageEnv::page();
    auto before = std::make_unique<WebDocument>();
    ASSERT_EQ(before->waitReady(), 1);
    WebDocument::setSharedScript(QStringLiteral("var kpSharedProbe = 'shared';"));
    const QString page = QStringLiteral("<html><body><form name=frmMain><input name=f value='%1'>"
                                        "<a id=go href='about:blanksave'>s</a></form><script>"
                                        "var kpPageOwn = typeof kpSharedProbe;</script></body></html>");
    auto probe = [](WebDocument &d) { return d.evaluate("kpSharedProbe + '/' + kpPageOwn").toString(); };
    ASSERT_EQ(before->writePage(page.arg(0)), 1);
    EXPECT_EQ(probe(*before), "shared/string");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QTest::qWaitFor([] { return WebDocument::spareReady(); }, kp::test::kPageIdleCapMs));
        std::unique_ptr<WebDocument> taker;
        if (round == 1) {
            // the next document comes while the page ahead is still loading
            taker = std::make_unique<WebDocument>();
            WebDocument::prepareSpare();
            ASSERT_FALSE(WebDocument::spareReady());
        }
        auto doc = std::make_unique<WebDocument>();
        EXPECT_EQ(doc->isReady(), round == 0);
        ASSERT_EQ(doc->waitReady(), 1);
        QStringList commands;
        doc->setBeforeNavigate([&](const QString &url) {
            commands << url;
            return true;
        });
        for (int write = 1; write <= 2; ++write) {
            ASSERT_EQ(doc->writePage(page.arg(write)), 1);
            EXPECT_EQ(doc->attribute(doc->element("f"), "value"), QString::number(write));
            EXPECT_EQ(probe(*doc), "shared/string");
        }
        doc->evaluate("document.getElementById('go').click();1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(commands, QStringList({"about:blanksave"}));
        EXPECT_TRUE(doc->scriptErrors().isEmpty()) << doc->scriptErrors().join('\n').toStdString();
    }
    WebDocument::setSharedScript(QString());
}
