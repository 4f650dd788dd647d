// Data backup: the default names, the deletion of old backups, the settings and their checks, the daily
// schedule and the exit backup in a main frame on an SQLite copy of the template; the backup itself on
// SQLite and PostgreSQL.
#include "core/data/KpClock.h"
#include "core/maint/DataBackup.h"
#include "platform/sys/Gbk.h"
#include "platform/sys/RegistryStore.h"
#include "platform/win/FrameMessage.h"
#include "tests/common/EventPump.h"
#include "tests/common/PgServer.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/shell/frame_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace kpft;
using kp::test::MessageBoxScript;

namespace {

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Makes missing folders too. The file holds a single byte, so it can stand for an old backup only
// by its name and cannot be opened as a database. A failed assertion leaves only this helper, and
// the calling test goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write("x");
}

// What the backup tests share: a temporary home, registry file and clock.
struct BackupEnv
{
    QTemporaryDir home;
    // Initialised before the constructor body runs, so it still sees the HOME that the body then
    // replaces.
    QByteArray savedHome = qgetenv("HOME");
    BackupEnv()
    {
        // Default backup names start from the home folder and the last backup is remembered in the
        // registry store, so both are moved into the temporary folder.
        qputenv("HOME", home.path().toUtf8());
        kp::sys::RegistryStore::setFilePath(home.filePath(QStringLiteral("registry.ini")));
    }
    // The body runs before the member home deletes its folder, so neither HOME nor the registry
    // store points into it any more when it goes.
    ~BackupEnv()
    {
        qputenv("HOME", savedHome);
        kp::sys::RegistryStore::setFilePath(QString());
        kp::SetClock(QDateTime());
    }
    // Replaces the whole file, so a key that an earlier call wrote and this text omits is gone and
    // falls back to its default.
    static void settings(const QString &text)
    {
        const QString f = kp::sys::AppPaths::nativePath(KpBackupSettings::FilePath());
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(("[main]\n" + text).toUtf8());
    }
    // Reads through the program's own configuration code. A key that was not saved comes back
    // empty, which the refusal test takes as its sign that nothing was written.
    static QString setting(const char *key)
    {
        QString v;
        CKpConfig::GetConfigStr(KpBackupSettings::FilePath(), QStringLiteral("main"), QString::fromLatin1(key), v, 64);
        return v;
    }
    // An empty result means that no backup is remembered, since the return code is not looked at.
    static QString lastBak()
    {
        QString v;
        ReadLastBakFileName(v);
        return v;
    }
};

// A main frame of the small catalogue over a copy of the template as the file database.
class BackupFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it supplies the folder, the frame and the application
        // object used below.
        FrameTest::SetUp();
        env = std::make_unique<BackupEnv>();
        g_strAppPath = dir.path();
        // The title becomes part of the default folder and file names, and the system name part of
        // the registry key that remembers the last backup.
        product.title = QStringLiteral("装修");
        product.systemName = QStringLiteral("decoration");
        app->SetProductAttr(&product);
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        TestDb *none = nullptr;
        // The call returns the reason for a failure as text, so an empty string means success.
        const QString failed = TestDb::PrepareTemplateDb(false, QString(), {}, none);
        ASSERT_TRUE(failed.isEmpty()) << qPrintable(failed);
        ASSERT_TRUE(g_pDataAgent->Connect());
        // Without this right the schedule sets no timer, as the end of the schedule test shows by
        // withdrawing it.
        grant(DO_BACKUP, KP_RIGHT_ADD);
        login();
    }
    void TearDown() override
    {
        // The job is joined first, because a backup still running would need the database and the
        // folders that the next steps take away.
        KP_AutoBackupJob().Join();
        g_pDataAgent->CloseConn();
        grant(DO_BACKUP, 0);
        env.reset();
        FrameTest::TearDown();
    }
    QString dbFile() const { return kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()); }
    // Joins all files of the log folder, so a test need not know the name of the current log.
    // Files that cannot be opened are left out.
    QString runLog() const
    {
        QString all;
        for (const QFileInfo &f : QDir(dir.filePath(QStringLiteral("log"))).entryInfoList(QDir::Files))
        {
            QFile in(f.filePath());
            if (in.open(QIODevice::ReadOnly))
                all += kp::sys::fromGbk(in.readAll());   // the run log is written in GBK
        }
        return all;
    }
    // Opens the file on a connection of its own, apart from the program's, which also proves that
    // a backup is a readable database. A failure or an empty result gives -1, so it differs from a
    // count of 0.
    int rowsIn(const QString &file, const QString &sql)
    {
        DbConnectParams p;
        p.path = file;
        DbError err;
        auto c = DbConnection::open(p, &err);
        EXPECT_TRUE(c) << qPrintable(err.message);
        DbRows r;
        if (!c || !c->query(sql, &r, &err, {}, true) || r.isEOF())
            return -1;
        return r.value(0).toInt();
    }
    std::unique_ptr<BackupEnv> env;
};

TEST_F(BackupFrameTest, DefaultNamesKeepTheFolderAndPrefixOfTheLastBackup)
{
    // The clock stands still, so the stamp in the expected names can be written out in full.
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(17, 50, 0)));
    const QString stamp = QStringLiteral("2010-06-01_17-50-00");
    // nothing remembered: the home folder, the folder made and no file left
    QString name = QStringLiteral("typed.flBak");
    // The name handed in beforehand must be replaced, not used as the start of the new one.
    ASSERT_EQ(GetDefaultBackupFileName(name), 1);
    const QString folder = env->home.path() + QStringLiteral("/装修数据备份");
    EXPECT_EQ(name, folder + QStringLiteral("/装修数据备份_") + stamp + QStringLiteral(".flBak"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFile::exists(name));

    // The folder is kept in all three cases. "abc-2010" keeps "abc-" and "x_2010-05-01_10-00-00"
    // keeps "x_", each followed by the new stamp. "my backup" has no such separator and falls back
    // to the product's own prefix.
    const struct { const char *last; QString next; } cases[] = {
        {"/e/bak/abc-2010.flBak", QStringLiteral("/e/bak/abc-") + stamp + QStringLiteral(".flBak")},
        {"/e/bak/x_2010-05-01_10-00-00.flBak", QStringLiteral("/e/bak/x_") + stamp + QStringLiteral(".flBak")},
        {"/e/bak/my backup.flBak", QStringLiteral("/e/bak/装修数据备份_") + stamp + QStringLiteral(".flBak")},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(WriteLastBakFileName(QString::fromUtf8(c.last)), 1);
        ASSERT_EQ(GetDefaultBackupFileName(name), 1) << c.last;
        EXPECT_EQ(name, c.next) << c.last;
    }

    // a home that takes no file: the application's data folder
    ASSERT_TRUE(kp::sys::RegistryStore::deleteValue(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\fen-loft\\decoration"),
                                                    QStringLiteral("lastBakFileName")));
    // No folder can be made below a file. The remembered name had to be deleted first, or its
    // folder would be used before the home folder is tried.
    qputenv("HOME", dbFile().toUtf8());   // a file, no folder
    ASSERT_EQ(GetDefaultBackupFileName(name), 1);
    EXPECT_EQ(name, dir.path() + QStringLiteral("/data/装修数据备份/装修数据备份_") + stamp + QStringLiteral(".flBak"));
}

TEST_F(BackupFrameTest, OldBackupsOfTheSameSeriesGoAfterTheSetDays)
{
    kp::SetClock(QDateTime(QDate(2010, 6, 6), QTime(9, 0, 0)));
    const QString bak = dir.filePath(QStringLiteral("bak"));
    // At 9:00 on 6 June three days reach back to 3 June. Only the first x_ file is older and of
    // the same series: one file is from 5 June, one has the prefix y_, one ends in .txt and the
    // last is the backup just made. All are written now by the real clock, so it is the stamp in
    // the name that makes a file old.
    const QStringList names = {"x_2010-06-01_10-00-00.flBak", "x_2010-06-05_10-00-00.flBak", "y_2010-06-01_10-00-00.flBak",
                               "x_2010-06-01_10-00-00.txt", "x_2010-06-06_09-00-00.flBak"};
    for (const QString &n : names)
        touch(bak + u'/' + n);
    // Sorted by name, so the expected list below has to be in that order too.
    auto left = [&] { return QDir(bak).entryList(QDir::Files, QDir::Name); };

    BackupEnv::settings(QStringLiteral("autoDelBakFile=0\ndelBakDayCount=3\n"));
    DeleteOldBackups(bak + QStringLiteral("/x_2010-06-06_09-00-00.flBak"));
    EXPECT_EQ(left().size(), 5) << "switched off";

    // The same call with only the switch changed, so the missing file is due to the switch.
    BackupEnv::settings(QStringLiteral("autoDelBakFile=1\ndelBakDayCount=3\n"));
    DeleteOldBackups(bak + QStringLiteral("/x_2010-06-06_09-00-00.flBak"));
    EXPECT_EQ(left(), (QStringList{"x_2010-06-01_10-00-00.txt", "x_2010-06-05_10-00-00.flBak", "x_2010-06-06_09-00-00.flBak",
                                   "y_2010-06-01_10-00-00.flBak"}));
}

TEST_F(BackupFrameTest, SettingsHaveTheRunModesDefaultsAndAreNormalisedOnReading)
{
    // No settings file exists yet, so these are pure defaults. Run mode 1 differs in two of them:
    // the backup on exit and the daily schedule are on.
    KpBackupSettings s = KpBackupSettings::Read();
    EXPECT_EQ((QList<int>{s.autoBakWhenExit, s.confirmWhenExit, s.autoDelBakFile, s.timeType}), (QList<int>{0, 1, 0, 0}));
    EXPECT_EQ(s.delBakDayCount, QStringLiteral("10"));
    EXPECT_EQ(s.bakTime, QStringLiteral("17:50"));
    g_nRunMode = 1;
    s = KpBackupSettings::Read();
    EXPECT_EQ((QList<int>{s.autoBakWhenExit, s.confirmWhenExit, s.autoDelBakFile, s.timeType}), (QList<int>{1, 1, 0, 1}));
    // Put back before the cases, which expect the defaults of mode 0.
    g_nRunMode = 0;

    // A single-digit time is padded, so 8:5 becomes 08:05. A day count of 0 or "abc" becomes the
    // default 10, and 1234 is cut to 123. Full-width punctuation is accepted, with one time left
    // of the two given, while an impossible time such as 25:00 becomes empty.
    const struct { const char *days, *time, *wantDays, *wantTime; } cases[] = {
        {"7", "8:5", "7", "08:05"},   {"0", "17：20，11:50", "10", "11:50"}, {"abc", "25:00", "10", ""},
        {"1234", "noon", "123", ""},
    };
    for (const auto &c : cases) {
        BackupEnv::settings(QStringLiteral("delBakDayCount=%1\nbakTime=%2\n").arg(QString::fromUtf8(c.days), QString::fromUtf8(c.time)));
        s = KpBackupSettings::Read();
        EXPECT_EQ(s.delBakDayCount, QString::fromUtf8(c.wantDays)) << c.days;
        EXPECT_EQ(s.bakTime, QString::fromUtf8(c.wantTime)) << c.time;
    }
}

TEST_F(BackupFrameTest, SavingTheSettingsChecksThemAndSavesNothingOnBadInput)
{
    // No settings file exists here, so the dialog opens with the defaults and both the delete box
    // and the daily box are off.
    CDlgDataBackup dlg(frame);
    auto *days = static_cast<QComboBox *>(dlg.Ctrl(CDlgDataBackup::IDC_DAYS));
    auto *time = static_cast<QComboBox *>(dlg.Ctrl(CDlgDataBackup::IDC_TIME));
    auto *timeType = static_cast<QCheckBox *>(dlg.Ctrl(CDlgDataBackup::IDC_TIMETYPE));
    EXPECT_EQ(days->count(), 8);
    EXPECT_EQ(time->itemText(0), QStringLiteral("11:50"));
    EXPECT_FALSE(days->isEnabled()) << "follows the box 1215";
    // click() acts like the user and emits clicked, which setChecked() would not do.
    timeType->click();
    EXPECT_TRUE(time->isEnabled());
    auto *autoExit = static_cast<QCheckBox *>(dlg.Ctrl(CDlgDataBackup::IDC_AUTOEXIT));
    autoExit->click();
    EXPECT_FALSE(dlg.Ctrl(CDlgDataBackup::IDC_CONFIRMEXIT)->isEnabled());
    // The second click turns the exit backup off again, so the rest of the test starts from the
    // former state.
    autoExit->click();

    // The first three rows have a good day count and a bad time, the last three the reverse, so
    // each message has one cause. The day count is checked even though its field is disabled at
    // this point.
    const struct { const char *days, *time, *message; } refused[] = {
        {"5", "", "自动备份的时间设置不正确\n\n正确格式为HH:MM"}, {"5", "25:00", "自动备份的时间设置不正确\n\n正确格式为HH:MM"},
        {"5", "11:50,17:50", "不能设置多个备份时间"},       {"0", "17:50", "天数必须是整数且大于0"},
        {"-3", "17:50", "天数必须是整数且大于0"},           {"ab", "17:50", "天数必须是整数且大于0"},
    };
    for (const auto &c : refused) {
        days->setEditText(QString::fromUtf8(c.days));
        time->setEditText(QString::fromUtf8(c.time));
        // A new script in each round, so last() cannot return the message of the round before.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnSaveCfg();
        EXPECT_EQ(boxes.last().text, QString::fromUtf8(c.message)) << c.days << " " << c.time;
        EXPECT_TRUE(BackupEnv::setting("bakTime").isEmpty()) << "nothing saved";
    }

    // a good one: the time normalised, the day count kept, and the schedule set for today's time
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(7, 0, 0)));
    days->setEditText(QStringLiteral("4"));
    time->setEditText(QStringLiteral("8:5"));
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnSaveCfg();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(BackupEnv::setting("bakTime"), QStringLiteral("08:05"));
    EXPECT_EQ(BackupEnv::setting("delBakDayCount"), QStringLiteral("4"));
    EXPECT_EQ(BackupEnv::setting("timeType"), QStringLiteral("1"));
    EXPECT_EQ(time->currentText(), QStringLiteral("08:05"));
    // From 7:00 to 8:05 is 65 minutes, given in milliseconds. Saving alone has set the timer,
    // without a new login.
    EXPECT_EQ(kp::win::WindowTimerInterval(frame, KP_TIMER_BACKUP), 65 * 60 * 1000);
}

TEST_F(BackupFrameTest, TheDailyScheduleBacksUpAfterItsTimeAndSetsTheTimerBefore)
{
    BackupEnv::settings(QStringLiteral("timeType=1\nbakTime=17:50\n"));
    // 30 s before: the timer, no backup
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(17, 49, 30)));
    // The tests pass 1 for the call at login and 0 for the call when the timer fires.
    ScheduleAutoBackup(1);
    EXPECT_EQ(kp::win::WindowTimerInterval(frame, KP_TIMER_BACKUP), 30000);
    EXPECT_TRUE(BackupEnv::lastBak().isEmpty());

    // timer 3 fires: stopped, and the backup made with its default name
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(17, 50, 0)));
    // The call is made directly instead of waiting for the timer. The clock stands exactly on the
    // set time, which already counts as due.
    ScheduleAutoBackup(0);
    EXPECT_FALSE(kp::win::HasWindowTimer(frame, KP_TIMER_BACKUP));
    const QString made = env->home.path() + QStringLiteral("/装修数据备份/装修数据备份_2010-06-01_17-50-00.flBak");
    EXPECT_EQ(BackupEnv::lastBak(), made);
    // The count is read straight after the call, so for the file database the copy must be
    // complete when the schedule returns.
    EXPECT_EQ(rowsIn(made, QStringLiteral("select count(*) from kpUser")), 1);

    // a login after the time backs up at once, in the series of the last one
    kp::SetClock(QDateTime(QDate(2010, 6, 2), QTime(18, 10, 0)));
    // 18:10 is past 17:50, so no timer is left to wait for and the new file takes its place as the
    // last backup.
    ScheduleAutoBackup(1);
    EXPECT_FALSE(kp::win::HasWindowTimer(frame, KP_TIMER_BACKUP));
    EXPECT_EQ(BackupEnv::lastBak(), env->home.path() + QStringLiteral("/装修数据备份/装修数据备份_2010-06-02_18-10-00.flBak"));

    // no time, or the backup right withdrawn: nothing
    for (const char *text : {"timeType=1\nbakTime=25:00\n", "timeType=1\nbakTime=later\n", "timeType=0\nbakTime=19:00\n"}) {
        BackupEnv::settings(QString::fromUtf8(text));
        // At 8:00 a valid 19:00 would still lie ahead and set a timer. Its absence therefore comes
        // from the settings: two times that cannot be read and one schedule that is off.
        kp::SetClock(QDateTime(QDate(2010, 6, 3), QTime(8, 0, 0)));
        ScheduleAutoBackup(1);
        EXPECT_FALSE(kp::win::HasWindowTimer(frame, KP_TIMER_BACKUP)) << text;
    }
    BackupEnv::settings(QStringLiteral("timeType=1\nbakTime=19:00\n"));
    // The settings are good this time, so only the missing right can keep the timer away.
    grant(DO_BACKUP, 0);
    ScheduleAutoBackup(1);
    EXPECT_FALSE(kp::win::HasWindowTimer(frame, KP_TIMER_BACKUP));
}

TEST_F(BackupFrameTest, TheManualBackupCopiesTheDatabaseAndRefusesBadTargets)
{
    kp::SetClock(QDateTime(QDate(2010, 6, 6), QTime(9, 0, 0)));
    BackupEnv::settings(QStringLiteral("autoDelBakFile=1\ndelBakDayCount=3\n"));
    // A row of its own lets the test tell later whether the copy holds the current data and
    // whether the live file was harmed.
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into customer (custId, custName) values ('C1', '张三')")));
    CDlgDataBackup dlg(frame);
    auto *file = static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataBackup::IDC_FILE));
    EXPECT_TRUE(file->text().endsWith(QStringLiteral("装修数据备份_2010-06-06_09-00-00.flBak"))) << qPrintable(file->text());

    const QString bak = dir.filePath(QStringLiteral("bak"));
    // Five days old and of the series used further down. The refused attempts must leave it alone,
    // and only the successful backup may delete it.
    touch(bak + QStringLiteral("/k_2010-06-01_10-00-00.flBak"));
    // The four targets are no name at all, a folder without a file name, the live database itself,
    // and a path below a file, where no folder can be created.
    const struct { QString target; const char *message; } refused[] = {
        {QString(), "指定的备份文件无效！"},
        {bak + u'/', "指定的备份文件无效！"},
        {dbFile(), "备份文件不能与当前数据文件相同！"},
        {dbFile() + QStringLiteral("/sub/a.flBak"), "无法在指定的位置创建备份文件，备份失败！"},
    };
    for (const auto &c : refused) {
        file->setText(c.target);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnBackup();
        // The whole list is compared, so a second message box would fail the test as well.
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)}) << qPrintable(c.target);
        EXPECT_TRUE(BackupEnv::lastBak().isEmpty());
    }
    EXPECT_EQ(rowsIn(dbFile(), QStringLiteral("select count(*) from customer")), 1) << "the live file is untouched";

    // the telephone box is closed around the compaction and opened again
    QStringList phone;
    KP_Services().closePhoneBox = [&] { phone << QStringLiteral("close"); };
    KP_Services().openPhoneBox = [&] { phone << QStringLiteral("open"); };
    const QString target = bak + QStringLiteral("/k_2010-06-06_09-00-00.flBak");
    file->setText(target);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnBackup();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("备份成功！")});
    // Comparing the full list checks the order and that each call came just once.
    EXPECT_EQ(phone, (QStringList{"close", "open"}));
    EXPECT_EQ(rowsIn(target, QStringLiteral("select count(*) from customer where custName='张三'")), 1);
    EXPECT_EQ(BackupEnv::lastBak(), target);
    EXPECT_FALSE(QFile::exists(bak + QStringLiteral("/k_2010-06-01_10-00-00.flBak"))) << "older than 3 days";
    // A leftover .part file would mean that an unfinished copy stayed beside the backup.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    // the program goes on with the compacted database
    EXPECT_TRUE(g_pDataAgent->Execute(QStringLiteral("delete from customer")));
}

TEST_F(BackupFrameTest, AnExitBackupRecordsOnlyASuccess)
{
    kp::SetClock(QDateTime(QDate(2010, 6, 6), QTime(9, 0, 0)));
    BackupEnv::settings(QStringLiteral("autoBakWhenExit=1\nautoDelBakFile=1\ndelBakDayCount=3\n"));
    const QString bak = dir.filePath(QStringLiteral("bak"));
    const QString old = bak + QStringLiteral("/z_2010-06-01_10-00-00.flBak");
    // This file is both the remembered backup, which sets the folder and the prefix z_, and old
    // enough to be deleted. That it survives the failure shows that old backups go only after a
    // success.
    touch(old);
    ASSERT_EQ(WriteLastBakFileName(old), 1);
    // the database cannot be read: the last backup and the old ones stay
    g_pDataAgent->CloseConn();
    // The connection is closed first, so that the file is no longer in use when it is moved aside.
    ASSERT_TRUE(QFile::rename(dbFile(), dbFile() + QStringLiteral(".aside")));
    {
        MessageBoxScript boxes;   // the data layer reports the missing file
        // Answers however many boxes appear, since their number does not matter here.
        boxes.answerRest(IDOK);
        BackupOnExit();
    }
    ASSERT_TRUE(QFile::rename(dbFile() + QStringLiteral(".aside"), dbFile()));
    EXPECT_EQ(BackupEnv::lastBak(), old);
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_EQ(QDir(bak).entryList(QDir::Files), QStringList{QStringLiteral("z_2010-06-01_10-00-00.flBak")});
    EXPECT_TRUE(runLog().contains(QStringLiteral("自动备份失败，原因如下："))) << qPrintable(runLog());

    // The file is back, but the test does not connect again: the exit backup has to manage from a
    // closed connection. It now records the new z_ file and deletes the old one.
    BackupOnExit();
    EXPECT_EQ(BackupEnv::lastBak(), bak + QStringLiteral("/z_2010-06-06_09-00-00.flBak"));
    EXPECT_FALSE(QFile::exists(old));
}

// The backup of each engine through the dialog and the exit backup.
class BackupDbTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("kp_backup"), {QStringLiteral("delete from customer")});
        // The base set-up may skip an engine or fail, and the lines below need its database.
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<BackupEnv>();
        _stProduct p;
        p.title = QStringLiteral("装修");
        p.systemName = QStringLiteral("decoration");
        KP_SetProduct(p);
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);   // no catalogue: the backup right is not controlled
        kp::SetClock(QDateTime(QDate(2010, 6, 6), QTime(9, 0, 0)));
        // Exactly one customer with a known name, so that customersIn() has a single answer to
        // expect.
        run(QStringLiteral("delete from customer; insert into customer (custId, custName) values ('C1', '李四')"));
    }
    void TearDown() override
    {
        // The job is joined before env deletes the home folder that the backups are written to.
        // After a skipped set-up env is null and reset() does nothing.
        KP_AutoBackupJob().Join();
        env.reset();
        KP_SetProduct(_stProduct());
        TemplateAgentTest::TearDown();
    }
    // The customers a backup file holds: opened as a database, or listed by pg_restore.
    QString customersIn(const QString &file)
    {
        // An SQLite backup is itself a database, so the name is really read from it.
        if (!pg()) {
            DbConnectParams p;
            p.path = file;
            DbError err;
            auto c = DbConnection::open(p, &err);
            DbRows r;
            if (!c || !c->query(QStringLiteral("select custName from customer"), &r, &err, {}, true) || r.isEOF())
                return QStringLiteral("<none>");
            return r.value(0).toString();
        }
        QProcess restore;
        // A PostgreSQL dump cannot be opened that way. Only its table of contents is listed, so
        // the name returned here means that the dump has a data entry for the customer table, not
        // that the row was read.
        restore.start(KP_PgToolPath(QStringLiteral("pg_restore")), {QStringLiteral("--list"), file});
        restore.waitForFinished(60000);
        const QString list = QString::fromUtf8(restore.readAllStandardOutput());
        return restore.exitCode() == 0 && list.contains(QLatin1String("TABLE DATA public customer")) ? QStringLiteral("李四")
                                                                                                      : QStringLiteral("<none>");
    }
    std::unique_ptr<BackupEnv> env;
};

TEST_P(BackupDbTest, TheDialogBacksUpTheDatabase)
{
    CDlgDataBackup dlg;
    auto *file = static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataBackup::IDC_FILE));
    // The folder bak does not exist yet, so the backup has to create it.
    const QString target = env->home.filePath(QStringLiteral("bak/m_2010-06-06.flBak"));
    file->setText(target);
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnBackup();
    if (pg()) {
        // the dump runs on the dialog's worker: the dialog keeps its job and shows the dots meanwhile
        EXPECT_FALSE(dlg.Ctrl(CDlgDataBackup::IDC_BACKUP)->isEnabled());
        // Tried before any events are pumped. Closing must be refused while the job runs.
        dlg.reject();
        EXPECT_TRUE(dlg.IsBusy()) << "the dialog stays while its job runs";
        // Running the event loop lets the end of the job reach the dialog. The single message box
        // marks that end, and the exit button must be usable again afterwards.
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, 60000));
        EXPECT_TRUE(dlg.Ctrl(CDlgDataBackup::IDC_EXIT)->isEnabled());
    }
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("备份成功！")});
    EXPECT_EQ(customersIn(target), QStringLiteral("李四"));
    EXPECT_EQ(BackupEnv::lastBak(), target);
}

TEST_P(BackupDbTest, AFailedBackupKeepsTheLastFileAndTheOldBackups)
{
    BackupEnv::settings(QStringLiteral("autoDelBakFile=1\ndelBakDayCount=3\n"));
    const QString old = env->home.filePath(QStringLiteral("bak/f_2010-06-01_10-00-00.flBak"));
    // The remembered file is old enough for the 3-day rule, so a failed backup that still cleaned
    // up would delete it.
    touch(old);
    ASSERT_EQ(WriteLastBakFileName(old), 1);
    // Each engine gets a failure of its own: the server is asked for a database that does not
    // exist, while for SQLite the connection is closed and then the file removed.
    if (pg())
        g_stDbEnv.sqlCfg.field[4] = QStringLiteral("kp_no_such_db");   // the dump is refused
    else
        g_pDataAgent->CloseConn(), QFile::remove(QDir(app.path()).filePath(QStringLiteral("data/kp.db")));
    CDlgDataBackup dlg;
    static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataBackup::IDC_FILE))->setText(env->home.filePath(QStringLiteral("bak/f_2010-06-06.flBak")));
    MessageBoxScript boxes;
    // The engines may show a different number of boxes on the way, so all are answered and only
    // the last is checked.
    boxes.answerRest(IDOK);
    dlg.OnBackup();
    // Returns at once if the backup has already ended, and otherwise runs the event loop until the
    // dialog's job is over.
    ASSERT_TRUE(pumpUntil([&] { return !dlg.IsBusy(); }, 60000));
    EXPECT_EQ(boxes.last().text, QStringLiteral("备份失败！"));
    EXPECT_EQ(BackupEnv::lastBak(), old);
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_EQ(QDir(env->home.filePath(QStringLiteral("bak"))).entryList(QDir::Files), QStringList{QStringLiteral("f_2010-06-01_10-00-00.flBak")})
        << "no part of a file is left";
}

TEST_P(BackupDbTest, TheExitBackupWaitsForItsJob)
{
    BackupEnv::settings(QStringLiteral("autoBakWhenExit=1\n"));
    // No such file is created. The remembered name only supplies the folder and the prefix e_ for
    // the exit backup.
    ASSERT_EQ(WriteLastBakFileName(env->home.filePath(QStringLiteral("bak/e_2010-06-01.flBak"))), 1);
    // a daily backup of the same series runs first (on the server its dump is still going)
    const QString daily = env->home.filePath(QStringLiteral("bak/e_daily.flBak"));
    // Uses the same job object as the exit backup, so BackupOnExit() has to wait for this run
    // before it starts its own.
    StartAutoBackup(daily, KP_AutoBackupJob());
    BackupOnExit();
    const QString atExit = env->home.filePath(QStringLiteral("bak/e_2010-06-06_09-00-00.flBak"));
    // Nothing is pumped or joined in between, so BackupOnExit() itself must have waited for its
    // job to end.
    EXPECT_FALSE(KP_AutoBackupJob().IsRunning());
    EXPECT_EQ(KP_AutoBackupJob().result.load(), 1);
    // Both files must be complete: the exit backup may neither cut off the daily one nor be
    // dropped because of it.
    EXPECT_EQ(customersIn(daily), QStringLiteral("李四"));
    EXPECT_EQ(customersIn(atExit), QStringLiteral("李四"));
    // The exit backup is the one remembered, which shows that it finished after the daily one.
    EXPECT_EQ(BackupEnv::lastBak(), atExit);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupDbTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             // GoogleTest adds this text to the test name, so a failure shows its
                             // engine. The names must be unique and free of spaces.
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace
