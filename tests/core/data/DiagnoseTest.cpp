#include "core/data/Diagnose.h"
#include "platform/sys/Gbk.h"
#include "tests/common/MessageBoxScript.h"
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
QByteArray readDiagFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Diagnose, EmptyRunLeavesNoFile)
{
    QTemporaryDir tmp;
    {
        CDiagnose log(tmp.path());
        ASSERT_TRUE(log.IsOpen());
        EXPECT_TRUE(QFile::exists(log.GetPath()));
    }
    EXPECT_TRUE(QDir(tmp.path() + "/log").entryList(QDir::Files).isEmpty());
}

TEST(Diagnose, EntryFormatAndGbk)
{
    QTemporaryDir tmp;
    QString path;
    {
        CDiagnose log(tmp.path());
        path = log.GetPath();
        EXPECT_TRUE(QFileInfo(path).fileName().contains(
            QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}_\\d{2}_\\d{2}(_\\d+)?\\.log$")));
        WriteDiagLog(&log, "hello");
        const QByteArray first = readDiagFile(path); // flushed at once
        const QRegularExpression re("^\r\n(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) (\\d+)  (\\d+)\thello$");
        const auto m = re.match(QString::fromLatin1(first));
        ASSERT_TRUE(m.hasMatch()) << first.toStdString();
        EXPECT_EQ(m.captured(2), m.captured(3)); // first interval equals the clock reading
        const qint64 before = first.size();
        WriteDiagLog(&log, QStringLiteral("数据库错误\n第二行"));
        const QByteArray all = readDiagFile(path);
        const QByteArray tail = kp::sys::toGbk(QStringLiteral("数据库错误")) + "\r\n" + kp::sys::toGbk(QStringLiteral("第二行"));
        EXPECT_TRUE(all.endsWith("\t" + tail));
        // prefix: CRLF + 19 date chars + blank + ticks + 2 blanks + interval + tab; text: 2 bytes per character
        EXPECT_EQ(tail.size(), 5 * 2 + 2 + 3 * 2);
        EXPECT_GT(all.size(), before);
        WriteDiagLog(nullptr, "dropped");
        LogWin32Error(2, &log);
        EXPECT_TRUE(readDiagFile(path).contains(kp::sys::toGbk(QStringLiteral("错误码：2，错误内容："))));
    }
    EXPECT_TRUE(QFile::exists(path));
}

TEST(Diagnose, TwoRunsInOneSecondGetTwoFiles)
{
    QTemporaryDir tmp;
    CDiagnose a(tmp.path());
    CDiagnose b(tmp.path());
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    EXPECT_NE(a.GetPath(), b.GetPath());
    a.Write("one");
    b.Write("two");
    EXPECT_TRUE(readDiagFile(a.GetPath()).endsWith("\tone"));
    EXPECT_TRUE(readDiagFile(b.GetPath()).endsWith("\ttwo"));
}

TEST(Diagnose, PurgeKeepsRecentAndForeignFiles)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/log";
    QDir().mkpath(dir);
    const QDateTime now = QDateTime::currentDateTime();
    const QString old1 = CDiagnose::LogFileName(now.addDays(-11));
    QString old2 = CDiagnose::LogFileName(now.addDays(-30));
    old2.insert(old2.size() - 4, "_2");
    const QString recent = CDiagnose::LogFileName(now.addDays(-9));
    const QString foreign[] = {"readme.txt", "2000-01-01 notes.txt", "1999.log"};
    for (const QString &n : QStringList{old1, old2, recent} + QStringList(std::begin(foreign), std::end(foreign))) {
        QFile f(dir + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    {
        CDiagnose log(tmp.path());
        log.Write("x");
    }
    const QStringList left = QDir(dir).entryList(QDir::Files);
    EXPECT_FALSE(left.contains(old1));
    EXPECT_FALSE(left.contains(old2));
    EXPECT_TRUE(left.contains(recent));
    for (const QString &n : foreign)
        EXPECT_TRUE(left.contains(n)) << n.toStdString();
}

TEST(Diagnose, EntriesFromManyThreadsStayWhole)
{
    QTemporaryDir tmp;
    CDiagnose log(tmp.path());
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.Write(QStringLiteral("线程%1-%2").arg(t).arg(i));
        }));
    for (auto *th : threads)
        th->start();
    for (auto *th : threads) {
        th->wait();
        delete th;
    }
    const QString text = kp::sys::fromGbk(readDiagFile(log.GetPath()));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 800);
    const QRegularExpression re("^\\S+ \\S+ \\d+  -?\\d+\t线程\\d-\\d+$");
    for (const QString &l : lines)
        ASSERT_TRUE(re.match(l).hasMatch()) << l.toStdString();
}

TEST(Diagnose, UnusableFolderGivesRunWithoutLog)
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + "/log"); // a file where the folder should be
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    kp::test::MessageBoxScript boxes;
    boxes.answer(IDOK);
    CDiagnose log(tmp.path());
    EXPECT_FALSE(log.IsOpen());
    log.Write("dropped");
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().icon(), kp::win::MsgIcon::Warning);
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("系统将无法记录运行日志！")));
}

TEST(Diagnose, VerboseFromTheEnvironment)
{
    QTemporaryDir tmp;
    const QByteArray saved = qgetenv("KP_VERBOSE_LOG");
    const struct { const char *value; bool verbose; } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto &c : cases) {
        if (c.value)
            qputenv("KP_VERBOSE_LOG", c.value);
        else
            qunsetenv("KP_VERBOSE_LOG");
        CDiagnose log(tmp.path());
        EXPECT_EQ(log.IsVerbose(), c.verbose) << (c.value ? c.value : "unset");
        WriteVerboseLog(&log, QStringLiteral("step"));
        EXPECT_EQ(readDiagFile(log.GetPath()).contains("\tstep"), c.verbose) << (c.value ? c.value : "unset");
    }
    if (saved.isNull())
        qunsetenv("KP_VERBOSE_LOG");
    else
        qputenv("KP_VERBOSE_LOG", saved);
}
