/*
 * Connects the browser pages of a single-table view to the code behind them. Commands sent by a
 * page are looked up in the list from PageCommands and run their handlers there, while a completed
 * navigation reaches OnNavigateComplete2, which decides which page or list to show next. Both
 * paths work on the same view state: the current mode, the layout mode, the print kind and the
 * parameters the view was opened with. PrepareSave and AskContinue frame a save: the first gathers
 * what it needs, the second decides where the user goes afterwards.
 */
#include "core/views/SingleTableView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/PubViewInfo.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillAudit.h"
#include "core/views/ImageAttach.h"
#include "core/views/ListRecordCmds.h"
#include "core/forms/PickerDlgs.h"
#include "core/views/RecordDelete.h"
#include "core/views/SelCtrl.h"
#include "platform/win/MessageBoxService.h"

using kp::html::HtmlDocument;

namespace {

// The cast is unchecked, so the handlers below may only be run with a view that really is a
// CSingleTableView.
CSingleTableView *stvOf(CCtrlAndWBView *v) { return static_cast<CSingleTableView *>(v); }

// Select-all and delete both take their target from here, so they act on the same list, data
// object and page.
KpListDeleteTarget stvListTarget(CCtrlAndWBView *v, HtmlDocument *doc)
{
    KpListDeleteTarget t;
    t.list = v->GetList();
    t.viewDO = v->m_nDOID;
    t.page = doc;
    return t;
}

// "print", "print?0", "print?12": the digit in the last character of a command of 7 characters or
// more (a character that is no digit gives 0), else 1.
int stvPrintKind(const QString &command)
{
    // "print" has 5 characters and "print?" 6, so neither can carry a digit. Of a longer number
    // only the last digit counts: "print?12" gives 2.
    if (command.size() < 7)
        return 1;
    const QChar last = command.back();
    return last.isDigit() ? last.digitValue() : 0;
}

} // namespace

CSingleTableView::CSingleTableView(QWidget *parent) : CCtrlAndWBView(parent)
{
    // The same kind that stvPrintKind gives a bare "print", so the view has a valid kind before
    // the first print command.
    m_nPrintKind = 1;
}

CSingleTableView::~CSingleTableView() = default;

// The list is built on the first call and then shared by all views of the class. Its handlers
// therefore capture nothing and get the view, the page and the command text as arguments.
const KpPageCommandList &CSingleTableView::PageCommands() const
{
    using K = KpPageCommand;
    using D = HtmlDocument;
    using V = CCtrlAndWBView;
    static const KpPageCommandList cmds = [] {
        KpPageCommandList l = {
            {QStringLiteral("save"), K::Action, [](V *v, D *, const QString &) { return stvOf(v)->OnSave(0); }},
            {QStringLiteral("svAndPrint"), K::Action, [](V *v, D *, const QString &) { return stvOf(v)->OnSave(1); }},
            {QStringLiteral("svbatinp"), K::Action, [](V *v, D *, const QString &) { return stvOf(v)->OnSaveBatInp(); }},
        };
        // Position matters, because the commands are tested in list order: the three saves come
        // first, then the form commands, then the rest, and the audit commands last.
        l += KP_FormPageCommands();
        l += KpPageCommandList{
            {QStringLiteral("selCtlFoc"), K::Action, OnSelCtlFoc},
            {QStringLiteral("ajustSelCtrl"), K::Action, OnAjustSelCtrl},
            {QStringLiteral("clearCtrl"), K::Action, OnClearCtrl},
            {QStringLiteral("query"), K::Gate, [](V *v, D *, const QString &c) { return v->OnQuery(c); }},
            {QStringLiteral("procImg"), K::Action, [](V *v, D *, const QString &c) { return OnProcImgAttach(v, c, 1); }},
            {QStringLiteral("procAttach"), K::Action, [](V *v, D *, const QString &c) { return OnProcImgAttach(v, c, 0); }},
            {QStringLiteral("refresh"), K::Action, [](V *v, D *, const QString &) { v->OnRefresh(); return 1; }},
            {QStringLiteral("importData"), K::Action, [](V *v, D *, const QString &) { return OnImportData(v); }},
            {QStringLiteral("expQryData"), K::Action,
             [](V *v, D *, const QString &) { return OnExportList(v, &v->m_arrCdtn); }},
            {QStringLiteral("print"), K::Action,
             [](V *v, D *, const QString &c) {
                 // The kind has to be stored before the call, since OnPrintCmd takes no argument
                 // and prints with the view's kind.
                 v->m_nPrintKind = stvPrintKind(c);
                 return stvOf(v)->OnPrintCmd();
             }},
            {QStringLiteral("mdfyass"), K::Gate, [](V *v, D *, const QString &) { return v->OnMdfyAss(); }},
            {QStringLiteral("modify"), K::Gate, [](V *v, D *, const QString &) { return v->OnModify(); }},
            {QStringLiteral("traverse"), K::Action, [](V *v, D *, const QString &c) { return v->OnTraverse(c); }},
            {QStringLiteral("svmdfy"), K::Action, [](V *v, D *, const QString &) { return stvOf(v)->OnSaveModify(); }},
            {QStringLiteral("selectAll"), K::Action,
             [](V *v, D *d, const QString &) { OnSelectAll(stvListTarget(v, d)); return 1; }},
            {QStringLiteral("delete"), K::Action, [](V *v, D *d, const QString &) { return OnDelete(stvListTarget(v, d)); }},
            {QStringLiteral("exit"), K::Action, [](V *v, D *, const QString &) { v->OnExit(); return 1; }},
            {QStringLiteral("modCfg"), K::Action, [](V *v, D *, const QString &) { v->OnModCfg(); return 1; }},
            {QStringLiteral("help"), K::Action, [](V *v, D *, const QString &) { v->OnHelp(); return 1; }},
            {QStringLiteral("reqPop"), K::Action,
             [](V *v, D *d, const QString &c) {
                 CPubViewInfo::OnReqPop(v, d, c);
                 return 1;
             }},
            {QStringLiteral("bigtxt"), K::Action,
             [](V *v, D *d, const QString &c) {
                 // exec() blocks until the dialog is closed, so the command is finished when the
                 // handler returns and the dialog can live on the stack.
                 CDlgBigTxt dlg(d, c, v);
                 dlg.exec();
                 return 1;
             }},
            {QStringLiteral("ctmID"), K::Action, [](V *v, D *, const QString &c) { v->OnCtmID(c); return 1; }},
        };
        KP_AppendAuditPageCommands(l);
        return l;
    }();
    return cmds;
}

void CSingleTableView::LeaveListMode()
{
    // A view that is already out of list mode is not laid out again.
    if (m_nLayoutMode)
        SetLayoutMode(0);
}

void CSingleTableView::OnNavigateComplete2(const QString &url)
{
    QString c;
    if (!KP_GetPageCommand(url, c))
        return;
    // Only the beginning is compared, so a command may carry arguments after its word: "query?1"
    // still counts as "query".
    const auto is = [&c](const char *word) { return c.startsWith(QLatin1String(word), Qt::CaseInsensitive); };
    const auto stopList = [this] {
        if (CAdvListCtrl *list = GetList())
            list->StopLoadContent();
    };
    if (c.isEmpty() || is("backtoinput")) {
        // The layout is switched and the list's loading stopped before the page is written, so no
        // rows keep arriving for a list the user has left.
        LeaveListMode();
        stopList();
        ShowInputPage();
    } else if (is("batinp")) {
        LeaveListMode();
        stopList();
        ShowBatInpPage();
    } else if (is("query") || is("unexact")) {
        // The mode is set before the list page is built. A new query passes 1 as the first
        // argument, the return by "backtoquery" passes 0.
        m_nCurrMode = KP_PM_QUERY;
        ShowListPage(1, 0, 0);
    } else if (is("stat")) {
        // nothing to build
    } else if (is("modify") || is("mdfyass") || is("audit") || is("cancelAudit") || is("showsaved")) {
        LeaveListMode();
        ShowModifyPage();
    } else if (is("backtoquery")) {
        if (!m_stOpenParam.recordKey.isEmpty()) {
            // A view opened on one record forgets it: the next "backtoquery" shows the list.
            m_stOpenParam = _stViewOpenParam();
            LeaveListMode();
            ShowInputPage();
        } else {
            m_nCurrMode = KP_PM_QUERY;
            ShowListPage(0, 0, 0);
        }
    }
}

int CSingleTableView::CanEnterRecords() const
{
    // Flags 0x01 pass this test, 0x21 do not: the log flag overrules the other two.
    if (!(m_nDOFlags & (KP_DOF_RECORD | KP_DOF_PERSONAL)) || (m_nDOFlags & KP_DOF_LOG))
        return 0;
    if (GetDOTableName(m_nDOID).startsWith(QLatin1String("v_"), Qt::CaseInsensitive))
        return 0;
    // An object without a catalogue record counts as one without the add right.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    return va && KP_HasDORight(*va, KP_RIGHT_ADD) ? 1 : 0;
}

CKpDOHooker *CSingleTableView::BindHooker(int pageKind, HtmlDocument *doc)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    CKpDOHooker *h = va ? va->hooker : nullptr;
    if (!h)
        return nullptr;
    // The hook record lives only for this call, so Init must take what it needs from it before
    // returning.
    _st_kpDOHook hook;
    hook.nPageKind = pageKind;
    hook.pDocInter = doc;
    hook.pView = this;
    h->Init(&hook);
    return h;
}

// Fills s step by step, so after a result of 0 some of its members may already be set; callers
// must go by the result and not by single pointers.
int CSingleTableView::PrepareSave(KpStvSave &s, int pageKind, int batch)
{
    s.va = KP_GetViewAttr(m_nDOID);
    s.doc = GetHtmlDocument();
    // The object has to be loaded before its field list is asked for in the next line.
    KP_CoreEnsureDOLoaded(m_nDOID);
    s.key = GetDOFields(m_nDOID);
    if (!s.va || !s.key || !g_pDataAgent)
        return 0;
    s.hooker = s.va->hooker;
    if (s.hooker) {
        // The batch flag is set before the binding, so it is already in place when the hooker's
        // Init runs.
        s.hooker->SetForBatInp(batch);
        BindHooker(pageKind, s.doc);
    }
    // This comes last, so a failure to read the settings leaves the hooker bound to the page.
    return ReadModAttr(int(m_nDOID), s.mod) ? 1 : 0;
}

int CSingleTableView::AskContinue(CKpDOHooker *hooker, const QString &address, const QString &savedKey)
{
    // A nonzero SetSaveTip means the hooker has put its own answer into the variable; otherwise,
    // or without a hooker, the user is asked.
    int answer = 0;
    if (!hooker || !hooker->SetSaveTip(&answer))
        answer = KP_AfxMessageBox(QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？"),
                                  MB_YESNO | MB_ICONQUESTION);
    // Any answer but IDYES keeps the user on the record. With an empty savedKey the page is then
    // left just as it is.
    if (answer == IDYES) {
        NavigateTo(address);
    } else if (!savedKey.isEmpty()) {
        ShowSavedRecord(savedKey);   // the page becomes the saved record's
    }
    return answer;
}

int CSingleTableView::OnPrintCmd()
{
    // Kind 2 prints the data object's own layout, as the bill view does.
    return PrintFromPage();
}

void KP_InstallSingleTableView()
{
    KP_RegisterViewClass(QStringLiteral("CSingleTableView"), [](QWidget *parent) {
        // Create() runs after the constructor has finished, so virtual calls made in it reach this
        // class's overrides.
        auto *v = new CSingleTableView(parent);
        v->Create();
        return v;
    });
}
