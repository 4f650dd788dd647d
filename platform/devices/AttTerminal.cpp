/*
 * Talks to an attendance terminal and also simulates one. AttTerminal opens a serial, network or
 * in-process USB connection, sends its commands through call, and emits punched for events that
 * arrive in between. Either m_line or m_usb is set while open, and a successful kAtOpen must
 * precede other commands. SimAttTerminal is the other end: Request answers commands and tick hands
 * out punches, both under one mutex. The two halves share payload layouts, so a change to one
 * needs the same change in the other.
 */
#include "platform/devices/AttTerminal.h"

#include "platform/devices/DeviceHub.h"

#include <QSocketNotifier>
#include <QTimer>

namespace kp::dev {

namespace {

// Packs the numbers in order; the readers below find the n-th one, counted from 0, at byte offset
// 4 * n.
QByteArray ints(std::initializer_list<qint32> v)
{
    QByteArray b;
    for (qint32 x : v)
        PutI32(b, x);
    return b;
}

// The simulator writes log times in this format and LoadAttLogs parses them with it; if the two
// differed, the times would come out invalid.
const char *const kTimeFormat = "yyyy-MM-dd HH:mm:ss";

} // namespace

// ---- the control ----

AttTerminal::AttTerminal(QObject *parent) : QObject(parent) {}

AttTerminal::~AttTerminal()
{
    Close();
}

bool AttTerminal::DriverPresent()
{
    return DevicesConfigSnapshot().terminalDriver;
}

// A line whose other end has gone counts as closed, although m_line is still held until Close.
bool AttTerminal::IsOpen() const
{
    return (m_line && !m_line->IsGone()) || m_usb;
}

// Returns the terminal's status, where 0 is success, or -1 when nothing is open or the simulator
// answers with nothing. The first byte of a simulator's answer is the status, and data receives
// what follows it.
int AttTerminal::call(quint8 cmd, const QByteArray &payload, QByteArray *data)
{
    if (m_usb) {
        const QByteArray a = m_usb->Request(cmd, payload);
        if (a.isEmpty())
            return -1;
        if (data)
            *data = a.mid(1);
        return quint8(a[0]);
    }
    if (!m_line)
        return -1;
    const int r = m_line->Call(cmd, payload, data, 2000);
    const QList<DevFrame> events = m_line->TakeEvents();
    // Events picked up along with the answer are delivered from the event loop, not here. A slot
    // on punched may issue another command, which must not run inside the one still in progress.
    // Using this as context drops the delivery if the object is destroyed first.
    if (!events.isEmpty())
        QMetaObject::invokeMethod(this, [this, events] { deliver(events); }, Qt::QueuedConnection);
    return r;
}

// Expects m_line or m_usb to be set already. A refused kAtOpen tears the connection down again, so
// a failed open leaves nothing half set up.
bool AttTerminal::open(const QByteArray &payload)
{
    if (call(kAtOpen, payload) != 0) {
        Close();
        return false;
    }
    if (m_line) {
        m_notifier = new QSocketNotifier(m_line->Fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    } else {
        // The in-process simulator has no descriptor to watch, so its events are polled every 20
        // ms.
        m_usbTimer = new QTimer(this);
        m_usbTimer->setInterval(20);
        connect(m_usbTimer, &QTimer::timeout, this, [this] {
            if (m_usb)
                deliver(m_usb->TakeUsbEvents());
        });
        m_usbTimer->start();
    }
    return true;
}

// The port number is only a key into the configured terminals; the device path comes from the
// matching entry. The first match decides: if its line cannot be opened, later entries are not
// tried.
bool AttTerminal::OpenSerial(int serialPort, int machineNo, int baudRate)
{
    Q_UNUSED(baudRate);
    Close();
    for (const TerminalConfig &t : DevicesConfigSnapshot().terminals) {
        if (t.way != TerminalWay::Serial || t.serialPort != serialPort)
            continue;
        QString err;
        m_line = DeviceLine::OpenTty(t.line, &err);
        if (!m_line) {
            DeviceLog(QStringLiteral("考勤机线路 %1 无法打开：%2").arg(t.line, err));
            return false;
        }
        m_machine = machineNo;
        return open(ints({machineNo}));
    }
    return false;
}

bool AttTerminal::OpenNetwork(const QString &ip, int tcpPort)
{
    Close();
    // The range is tested before the cast to quint16, where 65536 would wrap to 0.
    if (!DriverPresent() || tcpPort <= 0 || tcpPort > 65535)
        return false;
    m_line = DeviceLine::OpenTcp(ip, quint16(tcpPort), 3000);
    if (!m_line)
        return false;
    m_machine = 0;
    // The simulated terminal accepts machine number 0 as addressed to itself, whatever number it
    // is configured with.
    return open(ints({0}));
}

bool AttTerminal::OpenUsb(int machineNo)
{
    Close();
    const DevicesConfig cfg = DevicesConfigSnapshot();
    // The loop runs by index because TerminalSimulator is asked for the terminal by its position
    // in the configured list. Only entries marked as simulated qualify.
    for (int i = 0; i < cfg.terminals.size(); ++i) {
        const TerminalConfig &t = cfg.terminals[i];
        if (t.way == TerminalWay::Usb && t.machineNo == machineNo && t.simulated) {
            m_usb = TerminalSimulator(i);
            if (!m_usb)
                return false;
            m_machine = machineNo;
            return open(ints({machineNo}));
        }
    }
    return false;
}

// Can be called when nothing is open; each open method does so first. Events that arrive with the
// answer to kAtClose are still queued, so punched can be emitted after this returns.
void AttTerminal::Close()
{
    if (m_line || m_usb)
        call(kAtClose, QByteArray());
    // The notifier watches the line's descriptor, so it goes before the line that owns the
    // descriptor is released.
    delete m_notifier;
    m_notifier = nullptr;
    delete m_usbTimer;
    m_usbTimer = nullptr;
    m_line.reset();
    m_usb = nullptr;
    m_logs.clear();
    m_next = 0;
}

bool AttTerminal::Buzz(int ms)
{
    return call(kAtBuzz, ints({ms})) == 0;
}

bool AttTerminal::SetDeviceEnabled(int machineNo, bool enabled)
{
    return call(kAtEnable, ints({machineNo, enabled ? 1 : 0})) == 0;
}

// Fetches all records in one answer for NextAttLog to hand out. The answer holds a count, then for
// each record three numbers and the time as text. The old list is cleared first, so after a
// failure there is nothing left to read.
bool AttTerminal::LoadAttLogs(int machineNo)
{
    QByteArray d;
    m_logs.clear();
    m_next = 0;
    if (call(kAtLoadLogs, ints({machineNo}), &d) != 0)
        return false;
    const int n = GetI32(d, 0);
    int o = 4;
    // The second condition ends the loop when the data runs out before the announced count is
    // reached.
    for (int i = 0; i < n && o < d.size(); ++i) {
        SimAttLog l;
        l.enrollNo = GetI32(d, o);
        l.verifyMode = GetI32(d, o + 4);
        l.inOutMode = GetI32(d, o + 8);
        // Steps over the three 4-byte numbers; GetText then moves o past the time, to the start of
        // the next record.
        o += 12;
        l.time = QDateTime::fromString(GetText(d, &o), QLatin1String(kTimeFormat));
        m_logs << l;
    }
    return true;
}

// Moves a cursor through the loaded records. At the end it returns false and leaves the outputs
// untouched; reading again from the start takes another LoadAttLogs.
bool AttTerminal::NextAttLog(int machineNo, int *enrollNo, int *verifyMode, int *inOutMode, QDateTime *time)
{
    Q_UNUSED(machineNo);
    if (m_next >= m_logs.size())
        return false;
    const SimAttLog &l = m_logs[m_next++];
    *enrollNo = l.enrollNo;
    *verifyMode = l.verifyMode;
    *inOutMode = l.inOutMode;
    *time = l.time;
    return true;
}

// Call this after each open, since kAtOpen resets the simulator's mask to 0. The simulator sends
// punches only when bit 0 is set, so mask 1 or 3 works and 2 gives none.
bool AttTerminal::WatchEvents(int machineNo, int eventMask)
{
    return call(kAtWatch, ints({machineNo, eventMask})) == 0;
}

bool AttTerminal::PutUser(int machineNo, int enrollNo, const QString &name, const QString &password, int privilege,
                          bool enabled)
{
    // Four numbers fill bytes 0 to 15, so the texts begin at offset 16, where the simulator's
    // kAtPutUser branch reads the name.
    QByteArray p = ints({machineNo, enrollNo, privilege, enabled ? 1 : 0});
    PutText(p, name);
    PutText(p, password);
    return call(kAtPutUser, p) == 0;
}

void AttTerminal::readEvents()
{
    if (!m_line)
        return;
    deliver(m_line->TakeEvents());
    // A socket closed by the other end stays readable, so an enabled notifier would fire without
    // pause.
    if (m_line->IsGone() && m_notifier)
        m_notifier->setEnabled(false); // a closed line: the terminal is gone
}

void AttTerminal::deliver(const QList<DevFrame> &events)
{
    for (const DevFrame &e : events) {
        // A punch is ten 4-byte numbers, 40 bytes; other events and shorter frames are skipped.
        if (e.first != kAtPunchEvent || e.second.size() < 40)
            continue;
        AttPunch p;
        // The order here is the wire order and must match punchFrame, which sends the in/out mode
        // as state and 0 as invalid.
        int *f[10] = {&p.enrollNo, &p.invalid, &p.state, &p.verifyMethod, &p.year,
                      &p.month,    &p.day,     &p.hour,  &p.minute,       &p.second};
        for (int i = 0; i < 10; ++i)
            *f[i] = GetI32(e.second, 4 * i);
        emit punched(p);
    }
}

// ---- the simulated terminal ----

SimAttTerminal::SimAttTerminal(const TerminalConfig &cfg) : m_cfg(cfg)
{
    for (const SimAttUser &u : cfg.users)
        m_users.insert(u.enrollNo, u.name);
    // An elapsed timer has no defined reading before it is started; kAtOpen restarts it later.
    m_since.start();
}

SimAttTerminal::~SimAttTerminal()
{
    // The server's handlers capture this, so it has to stop before the members they use are
    // destroyed.
    Stop();
}

bool SimAttTerminal::Start(QString *err)
{
    // A USB terminal needs no server: AttTerminal calls Request and TakeUsbEvents on it directly.
    if (m_cfg.way == TerminalWay::Usb)
        return true;
    SimLineServer::Handler h;
    h.request = [this](quint8 cmd, const QByteArray &p) { return Request(cmd, p); };
    h.tick = [this] { return tick(); };
    h.connected = [this] {
        QMutexLocker lock(&m_mutex);
        // A new connection starts closed, so its client must send kAtOpen itself and cannot
        // inherit the previous client's session.
        m_open = false;
    };
    if (m_cfg.way == TerminalWay::Serial)
        return m_server.StartPty(m_cfg.line, h, err);
    return m_server.StartTcp(m_cfg.address, quint16(m_cfg.port), h, err);
}

void SimAttTerminal::Stop()
{
    m_server.Stop();
}

QByteArray SimAttTerminal::punchFrame(const SimPunch &p, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return ints({p.enrollNo, 0, p.inOutMode, p.verifyMode, d.year(), d.month(), d.day(), h.hour(), h.minute(),
                 h.second()});
}

// A punch made while no client is open and watching is dropped, not kept for later. Otherwise it
// waits in m_pending for the next tick.
void SimAttTerminal::Punch(int enrollNo, int verifyMode, int inOutMode)
{
    QMutexLocker lock(&m_mutex);
    if (!m_open || !(m_watch & 1))
        return;
    SimPunch p;
    p.enrollNo = enrollNo;
    p.verifyMode = verifyMode;
    p.inOutMode = inOutMode;
    m_pending << DevFrame(kAtPunchEvent, punchFrame(p, QDateTime::currentDateTime()));
}

void SimAttTerminal::CloseLine()
{
    m_server.CloseLine();
}

QMap<int, QString> SimAttTerminal::Users() const
{
    QMutexLocker lock(&m_mutex);
    return m_users;
}

QList<int> SimAttTerminal::Buzzes() const
{
    QMutexLocker lock(&m_mutex);
    return m_buzzes;
}

bool SimAttTerminal::Enabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

// Scheduled punches fall due by the time since kAtOpen. With punches at 100 and 500 ms, a tick at
// 300 sends only the first. The loop stops at the first one not yet due, so the configured list
// must be in time order. Those that fell due before watching began go out together on the first
// tick after it, stamped with the current time.
QList<DevFrame> SimAttTerminal::tick()
{
    QMutexLocker lock(&m_mutex);
    if (m_open && (m_watch & 1)) {
        const qint64 t = m_since.elapsed();
        while (m_nextPunch < m_cfg.punches.size() && m_cfg.punches[m_nextPunch].atMs <= t)
            m_pending << DevFrame(kAtPunchEvent, punchFrame(m_cfg.punches[m_nextPunch++], QDateTime::currentDateTime()));
    }
    QList<DevFrame> out;
    // Swapping under the lock empties the queue, so each event is handed out once.
    out.swap(m_pending);
    return out;
}

QList<DevFrame> SimAttTerminal::TakeUsbEvents()
{
    return tick();
}

QByteArray SimAttTerminal::Request(quint8 cmd, const QByteArray &p)
{
    QMutexLocker lock(&m_mutex);
    const QByteArray ok(1, char(0));
    const QByteArray fail(1, char(1));
    const int machine = GetI32(p, 0);
    // Only meaningful for commands whose first number is a machine number; kAtBuzz and kAtClose do
    // not test it.
    const bool mine = machine == 0 || machine == m_cfg.machineNo;
    if (cmd != kAtOpen && !m_open)
        return fail;
    switch (cmd) {
    case kAtOpen:
        if (!mine)
            return fail;
        m_open = true;
        m_enabled = true;
        m_watch = 0;
        // Each open replays the scheduled punches from the first one, with the clock restarted and
        // events left from the earlier session discarded.
        m_nextPunch = 0;
        m_pending.clear();
        m_since.restart();
        return ok;
    case kAtClose:
        m_open = false;
        return ok;
    case kAtBuzz:
        m_buzzes << machine; // the one argument is the length
        return ok;
    case kAtEnable:
        if (!mine)
            return fail;
        m_enabled = GetI32(p, 4) != 0;
        return ok;
    case kAtLoadLogs: {
        if (!mine)
            return fail;
        QByteArray a = ok;
        PutI32(a, qint32(m_cfg.logs.size()));
        for (const SimAttLog &l : m_cfg.logs) {
            PutI32(a, l.enrollNo);
            PutI32(a, l.verifyMode);
            PutI32(a, l.inOutMode);
            PutText(a, l.time.toString(QLatin1String(kTimeFormat)));
        }
        return a;
    }
    case kAtWatch:
        if (!mine)
            return fail;
        m_watch = GetI32(p, 4);
        return ok;
    case kAtPutUser: {
        if (!mine)
            return fail;
        // Skips the four leading numbers. Only the name is kept, under the enroll number at offset
        // 4, and it replaces any earlier name for that number.
        int o = 16;
        const QString name = GetText(p, &o);
        m_users.insert(GetI32(p, 4), name);
        return ok;
    }
    default:
        return fail;
    }
}

} // namespace kp::dev
