#include "platform/sys/AppPaths.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kp::sys::AppPaths::initAppFolder(); // the current folder at start-up
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Lumarin"));
    w.resize(1024, 700);
    w.show();
    // KP_EXIT_AFTER_MS=n closes the program after n ms (smoke runs)
    bool ok = false;
    const int exitAfter = qEnvironmentVariableIntValue("KP_EXIT_AFTER_MS", &ok);
    if (ok && exitAfter >= 0)
        QTimer::singleShot(exitAfter, &app, &QCoreApplication::quit);
    return app.exec();
}
