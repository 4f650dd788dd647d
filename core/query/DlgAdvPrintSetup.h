// The advanced print setup: loading a stored setup (also without a window) and the dialog that
// edits and saves it.
#pragma once

#include "core/query/AdvPrintSetup.h"
#include "platform/print/KpDC.h"

#include <QAbstractSpinBox>
#include <QDialog>

class CAdvComboBox;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// A number box whose arrows (and Up / Down keys) step by a fixed amount, never below the step;
// typing may set any value.
class KpStepBox : public QAbstractSpinBox
{
public:
    KpStepBox(double step, int decimals, QWidget *parent = nullptr);
    void stepBy(int steps) override;
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
    QString text() const;
    void setText(const QString &t);
    void setValue(double v);

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    double m_step;
    int m_decimals;
};

class CDlgAdvPrintSetup : public QDialog
{
public:
    enum { IDD = 416 };
    // The dialog reads and writes *pSetup, which stays the caller's.
    explicit CDlgAdvPrintSetup(_stAdvPrintSetup *pSetup, QWidget *parent = nullptr);
    ~CDlgAdvPrintSetup() override;

    // Defaults of the record's kind and its printer, then the stored setup when one was saved. 1.
    int LoadCfg();
    // The same on a record, without a dialog.
    static int LoadSetup(_stAdvPrintSetup &setup);

    // Files of a setup (system paths).
    static QString SettingsFile(const _stAdvPrintSetup &setup);
    static QString TextFile(const _stAdvPrintSetup &setup, bool title);
    static QString InterMainFile();
    static QString DefaultTitle(const _stAdvPrintSetup &setup);
    // Row height of a kind when none is stored.
    static int DefaultRowHeight(const _stAdvPrintSetup &setup);

    void setVisible(bool visible) override;
    void accept() override;
    // OK's work: checks every value, then writes; false (after a message) keeps the dialog open.
    bool Save();

    // Controls.
    CAdvComboBox *PrinterList() const { return m_cbPrinter; }
    CAdvComboBox *PaperList() const { return m_cbPaper; }
    KpStepBox *MarginBox(int i) const { return m_margin[i]; }   // top, bottom, left, right
    KpStepBox *RowHeightBox() const { return m_rowHeight; }
    KpStepBox *CopiesBox() const { return m_copies; }
    QLineEdit *PaperWidthBox() const { return m_paperW; }
    QLineEdit *PaperHeightBox() const { return m_paperH; }
    QRadioButton *PortraitButton() const { return m_portrait; }
    QRadioButton *LandscapeButton() const { return m_landscape; }
    QCheckBox *HeadFirstPageCheck() const { return m_headFirst; }
    QCheckBox *NoGridCheck() const { return m_noGrid; }
    QCheckBox *LogoCheck() const { return m_logo; }
    QLineEdit *LogoTopBox() const { return m_logoTop; }
    QLineEdit *LogoLeftBox() const { return m_logoLeft; }
    QPlainTextEdit *TitleBox() const { return m_title; }
    QPlainTextEdit *BottomBox() const { return m_bottom; }
    QGroupBox *TitleGroup() const { return m_titleGroup; }
    QGroupBox *BottomGroup() const { return m_bottomGroup; }
    QRadioButton *AlignButton(bool title, int align) const { return (title ? m_titleAlign : m_bottomAlign)[align]; }

private:
    void BuildUi();
    void OnInitDialog();
    void FillPrinterList();
    void ShowRecord();
    void OnPaperChanged();
    void EnableLogoBoxes();
    bool IsReceiptKind() const;

    _stAdvPrintSetup *m_pSetup;
    bool m_inited = false;
    CAdvComboBox *m_cbPrinter = nullptr;
    CAdvComboBox *m_cbPaper = nullptr;
    KpStepBox *m_margin[4] = {};
    KpStepBox *m_rowHeight = nullptr;
    KpStepBox *m_copies = nullptr;
    QLineEdit *m_paperW = nullptr;
    QLineEdit *m_paperH = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
    QCheckBox *m_headFirst = nullptr;
    QCheckBox *m_noGrid = nullptr;
    QCheckBox *m_logo = nullptr;
    QLineEdit *m_logoTop = nullptr;
    QLineEdit *m_logoLeft = nullptr;
    QGroupBox *m_titleGroup = nullptr;
    QGroupBox *m_bottomGroup = nullptr;
    QPlainTextEdit *m_title = nullptr;
    QPlainTextEdit *m_bottom = nullptr;
    QRadioButton *m_titleAlign[3] = {};
    QRadioButton *m_bottomAlign[3] = {};
};

// The printer's device mode for a setup: the paper's code, the setup's paper size (0.1 mm), its
// paper name and orientation, its copies.
KpDevMode KP_DevModeOfSetup(const _stAdvPrintSetup &setup);

// Opens the dialog on setup (modal); 1 after OK.
int KP_OpenAdvPrintCfg(_stAdvPrintSetup *setup, QWidget *parent);
// Loads the stored setup of the record's kind and data object; 1.
int KP_GetPrinterCfg(_stAdvPrintSetup *setup);
