// Puts the login dialog and the system information on the core's service table when the library
// is loaded (the program's start-up and the main frame call them through it).
#include "core/app/DlgLogin.h"
#include "core/app/KpCoreServices.h"
#include "core/app/SysInfo.h"
#include "core/data/OpLog.h"

namespace {
struct LoginServicesInstaller
{
    LoginServicesInstaller()
    {
        KpCoreServices &s = KP_Services();
        if (!s.loginDialog)
            s.loginDialog = [](QWidget *frame) { return KP_DisplayLoginDlg(frame); };
        if (!s.loadSysInfo)
            s.loadSysInfo = [] { return LoadSysInfo(); };
        if (!s.writeUserLog)
            s.writeUserLog = [](const QString &op, const QString &res, const QString &desc) {
                WriteUserLog(op, res, desc);
            };
    }
};
const LoginServicesInstaller s_loginServicesInstaller;
} // namespace

#include "core/app/KpMainFrame.h"

QWidget *KP_LoginFrame()
{
    return CKpMainFrame::instance();
}

QWidget *KP_LoginTopBar()
{
    CKpMainFrame *f = CKpMainFrame::instance();
    return f ? f->TopBar() : nullptr;
}
