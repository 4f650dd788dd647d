// The modify page of a stored bill.
#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PageText.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillAudit.h"
#include "core/views/ImageAttach.h"
#include "core/views/MainDetailPage.h"
#include "core/views/MainDetailView.h"
#include "platform/win/MessageBoxService.h"

using namespace kpbill;

namespace {

// hasSum is text, and only a leading 1 counts. Without a definition block there are no sums.
bool mdfyHasSum(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk && blk->hasSum.startsWith(u'1');
}

QString mdfyOrderTail(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk ? blk->sqlTail : QString();
}

}  // namespace

// Returns 1 with html filled, and 0 when the object, its settings or the audit table cannot be
// had. A failed query gives -1 after OnExit(), and a record that no longer exists gives -2 after
// the view was sent to a blank page. html stays untouched in all cases but 1. m_strKeyCdtn and
// m_strRecordKey must name the record beforehand.
int CMainDetailView::BuildModifyPage(QString &html)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    if (!va)
        return 0;
    ModAttrInfo mod;
    if (!ReadModAttr(int(m_nDOID), mod) || !ReadDetailSettings())
        return 0;
    STPrintCfg st;
    if ((va->flags & kReceiptFlag) && !ReadSTPrintCfg(int(m_nDOID), st))
        return 0;
    const bool receiptOn = ReceiptOn(m_nDOID, st);
    const QString table = GetDOTableName(m_nDOID);
    const int attachDO = KP_FindDOByName(kpdt::BillAttachDO);

    CKpRs main;
    if (!main.GetRs(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + m_strKeyCdtn, 0, 1, 1, 1)) {
        OnExit();
        return -1;
    }
    if (main.IsEOF()) {
        NavigateTo(QStringLiteral("about:blankbacktoquery"));
        KP_AfxMessageBox(QStringLiteral("您要查看的记录已经被删除！"), MB_ICONINFORMATION);
        return -2;
    }

    QString auditHtml;
    int approved = 0, locked = 0;
    // Called this early, although its HTML goes below the detail tables, because locked feeds ro,
    // and the field and detail rows are built with ro.
    if (!GetAuditRecTableHtml(this, main, auditHtml, approved, locked))
        return 0;
    CKpDOHooker *hooker = va->hooker;
    // Three sources can make the record read-only: IsRecordReadOnly(), a lock from the audit
    // table, or the hook. The hook gets the record key first, so that IsUpdRO() can answer for
    // this record.
    int ro = IsRecordReadOnly(m_nDOFlags, m_strRecordKey, m_nDOID) || locked ? 1 : 0;
    if (hooker) {
        hooker->SetRowID(m_strRecordKey);
        if (hooker->IsUpdRO())
            ro = 1;
    }
    const bool upd = KP_HasDORightOf(m_nDOID, KP_RIGHT_UPD);
    const bool viewTable = IsViewTable(m_nDOID);

    QString h = PageStart(m_nDOID, m_arrDTCfg, va->caption, hooker ? hooker->GetMdfyExtJs() : QString(), upd, "modify");

    _st_dhAddInfoParam head;
    bool used = false;
    const QString headText = hooker ? AddInfo(hooker->SetBillUpdHead(&head), head, used) : QString();
    h += used ? headText : (m_nDTCount > 1 ? QStringLiteral("<br>") : QStringLiteral("<br><br>"));

    h += TableStart(m_nDOID, m_nDTCount);
    _st_dhAddInfoParam title;
    const int titleRc = hooker ? hooker->SetBillUpdTitle(&title) : 0;
    h += Title(titleRc || title.bReplace ? title.strText : va->caption) + QStringLiteral("</TD></TR>");

    // Collects start code from the main fields and then from the stored detail rows, for
    // StartScript() at the end.
    QString script;
    h += QStringLiteral("<tr><td><table border=1px width='100%' borderColor=#555555 cellPadding=5 align=center "
                        "style='table-layout:fixed'>\n")
       + GetModifyFieldRowsHtml(main, script, m_nDOID, ro) + QStringLiteral("</table></td></tr>\n");

    for (int k = 0; k < 5 && m_arrDTCfg[k].dtDOIndex; ++k) {
        const DetailTableCfg &c = m_arrDTCfg[k];
        const quint32 d = quint32(c.dtDOIndex);
        const bool shown = c.isShow == 1;
        // A hidden table matters only for its totals, so one without sums is skipped before its
        // query runs.
        if (!shown && !mdfyHasSum(d))
            continue;
        const bool roDetail = IsReadOnlyDetail(d);
        if (shown) {
            if (m_nDTCount > 1) {
                const int links = !viewTable && !roDetail && upd && !ro ? 1 : 0;
                h += m_mdUtil.GetDetailTableHtml(int(m_nDOID), int(d),
                                                c.ctmDtCNName.isEmpty() ? c.dtCNName : c.ctmDtCNName, links, 0);
            }
            h += m_mdUtil.GetDetailTitleRowHtml(int(m_nDOID), int(d), ro, false, 1);
        }
        const int empty = roDetail ? 0 : c.defRowCount;
        ResetSums(d);
        const QString dTable = GetDOTableName(d);
        // Attachment rows are found by the bill's table name and record key, both passed as quoted
        // literals; the other details share the key condition of the main record. The definition's
        // sqlTail ends the statement in both cases.
        const QString sql = int(d) == attachDO
            ? QStringLiteral("select * from [%1] where [doname]=%2 and [billId]=%3 %4")
                  .arg(dTable, CKpString::QuotedLiteral(table), CKpString::QuotedLiteral(m_strRecordKey), mdfyOrderTail(d))
            : QStringLiteral("select * from [%1] where %2 %3").arg(dTable, m_strKeyCdtn, mdfyOrderTail(d));
        CKpRs rs;
        if (!rs.GetRs(sql, 0, 1, 1, 1)) {
            OnExit();
            return -1;
        }
        int n = 0;
        if (shown) {
            // Blank rows fill the table up to defRowCount in total, not on top of the stored ones.
            // With 5, three stored rows are followed by blank rows 3 and 4, and seven stored rows
            // by none. A read-only record or detail gets no blanks. n ends as the number of rows
            // written.
            for (;; ++n) {
                if (!rs.IsEOF()) {
                    m_mdUtil.GetModifyDetailRowsHtml(h, int(d), rs, quint16(n), ro, script);
                    rs.MoveNext();
                } else if (!ro && n < empty) {
                    m_mdUtil.GetInputDetailRowsHtml(h, int(d), quint16(n), ro, nullptr, 0, false);
                } else {
                    break;
                }
            }
        } else {
            // the table only feeds the sums
            QString dropped, droppedScript;
            // Each row is rendered only for its effect on the totals and its text is thrown away,
            // so row index 0 does for all of them. droppedScript keeps their code out of the start
            // script. n stays 0, and so do the counters written below.
            for (; !rs.IsEOF(); rs.MoveNext()) {
                dropped.clear();
                m_mdUtil.GetModifyDetailRowsHtml(dropped, int(d), rs, 0, ro, droppedScript);
            }
        }
        h += GetSumRowHtml(d, shown ? 1 : 0);
        if (shown)
            h += QStringLiteral("</tbody></table>\n");
        // The input for deleted rows starts empty. The input page writes none, as a new bill has
        // no stored rows to delete.
        h += DetailInputs(d, n) + QStringLiteral("<input type=hidden name='%1' value=''>").arg(kpdt::DeletedRowsID(d));
        if (shown)
            h += QStringLiteral("</td></tr>\n");
    }
    h += auditHtml + QStringLiteral("</TBODY></table>");

    _st_dhAddInfoParam foot;
    h += hooker ? AddInfo(hooker->SetBillUpdFoot(&foot), foot, used) : QString();
    h += QStringLiteral("<br><br>\n");

    if (upd) {
        h += GetSaveVerifyJs(m_nDOID, KP_SP_MODIFY, 0);
        for (int k = 0; k < 5 && m_arrDTCfg[k].dtDOIndex; ++k) {
            if (m_arrDTCfg[k].isShow == 1)
                h += GetAddRowJs(quint32(m_arrDTCfg[k].dtDOIndex), 0, 0);
            // Tested after the script is written, so that an attachment table behind the
            // catalogued details is still reached. With one catalogued detail, k = 0 passes, and k
            // = 1 writes the attachment script before the zero detailDO[1] ends the loop.
            if (!va->detailDO[k])
                break;
        }
    } else {
        // Without the update right the page gets the common scripts, but no save checks and no
        // add-row functions.
        h += QStringLiteral("<script language=javascript>\n") + GetCommonPageJs(KP_SP_MODIFY, m_nDOID, 0)
           + QStringLiteral("</script>\n");
    }
    h += GetAttachMenuHtml(ro, 0);

    const bool prnBill = KP_HasDORightOf(m_nDOID, KP_RIGHT_PRN_BILL);
    const bool inpPrint = !hooker || hooker->ProvideInpPrint() != 0;
    // Kept in a variable because the print button below asks a different hook method and has to
    // know whether this menu was written.
    const bool printMenu = prnBill && inpPrint && receiptOn;
    if (printMenu)
        h += GetPrintPopMenuHtml(1, m_bHasCtmPrint);
    else if (m_bHasCtmPrint)
        h += GetPrintPopMenuHtml(0, 1);

    // button bar
    auto hookBtns = [&](const char *name) {
        CCtrlAndWBView::AddHookerButtons(hooker, h, QString::fromLatin1(name), QStringLiteral("modify"));
    };
    // The hook's buttons come before the named button and are added even when that one is hidden.
    auto button = [&](const char *name, bool shown, const QString &text, bool spaces = true) {
        hookBtns(name);
        if (shown)
            h += text + (spaces ? kBillSixSpaces : QString());
    };
    const QString dn = QString::number(m_nDTRowBtnDO);
    // as the table frames' links: none for a detail that takes no rows
    const bool rowBtns = upd && !ro && m_nDTCount == 1 && !IsReadOnlyDetail(quint32(m_nDTRowBtnDO))
                      && GetDOSpecialAttr(va->detailDO[0], QStringLiteral("NoAddDelButton")) != QLatin1String("true");
    h += QStringLiteral("<p align=center>\n");
    button("back", true,
           QStringLiteral("<a href='javascript:onBack()' id=a_back><img alt='Ctrl+B' src='") + Img("back.gif")
               + QStringLiteral("' border=0 align=center>&nbsp;后退</a>"));
    button("addRow", rowBtns,
           QStringLiteral("<a href='javascript:onAddRow_") + dn + QStringLiteral("()' ><input type=hidden name=AddRowFuncName value='onAddRow_")
               + dn + QStringLiteral("'> <img src='") + Img("addRow.gif")
               + QStringLiteral("' border=0 align=center alt='Ctrl+Shift+A'>&nbsp;增加行</a>"));
    button("delRow", rowBtns,
           QStringLiteral("<a href='javascript:onDeleteRow(false,") + dn
               + QStringLiteral(")' ><input type=hidden name=DeleteRowForInput value=false><input type=hidden name=deleteRowofID value='")
               + dn + QStringLiteral("'><img src='") + Img("delRow.gif")
               + QStringLiteral("' border=0 align=center alt='Ctrl+D'>&nbsp;删除行</a>"));
    button("save", !viewTable && !ro,
           QStringLiteral("<a href='javascript:onSvMdfy()' id=a_save><img alt='Ctrl+S' src='") + Img("save.gif")
               + QStringLiteral("' border=0 align=center>保存</a>"));
    // Moving between records follows the selection in the list, so these buttons are left out when
    // the page was opened with a record key of its own.
    if (m_stOpenParam.recordKey.isEmpty()) {
        const CAdvListCtrl *list = GetList();
        const int sel = list ? list->GetSelectedItem() : -1;
        const quint32 listed = m_nDetailDOID ? m_nDetailDOID : m_nDOID;
        // Index of the last record. A sum row at the end of the list takes one more off: ten
        // records plus the sum make 11 items, so last is 9, the same as for ten items without a
        // sum. The sum setting is that of the object the list shows, which may be the detail.
        // Without a list, sel is -1 and last is -1 or -2, so all four buttons are off.
        const int last = (list ? list->GetItemCount() : 0) - (mdfyHasSum(listed) ? 2 : 1);
        // An active button links to onTraverse(n), with 1 for first, 2 previous, 3 next and 4
        // last. An inactive one is a plain picture whose alt text gives the reason. Both go
        // through button(), so the hook is called either way.
        auto trav = [&](const char *name, bool on, int n, const char *alt, const char *img, const char *offAlt,
                        const char *offImg, const char *caption) {
            const QString cap = QString::fromUtf8(caption);
            if (on)
                button(name, true,
                       QStringLiteral("<a href='javascript:onTraverse(%1)'><img alt='%2' src='").arg(n).arg(QLatin1String(alt))
                           + Img(img) + QStringLiteral("' border=0 align=center>&nbsp;") + cap + QStringLiteral("</a>"));
            else
                button(name, true,
                       QStringLiteral("<img alt='%1' src='").arg(QString::fromUtf8(offAlt)) + Img(offImg)
                           + QStringLiteral("' border=0 align=center>&nbsp;") + cap);
        };
        trav("firstRec", sel > 0, 1, "Ctrl+1", "first.gif", "当前记录已经是首条", "first1.gif", "首条");
        trav("prevRec", sel > 0, 2, "Ctrl+2", "prev.gif", "前面已没有记录", "prev1.gif", "上条");
        trav("nextRec", sel < last, 3, "Ctrl+3", "next.gif", "后面已没有记录", "next1.gif", "下条");
        trav("lastRec", sel < last, 4, "Ctrl+4", "last.gif", "当前记录已经是末条", "last1.gif", "末条");
    }
    if (prnBill && (!hooker || hooker->ProvideMdfyPrint() != 0)) {
        // the pop-up only over a menu the page has
        if (printMenu || m_bHasCtmPrint)
            button("print", true,
                   QStringLiteral("<a href='#' id=print name=print onMouseover=\"popMenu(this,'idPrintPopMenu','center')\"><img src='")
                       + Img("printer.gif") + QStringLiteral("' border=0 align=center>打印</a>"));
        else
            button("print", true,
                   QStringLiteral("<a href='javascript:onPrint(1)' id=a_print><img alt='Ctrl+P' src='") + Img("printer.gif")
                       + QStringLiteral("' border=0 align=center>&nbsp;打印</a>"));
    } else {
        // The branches above reach the hook through button(); this call keeps its buttons when no
        // print button is shown.
        hookBtns("print");
    }
    hookBtns("help");
    button("exit", true,
           QStringLiteral("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='") + Img("exit.gif")
               + QStringLiteral("' border=0 align=center>退出</a>"),
           false);
    h += QStringLiteral("</p><input type=hidden name='beInited' value='0'><input type=hidden id='popFlag' value='0'>");
    // The collected setup code is passed on only with the update right; the snapshot code and the
    // beInited flag are written in both cases.
    h += StartScript(upd ? script : QString());
    h += QStringLiteral("</form></body></html>");
    html = std::move(h);
    return 1;
}

// A result other than 1 needs no handling here, since the builder has already reacted to a failed
// query or a deleted record. Images and focus work on the new document, so they follow
// WriteDocument(), and the mode changes last.
void CMainDetailView::ShowModifyPage()
{
    QString html;
    if (BuildModifyPage(html) != 1)
        return;
    if (!WriteDocument(html))
        return;
    kp::html::HtmlDocument *doc = GetHtmlDocument();
    LoadPageImages(this, int(m_nDOID), m_strRecordKey);
    FocusFirstInput(doc, int(m_nDOID), 1);
    m_nCurrMode = KP_PM_MODIFY;
}
