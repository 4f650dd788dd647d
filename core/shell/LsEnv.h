// What the login-server client needs of its surroundings: the owner window's posted messages and
// timers, the run log, the network-debug setting and the login configuration tool.
#pragma once

#include <QString>
#include <QtGlobal>

class QObject;

// A timer of the owner set here reaches it as this frame message with the timer id as wParam.
inline constexpr unsigned KP_WM_TIMER = 0x0113;

// Posts a frame message to the owner (any thread).
void kpPostOwnerMessage(QObject *owner, unsigned msg, quintptr wParam, qintptr lParam);
// Starts or stops a timer of the owner by its id (any thread; done on the owner's thread).
void kpSetOwnerTimer(QObject *owner, int id, int ms);
void kpKillOwnerTimer(QObject *owner, int id);
// One run-log entry.
void kpLsRunLog(const QString &line);
// "debNet" of section "main" in the interface settings.
int kpLsDebugFlag();
// Base address of the address service ("http://host[:port]"): "ipMapHost" of section "main" in the
// interface settings; empty when not set.
QString kpLsAddressService();
// Starts the login configuration tool of the application folder.
void kpStartConfigTool();
