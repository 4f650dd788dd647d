// Window messages of the main frame and the top bar.
#pragma once

#include "platform/win/FrameMessage.h"

// Numbers the main window's own messages from WM_USER + 1000 to WM_USER + 1008 without gaps. Each
// value must stay distinct within a window; the next offset unused here is 1009.
inline constexpr unsigned WM_FORCE_LOGOUT = WM_USER + 1000;
inline constexpr unsigned WM_READ_CARD = WM_USER + 1001;
inline constexpr unsigned WM_PHONE_CALLED = WM_USER + 1002;
inline constexpr unsigned WM_BG_SMS = WM_USER + 1003;
inline constexpr unsigned WM_NAV = WM_USER + 1004;
inline constexpr unsigned WM_ALC_ITEMCHANGED = WM_USER + 1005;
inline constexpr unsigned WM_APP_EXIT = WM_USER + 1006;
inline constexpr unsigned WM_DIS_EQUIP_STATE = WM_USER + 1007;
inline constexpr unsigned WM_CHG_EQUIP_STATE = WM_USER + 1008;
