/*
 * Builds and runs the main window: an MDI area that paints a picture with clickable areas, two
 * optional docked bars, the login cycle, and the opening of data objects in tabbed child frames.
 * Area clicks and Ctrl+S end in OnCommand, posted window messages in event(), timer ids in
 * OnTimer. Work of other parts goes through the function slots of KP_Services(), which may be
 * empty. A navigation click enters OnNav, which reuses a window through ActiveModView or opens one
 * through ProcDOCmdEx. LoadFrame creates the bars after construction; DisplayLoginDlg then fills
 * title and module, or leaves through OnExit.
 */
#include "core/shell/KpMainFrame.h"

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/LsEnv.h"
#include "core/shell/KpDocTemplate.h"
#include "core/base/KpFormView.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/lists/DlgPlacement.h"

#include <QPointer>
#include "platform/win/MessageBoxService.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <memory>

namespace {
// Set by the constructor and read through instance(); the frame latest constructed is the one
// found.
CKpMainFrame *s_frame = nullptr;

// A COLORREF holds red in its low byte, the reverse of the usual RGB order: 0x00FF8000 gives red
// 0, green 128, blue 255.
QColor fromColorRef(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

int KP_WinForMod()
{
    return g_nWinForMod;
}

// ---------------------------------------------------------------------------------------------

CKpMainClientArea::CKpMainClientArea(QWidget *parent) : QMdiArea(parent), m_bg(Qt::white)
{
    // Without tracking, Qt reports moves only while a button is held, and the hand cursor of
    // viewportEvent would not follow a plain hover.
    viewport()->setMouseTracking(true);
}

void CKpMainClientArea::SetBGBmp(const QImage &picture)
{
    m_picture = picture;
    // A QMdiArea draws on its viewport, so the repaint is asked of that widget and not of the area
    // itself.
    viewport()->update();
}

void CKpMainClientArea::SetCrBg(quint32 colorRef)
{
    m_bg = fromColorRef(colorRef);
    viewport()->update();
}

void CKpMainClientArea::SetHtArear(const _stHtArea *areas)
{
    // Emptied before the loop, so a null table leaves no areas behind.
    m_areas.clear();
    // The end entry is known by its four edges, command, colour and kind all being zero; the
    // reserved fields do not count. The caller's table has to end with one, as the loop knows no
    // length.
    for (const _stHtArea *a = areas; a; ++a) {
        if (!a->left && !a->top && !a->right && !a->bottom && !a->cmdId && !a->color && !a->kind)
            break;
        m_areas.append(*a);
    }
}

// Shrinks but does not enlarge. A 1000x500 picture in an 800x600 viewport becomes 800x400 at (0,
// 100). With no picture the size is 0x0 and the rectangle is empty, its corner in the middle of
// the viewport.
QRect CKpMainClientArea::PictureRect() const
{
    const QSize vs = viewport()->size();
    QSize size = m_picture.size();
    // The target is kept at one pixel or more each way, so a collapsed viewport is not used as a
    // zero-sized scaling target.
    if (!size.isEmpty() && (size.width() > vs.width() || size.height() > vs.height()))
        size = size.scaled(vs.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    return QRect(QPoint(qMax(0, (vs.width() - size.width()) / 2), qMax(0, (vs.height() - size.height()) / 2)), size);
}

QPoint CKpMainClientArea::ToViewport(const QPoint &picturePos) const
{
    const QRect r = PictureRect();
    if (m_picture.isNull())
        return r.topLeft() + picturePos;
    // Multiplied in 64 bits before the division, so large coordinates do not overflow and no
    // precision is lost early. With a picture 1000 wide shown 800 wide, x 500 lies 400 from the
    // picture's left edge.
    return r.topLeft() + QPoint(int(qint64(picturePos.x()) * r.width() / m_picture.width()),
                                int(qint64(picturePos.y()) * r.height() / m_picture.height()));
}

// The way back from ToViewport. With a 1000x500 picture shown as 800x400 at (0, 100), the viewport
// point (400, 300) becomes (400, 200) and, times 1.25, the picture point (500, 250).
int CKpMainClientArea::HitTest(const QPoint &viewportPos) const
{
    const QRect r = PictureRect();
    if (m_picture.isNull() || r.isEmpty())
        return 0;
    // One factor serves both axes because PictureRect keeps the aspect ratio. The empty-rectangle
    // test above keeps the divisor from being zero.
    const QPointF p = QPointF(viewportPos - r.topLeft()) * (qreal(m_picture.width()) / r.width());
    for (const _stHtArea &a : m_areas) {
        // Right and bottom edges are exclusive, so two areas that share an edge do not both match
        // there. Where areas overlap, the earlier entry of the table wins.
        if (p.x() >= a.left && p.x() < a.right && p.y() >= a.top && p.y() < a.bottom)
            return a.cmdId;
    }
    return 0;
}

void CKpMainClientArea::paintEvent(QPaintEvent *e)
{
    Q_UNUSED(e);
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_bg);
    if (!m_picture.isNull()) {
        const QRect r = PictureRect();
        // At full size the image is drawn pixel for pixel; the smoothing is needed only when it
        // has been shrunk.
        if (r.size() == m_picture.size()) {
            p.drawImage(r.topLeft(), m_picture);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(r, m_picture);
        }
    }
}

// Moves set the cursor and still go on to QMdiArea. The left button's release over an area emits
// the command and stops there; the place of the press is not looked at.
bool CKpMainClientArea::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::MouseMove) {
        const auto *me = static_cast<QMouseEvent *>(e);
        viewport()->setCursor(HitTest(me->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (e->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::LeftButton) {
            if (const int cmd = HitTest(me->position().toPoint())) {
                emit areaClicked(cmd);
                return true;
            }
        }
    }
    return QMdiArea::viewportEvent(e);
}

// ---------------------------------------------------------------------------------------------

CKpMainFrame::CKpMainFrame(QWidget *parent) : CKpFrame(parent), m_pClient(new CKpMainClientArea(this))
{
    s_frame = this;
    setCentralWidget(m_pClient);
    // dialogs open centred on this window and inside the screen
    KP_InstallDialogPlacement();
    connect(m_pClient, &CKpMainClientArea::areaClicked, this, &CKpMainFrame::DispatchAreaCommand);
    // A tab switch activates the view of the frame that comes to the front, after the switch (the
    // view may wait for its page, which must not happen inside the area's activation).
    connect(m_pClient, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        // Watched by a QPointer because the frame may be destroyed before the queued call runs;
        // the lambda then finds null and does nothing. A null or foreign sub-window is dropped at
        // once.
        QPointer<CKpChildFrame> frame = qobject_cast<CKpChildFrame *>(w);
        if (!frame)
            return;
        QMetaObject::invokeMethod(this, [frame] {
            if (CKpDOView *v = frame ? KP_DOViewOf(frame->GetView()) : nullptr)
                v->OnActivateView(true);
        }, Qt::QueuedConnection);
    });
    // Ctrl+S anywhere in the window, the pages' browsers included, is the save command.
    auto *save = new QAction(this);
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    addAction(save);
    connect(save, &QAction::triggered, this, [this] { OnCommand(ID_FILE_SAVE); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        const bool active = st == Qt::ApplicationActive;
        // Back in the application: the main window comes to the front.
        if (active && m_bDeactivated && isVisible() && !isMinimized() && QApplication::activeWindow() != this) {
            raise();
            activateWindow();
        }
        // Written last, since the test above needs the old value.
        m_bDeactivated = !active;
    });
}

CKpMainFrame::~CKpMainFrame()
{
    // A frame constructed later has taken the pointer over; the end of the older one must not
    // clear it.
    if (s_frame == this)
        s_frame = nullptr;
    // The bars are held in QPointers, so one that is gone already reads as null and its delete
    // does nothing.
    delete m_pTopBar;
    delete m_pNavBar;
}

CKpMainFrame *CKpMainFrame::instance()
{
    return s_frame;
}

bool CKpMainFrame::LoadFrame()
{
    // Only -1 counts as failure. The OnCreate below returns 0, so it takes an override to stop the
    // start-up.
    return OnCreate() != -1;
}

// Each bar comes from a factory slot. An empty slot, or one returning null, leaves the pointer
// null, and the window works without that bar; hence the tests here and in RecalcLayout.
int CKpMainFrame::OnCreate()
{
    setDockOptions(QMainWindow::AnimatedDocks);
    KpCoreServices &s = KP_Services();
    if (s.createTopBar)
        m_pTopBar = s.createTopBar(this);
    if (s.createNavBar)
        m_pNavBar = s.createNavBar(this);
    if (m_pTopBar) {
        // Qt tells docks apart by object name when a window state is saved or restored, so the two
        // bars carry different fixed names.
        m_pTopBar->setObjectName(QStringLiteral("446"));
        m_pTopBar->setAllowedAreas(Qt::TopDockWidgetArea);
        m_pTopBar->setFeatures(QDockWidget::NoDockWidgetFeatures);
        // An empty widget as title bar takes the place of the dock's own caption, which would
        // otherwise be drawn above the bar.
        m_pTopBar->setTitleBarWidget(new QWidget(m_pTopBar));
        addDockWidget(Qt::TopDockWidgetArea, m_pTopBar);
    }
    if (m_pNavBar) {
        m_pNavBar->setObjectName(QStringLiteral("447"));
        m_pNavBar->setAllowedAreas(Qt::LeftDockWidgetArea);
        m_pNavBar->setFeatures(QDockWidget::NoDockWidgetFeatures);
        m_pNavBar->setTitleBarWidget(new QWidget(m_pNavBar));
        addDockWidget(Qt::LeftDockWidgetArea, m_pNavBar);
    }
    return 0;
}

void CKpMainFrame::RecalcLayout()
{
    // OnChangeLook and ProcDOCmdEx hold this switch at 0 while they change several things, so that
    // calls in between do not lay out half-finished states.
    if (!m_bLayoutEnabled)
        return;
    ++m_nLayoutCount;
    // Puts a bar back that has left its place; one already in its area is not added again.
    if (m_pTopBar && dockWidgetArea(m_pTopBar) != Qt::TopDockWidgetArea)
        addDockWidget(Qt::TopDockWidgetArea, m_pTopBar);
    if (m_pNavBar && dockWidgetArea(m_pNavBar) != Qt::LeftDockWidgetArea)
        addDockWidget(Qt::LeftDockWidgetArea, m_pNavBar);
    // activate() lays out at once instead of waiting for the event loop.
    if (QLayout *l = layout())
        l->activate();
}

void CKpMainFrame::OnChangeLook(int look)
{
    m_bLayoutEnabled = 0;
    m_pClient->setViewMode(QMdiArea::TabbedView);
    m_pClient->setDocumentMode(true);
    m_pClient->setTabsClosable(true);
    m_pClient->setTabsMovable(true);
    m_pClient->setTabPosition(QTabWidget::North);
    // Any look other than 0 gives the rounded tabs.
    m_pClient->setTabShape(look ? QTabWidget::Rounded : QTabWidget::Triangular);
    m_bLayoutEnabled = 1;
    for (CKpChildFrame *f : ChildFrames()) {
        f->setWindowFlags(f->windowFlags() & ~Qt::WindowSystemMenuHint);
        f->showMaximized();
    }
}

void CKpMainFrame::OnSetTitle()
{
    const _stProduct &p = KP_GetProduct();
    // The four values go into a single arg() call, which substitutes in one pass; a "%1" inside a
    // title or user name is therefore not taken for a placeholder.
    if (g_bTitleFlag)
        setWindowTitle(QStringLiteral("%1%2 V%3    当前登录用户：%4")
                           .arg(p.title, p.edition, KP_VersionForTitle(p.version), g_strCurrUserName));
    else
        setWindowTitle(QStringLiteral("当前登录用户：%1").arg(g_strCurrUserName));
}

void CKpMainFrame::DispatchAreaCommand(int cmdId)
{
    // HitTest filters only 0. A negative command would turn into a huge unsigned number, -1 into
    // 4294967295, so it is stopped here.
    if (cmdId > 0)
        OnCommand(unsigned(cmdId));
}

// ---------------------------------------------------------------------------------------------

int CKpMainFrame::DisplayLoginDlg()
{
    // Cleared before anything else: OnExit asks its question only while a user id is set, so
    // giving up the login leaves without being asked.
    g_strCurrUserID.clear();
    HKBeforeLogin();
    // No reminder may fire while nobody is logged in.
    KillTimer(KP_TIMER_REMIND);
    KpCoreServices &s = KP_Services();
    int ok = 1;
    if (s.loginDialog)
        ok = s.loginDialog(this);
    else if (CKpCoreApp *app = CKpCoreApp::instance())
        app->Log(QStringLiteral("登录对话框不可用：未登录用户进入主窗口"));
    // Only 1 is a login; any other result goes to OnExit. The title and the module are set before
    // the window is shown, and the backup and reminder services start after it is up.
    if (ok == 1) {
        OnSetTitle();
        OnChgMod(-1);
        showMaximized();
        if (s.scheduleBackup)
            s.scheduleBackup();
        if (s.showDueReminders)
            s.showDueReminders();
        HKAfterLogin();
        return 1;
    }
    OnExit(0, 0);
    return 0;
}

QList<CKpChildFrame *> CKpMainFrame::ChildFrames() const
{
    QList<CKpChildFrame *> out;
    const QList<QMdiSubWindow *> list = m_pClient->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *w : list) {
        if (auto *f = qobject_cast<CKpChildFrame *>(w))
            out.append(f);
    }
    return out;
}

CKpChildFrame *CKpMainFrame::ActiveChildFrame() const
{
    // currentSubWindow still answers while the application is in the background, where
    // activeSubWindow can be null.
    return qobject_cast<CKpChildFrame *>(m_pClient->currentSubWindow());
}

void CKpMainFrame::CloseAllDocuments()
{
    // Works on the list ChildFrames() returned, so removing windows does not disturb the loop. No
    // close event is sent, and so no view can ask or refuse.
    for (CKpChildFrame *f : ChildFrames()) {
        // Taken out of the area first, so ChildFrames() no longer lists a frame that is waiting
        // for its deletion.
        m_pClient->removeSubWindow(f);
        f->hide();
        // Deleted later and not at once, because this call may come from code still running inside
        // one of these frames.
        f->deleteLater();
    }
}

void CKpMainFrame::OnLogout()
{
    KpCoreServices &s = KP_Services();
    if (s.closeCardReader)
        s.closeCardReader();
    if (s.closePhoneBox)
        s.closePhoneBox();
    // Logged before the server logout and before DisplayLoginDlg, which clears g_strCurrUserID.
    if (s.writeUserLog)
        s.writeUserLog(QStringLiteral("注销→"), QStringLiteral("成功"), QString());
    if (s.loginServerLogout)
        s.loginServerLogout();
    CloseAllDocuments();
    DisplayLoginDlg();
}

// Both arguments at -1 ask for an ordinary logout. An lParam of 1 stands for a lost server
// connection, and a silent return is tried first. Any other pair goes straight to closing the
// views and the login dialog, without the log entry and server logout of OnLogout.
qintptr CKpMainFrame::ForceLogout(quintptr wParam, qintptr lParam)
{
    KpCoreServices &s = KP_Services();
    if (wParam == quintptr(-1) && lParam == -1) {
        OnLogout();
        return 0;
    }
    if (lParam == 1) {
        const QString addr = s.savedServerAddress ? s.savedServerAddress() : QString();
        // The conditions run left to right: the configuration is reloaded only for a saved address
        // starting with "0", and only a failed reload asks the user. Without the address service
        // the string is empty and this step is passed over.
        if (addr.startsWith(QLatin1Char('0')) && s.reloadLoginConfig && !s.reloadLoginConfig()) {
            if (KP_AfxMessageBox(QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?"),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES && s.startConfigTool)
                s.startConfigTool();
            return 0;
        }
        // Up to three tries. A result of 1 ends the matter with the windows untouched, 2 stops for
        // an update, and anything else tries again. Without the service the loop is not entered
        // and the message below appears.
        for (int attempt = 0; attempt < 3 && s.silentRelogin; ++attempt) {
            const int r = s.silentRelogin();
            if (r == 1)
                return 0;
            if (r == 2) {
                KP_AfxMessageBox(QStringLiteral("服务器已升级到更高的版本，需要升级客户端才能登录。"), MB_ICONINFORMATION);
                hide();
                if (s.forcedUpdate)
                    s.forcedUpdate(this);
                // an update exit has begun: the frame is on its way out
                CKpCoreApp *app = CKpCoreApp::instance();
                // The window comes back only if the update did not start an exit.
                if (!app || !app->m_bExitForUpdate)
                    show();
                return 0;
            }
        }
        KP_AfxMessageBox(QStringLiteral("与登录服务器之间的连接已断开，并且未能自动恢复连接！\n\n请稍后重新登录！"),
                         MB_ICONINFORMATION);
    }
    if (s.closeCardReader)
        s.closeCardReader();
    if (s.closePhoneBox)
        s.closePhoneBox();
    // The next user must not see the views of the last one.
    CloseAllDocuments();
    DisplayLoginDlg();
    return 0;
}

// Returns 1 when the user chose to stay, otherwise 0. The question is put only with a user logged
// in and no update exit under way.
qintptr CKpMainFrame::OnExit(quintptr, qintptr)
{
    // Takes the focus to the frame, so a field being edited loses it before the question appears.
    setFocus();
    CKpCoreApp *app = CKpCoreApp::instance();
    if (app && !app->m_bExitForUpdate && !g_strCurrUserID.isEmpty()) {
        if (KP_AfxMessageBox(QStringLiteral("确定要退出系统吗？"), MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
            return 1;
    }
    if (app)
        app->Exit(0);
    return 0;
}

void CKpMainFrame::closeEvent(QCloseEvent *e)
{
    // The exit decides; the window is destroyed by the application's exit.
    e->ignore();
    OnExit(0, 0);
}

void CKpMainFrame::changeEvent(QEvent *e)
{
    // Counts a minimise as leaving, even when the application state has not changed, so the next
    // activation may raise the window.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        m_bDeactivated = true;
    QMainWindow::changeEvent(e);
}

qintptr CKpMainFrame::OnBgSMS(quintptr wParam, qintptr)
{
    // The text is only read here and not deleted, unlike the one OnPhoneCalled receives. A null
    // pointer shows nothing.
    if (const auto *text = reinterpret_cast<const QString *>(wParam))
        KP_AfxMessageBox(*text, MB_ICONINFORMATION);
    return 0;
}

qintptr CKpMainFrame::OnReadCard(quintptr wParam, qintptr)
{
    if (const auto &f = KP_Services().readCard)
        f(quint32(wParam));
    return 0;
}

qintptr CKpMainFrame::OnPhoneCalled(quintptr wParam, qintptr)
{
    // This handler owns the string from here on, so the sender must have made it with new and must
    // not touch it after posting; it is freed on every return.
    std::unique_ptr<QString> text(reinterpret_cast<QString *>(wParam));
    if (!text)
        return 0;
    // "area-number", or the number alone; an empty number finds nobody.
    QString area, number = *text;
    // Only the first dash divides: "021-555-0100" gives area "021" and number "555-0100". Without
    // a dash the area stays empty.
    const qsizetype dash = text->indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        area = text->left(dash);
        number = text->mid(dash + 1);
    }
    if (const auto &f = KP_Services().phoneCalled)
        f(area, number);
    return 0;
}

// Reached by the timers of SetTimer and by KP_WM_TIMER messages in event(); both use the same ids.
void CKpMainFrame::OnTimer(unsigned id)
{
    KpCoreServices &s = KP_Services();
    switch (id) {
    case KP_TIMER_HEARTBEAT:
        // The heartbeat goes out in run mode 2 only, and only while the connection reports itself
        // up.
        if (g_nRunMode == 2 && s.loginServerConnected && s.loginServerConnected() && s.loginServerHeartbeat)
            s.loginServerHeartbeat();
        break;
    case KP_TIMER_REMIND:
        if (s.timedReminder)
            s.timedReminder();
        break;
    case KP_TIMER_BACKUP:
        if (s.scheduledBackup)
            s.scheduledBackup(0);
        break;
    default:
        break;
    }
}

void CKpMainFrame::SetTimer(unsigned id, int ms)
{
    kp::win::SetWindowTimer(this, id, ms, [this](unsigned t) { OnTimer(t); });
}

void CKpMainFrame::KillTimer(unsigned id)
{
    kp::win::KillWindowTimer(this, id);
}

// Frame messages are answered here, with the handler's value put into the event for the sender. An
// unknown message falls through to QMainWindow.
bool CKpMainFrame::event(QEvent *e)
{
    if (kp::win::FrameMessageEvent::is(e)) {
        auto *m = static_cast<kp::win::FrameMessageEvent *>(e);
        switch (m->message()) {
        case WM_FORCE_LOGOUT: m->setResult(ForceLogout(m->wParam(), m->lParam())); return true;
        case WM_READ_CARD: m->setResult(OnReadCard(m->wParam(), m->lParam())); return true;
        case WM_PHONE_CALLED: m->setResult(OnPhoneCalled(m->wParam(), m->lParam())); return true;
        case WM_BG_SMS: m->setResult(OnBgSMS(m->wParam(), m->lParam())); return true;
        case WM_NAV: m->setResult(OnNav(m->wParam(), m->lParam())); return true;
        case WM_APP_EXIT: m->setResult(OnExit(m->wParam(), m->lParam())); return true;
        case KP_WM_TIMER: // a timer the login-server link armed on this window
            OnTimer(unsigned(m->wParam()));
            m->setResult(0);
            return true;
        default: break;
        }
    }
    return QMainWindow::event(e);
}

// ---------------------------------------------------------------------------------------------
// Opening data objects

void CKpMainFrame::ProcDOCmd(unsigned id)
{
    ProcDOCmdEx(id, nullptr);
}

// Checks the object and the user's right, brings an open window forward if ActiveModView finds
// one, and only then picks a template: a custom one by index, or a core one by view kind.
void CKpMainFrame::ProcDOCmdEx(quint32 doid, const _stViewOpenParam *param)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va || doid == 0)
        return;
    if (!KP_CanOpenDO(*va)) {
        KP_AfxMessageBox(QStringLiteral("您没有执行该操作的权限。"), MB_ICONINFORMATION);
        return;
    }
    if (ActiveModView(doid, param, true))
        return;
    // From here each way out has to set the switch back to 1, or RecalcLayout would do nothing
    // from then on.
    m_bLayoutEnabled = 0;
    if (va->viewKind != -1 && (va->flags & KP_DOF_CUSTOM)) {
        const QList<CKpCoreMDTemplate *> &custom = KP_GetCustomTemplates();
        // viewKind serves as an index into the custom templates, so it is held against the list's
        // size; with 3 templates, 0 to 2 are valid.
        if (va->viewKind >= 0 && va->viewKind < custom.size())
            OpenDOView(custom.at(va->viewKind), doid, param);
        else
            KP_NotProvided(QStringLiteral("数据对象 %1 的自定义视图编号 %2 无效").arg(doid).arg(va->viewKind));
    } else if (CKpCoreMDTemplate *t = KP_GetCoreTemplate(va->viewKind)) {
        // (an object whose field definitions are not provided yet says so in the user's words)
        if (!KP_CoreEnsureDOLoaded(doid)) {
            m_bLayoutEnabled = 1;
            return;
        }
        OpenDOView(t, doid, param);
    } else {
        m_bLayoutEnabled = 1;
        KP_NotProvided(QStringLiteral("数据对象 %1【%2】的视图（种类 %3）尚未提供").arg(doid).arg(va->caption).arg(va->viewKind));
        return;
    }
    m_bLayoutEnabled = 1;
    RecalcLayout();
    if (CKpChildFrame *f = ActiveChildFrame()) {
        f->showMaximized();
        f->update();
    }
}

// Returns 1 when a window of the object was brought to the front, 0 when the caller has to open
// one. With reload false the view is left as it is.
int CKpMainFrame::ActiveModView(quint32 doid, const _stViewOpenParam *param, bool reload)
{
    // In the many-windows mode nothing is reused, so callers always open another.
    if (KP_WinForMod())
        return 0;
    for (CKpChildFrame *f : ChildFrames()) {
        CKpDOView *v = KP_DOViewOf(f->GetView());
        if (!v || v->m_nDOID != doid)
            continue;
        // A view outside these three families cannot be sent to a new page here; the search goes
        // on with the next frame.
        const int family = v->ViewFamily();
        if (family != KP_VF_PAGE && family != KP_VF_FORM && family != KP_VF_STAT)
            continue;
        if (reload) {
            // Stored before the navigation, which reads recordKey from it. A null param resets the
            // parameters, so the record of the last opening is forgotten and a page view goes to
            // the blank page.
            v->m_stOpenParam = param ? *param : _stViewOpenParam();
            if (family == KP_VF_PAGE)
                v->NavigateTo(QString::fromUtf16(v->m_stOpenParam.recordKey.isEmpty() ? KP_PAGE_BLANK : KP_PAGE_MODIFY));
            else if (family == KP_VF_FORM)
                v->OnNav();
            else
                v->NavigateTo(QString::fromUtf16(KP_PAGE_BLANK));
        }
        f->ActivateFrame(-1);
        return 1;
    }
    return 0;
}

// Kind 0 switches the module, 3 opens the personal settings and 4 the SMS dialog. Kinds 1 and 2
// open the data object doidArg, 2 with the condition and target of the navigation node. The result
// is 0 on every path.
qintptr CKpMainFrame::OnNav(quintptr kind, qintptr doidArg)
{
    KpCoreServices &s = KP_Services();
    const QString lastCmd = s.navLastCommand ? s.navLastCommand() : QString();
    if (kind == 0) {
        const qsizetype q = lastCmd.indexOf(QLatin1Char('?'));
        if (q >= 0 && q + 1 < lastCmd.size()) {
            // The decimal number after the first "?" (the my-desktop node's -1 shows no module).
            const QString rest = lastCmd.mid(q + 1);
            // A command ending in "?12&x" gives n = 2 and module 12; "?-1" gives -1. With no digit
            // after the "?" the conversion yields 0.
            qsizetype n = rest.startsWith(QLatin1Char('-')) ? 1 : 0;
            while (n < rest.size() && rest.at(n).isDigit())
                ++n;
            OnChgMod(rest.left(n).toInt());
        }
        return 0;
    }
    if (kind == 3) {
        OnPsnlCfg();
        return 0;
    }
    if (kind == 4) {
        if (s.smsDialog)
            s.smsDialog(this);
        return 0;
    }
    // Has to come before the lookup: the attributes are used below on the strength of this range,
    // 1 up to the count less one.
    if (doidArg <= 0 || quint64(doidArg) >= KP_GetDOCount())
        return 0;
    const quint32 doid = quint32(doidArg);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);

    if (va->viewKind == KP_VK_FUNC) {
        const _st_adbdd_do_ *blk = GetDOBlock(doid);
        // The object's table name decides, or its own name where no block or table name exists.
        // Names other than the three below are run as a command with the object's number.
        const QString table = blk && !blk->tableName.isEmpty() ? blk->tableName : va->doName;
        if (table.compare(QLatin1String("dataBackup"), Qt::CaseInsensitive) == 0)
            OnDataBackup();
        else if (table.compare(QLatin1String("dataRestore"), Qt::CaseInsensitive) == 0)
            OnDataRestore();
        else if (table.compare(QLatin1String("dataInit"), Qt::CaseInsensitive) == 0)
            OnDataInit();
        else
            OnCommand(doid);
        return 0;
    }

    const int winForMod = KP_WinForMod();
    quint32 current = 0;
    // Brings the object's window forward without reloading it, so that the active frame examined
    // next is already the right one.
    if (!winForMod && ActiveModView(doid, nullptr, false))
        current = doid;
    CKpChildFrame *active = ActiveChildFrame();
    CKpPreviewView *preview = nullptr;
    CKpDOView *pageView = nullptr, *statView = nullptr, *formView = nullptr;
    if (active) {
        QWidget *v = active->GetActiveView();
        if (auto *pv = qobject_cast<CKpPreviewView *>(v)) {
            preview = pv;
            // Looks through a print preview to the view beneath it, so an object under preview
            // still counts as the current one.
            v = pv->PreviewedView();
        }
        if (CKpDOView *dv = KP_DOViewOf(v)) {
            switch (dv->ViewFamily()) {
            case KP_VF_PAGE: pageView = dv; current = dv->m_nDOID; break;
            case KP_VF_STAT: statView = dv; current = dv->m_nDOID; break;
            case KP_VF_FORM: formView = dv; current = dv->m_nDOID; break;
            default: break;
            }
        }
    }
    const bool same = current == doid;
    const bool custom = va->viewKind != -1 && (va->flags & KP_DOF_CUSTOM);
    // To be called before navigating, as the preview covers the view that is about to change. Does
    // nothing without a preview.
    auto closePreview = [&] {
        if (preview && active)
            active->ClosePreview();
    };

    if (kind == 1) {
        if (custom) {
            if (!same)
                ProcDOCmdEx(doid, nullptr);
            return 0;
        }
        // These bits add up to 0x1EE. The blank page is chosen when all of them are controlled and
        // none is granted: controlled 0x1FF with granted 0x11 qualifies, while granted 0x03 does
        // not, because 0x2 is in the set.
        const quint32 inputRights = 0x2 | 0x4 | 0x8 | 0x20 | 0x40 | 0x80 | 0x100;
        const bool input = lastCmd == QLatin1String("inp")
            || ((va->controlled & inputRights) == inputRights && (va->granted & inputRights) == 0)
            || va->viewKind == KP_VK_CONFIG;
        if (input) {
            if (!winForMod && same) {
                closePreview();
                if (CKpDOView *v = pageView ? pageView : statView)
                    v->NavigateTo(QString::fromUtf16(KP_PAGE_BLANK));
            } else {
                ProcDOCmdEx(doid, nullptr);
            }
            return 0;
        }
        if (!winForMod && same) {
            closePreview();
            if (statView) {
                // Drops a condition the view may still hold, so the statistics page is loaded
                // without it.
                statView->m_stOpenParam.navCondition.clear();
                statView->NavigateTo(QString::fromUtf16(KP_PAGE_STAT));
            } else if (pageView) {
                pageView->NavigateTo(QString::fromUtf16(KP_PAGE_QUERY));
            }
        } else {
            // The first page travels in the open parameters, since the view to navigate does not
            // exist yet.
            _stViewOpenParam p;
            p.SetPageCommand(QString::fromUtf16(va->viewKind == KP_VK_STAT ? KP_PAGE_STAT : KP_PAGE_QUERY));
            ProcDOCmdEx(doid, &p);
        }
        return 0;
    }
    if (kind == 2) {
        const QString cond = s.navNodeCondition ? s.navNodeCondition() : QString();
        const quint32 target = s.navNodeTarget ? s.navNodeTarget() : doid;
        if (custom) {
            // Unlike kind 1, this kind does not ask for the many-windows mode: an active window of
            // the same object is reused there too.
            if (same && formView) {
                formView->m_stOpenParam.SetNavCondition(cond);
                formView->OnNav();
            } else {
                _stViewOpenParam p;
                p.SetNavCondition(cond);
                ProcDOCmdEx(doid, &p);
            }
            return 0;
        }
        if (same) {
            closePreview();
            if (statView) {
                statView->m_stOpenParam.navCondition.clear();
                statView->NavigateTo(QString::fromUtf16(KP_PAGE_STAT));
            } else if (pageView) {
                // A target other than the object itself selects the detail query, with the
                // target's number set into the page address.
                if (target == doid)
                    pageView->NavigateTo(QString::fromUtf16(KP_PAGE_QUERY));
                else
                    pageView->NavigateTo(QString::fromUtf16(KP_PAGE_DETAILQUERY_FMT).arg(target));
            }
            return 0;
        }
        _stViewOpenParam p;
        if (va->viewKind == KP_VK_STAT)
            p.SetPageCommand(QString::fromUtf16(KP_PAGE_STAT));
        else if (va->viewKind == KP_VK_BILL && target != doid)
            p.SetPageCommand(QString::fromUtf16(KP_PAGE_DETAILQUERY_FMT).arg(target));
        else if (va->viewKind >= 0 && va->viewKind <= 2)
            p.SetPageCommand(QString::fromUtf16(KP_PAGE_QUERY));
        ProcDOCmdEx(doid, &p);
        return 0;
    }
    return 0;
}
