/*
 * Checks listing and unpacking of cabinet files. Cabinets are built on the spot by the CabWriter
 * helper, then read through Cabinet::list and Cabinet::extractAll, and the files on disk are
 * compared with what went in. Entry names are untrusted input: a name or link that leads out of
 * the target folder must stop the extraction. Cabinets can be chained into a set, which is
 * followed from its first member. The calls return 1 for success and 0 for failure.
 */
#include "platform/sys/Cabinet.h"
#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "tests/common/CabWriter.h"

using namespace kp::sys;
using kp::test::CabFile;

namespace {

QString writeCab(const QTemporaryDir &dir, const QString &name, const QList<CabFile> &files,
                 const kp::test::CabSetLinks &links = {})
{
    return kp::test::writeCab(dir.path(), name, files, links);
}

// Returns a marker for a file that cannot be opened, so a missing file is not mistaken for an
// empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(Cabinet, ListsAndExtracts)
{
    QTemporaryDir dir;
    const QByteArray big(70000, 'x'); // spans three data blocks
    // One name is stored as GBK bytes and one as UTF-8 with its flag set; both must come back as
    // the same kind of text.
    const QString cab = writeCab(dir, "upd.cab",
                                 {{"kp", "program"},
                                  {"interface\\style\\main.css", "body{}"},
                                  {toGbk(QStringLiteral("帮助\\说明.html")), "<html/>"},
                                  {QStringLiteral("数据\\升级.sql").toUtf8(), "select 1;", true},
                                  {"dbUpd\\big.bin", big}});
    QList<CabEntry> entries;
    ASSERT_EQ(Cabinet::list(cab, entries), 1);
    ASSERT_EQ(entries.size(), 5);
    // The name keeps the spelling of the archive, while relativePath has the separators of the
    // platform.
    EXPECT_EQ(entries[1].name, "interface\\style\\main.css");
    EXPECT_EQ(entries[1].relativePath, "interface/style/main.css");
    EXPECT_EQ(entries[2].name, QStringLiteral("帮助\\说明.html"));
    EXPECT_EQ(entries[3].name, QStringLiteral("数据\\升级.sql"));
    EXPECT_EQ(entries[4].size, 70000u);
    // Cabinet times count seconds in steps of two, so the even 30 survives unchanged.
    EXPECT_EQ(entries[0].modified, QDateTime(QDate(2024, 5, 17), QTime(13, 45, 30)));

    const QString out = dir.path() + "/out";
    QStringList written;
    QString error;
    ASSERT_EQ(Cabinet::extractAll(cab, out, &written, &error), 1) << error.toStdString();
    EXPECT_EQ(written.size(), 5);
    EXPECT_EQ(contents(out + "/kp"), "program");
    EXPECT_EQ(contents(out + "/interface/style/main.css"), "body{}");
    EXPECT_EQ(contents(out + QStringLiteral("/帮助/说明.html")), "<html/>");
    EXPECT_EQ(contents(out + QStringLiteral("/数据/升级.sql")), "select 1;");
    EXPECT_EQ(contents(out + "/dbUpd/big.bin"), big);
}

TEST(Cabinet, RefusesEntriesLeavingTheFolder)
{
    struct Case {
        const char *name;
        const char *relative; // "" when refused
    } cases[] = {
        {"..\\evil.txt", ""},  {"a\\..\\..\\evil.txt", ""}, {"\\etc\\evil", ""}, {"/etc/evil", ""},
        {"C:\\evil.txt", ""},  {"a\\.\\b.txt", "a/b.txt"},  {"a\\\\b.txt", "a/b.txt"}, {"..x\\y", "..x/y"},
    };
    // Empty and single-dot parts are dropped. Two dots count as a step up only when they are the
    // whole part, so ..x is an ordinary name.
    for (const Case &c : cases)
        EXPECT_EQ(Cabinet::safeRelativePath(c.name), QString::fromUtf8(c.relative)) << c.name;

    QTemporaryDir dir;
    const QString cab = writeCab(dir, "bad.cab", {{"good.txt", "g"}, {"..\\..\\evil.txt", "e"}});
    // Two levels deep on purpose: two steps up from a/out end in the temporary folder, just where
    // the last check looks for evil.txt.
    const QString out = dir.path() + "/a/out";
    QString error;
    EXPECT_EQ(Cabinet::extractAll(cab, out, nullptr, &error), 0);
    EXPECT_TRUE(error.contains("evil")) << error.toStdString();
    // The harmless entry comes first in the cabinet and still must not be written, so names have
    // to be checked before any file is created.
    EXPECT_FALSE(QFile::exists(out + "/good.txt"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/evil.txt"));
}

TEST(Cabinet, RefusesLinksLeadingOutside)
{
    QTemporaryDir dir, outside;
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    // The entry name help\x.html is harmless in itself; it is the link already in the target
    // folder that would carry the file outside.
    ASSERT_TRUE(QFile::link(outside.path(), out + "/help"));
    const QString cab = writeCab(dir, "link.cab", {{"help\\x.html", "x"}});
    EXPECT_EQ(Cabinet::extractAll(cab, out), 0);
    EXPECT_FALSE(QFile::exists(outside.path() + "/x.html"));
}

TEST(Cabinet, NotACabinet)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/junk.cab");
    f.open(QIODevice::WriteOnly);
    f.write("this is not a cabinet at all, just text");
    f.close();
    QList<CabEntry> entries;
    QString error;
    EXPECT_EQ(Cabinet::list(f.fileName(), entries, &error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Cabinet::list(dir.path() + "/missing.cab", entries), 0);
    EXPECT_EQ(Cabinet::extractAll(dir.path() + "/missing.cab", dir.path() + "/o"), 0);
}

TEST(Cabinet, SetTimesReadOnlyAndProgress)
{
    QTemporaryDir dir;
    using kp::test::CabSetLinks;
    // The last field holds DOS attributes: 0x01 for read-only together with 0x20 for archive.
    CabFile ro{"bin\\tool", "tool", false, 0x21};
    // Each link record gives the previous cabinet, the next one and the position in the set,
    // counted from 0.
    writeCab(dir, "set1.cab", {{"a.txt", "first"}, ro}, CabSetLinks{"", "set2.cab", 0});
    writeCab(dir, "set2.cab", {{"b\\c.txt", QByteArray(40000, 'c')}}, CabSetLinks{"set1.cab", "", 1});
    const QString out = dir.path() + "/out";
    QDir().mkpath(out + "/bin");
    {
        QFile old(out + "/bin/tool");   // an older read-only copy is replaced
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        old.setPermissions(QFileDevice::ReadOwner);
    }
    QList<QPair<int, quint64>> seen;
    QString error;
    // Only the first cabinet is named; the second is found through its link. The callback gets the
    // files done and the bytes so far: 5, then 5 + 4 = 9, then 9 + 40000 = 40009.
    ASSERT_EQ(Cabinet::extractAll(dir.path() + "/set1.cab", out, nullptr, &error,
                                  [&](int n, quint64 bytes) { seen.append({n, bytes}); }),
              1)
        << qPrintable(error);
    EXPECT_EQ(contents(out + "/a.txt"), "first");
    EXPECT_EQ(contents(out + "/bin/tool"), "tool");
    EXPECT_EQ(contents(out + "/b/c.txt"), QByteArray(40000, 'c'));
    EXPECT_EQ(seen, (QList<QPair<int, quint64>>{{1, 5}, {2, 9}, {3, 40009}}));
    EXPECT_EQ(QFileInfo(out + "/a.txt").lastModified(), QDateTime(QDate(2024, 5, 17), QTime(13, 45, 30)));
    // The read-only attribute applies to its own file; a.txt stays writable.
    EXPECT_FALSE(QFileInfo(out + "/bin/tool").permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteOther));
    EXPECT_TRUE(QFileInfo(out + "/a.txt").isWritable());

    // A missing next cabinet and a next name with a separator refuse the set.
    writeCab(dir, "lone.cab", {{"x.txt", "x"}}, CabSetLinks{"", "gone.cab", 0});
    EXPECT_EQ(Cabinet::extractAll(dir.path() + "/lone.cab", dir.path() + "/o2"), 0);
    writeCab(dir, "climb.cab", {{"x.txt", "x"}}, CabSetLinks{"", "..\\set2.cab", 0});
    QList<CabEntry> entries;
    EXPECT_EQ(Cabinet::list(dir.path() + "/climb.cab", entries, &error), 0);
    // x.txt lies in the cabinet that does exist, yet nothing is unpacked when the set is
    // incomplete.
    EXPECT_FALSE(QFile::exists(dir.path() + "/o2/x.txt"));
}
