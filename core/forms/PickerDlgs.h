// The small modal dialogs through which the form pages ask for dates, date ranges, times, months and
// long texts.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QDialog>
#include <QPoint>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimeEdit;

// Control ids of the templates.
enum : int {
    IDC_PICK_OK = 1011,
    IDC_PICK_CANCEL = 1012,
    IDC_PICK_SINGLE = 1051,
    IDC_PICK_RANGE = 1052,
    IDC_PICK_BIGTXT = 1062,
    IDC_PICK_STARTTIME = 1090,
    IDC_PICK_ENDTIME = 1092,
    IDC_PICK_START = 1093,
    IDC_PICK_END = 1094,
    IDC_PICK_MONTH = 1095,
    IDC_PICK_YEAR = 1096,
    IDC_PICK_ENDMONTH = 1097,
    IDC_PICK_ENDYEAR = 1098,
    IDC_PICK_STARTLABEL = 1135,
    IDC_PICK_ENDLABEL = 1136,
};

// What the three date pickers share: the position (client coordinates of the parent; screen
// coordinates without a parent), the result text and the single/range radio buttons.
class CDlgPickBase : public QDialog
{
    Q_OBJECT
public:
    // The control of a template id, or null.
    QWidget *Item(int id) const;
    QPushButton *OkButton() const { return m_btnOK; }
    // OK: writes the result (only with a result text) and closes with IDOK.
    virtual void OnOK() = 0;

protected:
    CDlgPickBase(QPoint pos, QWidget *parent, QString *result, int templateId, const QString &caption);
    // Adds a control with its template id.
    template <typename W>
    W *Add(W *w, int id);
    void AddRadios(const QString &single, const QString &range, int rangeChosen);
    // Puts the buttons under the controls and fixes the size.
    void FinishLayout(QWidget *controls);
    void MoveToPosition(bool centreWhenUnset);
    // Enter anywhere confirms; F1 opens the help topic when one is set.
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    int RangeChosen() const;
    virtual void OnRangeChanged(int range) = 0;

    QPoint m_pos;
    QString *m_pResult;
    int m_nTemplate;
    unsigned m_nHelpId = 0;
    QRadioButton *m_rdoSingle = nullptr;
    QRadioButton *m_rdoRange = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

// A date ("%Y-%m-%d") or a period (start, "至", end).
class CDlgDate : public CDlgPickBase
{
    Q_OBJECT
public:
    enum { IDD = 405, IDD_ONE = 418 };
    // pos (-1, -1) centres the dialog.
    CDlgDate(int onlyOne, QPoint pos, QWidget *parent, QString *result, int defPeriod);
    QDateEdit *StartPicker() const { return m_dtpStart; }
    QDateEdit *EndPicker() const { return m_dtpEnd; }
    QLabel *StartLabel() const { return m_lblStart; }
    void OnOK() override;

protected:
    void showEvent(QShowEvent *e) override;
    void OnRangeChanged(int range) override;

private:
    int m_bOnlyOne;
    QDateEdit *m_dtpStart = nullptr;
    QDateEdit *m_dtpEnd = nullptr;
    QLabel *m_lblStart = nullptr;
    bool m_bPlaced = false;
};

// A date and time ("%Y-%m-%d %H:%M:%S") or a period of two.
class CDlgDateTime : public CDlgPickBase
{
    Q_OBJECT
public:
    enum { IDD = 404 };
    CDlgDateTime(QPoint pos, QWidget *parent, QString *result);
    QDateEdit *StartDate() const { return m_dtpStart; }
    QTimeEdit *StartTime() const { return m_tmStart; }
    QDateEdit *EndDate() const { return m_dtpEnd; }
    QTimeEdit *EndTime() const { return m_tmEnd; }
    void OnOK() override;

protected:
    void showEvent(QShowEvent *e) override;
    void OnRangeChanged(int range) override;

private:
    QDateEdit *m_dtpStart = nullptr;
    QTimeEdit *m_tmStart = nullptr;
    QDateEdit *m_dtpEnd = nullptr;
    QTimeEdit *m_tmEnd = nullptr;
    bool m_bPlaced = false;
};

// A month (year, "-", two-digit month) or a period of two.
class CDlgMonth : public CDlgPickBase
{
    Q_OBJECT
public:
    enum { IDD = 406, IDD_ONE = 419 };
    CDlgMonth(QPoint pos, QWidget *parent, QString *result, int onlyOne, int defPeriod);
    QComboBox *StartYear() const { return m_cboYear; }
    QComboBox *StartMonth() const { return m_cboMonth; }
    QComboBox *EndYear() const { return m_cboEndYear; }
    QComboBox *EndMonth() const { return m_cboEndMonth; }
    QLabel *StartLabel() const { return m_lblStart; }
    void OnOK() override;

protected:
    void showEvent(QShowEvent *e) override;
    void OnRangeChanged(int range) override;

private:
    int m_bOnlyOne;
    QComboBox *m_cboYear = nullptr;
    QComboBox *m_cboMonth = nullptr;
    QComboBox *m_cboEndYear = nullptr;
    QComboBox *m_cboEndMonth = nullptr;
    QLabel *m_lblStart = nullptr;
    bool m_bPlaced = false;
};

// Views and edits the long text of a page control; command "bigtxt?" + data-object index + "," +
// control name (a detail row's control carries "_" and the row).
class CDlgBigTxt : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 427 };
    CDlgBigTxt(kp::html::HtmlDocument *doc, const QString &command, QWidget *parent = nullptr);
    QTextEdit *Editor() const { return m_edit; }
    QString ControlName() const { return m_strCtrl; }
    QString FieldName() const { return m_strField; }
    void OnOK();

protected:
    void showEvent(QShowEvent *e) override;

private:
    kp::html::HtmlDocument *m_pDoc;
    quint32 m_nDOID = 0;
    QString m_strCtrl;
    QString m_strField;
    QTextEdit *m_edit = nullptr;
};

// The page command "bigtxt": the long-text dialog over the view. 1.
int KP_OnBigTxt(QWidget *view, kp::html::HtmlDocument *doc, const QString &command);

// Registers the date picker as the application core's date service (pickDate).
void KP_InstallPickerServices();
