// The current user's reminders in _tq_remindTrans: listed, added, modified, deleted and previewed;
// every change re-schedules the timed reminders.
#pragma once

#include <QDialog>
#include <QString>

#include "core/devices/RemindTrans.h"

class CAdvListCtrl;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QWidget;

class CDlgRemindCfg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 431 };
    // select: the transId of the row to select when the dialog opens (may be empty).
    CDlgRemindCfg(const QString &select, QWidget *parent = nullptr);
    ~CDlgRemindCfg() override;

    // 1 when done (after its message).
    int OnAdd();
    int OnModify();
    int OnDelete();
    // Shows the form's reminder in the reminder dialog; nothing is saved.
    int OnPreview();
    // A click on a row loads it into the form.
    void LoadRecord(const QString &transId);

    void OnTypeChanged();
    void OnDOChanged();
    void OnFieldChanged();

    CAdvListCtrl *List() const { return m_list; }
    QWidget *Ctrl(int id) const;   // the controls by id
    QComboBox *Combo(int id) const;
    QLineEdit *Edit(int id) const;
    QDateEdit *DateEdit() const { return m_date; }
    void SetTimeType(int t);
    void SetDateType(int t);
    int TimeType() const;
    int DateType() const;
    // The preview's reminder dialog runs through this (the real dialog when unset).
    static void SetPreviewShower(std::function<void(const _stRemindRec &)> shower);

private:
    void BuildUi();
    void LoadList(const QString &select);
    // The form's values into rec; 0 after a message with the focus on the field concerned.
    int CheckForm();
    int CheckCondition();
    int ReadForm(_stRemindRec &rec, bool normalise, bool modifying);
    QStringList RowCells(const _stRemindRec &rec, bool modifying) const;
    QString FieldType() const;

    CAdvListCtrl *m_list = nullptr;
    QDateEdit *m_date = nullptr;
    QButtonGroup *m_timeGroup = nullptr;
    QButtonGroup *m_dateGroup = nullptr;
    QList<QWidget *> m_ctrls;
    _stRemindRec m_rec;
};
