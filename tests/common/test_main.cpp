// Shared main of the test programs: a Qt application (offscreen unless a display is chosen), then GoogleTest.
// Every message box fails the test unless a MessageBoxScript answers it; user configuration goes to a
// temporary folder, and so do runtime lock files.
#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir userHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userHome.path() + QStringLiteral("/config")));
    // lock files (single instance) apart from a program running on this machine
    const QString runtime = userHome.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kp::win::MessageBoxService::setResponder(kp::test::failOnMessageBox);
    return RUN_ALL_TESTS();
}
