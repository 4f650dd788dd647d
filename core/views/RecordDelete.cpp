/*
 * Carries out the ticking and deleting of rows in a record list. The delete first settles rights,
 * load state, ticks and the user's confirmation for the whole run. It then takes the ticked rows
 * from the bottom up, checks each one, packs it into a DelRow and runs that between BeginTrans and
 * CommitTrans. A row refused by a check or failing in its transaction ends the run, while the rows
 * committed before it stay deleted and are counted in the result.
 */
#include "core/views/RecordDelete.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/PageAnswer.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/LeftNavBar.h"
#include "core/views/UsedBy.h"
#include "platform/win/MessageBoxService.h"

using namespace kp::win;

namespace {

const _st_adbdd_do_ *delBlk(quint32 doid) { return GetDOBlock(doid); }

QString delTable(quint32 doid)
{
    const _st_adbdd_do_ *b = delBlk(doid);
    return b ? b->tableName : QString();
}

CKpDOHooker *delHooker(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->hooker : nullptr;
}

// The key condition of doid's record; false for a numeric key that is no number.
bool delKeyCdtn(quint32 doid, const QString &key, QString &cdtn)
{
    // The object is loaded first because the head of its field list is read next and taken as the
    // key field.
    KP_CoreEnsureDOLoaded(doid);
    const _st_adbdd_field_ *k = GetDOFields(doid);
    if (!k)
        return false;
    CKpString::GetCdtnExpr(cdtn, k, QString(), QStringLiteral("="), key, QString());
    return !cdtn.startsWith(QLatin1String("(1=0)"));
}

QString delQuote(const QString &v) { return CKpString::QuoteValue(v); }

void delInfo(const QString &text) { KP_FormInfoBox(text); }

// One record and what hangs on it, inside the open transaction; false fails the row (msg, when set,
// is shown before "删除失败！").
struct DelRow {
    // A reference to the caller's target, so a job must not outlive the OnDelete call that built
    // it.
    const KpListDeleteTarget &t;
    quint32 bDO;            // the data object whose record goes
    bool dq;                // detail-query list
    CKpDOHooker *hooker;    // the working hooker
    // key belongs to the record being deleted and billKey to its bill; they can differ only in a
    // detail-query list. cdtn already contains the word where, so the statements append it as it
    // is.
    QString key, billKey, cdtn, msg;
    QStringList branchIDs;
    // Either flag is enough for run() to clear the approval tables.
    bool audited, hadAuditState;

    // Clears the record's detail objects in slot order. The first refusal or failed statement
    // returns false and leaves the undoing of earlier slots to the rollback in OnDelete.
    bool detailTables()
    {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(bDO);
        for (int k = 0; va && k < 5; ++k) {
            // A slot of 0 is passed over and does not end the loop, so gaps between the slots are
            // allowed.
            const quint32 d = va->detailDO[k];
            if (!d)
                continue;
            KP_CoreEnsureDOLoaded(d);
            const QString dTable = delTable(d);
            const bool attach = KP_GetViewAttr(d) &&
                                KP_GetViewAttr(d)->doName.compare(QLatin1String("billAttach"), Qt::CaseInsensitive) == 0;
            // cdtn was built from the main object's key field, so a detail table needs a column of
            // that same name. Attachment rows are found by the owner's table name and the bill key
            // instead.
            const QString del = attach ? QStringLiteral("delete from [%1] where [doName]='%2' and [billId]='%3' ")
                                             .arg(dTable, delQuote(delTable(bDO)), delQuote(billKey))
                                       : QStringLiteral("delete from [%1] %2").arg(dTable, cdtn);
            CKpDOHooker *dh = delHooker(d);
            int insteadDone = 0;
            if (dh) {
                // The row ids are emptied and the bill's key is set, because the delete covers all
                // of the bill's rows in this table and not one named row.
                dh->SetRowID(QString());
                dh->SetDeledID(QString());
                dh->SetMainDORowID(billKey);
                if (!dh->VerifyDel())
                    return false;
                int ok = 1;
                // The hooker answers twice: a nonzero result leaves out the plain delete below,
                // and ok set to 0 fails the record.
                insteadDone = dh->TrgInsteadDel(&ok);
                if (!ok)
                    return false;
            }
            QStringList used;
            GetUsedByList(d, used);
            // The keys are read before the delete below, which would leave nothing to look up. One
            // detail row still in use fails the whole record, and OnDelete shows msg after its
            // rollback.
            if (!used.isEmpty() && !attach) {
                const _st_adbdd_field_ *dk = GetDOFields(d);
                CKpRs rs;
                if (!dk || !rs.GetRs(QStringLiteral("select [%1] from [%2] %3").arg(dk->fldName, dTable, cdtn)))
                    return false;
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    QString dKey;
                    rs.GetFldVal(short(0), dKey);
                    if (CheckIfInfoUsed(d, dKey, msg))
                        return false;
                }
            }
            if (!insteadDone && !g_pDataAgent->Execute(del, 1))
                return false;
            if (dh && !dh->TrgForDel())
                return false;
        }
        return true;
    }

    // Neither commits nor rolls back: on false OnDelete must roll back, which also restores detail
    // rows already deleted. The hooker is told the key first, since its later steps depend on it.
    bool run()
    {
        if (hooker) {
            hooker->SetRowID(key);
            if (!hooker->VerifyDel() || !hooker->OnMDDelBegin())
                return false;
        }
        // Detail rows go before the record they hang on. A detail-query row is itself a detail
        // record, so nothing below it is cleared.
        if (!dq && !detailTables())
            return false;
        int ok = 1;
        const int insteadDone = hooker ? hooker->TrgInsteadDel(&ok) : 0;
        if (!ok)
            return false;
        if (CheckIfInfoUsed(bDO, key, msg)) {
            if (!msg.isEmpty())
                delInfo(msg);
            // The text has been shown already; left in place, OnDelete would show it a second
            // time.
            msg.clear();
            return false;
        }
        if (!insteadDone) {
            const QString table = delTable(bDO);
            // These two tables are deleted from without a log entry. For other tables the entry is
            // written first, and a log entry that fails stops the delete.
            if (table.compare(QLatin1String("_tq_opLog"), Qt::CaseInsensitive) != 0 &&
                table.compare(QLatin1String("phoneCalledRec"), Qt::CaseInsensitive) != 0 &&
                !WriteOpLog(&bDO, QStringLiteral("删除"), key))
                return false;
            if (!g_pDataAgent->Execute(QStringLiteral("delete from %1 %2").arg(table, cdtn), 1))
                return false;
        }
        if (hooker && !hooker->TrgForDel())
            return false;
        // What follows concerns a whole bill, and here the bill stays.
        if (dq)
            return true;
        if (g_bMainSite && g_pDataAgent->IsSynData() &&
            !FixWaitSynQueue(&branchIDs, nullptr, g_pDataAgent->GetTransID(), bDO, t.page, key))
            return false;
        // Reached only outside the detail-query list, so billKey equals key and bDO is the view's
        // own object.
        if (audited || hadAuditState) {
            const QString table = delTable(bDO);
            if (!g_pDataAgent->Execute(QStringLiteral("delete from [%1_auditRec] where [billId]='%2'").arg(table, delQuote(billKey)), 1) ||
                !g_pDataAgent->Execute(QStringLiteral("delete from [billAuditState] where [doName]='%1' and [billId]='%2'")
                                           .arg(delQuote(table), delQuote(billKey)),
                                       1))
                return false;
        }
        return true;
    }
};

} // namespace

void OnSelectAll(const KpListDeleteTarget &t)
{
    if (!t.list)
        return;
    const quint32 listed = t.detailDO ? t.detailDO : t.viewDO;
    const _st_adbdd_do_ *blk = delBlk(listed);
    // With a sum row the last line is no record: of 11 lines n becomes 10 and rows 0 to 9 are
    // ticked.
    int n = t.list->GetItemCount();
    if (blk && blk->hasSum.trimmed() == QLatin1String("1") && n > 0)
        --n;
    for (int r = 0; r < n; ++r)
        t.list->CheckItem(quint32(r), 1);
}

int OnDelete(const KpListDeleteTarget &t)
{
    if (!t.list || !g_pDataAgent)
        return 0;
    KP_SetPageNoAnswerText(QString::fromUtf16(kDeleteNoAnswerText));
    const bool dq = t.detailDO != 0;
    QStringList none, out;
    if (dq) {
        // In a detail-query list any one of the three rights will do, but the hooker must also
        // exist and agree to canDelDQRec.
        CKpDOHooker *dh = delHooker(t.detailDO);
        if ((!KP_HasDORightOf(t.viewDO, KP_RIGHT_DEL) && !KP_HasDORightOf(t.viewDO, KP_RIGHT_UPD) &&
             !KP_HasDORightOf(t.viewDO, KP_RIGHT_UPD_OTHER)) ||
            !dh || !dh->CommonProc(KpHookCmd::canDelDQRec, none, out))
            return 0;
    } else if (!KP_HasDORightOf(t.viewDO, KP_RIGHT_DEL) && !KP_HasDORightOf(t.viewDO, KP_RIGHT_DEL_OTHER)) {
        return 0;
    }
    const short state = t.list->GetLoadState();
    // Row numbers collected below are used until the end of the run, so the list must not still be
    // filling.
    if (state != 1 && state != 3) {
        delInfo(QStringLiteral("正在加载数据，请稍候"));
        return 0;
    }
    QList<int> ticked;
    for (int r = 0; r < t.list->GetItemCount(); ++r)
        if (t.list->IsItemChecked(quint32(r)))
            ticked << r;
    if (ticked.isEmpty()) {
        delInfo(QStringLiteral("请选择要删除的记录\n\n提示：要删除一条记录，需选中该记录前面的复选框"));
        return 0;
    }
    if (KP_AfxMessageBox(QStringLiteral("记录被删除后无法恢复，确定要删除选中的记录吗？"),
                         MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return 0;
    // The record to delete: in the detail-query list the detail record, whose table the list's
    // object names ("v_" + detail table + "_dq"); else the view's record.
    quint32 bDO = t.viewDO;
    CKpDOHooker *hooker = delHooker(t.viewDO);
    if (dq) {
        const QString dqTable = delTable(t.detailDO);
        // "v_" and "_dq" take five characters, so at least six are needed to leave a name.
        // "v_order_dq" has ten, and mid(2, 5) gives "order".
        if (dqTable.size() < 6)
            return 0;
        const int x = KP_FindDOByName(dqTable.mid(2, dqTable.size() - 5));
        if (x < 0)
            return 0;
        bDO = quint32(x);
        // The record goes from the detail table, but the checks and triggers are those of the
        // detail-query object.
        hooker = delHooker(t.detailDO);
    }
    KP_CoreEnsureDOLoaded(bDO);
    KP_CoreEnsureDOLoaded(t.viewDO);
    CKpCoreAuditApi audit;
    const bool audited = audit.IsDOSupportAudit(t.viewDO) != 0;
    const _VIEW_ATTR_ *viewVa = KP_GetViewAttr(t.viewDO);
    const QString caption = viewVa ? viewVa->caption : QString();
    int deleted = 0;
    // Removing a row moves up the ones below it, so going backwards keeps the waiting numbers
    // right: with 2, 5 and 7 ticked, removing 7 leaves 2 and 5 where they were.
    for (qsizetype i = ticked.size() - 1; i >= 0; --i) {
        const int row = ticked.at(i);
        const QString key = t.list->GetRowID(row);
        if (key.isEmpty())
            continue;
        QString billKey = key;
        if (dq) {
            // the bill of the detail row: the view's key column of the detail-query row
            const _st_adbdd_field_ *billKeyFld = GetDOFields(t.viewDO);
            QString dqCdtn;
            CKpRs rs;
            if (!billKeyFld || !delKeyCdtn(t.detailDO, key, dqCdtn) ||
                !rs.GetRs(QStringLiteral("select [%1] from [%2] where %3")
                              .arg(billKeyFld->fldName, delTable(t.detailDO), dqCdtn))) {
                delInfo(QStringLiteral("由于未能获得第 %1 行明细记录对应的单据编号，删除失败！").arg(row + 1));
                return deleted;
            }
            // The detail row is no longer in the query's result, so the run goes on with the next
            // one.
            if (rs.IsEOF())
                continue;
            rs.GetFldVal(short(0), billKey);
        }
        if (IsNotOwnRecord(t.viewDO, billKey)) {
            delInfo(QStringLiteral("第 %1 行是其他用户的私有数据，不能删除！").arg(row + 1));
            return deleted;
        }
        if (audited) {
            int step = 0, isAudited = 0, begun = 0;
            QString type, dept, auditor;
            if (!audit.GetBillCurrAuditState(t.viewDO, billKey, step, type, dept, auditor, &isAudited, &begun))
                return deleted;
            if (isAudited || begun) {
                delInfo(QStringLiteral("第 %1 行记录已经审批通过或者已经开始审批，不能删除！").arg(row + 1));
                return deleted;
            }
        }
        bool hadAuditState = false, checkOperator;
        if (dq) {
            // Deleting a detail row counts as changing its bill, so the right to update other
            // users' bills decides here.
            checkOperator = !KP_HasDORightOf(t.viewDO, KP_RIGHT_UPD_OTHER);
        } else {
            // Looks for approval rows whatever audited says, so that run() removes them too.
            if (g_bAuditFunc) {
                CKpRs rs;
                if (!rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [billId]='%2' ")
                                  .arg(delQuote(delTable(bDO)), delQuote(billKey))))
                    return deleted;
                hadAuditState = !rs.IsEOF();
            }
            checkOperator = !KP_HasDORightOf(t.viewDO, KP_RIGHT_DEL_OTHER);
        }
        if (checkOperator) {
            const QString op = GetRecordOperator(t.viewDO, billKey);
            // A record with no known operator passes this check.
            if (!op.isEmpty() && op != g_strCurrUserName) {
                delInfo(QStringLiteral("第 %1 行是其他用户录入的数据\n\n您没有%2他人【%3】的权限，因此不能删除该条数据！")
                            .arg(row + 1)
                            .arg(dq ? QStringLiteral("修改") : QStringLiteral("删除"), caption));
                return deleted;
            }
        }
        QString keyCdtn;
        if (!delKeyCdtn(bDO, key, keyCdtn))
            continue;
        // The values go in by position, so they must follow the member order of DelRow.
        DelRow job{t, bDO, dq, hooker, key, billKey, QStringLiteral(" where %1 ").arg(keyCdtn), QString(), {},
                   audited, hadAuditState};
        // The branches are looked up while the record still exists; run() hands them to the
        // synchronisation queue after the delete.
        if (!dq && g_bMainSite && g_pDataAgent->IsSynData() && !GetBillBranchIDs(bDO, nullptr, key, job.branchIDs))
            return deleted;
        if (!KP_PageCommandAnswered())
            return deleted;
        if (!g_pDataAgent->BeginTrans()) {
            delInfo(QStringLiteral("无法启动事务，删除失败！"));
            return deleted;
        }
        // The rollback comes before the messages, so no transaction stays open while a box waits
        // for the user.
        if (!job.run()) {
            g_pDataAgent->RollbackTrans();
            if (!job.msg.isEmpty())
                delInfo(job.msg);
            delInfo(QStringLiteral("删除失败！"));
            return deleted;
        }
        // Asked a second time because hooker steps inside run() may have called the page; a delete
        // resting on a missing answer must not be committed.
        if (!KP_PageCommandAnswered()) {
            g_pDataAgent->RollbackTrans();
            return deleted;
        }
        if (!g_pDataAgent->CommitTrans()) {
            g_pDataAgent->RollbackTrans();
            delInfo(QStringLiteral("无法提交事务，删除失败！"));
            return deleted;
        }
        // The row leaves the list only after the commit, so a record whose delete was undone stays
        // visible.
        t.list->DeleteRow(quint32(row));
        ++deleted;
    }
    KP_NavTableChanged(delTable(bDO));
    delInfo(QStringLiteral("删除成功！"));
    return deleted;
}
