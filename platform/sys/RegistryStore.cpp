#include "platform/sys/RegistryStore.h"

#include "platform/sys/IniFile.h"

#include <QMutex>
#include <QStandardPaths>

namespace kp::sys {
namespace {
QMutex g_registryMutex;
QString g_path;
} // namespace

QString RegistryStore::filePath()
{
    QMutexLocker lock(&g_registryMutex);
    if (!g_path.isEmpty())
        return g_path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/lumarin/registry.ini");
}

void RegistryStore::setFilePath(const QString &path)
{
    QMutexLocker lock(&g_registryMutex);
    g_path = path;
}

int RegistryStore::readString(const QString &keyPath, const QString &valueName, QString &out)
{
    const QString file = filePath();
    if (!iniHasKey(file, keyPath, valueName))
        return 0;
    out = iniReadString(file, keyPath, valueName);
    return 1;
}

int RegistryStore::writeString(const QString &keyPath, const QString &valueName, const QString &value)
{
    return iniWriteString(filePath(), keyPath, valueName, value);
}

int RegistryStore::deleteValue(const QString &keyPath, const QString &valueName)
{
    return iniDeleteKey(filePath(), keyPath, valueName);
}

} // namespace kp::sys
