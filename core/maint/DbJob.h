// The record of one database job that runs on a worker (backup, restore, initialisation): its dialog
// or the process owns it for the whole job and polls it; the worker only fills it in.
#pragma once

#include "core/data/KpEvent.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

struct _stDbJob
{
    std::atomic<int> done{0};      // 1 when the worker has finished
    std::atomic<int> result{0};    // 1 = success
    CKpEvent evt{false, false};    // automatic reset, not signalled
    QString path;                  // the file of the job
    QString sql;                   // the job's statement, where it has one

    // An automatic backup: the worker itself records a success (last backup file, old backups).
    int automatic = 0;
    // The tool's or the engine's text of a failure (for the run log).
    QString error;

    _stDbJob() = default;
    _stDbJob(const _stDbJob &) = delete;
    _stDbJob &operator=(const _stDbJob &) = delete;
    ~_stDbJob() { Join(); }

    // 1 while a worker started on this record has not ended.
    int IsRunning() const { return m_running.load(); }
    // Runs work(this) on a worker thread; 0 (and nothing started) while the last worker still runs,
    // so a record is never reused under a running worker.
    int Start(std::function<void(_stDbJob *)> work);
    // Waits for the worker (if any) to end.
    void Join();

private:
    std::atomic<int> m_running{0};
    std::thread m_worker;
};

// The progress line of a running job, one tick every 500 ms: the busy text with one dot, then a dot more
// per tick up to eight, then again (dots starts at 7 when the job starts).
QString KP_JobProgress(const QString &line, quint16 &dots, const QString &busy);

// Whether the system's database is the server database (else the file database).
bool KP_IsServerDb();
