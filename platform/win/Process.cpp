/*
 * Starts programs and hands addresses to the desktop, answering 1 or 0, or an exit code with -1
 * for failure. Program paths pass through AppPaths::nativePath, and an empty result ends the call
 * before a process is made. RunProgram is RunProgramOutput without a buffer. OpenUrl and
 * OpenHelpTopic meet in openInDesktop, which reads the opener that SetUrlOpener stores under
 * g_processMutex.
 */
#include "platform/win/Process.h"

#include "platform/sys/AppPaths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

namespace kp::win {
namespace {
QMutex g_processMutex;
UrlOpener g_opener;

bool openInDesktop(const QUrl &url)
{
    UrlOpener o;
    {
        // Copied under the lock but called after it is released, so an opener can itself call
        // SetUrlOpener without a deadlock.
        QMutexLocker lock(&g_processMutex);
        o = g_opener;
    }
    return o ? o(url) : QDesktopServices::openUrl(url);
}
} // namespace

int StartProgram(const QString &path, const QStringList &args, const QString &workDir, qint64 *pid)
{
    const QString program = kp::sys::AppPaths::nativePath(path);
    if (program.isEmpty())
        return 0;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(kp::sys::AppPaths::nativePath(workDir));
    return p.startDetached(pid) ? 1 : 0;
}

int RunProgram(const QString &path, const QStringList &args, int timeoutMs)
{
    return RunProgramOutput(path, args, nullptr, timeoutMs);
}

int RunProgramOutput(const QString &path, const QStringList &args, QByteArray *output, int timeoutMs)
{
    const QString program = kp::sys::AppPaths::nativePath(path);
    if (program.isEmpty())
        return -1;
    QProcess p;
    // Standard output is captured when the caller gave a buffer; otherwise both channels go to our
    // own.
    p.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to end, so p is not destroyed while it still runs.
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int OpenUrl(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")
                         && scheme != QLatin1String("mailto") && scheme != QLatin1String("file")))
        return 0;
    return openInDesktop(u) ? 1 : 0;
}

QString HelpTopicPath(unsigned topic)
{
    return kp::sys::AppPaths::appFolder() + QStringLiteral("/help/%1.html").arg(topic);
}

int OpenHelpTopic(unsigned topic)
{
    const QString page = HelpTopicPath(topic);
    if (!QFileInfo(page).isFile())
        return 0;
    return openInDesktop(QUrl::fromLocalFile(page)) ? 1 : 0;
}

void SetUrlOpener(UrlOpener opener)
{
    QMutexLocker lock(&g_processMutex);
    g_opener = std::move(opener);
}

} // namespace kp::win
