// The one place where the parts' installers run: a part that provides services adds its installer
// here (after the parts it overrides), and the service-table test of tests/app takes its slots off
// the list of those still to come.
#include "core/shell/DlgLogin.h"
#include "core/shell/LsConnection.h"
#include "core/base/KpCoreServices.h"
#include "core/query/PrintFieldItems.h"
#include "core/shell/TopBarHost.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/SmsSender.h"
#include "core/forms/FormalID.h"
#include "core/forms/PageText.h"
#include "core/views/LVStatView.h"
#include "core/lists/LeftNavBar.h"
#include "core/maint/DataBackup.h"
#include "core/maint/DataInit.h"
#include "core/maint/DataRestore.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/DlgPsnlCfg.h"
#include "core/maint/ProgUpdate.h"
#include "core/views/QueryServices.h"
#include "core/views/BillDetailOps.h"
#include "core/views/ConfigView.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/SingleTableView.h"
#include "core/views/MainDetailView.h"

void KP_InstallServices()
{
    KP_InstallDataServices();
    KP_InstallFormServices();
    KP_InstallPageTextServices();
    KP_InstallLoginServices();
    KP_InstallTopBar();
    KP_InstallNavBar();
    KP_InstallSmsServices();
    KP_InstallUpdateServices();
    KP_InstallBackupServices();
    KP_InstallRestoreServices();
    KP_InstallInitServices();
    KP_InstallModCfgServices();
    KP_InstallSettingsServices();
    CDlgPsnlCfg::SetDesktopSink([](const QStringList &items) { TheLsConnection().SetDesktopItems(items); });
    KP_InstallDeviceServices();
    KP_InstallFormViewServices();
    KP_InstallSingleTableView();
    KP_RegisterBillView();
    KP_InstallBillDetailOps();
    KP_InstallConfigView();
    KP_InstallStatViewServices();
    KP_InstallPrintServices();
    KP_InstallQueryServices();
}
