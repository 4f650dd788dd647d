// The telephone box on the workstation's line: the five calls of the box library by role, and the
// simulated box that config/devices.ini scripts. Events arrive on the box's own thread.
#pragma once

#include "platform/devices/DeviceConfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kp::dev {

// Event kinds used: 1 pick-up, 2 hang-up, 3 ringing, 4 caller number, 5 and 199 end of call state.
struct PhoneEvent
{
    int channel = 0;
    int kind = 0;
    QByteArray text; // code page 936, at most 31 bytes
};
using PhoneEventCallback = std::function<int(const PhoneEvent &)>;

// The number of devices: 0 none, negative failure.
int PhoneBoxOpen(int a, int b, int c);
// Positive on success.
int PhoneBoxClose(int a, int b);
// Attribute 7: the number of channels.
int PhoneBoxDeviceAttr(int channel, int attribute);
void PhoneBoxSetEventCallback(int channel, int eventMask, PhoneEventCallback callback);
// Commands 1 start recording (value: format code, parameter 1, path; gives a handle, below 1 on
// failure, -14 for an unsupported format), 9 stop the recording of handle value, 6 (handle, 6000).
int PhoneBoxChannelControl(int channel, int command, int value, int parameter, const QString &path);

class SimPhoneBox
{
public:
    explicit SimPhoneBox(const PhoneBoxConfig &cfg);
    ~SimPhoneBox();

    int Open();
    int Close();
    int Channels() const { return m_cfg.channels; }
    void SetCallback(int channel, PhoneEventCallback cb);
    int Control(int channel, int command, int value, int parameter, const QString &path);

    // Control: an event on the box's thread (text in the system's code page); WaitIdle returns
    // when every queued event was handled.
    void Event(int channel, int kind, const QString &text = QString());
    void WaitIdle();
    // Recordings started and the handles still recording.
    QStringList Recordings() const;
    int ActiveRecordings() const;

private:
    void run();

    PhoneBoxConfig m_cfg;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    QList<PhoneEvent> m_queue;
    QList<PhoneEventCallback> m_callbacks;
    bool m_open = false, m_stop = false;
    int m_busy = 0;
    QElapsedTimer m_since;
    struct Step
    {
        int atMs;
        PhoneEvent ev;
    };
    QList<Step> m_script;
    QStringList m_recordings;
    QList<int> m_active;
    int m_nextHandle = 1;
    std::thread m_thread;
};

} // namespace kp::dev
