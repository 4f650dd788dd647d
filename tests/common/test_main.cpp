// Shared main of the test programs: a Qt application (offscreen unless a display is chosen), then GoogleTest.
// Every message box fails the test unless a MessageBoxScript answers it; user configuration goes to a
// temporary folder.
#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir userHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userHome.path() + QStringLiteral("/config")));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kp::win::MessageBoxService::setResponder(kp::test::failOnMessageBox);
    return RUN_ALL_TESTS();
}
