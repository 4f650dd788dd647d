/*
 * Writes a new bill, or rows added to a stored one, inside one transaction. KP_SaveNewBill first
 * checks rights, key and fields without touching the database, then opens the transaction, builds
 * the statements and runs them: detail rows table by table, then the main record, then log,
 * pictures, queue and approval. The hookers in the catalogue entries can replace an insert, add
 * values to a row or refuse the save at several points. From the opening of the transaction up to
 * the commit, each refusal rolls everything back. Notices, printing and the closing question wait
 * for the commit.
 */
#include "core/views/BillSave.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/data/BoundStmt.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/save/OpLog.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormSql.h"
#include "core/forms/FormalID.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/MainDetailUtil.h"
#include "platform/win/MessageBoxService.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kBillSaveReceiptFlag = 0x80;

// The statements of one detail table and what the transaction learns of its rows.
struct BillSaveTable
{
    // Row i of rows belongs to pairs 2i (the page's row index) and 2i+1 (the real row index).
    // issued comes from the statement builder, while keys grows as rows are stored and later names
    // the rows that take the bill's number.
    quint32 doid = 0;
    QList<KpDetailRowInsert> rows;
    QStringList pairs, issued, keys;
};

bool billSaveIsAttach(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va && va->doName.compare(kpdt::BillAttachDO, Qt::CaseInsensitive) == 0;
}

int billSaveBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }

// The field that links a detail row to its bill (the bill id of an attachment).
const _st_adbdd_field_ *billSaveLink(quint32 detailDO)
{
    // Attachment rows have no master link field to search for; they point to their bill through
    // billId.
    if (billSaveIsAttach(detailDO))
        return FindField(GetDOFields(detailDO), QStringLiteral("billId"));
    for (const _st_adbdd_field_ *f = GetDOFields(detailDO); f; f = f->next)
        if (KP_IsMasterLinkField(int(detailDO), f))
            return f;
    // A null result makes the caller skip this table when it hands out the bill's number.
    return nullptr;
}

// The detail hooker's batch of a table's rows: ended without its held work on every early return.
class BillSaveRowBatch
{
public:
    // A table without a hooker passes null, and all steps of the batch then do nothing.
    explicit BillSaveRowBatch(CKpDOHooker *h) : m_h(h)
    {
        if (m_h)
            m_h->BeginRowBatch();
    }
    ~BillSaveRowBatch()
    {
        if (m_h)
            m_h->EndRowBatch(false);
    }
    // A copy would end the same batch twice.
    BillSaveRowBatch(const BillSaveRowBatch &) = delete;
    BillSaveRowBatch &operator=(const BillSaveRowBatch &) = delete;
    bool end()
    {
        // The pointer is cleared before the hooker is called, so the destructor does not end the
        // batch a second time, even when EndRowBatch reports failure.
        CKpDOHooker *h = std::exchange(m_h, nullptr);
        return !h || h->EndRowBatch(true);
    }

private:
    CKpDOHooker *m_h;
};

} // namespace

// Returns 1 once the commit went through, whatever the user answers afterwards. The order of the
// steps matters: keys feed the detail statements, the rows go in before their bill, and the bill's
// final key is known last.
int KP_SaveNewBill(KpBillSaveHost &host, int printAfter)
{
    const quint32 mainDO = host.mainDO;
    kp::html::HtmlDocument *doc = host.doc;
    _VIEW_ATTR_ *va = KP_GetViewAttr(mainDO);
    const _st_adbdd_do_ *blk = GetDOBlock(mainDO);
    _st_adbdd_field_ *head = GetDOFields(mainDO);
    if (!doc || !va || !blk || !head || !host.util || !g_pDataAgent)
        return 0;
    // 1. read-only objects, views and a missing add right stop silently
    const int flags = va->flags & 0xff;
    // The object must be a record or personal one and must not be a log.
    if (!(flags & (KP_DOF_RECORD | KP_DOF_PERSONAL)) || (flags & KP_DOF_LOG))
        return 0;
    if (blk->tableName.startsWith(QLatin1String("v_"), Qt::CaseInsensitive))
        return 0;
    // The add right counts only for objects whose controlled bit 0x01 is set; the others pass
    // without a grant.
    if ((va->controlled & 0x01) && !(va->granted & 0x01))
        return 0;

    // 2. the hooker's context and append mode
    _st_kpDOHook ctx;
    ctx.nPageKind = 0;
    ctx.pDocInter = doc;
    ctx.pView = host.view;
    CKpDOHooker *H = va->hooker;
    _stDOSaveParam rec;
    rec.dwDOIdx = rec.dwMainDOIdx = mainDO;
    int append = 0;
    QString existing;
    if (H) {
        H->Init(&ctx);
        // Append mode can arise just here, so an object without a hooker is always saved as a new
        // bill. When append is set, existing holds the stored bill's key.
        if (!CheckAppendDetailRec(rec, &append, existing, mainDO, doc))
            return 0;
    }
    // 3. module attributes
    ModAttrInfo mod;
    if (!ReadModAttr(int(mainDO), mod))
        return 0;

    // 4. the bill's key: a typed one is checked now, a formal number is taken inside the transaction
    // once the main record's checks passed, so that a refused or rolled-back save gives it back
    const QChar keyKind = head->keyType;
    // a bill number is required only where the user types it (as the input page marks it)
    if (keyKind == u'2')
        head->optional = mod.getNoWay == 1 ? QStringLiteral("false") : QStringLiteral("true");
    QString billKey;
    // Hand numbering wins over the key type. Otherwise type 2 gets its number inside the
    // transaction, type 1 gets it from the database after the insert, and other types use the
    // page's value as it stands.
    if (!append) {
        if (mod.getNoWay == 1) {
            billKey = KP_PageValue(doc, head->fldName).trimmed();
            if (billKey.isEmpty()) {
                billSaveBox(QStringLiteral("【%1】现在采用手工编号方式，请填写“%2”！").arg(va->caption, head->fldCNName));
                FocusHtmlElem(head->fldName, doc);
                return 0;
            }
            if (g_pDataAgent->IsDup(blk->tableName, head, billKey, QString())) {
                billSaveBox(QStringLiteral("“%1”等于“%2”的【%3】已存在，请重新填写“%1”！").arg(head->fldCNName, billKey, va->caption));
                FocusHtmlElem(head->fldName, doc);
                return 0;
            }
        } else if (keyKind == u'2') {
            // taken below
        } else if (keyKind == u'1') {
            // numbered by the database after its rows went in
        } else {
            billKey = KP_PageValue(doc, head->fldName).trimmed();
        }
    }
    // The last check before the transaction opens, so leaving here needs no rollback.
    if (!append && !KP_CheckInsertFields(int(mainDO), doc))
        return 0;

    CDataAgent *agent = g_pDataAgent;
    if (!KP_BeginViewSave())
        return 0;
    // a refusal while the statements are made has said why
    auto refused = [agent]() {
        // From here on a plain return would leave the transaction open; use this or fail below.
        agent->RollbackTrans();
        return 0;
    };
    if (!append && mod.getNoWay != 1 && keyKind == u'2' && !GetFormalID(mainDO, doc, billKey, QString(), nullptr, nullptr))
        return refused();
    // The key the detail rows are built with. It is still empty when the database is to number the
    // bill, and step 14 then fills in the link.
    const QString mainKey = append ? existing : billKey;

    // 5. the main record's statement
    QStringList mainExtra;
    QString mainInsert;
    if (!append) {
        // Built before any row is written, so a main record that cannot be built costs no detail
        // work. mainExtra collects statements that run after the main insert.
        mainInsert = KP_BuildInsertSql(mainExtra, billKey, int(mainDO), doc);
        if (mainInsert.isEmpty())
            return refused();
    }
    // 6. the detail tables' statements
    QList<BillSaveTable> tables;
    bool attach = false;
    // The list of detail objects ends at its first zero.
    for (quint32 d : va->detailDO) {
        if (!d)
            break;
        BillSaveTable t;
        t.doid = d;
        attach = attach || billSaveIsAttach(d);
        const _VIEW_ATTR_ *dva = KP_GetViewAttr(d);
        // Detail hookers get the same page and view context as the main one, before any of their
        // triggers run.
        if (dva && dva->hooker)
            dva->hooker->Init(&ctx);
        const _st_adbdd_field_ *dhead = GetDOFields(d);
        const int len = dhead ? KP_Atoi(dhead->length) : 0;
        // The key is also passed cut to the length of the detail's first field: with length 4,
        // "AB12345" becomes "AB12". A length of 0 or an unreadable one leaves it whole.
        const QString cut = len > 0 ? mainKey.left(len) : mainKey;
        QStringList none;
        if (host.util->CreateDetailInsertSql(int(mainDO), int(d), doc, none, t.pairs, mainKey, cut, &t.issued, 0,
                                             mod.getNoWay, nullptr, &t.rows)
            < 0)
            return refused();
        tables << t;
    }

    // 7. the rows
    auto fail = [agent](const QString &why) {
        // The specific reason, if there is one, comes first; the general message follows the
        // rollback. Callers pass an empty reason where they have no text of their own to add.
        if (!why.isEmpty())
            billSaveBox(why);
        agent->RollbackTrans();
        billSaveBox(QStringLiteral("保存失败！"));
        return 0;
    };

    WriteVerboseLog(g_pDiagnose, QStringLiteral("before insert detail data "));
    // One statement object serves the rows of all tables; each row binds itself to it anew.
    CKpBoundStmt rowStmt;
    QStringList hookerTexts;
    // the columns a table's hooker gives: whether each takes a text, else a number's literal (its field)
    struct HookerColumn
    {
        QString name;
        const _st_adbdd_field_ *number;
    };
    // 9.-11. detail rows, table by table in catalogue order
    for (BillSaveTable &t : tables) {
        const _VIEW_ATTR_ *dva = KP_GetViewAttr(t.doid);
        CKpDOHooker *DH = dva ? dva->hooker : nullptr;
        const _st_adbdd_field_ *dhead = GetDOFields(t.doid);
        const QChar dkind = dhead ? dhead->keyType : QChar(u'0');
        qsizetype numbered = 0;
        // Declared inside the loop because a column name has its meaning only within one table.
        QList<HookerColumn> hookerColumns;
        // On a failing return, fail has already rolled back when this object's destructor runs, so
        // the hooker drops its held work after the rollback.
        BillSaveRowBatch batch(DH);
        for (qsizetype i = 0; i < t.rows.size(); ++i) {
            // For i = 1 these are entries 2 and 3; value() gives an empty text where the list is
            // too short.
            const QString rowIdx = t.pairs.value(2 * i), realIdx = t.pairs.value(2 * i + 1);
            if (DH) {
                DH->SetMainDORowID(mainKey);
                DH->SetRowIdx(rowIdx);
                DH->SetRealRowIdx(realIdx);
            }
            int ok = 1;
            // The hooker object serves one row after another, so the mark of an earlier row must
            // be cleared first.
            if (DH)
                DH->m_bRowNotStored = 0;
            // A nonzero result means the hooker dealt with the row itself and the prepared insert
            // is skipped. ok set to 0 refuses the whole save.
            const int done = DH ? DH->TrgInsteadIns(&ok) : 0;
            if (!ok)
                return fail(QString());
            // A row left out gets no key, no pictures and no after-insert trigger.
            if (done && DH->m_bRowNotStored)
                continue;   // the hooker left the row out
            if (!done) {
                KpDetailRowInsert &row = t.rows[i];
                // the values the hooker gives the row, which it would otherwise write after the insert
                if (DH) {
                    hookerTexts.clear();
                    DH->RowInsertTexts(hookerTexts);
                    // The list alternates name and value; a last name without a value is ignored.
                    for (qsizetype k = 0; k + 1 < hookerTexts.size(); k += 2) {
                        const QString &name = hookerTexts.at(k);
                        // The field lookup is done once per column and table, and later rows reuse
                        // the entry.
                        auto c = std::find_if(hookerColumns.cbegin(), hookerColumns.cend(), [&name](const HookerColumn &h) { return h.name == name; });
                        if (c == hookerColumns.cend()) {
                            const _st_adbdd_field_ *f = FindField(GetDOFields(t.doid), name);
                            // A name without a field, or a field of a quoted type, gets null here
                            // and its value is passed on as text.
                            hookerColumns.append(HookerColumn{name, f && !KP_IsQuotedSqlType(f->dataType) ? f : nullptr});
                            // append may move the list's storage, so the iterator is taken again.
                            c = hookerColumns.cend() - 1;
                        }
                        QString literal = hookerTexts.at(k + 1);
                        // A value that cannot be turned into a literal for its number field ends
                        // the save.
                        if (c->number && !KP_DetailValueLiteral(c->number, hookerTexts.at(k + 1), literal))
                            return fail(QString());
                        row.set(name, literal, !c->number);
                    }
                }
                row.bind(rowStmt);
                if (!agent->ExecuteBound(rowStmt, 1))
                    return fail(QString());
            }
            QString rowKey;
            if (dkind == u'1') {
                // Read before the pictures and the trigger below, since another insert could
                // change the last id.
                const qint64 id = agent->GetLastInsertId();
                if (id <= 0)
                    return fail(QStringLiteral("未能取得细表的正式ID，保存失败！"));
                rowKey = QString::number(id);
            } else if (dkind == u'2' && numbered < t.issued.size()) {
                rowKey = t.issued.at(numbered++);
            } else if (dhead) {
                rowKey = KP_PageValue(doc, kpdt::RowCtrl(dhead->fldName, rowIdx.toInt())).trimmed();
            }
            // Collected for all key kinds, because step 14 finds the rows again by these keys.
            t.keys << rowKey;
            if (DH)
                DH->SetRowID(rowKey);
            // Pictures need the row's final key to be stored under and its page index to be found
            // by.
            if (host.saveImages && !host.saveImages(t.doid, rowKey, rowIdx))
                return fail(QStringLiteral("未能保存【%1】中的图片或附件字段，保存失败！").arg(dva ? dva->caption : QString()));
            if (DH) {
                DH->m_bInAudit = 0;
                if (!DH->TrgForIns())
                    return fail(QString());
            }
        }
        // The held work of the batch must succeed before the next table starts; its failure undoes
        // the save like that of a row.
        if (!batch.end())
            return fail(QString());
    }

    QString formalKey = mainKey;
    if (append) {
        // 12. rows appended to a stored bill
        if (!CheckDupAfterAppend(rec, mainDO, existing))
            return fail(rec.strErr);
        if (!ApplyImpCalc(rec, mainDO, existing, 1, nullptr))
            return fail(rec.strErr);
        if (H) {
            H->SetRowID(existing);
            if (!H->TrgForAppendDTRec())
                return fail(H->m_strMsg);
        }
    } else {
        // 13. the main record
        WriteVerboseLog(g_pDiagnose, QStringLiteral("before insert main data "));
        int done = 0;
        if (H) {
            // The main hooker sees the provisional key first, and the final one is set after step
            // 14.
            H->SetRowID(billKey);
            int ok = 1;
            done = H->TrgInsteadIns(&ok);
            if (!ok)
                return fail(QString());
        }
        if (!done && !agent->Execute(mainInsert, 1))
            return fail(QString());
        // 14. the formal key
        if (keyKind == u'1') {
            // Must directly follow the main insert, because the detail inserts before it had ids
            // of their own.
            const qint64 id = agent->GetLastInsertId();
            if (id <= 0)
                return fail(QStringLiteral("未能取得正式ID，保存失败！"));
            formalKey = QString::number(id);
            // the rows went in before their bill had a number: they take it now
            for (const BillSaveTable &t : tables) {
                const _st_adbdd_field_ *link = billSaveLink(t.doid);
                const _st_adbdd_field_ *dhead = GetDOFields(t.doid);
                const _st_adbdd_do_ *dblk = GetDOBlock(t.doid);
                // Without stored rows the list would be empty and "in ()" is not valid SQL, so the
                // table is passed over.
                if (!link || !dhead || !dblk || t.keys.isEmpty())
                    continue;
                QString lit, list;
                if (!KP_DetailValueLiteral(link, formalKey, lit) || !KP_DeletedKeysInList(dhead, t.keys, list))
                    return fail(QString());
                // With bill number 57 and rows 8 and 9 this sets the link field to 57 where the
                // row key is in that list.
                if (!agent->Execute(QStringLiteral("update [%1] set [%2]=%3 where [%4] in (%5)")
                                        .arg(dblk->tableName, link->fldName, lit, dhead->fldName, list),
                                    1))
                    return fail(QString());
            }
        }
        // The two keys differ only if the database numbered the bill, and billKey is then filled
        // only if it was typed by hand. Attachments stored under the typed key move to the new
        // one.
        if (attach && !billKey.isEmpty() && formalKey != billKey) {
            if (!agent->Execute(QStringLiteral("update [%1] set [billId]='%2' where [doName]='%3' and [billId]='%4' ")
                                    .arg(kpdt::BillAttachDO, CKpString::QuoteValue(formalKey), CKpString::QuoteValue(blk->tableName),
                                         CKpString::QuoteValue(billKey)),
                                1))
                return fail(QStringLiteral("未能保存附件信息，保存失败！"));
        }
        if (H)
            H->SetRowID(formalKey);
        // These statements run once the main record is in and before its after-insert trigger,
        // which can therefore rely on them.
        for (const QString &s : mainExtra)
            if (!agent->Execute(s, 1))
                return fail(QString());
        if (H) {
            H->m_bInAudit = 0;
            if (!H->TrgForIns())
                return fail(QString());
        }
        WriteVerboseLog(g_pDiagnose, QStringLiteral("after insert main data "));
    }

    // 15. log, pictures, journal, approval
    if (!WriteOpLog(&mainDO, QStringLiteral("添加"), formalKey))
        return fail(QString());
    if (!append) {
        if (host.saveImages && !host.saveImages(mainDO, formalKey, QString()))
            return fail(QString());
        if (!FixWaitSynQueue(nullptr, &billKey, agent->GetTransID(), mainDO, doc, formalKey))
            return fail(QString());
        CKpCoreAuditApi audit;
        if (!audit.CreateAuditInfoForNewRec(mainDO, formalKey, nullptr, doc, QString(), 0))
            return fail(QString());
    }
    // 16. commit
    if (!KP_CommitViewSave())
        return 0;

    // 17.-20. after the commit
    {
        CKpCoreAuditApi audit;
        QString none;
        // Sent after the commit, so no notice goes out for a bill that was rolled back.
        audit.SendAuditNoticeSM(mainDO, formalKey, none);
    }
    // The number was taken during the save, so the page does not show it until it is set here;
    // printing may follow from this same page.
    if (!append && mod.getNoWay == 0 && keyKind == u'2')
        SetHtmlElemAttr(head->fldName, doc, QStringLiteral("value"), formalKey);
    bool print = false;
    if (printAfter == 1) {
        print = true;
        // printKind becomes 0 only if defPrintST is 0; otherwise the view's current kind stays.
        if (mod.defPrintST == 0 && host.printKind)
            *host.printKind = 0;
    } else if (va->flags & kBillSaveReceiptFlag) {
        STPrintCfg st;
        // Without a request to print, the receipt settings decide: enableSTPrint must be 0 and
        // printWhenSave set.
        if (ReadSTPrintCfg(int(mainDO), st) && st.enableSTPrint == 0 && st.printWhenSave) {
            print = true;
            if (host.printKind)
                *host.printKind = 0;
        }
    }
    if (print && host.print) {
        // Set just for the duration of the print command, so later prints are not taken for part
        // of a save.
        if (host.printFromSave)
            *host.printFromSave = 1;
        host.print();
        if (host.printFromSave)
            *host.printFromSave = 0;
    }
    int answer = 0;
    // The hooker may ask its own question and fill in answer. If it reports success without
    // setting one, answer stays 0 and counts as not yes.
    if (!(H && H->SetSaveTip(&answer)))
        answer = KP_AfxMessageBox(QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？"), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES && host.newInput)
        host.newInput();
    else if (answer != IDYES && host.showSaved && !formalKey.isEmpty())
        host.showSaved(formalKey);   // a second save modifies this bill
    return 1;
}
