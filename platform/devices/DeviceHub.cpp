/*
 * Holds the process-wide device configuration and the simulators started from it, one set at a
 * time. Both configure calls parse their input and hand it to apply, which stops the old set,
 * starts the new one and only then publishes it under the hub's lock. The lookups first trigger
 * the one-time load of the default file, then read under the same lock. The simulator pointers
 * they return stay owned by the hub, so they end with the next shutdown or reconfiguration.
 */
#include "platform/devices/DeviceHub.h"

#include "platform/devices/AttTerminal.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/PhoneBox.h"
#include "platform/sys/AppPaths.h"

#include <QMutex>
#include <memory>
#include <vector>

namespace kp::dev {

namespace {

struct Hub
{
    QMutex lock;
    bool configured = false;
    bool everConfigured = false;
    DevicesConfig cfg;
    std::unique_ptr<SimCardReader> reader;
    std::vector<std::unique_ptr<SimAttTerminal>> terminals; // by the index of cfg.terminals
    std::unique_ptr<SimPhoneBox> phone;
};

Hub &hub()
{
    static Hub h;
    return h;
}

// The new simulators start in local variables without the lock held; lookups made meanwhile see
// the empty state left by ShutdownDevices.
void apply(DevicesConfig cfg)
{
    ShutdownDevices();
    Hub &h = hub();
    for (const QString &e : cfg.errors)
        DeviceLog(e);
    std::unique_ptr<SimCardReader> reader;
    if (cfg.reader.present && cfg.reader.simulated) {
        reader = std::make_unique<SimCardReader>(cfg.reader);
        QString err;
        if (!reader->Start(&err)) {
            DeviceLog(QStringLiteral("模拟读卡器无法启动：%1").arg(err));
            reader.reset();
            // The published configuration then shows no reader at all, rather than one whose line
            // nobody serves.
            cfg.reader.present = false;
        }
    }
    std::vector<std::unique_ptr<SimAttTerminal>> terminals;
    for (TerminalConfig &t : cfg.terminals) {
        std::unique_ptr<SimAttTerminal> sim;
        if (t.simulated) {
            sim = std::make_unique<SimAttTerminal>(t);
            QString err;
            if (!sim->Start(&err)) {
                DeviceLog(QStringLiteral("模拟考勤机 [%1] 无法启动：%2").arg(t.section, err));
                sim.reset();
            } else if (t.way == TerminalWay::Network) {
                // A configured port 0 means any free port, so the one really bound replaces it: if
                // the system picks 40123, snapshots show 40123 instead of 0.
                t.port = sim->Port();
            }
        }
        // Pushed even when null (a terminal that is not simulated, or a failed start), so index i
        // here stays index i in cfg.terminals.
        terminals.push_back(std::move(sim));
    }
    std::unique_ptr<SimPhoneBox> phone;
    if (cfg.phone.present)
        phone = std::make_unique<SimPhoneBox>(cfg.phone);
    QMutexLocker lock(&h.lock);
    h.cfg = cfg;
    h.reader = std::move(reader);
    h.terminals = std::move(terminals);
    h.phone = std::move(phone);
    h.configured = true;
    h.everConfigured = true;
}

// The application folder's file, read on first use (and not again after a shutdown).
void ensure()
{
    Hub &h = hub();
    {
        QMutexLocker lock(&h.lock);
        if (h.everConfigured)
            return;
        // Set before loading and never cleared, so a lookup after ShutdownDevices does not load
        // again. The lock ends with this block because apply takes the same non-recursive mutex.
        h.everConfigured = true;
    }
    using kp::sys::AppPaths;
    ConfigureDevices(AppPaths::appPath(QStringLiteral("config\\devices.ini")), AppPaths::appFolder());
}

} // namespace

void ConfigureDevices(const QString &iniPath, const QString &appFolder)
{
    apply(LoadDevicesConfig(iniPath, appFolder));
}

void ConfigureDevicesText(const QString &text, const QString &appFolder)
{
    apply(ParseDevicesConfig(text, appFolder));
}

bool DevicesConfigured()
{
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    return h.configured;
}

void ShutdownDevices()
{
    Hub &h = hub();
    std::unique_ptr<SimCardReader> reader;
    std::vector<std::unique_ptr<SimAttTerminal>> terminals;
    std::unique_ptr<SimPhoneBox> phone;
    {
        QMutexLocker lock(&h.lock);
        reader = std::move(h.reader);
        terminals = std::move(h.terminals);
        phone = std::move(h.phone);
        h.cfg = DevicesConfig();
        h.configured = false;
    }
    // Stopped outside the lock: their threads may be asking for the configuration.
}

DevicesConfig DevicesConfigSnapshot()
{
    ensure();
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    return h.cfg;
}

SimCardReader *CardReaderSimulator()
{
    ensure();
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    return h.reader.get();
}

SimAttTerminal *TerminalSimulator(int index)
{
    ensure();
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    return index >= 0 && size_t(index) < h.terminals.size() ? h.terminals[size_t(index)].get() : nullptr;
}

SimAttTerminal *TerminalSimulator(const QString &section)
{
    ensure();
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    // Null slots are skipped; of two sections that differ only in case, the first wins.
    for (const auto &t : h.terminals)
        if (t && t->Config().section.compare(section, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

SimPhoneBox *PhoneBoxSimulator()
{
    ensure();
    Hub &h = hub();
    QMutexLocker lock(&h.lock);
    return h.phone.get();
}

} // namespace kp::dev
