// The input page of a new bill.
#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PageText.h"
#include "core/views/MainDetailPage.h"
#include "core/views/MainDetailView.h"
#include "core/views/PresetValues.h"

using kp::html::HtmlDocument;

namespace kpbill {

const QString kBillSixSpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

QString Img(const char *path)
{
    return g_strAppPath + QStringLiteral("\\interface\\image\\") + QString::fromLatin1(path);
}

// Decides by the "v_" prefix of the table name, in either case: "V_Stock" counts, "vStock" does
// not. The object's own name stands in when it has no definition block. Both page builders leave
// out the save link for such an object.
bool IsViewTable(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const QString t = blk ? blk->tableName : KP_GetDOName(doid);
    return t.left(2).compare(QLatin1String("v_"), Qt::CaseInsensitive) == 0;
}

// Looks for the word together with its closing bar, case-sensitively. An object without a
// definition block counts as writable.
bool IsReadOnlyDetail(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk && blk->doAttrs.contains(QLatin1String("readonly|"));
}

// One of the five rights is enough: a user who may only export still gets the query menu.
bool HasQueryRight(quint32 doid)
{
    for (quint32 bit : {KP_RIGHT_QRY, KP_RIGHT_DEL, KP_RIGHT_UPD, KP_RIGHT_PRN_STAT, KP_RIGHT_EXPORT})
        if (KP_HasDORightOf(doid, bit))
            return true;
    return false;
}

bool NeedsPinyin(quint32 doid)
{
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        if (KP_FieldDefNeedsPinyin(f->attrText))
            return true;
    return false;
}

// The totals are kept on the field definitions, not in the page being built. Both builders call
// this before they produce a detail table's rows, so that values left by an earlier page do not
// get into the new sums.
void ResetSums(quint32 doid)
{
    for (_st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        f->sumVal = 0;
}

QString HeadText(const QString &caption, const KpPageTextOptions &opt)
{
    const KpPageTexts t = KP_PageTexts(KpPageKind::Form, opt);
    return QStringLiteral("<html><head>\n<title>") + kp::html::escapeHtmlText(caption)
         + QStringLiteral("</title>\n<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">\n") + t.style
         + u'\n' + t.script + QStringLiteral("\n</head>\n");
}

// Returns the page up to and including the opened form, so that a builder can append its rows
// directly. cfg must already be filled by ReadDetailSettings(), because the detail tables are
// searched for pinyin fields as well, up to the first entry with dtDOIndex 0.
QString PageStart(quint32 doid, const DetailTableCfg cfg[5], const QString &caption, const QString &hookerJs,
                  bool checkScripts, const char *mode)
{
    KpPageTextOptions opt;
    opt.checkScripts = checkScripts;
    opt.hookerJs = hookerJs;
    opt.pinyin = NeedsPinyin(doid);
    for (int k = 0; k < 5 && cfg[k].dtDOIndex && !opt.pinyin; ++k)
        opt.pinyin = NeedsPinyin(quint32(cfg[k].dtDOIndex));
    QString h;
    h.reserve(g_strCheckJS.size() + g_strFormulaJS.size() + g_strCommonJS.size() + g_strStyleCss.size() + 65536);
    h += HeadText(caption, opt);
    h += BodyStart(mode);
    return h;
}

// Leaves the body and the form frmMain open; each builder closes both at the end of its page. mode
// becomes the value of the hidden input currMode.
QString BodyStart(const char *mode)
{
    return QStringLiteral("<body  onkeydown='onAcceKey()'>\n"
                          "<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n<img src='")
         + g_strAppPath
         + QStringLiteral("\\interface\\image\\getFKInfo.gif' width=18px height=18px id='getFKLayer'  onmousedown='onMDGetFKImg()' "
                          "relateCtrl='' style='position: absolute; display:none;cursor:hand' >\n"
                          "<form name=frmMain id=frmMain method=post>\n<input type=hidden name=currMode value='")
         + QLatin1String(mode)
         + QStringLiteral("'><input type=hidden name=calcChain value=''><input type=hidden name=calcChainSrcCtrl value=''>");
}

// The hook's text counts only with return code 1 and bReplace 0; otherwise the result is empty and
// used is false, which makes the builders fall back to plain line breaks above the form. With
// bWrap 1 the text is set in its own font behind six spaces, else it goes in unchanged, as HTML.
QString AddInfo(int rc, const _st_dhAddInfoParam &p, bool &used)
{
    used = rc == 1 && p.bReplace == 0;
    if (!used)
        return QString();
    if (p.bWrap == 1)
        return kBillSixSpaces + QStringLiteral("<font class='headAndFootAddInfo'>") + p.strText + QStringLiteral("</font>");
    return p.strText;
}

// The form width gets 36 added: 800 gives 836, while 0 gives 97% of the page. The title row and
// its cell are left open, and the builders close them right after Title().
QString TableStart(quint32 doid, int dtCount)
{
    const int w = GetFormWidth(doid);
    QString h = QStringLiteral("<table") + (w ? QStringLiteral(" width=%1").arg(w + 36) : QStringLiteral(" width=97%"))
              + QStringLiteral(" borderColor=#555555 cellPadding=5 align=center class='inpTable'><TBODY><TR>");
    h += QStringLiteral("<TD class=tdFormTitle  vAlign=center %1>")
             .arg(dtCount > 1 ? QStringLiteral("BORDER-right:2px solid;") : QString());
    return h;
}

QString Title(const QString &text) { return QStringLiteral("<DIV align=center>") + text + QStringLiteral("</DIV>\n"); }

// Writes the hidden counters of detail table d. Row count and MaxRowIdx both start at n, so five
// rows numbered 0 to 4 give 5 in each; the current row starts empty.
QString DetailInputs(quint32 d, int n)
{
    return QStringLiteral("<input type=hidden name=%1 value='%2'>").arg(kpdt::RowCount(d)).arg(n)
         + QStringLiteral("<input type=hidden name=%1 value='%2'>").arg(kpdt::MaxRowIdx(d)).arg(n)
         + QStringLiteral("<input type=hidden name=%1 value='' postfixRowIdx=''>").arg(kpdt::CurrRowIdx(d));
}

// The handler can fire for several state changes, so it acts only at 'interactive' and while
// beInited is '0', then sets it to '1' so that setup runs once. Both builders write the beInited
// input ahead of this script. The snapshot code has to follow setup, or it would run before setup
// has changed the form.
QString StartScript(const QString &setup)
{
    return QStringLiteral("<script language=javascript>\n\tinitToolTips();\n\tdocument.onreadystatechange=CodeAfterDetail;\n"
                          "\tfunction CodeAfterDetail(){\n"
                          "\t\tif(document.readyState!='interactive' || frmMain.beInited.value != '0' )\n\t\t\treturn;\n")
         + setup + KP_KeepFormSnapshotJs() + QStringLiteral("\t\tfrmMain.beInited.value = '1' ;\n\t}\n</script>");
}

// enableSTPrint 0 switches the receipt on, another value switches it off. st is looked at only
// under kReceiptFlag, the same condition under which the builders read it, so an unread st does
// not decide anything.
bool ReceiptOn(quint32 doid, const STPrintCfg &st)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va && (va->flags & kReceiptFlag) && st.enableSTPrint == 0;
}

}  // namespace kpbill

using namespace kpbill;

// Fills m_arrDTCfg, m_nDTCount (the shown tables) and m_nDTRowBtnDO, then puts the attachment
// table behind the configured ones if the bill has one. False means the settings could not be
// read; no attachments, an unknown attachment object or a full array still give true. Both
// builders call it before they use these members.
bool CMainDetailView::ReadDetailSettings()
{
    m_nDTCount = 0;
    m_nDTRowBtnDO = 0;
    if (!ReadDetailTableCfg(int(m_nDOID), m_arrDTCfg, m_nDTCount, m_nDTRowBtnDO))
        return false;
    // The slots are filled without gaps, so the first zero dtDOIndex marks the end. Hidden tables
    // count here, unlike in m_nDTCount.
    int used = 0;
    while (used < 5 && m_arrDTCfg[used].dtDOIndex)
        ++used;
    if (!AddBillAttachDetail(m_nDOID))
        return true;
    const int attach = KP_FindDOByName(kpdt::BillAttachDO);
    if (attach <= 0)
        return true;
    // The attachment table comes last; once the catalogue lists it, the settings read it back as a
    // configured table: it is set up here again, so every page offers the same rows.
    if (used > 0 && m_arrDTCfg[used - 1].dtDOIndex == attach) {
        // Steps back onto the attachment slot and takes the table out of the count, or it would be
        // counted twice. One shown bill table plus attachments arrives as used 2 and count 2,
        // becomes 1 and 1, and the count is 2 again after the setup below.
        --used;
        if (m_arrDTCfg[used].isShow)
            --m_nDTCount;
    }
    // Tested after the step back, so an attachment table already in the fifth slot is still set
    // up. Five other tables leave no room for it.
    if (used >= 5)
        return true;
    DetailTableCfg &c = m_arrDTCfg[used];
    const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(attach));
    c.dtDOIndex = attach;
    c.dtCNName = c.ctmDtCNName = va ? va->caption : QString();
    c.isShow = 1;
    // m_nDTCount does not include this table yet: beside at most one other shown table it gets 5
    // rows, beside two or more it gets 3.
    c.defRowCount = m_nDTCount <= 1 ? 5 : 3;
    ++m_nDTCount;
    return true;
}

// Assembles the page as one string and hands it to html only on success; false means that the
// object or its settings could not be read. The field rows also collect setup code on the way,
// which goes into the start script at the very end.
bool CMainDetailView::BuildInputPage(QString &html)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va)
        return false;
    ModAttrInfo mod;
    if (!ReadModAttr(int(m_nDOID), mod) || !ReadDetailSettings())
        return false;
    STPrintCfg st;
    if ((va->flags & kReceiptFlag) && !ReadSTPrintCfg(int(m_nDOID), st))
        return false;
    CKpDOHooker *hooker = va->hooker;
    const bool viewTable = IsViewTable(m_nDOID);
    const bool canAdd = KP_HasDORightOf(m_nDOID, KP_RIGHT_ADD);

    QString h = PageStart(m_nDOID, m_arrDTCfg, va->caption, hooker ? hooker->GetInpExtJs() : QString(), true, "input");

    _st_dhAddInfoParam head;
    bool used = false;
    const QString headText = hooker ? AddInfo(hooker->SetBillInpHead(&head), head, used) : QString();
    h += used ? headText : (va->detailDO[1] == 0 ? QStringLiteral("<br><br>") : QStringLiteral("<br>"));

    h += TableStart(m_nDOID, m_nDTCount);
    _st_dhAddInfoParam title;
    const int titleRc = hooker ? hooker->SetBillInpTitle(&title) : 0;
    // The condition covers both tests: a nonzero return code or bReplace alone puts the hook's
    // title in place of the caption.
    h += Title(titleRc || title.bReplace ? title.strText : va->caption) + QStringLiteral("</TD></TR>");

    QString setup;
    h += QStringLiteral("<tr><td><table border=1px width='100%'  borderColor=#555555 cellPadding=5 align=center "
                        "style='table-layout:fixed;'>\n")
       + GetInputFieldRowsHtml(setup, m_nDOID) + QStringLiteral("</table></td></tr>\n");

    for (int k = 0; k < 5 && m_arrDTCfg[k].dtDOIndex; ++k) {
        const DetailTableCfg &c = m_arrDTCfg[k];
        const quint32 d = quint32(c.dtDOIndex);
        ResetSums(d);
        if (c.isShow != 1) {
            h += GetSumRowHtml(d, 0);
            continue;
        }
        const bool roDetail = IsReadOnlyDetail(d);
        // Several shown tables get a frame each, with its own row links. A single table has no
        // frame, and its row links sit in the command bar instead, which is why rowLinks asks for
        // a count of 1.
        if (m_nDTCount > 1) {
            const int links = !viewTable && !roDetail && canAdd ? 1 : 0;
            h += m_mdUtil.GetDetailTableHtml(int(m_nDOID), int(d), c.ctmDtCNName.isEmpty() ? c.dtCNName : c.ctmDtCNName,
                                            links, 1);
        }
        h += m_mdUtil.GetDetailTitleRowHtml(int(m_nDOID), int(d), 0, false, 0);
        // A read-only detail gets a single row, whatever defRowCount says.
        const int n = roDetail ? 1 : c.defRowCount;
        for (int r = 0; r < n; ++r)
            m_mdUtil.GetInputDetailRowsHtml(h, int(d), quint16(r), 0, nullptr, 0, false);
        h += GetSumRowHtml(d, 1) + QStringLiteral("</table>\n") + DetailInputs(d, n) + QStringLiteral("</td></tr>\n");
    }
    h += QStringLiteral("</TBODY></table>");

    _st_dhAddInfoParam foot;
    h += hooker ? AddInfo(hooker->SetBillInpFoot(&foot), foot, used) : QString();

    h += GetSaveVerifyJs(m_nDOID, KP_SP_INPUT, 0);
    h += GetAttachMenuHtml(0, 1);
    for (int k = 0; k < 5 && m_arrDTCfg[k].dtDOIndex; ++k)
        if (m_arrDTCfg[k].isShow == 1)
            h += GetAddRowJs(quint32(m_arrDTCfg[k].dtDOIndex), 1, 0);
    h += QStringLiteral("<br><br>\n");

    // menus
    const bool queryRight = HasQueryRight(m_nDOID);
    if (queryRight)
        h += GetQueryPopMenuHtml();
    int dqDO = 0;
    if (m_nDTCount == 1)
        dqDO = KP_FindDetailQueryDO(m_arrDTCfg[0].dtDOIndex);
    if (dqDO)
        h += m_mdUtil.GetDetailQueryMenuHtml(dqDO);
    const bool prnBill = KP_HasDORightOf(m_nDOID, KP_RIGHT_PRN_BILL);
    const bool hookerPrints = !hooker || hooker->ProvideInpPrint() != 0;
    // Decides both on the menu written here and on the form of the print link below, so that the
    // link does not open a menu the page lacks.
    const bool receipt = prnBill && hookerPrints && ReceiptOn(m_nDOID, st);
    if (receipt)
        h += GetPrintPopMenuHtml(1, m_bHasCtmPrint);
    else if (m_bHasCtmPrint)
        h += GetPrintPopMenuHtml(0, 1);

    // command links
    const int d = m_nDTRowBtnDO;
    const bool rowLinks = m_nDTCount == 1 && GetDOSpecialAttr(quint32(d), QStringLiteral("NoAddDelButton")) != QLatin1String("true")
                        && !viewTable && canAdd;
    // The hook is called for each name even if the link itself is hidden, so its buttons keep
    // their place in the bar; the "help" entry below serves only that purpose. open stops inside
    // the src attribute of the picture, which the application path and picture then complete, so
    // the three parts must fit together.
    auto link = [&](const char *name, bool shown, const QString &open, const char *picture, bool spaces = true) {
        CCtrlAndWBView::AddHookerButtons(hooker, h, QString::fromLatin1(name), QStringLiteral("input"));
        if (shown)
            h += open + g_strAppPath + QString::fromUtf8(picture) + (spaces ? kBillSixSpaces : QString());
    };
    const QString dn = QString::number(d);
    h += QStringLiteral("<p align=center>\n");
    link("clear", true, QStringLiteral("<a href='javascript:onClear(false)' id=a_clear><img alt='Ctrl+R' src='"),
         "\\interface\\image\\clear.gif' border=0 align=center>&nbsp;清空</a>");
    link("addRow", rowLinks,
         QStringLiteral("<a href='javascript:onAddRow_") + dn + QStringLiteral("()' ><input type=hidden name=AddRowFuncName value='onAddRow_")
             + dn + QStringLiteral("'> <img src='"),
         "\\interface\\image\\addRow.gif' border=0 align=center alt='Ctrl+Shift+A'>&nbsp;增加行</a>");
    link("delRow", rowLinks,
         QStringLiteral("<a href='javascript:onDeleteRow(true,") + dn
             + QStringLiteral(")' ><input type=hidden name=DeleteRowForInput value=true><input type=hidden name=deleteRowofID value='")
             + dn + QStringLiteral("'><img src='"),
         "\\interface\\image\\delRow.gif' border=0 align=center alt='Ctrl+D'>&nbsp;删除行</a>");
    link("save", !viewTable && canAdd, QStringLiteral("<a href='javascript:onSave()' id=a_save><img alt='Ctrl+S' src='"),
         "\\interface\\image\\save.gif' border=0 align=center>保存</a>");
    link("import", !viewTable && KP_HasDORightOf(m_nDOID, KP_RIGHT_IMPORT) && (m_nDOFlags & KP_DOF_IMPORT),
         QStringLiteral("<a href='javascript:onImport()' id=a_import><img alt='' src='"),
         "\\interface\\image\\import.gif' border=0 align=center>导入</a>");
    link("query", queryRight,
         QStringLiteral("<a href='#' id=query name=query onMouseover=\"popMenu(this,'idQuery','center')\"><img src='"),
         "\\interface\\image\\query.gif' border=0 align=center>查询</a>");
    link("detailQuery", dqDO && queryRight,
         QStringLiteral("<a href='javascript:this.onmouseover' id=detailQuery name=detailQuery onMouseover=\"popMenu(this, "
                        "'idDetailQuery_%1','center')\"><img src='")
             .arg(dqDO),
         "\\interface\\image\\detail.gif' border=0 align=center>明细查询</a>");
    // Written out because this place has three forms, while the hook must be called for "print"
    // just once. Save-and-print takes precedence over plain printing. Otherwise the link opens the
    // pop-up if one of the two menus above was written, and prints directly if not.
    CCtrlAndWBView::AddHookerButtons(hooker, h, QStringLiteral("print"), QStringLiteral("input"));
    if (mod.useSvAndPrint == 1 && (m_nDOFlags & (KP_DOF_RECORD | KP_DOF_PERSONAL)) && !viewTable && canAdd && prnBill) {
        h += QStringLiteral("<a href='javascript:onSvAndPrint()' id=a_print><img alt='Ctrl+P' src='") + g_strAppPath
           + QStringLiteral("\\interface\\image\\svAndPrint.gif' border=0 align=center>&nbsp;保存并打印</a>") + kBillSixSpaces;
    } else if (prnBill && hookerPrints) {
        if (receipt || m_bHasCtmPrint)
            h += QStringLiteral("<a href='#' id=print name=print onMouseover=\"popMenu(this,'idPrintPopMenu','center')\"><img src='")
               + g_strAppPath + QStringLiteral("\\interface\\image\\printer.gif' border=0 align=center>打印</a>") + kBillSixSpaces;
        else
            h += QStringLiteral("<a href='javascript:onPrint(1)' id=a_print><img alt='Ctrl+P' src='") + g_strAppPath
               + QStringLiteral("\\interface\\image\\printer.gif' border=0 align=center>&nbsp;打印</a>") + kBillSixSpaces;
    }
    link("modCfg", g_nModCfgDOID && KP_HasDORightOf(g_nModCfgDOID, KP_RIGHT_ADD),
         QStringLiteral("<a href='javascript:onModCfg()' id=a_modCfg><img alt='对模块和字段进行配置' src='"),
         "\\interface\\image\\modCfg.gif' border=0 align=center>配置</a>");
    link("help", false, QString(), "");
    link("exit", true, QStringLiteral("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='"),
         "\\interface\\image\\exit.gif' border=0 align=center>退出</a>\n", false);
    h += QStringLiteral("</p>\n<input type=hidden name='beInited' value='0'><input type=hidden id='popFlag' value='0'>");

    // The preset values follow the field setup and still come before the snapshot code that
    // StartScript() adds.
    h += StartScript(setup + KP_PresetValuesJs(m_nDOID, m_stOpenParam.navCondition));
    h += QStringLiteral("</form>\n</body>\n</html>\n");
    html = std::move(h);
    return true;
}

// The focus needs the document that was just written, so it comes after WriteDocument().
// m_nCurrMode changes last: a failed build or write leaves the view in its old mode.
void CMainDetailView::ShowInputPage()
{
    QString html;
    if (!BuildInputPage(html))
        return;
    // the preset values fill one page only
    m_stOpenParam.navCondition.clear();
    if (!WriteDocument(html))
        return;
    FocusFirstInput(GetHtmlDocument(), int(m_nDOID), 0);
    m_nCurrMode = KP_PM_INPUT;
}

