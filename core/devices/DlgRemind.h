// One due reminder: its text, a line describing its settings and, for a condition reminder, the
// watched data object's matching records, from which a record opens in its view.
#pragma once

#include <QDialog>
#include <QString>

class CAdvListCtrl;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct _stRemindRec;

class CDlgRemind : public QDialog
{
    Q_OBJECT
public:
    enum { IDD_COND = 429, IDD_TEXT = 430 };
    // rec stays the caller's and must outlive the dialog.
    CDlgRemind(const _stRemindRec *rec, bool hideSettings, QWidget *parent = nullptr);
    ~CDlgRemind() override;

    // The settings line of a reminder.
    static QString SettingsLine(const _stRemindRec &rec);
    // A double click on a list row: opens the record in its view.
    void OnRowDblClk();
    void OnSettings();

    CAdvListCtrl *List() const { return m_list; }   // null for a text-only reminder
    QLabel *SettingsLabel() const { return m_settings; }
    QPlainTextEdit *TextEdit() const { return m_text; }
    QPushButton *Button(int id) const;   // 521, 2
    quint32 DOIdx() const { return m_doid; }

private:
    const _stRemindRec *m_rec;
    quint32 m_doid = 0;
    CAdvListCtrl *m_list = nullptr;
    QLabel *m_settings = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_btnSettings = nullptr;
    QPushButton *m_btnQuit = nullptr;
};
