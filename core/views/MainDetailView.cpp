/*
 * Drives the bill view from its page commands and completed navigations. A command found in
 * PageCommands runs a handler that casts the view back to its class and calls a method such as
 * OnSave or OnPrintCmd. A finished navigation goes through ShowPageForMode, which reads the
 * command in the URL and builds the input, modify or list page. Work built elsewhere is reached
 * through the slots of one shared KpBillViewOps, while saving gets a host structure filled with
 * the view's members and callbacks.
 */
#include "core/views/MainDetailView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOView.h"
#include "core/forms/PubViewInfo.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillAudit.h"
#include "core/views/BillSave.h"
#include "core/views/ImageAttach.h"
#include "core/views/ListRecordCmds.h"
#include "core/forms/PickerDlgs.h"
#include "core/views/SelCtrl.h"


using kp::html::HtmlDocument;

// The one set of slots is created on the first call and shared by every bill view. Callers look a
// slot up at the moment of use, so one assigned later also works for views already open.
KpBillViewOps &KP_BillViewOps()
{
    static KpBillViewOps ops;
    return ops;
}

CMainDetailView::CMainDetailView(QWidget *parent) : CCtrlAndWBView(parent)
{
    m_pageTable.clear();
    m_bReloadList = 0;
    m_nPrintKind = 1;
}

CMainDetailView::~CMainDetailView()
{
    m_pageTable.clear();
}

void KP_RegisterBillView()
{
    // The factory calls Create before it hands the view out, so whoever asks for the class by name
    // gets a view that has been through that step.
    KP_RegisterViewClass(QStringLiteral("CMainDetailView"), [](QWidget *parent) {
        auto *v = new CMainDetailView(parent);
        v->Create();
        return v;
    });
}

// ---- operations of other parts ----

int CMainDetailView::OnSave(int printAfter)
{
    // The host borrows addresses of this view's members and its callbacks capture the view, so it
    // must not outlive the view. Without a page document nothing is saved and the answer is 0.
    KpBillSaveHost host;
    host.mainDO = m_nDOID;
    host.doc = GetHtmlDocument();
    host.view = this;
    host.util = &m_mdUtil;
    host.printKind = &m_nPrintKind;
    host.printFromSave = &m_bPrintAfterSave;
    host.print = [this] { OnPrintCmd(); };
    host.saveImages = [this](quint32 doid, const QString &key, const QString &row) {
        return SaveImagesAndAttachs(this, int(doid), key, row);
    };
    host.newInput = [this] { NavigateTo(QString::fromUtf16(KP_PAGE_BLANK)); };
    host.showSaved = [this](const QString &key) { ShowSavedRecord(key); };
    return host.doc ? KP_SaveNewBill(host, printAfter) : 0;
}

int CMainDetailView::ShowDetailQuery(const QString &command)
{
    const auto &f = KP_BillViewOps().detailQuery;
    return f ? f(this, command) : 0;
}

void CMainDetailView::OnAutoLoad(const QString &command)
{
    if (const auto &f = KP_BillViewOps().autoLoad)
        f(this, command);
}

void CMainDetailView::OnAutoLoadAssist(const QString &command)
{
    if (const auto &f = KP_BillViewOps().autoLoadAssist)
        f(this, command);
}

void CMainDetailView::OnPrintCmd()
{
    if (const auto &f = KP_BillViewOps().print) {
        f(this);
        return;
    }
    // PrintFromPage takes no argument; the command text has to be put in m_strPrintCmdText before
    // the call.
    m_strPrintCmdText = m_strPrintCmd;
    PrintFromPage();
}

void CMainDetailView::SetPrintCommand(const QString &command)
{
    // Seven characters are needed before index 6 may be read. "print" has five and gives kind 1,
    // "print?2" gives 2, "print?x" gives 0, and "print?12" gives 1 because a single digit counts.
    if (command.size() < 7)
        m_nPrintKind = 1;
    else
        m_nPrintKind = command.at(6).isDigit() ? command.at(6).digitValue() : 0;
    m_strPrintCmd = command;
}

// ---- commands ----

namespace {

// The cast is unchecked. It holds because the handlers using it are listed only by
// CMainDetailView::PageCommands; don't hand them to another view class.
CMainDetailView *billView(CCtrlAndWBView *v) { return static_cast<CMainDetailView *>(v); }

// An entry of the list views' shared commands, under its name.
KpPageCommand billListCmd(const char *name)
{
    for (const KpPageCommand &c : KP_ListViewCommands())
        if (c.name == QLatin1String(name))
            return c;
    // An unknown name still yields an entry, with no handler, so the list keeps its length and
    // order.
    return {QString::fromLatin1(name), KpPageCommand::Action, {}};
}

KpPageCommandList billCommands()
{
    using K = KpPageCommand;
    KpPageCommandList l;
    l.append({QStringLiteral("save"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return billView(v)->OnSave(0); }});
    l.append({QStringLiteral("svAndPrint"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return billView(v)->OnSave(1); }});
    l += KP_FormPageCommands();
    l.append({QStringLiteral("selCtlFoc"), K::Action, OnSelCtlFoc});
    l.append({QStringLiteral("ajustSelCtrl"), K::Action, OnAjustSelCtrl});
    l.append({QStringLiteral("clearCtrl"), K::Action, OnClearCtrl});
    l.append(billListCmd("query"));
    l.append({QStringLiteral("procImg"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return OnProcImgAttach(v, c, 1); }});
    l.append({QStringLiteral("procAttach"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return OnProcImgAttach(v, c, 0); }});
    l.append(billListCmd("refresh"));
    l.append({QStringLiteral("detailquery"), K::Gate,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return billView(v)->ShowDetailQuery(c); }});
    l.append({QStringLiteral("autoload|"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
                  // Auto-load runs only with a page document, yet the command answers 1 either
                  // way.
                  if (d)
                      billView(v)->OnAutoLoad(c);
                  return 1;
              }});
    l.append({QStringLiteral("ALAss"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) {
                  billView(v)->OnAutoLoadAssist(c);
                  return 1;
              }});
    l.append({QStringLiteral("importData"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return OnImportData(v); }});
    l.append({QStringLiteral("expQryData"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return OnExportList(v, &v->m_arrCdtn); }});
    l.append({QStringLiteral("print"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) {
                  // The command must be stored first, since OnPrintCmd prints from the stored kind
                  // and text.
                  billView(v)->SetPrintCommand(c);
                  billView(v)->OnPrintCmd();
                  return 1;
              }});
    l.append(billListCmd("mdfyass"));
    l.append(billListCmd("modify"));
    l.append(billListCmd("traverse"));
    l.append({QStringLiteral("svmdfy"), K::Gate,
              [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return billView(v)->OnSaveModify(); }});
    l.append(billListCmd("selectAll"));
    l.append(billListCmd("delete"));
    l.append(billListCmd("exit"));
    l.append(billListCmd("modCfg"));
    l.append(billListCmd("help"));
    l.append({QStringLiteral("reqPop"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
                  CPubViewInfo::OnReqPop(v, d, c);
                  return 1;
              }});
    l.append({QStringLiteral("bigtxt"), K::Action,
              [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { return KP_OnBigTxt(v, d, c); }});
    l.append(billListCmd("ctmID"));
    KP_AppendAuditPageCommands(l);
    return l;
}

}  // namespace

const KpPageCommandList &CMainDetailView::PageCommands() const
{
    // Built once and shared by all bill views, so a handler must take its view from the argument
    // and never capture one.
    static const KpPageCommandList cmds = billCommands();
    return cmds;
}

// ---- page switch ----

void CMainDetailView::OnNavigateComplete2(const QString &url)
{
    ShowPageForMode(url);
}

void CMainDetailView::ShowPageForMode(const QString &url)
{
    QString c;
    KP_GetPageCommand(url, c);
    // Commands match by their beginning, ignoring case, so arguments after the name don't matter.
    // A new word that begins with an earlier one would be caught by the earlier branch.
    auto is = [&c](const char *word) { return c.startsWith(QLatin1String(word), Qt::CaseInsensitive); };
    // Resets the list layout before a form page is shown; stopLoad also halts a list still loading
    // its rows.
    auto leaveList = [this](bool stopLoad) {
        if (m_nLayoutMode)
            SetLayoutMode(0);
        if (stopLoad && GetList())
            GetList()->StopLoadContent();
    };
    if (c.isEmpty()) {
        // a navigation elsewhere than "about:" is no page of this view
        if (!url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
            return;
        leaveList(true);
        ShowInputPage();
    } else if (is("query")) {
        m_nCurrMode = KP_PM_QUERY;
        ShowListPage(1, 0, 0);
    } else if (is("detailquery")) {
        m_nCurrMode = KP_PM_DETAILQUERY;
        ShowDetailQueryList(1, c);
    } else if (is("stat")) {
        // no statistics page here
    } else if (is("modify") || is("mdfyass") || is("audit") || is("cancelAudit") || is("showsaved")) {
        leaveList(false);
        ShowModifyPage();
    } else if (is("svmdfy")) {
        // The page is rebuilt after a save from the modify page, so the layout is left as it is.
        ShowModifyPage();
    } else if (is("backtoquery")) {
        // Going back has three targets: the input page when the view was opened for a record key,
        // else the detail-query list, else the plain list. Clearing the open parameters makes the
        // next "backtoquery" go to a list.
        if (!m_stOpenParam.recordKey.isEmpty()) {
            m_stOpenParam = _stViewOpenParam();
            leaveList(true);
            ShowInputPage();
        } else if (m_nDetailDOID) {
            m_nCurrMode = KP_PM_DETAILQUERY;
            // The command text is rebuilt in the form ShowDetailQueryList parses. The reload flag
            // is cleared only after it was passed on, so one request reloads the list once.
            ShowDetailQueryList(m_bReloadList, QStringLiteral("detailquery?%1;0;0").arg(m_nDetailDOID));
            m_bReloadList = 0;
        } else {
            m_nCurrMode = KP_PM_QUERY;
            ShowListPage(0, 0, 0);
        }
    } else if (is("backtoinput")) {
        leaveList(true);
        ShowInputPage();
    }
}

void CMainDetailView::ShowDetailQueryList(int reload, const QString &command)
{
    // "detailquery?57;0;0" leaves "57;0;0" after the question mark, and its first part gives
    // object 57. A missing or non-numeric part gives 0.
    const QString args = command.section(u'?', 1);
    const quint32 dq = args.section(u';', 0, 0).toUInt();
    ShowListPage(reload, 1, dq);
}
