// The main frame's side of the top bar: what the bar shows and the commands of its links.
#include "core/shell/TopBarHost.h"

#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/base/SysInfo.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

#include <QApplication>

// Keeps the frame through a QPointer, so the bar's links find null, not a dangling pointer, once
// the frame is destroyed.
CKpFrameTopBarHost::CKpFrameTopBarHost(CKpMainFrame *frame) : m_pFrame(frame) {}

QString CKpFrameTopBarHost::GetCompanyName()
{
    return g_strCorpName;
}

int CKpFrameTopBarHost::IsHostedAccount()
{
    return g_bDBHosted;
}

// Looks at the first row of sysInfo only. A failed query, an empty table or either field being
// empty all count as not configured.
int CKpFrameTopBarHost::IsSmsSenderConfigured()
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select [smsAcctId],[smsPwd] from [sysInfo]")) || rs.IsEOF())
        return 0;
    QString acct, pwd;
    rs.GetFldVal(short(0), acct);
    rs.GetFldVal(short(1), pwd);
    return !acct.isEmpty() && !pwd.isEmpty();
}

// With no service registered the sender counts as stopped, so the bar never shows a running sender
// that nobody provides.
int CKpFrameTopBarHost::IsSmsSenderStopped()
{
    const auto &f = KP_Services().smsSenderStopped;
    return f ? f() : 1;
}

void CKpFrameTopBarHost::StopSmsSender()
{
    if (const auto &f = KP_Services().stopSmsSender)
        f();
}

// Hands the frame's bar to the service, or null when the frame is already gone.
void CKpFrameTopBarHost::StartSmsSender()
{
    if (const auto &f = KP_Services().startSmsSender)
        f(m_pFrame ? m_pFrame->TopBar() : nullptr);
}

int CKpFrameTopBarHost::StartScReader()
{
    const auto &f = KP_Services().startScReader;
    return f ? f(1) : 0;
}

int CKpFrameTopBarHost::LoadScKeyAndStart()
{
    const auto &f = KP_Services().loadScKeyAndStart;
    return f ? f() : 0;
}

// Command names match without regard to case, and an unknown name does nothing. The navigation bar
// commands also do nothing while their service is unset.
void CKpFrameTopBarHost::RunFrameCommand(const QString &command)
{
    CKpMainFrame *frame = m_pFrame;
    if (!frame)
        return;
    KpCoreServices &s = KP_Services();
    const auto is = [&command](const char *name) { return command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("kpHelp")) {
        KP_Help(10000, 15);
    } else if (is("setModShow")) {
        if (s.navBarScript)
            s.navBarScript(frame, QStringLiteral("OnSetModShow"));
    } else if (is("collapseAll")) {
        if (s.navBarScript)
            s.navBarScript(frame, QStringLiteral("OnCollapseAll"));
    } else if (is("toggle")) {
        if (s.navBarToggle)
            s.navBarToggle(frame);
    } else if (is("kpUser")) {
        frame->ProcDOCmdEx(g_nUserDOID, nullptr);
    } else if (is("dataBackup")) {
        frame->OnDataBackup();
    } else if (is("closeAllwin")) {
        frame->CloseAllDocuments();
    } else if (is("mdfyPwd")) {
        frame->OnModifypassword();
    } else if (is("logout")) {
        frame->OnLogout();
    } else if (is("OLUpd")) {
        frame->OnUpdate();
    } else if (is("aboutSW")) {
        // posted like the menu command, so the page's navigation ends first
        QMetaObject::invokeMethod(frame, [frame] { frame->OnCommand(ID_APP_ABOUT); }, Qt::QueuedConnection);
    } else if (is("exit")) {
        // The exit message goes to the application's main window, and to this frame only when
        // there is no application object or no main window.
        CKpCoreApp *app = CKpCoreApp::instance();
        QObject *main = app && app->GetMainWnd() ? app->GetMainWnd() : frame;
        kp::win::PostFrameMessage(main, WM_APP_EXIT, 0, 0);
    }
}

// The host is made first because the bar's constructor takes it. When Create fails both are
// deleted by hand, since the connection that ties the host to the bar does not exist yet.
QDockWidget *KP_CreateFrameTopBar(CKpMainFrame *frame)
{
    auto *host = new CKpFrameTopBarHost(frame);
    auto *bar = new CTopBar(host);
    if (!bar->Create(frame, 446, CBRS_ALIGN_TOP | CBRS_SIZE_FIXED, 446)) {
        delete bar;
        delete host;
        return nullptr;
    }
    // QObject emits destroyed from its own destructor, after that of CTopBar has run, so the host
    // is still there while the bar tears itself down.
    QObject::connect(bar, &QObject::destroyed, [host] { delete host; });
    return bar;
}

// Null when the widget is no main frame or its bar is missing or of another type; the services
// below then do nothing.
static CTopBar *frameTopBar(QWidget *frame)
{
    auto *f = qobject_cast<CKpMainFrame *>(frame);
    return f ? qobject_cast<CTopBar *>(f->TopBar()) : nullptr;
}

void KP_InstallTopBar()
{
    KpCoreServices &s = KP_Services();
    s.createTopBar = [](QWidget *frame) -> QDockWidget * {
        auto *f = qobject_cast<CKpMainFrame *>(frame);
        return f ? KP_CreateFrameTopBar(f) : nullptr;
    };
    s.loadTopBarPage = [](QWidget *frame) {
        if (CTopBar *bar = frameTopBar(frame))
            bar->LoadPage();
    };
    s.topBarEquipDisabled = [](QWidget *frame, const QString &id, int disabled) {
        if (CTopBar *bar = frameTopBar(frame))
            bar->SetEquipDisabled(id, disabled);
    };
    s.topBarSCReaderState = [](QWidget *frame, int connected) {
        if (CTopBar *bar = frameTopBar(frame))
            bar->SetSCReaderState(connected);
    };
    // This service gets no frame argument, so it looks up the main frame at each call instead of
    // capturing one.
    KP_HookerServices().updateProductName = [] {
        if (CTopBar *bar = frameTopBar(CKpMainFrame::instance()))
            bar->UpdateProductName();
    };
}
