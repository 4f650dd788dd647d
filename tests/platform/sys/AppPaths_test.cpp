/*
 * Checks how paths are built and where small settings are stored. AppPaths holds one application
 * folder for the whole process; relative paths written with backslashes are resolved against it,
 * and safeJoin cuts a foreign name down to its last part. RegistryStore keeps values under
 * registry-like key paths in an ini file whose location can be changed. Both keep state between
 * tests, so each test that changes it sets it back.
 */
#include "platform/sys/AppPaths.h"
#include "platform/sys/RegistryStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kp::sys;

TEST(AppPaths, FolderIsRememberedOnce)
{
    const QString first = AppPaths::initAppFolder();
    EXPECT_FALSE(first.isEmpty());
    QTemporaryDir d;
    const QString cwd = QDir::currentPath();
    // With another current folder, a second init that worked the folder out again could give a
    // different answer; it must return the first.
    QDir::setCurrent(d.path());
    EXPECT_EQ(AppPaths::initAppFolder(), first);
    EXPECT_EQ(AppPaths::appFolder(), first);
    QDir::setCurrent(cwd);

    // The trailing slash is dropped, so joined paths get a single one.
    AppPaths::setAppFolder(d.path() + "/");
    EXPECT_EQ(AppPaths::appFolder(), d.path());
    EXPECT_EQ(AppPaths::tempFolder(), d.path() + "/temp");
    EXPECT_EQ(AppPaths::appPath("data\\kp.db"), d.path() + "/data/kp.db");
    EXPECT_EQ(AppPaths::absolutePath("/abs\\x"), "/abs/x");
    EXPECT_FALSE(AppPaths::systemTempFolder().isEmpty());
    AppPaths::setAppFolder(first);
}

TEST(AppPaths, Conversions)
{
    struct Case {
        const char *in, *native;
    } cases[] = {
        {"config\\sys\\inter\\interMain", "config/sys/inter/interMain"},
        {"\\opt\\kp\\\\data\\", "/opt/kp/data/"},
        {"/already/native", "/already/native"},
        {"mixed\\a/b", "mixed/a/b"},
        {"", ""},
    };
    // Doubled separators shrink to one, while a trailing one stays.
    for (const Case &c : cases)
        EXPECT_EQ(AppPaths::nativePath(c.in), c.native) << c.in;
    EXPECT_EQ(AppPaths::systemPath("/opt/kp/x.ini"), "\\opt\\kp\\x.ini");
}

TEST(AppPaths, SafeJoinKeepsNamesInsideTheFolder)
{
    struct Case {
        const char *name, *joined;
    } cases[] = {
        {"report.xls", "/base/report.xls"},
        {"..\\..\\etc\\passwd", "/base/passwd"},
        {"../../etc/passwd", "/base/passwd"},
        {"/etc/passwd", "/base/passwd"},
        {"C:\\temp\\a.txt", "/base/a.txt"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
        {"名单.txt", "/base/名单.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppPaths::safeJoin("/base/", QString::fromUtf8(c.name)), QString::fromUtf8(c.joined)) << c.name;
}

TEST(RegistryStore, ValueUnderItsOldKeyPath)
{
    QTemporaryDir d;
    RegistryStore::setFilePath(QString());
    // test_main points the user configuration at a temporary folder
    EXPECT_TRUE(RegistryStore::filePath().endsWith("/lumarin/registry.ini"));
    // Guards the real user settings: the default file must not lie in the home configuration.
    EXPECT_FALSE(RegistryStore::filePath().startsWith(QDir::homePath() + "/.config"));
    RegistryStore::setFilePath(d.path() + "/cfg/registry.ini");
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\fen-loft\\装修");
    QString out = "keep";
    // A missing value returns 0 and leaves out as it was.
    EXPECT_EQ(RegistryStore::readString(key, "lastBakFileName", out), 0);
    EXPECT_EQ(out, "keep");
    ASSERT_EQ(RegistryStore::writeString(key, "lastBakFileName", "/backup/a.flBak"), 1);
    // Key path and value name are both matched without regard to case.
    EXPECT_EQ(RegistryStore::readString(key.toLower(), "LASTBAKFILENAME", out), 1);
    EXPECT_EQ(out, "/backup/a.flBak");
    ASSERT_EQ(RegistryStore::writeString(key, "lastBakFileName", ""), 1);
    EXPECT_EQ(RegistryStore::readString(key, "lastBakFileName", out), 1);
    EXPECT_EQ(out, "");
    ASSERT_EQ(RegistryStore::deleteValue(key, "lastBakFileName"), 1);
    EXPECT_EQ(RegistryStore::readString(key, "lastBakFileName", out), 0);
    RegistryStore::setFilePath(QString());
}
