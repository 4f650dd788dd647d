#include "tests/common/PageTest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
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

namespace {

// Delivered after every event of higher priority posted before it.
class PostedMark : public QObject
{
public:
    static QEvent::Type type()
    {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    bool delivered = false;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != type())
            return QObject::event(e);
        delivered = true;
        return true;
    }
};

// Lets the event loop run once: the events there are, or at most a few milliseconds of waiting for one.
void pumpOnce()
{
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
}

// Delivers the events posted so far; false when the deadline came first.
bool deliverPosted(const QDeadlineTimer &deadline)
{
    PostedMark mark;
    QCoreApplication::postEvent(&mark, new QEvent(PostedMark::type()), Qt::LowEventPriority);
    while (!mark.delivered) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!mark.delivered)
            pumpOnce();
    }
    return true;
}

QMap<int, std::function<QString()>> &idleConditions()
{
    static QMap<int, std::function<QString()>> c;
    return c;
}

// The document's view and the widgets it sits in, for the failure text.
QString describe(WebDocument *d)
{
    QWidget *v = d->view();
    if (!v)
        return d->address() + QStringLiteral(" (no view)");
    QStringList in;
    for (QWidget *w = v->parentWidget(); w && in.size() < 3; w = w->parentWidget())
        in << QString::fromLatin1(w->metaObject()->className());
    return QStringLiteral("%1 (%2, %3x%4 in %5)")
        .arg(d->address(), v->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
        .arg(v->width())
        .arg(v->height())
        .arg(in.join(QStringLiteral(" < ")));
}

// Whether a frame of the document's view can be painted now: shown, with a size, in an exposed window.
bool canPaint(WebDocument *d)
{
    QWidget *v = d->view();
    if (!v || !v->isVisible() || v->width() <= 0 || v->height() <= 0)
        return false;
    // The view's surface is a child widget covering it, which takes the view's own visible region.
    bool uncovered = !v->visibleRegion().isEmpty();
    for (QWidget *c : v->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        uncovered = uncovered || (c->isVisible() && !c->visibleRegion().isEmpty());
    if (!uncovered)
        return false;
    QWindow *w = v->window()->windowHandle();
    return w && w->isExposed();
}

} // namespace

int AddIdleCondition(std::function<QString()> underWay)
{
    static int next = 0;
    idleConditions().insert(++next, std::move(underWay));
    return next;
}

void RemoveIdleCondition(int id) { idleConditions().remove(id); }

namespace {

// SettlePage, and a frame painted on the documents shown inside paintOf.
bool settle(QWidget *paintOf)
{
    const QDeadlineTimer deadline(kPageIdleCapMs);
    // The documents the caller runs inside cannot finish before it returns.
    QList<QPointer<WebDocument>> outer;
    for (WebDocument *d : WebDocument::liveDocuments())
        if (d->isNested())
            outer << d;
    // Per document, the frames painted when it was first seen idle.
    QHash<WebDocument *, int> idleAt;
    QString underWay;
    for (;;) {
        if (!deliverPosted(deadline)) {
            underWay = QStringLiteral("posted events not delivered");
            break;
        }
        underWay.clear();
        const auto note = [&](WebDocument *d, const char *what) {
            if (underWay.isEmpty())
                underWay = describe(d) + QStringLiteral(": ") + QString::fromUtf8(what);
        };
        // (a document may go while another answers)
        QList<QPointer<WebDocument>> docs;
        for (WebDocument *d : WebDocument::liveDocuments())
            docs << d;
        for (const QPointer<WebDocument> &d : std::as_const(docs)) {
            if (!d || outer.contains(d) || !d->view())
                continue;
            if (!d->isReady()) {
                note(d, "not loaded");
                continue;
            }
            if (d->isBusy()) {
                note(d, "a command or a call under way");
                idleAt.remove(d);
                continue;
            }
            const int state = d->idleState();
            if (!d)
                continue;
            if (state == -2) {
                note(d, "timeouts wait or the document loads");
                idleAt.remove(d);
                continue;
            }
            if (state == -1 || !paintOf || !canPaint(d) || !(paintOf == d->view() || paintOf->isAncestorOf(d->view())))
                continue;
            // Two frames asked after it was seen idle: one painted after its work.
            auto it = idleAt.find(d);
            if (it == idleAt.end())
                idleAt.insert(d, state);
            if (state < idleAt.value(d) + 2)
                note(d, "no frame painted");
        }
        if (underWay.isEmpty()) {
            for (const auto &cond : std::as_const(idleConditions())) {
                underWay = cond();
                if (!underWay.isEmpty())
                    break;
            }
        }
        if (underWay.isEmpty() && deliverPosted(deadline)) {
            // Nothing the last events started?
            bool still = true;
            for (WebDocument *d : WebDocument::liveDocuments())
                if (!outer.contains(d) && d->view() && d->isBusy())
                    still = false;
            if (still)
                return true;
            continue;
        }
        if (deadline.hasExpired())
            break;
        pumpOnce();
    }
    ADD_FAILURE() << "the pages did not become idle within " << kPageIdleCapMs / 1000
                  << " s: " << qPrintable(underWay);
    return false;
}

} // namespace

bool SettlePage(int) { return settle(nullptr); }

bool ShownPageBlank(QWidget *widget, const QPixmap &shot)
{
    const QImage img = shot.toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Browser views shown with an address loaded that are no page document's: a page document's frames are
    // waited for before the grab.
    QList<QWidget *> docViews;
    for (WebDocument *d : WebDocument::liveDocuments())
        docViews << d->view();
    QList<QWidget *> views;
    QList<QWebEngineView *> others = widget->findChildren<QWebEngineView *>();
    if (auto *self = qobject_cast<QWebEngineView *>(widget))
        others << self;
    for (QWebEngineView *v : std::as_const(others)) {
        const QUrl url = v->url();
        if (docViews.contains(v) || url.isEmpty() || url.scheme() == QLatin1String("about") || !v->isVisible()
            || v->width() <= 0 || v->height() <= 0)
            continue;
        if (const QWindow *w = v->window()->windowHandle(); w && w->isExposed())
            views << v;
    }
    for (QWidget *v : std::as_const(views)) {
        if (!(v == widget || widget->isAncestorOf(v)))
            continue;
        const QRect r = QRect(v->mapTo(widget, QPoint(0, 0)) * dpr, v->size() * dpr).intersected(img.rect());
        if (r.width() < 2 || r.height() < 2)
            continue;
        const QRgb first = img.pixel(r.topLeft());
        bool oneColour = true;
        for (int y = r.top(); y <= r.bottom() && oneColour; y += 3)
            for (int x = r.left(); x <= r.right(); x += 3)
                if (img.pixel(x, y) != first) {
                    oneColour = false;
                    break;
                }
        if (oneColour)
            return true;
    }
    return false;
}

int InputsSeen(WebDocument &doc, const char *kind) { return doc.inputsSeen(QString::fromLatin1(kind)); }

bool WaitInputs(WebDocument &doc, const char *kind, int before, int count)
{
    const QDeadlineTimer deadline(kPageIdleCapMs);
    const QString k = QString::fromLatin1(kind);
    while (doc.inputsSeen(k) < before + count) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the page did not get " << count << " " << kind << " within " << kPageIdleCapMs / 1000
                          << " s (" << doc.inputsSeen(k) - before << " came)";
            return false;
        }
        pumpOnce();
    }
    return SettlePage();
}

bool SaveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return false;
    settle(widget);
    QPixmap shot = widget->grab();
    // A browser view that is no page document's has no frame to wait for: until its first frame reaches the
    // window its part of the picture is one colour. Grab again while it is still blank there.
    const QDeadlineTimer deadline(kBlankFrameCapMs);
    while (!deadline.hasExpired() && ShownPageBlank(widget, shot)) {
        pumpOnce();
        shot = widget->grab();
    }
    return shot.save(ScreenshotDir() + u'/' + name + QStringLiteral(".png"));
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
