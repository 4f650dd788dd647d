// The devices of this workstation as config/devices.ini describes them (format in docs/devices.md).
// A device whose section has a line that does not parse reports none.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kp::dev {

// A card of the simulated reader: its number, the card key it was written with (16 bytes, or none:
// a blank card) and when it lies on the reader (milliseconds after the reader was opened;
// liftMs < 0: it stays).
struct SimCard
{
    quint32 number = 0;
    QByteArray cardKey; // 16 bytes, or empty
    int layMs = 0;
    int liftMs = -1;
};

struct CardReaderConfig
{
    bool present = false;   // a usable [cardReader] section
    QString line;           // native path of the line the driver opens
    bool simulated = true;  // a simulated reader serves the line
    QByteArray keyTable;    // 16 bytes
    QByteArray blockKey;    // 6 bytes
    QList<SimCard> cards;
};

struct SimAttLog
{
    int enrollNo = 0;
    int verifyMode = 0;
    int inOutMode = 0;
    QDateTime time;
};

struct SimAttUser
{
    int enrollNo = 0;
    QString name;
};

struct SimPunch
{
    int atMs = 0; // after the connection opened
    int enrollNo = 0;
    int verifyMode = 0;
    int inOutMode = 0;
};

enum class TerminalWay { Serial, Network, Usb };

struct TerminalConfig
{
    QString section;
    TerminalWay way = TerminalWay::Usb;
    int machineNo = 1;
    int serialPort = 0;     // serial: the port number the callers open
    QString line;           // serial: native path of the line
    QString address;        // network: the address the simulator listens on
    int port = 0;           // network: its TCP port (0: any free port)
    bool simulated = true;
    QList<SimAttLog> logs;
    QList<SimAttUser> users;
    QList<SimPunch> punches;
};

struct SimCall
{
    int ringMs = 0;      // after the box was opened
    QString ringText;    // the ringing event's text
    QString number;      // the caller's number
    int pickUpMs = -1;   // < 0: not answered
    int hangUpMs = -1;   // < 0: no hang-up
};

struct PhoneBoxConfig
{
    bool present = false;
    int channels = 1;
    QList<SimCall> calls;
};

struct SimCameraConfig
{
    QString name;
    QString image; // native path of a picture, or empty: a drawn pattern
};

struct CameraConfig
{
    bool systemCameras = true; // the workstation's cameras through Qt Multimedia (needs [camera])
    QList<SimCameraConfig> simulated;
};

struct DevicesConfig
{
    CardReaderConfig reader;
    QList<TerminalConfig> terminals;
    bool terminalDriver = false; // the attendance-terminal driver is installed
    PhoneBoxConfig phone;
    CameraConfig camera;
    QStringList errors;          // one text per line that did not parse (with its number)
};

// Our defaults of the reader's key table and block-4 key (hexadecimal).
extern const char *const kDefaultKeyTable;
extern const char *const kDefaultBlockKey;

// Parses the text of a devices.ini; relative paths are taken inside appFolder.
DevicesConfig ParseDevicesConfig(const QString &text, const QString &appFolder);
// Reads the file (missing: no devices).
DevicesConfig LoadDevicesConfig(const QString &nativePath, const QString &appFolder);

// Key B of sector 0 of a card written with cardKey (16 bytes) under the key table (16 bytes):
// the first six bytes of HMAC-SHA256 of the card key under the table.
QByteArray CardSectorKey(const QByteArray &cardKey, const QByteArray &keyTable);

// Where the devices layer writes its run-log lines (unset: nowhere).
void SetDeviceLog(void (*sink)(const QString &line));
void DeviceLog(const QString &line);

} // namespace kp::dev
