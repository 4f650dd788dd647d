// Runs the event loop until a condition holds, for tests that wait on threads or posted messages.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until cond holds or the wait ends.
inline bool pumpUntil(const std::function<bool()> &cond, int waitMs = 5000)
{
    QDeadlineTimer dl(waitMs);
    while (!cond()) {
        if (dl.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
