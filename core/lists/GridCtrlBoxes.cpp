// The grid control of libkpCtrl.so shows its message boxes through the system's message box service.
#include "kpCtrl/KpGridCtrl.h"
#include "platform/win/MessageBoxService.h"

namespace {
const bool g_bGridBoxes = [] {
    CKpGridCtrl::SetMessageBoxHook([](QWidget *pParent, const QString &strText, const QString &strCaption,
                                      unsigned nType) {
        return kp::win::MessageBoxService::show(strText, strCaption, nType, pParent);
    });
    return true;
}();
} // namespace
