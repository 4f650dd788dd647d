// The plain page view through its template in the real browser engine: a local page of the
// application folder whose name has capitals, and a web address kept as written.
#include "core/shell/KpDocTemplate.h"
#include "core/data/KpGlobals.h"
#include "core/views/NormalHtmlView.h"
#include "tests/common/PageTest.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace normalhtml_pagetest {
using fhelp::F;

// Serves both as the catalogue index filled in SetUp and as the ID the template is asked to open,
// so the two must stay equal.
constexpr quint32 kPlain = 7;

// A view of the family that only keeps the address it is given.
class AddressOnly : public QWidget, public CKpDOView
{
public:
    // Claims the plain page family, so the template handles this widget as such a view while no
    // browser has to load the address.
    int ViewFamily() const override { return KP_VF_NORMAL_HTML; }
};

class NormalHtmlPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_strAppPath;
        // The test writes its page below this same folder, so a relative address can be resolved
        // there. The old path is kept for TearDown because the global outlives the fixture.
        g_strAppPath = QDir::toNativeSeparators(kp::test::PageEnv::appFolder());
        cat.add(kPlain, "plainPage", {F("id")}, "使用帮助");
        // Must match the 5 handed to the template's constructor in bind().
        cat.va[kPlain].viewKind = 5;
    }
    void TearDown() override { g_strAppPath = saved; }
    // The address the template gives the view for the definition text.
    template <class View>
    void bind(View *view, const char *text)
    {
        // The address has to be in the catalogue entry before InitialUpdateFrame, which passes it
        // on to the view.
        cat.blk(kPlain)->selectListJet = QString::fromUtf8(text);
        CKpCoreMDTemplate tmpl(5, QStringLiteral("CNormalHtmlView"));
        // A second call replaces the frame of the first, so each round of the web address test
        // starts with a fresh one.
        frame = std::make_unique<CKpChildFrame>(nullptr);
        frame->SetView(view);
        tmpl.InitialUpdateFrame(kPlain, frame.get(), nullptr, false, nullptr);
    }

    fhelp::Catalog cat;
    QString saved;
    std::unique_ptr<CKpChildFrame> frame;
};

TEST_F(NormalHtmlPage, ALocalPageWithCapitalsOpensFromTheApplicationFolder)
{
    const QString dir = kp::test::PageEnv::appFolder() + QStringLiteral("/Help");
    QDir().mkpath(dir);
    QFile page(dir + QStringLiteral("/StartPage.HTML"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QStringLiteral("<html><head><title>使用帮助</title></head><body style='font:14px sans-serif;background:#f4f7fb'>"
                              "<h2>使用帮助</h2><p>本页由应用文件夹中的 Help\\StartPage.HTML 打开。</p></body></html>")
                   .toUtf8());
    page.close();
    auto *view = new CNormalHtmlView;
    view->resize(640, 360);
    // Attached before bind() starts the load, so that a quick loadFinished is not missed by the
    // wait below.
    QSignalSpy loaded(view->Browser(), &QWebEngineView::loadFinished);
    bind(view, "Help\\StartPage.HTML");
    EXPECT_TRUE(view->m_strPageUrl.startsWith(QStringLiteral("file:"))) << qPrintable(view->m_strPageUrl);
    // The comparison is case-sensitive: the backslash becomes a slash, but the capitals must
    // survive, or a case-sensitive file system would not find the page.
    EXPECT_TRUE(view->m_strPageUrl.endsWith(QStringLiteral("/Help/StartPage.HTML"))) << qPrintable(view->m_strPageUrl);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("使用帮助"));
    frame->resize(660, 400);
    frame->show();
    // The signal also comes when a load fails, which is why its argument is checked next.
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(view->Browser()->title(), QStringLiteral("使用帮助"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame.get(), QStringLiteral("normalhtml_local")));
    const QPixmap shot(kp::test::ScreenshotDir() + QStringLiteral("/normalhtml_local.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_FALSE(kp::test::ShownPageBlank(frame.get(), shot)) << "the page is blank in its screenshot";
    // A plain white picture of the same size must count as blank, which proves that the check
    // above is able to fail.
    QPixmap blank(shot.size());
    blank.fill(Qt::white);
    EXPECT_TRUE(kp::test::ShownPageBlank(frame.get(), blank));
}

TEST_F(NormalHtmlPage, AWebAddressStaysAsWritten)
{
    // The second text has words in front of the address, and it too must arrive whole.
    for (const char *text : {"HTTP://Example.COM/Start.html", "see http://example.com/A.htm"}) {
        auto *view = new AddressOnly;
        bind(view, text);
        EXPECT_EQ(view->m_strPageUrl, QString::fromUtf8(text));
    }
}

} // namespace normalhtml_pagetest
