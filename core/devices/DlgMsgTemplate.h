// The short-message templates of msgTmpInfo: kept in a list, one handed back to the caller.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class CAdvListCtrl;
class CSMALHooker;
class QPlainTextEdit;
class QPushButton;

class CDlgMsgTemplate : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 449 };
    // result is written only when a template is taken (OK or a double click).
    CDlgMsgTemplate(QString &result, QWidget *parent = nullptr);
    ~CDlgMsgTemplate() override;

    void OnNew();
    void OnDelete();
    // 1 when every row was saved.
    int OnSave();
    void OnOK();
    // A click on a row shows its text; a double click takes it.
    void OnRowClick();
    void OnRowDblClk(int row);

    CAdvListCtrl *List() const { return m_list; }
    QPlainTextEdit *TextEdit() const { return m_edtText; }
    QPushButton *Button(int id) const;   // 1037, 1038, 519, 1, 1159
    // The row's msgTmpId, empty for a row not saved yet.
    QString RowId(int row) const { return m_ids.value(row); }

private:
    void Load();
    void AddListRow(const QString &type, const QString &text, const QString &id);

    QString &m_result;
    CAdvListCtrl *m_list = nullptr;
    std::unique_ptr<CSMALHooker> m_hooker;
    QPlainTextEdit *m_edtText = nullptr;
    QList<QPushButton *> m_buttons;
    QStringList m_ids;   // by row
};
