// The view of a configuration record (view kind 3): the one row of a settings table shown as an
// input form, saved by replacing the table's content and printed as a bill.
#pragma once

#include "core/query/PrintCtx.h"
#include "core/views/CtrlAndWBView.h"

class CDC;
class CKpRs;
class CKpDOHooker;
class QPrinter;

class CConfigView : public CCtrlAndWBView
{
    Q_OBJECT
public:
    explicit CConfigView(QWidget *parent = nullptr);
    ~CConfigView() override;

    void OnInitialUpdate() override;
    const KpPageCommandList &PageCommands() const override;
    void OnNavigateComplete2(const QString &url) override;

    // Builds and writes the page of the record (or of an empty form); the view closes when the table
    // cannot be read.
    void BuildPage();
    // The page text of the record set's first row (rs null or empty: the input form); the key of the
    // row shown into recordKey.
    QString BuildPageHtml(CKpRs *rs, QString &recordKey);

    // "save": 1 saved, 0 not saved.
    int SaveConfigRecord();
    // "print": the bill print of the page.
    void PrintConfigRecord();
    // 1 when the user may save the record (the page then has a save button).
    int CanSave() const;
    // 1 when the user may print it (the page then has a print button).
    int CanPrint() const;

    // The print cycle of one job on an opened printer: begin, then each page prepared, printed and
    // drawn, then end. 1 when the job was written.
    int RunPrintJob(QPrinter *printer, const QString &docName);
    void CfgBeginPrinting(CDC *dc, KpPrintInfo *info);
    void CfgPrepareDC(CDC *dc, KpPrintInfo *info);
    void CfgPrint(CDC *dc, int page);
    void CfgDraw(CDC *dc);
    void CfgEndPrinting(CDC *dc, KpPrintInfo *info);

    // The print job of the print command: prepared on the setup's printer, then run. 1 when printed.
    int PrintOnce();
    // Frees the page starts of the last print.
    void FreePageTable();

    CPrintCtx m_printCtx;
    int *m_pPageStarts = nullptr;

private:
    CKpDOHooker *Hooker() const;
    void InitHooker(CKpDOHooker *h, CDC *dc) const;
    int m_bPrinting = 0;
};

// Registers the view class "CConfigView".
void KP_InstallConfigView();
