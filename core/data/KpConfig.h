// Workstation settings in the INI files under config of the application folder, the folder
// helpers they need, and the login-configuration record lsCnfg.
#pragma once
#include <QByteArray>
#include <QString>

// The 644-byte connection record: a version and five text fields of 64 UTF-16 code units.
// In lsCnfg: field 1 unused, 2 login-server address, 3 user, 4 password, 5 port (decimal).
// For the server database settings: 2 server, 3 user id, 4 password, 5 catalogue.
struct _stConnCfg
{
    static constexpr int kSize = 644;
    static constexpr int kOldSize = 320;
    static constexpr qint32 kVersion = 0x02000000;

    qint32 version = 0;
    QString field[5];

    QByteArray encode() const;
    // bytes holds at least kSize bytes.
    static _stConnCfg decode(const QByteArray &bytes);
    // The older 320-byte form (four fields of 32 units at 64, 128, 192, 256 -> fields 2 to 5).
    static _stConnCfg decodeOld(const QByteArray &bytes);
};

// "<app>\config\sys\inter\interMain".
QString KP_InterMainPath();

class CKpConfig
{
public:
    // Paths may be absolute or relative to the application folder, written with "\\" or "/".
    // Every operation first makes the file (and its folders).
    static int GetConfigInt(const QString &file, const QString &section, const QString &key, int def);
    static int GetConfigBool(const QString &file, const QString &section, const QString &key, int def);
    // Copies the value into buffer (at most size-1 characters and a terminator); 1 when not empty.
    static int GetConfigStr(const QString &file, const QString &section, const QString &key, char16_t *buffer,
                            int size);
    // Reads up to size characters; a missing or empty value leaves out as it was and gives 0.
    static int GetConfigStr(const QString &file, const QString &section, const QString &key, QString &out,
                            int size);
    static int SetConfigInt(const QString &file, const QString &section, const QString &key, int value);
    static int SetConfigBool(const QString &file, const QString &section, const QString &key, int value);
    static int SetConfigString(const QString &file, const QString &section, const QString &key,
                               const QString &text);

    // Reads <appFolder>\config\sys\inter\lsCnfg (which != 0) or config\sys\db\kp_dbcfg (which 0)
    // into buffer (644 bytes). A 320-byte file is converted and rewritten in the current form.
    static int TransCfg(QByteArray &buffer, const QString &appFolder, int which);
    static int TransCfg(_stConnCfg &cfg, const QString &appFolder, int which);
    // Writes the record to a file. The password field is never stored: it is written empty.
    static int WriteConnCfg(const QString &path, const _stConnCfg &cfg);

    // The folders of path exist (made when create != 0); 1 when the whole path is there.
    static int EnsureDirPath(const QString &path, int create);
    // The file's folders and, when create is 1, the file itself exist; 1 when the file exists.
    static int EnsureFile(const QString &path, int create);
    // Makes the folder and deletes every file directly inside it (folders stay).
    static void EmptyFolder(const QString &folder);
};
