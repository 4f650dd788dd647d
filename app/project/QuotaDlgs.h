// The tender budget's quota picker and its dialog of new quotas; both add to the budget dialog that
// opened them.
#pragma once

#include "core/lists/AdvListCtrl.h"

#include <QDialog>

class CBudget;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The catalogue's quotas, searched and filtered; a double click adds one to the current sub-budget.
class CQuota : public QDialog
{
    Q_OBJECT
public:
    enum { IDC_FIND_ID = 3135, IDC_FIND_NAME = 3133, IDC_FIND = 3134, IDC_TYPES = 3136, IDC_FILTER = 3137,
           IDC_LIST = 3132, IDC_PROCESS = 3141 };
    explicit CQuota(CBudget *budget);

    void OnSearch();
    void OnFilter();
    void OnClickList();
    void OnDblClkList();

    QLineEdit *FindId() const { return m_id; }
    QLineEdit *FindName() const { return m_name; }
    QListWidget *Types() const { return m_types; }
    CAdvListCtrl *List() const { return m_list; }
    QPlainTextEdit *Process() const { return m_process; }
    QPushButton *Button(int id) const;
    int TypeCount() const { return m_nTypeCount; }
    // The note shown over an empty catalogue.
    QLabel *EmptyNote() const { return m_empty; }

private:
    // Lists the quotas of the condition (none: all).
    void ListQuotas(const QString &where);

    CBudget *m_pBudget;
    QLineEdit *m_id = nullptr;
    QLineEdit *m_name = nullptr;
    QListWidget *m_types = nullptr;
    CAdvListCtrl *m_list = nullptr;
    QPlainTextEdit *m_process = nullptr;
    QList<QPushButton *> m_buttons;
    QLabel *m_empty = nullptr;
    int m_nTypeCount = 0;
};

// Ten rows of quotas not in the catalogue; "添加" gives each an id and adds it to the budget.
class CDlgNewQuota : public QDialog
{
    Q_OBJECT
public:
    enum { IDC_GRID = 3143, IDC_ADD = 3144, kRows = 10 };
    explicit CDlgNewQuota(CBudget *budget);
    ~CDlgNewQuota() override;

    // 1 when the row passes the check (the message shown otherwise).
    int CheckRow(int row);
    // 1 when the quotas were added and the dialog closed.
    int OnAdd();
    void OnClickGrid();

    CAdvListCtrl *Grid() const { return m_grid; }
    QPushButton *AddButton() const { return m_add; }
    // Where the missing quota types or levels are entered; null when the budget has both.
    QLabel *BaseDataNote() const { return m_note; }

    class CNewQuotaHooker : public CALCHooker
    {
    public:
        explicit CNewQuotaHooker(CDlgNewQuota *d) : m_pDlg(d) {}
        int OnEditCellValChg(int row, int col, QString &text) override;
        CDlgNewQuota *m_pDlg;
    };
    CNewQuotaHooker &Hooker() { return m_hooker; }

private:
    CBudget *m_pBudget;
    CAdvListCtrl *m_grid = nullptr;
    QPushButton *m_add = nullptr;
    QLabel *m_note = nullptr;
    CNewQuotaHooker m_hooker{this};
};
