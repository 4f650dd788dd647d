// Data restore: dialog 410 puts a backup of core/maint/DataBackup back. A file database is checked in a
// copy beside it and then copied into the live database in one online copy; a server database is restored
// by pg_restore into a new database on a worker, which then takes the application database's name
// (docs/maintenance.md). Any failure leaves the database in use as it was.
#pragma once

#include "core/maint/DbJob.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QTimer;

// What a backup file holds, from its first bytes.
enum class KpBackupKind { Unknown, Sqlite, PgArchive };
KpBackupKind KP_BackupKind(const QString &path);

// Checks a copy of an SQLite backup (integrity, the system's tables, a version not newer than the
// program's; an older one is upgraded in the copy); 0 with why set.
int KP_CheckSqliteBackup(const QString &copy, QString *why);
// Worker of the server restore: pg_restore of job->path into a new database that then replaces the
// application database (job->sql names it).
void RestoreWorker(_stDbJob *job);

class CDlgDataRestore : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 410 };
    enum { IDC_FILE = 1103, IDC_SELFILE = 1105, IDC_STATUS = 1106, IDC_RESTORE = 1117, IDC_EXIT = 1012 };

    explicit CDlgDataRestore(QWidget *parent = nullptr);
    ~CDlgDataRestore() override;

    QWidget *Ctrl(int id) const { return m_ctrls.value(id); }
    const _stDbJob &Job() const { return m_job; }
    bool IsBusy() const;
    // 1 once a restore succeeded: the caller closes the documents and logs in again.
    int Restored() const { return m_bRestored; }

    void OnSelFile();
    void OnRestore();
    void OnTimer();
    void reject() override;

    QString m_strFile;

    // Replaceable for tests: the file chooser (current path -> chosen path, empty when cancelled).
    using FileChooser = std::function<QString(QWidget *, const QString &current)>;
    static void SetFileChooser(FileChooser chooser);

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void RestoreFileDb();
    void RestoreServerDb();
    void SetStatus(const QString &text);
    void Succeeded();

    QHash<int, QWidget *> m_ctrls;
    QString m_strStatus;
    quint16 m_nDots = 0;
    _stDbJob m_job;
    QTimer *m_timer = nullptr;
    int m_bRestored = 0;
};

// Puts the restore on the core's service table (KP_InstallServices).
void KP_InstallRestoreServices();
