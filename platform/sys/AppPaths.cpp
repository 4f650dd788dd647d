/*
 * Turns backslash paths into native ones and resolves relative ones against the application
 * folder. That folder is a mutex-guarded global taken from the current directory when first
 * needed, so initAppFolder or setAppFolder must run before the process changes directory.
 */
#include "platform/sys/AppPaths.h"

#include <QDir>
#include <QMutex>

namespace kp::sys {
namespace {
QMutex g_pathsMutex;
QString g_appFolder;

QString stripTrailing(QString p)
{
    // The size test keeps the root "/" from becoming empty.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}
} // namespace

QString AppPaths::initAppFolder()
{
    QMutexLocker lock(&g_pathsMutex);
    if (g_appFolder.isEmpty())
        g_appFolder = stripTrailing(QDir::currentPath());
    return g_appFolder;
}

QString AppPaths::appFolder() { return initAppFolder(); }

void AppPaths::setAppFolder(const QString &folder)
{
    QMutexLocker lock(&g_pathsMutex);
    // QDir resolves a relative folder against the current directory; this class's own absolutePath
    // would lock g_pathsMutex a second time.
    g_appFolder = stripTrailing(QDir(nativePath(folder)).absolutePath());
}

QString AppPaths::nativePath(const QString &systemPath)
{
    QString out;
    out.reserve(systemPath.size());
    for (QChar c : systemPath) {
        if (c == QLatin1Char('\\'))
            c = QLatin1Char('/');
        // Looking at the end of out collapses mixed runs too: a backslash followed by "/" gives
        // one "/".
        if (c == QLatin1Char('/') && out.endsWith(QLatin1Char('/')))
            continue;
        out.append(c);
    }
    return out;
}

QString AppPaths::systemPath(const QString &nativePath)
{
    QString out = nativePath;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

QString AppPaths::absolutePath(const QString &systemPath)
{
    QString p = nativePath(systemPath);
    if (p.startsWith(QLatin1Char('/')))
        return p;
    if (p.isEmpty())
        return appFolder();
    return appFolder() + QLatin1Char('/') + p;
}

QString AppPaths::appPath(const QString &relative) { return absolutePath(relative); }

QString AppPaths::tempFolder() { return appFolder() + QStringLiteral("/temp"); }

QString AppPaths::systemTempFolder() { return stripTrailing(QDir::tempPath()); }

QString AppPaths::baseName(const QString &name)
{
    QString n = nativePath(name);
    qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
    // A name that ends in a separator, such as "a/b/", leaves an empty base name.
    if (slash >= 0)
        n = n.mid(slash + 1);
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return {};
    return n;
}

QString AppPaths::safeJoin(const QString &folder, const QString &name)
{
    QString base = baseName(name);
    if (base.isEmpty())
        return {};
    QString f = stripTrailing(nativePath(folder));
    // The root already ends in "/", so no second one is added.
    if (f == QLatin1String("/"))
        return f + base;
    return f + QLatin1Char('/') + base;
}

} // namespace kp::sys
