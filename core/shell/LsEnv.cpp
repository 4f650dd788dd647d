/*
 * Gives the login-server client its access to the owner window, the run log, the settings and the
 * configuration tool, through free functions that keep no state of their own. Timers are started
 * and stopped on the owner's thread, and each tick comes back to the owner as a posted frame
 * message. Settings and tool are looked up under the folder in g_strAppPath.
 */
#include "core/shell/LsEnv.h"

#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/FrameMessage.h"
#include "platform/win/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {

// Runs f on the owner's thread: at once when already there, else queued.
template <class F>
void onOwnerThread(QObject *owner, F f)
{
    // The owner must not be null here; the callers test it first. From another thread the call
    // returns before f has run, but calls queued by one thread run in order, so a kill made after
    // a set still takes effect last.
    if (QThread::currentThread() == owner->thread()) {
        f();
        return;
    }
    QPointer<QObject> guard(owner);
    QMetaObject::invokeMethod(
        owner,
        [guard, f] {
            if (guard)
                f();
        },
        Qt::QueuedConnection);
}

}  // namespace

void kpPostOwnerMessage(QObject *owner, unsigned msg, quintptr wParam, qintptr lParam)
{
    if (owner)
        kp::win::PostFrameMessage(owner, msg, wParam, lParam);
}

void kpSetOwnerTimer(QObject *owner, int id, int ms)
{
    if (!owner)
        return;
    onOwnerThread(owner, [owner, id, ms] {
        kp::win::SetWindowTimer(owner, unsigned(id), ms,
                                [owner](unsigned tid) { kp::win::PostFrameMessage(owner, KP_WM_TIMER, tid, 0); });
    });
}

void kpKillOwnerTimer(QObject *owner, int id)
{
    if (owner)
        onOwnerThread(owner, [owner, id] { kp::win::KillWindowTimer(owner, unsigned(id)); });
}

void kpLsRunLog(const QString &line) { WriteDiagLog(g_pDiagnose, line); }

int kpLsDebugFlag()
{
    return CKpConfig::GetConfigInt(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"),
                                   QStringLiteral("main"), QStringLiteral("debNet"), 0);
}

QString kpLsAddressService()
{
    QString base;
    CKpConfig::GetConfigStr(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"), QStringLiteral("main"),
                            QStringLiteral("ipMapHost"), base, 255);
    base = base.trimmed();
    if (!base.isEmpty() && !base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

void kpStartConfigTool()
{
    // The tool of the application folder, else the one installed beside the program.
    QString tool = kp::sys::AppPaths::nativePath(g_strAppPath + QStringLiteral("\\Tovask"));
    // applicationDirPath needs a live application object; without one the first path is kept,
    // executable or not.
    if (!QFileInfo(tool).isExecutable() && QCoreApplication::instance())
        tool = QCoreApplication::applicationDirPath() + QStringLiteral("/Tovask");
    kp::win::StartProgram(tool, {QStringLiteral("--app"), kp::sys::AppPaths::nativePath(g_strAppPath)},
                          kp::sys::AppPaths::nativePath(g_strAppPath));
}
