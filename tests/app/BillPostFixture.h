// Bills saved, modified, deleted, approved and withdrawn in value-map mode, driven through the
// framework's order of hooker calls on a real database, with every ledger row of a bill listed.
#pragma once

#include "app/KpMoney.h"
#include "tests/app/PostFixture.h"

#include <QMap>

namespace kpbt {

using Values = QHash<QString, QString>;


inline QString L(const char *s) { return QString::fromLatin1(s); }

// One line of a bill as the page sends it.
struct Line
{
    QString mtrl, stock, price, qty, amount, projDet;
    QString sub = {};  // a processing delivery line's sub-project
};

// The names the fixture writes a bill with.
struct BillTables
{
    // key is the head's own key column and also the column by which a line names its bill; lineKey
    // is the line's own. The price column differs by bill: price for 221, preInPrice for 243.
    const char *head, *key, *date, *line, *lineKey, *price;
    const char *mtrl = "materialInfoId", *mtrlName = "materialName";  // empty: the lines name no material
    bool stockCols = true;  // the lines carry stockName and projDetId
};

inline const BillTables &tablesOf(quint32 doid)
{
    // doid must be one of these numbers, since the result of find is used without a test. Entries
    // that stop early keep the member defaults, so 221 has materialInfoId, materialName and
    // stockCols true. 234 blanks both material names but keeps stockCols, which gives its lines
    // projDetId without stockName.
    static const QMap<quint32, BillTables> t = {
        {221, {"mtrlInstock", "instockId", "inStockDate", "mtrlInstockDetail", "instockDetailId", "price"}},
        {243, {"mtrlMove", "moveId", "moveDate", "mtrlMoveDetail", "moveDetailId", "preInPrice", "materialInfoId", "materialName", false}},
        {246, {"mtrlConsume", "consumeId", "consumeDate", "mtrlConsumeDetail", "consumeDetailId", "preInPrice"}},
        {249, {"mtrlReturnInstock", "returnInstockId", "mtrlReturnDate", "mtrlReturnInStockDetail", "returnInStockDetId", "preInPrice"}},
        {252, {"mtrlLoss", "lossId", "lossDate", "mtrlLossDetail", "lossDetailId", "preInPrice"}},
        {261, {"mtrlRefund", "refundId", "refundDate", "mtrlRefundDetail", "refundDetailId", "price"}},
        {230, {"orgMtrlDelivery", "orgMtrlDeliveryId", "deliveryDate", "orgMtrlDeliveryDet", "orgMtrlDeliveryDetId", "price", "orgMaterialInfoId",
               "orgMaterialName"}},
        {234, {"finishedDelivery", "finisDeliveryId", "finisDeliveryDate", "finishedDeliveryDet", "finisDeliveryDetId", "price", "", ""}},
        {191, {"WJFrwdPrcasList", "mtrlFrwdPrcasId", "makeDate", "WJFrwdPrcasListDet", "mtrlFrwdPrcasListDetId", "price", "materialInfoId",
               "materialName", false}},
        {214, {"mtrlPurchasePlan", "mtrlPurchaseId", "declareDate", "mtrlPurchasePlanDet", "mtrlPurchasePlanDetId", "price", "materialInfoId",
               "materialName", false}},
        {217, {"mtrlPurCont", "purContId", "signDate", "mtrlPurContDet", "mtrlPurContDetId", "price", "materialInfoId", "materialName", false}},
    };
    return *t.find(doid);
}

// The methods drive the hookers a test passes in and gather the outcome in one flag: 1 commits, 0
// rolls back. A hooker's refusal is a plain return of 0, so a test can expect it.
class BillPostTest : public CataloguePostTest
{
protected:
    // ---- the framework's calls ----
    static void bind(CKpDOHooker &h, Values *v)
    {
        // The hooker keeps the bare pointer, so v has to live through the hooker calls that
        // follow. Clearing the message keeps an earlier call's text from being taken for this
        // one's.
        h.m_bUseValMap = 1;
        h.m_pValMap = v;
        h.m_strMsg.clear();
    }
    static QString insertSql(const char *table, const Values &v)
    {
        QStringList cols, vals;
        // Column and value are appended in the same pass, so the pairs match whatever order the
        // hash yields. An empty value is skipped, leaving the column to the database's default.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.value().isEmpty())
                continue;
            cols << it.key();
            vals << u'\'' + QString(it.value()).replace(u'\'', QStringLiteral("''")) + u'\'';
        }
        // One arg call with three texts fills the markers in a single pass, so a value that
        // contains %1 is not taken for a marker.
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(L(table), cols.join(u','), vals.join(u','));
    }
    Values lineValues(quint32 doid, const QString &id, const Line &l)
    {
        const BillTables &t = tablesOf(doid);
        Values v{{L(t.key), id}, {L(t.price), l.price}, {QStringLiteral("quantity"), l.qty}, {QStringLiteral("amount"), l.amount}};
        // Tests the first character of the column name; for 234 it is the closing zero, so no
        // material is written.
        if (*t.mtrl)
            v.insert(L(t.mtrl), l.mtrl);
        if (t.stockCols) {
            if (*t.mtrl)
                v.insert(QStringLiteral("stockName"), l.stock);
            v.insert(QStringLiteral("projDetId"), l.projDet);
        }
        if (!l.sub.isEmpty())
            v.insert(QStringLiteral("subProjectId"), l.sub);
        if (*t.mtrl && !l.mtrl.isEmpty())
            v.insert(L(t.mtrlName), one(QStringLiteral("select materialName from materialInfo where materialInfoId='%1'").arg(l.mtrl)));
        return v;
    }
    // A new bill saved without a page: the head verified, the lines inserted (each followed by its
    // hooker's insert trigger; with rowBatch between the hooker's row batch calls, as the bill save
    // does), then the head. The lines' keys in *keys. 1 when committed.
    int saveNew(CKpDOHooker &head, CKpDOHooker &line, quint32 doid, Values headVals, const QList<Line> &lines,
                QStringList *keys = nullptr)
    {
        const BillTables &t = tablesOf(doid);
        const QString id = headVals.value(L(t.key));
        bind(head, &headVals);
        head.m_strRowID = id;
        head.m_bInAudit = 0;
        // Both checks come before BeginTrans, so a refusal needs no rollback; *keys is then left
        // untouched.
        if (!head.VerifyBeforeCreateSql() || !head.VerifyIns()) {
            msg = head.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        // Runs inside the transaction, so its changes are undone when the save is rolled back.
        if (!inTrans.isEmpty())
            run(inTrans);
        QStringList got;
        int ok = 1;
        if (rowBatch)
            line.BeginRowBatch();
        for (const Line &l : lines) {
            Values v = lineValues(doid, id, l);
            bind(line, &v);
            line.m_bInAudit = 0;
            line.m_strMainDORowID = id;
            if (!agent->Execute(insertSql(t.line, v), 1)) {
                ok = 0;
                break;
            }
            // The database gives the key, so it is read back as the highest one. That holds as
            // long as keys grow and nobody else inserts into the table meanwhile.
            line.m_strRowID = one(QStringLiteral("select max(%1) from %2").arg(L(t.lineKey), L(t.line)));
            got << line.m_strRowID;
            if (!line.TrgForIns()) {
                ok = 0;
                break;
            }
        }
        // EndRowBatch is called after a failed line too and is told the outcome; when it returns
        // false, the save is rolled back.
        if (rowBatch && !line.EndRowBatch(ok != 0))
            ok = 0;
        // The insert text is built here, after the line triggers, so values put into headVals up
        // to now are saved too.
        if (ok && (!agent->Execute(insertSql(t.head, headVals), 1) || !head.TrgForIns()))
            ok = 0;
        // The head's message wins. A line's message is that of the last line bound, since bind
        // clears it.
        msg = head.m_strMsg.isEmpty() ? line.m_strMsg : head.m_strMsg;
        if (ok)
            EXPECT_TRUE(agent->CommitTrans());
        else
            EXPECT_TRUE(agent->RollbackTrans());
        if (keys)
            *keys = got;
        return ok;
    }
    // A modify: removed lines, then every kept line through its update triggers (with the changes
    // given per key), then the head.
    int modify(CKpDOHooker &head, CKpDOHooker &line, quint32 doid, const QString &id, const Values &headChanges,
               const QStringList &kept, const QMap<QString, Values> &lineChanges = {}, const QStringList &removed = {})
    {
        const BillTables &t = tablesOf(doid);
        Values hv = headChanges;
        bind(head, &hv);
        head.m_strRowID = id;
        if (!head.VerifyUpd()) {
            msg = head.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        if (!removed.isEmpty()) {
            Values none;
            bind(line, &none);
            line.m_strMainDORowID = id;
            line.m_strRowID.clear();
            line.m_strDeledID = removed.join(u',');
            // Runs before the delete, while the rows can still be read; a 0 in ok stops the
            // delete.
            line.TrgInsteadDel(&ok);
            if (ok)
                ok = agent->Execute(QStringLiteral("delete from %1 where %2 in (%3)").arg(L(t.line), L(t.lineKey), removed.join(u',')), 1);
        }
        for (const QString &k : kept) {
            if (!ok)
                break;
            // A line without changes gets an empty map; its triggers still run, and the update is
            // skipped unless TrgInsteadUpd put something into v.
            Values v = lineChanges.value(k);
            bind(line, &v);
            line.m_strMainDORowID = id;
            line.m_strRowID = k;
            line.m_strDeledID.clear();
            line.TrgInsteadUpd(&ok);
            if (ok && !v.isEmpty())
                ok = agent->Execute(updateSql(t.line, t.lineKey, k, v), 1);
            if (ok)
                ok = line.TrgForUpd();
        }
        if (ok) {
            head.TrgInsteadUpd(&ok);
            if (ok && !hv.isEmpty())
                ok = agent->Execute(updateSql(t.head, t.key, id, hv), 1);
            if (ok)
                ok = head.TrgForUpd();
        }
        msg = head.m_strMsg;
        if (ok)
            EXPECT_TRUE(agent->CommitTrans());
        else
            EXPECT_TRUE(agent->RollbackTrans());
        return ok;
    }
    // An empty value becomes null here, where insertSql leaves the column out: quantity "5" and
    // amount "" give quantity='5' and amount=null.
    static QString updateSql(const char *table, const char *keyCol, const QString &key, const Values &v)
    {
        QStringList set;
        for (auto it = v.begin(); it != v.end(); ++it)
            set << QStringLiteral("%1=%2").arg(it.key(), it.value().isEmpty() ? QStringLiteral("null") : u'\'' + it.value() + u'\'');
        return QStringLiteral("update %1 set %2 where %3='%4'").arg(L(table), set.join(u','), L(keyCol), key);
    }
    // The whole bill deleted: the lines' hooker once with the bill's key, then the head.
    int remove(CKpDOHooker &head, CKpDOHooker &line, quint32 doid, const QString &id)
    {
        const BillTables &t = tablesOf(doid);
        Values none;
        bind(head, &none);
        head.m_strRowID = id;
        if (!head.VerifyDel())
            return 0;
        EXPECT_TRUE(agent->BeginTrans());
        bind(line, &none);
        // With both line ids empty, m_strMainDORowID is what names the rows: the whole bill, not
        // single lines.
        line.m_strRowID.clear();
        line.m_strDeledID.clear();
        line.m_strMainDORowID = id;
        int ok = 1;
        // The trigger runs before the deletes, so it still finds the lines and the head in place.
        line.TrgInsteadDel(&ok);
        if (ok)
            ok = agent->Execute(QStringLiteral("delete from %1 where %2='%3'").arg(L(t.line), L(t.key), id), 1);
        if (ok)
            head.TrgInsteadDel(&ok);
        if (ok)
            ok = agent->Execute(QStringLiteral("delete from %1 where %2='%3'").arg(L(t.head), L(t.key), id), 1);
        if (ok)
            EXPECT_TRUE(agent->CommitTrans());
        else
            EXPECT_TRUE(agent->RollbackTrans());
        return ok;
    }
    // The approval passing its last step, and a finished approval withdrawn.
    int finishApproval(CKpDOHooker &head, const QString &id)
    {
        Values none;
        bind(head, &none);
        head.m_strRowID = id;
        // Set just for the trigger and cleared before the commit, so the same hooker object can
        // serve a plain save next.
        head.m_bInAudit = 1;
        EXPECT_TRUE(agent->BeginTrans());
        const int ok = head.TrgForFinishAudit();
        head.m_bInAudit = 0;
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok;
    }
    int withdrawApproval(CKpDOHooker &head, CKpDOHooker &line, const QString &id)
    {
        Values none;
        bind(head, &none);
        bind(line, &none);
        head.m_strRowID = id;
        line.m_strMainDORowID = id;
        line.m_strRowID.clear();
        line.m_strDeledID.clear();
        head.m_bInAudit = line.m_bInAudit = 1;
        EXPECT_TRUE(agent->BeginTrans());
        // The lines come before the head; when the line hooker refuses, && skips the head's
        // trigger and the transaction is rolled back.
        const int ok = line.TrgCancelFinishAudit() && head.TrgCancelFinishAudit();
        head.m_bInAudit = line.m_bInAudit = 0;
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok;
    }

    // ---- the ledgers ----
    static QString n(const QString &v)
    {
        if (v.isEmpty())
            return QString();
        // Brings amounts to the form KpMoney prints, so a comparison does not hang on how the
        // database writes them. Empty text stays empty, which keeps null apart from zero, and text
        // that does not parse comes back unchanged.
        bool ok = false;
        const KpMoney m = KpMoney::fromDb(v, &ok);
        return ok ? m.toString() : v;
    }
    // Every ledger row of the bill, sorted: S stock, P payable, D daily project cost, U daily
    // sub-project cost, C construction-site cost (the line's place in `keys`, or "-").
    QStringList ledgers(const char *head, const QString &id, const QStringList &keys = {})
    {
        QStringList out;
        // numbers holds the positions of amounts in the select, counted from 0: in the S query 3
        // to 7 are inQtty to amount.
        auto rowsOf = [&](const QString &sql, const QString &tag, const QList<int> &numbers, int lineCol = -1) {
            for (const QString &r : rows(sql.arg(L(head), id))) {
                QStringList c = r.split(u'|');
                for (int i : numbers)
                    c[i] = n(c[i]);
                if (lineCol >= 0)
                    c[lineCol] = c[lineCol].isEmpty() ? QStringLiteral("-") : QString::number(keys.indexOf(c[lineCol]));
                out << tag + u'|' + c.join(u'|');
            }
        };
        rowsOf(QStringLiteral("select projectId,stockName,materialInfoId,inQtty,outQtty,addQtty,price,amount from v_mtrlBill where tblName='%1' and billId='%2'"),
               QStringLiteral("S"), {3, 4, 5, 6, 7});
        rowsOf(QStringLiteral("select projectId,busOrgId,totalAmount,settleAmt,balanceAmt from v_spoBill where tblName='%1' and billId='%2'"),
               QStringLiteral("P"), {2, 3, 4});
        const QString fee = processFee ? QStringLiteral(",mtrlProcess") : QString();
        // %3 is filled by replace because arg would fill the lowest marker, %1, first. An empty
        // fee removes the marker; otherwise the list gains one more amount position.
        rowsOf(QStringLiteral("select projectId,mtrlFee,actCost,SPOValue%3 from v_dayProjCost where tblName='%1' and billId='%2'").replace(QStringLiteral("%3"), fee),
               QStringLiteral("D"), processFee ? QList<int>{1, 2, 3, 4} : QList<int>{1, 2, 3});
        rowsOf(QStringLiteral("select projectId,subProjectId,mtrlFee,actCost%3 from v_daySubProjCost where tblName='%1' and billId='%2'").replace(QStringLiteral("%3"), fee),
               QStringLiteral("U"), processFee ? QList<int>{2, 3, 4} : QList<int>{2, 3});
        rowsOf(QStringLiteral("select billDetId,projectId,projDetId,mtrlFee,actCost%3 from v_consSiteCost where tblName='%1' and billId='%2'").replace(QStringLiteral("%3"), fee),
               QStringLiteral("C"), processFee ? QList<int>{3, 4, 5} : QList<int>{3, 4}, 0);
        // The queries name no order, so sorting makes the list repeatable; expected lists need the
        // same text order, with tags C, D, P, S, U.
        out.sort();
        return out;
    }
    // Every ledger row of every bill, for "nothing changed".
    QStringList allLedgers()
    {
        // Rows carry no table tag and are sorted together, so the result serves for comparing two
        // calls, before and after.
        QStringList out;
        for (const char *t : {"v_mtrlBill", "v_spoBill", "v_dayProjCost", "v_daySubProjCost", "v_consSiteCost"})
            out << rows(QStringLiteral("select * from %1").arg(L(t)));
        out.sort();
        return out;
    }

    // Set by saveNew and modify; remove and the two approval methods leave it alone.
    QString msg;
    QString inTrans;  // run right after the save's transaction began
    bool rowBatch = false;  // saveNew calls the line hooker's row batch around the lines
    bool processFee = false;  // the ledgers show the processing fee column
};

}  // namespace kpbt
