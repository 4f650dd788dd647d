// Saving a modified bill: the detail tables' deleted, changed and added rows first, the main record
// last, in one transaction, with the hookers' triggers around every statement.
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormSql.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/ImageAttach.h"
#include "core/views/MainDetailView.h"
#include "core/views/UsedBy.h"
#include "platform/win/MessageBoxService.h"

namespace {

// The statements of one detail table.
struct BillMdfyTable
{
    quint32 doid = 0;
    QStringList statements, pairs, issued;
};

int billMdfyBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// "ins", "upd", else a delete; by the first three characters.
int billMdfyKind(const QString &sql)
{
    const QString k = sql.left(3);
    if (k.compare(QLatin1String("ins"), Qt::CaseInsensitive) == 0)
        return 1;
    if (k.compare(QLatin1String("upd"), Qt::CaseInsensitive) == 0)
        return 2;
    return 3;
}

// The keys a page listed for deletion, each as the detail save checks it; false for a malformed one.
bool billMdfyDeletedKeys(const _st_adbdd_field_ *keyFld, const QString &listed, QStringList &keys)
{
    keys.clear();
    if (listed.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return true;
    QString lit;
    for (const QString &key : KP_DeletedRowKeys(listed)) {
        if (key.isEmpty())
            continue;
        if (!KP_DeletedKeysInList(keyFld, QStringList{key}, lit))
            return false;
        keys << key;
    }
    return true;
}

} // namespace

int CMainDetailView::OnSaveModify()
{
    kp::html::HtmlDocument *doc = GetHtmlDocument();
    _VIEW_ATTR_ *va = KP_GetViewAttr(m_nDOID);
    const _st_adbdd_do_ *blk = GetDOBlock(m_nDOID);
    _st_adbdd_field_ *head = GetDOFields(m_nDOID);
    CDataAgent *agent = g_pDataAgent;
    if (!doc || !va || !blk || !head || !agent || m_strRecordKey.isEmpty())
        return 0;
    // 1.-3. the hook context; the bill is the view's, whatever key the page shows
    _st_kpDOHook ctx;
    ctx.nPageKind = 4;
    ctx.pDocInter = doc;
    ctx.pView = this;
    CKpDOHooker *H = va->hooker;
    const QString billKey = m_strRecordKey;
    if (H) {
        H->m_bInAudit = 0;
        H->Init(&ctx);
        H->SetRowID(billKey);
    }
    int ro = IsRecordReadOnly(m_nDOFlags, billKey, m_nDOID);
    if (H && H->IsUpdRO())
        ro = 1;
    if (ro || blk->tableName.left(2).compare(QLatin1String("v_"), Qt::CaseInsensitive) == 0)
        return 0;

    // 5. the detail tables' statements; new rows numbered inside the transaction, so that a refused
    // row or a rolled-back save gives their numbers back
    if (!KP_BeginViewSave())
        return 0;
    auto refused = [agent]() {
        agent->RollbackTrans();
        return 0;
    };
    QList<BillMdfyTable> tables;
    for (quint32 d : va->detailDO) {
        if (!d)
            break;
        BillMdfyTable t;
        t.doid = d;
        const _VIEW_ATTR_ *dva = KP_GetViewAttr(d);
        if (dva && dva->hooker)
            dva->hooker->Init(&ctx);
        if (m_mdUtil.CreateDetailUpdateSql(int(m_nDOID), int(d), doc, t.statements, t.pairs, QString(), billKey, &t.issued)
            < 0)
            return refused();
        tables << t;
    }
    // 6. the main record's statement
    QStringList mainExtra;
    m_mapModify.clear();
    const QString mainUpdate = CreateUpdateSql(mainExtra, &m_mapModify, int(m_nDOID), doc, billKey);
    if (mainUpdate.isEmpty())
        return refused();

    // 7. the rows
    auto fail = [agent](const QString &why) {
        if (!why.isEmpty())
            billMdfyBox(why);
        agent->RollbackTrans();
        billMdfyBox(QStringLiteral("保存失败！"));
        return 0;
    };
    // a bill approved past its first step since the page was written stays as it is
    CKpCoreAuditApi audit;
    if (audit.IsDOSupportAudit(m_nDOID)) {
        int step = 0;
        QString type, dept, auditors;
        if (!audit.GetBillCurrAuditState(m_nDOID, billKey, step, type, dept, auditors) || step > 1) {
            agent->RollbackTrans();
            return 0;
        }
    }
    // 8.
    if (H && !H->OnMDUpdBegin())
        return fail(QString());

    // 9. the detail tables in catalogue order
    for (const BillMdfyTable &t : tables) {
        const _VIEW_ATTR_ *dva = KP_GetViewAttr(t.doid);
        CKpDOHooker *DH = dva ? dva->hooker : nullptr;
        const _st_adbdd_field_ *dhead = GetDOFields(t.doid);
        const QChar dkind = dhead ? dhead->keyType : QChar(u'0');
        if (DH) {
            DH->m_bInAudit = 0;
            DH->SetMainDORowID(billKey);
        }
        qsizetype numbered = 0;
        for (qsizetype i = 0; i < t.statements.size(); ++i) {
            const QString sql = t.statements.at(i).trimmed();
            const QString rowIdx = t.pairs.value(2 * i), realIdx = t.pairs.value(2 * i + 1);
            const QString rowKey = rowIdx.isEmpty() || !dhead
                ? QString()
                : KP_PageValue(doc, kpdt::RowCtrl(dhead->fldName, rowIdx.toInt())).trimmed();
            int ok = 1, done = 0;
            if (DH && !t.pairs.isEmpty()) {
                DH->SetRowID(rowKey);
                DH->SetRowIdx(rowIdx);
                DH->SetRealRowIdx(realIdx);
            }
            const int kind = billMdfyKind(sql);
            if (kind == 1) {
                if (DH && !DH->VerifyIns())
                    return fail(QString());
                if (DH)
                    DH->m_bRowNotStored = 0;
                done = DH ? DH->TrgInsteadIns(&ok) : 0;
                if (ok && done && DH->m_bRowNotStored)
                    continue;   // the hooker left the row out
            } else if (kind == 2) {
                if (DH && !DH->VerifyUpd())
                    return fail(QString());
                done = DH ? DH->TrgInsteadUpd(&ok) : 0;
                if (!UpdateLinkedValues(t.doid, rowKey, doc, DH, &rowIdx))
                    return fail(QString());
            } else {
                if (DH && !DH->VerifyDel())
                    return fail(QString());
                done = DH ? DH->TrgInsteadDel(&ok) : 0;
                // the keys this statement removes: the page's deleted rows or the emptied row
                QStringList keys;
                if (rowIdx.isEmpty()) {
                    if (!billMdfyDeletedKeys(dhead, KP_PageValue(doc, kpdt::DeletedRowsID(t.doid)), keys))
                        return fail(QString());
                } else if (!rowKey.isEmpty()) {
                    keys << rowKey;
                }
                for (const QString &key : keys) {
                    QString msg;
                    if (CheckIfInfoUsed(t.doid, key, msg))
                        return fail(msg);
                }
            }
            if (!ok)
                return fail(QString());
            if (!done && !agent->Execute(sql))
                return fail(QString());
            if (kind == 1) {
                QString newKey;
                if (dkind == u'1') {
                    const qint64 id = agent->GetLastInsertId();
                    if (id <= 0)
                        return fail(QStringLiteral("未能取得细表的正式ID，保存失败！"));
                    newKey = QString::number(id);
                } else if (dkind == u'2' && numbered < t.issued.size()) {
                    newKey = t.issued.at(numbered++);
                } else {
                    newKey = rowKey;
                }
                if (DH)
                    DH->SetRowID(newKey);
                if (!SaveImagesAndAttachs(this, int(t.doid), newKey, rowIdx))
                    return fail(QStringLiteral("未能保存【%1】中的图片或附件字段，保存失败！").arg(dva ? dva->caption : QString()));
                if (DH) {
                    DH->m_bInAudit = 0;
                    if (!DH->TrgForIns())
                        return fail(QString());
                }
            } else if (DH && !(kind == 2 ? DH->TrgForUpd() : DH->TrgForDel())) {
                return fail(QString());
            }
        }
    }

    // 10. the main record
    int done = 0;
    if (H) {
        H->SetRowID(billKey);
        if (!H->VerifyUpd())
            return fail(QString());
        int ok = 1;
        done = H->TrgInsteadUpd(&ok);
        if (!ok)
            return fail(QString());
    }
    if (!UpdateLinkedValues(m_nDOID, billKey, doc, H, nullptr))
        return fail(QString());
    if (!done && !agent->Execute(mainUpdate))
        return fail(QString());
    for (const QString &s : mainExtra)
        if (!agent->Execute(s))
            return fail(QString());
    // the key the UPDATE wrote (another one only when the key field was changed)
    const QString written = m_mapModify.value(head->fldName, billKey);
    if (H) {
        H->SetRowID(written);
        if (!H->TrgForUpd())
            return fail(QString());
    }
    // 11.-14.
    if (!WriteOpLog(&m_nDOID, QStringLiteral("修改"), written))
        return fail(QString());
    if (!SaveImagesAndAttachs(this, int(m_nDOID), written))
        return fail(QString());
    if (!FixWaitSynQueue(nullptr, nullptr, agent->GetTransID(), m_nDOID, doc, written))
        return fail(QString());
    if (!audit.CreateAuditInfoForNewRec(m_nDOID, written, nullptr, doc, QString(), 1))
        return fail(QString());
    // 15. commit
    if (!KP_CommitViewSave())
        return 0;

    // 16.-20. after the commit
    QString none;
    audit.SendAuditNoticeSM(m_nDOID, written, none);
    if (!m_nDetailDOID && !m_mapModify.isEmpty() && GetList()) {
        const int sel = GetList()->GetSelectedItem();
        if (sel >= 0)
            GetList()->UpdateRow(quint32(sel), &m_mapModify);
    }
    m_bReloadList = 1;
    billMdfyBox(QStringLiteral("保存成功！"));
    if (written != billKey) {
        m_strRecordKey = written;
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, head, QString(), QStringLiteral("="), written, QString());
        m_strKeyCdtn = u' ' + cdtn + u' ';
    }
    return 1;
}
