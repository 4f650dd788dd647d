// Stands in for the main frame: records the frame messages and timers the client gives it.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>

#include <functional>

class LsOwnerStub : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        unsigned msg;
        quintptr w;
        qintptr l;
    };
    QList<Message> messages;
    QList<int> timersSet;     // ids
    QList<int> timersKilled;
    int lastInterval = 0;

    Q_INVOKABLE void OnFrameMessage(unsigned msg, quintptr w, qintptr l) { messages.append({msg, w, l}); }
    Q_INVOKABLE void SetTimer(int id, int ms)
    {
        timersSet.append(id);
        lastInterval = ms;
    }
    Q_INVOKABLE void KillTimer(int id) { timersKilled.append(id); }
};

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
