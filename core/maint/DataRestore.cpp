/*
 * Replaces the contents of the database in use with a backup file picked in a dialog. OnRestore
 * checks the path and the file's first bytes, then takes one of two paths. RestoreFileDb checks
 * and upgrades a copy of an SQLite backup and only then copies it into the open database.
 * RestoreServerDb closes the program's connections and starts RestoreWorker, which loads the dump
 * into a new database and swaps it in by renaming, while OnTimer polls m_job.done and reconnects.
 * Both end a success in Succeeded, and the installed service informs the frame once the dialog is
 * gone.
 */
#include "core/maint/DataRestore.h"

#include "core/base/KpCoreServices.h"
#include "core/base/KpFrame.h"
#include "core/maint/DataBackup.h"
#include "core/maint/JobDlgParts.h"
#include "core/data/DataAgent.h"
#include "core/data/DbUpgrade.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

using kp::sys::AppPaths;

namespace {

void rsMessage(const QString &text)
{
    KP_AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void rsLog(const QString &text)
{
    WriteDiagLog(g_pDiagnose, text);
}

// Accepts 1 to 41 characters, without quotes, so the name can stand between double quotes in the
// worker's statements. The length leaves room for the worker's suffix: "_old" and a 13-digit
// millisecond stamp add 17, which makes 58 at most, within PostgreSQL's usual 63 bytes for a name.
bool plainDbName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,40}$"));
    return re.match(name).hasMatch();
}

// Holds the replaceable chooser. It is empty until SetFileChooser is called, and OnSelFile then
// uses the standard file dialog.
CDlgDataRestore::FileChooser &rsFileChooser()
{
    static CDlgDataRestore::FileChooser chooser;
    return chooser;
}

// A connection to the server's maintenance database "postgres" with the server settings.
std::unique_ptr<DbConnection> maintenanceConn(DbError *err)
{
    DbConnectParams p;
    CDataAgent::ParseConnStr(CDataAgent::ServerConnStr(QStringLiteral("postgres")), &p, nullptr);
    return DbConnection::open(p, err);
}

// A failure is logged even when the caller passes no why. *why is written only on failure, so a
// later successful statement keeps an earlier error text.
bool pgRun(DbConnection &c, const QString &sql, QString *why)
{
    DbError err;
    if (c.execute(sql, &err, {}, true))
        return true;
    if (why)
        *why = err.message;
    rsLog(QStringLiteral("恢复数据库：") + err.message);
    return false;
}

} // namespace

KpBackupKind KP_BackupKind(const QString &path)
{
    QFile f(AppPaths::absolutePath(path));
    if (!f.open(QIODevice::ReadOnly))
        return KpBackupKind::Unknown;
    const QByteArray head = f.read(16);
    // The explicit length takes in the closing zero byte: 15 characters and the zero make 16. A
    // shorter file cannot match.
    if (head == QByteArray("SQLite format 3\0", 16))
        return KpBackupKind::Sqlite;
    // The mark of pg_dump's archive format; a dump in plain SQL text has no such mark and comes
    // out as Unknown.
    if (head.startsWith("PGDMP"))
        return KpBackupKind::PgArchive;
    return KpBackupKind::Unknown;
}

// Changes the file it checks: an older backup is upgraded in place. It must therefore be given a
// disposable copy, never the user's backup. why must not be null, as each failure writes to it.
int KP_CheckSqliteBackup(const QString &copy, QString *why)
{
    {
        // This connection lives only in the inner block, so it is gone before the agent below
        // opens the same file.
        DbConnectParams p;
        p.path = copy;
        DbError err;
        auto c = DbConnection::open(p, &err);
        DbRows r;
        // SQLite answers a sound file with the single row "ok" and a damaged one with descriptions
        // of the errors, so the first row decides.
        if (!c || !c->query(QStringLiteral("PRAGMA integrity_check"), &r, &err, {}, true) || r.isEOF()
            || r.value(0).toString() != QLatin1String("ok")) {
            *why = err.isSet() ? err.message : QStringLiteral("the file is damaged");
            return 0;
        }
        // All three tables must be there, in any case of letters. A file with only kpUser and
        // kpRights counts 2 and is refused.
        if (!c->query(QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name) in "
                                     "('_tq_kpsys','kpuser','kprights')"),
                      &r, &err, {}, true)
            || r.isEOF() || r.value(0).toInt() != 3) {
            *why = QStringLiteral("not a database of this system");
            return 0;
        }
    }
    // A separate agent, so that g_pDataAgent stays on the live database during the check and the
    // upgrade.
    CDataAgent agent;
    agent.SetDbFile(copy, 0);
    QString ver;
    quint32 db = 0, prog = 0;
    if (!agent.Connect() || !GetDbVer(ver, &agent) || !PackDbVer(ver, &db) || !PackDbVer(g_stDbEnv.strProductVer, &prog)) {
        *why = QStringLiteral("no readable version");
        return 0;
    }
    // There is no way down from a newer version, so it is refused. An equal version passes as it
    // is, an older one goes through the upgrade scripts below.
    if (db > prog) {
        *why = QStringLiteral("the backup's version %1 is newer than the program's").arg(ver);
        return 0;
    }
    if (db < prog && !RunUpgradeScripts(db, prog, &agent)) {
        *why = QStringLiteral("the upgrade of version %1 failed").arg(ver);
        return 0;
    }
    // Closed before returning, because the caller goes on to read the copy and then deletes it.
    agent.CloseConn();
    return 1;
}

// Expects the backup in job->path and the application database's name in job->sql. It runs off the
// window's thread and reports only through the job: on each exit error and result are settled
// before done, and the event comes last.
void RestoreWorker(_stDbJob *job)
{
    job->result = 0;
    const QString app = job->sql;
    // One stamp serves both names: from "shop" come "shop_rs" and "shop_old", each followed by the
    // same milliseconds, so databases left from an earlier run do not collide.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString fresh = app + QStringLiteral("_rs") + stamp;
    const QString aside = app + QStringLiteral("_old") + stamp;
    DbError err;
    auto c = maintenanceConn(&err);
    QString why;
    if (!c) {
        job->error = err.message;
        job->done = 1;
        job->evt.Set();
        return;
    }
    // 1. the backup into a new database: the application database is not touched yet
    bool ok = pgRun(*c, QStringLiteral("CREATE DATABASE \"%1\"").arg(fresh), &why);
    if (ok) {
        // --exit-on-error turns a half-loaded database into a non-zero code, so it is never
        // swapped in. --no-owner gives the objects to the connecting user, as the dump's owners
        // may not exist on this server. The -1 for a tool that did not start counts as a failure
        // too.
        const int rc = KP_RunPgTool(QStringLiteral("pg_restore"),
                                    {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("-d"), fresh,
                                     AppPaths::absolutePath(job->path)},
                                    &why);
        if (rc != 0) {
            rsLog(QStringLiteral("pg_restore: ") + why);
            // Passes no why, so the text from pg_restore remains the error reported to the dialog.
            pgRun(*c, QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(fresh), nullptr);
            ok = false;
        }
    }
    // 2. the other sessions of the application database end; it steps aside and the new one takes its name
    if (ok) {
        // PostgreSQL refuses to rename a database that has sessions, and the one a session is
        // connected to, which is why c is connected to "postgres". The result is not tested: if a
        // session remains, the rename below fails and is handled there.
        pgRun(*c, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()")
                      .arg(CKpString::QuoteValue(app)),
              nullptr);
        ok = pgRun(*c, QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(app, aside), &why);
        if (!ok) {
            // The application database still has its own name here, so only the new one has to go.
            pgRun(*c, QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(fresh), nullptr);
        } else if (!(ok = pgRun(*c, QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(fresh, app), &why))) {
            // the application database is never missing
            pgRun(*c, QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(aside, app), nullptr);
            pgRun(*c, QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(fresh), nullptr);
        }
    }
    // The old data is dropped only after both renames. If the drop fails, that is logged and the
    // restore still counts as a success.
    if (ok)
        pgRun(*c, QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(aside), nullptr);
    c->close();
    job->error = why;
    job->result = ok ? 1 : 0;
    job->done = 1;
    job->evt.Set();
}

// ---- the dialog -----------------------------------------------------------------------------

void CDlgDataRestore::SetFileChooser(FileChooser chooser)
{
    rsFileChooser() = std::move(chooser);
}

CDlgDataRestore::CDlgDataRestore(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据恢复"));
    auto *top = new QVBoxLayout(this);
    auto *fileLabel = new QLabel(QStringLiteral("请输入或选择备份文件(&F)："), this);
    top->addWidget(fileLabel);
    auto *row = new QHBoxLayout;
    auto *file = new QLineEdit(this);
    fileLabel->setBuddy(file);
    file->setMinimumWidth(420);
    auto *sel = new QPushButton(QStringLiteral("选择(&S)"), this);
    row->addWidget(file, 1);
    row->addWidget(sel);
    top->addLayout(row);
    QLabel *status = KP_AddJobStatusRow(this, top);
    auto *restore = new QPushButton(QStringLiteral("恢复(&R)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出(&Q)"), this);
    KP_AddJobButtonRow(top, {restore, quit});
    m_ctrls.insert(IDC_FILE, file);
    m_ctrls.insert(IDC_SELFILE, sel);
    m_ctrls.insert(IDC_STATUS, status);
    m_ctrls.insert(IDC_RESTORE, restore);
    m_ctrls.insert(IDC_EXIT, quit);
    connect(sel, &QPushButton::clicked, this, &CDlgDataRestore::OnSelFile);
    connect(restore, &QPushButton::clicked, this, &CDlgDataRestore::OnRestore);
    connect(quit, &QPushButton::clicked, this, &CDlgDataRestore::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &CDlgDataRestore::OnTimer);

    ReadLastBakFileName(m_strFile);
    file->setText(m_strFile);
    file->setFocus();
}

CDlgDataRestore::~CDlgDataRestore()
{
    // The worker writes into m_job, so it has to end before the member is destroyed.
    m_job.Join();
}

bool CDlgDataRestore::IsBusy() const
{
    // The timer covers the time between the worker's end and OnTimer's reconnection; closing and a
    // second restore are refused until then.
    return m_job.IsRunning() || m_timer->isActive();
}

void CDlgDataRestore::SetStatus(const QString &text)
{
    m_strStatus = text;
    static_cast<QLabel *>(Ctrl(IDC_STATUS))->setText(text);
}

void CDlgDataRestore::OnSelFile()
{
    // The typed text is taken over first, so the chooser starts from it. A cancelled choice leaves
    // the field as it was.
    m_strFile = static_cast<QLineEdit *>(Ctrl(IDC_FILE))->text();
    const QString chosen = rsFileChooser() ? rsFileChooser()(this, m_strFile)
                                           : QFileDialog::getOpenFileName(this, QStringLiteral("选择备份文件"), m_strFile);
    if (chosen.isEmpty())
        return;
    m_strFile = QFileInfo(chosen).absoluteFilePath();
    static_cast<QLineEdit *>(Ctrl(IDC_FILE))->setText(m_strFile);
}

void CDlgDataRestore::OnRestore()
{
    if (IsBusy())
        return;
    m_strFile = static_cast<QLineEdit *>(Ctrl(IDC_FILE))->text();
    // A path ending in a separator names a folder, not a file.
    if (m_strFile.trimmed().isEmpty() || m_strFile.endsWith(u'/') || m_strFile.endsWith(u'\\')) {
        rsMessage(QStringLiteral("指定的备份文件无效！"));
        return;
    }
    m_nDots = 7;
    if (!CKpConfig::EnsureFile(m_strFile, 0) || !QFileInfo(AppPaths::absolutePath(m_strFile)).isFile()) {
        rsMessage(QStringLiteral("指定的备份文件不存在，恢复失败！"));
        return;
    }
    // a backup of the other engine (or of nothing) is refused before anything else
    if (KP_BackupKind(m_strFile) != (KP_IsServerDb() ? KpBackupKind::PgArchive : KpBackupKind::Sqlite)) {
        rsMessage(QStringLiteral("恢复失败！"));
        return;
    }
    if (KP_IsServerDb())
        RestoreServerDb();
    else
        RestoreFileDb();
}

void CDlgDataRestore::RestoreFileDb()
{
    if (KP_AfxMessageBox(QStringLiteral("恢复数据操作将导致现有的数据全部被覆盖，您确定要执行恢复操作吗？"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString live = KP_DbFileInUse();
    const QString source = AppPaths::absolutePath(m_strFile);
    // Canonical paths resolve links and "..", so the live file is recognised under another
    // spelling as well.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(live).canonicalFilePath()) {
        rsMessage(QStringLiteral("备份文件不能与当前数据文件相同！"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // the backup is checked in a copy beside the database; the database changes only in the last step
    const QString copy = live + QStringLiteral(".restore");
    // QFile::copy does not overwrite, so a copy left by an interrupted run would make it fail.
    QFile::remove(copy);
    QString why;
    bool ok = QFile::copy(source, copy);
    if (!ok)
        why = QStringLiteral("cannot copy the backup");
    // Each step runs only if the one before succeeded, so why keeps the text of the first failure.
    ok = ok && KP_CheckSqliteBackup(copy, &why);
    if (ok) {
        KpCoreServices &s = KP_Services();
        if (s.closePhoneBox)
            s.closePhoneBox();
        DbError err;
        ok = g_pDataAgent && g_pDataAgent->CopyFileIntoDb(copy, &err);
        if (!ok)
            why = err.message;
        // Reopened after a failed copy as well, since the program goes on with its old data.
        if (s.openPhoneBox)
            s.openPhoneBox();
    }
    QFile::remove(copy);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        rsLog(QStringLiteral("恢复数据库失败：") + why);
        rsMessage(QStringLiteral("恢复失败！"));
        return;
    }
    WriteLastBakFileName(m_strFile);
    Succeeded();
}

void CDlgDataRestore::RestoreServerDb()
{
    if (KP_AfxMessageBox(QStringLiteral("恢复数据操作将导致现有的数据全部被覆盖，并使所有\n\n当前连接的用户断开连接，您确定要执行恢复操作吗？"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString app = g_stDbEnv.sqlCfg.field[4];
    // Everything that can be tested beforehand is tested while the program's own connections are
    // still open, so a refusal here leaves the session undisturbed.
    if (KP_PgToolPath(QStringLiteral("pg_restore")).isEmpty() || !plainDbName(app)) {
        rsMessage(QStringLiteral("无法创建恢复程序，恢复失败"));
        return;
    }
    DbError err;
    // A trial only: the connection is dropped at once and the worker opens its own.
    if (!maintenanceConn(&err)) {
        rsLog(err.message);
        rsMessage(QStringLiteral("无法连接系统数据库，恢复失败"));
        return;
    }
    // the program's own sessions go now: the application database is renamed at the end
    if (g_pDataAgent)
        g_pDataAgent->CloseAllConns();
    // Filled before Start, because the worker reads path and sql and writes the other three.
    m_job.path = m_strFile;
    m_job.sql = app;
    m_job.done = 0;
    m_job.result = 0;
    m_job.error.clear();
    KpCoreServices &s = KP_Services();
    if (s.closePhoneBox)
        s.closePhoneBox();
    if (!m_job.Start(RestoreWorker))
        return;
    m_timer->start();
    Ctrl(IDC_RESTORE)->setEnabled(false);
    Ctrl(IDC_EXIT)->setEnabled(false);
}

void CDlgDataRestore::OnTimer()
{
    if (!m_job.done) {
        SetStatus(KP_JobProgress(m_strStatus, m_nDots, QStringLiteral("正在恢复，请稍候·")));
        return;
    }
    m_timer->stop();
    // done is set before the thread ends; after Join nothing else touches m_job.
    m_job.Join();
    SetStatus(QString());
    WriteLastBakFileName(m_job.path);
    KpCoreServices &s = KP_Services();
    if (s.openPhoneBox)
        s.openPhoneBox();
    SetStatus(QStringLiteral("正在恢复与应用数据库之间的连接，请稍候·"));
    // Done before the result is looked at, because RestoreServerDb closed the connections and the
    // program needs them after a failed restore too. A failed reconnection is reported, but does
    // not decide whether the restore counts as done.
    if (!g_pDataAgent || !g_pDataAgent->ResetConn()) {
        SetStatus(QStringLiteral("恢复与应用数据库之间的连接时失败！"));
        rsMessage(QStringLiteral("恢复与应用数据库之间的连接时失败！"));
    }
    Ctrl(IDC_RESTORE)->setEnabled(true);
    Ctrl(IDC_EXIT)->setEnabled(true);
    if (m_job.result != 1) {
        if (!m_job.error.isEmpty())
            rsLog(QStringLiteral("恢复数据库失败：") + m_job.error);
        SetStatus(QStringLiteral("恢复失败！"));
        rsMessage(QStringLiteral("恢复失败！"));
        return;
    }
    Succeeded();
}

void CDlgDataRestore::Succeeded()
{
    SetStatus(QStringLiteral("恢复成功！"));
    rsMessage(QStringLiteral("恢复成功！"));
    // Set before accept ends exec, since the service asks for it right afterwards.
    m_bRestored = 1;
    accept();
}

void CDlgDataRestore::reject()
{
    // Unlike the initialisation dialog, this one does not wait for its job: closing is simply
    // refused until OnTimer has finished.
    if (IsBusy())
        return;
    QDialog::reject();
}

void CDlgDataRestore::closeEvent(QCloseEvent *e)
{
    if (IsBusy()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CDlgDataRestore::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        KP_Help(10008, 15);
        return;
    }
    QDialog::keyPressEvent(e);
}

void KP_InstallRestoreServices()
{
    KP_Services().dataRestore = [](QWidget *frame) {
        int restored = 0;
        {
            // The block destroys the dialog before the frame reacts to the new data, so
            // OnDataReplaced runs with no restore dialog open and no worker left.
            CDlgDataRestore dlg(frame);
            dlg.exec();
            restored = dlg.Restored();
        }
        if (restored && CKpFrame::instance())
            CKpFrame::instance()->OnDataReplaced();
    };
}
