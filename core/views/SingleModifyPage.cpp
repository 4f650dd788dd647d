// The single-table view's modify page of a stored record and the save of its changes.
#include "core/lists/LeftNavBar.h"
#include "core/views/SingleTableView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "core/forms/FormSql.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PageScripts.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillAudit.h"
#include "core/views/ImageAttach.h"
#include "core/views/SingleTablePage.h"
#include "core/views/UsedBy.h"
#include "platform/win/MessageBoxService.h"

using kp::html::HtmlDocument;

namespace {

// Shows a stored record for editing and writes its changes back in one transaction. ShowModifyPage
// reads the record by m_strKeyCdtn, works out whether it is read-only, and builds the page with
// the kpstv helpers shared with the input page. OnSaveModify checks the rights to write again
// instead of relying on the page, then runs the hooker, the UPDATE and the follow-up steps before
// committing. Both work on m_strRecordKey and m_strKeyCdtn, which must name the same record, so a
// save that changes the key renews the two together.
const QString kMdfySpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

QString mdfyAddInfo(int rc, const _st_dhAddInfoParam &p)
{
    // Only result 1 without bReplace gives text; a refused head comes back empty and the page then
    // falls back to blank lines.
    if (rc != 1 || p.bReplace)
        return QString();
    if (p.bWrap)
        return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>") + p.strText
             + QStringLiteral("</font>");
    return p.strText;
}

// One record-navigation link: enabled, or its disabled picture with the hint.
QString mdfyNavLink(bool enabled, int dir, const char *picture, const char *caption, const char *hint)
{
    // Captions and hints hold Chinese text and are decoded as UTF-8, while the picture is a plain
    // file name.
    const QString pic = QString::fromLatin1(picture), cap = QString::fromUtf8(caption);
    // The number fills both places marked %1: dir 3 gives onTraverse(3) and the hint Ctrl+3. The
    // disabled picture has a 1 added to its name, so first becomes first1.gif.
    if (enabled)
        return QStringLiteral("<a href='javascript:onTraverse(%1)'><img alt='Ctrl+%1' src='").arg(dir) + g_strAppPath
             + QStringLiteral("\\interface\\image\\%1.gif' border=0 align=center>%2</a>").arg(pic, cap) + kMdfySpaces;
    return QStringLiteral("<img alt='") + QString::fromUtf8(hint) + QStringLiteral("' src='") + g_strAppPath
         + QStringLiteral("\\interface\\image\\") + pic + QStringLiteral("1.gif' border=0 align=center>") + cap + kMdfySpaces;
}

// The record's approval stops a save when it is approved or past its first step: 1; 0 when it may be
// saved; -1 when its state cannot be read.
int mdfyLockedByApproval(quint32 doid, const QString &key)
{
    // A module without approval never blocks a save, so its state is not read at all.
    CKpCoreAuditApi audit;
    if (!audit.IsDOSupportAudit(doid))
        return 0;
    int step = -1, audited = 0;
    QString type, dept, who;
    if (!audit.GetBillCurrAuditState(doid, key, step, type, dept, who, &audited))
        return -1;
    // An unapproved record at step 1 gives 0 and may be saved; step 2, or audited equal to 1 at
    // whatever step, gives 1. A step left at -1 also gives 0.
    return audited == 1 || step > 1 ? 1 : 0;
}

} // namespace

// Gathers what can fail first and writes the document only at the end, so most early returns leave
// the current page untouched. The mode changes last for the same reason.
void CSingleTableView::ShowModifyPage()
{
    using namespace kpstv;
    const quint32 doid = m_nDOID;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return;
    KP_CoreEnsureDOLoaded(doid);
    ModAttrInfo mod;
    if (!ReadModAttr(int(doid), mod))
        return;
    int stOk = 1;
    const bool receipts = ReceiptsAvailable(doid, stOk);
    if (!stOk)
        return;
    CKpRs rs;
    // A failed query leaves the view, whereas a query that finds no row means the record is gone
    // and is reported to the user below.
    if (!rs.GetRs(QStringLiteral("select * from ") + GetDOTableName(doid) + QStringLiteral(" where ") + m_strKeyCdtn)) {
        OnExit();
        return;
    }
    if (rs.IsEOF()) {
        NavigateTo(QStringLiteral("about:blankbacktoquery"));
        KP_AfxMessageBox(QStringLiteral("您要查看的记录已经被删除！"), MB_ICONINFORMATION);
        return;
    }
    QString auditRows;
    int approved = 0, locked = 0;
    // Besides the audit rows this delivers approved and locked, which both make the record
    // read-only.
    if (!GetAuditRecTableHtml(this, rs, auditRows, approved, locked))
        return;
    HtmlDocument *doc = GetHtmlDocument();
    CKpDOHooker *hooker = BindHooker(KP_PK_MODIFY, doc);
    // One value gathers the record's own state, approval and lock. It then decides the field rows,
    // the attachment menu and the save link, so they agree with each other.
    int readOnly = IsRecordReadOnly(m_nDOFlags, m_strRecordKey, doid) || approved || locked;
    if (hooker) {
        hooker->SetRowID(m_strRecordKey);
        // The hooker can only add the read-only state; another answer does not lift one found
        // above.
        if (hooker->IsUpdRO() == 1)
            readOnly = 1;
    }
    // Without the update right the check scripts and the startup formulas are left out, though the
    // page is still shown.
    const bool upd = KP_HasDORightOf(doid, KP_RIGHT_UPD);
    const bool dbView = IsDbView(doid);

    QString h;
    h.reserve(g_strStyleCss.size() + g_strCheckJS.size() + g_strFormulaJS.size() + g_strCommonJS.size() + 65536);
    h += PageHead(doid, hooker ? hooker->GetMdfyExtJs() : QString(), upd);
    h += BodyStart(false);
    h += FormStart(g_strPageMode[KP_PM_MODIFY]);
    _st_dhAddInfoParam p;
    const QString head = hooker ? mdfyAddInfo(hooker->SetBillUpdHead(&p), p) : QString();
    h += head.isEmpty() ? QStringLiteral("<br><br>\n") : head;
    h += QStringLiteral("<table width='90%'  border=1  borderColor=#555555 cellPadding=5 align=center "
                        "style='table-layout:fixed'    class='inpTable'>\n");
    h += QStringLiteral("<TBODY>\n<TR>\n<TD class=tdFormTitle  colspan=%1  vAlign=center>\n").arg(GetFormColsPerRow(doid));
    _st_dhAddInfoParam t;
    const int titled = hooker ? hooker->SetBillUpdTitle(&t) : 0;
    h += QStringLiteral("<DIV align=center>") + ((titled || t.bReplace) ? t.strText : va->caption)
       + QStringLiteral("</DIV>\n</TD></TR>");
    QString script;
    const QString rows = GetModifyFieldRowsHtml(rs, script, doid, readOnly);
    // With audit rows the fields are nested in a table of their own inside a single cell, so their
    // columns do not have to match those of the audit rows that follow.
    if (auditRows.isEmpty())
        h += rows;
    else
        h += QStringLiteral("<tr><td><table border=1px width='100%' borderColor=#555555 cellPadding=5 align=center "
                            "style='table-layout:fixed'>\n")
           + rows + QStringLiteral("</table></td></tr>\n") + auditRows;
    h += QStringLiteral("</tbody></table>\n\n");
    _st_dhAddInfoParam f;
    if (hooker)
        h += mdfyAddInfo(hooker->SetBillUpdFoot(&f), f);
    h += QStringLiteral("<br><br>\n") + GetSaveVerifyJs(doid, KP_SP_MODIFY, 0) + GetAttachMenuHtml(readOnly, 0);
    // Kept in a variable because the print link further down has to know whether the menu exists.
    const QString printMenu = PrintMenu(hooker, doid, receipts, m_bHasCtmPrint);
    h += printMenu;

    const QString page = QStringLiteral("modify");
    h += QStringLiteral("<p align=center>\n");
    AddHookerButtons(hooker, h, QStringLiteral("back"), page);
    h += QStringLiteral("<a href='javascript:onBack()' id=a_back><img alt='Ctrl+B' src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\back.gif' border=0 align=center>&nbsp;后退</a>") + kMdfySpaces;
    // Unlike on the input page, the hooker's save buttons are inside the condition, so a read-only
    // record offers none of them.
    if (!dbView && !readOnly) {
        AddHookerButtons(hooker, h, QStringLiteral("save"), page);
        h += QStringLiteral("<a href='javascript:onSvMdfy()' id=a_save><img alt='Ctrl+S' src='") + g_strAppPath
           + QStringLiteral("\\interface\\image\\save.gif' border=0 align=center>保存</a>") + kMdfySpaces;
    }
    // Stepping through records follows the list's selection, so it is offered only when the view
    // was not opened for one given record.
    if (m_stOpenParam.recordKey.isEmpty()) {
        CAdvListCtrl *list = GetList();
        const int s = list ? list->GetSelectedItem() : -1;
        const int count = list ? list->GetItemCount() : 0;
        const _st_adbdd_do_ *blk = GetDOBlock(doid);
        // Index of the last real record: 10 rows give 9, or 8 when the last row holds the sums.
        // Without a list the selection is -1 and this is -1 or -2, so all four links come out
        // disabled.
        const int l = count - ((blk && blk->hasSum.startsWith(u'1')) ? 2 : 1);
        AddHookerButtons(hooker, h, QStringLiteral("firstRec"), page);
        h += mdfyNavLink(s > 0, 1, "first", "首条", "当前记录已经是首条");
        AddHookerButtons(hooker, h, QStringLiteral("prevRec"), page);
        h += mdfyNavLink(s > 0, 2, "prev", "上条", "前面已没有记录");
        AddHookerButtons(hooker, h, QStringLiteral("nextRec"), page);
        h += mdfyNavLink(s < l, 3, "next", "下条", "后面已没有记录");
        AddHookerButtons(hooker, h, QStringLiteral("lastRec"), page);
        h += mdfyNavLink(s < l, 4, "last", "末条", "当前记录已经是末条");
    }
    if (KP_HasDORightOf(doid, KP_RIGHT_PRN_BILL) && (!hooker || hooker->ProvideMdfyPrint())) {
        AddHookerButtons(hooker, h, QStringLiteral("print"), page);
        h += PrintLink(!printMenu.isEmpty());   // the pop-up only over a menu the page has
    }
    AddHookerButtons(hooker, h, QStringLiteral("help"), page);
    AddHookerButtons(hooker, h, QStringLiteral("exit"), page);
    h += QStringLiteral("<a href='javascript:onExit()'><img alt='Ctrl+E' src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\exit.gif' border=0 align=center>退出</a>");
    h += QStringLiteral("</p>\n");
    h += QStringLiteral("<input type=hidden name='beInited' value='0'><input type=hidden id='popFlag' value='0'>");
    h += StartupScript(upd ? script : QString(), QString(), true);
    h += QStringLiteral("</form>\n</body>\n</html>\n");

    // The pictures are loaded by record key into the page, so they can follow only once the
    // document has been written.
    WriteDocument(h);
    ::LoadPageImages(this, int(doid), m_strRecordKey);
    FocusFirstInput(doc, int(doid), 1);
    m_nCurrMode = KP_PM_MODIFY;
}

// Returns 1 only after the commit. The key that the record had on entry is used up to the UPDATE,
// and the key that the UPDATE wrote is used after it.
int CSingleTableView::OnSaveModify()
{
    const quint32 doid = m_nDOID;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    HtmlDocument *doc = GetHtmlDocument();
    KP_CoreEnsureDOLoaded(doid);
    const _st_adbdd_field_ *key = GetDOFields(doid);
    if (!va || !key || !g_pDataAgent)
        return 0;
    // The record is the view's, whatever key the page names.
    const QString current = m_strRecordKey;
    CKpDOHooker *hooker = va->hooker;
    if (hooker) {
        // The hooker is shared through the view attributes, so its audit flag, page binding and
        // row are set again before it is questioned about this record.
        hooker->m_bInAudit = 0;
        BindHooker(KP_PK_MODIFY, doc);
        hooker->SetRowID(current);
    }
    // Worked out again at save time, since the state may have changed while the page stood open.
    // Approval is not part of it and is checked inside the transaction.
    int readOnly = IsRecordReadOnly(m_nDOFlags, current, doid);
    if (hooker && hooker->IsUpdRO() == 1)
        readOnly = 1;
    if (kpstv::IsDbView(doid) || readOnly || current.isEmpty())
        return 0;
    QStringList extra;
    // The map is a member that outlives the call, so values of an earlier save must go first.
    // CreateUpdateSql fills it, and it later yields the new key and refreshes the list row.
    m_mapModify.clear();
    const QString update = CreateUpdateSql(extra, &m_mapModify, int(doid), doc, current);
    if (update.isEmpty())
        return 0;
    if (!KP_BeginViewSave())
        return 0;
    // A page built before the record was approved (or a script) must not write it.
    if (const int locked = mdfyLockedByApproval(doid, current)) {
        // An unreadable approval state goes through the failure path; a record that is simply
        // locked is rolled back without a message from this method.
        if (locked < 0)
            return KP_FailViewSave();
        g_pDataAgent->RollbackTrans();
        return 0;
    }
    int instead = 0;
    if (hooker) {
        hooker->SetRowID(current);
        // The hooker's check and its replacement for the UPDATE both run before anything is
        // written here; a non-zero instead skips only the main statement, not the extra ones.
        if (!hooker->VerifyUpd())
            return KP_FailViewSave();
        int ok = 1;
        instead = hooker->TrgInsteadUpd(&ok);
        if (!ok)
            return KP_FailViewSave();
    }
    // Runs before the UPDATE, while the record still stands under its old key.
    if (!UpdateLinkedValues(doid, current, doc, hooker, nullptr))
        return KP_FailViewSave();
    if (!instead && !g_pDataAgent->Execute(update, 1))
        return KP_FailViewSave();
    for (const QString &s : extra)
        if (!g_pDataAgent->Execute(s, 1))
            return KP_FailViewSave();
    if (hooker && !hooker->TrgForUpd())
        return KP_FailViewSave();
    // From here on the record stands under the key the UPDATE wrote.
    QString written = current;
    // Field names are compared without regard to case. If the key went from A01 to A02, written
    // becomes A02; an absent or empty value keeps the old key.
    for (auto it = m_mapModify.cbegin(); it != m_mapModify.cend(); ++it)
        if (it.key().compare(key->fldName, Qt::CaseInsensitive) == 0 && !it.value().isEmpty())
            written = it.value();
    if (doid != g_nUserDOID && doid != g_nRoleDOID)
        WriteOpLog(&doid, QStringLiteral("修改"), written);
    // Uses the new key, as do the log and the audit data, because the row can no longer be found
    // under the old one after a key change.
    if (!SaveImagesAndAttachs(this, int(doid), written))
        return KP_FailViewSave();
    if (!FixWaitSynQueue(nullptr, nullptr, g_pDataAgent->GetTransID(), doid, doc, QString()))
        return KP_FailViewSave();
    CKpCoreAuditApi audit;
    // The last argument is 1 here and 0 in OnSave; otherwise both saves share this call and its
    // place just before the commit.
    if (!audit.CreateAuditInfoForNewRec(doid, written, nullptr, doc, QString(), 1))
        return KP_FailViewSave();
    if (!KP_CommitViewSave())
        return 0;
    // Navigation, notice and list are touched only after the commit, so they never show a change
    // that was rolled back.
    KP_NavTableChanged(GetDOTableName(doid));
    QString notice;
    audit.SendAuditNoticeSM(doid, written, notice);
    if (CAdvListCtrl *list = GetList(); list && !m_mapModify.isEmpty()) {
        // The selection is -1 when no row is chosen, and the check must come before the conversion
        // to an unsigned row number.
        const int row = list->GetSelectedItem();
        if (row >= 0)
            list->UpdateRow(quint32(row), &m_mapModify);
    }
    KP_AfxMessageBox(QStringLiteral("保存成功！"), MB_ICONINFORMATION);
    // Without this step a later ShowModifyPage would query by the old key, find no row and report
    // the record as deleted. Key and condition are therefore replaced together.
    if (written != current) {
        m_strRecordKey = written;
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, key, QString(), QStringLiteral("="), written, QString());
        m_strKeyCdtn = u' ' + cdtn + u' ';
    }
    return 1;
}
