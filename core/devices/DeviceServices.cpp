// Puts the card reader, the short-message dialogs and the camera dialog on the service tables
// (KP_InstallServices runs it), and sends the devices layer's run-log lines to the run log.
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpFrame.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/devices/AttMachine.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/DlgOnlineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ObjNotice.h"
#include "core/devices/PhoneCall.h"
#include "core/data/KpCoreFuncs.h"
#include "core/devices/DlgMsgTemplate.h"
#include "core/devices/DlgSendMsg.h"
#include "core/devices/DlgVideoCap.h"
#include "core/devices/RemindTrans.h"
#include "core/devices/ScReader.h"
#include "core/devices/SmsSender.h"
#include "platform/devices/DeviceConfig.h"

namespace {

void deviceLog(const QString &line)
{
    // The global is read for each line, so a log object set after installation is still used.
    WriteDiagLog(g_pDiagnose, line);
}

} // namespace

// Table entries are filled only while empty, so a handler installed earlier stays in place and a
// second run does not replace it. The device log and the notice factory are set on every run.
void KP_InstallDeviceServices()
{
    kp::dev::SetDeviceLog(deviceLog);
    KpCoreServices &s = KP_Services();
    if (!s.startScReader)
        s.startScReader = [](int forMainWnd) {
            // The main frame as target, with a beep for each card.
            return forMainWnd ? StartScReader(CKpFrame::instance(), 1) : 0;
        };
    if (!s.loadScKeyAndStart)
        s.loadScKeyAndStart = [] { return LoadScKeyAndStart(1); };
    if (!s.closeCardReader)
        s.closeCardReader = [] { CloseScReader(); };
    if (!s.smsDialog)
        s.smsDialog = [](QWidget *frame) {
            CDlgSendMsg dlg(nullptr, frame);
            dlg.exec();
        };
    // Card and call notices: the dialogs made on first use, the main frame's card and call entries.
    KP_SetNoticeDlgFactory(KP_MakeNoticeDlg);
    if (!s.readCard)
        s.readCard = KP_NoticeReadCard;
    if (!s.phoneCalled)
        s.phoneCalled = KP_NoticePhoneCalled;
    if (!s.checkZkemRegistered)
        s.checkZkemRegistered = CheckZkemRegistered;
    if (!s.onlineAtt)
        s.onlineAtt = [](QWidget *frame, _st_FPRegParam *param, CAttendanceHandler *handler) {
            CDlgOnlineAtt dlg(param, handler, frame);
            // The dialog runs only if its initialisation succeeds; otherwise it is destroyed
            // without being shown.
            if (dlg.OnInitDialog())
                dlg.exec();
        };
    KP_InstallPhoneServices();
    KP_InstallRemindServices();
    KpHookerServices &h = KP_HookerServices();
    if (!h.smsDialog)
        h.smsDialog = [](QStringList *recipients, CKpDOHooker *owner, QWidget *parent) {
            CDlgSendMsg dlg(recipients, parent, owner);
            dlg.exec();
        };
    if (!h.fpRegDialog)
        h.fpRegDialog = [](void *param, const QString &cdtn) {
            // The untyped pointer must refer to a _st_FPRegParam; null is ignored.
            auto *p = static_cast<_st_FPRegParam *>(param);
            if (!p)
                return;
            // A condition given here overwrites the one in the caller's record and remains there
            // after the dialog closes; an empty one keeps what the record holds.
            if (!cdtn.isEmpty())
                p->listCondition = cdtn;
            CDlgFPReg dlg(p, KP_GetMainWnd());
            dlg.exec();
        };
    if (!h.msgTemplateDialog)
        h.msgTemplateDialog = [](QString &chosen, QWidget *parent) {
            CDlgMsgTemplate dlg(chosen, parent);
            // Closing the dialog in any way other than accepting it returns 0.
            return dlg.exec() == QDialog::Accepted ? 1 : 0;
        };
    if (!h.videoCapture)
        h.videoCapture = KP_VideoCapture;
}

// Starts the message sender and the card reader through the service table, skipping entries that
// are not set. The result tells only whether the reader started; neither the sender nor the key
// loading affects it.
int KP_StartBgServices()
{
    KpCoreServices &s = KP_Services();
    CKpFrame *frame = CKpFrame::instance();
    // Without a main frame the sender is started with a null top bar.
    QWidget *topBar = frame ? frame->TopBar() : nullptr;
    // The previous sender has to end before a new one starts, so that a repeated call does not
    // leave two running.
    StopSmsSenderAndWait();
    if (s.startSmsSender)
        s.startSmsSender(topBar);
    const int started = s.startScReader ? s.startScReader(1) : 0;
    if (started) {
        if (s.topBarEquipDisabled)
            s.topBarEquipDisabled(frame, QStringLiteral("SCReaderState"), 0);
        // The key is loaded only once the reader has started. Only a result of exactly 1 shows the
        // reader as ready; any other value leaves it enabled with state 0.
        const int keyed = s.loadScKeyAndStart ? s.loadScKeyAndStart() : 0;
        if (s.topBarSCReaderState)
            s.topBarSCReaderState(frame, keyed == 1 ? 1 : 0);
        return 1;
    }
    // When the reader did not start, its top bar entry is disabled and its state reset, which also
    // replaces what an earlier successful call had shown.
    if (s.topBarEquipDisabled)
        s.topBarEquipDisabled(frame, QStringLiteral("SCReaderState"), 1);
    if (s.topBarSCReaderState)
        s.topBarSCReaderState(frame, 0);
    return 0;
}
