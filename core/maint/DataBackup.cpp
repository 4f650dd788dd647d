/*
 * Makes database backups on request from a dialog, at a daily time and on leaving the program. A
 * file database is compacted and copied on the calling thread; a server database is dumped by
 * pg_dump on a job's own thread, with the _stDbJob record carrying the path in and result, error,
 * done flag and event back. Both ways write a ".part" file and rename it once it is complete. A
 * success stores the path in the registry, where the next default name takes its folder and prefix
 * from, and then clears out old backups if the settings ask for it.
 */
#include "core/maint/DataBackup.h"
#include "core/maint/JobDlgParts.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/base/KpProduct.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpClock.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"
#include "platform/sys/RegistryStore.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>

using kp::sys::AppPaths;

namespace {

const QString kMain = QStringLiteral("main");
const QString kLastBak = QStringLiteral("lastBakFileName");

void bakLog(const QString &text)
{
    WriteDiagLog(g_pDiagnose, text);
}

void bakMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// The leading integer of a text, as the C library reads it (0 when there is none).
int leadingInt(const QString &text)
{
    // At most nine digits are taken, so the number always fits an int: "12abc" gives 12, "-5"
    // gives -5, and ten digits lose the last one.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?\\d{1,9})"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString regKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\fen-loft\\") + KP_GetProduct().systemName;
}

QString timeStamp()
{
    // The fields have fixed widths and run from year to second, so sorting such names as text
    // sorts them by time. DeleteOldBackups depends on this; a different format here would break
    // its comparison.
    return kp::Now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// The prefix of a backup name: up to and including its first "_", else its first "-", else empty.
QString namePrefix(const QString &name)
{
    // The underscore is looked for first because the stamp itself contains dashes: "a-b_" plus
    // stamp gives "a-b_", not "a-".
    qsizetype i = name.indexOf(u'_');
    if (i < 0)
        i = name.indexOf(u'-');
    return i < 0 ? QString() : name.left(i + 1);
}

// Whether two paths name the same file (canonical where the file exists).
bool samePath(const QString &a, const QString &b)
{
    auto canon = [](const QString &p) {
        // The canonical path resolves symbolic links, so a link to the database counts as the
        // database itself. It is empty for a file that does not exist, and the cleaned absolute
        // path stands in then.
        const QFileInfo fi(AppPaths::absolutePath(p));
        const QString c = fi.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
    };
    return canon(a) == canon(b);
}

bool hasBackupRight()
{
    return KP_HasDORight(QStringLiteral("dataBackup"), KP_RIGHT_ADD) != 0;
}

// Runs events until done() holds.
void pumpUntil(const std::function<bool()> &done)
{
    // The condition is tested before any event is handled, so a wait that is already over returns
    // at once. Events keep running meanwhile, so other handlers may be called from inside this
    // wait.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void runDailyBackup()
{
    // Uses the shared automatic job, so StartAutoBackup turns this run down if an earlier one has
    // not ended.
    QString name;
    if (!GetDefaultBackupFileName(name)) {
        bakLog(QStringLiteral("由于无法得到默认的备份文件名，自动备份失败。"));
        return;
    }
    StartAutoBackup(name, KP_AutoBackupJob());
}

CDlgDataBackup::FileChooser &bakFileChooser()
{
    // Holds an empty function until SetFileChooser stores one; while it is empty, OnSelFile uses
    // Qt's own file dialog.
    static CDlgDataBackup::FileChooser chooser;
    return chooser;
}

} // namespace

// ---- settings -------------------------------------------------------------------------------

QString KpBackupSettings::FilePath()
{
    return g_strAppPath + QStringLiteral("\\config\\sys\\db\\dbMain");
}

KpBackupSettings KpBackupSettings::Read()
{
    KpBackupSettings s;
    // In run mode 0 the two automatic backups are off unless the file says otherwise; in the other
    // modes they default to on.
    const bool local = g_nRunMode == 0;
    const QString f = FilePath();
    s.autoBakWhenExit = CKpConfig::GetConfigInt(f, kMain, QStringLiteral("autoBakWhenExit"), local ? 0 : 1);
    s.confirmWhenExit = CKpConfig::GetConfigInt(f, kMain, QStringLiteral("confirmWhenExit"), 1);
    s.autoDelBakFile = CKpConfig::GetConfigInt(f, kMain, QStringLiteral("autoDelBakFile"), 0);
    s.timeType = CKpConfig::GetConfigInt(f, kMain, QStringLiteral("timeType"), local ? 0 : 1);
    QString days = QStringLiteral("10");
    CKpConfig::GetConfigStr(f, kMain, QStringLiteral("delBakDayCount"), days, 3);
    // A text without a leading number, or 0, falls back to 10 days. A negative number is kept as
    // it is, and DeleteOldBackups then deletes nothing.
    const int n = leadingInt(days);
    s.delBakDayCount = QString::number(n == 0 ? 10 : n);
    QString time = QStringLiteral("17:50");
    CKpConfig::GetConfigStr(f, kMain, QStringLiteral("bakTime"), time, 19);
    CKpCoreApi().AdjustTime(time, QStringLiteral(","));
    // Only the first of several comma-separated times is used. An empty result stops
    // ScheduleAutoBackup from planning anything.
    s.bakTime = time.section(u',', 0, 0);
    return s;
}

int KpBackupSettings::DayCount() const
{
    return leadingInt(delBakDayCount);
}

// ---- the last backup file and the names -------------------------------------------------------

int ReadLastBakFileName(QString &out)
{
    // Counting two bytes per character plus the terminator, 510 characters take 1022 bytes and
    // pass, while 511 take 1024 and are refused. A failed read empties out, which
    // GetDefaultBackupFileName relies on since it does not look at the return value.
    QString v;
    // the value is kept to 1023 bytes of UTF-16 with its terminator
    if (!kp::sys::RegistryStore::readString(regKey(), kLastBak, v) || (v.size() + 1) * 2 > 1023) {
        out.clear();
        return 0;
    }
    out = v;
    return 1;
}

int WriteLastBakFileName(const QString &path)
{
    return kp::sys::RegistryStore::writeString(regKey(), kLastBak, path);
}

int GetDefaultBackupFileName(QString &out)
{
    const QString stamp = timeStamp();
    const QString title = KP_GetProduct().title;
    ReadLastBakFileName(out);
    const qsizetype sep = out.lastIndexOf(u'/');
    // Without a remembered folder, the home directory is tried first and the program's data folder
    // second; the first place where the file can be made wins.
    if (sep < 0) {
        const QStringList folders = {QDir::homePath(), AppPaths::nativePath(g_strAppPath) + QStringLiteral("/data")};
        for (const QString &folder : folders) {
            if (folder.isEmpty())
                continue;
            const QString candidate = QStringLiteral("%1/%2数据备份/%2数据备份_%3.flBak").arg(folder, title, stamp);
            // EnsureFile serves as a write test here. Whether the file was there before is noted
            // first, so that the test's own file is removed again and an existing backup is not.
            const bool existed = QFile::exists(candidate);
            if (CKpConfig::EnsureFile(candidate, 1)) {
                if (!existed)
                    QFile::remove(candidate);
                out = candidate;
                return 1;
            }
        }
        return 0;
    }
    // The new name stays in the series of the last one: "/b/shop_" plus an old stamp gives
    // "/b/shop_" plus the new stamp. A last name with neither "_" nor "-" falls back to the
    // product title. The folder is not tested here; StartAutoBackup and OnBackup do that before
    // they write.
    const QString folder = out.left(sep + 1);
    const QString prefix = namePrefix(out.mid(sep + 1));
    out = prefix.isEmpty() ? folder + title + QStringLiteral("数据备份_") + stamp + QStringLiteral(".flBak")
                           : folder + prefix + stamp + QStringLiteral(".flBak");
    return 1;
}

void DeleteOldBackups(const QString &path)
{
    const KpBackupSettings s = KpBackupSettings::Read();
    // Deletion needs both the setting and at least one day to keep. With 0 or fewer days the limit
    // would be today or later, and the backup just made could fall under it.
    const int days = s.DayCount();
    if (!s.autoDelBakFile || days < 1)
        return;
    const QString native = AppPaths::absolutePath(path);
    const qsizetype sep = native.lastIndexOf(u'/');
    // A path without a folder or without a file name gives no place or no prefix to work with, so
    // nothing is deleted.
    if (sep < 0 || sep == native.size() - 1)
        return;
    QDir dir(sep == 0 ? QStringLiteral("/") : native.left(sep));
    if (!dir.exists())
        return;
    // the limit carries the prefix: only the same series goes, and the last days stay
    const QString limit = namePrefix(native.mid(sep + 1)) + kp::Today().addDays(-days).toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries)
        if (e.size() >= 7 && e.endsWith(QLatin1String(".flBak")) && QString::compare(e, limit, Qt::CaseSensitive) < 0)
            dir.remove(e);
}

// ---- copies of the database -----------------------------------------------------------------

QString KP_DbFileInUse()
{
    return AppPaths::nativePath(g_stDbEnv.strJetDbPath.isEmpty() ? CDataAgent::SystemDbFile() : g_stDbEnv.strJetDbPath);
}

int KP_CompactAround()
{
    KpCoreServices &s = KP_Services();
    if (s.closePhoneBox)
        s.closePhoneBox();
    // The phone box is closed before compacting and opened again whatever the outcome; either hook
    // may be unset. The result is 0 when there is no data agent. Callers go on with the copy in
    // that case and merely mention that compacting did not work.
    const int ok = g_pDataAgent ? g_pDataAgent->CompactJetDB() : 0;
    if (s.openPhoneBox)
        s.openPhoneBox();
    return ok;
}

namespace {

// Copies the open file database into target (temporary file, then one rename); code and why tell a failure.
int copyDbFile(const QString &target, int *code, QString *why)
{
    *code = 0;
    why->clear();
    // The connection stays null both without a data agent and when connecting fails, and the two
    // cases give the same message.
    DbConnection *c = g_pDataAgent && g_pDataAgent->Connect() ? g_pDataAgent->GetConn() : nullptr;
    if (!c) {
        *why = QStringLiteral("没有数据库连接");
        return 0;
    }
    const QString dest = AppPaths::absolutePath(target);
    // The temporary file lies beside the target, so the rename stays within one file system and
    // does not turn into a copy. If the copy fails, a file already at the target is left as it
    // was.
    const QString tmp = dest + QStringLiteral(".part");
    QFile::remove(tmp);
    DbError err;
    if (!c->copyTo(tmp, &err)) {
        QFile::remove(tmp);
        *code = err.nativeCode;
        *why = err.message;
        return 0;
    }
    // std::rename replaces an existing target in one step on POSIX systems, where QFile::rename
    // would refuse to overwrite it.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(dest).constData()) != 0) {
        *code = errno;
        *why = QString::fromLocal8Bit(std::strerror(errno));
        // Comes after errno has been read, because removing the file may change it.
        QFile::remove(tmp);
        return 0;
    }
    return 1;
}

} // namespace

int KP_CopyDbFile(const QString &target, QString *why)
{
    int code = 0;
    QString text;
    const int ok = copyDbFile(target, &code, &text);
    // The reason is optional. On success it is set to an empty text, so an old message does not
    // linger.
    if (why)
        *why = text;
    return ok;
}

QString KP_PgToolPath(const QString &tool)
{
    // A tool on the search path wins. Otherwise the versioned folders are searched for the highest
    // number that really holds the tool: with 9, 15 and 16 where 16 lacks it, 15 is taken. Numbers
    // are compared as integers, since as text "9" would sort after "15"; a folder such as "9.6" is
    // not an integer and is passed over.
    const QString onPath = QStandardPaths::findExecutable(tool);
    if (!onPath.isEmpty())
        return onPath;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    int best = -1;
    QString found;
    for (const QString &v : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int n = v.toInt(&ok);
        const QString p = lib.filePath(v + QStringLiteral("/bin/") + tool);
        if (ok && n > best && QFileInfo(p).isExecutable()) {
            best = n;
            found = p;
        }
    }
    return found;
}

int KP_RunPgTool(const QString &tool, const QStringList &args, QString *err)
{
    // Returns the tool's exit code, or -1 when it was not found, did not start or crashed. Blocks
    // until the tool ends, so long work belongs on a job thread, as BackupWorker does it.
    DbConnectParams p;
    CDataAgent::ParseConnStr(CDataAgent::ServerConnStr(g_stDbEnv.sqlCfg.field[4]), &p, nullptr);
    const QString program = KP_PgToolPath(tool);
    if (program.isEmpty()) {
        if (err)
            *err = QStringLiteral("%1 not found").arg(tool);
        return -1;
    }
    QStringList all = {QStringLiteral("-h"), p.host};
    // Without a positive port the option is left out and the tool uses its default.
    if (p.port > 0)
        all << QStringLiteral("-p") << QString::number(p.port);
    // "-w" forbids a password prompt. Nobody could answer one here, and the wait below has no time
    // limit.
    all << QStringLiteral("-U") << p.user << QStringLiteral("-w") << args;
    QProcess proc;
    // the password travels in the tool's environment only: never on its command line or in the log
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A password in the settings wins over a password file. The variables go into the child's
    // environment, not into that of this program.
    if (!p.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), p.password);
    else if (!p.passFile.isEmpty())
        env.insert(QStringLiteral("PGPASSFILE"), p.passFile);   // the user-only password file of the settings
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
    proc.setProcessEnvironment(env);
    // Keeping the channels apart and discarding standard output leaves err with the tool's
    // messages alone.
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.start(program, all);
    if (!proc.waitForStarted(30000)) {
        if (err)
            *err = proc.errorString();
        return -1;
    }
    // No limit, since a large database may take any length of time.
    proc.waitForFinished(-1);
    if (err)
        *err = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
    // The exit code has no meaning after a crash, so it is not passed on.
    if (proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

// ---- automatic backups ----------------------------------------------------------------------

_stDbJob &KP_AutoBackupJob()
{
    // Lives until the program ends, so a worker thread never outlasts its record by a closed
    // window. The daily backup and the one on exit share it and so cannot overlap; the dialog has
    // a job of its own.
    static _stDbJob job;
    return job;
}

// Runs on the job's thread for both automatic and dialog backups. The caller fills in path and
// automatic before the start and reads the outcome after done is set.
void BackupWorker(_stDbJob *job)
{
    job->result = 0;
    const QString target = AppPaths::absolutePath(job->path);
    const QString tmp = target + QStringLiteral(".part");
    QFile::remove(tmp);
    QString err;
    // "-Fc" asks for pg_dump's custom archive format. The "--" ends the options, so a database
    // name that begins with a dash is not taken for one.
    const int rc = KP_RunPgTool(QStringLiteral("pg_dump"),
                                {QStringLiteral("-Fc"), QStringLiteral("-f"), tmp, QStringLiteral("--"),
                                 g_stDbEnv.sqlCfg.field[4]},
                                &err);
    // Both an exit code of 0 and the file itself are required before anything takes the target's
    // name.
    bool ok = rc == 0 && QFile::exists(tmp);
    if (ok && std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        err = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        QFile::remove(tmp);
        job->error = err;
        bakLog(QStringLiteral("备份数据库失败：") + err);
    }
    job->result = ok ? 1 : 0;
    // only a success records the file and deletes the older ones
    if (ok) {
        // For a dialog backup the name is recorded by OnTimer on the GUI thread.
        if (job->automatic)
            WriteLastBakFileName(job->path);
        DeleteOldBackups(job->path);
    }
    // Set after result and error, because OnTimer polls this flag and then reads the result.
    // Setting it earlier could report a failure for a dump that succeeded.
    job->done = 1;
    job->evt.Set();
}

// For a file database the result tells whether the backup worked. For a server it only tells what
// Start reported, as the dump is still going on. Each refusal sets the event, so a caller waiting
// on it is not left hanging.
int StartAutoBackup(const QString &path, _stDbJob &job)
{
    // The record is left untouched here, apart from the event, because the running worker still
    // uses its path and writes its result.
    if (job.IsRunning()) {
        bakLog(QStringLiteral("上一次数据库作业尚未结束，本次自动备份未执行。"));
        job.evt.Set();
        return 0;
    }
    job.done = 0;
    job.result = 0;
    job.error.clear();
    job.automatic = 1;
    job.path = path;
    // Comes before the path comparison, which can resolve links only for a file that exists.
    if (!CKpConfig::EnsureFile(path, 1)) {
        bakLog(QStringLiteral("无法在指定的位置创建备份文件，自动备份失败！"));
        job.done = 1;
        job.evt.Set();
        return 0;
    }
    // the live database is never removed as a backup target
    if (!KP_IsServerDb() && samePath(KP_DbFileInUse(), path)) {
        bakLog(QStringLiteral("备份文件与当前数据文件相同，自动备份失败！"));
        job.done = 1;
        job.evt.Set();
        return 0;
    }
    QFile::remove(AppPaths::absolutePath(path));
    if (KP_IsServerDb()) {
        // Has to come before the start: a quick worker could otherwise signal first and have its
        // signal wiped out.
        job.evt.Reset();
        return job.Start(BackupWorker);
    }
    const int compacted = KP_CompactAround();
    int code = 0;
    QString why;
    if (copyDbFile(path, &code, &why)) {
        // A failed compaction does not spoil the backup; it is only noted in the log.
        if (!compacted)
            bakLog(QStringLiteral("自动备份成功！但未能压缩数据库。"));
        WriteLastBakFileName(path);
        DeleteOldBackups(path);
        job.result = 1;
    } else {
        bakLog(QStringLiteral("自动备份失败，原因如下："));
        bakLog(QStringLiteral("错误码：%1，错误内容：%2").arg(code).arg(why));
    }
    job.done = 1;
    job.evt.Set();
    return job.result;
}

// With bSchedule non-zero it plans today's backup; with 0 it stops the timer and makes the backup
// at once. The settings are read afresh on each call, so saved changes count from the next call
// on.
void ScheduleAutoBackup(int bSchedule)
{
    const KpBackupSettings s = KpBackupSettings::Read();
    if (!s.timeType || s.bakTime.isEmpty() || !hasBackupRight())
        return;
    CKpFrame *frame = CKpFrame::instance();
    if (!bSchedule) {
        if (frame)
            frame->KillTimer(KP_TIMER_BACKUP);
        runDailyBackup();
        return;
    }
    // Takes hour and minute and ignores what follows, so "17:50:30" means 17:50. Blanks around the
    // colon are allowed.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?\\d+)\\s*:\\s*([-+]?\\d+)"));
    const auto m = re.match(s.bakTime);
    if (!m.hasMatch())
        return;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h < 0 || h > 23 || min < 0 || min > 59)
        return;
    const QDateTime now = kp::Now();
    const QTime t = now.time();
    // A time already reached today leads to a backup right away, not tomorrow. For 17:50, that
    // covers 17:50:00 as well as 17:50:20.
    if (t.hour() > h || (t.hour() == h && t.minute() >= min)) {
        runDailyBackup();
        return;
    }
    const qint64 ms = now.msecsTo(QDateTime(now.date(), QTime(h, min, 0)));
    // Rounds to the nearest second: from 08:00:00.400 to 17:50 there are 35399600 ms, which gives
    // 35400 s. The time lies later on the same day, so the milliseconds passed to the timer stay
    // below 86400000 or reach it at most, and fit an int.
    const int seconds = int((ms + 500) / 1000);
    if (frame)
        frame->SetTimer(KP_TIMER_BACKUP, seconds * 1000);
}

void BackupOnExit()
{
    // confirmWhenExit is not looked at here; this function acts on autoBakWhenExit alone.
    const KpBackupSettings s = KpBackupSettings::Read();
    if (!s.autoBakWhenExit || !hasBackupRight())
        return;
    QString name;
    if (!GetDefaultBackupFileName(name)) {
        bakLog(QStringLiteral("由于无法得到默认的备份文件名，退出系统时备份失败。"));
        return;
    }
    _stDbJob &job = KP_AutoBackupJob();
    // a daily backup still running ends first; this one then runs
    pumpUntil([&] { return !job.IsRunning(); });
    // An earlier run leaves the event set. Without the reset, the wait below could end on that old
    // signal.
    job.evt.Reset();
    StartAutoBackup(name, job);
    // Short waits alternate with event handling, so the windows keep repainting during a long
    // dump.
    while (!job.evt.Wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // the worker signals before its thread has ended: the exit goes on only once it has
    pumpUntil([&] { return !job.IsRunning(); });
}

// ---- the dialog -----------------------------------------------------------------------------

void CDlgDataBackup::SetFileChooser(FileChooser chooser)
{
    // The chooser is shared by all dialogs of this class; an empty one brings back Qt's file
    // dialog.
    bakFileChooser() = std::move(chooser);
}

CDlgDataBackup::CDlgDataBackup(QWidget *parent) : QDialog(parent)
{
    const KpBackupSettings s = KpBackupSettings::Read();
    m_autoDelBakFile = s.autoDelBakFile;
    m_timeType = s.timeType;
    m_autoBakWhenExit = s.autoBakWhenExit;
    m_confirmWhenExit = s.confirmWhenExit;
    m_strDays = s.delBakDayCount;
    m_strTime = s.bakTime;
    GetDefaultBackupFileName(m_strFile);

    setWindowTitle(QStringLiteral("数据备份"));
    auto *top = new QVBoxLayout(this);

    auto *fileGroup = new QGroupBox(QStringLiteral("请输入或选择备份文件(&F)"), this);
    auto *fileRow = new QHBoxLayout(fileGroup);
    auto *file = new QLineEdit(fileGroup);
    file->setMinimumWidth(420);
    auto *sel = new QPushButton(QStringLiteral("选择(&S)"), fileGroup);
    fileRow->addWidget(file, 1);
    fileRow->addWidget(sel);
    top->addWidget(fileGroup);
    m_ctrls.insert(IDC_FILE, file);
    m_ctrls.insert(IDC_SELFILE, sel);

    auto *cfgGroup = new QGroupBox(QStringLiteral("备份设置"), this);
    auto *g = new QGridLayout(cfgGroup);
    auto *autoExit = new QCheckBox(QStringLiteral("退出系统时自动备份"), cfgGroup);
    auto *confirmExit = new QCheckBox(QStringLiteral("退出系统时提示备份数据库"), cfgGroup);
    auto *autoDel = new QCheckBox(QStringLiteral("自动删除"), cfgGroup);
    auto *days = new QComboBox(cfgGroup);
    auto *timeType = new QCheckBox(QStringLiteral("每天如下时间"), cfgGroup);
    auto *time = new QComboBox(cfgGroup);
    for (QComboBox *c : {days, time}) {
        c->setEditable(true);
        // Typed values are accepted as text but are not added to the drop-down list.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(90);
    }
    g->addWidget(autoExit, 0, 0, 1, 3);
    g->addWidget(confirmExit, 1, 0, 1, 3);
    g->addWidget(autoDel, 2, 0);
    g->addWidget(days, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("天前的备份文件"), cfgGroup), 2, 2);
    g->addWidget(timeType, 3, 0);
    g->addWidget(time, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("自动备份"), cfgGroup), 3, 2);
    g->setColumnStretch(3, 1);
    top->addWidget(cfgGroup);
    m_ctrls.insert(IDC_AUTOEXIT, autoExit);
    m_ctrls.insert(IDC_CONFIRMEXIT, confirmExit);
    m_ctrls.insert(IDC_AUTODEL, autoDel);
    m_ctrls.insert(IDC_DAYS, days);
    m_ctrls.insert(IDC_TIMETYPE, timeType);
    m_ctrls.insert(IDC_TIME, time);

    QLabel *status = KP_AddJobStatusRow(this, top);
    m_ctrls.insert(IDC_STATUS, status);

    auto *save = new QPushButton(QStringLiteral("保存备份设置(&V)"), this);
    auto *backup = new QPushButton(QStringLiteral("备份(&B)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    KP_AddJobButtonRow(top, {save, backup, quit});
    m_ctrls.insert(IDC_SAVECFG, save);
    m_ctrls.insert(IDC_BACKUP, backup);
    m_ctrls.insert(IDC_EXIT, quit);

    connect(sel, &QPushButton::clicked, this, &CDlgDataBackup::OnSelFile);
    connect(save, &QPushButton::clicked, this, &CDlgDataBackup::OnSaveCfg);
    connect(backup, &QPushButton::clicked, this, &CDlgDataBackup::OnBackup);
    connect(quit, &QPushButton::clicked, this, &CDlgDataBackup::reject);
    // The clicked signal comes from the user only, not from setChecked, so UpdateData(0) does not
    // trigger EnableDeps and OnInitDialog has to call it itself.
    connect(autoDel, &QCheckBox::clicked, this, &CDlgDataBackup::EnableDeps);
    connect(timeType, &QCheckBox::clicked, this, &CDlgDataBackup::EnableDeps);
    connect(autoExit, &QCheckBox::clicked, this, &CDlgDataBackup::EnableDeps);

    m_timer = new QTimer(this);
    // The timer runs only during a server backup and checks twice a second whether the worker is
    // done.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &CDlgDataBackup::OnTimer);
    // Must stay last, since it fills and focuses the controls created above.
    OnInitDialog();
}

CDlgDataBackup::~CDlgDataBackup()
{
    // The worker writes into m_job through a pointer, so its thread has to end before the member
    // is destroyed.
    m_job.Join();
}

bool CDlgDataBackup::IsBusy() const
{
    // Both halves are needed. The worker sets done shortly before its thread ends, and the timer
    // stays active until OnTimer has picked up the result.
    return m_job.IsRunning() || m_timer->isActive();
}

void CDlgDataBackup::OnInitDialog()
{
    auto *days = static_cast<QComboBox *>(Ctrl(IDC_DAYS));
    for (int i = 3; i <= 10; ++i)
        days->addItem(QString::number(i));
    auto *time = static_cast<QComboBox *>(Ctrl(IDC_TIME));
    time->addItems({QStringLiteral("11:50"), QStringLiteral("17:00"), QStringLiteral("17:20"), QStringLiteral("17:50")});
    // Comes after the lists are filled, because the first item added to an empty combo box becomes
    // its text and would cover the saved value.
    UpdateData(0);
    EnableDeps();
    Ctrl(IDC_FILE)->setFocus();
}

// With save non-zero the controls are read into the members, otherwise the members are shown in
// the controls. The status text goes one way only, from member to label.
void CDlgDataBackup::UpdateData(int save)
{
    auto *file = static_cast<QLineEdit *>(Ctrl(IDC_FILE));
    auto *days = static_cast<QComboBox *>(Ctrl(IDC_DAYS));
    auto *time = static_cast<QComboBox *>(Ctrl(IDC_TIME));
    auto box = [this](int id) { return static_cast<QCheckBox *>(Ctrl(id)); };
    if (save) {
        m_strFile = file->text();
        m_strDays = days->currentText();
        m_strTime = time->currentText();
        m_autoDelBakFile = box(IDC_AUTODEL)->isChecked() ? 1 : 0;
        m_timeType = box(IDC_TIMETYPE)->isChecked() ? 1 : 0;
        m_autoBakWhenExit = box(IDC_AUTOEXIT)->isChecked() ? 1 : 0;
        m_confirmWhenExit = box(IDC_CONFIRMEXIT)->isChecked() ? 1 : 0;
        return;
    }
    file->setText(m_strFile);
    days->setEditText(m_strDays);
    time->setEditText(m_strTime);
    box(IDC_AUTODEL)->setChecked(m_autoDelBakFile != 0);
    box(IDC_TIMETYPE)->setChecked(m_timeType != 0);
    box(IDC_AUTOEXIT)->setChecked(m_autoBakWhenExit != 0);
    box(IDC_CONFIRMEXIT)->setChecked(m_confirmWhenExit != 0);
    static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(m_strStatus);
}

void CDlgDataBackup::EnableDeps()
{
    auto on = [this](int id) { return static_cast<QCheckBox *>(Ctrl(id))->isChecked(); };
    Ctrl(IDC_DAYS)->setEnabled(on(IDC_AUTODEL));
    Ctrl(IDC_TIME)->setEnabled(on(IDC_TIMETYPE));
    // With an automatic backup on exit there is nothing left to confirm. The box is greyed out but
    // keeps its check mark, and that is still saved.
    Ctrl(IDC_CONFIRMEXIT)->setEnabled(!on(IDC_AUTOEXIT));
}

void CDlgDataBackup::SetStatus(const QString &text)
{
    // The text is kept because OnTimer passes it to KP_JobProgress to work out the next one.
    m_strStatus = text;
    static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(text);
}

void CDlgDataBackup::OnSelFile()
{
    // Fetches a path the user has typed but not yet used, so that its folder becomes the starting
    // point. The file name is proposed anew with the current time.
    UpdateData(1);
    const qsizetype sep = m_strFile.lastIndexOf(u'/');
    const QString proposed = (sep < 0 ? QString() : m_strFile.left(sep + 1)) + KP_GetProduct().title
                             + QStringLiteral("数据备份_") + timeStamp() + QStringLiteral(".flBak");
    const QString chosen = bakFileChooser() ? bakFileChooser()(this, proposed)
                                            : QFileDialog::getSaveFileName(this, QStringLiteral("选择备份文件"), proposed);
    // Empty means the choice was cancelled; the typed path stays as it is.
    if (chosen.isEmpty())
        return;
    m_strFile = QFileInfo(chosen).absoluteFilePath();
    static_cast<QLineEdit *>(Ctrl(IDC_FILE))->setText(m_strFile);
}

void CDlgDataBackup::OnSaveCfg()
{
    UpdateData(1);
    CKpCoreApi().AdjustTime(m_strTime, QStringLiteral(","));
    // An empty time is an error only while the daily backup is switched on.
    if (m_timeType && m_strTime.isEmpty()) {
        bakMessage(QStringLiteral("自动备份的时间设置不正确\n\n正确格式为HH:MM"));
        Ctrl(IDC_TIME)->setFocus();
        return;
    }
    // "17:50" has exactly 5 characters, so anything longer is treated as a list of times, such as
    // "11:50,17:00" with 11.
    if (m_strTime.size() > 5) {
        bakMessage(QStringLiteral("不能设置多个备份时间"));
        Ctrl(IDC_TIME)->setFocus();
        return;
    }
    bool isInt = false;
    // Stricter than the reading side: " 7 " is accepted as 7, but "7 days" is refused, whereas
    // KpBackupSettings::Read would take the 7.
    const int days = m_strDays.trimmed().toInt(&isInt);
    if (!isInt || days <= 0) {
        bakMessage(QStringLiteral("天数必须是整数且大于0"));
        Ctrl(IDC_DAYS)->setFocus();
        return;
    }
    // Writes the plain number back, so "007" shows and is stored as "7".
    m_strDays = QString::number(days);
    UpdateData(0);
    const QString f = KpBackupSettings::FilePath();
    if (!CKpConfig::EnsureFile(f, 1)) {
        bakMessage(QStringLiteral("未能创建数据备份配置文件"));
        return;
    }
    // The chain stops at the first failure, and values written before it stay in the file.
    const bool written = CKpConfig::SetConfigInt(f, kMain, QStringLiteral("autoDelBakFile"), m_autoDelBakFile)
                         && CKpConfig::SetConfigInt(f, kMain, QStringLiteral("timeType"), m_timeType)
                         && CKpConfig::SetConfigInt(f, kMain, QStringLiteral("autoBakWhenExit"), m_autoBakWhenExit)
                         && CKpConfig::SetConfigInt(f, kMain, QStringLiteral("confirmWhenExit"), m_confirmWhenExit)
                         && CKpConfig::SetConfigString(f, kMain, QStringLiteral("delBakDayCount"), m_strDays)
                         && CKpConfig::SetConfigString(f, kMain, QStringLiteral("bakTime"), m_strTime);
    if (!written) {
        bakMessage(QStringLiteral("保存失败！"));
        return;
    }
    // Follows the writing because ScheduleAutoBackup reads the settings from the file. If the
    // chosen time has already passed today, this starts a backup before the message appears.
    ScheduleAutoBackup(1);
    bakMessage(QStringLiteral("保存成功！"));
}

void CDlgDataBackup::OnBackup()
{
    if (IsBusy())
        return;
    UpdateData(1);
    if (m_strFile.trimmed().isEmpty() || m_strFile.endsWith(u'/') || m_strFile.endsWith(u'\\')) {
        bakMessage(QStringLiteral("指定的备份文件无效！"));
        return;
    }
    m_nDots = 7;
    const QString target = AppPaths::absolutePath(m_strFile);
    // Taken before EnsureFile, which may create the file. It decides later whether a file at the
    // target is a mere placeholder to remove or an older backup to keep.
    const bool existed = QFile::exists(target);
    // this machine writes the file on both engines: the place is checked first
    if (!CKpConfig::EnsureFile(m_strFile, 1)) {
        bakMessage(QStringLiteral("无法在指定的位置创建备份文件，备份失败！"));
        return;
    }
    if (KP_IsServerDb()) {
        if (!existed)
            QFile::remove(target);
        // The whole record is filled in before Start, since the worker reads it from another
        // thread. With automatic at 0 the worker leaves recording the file name to OnTimer.
        m_job.path = m_strFile;
        m_job.done = 0;
        m_job.result = 0;
        m_job.automatic = 0;
        m_job.error.clear();
        m_job.evt.Reset();
        if (!m_job.Start(BackupWorker))
            return;
        m_timer->start();
        Ctrl(IDC_BACKUP)->setEnabled(false);
        Ctrl(IDC_EXIT)->setEnabled(false);
        return;
    }
    if (samePath(KP_DbFileInUse(), m_strFile)) {
        bakMessage(QStringLiteral("备份文件不能与当前数据文件相同！"));
        return;
    }
    // Compacting and copying block this thread, so no events are handled until the cursor is
    // restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int compacted = KP_CompactAround();
    int code = 0;
    QString why;
    const int copied = copyDbFile(m_strFile, &code, &why);
    QApplication::restoreOverrideCursor();
    if (!copied) {
        // Removes just the placeholder from EnsureFile. An older backup of that name survives a
        // failed copy, because copyDbFile replaces it only by the final rename.
        if (!existed)
            QFile::remove(target);
        bakLog(QStringLiteral("备份数据库失败：错误码：%1，错误内容：%2").arg(code).arg(why));
        bakMessage(QStringLiteral("备份失败！"));
        return;
    }
    WriteLastBakFileName(m_strFile);
    DeleteOldBackups(m_strFile);
    bakMessage(compacted ? QStringLiteral("备份成功！") : QStringLiteral("备份成功！但未能压缩数据库。"));
}

void CDlgDataBackup::OnTimer()
{
    if (!m_job.done) {
        SetStatus(KP_JobProgress(m_strStatus, m_nDots, QStringLiteral("正在备份，请稍候·")));
        return;
    }
    // Stopped before the message box opens: its event loop would otherwise let the timer fire
    // again and show a second message.
    m_timer->stop();
    SetStatus(QString());
    if (m_job.result == 1) {
        WriteLastBakFileName(m_job.path);
        DeleteOldBackups(m_job.path);
        bakMessage(QStringLiteral("备份成功！"));
    } else {
        bakMessage(QStringLiteral("备份失败！"));
    }
    Ctrl(IDC_BACKUP)->setEnabled(true);
    Ctrl(IDC_EXIT)->setEnabled(true);
}

// The exit button and the Escape key both come through here, so disabling the button alone would
// not keep the dialog open.
void CDlgDataBackup::reject()
{
    // the job record lives with the dialog: it stays until the worker has ended
    if (IsBusy())
        return;
    QDialog::reject();
}

void CDlgDataBackup::closeEvent(QCloseEvent *e)
{
    if (IsBusy()) {
        // Ignoring the event keeps the window open while a backup is running or its result is
        // still to be shown.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CDlgDataBackup::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10007, 15);
        return;
    }
    // Other keys go on to QDialog, which turns Escape into reject().
    QDialog::keyPressEvent(e);
}

// ---- services -------------------------------------------------------------------------------

void KP_InstallBackupServices()
{
    KpCoreServices &s = KP_Services();
    auto dialog = [](QWidget *frame) {
        // The dialog lives on the stack for the length of exec(), so control returns only after
        // its destructor has joined the worker.
        CDlgDataBackup dlg(frame);
        dlg.exec();
    };
    s.dataBackup = dialog;
    s.backupDialog = dialog;
    s.exitBackup = [] { BackupOnExit(); };
    s.scheduleBackup = [] { ScheduleAutoBackup(1); };
    s.scheduledBackup = [](int fired) { ScheduleAutoBackup(fired); };
}
