// Data backup: the backup dialog, the settings file dbMain, the default backup file names, the last
// backup file, the deletion of old backups, the daily and the exit backup. A file database is
// compacted and copied with the engine's online copy; a server database is dumped by pg_dump on a
// worker (docs/maintenance.md).
#pragma once

#include "core/maint/DbJob.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QTimer;

// The backup settings (dbMain, section "main") with the defaults of the run mode.
struct KpBackupSettings
{
    int autoDelBakFile = 0;
    int timeType = 0;
    int autoBakWhenExit = 0;
    int confirmWhenExit = 1;
    QString delBakDayCount = QStringLiteral("10");   // as the dialog shows it
    QString bakTime = QStringLiteral("17:50");       // "HH:MM" or empty

    // <application folder>/config/sys/db/dbMain
    static QString FilePath();
    static KpBackupSettings Read();
    // The day count as a number (its leading integer; 0 when there is none).
    int DayCount() const;
};

// The last backup file (lastBakFileName under the system's key).
int ReadLastBakFileName(QString &out);
int WriteLastBakFileName(const QString &path);
// The name for the next backup; out first receives the remembered name (so a dialog's name is
// replaced by it). 0 when no folder can take the file.
int GetDefaultBackupFileName(QString &out);
// Deletes the backups of the same naming series older than the set number of days beside path.
void DeleteOldBackups(const QString &path);

// The process-wide job of the automatic backups.
_stDbJob &KP_AutoBackupJob();
// Starts an automatic backup to path on job: a file database is copied at once, a server database
// dumped on the job's worker; the job's event is signalled when it has ended. A success records the
// file as the last backup and deletes old backups. 0 when it failed or was skipped.
int StartAutoBackup(const QString &path, _stDbJob &job);
// The daily backup: 1 after a login or a save of the settings, 0 when timer 3 fired.
void ScheduleAutoBackup(int bSchedule);
// The automatic backup at exit; waits for it with the window kept painted.
void BackupOnExit();
// Worker of the server backup: pg_dump of the application database into job->path.
void BackupWorker(_stDbJob *job);

// The database file in use (the account set's, else the system's), native.
QString KP_DbFileInUse();
// The compaction of the file database with the telephone box closed around it; 1 when compacted.
int KP_CompactAround();
// Copies the open file database into target through a temporary file beside it; 0 with why set.
int KP_CopyDbFile(const QString &target, QString *why);
// The path of a PostgreSQL client tool (pg_dump, pg_restore, psql): on the search path, else the
// newest of /usr/lib/postgresql/<n>/bin; empty when there is none.
QString KP_PgToolPath(const QString &tool);
// Runs a PostgreSQL client tool with the connection of the server settings (host, port and user
// as options, the password only in its environment); the tool's exit code, -1 when it could not
// start. Its error output goes to *err.
int KP_RunPgTool(const QString &tool, const QStringList &args, QString *err);

class CDlgDataBackup : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 409 };
    enum {
        IDC_FILE = 1103, IDC_SELFILE = 1105, IDC_AUTOEXIT = 1214, IDC_CONFIRMEXIT = 1118, IDC_AUTODEL = 1215,
        IDC_DAYS = 1140, IDC_TIMETYPE = 1206, IDC_TIME = 1212, IDC_STATUS = 1106, IDC_SAVECFG = 519,
        IDC_BACKUP = 1116, IDC_EXIT = 1012,
    };

    explicit CDlgDataBackup(QWidget *parent = nullptr);
    ~CDlgDataBackup() override;

    QWidget *Ctrl(int id) const { return m_ctrls.value(id); }
    const _stDbJob &Job() const { return m_job; }
    bool IsBusy() const;

    void OnInitDialog();
    void OnSelFile();
    void OnSaveCfg();
    void OnBackup();
    void OnTimer();
    // The controls' values into the members (save: 1) or back (0).
    void UpdateData(int save);

    // Members bound to the controls.
    int m_autoDelBakFile = 0;
    int m_timeType = 0;
    int m_autoBakWhenExit = 0;
    int m_confirmWhenExit = 1;
    QString m_strFile;
    QString m_strStatus;
    QString m_strDays;
    QString m_strTime;

    // Replaceable for tests: the file chooser (proposed path -> chosen path, empty when cancelled).
    using FileChooser = std::function<QString(QWidget *, const QString &proposed)>;
    static void SetFileChooser(FileChooser chooser);

    // Closing: refused while a job runs (the record outlives its worker).
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void EnableDeps();
    void SetStatus(const QString &text);

    QHash<int, QWidget *> m_ctrls;
    quint16 m_nDots = 0;
    _stDbJob m_job;
    QTimer *m_timer = nullptr;
};

// Puts the backup on the core's service table (KP_InstallServices).
void KP_InstallBackupServices();
