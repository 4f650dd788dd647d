#include "core/data/Diagnose.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/Gbk.h"
#include "platform/win/MessageBoxService.h"
#include "core/data/KpGlobals.h"
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The clock of the run: milliseconds since the library was loaded.
const QElapsedTimer &runClock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
[[maybe_unused]] const QElapsedTimer &s_startClock = runClock();

const QRegularExpression &logNamePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}_\\d{2}_\\d{2}(_\\d+)?\\.log$"));
    return re;
}

} // namespace

QString CDiagnose::LogFileName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH_mm_ss")) + QStringLiteral(".log");
}

void CDiagnose::PurgeOldRunLogs(const QString &folder)
{
    const QString limit = LogFileName(QDateTime::currentDateTime().addDays(-10));
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (logNamePattern().match(name).hasMatch() && QString::compare(name, limit, Qt::CaseSensitive) < 0)
            dir.remove(name);
    }
}

CDiagnose::CDiagnose(const QString &appFolder)
{
    const QString verbose = qEnvironmentVariable("KP_VERBOSE_LOG");
    m_bVerbose = !verbose.isEmpty() && verbose != QLatin1String("0");
    if (g_strAppPath.isEmpty())
        g_strAppPath = kp::sys::AppPaths::appFolder();
    const QString base = appFolder.isEmpty() ? g_strAppPath : appFolder;
    const QString folder = base + QStringLiteral("/log");
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder)) {
            kp::win::MessageBoxService::show(QStringLiteral("无法创建日志目录，系统将无法记录运行日志！"),
                                             g_strProductTitle, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
        kp::win::MessageBoxService::show(QStringLiteral("无法打开日志目录，系统将无法记录运行日志！"),
                                         g_strProductTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    PurgeOldRunLogs(folder);

    // Two starts in one second get different files: the later one adds a counter.
    const QString stem = LogFileName(QDateTime::currentDateTime());
    for (int n = 1; n < 1000 && m_fd < 0; ++n) {
        QString name = stem;
        if (n > 1)
            name.insert(name.size() - 4, QStringLiteral("_%1").arg(n));
        const QString path = folder + QLatin1Char('/') + name;
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            m_strPath = path;
        else if (errno != EEXIST)
            break;
    }
}

CDiagnose::~CDiagnose()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (!m_written.load())
        QFile::remove(m_strPath);
}

void CDiagnose::Write(const QString &text)
{
    if (m_fd < 0)
        return;
    const qint64 ticks = runClock().elapsed();
    const qint64 last = m_lastTicks.exchange(ticks);
    QString entry = QStringLiteral("\n%1 %2  %3\t%4")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(ticks)
                        .arg(ticks - last)
                        .arg(text);
    entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entry.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = kp::sys::toGbk(entry);
    m_written.store(true);
    // One write call per entry; the descriptor is unbuffered, so the entry is in the file at once.
    [[maybe_unused]] ssize_t n = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
}

void WriteDiagLog(CDiagnose *log, const QString &text)
{
    if (log)
        log->Write(text);
}

void WriteVerboseLog(CDiagnose *log, const QString &text)
{
    if (log && log->IsVerbose())
        log->Write(text);
}

void LogWin32Error(int code, CDiagnose *log)
{
    char buf[256];
    buf[0] = 0;
    const char *msg = strerror_r(code, buf, sizeof buf);
    WriteDiagLog(log, QStringLiteral("错误码：%1，错误内容：%2").arg(code).arg(QString::fromLocal8Bit(msg)));
}

void LogLastError()
{
    const int code = errno;
    if (code != 0)
        LogWin32Error(code, g_pDiagnose);
}
