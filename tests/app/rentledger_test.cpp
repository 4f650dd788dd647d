// The rent ledger: posting and removing batch, return, settlement and stop bills through
// PostRentBill inside a transaction, with the ledger's invariants checked after every operation.
#include "app/KpMoney.h"
#include "app/PostingHelpers.h"
#include "app/material/DHRent.h"
#include "app/material/RentLedger.h"
#include "tests/app/PostFixture.h"

#include <QDate>
#include <QMap>
#include <functional>

namespace rentledger_test {

// Names of one family's bill tables as the tests fill them.
struct TestFamily
{
    // Goes first into PostRentBill, IsRentBillSettled and the rebuild calls and chooses the tables
    // there: 0 works on v_RISettle, 1 on v_ROSettle. It must agree with the names below, or a test
    // would fill one family and post the other.
    int flag;
    // Table and column names from which the helpers build their SQL. settleKey and stopKey are the
    // bill ids, and contractCol is the contract column shared by the bill heads.
    const char *ledger, *copy, *batchTbl, *returnTbl, *settleTbl, *settleKey, *contractCol, *stopTbl, *stopKey;
    // Key columns of the detail rows. Their values come back in the ledger's billDetId, with
    // "det-" in front for a compensation row.
    const char *batchDetKey, *returnDetKey, *solDetKey;
    // batchQtty and returnQtty are columns of the bill details and are swapped between the
    // families. The ledger itself is not swapped: a batch counts in outQtty and a return in inQtty
    // in both.
    const char *batchKey, *batchDate, *batchDet, *batchQtty, *returnKey, *returnDate, *returnDet, *returnQtty, *solDet;
};

// The values are matched to the fields by position alone, and nearly all are strings, so a
// misplaced one would compile and only show up as failing SQL.
const TestFamily kRentIn = {0, "v_RISettle", "v_RISettle_copy", "mtrlRentIn", "RIReturn", "RISettle", "RISettleId",
                            "riContractId", "RIStopBill", "RIStopBillId", "rentInDetId", "RIReturnDetId", "RIRSolatiumDetId",
                            "rentInId", "rentInDate", "mtrlRentInDet", "inQtty", "RIReturnId", "RIReturnDate", "RIReturnDet",
                            "outQtty", "RIRSolatiumDet"};
// Here the batch detail uses outQtty and the return detail inQtty, the reverse of the rent-in
// family.
const TestFamily kRentOut = {1, "v_ROSettle", "v_ROSettle_copy", "mtrlRO", "ROReturn", "ROSettle", "ROSettleId",
                             "roContractId", "ROStopBill", "ROStopBillId", "mtrlRODetId", "ROReturnDetId", "RORSolatiumDetId",
                             "ROId", "RODate", "mtrlRODet", "outQtty", "ROReturnId", "ROReturnDate", "ROReturnDet", "inQtty",
                             "RORSolatiumDet"};

// For the plain ASCII table and column names; the Chinese texts go through QStringLiteral instead.
QString L(const char *s) { return QString::fromLatin1(s); }

// Inserts bills with plain SQL, posts them through PostRentBill and reads the ledger back as short
// texts. Writing a bill and posting it are separate steps, so a test can insert the bill row and
// decide later when, or whether, it reaches the ledger.
class RentLedgerTest : public PostTest
{
protected:
    // The helpers read their names through this pointer, so a test for the other family must
    // switch it before its first bill.
    const TestFamily *f = &kRentIn;
    // The one contract the helpers write and read; ledger rows of another contract would not be
    // seen by them or by the invariant check.
    QString contract = QStringLiteral("HT1");
    int nextDet = 1;

    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clear();
    }
    // Also called between the cases of the history tests. Both families are emptied together, so
    // the rent-out test can expect the rent-in ledger to stay at zero rows.
    void clear()
    {
        for (const char *t : {"v_RISettle", "v_ROSettle", "v_RISettle_copy", "v_ROSettle_copy", "RIStopBill", "ROStopBill",
                              "RISettle", "ROSettle", "mtrlRO", "mtrlRODet", "ROReturn", "ROReturnDet", "RORSolatiumDet",
                              "mtrlRentIn", "mtrlRentInDet", "RIReturn", "RIReturnDet", "RIRSolatiumDet", "v_riDayPrice",
                              "v_mtrlBill", "v_dayProjCost", "v_spoBill", "materialInfo"})
            run(QStringLiteral("delete from %1").arg(L(t)));
    }

    // ---- bills ----
    // A bill head of the family's batch or return table, unless it is there already.
    void head(const char *tbl, const char *key, const char *dateCol, const QString &id, const QString &date)
    {
        // The check lets a test insert a fuller head first, with project and total amount, and
        // then add details through batch(), which finds the head and leaves it as it is.
        if (one(QStringLiteral("select count(*) from %1 where %2='%3'").arg(L(tbl), L(key), id)) == QStringLiteral("0"))
            run(QStringLiteral("insert into %1 (%2,%3,%4) values ('%5','%6',#%7#)").arg(L(tbl), L(key), L(f->contractCol), L(dateCol), id, contract, date));
    }
    // A detail row; returns its key.
    QString detail(const char *tbl, const char *billKey, const char *detKey, const QString &id, const QString &cols, const QString &values)
    {
        run(QStringLiteral("insert into %1 (%2,%3) values ('%4',%5)").arg(L(tbl), L(billKey), cols, id, values));
        // The highest key is taken as that of the row just inserted. This holds because keys grow
        // and nothing else inserts between the two statements.
        return one(QStringLiteral("select max(%1) from %2").arg(L(detKey), L(tbl)));
    }
    // A batch bill: "material:quantity" items, one detail row each; returns the detail ids.
    QStringList batch(const QString &id, const QString &date, const QStringList &items)
    {
        head(f->batchTbl, f->batchKey, f->batchDate, id, date);
        QStringList dets;
        // "钢管:10" becomes material id M-钢管, name 钢管, quantity 10. The quantity is written into the
        // statement without quotes, which lets the failure test pass a quoted text instead of a
        // number. The ids come back in the order of the items.
        for (const QString &it : items)
            dets << detail(f->batchDet, f->batchKey, f->batchDetKey, id, QStringLiteral("materialInfoId,materialName,spec,%1").arg(L(f->batchQtty)),
                           QStringLiteral("'M-%1','%1','规格',%2").arg(it.section(u':', 0, 0), it.section(u':', 1)));
        return dets;
    }
    // A return bill; "lost:" items are compensation rows of lost material.
    QStringList giveBack(const QString &id, const QString &date, const QStringList &items)
    {
        head(f->returnTbl, f->returnKey, f->returnDate, id, date);
        QStringList dets;
        for (const QString &it : items) {
            const bool lost = it.startsWith(QStringLiteral("lost:"));
            // For "lost:钢管:1.5" the five characters of the prefix are cut off, leaving 钢管 and 1.5.
            // The returned list can mix keys of two tables, so an index belongs to the return
            // details or the compensation rows according to its item.
            const QString m = (lost ? it.mid(5) : it).section(u':', 0, 0), q = (lost ? it.mid(5) : it).section(u':', 1);
            dets << (lost ? detail(f->solDet, f->returnKey, f->solDetKey, id, QStringLiteral("dmMtrlId,dmMtrlName,dmMtrlSpec,dmQtty,isLost"),
                                   QStringLiteral("'M-%1','%1','规格',%2,'是'").arg(m, q))
                          : detail(f->returnDet, f->returnKey, f->returnDetKey, id, QStringLiteral("materialInfoId,materialName,spec,%1").arg(L(f->returnQtty)),
                                   QStringLiteral("'M-%1','%1','规格',%2").arg(m, q)));
        }
        return dets;
    }
    void settlement(const QString &id, const QString &end)
    {
        // Stores the settlement bill only. The ledger rows, marks and snapshot come with
        // postSettle, which must be given the same end date.
        run(QStringLiteral("insert into %1 (%2,%3,endDate) values ('%4','%5',#%6#)").arg(L(f->settleTbl), L(f->settleKey), L(f->contractCol), id, contract, end));
    }
    void stopBill(const QString &id, const QString &begin, const QString &end)
    {
        // endDate is the last day of the stop, while the ledger's second set of rows belongs to
        // the day after it; postStop therefore takes that later day from its caller.
        run(QStringLiteral("insert into %1 (%2,%3,beginDate,endDate) values ('%4','%5',#%6#,#%7#)")
                .arg(L(f->stopTbl), L(f->stopKey), L(f->contractCol), id, contract, begin, end));
    }

    // ---- posting ----
    // PostRentBill inside a transaction, committed on success and rolled back on failure; then
    // the ledger's invariants.
    int post(const QString &tbl, const QString &id, const QString &date, const QString &mode = QStringLiteral("ins"),
             const QString &order = QString(), const QString &dets = QString(), const QString &detKey = QString())
    {
        // Chosen from the table that is posted. For a settlement the family decides as well, and
        // the rent-out test finds this text again in the ledger's billType.
        const QString caption = tbl == L(f->batchTbl) ? QStringLiteral("材料租入")
                              : tbl == L(f->returnTbl) ? QStringLiteral("材料还租")
                              : tbl == L(f->stopTbl) ? QStringLiteral("报停")
                                                     : (f->flag ? QStringLiteral("租出结算") : QStringLiteral("租入结算"));
        // EXPECT is used because the function returns a value, where the ASSERT macros do not
        // compile.
        EXPECT_TRUE(agent->BeginTrans());
        const int r = PostRentBill(f->flag, tbl, caption, id, dets, date, order, detKey, mode, hooker.get());
        if (r)
            EXPECT_TRUE(agent->CommitTrans());
        else
            EXPECT_TRUE(agent->RollbackTrans());
        // Runs after a rollback too: a refused posting must leave a ledger that still adds up.
        checkInvariants();
        return r;
    }
    int postBatch(const QString &id, const QString &date, const QString &mode = QStringLiteral("ins"))
    {
        // For mode "del" the callers pass an empty date, since the bill is found by its id.
        return post(L(f->batchTbl), id, date, mode);
    }
    int postReturn(const QString &id, const QString &date, const QString &mode = QStringLiteral("ins"))
    {
        return post(L(f->returnTbl), id, date, mode);
    }
    int postSettle(const QString &id, const QString &end, const QString &mode = QStringLiteral("ins"))
    {
        return post(L(f->settleTbl), id, end, mode);
    }
    // A stop bill's two sets of rows, as its hooker posts them.
    int postStop(const QString &id, const QString &begin, const QString &dayAfterEnd)
    {
        // Each set is posted in a transaction of its own, and the second is skipped if the first
        // fails. A stop from 05-10 to 05-14 is posted at 05-10 with order -1 and at 05-15 with
        // order -2.
        return post(L(f->stopTbl), id, begin, QStringLiteral("ins"), QStringLiteral("-1"))
            && post(L(f->stopTbl), id, dayAfterEnd, QStringLiteral("ins"), QStringLiteral("-2"));
    }

    // ---- reading ----
    // "date|order|kind|detail|out|in|onrent|surplus|corrpd bill:detail" per row of the material;
    // kinds B batch, R return, S settlement, T stop.
    QStringList ledger(const QString &mtrl)
    {
        QStringList out;
        for (const QString &r : rows(QStringLiteral("select thisDate,billOrder,tblName,billId,billDetId,outQtty,inQtty,onrentQtty,surplusQtty,"
                                                     "corrpdBillId,corrpdDetId from %1 where contractId='%2' and mtrlName='%3' order by thisDate,billOrder")
                                          .arg(L(f->ledger), contract, mtrl))) {
            QStringList c = r.split(u'|');
            const QString kind = c[2] == L(f->batchTbl) ? QStringLiteral("B") : c[2] == L(f->returnTbl) ? QStringLiteral("R")
                               : c[2] == L(f->settleTbl) ? QStringLiteral("S") : QStringLiteral("T");
            // The year is cut from the date, so 2024-03-01 reads as 03-01. An unmatched row ends
            // in a bare "|" because its last field, the matched bill and detail, is empty;
            // settlement and stop rows have an empty detail as well.
            out << QStringList{c[0].mid(5), c[1], kind + u' ' + c[3], c[4], c[5], c[6], c[7], c[8],
                               c[9].isEmpty() ? QString() : c[9] + u':' + c[10]}
                       .join(u'|');
        }
        return out;
    }
    QString cell(const QString &sql) { return one(sql); }

    // Order, balances, surplus and settlement marks of every material of the contract.
    void checkInvariants()
    {
        // Only names that occur in the ledger are looped over. The marker rows of a stop bill have
        // no material and so take part in no balance.
        const QStringList mats = rows(QStringLiteral("select distinct mtrlName from %1 where contractId='%2' and mtrlName is not null")
                                          .arg(L(f->ledger), contract));
        QMap<QString, QString> settleEnd;
        for (const QString &r : rows(QStringLiteral("select %1,endDate from %2").arg(L(f->settleKey), L(f->settleTbl))))
            settleEnd.insert(r.section(u'|', 0, 0), r.section(u'|', 1, 1));
        for (const QString &m : mats) {
            SCOPED_TRACE(qPrintable(QStringLiteral("material ") + m));
            KpMoney bal, surplus;
            bool first = true, unmatched = false;
            QString lastKey;
            for (const QString &r : rows(QStringLiteral("select thisDate,billOrder,tblName,outQtty,inQtty,onrentQtty,surplusQtty,corrpdBillId,forSettle "
                                                        "from %1 where contractId='%2' and mtrlName='%3' order by thisDate,billOrder")
                                             .arg(L(f->ledger), contract, m))) {
                const QStringList c = r.split(u'|');
                // The order is shifted by 100 and padded to five digits, so -1 becomes 00099 and 1
                // becomes 00101. Rows arrive sorted by date and order, so two rows at one position
                // would be neighbours and give equal keys.
                const QString key = c[0] + u'|' + QStringLiteral("%1").arg(c[1].toInt() + 100, 5, 10, QLatin1Char('0'));
                EXPECT_NE(key, lastKey) << "two rows at one position: " << qPrintable(r);
                lastKey = key;
                // A mark must name a stored settlement whose end date is not before the row. Dates
                // in year-month-day form can be compared as text.
                if (!c[8].isEmpty()) {
                    EXPECT_TRUE(settleEnd.contains(c[8])) << qPrintable(r);
                    EXPECT_LE(c[0], settleEnd.value(c[8])) << "marked after its settlement: " << qPrintable(r);
                }
                const bool isBatch = c[2] == L(f->batchTbl), isReturn = c[2] == L(f->returnTbl);
                // Settlement and stop rows repeat the balance in outQtty, for example 7|0|7, and
                // move nothing. Adding them up would count the same quantity twice.
                if (!isBatch && !isReturn)
                    continue;
                // Each movement must give the balance before it plus what was rented minus what
                // came back: 15.5 - 10 = 5.5. The first movement of a material starts from zero.
                // KpMoney compares decimal amounts whatever their spelling in the database.
                const KpMoney expect = (first ? KpMoney() : bal) + KpMoney::fromDb(c[3]) - KpMoney::fromDb(c[4]);
                EXPECT_EQ(KpMoney::fromDb(c[5]).toString(), expect.toString()) << "balance of " << qPrintable(r);
                bal = KpMoney::fromDb(c[5]);
                first = false;
                // The surplus is the part of a batch not yet given back. Only batch rows are
                // added, since settlement rows carry a surplus of the same quantity again.
                if (isBatch)
                    surplus += KpMoney::fromDb(c[6]);
                // A return without a matched bill went beyond the open batches. The balance then
                // includes a quantity that no batch's surplus reflects.
                if (isReturn && c[7].isEmpty())
                    unmatched = true;
            }
            // With every return matched, what is still open on the batches must be what is on
            // rent. An unmatched rest of 2 gives balance -2 against surplus 0, so the comparison
            // is left out then.
            if (!unmatched && !first) {
                EXPECT_EQ(surplus.toString(), bal.toString()) << "open batches against the balance";
            }
        }
    }
};

// ---- cases ----

TEST_P(RentLedgerTest, FirstInFirstOutMatchingSplitsAndUnmatchedReturns)
{
    const QString M = QStringLiteral("钢管");
    const QString b1 = batch(QStringLiteral("ZR1"), QStringLiteral("2024-03-01"), {M + QStringLiteral(":10")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-03-01")), 1);
    // the first batch: balance and surplus are its quantity, no next date
    EXPECT_EQ(ledger(M), QStringList({"03-01|1|B ZR1|" + b1 + "|10|0|10|10|"}));
    EXPECT_EQ(cell(QStringLiteral("select nextDate from v_RISettle")), QString());

    const QString b2 = batch(QStringLiteral("ZR2"), QStringLiteral("2024-03-03"), {M + QStringLiteral(":5.5")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-03-03")), 1);
    // a return over two batches: one row per closed batch, the rest on the second
    const QString r1 = giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-03-05"), {M + QStringLiteral(":12.25")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-03-05")), 1);
    // The 12.25 are taken oldest batch first: 10 close ZR1, and 2.25 come off ZR2's 5.5, leaving
    // 3.25. Both rows carry the same detail id, so one bill line can own several ledger rows told
    // apart by billOrder.
    EXPECT_EQ(ledger(M), QStringList({"03-01|1|B ZR1|" + b1 + "|10|0|10|0|",
                                      "03-03|1|B ZR2|" + b2 + "|5.5|0|15.5|3.25|",
                                      "03-05|1|R HZ1|" + r1 + "|0|10|5.5|0|ZR1:" + b1,
                                      "03-05|2|R HZ1|" + r1 + "|0|2.25|3.25|0|ZR2:" + b2}));
    // the part a partial match closed ends on its own day
    EXPECT_EQ(cell(QStringLiteral("select nextDate from v_RISettle where billId='HZ1' and billOrder=1")), QStringLiteral("2024-03-05"));
    // nextDate is the day of the material's next movement, so ZR2's period runs from 03-03 to
    // 03-05.
    EXPECT_EQ(cell(QStringLiteral("select nextDate from v_RISettle where billId='ZR2'")), QStringLiteral("2024-03-05"));

    // a return beyond all open batches: the rest stays unmatched, the balance negative
    const QString r2 = giveBack(QStringLiteral("HZ2"), QStringLiteral("2024-03-06"), {M + QStringLiteral(":5.25")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ2"), QStringLiteral("2024-03-06")), 1);
    // 5.25 against an open 3.25: the first row closes ZR2 and brings the balance to 0, the second
    // holds the remaining 2 with no matched bill and takes it to -2.
    EXPECT_EQ(ledger(M).mid(4), QStringList({"03-06|1|R HZ2|" + r2 + "|0|3.25|0|0|ZR2:" + b2,
                                             "03-06|2|R HZ2|" + r2 + "|0|2|-2|0|"}));

    // a smaller batch splits the unmatched return: the matched part, then the rest right after it
    const QString b3 = batch(QStringLiteral("ZR3"), QStringLiteral("2024-03-07"), {M + QStringLiteral(":0.5")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR3"), QStringLiteral("2024-03-07")), 1);
    // Of the unmatched 2, the batch covers 0.5. The old row shrinks to 0.5 and names ZR3, and a
    // new row with order 3 takes the other 1.5. The balances still run by date, so the batch
    // itself comes last at -2 + 0.5 = -1.5.
    EXPECT_EQ(ledger(M).mid(5), QStringList({"03-06|2|R HZ2|" + r2 + "|0|0.5|-0.5|0|ZR3:" + b3,
                                             "03-06|3|R HZ2|" + r2 + "|0|1.5|-2|0|",
                                             "03-07|1|B ZR3|" + b3 + "|0.5|0|-1.5|0|"}));
    // a larger batch closes the rest and keeps its surplus
    const QString b4 = batch(QStringLiteral("ZR4"), QStringLiteral("2024-03-08"), {M + QStringLiteral(":4")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR4"), QStringLiteral("2024-03-08")), 1);
    // 1.5 of the 4 close the open rest, which needs no new row this time, and 2.5 stay as surplus.
    // The balance agrees: -1.5 + 4 = 2.5.
    EXPECT_EQ(ledger(M).mid(6), QStringList({"03-06|3|R HZ2|" + r2 + "|0|1.5|-2|0|ZR4:" + b4,
                                             "03-07|1|B ZR3|" + b3 + "|0.5|0|-1.5|0|",
                                             "03-08|1|B ZR4|" + b4 + "|4|0|2.5|2.5|"}));
}

// The return falls on the very day of the stop's second set. The negative orders sort the stop
// rows before that day's movements, which count from 1.
TEST_P(RentLedgerTest, ExactMatchAndMovementsOfADayWithStopRows)
{
    const QString M = QStringLiteral("扣件");
    batch(QStringLiteral("ZR1"), QStringLiteral("2024-05-01"), {M + QStringLiteral(":8")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-05-01")), 1);
    stopBill(QStringLiteral("BT1"), QStringLiteral("2024-05-10"), QStringLiteral("2024-05-14"));
    ASSERT_EQ(postStop(QStringLiteral("BT1"), QStringLiteral("2024-05-10"), QStringLiteral("2024-05-15")), 1);
    // stop rows carry the balance; the markers hold no material
    EXPECT_EQ(ledger(M).mid(1), QStringList({"05-10|-1|T BT1||8|0|8|8|", "05-15|-2|T BT1||8|0|8|8|"}));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle where mtrlName is null and mtrlId is null and billId='BT1'")), QStringLiteral("2"));
    // the day's first movement after the stop rows is 1; an exact return closes the batch in one row
    const QString r = giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-05-15"), {M + QStringLiteral(":8")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-05-15")), 1);
    const QStringList l = ledger(M);
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[3].section(u'|', 0, 1), QStringLiteral("05-15|1"));
    // Fields count from 0, so from 5 on they are returned, on rent, surplus and the matched bill.
    // The detail id in field 3 of the batch row completes the expected match.
    EXPECT_EQ(l[3].section(u'|', 5), QStringLiteral("8|0|0|ZR1:") + l[0].section(u'|', 3, 3));
    EXPECT_EQ(l[0].section(u'|', 7, 7), QStringLiteral("0"));
}

// Matching is by date and not by the time of posting, so a bill entered late or removed can change
// which batch an older return closes.
TEST_P(RentLedgerTest, BackDatedBatchRematchesAndDeletingABatchRebuilds)
{
    const QString M = QStringLiteral("钢管");
    const QString b1 = batch(QStringLiteral("ZR1"), QStringLiteral("2024-03-10"), {M + QStringLiteral(":5")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-03-10")), 1);
    const QString r1 = giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-03-12"), {M + QStringLiteral(":3")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-03-12")), 1);
    // an earlier batch: the material is posted again in date order and the return closes it first
    const QString b0 = batch(QStringLiteral("ZR0"), QStringLiteral("2024-03-05"), {M + QStringLiteral(":4")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR0"), QStringLiteral("2024-03-05")), 1);
    // The 3 returned were first taken from ZR1. With ZR0 in place they come off the older batch, 4
    // - 3 = 1, ZR1 is whole again at 5, and the later balances rise by 4.
    EXPECT_EQ(ledger(M), QStringList({"03-05|1|B ZR0|" + b0 + "|4|0|4|1|",
                                      "03-10|1|B ZR1|" + b1 + "|5|0|9|5|",
                                      "03-12|1|R HZ1|" + r1 + "|0|3|6|0|ZR0:" + b0}));
    // a return over both on the same day as the first return, then deleting the earlier batch
    const QString r2 = giveBack(QStringLiteral("HZ2"), QStringLiteral("2024-03-12"), {M + QStringLiteral(":2")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ2"), QStringLiteral("2024-03-12")), 1);
    // Before this removal HZ2's 2 had 1 left on ZR0 and needed 1 from ZR1. Afterwards ZR1's 5
    // covers both returns, 3 and 2, so HZ2 must be back to a single row.
    ASSERT_EQ(postBatch(QStringLiteral("ZR0"), QString(), QStringLiteral("del")), 1);
    // The posting call is about the ledger; the test removes the bill's own detail row itself.
    run(QStringLiteral("delete from mtrlRentInDet where rentInId='ZR0'"));
    EXPECT_EQ(ledger(M), QStringList({"03-10|1|B ZR1|" + b1 + "|5|0|5|0|",
                                      "03-12|1|R HZ1|" + r1 + "|0|3|2|0|ZR1:" + b1,
                                      "03-12|2|R HZ2|" + r2 + "|0|2|0|0|ZR1:" + b1}));
    // deleting the batch that closed them leaves both returns unmatched, in their order
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QString(), QStringLiteral("del")), 1);
    EXPECT_EQ(ledger(M), QStringList({"03-12|1|R HZ1|" + r1 + "|0|3|-3|0|", "03-12|2|R HZ2|" + r2 + "|0|2|-5|0|"}));
    // removing a return bill rebuilds the rest
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QString(), QStringLiteral("del")), 1);
    // The remaining return moves up to order 1, and its balance is counted from zero again: -2
    // instead of -5.
    EXPECT_EQ(ledger(M), QStringList({"03-12|1|R HZ2|" + r2 + "|0|2|-2|0|"}));
}

// Follows one settlement from posting to removal with three materials: one still on rent at 7, one
// back at zero, and one first rented after the settlement's end date.
TEST_P(RentLedgerTest, SettlementsMarkSnapshotAndRebuildFromTheSnapshot)
{
    const QString A = QStringLiteral("钢管"), Z = QStringLiteral("扣件"), Late = QStringLiteral("顶托");
    batch(QStringLiteral("ZR1"), QStringLiteral("2024-01-05"), {A + QStringLiteral(":10"), Z + QStringLiteral(":4")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-01-05")), 1);
    giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-01-20"), {A + QStringLiteral(":3"), Z + QStringLiteral(":4")});
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-01-20")), 1);
    // a material rented after the settlement's end date
    batch(QStringLiteral("ZR2"), QStringLiteral("2024-02-10"), {Late + QStringLiteral(":6"), A + QStringLiteral(":1")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-02-10")), 1);

    settlement(QStringLiteral("JS1"), QStringLiteral("2024-01-31"));
    // Posted after ZR2 although it ends before it. The settlement therefore has to go between
    // existing rows, and the February batch of 钢管 must follow it at its place.
    ASSERT_EQ(postSettle(QStringLiteral("JS1"), QStringLiteral("2024-01-31")), 1);
    // the settlement row sits at its end date, before the later movements that were posted again
    const QStringList a = ledger(A);
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[2].section(u'|', 0, 2), QStringLiteral("01-31|1|S JS1"));
    EXPECT_EQ(a[2].section(u'|', 4, 7), QStringLiteral("7|0|7|7"));
    // The later batch still has order 1, since orders are counted per day.
    EXPECT_EQ(a[3].section(u'|', 0, 2), QStringLiteral("02-10|1|B ZR2"));
    // a zero balance gives a row with zero figures and no snapshot; a material only rented later gets none
    const QStringList z = ledger(Z);
    ASSERT_EQ(z.size(), 3);
    EXPECT_EQ(z[2].section(u'|', 2, 7), QStringLiteral("S JS1||0|0|0|0"));
    EXPECT_EQ(ledger(Late).size(), 1);
    // marks with copies, the settlement's own row unmarked
    EXPECT_EQ(rows(QStringLiteral("select billId,copyOnrentQtty,copySurplusQtty from v_RISettle where forSettle='JS1' and mtrlName='%1' order by thisDate").arg(A)),
              QStringList({"ZR1|10|7", "HZ1|7|0"}));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle where forSettle='JS1' and mtrlName='%1'").arg(Late)), QStringLiteral("0"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle_copy where forSettle='JS1' and mtrlName='%1'").arg(Z)), QStringLiteral("0"));
    // The snapshot holds the settled rows and the settlement's own row, whose copyForSettle is
    // empty because it closes the period and is not marked by itself.
    EXPECT_EQ(rows(QStringLiteral("select billId,copyForSettle,surplusQtty from v_RISettle_copy where forSettle='JS1' and mtrlName='%1' order by thisDate,billOrder").arg(A)),
              QStringList({"ZR1|JS1|7", "HZ1|JS1|0", "JS1||7"}));
    // A bill counts as settled once its ledger rows are marked. ZR2 is dated after the end date,
    // so it stays open.
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("ZR1"), hooker.get()), 1);
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("ZR2"), hooker.get()), 0);

    // a return after the settlement takes its quantity off the settlement row and the open batch
    const QString r2 = giveBack(QStringLiteral("HZ2"), QStringLiteral("2024-02-15"), {A + QStringLiteral(":2")})[0];
    // The 2 are matched to ZR1 as the oldest open batch. The settlement row repeats the open
    // quantity, so both must drop from 7 to 5.
    ASSERT_EQ(postReturn(QStringLiteral("HZ2"), QStringLiteral("2024-02-15")), 1);
    EXPECT_EQ(cell(QStringLiteral("select surplusQtty from v_RISettle where billId='JS1' and mtrlName='%1'").arg(A)), QStringLiteral("5"));
    EXPECT_EQ(cell(QStringLiteral("select surplusQtty from v_RISettle where billId='ZR1' and mtrlName='%1'").arg(A)), QStringLiteral("5"));
    // deleting a later bill rebuilds from the snapshot: the settled rows come back as they were settled
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QString(), QStringLiteral("del")), 1);
    run(QStringLiteral("delete from mtrlRentInDet where rentInId='ZR2'"));
    const QString b1 = a[0].section(u'|', 3, 3);
    // Fields 0 to 6 of the settled rows must be as before. Only the surplus is replaced by 5,
    // because HZ2 is matched again after the rebuild; the appended "|5|" also supplies the empty
    // match field.
    EXPECT_EQ(ledger(A), QStringList({a[0].section(u'|', 0, 6) + QStringLiteral("|5|"), a[1], a[2].section(u'|', 0, 6) + QStringLiteral("|5|"),
                                      "02-15|1|R HZ2|" + r2 + "|0|2|5|0|ZR1:" + b1}));
    EXPECT_EQ(rows(QStringLiteral("select billId from v_RISettle where forSettle='JS1' and mtrlName='%1' order by thisDate").arg(A)),
              QStringList({"ZR1", "HZ1"}));
    // 顶托 was rented by ZR2 alone, so nothing of it may be left.
    EXPECT_TRUE(ledger(Late).isEmpty());
    // a material settled at zero keeps its settlement row when a later bill of it goes
    batch(QStringLiteral("ZR3"), QStringLiteral("2024-02-20"), {Z + QStringLiteral(":2")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR3"), QStringLiteral("2024-02-20")), 1);
    giveBack(QStringLiteral("HZ3"), QStringLiteral("2024-02-25"), {Z + QStringLiteral(":1")});
    ASSERT_EQ(postReturn(QStringLiteral("HZ3"), QStringLiteral("2024-02-25")), 1);
    ASSERT_EQ(postBatch(QStringLiteral("ZR3"), QString(), QStringLiteral("del")), 1);
    // HZ3 was matched to ZR3 and loses its batch, so it stands unmatched at -1. Its detail id is
    // read from the ledger's fourth row, as giveBack's result was not kept. z[2] is the zero
    // settlement row, which must be unchanged.
    EXPECT_EQ(ledger(Z).mid(2), QStringList({z[2], "02-25|1|R HZ3|" + ledger(Z).value(3).section(u'|', 3, 3) + "|0|1|-1|0|"}));

    // removing the settlement removes its rows and snapshot and clears the marks
    ASSERT_EQ(postSettle(QStringLiteral("JS1"), QString(), QStringLiteral("del")), 1);
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle where forSettle='JS1' or billId='JS1' or copyOnrentQtty is not null")), QStringLiteral("0"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle_copy")), QStringLiteral("0"));
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("ZR1"), hooker.get()), 0);
}

// JS2 ends on 02-28 but is posted when a March batch already stands, so the rebuild has to start
// from JS1's state, place JS2 and put the batch behind it.
TEST_P(RentLedgerTest, SecondSettlementBeforeLaterMovementsRestartsFromTheFirstOnesSnapshot)
{
    const QString A = QStringLiteral("钢管");
    const QString b1 = batch(QStringLiteral("ZR1"), QStringLiteral("2024-01-05"), {A + QStringLiteral(":10")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-01-05")), 1);
    const QString r1 = giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-01-20"), {A + QStringLiteral(":3")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-01-20")), 1);
    settlement(QStringLiteral("JS1"), QStringLiteral("2024-01-31"));
    ASSERT_EQ(postSettle(QStringLiteral("JS1"), QStringLiteral("2024-01-31")), 1);
    const QString r2 = giveBack(QStringLiteral("HZ2"), QStringLiteral("2024-02-10"), {A + QStringLiteral(":2")})[0];
    ASSERT_EQ(postReturn(QStringLiteral("HZ2"), QStringLiteral("2024-02-10")), 1);
    const QString b2 = batch(QStringLiteral("ZR2"), QStringLiteral("2024-03-05"), {A + QStringLiteral(":4")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-03-05")), 1);
    settlement(QStringLiteral("JS2"), QStringLiteral("2024-02-28"));
    ASSERT_EQ(postSettle(QStringLiteral("JS2"), QStringLiteral("2024-02-28")), 1);
    // HZ2's 2 come off ZR1 and also off JS1's repeated surplus, 7 - 2 = 5. JS2 then shows 5 on
    // rent, and the March batch brings 5 + 4 = 9.
    const QStringList expect = {"01-05|1|B ZR1|" + b1 + "|10|0|10|5|", "01-20|1|R HZ1|" + r1 + "|0|3|7|0|ZR1:" + b1,
                                "01-31|1|S JS1||7|0|7|5|", "02-10|1|R HZ2|" + r2 + "|0|2|5|0|ZR1:" + b1,
                                "02-28|1|S JS2||5|0|5|5|", "03-05|1|B ZR2|" + b2 + "|4|0|9|4|"};
    EXPECT_EQ(ledger(A), expect);
    // Rows settled by JS1 keep that mark. JS2 takes the rows after them up to its end date, JS1's
    // own row included.
    EXPECT_EQ(rows(QStringLiteral("select billId,forSettle from v_RISettle order by thisDate,billOrder")),
              QStringList({"ZR1|JS1", "HZ1|JS1", "JS1|JS2", "HZ2|JS2", "JS2|", "ZR2|"}));
    // JS2's snapshot covers the ledger up to its end date and not just its own period: five rows,
    // with the earlier marks kept in copyForSettle. ZR2 lies after the end and is missing.
    EXPECT_EQ(rows(QStringLiteral("select billId,copyForSettle from v_RISettle_copy where forSettle='JS2' order by thisDate,billOrder")),
              QStringList({"ZR1|JS1", "HZ1|JS1", "JS1|JS2", "HZ2|JS2", "JS2|"}));
    // removing the later settlement leaves the first one's marks
    ASSERT_EQ(postSettle(QStringLiteral("JS2"), QString(), QStringLiteral("del")), 1);
    EXPECT_EQ(rows(QStringLiteral("select billId,forSettle from v_RISettle order by thisDate,billOrder")),
              QStringList({"ZR1|JS1", "HZ1|JS1", "JS1|", "HZ2|", "ZR2|"}));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle_copy where forSettle='JS1'")), QStringLiteral("3"));
}

// A stop concerns what is on rent at the time. One material is back at zero before it, one has a
// movement inside it, and one is entered afterwards with an earlier date.
TEST_P(RentLedgerTest, StopsSkipZeroBalancesAndCoverMaterialsRentedLater)
{
    const QString A = QStringLiteral("钢管"), Z = QStringLiteral("扣件"), New = QStringLiteral("顶托");
    batch(QStringLiteral("ZR1"), QStringLiteral("2024-04-01"), {A + QStringLiteral(":3"), Z + QStringLiteral(":2")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-04-01")), 1);
    giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-04-03"), {Z + QStringLiteral(":2")});
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-04-03")), 1);
    // a later return of A: the stop row goes in its place, the later rows keep their balances
    giveBack(QStringLiteral("HZ2"), QStringLiteral("2024-04-20"), {A + QStringLiteral(":1")});
    ASSERT_EQ(postReturn(QStringLiteral("HZ2"), QStringLiteral("2024-04-20")), 1);
    stopBill(QStringLiteral("BT1"), QStringLiteral("2024-04-10"), QStringLiteral("2024-04-24"));
    ASSERT_EQ(postStop(QStringLiteral("BT1"), QStringLiteral("2024-04-10"), QStringLiteral("2024-04-25")), 1);
    const QStringList a = ledger(A);
    ASSERT_EQ(a.size(), 4);
    // This row was put between existing rows and has an empty surplus, while the second one,
    // appended behind the last movement, carries 2. Code that reads surplusQtty of stop rows must
    // cope with both.
    EXPECT_EQ(a[1], QStringLiteral("04-10|-1|T BT1||3|0|3||"));
    EXPECT_EQ(a[3], QStringLiteral("04-25|-2|T BT1||2|0|2|2|"));
    EXPECT_EQ(ledger(Z).size(), 2) << "no stop rows at a zero balance";

    // a material rented later for a date before the stop gets both stop rows
    batch(QStringLiteral("ZR2"), QStringLiteral("2024-04-05"), {New + QStringLiteral(":7")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-04-05")), 1);
    const QStringList n = ledger(New);
    // One batch and the two stop rows: posting the batch has to look up existing stops of the
    // contract, since BT1 itself is not posted again.
    ASSERT_EQ(n.size(), 3);
    // The detail id and the surplus are left out of the comparison; date, order, bill and
    // quantities are what matter here.
    EXPECT_EQ(n[1].section(u'|', 0, 2) + u'|' + n[1].section(u'|', 4, 6), QStringLiteral("04-10|-1|T BT1|7|0|7"));
    EXPECT_EQ(n[2].section(u'|', 0, 2) + u'|' + n[2].section(u'|', 4, 6), QStringLiteral("04-25|-2|T BT1|7|0|7"));
    // removing the stop bill removes every row of it
    ASSERT_EQ(post(L(f->stopTbl), QStringLiteral("BT1"), QString(), QStringLiteral("del"), QStringLiteral("-1")), 1);
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle where billId='BT1'")), QStringLiteral("0"));
}

// Lost material ends its rent like returned material, but its rows come from the compensation
// table, whose keys are a separate sequence. The "det-" prefix keeps the two kinds of detail id
// apart.
TEST_P(RentLedgerTest, LostMaterialClosesBatchesUnderDetIds)
{
    const QString A = QStringLiteral("钢管");
    const QString b = batch(QStringLiteral("ZR1"), QStringLiteral("2024-06-01"), {A + QStringLiteral(":10")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-06-01")), 1);
    const QStringList d = giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-06-09"), {A + QStringLiteral(":6"), QStringLiteral("lost:") + A + QStringLiteral(":1.5")});
    // A compensation row with isLost '否', damaged but not lost, must not reach the ledger. Its 50
    // would be easy to see in the balances.
    run(QStringLiteral("insert into RIRSolatiumDet (RIReturnId,dmMtrlId,dmMtrlName,dmQtty,isLost) values ('HZ1','M-x','%1',50,'否')").arg(A));
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-06-09")), 1);
    EXPECT_EQ(ledger(A).mid(1), QStringList({"06-09|1|R HZ1|" + d[0] + "|0|6|4|0|ZR1:" + b,
                                             "06-09|2|R HZ1|det-" + d[1] + "|0|1.5|2.5|0|ZR1:" + b}));
    // removing only the compensation row (its detail hooker's call)
    ASSERT_EQ(post(L(f->returnTbl), QStringLiteral("HZ1"), QString(), QStringLiteral("del"), QString(), d[1], L(f->solDetKey)), 1);
    EXPECT_EQ(ledger(A).mid(1), QStringList({"06-09|1|R HZ1|" + d[0] + "|0|6|4|0|ZR1:" + b}));
    EXPECT_EQ(ledger(A)[0].section(u'|', 7, 7), QStringLiteral("4"));
}

// Runs batch, return, loss and settlement through the second set of names: 5 - 2 - 1 = 2 left at
// the settlement.
TEST_P(RentLedgerTest, RentOutFamilyUsesItsOwnTables)
{
    // Must come before the first bill, because the helpers take their tables from it when they are
    // called.
    f = &kRentOut;
    const QString A = QStringLiteral("钢管");
    const QString b = batch(QStringLiteral("ZC1"), QStringLiteral("2024-07-01"), {A + QStringLiteral(":5")})[0];
    ASSERT_EQ(postBatch(QStringLiteral("ZC1"), QStringLiteral("2024-07-01")), 1);
    const QStringList r = giveBack(QStringLiteral("ZCH1"), QStringLiteral("2024-07-03"), {A + QStringLiteral(":2"), QStringLiteral("lost:") + A + QStringLiteral(":1")});
    ASSERT_EQ(postReturn(QStringLiteral("ZCH1"), QStringLiteral("2024-07-03")), 1);
    settlement(QStringLiteral("ZCJS1"), QStringLiteral("2024-07-31"));
    ASSERT_EQ(postSettle(QStringLiteral("ZCJS1"), QStringLiteral("2024-07-31")), 1);
    EXPECT_EQ(ledger(A), QStringList({"07-01|1|B ZC1|" + b + "|5|0|5|2|", "07-03|1|R ZCH1|" + r[0] + "|0|2|3|0|ZC1:" + b,
                                      "07-03|2|R ZCH1|det-" + r[1] + "|0|1|2|0|ZC1:" + b, "07-31|1|S ZCJS1||2|0|2|2|"}));
    EXPECT_EQ(cell(QStringLiteral("select billType from v_ROSettle where billId='ZCJS1'")), QStringLiteral("租出结算"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle")), QStringLiteral("0"));
    // The same id is settled in one family and unknown in the other, so the flag and not the id
    // decides which ledger is asked.
    EXPECT_EQ(IsRentBillSettled(1, QStringLiteral("ZC1"), hooker.get()), 1);
    EXPECT_EQ(IsRentBillSettled(0, QStringLiteral("ZC1"), hooker.get()), 0);
}

// Two ways to fail: a statement breaking in the middle of a posting, which the rollback has to
// undo, and input refused before the first write.
TEST_P(RentLedgerTest, FailuresLeaveTheLedgerAsItWas)
{
    const QString A = QStringLiteral("钢管");
    batch(QStringLiteral("ZR1"), QStringLiteral("2024-08-01"), {A + QStringLiteral(":5")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-08-01")), 1);
    giveBack(QStringLiteral("HZ1"), QStringLiteral("2024-08-02"), {A + QStringLiteral(":1")});
    ASSERT_EQ(postReturn(QStringLiteral("HZ1"), QStringLiteral("2024-08-02")), 1);
    // Whole rows with their keys, so a row deleted and written again with equal figures would be
    // noticed as well.
    const QStringList before = rows(QStringLiteral("select * from v_RISettle order by tblId"));

    // the snapshot statement fails after the marks and the settlement row were written
    settlement(QStringLiteral("JS1"), QStringLiteral("2024-08-31"));
    ASSERT_TRUE(agent->BeginTrans());
    // Dropped inside the transaction, so the rollback brings the table back in both engines; the
    // count after it relies on that.
    run(QStringLiteral("DROP TABLE v_RISettle_copy"));
    {
        kp::test::MessageBoxScript boxes;
        // The failing statement may raise message boxes, and their number is not part of the
        // check, so each is answered with OK.
        boxes.answerRest(IDOK);
        // Called directly and not through post(), because the dropped table and the posting must
        // share one transaction that the test rolls back itself.
        EXPECT_EQ(PostRentBill(0, QStringLiteral("RISettle"), QStringLiteral("租入结算"), QStringLiteral("JS1"), QString(),
                               QStringLiteral("2024-08-31"), QString(), QString(), QStringLiteral("ins"), hooker.get()),
                  0);
    }
    ASSERT_TRUE(agent->RollbackTrans());
    EXPECT_EQ(rows(QStringLiteral("select * from v_RISettle order by tblId")), before);
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle_copy")), QStringLiteral("0"));

    // a quantity that does not read as a number fails the bill before anything is written
    if (!pg()) {
        batch(QStringLiteral("ZR2"), QStringLiteral("2024-08-03"), {A + QStringLiteral(":'两根'")});
        EXPECT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-08-03")), 0);
        EXPECT_EQ(rows(QStringLiteral("select * from v_RISettle order by tblId")), before);
        // Takes the first file of the log folder and expects the refused bill's id in it. An empty
        // folder gives no path, and the open below fails.
        QFile logFile(QDir(app.path() + QStringLiteral("/log")).entryInfoList(QDir::Files).value(0).absoluteFilePath());
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(logFile.readAll().contains("ZR2"));
    }
}

// Histories of batches ("B"), returns ("R"), settlements ("S"), stops ("T") and removals ("-id"):
// after every step the ledger is what posting its materials again from the latest settlement gives,
// and every removal leaves what removing the bill's rows and posting its materials again leaves.
struct LedgerHistory
{
    // Goes into the failure trace, so a failing case can be told from the others.
    const char *name;
    // "B ZR1 03-01 A:10 Z:4" is the kind, the id, the day in 2024 and the items. A settlement has
    // its end date there, and a stop has its first day and the day after its last.
    QList<const char *> steps;
};

// Ids matter in these texts: a removal takes "HZ" as a return and anything else as a batch. In the
// last case the return of 12.5 closes ZR1's 1 and 2, nine of the eleven lines of 1 and half of the
// tenth, twelve ledger rows for one bill line.
const LedgerHistory kHistories[] = {
    {"a last batch removed", {"B ZR1 03-01 A:10 Z:4", "R HZ1 03-05 A:3", "B ZR2 03-08 A:5 Z:2", "-ZR2", "-HZ1"}},
    {"a last return over two batches, two lines of one material",
     {"B ZR1 03-01 A:10", "B ZR2 03-03 A:5.5", "R HZ1 03-05 A:12.25 A:1", "-HZ1", "R HZ2 03-06 A:15.5", "-HZ2"}},
    {"a return beyond the batches, then the batch that closes it",
     {"B ZR1 03-01 A:4", "R HZ1 03-02 A:6", "B ZR2 03-04 A:1", "-ZR2", "B ZR3 03-04 A:5", "-ZR3", "-HZ1"}},
    {"returns before any batch", {"R HZ1 03-01 A:3", "R HZ2 03-01 A:1", "B ZR1 03-02 A:2", "-ZR1", "-HZ2"}},
    {"returns after a settlement",
     {"B ZR1 01-05 A:10 Z:4", "R HZ1 01-20 A:3 Z:4", "S JS1 01-31", "R HZ2 02-10 A:2", "-HZ2", "R HZ3 02-12 A:7",
      "-HZ3", "B ZR2 02-15 Z:3 A:1", "R HZ4 02-16 Z:1", "-HZ4", "-ZR2"}},
    {"back-dated bills", {"B ZR1 03-10 A:5", "R HZ1 03-12 A:3", "B ZR0 03-05 A:4", "R HZ2 03-12 A:2", "-ZR0", "-HZ2", "-ZR1"}},
    {"stops", {"B ZR1 04-01 A:3 Z:2", "R HZ1 04-03 Z:2", "R HZ2 04-20 A:1", "T BT1 04-10 04-25", "B ZR2 04-26 A:2", "-ZR2",
               "B ZR3 04-05 N:7", "B ZR4 04-28 N:1", "-ZR4", "-ZR3"}},
    {"bills of one day", {"B ZR1 05-01 A:8", "R HZ1 05-03 A:3", "R HZ2 05-03 A:2", "-HZ2", "-HZ1", "B ZR2 05-03 A:1", "-ZR1"}},
    {"bills of many lines after a settlement, a return over more than ten batches",
     {"B ZR1 06-01 A:1 A:2 Z:3", "S JS1 06-02", "B ZR2 06-03 A:1 A:1 A:1 A:1 A:1 A:1 A:1 A:1 A:1 A:1 A:1 Z:2 N:4",
      "R HZ1 06-04 A:12.5 Z:1", "B ZR3 06-04 A:3 N:1 A:1", "-ZR3", "R HZ2 06-05 N:5 Z:6", "B ZR4 06-06 Z:1 N:2", "-ZR4", "-HZ2",
      "-HZ1", "-ZR2"}},
};

// Adds whole-ledger comparison to the base fixture. A posting or removal may take a shorter way
// than a full rebuild, and these tests require both ways to end in the same rows.
class RentLedgerHistoryTest : public RentLedgerTest
{
protected:
    // Every row of the contract but its key, in ledger order.
    std::string all()
    {
        // The row key is left out because rows written anew get new ones. The last three sort
        // columns settle ties, so equal ledgers also give equal texts.
        return rowsText(QStringLiteral("select tblName,thisDate,billOrder,forSettle,billType,billId,billDetId,mtrlId,mtrlName,spec,nextDate,"
                                   "outQtty,inQtty,onrentQtty,surplusQtty,corrpdDate,corrpdBillId,corrpdDetId,copyOnrentQtty,"
                                   "copySurplusQtty from %1 where contractId='%2' order by mtrlName,thisDate,billOrder,tblName,billId,billDetId")
                        .arg(L(f->ledger), contract));
    }
    // One row per line in a std::string, which lets a failed comparison be shown line by line.
    std::string rowsText(const QString &sql) { return rows(sql).join(u'\n').toStdString(); }
    // The ledger after `change` (in a transaction rolled back afterwards) and posting every named
    // material again from its latest settlement on or before date.
    std::string reposted(const QString &date, const QStringList &materials, const std::function<bool()> &change = {})
    {
        // The expected state is made in the test's own database and rolled back, so the real step
        // afterwards starts from the untouched ledger.
        EXPECT_TRUE(agent->BeginTrans());
        // `change` may be left out; then the present rows are simply posted again.
        EXPECT_TRUE(!change || change());
        EXPECT_EQ(RepostRentMaterials(f->flag, contract, materials, date, hooker.get()), 1);
        const std::string out = all();
        EXPECT_TRUE(agent->RollbackTrans());
        return out;
    }
    QStringList materials(const QString &where = QStringLiteral("1=1"))
    {
        return rows(QStringLiteral("select distinct mtrlName from %1 where contractId='%2' and mtrlName is not null and %3")
                        .arg(L(f->ledger), contract, where));
    }
};

// After a posting the ledger is compared with its own rebuild; for a removal the rebuilt state is
// worked out first and the real removal must match it.
TEST_P(RentLedgerHistoryTest, RemovalsAndPostingsAgreeWithPostingAgain)
{
    for (const LedgerHistory &hcase : kHistories) {
        SCOPED_TRACE(hcase.name);
        clear();
        QMap<QString, QString> dates;
        bool stops = false;  // stop rows written inside the ledger are appended anew by a rebuild
        for (const char *stepText : hcase.steps) {
            const QString step = QString::fromUtf8(stepText);
            SCOPED_TRACE(qPrintable(step));
            QStringList w = step.split(u' ');
            const QString op = w.takeFirst();
            if (op.startsWith(u'-')) {
                const QString id = op.mid(1), tbl = L(id.startsWith(QStringLiteral("HZ")) ? f->returnTbl : f->batchTbl);
                // Read before anything is removed, as afterwards the bill's rows no longer tell
                // which materials it touched.
                const QStringList mats = materials(QStringLiteral("billId='%1'").arg(id));
                // The slow way: delete the bill's rows, then post its materials again from the
                // bill's date. The result is only a text, since reposted() rolls back.
                const std::string expect = reposted(dates.value(id), mats, [&] {
                    return RemoveBillRows(f->flag, tbl, id, QString(), hooker.get()) == 1;
                });
                ASSERT_EQ(post(tbl, id, QString(), QStringLiteral("del")), 1);
                EXPECT_EQ(all(), expect);
                const bool batchBill = tbl == L(f->batchTbl);
                // Runs after the comparison. The detail rows of the removed bill go as well, so it
                // leaves nothing behind for the steps that follow.
                run(QStringLiteral("delete from %1 where %2='%3'").arg(L(batchBill ? f->batchDet : f->returnDet), L(batchBill ? f->batchKey : f->returnKey), id));
                continue;
            }
            const QString id = w.takeFirst(), date = QStringLiteral("2024-") + w.takeFirst();
            dates.insert(id, date);
            if (op == u"B") {
                batch(id, date, w);
                ASSERT_EQ(postBatch(id, date), 1);
            } else if (op == u"R") {
                giveBack(id, date, w);
                ASSERT_EQ(postReturn(id, date), 1);
            } else if (op == u"S") {
                settlement(id, date);
                ASSERT_EQ(postSettle(id, date), 1);
            } else {
                // The step gives the day after the stop, 04-25. The stored bill ends one day
                // earlier, 04-24, while the second set of ledger rows is posted at 04-25 itself.
                QDate after = QDate::fromString(QStringLiteral("2024-") + w.first(), Qt::ISODate);
                stopBill(id, date, after.addDays(-1).toString(Qt::ISODate));
                ASSERT_EQ(postStop(id, date, after.toString(Qt::ISODate)), 1);
                stops = true;
            }
            if (!stops)
                EXPECT_EQ(all(), reposted(QStringLiteral("2030-01-01"), materials()));
        }
        // Two empty ledgers would be equal too, so this makes sure the history has left rows to
        // compare.
        EXPECT_FALSE(all().empty());
    }
}

// Bills posted one after another in one transaction ("[" a savepoint, "]" released, "^" rolled
// back to; "?" a read of the ledger between them): the ledger as each read and the commit find it is
// the one posting the kept bills one transaction each gives.
const LedgerHistory kOneTransaction[] = {
    {"batches and returns of several materials", {"B ZR1 03-01 A:10 Z:4", "B ZR2 03-02 A:2", "?", "R HZ1 03-03 A:11 Z:1", "B ZR3 03-03 N:1",
                                                  "R HZ2 03-04 N:1", "?"}},
    {"returns one after another on the same batches", {"B ZR1 03-01 A:10", "B ZR2 03-02 A:5", "R HZ1 03-03 A:4", "R HZ2 03-03 A:4",
                                                       "R HZ3 03-04 A:4", "R HZ4 03-05 A:4", "?"}},
    {"a removal between postings", {"B ZR1 03-01 A:10", "B ZR2 03-02 A:5 Z:1", "-ZR2", "?", "R HZ1 03-05 A:3", "B ZR3 03-06 A:1"}},
    {"a savepoint rolled back and one kept",
     {"B ZR1 03-01 A:10", "[", "B ZR2 03-02 A:5", "R HZ1 03-03 A:12", "^", "B ZR3 03-04 A:1", "[", "R HZ2 03-05 A:4", "]", "?",
      "B ZR4 03-06 Z:2"}},
    {"a back-dated batch after held dates", {"B ZR1 03-05 A:10", "R HZ1 03-07 A:4", "B ZR0 03-01 A:3", "?", "R HZ2 03-08 A:6"}},
    {"a settlement after held dates", {"B ZR1 01-05 A:10", "R HZ1 01-20 A:3", "S JS1 01-31", "R HZ2 02-10 A:2", "?"}},
};

// Runs the same bills twice, together and one by one, and compares the end state as well as each
// read in between. It covers values that a posting could put off until the transaction ends.
TEST_P(RentLedgerHistoryTest, BillsOfOneTransactionAgreeWithOneTransactionEach)
{
    // nextDate and surplusQtty are columns that a later bill changes on earlier rows, so they are
    // where a read inside the transaction would find something outdated.
    auto read = [&] {
        return rowsText(QStringLiteral("select mtrlName,thisDate,billOrder,nextDate,surplusQtty from %1 where contractId='%2' "
                                       "order by mtrlName,thisDate,billOrder").arg(L(f->ledger), contract));
    };
    for (const LedgerHistory &hcase : kOneTransaction) {
        SCOPED_TRACE(hcase.name);
        clear();
        // the bills first, outside the transaction
        QList<QStringList> steps;
        for (const char *stepText : hcase.steps) {
            QStringList w = QString::fromUtf8(stepText).split(u' ');
            steps << w;
            // Savepoint signs, reads and removals are single words and bring no bill to insert.
            // They were already added to `steps`, so their place in the sequence is kept.
            if (w.size() < 3)
                continue;
            const QString op = w.takeFirst(), id = w.takeFirst(), date = QStringLiteral("2024-") + w.takeFirst();
            if (op == u"B")
                batch(id, date, w);
            else if (op == u"R")
                giveBack(id, date, w);
            else if (op == u"S")
                settlement(id, date);
        }
        // Unlike post(), this opens no transaction and checks no invariants, because the caller
        // decides how many bills share one transaction.
        auto apply = [&](const QStringList &w) {
            const QString op = w.first();
            if (op.startsWith(u'-')) {
                const QString id = op.mid(1);
                return PostRentBill(f->flag, L(id.startsWith(QStringLiteral("HZ")) ? f->returnTbl : f->batchTbl), QStringLiteral("材料"), id,
                                    QString(), QString(), QString(), QString(), QStringLiteral("del"), hooker.get());
            }
            const QString tbl = L(op == u"B" ? f->batchTbl : op == u"R" ? f->returnTbl : f->settleTbl);
            const QString caption = op == u"S" ? QStringLiteral("租入结算") : QStringLiteral("材料");
            return PostRentBill(f->flag, tbl, caption, w[1], QString(), QStringLiteral("2024-") + w[2], QString(), QString(),
                                QStringLiteral("ins"), hooker.get());
        };
        // all of them in one transaction
        QStringList seen;
        ASSERT_TRUE(agent->BeginTrans());
        int level = 0;
        for (const QStringList &w : steps) {
            SCOPED_TRACE(qPrintable(w.join(u' ')));
            if (w.first() == u"[") {
                // Names count up with the depth, and closing uses the current number before
                // lowering it. So "]" and "^" always concern the innermost open savepoint.
                ASSERT_TRUE(agent->BeginNameTrans(QStringLiteral("s%1").arg(++level)));
            } else if (w.first() == u"]") {
                ASSERT_TRUE(agent->CommitNameTrans(QStringLiteral("s%1").arg(level--)));
            } else if (w.first() == u"^") {
                ASSERT_TRUE(agent->RollbackNameTrans(QStringLiteral("s%1").arg(level--)));
            } else if (w.first() == u"?") {
                // Read while the transaction is still open. Whatever earlier postings have left to
                // write must be visible to this query.
                seen << QString::fromStdString(read());
            } else {
                ASSERT_EQ(apply(w), 1);
            }
        }
        ASSERT_TRUE(agent->CommitTrans());
        checkInvariants();
        const std::string together = all();

        // the kept bills one transaction each
        for (const char *t : {"v_RISettle", "v_ROSettle", "v_RISettle_copy", "v_ROSettle_copy"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // the steps inside a savepoint that was rolled back are not kept
        QList<bool> kept(steps.size(), true);
        // A stack of step indexes, one list per open savepoint, with the transaction itself at the
        // bottom.
        QList<QList<qsizetype>> open{{}};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString op = steps[i].first();
            if (op == u"[") {
                open.append(QList<qsizetype>());
            } else if (op == u"]") {
                // A released savepoint hands its steps to the level around it, so an outer
                // rollback would still drop them.
                const QList<qsizetype> inner = open.takeLast();
                open.last() << inner;
            } else if (op == u"^") {
                // In the savepoint case this drops ZR2 and HZ1, steps 2 and 3, while HZ2 in the
                // released savepoint is kept.
                for (qsizetype j : open.takeLast())
                    kept[j] = false;
            } else {
                open.last() << i;
            }
        }
        QStringList expect;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QStringList &w = steps[i];
            // A read is taken before the filter below, so `expect` gets one entry for each "?"
            // just as `seen` did.
            if (w.first() == u"?")
                expect << QString::fromStdString(read());
            if (w.first() == u"?" || w.first() == u"[" || w.first() == u"]" || w.first() == u"^" || !kept[i])
                continue;
            ASSERT_TRUE(agent->BeginTrans());
            ASSERT_EQ(apply(w), 1);
            ASSERT_TRUE(agent->CommitTrans());
        }
        EXPECT_EQ(seen, expect);
        EXPECT_EQ(together, all());
    }

    // a transaction rolled back forgets its held dates with its rows
    clear();
    batch(QStringLiteral("ZR1"), QStringLiteral("2024-03-01"), {QStringLiteral("A:5")});
    batch(QStringLiteral("ZR2"), QStringLiteral("2024-03-02"), {QStringLiteral("A:5")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR1"), QStringLiteral("2024-03-01")), 1);
    const std::string before = all();
    ASSERT_TRUE(agent->BeginTrans());
    // This posting would give ZR1's row the next date 03-02, which the rollback has to take back
    // together with ZR2's row.
    ASSERT_EQ(PostRentBill(f->flag, L(f->batchTbl), QStringLiteral("材料租入"), QStringLiteral("ZR2"), QString(), QStringLiteral("2024-03-02"),
                           QString(), QString(), QStringLiteral("ins"), hooker.get()),
              1);
    ASSERT_TRUE(agent->RollbackTrans());
    EXPECT_EQ(all(), before);
    // Posts the same bill again. If a date remembered from the rolled-back transaction were taken
    // as already written, ZR1 would be left without its nextDate.
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-03-02")), 1);
    EXPECT_EQ(one(QStringLiteral("select nextDate from %1 where billId='ZR1'").arg(L(f->ledger))).left(10), QStringLiteral("2024-03-02"));
}

// With the sync journal kept (a head office or branch), the ledger's statements go as texts with
// their values written in, which the journal stores: the ledger is the one the same bills give
// without the journal, and the journal holds every statement that changed it.
TEST_P(RentLedgerHistoryTest, JournalKeepsTheLedgerStatementsAsTexts)
{
    // Mixes split matches with removals: 9.5 on 03-05 take the last 7 of ZR1 and 2.5 of ZR2, and
    // the final "-HZ2" has to undo that.
    const QList<const char *> steps = {"B ZR1 03-01 A:10 Z:4", "R HZ1 03-03 A:3", "B ZR2 03-04 A:5 Z:1", "R HZ2 03-05 A:9.5",
                                       "B ZR3 03-06 A:2", "-ZR3", "-HZ2"};
    auto history = [&] {
        clear();
        for (const char *stepText : steps) {
            QStringList w = QString::fromUtf8(stepText).split(u' ');
            const QString op = w.takeFirst();
            SCOPED_TRACE(stepText);
            if (op.startsWith(u'-')) {
                const QString id = op.mid(1);
                // Inside the lambda a failed assertion ends only this run of the history; the test
                // itself goes on to the comparisons.
                ASSERT_EQ(post(L(id.startsWith(QStringLiteral("HZ")) ? f->returnTbl : f->batchTbl), id, QString(), QStringLiteral("del")), 1);
                continue;
            }
            const QString id = w.takeFirst(), date = QStringLiteral("2024-") + w.takeFirst();
            if (op == u"B") {
                batch(id, date, w);
                ASSERT_EQ(postBatch(id, date), 1);
            } else {
                giveBack(id, date, w);
                ASSERT_EQ(postReturn(id, date), 1);
            }
        }
    };
    // every column but the keys of the rows and of the detail rows, which the second history numbers anew
    auto ledgerRows = [&] {
        return rowsText(QStringLiteral("select tblName,thisDate,billOrder,billId,mtrlName,nextDate,outQtty,inQtty,onrentQtty,surplusQtty,"
                                       "corrpdDate,corrpdBillId from %1 where contractId='%2' order by mtrlName,thisDate,billOrder,tblName,billId")
                           .arg(L(f->ledger), contract));
    };
    history();
    const std::string plain = ledgerRows();
    run(QStringLiteral("delete from _tq_waitSyn"));
    // The journal is on for the second run only and off again before the rows are read, so `plain`
    // and the new rows differ in nothing but the way the statements were sent.
    agent->SetSynData(1);
    history();
    agent->SetSynData(0);
    EXPECT_EQ(ledgerRows(), plain);
    // "%%1%" becomes '%v_RISettle%' once the name is filled in. The pattern also matches
    // statements on v_RISettle_copy.
    const QStringList journal = rows(QStringLiteral("select opStmt from _tq_waitSyn where opStmt like '%%1%' order by waitSynId").arg(L(f->ledger)));
    EXPECT_GE(journal.size(), 5);
    for (const QString &stmt : journal)
        EXPECT_FALSE(stmt.contains(u'?')) << qPrintable(stmt);
    // The removed return's id must appear as a written-out value, not just the statements around
    // it.
    EXPECT_TRUE(journal.filter(QStringLiteral("'HZ2'")).size() >= 1);
    // clear() does not empty this table, so the test does it itself.
    run(QStringLiteral("delete from _tq_waitSyn"));
}

KP_POST_ENGINES(RentLedgerHistoryTest);

// Goes through the bill hookers instead of PostRentBill, so it also covers what they add around
// the ledger: price list, daily cost, payable and the stop bill's own checks.
TEST_P(RentLedgerTest, BillHookersPostTheLedger)
{
    const QString A = QStringLiteral("钢管"), B = QStringLiteral("扣件");
    // Inserted before batch(), whose head() then finds ZR1 and keeps the project, provider and
    // total amount given here.
    run(QStringLiteral("insert into mtrlRentIn (rentInId,rentInDate,projectId,riContractId,projectName,providerId,totalAmount) "
                       "values ('ZR1',#2024-09-02#,'P1','%1','工程一','GYS-1',120)").arg(contract));
    const QStringList dets = batch(QStringLiteral("ZR1"), QStringLiteral("2024-09-02"), {A + QStringLiteral(":6"), B + QStringLiteral(":2")});
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,rentPriceUnit) values ('M-%1','%1','天')").arg(A));
    // 扣件 already has its price 3 and no unit, and must keep both; 钢管 has no price row, so it is
    // the one to be added, with the unit from its material record.
    run(QStringLiteral("insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('new','%1','%2',3)").arg(contract, B));
    // as inside an approval trigger: the postings are made without asking for approval steps
    CDHMtrlRentIn head;
    head.m_bInAudit = 1;
    head.m_strRowID = QStringLiteral("ZR1");
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(head.TrgForIns(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(ledger(A), QStringList({"09-02|1|B ZR1|" + dets[0] + "|6|0|6|6|"}));
    // the price list gains the missing material at 0; the daily cost and payable rows carry the total
    EXPECT_EQ(rows(QStringLiteral("select materialName,rentPrice,rentPriceUnit from v_riDayPrice where RISettleId='new' order by rentPrice")),
              QStringList({A + QStringLiteral("|0|天"), B + QStringLiteral("|3|")}));
    EXPECT_EQ(cell(QStringLiteral("select actCost from v_dayProjCost where billId='ZR1'")), QStringLiteral("120"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_spoBill where billId='ZR1'")), QStringLiteral("1"));

    // a deleted detail row leaves the ledger through its detail hooker
    CDHMtrlRentInDet det;
    det.m_bInAudit = 1;
    // A detail hooker needs two ids: the bill it belongs to and the detail row being deleted.
    det.m_strMainDORowID = QStringLiteral("ZR1");
    det.m_strDeledID = dets[1];
    int ok = 1;
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(det.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_TRUE(ledger(B).isEmpty());
    EXPECT_EQ(ledger(A).size(), 1);
    // deleting the bill removes its postings
    ASSERT_TRUE(agent->BeginTrans());
    // Deleting the head clears the ledger, the daily cost and the payable together; a row left in
    // one of them would still count the 120.
    EXPECT_EQ(head.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_RISettle")), QStringLiteral("0"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_dayProjCost where billId='ZR1'")), QStringLiteral("0"));
    EXPECT_EQ(cell(QStringLiteral("select count(*) from v_spoBill where billId='ZR1'")), QStringLiteral("0"));

    // the stop bill posts its begin and end sets; an overlapping one is refused
    batch(QStringLiteral("ZR2"), QStringLiteral("2024-09-05"), {A + QStringLiteral(":4")});
    ASSERT_EQ(postBatch(QStringLiteral("ZR2"), QStringLiteral("2024-09-05")), 1);
    stopBill(QStringLiteral("BT1"), QStringLiteral("2024-09-10"), QStringLiteral("2024-09-19"));
    CDHRIStopBill stop;
    stop.m_bInAudit = 1;
    stop.m_strRowID = QStringLiteral("BT1");
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(stop.TrgForIns(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    // The hooker posts both sets in one call and works out the day after the end itself: 09-19 in
    // the bill gives 09-20 in the ledger.
    EXPECT_EQ(ledger(A).mid(1), QStringList({"09-10|-1|T BT1||4|0|4|4|", "09-20|-2|T BT1||4|0|4|4|"}));
    // 09-15 lies inside the first stop, 09-10 to 09-19. The bill row is stored all the same; it is
    // the posting trigger that refuses it.
    stopBill(QStringLiteral("BT2"), QStringLiteral("2024-09-15"), QStringLiteral("2024-09-25"));
    stop.m_strRowID = QStringLiteral("BT2");
    {
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDOK);
        ASSERT_TRUE(agent->BeginTrans());
        EXPECT_EQ(stop.TrgForIns(), 0);
        // The trigger only reports the failure with 0; undoing the transaction is left to its
        // caller.
        ASSERT_TRUE(agent->RollbackTrans());
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("本次报停的开始日期不能早于最后一次报停的结束日期，请修改本次报停日期！")}));
    }
    // a stop bill inside a settled period cannot be deleted
    settlement(QStringLiteral("JS1"), QStringLiteral("2024-09-30"));
    ASSERT_EQ(postSettle(QStringLiteral("JS1"), QStringLiteral("2024-09-30")), 1);
    stop.m_strRowID = QStringLiteral("BT1");
    {
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The refusal comes as a message box here, so the answer has to be queued before the call.
        EXPECT_EQ(stop.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("不能删除结算日期之前的报停单据！")}));
    }
}

KP_POST_ENGINES(RentLedgerTest);

}  // namespace rentledger_test
