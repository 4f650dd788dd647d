/*
 * Writes the statistics view's two pages as HTML text and translates addresses into the commands
 * that choose between them. A completed navigation goes through KP_StatNavCommand, which strips
 * the address, and KP_StatNavPage, which turns the remaining text into a page number. Both page
 * builders start from the object's catalogue record: its rights decide which buttons appear, and
 * its hooker, if there is one, may add texts and buttons of its own. They keep no state between
 * calls, so each page reflects the catalogue as it is at that moment.
 */
#include "core/views/StatPages.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/PageText.h"

namespace {
// Needed for the literals with Chinese text, which QLatin1String would turn into wrong characters.
QString spText(const char *utf8) { return QString::fromUtf8(utf8); }
QString spImage(const char *name) { return g_strAppPath + QStringLiteral("\\interface\\image\\") + QLatin1String(name); }
const char *const kSpGap = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// Head or foot text of the hooker; empty when it gives none.
QString spAddInfo(CKpDOHooker *h, bool head)
{
    if (!h)
        return QString();
    _st_dhAddInfoParam p;
    // The text counts only when the hooker returns 1 and leaves bReplace unset; in all other cases
    // the caller gets an empty string, and the input page then writes plain line breaks as its
    // head.
    if ((head ? h->SetBillInpHead(&p) : h->SetBillInpFoot(&p)) != 1 || p.bReplace)
        return QString();
    // Only wrapped text gets the indent and the font class; otherwise the hooker's text goes into
    // the page as HTML, unchanged.
    if (p.bWrap)
        return spText("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>") + p.strText +
               QStringLiteral("</font>");
    return p.strText;
}

// Asks the hooker for an extra button to stand before the default button called name. The link
// carries the hooker's id back as a page command: id 7 gives "ctmID?7".
QString spHookerButton(CKpDOHooker *h, const char *name)
{
    if (!h)
        return QString();
    quint32 id = 0;
    QString image, text;
    if (h->AddBtnBeforeDefBtn(QLatin1String(name), QStringLiteral("query"), id, image, text) != 1)
        return QString();
    // The number goes in first and takes %1. The three texts then follow in one call, which
    // replaces in a single pass, so a percent sign in the path is not mistaken for a placeholder.
    return QStringLiteral("<a href='ctmID?%1' ><img src='%2\\%3' border=0 align=center>&nbsp;%4</a>")
               .arg(id)
               .arg(g_strAppPath, image, text) +
           QLatin1String(kSpGap);
}
} // namespace

bool KP_StatCanRun(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return false;
    // One right is enough. 0x20 and 0x40 are the bits that KP_StatResultPageHtml tests for its
    // print and export buttons.
    for (quint32 bit : {0x08u, 0x02u, 0x04u, 0x20u, 0x40u})
        if (KP_HasDORight(*va, bit))
            return true;
    return false;
}

QString KP_StatInputPageHtml(quint32 doid, const QString &verifyJs)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    CKpDOHooker *h = va ? va->hooker : nullptr;
    const QString caption = va ? va->caption : QString();
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    // A missing block, or a column count below 1, falls back to the form-wide setting. The number
    // becomes the title cell's colspan, so it must be at least 1.
    int cols = blk ? blk->colsPerRow : 0;
    if (cols < 1)
        cols = KP_FormEnv().formColumns;

    QString html = QStringLiteral("<html><head>\n<title>") + caption +
                   QStringLiteral("</title>\n<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">\n");
    html += QStringLiteral("<style>\n") + BuildPageCss() + QStringLiteral("</style>\n") +
            QStringLiteral("<script language=javascript>\n") + BuildValidateJs() + BuildCommonJs() +
            QStringLiteral("</script>\n") + QStringLiteral("</head>\n");
    html += QStringLiteral("<body  onkeydown='onAcceKey()'>\n") +
            QStringLiteral("<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n") +
            QStringLiteral("<img src='") + spImage("getFKInfo.gif") +
            QStringLiteral("' width=18px height=18px id='getFKLayer'  onmousedown='onMDGetFKImg()' relateCtrl='' "
                           "style='position: absolute; display:none;cursor:hand' >\n") +
            QStringLiteral("<br>\n");
    html += QStringLiteral("<form name=frmMain id=frmMain method=post>") +
            QStringLiteral("<input type=hidden name=currMode value='input'>");
    // The head text replaces the two line breaks, while the foot text further down is followed by
    // its breaks in either case.
    const QString head = spAddInfo(h, true);
    html += head.isEmpty() ? QStringLiteral("<br><br>\n") : head;

    QString title = caption;
    if (h) {
        _st_dhAddInfoParam p;
        // This test is looser than the one for head and foot: any nonzero result, or bReplace
        // alone, lets the hooker's text replace the caption, even when that text is empty.
        if (h->SetBillInpTitle(&p) != 0 || p.bReplace)
            title = p.strText;
    }
    html += QStringLiteral("<table width='90%' border=1 borderColor=#555555 cellPadding=5 align=center  "
                           "style='table-layout:fixed' class='inpTable'>\n") +
            QStringLiteral("<TBODY>\n<TR>\n<TD class=tdFormTitle  colspan=%1  vAlign=center>\n").arg(cols) +
            QStringLiteral("<DIV align=center>") + title + QStringLiteral("</DIV>\n") + QStringLiteral("</TD>\n</TR>\n");
    QString rowScript;
    html += GetInputFieldRowsHtml(rowScript, doid) + QStringLiteral("</tbody></table>\n\n");
    html += spAddInfo(h, false) + QStringLiteral("<br><br>\n");
    // Inserted outside any script element, so verifyJs must bring its own script tags.
    html += verifyJs;
    // The menu is always in the page but stays out of reach without the "query" link that pops it
    // up, and that link is written only when KP_StatCanRun allows it.
    html += spText("<div id='idQuery' name='idQuery' class='popMenuCss'  align='center'  style='width:76px;'  "
                   "rootEle='query'>\n\t<a href='javascript:onStat(1,1)'>普通统计</a>\n\t"
                   "<a href='javascript:onStat(1,0)'>高级统计</a>\n\t</div>\n\t\n\t");
    html += QStringLiteral("<p align=center>\n") +
            spText("<a href='javascript:onClear(false)' id=a_clear><img alt='Ctrl+R' src='") + spImage("clear.gif") +
            spText("' border=0 align=center>&nbsp;清空</a>") + QLatin1String(kSpGap);
    if (KP_StatCanRun(doid))
        html += spText("<a href='javascript:this.onmouseover' id='query' name='query' "
                       "onMouseover=\"popMenu(this,'idQuery','center')\"><img src='") +
                spImage("stat.gif") + spText("' border=0 align=center>&nbsp;统计</a>") + QLatin1String(kSpGap);
    html += spText("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='") + spImage("exit.gif") +
            spText("' border=0 align=center>退出</a>") + QStringLiteral("</p>");
    // The script stands at the end because it runs as soon as it is read, when the fields above it
    // already exist. popFlag is 0 here and 1 on the result page.
    html += QStringLiteral("<input type=hidden id='popFlag' value='0'>\n\t<script language=javascript>\n\t"
                           "\tinitToolTips();\n</script>\t\n</form></body></html>");
    return html;
}

QString KP_StatResultPageHtml(quint32 doid, const QString &cdtnText, const QString &pageJs)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    CKpDOHooker *h = va ? va->hooker : nullptr;
    // pageJs lands between the closed script element and the end of the head, so it too needs its
    // own script tags.
    QString html = QStringLiteral("<style>") + BuildPageCss() + QStringLiteral("</style>") +
                   QStringLiteral("<script language=javascript>") + BuildCommonJs() + QStringLiteral("</script>") +
                   pageJs + QStringLiteral("</head>");
    html += QStringLiteral("<body  onkeydown='onAcceKey()'  leftmargin=0 rightmargin=0 topmargin=0 bottommargin=0>") +
            QStringLiteral("<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n") +
            QStringLiteral("<form name=frmMain id=frmMain method=post>");
    // The link shows the tool tip of dummyCtrl, a hidden input written at the very end of the
    // form. That input passes its own mouse-over back to the link, so neither name can change
    // alone.
    html += spText("<table width='100%' border='1' align='center' cellpadding='0' cellspacing='0'  frame=hsides>"
                   "\t<tr><td height='1' width='100%'><a id='qryKW' href='javascript:onStat(0,0)' "
                   "onmouseover='onInpMouseOver(frmMain.dummyCtrl,0)' onmouseout='onInpMouseOut(frmMain.dummyCtrl,0)' "
                   ">&nbsp;统计条件(<u>K</u>)：") +
            cdtnText + QStringLiteral("</a></td></tr></table>");
    html += QStringLiteral("<input type=hidden name=currMode value='query'>\n");
    html += QStringLiteral("<table width=100% height=56% border=0  align=center><tr><td width=100% height=100% "
                           "align=center valign=bottom>\n");
    html += spHookerButton(h, "back") + QStringLiteral("<a href='javascript:onBack()' ><img alt='Ctrl+B' src='") +
            spImage("setStatCdtn.gif") + spText("' border=0 align=center>&nbsp;设置统计条件</a>") + QLatin1String(kSpGap);
    html += spHookerButton(h, "refresh") + QStringLiteral("<a href='javascript:onRefresh()' ><img alt='Ctrl+R' src='") +
            spImage("refresh.gif") + spText("' border=0 align=center>&nbsp;刷新</a>") + QLatin1String(kSpGap);
    // The hooker is asked before the right is tested, so its own button appears even where the
    // default export button does not. The print button below works the same way.
    html += spHookerButton(h, "export");
    if (va && KP_HasDORight(*va, 0x40))
        html += QStringLiteral("<a href='javascript:onExpQryData()'><img src='") + spImage("export.gif") +
                spText("' border=0 align=center>导出</a>") + QLatin1String(kSpGap);
    html += spHookerButton(h, "print");
    // Without a hooker the print right alone decides; with one, the hooker must agree as well.
    if (va && KP_HasDORight(*va, 0x20) && (!h || h->ProvideQryPrint()))
        html += QStringLiteral("<a href='javascript:onPrint(1)'><img alt='Ctrl+P' src='") + spImage("printer.gif") +
                spText("' border=0 align=center>打印</a>") + QLatin1String(kSpGap);
    // There is no default help button on this page, only one the hooker may supply.
    html += spHookerButton(h, "help");
    html += spHookerButton(h, "exit") + QStringLiteral("<a href='javascript:onExit()'><img alt='Ctrl+E' src='") +
            spImage("exit.gif") + spText("' border=0 align=center>退出</a>\n");
    html += spText("</td></tr></table>\n<input type=hidden id='popFlag' value='1'>\n<script language=javascript>\n"
                   "\tinitToolTips();\n</script>\n<input name=dummyCtrl type=hidden  tt='修改统计条件或定制统计结果' "
                   "onmouseover=\"getElementById('qryKW').onmouseover()\">\n</form>\n</body>\n</html>\n");
    return html;
}

QString KP_StatNavCommand(const QString &url)
{
    if (!url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
        return url;
    if (url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return QString();
    // "about:blankstat?1" becomes "stat?1", as 11 is the length of "about:blank". The 6 below is
    // the length of "about:", so "about:stat" becomes "stat".
    if (url.startsWith(QLatin1String("about:blank"), Qt::CaseInsensitive))
        return url.mid(11);
    return url.mid(6);
}

int KP_StatNavPage(const QString &command)
{
    // An empty command comes from a plain "about:blank", which therefore opens the input page.
    // Unlike the address tests above, these comparisons respect case: "stat?1" gives 5, "Stat"
    // gives 0.
    if (command.isEmpty() || command.startsWith(QLatin1String("backtoinput")))
        return 1;
    if (command.startsWith(QLatin1String("stat")))
        return 5;
    return 0;
}
