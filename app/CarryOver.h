// The project close and the data carry-over: the work block that a project dialog shares with its
// worker thread, and the processing that the worker runs.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Shared by a dialog (UI thread) and its worker. The worker sets the progress text before the step
// number and the success flag before the done flag; the dialog reads the flags, then the text.
struct _stCFWork
{
    std::atomic<int> nDone{0};
    std::atomic<int> bSuccess{0};
    std::atomic<int> nStep{0};
    QStringList arrProjName;   // set before the worker starts; read-only while it runs
    QString strTarget;         // carry-over: the new account set's file (native path)

    void Reset();
    // A new step: its text first, then its number.
    void SetProgress(int step, const QString &text);
    QString GetProgressText() const;

private:
    mutable QMutex m_mutex;
    QString m_strProgress;
};

// What a dialog's worker thread runs on the block; it ends by setting bSuccess and nDone.
using CFWorkProc = std::function<unsigned(_stCFWork *)>;

// Closing: isEnable of every chosen project becomes "否", all in one transaction. 1 on success.
int KP_CloseProjects(_stCFWork *pWork);
// Carrying over: a new account set made from the template at strTarget with the base information,
// the chosen projects and their opening balances; the current account set is left as it is. On a
// failure the new file is removed. 1 on success.
int KP_CarryOverProjects(_stCFWork *pWork);

// The worker procedures of the close and carry-over dialogs (the processing, then the flags).
unsigned KP_CloseProjWorker(_stCFWork *pWork);
unsigned KP_CarryOverWorker(_stCFWork *pWork);

// A new account set's file beside the database in use: "<stem>_cf<yyyyMMddHHmmss>.db" (with "_2",
// "_3", ... when taken). Native path.
QString KP_NewAccountSetPath();
// The template database that new databases are copied from. Native path.
QString KP_TemplateDbPath();
// Base tables copied whole into a new account set besides those of _tq_baseInfoTable.
const QStringList &KP_CarryOverFixedTables();
