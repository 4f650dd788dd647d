// Fingerprint and card attendance terminals: the terminal control's operations (a driver that
// reaches a terminal over a serial line or TCP in our framed protocol, or in-process over "USB"),
// and the simulated terminals that config/devices.ini scripts.
#pragma once

#include "platform/devices/DeviceConfig.h"
#include "platform/devices/DeviceLine.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>

class QSocketNotifier;

namespace kp::dev {

// One punch as the terminal reports it: the ten values of the punch event.
struct AttPunch
{
    int enrollNo = 0;
    int invalid = 0;
    int state = 0;
    int verifyMethod = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

enum TerminalCmd : quint8 {
    kAtOpen = 0x11, kAtClose, kAtBuzz, kAtEnable, kAtLoadLogs, kAtWatch, kAtPutUser,
    kAtPunchEvent = 0x30
};

class SimAttTerminal;

// The terminal control of one dialog: one connected terminal at a time.
class AttTerminal : public QObject
{
    Q_OBJECT
public:
    explicit AttTerminal(QObject *parent = nullptr);
    ~AttTerminal() override;

    // The terminal driver is installed on this workstation.
    static bool DriverPresent();

    bool OpenSerial(int serialPort, int machineNo, int baudRate);
    bool OpenNetwork(const QString &ip, int tcpPort);
    bool OpenUsb(int machineNo);
    void Close();
    bool IsOpen() const;
    bool Buzz(int ms);
    bool SetDeviceEnabled(int machineNo, bool enabled);
    // Loads every stored record; NextAttLog then gives them one at a time, false after the last.
    bool LoadAttLogs(int machineNo);
    bool NextAttLog(int machineNo, int *enrollNo, int *verifyMode, int *inOutMode, QDateTime *time);
    // Event mask 1: every punch arrives as punched() while connected.
    bool WatchEvents(int machineNo, int eventMask);
    bool PutUser(int machineNo, int enrollNo, const QString &name, const QString &password, int privilege,
                 bool enabled);

signals:
    // On the thread that opened the terminal.
    void punched(const kp::dev::AttPunch &punch);

private:
    friend class SimAttTerminal;
    int call(quint8 cmd, const QByteArray &payload, QByteArray *data = nullptr);
    bool open(const QByteArray &payload);
    void deliver(const QList<DevFrame> &events);
    void readEvents();

    std::unique_ptr<DeviceLine> m_line;
    QPointer<SimAttTerminal> m_usb;
    QSocketNotifier *m_notifier = nullptr;
    class QTimer *m_usbTimer = nullptr;
    QList<SimAttLog> m_logs;
    int m_next = 0;
    int m_machine = 0;
};

// A simulated terminal: stored logs, users and punches at given times after a connection opened.
// The control calls are thread safe.
class SimAttTerminal : public QObject
{
    Q_OBJECT
public:
    explicit SimAttTerminal(const TerminalConfig &cfg);
    ~SimAttTerminal() override;
    bool Start(QString *err = nullptr);
    void Stop();
    const TerminalConfig &Config() const { return m_cfg; }
    // The listening port of the network way.
    quint16 Port() const { return m_server.Port(); }

    // Control: a punch now (sent at once when a connection watches events).
    void Punch(int enrollNo, int verifyMode, int inOutMode);
    void CloseLine();
    QMap<int, QString> Users() const;
    QList<int> Buzzes() const;
    bool Enabled() const;

    // The in-process way (USB): requests straight to the terminal, and the events due.
    QByteArray Request(quint8 cmd, const QByteArray &payload);
    QList<DevFrame> TakeUsbEvents();

private:
    QList<DevFrame> tick();
    static QByteArray punchFrame(const SimPunch &p, const QDateTime &t);

    TerminalConfig m_cfg;
    SimLineServer m_server;
    mutable QMutex m_mutex;
    bool m_open = false, m_enabled = true;
    int m_watch = 0;
    QElapsedTimer m_since;
    int m_nextPunch = 0;
    QMap<int, QString> m_users;
    QList<int> m_buzzes;
    QList<DevFrame> m_pending;
};

} // namespace kp::dev

Q_DECLARE_METATYPE(kp::dev::AttPunch)
