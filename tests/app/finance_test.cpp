// The finance postings of loans, repayments and payments in value-map mode, driven through the
// framework's order of hooker calls on a real database: saved, changed, deleted, approved and
// withdrawn, with every ledger of the bill compared after each step and the day books' balances
// checked against a running sum of their rows.
#include "app/KpMoney.h"
#include "app/finance/DHFinanceBills.h"
#include "app/finance/DHInitBalance.h"
#include "core/base/KpCoreServices.h"
#include "core/save/DOSave.h"
#include "tests/app/PostFixture.h"

#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>

namespace finance_test {

using kp::test::MessageBoxScript;
using Values = QHash<QString, QString>;

// Source literals are UTF-8 bytes, and the Chinese values and digests must reach the hookers as
// proper QString text, so conversions with L go through fromUtf8.
QString L(const char *s) { return QString::fromUtf8(s); }

// The hookers are members, so a test reuses one object for several bills. Each helper points the
// hooker at its own local Values before calling it. A test that calls a hooker directly must bind
// it first, since the map from an earlier helper has been destroyed by then.
class FinanceTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function, so it
        // has to be asked for here before statements are run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests use fixed ids and compare whole-table counts, so rows left in these tables
        // would clash with new ones or shift the counts.
        for (const char *t : {"payOut", "payOutDet", "lend", "repay", "busOrg", "staff", "bankAccount", "riContract", "subcontractor",
                              "subletPrg"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // Later expectations rest on these amounts. CG1 of 1000 and CG2 of 500 give the paid
        // ratios, such as 600 of 1000 = 60. FBHT1 at 1000 with a ratio of 50 gives a payment limit
        // of 500. The stock-ins get no payRat, so it stays empty until a payment first touches
        // them.
        run(L("insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','张三');"
              "insert into project (projectId,projectName,operator) values ('P2','金沙小区','李四');"
              "insert into busOrg (busOrgId,businessOrg,orgType) values ('GYS1','华新建材','供应商');"
              "insert into staff (staffId,staffName) values ('YG1','王五');"
              "insert into subcontractor (subcontractorId,subcontractor) values ('FBS1','宏达劳务');"
              "insert into bankAccount (accountId,accountName) values ('A1','基本户');"
              "insert into bankAccount (accountId,accountName) values ('A2','一般户');"
              "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅');"
              "insert into subletCont (subletContId,projectId,subcontractorId,contType,payCtn,payCtnRat,contTtlAmt,isSettled) "
              "values ('FBHT1','P1','FBS1','总价合同','按照合同价',50,1000,'否');"
              "insert into riContract (riContractId,projectId,providerId,provider) values ('ZR1','P1','GYS1','华新建材');"
              "insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG1','2024-05-02','P1','GYS1',1000);"
              "insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG2','2024-05-03','P1','GYS1',500)"));
    }

    // ---- the framework's calls ----
    static void bind(CKpDOHooker &h, Values *v)
    {
        // The hooker keeps the bare pointer v, so the map must outlive the calls that follow. The
        // message and the audit flag are reset because the object may still hold those of an
        // earlier bill.
        h.m_bUseValMap = 1;
        h.m_pValMap = v;
        h.m_strMsg.clear();
        h.m_bInAudit = 0;
    }
    // Columns and values are collected in one pass, so they stay paired whatever the hash order.
    // For example {a: empty, b: O'Neil} becomes insert into t (b) values ('O''Neil'). The
    // multi-argument arg replaces its places in one go, so a percent sign with a digit inside a
    // value is not taken for a place.
    static QString insertSql(const QString &table, const Values &v)
    {
        QStringList cols, vals;
        for (auto it = v.begin(); it != v.end(); ++it) {
            // An empty value is left out, so the column takes its default. Writing '' instead
            // would be refused by PostgreSQL for a numeric or date column.
            if (it.value().isEmpty())
                continue;
            cols << it.key();
            vals << u'\'' + QString(it.value()).replace(u'\'', QStringLiteral("''")) + u'\'';
        }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), vals.join(u','));
    }
    // The key column goes into the where clause and not into the set list. An empty value is
    // written as null, so a field cleared in the form is cleared in the row, while a column
    // missing from v keeps its stored value. LoanDirections relies on that when it drops inTime.
    static QString updateSql(const QString &table, const QString &keyCol, const Values &v)
    {
        QStringList sets;
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != keyCol)
                sets << QStringLiteral("%1=%2").arg(it.key(), it.value().isEmpty() ? QStringLiteral("null")
                                                                                   : u'\'' + QString(it.value()).replace(u'\'', QStringLiteral("''")) + u'\'');
        return QStringLiteral("update %1 set %2 where %3='%4'").arg(table, sets.join(u','), keyCol, v.value(keyCol));
    }
    // Ends the transaction the caller began: commit on success, rollback on 0. The result is
    // passed through unchanged, and a commit or rollback that itself fails is reported as a
    // separate test failure.
    int finish(int ok)
    {
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok;
    }
    // A single record saved: verified, inserted, its insert trigger.
    int save(CKpDOHooker &h, const QString &table, const QString &keyCol, Values v)
    {
        // v is the helper's own copy. What the hooker writes into it while verifying goes into the
        // insert built below, and the caller's bill stays as it was for a later change or
        // comparison.
        bind(h, &v);
        h.m_strRowID = v.value(keyCol);
        // A refusal returns before the transaction is opened, so there is nothing to roll back,
        // and the hooker's text is left in msg for the test to compare.
        if (!h.VerifyBeforeCreateSql() || !h.VerifyIns()) {
            msg = h.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        // The row is inserted before its trigger runs, and a failed insert skips the trigger. If
        // either fails, finish gets 0 and takes back the insert together with whatever the trigger
        // had posted.
        const int ok = agent->Execute(insertSql(table, v), 1) && h.TrgForIns();
        msg = h.m_strMsg;
        return finish(ok);
    }
    // A change from the form values given: the instead-trigger, the update unless it did the work,
    // the after-trigger.
    int change(CKpDOHooker &h, const QString &table, const QString &keyCol, Values v)
    {
        // v stands for the form: only the columns it holds are updated. As in save, the hooker
        // works on this copy, so values it sets before the update is built are stored too.
        bind(h, &v);
        h.m_strRowID = v.value(keyCol);
        if (!h.VerifyBeforeCreateSql() || !h.VerifyUpd()) {
            msg = h.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // The instead-trigger gives two answers: its return value says whether it did the whole
        // work itself, and ok whether it succeeded. With did set, the plain update and the
        // after-trigger are skipped; with ok at 0 they are skipped as well and the transaction is
        // rolled back.
        const int did = h.TrgInsteadUpd(&ok);
        if (ok && !did)
            ok = agent->Execute(updateSql(table, keyCol, v), 1) && h.TrgForUpd();
        msg = h.m_strMsg;
        return finish(ok);
    }
    // No form values are given, so the hooker has just the row id to go by. Deleting an id that is
    // not in the table still counts as success, which the transfer ZZ9 relies on further down.
    int remove(CKpDOHooker &h, const QString &table, const QString &keyCol, const QString &id)
    {
        Values none;
        bind(h, &none);
        h.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // This runs while the bill's row still exists, so the hooker can still look up what it
        // needs to take back. After the delete below the row could no longer be read.
        const int did = h.TrgInsteadDel(&ok);
        if (ok && !did)
            ok = agent->Execute(QStringLiteral("delete from %1 where %2='%3'").arg(table, keyCol, id), 1) && h.TrgForDel();
        msg = h.m_strMsg;
        return finish(ok);
    }
    // Runs the finished approval or its withdrawal in a transaction of its own. The map is empty,
    // so the amounts posted have to come from the stored bill and not from a form. msg is not set
    // here and keeps the text of the helper called before.
    int approve(CKpDOHooker &h, const QString &id, bool finishIt)
    {
        Values none;
        bind(h, &none);
        h.m_strRowID = id;
        // Set after bind, because bind clears the flag. It is cleared again after the trigger, so
        // that the same hooker can go back to ordinary saves.
        h.m_bInAudit = 1;
        EXPECT_TRUE(agent->BeginTrans());
        const int ok = finishIt ? h.TrgForFinishAudit() : h.TrgCancelFinishAudit();
        h.m_bInAudit = 0;
        return finish(ok);
    }

    // ---- payments: head, settled bills (billId, tblName, ttlAmt, payAmt), loan offsets ----
    struct Settle
    {
        // The amounts are kept as text so that a test can hand over input that is no number, such
        // as 1OO with letters, exactly as a form would.
        QString bill, ttl, pay;
    };
    // One loan set off against the payment: the loan's id, its full amount and the part offset
    // now. The offset part is paid without money leaving a day book.
    struct Offset
    {
        QString lend, value, offset;
    };
    // Builds a settled-bill row for payOutDet1. tblName tells which table billId belongs to. The
    // tests leave tbl at its default, so the bills here are stock-ins.
    Values det1(const QString &id, const Settle &s, const char *tbl = "mtrlInstock")
    {
        return {{"payOutId", id}, {"billId", s.bill}, {"tblName", L(tbl)}, {"billType", L("材料采购")}, {"ttlAmt", s.ttl}, {"payAmt", s.pay}};
    }
    // Builds a loan-offset row for payOutDet, tied to the payment through payOutId.
    Values det(const QString &id, const Offset &o) { return {{"payOutId", id}, {"lendId", o.lend}, {"lendValue", o.value}, {"chgAgnst", o.offset}}; }
    // The detail rows' checks, numbered as the page numbers them; 0 with the message on a refusal.
    int verifyLines(const QString &id, const QList<Settle> &settles, const QList<Offset> &offsets)
    {
        // Runs before any transaction, so nothing is stored when a line is refused. The settled
        // bills are checked before the offsets, and the first refusal ends the run, so msg holds
        // the text of that one line.
        int row = 0;
        for (const Settle &s : settles) {
            Values v = det1(id, s);
            // v lives for one turn of the loop only, so the hooker must be bound anew for each
            // line.
            bind(l1, &v);
            l1.m_strRealRowIdx = QString::number(++row);
            // The comma expression below first copies the hooker's text to msg and then returns 0.
            if (!l1.VerifyBeforeCreateSql())
                return msg = l1.m_strMsg, 0;
        }
        // The two detail tables are numbered apart, each from 1, so the first offset is row 1 even
        // after several settled bills.
        row = 0;
        for (const Offset &o : offsets) {
            Values v = det(id, o);
            bind(l2, &v);
            l2.m_strRealRowIdx = QString::number(++row);
            if (!l2.VerifyBeforeCreateSql())
                return msg = l2.m_strMsg, 0;
        }
        return 1;
    }
    // Must be called inside the caller's transaction: it stops at the first row that fails and
    // leaves the rows already written to the caller's rollback.
    int insertLines(const QString &id, const QList<Settle> &settles, const QList<Offset> &offsets)
    {
        for (const Settle &s : settles)
            if (!agent->Execute(insertSql(QStringLiteral("payOutDet1"), det1(id, s)), 1))
                return 0;
        for (const Offset &o : offsets)
            if (!agent->Execute(insertSql(QStringLiteral("payOutDet"), det(id, o)), 1))
                return 0;
        return 1;
    }
    int savePayment(Values head, const QList<Settle> &settles, const QList<Offset> &offsets = {})
    {
        // The order is lines checked, head checked, then lines stored, head stored and the head's
        // trigger run. Both checks come before the transaction, so a refused payment leaves
        // neither head nor lines.
        const QString id = head.value("payOutId");
        if (!verifyLines(id, settles, offsets))
            return 0;
        bind(pay, &head);
        pay.m_strRowID = id;
        // Reached only when the lines have passed. A payment of 100 with a line of 600 on a bill
        // of 500 is therefore refused with the line's text, not the head's.
        if (!pay.VerifyIns())
            return msg = pay.m_strMsg, 0;
        EXPECT_TRUE(agent->BeginTrans());
        // The lines go in before the head, so both are in the tables when TrgForIns runs and it
        // can read which bills the payment settles. A failure at any of the steps skips the rest.
        const int ok = insertLines(id, settles, offsets) && agent->Execute(insertSql(QStringLiteral("payOut"), head), 1) && pay.TrgForIns();
        msg = pay.m_strMsg;
        return finish(ok);
    }
    // A change: the dropped bills' rows removed through their hooker, the lines written anew, then
    // the head's instead-trigger, update and after-trigger.
    int changePayment(Values head, const QStringList &dropped, const QList<Settle> &settles, const QList<Offset> &offsets = {})
    {
        // The new lines are checked while the payment's old lines are still stored, so the checks
        // must not count this payment's own rows as already paid. With CG1 going from 600 to 700
        // of 1000, counting the old 600 would leave 400 open and refuse a valid change.
        const QString id = head.value("payOutId");
        if (!verifyLines(id, settles, offsets))
            return 0;
        bind(pay, &head);
        pay.m_strRowID = id;
        if (!pay.VerifyUpd())
            return msg = pay.m_strMsg, 0;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // Each dropped bill goes through the line hooker before its row is deleted. The new lines
        // no longer name that bill, so this is where its paid ratio gets a chance to be put right.
        // A failure rolls back the bills dropped before it as well.
        for (const QString &bill : dropped) {
            Values none;
            bind(l1, &none);
            l1.m_strMainDORowID = id;
            l1.TrgInsteadDel(&ok);
            if (!ok || !agent->Execute(QStringLiteral("delete from payOutDet1 where payOutId='%1' and billId='%2'").arg(id, bill), 1))
                return finish(0);
        }
        // The rows that remain are deleted and written again from the new list, so a changed
        // amount, a new line and an unchanged line are all handled alike.
        ok = agent->Execute(QStringLiteral("delete from payOutDet1 where payOutId='%1'").arg(id), 1)
             && agent->Execute(QStringLiteral("delete from payOutDet where payOutId='%1'").arg(id), 1) && insertLines(id, settles, offsets);
        if (ok) {
            // The return value is not used here, unlike in change: the head's update and
            // after-trigger follow whenever ok is still set. By now the new lines are stored while
            // the head row still holds its old values.
            pay.TrgInsteadUpd(&ok);
            ok = ok && agent->Execute(updateSql(QStringLiteral("payOut"), QStringLiteral("payOutId"), head), 1) && pay.TrgForUpd();
        }
        msg = pay.m_strMsg;
        return finish(ok);
    }
    int deletePayment(const QString &id)
    {
        Values none;
        bind(l1, &none);
        bind(pay, &none);
        // The line hooker knows its payment by the main record's id, the head hooker by its own
        // row id, so both are set. They can share the empty map because neither is given form
        // values.
        l1.m_strMainDORowID = id;
        pay.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // Called once for the whole payment while its lines are still stored. After the two
        // deletes below, the settled bills could no longer be found from payOutDet1.
        l1.TrgInsteadDel(&ok);
        ok = ok && agent->Execute(QStringLiteral("delete from payOutDet1 where payOutId='%1'").arg(id), 1)
             && agent->Execute(QStringLiteral("delete from payOutDet where payOutId='%1'").arg(id), 1);
        // The head's trigger runs after the lines are gone but before the head row is deleted, so
        // the head can still be read while its postings are removed.
        if (ok)
            pay.TrgInsteadDel(&ok);
        ok = ok && agent->Execute(QStringLiteral("delete from payOut where payOutId='%1'").arg(id), 1);
        return finish(ok);
    }
    // By default a payment by transfer from account A1 with nothing offset. Money leaving the day
    // book is the value less the offset, so 1100 with an offset of 300 moves 800.
    static Values payment(const char *id, const char *value, const char *offset = "0", const char *payType = "转账")
    {
        // contId, contType and projDetId are present but empty: insertSql leaves them out and
        // updateSql writes null. Tests about contracts or sites fill them in on their copy.
        return {{"payOutId", L(id)},        {"payOutDate", L("2024-05-10")}, {"projectId", L("P1")},     {"projectName", L("蓝湾花园")},
                {"providerId", L("GYS1")},  {"provider", L("华新建材")},     {"titleName", L("材料款")}, {"costName", L("进度款")},
                {"payType", L(payType)},     {"accountId", L("A1")},         {"payOutValue", L(value)},  {"ttlCgAgnst", L(offset)},
                {"inTime", L("2024-05-10 09:00:00")}, {"contId", QString()}, {"contType", QString()},    {"projDetId", QString()}};
    }

    // ---- the ledgers ----
    static QString n(const QString &v)
    {
        // An empty amount stays empty, so an expected row tells a column never filled from one
        // holding 0. In the receivable rows, for example, I|2000||2000 has no settled amount,
        // while I|-300|0|-300 would have one of 0.
        if (v.isEmpty())
            return QString();
        bool ok = false;
        const KpMoney m = KpMoney::fromDb(v, &ok);
        // Numbers are brought to KpMoney's own text, so differences in how the two databases print
        // a decimal do not matter. Text that cannot be read as an amount is returned as it is and
        // shows up in the comparison.
        return ok ? m.toString() : v;
    }
    // Every ledger row of a bill, normalised: day books (book, account, date, digest, debit, crebit,
    // project), project cost, site cost, receivable and payable rows.
    QStringList ledgers(const char *tbl, const QString &id)
    {
        QStringList out;
        const QString w = QStringLiteral(" where tblName='%1' and billId='%2'").arg(L(tbl), id);
        for (const QString &r : rows("select dayBookDate,digest,debit,crebit,projectId from v_cashDayBook" + w)) {
            const QStringList c = r.split(u'|');
            // The second field is left empty where a bank row has its account, so the two books
            // have the same shape. The date is cut to its first ten characters, which drops a time
            // of day.
            out << QStringList{"C", "", c[0].left(10), c[1], n(c[2]), n(c[3]), c[4]}.join(u'|');
        }
        for (const QString &r : rows("select accountId,dayBookDate,digest,debit,crebit,projectId from v_depositDayBook" + w)) {
            const QStringList c = r.split(u'|');
            out << QStringList{"B", c[0], c[1].left(10), c[2], n(c[3]), n(c[4]), c[5]}.join(u'|');
        }
        for (const QString &r : rows("select projectId,POValue,SPIValue,SPOValue,PIValue,otherCost,actCost from v_dayProjCost" + w)) {
            QStringList c = r.split(u'|');
            // Field 0 is the project and stays text. The six amounts follow in the order of the
            // select, so D|P1|530||30||30|30 reads as POValue 530, SPOValue 30, otherCost 30 and
            // actCost 30, the other two being empty.
            for (int i = 1; i < c.size(); ++i)
                c[i] = n(c[i]);
            out << QStringLiteral("D|") + c.join(u'|');
        }
        for (const QString &r : rows("select projDetId,POValue from v_consSiteCost" + w)) {
            QStringList c = r.split(u'|');
            out << QStringLiteral("S|%1|%2").arg(c[0], n(c[1]));
        }
        // The two views have the same amounts but name the other party's column differently, hence
        // the third member. The amounts are total, settled and balance, with balance = total -
        // settled: O|30|530|-500 is 30 - 530.
        for (const auto &[tag, table, party] : {std::tuple{"I", "v_spiBill", "custId"}, std::tuple{"O", "v_spoBill", "busOrgId"}}) {
            for (const QString &r : rows(QStringLiteral("select totalAmount,settleAmt,balanceAmt,%1,projectId from %2").arg(L(party), L(table)) + w)) {
                QStringList c = r.split(u'|');
                // Only the first three fields are amounts. The party and the project after them
                // are left as they are.
                for (int i = 0; i < 3; ++i)
                    c[i] = n(c[i]);
                out << L(tag) + u'|' + c.join(u'|');
            }
        }
        // The selects have no order by, so the list is sorted to make the comparison stable.
        // Expected lists must be in the same order or be sorted first: B, C, D, I, O, S, and by
        // text within a letter.
        out.sort();
        return out;
    }
    // The day books' stored balances against a running sum over their rows in book order (per
    // account), and the project balances against the running sum over the project's rows.
    void checkBalances()
    {
        // The cash book has no account, so an empty constant takes its place and all cash rows
        // form one group, while the bank rows are grouped by account.
        for (const auto &[table, acct] : {std::pair{"v_cashDayBook", "''"}, std::pair{"v_depositDayBook", "accountId"}}) {
            // book is keyed by account, proj by account and project together, so one project gets
            // a separate running balance in each bank account.
            QMap<QString, KpMoney> book, proj;
            // The running sums are right only if the rows come in book order. Within an account
            // that is the date, and dayBookOrder decides between rows of one day.
            const QStringList all = rows(QStringLiteral("select %1,projectId,debit,crebit,balance,soBalance,dayBookDate,dayBookOrder from %2 "
                                                        "order by %1,dayBookDate,dayBookOrder")
                                             .arg(L(acct), L(table)));
            for (const QString &r : all) {
                const QStringList c = r.split(u'|');
                // Debit raises the balance and credit lowers it. An opening debit of 10000
                // followed by a debit of 500 must show stored balances of 10000 and 10500.
                const KpMoney move = KpMoney::fromDb(c[2]) - KpMoney::fromDb(c[3]);
                book[c[0]] += move;
                proj[c[0] + u'|' + c[1]] += move;
                EXPECT_EQ(KpMoney::fromDb(c[4]).toString(), book[c[0]].toString()) << qPrintable(L(table) + u' ' + r);
                // soBalance is the balance of the row's project within that account, so it moves
                // only with the rows of the same project, while balance moves with all rows of the
                // account.
                EXPECT_EQ(KpMoney::fromDb(c[5]).toString(), proj[c[0] + u'|' + c[1]].toString()) << qPrintable(L(table) + u' ' + r);
            }
        }
    }
    // Joined with line breaks into a std::string, so that gtest prints a readable difference by
    // line. An empty list becomes the empty text, which is how S({}) states that nothing is
    // posted.
    static std::string S(const QStringList &l) { return l.join(u'\n').toStdString(); }

    CDHLend lend;
    CDHRepay repay;
    CDHPayOut pay;
    CDHPayOutDet1 l1;
    CDHPayOutDet l2;
    // The last text taken over from a hooker by save, change, remove and the payment helpers. A
    // later success replaces it too, so it must be compared right after the call it belongs to.
    QString msg;
};

// accountId is A1 for cash loans too, so a cash case also shows that payType and not the account
// chooses the book. The purpose in useInfo comes back at the end of the digest, and inTime is a
// fixed past time so that a rewritten entry time can be noticed.
Values loan(const char *id, const char *type, const char *party, const char *partyId, const char *orgType, const char *value,
            const char *payType = "现金", const char *date = "2024-05-10")
{
    return {{"lendId", L(id)},          {"lendDate", L(date)},       {"lendType", L(type)},       {"provider", L(party)},
            {"providerId", L(partyId)}, {"orgType", L(orgType)},     {"projectId", L("P1")},      {"projectName", L("蓝湾花园")},
            {"payType", L(payType)},     {"accountId", L("A1")},      {"lendValue", L(value)},     {"useInfo", L("周转")},
            {"inTime", L("2024-05-10 08:00:00")}};
}

// The loan's direction table: book and sign by type, cost column and ledger only for a party that
// is no employee; a change posts the lent-out digest with two spaces; deletion leaves nothing.
TEST_P(FinanceTest, LoanDirections)
{
    struct Case
    {
        Values bill;
        QStringList saved, changed;
    };
    // JK2 lends a supplier 2000 by transfer: credit 2000 in bank book A1, 2000 in the cost column
    // SPIValue and a receivable of 2000. JK1 is the same direction to an employee and gives a cash
    // row only. JK4 of 0 is stored but posts nothing until the change makes it 100.
    const QList<Case> cases = {
        {loan("JK1", "借出", "王五", "YG1", "员工", "2000"),
         {"C||2024-05-10|借款给 王五（现金）周转||2000|P1"},
         {"C||2024-05-10|借款给  王五（现金）周转||2100|P1"}},
        {loan("JK2", "借出", "华新建材", "GYS1", "供应商", "2000", "转账"),
         {"B|A1|2024-05-10|借款给 华新建材（转账）周转||2000|P1", "D|P1||2000||||", "I|2000||2000|GYS1|P1"},
         {"B|A1|2024-05-10|借款给  华新建材（转账）周转||2100|P1", "D|P1||2100||||", "I|2100||2100|GYS1|P1"}},
        {loan("JK3", "借入", "华新建材", "GYS1", "供应商", "3000"),
         {"C||2024-05-10|从 华新建材 处借款（现金）周转|3000||P1", "D|P1|||3000|||", "O|3000||3000|GYS1|P1"},
         {"C||2024-05-10|从 华新建材 处借款（现金）周转|3100||P1", "D|P1|||3100|||", "O|3100||3100|GYS1|P1"}},
        {loan("JK4", "借出", "华新建材", "GYS1", "供应商", "0"), {}, {"C||2024-05-10|借款给  华新建材（现金）周转||100|P1", "D|P1||100||||",
                                                                     "I|100||100|GYS1|P1"}},
    };
    for (const Case &c : cases) {
        const QString id = c.bill.value("lendId");
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(save(lend, "lend", "lendId", c.bill), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("lend", id)), S(c.saved));
        Values changed = c.bill;
        // Without inTime in the form the update leaves that column alone, so a new entry time seen
        // below can have come only from the hooker.
        changed.remove("inTime");
        // Adds 100 in KpMoney's whole units and not in floating point: 2000 becomes 2100, and the
        // loan of 0 becomes 100.
        changed["lendValue"] = KpMoney::fromUnits(KpMoney::fromDb(c.bill.value("lendValue")).units() + 100 * KpMoney::kUnit).toString();
        ASSERT_EQ(change(lend, "lend", "lendId", changed), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("lend", id)), S(c.changed));
        // A change that posts at once also renews the entry time. Under approval the time stays,
        // which LoanWaitsForItsApproval checks.
        EXPECT_NE(one("select inTime from lend where lendId='" + id + "'").left(16), QStringLiteral("2024-05-10 08:00"));
        checkBalances();
    }
    // The loans are removed in a loop of their own, so the first removals happen while later loans
    // are still posted in the same books.
    for (const Case &c : cases) {
        const QString id = c.bill.value("lendId");
        ASSERT_EQ(remove(lend, "lend", "lendId", id), 1);
        EXPECT_EQ(S(ledgers("lend", id)), S({}));
    }
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), QStringLiteral("0"));
}

// Refusals of the loan: an employee borrowing (save and change), a party that payments have offset
// made a non-employee, letters in an amount or a date of the form; nothing stored or changed.
TEST_P(FinanceTest, LoanRefusals)
{
    // Money may flow from the company to an employee but not the other way round, so type 借入 with
    // party type 员工 is refused before anything is inserted.
    EXPECT_EQ(save(lend, "lend", "lendId", loan("JK1", "借入", "王五", "YG1", "员工", "500")), 0);
    EXPECT_EQ(msg, QStringLiteral("员工只能向公司借款（借出）！"));
    EXPECT_EQ(one("select count(*) from lend"), QStringLiteral("0"));

    const Values ok = loan("JK2", "借出", "王五", "YG1", "员工", "800");
    ASSERT_EQ(save(lend, "lend", "lendId", ok), 1) << qPrintable(msg);
    // The rows as first posted are the yardstick: after each refused change the ledgers must still
    // equal them.
    const QStringList posted = ledgers("lend", "JK2");
    // A bare offset row of 300 against the loan, with no payment head behind it, is enough to make
    // the loan count as offset, after which its party must stay an employee.
    run(L("insert into payOutDet (payOutId,lendId,lendValue,chgAgnst) values ('FK9','JK2',800,300)"));
    struct Bad
    {
        QString col, value, text;
        // True where the refusal is shown in a message box, false where it comes back in the
        // hooker's message. It selects both the scripted answer and the place the text is read
        // from.
        bool box;
    };
    const QList<Bad> bad = {
        {"lendType", L("借入"), L("员工只能向公司借款（借出）！"), true},
        {"orgType", L("供应商"), L("该借款单已经在付款单中进行过冲抵，不能将该单据的“往来单位名称”修改为其他非员工信息！"), true},
        {"lendValue", L("8o0"), L("借款金额：“8o0” 不是有效的金额，请重新填写！"), false},
        {"lendDate", L("2024-13-01"), L("借款日期：“2024-13-01” 不是有效的日期，请重新填写！"), false},
    };
    for (const Bad &b : bad) {
        Values v = ok;
        v[b.col] = b.value;
        // A fresh script for each case, so last() cannot return a box from the case before. The
        // answer is queued only where a box is expected.
        MessageBoxScript boxes;
        if (b.box)
            boxes.answer(IDOK);
        EXPECT_EQ(change(lend, "lend", "lendId", v), 0) << qPrintable(b.col);
        EXPECT_EQ(b.box ? boxes.last().text : msg, b.text);
        EXPECT_EQ(S(ledgers("lend", "JK2")), S(posted));
        // section cuts off the amount and compares the type alone, so a refused switch to 借入 must
        // have left the stored 借出.
        EXPECT_EQ(one("select lendValue,lendType from lend where lendId='JK2'").section(u'|', 1), QStringLiteral("借出"));
    }
    // quotes in a party's name are data, not SQL
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK3", "借出", "O'Neil 装饰", "GYS1", "供应商", "10")), 1) << qPrintable(msg);
    // insertSql doubles the quote for the loan's own row, but the digest is written by the
    // hooker's statement. This line therefore checks the quoting done there.
    EXPECT_EQ(one("select digest from v_cashDayBook where billId='JK3'"), QStringLiteral("借款给 O'Neil 装饰（现金）周转"));
}

// The total is passed in and not computed, so a test can give one that does not match principal
// plus interest. The account is A2, which keeps bank rows apart from those of the loans on A1.
Values repayment(const char *id, const char *type, const char *party, const char *partyId, const char *orgType, const char *principal,
                 const char *interest, const char *total, const char *payType = "现金")
{
    return {{"repayId", L(id)},           {"repayDate", L("2024-05-12")}, {"repayType", L(type)},    {"provider", L(party)},
            {"providerId", L(partyId)},   {"orgType", L(orgType)},        {"projectId", L("P1")},    {"projectName", L("蓝湾花园")},
            {"payType", L(payType)},      {"accountId", L("A2")},         {"repayValue", L(principal)}, {"interest", L(interest)},
            {"totalAmount", L(total)},    {"inTime", L("2024-05-12 08:00:00")}};
}

// Only the interest is new income or cost; the principal merely settles the loan. The expected
// ledgers therefore carry the interest as the total and the whole repayment as the settled amount.
TEST_P(FinanceTest, RepaymentDirections)
{
    struct Case
    {
        Values bill;
        QStringList saved;
    };
    // HK1 takes in 1000 + 50: debit 1050 in cash, SPIValue 50, PIValue 1050, and a receivable of
    // 50 - 1050 = -1000, which cancels the principal lent. HK2 pays out 500 + 30 by cheque, so it
    // goes to the bank book, and the payable is 30 - 530 = -500. HK3 is an employee's and has a
    // day-book row alone.
    const QList<Case> cases = {
        {repayment("HK1", "还入", "华新建材", "GYS1", "供应商", "1000", "50", "1050"),
         {"C||2024-05-12| 华新建材 还借款（现金）|1050||P1", "D|P1||50||1050||", "I|50|1050|-1000|GYS1|P1"}},
        {repayment("HK2", "还出", "华新建材", "GYS1", "供应商", "500", "30", "530", "支票"),
         {"B|A2|2024-05-12|还 华新建材 借款（支票）||530|P1", "D|P1|530||30||30|30", "O|30|530|-500|GYS1|P1"}},
        {repayment("HK3", "还入", "王五", "YG1", "员工", "300", "", "300"), {"C||2024-05-12| 王五 还借款（现金）|300||P1"}},
        {repayment("HK4", "还入", "华新建材", "GYS1", "供应商", "0", "0", "0"), {}},
    };
    for (const Case &c : cases) {
        const QString id = c.bill.value("repayId");
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(save(repay, "repay", "repayId", c.bill), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("repay", id)), S(c.saved));
        // a change posts the form's values at once; the same values post the same rows
        ASSERT_EQ(change(repay, "repay", "repayId", c.bill), 1) << qPrintable(msg);
        // The old rows must be taken out before the new ones are written. Otherwise the same
        // values would give each row twice.
        EXPECT_EQ(S(ledgers("repay", id)), S(c.saved));
        checkBalances();
    }
    // The change is tried on HK1 after all four cases are posted, and its rows must be the same as
    // before the refused input.
    Values v = cases[0].bill;
    v["totalAmount"] = L("abc");
    EXPECT_EQ(change(repay, "repay", "repayId", v), 0);
    EXPECT_EQ(msg, QStringLiteral("合计金额：“abc” 不是有效的金额，请重新填写！"));
    EXPECT_EQ(S(ledgers("repay", "HK1")), S(cases[0].saved));
    for (const Case &c : cases) {
        ASSERT_EQ(remove(repay, "repay", "repayId", c.bill.value("repayId")), 1);
        EXPECT_EQ(S(ledgers("repay", c.bill.value("repayId"))), S({}));
    }
}

// Approval configured: save and change post nothing (and keep the entry time), the finished
// approval posts, its withdrawal removes.
TEST_P(FinanceTest, LoanWaitsForItsApproval)
{
    // From here on the loan table has an approval configured, so the same save that posts at once
    // in LoanDirections must leave the ledgers empty.
    approval("lend");
    Values v = loan("JK1", "借出", "华新建材", "GYS1", "供应商", "700");
    ASSERT_EQ(save(lend, "lend", "lendId", v), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("lend", "JK1")), S({}));
    // The amount is changed before approval so that the posting can be traced: 900 in the ledger
    // shows that the approval read the changed row and not the 700 first saved.
    v["lendValue"] = L("900");
    ASSERT_EQ(change(lend, "lend", "lendId", v), 1);
    EXPECT_EQ(S(ledgers("lend", "JK1")), S({}));
    // v still carries inTime here, unlike in LoanDirections, so the update writes the old time
    // once more and nothing may replace it afterwards.
    EXPECT_EQ(one("select inTime from lend where lendId='JK1'").left(16), QStringLiteral("2024-05-10 08:00"));
    ASSERT_EQ(approve(lend, "JK1", true), 1);
    const QStringList posted = {"C||2024-05-10|借款给 华新建材（现金）周转||900|P1", "D|P1||900||||", "I|900||900|GYS1|P1"};
    EXPECT_EQ(S(ledgers("lend", "JK1")), S(posted));
    // A change after the approval is stored but not posted: the bill now says 950 and its ledgers
    // still say 900.
    v["lendValue"] = L("950");
    ASSERT_EQ(change(lend, "lend", "lendId", v), 1);
    EXPECT_EQ(S(ledgers("lend", "JK1")), S(posted));
    // The withdrawal has to remove the rows posted at 900 although the stored bill now says 950.
    ASSERT_EQ(approve(lend, "JK1", false), 1);
    EXPECT_EQ(S(ledgers("lend", "JK1")), S({}));
}

// A payment settling two stock-ins and offsetting an employee's loan: paid ratios, cost, site,
// payable and day book after save, a change dropping one bill, and delete.
TEST_P(FinanceTest, PaymentSettlesBillsAndOffsetsLoans)
{
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借出", "王五", "YG1", "员工", "400")), 1) << qPrintable(msg);
    // The payment of 1100 is the sum of its lines, 600 for CG1 and 500 for CG2. Of it 300 is set
    // off against the loan, so 800 leaves the bank, while cost, site and payable carry the full
    // 1100.
    Values head = payment("FK1", "1100", "300");
    head["projDetId"] = L("11");
    ASSERT_EQ(savePayment(head, {{"CG1", "1000", "600"}, {"CG2", "500", "500"}}, {{"JK1", "400", "300"}}), 1) << qPrintable(msg);
    // Reads the paid ratio of both stock-ins in id order as one line, so a bill whose ratio should
    // not have moved is checked along with the others.
    auto ratios = [&] {
        QStringList out;
        for (const QString &r : rows("select instockId,payRat from mtrlInstock order by instockId"))
            out << r.section(u'|', 0, 0) + u'|' + n(r.section(u'|', 1));
        return out.join(u' ');
    };
    // 600 of 1000 is 60 per cent and 500 of 500 is 100 per cent.
    EXPECT_EQ(ratios().toStdString(), "CG1|60 CG2|100");
    EXPECT_EQ(S(ledgers("payOut", "FK1")),
              S({"B|A1|2024-05-10|支付 华新建材 材料款 支付方式（转账）||800|P1", "D|P1|1100|||||", "O||1100|-1100|GYS1|P1", "S|11|1100"}));
    // The payment gives only projDetId 11. The readable site name is put together from that row's
    // PP1 and PP2 and stored in the head.
    EXPECT_EQ(one("select consSite from payOut where payOutId='FK1'"), QStringLiteral("一层/客厅"));
    // Of the loan of 400, 300 is offset, so 100 is still open for later payments.
    EXPECT_EQ(one("select unChgAgnst from v_staffLend where lendId='JK1'").toDouble(), 100.0);
    EXPECT_EQ(one("select payedAmt,unPayAmt from v_businessInfo where billId='CG1'").split(u'|').first().toDouble(), 600.0);

    // The new value matches the one line left, CG1 with 700. With the offset still at 300 the bank
    // row falls to 400, and CG2 must go from 100 back to 0 although the new lines no longer
    // mention it.
    head["payOutValue"] = L("700");
    ASSERT_EQ(changePayment(head, {"CG2"}, {{"CG1", "1000", "700"}}, {{"JK1", "400", "300"}}), 1) << qPrintable(msg);
    EXPECT_EQ(ratios().toStdString(), "CG1|70 CG2|0");
    EXPECT_EQ(S(ledgers("payOut", "FK1")),
              S({"B|A1|2024-05-10|支付 华新建材 材料款 支付方式（转账）||400|P1", "D|P1|700|||||", "O||700|-700|GYS1|P1", "S|11|700"}));
    checkBalances();

    // a second payment of the same bill: the ratio of both, then of the one left
    ASSERT_EQ(savePayment(payment("FK2", "200", "0", "现金"), {{"CG1", "1000", "200"}}), 1) << qPrintable(msg);
    // Both payments count towards the bill: 700 + 200 of 1000 gives 90. Once FK1 is deleted only
    // the 200 of FK2 is left, which gives 20.
    EXPECT_EQ(ratios().toStdString(), "CG1|90 CG2|0");
    ASSERT_EQ(deletePayment("FK1"), 1);
    EXPECT_EQ(ratios().toStdString(), "CG1|20 CG2|0");
    EXPECT_EQ(S(ledgers("payOut", "FK1")), S({}));
    EXPECT_EQ(S(ledgers("payOut", "FK2")), S({"C||2024-05-10|支付 华新建材 材料款 支付方式（现金）||200|P1", "D|P1|200|||||", "O||200|-200|GYS1|P1"}));
    ASSERT_EQ(deletePayment("FK2"), 1);
    // After the last payment is gone the ratio is 0 and not empty. A bill that no payment ever
    // touched has an empty one.
    EXPECT_EQ(ratios().toStdString(), "CG1|0 CG2|0");
    checkBalances();
}

// The payment's edge cases: the whole amount offset (no day-book row), part offset, cash with an
// account id, and the prepayment columns of the contracts.
TEST_P(FinanceTest, PaymentOffsetsBooksAndPrepayments)
{
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借出", "王五", "YG1", "员工", "5000")), 1) << qPrintable(msg);
    struct Case
    {
        Values head;
        QStringList posted;
        QString prepaySql, prepaid;
    };
    // Works on a copy of v and overrides or adds the given columns, so each case can start from
    // the standard payment.
    auto with = [](Values v, std::initializer_list<std::pair<const char *, const char *>> set) {
        for (const auto &[k, val] : set)
            v[L(k)] = L(val);
        return v;
    };
    // FK1 offsets all of its 1000, so no day book is touched, yet cost and payable are still
    // posted. FK2 pays 1000 - 600 = 400 from the bank. FK3 is cash with account A1 filled in and
    // must still go to the cash book. FK4 and FK5 also raise a column of their contract, chosen by
    // contract type and cost name.
    const QList<Case> cases = {
        {payment("FK1", "1000", "1000"), {"D|P1|1000|||||", "O||1000|-1000|GYS1|P1"}},
        {payment("FK2", "1000", "600"), {"B|A1|2024-05-10|支付 华新建材 材料款 支付方式（转账）||400|P1", "D|P1|1000|||||", "O||1000|-1000|GYS1|P1"}},
        {payment("FK3", "250", "0", "现金"), {"C||2024-05-10|支付 华新建材 材料款 支付方式（现金）||250|P1", "D|P1|250|||||", "O||250|-250|GYS1|P1"}},
        {with(payment("FK4", "300", "0", "现金"), {{"contId", "ZR1"}, {"contType", "材料租赁合同"}, {"costName", "材料租赁押金"}}),
         {"C||2024-05-10|支付 华新建材 材料款 支付方式（现金）||300|P1", "D|P1|300|||||", "O||300|-300|GYS1|P1"},
         "select foregift from riContract where riContractId='ZR1'", "300"},
        {with(payment("FK5", "200", "0", "现金"),
              {{"contId", "FBHT1"}, {"contType", "分包合同"}, {"provider", "宏达劳务"}, {"providerId", "FBS1"}, {"costName", "分包预付款"}}),
         {"C||2024-05-10|支付 宏达劳务 材料款 支付方式（现金）||200|P1", "D|P1|200|||||", "O||200|-200|FBS1|P1"},
         "select prePayOut from subletCont where subletContId='FBHT1'", "200"},
    };
    for (const Case &c : cases) {
        const QString id = c.head.value("payOutId");
        SCOPED_TRACE(id.toStdString());
        const KpMoney offset = KpMoney::fromDb(c.head.value("ttlCgAgnst"));
        // The head's offset total must equal the sum of its offset lines, so a case with an offset
        // gets one line of just that amount and a case without gets none.
        const QList<Offset> offsets = offset.isZero() ? QList<Offset>{} : QList<Offset>{{"JK1", "5000", offset.toString()}};
        ASSERT_EQ(savePayment(c.head, {}, offsets), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("payOut", id)), S(c.posted));
        if (!c.prepaySql.isEmpty())
            EXPECT_EQ(n(one(c.prepaySql)), c.prepaid);
        ASSERT_EQ(deletePayment(id), 1);
        EXPECT_EQ(S(ledgers("payOut", id)), S({}));
        // Deleting the payment must also take its amount back out of the contract, from 300 or 200
        // to 0.
        if (!c.prepaySql.isEmpty())
            EXPECT_EQ(n(one(c.prepaySql)), QStringLiteral("0"));
    }
    checkBalances();
}

// The contract's payment limit: by the contract amount or by the cumulative payable, asked also
// without a page; No refuses, a settled contract or one without a ratio is never limited.
TEST_P(FinanceTest, PaymentContractLimit)
{
    // The contract is worth 1000 and 50 per cent of it may be paid, so the limit is 500 and a
    // payment of 600 raises the question.
    Values head = payment("FK1", "600", "0", "现金");
    head["contId"] = L("FBHT1");
    head["contType"] = L("分包合同");
    head["provider"] = L("宏达劳务");
    head["providerId"] = L("FBS1");
    {
        MessageBoxScript boxes;
        // The answer No turns the question into a refusal: the save returns 0 before its
        // transaction, msg names the contract, and no payment row exists.
        boxes.answer(IDNO);
        EXPECT_EQ(savePayment(head, {}), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("累计付款金额：600 超出了合同规定的可支付金额：500.00 ！是否继续保存？"));
        EXPECT_EQ(msg, QStringLiteral("用户选择不保存合同编号： “FBHT1”的付款单！"));
        EXPECT_EQ(one("select count(*) from payOut"), QStringLiteral("0"));
    }
    // under any other condition the cumulative payable (a progress bill of 800) decides: limit 400
    run(L("update subletCont set payCtn='按照进度款';"
          "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('JD1','2024-05-01','FBHT1','P1','FBS1',800)"));
    // 450 would pass the limit of 500 from the contract amount but exceeds 50 per cent of the 800
    // billed, which is 400. The question therefore shows that the other basis is in use.
    head["payOutValue"] = L("450");
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        ASSERT_EQ(savePayment(head, {}), 1) << qPrintable(msg);
        EXPECT_EQ(boxes.last().text, QStringLiteral("累计付款金额：450 超出了合同规定的可支付金额：400.00 ！是否继续保存？"));
    }
    ASSERT_EQ(deletePayment("FK1"), 1);
    // First the contract is settled with its ratio still 50, then unsettled with a ratio of 0. The
    // same 450 that raised the question above is now saved with no answer prepared. The payment is
    // deleted each time so that its id can be used again.
    for (const char *fix : {"update subletCont set isSettled='是'", "update subletCont set isSettled='否',payCtnRat=0"}) {
        run(L(fix));
        ASSERT_EQ(savePayment(head, {}), 1) << fix << qPrintable(msg);
        ASSERT_EQ(deletePayment("FK1"), 1);
    }
}

// Bad input of a payment: an unknown contract, amounts above the bill or the loan or what is still
// open, letters in an amount, an offset total above the payment: a message and nothing stored.
// A ledger write of the posting that fails (the payable ledger refuses every row): the save fails
// with the database's box, and nothing of it stays (the paid ratio, the cost row, the day book);
// the same payment saves once the ledger takes rows again. On PostgreSQL the ledger row goes out
// ahead of the day book's read, which reports the failure.
TEST_P(FinanceTest, PaymentWhoseLedgerWriteFailsLeavesNothing)
{
    // a payment first: the statements' shapes are known (on PostgreSQL prepared, so sent ahead)
    ASSERT_EQ(savePayment(payment("FK0", "100"), {{"CG2", "500", "100"}}), 1) << qPrintable(msg);
    // Makes inserts into the payable ledger fail inside the database. PostgreSQL gets a rule that
    // replaces the insert with a division by zero, SQLite a trigger that aborts. The reads that
    // the test makes afterwards are not affected.
    ASSERT_TRUE(agent->Execute(pg() ? QStringLiteral("create rule zzKeep as on insert to v_spobill do instead select 1/0")
                                    : QStringLiteral("create trigger zzKeep before insert on v_spoBill begin select raise(abort, 'kept'); end")));
    // The snapshot is taken after FK0 is posted, so the later comparison shows both that FK1 left
    // nothing and that the rows of FK0 survived.
    const auto before = rows("select tblName,billId from v_dayProjCost union all select tblName,billId from cashDayBookRow union all "
                             "select tblName,billId from depositDayBookRow");
    {
        MessageBoxScript boxes;  // the database error is reported
        // Any further box would be answered too, so a second report could not stop the test. The
        // count below then demands that the failure was reported just once.
        boxes.answerRest(IDOK);
        EXPECT_EQ(savePayment(payment("FK1", "300"), {{"CG1", "1000", "300"}}), 0);
        EXPECT_EQ(boxes.count(), 1);
    }
    // An empty ratio, and not 0, proves that the update of the stock-in was rolled back along with
    // the ledgers.
    EXPECT_EQ(one("select payRat from mtrlInstock where instockId='CG1'"), QString());   // never paid
    EXPECT_EQ(S(ledgers("payOut", "FK1")), S({}));
    EXPECT_EQ(rows("select tblName,billId from v_dayProjCost union all select tblName,billId from cashDayBookRow union all "
                   "select tblName,billId from depositDayBookRow"),
              before);
    ASSERT_TRUE(agent->Execute(pg() ? QStringLiteral("drop rule zzKeep on v_spobill") : QStringLiteral("drop trigger zzKeep")));
    // The same id and lines are used again, which works only if the failed attempt left no head or
    // line row behind. The ratio is then 300 of 1000 = 30.
    ASSERT_EQ(savePayment(payment("FK1", "300"), {{"CG1", "1000", "300"}}), 1) << qPrintable(msg);
    EXPECT_EQ(n(one("select payRat from mtrlInstock where instockId='CG1'")), QStringLiteral("30"));
    checkBalances();
}

// The first three saves set what is still open. CG1 has 1000 - 700 = 300 left to pay, and JK1 has
// 500 - 100 repaid - 150 offset = 250 left to offset. Each refused case goes just beyond one of
// these limits or breaks another single rule.
TEST_P(FinanceTest, PaymentRefusals)
{
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借出", "王五", "YG1", "员工", "500")), 1) << qPrintable(msg);
    Values repaid = repayment("HK1", "还入", "王五", "YG1", "员工", "100", "0", "100");
    // The loan's id ties the repayment to JK1. Its 100 then counts against what payments may still
    // offset.
    repaid["lendId"] = L("JK1");
    ASSERT_EQ(save(repay, "repay", "repayId", repaid), 1) << qPrintable(msg);
    ASSERT_EQ(savePayment(payment("FK0", "700"), {{"CG1", "1000", "700"}}, {{"JK1", "500", "150"}}), 1) << qPrintable(msg);
    Values unknown = payment("FK1", "100");
    unknown["contId"] = L("HT-X");
    unknown["contType"] = L("其他合同");
    struct Case
    {
        Values head;
        QList<Settle> settles;
        QList<Offset> offsets;
        QString text;
    };
    // 600 is above CG2's full 500, while 400 is within CG1's 1000 but above the 300 still open, so
    // the two messages differ. The offsets follow the same pattern with 600 against 500 and 300
    // against 250. The last case has no lines and fails on the head, with 200 offset in a payment
    // of 100.
    const QList<Case> cases = {
        {unknown, {}, {}, L("导入数据时合同编号：HT-X 的合同类型不存在，请重新填写合同类型！")},
        {payment("FK1", "100"), {{"CG2", "500", "600"}}, {}, L("业务单号 CG2 的本次付款金额： 600.000 不能大于应付金额： 500.000！")},
        {payment("FK1", "100"), {{"CG1", "1000", "400"}}, {}, L("业务单号 CG1 的本次付款金额： 400.000 不能大于上次未付金额： 300.000！")},
        {payment("FK1", "100"), {{"CG1", "1000", "1OO"}}, {}, L("本次付款金额：“1OO” 不是有效的金额，请重新填写！")},
        {payment("FK1", "100"), {}, {{"JK1", "500", "600"}}, L("借款单号 JK1 的本次冲抵金额： 600.00 不能大于借款金额： 500.00！")},
        {payment("FK1", "300"), {}, {{"JK1", "500", "300"}}, L("借款单号 JK1 的本次冲抵金额： 300.00 不能大于上次未冲抵金额： 250.00！")},
        {payment("FK1", "100", "200"), {}, {}, L("本次冲抵总金额： 200.00 不能大于本次付款金额： 100.00！")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(savePayment(c.head, c.settles, c.offsets), 0) << qPrintable(c.text);
        EXPECT_EQ(msg, c.text);
        // The one row is FK0 from the preparation, so a count of 1 means that none of the refused
        // payments was stored.
        EXPECT_EQ(one("select count(*) from payOut"), QStringLiteral("1"));
        EXPECT_EQ(S(ledgers("payOut", "FK1")), S({}));
    }
    // a contract of the right kind whose party does not match
    unknown["contId"] = L("FBHT1");
    // The contract now exists and its type fits, but it belongs to FBS1 while the payment names
    // GYS1, so the check of project and party refuses it.
    unknown["contType"] = L("分包合同");
    EXPECT_EQ(savePayment(unknown, {}), 0);
    EXPECT_EQ(msg, QStringLiteral("工程名称：蓝湾花园 与 对方单位：华新建材 对应的合同编号：FBHT1 无效，请重新选择合同编号！"));
}

// Approval configured for the payment: the save updates the paid ratios only; the finished approval
// posts; its withdrawal removes the postings.
TEST_P(FinanceTest, PaymentWaitsForItsApproval)
{
    approval("payOut");
    ASSERT_EQ(savePayment(payment("FK1", "300"), {{"CG1", "1000", "300"}}), 1) << qPrintable(msg);
    // The ratio is already 30 while the ledgers are still empty: the bill counts as paid in part
    // from the save on, which keeps other payments from using the same open amount during the
    // approval.
    EXPECT_EQ(n(one("select payRat from mtrlInstock where instockId='CG1'")), QStringLiteral("30"));
    EXPECT_EQ(S(ledgers("payOut", "FK1")), S({}));
    ASSERT_EQ(approve(pay, "FK1", true), 1);
    const QStringList posted = {"B|A1|2024-05-10|支付 华新建材 材料款 支付方式（转账）||300|P1", "D|P1|300|||||", "O||300|-300|GYS1|P1"};
    EXPECT_EQ(S(ledgers("payOut", "FK1")), S(posted));
    // Withdrawal takes back the ledger rows only as far as this test looks. The payment itself and
    // its lines stay stored.
    ASSERT_EQ(approve(pay, "FK1", false), 1);
    EXPECT_EQ(S(ledgers("payOut", "FK1")), S({}));
}

// Loans posted and removed in random date order, some changed: the balances read equal the running
// sums of the rows, on both books and per project.
TEST_P(FinanceTest, BackDatedPostingsKeepTheBalances)
{
    // The fixed seed makes the generator repeat the same numbers on each run, so a failing
    // sequence can be run again.
    QRandomGenerator rnd(95);
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("JK%1").arg(i);
        // bounded excludes its limit, so the offset is 0 to 89 days and the dates run from
        // 2024-01-01 to 2024-03-30. With 30 loans in that span, new rows often land before rows
        // already posted, and the later balances must be moved.
        const QString date = QDate(2024, 1, 1).addDays(rnd.bounded(90)).toString(QStringLiteral("yyyy-MM-dd"));
        // 100 to 999 and never 0, because a loan of 0 has no day-book row and would upset the
        // count at the end. The array is a named variable so that its bytes live on while loan
        // reads them.
        const QByteArray value = QByteArray::number(100 + rnd.bounded(900));
        Values v = loan("", rnd.bounded(2) ? "借出" : "借入", "华新建材", "GYS1", "供应商", value.constData(), rnd.bounded(2) ? "现金" : "转账",
                        date.toUtf8().constData());
        v["lendId"] = id;
        v["projectId"] = rnd.bounded(2) ? L("P1") : L("P2");
        ASSERT_EQ(save(lend, "lend", "lendId", v), 1) << qPrintable(msg);
        ids << id;
        // True for i = 3, 10, 17 and 24. The new date can move a loan's row forwards or backwards
        // past its neighbours.
        if (i % 7 == 3) {
            v["lendDate"] = QDate(2024, 1, 1).addDays(rnd.bounded(90)).toString(QStringLiteral("yyyy-MM-dd"));
            ASSERT_EQ(change(lend, "lend", "lendId", v), 1) << qPrintable(msg);
        }
        // True for i = 4, 9, 14, 19, 24 and 29, so 6 of the 30 loans are removed. takeAt also
        // drops the id from the list, which keeps ids equal to the loans still posted.
        if (i % 5 == 4)
            ASSERT_EQ(remove(lend, "lend", "lendId", ids.takeAt(rnd.bounded(int(ids.size())))), 1);
    }
    checkBalances();
    // A supplier's loan has one row, in the cash book or in the bank book, so the rows of both
    // together must equal the 24 loans left.
    EXPECT_EQ(one("select count(*) from v_cashDayBook").toInt() + one("select count(*) from v_depositDayBook").toInt(), ids.size());
}

// ---- receipts, other payments, taxes, cash movements, debt relief, opening balances ----

struct CashBill
{
    const char *table, *key;
};

// Receipts by subject: an ordinary one to the receivable ledger, the project advance kept in the
// contract, a refund of returned material raising the payable; change and delete.
TEST_P(FinanceTest, ReceiptsBySubject)
{
    // The contract begins with an advance of 100, not 0, so the test sees whether a receipt adds
    // to the stored figure or overwrites it.
    run(L("delete from payIn;delete from projCont;insert into projCont (projContId,projectId,projAdvAmt) values ('HT1','P1',100)"));
    CDHPayIn h;
    struct Case
    {
        const char *id, *subject, *payType;
        QStringList posted;
        const char *advance;
    };
    // SK1 leaves the advance at 100. SK2 raises it by its 2000 to 2100 and goes through the bank.
    // SK3 is money back for returned material, so it is posted as a payable of 300 and not as a
    // settled receivable.
    const QList<Case> cases = {
        {"SK1", "工程进度款", "现金", {"C||2024-05-11|收 工程进度款  收款方式（现金）|5000||P1", "D|P1||||5000||", "I||5000|-5000|GYS1|P1"}, "100"},
        {"SK2", "工程预付款", "转账", {"B|A1|2024-05-11|收 工程预付款  收款方式（转账）|2000||P1", "D|P1||||2000||", "I||2000|-2000|GYS1|P1"}, "2100"},
        {"SK3", "材料退货款", "现金", {"C||2024-05-11|收 材料退货款  收款方式（现金）|300||P1", "D|P1|||300|||", "O|300||300|GYS1|P1"}, "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QByteArray amount = QByteArray(c.id) == "SK1" ? "5000" : QByteArray(c.id) == "SK2" ? "2000" : "300";
        Values v{{"payInId", L(c.id)},        {"payInDate", L("2024-05-11")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                 {"providerId", L("GYS1")},  {"costName", L(c.subject)},     {"payType", L(c.payType)}, {"accountId", L("A1")},
                 {"payInValue", L(amount)},   {"inTime", L("2024-05-11 08:00:00")}};
        ASSERT_EQ(save(h, "payIn", "payInId", v), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("payIn", c.id)), S(c.posted));
        EXPECT_EQ(n(one("select projAdvAmt from projCont where projContId='HT1'")), L(c.advance));
        // As with the loans, the form goes without inTime, so the new entry time checked below has
        // to come from the hooker.
        v.remove("inTime");
        ASSERT_EQ(change(h, "payIn", "payInId", v), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("payIn", c.id)), S(c.posted));
        // The change posts the same amount again, so the old 2000 has to be taken out of the
        // advance as the new one goes in. Otherwise the contract would show 4100.
        EXPECT_EQ(n(one("select projAdvAmt from projCont where projContId='HT1'")), L(c.advance));
        EXPECT_NE(one(QStringLiteral("select inTime from payIn where payInId='%1'").arg(L(c.id))).left(10), QStringLiteral("2024-05-11"));
        ASSERT_EQ(remove(h, "payIn", "payInId", L(c.id)), 1);
        EXPECT_EQ(S(ledgers("payIn", c.id)), S({}));
        // Each receipt is removed before the next, so the advance is back at 100 and the figures
        // of the cases do not add up.
        EXPECT_EQ(n(one("select projAdvAmt from projCont where projContId='HT1'")), QStringLiteral("100"));
    }
    checkBalances();
}

// The amounts hang together as arrears = value - paid, and the hooker refuses a bill that breaks
// this. The offset counts as part of the paid amount.
Values otherPayment(const char *id, const char *subject, const char *value, const char *paid, const char *arrear, const char *offset = "0")
{
    return {{"payOutId", L(id)},        {"payDate", L("2024-05-12")}, {"projectId", L("P1")},   {"projectName", L("蓝湾花园")},
            {"providerId", L("GYS1")},  {"titleName", L(subject)},    {"payValue", L(value)},   {"payedAmount", L(paid)},
            {"arrearAmount", L(arrear)}, {"ttlCgAgnst", L(offset)},    {"payType", L("现金")},   {"accountId", QString()},
            {"inTime", L("2024-05-12 08:00:00")}};
}

// Unlike a payment, this bill posts its own cost and debt as well as the money paid, so one bill
// gives both the total and the settled side of the payable.
TEST_P(FinanceTest, OtherPayments)
{
    run(L("delete from otherPayOut;delete from otherPayOutDet"));
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借出", "王五", "YG1", "员工", "1000")), 1) << qPrintable(msg);
    CDHOtherPayOut h;
    struct Case
    {
        Values bill;
        QStringList posted;
    };
    // QT1 costs 500, of which 300 is paid in cash: POValue 300, SPOValue, otherCost and actCost
    // 500, and a payable of 500 - 300 = 200. QT2 has the same ledgers but offsets the whole 300,
    // so no cash moves. QT3 with all amounts at 0 is accepted and posts nothing.
    const QList<Case> cases = {
        {otherPayment("QT1", "其他", "500", "300", "200"),
         {"C||2024-05-12|支付 其他 （现金）||300|P1", "D|P1|300||500||500|500", "O|500|300|200|GYS1|P1"}},
        {otherPayment("QT2", "其他", "500", "300", "200", "300"), {"D|P1|300||500||500|500", "O|500|300|200|GYS1|P1"}},
        {otherPayment("QT3", "其他", "0", "0", "0"), {}},
    };
    for (const Case &c : cases) {
        const QString id = c.bill.value("payOutId");
        SCOPED_TRACE(id.toStdString());
        // save writes the head alone, so the offset line is put in by hand first. It also outlives
        // the removal of QT2, and its 300 is what lowers the loan's open amount from 1000 to 700
        // below.
        if (id == QStringLiteral("QT2"))
            run(L("insert into otherPayOutDet (payOutId,lendId,lendValue,chgAgnst) values ('QT2','JK1',1000,300)"));
        ASSERT_EQ(save(h, "otherPayOut", "payOutId", c.bill), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers("otherPayOut", id)), S(c.posted));
        ASSERT_EQ(remove(h, "otherPayOut", "payOutId", id), 1);
        EXPECT_EQ(S(ledgers("otherPayOut", id)), S({}));
    }
    // the other payment's loan offset counts against what a payment may still offset
    EXPECT_EQ(one("select unChgAgnst from v_staffLend where lendId='JK1'").toDouble(), 700.0);
    // The offset of 200 is measured against the 100 paid now and not against the bill's value of
    // 500.
    EXPECT_EQ(save(h, "otherPayOut", "payOutId", otherPayment("QT4", "其他", "500", "100", "400", "200")), 0);
    EXPECT_EQ(msg, QStringLiteral("本次冲抵总金额： 200.00 不能大于本次付款金额： 100.00！"));
    EXPECT_EQ(S(ledgers("otherPayOut", "QT4")), S({}));
}

// The cost-plan control of measure costs and management fees: the question (also without a page)
// with No, the refusal, and the head office's management fees with the whole staff salary.
TEST_P(FinanceTest, OtherPaymentCostPlan)
{
    // The two kinds of cost are configured differently: measure costs above the plan may be saved
    // after a question, management fees above it are refused outright. This explains the two
    // outcomes below.
    run(L("delete from otherPayOut;delete from measureCostPlan;delete from costPlanCfg;"
          "insert into costPlanCfg (measureAmt,manage) values ('可以保存','禁止保存');"
          "insert into measureCostPlan (measureCPId,projectId,projectName,totalAmount) values ('CS1','P1','蓝湾花园',400)"));
    // 00 is the head office. Its management fees are counted together with the staff salary, so
    // 800 of the plan of 1000 is used up before any bill is entered.
    run(L("delete from manageCostPlan;delete from staffSalary;"
          "insert into manageCostPlan (manageCPId,projectId,projectName,totalAmount) values ('GL1','00','公司总部',1000);"
          "insert into staffSalary (staffSalaryId,slryAmount) values ('GZ1',800)"));
    CDHOtherPayOut h;
    {
        MessageBoxScript boxes;
        // 500 against a plan of 400 raises the question, and No makes the save return 0 with its
        // own message.
        boxes.answer(IDNO);
        EXPECT_EQ(save(h, "otherPayOut", "payOutId", otherPayment("QT1", "措施费", "500", "500", "0")), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("工程：蓝湾花园 的 措施费 合计为：500.00，超出了 措施费 成本计划的总金额：400.00，是否继续保存？"));
        EXPECT_EQ(msg, QStringLiteral("用户选择不保存工程编号编号：“P1” 的其他支出！"));
    }
    // 800 salary + 300 = 1100 is above 1000. This bill is refused without a question, so no box is
    // scripted.
    Values office = otherPayment("QT2", "管理费", "300", "300", "0");
    office["projectId"] = L("00");
    office["projectName"] = L("公司总部");
    EXPECT_EQ(save(h, "otherPayOut", "payOutId", office), 0);
    EXPECT_EQ(msg, QStringLiteral("工程：公司总部 的 管理费 合计为：1100.00，超出了 管理费 成本计划的总金额：1000.00，当前配置为禁止保存！"));
    // 800 + 200 = 1000 equals the plan and passes, so only a sum above the plan is refused. Value
    // and paid amount are changed together because the arrears of 0 must still fit.
    office["payValue"] = office["payedAmount"] = L("200");
    ASSERT_EQ(save(h, "otherPayOut", "payOutId", office), 1) << qPrintable(msg);
    EXPECT_EQ(one("select count(*) from otherPayOut"), QStringLiteral("1"));
}

// The movements differ in table and hooker but share one contract: the save posts, a change with
// the same values gives the same rows again, and a removal leaves nothing.
TEST_P(FinanceTest, TaxesCashMovementsAndDebtRelief)
{
    for (const char *t : {"taxFee", "collection", "deposit", "virement", "balanceAdjust", "debtRelief"})
        run(QStringLiteral("delete from %1").arg(L(t)));
    CDHTaxFee tax;
    ASSERT_EQ(save(tax, "taxFee", "taxFeeId",
                   {{"taxFeeId", L("SF1")}, {"payDate", L("2024-05-13")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                    {"payType", L("转账")}, {"accountId", L("A1")}, {"taxValue", L("120")}, {"projDetId", L("11")}}),
              1)
        << qPrintable(msg);
    // The digest shows 支票 although the bill is paid by 转账, and the row goes to bank book A1. The
    // tax counts only in actCost. The site row has an empty POValue because the tax stands in a
    // column of its own, read on the next line.
    EXPECT_EQ(S(ledgers("taxFee", "SF1")), S({"B|A1|2024-05-13|付 税费 款项（支票）||120|P1", "D|P1||||||120", "S|11|"}));
    EXPECT_EQ(n(one("select taxFee from v_consSiteCost where billId='SF1'")), QStringLiteral("120"));
    ASSERT_EQ(remove(tax, "taxFee", "taxFeeId", "SF1"), 1);
    EXPECT_EQ(S(ledgers("taxFee", "SF1")), S({}));

    struct Case
    {
        // A pointer to the base class, so that one table can hold bills of different hookers. The
        // objects are declared before the list and outlive it.
        CKpDOHooker *h;
        const char *table, *key;
        Values bill;
        QStringList posted;
    };
    CDHCollection collection;
    CDHDeposit deposit;
    CDHVirement virement;
    CDHBalanceAdjust adjust;
    CDHDebtRelief relief;
    // An empty account stands for the cash side. The project names are derived from the ids, P1
    // giving one name and anything else the other, because the cash digest spells them out.
    auto vire = [](const char *id, const char *src, const char *srcProj, const char *des, const char *desProj) {
        return Values{{"virementId", L(id)},  {"virementDate", L("2024-05-14")}, {"vireAmount", L("80")}, {"srcAccountId", L(src)},
                      {"srcProjId", L(srcProj)}, {"srcProjName", L(*srcProj == 'P' && srcProj[1] == '1' ? "蓝湾花园" : "金沙小区")},
                      {"desAccountId", L(des)},  {"desProjId", L(desProj)},
                      {"desProjName", L(*desProj == 'P' && desProj[1] == '1' ? "蓝湾花园" : "金沙小区")}};
    };
    // The transfer's four forms follow from which accounts are empty: cash to cash, bank to bank,
    // cash to bank and bank to cash, each with a credit at the source and a debit at the target.
    // Withdrawal and deposit carry no project and post under 00. The debt relief of 300 appears as
    // a negative payable, and one of 0 posts nothing.
    const QList<Case> cases = {
        {&collection, "collection", "collectionId",
         {{"collectionId", L("QK1")}, {"collectionDate", L("2024-05-14")}, {"accountId", L("A1")}, {"amount", L("500")}},
         {"B|A1|2024-05-14|提现||500|00", "C||2024-05-14|提现|500||00"}},
        {&deposit, "deposit", "depositId",
         {{"depositId", L("CK1")}, {"depositDate", L("2024-05-14")}, {"accountId", L("A1")}, {"amount", L("200")}},
         {"B|A1|2024-05-14|存入现金|200||00", "C||2024-05-14|存款||200|00"}},
        {&virement, "virement", "virementId", vire("ZZ1", "", "P1", "", "P2"),
         {"C||2024-05-14|现金转账：从 蓝湾花园 转到 金沙小区 ||80|P1", "C||2024-05-14|现金转账：从 蓝湾花园 转到 金沙小区 |80||P2"}},
        {&virement, "virement", "virementId", vire("ZZ2", "A1", "P1", "A2", "P1"),
         {"B|A1|2024-05-14|银行转账：从账号A1转到账号A2||80|P1", "B|A2|2024-05-14|银行转账：从账号A1转到账号A2|80||P1"}},
        {&virement, "virement", "virementId", vire("ZZ3", "", "P1", "A2", "P2"),
         {"B|A2|2024-05-14|现金账转银行账：转入账号A2|80||P2", "C||2024-05-14|现金账转银行账：转入账号A2||80|P1"}},
        {&virement, "virement", "virementId", vire("ZZ4", "A1", "P1", "", "P2"),
         {"B|A1|2024-05-14|银行账转现金账：从账号A1转出||80|P1", "C||2024-05-14|银行账转现金账：从账号A1转出|80||P2"}},
        {&adjust, "balanceAdjust", "balanceAdjustId",
         {{"balanceAdjustId", L("YE1")}, {"adjustDate", L("2024-05-14")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
          {"adjustType", L("减少")}, {"adjustAmount", L("200")}, {"adjustTarget", L("现金账")}},
         {"C||2024-05-14|调整工程现金账余额||200|P1"}},
        {&relief, "debtRelief", "debtReliefId",
         {{"debtReliefId", L("JM1")}, {"debtDate", L("2024-05-14")}, {"projectId", L("P1")}, {"providerId", L("GYS1")}, {"debtAmount", L("300")}},
         {"D|P1|||-300|||", "O|-300|0|-300|GYS1|P1"}},
        {&relief, "debtRelief", "debtReliefId",
         {{"debtReliefId", L("JM2")}, {"debtDate", L("2024-05-14")}, {"projectId", L("P1")}, {"providerId", L("GYS1")}, {"debtAmount", L("0")}}, {}},
    };
    for (const Case &c : cases) {
        const QString id = c.bill.value(L(c.key));
        SCOPED_TRACE(id.toStdString());
        QStringList want = c.posted;
        // The rows are listed source first for reading, which is not always sorted order. In ZZ1
        // the target's 80 comes after one bar and the source's after two, so sorting puts the
        // target first.
        want.sort();
        ASSERT_EQ(save(*c.h, L(c.table), L(c.key), c.bill), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers(c.table, id)), S(want));
        ASSERT_EQ(change(*c.h, L(c.table), L(c.key), c.bill), 1) << qPrintable(msg);
        EXPECT_EQ(S(ledgers(c.table, id)), S(want));
        checkBalances();
        ASSERT_EQ(remove(*c.h, L(c.table), L(c.key), id), 1);
        EXPECT_EQ(S(ledgers(c.table, id)), S({}));
    }
    // the transfer's checks; letters in an amount
    for (const auto &[bill, text] : {std::pair{vire("ZZ5", "", "P1", "A1", "P1"), L("不能在同一个项目或公司中进行当前转账！")},
                                     std::pair{vire("ZZ6", "A1", "P1", "a1", "P1"), L("账户编号和工程编号不能同时相同！")}}) {
        // ZZ5 moves money from cash to bank within one project and is refused, while ZZ2 above
        // moves it between two accounts of one project and is allowed. ZZ6 gives A1 and a1 as
        // accounts, which are taken as the same despite their case.
        EXPECT_EQ(save(virement, "virement", "virementId", bill), 0);
        EXPECT_EQ(msg, text);
    }
    Values bad = vire("ZZ7", "A1", "P1", "A2", "P1");
    // Saved while still valid, so that the bad amount is tried as a change to a posted transfer
    // whose two rows must survive.
    ASSERT_EQ(save(virement, "virement", "virementId", bad), 1) << qPrintable(msg);
    bad["vireAmount"] = L("8O");
    EXPECT_EQ(change(virement, "virement", "virementId", bad), 0);
    EXPECT_EQ(msg, QStringLiteral("转账金额：“8O” 不是有效的金额，请重新填写！"));
    EXPECT_EQ(ledgers("virement", "ZZ7").size(), 2);
    // a removal whose query fails rolls the delete back: the bill and its rows stay; a record that
    // is not there is nothing to remove
    run(L("alter table virement rename column inTime to inTimeGone"));
    {
        // The renamed column makes a query of the removal fail. The guard gives the column its
        // name back at the end of the block even if a check leaves early, since the table is
        // needed again below.
        const auto restore = qScopeGuard([&] { run(L("alter table virement rename column inTimeGone to inTime")); });
        MessageBoxScript box;
        box.answer(IDOK);
        EXPECT_EQ(remove(virement, "virement", "virementId", "ZZ7"), 0);
        // Compares the whole list of boxes, so it demands this text and no second box.
        EXPECT_EQ(box.texts(), QStringList{L("发生了数据库错误！请保存当前的日志文件，\n\n日志文件记录在本软件安装目录的 log 目录下。")});
    }
    EXPECT_EQ(one("select count(*) from virement where virementId='ZZ7'"), QStringLiteral("1"));
    EXPECT_EQ(ledgers("virement", "ZZ7").size(), 2);
    EXPECT_EQ(remove(virement, "virement", "virementId", "ZZ9"), 1);
    checkBalances();
}

// Opening balances dated 1900-01-01: the cash of a project changed from 10000 to 12000 (later
// balances follow), the receivable; a numeric key that is no number posts nothing.
TEST_P(FinanceTest, OpeningBalances)
{
    // The loan is posted first, so the opening balance entered afterwards lands before an existing
    // row and has to raise that row's stored balance.
    run(L("delete from initCash;delete from initSPI"));
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借入", "华新建材", "GYS1", "供应商", "500")), 1) << qPrintable(msg);
    CDHInitCash cash;
    Values v{{"initCashId", L("7")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("10000")}};
    ASSERT_EQ(save(cash, "initCash", "initCashId", v), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initCash", "7")), S({"C||1900-01-01| 蓝湾花园 ：期初余额|10000||P1"}));
    EXPECT_EQ(one("select inTime from v_cashDayBook where billId='7'").left(10), QStringLiteral("1900-01-01"));
    // 10000 opening + 500 borrowed. When the opening cash goes to 12000 the loan's row must follow
    // to 12500, and after the removal it is back at 500.
    EXPECT_EQ(n(one("select balance from v_cashDayBook where billId='JK1'")), QStringLiteral("10500"));
    v["initCash"] = L("12000");
    ASSERT_EQ(change(cash, "initCash", "initCashId", v), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initCash", "7")), S({"C||1900-01-01| 蓝湾花园 ：期初余额|12000||P1"}));
    EXPECT_EQ(n(one("select balance from v_cashDayBook where billId='JK1'")), QStringLiteral("12500"));
    checkBalances();
    ASSERT_EQ(remove(cash, "initCash", "initCashId", "7"), 1);
    EXPECT_EQ(n(one("select balance from v_cashDayBook where billId='JK1'")), QStringLiteral("500"));

    CDHInitSPI spi;
    ASSERT_EQ(save(spi, "initSPI", "initId", {{"initId", L("3")}, {"projectId", L("P1")}, {"providerId", L("GYS1")}, {"initPayInAmt", L("800")}}), 1)
        << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initSPI", "3")), S({"I|800||800|GYS1|P1"}));
    // The first ten characters of the joined row are the bill date, so the type that follows is
    // cut off.
    EXPECT_EQ(one("select billDate,billType from v_spiBill where billId='3'").left(10), QStringLiteral("1900-01-01"));
    ASSERT_EQ(remove(spi, "initSPI", "initId", "3"), 1);
    EXPECT_EQ(S(ledgers("initSPI", "3")), S({}));
    // The trigger is called directly, without the check and insert of save, so the odd key reaches
    // it. It must give 0 rather than post under a key that is not a number.
    Values odd{{"initCashId", L("8 or 1=1")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("1")}};
    bind(cash, &odd);
    cash.m_strRowID = odd["initCashId"];
    EXPECT_EQ(cash.TrgForIns(), 0);
}

// The opening balances' unique configurations: a second opening cash of a project, a second opening
// deposit of an account and project, are refused by the save engine with nothing posted; another
// project's is saved and posted.
TEST_P(FinanceTest, SecondOpeningRecordRefused)
{
    run(L("delete from initCash;delete from initDeposit"));
    CDHInitCash cash;
    CDHInitDeposit deposit;
    // The save engine finds the hooker through this global table by the object's number, so the
    // local hookers are entered there for the two opening-balance objects.
    g_arrViewAttr[429].hooker = &cash;
    g_arrViewAttr[430].hooker = &deposit;
    // the bank accounts are checked in the user's scope: a user who may see the others' accounts
    const quint32 grantedBefore = g_arrViewAttr[413].granted;
    g_arrViewAttr[413].granted = KP_RIGHT_MASK;
    // The global table outlives the test, so the pointers and the granted rights must be put back.
    // The guard is declared after the hookers and is therefore destroyed before them, which clears
    // the pointers while the objects still exist.
    const auto unhook = qScopeGuard([grantedBefore] {
        g_arrViewAttr[429].hooker = g_arrViewAttr[430].hooker = nullptr;
        g_arrViewAttr[413].granted = grantedBefore;
    });
    // The field definitions have to be in place before PrepareDOSaveParam is given the columns of
    // a record.
    ASSERT_EQ(KP_LoadDOFields(429), 1);
    ASSERT_EQ(KP_LoadDOFields(430), 1);
    // Saves one record through the engine and not through the fixture's save, because the unique
    // configuration is checked there. The Values hold no id, and err is filled from the record on
    // success as well as on refusal.
    auto saveOne = [&](quint32 doid, const Values &v, QString *err) {
        _stDOSaveParam rec;
        if (!PrepareDOSaveParam(nullptr, doid, rec, doid, v.keys())) {
            *err = rec.strErr;
            return 0;
        }
        QString key;
        const int ok = InsertDORecord(rec, key, v, 1, 1);
        *err = rec.strErr;
        return ok;
    };
    // first and second agree in the unique columns and differ in the amount. other differs from
    // first in the project alone.
    struct Case
    {
        quint32 doid;
        const char *table, *book;
        Values first, second, other;
        const char *refusal;
    };
    // Opening cash is unique by project, an opening deposit by account and project together. This
    // is why a second deposit on A1 is accepted for P2.
    const Case cases[] = {
        {429, "initCash", "v_cashDayBook",
         {{"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("10000")}},
         {{"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("500")}},
         {{"projectId", L("P2")}, {"projectName", L("金沙小区")}, {"initCash", L("700")}},
         "工程编号=“P1” 的 【期初现金余额】 已经存在！"},
        {430, "initDeposit", "v_depositDayBook",
         {{"accountId", L("A1")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initDeposit", L("20000")}},
         {{"accountId", L("A1")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initDeposit", L("900")}},
         {{"accountId", L("A1")}, {"projectId", L("P2")}, {"projectName", L("金沙小区")}, {"initDeposit", L("800")}},
         "银行账号=“A1”，工程编号=“P1” 的 【期初银行存款】 已经存在！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString book = L(c.book);
        QString err;
        ASSERT_EQ(saveOne(c.doid, c.first, &err), 1) << qPrintable(err);
        EXPECT_EQ(saveOne(c.doid, c.second, &err), 0);
        EXPECT_EQ(err, L(c.refusal));
        EXPECT_EQ(one(QStringLiteral("select count(*) from %1").arg(L(c.table))), QStringLiteral("1"));
        // One day-book row means that the refused record posted nothing. After the other project's
        // record there must be two.
        EXPECT_EQ(rows(QStringLiteral("select debit from %1 where tblName='%2'").arg(book, L(c.table))).size(), 1);
        ASSERT_EQ(saveOne(c.doid, c.other, &err), 1) << qPrintable(err);
        EXPECT_EQ(rows(QStringLiteral("select debit from %1 where tblName='%2'").arg(book, L(c.table))).size(), 2);
    }
    checkBalances();
}

// Amounts the pages compute: a repayment without its total, an other payment without its arrears,
// a payment with loan offsets but no offset total are refused with the formula named, nothing
// stored; so are a tax, receipt, withdrawal, transfer or payment of 0; a payment row is not refused because another payment's row of the bill has no amount.
TEST_P(FinanceTest, ComputedAmountsAreNeverPostedEmpty)
{
    // Lines are cleared as well as heads, because a line left from another payment would count in
    // what is still open on CG1.
    run(L("delete from otherPayOut;delete from otherPayOutDet;delete from payOutDet1"));
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK1", "借出", "王五", "YG1", "员工", "400")), 1) << qPrintable(msg);
    // The total is left empty although 5000 + 100 makes 5100. The refusal names both the formula
    // and the figure expected.
    EXPECT_EQ(save(repay, "repay", "repayId", repayment("HK9", "还出", "华新建材", "GYS1", "供应商", "5000", "100", "")), 0);
    EXPECT_EQ(msg, L("数据不满足“合计金额=还款金额+利息”：合计金额应为 5100，请重新填写！"));
    EXPECT_EQ(one("select count(*) from repay"), L("0"));
    EXPECT_EQ(S(ledgers("repay", "HK9")), S({}));
    CDHOtherPayOut other;
    // Here 500 - 300 gives arrears of 200, and an empty field is not taken as 0.
    EXPECT_EQ(save(other, "otherPayOut", "payOutId", otherPayment("QT9", "其他", "500", "300", "")), 0);
    EXPECT_EQ(msg, L("数据不满足“欠款金额=支出金额-本次付款”：欠款金额应为 200，请重新填写！"));
    EXPECT_EQ(S(ledgers("otherPayOut", "QT9")), S({}));
    // The offset total is empty while the one offset line has 100. Were it accepted as 0, the day
    // book would show the full 300 as paid.
    EXPECT_EQ(savePayment(payment("FK9", "300", ""), {}, {{"JK1", "400", "100"}}), 0);
    EXPECT_EQ(msg, L("数据不满足“冲抵借款合计=本次冲抵之和”：冲抵借款合计应为 100，请重新填写！"));
    EXPECT_EQ(S(ledgers("payOut", "FK9")), S({}));

    // an amount of 0 where the bill must move money: refused, nothing stored
    run(L("delete from taxFee;delete from payIn;delete from collection;delete from virement"));
    CDHTaxFee tax;
    CDHPayIn receipt;
    CDHCollection collection;
    CDHVirement virement;
    struct Zero
    {
        CKpDOHooker *h;
        const char *table, *key;
        Values bill;
        const char *text;
    };
    // These bills do nothing but move money, so 0 is refused at once. Loans, repayments and debt
    // reliefs of 0 are accepted and merely post nothing.
    const Zero zeros[] = {
        {&tax, "taxFee", "taxFeeId", {{"taxFeeId", L("SF0")}, {"payDate", L("2024-05-13")}, {"projectId", L("P1")}, {"payType", L("现金")}, {"taxValue", L("0")}},
         "税费金额不能为 0，请重新填写！"},
        {&receipt, "payIn", "payInId", {{"payInId", L("SK0")}, {"payInDate", L("2024-05-13")}, {"projectId", L("P1")}, {"payType", L("现金")}, {"payInValue", L("0")}},
         "收款金额不能为 0，请重新填写！"},
        {&collection, "collection", "collectionId",
         {{"collectionId", L("QK0")}, {"collectionDate", L("2024-05-14")}, {"accountId", L("A1")}, {"amount", L("0")}}, "金额不能为 0，请重新填写！"},
        {&virement, "virement", "virementId",
         {{"virementId", L("ZZ0")}, {"virementDate", L("2024-05-14")}, {"vireAmount", L("0")}, {"srcAccountId", L("A1")}, {"srcProjId", L("P1")},
          {"desAccountId", L("A2")}, {"desProjId", L("P1")}},
         "转账金额不能为 0，请重新填写！"},
    };
    for (const Zero &z : zeros) {
        // Refused during the checks and so before the insert, which the count of 0 in the bill's
        // own table confirms.
        EXPECT_EQ(save(*z.h, L(z.table), L(z.key), z.bill), 0) << z.table;
        EXPECT_EQ(msg, L(z.text));
        EXPECT_EQ(one(QStringLiteral("select count(*) from %1").arg(L(z.table))), L("0"));
    }
    EXPECT_EQ(savePayment(payment("FK6", "0"), {}), 0);
    EXPECT_EQ(msg, L("付款金额不能为 0，请重新填写！"));
    EXPECT_EQ(one("select count(*) from v_cashDayBook where tblName<>'lend'"), L("0"));  // the employee's loan only
    EXPECT_EQ(one("select count(*) from v_depositDayBook"), L("0"));

    // another payment's row of the stock-in without an amount counts 0 in what is still open
    run(L("insert into payOutDet1 (payOutId,billId,tblName,billType,ttlAmt) values ('FK0','CG1','mtrlInstock','材料采购',1000)"));
    // The other line of CG1 has no amount and counts as 0, so the whole 1000 is open and 300 may
    // be paid.
    ASSERT_EQ(savePayment(payment("FK8", "300"), {{"CG1", "1000", "300"}}), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("payOut", "FK8")), S({"B|A1|2024-05-10|支付 华新建材 材料款 支付方式（转账）||300|P1", "D|P1|300|||||", "O||300|-300|GYS1|P1"}));
    // With 300 paid, 1000 - 300 = 700 is open, so 800 is refused. The empty row still takes
    // nothing away.
    EXPECT_EQ(savePayment(payment("FK7", "800"), {{"CG1", "1000", "800"}}), 0);
    EXPECT_EQ(msg, L("业务单号 CG1 的本次付款金额： 800.000 不能大于上次未付金额： 700.000！"));
}

// Every ledger of a bill carries the bill's amount as it is kept: a tax of 12345.678 and a loan of
// 0.001 in the day book and the cost and receivable ledgers alike, after save, change and delete.
TEST_P(FinanceTest, EveryLedgerCarriesTheBillsAmount)
{
    run(L("delete from taxFee"));
    CDHTaxFee tax;
    // Three decimals show whether any ledger rounds on its way: the day book, actCost and the
    // taxFee column must all give 12345.678 and not 12345.68.
    const Values taxBill{{"taxFeeId", L("SF9")}, {"payDate", L("2024-05-13")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                         {"payType", L("现金")}, {"taxValue", L("12345.678")}};
    ASSERT_EQ(save(tax, "taxFee", "taxFeeId", taxBill), 1) << qPrintable(msg);
    const QStringList taxRows{"C||2024-05-13|付 税费 款项（现金）||12345.678|P1", "D|P1||||||12345.678"};
    EXPECT_EQ(S(ledgers("taxFee", "SF9")), S(taxRows));
    EXPECT_EQ(n(one("select taxFee from v_dayProjCost where billId='SF9'")), L("12345.678"));
    ASSERT_EQ(change(tax, "taxFee", "taxFeeId", taxBill), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("taxFee", "SF9")), S(taxRows));
    // An amount that two decimals would round to 0. It must count as a real loan and be posted in
    // all three ledgers, not be treated like the loan of 0.
    const Values small = loan("JK9", "借出", "华新建材", "GYS1", "供应商", "0.001");
    ASSERT_EQ(save(lend, "lend", "lendId", small), 1) << qPrintable(msg);
    const QStringList loanRows{"C||2024-05-10|借款给 华新建材（现金）周转||0.001|P1", "D|P1||0.001||||", "I|0.001||0.001|GYS1|P1"};
    EXPECT_EQ(S(ledgers("lend", "JK9")), S(loanRows));
    checkBalances();
    ASSERT_EQ(remove(tax, "taxFee", "taxFeeId", "SF9"), 1);
    ASSERT_EQ(remove(lend, "lend", "lendId", "JK9"), 1);
    EXPECT_EQ(S(ledgers("taxFee", "SF9")), S({}));
    EXPECT_EQ(S(ledgers("lend", "JK9")), S({}));
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), L("0"));
}

// Opening cash and deposits with an opening date sit in the day books on that date (its month in the
// summaries); a change of the date moves them; without one they stay on 1900-01-01.
TEST_P(FinanceTest, OpeningBalancesSitOnTheirOpeningDate)
{
    run(L("delete from initCash;delete from initDeposit"));
    CDHInitCash cash;
    CDHInitDeposit deposit;
    Values c{{"initCashId", L("5")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("1000")}, {"initDate", L("2026-12-01")}};
    ASSERT_EQ(save(cash, "initCash", "initCashId", c), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initCash", "5")), S({"C||2026-12-01| 蓝湾花园 ：期初余额|1000||P1"}));
    // The comparison below allows one row only, so the change must take the December row out as
    // well as write the November one.
    c["initDate"] = L("2026-11-15");
    ASSERT_EQ(change(cash, "initCash", "initCashId", c), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initCash", "5")), S({"C||2026-11-15| 蓝湾花园 ：期初余额|1000||P1"}));
    const Values d{{"initDepositId", L("6")}, {"accountId", L("A1")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                   {"initDeposit", L("2000")}, {"initDate", L("2026-12-01")}};
    ASSERT_EQ(save(deposit, "initDeposit", "initDepositId", d), 1) << qPrintable(msg);
    EXPECT_EQ(S(ledgers("initDeposit", "6")), S({"B|A1|2026-12-01| 蓝湾花园 ：期初余额|2000||P1"}));
    checkBalances();
    ASSERT_EQ(remove(cash, "initCash", "initCashId", "5"), 1);
    ASSERT_EQ(remove(deposit, "initDeposit", "initDepositId", "6"), 1);
    // a row standing on 1900-01-01 (written so before, or by the carry-over) is removed from there,
    // the later balances lowered
    run(L("delete from initCash"));
    // Without an opening date the row is posted on 1900-01-01, which sets up the case for the
    // removal below.
    ASSERT_EQ(save(cash, "initCash", "initCashId", {{"initCashId", L("9")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")}, {"initCash", L("700")}}), 1);
    ASSERT_EQ(save(lend, "lend", "lendId", loan("JK8", "借入", "华新建材", "GYS1", "供应商", "50")), 1) << qPrintable(msg);
    // The date is written straight to the bill, past the hooker, so the bill says 2026-12-01 while
    // its day-book row still stands on 1900-01-01.
    run(L("update initCash set initDate='2026-12-01' where initCashId=9"));
    ASSERT_EQ(remove(cash, "initCash", "initCashId", "9"), 1);
    // The loan's balance was 700 + 50 = 750 and must fall to 50. A removal that looked only on the
    // bill's own date would miss the old row and leave 750.
    EXPECT_EQ(n(one("select balance from v_cashDayBook where billId='JK8'")), L("50"));
    checkBalances();
    ASSERT_EQ(remove(lend, "lend", "lendId", "JK8"), 1);
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), L("0"));
    EXPECT_EQ(one("select count(*) from v_depositDayBook"), L("0"));
}

// TEST_P bodies run only for the parameters their suite is instantiated with. The tests ask pg()
// where the two databases need different statements.
KP_POST_ENGINES(FinanceTest);

}  // namespace finance_test
