/*
 * Starts the Qt application, installs the services and runs the event loop between InitInstance
 * and ExitInstance; ExitInstance also runs when the start fails.
 */
#include "platform/sys/HeapTuning.h"
#include "app/KpApplication.h"
#include "core/app/KpCoreFuncs.h"
#include "core/app/KpCoreServices.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    kp::sys::TuneHeap();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   // for the browser engine
    QApplication qapp(argc, argv);
    KP_StartupMark("app");
    qapp.setQuitOnLastWindowClosed(false);
    KP_InstallServices();
    CKpApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 0;
    }
    // KP_EXIT_AFTER_MS=n ends the program after n ms (smoke runs)
    bool ok = false;
    const int exitAfter = qEnvironmentVariableIntValue("KP_EXIT_AFTER_MS", &ok);
    if (ok && exitAfter >= 0)
        QTimer::singleShot(exitAfter, &qapp, [&app] { app.Exit(0); });
    // exec() is skipped once a quit is requested, because a quit sent before the loop runs would
    // not end it.
    const int rc = app.QuitRequested() ? 0 : qapp.exec();
    app.ExitInstance();
    return rc;
}
