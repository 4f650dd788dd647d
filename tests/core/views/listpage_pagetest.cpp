// The query list in the real browser engine: the loaded list above its page strip, and a click on
// the strip's condition line opening the query dialog.
#include "tests/common/PageTest.h"
#include "tests/core/views/ListPageFixture.h"

#include "core/forms/FieldSql.h"
#include "core/forms/PageText.h"
#include "core/views/RecordDelete.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"

namespace listpage_pagetest {
using kp::test::PageEnv;
using listpage_test::DO_BILL;

// A list view with its own browser, serving the list commands.
class StripView : public CCtrlAndWBView
{
public:
    const KpPageCommandList &PageCommands() const override { return KP_ListViewCommands(); }
    bool OnBeforeNavigate2(const QString &url) override
    {
        urls << url;
        return CCtrlAndWBView::OnBeforeNavigate2(url);
    }
    QStringList urls;
};

class ListStrip : public listpage_test::ListPage
{
protected:
    // The view with its own browser in the test's application folder (its pictures and database),
    // listing the three records above its strip.
    void showStrip(StripView &v)
    {
        KP_InstallPageTextServices();
        if (KP_Services().buildPageTexts)
            KP_Services().buildPageTexts();   // the common page script, as at start-up
        PageEnv::page();   // the program's browser engine
        // The strip's pictures from the test's application folder, which also holds the database.
        const QString images = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/interface/image");
        QDir(app.path()).mkpath(QStringLiteral("interface/image"));
        for (const QString &f : QDir(images).entryList(QDir::Files))
            QFile::copy(images + u'/' + f, app.path() + QStringLiteral("/interface/image/") + f);
        kp::html::WebDocument::setResourceRoot(app.path());
        // The small catalogue's fields carry no display width: give them the shipped ones'.
        for (_st_adbdd_field_ *f = GetDOFields(DO_BILL); f; f = f->next)
            f->width = QStringLiteral("140");
        v.m_nDOID = DO_BILL;
        v.m_nDOFlags = KP_DOF_RECORD | KP_DOF_IMPORT;
        v.m_nCurrMode = KP_PM_QUERY;
        v.m_arrDispCols = {QStringLiteral("咨询编号"), QStringLiteral("客户"), QStringLiteral("录入人")};
        v.resize(760, 420);
        ASSERT_EQ(v.Create(), 1);
        v.show();
        ASSERT_TRUE(QTest::qWaitFor([&v] { return v.GetHtmlDocument() != nullptr; }, kp::test::kPageIdleCapMs));
        v.OnInitialUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&v] { return !v.urls.isEmpty(); }, kp::test::kPageIdleCapMs));   // its first page
        ASSERT_EQ(v.OnQuery(QStringLiteral("query?1;1")), 1);
        v.ShowListPage(1, 0, 0);
        v.GetList()->WaitLoadFinish();
        kp::test::SettlePage();
        EXPECT_EQ(v.GetList()->GetItemCount(), 3);
        EXPECT_EQ(v.GetList()->GetItemText(1, 1), QStringLiteral("K2"));
    }
};

TEST_P(ListStrip, ListWithStripAndTheConditionLineOpensTheQuery)
{
    StripView v;
    showStrip(v);
    if (HasFatalFailure())
        return;
    kp::html::WebDocument *web = v.GetBrowser()->document();
    EXPECT_EQ(web->evaluate(QStringLiteral("document.getElementsByName('currMode')[0].value")).toString(), QStringLiteral("query"));
    EXPECT_TRUE(web->scriptErrors().isEmpty()) << qPrintable(web->scriptErrors().join(u'\n'));
    // the strip fits its pane: no scroll bar beside the buttons
    const QString fit = QStringLiteral("document.documentElement.scrollHeight + '/' + window.innerHeight");
    const QStringList sizes = web->evaluate(fit).toString().split(u'/');
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LE(sizes[0].toInt(), sizes[1].toInt()) << qPrintable(sizes.join(u'/'));
    kp::test::SaveScreenshot(&v, QStringLiteral("listpage_strip"));

    // The condition line's click reaches the view's query command: the dialog opens, cancelled here.
    bool opened = false;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgQryConfig *>(w); d && d->isVisible()) {
                poll.stop();
                opened = true;
                kp::test::SaveScreenshot(d, QStringLiteral("listpage_query_dialog"));
                d->reject();
            }
    });
    poll.start();
    web->evaluate(QStringLiteral("document.querySelector(\"a[href='javascript:onQuery(0,0)']\").click()"));
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened; }, kp::test::kPageIdleCapMs)) << qPrintable(v.urls.join(u' '));
    EXPECT_EQ(v.urls.last(), QStringLiteral("about:query?0;0"));
    // Cancelled: the list and its strip stay.
    EXPECT_EQ(v.GetList()->GetItemCount(), 3);
    EXPECT_EQ(v.GetLayoutMode(), 1);
    EXPECT_TRUE(web->scriptErrors().isEmpty()) << qPrintable(web->scriptErrors().join(u'\n'));
    kp::html::WebDocument::setResourceRoot(PageEnv::appFolder());
}

// A delete whose page call got no answer (here the hooker's read of the page, which came back empty)
// deletes nothing: the record stays, the delete stops with its message instead of "删除成功！".
TEST_P(ListStrip, DeleteStopsWhenThePageDoesNotAnswer)
{
    StripView v;
    showStrip(v);
    if (HasFatalFailure())
        return;
    kp::html::WebDocument *web = v.GetBrowser()->document();
    QStringList readByHooker;
    billHooker.verifyDel = [&] {
        readByHooker << KP_PageValue(v.GetHtmlDocument(), QStringLiteral("currMode"));
        return 1;
    };
    v.GetList()->CheckItem(1, 1);
    web->evaluate(QStringLiteral("1"));   // the page's values are read afresh
    kp::test::MessageBoxScript boxes;
    boxes.answer(IDOK).answerRest(IDOK);
    const int before = kp::html::WebDocument::unansweredCalls();
    kp::html::WebDocument::setSilentCallsForTest([](const QString &) { return true; }, 100);
    KP_DispatchPageCommand(v.PageCommands(), &v, v.GetHtmlDocument(), QStringLiteral("about:delete"));
    kp::html::WebDocument::setSilentCallsForTest(nullptr);
    billHooker.verifyDel = nullptr;
    EXPECT_GT(kp::html::WebDocument::unansweredCalls(), before);
    EXPECT_EQ(readByHooker, QStringList{QString()});
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.texts().last(), QString::fromUtf16(kDeleteNoAnswerText));
    QStringList keys;
    for (int r = 0; r < v.GetList()->GetItemCount(); ++r)
        keys << v.GetList()->GetRowID(r);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")}));
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select count(*) from custConsul where custConsulId='K2'")));
    QString n;
    rs.GetFldVal(short(0), n);
    EXPECT_EQ(n, QStringLiteral("1"));
    kp::html::WebDocument::setResourceRoot(PageEnv::appFolder());
}

INSTANTIATE_TEST_SUITE_P(Engines, ListStrip, ::testing::Values(DbEngine::Sqlite),
                         [](const ::testing::TestParamInfo<DbEngine> &) { return std::string("Sqlite"); });

} // namespace listpage_pagetest
