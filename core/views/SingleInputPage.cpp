// The single-table view's input page and the save of its new record.
#include "core/lists/LeftNavBar.h"
#include "core/views/SingleTableView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormRows.h"
#include "core/forms/FormSql.h"
#include "core/forms/FormalID.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PageText.h"
#include "core/views/ImageAttach.h"
#include "core/views/PresetValues.h"
#include "core/views/SingleTablePage.h"
#include "platform/win/MessageBoxService.h"

using kp::html::HtmlDocument;

namespace {

// Builds the HTML entry page for a new record and stores what the user typed as one transaction.
// ShowInputPage writes the string from BuildInputPageHtml into the document; that string is put
// together in page order from the kpstv helpers, the field rows, the hooker's insertions and the
// command links. OnSave checks first, then opens the transaction, settles the key, inserts, runs
// the follow-up steps and commits. The key must be final before the log, attachments and audit
// data refer to it, and notices and printing wait for the commit.
const QString kInpSpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

// The two parts are cut inside the src attribute: open must end with src=' and picture must start
// with the path below the application folder and close the quote. The spacing follows each link
// unless last is set.
QString inpLink(const QString &open, const QString &picture, bool last = false)
{
    return open + g_strAppPath + picture + (last ? QString() : kInpSpaces);
}

// The head and foot texts of the hooker: shown when the operation answers 1 and does not drop it.
QString inpAddInfo(int rc, const _st_dhAddInfoParam &p)
{
    if (rc != 1 || p.bReplace)
        return QString();
    // The wrapped form is non-empty even when strText is empty, so a caller testing isEmpty() for
    // its fallback does not take it then.
    if (p.bWrap)
        return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>") + p.strText
             + QStringLiteral("</font>");
    return p.strText.isEmpty() ? QString() : p.strText;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pieces the pages of the view share

namespace kpstv {

// One of the five rights is enough, and the loop stops at the first one found. The input page uses
// this for both the query menu and the link that opens it, so the two appear together.
bool AnyQueryRight(quint32 doid)
{
    for (quint32 bit : {KP_RIGHT_QRY, KP_RIGHT_DEL, KP_RIGHT_UPD, KP_RIGHT_PRN_STAT, KP_RIGHT_EXPORT})
        if (KP_HasDORightOf(doid, bit))
            return true;
    return false;
}

// Decided by the table name alone: V_Stock counts as a view, view_stock does not, because the
// underscore must be the second character. The pages withhold their save links for such a table
// and OnSaveModify refuses it.
bool IsDbView(quint32 doid)
{
    return GetDOTableName(doid).startsWith(QLatin1String("v_"), Qt::CaseInsensitive);
}

// Walks the linked field list and stops at the first match; a module without fields answers false.
bool NeedsPinyin(quint32 doid)
{
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        if (KP_FieldDefNeedsPinyin(f->attrText))
            return true;
    return false;
}

QString PageHead(quint32 doid, const QString &hookerJs, bool checkScripts)
{
    // Missing view attributes only leave the title empty here; both page builders have already
    // returned in that case.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    KpPageTextOptions opt;
    opt.hookerJs = hookerJs;
    opt.pinyin = NeedsPinyin(doid);
    opt.checkScripts = checkScripts;
    const KpPageTexts t = KP_PageTexts(KpPageKind::Form, opt);
    return QStringLiteral("<html><head>\n<title>") + (va ? va->caption : QString())
         + QStringLiteral("</title>\n<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">\n")
         + t.style + u'\n' + t.script + QStringLiteral("\n</head>\n");
}

QString BodyStart(bool lineBreak)
{
    // The picture's path is completed with the application folder, and the body tag opened here is
    // closed by the caller at the end of its page.
    return QStringLiteral("<body  onkeydown='onAcceKey()'>\n"
                          "<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n<img src='")
         + g_strAppPath
         + QStringLiteral("\\interface\\image\\getFKInfo.gif' width=18px height=18px id='getFKLayer'  "
                          "onmousedown='onMDGetFKImg()' relateCtrl='' style='position: absolute; display:none;cursor:hand' >")
         + (lineBreak ? QStringLiteral("\n<br>\n") : QStringLiteral("<br>"));
}

// Leaves the form open, so everything the caller appends up to its closing form tag belongs to
// frmMain, including beInited, which the startup script reads through the form.
QString FormStart(const QString &mode)
{
    return QStringLiteral("<form name=frmMain id=frmMain method=post><input type=hidden name=currMode value='") + mode
         + QStringLiteral("'><input type=hidden name=calcChain value=''><input type=hidden name=calcChainSrcCtrl value=''>");
}

// Two different answers come back: the result says whether receipts can be printed, while ok drops
// to 0 only when the configuration could not be read. A module without flag 0x80 gives false with
// ok still 1, so its page is built without receipts instead of being abandoned.
bool ReceiptsAvailable(quint32 doid, int &ok)
{
    ok = 1;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va || !(va->flags & 0x80))
        return false;
    STPrintCfg st;
    if (!ReadSTPrintCfg(int(doid), st)) {
        ok = 0;
        return false;
    }
    // Zero means enabled in this field; OnSave tests it the same way.
    return st.enableSTPrint == 0;
}

QString PrintMenu(CKpDOHooker *hooker, quint32 doid, bool receipts, int customPrint)
{
    // Without a hooker the print right and receipts decide; with one, the hooker must also agree.
    // If this fails, a custom print alone still gets a menu, and with neither the string is empty,
    // which ShowModifyPage uses to choose the kind of print link.
    if (KP_HasDORightOf(doid, KP_RIGHT_PRN_BILL) && (!hooker || hooker->ProvideInpPrint()) && receipts)
        return CCtrlAndWBView::GetPrintPopMenuHtml(1, customPrint);
    if (customPrint)
        return CCtrlAndWBView::GetPrintPopMenuHtml(0, 1);
    return QString();
}

QString PrintLink(bool popUp)
{
    // The pop-up link names idPrintPopMenu, so it should be asked for only when the page also
    // holds the print menu; the other form calls onPrint(1) directly.
    if (popUp)
        return inpLink(QStringLiteral("<a href='#' id=print name=print onMouseover=\"popMenu(this,'idPrintPopMenu','center')\"><img src='"),
                       QStringLiteral("\\interface\\image\\printer.gif' border=0 align=center>打印</a>"));
    return inpLink(QStringLiteral("<a href='javascript:onPrint(1)' id=a_print><img alt='Ctrl+P' src='"),
                   QStringLiteral("\\interface\\image\\printer.gif' border=0 align=center>&nbsp;打印</a>"));
}

QString ClearLink()
{
    return inpLink(QStringLiteral("<a href='javascript:onClear(false)' id=a_clear><img alt='Ctrl+R' src='"),
                   QStringLiteral("\\interface\\image\\clear.gif' border=0 align=center>&nbsp;清空</a>"));
}

QString ImportLink()
{
    return inpLink(QStringLiteral("<a href='javascript:onImport()' id=a_import><img alt='' src='"),
                   QStringLiteral("\\interface\\image\\import.gif' border=0 align=center>导入</a>"));
}

QString StartupScript(const QString &formulas, const QString &presets, bool modify)
{
    // The handler may fire for several ready states, so it returns unless the state is interactive
    // and beInited is still 0. Formulas come first, then presets, then the snapshot code, and
    // beInited turns to 1 last, so the work is done once per page. The form must therefore already
    // hold beInited with value 0.
    return QStringLiteral("<script language=javascript>\n\tinitToolTips();\n\tdocument.onreadystatechange=CodeAfterDetail;\n"
                          "\tfunction CodeAfterDetail(){\n")
         + (modify ? QStringLiteral("\t\tif(document.readyState!='interactive' || frmMain.beInited.value != '0' )\n\t\t\treturn;\n")
                   : QStringLiteral("\t\tif(document.readyState!='interactive' || frmMain.beInited.value != '0' ){\n"
                                    "\t\t\treturn;\n\t\t}\n"))
         + formulas + presets + KP_KeepFormSnapshotJs() + QStringLiteral("\t\tfrmMain.beInited.value = '1' ;\n\t}\n</script>");
}

} // namespace kpstv

// ---------------------------------------------------------------------------------------------
// Input page

QString CSingleTableView::BuildInputPageHtml()
{
    using namespace kpstv;
    const quint32 doid = m_nDOID;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    // An empty string is the failure signal of this method: ShowInputPage then leaves the current
    // document as it is.
    if (!va)
        return QString();
    KP_CoreEnsureDOLoaded(doid);
    ModAttrInfo mod;
    if (!ReadModAttr(int(doid), mod))
        return QString();
    int stOk = 1;
    const bool receipts = ReceiptsAvailable(doid, stOk);
    // Only an unreadable receipt configuration ends the build; receipts that are merely
    // unavailable just change the print menu and link.
    if (!stOk)
        return QString();
    CKpDOHooker *hooker = va->hooker;
    const int cols = GetFormColsPerRow(doid);
    const QString table = GetDOTableName(doid);
    const bool dbView = IsDbView(doid);
    const bool enter = (m_nDOFlags & (KP_DOF_RECORD | KP_DOF_PERSONAL)) != 0;
    // Entry needs the record or personal flag and is switched off again by the log flag. With
    // KP_DOF_RECORD and KP_DOF_LOG both set, enter is true but enterOn is false, so the save,
    // batch and save-and-print links are left out.
    const bool enterOn = enter && !(m_nDOFlags & KP_DOF_LOG);
    const bool add = KP_HasDORightOf(doid, KP_RIGHT_ADD);
    const bool userOrRole = doid == g_nUserDOID || doid == g_nRoleDOID;

    QString h;
    // Reserves room for the large shared scripts and styles at once, so the many appends below
    // rarely have to move the text.
    h.reserve(g_strStyleCss.size() + g_strCheckJS.size() + g_strFormulaJS.size() + g_strCommonJS.size() + 65536);
    h += PageHead(doid, hooker ? hooker->GetInpExtJs() : QString(), true);
    h += BodyStart(true);
    h += FormStart(g_strPageMode[KP_PM_INPUT]);

    _st_dhAddInfoParam p;
    // The hooker fills p during the call and inpAddInfo takes p by reference, so the filled values
    // are read whichever argument is evaluated first. Passing p by value would lose that
    // guarantee.
    const QString head = hooker ? inpAddInfo(hooker->SetBillInpHead(&p), p) : QString();
    h += head.isEmpty() ? QStringLiteral("<br><br>\n") : head;

    if (userOrRole) {
        // The user and role modules have a fixed pixel width, 1080 when GetFormWidth gives 0;
        // other modules take 90% of the window.
        const int w = GetFormWidth(doid);
        h += QStringLiteral("<table ") + (w ? QStringLiteral(" width=%1 ").arg(w) : QStringLiteral(" width=1080 "))
           + QStringLiteral(" border=1  borderColor=#555555 cellPadding=5 align=center style='table-layout:fixed'  class='inpTable'>");
    } else {
        h += QStringLiteral("<table width='90%'  border=1  borderColor=#555555 cellPadding=5 align=center "
                            "style='table-layout:fixed'    class='inpTable'>\n");
    }
    h += QStringLiteral("<TBODY>\n<TR>\n<TD class=tdFormTitle  colspan=%1  vAlign=center>\n").arg(cols);
    _st_dhAddInfoParam t;
    // The call must stand before the title is chosen, because it fills t. Either a non-zero result
    // or bReplace puts the hooker's text in place of the module caption.
    const int titled = hooker ? hooker->SetBillInpTitle(&t) : 0;
    h += QStringLiteral("<DIV align=center>") + ((titled || t.bReplace) ? t.strText : va->caption)
       + QStringLiteral("</DIV>\n</TD>\n</TR>\n");
    QString formulas;
    // Besides the rows this fills formulas, which are held back until StartupScript near the end
    // of the page.
    h += GetInputFieldRowsHtml(formulas, doid);
    h += QStringLiteral("</tbody></table>\n\n");

    _st_dhAddInfoParam f;
    if (hooker)
        h += inpAddInfo(hooker->SetBillInpFoot(&f), f);
    h += QStringLiteral("<br><br>\n") + GetSaveVerifyJs(doid, KP_SP_INPUT, 0) + GetAttachMenuHtml(0, 1);
    if (AnyQueryRight(doid))
        h += GetQueryPopMenuHtml();
    h += PrintMenu(hooker, doid, receipts, m_bHasCtmPrint);

    // Command links.
    const QString page = QStringLiteral("input");
    h += QStringLiteral("<p align=center>\n");
    // A single separator field is enough to withhold batch entry, so the walk ends at the first
    // one.
    bool separator = false;
    for (const _st_adbdd_field_ *fl = GetDOFields(doid); fl && !separator; fl = fl->next)
        separator = KP_IsSeparatorField(fl);
    // The hooker's buttons are requested by position name before each built-in link and outside
    // its right checks, so a hooker can add a button at a position whose own link is not shown.
    AddHookerButtons(hooker, h, QStringLiteral("batInp"), page);
    if (!separator && va->viewKind != 1 && enterOn && !dbView && add)
        h += inpLink(QStringLiteral("<a href='javascript:onBatInp()' id=a_BatInp><img src='"),
                     QStringLiteral("\\interface\\image\\batInp.gif' border=0 align=center>&nbsp;批量录入</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("clear"), page);
    h += ClearLink();
    AddHookerButtons(hooker, h, QStringLiteral("save"), page);
    if (enterOn && !dbView && add)
        h += inpLink(QStringLiteral("<a href='javascript:onSave()' id=a_save><img alt='Ctrl+S' src='"),
                     QStringLiteral("\\interface\\image\\save.gif' border=0 align=center>保存</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("import"), page);
    // Import needs both the user's right and the module's import flag, and is not offered over a
    // database view.
    if (!dbView && KP_HasDORightOf(doid, KP_RIGHT_IMPORT) && (m_nDOFlags & KP_DOF_IMPORT))
        h += ImportLink();
    AddHookerButtons(hooker, h, QStringLiteral("query"), page);
    if (AnyQueryRight(doid))
        h += inpLink(QStringLiteral("<a href='javascript:this.onmouseover'  id='query' name='query' "
                                    "onmouseover=\"popMenu(this,'idQuery','center')\" ><img src='"),
                     QStringLiteral("\\interface\\image\\query.gif' border=0 align=center>查询</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("print"), page);
    // Save-and-print only where saving is offered.
    if (mod.useSvAndPrint && enterOn && !dbView && add)
        h += inpLink(QStringLiteral("<a href='javascript:onSvAndPrint()' id=a_print><img alt='Ctrl+P' src='"),
                     QStringLiteral("\\interface\\image\\svAndPrint.gif' border=0 align=center>&nbsp;保存并打印</a>"));
    else if (KP_HasDORightOf(doid, KP_RIGHT_PRN_BILL) && (!hooker || hooker->ProvideInpPrint()))
        h += PrintLink(receipts || m_bHasCtmPrint);
    AddHookerButtons(hooker, h, QStringLiteral("modCfg"), page);
    // A zero g_nModCfgDOID means there is no configuration module to open, so the link is dropped
    // before its right is asked for.
    if (!userOrRole && g_nModCfgDOID && KP_HasDORightOf(g_nModCfgDOID, KP_RIGHT_ADD))
        h += inpLink(QStringLiteral("<a href='javascript:onModCfg()' id=a_modCfg><img alt='对模块和字段进行配置' src='"),
                     QStringLiteral("\\interface\\image\\modCfg.gif' border=0 align=center>配置</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("help"), page);
    AddHookerButtons(hooker, h, QStringLiteral("exit"), page);
    h += inpLink(QStringLiteral("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='"),
                 QStringLiteral("\\interface\\image\\exit.gif' border=0 align=center>退出</a>"), true);
    h += QStringLiteral("</p>");

    // StartupScript's guard compares beInited with 0, so this field has to be in the form with
    // that value before the script's handler runs.
    h += QStringLiteral("<input type=hidden name='beInited' value='0'><input type=hidden id='popFlag' value='0'>");
    // The presets are taken from the navigation condition before it is cleared below. The early
    // returns above come before this point, so a failed build keeps the condition for the next
    // attempt.
    const QString presets = KP_PresetValuesJs(doid, m_stOpenParam.navCondition);
    // Presets fill the first input page only.
    m_stOpenParam.navCondition.clear();
    h += StartupScript(formulas, presets, false);
    h += QStringLiteral("</form></body></html>");
    return h;
}

void CSingleTableView::ShowInputPage()
{
    // The mode is set before the build, so it stays at input even when the build fails and the old
    // document remains.
    m_nCurrMode = KP_PM_INPUT;
    const QString html = BuildInputPageHtml();
    if (html.isEmpty())
        return;
    WriteDocument(html);
    HtmlDocument *doc = GetHtmlDocument();
    // Focus can only be set once the new document has been written, hence the order of these
    // calls.
    FocusFirstInput(doc, int(m_nDOID), 0);
}

// ---------------------------------------------------------------------------------------------
// Saving a new record

int CSingleTableView::OnSave(int print)
{
    // Returns 1 only after the commit; each refusal or failure before it returns 0 or the result
    // of KP_FailViewSave.
    if (!CanEnterRecords())
        return 0;
    const quint32 doid = m_nDOID;
    KpStvSave ctx;
    // Fills ctx with the view attributes, document, key field, hooker and module settings that the
    // rest of the save relies on; nothing has been written yet when it refuses.
    if (!PrepareSave(ctx, KP_PK_INPUT, 0))
        return 0;
    const _VIEW_ATTR_ *va = ctx.va;
    HtmlDocument *doc = ctx.doc;
    _st_adbdd_field_ *key = ctx.key;
    CKpDOHooker *hooker = ctx.hooker;
    const ModAttrInfo &mod = ctx.mod;

    // The key: typed by the user, or a formal bill number made now, which the INSERT carries.
    QString tmpKey, formalKey;
    // A bill number is made only when getNoWay is 0 and the key type is '2'. With getNoWay 1 the
    // user types the key, so the two branches exclude each other.
    const bool billNo = mod.getNoWay == 0 && key->keyType == u'2';
    if (mod.getNoWay == 1) {
        // Trimmed first, so a key of blanks counts as missing and the duplicate check sees the
        // same text that is stored in tmpKey.
        const QString typed = GetHtmlElemAttr(key->fldName, doc, QStringLiteral("value")).trimmed();
        if (typed.isEmpty()) {
            KP_AfxMessageBox(QStringLiteral("【%1】现在采用手工编号方式，请填写“%2”！").arg(va->caption, key->fldCNName),
                             MB_ICONINFORMATION);
            FocusHtmlElem(key->fldName, doc);
            return 0;
        }
        // The empty last argument stands where an existing record's key would go; a new record has
        // none. The check runs before the transaction is opened, so a refusal only has to return.
        if (g_pDataAgent->IsDup(GetDOTableName(doid), key, typed, QString())) {
            KP_AfxMessageBox(QStringLiteral("“%1”等于“%2”的【%3】已存在，请重新填写“%4”！")
                                 .arg(key->fldCNName, typed, va->caption, key->fldCNName),
                             MB_ICONINFORMATION);
            FocusHtmlElem(key->fldName, doc);
            return 0;
        }
        tmpKey = typed;
    }

    // A formal number is taken only once the page's checks passed, inside the transaction: a refusal
    // or a rolled-back save gives it back.
    if (!GetDOBlock(doid) || !KP_CheckInsertFields(int(doid), doc))
        return 0;
    // From here until the commit each way out has to end the transaction, either by RollbackTrans
    // or through KP_FailViewSave.
    if (!KP_BeginViewSave())
        return 0;
    if (billNo && !GetFormalID(doid, doc, tmpKey, QString(), nullptr, nullptr)) {
        g_pDataAgent->RollbackTrans();
        return 0;
    }
    QStringList extra;
    // extra receives further statements that belong to this record; they wait until the main row
    // exists and run in the same transaction.
    const QString insert = KP_BuildInsertSql(extra, tmpKey, int(doid), doc);
    if (insert.isEmpty()) {
        g_pDataAgent->RollbackTrans();
        return 0;
    }
    int instead = 0;
    if (hooker) {
        // At this point the hooker sees the provisional key, which is empty for a key the database
        // numbers; it gets the final one after the insert.
        hooker->SetRowID(tmpKey);
        int ok = 1;
        // Two answers again: a non-zero result means the hooker has replaced the INSERT, while ok
        // at 0 fails the save.
        instead = hooker->TrgInsteadIns(&ok);
        if (!ok)
            return KP_FailViewSave();
    }
    if (!instead && !g_pDataAgent->Execute(insert, 1))
        return KP_FailViewSave();
    // Settles formalKey in three ways: type '1' takes the id given by the database, so id 57
    // becomes the text 57; otherwise tmpKey is used when set, and the page's own value when it is
    // empty. The id is read before the extra statements, since another insert among them could
    // change the last id.
    if (key->keyType == u'1') {
        // The row this connection inserted, not the highest key (another user's row).
        const qint64 id = g_pDataAgent->GetLastInsertId();
        if (id <= 0) {
            KP_AfxMessageBox(QStringLiteral("未能取得正式ID，保存失败！"), MB_ICONINFORMATION);
            g_pDataAgent->RollbackTrans();
            return 0;
        }
        formalKey = QString::number(id);
    } else if (tmpKey.isEmpty()) {
        // A key of another kind numbered "by the system" is still the one the page holds.
        formalKey = GetHtmlElemAttr(key->fldName, doc, QStringLiteral("value")).trimmed();
    } else {
        formalKey = tmpKey;
    }
    // Repeated with the final key, so that TrgForIns below works on the stored record.
    if (hooker)
        hooker->SetRowID(formalKey);
    // The first failing statement undoes the whole save, including the main row already inserted.
    for (const QString &s : extra)
        if (!g_pDataAgent->Execute(s, 1))
            return KP_FailViewSave();
    if (hooker) {
        // Cleared before the trigger, so that it runs as an ordinary save and not with a flag left
        // from an audit.
        hooker->m_bInAudit = 0;
        if (!hooker->TrgForIns())
            return KP_FailViewSave();
    }
    // Changes to the user and role modules are not entered in the operation log here.
    if (doid != g_nUserDOID && doid != g_nRoleDOID)
        WriteOpLog(&doid, QStringLiteral("添加"), formalKey);
    // Attachments, the synchronisation queue and the audit data are handled under formalKey inside
    // the transaction, so a failure in one of them takes the new record back as well.
    if (!SaveImagesAndAttachs(this, int(doid), formalKey))
        return KP_FailViewSave();
    if (!FixWaitSynQueue(nullptr, &tmpKey, g_pDataAgent->GetTransID(), doid, doc, formalKey))
        return KP_FailViewSave();
    CKpCoreAuditApi audit;
    if (!audit.CreateAuditInfoForNewRec(doid, formalKey, nullptr, doc, QString(), 0))
        return KP_FailViewSave();
    // What follows cannot be rolled back, which is why the navigation refresh, the notice and the
    // printing stand after this line.
    if (!KP_CommitViewSave())
        return 0;
    KP_NavTableChanged(GetDOTableName(doid));
    QString notice;
    audit.SendAuditNoticeSM(doid, formalKey, notice);
    // The page still shows the field without the number made during the save, so it is written
    // back before printing and before the user is asked to continue.
    if (billNo)
        SetHtmlElemAttr(key->fldName, doc, QStringLiteral("value"), formalKey);

    bool printNow = false;
    if (print == 0) {
        STPrintCfg st;
        // The conditions are ordered: st is looked at only after the flag allows receipts and the
        // configuration has been read. If reading fails here the record stays saved and is simply
        // not printed.
        if ((va->flags & 0x80) && ReadSTPrintCfg(int(doid), st) && st.enableSTPrint == 0 && st.printWhenSave) {
            m_nPrintKind = 0;
            printNow = true;
        }
    } else {
        // An explicit print request is always carried out; the print kind is set to 0 only when
        // defPrintST is 0 and otherwise stays as it was.
        if (mod.defPrintST == 0)
            m_nPrintKind = 0;
        printNow = true;
    }
    if (printNow) {
        // The flag is raised only around the call, so a later print command by the user is not
        // taken for one that follows a save.
        m_bPrintAfterSave = 1;
        OnPrintCmd();
        m_bPrintAfterSave = 0;
    }
    AskContinue(hooker, QString::fromUtf16(KP_PAGE_BLANK), formalKey);
    return 1;
}
