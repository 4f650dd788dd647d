// Puts the card reader on the core's service table (KP_InstallServices runs it), and sends the
// devices layer's run-log lines to the run log.
#include "core/base/KpCoreServices.h"
#include "core/shell/KpMainFrame.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/ScReader.h"
#include "platform/devices/DeviceConfig.h"

namespace {

void deviceLog(const QString &line)
{
    WriteDiagLog(g_pDiagnose, line);
}

} // namespace

void KP_InstallDeviceServices()
{
    kp::dev::SetDeviceLog(deviceLog);
    KpCoreServices &s = KP_Services();
    if (!s.startScReader)
        s.startScReader = [](int forMainWnd) {
            // The main frame as target, with a beep for each card.
            return forMainWnd ? StartScReader(CKpMainFrame::instance(), 1) : 0;
        };
    if (!s.loadScKeyAndStart)
        s.loadScKeyAndStart = [] { return LoadScKeyAndStart(1); };
    if (!s.closeCardReader)
        s.closeCardReader = [] { CloseScReader(); };
}
