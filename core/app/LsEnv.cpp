#include "core/app/LsEnv.h"

#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/IniFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

void kpPostOwnerMessage(QObject *owner, unsigned msg, quintptr wParam, qintptr lParam)
{
    if (!owner)
        return;
    QPointer<QObject> target(owner);
    QMetaObject::invokeMethod(
        owner,
        [target, msg, wParam, lParam] {
            if (target)
                QMetaObject::invokeMethod(target.data(), "OnFrameMessage", Qt::DirectConnection,
                                          Q_ARG(unsigned, msg), Q_ARG(quintptr, wParam), Q_ARG(qintptr, lParam));
        },
        Qt::QueuedConnection);
}

void kpSetOwnerTimer(QObject *owner, int id, int ms)
{
    if (owner)
        QMetaObject::invokeMethod(owner, "SetTimer", Qt::QueuedConnection, Q_ARG(int, id), Q_ARG(int, ms));
}

void kpKillOwnerTimer(QObject *owner, int id)
{
    if (owner)
        QMetaObject::invokeMethod(owner, "KillTimer", Qt::QueuedConnection, Q_ARG(int, id));
}

void kpLsRunLog(const QString &line) { WriteDiagLog(g_pDiagnose, line); }

int kpLsDebugFlag()
{
    return kp::sys::iniReadInt(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"),
                               QStringLiteral("main"), QStringLiteral("debNet"), 0);
}

void kpStartConfigTool()
{
    const QString tool = kp::sys::AppPaths::nativePath(g_strAppPath + QStringLiteral("\\Tovask"));
    QProcess::startDetached(tool, {}, kp::sys::AppPaths::nativePath(g_strAppPath));
}
