// The program as a user starts it: the launcher's picture comes before the program's libraries are
// loaded, the splash with its texts replaces it, and the login follows.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct LaunchRun {
    QStringList marks;
    QString errors;
};

// Starts bin/kp in a laid-out application folder and collects its start-up marks until the login.
LaunchRun launchUntilLogin(const QString &folder)
{
    LaunchRun run;
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KP_STARTUP_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("KP_EXIT_AFTER_MS"), QStringLiteral("20000"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/bin/kp"), {});
    QByteArray pending;
    QElapsedTimer t;
    t.start();
    while (!run.marks.contains(QStringLiteral("login")) && t.elapsed() < 60000 &&
           (p.state() != QProcess::NotRunning || p.bytesAvailable())) {
        p.waitForReadyRead(100);
        pending += p.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (line.startsWith(QStringLiteral("kp-startup ")))
                run.marks << line.mid(11);
            else if (line.startsWith(QStringLiteral("kp:")))
                run.errors += line + QLatin1Char('\n');
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return run;
}

QString laidOutFolder(const QTemporaryDir &dir)
{
    const int rc = QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"),
                                     {qEnvironmentVariable("KP_BINARY_DIR"), dir.path()});
    return rc == 0 ? dir.path() : QString();
}

}  // namespace

TEST(Launcher, PictureBeforeTheProgramThenSplashThenLogin)
{
    QTemporaryDir dir;
    const QString folder = laidOutFolder(dir);
    ASSERT_FALSE(folder.isEmpty());
    const LaunchRun run = launchUntilLogin(folder);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    // "app" is written by the program once its library is loaded
    EXPECT_EQ(run.marks, (QStringList{QStringLiteral("splash"), QStringLiteral("app"),
                                      QStringLiteral("splash-texts"), QStringLiteral("frame"),
                                      QStringLiteral("login")}));
}

TEST(Launcher, WithoutThePictureTheProgramShowsItsOwnSplash)
{
    QTemporaryDir dir;
    const QString folder = laidOutFolder(dir);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/interface/bmp/2201.png")));
    const LaunchRun run = launchUntilLogin(folder);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(run.marks.value(0), QStringLiteral("app"));
    EXPECT_TRUE(run.marks.contains(QStringLiteral("login"))) << run.marks.join(' ').toStdString();
}
