/*
 * Shows and saves an object whose table holds a single record, such as a settings table. Opening
 * the view leads to the blank page, whose completion calls BuildPage; that reads the table and
 * writes a form filled from the first row, or an empty one. The page's links come back as
 * commands, which PageCommands maps to handlers. Saving replaces the table's whole content with
 * one new row inside a transaction, then reads the key back into m_strRecordKey. The hooker of the
 * object can add to the page and take part in the save.
 */
#include "core/views/ConfigView.h"
#include "core/devices/DeviceServices.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormRows.h"
#include "core/forms/FormSql.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PageText.h"
#include "core/views/ImageAttach.h"
#include "core/views/SelCtrl.h"
#include "platform/win/MessageBoxService.h"


using kp::html::HtmlDocument;

namespace {

const QString kCfgSixSpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

QString cfgImage(const char *name) { return g_strAppPath + QStringLiteral("\\interface\\image\\") + QLatin1String(name); }

// Head and foot texts of the hooker, wrapped as the form pages write them; empty when none is given.
QString cfgAddInfo(const _st_dhAddInfoParam &p, int rc)
{
    // Text is used just when the hooker returned 1 and left bReplace at 0.
    if (rc != 1 || p.bReplace != 0)
        return QString();
    return p.bWrap == 1 ? QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>") + p.strText
                              + QStringLiteral("</font>")
                        : p.strText;
}

// Tells whether the first field is unfit to serve as the record's key: it is missing, holds an
// attachment or image, or is a separator or print-only field.
bool cfgKeyUnstorable(const _st_adbdd_field_ *f)
{
    return !f || f->dataType.contains(QLatin1String("attach")) || f->dataType.contains(QLatin1String("image"))
           || KP_IsSeparatorField(f) || kprow::IsPrintOnly(f);
}

} // namespace

CConfigView::CConfigView(QWidget *parent) : CCtrlAndWBView(parent) {}

CKpDOHooker *CConfigView::Hooker() const
{
    // Looked up at each call from the object's catalogue entry; null when the object has no entry
    // or no hooker.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    return va ? va->hooker : nullptr;
}

void CConfigView::InitHooker(CKpDOHooker *h, CDC *dc) const
{
    // The hooker hangs on the object and not on this view, so page building and saving each call
    // this first to give it the current document and view.
    if (!h)
        return;
    _st_kpDOHook hook;
    hook.nPageKind = KP_PK_INPUT;
    hook.pDocInter = GetHtmlDocument();
    hook.pDC = dc;
    hook.pView = const_cast<CConfigView *>(this);
    h->Init(&hook);
}

void CConfigView::OnInitialUpdate()
{
    CCtrlAndWBView::OnInitialUpdate();
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID)) {
        // The view may sit several widgets deep, so the search climbs the parents until it meets
        // the MDI window, whose title becomes the object's caption.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow *>(w)) {
                w->setWindowTitle(va->caption);
                break;
            }
    }
    // The base went to the open parameter's first page; the configuration page is the blank one.
    if (KP_FirstPageOf(m_stOpenParam) != QLatin1String("about:blank"))
        NavigateTo(QStringLiteral("about:blank"));
}

const KpPageCommandList &CConfigView::PageCommands() const
{
    using K = KpPageCommand;
    // The cast holds because this list is handed out by CConfigView itself; another class must not
    // reuse these handlers.
    auto self = [](CCtrlAndWBView *v) { return static_cast<CConfigView *>(v); };
    // Built on the first call and shared by all views of this class. The handlers must therefore
    // take the view as an argument; capturing this would tie them to the first one.
    static const KpPageCommandList cmds = [self] {
        KpPageCommandList l = {
        {QStringLiteral("save"), K::Action, [self](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return self(v)->SaveConfigRecord(); }},
        };
        // "pickdate", "picktime", "pickmonth", "getfkinfo", "fkblur"
        l += KP_SharedPageCommands();
        l += KpPageCommandList{
        {QStringLiteral("selCtlFoc"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { return OnSelCtlFoc(v, d, c); }},
        {QStringLiteral("ajustSelCtrl"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { return OnAjustSelCtrl(v, d, c); }},
        {QStringLiteral("clearCtrl"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) { return OnClearCtrl(v, d, c); }},
        {QStringLiteral("query"), K::Action, {}},
        {QStringLiteral("print"), K::Action,
         [self](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             self(v)->PrintConfigRecord();
             return 1;
         }},
        {QStringLiteral("exit"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             v->OnExit();
             return 1;
         }},
        {QStringLiteral("help"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) {
             v->OnHelp();
             return 1;
         }},
        {QStringLiteral("procImg"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return OnProcImgAttach(v, c, 1); }},
        {QStringLiteral("procAttach"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return OnProcImgAttach(v, c, 0); }},
        {QStringLiteral("reqPop"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *d, const QString &c) {
             CPubViewInfo::OnReqPop(v, d, c);
             return 1;
         }},
        };
        return l;
    }();
    return cmds;
}

void CConfigView::OnNavigateComplete2(const QString &url)
{
    // Other pages are left to the base class; the blank one is the signal to write the form.
    if (url != QLatin1String("about:blank")) {
        CCtrlAndWBView::OnNavigateComplete2(url);
        return;
    }
    // Layout mode is ended before the page is written anew.
    if (m_nLayoutMode)
        SetLayoutMode(0);
    BuildPage();
}

int CConfigView::CanSave() const
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    // The object must be a record or personal one, not a log, and its table must not be a view
    // ("v_"). Both the page's save link and the save itself ask here.
    if (!va || !(m_nDOFlags & (KP_DOF_RECORD | KP_DOF_PERSONAL)) || (m_nDOFlags & KP_DOF_LOG))
        return 0;
    if (GetDOTableName(m_nDOID).startsWith(QLatin1String("v_"), Qt::CaseInsensitive))
        return 0;
    return KP_HasDORight(*va, KP_RIGHT_ADD) ? 1 : 0;
}

int CConfigView::CanPrint() const
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va || !KP_HasDORight(*va, KP_RIGHT_PRN_BILL))
        return 0;
    CKpDOHooker *h = Hooker();
    // The condition reads as (no hooker, or the hooker allows it) ? 1 : 0, so without a hooker the
    // right alone decides.
    return !h || h->ProvideInpPrint() ? 1 : 0;
}

void CConfigView::BuildPage()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va)
        return;
    const QString table = GetDOTableName(m_nDOID);
    CKpRs rs;
    // False only for an object that has no table but does have a statDO. The page is then built
    // without a record set, as an empty input form.
    const bool ownTable = !table.isEmpty() || va->statDO == 0;
    // The table cannot be read, so the view closes and nothing more of it is touched.
    if (ownTable && !rs.GetRs(QStringLiteral("select * from ") + table)) {
        OnExit();
        return;
    }
    QString key;
    const QString html = BuildPageHtml(ownTable ? &rs : nullptr, key);
    // Stored even when empty, so the key of an earlier page does not stay behind.
    m_strRecordKey = key;
    if (!WriteDocument(html))
        return;
    HtmlDocument *doc = GetHtmlDocument();
    // Pictures go into the written document, so this follows WriteDocument, and they are looked up
    // by key, so an empty form has none to load.
    if (!key.isEmpty())
        LoadPageImages(this, int(m_nDOID), key);
    FocusFirstInput(doc, int(m_nDOID), 1);
    m_nCurrMode = KP_PM_INPUT;
}

QString CConfigView::BuildPageHtml(CKpRs *rs, QString &recordKey)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    const QString caption = va ? va->caption : QString();
    CKpDOHooker *h = Hooker();
    // Must come before the first call to the hooker, which is the one for its scripts just below.
    InitHooker(h, nullptr);
    KpPageTextOptions opt;
    if (h)
        opt.hookerJs = h->GetInpExtJs();
    const KpPageTexts texts = KP_PageTexts(KpPageKind::Config, opt);

    QString s = QStringLiteral("<html><head>\n<title>") + caption
                + QStringLiteral("</title>\n<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">\n") + texts.style
                + texts.script + QStringLiteral("\n</head>") + QStringLiteral("<body  onkeydown='onAcceKey()'>\n")
                + QStringLiteral("<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n<br>\n")
                + QStringLiteral("<form name=frmMain id=frmMain method=post>\n")
                + QStringLiteral("<input type=hidden name=currMode value='%1'>\n").arg(g_strPageMode[KP_PM_INPUT])
                + QStringLiteral("<input type=hidden name=calcChain value=''><input type=hidden name=calcChainSrcCtrl value=''>");
    _st_dhAddInfoParam head;
    const QString headText = h ? cfgAddInfo(head, h->SetBillInpHead(&head)) : QString();
    // Without a head text two line breaks keep the distance above the table.
    s += headText.isEmpty() ? QStringLiteral("<br><br>\n") : headText;

    int cols = GetFormColsPerRow(m_nDOID);
    const QString span = QStringLiteral(" colspan=%1 ").arg(cols);
    _st_dhAddInfoParam title;
    QString titleText = caption;
    // The call fills title before bReplace is read, so the hooker can put in its own title either
    // by its return value or by that mark.
    if (h && (h->SetBillInpTitle(&title) || title.bReplace))
        titleText = title.strText;
    s += QStringLiteral("<table width='90%' border=1 borderColor=#555555 cellPadding=5 align=center  class='inpTable'>\n<TBODY>\n<TR>\n"
                        "<TD class=tdFormTitle ")
         + span + QStringLiteral(" vAlign=center>\n<DIV align=center>") + titleText + QStringLiteral("</DIV>\n</TD>\n</TR>\n");

    // Gathers the script the field rows need; it is written at the end of the page, when the
    // controls exist.
    QString script;
    recordKey.clear();
    // Just the first row is used. With a row the fields are drawn for changing and the key is
    // taken; without one they are drawn blank and recordKey stays empty.
    if (rs && !rs->IsEOF()) {
        const _st_adbdd_field_ *key = GetDOFields(m_nDOID);
        // A picture or a separator has no value to identify the record, so the key stays empty for
        // it.
        if (!cfgKeyUnstorable(key))
            rs->GetFldVal(key->fldName, recordKey);
        s += GetModifyFieldRowsHtml(*rs, script, m_nDOID, 0);
    } else {
        s += GetInputFieldRowsHtml(script, m_nDOID);
    }
    s += QStringLiteral("</tbody></table>\n\n");
    _st_dhAddInfoParam foot;
    if (h)
        s += cfgAddInfo(foot, h->SetBillInpFoot(&foot));
    s += QStringLiteral("<br><br>\n") + GetSaveVerifyJs(m_nDOID, KP_SP_INPUT, 0);

    s += QStringLiteral("<p align=center>\n<a href='javascript:onClear(false)' id=a_clear><img alt='Ctrl+R' src='") + cfgImage("clear.gif")
         + QStringLiteral("' border=0 align=center>&nbsp;清空</a>") + kCfgSixSpaces;
    // The link is left out without the right; SaveConfigRecord asks again because the command can
    // also come without the link.
    if (CanSave())
        s += QStringLiteral("<a href='javascript:onSave()' id=a_save><img alt='Ctrl+S' src='") + cfgImage("save.gif")
             + QStringLiteral("' border=0 align=center>保存</a>") + kCfgSixSpaces;
    if (CanPrint())
        s += QStringLiteral("<a href='javascript:onPrint(1)' id=a_print><img alt='Ctrl+P' src='") + cfgImage("printer.gif")
             + QStringLiteral("' border=0 align=center>&nbsp;打印</a>") + kCfgSixSpaces;
    s += QStringLiteral("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='") + cfgImage("exit.gif")
         + QStringLiteral("' border=0 align=center>退出</a></p>\n");
    s += QStringLiteral("<input type=hidden name='beInited' value='0'><input type=hidden id='popFlag' value='0'>");
    // The ready-state event can fire several times. The field script runs at 'interactive' while
    // beInited is '0', and setting it to '1' at the end stops further runs. The form snapshot
    // comes after the field script, so it sees the values that script has set.
    s += QStringLiteral("<script language=javascript>\n\tinitToolTips();\n\tdocument.onreadystatechange=CodeAfterDetail;\n"
                        "\tfunction CodeAfterDetail(){\n\t\tif(document.readyState!='interactive' || frmMain.beInited.value != '0' )\n"
                        "\t\t\treturn;\n")
         + script + KP_KeepFormSnapshotJs() + QStringLiteral("\t\tfrmMain.beInited.value = '1' ;\n\t}\n</script></form>\n</body>\n</html>\n");
    return s;
}

int CConfigView::SaveConfigRecord()
{
    // Returns 0 without a message, as the page offers no save link in the case of missing rights.
    if (!CanSave() || !g_pDataAgent)
        return 0;
    HtmlDocument *doc = GetHtmlDocument();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    CKpDOHooker *h = Hooker();
    InitHooker(h, nullptr);
    const QString table = GetDOTableName(m_nDOID);
    // Nothing is stored here for an object without a table: the hooker's VerifyIns gives the
    // result, and without a hooker the save is reported as failed.
    if (table.isEmpty() && va->statDO != 0) {
        if (h)
            return h->VerifyIns();
        KP_AfxMessageBox(QStringLiteral("保存失败！"), MB_ICONINFORMATION);
        return 0;
    }
    QStringList follow;
    // Built before the transaction and the delete, so a refused form leaves the stored record as
    // it was. follow receives the statements that must run after the insert.
    const QString insert = CreateInsertSql(follow, QString(), int(m_nDOID), doc);
    if (insert.isEmpty())
        return 0;
    // Password controls come empty: an untouched password keeps its stored value.
    QHash<QString, QVariant> keptPwd;
    // Must run before the delete below, which removes the stored values together with the row.
    for (const _st_adbdd_field_ *f = GetDOFields(m_nDOID); f; f = f->next) {
        // A password the user typed is not kept; it goes in with the insert like other fields.
        if (!kprow::Starts(f->inputCtrl, "password") || !GetHtmlElemAttr(f->fldName, doc, QStringLiteral("value")).isEmpty())
            continue;
        DbRows r;
        // An empty table or a null password yields nothing to keep.
        if (g_pDataAgent->ExecuteQuery(QStringLiteral("select [%1] from [%2]").arg(f->fldName, table), r) && !r.isEOF() && !r.isNull(0))
            keptPwd.insert(f->fldName, r.value(0));
    }
    // From here to the commit, each failure leaves through KP_FailViewSave.
    if (!KP_BeginViewSave())
        return 0;
    int ok = 1;
    // A nonzero result means the hooker stored the record itself, so the delete, the insert and
    // the password updates are skipped. ok set to 0 refuses the save.
    const int done = h ? h->TrgInsteadIns(&ok) : 0;
    if (!ok)
        return KP_FailViewSave();
    if (!done) {
        // a failed delete would leave the old row beside the new one
        if (!g_pDataAgent->Execute(QStringLiteral("delete from ") + table) || !g_pDataAgent->Execute(insert))
            return KP_FailViewSave();
        // No where clause is needed, since the delete emptied the table and the insert put in the
        // one row. The value is bound and not written into the text, so quotes in a password do no
        // harm.
        for (auto it = keptPwd.cbegin(); it != keptPwd.cend(); ++it)
            if (!g_pDataAgent->ExecuteParams(QStringLiteral("update [%1] set [%2]=?").arg(table, it.key()), {it.value()}))
                return KP_FailViewSave();
    }
    if (h) {
        h->m_bInAudit = 0;
        // Runs with the new row and its passwords in place, but before the follow-up statements; a
        // refusal still brings the old row back.
        if (!h->TrgForIns())
            return KP_FailViewSave();
    }
    for (const QString &stmt : follow)
        if (!g_pDataAgent->Execute(stmt))
            return KP_FailViewSave();
    // Saves of the user and role objects are not logged here. The role comparison counts only when
    // g_nRoleDOID is set.
    if (m_nDOID != g_nUserDOID && (!g_nRoleDOID || m_nDOID != g_nRoleDOID))
        WriteOpLog(&m_nDOID, QStringLiteral("添加"), QString());
    // The key is read back from the table because the database or the hooker may have given a
    // value the page does not know.
    const _st_adbdd_field_ *key = GetDOFields(m_nDOID);
    if (key && !KP_IsSeparatorField(key) && !kprow::IsPrintOnly(key)) {
        DbRows r;
        // An insert that left no row is treated as a failure, since there would be no record to
        // hang the pictures on.
        if (!g_pDataAgent->ExecuteQuery(QStringLiteral("select %1 from %2").arg(key->fldName, table), r) || r.isEOF())
            return KP_FailViewSave();
        m_strRecordKey = r.value(0).toString();
        // Still inside the transaction, so a picture that cannot be stored also undoes the new
        // row.
        if (!SaveImagesAndAttachs(this, int(m_nDOID), m_strRecordKey))
            return KP_FailViewSave();
    }
    if (!KP_CommitViewSave())
        return 0;
    // Done after the commit, so a save that is rolled back does not reach the services.
    if (table.compare(QLatin1String("sysInfo"), Qt::CaseInsensitive) == 0)
        KP_StartBgServices();
    KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
    return 1;
}

// ---- printing ----

void CConfigView::PrintConfigRecord()
{
    // the button is drawn with these rights; Ctrl+P reaches here whatever the page shows
    if (!CanPrint())
        return;
    // The kind is set before PrintFromPage is called, as a member and not as an argument.
    m_nPrintKind = 1;
    PrintFromPage();
}

void KP_InstallConfigView()
{
    // Makes the class available by name, so this must run before a view is opened under it. The
    // factory calls Create before handing the widget over, and the parent owns it.
    KP_RegisterViewClass(QStringLiteral("CConfigView"), [](QWidget *parent) {
        auto *v = new CConfigView(parent);
        v->Create();
        return static_cast<QWidget *>(v);
    });
}
