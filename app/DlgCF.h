// The data carry-over dialog and the base it shares with the project close dialog: two project
// lists, the transfer buttons, the execution on a worker thread and the 500 ms progress display.
#pragma once

#include "app/CarryOver.h"
#include "core/base/KpDOHooker.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class CAdvListBox;
class QLabel;
class QPushButton;
class QThread;

class CDlgProjWork : public QDialog
{
    Q_OBJECT
public:
    enum {
        IDC_LB_ALL = 3100, IDC_STATUS = 3003, IDC_EXEC = 3004, IDC_QUIT = 3005, IDC_HELP = 2611,
        IDC_ADD = 2623, IDC_DEL = 2624, IDC_ADDALL = 2625, IDC_DELALL = 2626,
    };
    ~CDlgProjWork() override;

    // Fills the project list; 0 when the projects cannot be read (the lists stay empty).
    virtual int OnInitDialog();
    // OnInitDialog, then the dialog runs modally.
    int DoModal();

    void OnAdd();
    void OnDel();
    void OnAddAll();
    void OnDelAll();
    void OnOK();       // 执行
    void OnCancel();   // 退出
    void OnHelp();
    // The progress display of timer 1.
    void OnTimer(unsigned id);

    // The worker's procedure (tests give their own).
    void SetWorkProc(CFWorkProc proc) { m_workProc = std::move(proc); }

    CAdvListBox *LeftList() const { return m_lbLeft; }
    CAdvListBox *RightList() const { return m_lbRight; }
    QString StatusText() const { return m_strStatus; }
    QString ShownStatus() const;
    _stCFWork &WorkBlock() { return *m_pWork; }
    QThread *Worker() const { return m_pThread; }
    bool IsRunning() const { return m_nTimer != 0; }
    QWidget *Control(int id) const;

protected:
    CDlgProjWork(QWidget *parent, int dlgId, const QString &caption, int rightId, const QString &rightLabel, bool fillRight);
    // Extra controls of a dialog, placed below the lists.
    QWidget *ExtraArea() const { return m_extra; }
    // What the work block needs besides the project names (the carry-over's new file).
    virtual void PrepareWork(_stCFWork &) {}

    void timerEvent(QTimerEvent *e) override;
    void reject() override;

    CKpDOHooker m_hooker;

private:
    void EnableWorkCtrls(bool on);

    bool m_bFillRight;
    CAdvListBox *m_lbLeft = nullptr;
    CAdvListBox *m_lbRight = nullptr;
    QLabel *m_stcStatus = nullptr;
    QWidget *m_extra = nullptr;
    QString m_strStatus;
    std::shared_ptr<_stCFWork> m_pWork;
    CFWorkProc m_workProc;
    QPointer<QThread> m_pThread;
    int m_nStepShown = 0;
    int m_nDotCount = 0;
    int m_nTimer = 0;
};

// "数据结转" (2504): every project starts in the right list, as chosen for carry-over.
class CDlgCF : public CDlgProjWork
{
    Q_OBJECT
public:
    enum { IDD = 2504, IDC_LB_SEL = 3102 };
    explicit CDlgCF(QWidget *parent = nullptr);

protected:
    void PrepareWork(_stCFWork &w) override;
};
