// The view of a configuration record (view kind 3): the one row of a settings table shown as an
// input form, saved by replacing the table's content and printed as a bill.
#pragma once

#include "core/views/CtrlAndWBView.h"

class CDC;
class CKpRs;
class CKpDOHooker;

class CConfigView : public CCtrlAndWBView
{
    Q_OBJECT
public:
    explicit CConfigView(QWidget *parent = nullptr);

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
    // "print": the bill print of the page, on the form views' print cycle (PrintFromPage).
    void PrintConfigRecord();
    // 1 when the user may save the record (the page then has a save button).
    int CanSave() const;
    // 1 when the user may print it (the page then has a print button).
    int CanPrint() const;

private:
    CKpDOHooker *Hooker() const;
    void InitHooker(CKpDOHooker *h, CDC *dc) const;
};

// Registers the view class "CConfigView".
void KP_InstallConfigView();
