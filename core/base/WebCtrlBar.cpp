/*
 * Puts a page document in a dock widget held at one edge of the main frame and lets the user drag
 * the width of a vertical bar. Create builds the client widget, the document and a narrow strip at
 * the right edge. The event filter turns the strip's mouse events into the OnLButtonDown,
 * OnMouseMove and OnLButtonUp calls, which share the drag position and change the width only on
 * release. applySize then fixes the dock's size, and resizeEvent lays out page and strip. Page
 * events go to the parent as records, except that the base class lets navigations pass without
 * telling it.
 */
#include "core/base/WebCtrlBar.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWebEngineView>

CWebCtrlBar::CWebCtrlBar()
{
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget takes the place of the dock's standard title bar, so no caption is drawn.
    setTitleBarWidget(new QWidget(this));
}

CWebCtrlBar::~CWebCtrlBar()
{
    // The tracker is created without a parent, so nothing else deletes it.
    delete m_pTracker;
    delete m_pDoc;
}

int CWebCtrlBar::Create(QMainWindow *pParentWnd, unsigned nIDTemplate, unsigned nStyle, unsigned nID)
{
    Q_UNUSED(nIDTemplate);
    if (!pParentWnd || m_pDoc)
        return 0;
    m_pFrame = pParentWnd;
    m_nStyle = nStyle;
    m_nID = nID;
    setParent(pParentWnd);
    // QMainWindow tells docks apart by object name when it saves and restores its state, so the id
    // should be unique in the frame.
    setObjectName(QString::number(nID));
    m_pClient = new QWidget(this);
    // the dock's layout takes its least height from the client: without one it would be negative
    m_pClient->setMinimumSize(1, 1);
    setWidget(m_pClient);
    m_pDoc = new kp::html::WebDocument(m_pClient);
    if (!m_pDoc->view()) {
        delete m_pDoc;
        return 0;
    }
    m_pDoc->view()->setProperty("ctrlId", AFX_IDW_PANE_FIRST);
    m_pStrip = new QWidget(m_pClient);
    m_pStrip->setMouseTracking(true);
    m_pStrip->installEventFilter(this);
    if (!IsHorz())
        m_pStrip->setCursor(Qt::SplitHCursor);
    KP_ConnectDocEvents(m_pDoc.data(), this);

    // The flags are tested in this order, so a style of 0x3000 (top and left) docks at the top,
    // and a style with none of the first three docks at the left.
    const Qt::DockWidgetArea area = (nStyle & CBRS_ALIGN_TOP)      ? Qt::TopDockWidgetArea
                                    : (nStyle & CBRS_ALIGN_BOTTOM) ? Qt::BottomDockWidgetArea
                                    : (nStyle & CBRS_ALIGN_RIGHT)  ? Qt::RightDockWidgetArea
                                                                   : Qt::LeftDockWidgetArea;
    setAllowedAreas(area);
    pParentWnd->addDockWidget(area, this);
    applySize();
    const QRect r = geometry();
    m_rcBar = r;
    show();
    return m_pDoc->waitReady() ? 1 : 0;
}

// Both arguments are ignored; the style decides. With a frame area of 1000 x 700 a horizontal bar
// gets 1006 x 86, and a vertical one whose width was never dragged (m_nWidth is -1) gets 220 x
// 614.
QSize CWebCtrlBar::CalcFixedLayout(bool, bool) const
{
    const QWidget *parent = m_pFrame ? static_cast<QWidget *>(m_pFrame.data()) : parentWidget();
    const QSize client = parent ? parent->contentsRect().size() : QSize();
    if (IsHorz())
        return QSize(client.width() + 6, kBarHeight);
    return QSize(m_nWidth == -1 ? kDefaultWidth : m_nWidth, client.height() - kBarHeight);
}

void CWebCtrlBar::applySize()
{
    // Only the thickness of the bar is taken from this size; the other direction is left free so
    // that the dock layout can stretch it along the edge.
    const QSize s = CalcFixedLayout(true, IsHorz());
    if (IsHorz()) {
        setFixedHeight(s.height());
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(s.width());
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void CWebCtrlBar::resizeEvent(QResizeEvent *e)
{
    QDockWidget::resizeEvent(e);
    if (!m_pDoc || !m_pDoc->view() || !m_pClient)
        return;
    const QSize s = m_pClient->size();
    // A client 220 wide gives the page 215 pixels and the strip the last 5, starting at x = 215;
    // qMax keeps a client narrower than the strip from giving a negative value.
    m_pDoc->view()->setGeometry(0, 0, qMax(0, s.width() - kSplitter), s.height());
    m_pDoc->view()->update();
    m_pStrip->setGeometry(qMax(0, s.width() - kSplitter), 0, kSplitter, s.height());
    if (!IsHorz())
        m_rcSplitter = QRect(s.width() - kSplitter, 0, kSplitter, s.height());
}

void CWebCtrlBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();   // neither floats nor re-docks
}

bool CWebCtrlBar::OnSetCursor(const QPoint &pt)
{
    if (IsHorz())
        return false;
    if (!m_bDragging && !m_rcSplitter.contains(pt))
        return false;
    return true;
}

void CWebCtrlBar::OnLButtonDown(const QPoint &pt)
{
    if (IsHorz() || !m_rcSplitter.contains(pt))
        return;
    // The focus is remembered here and given back in OnLButtonUp.
    m_hWndFocus = QApplication::focusWidget();
    // With the mouse grabbed, the strip still gets the moves and the release when the pointer
    // leaves its 5 pixels.
    m_pStrip->grabMouse();
    setFocus();
    m_bDragging = 1;
    m_nDragX = pt.x();
    drawTracker();
}

void CWebCtrlBar::OnMouseMove(const QPoint &pt)
{
    if (!m_bDragging || IsHorz())
        return;
    m_nDragX = pt.x();
    drawTracker();
}

void CWebCtrlBar::OnLButtonUp(const QPoint &)
{
    if (!m_bDragging)
        return;
    // m_nDragX was already clamped to the frame by drawTracker, and the 3 matches the width of the
    // drawn line: a drag ending at 247 gives a width of 250.
    m_nWidth = m_nDragX + 3;
    if (m_pTracker)
        m_pTracker->hide();
    m_pStrip->releaseMouse();
    if (m_hWndFocus)
        m_hWndFocus->setFocus();
    m_hWndFocus = nullptr;
    m_bDragging = 0;
    m_rcTracker = QRect();
    m_nDragX = 0;
    // Must follow the assignment of m_nWidth, which CalcFixedLayout reads.
    applySize();
}

void CWebCtrlBar::drawTracker()
{
    // Clamp to the frame's client area.
    QWidget *parent = m_pFrame ? static_cast<QWidget *>(m_pFrame.data()) : parentWidget();
    // The tracker is a top-level widget, so the position is worked out in screen coordinates.
    QPoint screen = m_pClient->mapToGlobal(QPoint(m_nDragX, 0));
    if (parent) {
        const QRect pr(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        if (screen.x() < pr.left())
            screen.setX(pr.left());
        if (screen.x() > pr.right())
            screen.setX(pr.right());
    }
    // The clamped position is written back, so the release uses what the user saw and not the raw
    // pointer position.
    m_nDragX = m_pClient->mapFromGlobal(screen).x();
    const QRect client(m_pClient->mapToGlobal(QPoint(0, 0)), m_pClient->size());
    QRect r(screen.x(), client.top() + 2, 3, qMax(0, client.height() - 4));
    // A left-aligned bar, or one with a right border, has the line start at the pointer; otherwise
    // the line ends there, so x = 500 moves its left edge to 497.
    if (!(m_nStyle & (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)))
        r.moveLeft(screen.x() - 3);
    // Created at the first drag and reused; between drags it is only hidden.
    if (!m_pTracker)
        m_pTracker = new QRubberBand(QRubberBand::Line);
    m_rcTracker = r;
    m_pTracker->setGeometry(r);
    m_pTracker->show();
}

bool CWebCtrlBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pStrip) {
        // Strip coordinates become client coordinates, the ones m_rcSplitter uses: with the strip
        // at x = 215, a press at its x = 2 becomes 217.
        auto point = [&](QEvent *ev) {
            return m_pStrip->mapTo(m_pClient, static_cast<QMouseEvent *>(ev)->position().toPoint());
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                OnLButtonDown(point(event));
            return true;
        // Mouse tracking is on, so moves arrive with no button down too; OnMouseMove drops them
        // unless a drag is running.
        case QEvent::MouseMove:
            OnMouseMove(point(event));
            return true;
        case QEvent::MouseButtonRelease:
            OnLButtonUp(point(event));
            return true;
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void CWebCtrlBar::NavigateBlank()
{
    if (m_pDoc)
        m_pDoc->navigateBlank();
}

kp::html::HtmlDocument *CWebCtrlBar::GetHtmlDoc() const { return KP_ReadyDoc(m_pDoc); }

void CWebCtrlBar::OpenDoc() { KP_OpenDoc(m_pDoc, m_strWritten); }

void CWebCtrlBar::WriteHtml(const QString &html) { KP_WriteDoc(m_pDoc, m_strWritten, html); }

qintptr CWebCtrlBar::notify(int code, const _stWebCtrlNotify &n)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return 0;
    _stWebCtrlNotify rec = n;
    rec.hdr.hwndFrom = this;
    rec.hdr.idFrom = int(m_nID);
    rec.hdr.code = code;
    return KP_SendWebCtrlNotify(parent, int(m_nID), rec);
}

// Returning false lets the navigation go on; a derived bar that wants to treat page links as
// commands overrides this.
bool CWebCtrlBar::OnBeforeNavigate2(QString, QString, QByteArray, quint32, QString) { return false; }

void CWebCtrlBar::OnDocumentComplete(QString url)
{
    notify(WBN_DOCUMENTCOMPLETE, KP_UrlNotify(url));
}

void CWebCtrlBar::OnDownloadBegin() { notify(WBN_DOWNLOADBEGIN, {}); }

void CWebCtrlBar::OnProgressChange(long progress, long progressMax)
{
    notify(WBN_PROGRESSCHANGE, KP_ProgressNotify(progress, progressMax));
}

void CWebCtrlBar::OnDownloadComplete() { notify(WBN_DOWNLOADCOMPLETE, {}); }

void CWebCtrlBar::OnNavigateComplete2(QString url)
{
    notify(WBN_NAVIGATECOMPLETE, KP_UrlNotify(url));
}

void CWebCtrlBar::OnStatusTextChange(QString text)
{
    notify(WBN_STATUSTEXTCHANGE, KP_TextNotify(text));
}

void CWebCtrlBar::OnTitleChange(QString text)
{
    notify(WBN_TITLECHANGE, KP_TextNotify(text));
}

// Sets pass and returns an empty text when the page may follow the address; otherwise pass is
// false and the result is the command. "about:Open", "about:blankOpen" and plain "Open" all give
// "Open".
QString CWebCtrlBar::CommandOf(const QString &url, bool *pass)
{
    *pass = false;
    if (url.left(11).compare(QLatin1String("javascript:"), Qt::CaseInsensitive) == 0) {
        *pass = true;
        return QString();
    }
    if (url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive)) {
        if (url == QLatin1String("about:blank")) {
            *pass = true;
            return QString();
        }
        // Tested before the general case below, which would turn "about:blankOpen" into
        // "blankOpen".
        if (url.size() > 11 && url.startsWith(QLatin1String("about:blank"), Qt::CaseInsensitive))
            return url.mid(11);
        return url.mid(6);
    }
    return url;
}
