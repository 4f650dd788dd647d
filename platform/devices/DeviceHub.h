// The configured devices of the process: the file config/devices.ini read once, and the simulators
// it names, started with it. Drivers look their lines up here; tests reach the simulators' control
// interfaces through it.
#pragma once

#include "platform/devices/DeviceConfig.h"

namespace kp::dev {

class SimCardReader;
class SimAttTerminal;
class SimPhoneBox;

// Reads the file (native path) and starts its simulators; an earlier configuration is stopped
// first. Lines that do not parse go to the device log with their number.
void ConfigureDevices(const QString &iniPath, const QString &appFolder);
// As ConfigureDevices, from a text (tests).
void ConfigureDevicesText(const QString &text, const QString &appFolder);
// Configured at all (ConfigureDevices ran since the last shutdown).
bool DevicesConfigured();
// Stops the simulators; every device reports none afterwards.
void ShutdownDevices();

// The current configuration (empty before ConfigureDevices).
DevicesConfig DevicesConfigSnapshot();

// The simulators; null when the configuration has none.
SimCardReader *CardReaderSimulator();
SimAttTerminal *TerminalSimulator(int index);
SimAttTerminal *TerminalSimulator(const QString &section);
SimPhoneBox *PhoneBoxSimulator();

} // namespace kp::dev
