// The update program on a temporary application folder.
#include "core/shell/InstanceName.h"
#include "platform/win/SingleInstance.h"
#include "tests/common/EventPump.h"
#include "tests/common/QtPrint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class SkelderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QFileInfo(tmp.path()).canonicalFilePath();
        write("config/sys/upd/update.ini", "[main]\nlastVer=2.6.0.0\ncopyFinished=false\nupdServer=upd.example.com\n");
        write("kp", program("old"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write("help/a.html", "old help", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        write("data/decoration.db", "the data");
    }
    QByteArray program(const char *which) const
    {
        return QStringLiteral("#!/bin/sh\necho %1 > '%2/restarted'\n").arg(QLatin1String(which), root).toUtf8();
    }
    void write(const QString &rel, const QByteArray &data, QFile::Permissions perms = {})
    {
        const QString p = root + u'/' + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        if (perms)
            f.setPermissions(perms);
    }
    QByteArray read(const QString &rel) const
    {
        QFile f(root + u'/' + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString ini(const char *key) const
    {
        for (const QByteArray &line : read("config/sys/upd/update.ini").split('\n'))
            if (line.startsWith(QByteArray(key) + '='))
                return QString::fromUtf8(line.mid(qstrlen(key) + 1)).trimmed();
        return QString();
    }
    int run(QProcess &p)
    {
        p.waitForFinished(30000);
        return p.exitCode();
    }
    void start(QProcess &p)
    {
        p.start(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/bin/tools/Skelder"), {root, root + "/kp"});
        ASSERT_TRUE(p.waitForStarted());
    }
    bool waitForFile(const QString &rel, int ms = 10000) const
    {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(root + u'/' + rel) || QFileInfo(root + u'/' + rel).size() == 0) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    bool leftovers() const
    {
        QProcess find;
        find.start(QStringLiteral("find"), {root, "-name", "*.skelder-*", "-not", "-path", "*/blocker.skelder-old*"});
        find.waitForFinished();
        return !find.readAllStandardOutput().trimmed().isEmpty();
    }

    QTemporaryDir tmp;
    QString root;
};

} // namespace

TEST_F(SkelderTest, WaitsForTheProgramThenReplacesTheFilesAndRestarts)
{
    write("update/2.6.0.0/tmp/kp", program("new"), QFile::ReadOwner | QFile::ExeOwner);
    write("update/2.6.0.0/tmp/help/a.html", "new help");
    write("update/2.6.0.0/tmp/interface/style/new.css", "css");
    // The program still runs: Skelder waits for its lock.
    auto running = std::make_unique<kp::win::SingleInstance>(QString::fromUtf16(kKpInstanceGuid), QString::fromUtf16(kKpProductCode));
    ASSERT_TRUE(running->tryLock());
    QProcess p;
    start(p);
    ASSERT_TRUE(pumpUntil([&] { return read("log/skelder.log").contains("waiting for the program to end"); }, 30000))
        << read("log/skelder.log").constData();
    EXPECT_EQ(read("help/a.html"), "old help");
    running.reset();
    EXPECT_EQ(run(p), 0) << p.readAllStandardError().constData();

    EXPECT_EQ(read("help/a.html"), "new help");
    EXPECT_EQ(read("interface/style/new.css"), "css");
    EXPECT_EQ(read("data/decoration.db"), "the data");
    // A replaced file keeps its permissions.
    EXPECT_EQ(QFile(root + "/help/a.html").permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_TRUE(QFileInfo(root + "/kp").isExecutable());
    EXPECT_EQ(ini("copyFinished"), QStringLiteral("true"));
    EXPECT_EQ(ini("updServer"), QStringLiteral("upd.example.com"));
    EXPECT_FALSE(QFile::exists(root + "/update/2.6.0.0/tmp"));
    EXPECT_FALSE(leftovers());
    // The new program was started in the folder.
    ASSERT_TRUE(waitForFile("restarted"));
    EXPECT_EQ(read("restarted"), "new\n");
    const QByteArray log = read("log/skelder.log");
    EXPECT_TRUE(log.contains("replaced " + root.toUtf8() + "/help/a.html")) << log.constData();
    EXPECT_TRUE(log.contains("update 2.6.0.0 installed"));
}

TEST_F(SkelderTest, AFailureMidwayPutsTheOldFilesBack)
{
    write("a.txt", "old a");
    write("z.txt", "old z");
    // The place the replaced "blocker" would be kept aside is taken: the second file fails.
    write("blocker", "old blocker");
    write("blocker.skelder-old/inside.txt", "in the way");
    write("update/2.6.0.0/tmp/a.txt", "new a");
    write("update/2.6.0.0/tmp/blocker", "new blocker");
    write("update/2.6.0.0/tmp/z.txt", "new z");
    QProcess p;
    start(p);
    EXPECT_EQ(run(p), 5);
    EXPECT_EQ(read("a.txt"), "old a");
    EXPECT_EQ(read("z.txt"), "old z");
    EXPECT_EQ(read("blocker"), "old blocker");
    EXPECT_EQ(ini("copyFinished"), QStringLiteral("false"));
    EXPECT_TRUE(QFile::exists(root + "/update/2.6.0.0/tmp/a.txt"));
    EXPECT_FALSE(leftovers());
    // The old program runs again.
    ASSERT_TRUE(waitForFile("restarted"));
    EXPECT_EQ(read("restarted"), "old\n");
}

TEST_F(SkelderTest, RefusesABadVersionAndLinksLeadingOutside)
{
    QTemporaryDir outside;
    write("config/sys/upd/update.ini", "[main]\nlastVer=2.6.0.0/../..\ncopyFinished=false\n");
    QProcess p;
    start(p);
    EXPECT_EQ(run(p), 4);
    EXPECT_EQ(ini("copyFinished"), QStringLiteral("false"));

    write("config/sys/upd/update.ini", "[main]\nlastVer=2.6.0.0\ncopyFinished=false\n");
    ASSERT_TRUE(QFile::link(outside.path(), root + "/plugins"));
    write("update/2.6.0.0/tmp/plugins/evil.so", "evil");
    write("update/2.6.0.0/tmp/help/a.html", "new help");
    QProcess q;
    start(q);
    EXPECT_EQ(run(q), 5);
    EXPECT_FALSE(QFile::exists(outside.path() + "/evil.so"));
    EXPECT_EQ(read("help/a.html"), "old help");
    EXPECT_FALSE(leftovers());
}
