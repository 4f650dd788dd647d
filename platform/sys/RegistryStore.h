// The system's one registry value, kept in a small INI file under the user's configuration folder
// ($XDG_CONFIG_HOME/lumarin/registry.ini): the section is the old key path, the key the value name.
#pragma once
#include <QString>

namespace kp::sys {

class RegistryStore {
public:
    // keyPath as the old system wrote it, e.g. "HKEY_LOCAL_MACHINE\\SOFTWARE\\fen-loft\\<system name>".
    // 1 and the value in out when it exists; else 0 and out left as it was.
    static int readString(const QString &keyPath, const QString &valueName, QString &out);
    // 1 when written (the file and its folders are created).
    static int writeString(const QString &keyPath, const QString &valueName, const QString &value);
    static int deleteValue(const QString &keyPath, const QString &valueName);

    // The file in use; setFilePath replaces it (empty: back to the default).
    static QString filePath();
    static void setFilePath(const QString &path);
};

} // namespace kp::sys
