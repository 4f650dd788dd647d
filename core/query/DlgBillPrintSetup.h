// The choice of what a bill print holds (main record, detail tables, approval records), kept per
// data object, with the do-not-ask choice.
#pragma once

#include "core/query/AdvPrintSetup.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// The settings file of a bill's print options: config\AdvBillPrintCfg\<table> (section "main":
// printFlag, notPrompt, STPrintFlag, STNotPrompt).
QString KP_BillPrintCfgFile(const QString &table);

class CDlgBillPrintSetup : public QDialog
{
public:
    enum { IDD = 417 };
    // No parent window. Loads the setup and the stored choice into *pParam at once.
    explicit CDlgBillPrintSetup(_stBillPrintParam *pParam);
    ~CDlgBillPrintSetup() override;

    // Sets up the boxes without showing the dialog (the print-after-save path calls OnOK then).
    void Create();
    // Collects printFlag, refuses an empty choice, stores the do-not-ask choice and closes with OK.
    void OnOK();
    void setVisible(bool visible) override;

    // The file of the stored choice.
    QString CfgFile() const;

    QCheckBox *ContentBox(int i) const { return m_content[i]; }   // 0 the main record, 1..5 details
    QCheckBox *AuditBox() const { return m_audit; }
    QCheckBox *NotPromptBox() const { return m_notPrompt; }
    QPushButton *AdvancedButton() const { return m_btnAdv; }
    QPushButton *PreviewButton() const { return m_btnPreview; }
    QPushButton *OkButton() const { return m_btnOk; }
    QPushButton *CancelButton() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void OnInitDialog();
    // printFlag from the boxes; false when the detail-table configuration cannot be read.
    bool CollectFlag();
    void OnContentClicked();
    void OnAdvanced();
    bool ForReceipt() const { return m_pParam->setup.forReceipt == 1; }

    _stBillPrintParam *m_pParam;
    bool m_inited = false;
    bool m_auditShown = false;
    QCheckBox *m_content[6] = {};
    int m_boxEntry[6] = {-1, -1, -1, -1, -1, -1};   // detail-table entry of each detail box
    QCheckBox *m_audit = nullptr;
    QCheckBox *m_notPrompt = nullptr;
    QPushButton *m_btnAdv = nullptr;
    QPushButton *m_btnPreview = nullptr;
    QPushButton *m_btnOk = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
