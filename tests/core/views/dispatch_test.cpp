// The page-command protocol of the form views, headless: a test view over an in-memory page.
#include "core/shell/KpMainFrame.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/SelCtrl.h"
#include "platform/html/DomDocument.h"

#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>

using kp::html::DomDocument;

namespace {

// Drives a form view through page commands, which are addresses such as about:blanksave?1, using a
// page held in memory. TestView pairs that page with its own command list: an action or a refusing
// gate stops the navigation, and anything else completes by writing a new page. Tests see the
// outcome through the record of handlers run, the completed addresses and the attributes left in
// the page. Others check address parsing, the kind derived from a page's mode, the pop flag across
// tab switches and print preview inside a frame.
QString page(const QString &mode, const QString &extra = QString())
{
    // popFlag starts as x, neither 0 nor 1, so a write of either value shows. Controls start with
    // value equal to oldValue, and the a, a_2 pair lets a test see which of the two a suffix
    // picked.
    return QStringLiteral("<html><head><script>function CallCtrlEventMethod(n,e){}</script></head><body>"
                          "<input type=hidden name='currMode' value='%1'><input type=hidden name='popFlag' value='x'>"
                          "<input name='a_2' value='1' oldValue='1'><input name='b_2' value='2' oldValue='2'>"
                          "<input name='a' value='3' oldValue='3'>%2</body></html>")
        .arg(mode, extra);
}

// A view over a DomDocument with a command list of every kind; completed navigations write a page
// of the mode they name.
class TestView : public CCtrlAndWBView
{
public:
    TestView()
    {
        // Builds a handler that records tag:command, so save?1 run by the save entry leaves
        // "save:save?1" in ran. The tag tells which entry was chosen, which the command text alone
        // would not. It is kept as a pointer, so pass only string literals.
        auto rec = [this](const char *tag) {
            return [this, tag](CCtrlAndWBView *v, kp::html::HtmlDocument *d, const QString &c) {
                EXPECT_EQ(v, this);
                EXPECT_EQ(d, &dom);
                ran << QString::fromLatin1(tag) + u':' + c;
                return 1;
            };
        };
        // Reads gateAnswer when the gate runs, not when the list is built, so a test can switch
        // from accepting to refusing midway.
        auto gate = [this](CCtrlAndWBView *, kp::html::HtmlDocument *, const QString &c) {
            ran << QStringLiteral("gate:") + c;
            return gateAnswer;
        };
        using K = KpPageCommand;
        // Order matters because names match as prefixes and the first hit wins: with pick ahead of
        // pickdate, "pickdate?d" would go to pick.
        cmds = {
            {QStringLiteral("save"), K::Action, rec("save")},
            {QStringLiteral("svAndPrint"), K::Action, rec("svAndPrint")},
            {QStringLiteral("pickdate"), K::Action, rec("pickdate")},
            {QStringLiteral("pick"), K::Action, rec("pick")},   // after pickdate: takes the other picks
            {QStringLiteral("selCtlFoc"), K::Action, OnSelCtlFoc},
            {QStringLiteral("clearCtrl"), K::Action, OnClearCtrl},
            {QStringLiteral("query"), K::Gate, gate},
            {QStringLiteral("modify"), K::Gate, gate},
            {QStringLiteral("print"), K::Action, {}},   // an action without handler
            {QStringLiteral("reqPop"), K::Action,
             [](CCtrlAndWBView *v, kp::html::HtmlDocument *d, const QString &c) {
                 CPubViewInfo::OnReqPop(v, d, c);
                 return 1;
             }},
        };
        // Writes the first page directly, so the view starts in mode input while completed is
        // still empty.
        dom.writePage(page(QStringLiteral("input")));
    }
    const KpPageCommandList &PageCommands() const override { return cmds; }
    // The document is a member of the view, so the pointer is good only as long as the view lives.
    // The cast is needed because the method is const while callers get a writable document.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    // Stands in for loading: the part of the command before the question mark becomes the mode of
    // a fresh page, so about:blankquery?1;3 gives query. An empty command, which foreign addresses
    // also yield, gives input. Rewriting the page drops whatever a test had set in the old one.
    void OnNavigateComplete2(const QString &url) override
    {
        completed << url;
        QString c;
        KP_GetPageCommand(url, c);
        const QString mode = c.isEmpty() ? QStringLiteral("input") : c.section(u'?', 0, 0);
        dom.writePage(page(mode));
    }

    DomDocument dom;
    KpPageCommandList cmds;
    QStringList ran, completed;
    int gateAnswer = 1;
};

QString mode(DomDocument &d) { return d.attribute(d.element("currMode"), "value"); }

// The about: prefix is taken off in any case, then blank if it is there in full, so about:blan
// leaves "blan". The command keeps its own case, as "Save" shows.
TEST(PageCommand, AddressForms)
{
    const struct
    {
        const char *url;
        bool isAbout;
        const char *command;
    } cases[] = {
        {"about:blank", true, ""},
        {"ABOUT:BLANK", true, ""},
        {"about:blankquery?1;3", true, "query?1;3"},
        {"about:query?1;3", true, "query?1;3"},
        {"About:BlankSave", true, "Save"},
        {"about:", true, ""},
        {"about:blan", true, "blan"},
        {"http://example.com/save", false, ""},
        {"save", false, ""},
    };
    for (const auto &c : cases) {
        // Prefilled so that a parser which leaves the output untouched for a foreign address fails
        // the comparison with the empty string.
        QString cmd = QStringLiteral("junk");
        EXPECT_EQ(KP_GetPageCommand(QString::fromLatin1(c.url), cmd), c.isAbout) << c.url;
        EXPECT_EQ(cmd, QString::fromLatin1(c.command)) << c.url;
    }
}

// An entry matches when the command begins with its name, ignoring case. "querying" therefore
// finds query, while "qu" is too short, "backtoquery" has the name in the wrong place and " save"
// fails on its leading space.
TEST(PageCommand, PrefixAndOrderMatching)
{
    TestView v;
    const struct
    {
        const char *command;
        const char *entry;   // null: none
    } cases[] = {
        {"save", "save"},           {"SAVE?1", "save"},          {"savebatch", "save"},
        {"svAndPrint?x", "svAndPrint"}, {"pickdate?d", "pickdate"}, {"PickDate?d", "pickdate"},
        {"pickmonth?m", "pick"},    {"picktime?t", "pick"},      {"querying", "query"},
        {"qu", nullptr},            {"", nullptr},               {"unexact", nullptr},
        {"backtoquery", nullptr},   {" save", nullptr},
    };
    for (const auto &c : cases) {
        const KpPageCommand *e = KP_FindPageCommand(v.cmds, QString::fromLatin1(c.command));
        if (!c.entry)
            EXPECT_EQ(e, nullptr) << c.command;
        else
            ASSERT_TRUE(e && e->name == QString::fromLatin1(c.entry)) << c.command;
    }
}

TEST(PageCommand, ActionsCancelGatesDecideOthersComplete)
{
    TestView v;
    // An action runs and the page stays.
    EXPECT_TRUE(v.OnBeforeNavigate2("about:blanksave?1"));
    EXPECT_EQ(v.ran, QStringList{"save:save?1"});
    // Unlike the direct OnBeforeNavigate2 call above, NavigateTo would go on to complete the
    // address if it were not cancelled, so the empty completed list proves the cancel.
    v.NavigateTo("about:savefast");
    EXPECT_EQ(v.ran.last(), "save:savefast");
    EXPECT_TRUE(v.completed.isEmpty());
    // An action without a handler is still cancelled.
    v.NavigateTo("about:blankprint");
    EXPECT_TRUE(v.completed.isEmpty());

    // A gate that accepts lets the navigation complete: the page of the new mode is built.
    v.ran.clear();
    v.NavigateTo("about:blankquery?1;3");
    EXPECT_EQ(v.ran, QStringList{"gate:query?1;3"});
    EXPECT_EQ(v.completed, QStringList{"about:blankquery?1;3"});
    EXPECT_EQ(mode(v.dom), "query");
    // A refusing gate keeps the page.
    v.gateAnswer = 0;
    // Marks the current page: a rebuild would put a back to 3, so finding "typed" afterwards shows
    // the refused navigation left the page alone.
    v.dom.setAttribute(v.dom.element("a"), "value", "typed");
    v.NavigateTo("about:blankmodify");
    EXPECT_EQ(v.ran.last(), "gate:modify");
    // Still the one entry from the accepted query.
    EXPECT_EQ(v.completed.size(), 1);
    EXPECT_EQ(mode(v.dom), "query");
    EXPECT_EQ(v.dom.attribute(v.dom.element("a"), "value"), "typed");

    // Any other address completes unchanged, the empty command included.
    v.ran.clear();
    // True from OnBeforeNavigate2 means cancel, so false here lets the address through. The call
    // only asks and loads nothing, which is why the pages are checked with NavigateTo below.
    for (const char *url : {"about:blank", "about:blankbatInp", "about:blankunexact", "http://example.com/"})
        EXPECT_FALSE(v.OnBeforeNavigate2(QString::fromLatin1(url))) << url;
    EXPECT_TRUE(v.ran.isEmpty());
    v.NavigateTo("about:blank");
    EXPECT_EQ(mode(v.dom), "input");
    v.NavigateTo("about:blankbatInp");
    EXPECT_EQ(mode(v.dom), "batInp");
    // Back goes to the page before, refresh rebuilds the current one.
    EXPECT_EQ(v.WebGoBack(), 1);
    EXPECT_EQ(v.completed.last(), "about:blank");
    EXPECT_EQ(v.WebRefresh(), 1);
    EXPECT_EQ(v.completed.last(), "about:blank");
    EXPECT_EQ(mode(v.dom), "input");
}

TEST(PageCommand, MalformedArgumentsDoNothing)
{
    TestView v;
    const QString before = v.dom.html();
    // Bad arguments still count as a matched action: the navigation is cancelled even though the
    // handler changes nothing. The cases cover a missing argument, a missing separator, a position
    // that is no number and numbers that are not accepted.
    for (const char *url : {"about:blankselCtlFoc", "about:blankselCtlFoc?onlyName", "about:blankselCtlFoc?a|x",
                            "about:blankselCtlFoc?a|0", "about:blankselCtlFoc?a|447", "about:blankselCtlFoc?a|-3",
                            "about:blankclearCtrl", "about:blankclearCtrl?a_2"})
        EXPECT_TRUE(v.OnBeforeNavigate2(QString::fromLatin1(url))) << url;
    // Comparing the whole markup catches a change to any control, not just the ones named in the
    // commands.
    EXPECT_EQ(v.dom.html(), before);
    EXPECT_TRUE(v.completed.isEmpty());
}

TEST(PageCommand, ClearCtrlSuffixes)
{
    TestView v;
    auto val = [&](const char *n, const char *a = "value") { return v.dom.attribute(v.dom.element(n), a); };
    // Two controls and a source ending in "_2": both with "_2" are emptied.
    v.NavigateTo("about:blankclearCtrl?a|b|src_2");
    EXPECT_EQ(val("a_2"), "");
    EXPECT_EQ(val("a_2", "oldValue"), "");
    EXPECT_EQ(val("b_2"), "");
    EXPECT_EQ(val("a"), "3");
    // One control and a source without "_": that control without suffix.
    v.NavigateTo("about:blankclearCtrl?a|src");
    EXPECT_EQ(val("a"), "");
    EXPECT_EQ(val("a", "oldValue"), "");
}

// Modes are compared with their case, unlike command names: input gives 0 but Input gives 9.
// modify and detail share kind 4.
TEST(PageKind, TableOfModes)
{
    DomDocument d;
    const struct
    {
        const char *mode;
        int kind;
    } cases[] = {
        {"input", 0}, {"batInp", 1}, {"query", 2}, {"detailQuery", 3}, {"modify", 4}, {"detail", 4},
        {"stat", 9}, {"none", 9}, {"Input", 9}, {"MODIFY", 9}, {"detailquery", 9}, {"", 9},
    };
    for (const auto &c : cases) {
        d.writePage(page(QString::fromLatin1(c.mode)));
        // Set anew for each case so that a kind from the previous mode cannot carry over.
        int kind = 9;
        CPubViewInfo::GetCurrPageKind(&d, kind);
        EXPECT_EQ(kind, c.kind) << c.mode;
    }
    d.writePage(QStringLiteral("<html><body></body></html>"));
    // 7 is not a kind in the table, so its survival shows that a page without currMode leaves the
    // caller's value as it was.
    int kind = 7;
    CPubViewInfo::GetCurrPageKind(&d, kind);
    EXPECT_EQ(kind, 7);
}

TEST(PopFlag, ReqPopAndActivation)
{
    TestView v;
    auto pop = [&] { return v.dom.attribute(v.dom.element("popFlag"), "value"); };
    // The text after the question mark names the control and is handed on to the page script
    // together with the event name.
    v.NavigateTo("about:blankreqPop?custName");
    EXPECT_EQ(pop(), "1");
    // Must stop the test here, since last() on an empty list is not allowed.
    ASSERT_FALSE(v.dom.scriptCalls().isEmpty());
    EXPECT_EQ(v.dom.scriptCalls().last().function, "CallCtrlEventMethod");
    EXPECT_EQ(v.dom.scriptCalls().last().args, (QStringList{"custName", "onmouseover"}));
    // Losing activation keeps the flag; only gaining it resets the flag to 0.
    v.OnActivateView(false);
    EXPECT_EQ(pop(), "1");
    v.OnActivateView(true);
    EXPECT_EQ(pop(), "0");
}

TEST(PopFlag, TabSwitchActivatesTheView)
{
    CKpMainFrame frame;
    frame.resize(800, 600);
    auto *f1 = new CKpChildFrame(nullptr);
    auto *f2 = new CKpChildFrame(nullptr);
    auto *v1 = new TestView;
    auto *v2 = new TestView;
    f1->SetView(v1);
    f2->SetView(v2);
    // addSubWindow makes each frame a child of the MDI area, which then destroys it, so the test
    // does not delete them.
    frame.GetClientWnd()->addSubWindow(f1);
    frame.GetClientWnd()->addSubWindow(f2);
    frame.show();
    f1->showMaximized();
    f2->showMaximized();
    frame.GetClientWnd()->setActiveSubWindow(f2);
    // These activations reset popFlag too, so they must be delivered before the flags are set to
    // 1, or a late one could pass for the effect of the switch.
    QCoreApplication::processEvents();   // the activations of the opening
    auto pop = [](TestView *v) { return v->dom.attribute(v->dom.element("popFlag"), "value"); };
    v1->dom.setAttribute(v1->dom.element("popFlag"), "value", "1");
    v2->dom.setAttribute(v2->dom.element("popFlag"), "value", "1");
    frame.GetClientWnd()->setActiveSubWindow(f1);
    QCoreApplication::processEvents();
    EXPECT_EQ(pop(v1), "0");
    // The view being left keeps its 1, so the reset belongs to the activated view alone.
    EXPECT_EQ(pop(v2), "1");
    frame.GetClientWnd()->setActiveSubWindow(f2);
    QCoreApplication::processEvents();
    EXPECT_EQ(pop(v2), "0");
}

} // namespace

#include "core/base/KpFormView.h"
#include "tests/common/MessageBoxScript.h"

#include <QPrinter>

namespace {

TEST(PrintPreview, InTheViewsFrameOrTheFailedCommandMessage)
{
    // This view sits in no frame, so there is nowhere to show a preview: the call returns 0 and
    // reports through a message box.
    TestView loose;
    {
        kp::test::MessageBoxScript boxes;
        // The answer is set beforehand because the box comes up inside the call below, where the
        // test cannot step in.
        boxes.answer(IDOK);
        EXPECT_EQ(CPubViewInfo::ShowPrintPreview(&loose, [](QPrinter *) {}), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("命令执行失败。"));
    }
    CKpChildFrame frame(nullptr);
    auto *v = new TestView;
    frame.SetView(v);
    frame.show();
    // Captured by reference and possibly counted after ShowPrintPreview has returned, so it has to
    // outlive the preview.
    int painted = 0;
    ASSERT_EQ(CPubViewInfo::ShowPrintPreview(v, [&](QPrinter *p) {
                  ++painted;
                  EXPECT_NE(p, nullptr);
              }),
              1);
    auto *preview = frame.GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(frame.GetActiveView(), preview);
    EXPECT_EQ(preview->PreviewedView(), v);
    // Painting may wait for the event loop, so events are processed until the first paint, for at
    // most 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted > 0; }, 30000));
    // Closing the preview must hand the frame back to the view it replaced.
    frame.ClosePreview();
    EXPECT_EQ(frame.GetActiveView(), v);
}

} // namespace
