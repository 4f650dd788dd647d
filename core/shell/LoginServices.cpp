// The login's services on the core's tables: the login dialog, the system information, the user
// log, the rights and ID maps that hookers reload after a save, and the login-server link that
// the main frame and the exit use.
#include "core/shell/DlgLogin.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/shell/LsConnection.h"
#include "core/shell/LsEnv.h"
#include "core/base/SysInfo.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"

namespace {

// The user's own rights as the login reads them (the login server's in its run mode).
int reloadUserRights(const QString &userId)
{
    CKpRs rs;
    if (g_nRunMode != 2
        && !rs.GetRs(QStringLiteral("select doName,rights from kpRights where userId='%1'").arg(CKpString::QuoteValue(userId))))
        return 0;
    QString roleSOList;
    return CDlgLogin::LoadUserRights(&rs, roleSOList);
}

// Logs in again without a word, with the last user name and digest and the saved address: 1 logged
// in with the database reconnected, 2 refused for a newer server version, 0 failed.
int silentRelogin()
{
    const _stConnCfg &cfg = KP_LsConfig();
    int newClient = 0;
    if (!LsLogin(QString(), cfg.field[1], cfg.field[4], QString(), &newClient, 1))
        return newClient ? 2 : 0;
    if (g_pDataAgent && !g_pDataAgent->Connect()) {
        // Logged in without a database is no login: the server lets the user go again.
        LsLogout();
        return 0;
    }
    return 1;
}

} // namespace

void KP_InstallLoginServices()
{
    KpCoreServices &s = KP_Services();
    s.loginDialog = [](QWidget *frame) { return KP_DisplayLoginDlg(frame); };
    s.loadSysInfo = [] { return LoadSysInfo(); };
    s.writeUserLog = [](const QString &op, const QString &res, const QString &desc) {
        // The log lives in the database the start-up checked; after a failed check there is none.
        const CKpCoreApp *app = CKpCoreApp::instance();
        if (app && app->InitDone() && app->InitResult() != 1)
            return;
        WriteUserLog(op, res, desc);
    };

    s.loginServerLogout = [] { LsLogout(); };
    s.loginServerConnected = [] { return TheLsConnection().IsConnected(); };
    s.loginServerHeartbeat = [] { LsHeartbeat(TheLsConnection()); };
    s.silentRelogin = [] { return silentRelogin(); };
    s.reloadLoginConfig = [] { return CKpConfig::TransCfg(KP_LsConfig(), g_strAppPath, 1); };
    s.savedServerAddress = [] { return KP_LsConfig().field[1]; };
    s.startConfigTool = [] { kpStartConfigTool(); };

    KpHookerServices &h = KP_HookerServices();
    h.loadUserRights = [](const QString &userId) { return reloadUserRights(userId); };
    h.loadIdInfo = [] { return CKpCoreApp::LoadIdInfo(); };

    // A login configuration that cannot be resolved ends the program.
    TheLsConnection().onExitApp = [](int ask) {
        if (CKpCoreApp *app = CKpCoreApp::instance())
            app->Exit(ask);
    };
}

#include "core/shell/KpMainFrame.h"

QWidget *KP_LoginFrame()
{
    return CKpMainFrame::instance();
}

QWidget *KP_LoginTopBar()
{
    CKpMainFrame *f = CKpMainFrame::instance();
    return f ? f->TopBar() : nullptr;
}
