// Stands in for the main frame: records the frame messages the client posts to it.
#pragma once

#include "core/shell/LsConnection.h"
#include "core/shell/LsEnv.h"
#include "platform/win/FrameMessage.h"
#include "tests/common/EventPump.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>

#include <functional>

// Each FrameMessageMap handler only appends to the list and answers 0, so a test reads the
// messages in the order they were handled. The loop variable is captured by value, giving each of
// the two handlers its own message number.
class LsOwnerStub : public QObject
{
public:
    struct Message
    {
        unsigned msg;
        quintptr w;
        qintptr l;
    };
    QList<Message> messages;

    LsOwnerStub()
    {
        for (unsigned m : {WM_FORCE_LOGOUT, KP_WM_TIMER})
            kp::win::FrameMessageMap::of(this)->on(m, [this, m](quintptr w, qintptr l) {
                messages.append({m, w, l});
                return qintptr(0);
            });
    }
    bool hasHeartbeatTimer() { return kp::win::HasWindowTimer(this, kLsHeartbeatTimer); }
};
