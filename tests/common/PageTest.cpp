#include "tests/common/PageTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

namespace kp::test {

using kp::html::WebDocument;

namespace {

struct PageEnvState
{
    QTemporaryDir *dir = nullptr;
    QMainWindow *win = nullptr;
    WebDocument *doc = nullptr;
};

PageEnvState &pageEnvState()
{
    static PageEnvState e;
    return e;
}

// Frees the engine when the tests end, while the Qt application still runs.
class PageEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { PageEnv::destroy(); }
};

[[maybe_unused]] ::testing::Environment *const s_pageEnvironment = ::testing::AddGlobalTestEnvironment(new PageEnvironment);

} // namespace

QString PageEnv::appFolder()
{
    PageEnvState &e = pageEnvState();
    if (!e.dir) {
        e.dir = new QTemporaryDir;
        QDir(e.dir->path()).mkpath(QStringLiteral("interface/image"));
        WebDocument::setResourceRoot(e.dir->path());
    }
    return e.dir->path();
}

QMainWindow *PageEnv::window()
{
    page();
    return pageEnvState().win;
}

WebDocument *PageEnv::page()
{
    PageEnvState &e = pageEnvState();
    if (!e.doc) {
        appFolder();
        e.win = new QMainWindow;
        e.doc = new WebDocument(e.win);
        e.win->setCentralWidget(e.doc->view());
        e.win->resize(800, 600);
        e.win->show();
        EXPECT_EQ(e.doc->waitReady(), 1);
    }
    return e.doc;
}

void PageEnv::addImage(const QString &name, QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    img.save(appFolder() + QStringLiteral("/interface/image/") + name, "PNG");
}

int PageEnv::addBuiltImages()
{
    const QString from = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/interface/image");
    const QString to = appFolder() + QStringLiteral("/interface/image/");
    int n = 0;
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::remove(to + it.fileName());
        if (QFile::copy(it.filePath(), to + it.fileName()))
            ++n;
    }
    return n;
}

void PageEnv::destroy()
{
    PageEnvState &e = pageEnvState();
    delete e.win;   // the document is the window's child
    e.win = nullptr;
    e.doc = nullptr;
    if (e.dir && WebDocument::resourceRoot() == e.dir->path())
        WebDocument::setResourceRoot(QString());
    delete e.dir;
    e.dir = nullptr;
}

QString ScreenshotDir()
{
    const QString dir = qEnvironmentVariable("KP_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

void SettlePage(int ms) { QTest::qWait(ms); }

bool SaveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return false;
    SettlePage();
    return widget->grab().save(ScreenshotDir() + u'/' + name + QStringLiteral(".png"));
}

void PageTest::SetUp()
{
    commands.clear();
    WebDocument *d = PageEnv::page();
    ASSERT_NE(d, nullptr);
    d->setBeforeNavigate([this, d](const QString &url) {
        commands << url;
        inHandlerPending = d->pendingCommands();
        return cancelAll;
    });
    d->clearScriptErrors();
    unansweredBefore = WebDocument::unansweredCalls();
}

void PageTest::TearDown()
{
    WebDocument *d = PageEnv::page();
    EXPECT_TRUE(d->scriptErrors().isEmpty()) << d->scriptErrors().join(u'\n').toStdString();
    EXPECT_EQ(WebDocument::unansweredCalls(), unansweredBefore) << "a page call waited for the guard";
    d->setBeforeNavigate({});
}

int PageTest::writePage(const QString &html)
{
    const int rc = doc().writePage(html);
    doc().clearScriptErrors();
    return rc;
}

bool PageTest::waitCommands(int n, int ms)
{
    return QTest::qWaitFor([&] { return commands.size() >= n; }, ms);
}

void PageTest::click(const QString &id)
{
    doc().evaluate(QStringLiteral("document.getElementById('%1').click()").arg(id));
}

} // namespace kp::test
