// A waitable event with manual or automatic reset, for threads of the library.
#pragma once
#include <QMutex>
#include <QWaitCondition>

class CKpEvent
{
public:
    CKpEvent(bool manualReset, bool initialState) : m_manual(manualReset), m_set(initialState) {}

    void Set()
    {
        QMutexLocker lock(&m_mutex);
        m_set = true;
        if (m_manual)
            m_cond.wakeAll();
        else
            m_cond.wakeOne();
    }
    void Reset()
    {
        QMutexLocker lock(&m_mutex);
        m_set = false;
    }
    bool IsSet()
    {
        QMutexLocker lock(&m_mutex);
        return m_set;
    }
    // Waits until set (timeoutMs < 0: without limit); an automatic event is reset by a
    // successful wait. true when the event was set.
    bool Wait(int timeoutMs = -1)
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs);
        while (!m_set) {
            if (!m_cond.wait(&m_mutex, deadline))
                break;
        }
        if (!m_set)
            return false;
        if (!m_manual)
            m_set = false;
        return true;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_cond;
    const bool m_manual;
    bool m_set;
};
