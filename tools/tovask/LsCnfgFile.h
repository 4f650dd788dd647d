// The login configuration record: version (int32) and five text fields of 64 UTF-16 units,
// 644 bytes little-endian; the older 320-byte form has four fields of 32 units at 64, 128, 192, 256.
#pragma once

#include <QByteArray>
#include <QString>

struct LsCnfg
{
    quint32 version = 0x02000000;
    QString note;       // field 1, not read by the system
    QString server;     // host name, dotted IPv4 address or customer ID
    QString userName;
    QString password;   // not written by this tool
    QString port;       // decimal text
};

namespace lscnfg {

constexpr int kRecordSize = 644;
constexpr int kOldRecordSize = 320;
constexpr int kFieldChars = 64;

QByteArray encode(const LsCnfg &c);
// Reads the current or the older form; false when the bytes are too short for either.
bool decode(const QByteArray &bytes, LsCnfg *out);
// <appFolder>/config/sys/inter/lsCnfg
QString filePath(const QString &appFolder);
bool load(const QString &path, LsCnfg *out);
// Writes atomically, creating the folders. error receives the reason on failure.
bool save(const QString &path, const LsCnfg &c, QString *error = nullptr);
// Empty when the settings can be written, else the text to show.
QString check(const LsCnfg &c);

}  // namespace lscnfg
