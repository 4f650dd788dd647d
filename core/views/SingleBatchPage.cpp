// The single-table view's batch-input page: one row per new record in the detail-row form, all rows
// saved in one transaction.
#include "core/lists/LeftNavBar.h"
#include "core/views/SingleTableView.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PageScripts.h"
#include "core/views/MainDetailUtil.h"
#include "core/views/SingleTablePage.h"
#include "platform/win/MessageBoxService.h"

using kp::html::HtmlDocument;

namespace {

// Rows on a fresh page, also written into the page's row counters so that these agree with the
// rows built.
constexpr int kBatRows = 15;
const QString kBatSpaces = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");

} // namespace

// Returns the page as text and leaves the current document alone; the text is empty when the
// object has no view attributes. The object is passed to the detail helpers as both main and
// detail object, which is how each new record becomes a detail row with its own row suffix.
QString CSingleTableView::BuildBatInpPageHtml()
{
    using namespace kpstv;
    const quint32 doid = m_nDOID;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va)
        return QString();
    KP_CoreEnsureDOLoaded(doid);
    const int n = int(doid);
    CMainDetailUtil util;
    QString h;
    // Makes room for the shared styles and scripts and 131072 characters more, so that the many
    // appends below seldom have to move the text.
    h.reserve(g_strStyleCss.size() + g_strCheckJS.size() + g_strFormulaJS.size() + g_strCommonJS.size() + 131072);
    h += PageHead(doid, QString(), true);
    h += BodyStart(true);
    h += QStringLiteral("<form name=frmMain id=frmMain method=post>\n<input type=hidden name=currMode value='")
       + g_strPageMode[KP_PM_BATINP]
       + QStringLiteral("'>\n<input type=hidden name=calcChain value=''><input type=hidden name=calcChainSrcCtrl value=''>");
    h += QStringLiteral("<table  width=%1  border=1 borderColor=#555555 cellPadding=5 align=center  class='inpTable'>\n")
             .arg(GetBatInpTableWidth(doid) + 36);
    h += QStringLiteral("<TBODY>\n<TR>\n<TD class=tdFormTitle  colspan=%1  vAlign=center>\n<DIV align=center>")
             .arg(GetFormColsPerRow(doid))
       + va->caption + QStringLiteral("</DIV>\n</TD>\n</TR>\n");
    h += util.GetDetailTitleRowHtml(n, n, 0, true, 0);
    for (int r = 0; r < kBatRows; ++r)
        util.GetInputDetailRowsHtml(h, n, quint16(r), 0, nullptr, 0, true);
    h += QStringLiteral("</tbody></table>\n");
    // The counters end in the object's index like those of a detail table: for object 12 the page
    // gets rowCount_12 and maxRowIdx_12, both 15.
    h += QStringLiteral("<input type=hidden name=%1_%2 value='%3'>").arg(QStringLiteral("rowCount")).arg(n).arg(kBatRows);
    h += QStringLiteral("<input type=hidden name=maxRowIdx_%1 value='%2'>").arg(n).arg(kBatRows);
    h += QStringLiteral("<input type=hidden name=currRowIdx_%1 value='' postfixRowIdx=''>").arg(n);
    h += QStringLiteral("</td></tr>\n</TBODY></table>");
    h += GetSaveVerifyJs(doid, KP_SP_BATCH, 0) + GetAddRowJs(doid, 1, 1) + QStringLiteral("<br><br>\n");

    const QString d = QString::number(n);
    h += QStringLiteral("<p align=center>\n");
    h += QStringLiteral("<a href='javascript:onBack()' id=a_back><img src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\singleInp.gif' border=0 align=center>&nbsp;单条录入</a>") + kBatSpaces;
    h += ClearLink();
    // The hidden input repeats the name of the function the link calls, onAddRow_12 for object 12,
    // so it must change together with the link.
    h += QStringLiteral("<a href='javascript:onAddRow_") + d + QStringLiteral("()' ><input type=hidden name=AddRowFuncName value='onAddRow_")
       + d + QStringLiteral("'> <img src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\addRow.gif' border=0 align=center alt='Ctrl+Shift+A'>&nbsp;增加行</a>") + kBatSpaces;
    h += QStringLiteral("<a href='javascript:onDeleteRow(true,") + d
       + QStringLiteral(")' ><input type=hidden name=DeleteRowForInput value=true><input type=hidden name=deleteRowofID value='") + d
       + QStringLiteral("'><img src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\delete.gif' border=0 align=center alt='Ctrl+D'>&nbsp;删除行</a>") + kBatSpaces;
    h += QStringLiteral("<a href='javascript:onSvBatInp()' id=a_save><img alt='Ctrl+S' src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\save.gif' border=0 align=center>保存</a>") + kBatSpaces;
    if (m_nDOFlags & KP_DOF_IMPORT)
        h += ImportLink();
    h += QStringLiteral("<a href='javascript:onExit()' id=a_exit><img alt='Ctrl+E' src='") + g_strAppPath
       + QStringLiteral("\\interface\\image\\exit.gif' border=0 align=center>退出</a>\n");
    h += QStringLiteral("</p>\n");
    h += QStringLiteral("<input type=hidden id='popFlag' value='0'><script language=javascript>;\n\tinitToolTips();\n</script>\n"
                        "</form>\n</body>\n</html>\n");
    return h;
}

void CSingleTableView::ShowBatInpPage()
{
    // Built before anything is changed: if no page comes back, the present page, mode and stored
    // rows stay as they were.
    const QString html = BuildBatInpPageHtml();
    if (html.isEmpty())
        return;
    // Row indexes start again on the new page, so marks left from the old one would be taken for
    // rows of this page.
    m_batSavedRows.clear();
    WriteDocument(html);
    FocusFirstInput(GetHtmlDocument(), int(m_nDOID), 0);
    m_nCurrMode = KP_PM_BATINP;
}

// rowPairs holds two entries for each stored row, the page's row index first, so the loop goes by
// two. Without a document the indexes are still remembered and only the locking of the controls is
// left out.
void CSingleTableView::KeepBatRowsSaved(const QStringList &rowPairs)
{
    HtmlDocument *doc = GetHtmlDocument();
    // 清空 gives an empty page of new rows rather than emptying the stored ones
    if (doc && !rowPairs.isEmpty() && HtmlElemExists(QStringLiteral("a_clear"), doc))
        SetHtmlElemAttr(QStringLiteral("a_clear"), doc, QStringLiteral("href"), QStringLiteral("javascript:window.navigate('batinp')"));
    for (int i = 0; i < rowPairs.size(); i += 2) {
        const int r = rowPairs.at(i).toInt();
        m_batSavedRows.insert(r);
        if (!doc)
            continue;
        for (const _st_adbdd_field_ *f = GetDOFields(m_nDOID); f; f = f->next) {
            const QString ctrl = kpdt::RowCtrl(f->fldName, r);
            const kp::html::HtmlElem e = doc->element(ctrl);
            if (!e)
                continue;
            // A SELECT has no read-only state in HTML, so it is disabled instead.
            if (doc->tagName(e) == QLatin1String("SELECT"))
                doc->setAttribute(e, QStringLiteral("disabled"), QStringLiteral("true"));
            else
                doc->setAttribute(e, QStringLiteral("readOnly"), QStringLiteral("true"));
            doc->removeAttribute(e, QStringLiteral("ondblclick"));   // no picker writes into a stored row
            doc->setStyle(e, QStringLiteral("color"), QStringLiteral("#686868"));
        }
    }
}

// Enters the filled rows, all or none. The statements for all rows are made first, then run one by
// one, each with its hooker triggers, synchronisation entry and approval information. The result
// is 1 only after the commit; on a refusal or failure it is 0 or the answer of KP_FailViewSave,
// and key inputs that already show new numbers are emptied.
int CSingleTableView::OnSaveBatInp()
{
    if (!CanEnterRecords())
        return 0;
    const quint32 doid = m_nDOID;
    const int n = int(doid);
    KpStvSave ctx;
    if (!PrepareSave(ctx, KP_PK_BATINP, 1))
        return 0;
    HtmlDocument *doc = ctx.doc;
    const _st_adbdd_field_ *key = ctx.key;
    CKpDOHooker *hooker = ctx.hooker;
    const ModAttrInfo &mod = ctx.mod;
    // Every row gets its formal number from the builder once its checks passed, inside the transaction:
    // a refused row gives back the numbers of the rows before it.
    if (!KP_BeginViewSave())
        return 0;
    CMainDetailUtil util;
    QStringList statements, pairs, issued;
    const int count = util.CreateDetailInsertSql(n, n, doc, statements, pairs, QString(), QString(), &issued, 1, mod.getNoWay,
                                                 &m_batSavedRows);
    // A negative count ends the save without a message from here, while a count of zero or more
    // without statements is reported as nothing to save. The transaction is closed before the box
    // waits for the user.
    if (count < 0 || statements.isEmpty()) {
        g_pDataAgent->RollbackTrans();
        if (count >= 0)
            KP_AfxMessageBox(QStringLiteral("没有可以保存的数据"), MB_ICONINFORMATION);
        return 0;
    }
    // In this case alone the keys are read from issued, which is indexed like statements.
    const bool billNo = mod.getNoWay == 0 && key->keyType == u'2';
    QStringList shown;   // key inputs that show a formal number
    // Numbers already shown belong to rows that will not be stored, so their inputs are emptied
    // before the failure goes to KP_FailViewSave.
    const auto rollBack = [&shown, doc] {
        for (const QString &ctrl : shown)
            SetHtmlElemAttr(ctrl, doc, QStringLiteral("value"), QString());
        return KP_FailViewSave();
    };
    for (int i = 0; i < statements.size(); ++i) {
        // Two entries belong to each statement: for i = 2 the page's row index is at 4 and the
        // real index at 5.
        const QString rowIdx = pairs.value(2 * i), realIdx = pairs.value(2 * i + 1);
        // The key has three sources: the issued number, the value typed into the row, or, for
        // keyType 1, the id that exists only after the insert.
        QString formal = billNo ? issued.value(i) : QString();
        if (!billNo && key->keyType != u'1')
            formal = GetHtmlElemAttr(kpdt::RowCtrl(key->fldName, rowIdx.toInt()), doc, QStringLiteral("value")).trimmed();
        int instead = 0;
        if (hooker) {
            hooker->SetRowIdx(rowIdx);
            hooker->SetRealRowIdx(realIdx);
            // For keyType 1 this is still empty; the hooker gets the id once the insert has run.
            hooker->SetRowID(formal);
            int ok = 1;
            instead = hooker->TrgInsteadIns(&ok);
            if (!ok)
                return rollBack();
        }
        // A nonzero answer from the hooker replaces the plain insert, but the steps after it still
        // run for the row.
        if (!instead && !g_pDataAgent->Execute(statements.at(i), 1))
            return rollBack();
        if (key->keyType == u'1') {
            // The row this connection inserted, not the highest key.
            const qint64 id = g_pDataAgent->GetLastInsertId();
            // Without a valid id the steps below have no key to work with, so the whole batch is
            // given up, including the rows already inserted.
            if (id <= 0) {
                KP_AfxMessageBox(QStringLiteral("未能取得正式ID，保存失败！"), MB_ICONINFORMATION);
                for (const QString &ctrl : shown)
                    SetHtmlElemAttr(ctrl, doc, QStringLiteral("value"), QString());
                g_pDataAgent->RollbackTrans();
                return 0;
            }
            formal = QString::number(id);
            if (hooker)
                hooker->SetRowID(formal);
        }
        if (hooker) {
            hooker->m_bInAudit = 0;
            if (!hooker->TrgForIns())
                return rollBack();
        }
        // The number is shown once insert and trigger have succeeded, and its control is
        // remembered so that a later row's failure can empty it again.
        if (billNo) {
            const QString ctrl = kpdt::RowCtrl(key->fldName, rowIdx.toInt());
            SetHtmlElemAttr(ctrl, doc, QStringLiteral("value"), formal);
            shown << ctrl;
        }
        // From here on formal must be the final key: the queue, the approval information and the
        // log entry all refer to the record by it.
        if (!FixWaitSynQueue(nullptr, &formal, g_pDataAgent->GetTransID(), doid, doc, formal))
            return rollBack();
        CKpCoreAuditApi audit;
        if (!audit.CreateAuditInfoForNewRec(doid, formal, nullptr, doc, kpdt::RowSuffix(rowIdx.toInt()), 0))
            return rollBack();
        WriteOpLog(&doid, QStringLiteral("添加"), formal);
    }
    if (!KP_CommitViewSave()) {
        // the numbers shown were not stored
        for (const QString &ctrl : shown)
            SetHtmlElemAttr(ctrl, doc, QStringLiteral("value"), QString());
        return 0;
    }
    // Comes after the commit, so that what is told of the change is already stored.
    KP_NavTableChanged(GetDOTableName(doid));
    // staying on the page: its stored rows are not entered a second time
    if (AskContinue(hooker, QStringLiteral("about:blankbatinp")) != IDYES)
        KeepBatRowsSaved(pairs);
    return 1;
}
