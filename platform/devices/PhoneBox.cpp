/*
 * Simulates a telephone box whose calls come from a configuration, and gives callers a set of free
 * functions that pass their work to it and return a fixed value when there is no box. The
 * constructor turns the configured calls into timed steps and starts a worker thread. Open starts
 * the clock; the worker then moves due steps into a queue and hands its events one by one to the
 * callback set for their channel. One mutex guards the state shared with the worker, and one
 * condition variable wakes both the worker and WaitIdle.
 */
#include "platform/devices/PhoneBox.h"

#include "platform/devices/DeviceHub.h"
#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace kp::dev {

int PhoneBoxOpen(int, int, int)
{
    SimPhoneBox *box = PhoneBoxSimulator();
    return box ? box->Open() : 0;
}

int PhoneBoxClose(int, int)
{
    SimPhoneBox *box = PhoneBoxSimulator();
    return box ? box->Close() : 0;
}

int PhoneBoxDeviceAttr(int channel, int attribute)
{
    SimPhoneBox *box = PhoneBoxSimulator();
    // With 4 channels, channel 3 gives 4 and channel 4 gives 0: the channel only has to be valid,
    // the answer does not depend on it.
    if (!box || attribute != 7 || channel < 0 || channel >= box->Channels())
        return 0;
    return box->Channels();
}

void PhoneBoxSetEventCallback(int channel, int eventMask, PhoneEventCallback callback)
{
    Q_UNUSED(eventMask);
    if (SimPhoneBox *box = PhoneBoxSimulator())
        box->SetCallback(channel, std::move(callback));
}

int PhoneBoxChannelControl(int channel, int command, int value, int parameter, const QString &path)
{
    SimPhoneBox *box = PhoneBoxSimulator();
    return box ? box->Control(channel, command, value, parameter, path) : -1;
}

namespace {

// A quarter of a second of silence: 8 kHz, 16-bit mono PCM.
QByteArray shortWav()
{
    const quint32 samples = 2000, dataBytes = samples * 2;
    QByteArray w;
    auto u32 = [&w](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        w.append(b, 4);
    };
    auto u16 = [&w](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        w.append(b, 2);
    };
    w.append("RIFF");
    // The size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
    // chunk header, then the samples. That is 36 + 4000 = 4036.
    u32(36 + dataBytes);
    w.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    w.append("data");
    u32(dataBytes);
    w.append(QByteArray(int(dataBytes), 0));
    return w;
}

} // namespace

SimPhoneBox::SimPhoneBox(const PhoneBoxConfig &cfg) : m_cfg(cfg)
{
    m_callbacks.resize(cfg.channels);
    for (const SimCall &c : cfg.calls) {
        auto step = [this](int at, int kind, const QString &text) {
            PhoneEvent e;
            e.channel = 0;
            e.kind = kind;
            // The cut counts encoded bytes, not characters, so it has to come after the
            // conversion.
            e.text = kp::sys::toGbk(text).left(31);
            m_script << Step{at, e};
        };
        step(c.ringMs, 3, c.ringText);
        step(c.ringMs, 4, c.number);
        // A negative time leaves the step out, so a call can ring without being answered.
        if (c.pickUpMs >= 0)
            step(c.pickUpMs, 1, QString());
        if (c.hangUpMs >= 0)
            step(c.hangUpMs, 2, QString());
    }
    // Ringing and caller number share the same time; the stable sort keeps the ringing first.
    std::stable_sort(m_script.begin(), m_script.end(), [](const Step &a, const Step &b) { return a.atMs < b.atMs; });
    // Started last, because the thread reads the script and callbacks filled above.
    m_thread = std::thread([this] { run(); });
}

SimPhoneBox::~SimPhoneBox()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    // This waits for a callback in progress, so the box must not be destroyed on its own thread.
    m_thread.join();
}

int SimPhoneBox::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_since.start();
    m_cond.notify_all();
    return 1;
}

int SimPhoneBox::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    m_queue.clear();
    for (PhoneEventCallback &cb : m_callbacks)
        cb = nullptr;
    return 1;
}

void SimPhoneBox::SetCallback(int channel, PhoneEventCallback cb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel >= 0 && channel < m_callbacks.size())
        m_callbacks[channel] = std::move(cb);
}

int SimPhoneBox::Control(int channel, int command, int value, int parameter, const QString &path)
{
    Q_UNUSED(parameter);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel < 0 || channel >= m_cfg.channels)
        return -1;
    switch (command) {
    case 1: {
        if (value != 1)
            return -14; // only WAV is recorded here
        // The whole file is written when recording starts, so command 9 has only the handle to
        // drop.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(shortWav()) < 0)
            return -1;
        m_recordings << path;
        // Handles count up from 1 and so never collide with the failure values, which are below 1.
        const int h = m_nextHandle++;
        m_active << h;
        return h;
    }
    case 9:
        return m_active.removeAll(value) ? 1 : 0;
    case 6:
        return m_active.contains(value) ? 1 : 0;
    default:
        return 0;
    }
}

void SimPhoneBox::Event(int channel, int kind, const QString &text)
{
    PhoneEvent e;
    e.channel = channel;
    e.kind = kind;
    e.text = kp::sys::toGbk(text).left(31);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue << e;
    m_cond.notify_all();
}

// The busy count covers the event already taken off the queue whose callback still runs. Scripted
// steps not yet due are not waited for. Calling this from a callback would block forever, since
// the count cannot fall until that callback returns.
void SimPhoneBox::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_queue.isEmpty() && m_busy == 0; });
}

QStringList SimPhoneBox::Recordings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordings;
}

int SimPhoneBox::ActiveRecordings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_active.size());
}

void SimPhoneBox::run()
{
    int next = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_open) {
            while (next < m_script.size() && m_script[next].atMs <= m_since.elapsed())
                m_queue << m_script[next++].ev;
        } else {
            // While closed the script is rewound, so it plays from its first step after the next
            // Open.
            next = 0;
        }
        if (m_queue.isEmpty()) {
            m_cond.notify_all();
            // Scripted steps fall due without a notification, hence the timeout: they are noticed
            // about 20 ms late at worst when the queue is empty.
            m_cond.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        const PhoneEvent e = m_queue.takeFirst();
        // The callback is copied under the lock, as Close may clear the list while it runs. An
        // event without a callback is still consumed.
        const PhoneEventCallback cb = e.channel >= 0 && e.channel < m_callbacks.size() ? m_callbacks[e.channel] : nullptr;
        ++m_busy;
        // The mutex is not recursive: a callback that calls Control or Close would deadlock if it
        // were still held.
        lock.unlock();
        if (cb)
            cb(e);
        lock.lock();
        --m_busy;
        m_cond.notify_all();
    }
}

} // namespace kp::dev
