#include "platform/sys/AppPaths.h"
#include "platform/win/Process.h"
#include "platform/win/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kp::win;
using kp::sys::AppPaths;

TEST(Process, RunAndStart)
{
    QTemporaryDir dir;
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exit 3"}), 3);
    const QString out = dir.path() + "/out.txt";
    EXPECT_EQ(RunProgram("\\bin\\sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", "带 空格 & ;", out}), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("带 空格 & ;")); // arguments reach it unchanged
    EXPECT_EQ(RunProgram(dir.path() + "/no-such-program"), -1);
    qint64 pid = 0;
    EXPECT_EQ(StartProgram("/bin/true", {}, dir.path(), &pid), 1);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(StartProgram(dir.path() + "/no-such-program"), 0);
    EXPECT_EQ(StartProgram(""), 0);
}

TEST(Process, UrlsAndHelpGoToTheDesktop)
{
    QList<QUrl> opened;
    SetUrlOpener([&](const QUrl &u) {
        opened.append(u);
        return true;
    });
    struct Case {
        const char *url;
        int result;
    } cases[] = {
        {"http://www.example.com/kp", 1}, {"https://example.com", 1},   {"mailto:service@example.com", 1},
        {"file:///tmp/a.html", 1},        {"javascript:alert(1)", 0},    {"smb://host/share", 0},
        {"", 0},                          {"not a url at all", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenUrl(c.url), c.result) << c.url;
    EXPECT_EQ(opened.size(), 4);
    EXPECT_EQ(opened.at(2).toString(), "mailto:service@example.com");

    QTemporaryDir app;
    const QString saved = AppPaths::appFolder();
    AppPaths::setAppFolder(app.path());
    QDir().mkpath(app.path() + "/help");
    QFile page(app.path() + "/help/10000.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    opened.clear();
    EXPECT_EQ(OpenHelpTopic(10000), 1);
    EXPECT_EQ(OpenHelpTopic(10013), 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(app.path() + "/help/10000.html"));
    AppPaths::setAppFolder(saved);
    SetUrlOpener({});
}

TEST(SingleInstance, SecondStartWithTheSameNameIsRefused)
{
    const QString guid = QStringLiteral("{04BCADA3-66EF-4a22-8FA0-6181FECC4F39}");
    const QString product = QStringLiteral("test%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(guid, product);
    EXPECT_TRUE(first.lockPath().endsWith(guid + product + ".lock"));
    ASSERT_TRUE(first.tryLock());
    {
        SingleInstance second(guid, product);
        EXPECT_FALSE(second.tryLock());
        SingleInstance other(guid, product + "x");
        EXPECT_TRUE(other.tryLock());
    }
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    first.release();
    EXPECT_FALSE(QFile::exists(first.lockPath()));
    {
        SingleInstance again(guid, product);
        EXPECT_TRUE(again.tryLock());
    }
    // the lock of an instance that died is taken over
    QProcess dead;
    dead.start("/bin/true");
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 deadPid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    QFile stale(first.lockPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(deadPid) + "\nkp\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    SingleInstance afterCrash(guid, product);
    EXPECT_TRUE(afterCrash.tryLock());
}
