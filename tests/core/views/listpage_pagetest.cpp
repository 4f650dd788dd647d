// The query list in the real browser engine: the loaded list above its page strip, and a click on
// the strip's condition line opening the query dialog.
#include "tests/common/PageTest.h"
#include "tests/core/views/ListPageFixture.h"

#include "core/forms/PageText.h"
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
};

TEST_P(ListStrip, ListWithStripAndTheConditionLineOpensTheQuery)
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
    StripView v;
    v.m_nDOID = DO_BILL;
    v.m_nDOFlags = KP_DOF_RECORD | KP_DOF_IMPORT;
    v.m_nCurrMode = KP_PM_QUERY;
    v.m_arrDispCols = {QStringLiteral("咨询编号"), QStringLiteral("客户"), QStringLiteral("录入人")};
    v.resize(760, 420);
    ASSERT_EQ(v.Create(), 1);
    v.show();
    ASSERT_TRUE(QTest::qWaitFor([&v] { return v.GetHtmlDocument() != nullptr; }, 10000));
    v.OnInitialUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&v] { return !v.urls.isEmpty(); }, 10000));   // its first page
    ASSERT_EQ(v.OnQuery(QStringLiteral("query?1;1")), 1);
    v.ShowListPage(1, 0, 0);
    v.GetList()->WaitLoadFinish();
    kp::test::SettlePage(300);
    EXPECT_EQ(v.GetList()->GetItemCount(), 3);
    EXPECT_EQ(v.GetList()->GetItemText(1, 1), QStringLiteral("K2"));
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
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened; }, 10000)) << qPrintable(v.urls.join(u' '));
    EXPECT_EQ(v.urls.last(), QStringLiteral("about:query?0;0"));
    // Cancelled: the list and its strip stay.
    EXPECT_EQ(v.GetList()->GetItemCount(), 3);
    EXPECT_EQ(v.GetLayoutMode(), 1);
    EXPECT_TRUE(web->scriptErrors().isEmpty()) << qPrintable(web->scriptErrors().join(u'\n'));
    kp::html::WebDocument::setResourceRoot(PageEnv::appFolder());
}

INSTANTIATE_TEST_SUITE_P(Engines, ListStrip, ::testing::Values(DbEngine::Sqlite),
                         [](const ::testing::TestParamInfo<DbEngine> &) { return std::string("Sqlite"); });

} // namespace listpage_pagetest
