/*
 * Hosts a web page inside a widget and offers its elements to C++ code as blocking calls. A method
 * builds a JavaScript expression, run() sends it and waits in a nested event loop for the answer.
 * In the other direction, the page's commands come over a web channel, are queued, and are handled
 * once no call to the page is open. Attribute reads of named elements are served from a snapshot,
 * which writes and user input drop. A page with its blank document loaded ahead is shared between
 * documents, so that the next one can start at once.
 */
#include "platform/html/WebDocument.h"
#include "platform/html/WebHost.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMutex>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <atomic>

// Q_INIT_RESOURCE declares an external function, so Qt requires it to be used outside a namespace.
// That is why this wrapper stands above kp::html.
static void kpInitHtmlResources() { Q_INIT_RESOURCE(html); }

namespace kp::html {

namespace {

// Must stay above g_schemeRegistration: objects of one source file are constructed in order of
// definition, and the registration reads this name.
const QByteArray kScheme = "kpres";
const QString kBlankUrl = QStringLiteral("kpres://app/blank");

// The scheme must be known before the application object exists.
struct SchemeRegistration
{
    SchemeRegistration()
    {
        QWebEngineUrlScheme s(kScheme);
        s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                   | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
        QWebEngineUrlScheme::registerScheme(s);
    }
} g_schemeRegistration;

// Empty until setResourceRoot() is called; while it is empty the handler serves nothing but the
// blank document.
QString &rootFolder()
{
    static QString root;
    return root;
}

// Holds an empty function until a handler is set; messageBox() then falls back to
// defaultMessageBox().
WebDocument::MessageBoxHandler &boxHandler()
{
    static WebDocument::MessageBoxHandler h;
    return h;
}

std::atomic<int> g_unanswered{0};
// The test hook's calls that get no answer, and its guard.
std::function<bool(const QString &)> g_silentCalls;
// The time in milliseconds run() waits for an answer, in normal use too; the test hook merely
// shortens or lengthens it.
int g_silentGuardMs = 20000;
// The script every blank document runs after the bridge (data the pages share).
QString g_sharedScript;
// The test hook's script for every page.
QString g_testPageScript;

// The constructor appends and the destructor removes, so the pointers here are valid for
// setSharedScript() to walk.
QList<WebDocument *> g_liveDocuments;

QMutex g_pageMissingMutex;
QStringList g_pageMissingResources;

// Serves the blank document and the files of the application folder's "interface" and "temp" folders.
// Pages write Windows-style paths (application folder + "\interface\..."); they arrive here as the
// URL's path. A query part is ignored, so a page can ask again for a rewritten temp file.
class ResourceHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // A refusal is logged and recorded under its decoded path, then the job is failed so that
        // the page gets an error instead of waiting.
        if (!serve(job)) {
            const QString path = QUrl::fromPercentEncoding(job->requestUrl().path(QUrl::FullyEncoded).toUtf8());
            qWarning("page resource not served: %s", qPrintable(path));
            QMutexLocker lock(&g_pageMissingMutex);
            g_pageMissingResources.append(path);
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
    }

private:
    static bool serve(QWebEngineUrlRequestJob *job)
    {
        const QUrl url = job->requestUrl();
        QString path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
        if (path == QLatin1String("/blank")) {
            // The job is the buffer's parent, so the data lives as long as the engine may still
            // read the reply.
            auto *buf = new QBuffer(job);
            buf->setData("<html><head></head><body></body></html>");
            job->reply("text/html", buf);
            return true;
        }
        // Done before cleanPath(), so that "..\" steps and folder names written with backslashes
        // are split as path parts.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString root = rootFolder();
        if (root.isEmpty())
            return false;
        const QString iface = QDir(root).absoluteFilePath(QStringLiteral("interface"));
        QString file = QDir::cleanPath(path);
        // A path relative to nothing is taken inside the interface folder.
        if (!QFileInfo(file).isAbsolute())
            file = QDir(iface).absoluteFilePath(file);
        // Resolves links and ".." to the real path, and gives an empty string for a file that does
        // not exist.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        auto inside = [&](const QString &folder) {
            const QString c = QFileInfo(QDir(root).absoluteFilePath(folder)).canonicalFilePath();
            // The added slash makes the match end at a folder boundary: with the folder
            // C:/app/temp, C:/app/temp/a.htm passes but C:/app/temp2/a.htm does not.
            return !c.isEmpty() && canonical.startsWith(c + QLatin1Char('/'));
        };
        // Only these folders, by their real paths: no "..", no link out of them.
        if (canonical.isEmpty() || !(inside(QStringLiteral("interface")) || inside(QStringLiteral("temp"))))
            return false;
        auto *f = new QFile(canonical, job);
        // On failure the file is deleted here and false goes back, which makes requestStarted()
        // fail the job.
        if (!f->open(QIODevice::ReadOnly)) {
            delete f;
            return false;
        }
        static QMimeDatabase mimes;
        job->reply(mimes.mimeTypeForFile(canonical).name().toUtf8(), f);
        return true;
    }
};

QWebEngineProfile *sharedProfile()
{
    // A QPointer because the application object owns the profile and deletes it at exit; the
    // pointer then turns null instead of dangling.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);   // off the record: nothing written to disk
        profile->installUrlSchemeHandler(kScheme, new ResourceHandler(profile));
        // Set on the profile, these are the defaults for the pages made with it, the page loaded
        // ahead included.
        profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        profile->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    }
    return profile;
}

// Returns a JavaScript string literal with its quotes. The text is put in a one-element JSON array
// and the brackets are cut off: a"b becomes ["a\"b"] and then "a\"b". JSON does the escaping of
// quotes, backslashes and control characters, so callers must not add quotes of their own.
QString jsString(const QString &s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString jsArray(const QStringList &l)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(l)).toJson(QJsonDocument::Compact));
}

// Turns a page's answer into attribute text. Null or no answer gives a null string, and whole
// doubles lose their fraction: 3.0 gives "3", 2.5 gives "2.5".
QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Compares the number with itself after a round trip through an integer; equal means there
        // is no fraction to print.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

const QString &bridgeScript()
{
    static QString text;
    if (text.isEmpty()) {
        kpInitHtmlResources();
        QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QFile bridge(QStringLiteral(":/kp/html/bridge.js"));
        if (channel.open(QIODevice::ReadOnly) && bridge.open(QIODevice::ReadOnly))
            text = QStringLiteral("if(!window.__kp){") + QString::fromUtf8(channel.readAll())
                   + QStringLiteral("\n") + QString::fromUtf8(bridge.readAll()) + QStringLiteral("}\n");
        else
            qWarning("kp::html: bridge script not found");
    }
    return text;
}

// Waits in the nested loop until done() or the loop quits. A nested loop started inside a queued call
// (a posted event) delivers the events posted before that call only once something new is posted. The
// engine's turn to run its own work is often among them, and the engine posts no second one while the
// first waits: the page's answer would stay queued until the caller's guard ran out. So they go first.
void execNested(QEventLoop &loop, const std::function<bool()> &done)
{
    // This may already deliver the answer. A quit() sent to a loop that is not running yet has no
    // effect, so done() is checked after it and before exec(); otherwise the loop would wait for
    // the guard timer.
    QCoreApplication::sendPostedEvents();
    // User input is left in the queue while waiting, so a key or click is not handled in the
    // middle of a caller's code.
    if (!done())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// While it stands, the widgets' repaints (posted update requests) are held back; they are posted again
// as it goes.
class RepaintsHeld : public QObject
{
public:
    // A filter on the application object sees the events of the widgets too, so no single widget
    // has to be known here.
    RepaintsHeld() { qApp->installEventFilter(this); }
    ~RepaintsHeld() override
    {
        // Must come before the posting below, or a request could be caught again by this same
        // filter.
        qApp->removeEventFilter(this);
        for (const QPointer<QObject> &w : std::as_const(m_held))
            if (w)
                QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType())
            return false;
        // One entry for each widget, however many requests it had: a single repaint later covers
        // them.
        if (!m_held.contains(watched))
            m_held.append(watched);
        // Returning true stops the event here; the destructor makes up for it.
        return true;
    }

private:
    // Guarded pointers, since a widget may be deleted between its held request and the end of this
    // object.
    QList<QPointer<QObject>> m_held;
};

} // namespace

// The engine's page: refuses every navigation of its own (commands come through the channel), and routes
// script message boxes to the system's box.
class WebPage : public QWebEnginePage
{
public:
    // The document may be null: a page loaded ahead has none until bind(), and its alerts and
    // console errors are dropped till then.
    WebPage(WebDocument *doc, QObject *parent) : QWebEnginePage(sharedProfile(), parent), m_doc(doc) {}
    // Permission for one load of the blank document in the main frame. It is used up when that
    // load is accepted, so a second one needs it set again.
    bool allowBlank = true;
    void bind(WebDocument *doc) { m_doc = doc; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.scheme() == QLatin1String(kScheme) && url.path() == QLatin1String("/blank")) {
            if (!isMainFrame || allowBlank) {
                allowBlank = false;
                return true;
            }
        }
        // Frames inside the page may load from the application's own scheme or stand empty; the
        // main frame gets neither by this way.
        if (!isMainFrame && (url.scheme() == QLatin1String(kScheme) || url.toString() == QLatin1String("about:blank")))
            return true;
        // Refusing keeps the current document and its bridge in place, which the element handles
        // and the snapshot rely on.
        return false;
    }
    void javaScriptAlert(const QUrl &, const QString &msg) override
    {
        if (m_doc)
            m_doc->messageBox(msg, 0);
    }
    bool javaScriptConfirm(const QUrl &, const QString &msg) override { return m_doc && m_doc->messageBox(msg, 1); }
    // Answers as if the user had cancelled.
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &) override
    {
        // Script errors are kept in the document's error list with message and line; warnings and
        // plain log output are passed over.
        if (level == ErrorMessageLevel && m_doc)
            m_doc->addError(QStringLiteral("%1 (line %2)").arg(message).arg(line));
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    WebDocument *m_doc;
};

// The page calls this object as "kpHost". An explicit parent wins over the document; with no
// document yet, the calls below are ignored until bind().
WebHost::WebHost(WebDocument *doc, QObject *parent) : QObject(parent ? parent : doc), m_doc(doc) {}
void WebHost::navigate(const QString &url)
{
    if (m_doc)
        m_doc->onPageCommand(url);
}
void WebHost::refuse(const QString &url)
{
    if (m_doc)
        m_doc->onRefused(url);
}
void WebHost::framed()
{
    if (m_doc)
        m_doc->onFramed();
}

namespace {
// Replaces the script rather than adding one: a collection can hold several scripts of the same
// name, and an old one would go on running in new documents. An empty shared script therefore just
// removes the old one.
void addSharedScript(QWebEnginePage *page)
{
    const QString name = QStringLiteral("kpShared");
    const QList<QWebEngineScript> old = page->scripts().find(name);
    for (const QWebEngineScript &s : old)
        page->scripts().remove(s);
    if (g_sharedScript.isEmpty())
        return;
    QWebEngineScript shared;
    shared.setName(name);
    shared.setSourceCode(g_sharedScript);
    // Document creation comes before the page's own scripts, and the main world shares its window
    // object with them, so they can use what this script defines.
    shared.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shared.setWorldId(QWebEngineScript::MainWorld);
    shared.setRunsOnSubFrames(false);
    page->scripts().insert(shared);
}

void addTestScript(QWebEnginePage *page)
{
    if (g_testPageScript.isEmpty())
        return;
    QWebEngineScript test;
    test.setName(QStringLiteral("kpTest"));
    test.setSourceCode(g_testPageScript);
    test.setInjectionPoint(QWebEngineScript::DocumentCreation);
    test.setWorldId(QWebEngineScript::MainWorld);
    test.setRunsOnSubFrames(false);
    page->scripts().insert(test);
}

// The bridge goes in with the blank document itself, so that the first call needs no install.
void addBridge(QWebEnginePage *page)
{
    // With no bridge, the shared and test scripts are left out too.
    if (bridgeScript().isEmpty())
        return;
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("kpBridge"));
    bridge.setSourceCode(bridgeScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    addSharedScript(page);
    addTestScript(page);
}

// The application's pictures (the command rows' icons) loaded into the blank document, by the paths the
// pages write: a page written after them finds them in the engine's cache and paints its links whole.
void preloadPictures(QWebEnginePage *page)
{
    const QString root = rootFolder();
    if (!page || root.isEmpty())
        return;
    // the folder is read once per application folder (until it has pictures), not at every page's load
    static QString listedRoot, call;
    // An empty call means no pictures were found last time, so the folder is read again. For the
    // root C:/app with a.png in the folder, the call becomes
    // window.__kp&&__kp.preload(["C:/app/interface/image/a.png"]); the test in front makes it do
    // nothing in a page without the bridge.
    if (listedRoot != root || call.isEmpty()) {
        listedRoot = root;
        const QString folder = QDir::cleanPath(root + QStringLiteral("/interface/image"));
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Name);
        QStringList paths;
        paths.reserve(names.size());
        for (const QString &n : names)
            paths << folder + u'/' + n;
        call = paths.isEmpty() ? QString() : QStringLiteral("window.__kp&&__kp.preload(") + jsArray(paths) + u')';
    }
    // Sent without waiting for an answer, so no nested loop runs here.
    if (!call.isEmpty())
        page->runJavaScript(call);
}

// A page with its blank document loaded ahead, for the next document to take.
struct SparePage
{
    // The channel is a child of the page and the host a child of the channel, so deleting the page
    // turns all three pointers null.
    QPointer<WebPage> page;
    QPointer<QWebChannel> channel;
    QPointer<WebHost> host;
    bool loaded = false;
    // Set when the blank document did not load; the next WebDocument then throws the page away and
    // makes its own.
    bool failed = false;
};
SparePage g_spare;

void dropSpare()
{
    delete g_spare.page;   // the channel and host go with it
    g_spare = SparePage();
}
} // namespace

// Builds the page that the next WebDocument takes over. Does nothing while one is waiting, so it
// may be called as often as convenient.
void WebDocument::prepareSpare()
{
    if (g_spare.page || !qApp)
        return;
    static bool cleanup = false;
    if (!cleanup) {
        cleanup = true;
        qAddPostRoutine(dropSpare);   // before the profile goes
    }
    // The page has neither document nor parent yet; the WebDocument constructor supplies both.
    auto *page = new WebPage(nullptr, nullptr);
    auto *channel = new QWebChannel(page);
    auto *host = new WebHost(nullptr, channel);
    channel->registerObject(QStringLiteral("kpHost"), host);
    page->setWebChannel(channel);
    // Must come before load(), because the scripts are run as the blank document is created.
    addBridge(page);
    g_spare.page = page;
    g_spare.channel = channel;
    g_spare.host = host;
    g_spare.loaded = false;
    // Adoption clears g_spare and cuts this connection; the comparison keeps the flags from being
    // written for a page that is no longer the spare.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
        if (g_spare.page == page) {
            g_spare.loaded = ok;
            g_spare.failed = !ok;
        }
        if (ok)
            preloadPictures(page);
    });
    page->allowBlank = true;
    page->load(QUrl(kBlankUrl));
}

bool WebDocument::spareReady() { return g_spare.page && g_spare.loaded; }

WebDocument::WebDocument(QWidget *parentWidget) : QObject(parentWidget)
{
    m_view = new QWebEngineView(parentWidget);
    // A failed page would never report itself ready, so it is dropped and the branch for a new
    // page is taken.
    if (g_spare.failed)
        dropSpare();
    // A page still loading its blank document is taken too: it stands sooner than a new one.
    const bool spare = g_spare.page && g_spare.channel && g_spare.host;
    // There are three starts: a spare already loaded, a spare still loading, and a page made here.
    // In the last two, onLoadFinished() makes the document ready later.
    const bool adopted = spare && g_spare.loaded;
    if (spare) {
        m_page = g_spare.page;
        m_channel = g_spare.channel;
        m_host = g_spare.host;
        // Emptied at once, so that this page can't be taken twice and prepareSpare() sees room for
        // another.
        g_spare = SparePage();
        // Removes the handler from prepareSpare(); from here on onLoadFinished(), connected below,
        // answers for the load.
        QObject::disconnect(m_page, &QWebEnginePage::loadFinished, m_page, nullptr);
        m_page->setParent(m_view);
        m_page->bind(this);
        // Until now the channel belonged to the page and the host to the channel; both move under
        // the document, while the page moves under the view.
        m_channel->setParent(this);
        m_host->setParent(this);
        m_host->bind(this);
    } else {
        m_page = new WebPage(this, m_view);
        m_channel = new QWebChannel(this);
        m_host = new WebHost(this);
        m_channel->registerObject(QStringLiteral("kpHost"), m_host);
        m_page->setWebChannel(m_channel);
        addBridge(m_page);
    }
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebDocument::downloadBegin);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int p) { emit progressChange(p, 100); });
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebDocument::onLoadFinished);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebDocument::titleChange);
    connect(m_page, &QWebEnginePage::linkHovered, this, &WebDocument::statusTextChange);
    // The parent widget may delete the view before this object goes. With the pointers cleared and
    // m_ready false, later calls return their empty result instead of reaching a deleted page.
    connect(m_view, &QObject::destroyed, this, [this] {
        m_view = nullptr;
        m_page = nullptr;
        m_ready = false;
    });
    g_liveDocuments.append(this);
    // The load has finished before the signals were connected, so onLoadFinished() will not run
    // for it; its flags are set here, and no documentComplete is emitted for this start.
    if (adopted) {
        // its blank document stands, with the bridge
        m_installed = true;
        m_pristine = true;
        m_ready = true;
    } else if (!spare) {
        m_page->allowBlank = true;
        m_page->load(QUrl(kBlankUrl));
    }
    // The next document's page loads once this one has had its turn: when its first page has drawn its
    // first frame (the bridge tells), at the latest after this time.
    QTimer::singleShot(spare ? 400 : 0, qApp, [] { WebDocument::prepareSpare(); });
}

// Posted, so that the new page is built after the channel's call has returned. If the
// constructor's timer came first, prepareSpare() finds the page there and returns.
void WebDocument::onFramed()
{
    QTimer::singleShot(0, qApp, [] { WebDocument::prepareSpare(); });
}

WebDocument::~WebDocument()
{
    // Taken off the list first, so that nothing walking it meets a half-destroyed document.
    g_liveDocuments.removeOne(this);
    // The page calls back into this object; it goes first.
    delete m_view;
}

QWebEnginePage *WebDocument::page() const { return m_page; }

// The root must be stored before the pictures are asked for, since preloadPictures() reads it from
// there.
void WebDocument::setResourceRoot(const QString &appFolder)
{
    const bool changed = rootFolder() != appFolder;
    rootFolder() = appFolder;
    // a page loaded ahead before the folder was known gets its pictures now
    if (changed && g_spare.page && g_spare.loaded)
        preloadPictures(g_spare.page);
}

// Returns a copy made under the lock. The list is shared by the documents and grows, repeats
// included, until clearMissingResources().
QStringList WebDocument::missingResources()
{
    QMutexLocker lock(&g_pageMissingMutex);
    return g_pageMissingResources;
}

void WebDocument::clearMissingResources()
{
    QMutexLocker lock(&g_pageMissingMutex);
    g_pageMissingResources.clear();
}
QString WebDocument::resourceRoot() { return rootFolder(); }
int WebDocument::unansweredCalls() { return g_unanswered.load(); }
// The function sees the script text of each call; when it returns true the call is not sent, so
// run() waits out guardMs and counts it as unanswered. An empty function brings back the 20000 ms
// wait.
void WebDocument::setSilentCallsForTest(std::function<bool(const QString &)> silent, int guardMs)
{
    g_silentCalls = std::move(silent);
    g_silentGuardMs = g_silentCalls ? guardMs : 20000;
}
void WebDocument::setSharedScript(const QString &script)
{
    if (script == g_sharedScript)
        return;
    // Stored before the loop below, because addSharedScript() takes the text from this variable
    // and not from a parameter.
    g_sharedScript = script;
    // pages already made: for their next blank document, and into the one they hold now
    QList<QWebEnginePage *> pages;
    if (g_spare.page)
        pages << g_spare.page;
    for (WebDocument *d : std::as_const(g_liveDocuments))
        if (d->m_page)
            pages << d->m_page;
    for (QWebEnginePage *page : std::as_const(pages)) {
        // Covers the documents to come; runJavaScript() covers the one standing now. An empty
        // script ends the injection but does not undo what an earlier one left in the current
        // document.
        addSharedScript(page);
        if (!script.isEmpty())
            page->runJavaScript(script);
    }
}

// Reaches pages made later and the one loaded ahead; documents already live keep what they have.
void WebDocument::setPageScriptForTest(const QString &script)
{
    g_testPageScript = script;
    // the page loaded ahead runs it too
    if (g_spare.page) {
        addTestScript(g_spare.page);
        if (g_spare.loaded && !script.isEmpty())
            g_spare.page->runJavaScript(script);
    }
}
void WebDocument::setMessageBoxHandler(MessageBoxHandler handler) { boxHandler() = std::move(handler); }

bool WebDocument::messageBox(const QString &text, int kind)
{
    // A box runs its own event loop, in which this document may be deleted. The guarded pointer
    // keeps the counter from being written into freed memory afterwards.
    QPointer<WebDocument> self(this);
    ++m_inBox;
    const bool r = boxHandler() ? boxHandler()(m_view, text, kind) : defaultMessageBox(m_view, text, kind);
    if (self)
        --m_inBox;
    return r;
}

QList<WebDocument *> WebDocument::liveDocuments() { return g_liveDocuments; }

// Returns the page's own number, or -2 when it can't be asked: not ready, inside another call, no
// bridge, or no answer.
int WebDocument::idleState()
{
    if (!m_ready || isNested() || !install())
        return -2;
    // run() counts a trip and clears m_pristine. Both are put back afterwards, so that polling
    // neither shows in the count nor costs the document its blank state.
    const quint64 trips = m_trips;
    const bool pristine = m_pristine;
    const QVariant v = run(QStringLiteral("__kp.idle()"));
    m_trips = trips;
    m_pristine = pristine;
    return v.isValid() ? v.toInt() : -2;
}

int WebDocument::inputsSeen(const QString &kind)
{
    if (!m_ready || !install())
        return -1;
    const quint64 trips = m_trips;
    const bool pristine = m_pristine;
    // The "|0" turns a kind with no entry into 0, so -1 stays reserved for a page that can't be
    // asked.
    const QVariant v = run(QStringLiteral("__kp.seen[%1]|0").arg(jsString(kind)));
    m_trips = trips;
    m_pristine = pristine;
    return v.toInt();
}

// Kind 1 asks and returns true for OK alone; other kinds show a notice and return true.
bool WebDocument::defaultMessageBox(QWidget *parent, const QString &text, int kind)
{
    if (kind == 1)
        return kp::win::MessageBoxService::show(text, QString(), MB_OKCANCEL | MB_ICONQUESTION, parent) == IDOK;
    kp::win::MessageBoxService::show(text, QString(), MB_OK | MB_ICONWARNING, parent);
    return true;
}

void WebDocument::onLoadFinished(bool ok)
{
    // Emitted for a failed load as well, to pair with downloadBegin; the ready state and the two
    // signals at the end are for success.
    emit downloadComplete();
    if (!ok || !m_page)
        return;
    // The blank document came with the bridge; a page without it gets it with the first call.
    m_installed = !bridgeScript().isEmpty();
    // The flags are set before the signals below, because their receivers may call straight back
    // into the document, and waitReady() looks at m_ready when documentComplete ends its loop.
    m_pristine = true;
    m_ready = true;
    preloadPictures(m_page);   // ahead of the page written next, without touching the document
    watchInput();
    m_address = QStringLiteral("about:blank");
    emit navigateComplete(m_address);
    emit documentComplete(m_address);
}

// Returns 1 if the bridge stands in the page. Otherwise it sends the bridge and asks in the same
// trip whether window.__kp now exists; after a failure m_installed stays false and the next call
// tries again.
int WebDocument::install()
{
    if (m_installed)
        return 1;
    const QVariant v = run(bridgeScript() + QStringLiteral(";!!window.__kp"));
    m_installed = v.toBool();
    return m_installed ? 1 : 0;
}

// Blocks until the first load is done, for at most 30 seconds. Returns 1 when ready, and 0 when
// there is no page or the time ran out.
int WebDocument::waitReady()
{
    if (m_ready)
        return 1;
    if (!m_page)
        return 0;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebDocument::documentComplete, &loop, &QEventLoop::quit);
    guard.start(30000);
    // A raised depth keeps processPending() from handling page commands during the wait;
    // schedulePending() below picks up what gathered.
    ++m_depth;
    // Repeated because the loop can end before the document is ready; the guard timer sets the
    // limit.
    while (!m_ready && guard.isActive())
        execNested(loop, [this, &guard] { return m_ready || !guard.isActive(); });
    --m_depth;
    schedulePending();
    return m_ready ? 1 : 0;
}

// The address changes even when the page isn't ready; there is then no content to clear.
void WebDocument::navigateBlank()
{
    m_snap.reset();
    m_address = QStringLiteral("about:blank");
    if (m_ready && install())
        run(QStringLiteral("__kp.write('')"));
}

// The one path for scripts whose answer is needed. It returns the page's value, or an invalid
// QVariant when the page is gone, its process ended or the guard time ran out. Events are
// delivered while it waits, so a caller must not assume that m_snap or other state is as it was
// before.
QVariant WebDocument::run(const QString &js)
{
    if (!m_page)
        return QVariant();
    struct State
    {
        QVariant value;
        bool done = false;
        bool lost = false;   // the page's process ended
        QEventLoop *loop = nullptr;
    };
    // Shared with the callback, which may come after run() has given up and returned; it then
    // writes into this block and not into a dead stack frame.
    auto st = std::make_shared<State>();
    ++m_trips;
    // Any script might change the document, so it no longer counts as the untouched blank one.
    m_pristine = false;
    if (!g_silentCalls || !g_silentCalls(js))
        m_page->runJavaScript(js, [st](const QVariant &v) {
            st->value = v;
            st->done = true;
            if (st->loop)
                st->loop->quit();
        });
    if (!st->done) {
        QEventLoop loop;
        st->loop = &loop;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop is the connection's context, so the connection ends together with it.
        connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop, [st] {
            st->lost = true;
            if (st->loop)
                st->loop->quit();
        });
        guard.start(g_silentGuardMs);
        ++m_depth;
        execNested(loop, [&st] { return st->done || st->lost; });
        --m_depth;
        // The loop is destroyed at the end of this block; a late answer must find no pointer to
        // it.
        st->loop = nullptr;
        if (!st->done) {
            ++g_unanswered;
            qWarning("kp::html: the page did not answer");
        }
    }
    // Page commands wait for the outermost call. When one run() is nested in another, the inner
    // one leaves the depth at 1 and schedules nothing.
    if (m_depth == 0)
        schedulePending();
    return st->value;
}

// Handle 7 becomes __kp.el(7), which the page resolves when the script runs. The callers check
// first that the handle is above 0.
QString WebDocument::elemExpr(HtmlElem e) const { return QStringLiteral("__kp.el(%1)").arg(e); }

namespace {
// The old engine took a "\\" inside a style sheet's url(...) as a path separator; style sheets here
// read it as an escape. The pages' Windows-style paths get forward slashes there.
QString pageCssPaths(const QString &html)
{
    QString out = html;
    qsizetype from = 0;
    // Looks for "url(" in either case and rewrites up to the next ")": url(img\a.png) becomes
    // url(img/a.png). The search goes on from that bracket, and an unclosed one ends it.
    while ((from = out.indexOf(QLatin1String("url("), from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype end = out.indexOf(QLatin1Char(')'), from);
        if (end < 0)
            break;
        for (qsizetype i = from + 4; i < end; ++i)
            if (out.at(i) == QLatin1Char('\\'))
                out[i] = QLatin1Char('/');
        from = end;
    }
    return out;
}
} // namespace

// Waits for the first load if need be, then replaces the document's content. Returns 1 if the page
// confirmed the write, else 0.
int WebDocument::writePage(const QString &html)
{
    if (!m_ready && !waitReady())
        return 0;
    m_snap.reset();
    if (!install())
        return 0;
    const QVariant v = run(QStringLiteral("__kp.write(") + jsString(pageCssPaths(html)) + QStringLiteral(")"));
    // Dropped a second time because events delivered during the write may have taken a new
    // snapshot of the old content.
    m_snap.reset();
    return v.toInt() == 1 ? 1 : 0;
}

namespace {
// The object "v" maps handles, written as text, to values: {"v":{"12":"abc"}} stores "abc" under
// 12.
void readColumn(const QJsonObject &o, QHash<kp::html::HtmlElem, QString> &col)
{
    const QJsonObject vals = o.value(QLatin1String("v")).toObject();
    col.reserve(vals.size());
    for (auto it = vals.begin(); it != vals.end(); ++it)
        col.insert(it.key().toLongLong(), it.value().toString());
}
} // namespace

// Input goes to the view's focus proxy, not to the view. The proxy may be missing at first or be
// replaced later, so this is called again before each snapshot and acts when the widget has
// changed.
void WebDocument::watchInput()
{
    if (m_view && m_view->focusProxy() && m_filtered != m_view->focusProxy()) {
        m_filtered = m_view->focusProxy();
        m_filtered->installEventFilter(this);
    }
}

// Makes sure m_snap holds the page's names and the "value" column; further columns are added by
// column() on demand. Returns false if the page can't be asked or gives no usable answer.
bool WebDocument::takeSnapshot()
{
    watchInput();   // the input that makes a snapshot stale
    if (m_snap)
        return true;
    if (!m_ready || !install())
        return false;
    if (m_pristine) {
        // the blank document as served: no named element, nothing to ask the page
        m_snap = Snapshot();
        return true;
    }
    // The names come with the values, the attribute most read.
    const QVariant v = run(QStringLiteral("__kp.column('value',1)"));
    const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
    if (o.isEmpty())
        return false;
    // Filled as a local and moved into m_snap at the end, so a half-built snapshot is never seen.
    Snapshot s;
    const QJsonObject keys = o.value(QLatin1String("k")).toObject();
    s.keys.reserve(keys.size());
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const HtmlElem e = HtmlElem(it.value().toDouble());
        s.keys.insert(it.key(), e);
        // Names without a positive handle stay in keys, so elementNames() lists them, but
        // element() returns 0 for them.
        if (e > 0)
            s.named.insert(e);
    }
    readColumn(o, s.attrs[QStringLiteral("value")]);
    m_snap = std::move(s);
    return true;
}

// Returns one attribute's values for the named elements, fetched from the page on first use. The
// pointer leads into m_snap: use it at once, since the next call may drop the snapshot or move its
// contents.
const QHash<HtmlElem, QString> *WebDocument::column(const QString &l)
{
    if (!takeSnapshot())
        return nullptr;
    auto it = m_snap->attrs.constFind(l);
    if (it != m_snap->attrs.constEnd())
        return &it.value();
    if (m_pristine)
        return &m_snap->attrs[l];
    const QVariant v = run(QStringLiteral("__kp.column(%1,0)").arg(jsString(l)));
    // Events handled during the wait may have dropped the snapshot; attribute() then asks the page
    // directly.
    if (!m_snap)
        return nullptr;
    const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
    QHash<HtmlElem, QString> &col = m_snap->attrs[l];
    readColumn(o, col);
    return &col;
}

// Returns 0 for an empty or unknown name, which the other methods refuse as a handle.
HtmlElem WebDocument::element(const QString &nameOrId)
{
    if (nameOrId.isEmpty() || !takeSnapshot())
        return 0;
    const HtmlElem e = m_snap->keys.value(nameOrId, 0);
    return e > 0 ? e : 0;
}

// Counted in the page at each call, not taken from the snapshot.
int WebDocument::elementCount(const QString &nameOrId)
{
    if (!m_ready || !install())
        return 0;
    return run(QStringLiteral("__kp.count(") + jsString(nameOrId) + QStringLiteral(")")).toInt();
}

QStringList WebDocument::elementNames()
{
    if (!takeSnapshot())
        return {};
    return m_snap->keys.keys();
}

HtmlElem WebDocument::body()
{
    if (!m_ready || !install())
        return 0;
    return run(QStringLiteral("__kp.ref(document.body)")).toLongLong();
}

QString WebDocument::tagName(HtmlElem e)
{
    if (e <= 0 || !m_ready)
        return QString();
    return variantText(run(QStringLiteral("(function(e){return e?e.tagName:null})(%1)").arg(elemExpr(e))));
}

namespace {
// Names never served from the snapshot.
bool liveOnly(const QString &l)
{
    // These depend on layout, content or the current selection, so they can change without a write
    // made here. The names are in lower case, and callers must pass them that way.
    static const QStringList names = {"innerhtml", "innertext", "outerhtml", "selectedindex", "tagname",
                                      "colspan", "rowspan"};
    return names.contains(l) || l.startsWith(QLatin1String("offset")) || l.startsWith(QLatin1String("scroll"))
           || l.startsWith(QLatin1String("client"));
}
} // namespace

QString WebDocument::attribute(HtmlElem e, const QString &name)
{
    if (e <= 0 || !m_ready)
        return QString();
    // "class" and "className" are two names for one value, so they share the column "classname".
    const QString l = name.toLower() == QLatin1String("class") ? QStringLiteral("classname") : name.toLower();
    // A named element's attribute comes from the snapshot; live names, elements without a name and
    // a failed snapshot fall through to a direct question below.
    if (!liveOnly(l) && takeSnapshot() && m_snap->named.contains(e)) {
        if (const QHash<HtmlElem, QString> *col = column(l))
            return col->value(e);
    }
    return variantText(run(QStringLiteral("__kp.get(%1,%2)").arg(elemExpr(e), jsString(name))));
}

bool WebDocument::hasAttribute(HtmlElem e, const QString &name)
{
    if (e <= 0 || !m_ready)
        return false;
    return run(QStringLiteral("__kp.has(%1,%2)").arg(elemExpr(e), jsString(name))).toBool();
}

// Returns 1 when the page took the value and 0 otherwise. The script turns a null read-back into
// '', so that a null answer can mean nothing but failure.
int WebDocument::setAttribute(HtmlElem e, const QString &name, const QString &value)
{
    if (e <= 0 || !m_ready)
        return 0;
    const QString l = name.toLower();
    // One call: write, then read back what the page made of it.
    const QVariant v = run(QStringLiteral("(function(e,n,v){if(!__kp.set(e,n,v))return null;"
                                          "var r=__kp.get(e,n);return r===null?'':r})(%1,%2,%3)")
                               .arg(elemExpr(e), jsString(name), jsString(value)));
    if (v.isNull() || !v.isValid()) {
        m_snap.reset();
        return 0;
    }
    if (m_snap) {
        // A new id or name changes which elements the snapshot covers, and a style or live value
        // can affect others, so here the whole snapshot goes.
        if (liveOnly(l) || l == QLatin1String("id") || l == QLatin1String("name") || l == QLatin1String("style")
            || !m_snap->named.contains(e)) {
            m_snap.reset();
        } else {
            const QString key = (l == QLatin1String("class")) ? QStringLiteral("classname") : l;
            auto it = m_snap->attrs.find(key);
            // Keeps the value the page read back, which may differ from the one passed in. A
            // column not loaded yet needs no entry: it will be fetched later with the new value in
            // it.
            if (it != m_snap->attrs.end())
                it->insert(e, v.toString());
            if (key == QLatin1String("classname") || key == QLatin1String("class"))
                m_snap->attrs.remove(key == QLatin1String("class") ? QStringLiteral("classname") : QStringLiteral("class"));
        }
    }
    return 1;
}

int WebDocument::removeAttribute(HtmlElem e, const QString &name)
{
    if (e <= 0 || !m_ready)
        return 0;
    // Dropped rather than corrected, as in the other methods that change the page; the next
    // attribute() or element() call takes a new one.
    m_snap.reset();
    return run(QStringLiteral("__kp.unset(%1,%2)").arg(elemExpr(e), jsString(name))).toInt();
}

QString WebDocument::style(HtmlElem e, const QString &property)
{
    if (e <= 0 || !m_ready)
        return QString();
    // Reads the element's inline style; what a style sheet sets does not appear here.
    return variantText(run(QStringLiteral("(function(e,p){return e?e.style[p]:null})(%1,%2)")
                               .arg(elemExpr(e), jsString(property))));
}

int WebDocument::setStyle(HtmlElem e, const QString &property, const QString &value)
{
    if (e <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    // The three values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a value holding the text "%2" would itself be replaced.
    return run(QStringLiteral("(function(e,p,v){if(!e)return 0;e.style[p]=v;return 1})(%1,%2,%3)")
                   .arg(elemExpr(e), jsString(property), jsString(value)))
        .toInt();
}

// The page answers with nine numbers in the order read below. Any other length returns 0 and
// leaves *out untouched.
int WebDocument::metrics(HtmlElem e, HtmlElemMetrics *out)
{
    if (e <= 0 || !m_ready || !out)
        return 0;
    const QVariantList l = run(QStringLiteral("__kp.metrics(%1)").arg(elemExpr(e))).toList();
    if (l.size() != 9)
        return 0;
    out->offsetLeft = l[0].toInt();
    out->offsetTop = l[1].toInt();
    out->offsetWidth = l[2].toInt();
    out->offsetHeight = l[3].toInt();
    out->scrollLeft = l[4].toInt();
    out->scrollTop = l[5].toInt();
    out->clientWidth = l[6].toInt();
    out->clientHeight = l[7].toInt();
    out->offsetParent = l[8].toLongLong();
    return 1;
}

bool WebDocument::hasFocusHandler(HtmlElem e)
{
    if (e <= 0 || !m_ready)
        return false;
    return run(QStringLiteral("(function(e){return !!e&&typeof e.onfocus==='function'})(%1)").arg(elemExpr(e)))
        .toBool();
}

// Returns 1 if focus() was called on an element still in the document; it does not tell whether
// the element accepted the focus.
int WebDocument::focus(HtmlElem e)
{
    if (e <= 0 || !m_ready)
        return 0;
    return run(QStringLiteral("(function(e){if(!e||!e.isConnected)return 0;e.focus();return 1})(%1)")
                   .arg(elemExpr(e)))
        .toInt();
}

HtmlElem WebDocument::insertRow(HtmlElem table, int index)
{
    if (table <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("__kp.insertRow(%1,%2)").arg(elemExpr(table)).arg(index)).toLongLong();
}

int WebDocument::deleteRow(HtmlElem table, int index)
{
    if (table <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("__kp.deleteRow(%1,%2)").arg(elemExpr(table)).arg(index)).toInt();
}

HtmlElem WebDocument::insertCell(HtmlElem row, int index)
{
    if (row <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("__kp.insertCell(%1,%2)").arg(elemExpr(row)).arg(index)).toLongLong();
}

int WebDocument::deleteCell(HtmlElem row, int index)
{
    if (row <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("__kp.deleteCell(%1,%2)").arg(elemExpr(row)).arg(index)).toInt();
}

int WebDocument::rowCount(HtmlElem table)
{
    if (table <= 0 || !m_ready)
        return 0;
    // Something that is not a table has no rows collection and counts as 0.
    return run(QStringLiteral("(function(t){return t&&t.rows?t.rows.length:0})(%1)").arg(elemExpr(table))).toInt();
}

// Sends the rows as one JSON array in a single trip, instead of one trip for each row, cell and
// attribute. Attributes are laid flat as name, value pairs: one row with one cell of class "a"
// holding "x" becomes [[[["class","a"],"x"]]].
int WebDocument::insertRows(HtmlElem table, int index, const QList<QList<HtmlCell>> &rows)
{
    if (table <= 0 || !m_ready || rows.isEmpty())
        return 0;
    QJsonArray all;
    for (const QList<HtmlCell> &cells : rows) {
        QJsonArray row;
        for (const HtmlCell &c : cells) {
            QJsonArray attrs;
            for (const auto &[name, value] : c.attributes)
                attrs << name << value;
            row.append(QJsonArray{attrs, c.innerHtml});
        }
        all.append(row);
    }
    m_snap.reset();
    // The JSON is joined on after arg() has run, so a "%1" in a cell's text is left as it is.
    const QVariant v = run(QStringLiteral("__kp.insertRows(%1,%2,").arg(elemExpr(table)).arg(index)
                           + QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)) + u')');
    m_snap.reset();
    return v.toInt();
}

int WebDocument::deleteRows(HtmlElem table, int first)
{
    if (table <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("__kp.deleteRows(%1,%2)").arg(elemExpr(table)).arg(first)).toInt();
}

int WebDocument::cellCount(HtmlElem row)
{
    if (row <= 0 || !m_ready)
        return 0;
    return run(QStringLiteral("(function(r){return r&&r.cells?r.cells.length:0})(%1)").arg(elemExpr(row))).toInt();
}

// Returns 0 for an element that has no parent any more.
int WebDocument::removeElement(HtmlElem e)
{
    if (e <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("(function(e){if(!e||!e.parentNode)return 0;e.parentNode.removeChild(e);return 1})(%1)")
                   .arg(elemExpr(e)))
        .toInt();
}

int WebDocument::removeAllOptions(HtmlElem select)
{
    if (select <= 0 || !m_ready)
        return 0;
    // Setting the list's length to 0 in the script below removes the options at once; an element
    // other than SELECT is left alone and gives 0.
    m_snap.reset();
    return run(QStringLiteral("(function(e){if(!e||e.tagName!='SELECT')return 0;e.options.length=0;return 1})(%1)")
                   .arg(elemExpr(select)))
        .toInt();
}

int WebDocument::appendOption(HtmlElem select, const QString &value, const QString &text)
{
    if (select <= 0 || !m_ready)
        return 0;
    m_snap.reset();
    return run(QStringLiteral("(function(e,v,t){if(!e||e.tagName!='SELECT')return 0;var o=document.createElement('option');"
                              "o.value=v;o.text=t;e.add(o);return 1})(%1,'%2','%3')")
                   .arg(elemExpr(select), escapeJsString(value), escapeJsString(text)))
        .toInt();
}

// Returns 1 on success, 0 if the page isn't ready or has no such function, and -1 if the call
// failed, with the reason added to m_errors. A page that doesn't answer gives an empty map and so
// ends in -1. *result is written on success alone.
int WebDocument::callScript(const QString &function, const QStringList &args, QVariant *result)
{
    if (!m_ready || !install())
        return 0;
    m_snap.reset();
    const QVariantMap r = run(QStringLiteral("__kp.call(") + jsString(function) + QLatin1Char(',') + jsArray(args)
                              + QLatin1Char(')'))
                              .toMap();
    // The called function may have changed the page, and events during the wait may have taken a
    // snapshot partway through.
    m_snap.reset();
    if (r.value(QStringLiteral("ok")).toInt() != 1) {
        const QString err = r.value(QStringLiteral("err")).toString();
        if (err == QLatin1String("no function"))
            return 0;
        m_errors.append(function + QStringLiteral(": ") + err);
        return -1;
    }
    if (result)
        *result = r.value(QStringLiteral("v"));
    return 1;
}

// The script may do anything to the page, so the snapshot is dropped on both sides of it.
QVariant WebDocument::evaluate(const QString &script)
{
    if (!m_ready || !install())
        return QVariant();
    m_snap.reset();
    const QVariant v = run(script);
    m_snap.reset();
    return v;
}

// Only queues: the page is still in the middle of its call, and the handler for the command may
// well write a new page.
void WebDocument::onPageCommand(const QString &url)
{
    m_pending.append(url);
    schedulePending();
}

void WebDocument::onRefused(const QString &url)
{
    m_refused.append(url);
}

// One timer at a time, however many commands arrive; processPending() empties the queue in order
// of arrival.
void WebDocument::schedulePending()
{
    if (m_scheduled || m_pending.isEmpty())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that processPending() can set the next timer itself.
        m_scheduled = false;
        processPending();
    });
}

// Hands queued commands to m_before, one after another. If a call to the page is open it returns,
// and the outermost run() or waitReady() schedules it again. A command arriving while another is
// handled stays queued and is taken by this loop on its next round.
void WebDocument::processPending()
{
    // Never inside a call to the page, nor inside another command.
    if (m_depth > 0 || m_dispatching)
        return;
    QPointer<WebDocument> self(this);
    while (self && !m_pending.isEmpty() && m_depth == 0) {
        const QString url = m_pending.takeFirst();
        m_dispatching = true;
        m_snap.reset();
        // True from the handler cancels the navigation, leaving page and address as they are; with
        // no handler set, the navigation goes ahead.
        const bool cancel = m_before ? m_before(url) : false;
        // The handler may have deleted this document, so no member may be touched before this
        // check; the one after the signals has the same reason.
        if (!self)
            return;
        if (!cancel) {
            // The navigation completes: an empty document at the command's address.
            m_snap.reset();
            // If the handler itself ran a script in the page, m_pristine is false by now and the
            // other branch empties the document.
            if (m_ready && m_pristine) {
                // The blank document as loaded is that empty document already. What was posted
                // meanwhile still meets it empty, as it would inside the call to the page.
                ++m_depth;
                {
                    // the windows paint while the page is written (in the write's wait), not before
                    RepaintsHeld held;
                    QCoreApplication::sendPostedEvents();
                }
                --m_depth;
            } else if (m_ready && install()) {
                run(QStringLiteral("__kp.write('')"));
            }
            // Set before the signals, so that their receivers find the new address.
            m_address = url;
            emit navigateComplete(url);
            emit documentComplete(url);
        }
        if (!self)
            return;
        m_dispatching = false;
    }
    // Commands are left over when a call to the page was open at the loop's check; they get
    // another turn.
    if (self && !m_pending.isEmpty())
        schedulePending();
}

bool WebDocument::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::Wheel:
        // The input may change a field's value in the page without any call from here, so the
        // snapshot can't be relied on. The event itself goes on to the widget.
        m_snap.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kp::html

