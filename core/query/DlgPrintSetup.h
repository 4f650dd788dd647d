// The print options of a list or a statistics: which table (or two adjacent levels), which records
// and which pages; counts the pages with the list print engine.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "core/query/PrintCtx.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgPrintSetup : public QDialog
{
public:
    enum { IDD = 411 };
    // The view has set doIndex, printDC, pageStarts, lists, statView and the setup's doIndex.
    CDlgPrintSetup(QWidget *parent, _stStatPrintParam *pParam);
    ~CDlgPrintSetup() override;

    void setVisible(bool visible) override;

    // Controls.
    QRadioButton *SingleButton() const { return m_single; }
    QRadioButton *ComboButton() const { return m_combo; }
    QCheckBox *TableBox(int table) const { return m_table[table - 1]; }   // from 1
    QGroupBox *TableGroup() const { return m_tableGroup; }
    QGroupBox *RecordGroup() const { return m_recGroup; }
    QGroupBox *PageGroup() const { return m_pageGroup; }
    QRadioButton *AllRecordsButton() const { return m_allRec; }
    QRadioButton *SomeRecordsButton() const { return m_someRec; }
    QLineEdit *RecFromBox() const { return m_recFrom; }
    QLineEdit *RecToBox() const { return m_recTo; }
    QPushButton *CountButton() const { return m_count; }
    QRadioButton *AllPagesButton() const { return m_allPages; }
    QRadioButton *SomePagesButton() const { return m_somePages; }
    QLineEdit *PageFromBox() const { return m_pageFrom; }
    QLineEdit *PageToBox() const { return m_pageTo; }
    QPushButton *AdvancedButton() const { return m_adv; }
    QPushButton *PreviewButton() const { return m_preview; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

    int TableCount() const { return m_tables; }
    int RecordCount() const { return m_recCount; }
    bool PageCountCurrent() const { return m_countCurrent; }

private:
    void BuildUi();
    void OnInitDialog();
    void OnSingle();
    void OnCombo();
    void OnTableClicked(int table);
    void OnAllRecords();
    void OnAllPages();
    void OnCountPages();
    void OnAdvanced();
    void OnFinish(int preview);
    // Recomputes the record range from the ticked tables.
    void RecomputeRecords();
    // The ticked tables: their number, the lowest and the highest.
    int CountTicked(int *lowest = nullptr, int *highest = nullptr) const;
    bool ChoiceUsable() const;
    // Counts the pages on the dialog's context after the record range was taken.
    void CountNow();
    // An empty box shows its message and takes the focus: false.
    bool Filled(QLineEdit *box, const QString &message);
    CAdvListCtrl *List(int table) const;
    quint32 TableDO(int table) const;
    void ShowRange();

    _stStatPrintParam *m_pParam;
    CPrintCtx m_ctx;
    bool m_inited = false;
    int m_tables = 1;
    int m_mode = -1;           // 1 one table, 0 a table combination
    int m_recCount = 0;
    bool m_countCurrent = false;

    QGroupBox *m_tableGroup = nullptr;
    QRadioButton *m_single = nullptr;
    QRadioButton *m_combo = nullptr;
    QCheckBox *m_table[4] = {};
    QGroupBox *m_recGroup = nullptr;
    QRadioButton *m_allRec = nullptr;
    QRadioButton *m_someRec = nullptr;
    QLineEdit *m_recFrom = nullptr;
    QLineEdit *m_recTo = nullptr;
    QPushButton *m_count = nullptr;
    QGroupBox *m_pageGroup = nullptr;
    QRadioButton *m_allPages = nullptr;
    QRadioButton *m_somePages = nullptr;
    QLineEdit *m_pageFrom = nullptr;
    QLineEdit *m_pageTo = nullptr;
    QPushButton *m_adv = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
