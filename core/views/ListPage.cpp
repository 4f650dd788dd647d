// The list modes of the form views (the record list with its page strip, the query and refresh
// commands, opening a listed record) and the view commands every form view shares.
#include "core/views/CtrlAndWBView.h"
#include "core/views/ListRecordCmds.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/Diagnose.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpFrame.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/LeftNavBar.h"
#include "core/query/DlgQryConfig.h"
#include "core/query/PrintCtx.h"
#include "core/views/RecordDelete.h"
#include "core/views/UsedBy.h"
#include "platform/win/MessageBoxService.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>

using kp::html::HtmlDocument;

namespace {

// View flag: the list of the view's own data object never shows check boxes.
constexpr int kListNoCheckBoxes = 0x40;
// View flags that offer adding from the list (records, personal records) and the read-only view.
constexpr int kListAddFlags = KP_DOF_RECORD | KP_DOF_PERSONAL;

const QString kSixSpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

// Returns null both for an object without view attributes and for one without a hooker, so callers
// need a single null test before they call into it.
CKpDOHooker *lpHooker(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->hooker : nullptr;
}

// The list of doid ends with a total row.
bool lpHasSumRow(quint32 doid)
{
    // Just the first character of hasSum counts, so "1" and "1;x" both mean a total row, while an
    // empty string or an unknown object means none.
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk && blk->hasSum.startsWith(u'1');
}

QString lpTable(quint32 doid)
{
    return GetDOTableName(doid);
}

// The condition "key field = key" of doid's record.
QString lpKeyCdtn(quint32 doid, const QString &key)
{
    // The object must be loaded before its fields are asked for. The first field is taken as the
    // key field; an object without fields gives an empty condition.
    KP_CoreEnsureDOLoaded(doid);
    const _st_adbdd_field_ *k = GetDOFields(doid);
    QString cdtn;
    if (k)
        CKpString::GetCdtnExpr(cdtn, k, QString(), QStringLiteral("="), key, QString());
    return cdtn;
}

void lpInfo(const QString &text) { KP_FormInfoBox(text); }

// Undoes the 300 seconds set by RunListQuery. The normal value depends on the connection: 120
// seconds when GetConnNetMode is nonzero, otherwise 15.
void lpRestoreTimeout()
{
    if (g_pDataAgent)
        g_pDataAgent->SetQueryTimeout(g_pDataAgent->GetConnNetMode() ? 120 : 15);
}

// The open part must end inside the quoted src attribute of the img tag, because the application
// path is put straight after it. The image part then supplies the rest of the path, the closing
// quote and the end of the link. The last button passes true to drop the spacer.
QString lpButton(const QString &open, const QString &image, bool last = false)
{
    return open + g_strAppPath + image + (last ? QString() : kSixSpaces);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list page

CKpDOHooker *CCtrlAndWBView::ListHooker(int detail, quint32 detailDOID) const
{
    return lpHooker(detail ? detailDOID : m_nDOID);
}

// The result decides both whether the list gets check boxes and whether the strip offers select
// all and delete, so the two cannot disagree. For the view's own list the no-check-box flag wins
// over the delete right.
int CCtrlAndWBView::GetListSelectable(int detail, quint32 detailDOID) const
{
    if (!detail) {
        if (m_nDOFlags & kListNoCheckBoxes)
            return 0;
        return KP_HasDORightOf(m_nDOID, KP_RIGHT_DEL) ? 1 : 0;
    }
    // A detail list needs one of three rights on the view's own object, not on the detail object,
    // and then the consent of the detail object's hooker. Without a hooker the answer is 0.
    if (!KP_HasDORightOf(m_nDOID, KP_RIGHT_DEL) && !KP_HasDORightOf(m_nDOID, KP_RIGHT_UPD) && !KP_HasDORightOf(m_nDOID, KP_RIGHT_UPD_OTHER))
        return 0;
    CKpDOHooker *h = lpHooker(detailDOID);
    if (!h)
        return 0;
    QStringList in, out;
    return h->CommonProc(KpHookCmd::canDelDQRec, in, out) ? 1 : 0;
}

// Asks the hooker in two ways for buttons to place before a default one: first for a single
// button, then for a list. Both can answer, and the single button then comes first. The id in each
// link comes back through OnCtmID.
void CCtrlAndWBView::AddHookerButtons(CKpDOHooker *hooker, QString &html, const QString &button, const QString &page)
{
    if (!hooker)
        return;
    auto add = [&html](quint32 id, const QString &image, const QString &text) {
        // The id is filled in before the image and text are appended, so a percent sign in either
        // of them is not taken for a placeholder.
        html += QStringLiteral("<a href='ctmID?%1' ><img src='").arg(id) + g_strAppPath + u'\\' + image
              + QStringLiteral("' border=0 align=center>&nbsp;") + text + QStringLiteral("</a>") + kSixSpaces;
    };
    quint32 id = 0;
    QString image, text;
    if (hooker->AddBtnBeforeDefBtn(button, page, id, image, text))
        add(id, image, text);
    QStringList list;
    // The list holds id, image and text in turn. Six entries give two buttons; five give none,
    // since a list that does not divide by three is dropped whole.
    if (hooker->AddBtnBeforeDefBtn(button, page, list) && list.size() % 3 == 0)
        for (int i = 0; i + 2 < list.size(); i += 3)
            add(quint32(KP_Atoi(list.at(i))), list.at(i + 1), list.at(i + 2));
}

// Builds the strip under the list as one string; ShowListPage writes it. The hooker is the one of
// the listed object, but the rights and flags tested for the default buttons are those of the
// view's own object, also for a detail list.
QString CCtrlAndWBView::BuildListPageHtml(int detail, quint32 detailDOID)
{
    const int selectable = GetListSelectable(detail, detailDOID);
    CKpDOHooker *hooker = ListHooker(detail, detailDOID);
    // A mode outside the name table gives an empty page name instead of reading past the table;
    // the hooker still gets asked, with that empty name.
    const QString pageName = m_nCurrMode < KP_PM_MAX ? g_strPageMode[m_nCurrMode] : QString();
    const KpHookerServices &hs = KP_HookerServices();

    QString h;
    h.reserve(g_strStyleCss.size() + g_strCommonJS.size() + 4096);
    h += QStringLiteral("<style>") + g_strStyleCss + QStringLiteral("</style>")
       + QStringLiteral("<script language=javascript>") + g_strCommonJS + QStringLiteral("</script>");
    h += QStringLiteral("<body onkeydown='onAcceKey()' leftmargin=0 rightmargin=0 topmargin=0 bottommargin=0>")
       + QStringLiteral("<div id='ttLayer' style='position: absolute; visibility: hidden'></div>\n")
       // the strip's pane is only as high as its lines: the form's default bottom margin would scroll it
       + QStringLiteral("<form name=frmMain id=frmMain method=post style='margin:0'>\n");
    // The condition line is itself the link that opens the query again. A detail list must pass
    // its object id, so it calls onDetailQuery with that id, while the main list calls onQuery.
    h += QStringLiteral("<table width='100%' border='1' align='center' cellpadding='0' cellspacing='0'  frame=hsides>")
       + QStringLiteral("\t<tr><td height='1' width='100%'><a id='qryKW' href='javascript:")
       + (detail ? QStringLiteral("onDetailQuery(%1,0,0)").arg(detailDOID) : QStringLiteral("onQuery(0,0)"))
       + QStringLiteral("'  onmouseover='onInpMouseOver(frmMain.dummyCtrl,0)' onmouseout='onInpMouseOut(frmMain.dummyCtrl,0)' "
                        ">&nbsp;查询条件(<u>K</u>)：")
       + m_strCdtnText + QStringLiteral("</a></td></tr></table>");
    h += QStringLiteral("<input type=hidden name=") + QStringLiteral("currMode") + QStringLiteral(" value='")
       + g_strPageMode[KP_PM_QUERY] + QStringLiteral("'>\n");
    h += QStringLiteral("<table width=100% height=56% border=0  align=center><tr><td width=100% height=100% align=center "
                        "valign=bottom>\n");
    if (hs.commonPageJs)
        h += hs.commonPageJs(KP_PK_QUERY, m_nDOID);

    // 1 back or add
    AddHookerButtons(hooker, h, QStringLiteral("back"), pageName);
    const QString table = lpTable(m_nDOID);
    // Adding needs an add flag, no log flag, the add right and a table whose name does not start
    // with "v_" in either case, so a table named "V_Stock" never offers it.
    const bool canAdd = (m_nDOFlags & kListAddFlags) && !(m_nDOFlags & KP_DOF_LOG)
                        && !table.startsWith(QLatin1String("v_"), Qt::CaseInsensitive) && KP_HasDORightOf(m_nDOID, KP_RIGHT_ADD);
    // Only the image and the caption depend on canAdd. The link calls onBack() in both cases, so
    // the page script has to cope with both meanings.
    h += lpButton(QStringLiteral("<a href='javascript:onBack()' ><img alt='Ctrl+B' src='"),
                  canAdd ? QStringLiteral("\\interface\\image\\add.gif' border=0 align=center>&nbsp;新增</a>")
                         : QStringLiteral("\\interface\\image\\back.gif' border=0 align=center>&nbsp;后退</a>"));
    // 2 refresh, 3 modify
    AddHookerButtons(hooker, h, QStringLiteral("refresh"), pageName);
    h += lpButton(QStringLiteral("<a href='javascript:onRefresh()' ><img alt='Ctrl+R' src='"),
                  QStringLiteral("\\interface\\image\\refresh.gif' border=0 align=center>&nbsp;刷新</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("modify"), pageName);
    h += lpButton(QStringLiteral("<a href='javascript:onModify()'><input type=hidden name=viewFuncName value='onModify'><img src='"),
                  QStringLiteral("\\interface\\image\\modify.gif' border=0 align=center >查看</a>"));
    // 4 select all, 5 delete
    AddHookerButtons(hooker, h, QStringLiteral("selectAll"), pageName);
    // The hooker's buttons for this place were added above without regard to selectable, so they
    // appear even when the default button does not.
    if (selectable)
        h += lpButton(QStringLiteral("<a href='javascript:onSelectAll()'><img src='"),
                      QStringLiteral("\\interface\\image\\selectAll.gif' border=0 align=center>全选</a>"));
    AddHookerButtons(hooker, h, QStringLiteral("delete"), pageName);
    if (selectable)
        h += lpButton(QStringLiteral("<a href='javascript:onDelete()'><img src='"),
                      QStringLiteral("\\interface\\image\\delete.gif' border=0 align=center>删除</a>"));
    // 6 import: the hooker's one button only
    if (hooker) {
        quint32 id = 0;
        QString image, text;
        // Here the answer must be exactly 1, whereas AddHookerButtons accepts any nonzero answer.
        // The default import button below is decided separately and may appear with or without
        // this one.
        if (hooker->AddBtnBeforeDefBtn(QStringLiteral("import"), pageName, id, image, text) == 1)
            h += QStringLiteral("<a href='ctmID?%1' ><img src='").arg(id) + g_strAppPath + u'\\' + image
               + QStringLiteral("' border=0 align=center>&nbsp;") + text + QStringLiteral("</a>") + kSixSpaces;
    }
    if (!(m_nDOFlags & KP_DOF_LOG) && (m_nDOFlags & KP_DOF_IMPORT) && KP_HasDORightOf(m_nDOID, KP_RIGHT_IMPORT))
        h += lpButton(QStringLiteral("<a href='javascript:onImport()' id=a_import><img alt='' src='"),
                      QStringLiteral("\\interface\\image\\import.gif' border=0 align=center>导入</a>"));
    // 7 export, 8 print
    if (KP_HasDORightOf(m_nDOID, KP_RIGHT_EXPORT)) {
        AddHookerButtons(hooker, h, QStringLiteral("export"), pageName);
        h += lpButton(QStringLiteral("<a href='javascript:onExpQryData()'><img src='"),
                      QStringLiteral("\\interface\\image\\export.gif' border=0 align=center>导出</a>"));
    }
    // The hooker can withdraw printing from the list; without a hooker the right alone decides.
    // The null test has to come first, as the call would otherwise go through a null pointer.
    if (KP_HasDORightOf(m_nDOID, KP_RIGHT_PRN_STAT) && (!hooker || hooker->ProvideQryPrint())) {
        AddHookerButtons(hooker, h, QStringLiteral("print"), pageName);
        h += lpButton(QStringLiteral("<a href='javascript:onPrint(1)'><img alt='Ctrl+P' src='"),
                      QStringLiteral("\\interface\\image\\printer.gif' border=0 align=center>打印</a>"));
    }
    // 9 help (hooker buttons only), 10 exit
    AddHookerButtons(hooker, h, QStringLiteral("help"), pageName);
    AddHookerButtons(hooker, h, QStringLiteral("exit"), pageName);
    h += lpButton(QStringLiteral("<a href='javascript:onExit()'><img alt='Ctrl+E' src='"),
                  QStringLiteral("\\interface\\image\\exit.gif' border=0 align=center>退出</a>\n"), true);

    // The hidden dummyCtrl holds the tip text for the condition line. The qryKW link passes this
    // control to its mouse handlers, so its name must match the one used there.
    h += QStringLiteral("</td></tr></table>\n") + QStringLiteral("<input type=hidden id='popFlag' value='1' >\n")
       + QStringLiteral("<script language=javascript>\n") + QStringLiteral("\tinitToolTips();\n")
       + QStringLiteral("</script>\n")
       + QStringLiteral("<input name=dummyCtrl type=hidden  tt='修改查询条件或定制查询结果' "
                        "onmouseover=\"getElementById('qryKW').onmouseover()\">\n")
       + QStringLiteral("</form>\n") + QStringLiteral("</body>\n") + QStringLiteral("</html>\n");
    return h;
}

// Runs the statement already in m_strListSql, which OnQuery has to have prepared. The outcome is
// returned and also kept in m_nLastQueryFailed; without a list control nothing runs and that flag
// stays as it was.
int CCtrlAndWBView::RunListQuery(int keepOnFail)
{
    if (!m_pList)
        return 0;
    // List statements may take far longer than ordinary commands, so the time-out is raised for
    // this one load and put back straight after it.
    if (g_pDataAgent)
        g_pDataAgent->SetQueryTimeout(300);
    const int ok = m_pList->LoadContentFromSql(m_strListSql, keepOnFail);
    // Back to the normal time-out on every path, a failed statement included.
    lpRestoreTimeout();
    m_nLastQueryFailed = ok ? 0 : 1;
    return ok;
}

// With loadList 0 only the strip is rewritten, and the rows and the detail object stay as they
// are. With loadList set, the list is set up, filled and then described by the strip.
void CCtrlAndWBView::ShowListPage(int loadList, int detail, quint32 detailDOID)
{
    if (m_nLayoutMode != 1)
        SetLayoutMode(1);
    if (loadList && m_pList) {
        // Remembers which object the rows belong to, 0 meaning the view's own. OnModify,
        // OnTraverse and OnCtmID read it later to interpret the selected row, so it has to change
        // together with the list content.
        m_nDetailDOID = detail ? detailDOID : 0;
        _st_ALCInitParam p;
        p.doIdx = int(detail ? detailDOID : m_nDOID);
        p.option = 0;
        p.checkBoxes = GetListSelectable(detail, detailDOID);
        // These are the same column and sort members that OnQuery hands to the query dialog, so
        // the list is set up for the statement built along with them. Init has to come before the
        // query that fills the list.
        p.fields = &m_arrDispCols;
        p.sorts = &m_arrSortCols;
        m_pList->Init(&p);
        // After a failed query the strip is not written, so the document shown before stays in
        // place.
        if (!RunListQuery(0))
            return;
    }
    WriteDocument(BuildListPageHtml(detail, detailDOID));
    if (CLeftNavBar *bar = KP_FrameNavBar())
        bar->setFocus(Qt::OtherFocusReason);
}

// Returns 0 and leaves the three outputs untouched when the frame has no navigation bar. OnQuery
// can ignore the result because its variables start empty, which equals a node without conditions.
int CCtrlAndWBView::GetNavNodeState(QList<_st_QryCdtn> &cdtns, QString &where, QString &text) const
{
    CLeftNavBar *bar = KP_FrameNavBar();
    if (!bar)
        return 0;
    cdtns = bar->m_arrCdtn;
    where = bar->m_strWhere;
    text = bar->m_strCdtnText;
    return 1;
}

int CCtrlAndWBView::OnQuery(const QString &command)
{
    // One of these seven rights is enough to query. The add right is not among them, so a user who
    // may only add is refused.
    static const quint32 anyOf[] = {KP_RIGHT_QRY,    KP_RIGHT_DEL,       KP_RIGHT_UPD,      KP_RIGHT_PRN_STAT,
                                    KP_RIGHT_EXPORT, KP_RIGHT_QRY_OTHER, KP_RIGHT_UPD_OTHER};
    bool any = false;
    for (quint32 bit : anyOf)
        any = any || KP_HasDORightOf(m_nDOID, bit);
    if (!any)
        return 0;
    // The first number says whether to start afresh, the second how to query: 0 by the dialog, 1
    // from the current page, anything else from the navigation node. For example, "query?1;0"
    // opens the dialog with useKept 0.
    int start = 0, way = 0;
    {
        // "query?%d;%d"
        const QString args = command.section(u'?', 1);
        start = KP_Atoi(args.section(u';', 0, 0));
        way = KP_Atoi(args.section(u';', 1, 1));
    }
    // The parameter block points at the view's own members, so whatever the dialog or the builder
    // stores there is what ShowListPage and RunListQuery use next.
    _stQryCfgParam &q = m_stQryParam;
    q.colsDO = int(m_nDOID);
    q.cdtnDO = int(m_nDOID);
    q.useKept = start == 0 ? 1 : 0;
    q.autoLoad = &m_nAutoLoad;
    q.disCols = &m_arrDispCols;
    q.sortCols = &m_arrSortCols;
    q.cdtns = &m_arrCdtn;
    q.sql = &m_strListSql;
    q.cdtnText = &m_strCdtnText;
    if (way == 0) {
        const int rc = KP_DoQueryDialog(&q, this);
        repaint();
        return rc ? 1 : 0;
    }
    // The kept settings are applied first and the conditions cleared afterwards, so conditions
    // left by them or by an earlier query do not mix with those of the page or the node.
    KP_BuildQueryFromKept(&q, this);
    m_arrCdtn.clear();
    if (way == 1) {
        q.CreateListQuerySql(GetHtmlDocument(), m_nDOID, 0, 1);
        return 1;
    }
    QList<_st_QryCdtn> nodeCdtns;
    QString where, text;
    GetNavNodeState(nodeCdtns, where, text);
    // The parameter block outlives this call. A node without conditions must therefore reset the
    // pointer, or the where text of a node chosen earlier would still be attached.
    if (nodeCdtns.isEmpty() && where.isEmpty()) {
        q.navCdtn = nullptr;
    } else {
        m_arrCdtn += nodeCdtns;
        // The text is copied into a member because navCdtn keeps its address; the local variable
        // is gone once this method returns.
        m_strNavWhere = where;
        q.navCdtn = &m_strNavWhere;
    }
    m_strCdtnText = text;
    q.CreateListQuerySql(nullptr, m_nDOID, 0, 0);
    return 1;
}

// Runs the same statement again without rebuilding it, and neither the list columns nor the strip
// are set up anew. Unlike ShowListPage it passes 1 for keepOnFail.
void CCtrlAndWBView::OnRefresh()
{
    RunListQuery(1);
}

// ---------------------------------------------------------------------------------------------
// Opening a listed record

int CCtrlAndWBView::OnModify()
{
    // Turns the selected row into m_strRecordKey and m_strKeyCdtn. Each refusal returns 0 before
    // either is assigned, so the record chosen earlier stays in force.
    if (!m_pList)
        return 0;
    // Rows are accepted in load states 1 and 3 only; every other state is reported as still
    // loading.
    const short state = m_pList->GetLoadState();
    if (state != 1 && state != 3) {
        lpInfo(QStringLiteral("正在加载数据，请稍候"));
        return 0;
    }
    const int row = m_pList->GetSelectedItem();
    if (row < 0) {
        lpInfo(QStringLiteral("请首先单击选中要查看记录所在的行，或者直接双击进行查看"));
        return 0;
    }
    const bool dq = m_nCurrMode == KP_PM_DETAILQUERY && m_nDetailDOID;
    const quint32 listed = dq ? m_nDetailDOID : m_nDOID;
    // The total row is the last one: in a list of 21 rows with a total, row 20 is refused.
    if (lpHasSumRow(listed) && row == m_pList->GetItemCount() - 1) {
        lpInfo(QStringLiteral("不能查看合计行"));
        return 0;
    }
    QString key = m_pList->GetRowID(row);
    // A row without an id stands for no record; past the total row test, it is reported as a
    // subtotal row.
    if (key.isEmpty()) {
        lpInfo(QStringLiteral("不能查看小计行"));
        return 0;
    }
    if (dq) {
        KP_CoreEnsureDOLoaded(m_nDOID);
        KP_CoreEnsureDOLoaded(m_nDetailDOID);
        const _st_adbdd_field_ *vk = GetDOFields(m_nDOID);
        const _st_adbdd_field_ *dk = GetDOFields(m_nDetailDOID);
        // A detail row carries the key of the detail record, but the view opens records by its own
        // key. If the key fields are, say, billID and lineID, row 57 leads to a select of billID
        // from the detail table where lineID is 57, and that value replaces the key. Names that
        // differ only in case count as equal and need no lookup.
        if (vk && dk && vk->fldName.compare(dk->fldName, Qt::CaseInsensitive) != 0) {
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select [%1] from [%2] where %3")
                              .arg(vk->fldName, lpTable(m_nDetailDOID), lpKeyCdtn(m_nDetailDOID, key))))
                return 0;
            // The row is still listed, but its record no longer exists in the table.
            if (rs.IsEOF()) {
                lpInfo(QStringLiteral("您要查看的记录已经被删除！"));
                return 0;
            }
            rs.GetFldVal(short(0), key);
        }
    }
    m_strRecordKey = key;
    m_strKeyCdtn = u' ' + lpKeyCdtn(m_nDOID, key) + u' ';
    return 1;
}

// The first rule that applies makes the record read-only: no update right, a log view,
// IsNotOwnRecord, or a record of another operator without the right to change those. The operator
// is looked up only when that last right is missing, and the names are compared with regard to
// case.
int CCtrlAndWBView::IsRecordReadOnly(int viewFlags, const QString &recordKey, quint32 doIdx)
{
    if (!KP_HasDORightOf(doIdx, KP_RIGHT_UPD))
        return 1;
    if (viewFlags & KP_DOF_LOG)
        return 1;
    if (IsNotOwnRecord(doIdx, recordKey))
        return 1;
    if (!KP_HasDORightOf(doIdx, KP_RIGHT_UPD_OTHER) && GetRecordOperator(doIdx, recordKey) != g_strCurrUserName)
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// View commands

void CCtrlAndWBView::ShowSavedRecord(const QString &key)
{
    // The key and its condition are set before navigating, so that they already name the saved
    // record when the new page is handled.
    m_strRecordKey = key;
    m_strKeyCdtn = u' ' + lpKeyCdtn(m_nDOID, key) + u' ';
    NavigateTo(QStringLiteral("about:blankshowsaved"));
}

// Takes the record from the parameters the view was opened with instead of a list row, so none of
// the row checks of OnModify apply.
int CCtrlAndWBView::OnMdfyAss()
{
    m_strRecordKey = m_stOpenParam.recordKey;
    m_strKeyCdtn = u' ' + lpKeyCdtn(m_nDOID, m_strRecordKey) + u' ';
    return 1;
}

// Moves the selection to the first (1), previous (2), next (3) or last (4) record and then
// navigates to the modify page. At either end it shows a message and returns 0 without navigating;
// an unknown direction returns 1 and does nothing.
int CCtrlAndWBView::OnTraverse(const QString &command)
{
    if (!m_pList)
        return 1;
    const int dir = KP_Atoi(command.section(u'?', 1));
    // No selection counts as row 0, so the first and previous directions then report the top of
    // the list.
    int c = m_pList->GetSelectedItem();
    if (c < 0)
        c = 0;
    const quint32 listed = m_nDetailDOID ? m_nDetailDOID : m_nDOID;
    // The total row is no record. Ten rows give 8 as the last index with a total and 9 without. An
    // empty list gives a negative index, so next and last stop with their message.
    const int last = m_pList->GetItemCount() - (lpHasSumRow(listed) ? 2 : 1);
    switch (dir) {
    case 1:
        if (c == 0) {
            lpInfo(QStringLiteral("当前记录即首条记录"));
            return 0;
        }
        // Selecting row 0 from any row: the row now selected goes, row 0 comes.
        m_pList->SetSelectedItem(quint32(c), 0);
        m_pList->SelectPrevItem(1, 1);
        break;
    case 2:
        if (c == 0) {
            lpInfo(QStringLiteral("已到达首条记录"));
            return 0;
        }
        m_pList->SelectPrevItem(quint32(c), 1);
        break;
    case 3:
        if (c >= last) {
            lpInfo(QStringLiteral("已到达末条记录"));
            return 0;
        }
        m_pList->SelectNextItem(quint32(c), 1);
        break;
    case 4:
        if (c >= last) {
            lpInfo(QStringLiteral("当前记录即末条记录"));
            return 0;
        }
        // The old selection is cleared, then the step starts one row before the target: with last
        // 8 it goes from 7 to 8. Since c is at least 0 and below last here, last - 1 cannot be
        // negative and the cast is sound.
        m_pList->SetSelectedItem(quint32(c), 0);
        m_pList->SelectNextItem(quint32(last - 1), 1);
        break;
    default:
        return 1;
    }
    NavigateTo(QStringLiteral("about:blankmodify"));
    return 1;
}

// Runs the hooker command whose id the button link carried: "ctmID?12" calls command 12. In the
// detail query mode the detail object's hooker is used, the same one that supplied the buttons.
void CCtrlAndWBView::OnCtmID(const QString &command)
{
    const bool dq = m_nCurrMode == KP_PM_DETAILQUERY;
    CKpDOHooker *h = lpHooker(dq ? m_nDetailDOID : m_nDOID);
    if (!h)
        return;
    HtmlDocument *doc = GetHtmlDocument();
    _st_kpDOHook hook;
    int kind = 0;
    CPubViewInfo::GetCurrPageKind(doc, kind);
    hook.nPageKind = kind;
    hook.pDocInter = doc;
    hook.pDC = nullptr;
    hook.pView = this;
    // The list is passed only in the two list modes; in other modes the hooker gets null and has
    // to work from the page.
    hook.pListCtrl = (m_nCurrMode == KP_PM_QUERY || dq) ? m_pList : nullptr;
    // The hooker's current row id is carried over the new Init, so the command still finds the row
    // that was set before.
    const QString current = h->m_strRowID;
    h->Init(&hook);
    h->m_strRowID = current;
    h->CallCtmID(this, quint32(KP_Atoi(command.section(u'?', 1))));
}

void CCtrlAndWBView::OnModCfg()
{
    const quint32 cfg = KP_FindDO(QStringLiteral("kpSysModCfg"));
    const _VIEW_ATTR_ *va = cfg ? KP_GetViewAttr(cfg) : nullptr;
    // The add right is tested on the configuration object, not on the object of this view. Without
    // the object or the right the command ends silently.
    if (!va || !KP_HasDORight(*va, KP_RIGHT_ADD))
        return;
    const auto &svc = KP_Services().modCfgForDO;
    if (!svc) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("模块配置对话框不可用"));
        return;
    }
    int saved = 0;
    svc(this, m_nDOID, &saved);
    // The page is loaded anew only after something was saved; a cancelled dialog leaves it alone.
    if (saved)
        NavigateTo(QString::fromUtf16(KP_PAGE_BLANK));
}

void CCtrlAndWBView::OnHelp() { KP_Help(m_nDOID, 15); }

// Runs twice when the user leaves by OnExit, once there and once from the closeEvent that follows,
// so it has to stay harmless when repeated. The closing flag is set before the wait, so code
// running meanwhile already sees it.
void CCtrlAndWBView::StopListForClose()
{
    m_bClosing = 1;
    if (m_pList)
        m_pList->StopLoadAndWait();
}

void CCtrlAndWBView::OnExit()
{
    StopListForClose();
    WriteDocument(QStringLiteral("<html><body>a</body></html>"));
    QWidget *child = nullptr;
    // Climbs to the nearest MDI child around the view; a view outside the MDI area closes its
    // top-level window instead.
    for (QWidget *w = parentWidget(); w && !child; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(w))
            child = w;
    QWidget *frameWnd = child ? child : window();
    // The close is queued because this command is still running inside the view. Closing at once
    // could destroy the view before the lines below are done with its members.
    QMetaObject::invokeMethod(frameWnd, "close", Qt::QueuedConnection);
    // The requester, when it still is one of the frame's children, becomes active again; its
    // address is compared only, never followed.
    QWidget *requester = m_stOpenParam.requester;
    if (!requester)
        return;
    // The view's own MDI area is preferred, and the main frame's area serves when the view is not
    // inside a child window.
    QMdiArea *area = child ? qobject_cast<QMdiSubWindow *>(child)->mdiArea() : nullptr;
    if (!area)
        if (CKpFrame *f = CKpFrame::instance())
            area = f->ClientArea();
    if (!area)
        return;
    // The requester may be the child window itself or the widget within it, so both are compared.
    // The window being closed is skipped, as it is still in the list until the queued close runs.
    for (QMdiSubWindow *sub : area->subWindowList())
        if (sub != child && (sub == requester || sub->widget() == requester)) {
            area->setActiveSubWindow(sub);
            return;
        }
}

// Covers closing the window without the exit command: the loader must have stopped before the list
// goes away with the view.
void CCtrlAndWBView::closeEvent(QCloseEvent *e)
{
    StopListForClose();
    QWidget::closeEvent(e);
}

// Saving is done by the script of the page; the mode only selects which function is called. In the
// other modes the command does nothing.
void CCtrlAndWBView::OnFileSave()
{
    QString fn;
    switch (m_nCurrMode) {
    case KP_PM_INPUT:
        fn = QStringLiteral("onSave");
        break;
    case KP_PM_MODIFY:
        fn = QStringLiteral("onSvMdfy");
        break;
    case KP_PM_BATINP:
        fn = QStringLiteral("onSvBatInp");
        break;
    default:
        return;
    }
    CHtmlUtil::CallJScript(GetHtmlDocument(), fn, {});
}

void CCtrlAndWBView::OnListDoubleClick() { OpenSelectedRow(); }

// Fills info for printing the whole page range and opens the printer. The two list modes take
// preview and printer from the statistics settings, all others from the bill settings. On success
// info->printer holds a new QPrinter that is not deleted here.
int CCtrlAndWBView::OnPreparePrinting(KpPrintInfo *info)
{
    if (!info)
        return 0;
    info->direct = 1;
    const bool list = m_nCurrMode == KP_PM_QUERY || m_nCurrMode == KP_PM_DETAILQUERY;
    QString printer;
    if (list) {
        m_stStatPrintParam.preview = info->preview;
        printer = m_stStatPrintParam.setup.defPrinter;
    } else {
        m_stBillPrintParam.preview = info->preview;
        printer = m_stBillPrintParam.setup.defPrinter;
    }
    info->fromPage = info->minPage;
    info->toPage = info->maxPage;
    void *names = nullptr, *mode = nullptr;
    const auto &dev = KP_HookerServices().getPrinterDevice;
    const int got = dev ? dev(printer, &names, &mode) : GetPrinterDevice(printer, &names, &mode);
    if (!got || !names || !mode) {
        // The device lookup hands over objects through untyped pointers that this method must
        // free. The casts restore the types that delete needs, and deleting null is allowed, so a
        // result with only one of the two is freed as well.
        delete static_cast<KpDevNames *>(names);
        delete static_cast<KpDevMode *>(mode);
        KP_AfxMessageBox(QStringLiteral("获取指定打印设备的相关信息失败！\n"), MB_ICONINFORMATION);
        return 0;
    }
    // Both structures are copied into info first, so the originals can be freed before the printer
    // is opened.
    info->devNames = *static_cast<KpDevNames *>(names);
    info->devMode = *static_cast<KpDevMode *>(mode);
    delete static_cast<KpDevNames *>(names);
    delete static_cast<KpDevMode *>(mode);
    auto *p = new QPrinter(QPrinter::HighResolution);
    // Until opening succeeds the printer belongs to this method, so the failure path deletes it
    // and leaves info->printer unassigned.
    if (!KpPrinters::Open(*p, info->devNames.device, info->devMode, windowTitle())) {
        delete p;
        KP_AfxMessageBox(QStringLiteral("获取指定打印设备的相关信息失败！\n"), MB_ICONINFORMATION);
        return 0;
    }
    info->printer = p;
    info->previewPages = 1;
    return 1;
}

QString CCtrlAndWBView::GetQueryPopMenuHtml()
{
    // The first entry clears the form and then runs the same onQuery(1,1) as the second, so
    // querying everything is a conditional query with emptied conditions.
    return QStringLiteral("<div id='idQuery' name='idQuery' class='popMenuCss' align=center style='width: 89px;' "
                          "rootEle='query'>\n"
                          "<a href='javascript:onClear(true);onQuery(1,1)'>查询全部(<u>L</u>)&nbsp;&nbsp;</a><br>\n"
                          "<a href='javascript:onQuery(1,1)'>按条件查询(<u>Q</u>)</a><br>\n"
                          "<a href='javascript:onQuery(1,0)'>高级查询(<u>V</u>)&nbsp;&nbsp;</a>\n"
                          "</div>\n");
}

// Ordinary printing is offered in every case, receipt and custom printing only on request. Each
// optional entry brings its own line break, so leaving one out leaves no blank line. The numbers
// 0, 1 and 2 tell onPrint which kind was chosen.
QString CCtrlAndWBView::GetPrintPopMenuHtml(int receipt, int custom)
{
    QString h = QStringLiteral("<div id='idPrintPopMenu' name='idQuery' class='popMenuCss' align=center "
                               "style='width: 89px;' rootEle='print'>\n");
    if (receipt)
        h += QStringLiteral("<a href='javascript:onPrint(0);'>小票打印</a><br>\n");
    h += QStringLiteral("<a href='javascript:onPrint(1);'>普通打印</a>");
    if (custom)
        h += QStringLiteral("<br>\n<a href='javascript:onPrint(2);'>定制打印</a>");
    h += QStringLiteral("\n</div>\n");
    return h;
}

const KpPageCommandList &KP_ListViewCommands()
{
    using K = KpPageCommand;
    // The target is put together anew for each command, so it reflects the list and mode of that
    // moment; outside the detail query mode the detail object is 0.
    auto listTarget = [](CCtrlAndWBView *v, HtmlDocument *doc) {
        KpListDeleteTarget t;
        t.list = v->GetList();
        t.viewDO = v->m_nDOID;
        t.detailDO = v->m_nCurrMode == KP_PM_DETAILQUERY ? v->m_nDetailDOID : 0;
        t.page = doc;
        return t;
    };
    // Built on the first call and shared by every view, which is why handlers receive the view as
    // an argument. They capture listTarget by value, because the table outlives this function's
    // local variables. Handlers whose method gives no result return 1 themselves.
    static const KpPageCommandList cmds = {
        {QStringLiteral("query"), K::Gate, [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return v->OnQuery(c); }},
        {QStringLiteral("refresh"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { v->OnRefresh(); return 1; }},
        {QStringLiteral("mdfyass"), K::Gate, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return v->OnMdfyAss(); }},
        {QStringLiteral("modify"), K::Gate, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { return v->OnModify(); }},
        {QStringLiteral("traverse"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { return v->OnTraverse(c); }},
        {QStringLiteral("selectAll"), K::Action,
         [listTarget](CCtrlAndWBView *v, HtmlDocument *d, const QString &) { OnSelectAll(listTarget(v, d)); return 1; }},
        {QStringLiteral("delete"), K::Action,
         [listTarget](CCtrlAndWBView *v, HtmlDocument *d, const QString &) { OnDelete(listTarget(v, d)); return 1; }},
        {QStringLiteral("exit"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { v->OnExit(); return 1; }},
        {QStringLiteral("modCfg"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { v->OnModCfg(); return 1; }},
        {QStringLiteral("help"), K::Action, [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { v->OnHelp(); return 1; }},
        {QStringLiteral("ctmID"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &c) { v->OnCtmID(c); return 1; }},
        {QStringLiteral("importData"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { OnImportData(v); return 1; }},
        {QStringLiteral("expQryData"), K::Action,
         [](CCtrlAndWBView *v, HtmlDocument *, const QString &) { OnExportList(v); return 1; }},
    };
    return cmds;
}
