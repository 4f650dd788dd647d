// The view of a single-table data object (catalogue view kinds 0 and 1): the input page of one new
// record, the batch-input page, the query list and the modify page of a stored record, and their
// saves. Every page is written into the browser; the page answers with "about:blank" commands.
#pragma once

#include "core/forms/ModCfgReader.h"
#include "core/views/CtrlAndWBView.h"

#include <QSet>
#include <QString>

class CKpDOHooker;
struct _VIEW_ATTR_;
struct _st_adbdd_field_;

// What a save of new records works on.
struct KpStvSave
{
    const _VIEW_ATTR_ *va = nullptr;
    kp::html::HtmlDocument *doc = nullptr;
    _st_adbdd_field_ *key = nullptr;
    CKpDOHooker *hooker = nullptr;   // bound to the page, or null
    ModAttrInfo mod;
};

class CSingleTableView : public CCtrlAndWBView
{
    Q_OBJECT
public:
    explicit CSingleTableView(QWidget *parent = nullptr);
    ~CSingleTableView() override;

    // The commands of the view's pages, in the order they are tested.
    const KpPageCommandList &PageCommands() const override;
    // The page switch: builds the page of the mode the completed address names.
    void OnNavigateComplete2(const QString &url) override;

    // Input page of one new record (page mode 1); the page text alone (empty when the module settings
    // cannot be read).
    void ShowInputPage();
    QString BuildInputPageHtml();
    // "save" (print 0) and "svAndPrint" (1): stores the input page's record; 1 when committed.
    int OnSave(int print);

    // Batch-input page (page mode 2) and its save.
    void ShowBatInpPage();
    QString BuildBatInpPageHtml();
    int OnSaveBatInp();

    // Modify page of the view's current record (page mode 3) and its save.
    void ShowModifyPage();
    int OnSaveModify();

    // Prints the record of the page with the view's print kind.
    virtual int OnPrintCmd();

    // Leaves list mode: the browser fills the view again.
    void LeaveListMode();
    // 1 when records may be entered on this view's pages: flag 0x01 or 0x08 without 0x20, a table
    // that is no database view ("v_"), and the add right.
    int CanEnterRecords() const;

protected:
    // The data object's hooker bound to the page of the given kind (null when it has none).
    CKpDOHooker *BindHooker(int pageKind, kp::html::HtmlDocument *doc);
    // The catalogue record, page, key field, hooker (its batch flag set, bound to the page of pageKind)
    // and module settings of a save of new records; 0 when one of them cannot be had.
    int PrepareSave(KpStvSave &s, int pageKind, int batch);
    // Asks whether to go on entering (the hooker may answer). After a save: Yes opens `address` (a new page); otherwise the page becomes the saved record's
    // (savedKey) so that a second save modifies it. The answer.
    int AskContinue(CKpDOHooker *hooker, const QString &address, const QString &savedKey = QString());

private:
    // The batch page's rows stored by an earlier save the user stayed on: shown read-only, never
    // entered again.
    QSet<int> m_batSavedRows;
    void KeepBatRowsSaved(const QStringList &rowPairs);
};

// Registers CSingleTableView for the templates of view kinds 0 and 1 (start-up; tests that put a
// fake under the name call it again to restore the view).
void KP_InstallSingleTableView();
