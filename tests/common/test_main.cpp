// Shared main of the test programs: a Qt application (offscreen unless a display is chosen), then GoogleTest.
// Every message box fails the test unless a MessageBoxScript answers it; user configuration goes to a
// temporary folder, and so do runtime lock files.
#include "platform/win/MessageBoxService.h"
#include "tests/common/MessageBoxScript.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The temporary folder of the program in memory (/dev/shm) where the machine has one: the tests lay out
// application folders, database copies and a PostgreSQL cluster per test or program, and on disk those
// writes were most of their time. Folders of programs that ended without removing theirs go first.
std::unique_ptr<QTemporaryDir> memoryTempDir()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    if (!info.isDir() || !info.isWritable())
        return nullptr;
    for (const QString &name : QDir(shm).entryList({QStringLiteral("kptest-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString pid = name.section(u'-', 1, 1);
        if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
            QDir(shm + u'/' + name).removeRecursively();
    }
    auto dir = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/kptest-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!dir->isValid())
        return nullptr;
    // the PostgreSQL server runs as its own user inside it
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                           | QFileDevice::ExeOther);
    qputenv("TMPDIR", QFile::encodeName(dir->path()));
    return dir;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QTemporaryDir> memoryTemp = memoryTempDir();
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
