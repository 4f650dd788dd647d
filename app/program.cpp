// The program proper, loaded by the launcher once its picture is up (the browser engine's
// libraries take a good part of a second to load).
#include "app/KpApplication.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "platform/win/EarlySplash.h"

#include <QApplication>
#include <QTimer>

extern "C" Q_DECL_EXPORT int kp_program_main(QWidget *earlyPicture, long long pictureShownMs)
{
    QApplication *qapp = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!qapp)
        return 1;
    kp::win::SetEarlySplash(earlyPicture, pictureShownMs);
    KP_StartupMark("app");
    qapp->setQuitOnLastWindowClosed(false);
    KP_InstallServices();
    CKpApp app;
    const int started = app.InitInstance();
    kp::win::EndEarlySplash();
    if (!started) {
        app.ExitInstance();
        return 0;
    }
    // KP_EXIT_AFTER_MS=n ends the program after n ms (smoke runs)
    bool ok = false;
    const int exitAfter = qEnvironmentVariableIntValue("KP_EXIT_AFTER_MS", &ok);
    if (ok && exitAfter >= 0)
        QTimer::singleShot(exitAfter, qapp, [&app] { app.Exit(0); });
    const int rc = app.QuitRequested() ? 0 : qapp->exec();
    app.ExitInstance();
    return rc;
}
