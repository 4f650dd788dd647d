/*
 * Turns addresses beginning with "about:" into commands of a page view, and holds the browser,
 * record list, layout, key handling and save transaction that the views share. An address reaches
 * OnBeforeNavigate2 from the browser's notifications, or through DispatchNow when there is no
 * browser; if it is not cancelled, it goes into m_history and on to OnNavigateComplete2. Browser
 * notifications are ignored until OnInitialUpdate has set m_bInitialised, and again once
 * m_bClosing is set. A save runs from KP_BeginViewSave to either KP_CommitViewSave or
 * KP_FailViewSave, and a count of commits tells the dispatch that the page's content is now
 * stored.
 */
#include "core/views/CtrlAndWBView.h"

#include "core/forms/PageScripts.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpHookerServices.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvListCtrl.h"
#include "core/forms/PickerDlgs.h"
#include "platform/html/WebDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWebEngineView>

using kp::html::HtmlDocument;
using kp::html::WebDocument;

bool KP_GetPageCommand(const QString &url, QString &command)
{
    command.clear();
    if (!url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
        return false;
    static const QLatin1String blank("about:blank");
    if (url.compare(blank, Qt::CaseInsensitive) == 0)
        return true;
    // "about:blank" has 11 characters and "about:" has 6, so "about:blankmodify" and
    // "about:modify" both give "modify".
    if (url.size() > 11 && url.startsWith(blank, Qt::CaseInsensitive))
        command = url.mid(11);
    else
        command = url.mid(6);
    return true;
}

// Names match as prefixes so that a command can carry arguments: "query?0;1" finds "query". The
// first match wins, so an entry whose name begins with another entry's name must stand before it
// in the list.
const KpPageCommand *KP_FindPageCommand(const KpPageCommandList &list, const QString &command)
{
    if (command.isEmpty())
        return nullptr;
    for (const KpPageCommand &c : list)
        if (command.startsWith(c.name, Qt::CaseInsensitive))
            return &c;
    return nullptr;
}

bool KP_DispatchPageCommand(const KpPageCommandList &list, CCtrlAndWBView *view, HtmlDocument *doc,
                            const QString &url)
{
    QString command;
    if (!KP_GetPageCommand(url, command))
        return false;
    const KpPageCommand *c = KP_FindPageCommand(list, command);
    if (!c)
        return false;
    int rc = 0;
    {
        const KpPageCommandScope scope;
        rc = c->handler ? c->handler(view, doc, command) : 0;
    }
    // An action is done once its handler has run, so its navigation is cancelled whatever rc says.
    // A gate cancels on 0: a handler giving 1 returns false here and the page change goes on.
    if (c->kind == KpPageCommand::Action)
        return true;
    return rc == 0;
}

// ---------------------------------------------------------------------------------------------

void KP_InstallFormViewMessageBoxes()
{
    WebDocument::setMessageBoxHandler([](QWidget *parent, const QString &text, int kind) {
        bool formView = false;
        // The parent chain is climbed because the box's parent may be a widget nested inside the
        // view. A page hosted outside such a view keeps the default box.
        for (QWidget *w = parent; w && !formView; w = w->parentWidget())
            formView = qobject_cast<CCtrlAndWBView *>(w) != nullptr;
        if (!formView)
            return WebDocument::defaultMessageBox(parent, text, kind);
        // The script's stop, question and exclamation icons become the information icon.
        const int rc = KP_AfxMessageBox(text, (kind == 1 ? MB_OKCANCEL : MB_OK) | MB_ICONINFORMATION);
        // Kind 1 is the OK/Cancel question, where only OK counts as yes; the other kinds have just
        // an OK button and report true.
        return kind == 1 ? rc == IDOK : true;
    });
}

bool KP_BeginViewSave()
{
    // Tested before the transaction opens, so a refusal here leaves nothing to roll back.
    if (!KP_PageCommandAnswered())
        return false;
    if (g_pDataAgent->BeginTrans())
        return true;
    KP_AfxMessageBox(QStringLiteral("无法启动事务，保存失败！"), MB_ICONINFORMATION);
    return false;
}

int KP_FailViewSave()
{
    g_pDataAgent->RollbackTrans();
    KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
    return 0;
}

namespace {
int g_nViewSavesCommitted = 0;   // saves committed, so that a page command knows its save went in
}  // namespace

int KP_CommitViewSave()
{
    // Tested again because the save may have called the page after the transaction began. By now
    // the transaction is open, so a refusal has to roll it back.
    if (!KP_PageCommandAnswered()) {
        g_pDataAgent->RollbackTrans();
        return 0;
    }
    // a refused commit is rolled back by the agent
    if (g_pDataAgent->CommitTrans()) {
        ++g_nViewSavesCommitted;
        return 1;
    }
    KP_AfxMessageBox(QStringLiteral("无法提交事务，保存失败！"), MB_ICONINFORMATION);
    return 0;
}

void KP_InstallFormViewServices()
{
    KP_InstallFormViewMessageBoxes();
    // Gives the complete list statement of the view, and an empty string for a widget that is not
    // one of these views.
    KP_HookerServices().viewQueryCondition = [](QWidget *view) {
        auto *v = qobject_cast<CCtrlAndWBView *>(view);
        return v ? v->m_strListSql : QString();
    };
    KP_InstallPickerServices();
}

CCtrlAndWBView::CCtrlAndWBView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_mapModify.reserve(10);
    WatchKeys(this);
}

CCtrlAndWBView::~CCtrlAndWBView()
{
    // the loader ends while the view is whole (the list's own wait would come after)
    StopListForClose();
    m_pageTable.clear();
    delete[] m_pPrintBuf;
}

// A second call finds m_pBrowser set and returns 1 at once. The member is assigned only after
// CreateBrowser succeeds, so a failed call leaves it null and can be repeated.
int CCtrlAndWBView::Create()
{
    if (m_pBrowser)
        return 1;
    // The initialiser of a function-level static runs once per process, so later views do not
    // install the handler again.
    static const bool boxes = (KP_InstallFormViewMessageBoxes(), true);
    Q_UNUSED(boxes);
    auto *browser = new CWebBrowserCtrl;
    if (!browser->CreateBrowser(this, rect())) {
        delete browser;
        return 0;
    }
    m_pBrowser = browser;
    if (QWebEngineView *v = browser->document()->view()) {
        // No context menu on the pages.
        v->setContextMenuPolicy(Qt::NoContextMenu);
        WatchKeys(v);
        // The web view hands its keyboard focus to an inner widget, so key presses in the page
        // arrive there and a filter on the view alone would miss them.
        if (v->focusProxy())
            WatchKeys(v->focusProxy());
    }
    CreateList();
    RecalcLayout();
    return 1;
}

void CCtrlAndWBView::CreateList()
{
    if (m_pList)
        return;
    m_pList = new CAdvListCtrl(this);
    m_pList->SetDlgCtrlID(IDC_RECORD_LIST);
    m_pList->hide();
    WatchKeys(m_pList);
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this] { OnListDoubleClick(); });
}

void CCtrlAndWBView::WatchKeys(QObject *o)
{
    if (o)
        o->installEventFilter(this);
}

void CCtrlAndWBView::OnInitialUpdate()
{
    if (m_pList) {
        m_pList->hide();
        m_pList->SetRowHeight(KP_LIST_ROW_HEIGHT);
    }
    LoadPrintStyle(m_stListPrintStyle, m_nDOID);
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID))
        setWindowTitle(va->caption);
    m_bHasCtmPrint = HasCustomPrintCfg();
    // Must be set before the first NavigateTo: OnWebCtrlNotify drops notifications while it is 0,
    // and the opening page would never be built.
    m_bInitialised = 1;
    NavigateTo(KP_FirstPageOf(m_stOpenParam));
}

int CCtrlAndWBView::HasCustomPrintCfg() const
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va)
        return 0;
    const QString path = QStringLiteral("%1%2%3_ctmPrintCfg")
                             .arg(g_strAppPath, QStringLiteral("\\config\\AdvBillPrintCfg\\"), va->doName);
    return CKpConfig::EnsureFile(path, 0) ? 1 : 0;
}

void CCtrlAndWBView::NavigateTo(const QString &address)
{
    if (m_pBrowser && m_pBrowser->document())
        m_pBrowser->document()->navigate(address);
    else
        DispatchNow(address);
}

// Follows the browser's order without a browser: the cancel test first, then the history entry,
// then the completion that builds the page.
void CCtrlAndWBView::DispatchNow(const QString &url)
{
    if (!OnBeforeNavigate2(url)) {
        m_history.append(url);
        OnNavigateComplete2(url);
    }
}

// The last entry is the current page. With A, B in the history, B is dropped and A is taken out
// too, because completing the navigation to A appends it again. With fewer than two entries
// nothing happens, and the result is still 1.
int CCtrlAndWBView::WebGoBack()
{
    if (m_history.size() >= 2) {
        m_history.removeLast();
        NavigateTo(m_history.takeLast());
    }
    return 1;
}

int CCtrlAndWBView::WebRefresh()
{
    // The current address is taken out, not just read, since its completion appends it again and
    // it would otherwise stand twice.
    NavigateTo(m_history.isEmpty() ? QString::fromUtf16(KP_PAGE_BLANK) : m_history.takeLast());
    return 1;
}

void CCtrlAndWBView::OnActivateView(bool activate)
{
    CPubViewInfo::OnActivateView(this, GetHtmlDocument(), activate);
}

const KpPageCommandList &CCtrlAndWBView::PageCommands() const
{
    static const KpPageCommandList none;
    return none;
}

bool CCtrlAndWBView::OnBeforeNavigate2(const QString &url)
{
    QString c;
    if (KP_GetPageCommand(url, c)) {
        const auto is = [&c](const char *word) { return c.startsWith(QLatin1String(word), Qt::CaseInsensitive); };
        // the commands that take the page away: the exit, the next and previous record, back to the list
        const bool leaves = is("exit") || is("batinp") || (m_nCurrMode == KP_PM_MODIFY
                                                            && (is("traverse") || is("backtoquery") || is("query")));
        // Asked before the dispatch, so the command's handler does not run when the user stays on
        // the page.
        if (leaves && !QueryLeavePage())
            return true;
    }
    // Comparing the count before and after the dispatch shows that a save was committed, whatever
    // the handler returned and however deep in it the save ran.
    const int saves = g_nViewSavesCommitted;
    const bool cancel = KP_DispatchPageCommand(PageCommands(), this, GetHtmlDocument(), url);
    // a page that stays after its save holds what is stored now
    if (saves != g_nViewSavesCommitted)
        if (HtmlDocument *doc = GetHtmlDocument())
            doc->evaluate(QStringLiteral("window.kpFormSnap=") + KP_FormSnapshotJs() + QStringLiteral(";1"));
    return cancel;
}

bool CCtrlAndWBView::PageHasUnsavedInput()
{
    if (m_nCurrMode != KP_PM_INPUT && m_nCurrMode != KP_PM_MODIFY)
        return false;
    HtmlDocument *doc = GetHtmlDocument();
    return doc && doc->evaluate(KP_FormChangedJs()).toString() == QLatin1String("1");
}

// Only a page without unsaved input, the answer No, or a view already closing lets the page go.
// Yes starts the save but still returns false, so the command that asked is cancelled and has to
// be given again.
bool CCtrlAndWBView::QueryLeavePage()
{
    if (m_bClosing)
        return true;
    HtmlDocument *doc = GetHtmlDocument();
    if (!PageHasUnsavedInput()) {
        if (doc && m_nCurrMode == KP_PM_MODIFY)
            doc->evaluate(KP_FormUnclearJs(false));
        return true;
    }
    const int answer = KP_AfxMessageBox(QStringLiteral("是否保存对当前记录的修改？"), MB_YESNOCANCEL | MB_ICONQUESTION);
    // the page stays (to be saved or kept): what the query-all emptied comes back first
    if (doc && m_nCurrMode == KP_PM_MODIFY)
        doc->evaluate(KP_FormUnclearJs(answer != IDNO));
    if (answer == IDYES)
        OnFileSave();
    return answer == IDNO;
}

void CCtrlAndWBView::OnNavigateComplete2(const QString &url) { Q_UNUSED(url); }

HtmlDocument *CCtrlAndWBView::GetHtmlDocument() const
{
    return m_pBrowser ? m_pBrowser->GetHtmlDoc() : nullptr;
}

int CCtrlAndWBView::WriteDocument(const QString &html)
{
    HtmlDocument *doc = GetHtmlDocument();
    m_mapPageFiles.clear();
    return doc ? doc->writePage(html) : 0;
}

// For a navigation about to start, 1 tells the browser control to cancel it and 0 lets it
// continue.
qintptr CCtrlAndWBView::OnWebCtrlNotify(int ctrlId, const _stWebCtrlNotify *notify)
{
    Q_UNUSED(ctrlId);
    // The browser's own first blank document comes before the view is bound: nothing to show yet.
    if (!notify || !m_bInitialised || m_bClosing)
        return 0;
    switch (notify->hdr.code) {
    case WBN_BEFORENAVIGATE:
        return OnBeforeNavigate2(notify->strUrl) ? 1 : 0;
    case WBN_NAVIGATECOMPLETE:
        m_history.append(notify->strUrl);
        // Keeps the 50 latest addresses by dropping the oldest.
        if (m_history.size() > 50)
            m_history.removeFirst();
        OnNavigateComplete2(notify->strUrl);
        return 0;
    default:
        return 0;
    }
}

void CCtrlAndWBView::SetLayoutMode(int mode)
{
    m_nLayoutMode = mode ? 1 : 0;
    if (!m_nLayoutMode && m_pList)
        m_pList->hide();
    RecalcLayout();
}

// In list mode an 800 by 600 client gives the list x from -1 to 800 and y from 0 to 515, and the
// page y from 516 to 599, which is 84 rows. The corner points are inclusive, hence the extra -1 in
// the list's bottom. In page mode the browser takes the whole client area.
void CCtrlAndWBView::RecalcLayout()
{
    const QRect client = rect();
    const int h = quint16(client.height());
    QRect page = client;
    if (m_nLayoutMode && m_pList) {
        // The list runs one pixel past each side; the page keeps an 84-pixel strip at the bottom.
        m_pList->setGeometry(QRect(QPoint(client.left() - 1, client.top()),
                                   QPoint(client.right() + 1, client.top() + h - KP_LIST_PAGE_STRIP - 1)));
        page.setTop(client.top() + h - KP_LIST_PAGE_STRIP);
        m_pList->show();
    }
    if (m_pBrowser)
        m_pBrowser->setGeometry(page);
    // Done last, once the list is shown and both parts are placed, so that the arrow keys and
    // Enter work on the list directly.
    if (m_nLayoutMode && m_pList)
        m_pList->setFocus(Qt::OtherFocusReason);
}

void CCtrlAndWBView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_bClosing)
        return;
    if (m_pBrowser && !m_nLayoutMode)
        m_pBrowser->setGeometry(rect());
    if (!m_pBrowser)
        return;
    if (m_nCurrMode == KP_PM_QUERY || m_nCurrMode == KP_PM_DETAILQUERY)
        RecalcLayout();
    QueueResizeScript();
}

void CCtrlAndWBView::QueueResizeScript()
{
    // The page answers in a nested event loop, which must not run inside the resize: asked once
    // after the resizes of this turn.
    if (m_bResizeScriptPending)
        return;
    m_bResizeScriptPending = 1;
    // Passing this as the context object makes Qt discard the queued call if the view is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the script runs, so a resize arriving while the page answers can queue
        // another call.
        m_bResizeScriptPending = 0;
        if (m_bClosing)
            return;
        if (HtmlDocument *doc = GetHtmlDocument(); doc && HtmlElemExists(QStringLiteral("getFKLayer"), doc))
            CHtmlUtil::CallJScript(doc, QStringLiteral("onResize"), {});
    }, Qt::QueuedConnection);
}

void CCtrlAndWBView::paintEvent(QPaintEvent *e)
{
    Q_UNUSED(e);
    QPainter painter(this);
    PaintView(painter);
}

void CCtrlAndWBView::PaintView(QPainter &painter)
{
    if (m_nCurrMode == KP_PM_QUERY || m_nCurrMode == KP_PM_DETAILQUERY)
        painter.fillRect(rect(), palette().window());
}

// Goes through the page address and not straight to OnModify, so a double click or Enter passes
// the same "modify" command and cancel test as the page's own button. Without a selected row
// nothing happens.
void CCtrlAndWBView::OpenSelectedRow()
{
    if (m_pList && m_pList->GetSelectedItem() >= 0)
        NavigateTo(QStringLiteral("about:blankmodify"));
}

bool CCtrlAndWBView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && PreTranslateMessage(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The cast relies on eventFilter passing key presses only. F1 works in both layouts; the keys
// below it are handled only in list mode, so in page mode they stay with the page.
bool CCtrlAndWBView::PreTranslateMessage(QObject *target, QEvent *event)
{
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    if (key == Qt::Key_F1) {
        KP_Help(m_nDOID, 15);
        ke->accept();
        return true;
    }
    if (!m_nLayoutMode || !m_pList)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OpenSelectedRow();
        ke->accept();
        return true;
    }
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down)
        && target != m_pList) {
        // The list moves its selection wherever the focus is.
        QKeyEvent copy(ke->type(), key, ke->modifiers(), ke->text(), ke->isAutoRepeat(), ke->count());
        QCoreApplication::sendEvent(m_pList, &copy);
        ke->accept();
        return true;
    }
    return false;
}
