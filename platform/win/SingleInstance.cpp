/*
 * Holds a QLockFile in the runtime folder, or in the temporary folder when there is none. The
 * constructor only prepares the path and the lock object; tryLock takes the lock, and release,
 * which the destructor calls too, gives it back.
 */
#include "platform/win/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace kp::win {

SingleInstance::SingleInstance(const QString &guidText, const QString &productCode)
{
    QString name = guidText + productCode; // the old mutex name: no separator
    // A separator would turn the name into a folder path, so "A/B" becomes "A_B".
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // only a dead owner makes it stale
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::tryLock()
{
    if (m_lock->isLocked())
        return true;
    return m_lock->tryLock(0);
}

void SingleInstance::release()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

bool SingleInstance::isLocked() const { return m_lock->isLocked(); }

} // namespace kp::win
