// Data initialisation: dialog 408 empties the business tables, keeping the users and rights, the system's
// "_tq_" tables, the reserved tables of _tq_reserved and, when asked, the base information. The whole
// walk, the hookers' own resets included, is one transaction on both engines: a failure leaves every
// table as it was (docs/maintenance.md).
#pragma once

#include "core/maint/DbJob.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QTimer;

// The walk on the calling thread's connection. status receives "正在初始化 【…】" per table; on failure
// message holds the text to show. 1 when every table was emptied and the transaction committed.
int KP_InitData(int keepBaseInfo, const std::function<void(const QString &)> &status, QString *message);
// Worker of the server form: the walk on the worker's own connection (job->sql "1" or "2": 2 keeps
// the base information).
void InitWorker(_stDbJob *job);

class CDlgDataInit : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 408 };
    enum { IDC_NUMBER = 1101, IDC_TYPED = 1102, IDC_KEEPBASE = 1104, IDC_STATUS = 1106, IDC_EXECUTE = 1011, IDC_EXIT = 1012 };

    explicit CDlgDataInit(QWidget *parent = nullptr);
    ~CDlgDataInit() override;

    QWidget *Ctrl(int id) const { return m_ctrls.value(id); }
    int Number() const { return m_nNumber; }
    bool IsBusy() const;
    const _stDbJob &Job() const { return m_job; }

    void OnExecute();
    void OnTimer();
    // Closing waits for a running job (the window kept painted).
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void SetStatus(const QString &text);
    void Finished(int ok, const QString &message);

    QHash<int, QWidget *> m_ctrls;
    int m_nNumber = 0;
    quint16 m_nDots = 0;
    QString m_strStatus;
    _stDbJob m_job;
    QTimer *m_timer = nullptr;
};

// Puts the initialisation on the core's service table (KP_InstallServices).
void KP_InstallInitServices();
