// The base of every browser-hosted data-object view: a page written into the browser beside the
// record list, and the protocol by which the page's commands reach the view.
#pragma once

#include "core/base/KpDOView.h"
#include "core/data/PageAnswer.h"
#include "core/base/WebBrowserCtrl.h"
#include "core/data/KpGlobals.h"
#include "core/forms/PrintStyle.h"
#include "core/forms/PubViewInfo.h"
#include "core/query/AdvPrintSetup.h"
#include "core/query/CustPrint.h"
#include "core/query/PrintCtx.h"
#include "core/forms/QryCdtn.h"
#include "platform/print/KpPrinters.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class CAdvListCtrl;
class CCtrlAndWBView;
class CKpDOHooker;
class QPrinter;

// What the print and preview commands hand to the view before a job: the view fills the device and
// the pages; 0 from OnPreparePrinting cancels the job.
struct KpPrintInfo
{
    int preview = 0;          // in: preview rather than print
    int direct = 0;           // out: no print dialog
    int minPage = 1, maxPage = 0xFFFF;
    int fromPage = 1, toPage = 0xFFFF;
    int previewPages = 2;     // out: pages shown at a time in the preview
    KpDevNames devNames;      // out: the printer
    KpDevMode devMode;
    QPrinter *printer = nullptr;   // out: opened on the printer (owned by the caller once set)
};

inline constexpr int IDD_CTRLANDWB_VIEW = 413;
inline constexpr int IDC_RECORD_LIST = 1056;
inline constexpr int KP_LIST_ROW_HEIGHT = 18;
// Height of the page strip under the list in list mode.
inline constexpr int KP_LIST_PAGE_STRIP = 84;

// One entry of a view's command list. An action is cancelled after its handler; a gate lets the
// navigation complete when its handler returns nonzero (an empty gate handler refuses).
struct KpPageCommand
{
    enum Kind { Action, Gate };
    using Handler = std::function<int(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command)>;

    QString name;
    Kind kind = Action;
    Handler handler;
};
using KpPageCommandList = QList<KpPageCommand>;

// The command text of an address: "" for "about:blank", the rest after "about:blank" when the address
// is longer and begins with it, else the rest after "about:". False for an address not beginning with
// "about:" (case ignored).
bool KP_GetPageCommand(const QString &url, QString &command);
// The first entry of the list whose name the command text begins with (case ignored); null when none.
const KpPageCommand *KP_FindPageCommand(const KpPageCommandList &list, const QString &command);
// Runs the address's command over the list; true cancels the navigation. Addresses that are no
// command of the list (the empty one included) are passed on: false.
bool KP_DispatchPageCommand(const KpPageCommandList &list, CCtrlAndWBView *view, kp::html::HtmlDocument *doc,
                            const QString &url);

// The commands of the list pages and the view commands that the record and bill views share:
// "query", "mdfyass" and "modify" (gates), "refresh", "traverse", "selectAll", "delete", "ctmID",
// "modCfg", "help", "exit", "importData" and "expQryData". The views put them into their own
// command lists.
const KpPageCommandList &KP_ListViewCommands();
// The five commands every form view serves the same way: "pickdate", "pickmonth", "picktime",
// "getfkinfo" and "fkblur" (actions on the view's data object).
const KpPageCommandList &KP_SharedPageCommands();
// One of them by its word.
KpPageCommand KP_SharedPageCommand(const char *name);
// The five as the record, bill and statistics views serve them: the view is painted before a picker
// opens over it.
const KpPageCommandList &KP_FormPageCommands();

class CCtrlAndWBView : public QWidget, public CKpDOView, public CWebCtrlNotifyTarget
{
    Q_OBJECT
public:
    explicit CCtrlAndWBView(QWidget *parent = nullptr);
    ~CCtrlAndWBView() override;

    int ViewFamily() const override { return KP_VF_PAGE; }

    // Creates the browser over the client area and the record list; 0 when the browser cannot be made
    // (nothing is left then). A view without browser dispatches its addresses directly.
    int Create();
    // The record list alone (Create makes it with the browser); a view with lists of its own makes them here.
    virtual void CreateList();

    void OnInitialUpdate() override;
    // Goes to a page address: through the browser (queued, like the page's own commands), or at
    // once when the view has no browser.
    void NavigateTo(const QString &address) override;
    void OnActivateView(bool activate) override;
    int WebGoBack() override;
    int WebRefresh() override;

    // The view's command list in its order; the base has none.
    virtual const KpPageCommandList &PageCommands() const;
    // Before a navigation: true cancels it. A command that leaves an input or modify page holding
    // input not saved yet asks first (QueryLeavePage).
    virtual bool OnBeforeNavigate2(const QString &url);
    // Whether the input or modify page holds values the user changed since it was written.
    bool PageHasUnsavedInput();
    // "是否保存对当前记录的修改？" (Yes, No, Cancel) when the page holds unsaved input: Yes starts the
    // page's save and stays, No leaves, Cancel stays. True when the page may go.
    bool QueryLeavePage() override;
    // A navigation completed: the concrete view builds the page of the new mode.
    virtual void OnNavigateComplete2(const QString &url);
    // The list modes: loads the list (loadList 1) of the view's data object or, with detail, of the
    // detail-query object detailDOID, and writes the page strip with the condition line and buttons.
    virtual void ShowListPage(int loadList, int detail, quint32 detailDOID);
    // The strip page of the list as ShowListPage writes it.
    QString BuildListPageHtml(int detail, quint32 detailDOID);
    // 1 when the list shows check boxes (and the select-all and delete buttons).
    int GetListSelectable(int detail, quint32 detailDOID) const;
    // "query?start;way": the query dialog (way 0), the page's query form (1) or the navigation
    // node (any other); 1 lets the list page show.
    int OnQuery(const QString &command);
    // Runs the list statement again into the list; columns and page stay.
    void OnRefresh();
    // "modify": the selected row becomes the record key and key condition; 1 lets the modify page show.
    int OnModify();
    // 1 when the current user must not change the record.
    static int IsRecordReadOnly(int viewFlags, const QString &recordKey, quint32 doIdx);
    // The handlers of the view commands.
    int OnMdfyAss();
    // The modify page of the record just saved (key): a second save modifies it.
    void ShowSavedRecord(const QString &key);
    int OnTraverse(const QString &command);
    void OnCtmID(const QString &command);
    void OnModCfg();
    void OnHelp();
    void OnExit();
    void OnFileSave() override;
    void OnListDoubleClick();
    virtual int OnPreparePrinting(KpPrintInfo *info);
    // Printing from the page, one path for the form views: the list modes print the list, the
    // input, modify and detail pages the record by m_nPrintKind (0 receipt, 1 bill, 2 the data
    // object's own layout, 3 the layout named in m_strPrintCmdText). 1 when a job ran.
    int PrintFromPage();
    // A job over the print steps below: the preview in the view's frame, or copies on the printer.
    int RunPrintJob(int preview, int copies);
    // The copies of a job on the chosen printer, each a job of its own (the first on printer when given);
    // the files a PDF printer wrote go to pdfFiles. 1 when one printed.
    int PrintCopies(std::shared_ptr<QPrinter> printer, const KpPrintInfo &info, int copies, QStringList *pdfFiles);
    // PrintCopies for the user: a failure said, the files a PDF printer wrote named (and opened on Yes).
    int PrintAndTell(std::shared_ptr<QPrinter> printer, const KpPrintInfo &info, int copies);
    // The list print options of doid on the lists (the statistics view passes itself as statView):
    // the stored setup, the printer, a measuring device for the page count; 1 when confirmed, with
    // m_stStatPrintParam filled.
    int RunListPrintOptions(quint32 doid, CAdvListCtrl **lists, QWidget *statView);
    // Print steps: the page count once the job is open (0 ends it), the device mode before each
    // page, the page's drawing.
    virtual int OnBeginPrinting(CDC *dc, KpPrintInfo *info);
    virtual void OnPrepareDC(CDC *dc, KpPrintInfo *info, int page);
    virtual void OnDraw(CDC *dc, int page);
    // The state of the navigation bar's chosen node: its conditions, their SQL text and readable
    // text; 0 when there is no navigation bar.
    virtual int GetNavNodeState(QList<_st_QryCdtn> &cdtns, QString &where, QString &text) const;
    // Appends the hooker's buttons that stand before the button named button on page page.
    static void AddHookerButtons(CKpDOHooker *hooker, QString &html, const QString &button, const QString &page);
    // Pop-up menus of the input and modify pages.
    static QString GetQueryPopMenuHtml();
    static QString GetPrintPopMenuHtml(int receipt, int custom);
    // WM_PAINT: the list modes paint the form background behind the list.
    virtual void PaintView(QPainter &painter);

    // The page's document: the browser's once it is ready, else null.
    virtual kp::html::HtmlDocument *GetHtmlDocument() const;
    // Writes a whole page with one write; a page that cannot be written leaves the previous one.
    int WriteDocument(const QString &html);
    // Runs an address through the dispatch now, and its completion when it is not cancelled.
    void DispatchNow(const QString &url);

    // 0 page mode, 1 list mode; the layout follows.
    void SetLayoutMode(int mode);
    int GetLayoutMode() const { return m_nLayoutMode; }
    void RecalcLayout();
    // The list's double click and Enter in list mode: the selected row opens on the modify page.
    void OpenSelectedRow();
    // 1 when the data object has a custom print layout file.
    int HasCustomPrintCfg() const;

    CWebBrowserCtrl *GetBrowser() const { return m_pBrowser; }
    CAdvListCtrl *GetList() const { return m_pList; }

    // The members of the views.
    int m_nLayoutMode = 0;
    int m_bPrintAfterSave = 0;
    int m_nPrintKind = 0;
    int m_bHasCtmPrint = 0;
    CPubViewInfo m_viewInfo;
    _stPrintStyle m_stListPrintStyle;   // style of list printing, loaded at the initial update
    quint32 m_nDetailDOID = 0;          // detail-query list: the detail data object listed
    quint16 m_nCurrMode = KP_PM_NONE;   // KP_PM_* (names: g_strPageMode)
    QString m_strListSql;               // SELECT of the query list
    QString m_strKeyCdtn;               // " key condition " of the record on the modify page
    QString m_strRecordKey;
    int m_nAutoLoad = 0;
    QString m_strCdtnText;              // readable text of the current query conditions
    QStringList m_arrDispCols;
    QStringList m_arrSortCols;
    QHash<QString, QString> m_mapModify;
    _stPrintStyle m_stViewPrintStyle;   // applied to the print context when printing starts
    QByteArray m_pageTable;             // page starts built while printing
    int m_bClosing = 0;
    int m_nLastQueryFailed = 0;          // the last list statement failed to run
    QString m_strNavWhere;               // condition terms of the navigation node in force
    _stQryCfgParam m_stQryParam;         // what the query dialog works on
    QList<_st_QryCdtn> m_arrCdtn;        // conditions of the list statement
    _stBillPrintParam m_stBillPrintParam;
    _stStatPrintParam m_stStatPrintParam;
    QString m_strPrintCmdText;           // the print command of kind 3 ("print?3" and the layout's name)
    int *m_pPrintBuf = nullptr;          // page table of the print engines, freed per print command
    CPrintCtx m_printCtx;
    std::unique_ptr<CCustPrint> m_pCustPrint;
    _stCustPrintParam m_stCustParam;
    double m_dReceiptLength = 0;         // cm, measured for the receipt's paper
    // Image and attachment controls: the file the view put into each (native path), by control name.
    // A new page starts without any.
    QHash<QString, QString> m_mapPageFiles;

protected:
    qintptr OnWebCtrlNotify(int ctrlId, const _stWebCtrlNotify *notify) override;
    // Keys of the view, the browser and the list; true when eaten.
    virtual bool PreTranslateMessage(QObject *target, QEvent *event);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    // Closing the view's window (by the user, or the frame closing every view) stops the loader first.
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void WatchKeys(QObject *o);
    // Asks the page's "onResize" once after the resizes of this turn (when it has the picker layer).
    void QueueResizeScript();

    CWebBrowserCtrl *m_pBrowser = nullptr;
    int m_bInitialised = 0;

private:
    int PrintList();
    int PrintRecord();
    int PrintCustom();
    bool PrintPages(QPrinter *printer, KpPrintInfo info);
    bool IsListMode() const;
    QPrinter *m_pJobPrinter = nullptr;
    bool m_bReceiptFitted = false;
    CAdvListCtrl *m_printLists[4] = {};
    // Sets the closing flag, stops the list's loader and waits for it to end.
    void StopListForClose();
    // Runs the list statement into the list; 0 when it failed. The time-out is back afterwards.
    int RunListQuery(int keepOnFail);
    CKpDOHooker *ListHooker(int detail, quint32 detailDOID) const;

    CAdvListCtrl *m_pList = nullptr;
    int m_bResizeScriptPending = 0;
    QStringList m_history;   // addresses of the completed navigations
};

// Installs the script message boxes of the browser pages: in a form view's page they go through
// KP_AfxMessageBox with the information icon (the first form view does it too).
void KP_InstallFormViewMessageBoxes();
// The transaction of a view's save: false (with "无法启动事务，保存失败！") when it cannot begin;
// KP_FailViewSave rolls it back, says "保存失败！" and gives 0. KP_CommitViewSave commits it: 1 when
// done, else 0 (with "无法提交事务，保存失败！").
// A save whose page command had a page call go unanswered (the page was busy or its renderer ended, so
// the read came back empty) writes nothing: both refuse it, the commit rolls back, with kPageNoAnswerText
// (core/data/PageAnswer.h), which also takes the place of the save's check messages.
bool KP_BeginViewSave();
int KP_FailViewSave();
int KP_CommitViewSave();
// Registers what the form views provide to the rest of the system (the message boxes of their pages,
// the date service). Called once at start-up.
void KP_InstallFormViewServices();
