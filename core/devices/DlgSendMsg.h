// The bulk short-message dialog: one text to a list of recipients, ten numbers a request, on a
// worker thread with a status line; the balance query, the password change, templates and the
// import of recipients from a workbook.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class CAdvListCtrl;
class CKpDOHooker;
class CSMALHooker;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class CDlgSendMsg;

// One sending, shared by the dialog and its thread. The end event is signalled while no send runs.
struct SmsSendJob
{
    int statusId = 1106;
    int rowCount = 0;
    std::atomic<int> finished{0};
    std::atomic<int> result{0};
    std::atomic<int> cancel{0};
    std::atomic<int> ended{1};
    QString areaCode;
    QStringList fields;    // account id, password, text, send id, names, numbers
    QStringList names;     // the list's rows, copied when the send starts
    QStringList numbers;
    QPointer<CDlgSendMsg> dlg;
    CKpDOHooker *owner = nullptr;
};

class CDlgSendMsg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 448 };
    // recipients: name, number pairs (an odd last element is dropped); owner is told of every batch sent.
    CDlgSendMsg(const QStringList *recipients, QWidget *parent = nullptr, CKpDOHooker *owner = nullptr);
    ~CDlgSendMsg() override;

    void OnQueryBalance();
    void OnModifyPwd();
    void OnLoadTemplate();
    void OnSaveTemplate();
    void OnAddRow();
    void OnDelete();
    void OnImport();
    // Reads recipients from the workbook's first sheet into the list.
    void ImportList(const QString &path);
    // The checks in their order, then the send thread. 1 when a send started.
    int OnSend();
    // Asks a running send to stop (the dialog stays open).
    void OnCancelSend();
    // Ends the dialog once the send thread has ended.
    void OnQuit();

    QLineEdit *Edit(int id) const;   // 1279, 1032, 1280, 1281, 1246, 1287, 1286
    QPlainTextEdit *TextEdit() const { return m_edtText; }
    CAdvListCtrl *List() const { return m_list; }
    QLabel *StatusLine() const { return m_status; }
    QPushButton *Button(int id) const;
    // Every text the status line showed since the dialog opened.
    const QStringList &StatusTexts() const { return m_statusLog; }
    const SmsSendJob &Job() const { return *m_job; }
    bool SendEnded() const { return m_job->ended.load() != 0; }

    // For the send thread (queued onto the dialog's thread).
    void SetStatusText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildUi();
    void OnInitDialog(const QStringList *recipients);
    void OnTimer();
    void OnSendEnded();
    void WaitSendEnd();
    void AddListRow(const QString &name, const QString &number);
    void EnableSending(bool sending);

    std::shared_ptr<SmsSendJob> m_job;
    CKpDOHooker *m_pOwner;
    CAdvListCtrl *m_list = nullptr;
    std::unique_ptr<CSMALHooker> m_hooker;
    QPlainTextEdit *m_edtText = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_timer = nullptr;
    QList<QLineEdit *> m_edits;
    QList<QPushButton *> m_buttons;
    QStringList m_statusLog;
};

// The send thread's work; the job's end event is signalled at its end.
void SendMsgThread(std::shared_ptr<SmsSendJob> job);
