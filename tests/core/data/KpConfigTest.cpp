#include "core/data/KpConfig.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray readConfigFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
void putWide(QByteArray &b, int offset, const QString &s)
{
    for (int i = 0; i < s.size(); ++i) {
        b[offset + 2 * i] = char(s.at(i).unicode() & 0xFF);
        b[offset + 2 * i + 1] = char(s.at(i).unicode() >> 8);
    }
}
} // namespace

TEST(KpConfig, ReadsMakeTheFileAndGiveDefaults)
{
    QTemporaryDir tmp;
    const QString file = QDir::toNativeSeparators(tmp.path()).replace('/', '\\') + "\\config\\sys\\inter\\interMain";
    const QString native = tmp.path() + "/config/sys/inter/interMain";
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(CKpConfig::GetConfigInt(file, "main", "winForMod", 7), 7);
    EXPECT_TRUE(QFileInfo(native).isFile());
    EXPECT_EQ(QFileInfo(native).size(), 0);
    EXPECT_EQ(CKpConfig::GetConfigBool(native, "main", "x", 5), 1);
    EXPECT_EQ(CKpConfig::GetConfigBool(native, "main", "x", 0), 0);
    QString s = "A";
    EXPECT_EQ(CKpConfig::GetConfigStr(native, "main", "missing", s, 256), 0);
    EXPECT_EQ(s, "A");
    char16_t buf[8] = {'z', 0};
    EXPECT_EQ(CKpConfig::GetConfigStr(native, "main", "missing", buf, 8), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(KpConfig, WritesAndReadsBack)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/config/sys/db/dbMain";
    EXPECT_EQ(CKpConfig::SetConfigInt(file, "main", "n", -42), 1);
    EXPECT_EQ(CKpConfig::GetConfigInt(file, "main", "N", 0), -42);
    EXPECT_EQ(CKpConfig::SetConfigBool(file, "main", "b1", 1), 1);
    EXPECT_EQ(CKpConfig::SetConfigBool(file, "main", "b2", 2), 1);
    EXPECT_EQ(CKpConfig::GetConfigBool(file, "main", "b1", 0), 1);
    EXPECT_EQ(CKpConfig::GetConfigBool(file, "main", "b2", 1), 0);
    EXPECT_TRUE(readConfigFile(file).contains("b2=0"));
    EXPECT_EQ(CKpConfig::SetConfigString(file, "main", "s", QStringLiteral("装饰 text")), 1);
    QString s;
    EXPECT_EQ(CKpConfig::GetConfigStr(file, "main", "s", s, 256), 1);
    EXPECT_EQ(s, QStringLiteral("装饰 text"));
    EXPECT_EQ(CKpConfig::GetConfigStr(file, "main", "s", s, 2), 1);
    EXPECT_EQ(s, QStringLiteral("装饰"));
    char16_t buf[4];
    EXPECT_EQ(CKpConfig::GetConfigStr(file, "main", "s", buf, 4), 1);
    EXPECT_EQ(QString::fromUtf16(buf), QStringLiteral("装饰 "));
}

TEST(KpConfig, UnreachableFilesGiveDefaultsAndFailedWrites)
{
    QTemporaryDir tmp;
    writeAll(tmp.path() + "/blocker", "x"); // a file where a folder should be
    const QString file = tmp.path() + "/blocker/sub/cfg";
    EXPECT_EQ(CKpConfig::GetConfigInt(file, "main", "k", 3), 3);
    EXPECT_EQ(CKpConfig::GetConfigBool(file, "main", "k", 5), 5);
    QString s = "A";
    EXPECT_EQ(CKpConfig::GetConfigStr(file, "main", "k", s, 10), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(CKpConfig::SetConfigString(file, "main", "k", "v"), 0);
    EXPECT_EQ(CKpConfig::SetConfigInt(file, "main", "k", 1), 0);
}

TEST(KpConfig, FolderHelpers)
{
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(CKpConfig::EnsureDirPath(tmp.path() + "/a/b", 0), 0);
    EXPECT_EQ(CKpConfig::EnsureDirPath(tmp.path() + "\\a\\b", 1), 1);
    EXPECT_TRUE(QFileInfo(tmp.path() + "/a/b").isDir());
    EXPECT_EQ(CKpConfig::EnsureFile(tmp.path() + "/a/b/f.ini", 0), 0);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/a/b/f.ini"));
    EXPECT_EQ(CKpConfig::EnsureFile(tmp.path() + "/a/b/f.ini", 1), 1);
    EXPECT_EQ(CKpConfig::EnsureFile(tmp.path() + "/a/b/f.ini", 0), 1);
    EXPECT_EQ(CKpConfig::EnsureFile("Q:\\nowhere\\f.ini", 1), 0); // a drive
    EXPECT_EQ(CKpConfig::EnsureFile(tmp.path() + "/a/b", 1), 0);   // a folder is no file
    EXPECT_EQ(QDir::currentPath(), cwd);

    const QString temp = tmp.path() + "/temp";
    writeAll(temp + "/x.txt", "1");
    writeAll(temp + "/.hidden", "1");
    writeAll(temp + "/keep/inner.txt", "1");
    CKpConfig::EmptyFolder(temp);
    EXPECT_EQ(QDir(temp).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFile::exists(temp + "/keep/inner.txt"));
    CKpConfig::EmptyFolder(tmp.path() + "/new/folder");
    EXPECT_TRUE(QFileInfo(tmp.path() + "/new/folder").isDir());
    writeAll(tmp.path() + "/blocker", "x");
    CKpConfig::EmptyFolder(tmp.path() + "/blocker/sub"); // cannot be made: nothing deleted
    EXPECT_TRUE(QFile::exists(tmp.path() + "/blocker"));
}

TEST(KpConfig, ConnCfgRecord)
{
    _stConnCfg c;
    c.version = _stConnCfg::kVersion;
    c.field[1] = "10.0.0.5";
    c.field[2] = QStringLiteral("管理员");
    c.field[4] = "9000";
    c.field[0] = QString(80, 'x'); // longer than the slot: cut to 63 units and a terminator
    const QByteArray b = c.encode();
    ASSERT_EQ(b.size(), 644);
    EXPECT_EQ(b.left(4), QByteArray("\x00\x00\x00\x02", 4));
    EXPECT_EQ(b.mid(132, 4), QByteArray("1\x00" "0\x00", 4));
    EXPECT_EQ(b.mid(4 + 126, 2), QByteArray(2, '\0'));
    const _stConnCfg d = _stConnCfg::decode(b);
    EXPECT_EQ(d.version, 0x02000000);
    EXPECT_EQ(d.field[0], QString(63, 'x'));
    EXPECT_EQ(d.field[1], "10.0.0.5");
    EXPECT_EQ(d.field[2], QStringLiteral("管理员"));
    EXPECT_EQ(d.field[4], "9000");
}

TEST(KpConfig, TransCfgCurrentAndOlderForms)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/config/sys/inter/lsCnfg";
    QByteArray buf;
    EXPECT_EQ(CKpConfig::TransCfg(buf, tmp.path(), 1), 0); // missing

    // older 320-byte form: converted in place, the password not kept on disk
    QByteArray old(320, '\0');
    putWide(old, 0, "ignored");
    putWide(old, 64, "login.example");
    putWide(old, 128, "zhang");
    putWide(old, 192, "secret");
    putWide(old, 256, "8080");
    writeAll(path, old);
    ASSERT_EQ(CKpConfig::TransCfg(buf, tmp.path(), 1), 1);
    _stConnCfg c = _stConnCfg::decode(buf);
    EXPECT_EQ(c.version, 0x02000000);
    EXPECT_EQ(c.field[0], "");
    EXPECT_EQ(c.field[1], "login.example");
    EXPECT_EQ(c.field[2], "zhang");
    EXPECT_EQ(c.field[3], "secret");
    EXPECT_EQ(c.field[4], "8080");
    const QByteArray disk = readConfigFile(path);
    ASSERT_EQ(disk.size(), 644);
    const _stConnCfg onDisk = _stConnCfg::decode(disk);
    EXPECT_EQ(onDisk.field[1], "login.example");
    EXPECT_EQ(onDisk.field[3], "");
    EXPECT_FALSE(disk.contains(QByteArray("s\0e\0c", 5)));

    // a 700-byte file: its first 644 bytes, a stored password still read
    _stConnCfg big;
    big.version = 7;
    big.field[1] = "host";
    big.field[3] = "pw";
    writeAll(path, big.encode() + QByteArray(56, 'z'));
    _stConnCfg r;
    ASSERT_EQ(CKpConfig::TransCfg(r, tmp.path(), 1), 1);
    EXPECT_EQ(r.version, 7);
    EXPECT_EQ(r.field[1], "host");
    EXPECT_EQ(r.field[3], "pw");
    EXPECT_EQ(readConfigFile(path).size(), 700);

    writeAll(path, QByteArray(100, 'a')); // too short for either form
    EXPECT_EQ(CKpConfig::TransCfg(buf, tmp.path(), 1), 0);
    writeAll(tmp.path() + "/config/sys/db/kp_dbcfg", big.encode());
    EXPECT_EQ(CKpConfig::TransCfg(r, tmp.path(), 0), 1);
}
