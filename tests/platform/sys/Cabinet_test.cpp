#include "platform/sys/Cabinet.h"
#include "platform/sys/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace kp::sys;

namespace {

struct CabFile {
    QByteArray name; // as stored
    QByteArray data;
    bool utf8 = false;
};

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// An uncompressed single-folder cabinet, coded field by field.
QByteArray makeCab(const QList<CabFile> &files)
{
    QByteArray all;
    for (const CabFile &f : files)
        all += f.data;
    QByteArray cffiles;
    quint32 offset = 0;
    for (const CabFile &f : files) {
        put32(cffiles, quint32(f.data.size()));
        put32(cffiles, offset);
        put16(cffiles, 0); // folder 0
        put16(cffiles, quint16(((2024 - 1980) << 9) | (5 << 5) | 17)); // 2024-05-17
        put16(cffiles, quint16((13 << 11) | (45 << 5) | (30 / 2)));     // 13:45:30
        put16(cffiles, quint16(0x20 | (f.utf8 ? 0x80 : 0)));
        cffiles += f.name;
        cffiles += '\0';
        offset += quint32(f.data.size());
    }
    QByteArray blocks;
    int nblocks = 0;
    for (qsizetype at = 0; at < all.size() || nblocks == 0; at += 32768, ++nblocks) {
        QByteArray chunk = all.mid(at, 32768);
        put32(blocks, 0); // no checksum
        put16(blocks, quint16(chunk.size()));
        put16(blocks, quint16(chunk.size()));
        blocks += chunk;
    }
    const quint32 headerSize = 36, folderSize = 8;
    const quint32 dataStart = headerSize + folderSize + quint32(cffiles.size());
    QByteArray cab("MSCF");
    put32(cab, 0);
    put32(cab, dataStart + quint32(blocks.size()));
    put32(cab, 0);
    put32(cab, headerSize + folderSize);
    put32(cab, 0);
    cab += char(3);
    cab += char(1);
    put16(cab, 1);
    put16(cab, quint16(files.size()));
    put16(cab, 0);
    put16(cab, 0x1234);
    put16(cab, 0);
    put32(cab, dataStart);
    put16(cab, quint16(nblocks));
    put16(cab, 0); // stored
    return cab + cffiles + blocks;
}

QString writeCab(const QTemporaryDir &dir, const QString &name, const QList<CabFile> &files)
{
    const QString p = dir.path() + QLatin1Char('/') + name;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(makeCab(files));
    return p;
}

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
    const QString cab = writeCab(dir, "upd.cab",
                                 {{"kp", "program"},
                                  {"interface\\style\\main.css", "body{}"},
                                  {toGbk(QStringLiteral("帮助\\说明.html")), "<html/>"},
                                  {QStringLiteral("数据\\升级.sql").toUtf8(), "select 1;", true},
                                  {"dbUpd\\big.bin", big}});
    QList<CabEntry> entries;
    ASSERT_EQ(Cabinet::list(cab, entries), 1);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[1].name, "interface\\style\\main.css");
    EXPECT_EQ(entries[1].relativePath, "interface/style/main.css");
    EXPECT_EQ(entries[2].name, QStringLiteral("帮助\\说明.html"));
    EXPECT_EQ(entries[3].name, QStringLiteral("数据\\升级.sql"));
    EXPECT_EQ(entries[4].size, 70000u);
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
    for (const Case &c : cases)
        EXPECT_EQ(Cabinet::safeRelativePath(c.name), QString::fromUtf8(c.relative)) << c.name;

    QTemporaryDir dir;
    const QString cab = writeCab(dir, "bad.cab", {{"good.txt", "g"}, {"..\\..\\evil.txt", "e"}});
    const QString out = dir.path() + "/a/out";
    QString error;
    EXPECT_EQ(Cabinet::extractAll(cab, out, nullptr, &error), 0);
    EXPECT_TRUE(error.contains("evil")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/good.txt"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/evil.txt"));
}

TEST(Cabinet, RefusesLinksLeadingOutside)
{
    QTemporaryDir dir, outside;
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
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
