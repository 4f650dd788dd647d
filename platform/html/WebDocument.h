// The page document of a live browser page (Qt WebEngine). Calls are synchronous: each returns when the page
// has answered (a nested event loop on the UI thread). Reads are served from a snapshot of the named and id'd
// elements, taken in one call when first needed and dropped at every page command, script call, new page and
// user input.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <functional>
#include <optional>

class QWebEngineView;
class QWebEnginePage;
class QWebChannel;
class QWidget;

namespace kp::html {

class WebPage;
class WebHost;

class WebDocument : public QObject, public HtmlDocument
{
    Q_OBJECT
public:
    // Answer of the host to a page command; true cancels the navigation.
    using BeforeNavigate = std::function<bool(const QString &url)>;
    // The system's message box for script alert (kind 0) and confirm (kind 1); confirm answers true for OK.
    using MessageBoxHandler = std::function<bool(QWidget *parent, const QString &text, int kind)>;

    explicit WebDocument(QWidget *parentWidget = nullptr);
    ~WebDocument() override;

    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const;

    // Loads a page with its blank document ahead, which the next document made takes at once (each
    // document made asks for the next one); whether one stands loaded now.
    static void prepareSpare();
    static bool spareReady();
    // Waits until the blank document is loaded; 1 when it is.
    int waitReady();
    bool isReady() const { return m_ready; }
    // Starts over with a blank document at "about:blank".
    void navigateBlank();

    void setBeforeNavigate(BeforeNavigate handler) { m_before = std::move(handler); }
    // The host navigates to a command address: queued like a page command, it reaches the
    // before-navigate handler and, when not cancelled, completes with an empty document.
    void navigate(const QString &url) { onPageCommand(url); }

    // The application folder whose "interface" folder serves the pages' images.
    static void setResourceRoot(const QString &appFolder);
    // Files of the resource folder a page asked for and did not get (missing, or outside
    // "interface"), in order; shared by all pages.
    static QStringList missingResources();
    static void clearMissingResources();
    static QString resourceRoot();
    static void setMessageBoxHandler(MessageBoxHandler handler);
    // The box without a handler: alerts with the exclamation icon, confirms with OK and Cancel.
    static bool defaultMessageBox(QWidget *parent, const QString &text, int kind);

    // HtmlDocument
    int writePage(const QString &html) override;
    QString address() const override { return m_address; }
    bool hasScript() override { return m_ready; }
    HtmlElem element(const QString &nameOrId) override;
    int elementCount(const QString &nameOrId) override;
    QStringList elementNames() override;
    HtmlElem body() override;
    QString tagName(HtmlElem e) override;
    QString attribute(HtmlElem e, const QString &name) override;
    bool hasAttribute(HtmlElem e, const QString &name) override;
    int setAttribute(HtmlElem e, const QString &name, const QString &value) override;
    int removeAttribute(HtmlElem e, const QString &name) override;
    QString style(HtmlElem e, const QString &property) override;
    int setStyle(HtmlElem e, const QString &property, const QString &value) override;
    int metrics(HtmlElem e, HtmlElemMetrics *out) override;
    bool hasFocusHandler(HtmlElem e) override;
    int focus(HtmlElem e) override;
    HtmlElem insertRow(HtmlElem table, int index) override;
    int deleteRow(HtmlElem table, int index) override;
    HtmlElem insertCell(HtmlElem row, int index) override;
    int deleteCell(HtmlElem row, int index) override;
    int rowCount(HtmlElem table) override;
    int cellCount(HtmlElem row) override;
    int insertRows(HtmlElem table, int index, const QList<QList<HtmlCell>> &rows) override;
    int deleteRows(HtmlElem table, int first) override;
    int removeElement(HtmlElem e) override;
    int removeAllOptions(HtmlElem select) override;
    int appendOption(HtmlElem select, const QString &value, const QString &text) override;
    int callScript(const QString &function, const QStringList &args, QVariant *result = nullptr) override;
    QVariant evaluate(const QString &script) override;

    void dropSnapshot() { m_snap.reset(); }
    bool hasSnapshot() const { return m_snap.has_value(); }
    // Calls that the pages (all of them) did not answer before the guard ran out, so far.
    static int unansweredCalls();
    // Test hook: while set, a call whose script `silent` accepts is not sent to the page; it waits for the
    // guard (`guardMs` instead of 20 s) and comes back unanswered, as from a busy or crashed renderer.
    // An empty function ends it.
    static void setSilentCallsForTest(std::function<bool(const QString &script)> silent, int guardMs = 20000);
    // A script that goes in with every blank document (after the bridge), pages made before included:
    // data every page written into it shares, kept by the window through the page writes, so that each
    // page's text need not carry it. An empty text ends it for the pages made after.
    static void setSharedScript(const QString &script);
    // Test hook: a script that goes in with the blank document of every page made from now on (after the
    // bridge); an empty text ends it.
    static void setPageScriptForTest(const QString &script);
    // Round trips to the page so far.
    quint64 roundTrips() const { return m_trips; }
    // Script errors the page reported on its console.
    const QStringList &scriptErrors() const { return m_errors; }
    void clearScriptErrors() { m_errors.clear(); }
    // Addresses the page tried to reach that are neither commands nor its own (refused).
    const QStringList &refusedAddresses() const { return m_refused; }
    // Commands waiting for their turn (queued after the page's call).
    int pendingCommands() const { return int(m_pending.size()); }
    // A call to the page, a command or a message box of the page is under way (or commands wait).
    bool isBusy() const { return m_depth > 0 || m_dispatching || m_inBox > 0 || !m_pending.isEmpty(); }
    // Inside a call to the page, a command or a message box: what runs now is nested in it.
    bool isNested() const { return m_depth > 0 || m_dispatching || m_inBox > 0; }
    // The page's own pending work, for tests that wait for it: -2 while short timeouts wait or the document
    // loads, -1 when it is done and not shown, else the frames painted so far (one more is asked for).
    int idleState();
    // Input events of that kind ("keydown", "keyup", "mousedown", "mouseup", "mousemove") the page got.
    int inputsSeen(const QString &kind);
    // The page documents that exist now.
    static QList<WebDocument *> liveDocuments();

signals:
    void documentComplete(const QString &url);
    void navigateComplete(const QString &url);
    void downloadBegin();
    void progressChange(int progress, int progressMax);
    void downloadComplete();
    void statusTextChange(const QString &text);
    void titleChange(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WebPage;
    friend class WebHost;
    QVariant run(const QString &js);
    QString elemExpr(HtmlElem e) const;
    int install();
    bool takeSnapshot();
    void watchInput();
    void onPageCommand(const QString &url);
    void onRefused(const QString &url);
    void onFramed();
    void schedulePending();
    void processPending();
    void onLoadFinished(bool ok);
    void addError(const QString &text) { m_errors.append(text); }
    bool messageBox(const QString &text, int kind);

    // Named elements and, per attribute read so far, its value on each of them (taken in one call each).
    struct Snapshot
    {
        QHash<QString, HtmlElem> keys;                    // -1: the name is ambiguous
        QSet<HtmlElem> named;
        QHash<QString, QHash<HtmlElem, QString>> attrs;   // lower-case attribute -> element -> value
    };
    const QHash<HtmlElem, QString> *column(const QString &lowerName);

    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    WebHost *m_host = nullptr;
    BeforeNavigate m_before;
    QString m_address = QStringLiteral("about:blank");
    bool m_ready = false;
    bool m_installed = false;
    bool m_pristine = false;   // the blank document as loaded: nothing was run on it
    bool m_dispatching = false;
    bool m_scheduled = false;
    int m_depth = 0;
    int m_inBox = 0;
    quint64 m_trips = 0;
    std::optional<Snapshot> m_snap;
    QStringList m_pending;
    QStringList m_errors;
    QStringList m_refused;
    QObject *m_filtered = nullptr;
};

} // namespace kp::html
