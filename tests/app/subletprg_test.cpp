// Subcontract and measure-item progress and settlement rules in value-map mode (the imports): the
// date checks, the earlier cumulation, the rows' loading, the postings into the three cost ledgers
// and the payable ledger, the row deleted from the progress query, the settlement and its approval.
#include "app/material/DHMeasureSublet.h"
#include "app/material/DHSublet.h"
#include "tests/app/PostFixture.h"

#include <QRegularExpression>

using kp::test::MessageBoxScript;

namespace subletprg_test {

// The fixture seeds one contract and stores bills with plain SQL. The hooks under test are then
// called directly with a row id and, where they need page values, a value map. Each test therefore
// plays the part of the save engine and must keep its order of calls.
class SubletPrgTest : public CataloguePostTest
{
protected:
    // Seeds C1 so that the change is part of the figures: X1 is 60 plus 20 units at 10, so 80
    // units and 800, and the contract total with the change is 1000 + 200 = 1200. X2 and X3 have
    // other statuses, so the loading tests can show that they stay out.
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function only. Without
        // this test the inserts below would still run on a database that was not prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        // a labour contract of 1000 (a change of 200) with three lines, one of them under construction twice
        run(QStringLiteral(
            "insert into subletCont (subletContId,contDate,projectId,subcontractorId,subletType,contType,contTtlAmt,isSettled) "
            "values ('C1',#2024-03-01#,'P1','FBS-1','劳务分包','其他',1000,'否');"
            "insert into subletContSubProjDet (subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt,spStatus) "
            "values ('C1','P1',7,'01','一层/客厅','X1','主体','分部分项',10,'m2',60,600,'施工中');"
            "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
            "values ('C1','P1','X2','屋面','分部分项',10,40,400,'未开工');"
            "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
            "values ('C1','P1','X3','围护','措施项目',5,0,0,'已完工');"
            "insert into subletContChg (subletContChgId,chgDate,subletContId,projectId,chgTtlAmt) values ('G1',#2024-04-10#,'C1','P1',200);"
            "insert into slCtSubProjChgDet (subletContChgId,subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,quantity,chgAmt,spStatus) "
            "values ('G1','C1','P1',7,'01','一层/客厅','X1','主体','分部分项',10,20,200,'施工中')"));
    }

    // A progress bill as an import stores it: the head and its rows, then the head's hooker is asked
    // as the save engine asks it (VerifyIns before, TrgForIns after). "" when saved, else the refusal.
    struct Line
    {
        // The sub-project id is plain ASCII and read as Latin-1. Name and type hold Chinese text
        // and must be read as UTF-8, or the stored strings would not match the contract's line.
        const char *sub, *name, *type;
        // The value also decides the line's key: 7 gives the viewDetID "X1/7", 0 gives "X1/" and
        // stores NULL for the part, its PPId and its site.
        int part;  // project part, 0 none
        // Decimal text rather than numbers: the amounts are summed as KpMoney and the same text
        // goes into the SQL, so no floating-point value comes between.
        const char *preQtty, *qtty, *preAmt, *amt;
    };
    // One hook object serves both calls. VerifyIns sees only the map, before anything is stored;
    // TrgForIns works on the stored rows found by m_strRowID. A caller can reuse an id after a
    // refusal, because refused rows are removed again.
    QString importPrg(const QString &id, const QString &date, const QList<Line> &lines)
    {
        // The head's totals are derived from the lines, so head and rows agree. With one line of
        // preAmt 300 and amt 300, ttlPrgAmt is 300, preCumlTtlPrgAmt 300 and cumlTtlPrgAmt 600.
        KpMoney total, preTotal;
        for (const Line &l : lines) {
            total += KpMoney::fromDb(QString::fromLatin1(l.amt));
            preTotal += KpMoney::fromDb(QString::fromLatin1(l.preAmt));
        }
        // The map is both input and output. VerifyIns reads these values and adds cumlTtlContAmt
        // and cumlTtlAmtRat, which the head's insert picks up below.
        QHash<QString, QString> map{{QStringLiteral("subletPrgId"), id},
                                    {QStringLiteral("subletContId"), QStringLiteral("C1")},
                                    {QStringLiteral("subletPrgDate"), date},
                                    {QStringLiteral("cumlTtlPrgAmt"), (total + preTotal).toString()}};
        CDHSubletPrg h;
        h.m_bUseValMap = 1;
        // The hook keeps a pointer to the local map, so the map has to live as long as the hook is
        // used.
        h.m_pValMap = &map;
        h.m_strRowID = id;
        // A refusal at this point needs no clean-up, since no row has been written yet.
        if (!h.VerifyIns())
            return h.m_strMsg;
        // The contract total and the ratio are taken from what VerifyIns left in the map. If it
        // left none, the default text null goes unquoted into the statement and the column becomes
        // SQL NULL.
        run(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt,preCumlTtlPrgAmt,cumlTtlPrgAmt,cumlTtlContAmt,cumlTtlAmtRat) "
                           "values ('%1',#%2#,'C1','P1','FBS-1',%3,%4,%5,%6,%7)")
                .arg(id, date, total.toString(), preTotal.toString(), (total + preTotal).toString(),
                     map.value(QStringLiteral("cumlTtlContAmt"), QStringLiteral("null")), map.value(QStringLiteral("cumlTtlAmtRat"), QStringLiteral("null"))));
        for (const Line &l : lines) {
            // Part, PPId and site are stored together or not at all. A line without a part is a
            // different line from the same sub-project with one.
            const bool site = l.part != 0;
            // The first arg call fills %1 to %9 and the second %10 to %12, so the order of the
            // arguments is the order of the markers. The cumulated quantity and amount are left to
            // the database as sums: 30 and 10 are stored as 40. The price is fixed at 10.
            run(QStringLiteral("insert into subletPrgDet (subletPrgId,viewDetID,subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,"
                               "preCumlPrgQtty,prgQtty,cumlPrgQtty,preCumlPrgAmt,prgAmt,cumlPrgAmt) values ('%1','%2/%3','C1','P1',%4,%5,%6,'%2','%7','%8',10,%9,%10,%9+%10,%11,%12,%11+%12)")
                    .arg(id, QString::fromLatin1(l.sub), site ? QString::number(l.part) : QString(), site ? QString::number(l.part) : QStringLiteral("null"),
                         site ? QStringLiteral("'01'") : QStringLiteral("null"), site ? QStringLiteral("'一层/客厅'") : QStringLiteral("null"),
                         QString::fromUtf8(l.name), QString::fromUtf8(l.type), QString::fromLatin1(l.preQtty))
                    .arg(QString::fromLatin1(l.qtty), QString::fromLatin1(l.preAmt), QString::fromLatin1(l.amt)));
        }
        // The rows have to be in the tables before this call, because the trigger checks and posts
        // what is stored. On a refusal the helper undoes the inserts itself, rows first and then
        // the head.
        if (!h.TrgForIns()) {
            run(QStringLiteral("delete from subletPrgDet where subletPrgId='%1';delete from subletPrg where subletPrgId='%1'").arg(id));
            // The empty string means saved, so a refusal without a message gets a text of its own
            // and cannot pass for success.
            return h.m_strMsg.isEmpty() ? QStringLiteral("<refused>") : h.m_strMsg;
        }
        return QString();
    }

    // Rows with the engines' decimal forms made one ("300.0000" and "300" are "300").
    QStringList nrows(const QString &sql)
    {
        // Only cells with digits on both sides of a point are rewritten. Ids, dates, whole
        // numbers, text and empty NULL cells stay as they are, so an expected row can be written
        // the same way for each engine.
        static const QRegularExpression dec(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
        QStringList out;
        for (const QString &r : rows(sql)) {
            // A record comes as one string with its cells joined by a bar, so test data must not
            // hold a bar inside a value.
            QStringList cells = r.split(u'|');
            for (QString &c : cells)
                if (dec.match(c).hasMatch())
                    c = KpMoney::fromDb(c).toString();
            out << cells.join(u'|');
        }
        return out;
    }
    QString none(const QString &sql)
    {
        const QStringList r = nrows(sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }

    // The rows' auto-load statement of a bill of the contract on a page of the kind (4: modify).
    QString loadSql(const QString &contId, const QString &prgId = QString(), int pageKind = 0)
    {
        // The map needs to live only until the statement is built, since the result is a plain
        // string that the caller runs.
        QHash<QString, QString> map{{QStringLiteral("subletContId"), contId}, {QStringLiteral("subletPrgId"), prgId}};
        CDHSubletPrgDet h;
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        h.m_stDOHook.nPageKind = pageKind;
        QString sql;
        // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
        // function that returns a string. On failure the caller still gets whatever text was set.
        EXPECT_EQ(h.SetAutoLoadSql(sql), 1);
        return sql;
    }

    // The bill's cost in each cost ledger and its payable: "day|sub-project|site|payable".
    QString ledgers(const QString &billId)
    {
        // The condition is appended to each select, so the statements passed to the lambda must
        // not have a where clause of their own.
        const QString b = QStringLiteral(" where billId='%1'").arg(billId);
        auto sum = [&](const char *sql) {
            // A sum over no rows is NULL and arrives as an empty string, which is shown as 0. A
            // ledger without rows and one whose rows add up to 0 thus read the same.
            const QString v = one(QString::fromLatin1(sql) + b);
            return v.isEmpty() ? QStringLiteral("0") : KpMoney::fromDb(v).toString();
        };
        // The cells are the day ledger, the sub-project ledger, the site ledger and the payable. A
        // line without a part is expected in the first two and the payable but not in the third,
        // so the cells may differ for one bill.
        return sum("select sum(actCost) from v_dayProjCost") + u'|' + sum("select sum(actCost) from v_daySubProjCost") + u'|'
               + sum("select sum(actCost) from v_consSiteCost") + u'|' + sum("select sum(totalAmount) from v_spoBill");
    }
};

TEST_P(SubletPrgTest, ProgressDatesAgainstChangesAndOtherProgress)
{
    // The cases run in order on one database and build on each other: J0 is refused and leaves
    // nothing, J1 and J2 stay stored, and J3 is then held against J2.
    struct Case { const char *id, *date, *pre, *preAmt, *refusal; };
    const Case cases[] = {
        {"J0", "2024-04-09", "0", "0", "当前进度日期不能晚于最后一次分包合同变更日期，请重新填写进度日期！"},  // a day before the change
        {"J1", "2024-04-10", "0", "0", ""},                                                                // on the change's day
        {"J2", "2024-04-15", "30", "300", ""},
        {"J3", "2024-04-12", "30", "300", "当前进度日期不能晚于最后一次分包进度日期，请重新填写进度日期！"},  // before J2
    };
    // J2 brings 300 earlier and 300 of its own, so 600 of the 1200 gives the ratio 50. J2 also has
    // to name J1's 30 and 300 as its earlier values, or it would be refused for those instead of
    // being saved.
    for (const Case &c : cases)
        EXPECT_EQ(importPrg(QString::fromLatin1(c.id), QString::fromLatin1(c.date), {{"X1", "主体", "分部分项", 7, c.pre, "30", c.preAmt, "300"}}),
                  QString::fromUtf8(c.refusal))
            << c.id;
    // the import's totals: the current total (contract and change) and the ratio
    EXPECT_EQ(none(QStringLiteral("select cumlTtlContAmt,cumlTtlAmtRat from subletPrg where subletPrgId='J2'")), QStringLiteral("1200|50"));
    // J1 is locked by the later J2: read-only, not deletable, with the change's head text
    CDHSubletPrg h;
    // The same object is asked about J1 and then J2 by changing the row id alone, so the answers
    // have to be worked out anew on each call.
    h.m_bUseValMap = 1;
    h.m_strRowID = QStringLiteral("J1");
    // J1 is of 10 April and J2 of 15 April. The later bill contains J1's figures in its earlier
    // cumulation, so J1 can no longer change without making J2 wrong.
    EXPECT_EQ(h.IsUpdRO(), 1);
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("有晚于当前进度日期的分包进度，不能删除该记录！"));
    _st_dhAddInfoParam head;
    EXPECT_EQ(h.SetBillUpdHead(&head), 1);
    EXPECT_TRUE(head.strText.startsWith(QStringLiteral("<b>提示：</b>由于本单业务日期之后进行了对应分包合同的【分包进度】")));
    h.m_strRowID = QStringLiteral("J2");
    // No progress is later than J2, and no settlement exists yet, so it is still open.
    EXPECT_EQ(h.IsUpdRO(), 0);
    // a settlement locks the latest too
    run(QStringLiteral("insert into subletSettle (subletSettleId,slSettleDate,subletContId,projectId,debtTtlAmt) values ('E1',#2024-06-01#,'C1','P1',0)"));
    // J2 is still the latest progress bill here, so the lock can come only from the settlement
    // just inserted.
    EXPECT_EQ(h.IsUpdRO(), 1);
    // The message of J1's refusal is still in the object. Clearing it shows that the next text
    // belongs to this call.
    h.m_strMsg.clear();
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("【分包合同】：“C1”已经结算，不能删除该记录！"));
}

// Follows one bill through saving, updating and deleting. The expected sums come from a line of
// 300 with a part and a measure line of 50 without one: 350 in total, of which 300 has a site.
TEST_P(SubletPrgTest, PostingsOfAProgressBillAndTheirRemoval)
{
    // a labour line with a part and a measure line without one
    ASSERT_EQ(importPrg(QStringLiteral("J1"), QStringLiteral("2024-05-01"),
                        {{"X1", "主体", "分部分项", 7, "0", "30", "0", "300"}, {"X3", "围护", "措施项目", 0, "0", "0", "0", "50"}}),
              QString());
    // the day ledger has the bill's total, the sub-project ledger both lines, the site ledger the line with a part
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("350|350|300|350"));
    // Only the measure line counts as measure cost: 50 of the 350.
    EXPECT_EQ(KpMoney::fromDb(one(QStringLiteral("select sum(measureCost) from v_dayProjCost where billId='J1'"))).toString(), QStringLiteral("50"));
    EXPECT_EQ(one(QStringLiteral("select busOrgId,billType from v_spoBill where billId='J1'")), QStringLiteral("FBS-1|分包进度"));
    // an update unposts before the framework's statement and posts again after it: no double rows
    CDHSubletPrg h;
    h.m_strRowID = QStringLiteral("J1");
    // The flag tells the caller whether to go on with its own statement, apart from the return
    // value. In these tests the instead-of calls return 0 both when they allow it (flag 1) and
    // when they refuse (flag 0).
    int ok = 0;
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("0|0|0|0"));
    // Posting works from the stored rows. They were not changed between the two calls, so the same
    // figures must come back; posting without the removal before it would have doubled them to
    // 700.
    EXPECT_EQ(h.TrgForUpd(), 1);
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("350|350|300|350"));
    // the delete removes every posting of the bill, and only of this bill kind
    run(QStringLiteral("insert into v_dayProjCost (tblName,billId,projectId,actCost) values ('subletClaim','J1','P1',9)"));
    // The hook takes out the postings but leaves the bill's own rows to the framework's delete,
    // which the test does not run. J1's 30 units and 300 are therefore still stored, and J2 below
    // has to name them as its earlier values.
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    // The 9 belongs to another table name with the same bill id. A removal by bill id alone would
    // have taken it too.
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("9|0|0|0"));

    // a bill of 0 goes through the controls and posts nothing
    ASSERT_EQ(importPrg(QStringLiteral("J2"), QStringLiteral("2024-05-02"), {{"X1", "主体", "分部分项", 7, "30", "0", "300", "0"}}), QString());
    EXPECT_EQ(ledgers(QStringLiteral("J2")), QStringLiteral("0|0|0|0"));
}

TEST_P(SubletPrgTest, ImportedEarlierCumulationMustMatchTheLatestEarlierBill)
{
    // Sets the figures to be matched: 30 units and 300 for X1 on part 7.
    ASSERT_EQ(importPrg(QStringLiteral("J1"), QStringLiteral("2024-05-01"), {{"X1", "主体", "分部分项", 7, "0", "30", "0", "300"}}), QString());
    // the same line without the part is another line: it starts from 0
    ASSERT_EQ(importPrg(QStringLiteral("J2"), QStringLiteral("2024-05-02"), {{"X1", "主体", "分部分项", 0, "0", "5", "0", "50"}}), QString());
    // The common start of both refusals, with its leading and trailing spaces, which are part of
    // the compared text. It names the contract, the site and the sub-project so that a user can
    // find the wrong row in an import.
    const QString where = QStringLiteral(" 合同编号：“C1”中 施工部位：“一层/客厅”子项目编号：“X1” 子项目名称：“主体” ");
    struct Case { const char *preQtty, *preAmt; QString refusal; };
    // Each of the first two cases is wrong in one value only, 20 for 30 units or 299 for 300.
    // Quantity and amount are thus shown to be checked separately, each with its own text. J2 lies
    // later than J1 but has no part, so its 5 and 50 do not count here.
    const Case cases[] = {
        {"20", "300", where + QStringLiteral("填写的“至上期完成量”不正确，请重新填写！")},
        {"30", "299", where + QStringLiteral("填写的“至上期累计产值”不正确，请重新填写！")},
        {"30", "300", QString()},
    };
    // J3 is used three times. That works because importPrg deletes a refused bill, so the next
    // insert finds the id free.
    for (const Case &c : cases)
        EXPECT_EQ(importPrg(QStringLiteral("J3"), QStringLiteral("2024-05-03"), {{"X1", "主体", "分部分项", 7, c.preQtty, "10", c.preAmt, "100"}}), c.refusal)
            << c.preQtty << " " << c.preAmt;
    // refused bills left nothing behind
    EXPECT_EQ(rows(QStringLiteral("select subletPrgId from subletPrg order by subletPrgId")), QStringList({"J1", "J2", "J3"}));
    // A bill posts its own amount of 100, not the cumulated 400.
    EXPECT_EQ(ledgers(QStringLiteral("J3")), QStringLiteral("100|100|100|100"));
}

// Goes through the row hook as the page uses it: the load statement, the totals set after loading
// and the check of one row. The hook keeps its pointer to the map, so giving the map new contents
// is enough to set up the next step.
TEST_P(SubletPrgTest, RowsLoadedForTheLinesUnderConstruction)
{
    ASSERT_EQ(importPrg(QStringLiteral("J1"), QStringLiteral("2024-05-01"), {{"X1", "主体", "分部分项", 7, "0", "30", "0", "300"}}), QString());
    QHash<QString, QString> map{{QStringLiteral("subletContId"), QStringLiteral("C1")}, {QStringLiteral("subletPrgId"), QStringLiteral("J1")}};
    CDHSubletPrgDet h;
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    QString sql;
    // For X1 the contract's 60 units and the change's 20 give 80, and 600 + 200 gives 800. J1's 30
    // and 300 appear twice, as the earlier cumulation and as the cumulation to which the new
    // progress will be added.
    ASSERT_EQ(h.SetAutoLoadSql(sql), 1);
    // one row per line under construction: the contract's and the change's quantities together, the
    // earlier progress given as the earlier and the starting cumulation; 未开工 and 已完工 are not loaded
    EXPECT_EQ(nrows(sql), QStringList({QStringLiteral("X1/7|7|01|一层/客厅|C1|X1|主体|10|m2|30|30|80|300|300|800|分部分项|P1")}));
    // on the modify page of J1 the bill itself is left out
    h.m_stDOHook.nPageKind = 4;
    // Without J1 there is no earlier progress. The four progress cells are then NULL and read as
    // empty, not as 0, while the contract figures stay 80 and 800.
    ASSERT_EQ(h.SetAutoLoadSql(sql), 1);
    EXPECT_EQ(nrows(sql), QStringList({QStringLiteral("X1/7|7|01|一层/客厅|C1|X1|主体|10|m2|||80|||800|分部分项|P1")}));
    // a contract id with a quote is a value, not SQL
    map[QStringLiteral("subletContId")] = QStringLiteral("C1' or '1'='1");
    ASSERT_EQ(h.SetAutoLoadSql(sql), 1);
    // Taken as one value, the text matches no contract. Put into the statement unescaped, it would
    // end the literal and make the condition true for other rows.
    EXPECT_TRUE(rows(sql).isEmpty());

    // the totals after loading: the other bills' sum, the page's column total
    map = {{QStringLiteral("subletContId"), QStringLiteral("C1")}, {QStringLiteral("prgAmt_sum"), QStringLiteral("120")},
           {QStringLiteral("cumlTtlAmtRat"), QStringLiteral("9")}};
    QStringList in, out;
    // The 300.00 is J1's stored amount; the page's 120 goes into ttlPrgAmt alone and is not yet
    // added to the cumulated total. The old ratio of 9 is emptied, as it no longer fits the loaded
    // rows.
    EXPECT_EQ(h.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(map.value(QStringLiteral("preCumlTtlPrgAmt")), QStringLiteral("300.00"));
    EXPECT_EQ(map.value(QStringLiteral("cumlTtlPrgAmt")), QStringLiteral("300.00"));
    EXPECT_EQ(map.value(QStringLiteral("ttlPrgAmt")), QStringLiteral("120"));
    EXPECT_EQ(map.value(QStringLiteral("cumlTtlAmtRat")), QString());
    // With its own id in the map J1 is left out of the sum. No other bill remains, and the earlier
    // total becomes empty rather than 0.
    map[QStringLiteral("subletPrgId")] = QStringLiteral("J1");
    EXPECT_EQ(h.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
    EXPECT_EQ(map.value(QStringLiteral("preCumlTtlPrgAmt")), QString());

    // the row's ratio of an import; letters in an amount are refused
    map = {{QStringLiteral("cumlContAmt"), QStringLiteral("800")}, {QStringLiteral("cumlPrgAmt"), QStringLiteral("300")}};
    // 300 of 800 is 37.50, written back with two decimals.
    EXPECT_EQ(h.VerifyIns(), 1);
    EXPECT_EQ(map.value(QStringLiteral("cumlAmtRat")), QStringLiteral("37.50"));
    map = {{QStringLiteral("cumlContAmt"), QStringLiteral("0")}, {QStringLiteral("cumlPrgAmt"), QStringLiteral("300")}};
    // A contract amount of 0 is accepted, but no ratio can be formed, so the key is not added to
    // the map at all.
    EXPECT_EQ(h.VerifyIns(), 1);
    EXPECT_FALSE(map.contains(QStringLiteral("cumlAmtRat")));
    map[QStringLiteral("cumlPrgAmt")] = QStringLiteral("三百");
    // The contract amount is still 0 here, so the format is checked even when no ratio would be
    // worked out.
    EXPECT_EQ(h.VerifyIns(), 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("金额格式不正确 "));
}

// Takes single rows out of a saved bill and follows the figures down: 190, then 90 after the row
// of 100, then 50 after the measure row of 40.
TEST_P(SubletPrgTest, RowDeletedFromTheQueryLowersTheBillAndAllLedgers)
{
    ASSERT_EQ(importPrg(QStringLiteral("J1"), QStringLiteral("2024-05-01"),
                        {{"X1", "主体", "分部分项", 7, "0", "10", "0", "100"}, {"X1", "主体", "分部分项", 0, "0", "5", "0", "50"},
                         {"X3", "围护", "措施项目", 0, "0", "0", "0", "40"}}),
              QString());
    ASSERT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("190|190|100|190"));
    // The amount 100 occurs once among the three rows, so it finds the generated row id.
    const QString row = one(QStringLiteral("select subletPrgDetId from subletPrgDet where prgAmt=100"));
    CDHSubletPrgDetDq dq;
    dq.m_bUseValMap = 1;
    dq.m_strRowID = row;
    int ok = 0;
    // The hook has to run while the row is still stored, because the amount to take off is read
    // from it. The row itself goes with the delete statement that the test then runs in the
    // framework's place.
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    run(QStringLiteral("delete from subletPrgDet where subletPrgDetId=%1").arg(row));
    // the labour line of 100 left the bill, its payable and each cost ledger; the measure row stays whole
    EXPECT_EQ(none(QStringLiteral("select ttlPrgAmt,cumlTtlPrgAmt from subletPrg where subletPrgId='J1'")), QStringLiteral("90|90"));
    // 190 - 100 leaves 90. The site ledger falls to 0, because the deleted row was the only one
    // with a part.
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("90|90|0|90"));
    // The day ledger holds labour and measure cost in separate rows of the bill. The labour row
    // was 100 + 50, and 50 must remain.
    EXPECT_EQ(KpMoney::fromDb(one(QStringLiteral("select slLbCost from v_dayProjCost where billId='J1' and measureCost is null"))).toString(),
              QStringLiteral("50"));
    EXPECT_EQ(KpMoney::fromDb(one(QStringLiteral("select actCost from v_dayProjCost where billId='J1' and measureCost is not null"))).toString(),
              QStringLiteral("40"));
    // a contract total of 0: the ratio is NULL, not a division by zero
    run(QStringLiteral("update subletPrg set cumlTtlContAmt=0"));
    const QString measureRow = one(QStringLiteral("select subletPrgDetId from subletPrgDet where subProjType='措施项目'"));
    dq.m_strRowID = measureRow;
    // Takes another 40 off the bill while the contract total is 0. The row is not deleted
    // afterwards, so it is still among J1's rows below.
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(none(QStringLiteral("select cumlTtlAmtRat from subletPrg where subletPrgId='J1'")), QString());
    EXPECT_EQ(ledgers(QStringLiteral("J1")), QStringLiteral("50|50|0|50"));
    // a later progress bill or a settlement keeps the rows
    run(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId) values ('J9',#2024-06-01#,'C1','P1')"));
    // Either of J1's remaining rows will do, since the refusal depends on the bill's date and
    // contract.
    dq.m_strRowID = one(QStringLiteral("select subletPrgDetId from subletPrgDet where subletPrgId='J1'"));
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(dq.m_strMsg, QStringLiteral("有晚于当前进度日期的施工进度，不能删除该记录！"));
    // J9 is removed first, so that the settlement is the only reason left for a refusal and its
    // own message can be checked.
    run(QStringLiteral("delete from subletPrg where subletPrgId='J9';"
                       "insert into subletSettle (subletSettleId,slSettleDate,subletContId,projectId) values ('E1',#2024-06-01#,'C1','P1')"));
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(dq.m_strMsg, QStringLiteral("本单业务日期之后进行了对应工程的【分包结算】，不能删除该记录！"));
    // A row id is used as a number in SQL, so text with a condition in it must end as a refusal
    // and not widen the statement to other rows.
    dq.m_strRowID = QStringLiteral("1 or 1=1");
    EXPECT_EQ(dq.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 0);
}

// Runs the settlement first without approval and then with it. Without approval, saving marks the
// contract and posts at once; with it, the mark is set on saving and the posting waits for the
// finished approval.
TEST_P(SubletPrgTest, SettlementMarksTheContractAndPostsTheDebt)
{
    // A debt of 0 still settles the contract but puts nothing into the ledgers.
    struct Case { const char *debt; const char *ledgers; };
    const Case cases[] = {{"0", "0|0|0|0"}, {"150", "150|150|150|150"}};
    for (const Case &c : cases) {
        // Each turn starts from an empty settlement and an open contract, so the id E1 can be used
        // again. The marker %1 occurs in the head and in the row, and one arg call fills both with
        // the same debt.
        run(QStringLiteral("delete from subletSettle; delete from subletSettleDet; update subletCont set isSettled='否';"
                           "insert into subletSettle (subletSettleId,slSettleDate,subletContId,projectId,subcontractorId,debtTtlAmt) values ('E1',#2024-06-01#,'C1','P1','FBS-1',%1);"
                           "insert into subletSettleDet (subletSettleId,subletContId,projectId,projDetId,consSite,subProjectId,subProjectName,subProjType,debtAmt) "
                           "values ('E1','C1','P1',7,'一层/客厅','X1','主体','分部分项',%1)")
                .arg(QString::fromLatin1(c.debt)));
        CDHSubletSettle h;
        h.m_strRowID = QStringLiteral("E1");
        // Works from the stored E1: it sets isSettled on the contract and posts the 150 to the
        // three cost ledgers and the payable.
        ASSERT_EQ(h.TrgForIns(), 1) << c.debt;
        EXPECT_EQ(one(QStringLiteral("select isSettled from subletCont where subletContId='C1'")), QStringLiteral("是")) << c.debt;
        EXPECT_EQ(ledgers(QStringLiteral("E1")), QString::fromLatin1(c.ledgers)) << c.debt;
        int ok = 0;
        // Resets the contract and takes out the postings, but E1 itself stays stored because no
        // delete follows. The part under approval below goes on with this row and its debt of 150.
        EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(one(QStringLiteral("select isSettled from subletCont where subletContId='C1'")), QStringLiteral("否"));
        EXPECT_EQ(ledgers(QStringLiteral("E1")), QStringLiteral("0|0|0|0"));
    }
    // under approval: saving marks the contract settled and posts nothing; deleting the unapproved
    // settlement marks it not settled again
    approval("subletSettle");
    CDHSubletSettle h;
    h.m_strRowID = QStringLiteral("E1");
    // The contract is open again after the last turn of the loop, so the mark seen next can come
    // only from this call.
    ASSERT_EQ(h.TrgForIns(), 1);
    EXPECT_EQ(one(QStringLiteral("select isSettled from subletCont where subletContId='C1'")), QStringLiteral("是"));
    EXPECT_EQ(ledgers(QStringLiteral("E1")), QStringLiteral("0|0|0|0"));
    int ok = 0;
    // Nothing was posted, yet the mark has to be taken back, or the contract would stay closed
    // without a settlement.
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(one(QStringLiteral("select isSettled from subletCont where subletContId='C1'")), QStringLiteral("否"));
    // the finished approval posts, its withdrawal unposts and resets
    h.m_bInAudit = 1;
    // E1 is still stored, so the finished approval finds the same 150 to post.
    EXPECT_EQ(h.TrgForFinishAudit(), 1);
    EXPECT_EQ(ledgers(QStringLiteral("E1")), QStringLiteral("150|150|150|150"));
    // Undoes both effects at once: the four postings and the mark on the contract.
    EXPECT_EQ(h.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(ledgers(QStringLiteral("E1")), QStringLiteral("0|0|0|0"));
    EXPECT_EQ(one(QStringLiteral("select isSettled from subletCont where subletContId='C1'")), QStringLiteral("否"));

    // the totals after loading the rows
    QHash<QString, QString> map{{QStringLiteral("contAmt_sum"), QStringLiteral("600")}, {QStringLiteral("debtAmt_sum"), QStringLiteral("150")}};
    CDHSubletSettleDet det;
    det.m_bUseValMap = 1;
    det.m_pValMap = &map;
    QStringList in, out;
    // The two column sums of the page become the head's totals, contAmt_sum as contTtlAmt and
    // debtAmt_sum as debtTtlAmt.
    EXPECT_EQ(det.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
    EXPECT_EQ(map.value(QStringLiteral("contTtlAmt")), QStringLiteral("600"));
    EXPECT_EQ(map.value(QStringLiteral("debtTtlAmt")), QStringLiteral("150"));
}

TEST_P(SubletPrgTest, SettlementRowsStartFromTheContractChangesClaimsAndProgress)
{
    ASSERT_EQ(importPrg(QStringLiteral("J1"), QStringLiteral("2024-05-01"), {{"X1", "主体", "分部分项", 7, "0", "30", "0", "300"}}), QString());
    run(QStringLiteral("insert into subletClaim (subletClaimId,claimDate,subletContId,projectId,claimTtlAmt) values ('S1',#2024-05-05#,'C1','P1',20);"
                       "insert into subletClaimDet (subletClaimId,projectId,projDetId,subProjectId,subProjectName,subProjType,claimAmt) values ('S1','P1',7,'X1','主体','分部分项',20)"));
    // For X1 the settlement amount is 600 + 200 + 20 = 820. The debt is 500: the progress of 300
    // and the claim of 20 are both left out of it. X2 and X3 show that lines appear whatever their
    // status, and that amounts without any record read 0 and not NULL.
    EXPECT_EQ(nrows(QStringLiteral("select subProjectId,contAmt,chgAmt,claimAmt,cumlPrgAmt,settleAmt,debtAmt from v_slStlInfo where subletContId='C1' order by viewDetID")),
              QStringList({QStringLiteral("X1|600|200|20|300|820|500"), QStringLiteral("X2|400|0|0|0|400|400"), QStringLiteral("X3|0|0|0|0|0|0")}));
}

TEST_P(SubletPrgTest, QuotesInSitesAndNamesStayAsTyped)
{
    // The doubled quotes are SQL escapes for one quote each. Contract and change are altered
    // alike, so that they still describe the same line and load as one row.
    run(QStringLiteral("update subletContSubProjDet set consSite='O''Neil''s 厅',subProjectName='主体''A' where subProjectId='X1';"
                       "update slCtSubProjChgDet set consSite='O''Neil''s 厅',subProjectName='主体''A'"));
    const QString sql = loadSql(QStringLiteral("C1"));
    ASSERT_EQ(nrows(sql).size(), 1);
    // The text has to come back with single quotes: one escape too many would show them doubled,
    // one too few would break the statement.
    EXPECT_TRUE(nrows(sql).first().startsWith(QStringLiteral("X1/7|7|01|O'Neil's 厅|C1|X1|主体'A|")));
    // the earlier-cumulation check matches a site with quotes
    run(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('J1',#2024-05-01#,'C1','P1','FBS-1',100);"
                       "insert into subletPrgDet (subletPrgId,subletContId,projectId,PPId,consSite,subProjectId,subProjectName,subProjType,preCumlPrgQtty,prgQtty,cumlPrgQtty,preCumlPrgAmt,prgAmt,cumlPrgAmt) "
                       "values ('J1','C1','P1','01','O''Neil''s 厅','X1','主体''A','分部分项',0,10,10,0,100,100);"
                       "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('J2',#2024-05-02#,'C1','P1','FBS-1',0);"
                       "insert into subletPrgDet (subletPrgId,subletContId,projectId,PPId,consSite,subProjectId,subProjectName,subProjType,preCumlPrgQtty,prgQtty,cumlPrgQtty,preCumlPrgAmt,prgAmt,cumlPrgAmt) "
                       "values ('J2','C1','P1','01','O''Neil''s 厅','X1','主体''A','分部分项',10,0,10,100,0,100)"));
    // J2 names 10 units and 100 as its earlier values. They are right only if J1's row is found by
    // the quoted site and name; otherwise the line would count as new and start from 0.
    CDHSubletPrg prg;
    // This local hides the fixture's helper of the same name for the rest of the test. The map can
    // stay empty because TrgForIns takes its figures from the stored rows.
    QHash<QString, QString> none;
    prg.m_bUseValMap = 1;
    prg.m_pValMap = &none;
    prg.m_strRowID = QStringLiteral("J2");
    EXPECT_EQ(prg.TrgForIns(), 1) << qPrintable(prg.m_strMsg);
    EXPECT_EQ(one(QStringLiteral("select consSite from subletPrgDet where subletPrgId='J2'")), QStringLiteral("O'Neil's 厅"));
}

// Compares the hook's load statement with a plain query on the views, for several contracts and
// page kinds, and then checks the sums by hand. A change to the load statement has to keep the
// same rows, columns and order.
TEST_P(SubletPrgTest, RowsLoadedAsTheContractsGroupedViewsGiveThem)
{
    // beside the fixture's lines: a line whose change row has another status, a line without progress,
    // another contract on the same line, progress without a quantity and on a line no longer loaded
    run(QStringLiteral(
        "insert into subletContSubProjDet (subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
        "values ('C1','P1',8,'02','二层','X4','吊顶','分部分项',4,10,40,'施工中');"
        "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
        "values ('C1','P1','X5','门窗','分部分项',3,5,15,'施工中');"
        "insert into slCtSubProjChgDet (subletContChgId,subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,quantity,chgAmt,spStatus) "
        "values ('G1','C1','P1',8,'02','二层','X4','吊顶','分部分项',4,1,4,'已完工');"
        "insert into subletCont (subletContId,contDate,projectId,subcontractorId,contTtlAmt,isSettled) values ('C2',#2024-03-02#,'P1','FBS-1',100,'否');"
        "insert into subletContSubProjDet (subletContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
        "values ('C2','P1',7,'01','一层/客厅','X1','主体','分部分项',10,10,100,'施工中');"
        "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,ttlPrgAmt) values ('J1',#2024-05-01#,'C1','P1',147);"
        "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,ttlPrgAmt) values ('J2',#2024-05-02#,'C1','P1',70);"
        "insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,ttlPrgAmt) values ('K1',#2024-05-01#,'C2','P1',30);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('J1','X1/7','C1',10,100);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('J1','X4/8','C1',null,40);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('J1','X9/','C1',1,7);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('J2','X1/7','C1',5,50.5);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('J2','X4/8','C1',2,20);"
        "insert into subletPrgDet (subletPrgId,viewDetID,subletContId,prgQtty,prgAmt) values ('K1','X1/7','C2',3,30)"));
    // what the contract's grouped views give: its lines under construction with the sums of the
    // other bills' progress rows
    auto viewsGive = [&](const QString &contId, const QString &leftOut) {
        // The bill to leave out is filtered inside the grouped part. Filtered after the join, it
        // would drop contract lines instead of lowering their sums.
        const QString own = leftOut.isEmpty() ? QString() : QStringLiteral(" and subletPrgId<>'%1'").arg(leftOut);
        // The left join keeps lines without progress, such as X5, with empty cells. The same sums
        // are selected twice because the earlier and the starting cumulation are equal on a fresh
        // load. Progress on X9 finds no contract line and so drops out.
        return rows(QStringLiteral("select a.viewDetID,a.projDetId,a.PPId,a.consSite,a.subletContId,a.subProjectId,a.subProjectName,a.price,a.projUnit,"
                                   "b.preCumlPrgQtty,b.cumlPrgQtty,a.cumlContQtty,b.preCumlPrgAmt,b.cumlPrgAmt,a.cumlContAmt,a.subProjType,a.projectId "
                                   "from v_slContLines a left join (select subletContId,viewDetID,sum(cumlPrgQtty) as preCumlPrgQtty,sum(cumlPrgQtty) as cumlPrgQtty,"
                                   "sum(cumlPrgAmt) as preCumlPrgAmt,sum(cumlPrgAmt) as cumlPrgAmt from v_slPrgCumlInfo where subletContId='%1'%2 "
                                   "group by subletContId,viewDetID) b on b.subletContId=a.subletContId and b.viewDetID=a.viewDetID "
                                   "where a.subletContId='%1' and a.spStatus='施工中' order by a.subProjectId,a.viewDetID")
                        .arg(contId, own));
    };
    // The expected row count is given beside the comparison, so that two empty results cannot pass
    // for agreement.
    struct Case { const char *contId, *prgId; int pageKind; int lines; };
    const Case cases[] = {
        {"C1", "", 1, 3}, {"C1", "J1", 4, 3}, {"C1", "J2", 4, 3}, {"C1", "J2", 1, 3},  // the bill is left out on its modify page only
        {"c1", "", 1, 3},                                                              // the contract as typed in other letters
        {"C2", "", 1, 1}, {"C2", "K1", 4, 1}, {"C3", "", 1, 0},
    };
    for (const Case &c : cases) {
        // Uses rows and not nrows, so the two statements must agree in the raw form of the numbers
        // as well.
        const QStringList loaded = rows(loadSql(QString::fromLatin1(c.contId), QString::fromLatin1(c.prgId), c.pageKind));
        EXPECT_EQ(loaded.size(), c.lines) << c.contId << " " << c.prgId;
        // The reference leaves out the bill for page kind 4 only, as the hook must. On J1's modify
        // page X1 then shows J2's 5 and 50.5; on other pages it shows both bills, 15 and 150.5.
        EXPECT_EQ(loaded, viewsGive(QString::fromLatin1(c.contId), c.pageKind == 4 ? QString::fromLatin1(c.prgId) : QString())) << c.contId << " " << c.prgId;
    }
    // the sums themselves: X1/7 of both bills, X4/8 without a quantity in J1
    EXPECT_EQ(nrows(loadSql(QStringLiteral("C1"))), QStringList({QStringLiteral("X1/7|7|01|一层/客厅|C1|X1|主体|10|m2|15|15|80|150.5|150.5|800|分部分项|P1"),
                                       QStringLiteral("X4/8|8|02|二层|C1|X4|吊顶|4||2|2|11|60|60|44|分部分项|P1"),
                                       QStringLiteral("X5/||||C1|X5|门窗|3||||5|||15|分部分项|P1")}));
}

// ---- measure-item subcontracts --------------------------------------------------------------------

class MsuSubletTest : public SubletPrgTest
{
protected:
    // Adds contract M1 of 500 beside the labour contract C1. Its one line has a part and no
    // status, which matters for the loading test, where the line must appear all the same.
    void SetUp() override
    {
        SubletPrgTest::SetUp();
        // The base SetUp may have returned early without stopping this function, so its result is
        // tested again before the inserts.
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral(
            "insert into measureSubletCont (mesuSbltContId,contDate,projectId,providerId,subletType,contType,contTtlAmt,isSettled) "
            "values ('M1',#2024-03-01#,'P1','GYS-1','专业分包','其他',500,'否');"
            "insert into msuSbltCntSubProjDet (mesuSbltContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,contAmt) "
            "values ('M1','P1',7,'01','一层/客厅','CS1','脚手架','措施项目',500,'项',500)"));
    }
    // A measure-item progress bill stored and asked as the import does; "" saved, else the refusal.
    QString importMsu(const QString &id, const QString &date, const char *preAmt, const char *amt, bool withRow = true)
    {
        // The totals to be checked are the earlier and the current amount together: 0 + 200 for K1
        // gives 200 of 500 and so a ratio of 40. Measure items carry amounts only, so there are no
        // quantities.
        QHash<QString, QString> map{{QStringLiteral("mesuSbltContId"), QStringLiteral("M1")},
                                    {QStringLiteral("msuSltPrgDate"), date},
                                    {QStringLiteral("cumlTtlPrgAmt"), (KpMoney::fromDb(QString::fromLatin1(preAmt)) + KpMoney::fromDb(QString::fromLatin1(amt))).toString()}};
        CDHMsuSubletPrg h;
        h.m_bUseValMap = 1;
        h.m_pValMap = &map;
        h.m_strRowID = id;
        if (!h.VerifyIns())
            return h.m_strMsg;
        // Without a row the head is stored with a total of 0, while the map has already given
        // VerifyIns the full amount.
        run(QStringLiteral("insert into measureSubletPrg (measureSubletPrgId,msuSltPrgDate,mesuSbltContId,projectId,providerId,ttlPrgAmt,cumlTtlContAmt,cumlTtlAmtRat) "
                           "values ('%1',#%2#,'M1','P1','GYS-1',%3,%4,%5)")
                .arg(id, date, QString::fromLatin1(withRow ? amt : "0"), map.value(QStringLiteral("cumlTtlContAmt"), QStringLiteral("null")),
                     map.value(QStringLiteral("cumlTtlAmtRat"), QStringLiteral("null"))));
        // The line key is CS1/7, the sub-project and its part. The cumulated amount is added up by
        // the database from the two values given.
        if (withRow)
            run(QStringLiteral("insert into measureSubletPrgDet (measureSubletPrgId,viewDetID,mesuSbltContId,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,"
                               "preCumlPrgAmt,prgAmt,cumlPrgAmt) values ('%1','CS1/7','M1','P1',7,'01','一层/客厅','CS1','脚手架','措施项目',%2,%3,%2+%3)")
                    .arg(id, QString::fromLatin1(preAmt), QString::fromLatin1(amt)));
        // As for labour bills, the trigger needs the rows in place, and a refusal has to remove
        // them so that the id can be used again.
        if (!h.TrgForIns()) {
            run(QStringLiteral("delete from measureSubletPrgDet where measureSubletPrgId='%1';delete from measureSubletPrg where measureSubletPrgId='%1'").arg(id));
            return h.m_strMsg.isEmpty() ? QStringLiteral("<refused>") : h.m_strMsg;
        }
        return QString();
    }
};

TEST_P(MsuSubletTest, ProgressDatesCumulationAndPostings)
{
    // K1 is the base for the dates and earlier amounts of the bills that follow.
    ASSERT_EQ(importMsu(QStringLiteral("K1"), QStringLiteral("2024-05-01"), "0", "200"), QString());
    EXPECT_EQ(none(QStringLiteral("select cumlTtlContAmt,cumlTtlAmtRat from measureSubletPrg where measureSubletPrgId='K1'")), QStringLiteral("500|40"));
    // a measure line posts its measure cost into the three ledgers and the payable, by the supplier
    EXPECT_EQ(ledgers(QStringLiteral("K1")), QStringLiteral("200|200|200|200"));
    // The line's full 200 stands as measure cost, since a measure contract has no labour share.
    EXPECT_EQ(KpMoney::fromDb(one(QStringLiteral("select measureCost from v_dayProjCost where billId='K1'"))).toString(), QStringLiteral("200"));
    EXPECT_EQ(one(QStringLiteral("select busOrgId,billType from v_spoBill where billId='K1'")), QStringLiteral("GYS-1|措施项目分包进度"));
    // dated before K1: refused before anything is stored
    EXPECT_EQ(importMsu(QStringLiteral("K2"), QStringLiteral("2024-04-30"), "200", "100"), QStringLiteral("有晚于当前进度日期的措施项目分包进度，请重新填写进度日期！"));
    // an earlier cumulation that differs, by amount only
    EXPECT_EQ(importMsu(QStringLiteral("K2"), QStringLiteral("2024-05-02"), "150", "100"),
              QStringLiteral(" 合同编号：“M1”中 施工部位：“一层/客厅”子项目编号：“CS1” 子项目名称：“脚手架” 填写的“至上期累计总金额”不正确，请重新填写！"));
    // K1's 200 is now named correctly and K2 is saved, which brings the progress of the contract
    // to 300.
    EXPECT_EQ(importMsu(QStringLiteral("K2"), QStringLiteral("2024-05-02"), "200", "100"), QString());
    // a bill without rows: no control, no postings
    EXPECT_EQ(importMsu(QStringLiteral("K3"), QStringLiteral("2024-05-03"), "0", "70", false), QString());
    // K3 gave 0 as its earlier amount although 300 was already reached. It is saved all the same,
    // because the comparison is made row by row and it has none.
    EXPECT_EQ(ledgers(QStringLiteral("K3")), QStringLiteral("0|0|0|0"));
    // a date that is no date
    EXPECT_EQ(importMsu(QStringLiteral("K4"), QStringLiteral("2024-13-45"), "300", "10"), QStringLiteral("日期格式不正确 "));

    // K1 is locked by K2; deleting K2 removes only its own kind's rows of the ledgers
    CDHMsuSubletPrg h;
    h.m_bUseValMap = 1;
    h.m_strRowID = QStringLiteral("K1");
    // K2 and K3 are both dated after K1.
    EXPECT_EQ(h.IsUpdRO(), 1);
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("有晚于当前进度日期的分包进度，不能删除该记录！"));
    run(QStringLiteral("insert into v_daySubProjCost (tblName,billId,projectId,actCost) values ('otherBill','K2','P1',5)"));
    h.m_strRowID = QStringLiteral("K2");
    int ok = 0;
    // Takes out K2's postings only; K2 and its row stay stored because no delete follows. The 5 of
    // the other table name remains, and K2's 100 still counts in the rows loaded below.
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ledgers(QStringLiteral("K2")), QStringLiteral("0|5|0|0"));

    // the rows loaded: every line whatever its status, with the earlier bills' amounts
    QHash<QString, QString> map{{QStringLiteral("mesuSbltContId"), QStringLiteral("M1")}};
    CDHMsuSubletPrgDet det;
    det.m_bUseValMap = 1;
    det.m_pValMap = &map;
    QString sql;
    // The 300 in the result is K1's 200 and K2's 100. It stands twice, as the earlier and the
    // starting cumulation, beside the contract's 500.
    ASSERT_EQ(det.SetAutoLoadSql(sql), 1);
    EXPECT_EQ(nrows(sql), QStringList({QStringLiteral("CS1/7|7|01|一层/客厅|M1|CS1|脚手架|500|项|300|300|500|措施项目|P1")}));
    map = {{QStringLiteral("preCumlPrgAmt_sum"), QStringLiteral("300")}, {QStringLiteral("cumlPrgAmt_sum"), QStringLiteral("300")},
           {QStringLiteral("cumlContAmt_sum"), QStringLiteral("500")}, {QStringLiteral("prgAmt_sum"), QString()},
           {QStringLiteral("cumlTtlAmtRat"), QStringLiteral("1")}};
    QStringList in, out;
    // The head's totals are taken from the page's column sums. An empty sum for the current
    // progress is accepted, and the old ratio is emptied because the loaded rows have made it out
    // of date.
    EXPECT_EQ(det.CommonProc(KpHookCmd::afterAutoLoad, in, out), 1);
    EXPECT_EQ(map.value(QStringLiteral("cumlTtlContAmt")), QStringLiteral("500"));
    EXPECT_EQ(map.value(QStringLiteral("preCumlTtlPrgAmt")), QStringLiteral("300"));
    EXPECT_EQ(map.value(QStringLiteral("cumlTtlAmtRat")), QString());
}

TEST_P(MsuSubletTest, ContractLockAndTexts)
{
    CDHMsuSubletCont cont;
    cont.m_strRowID = QStringLiteral("M1");
    // No progress or settlement exists for M1 yet; the same call gives 1 after K1 is imported
    // below.
    EXPECT_EQ(cont.IsUpdRO(), 0);
    _st_dhAddInfoParam foot;
    EXPECT_EQ(cont.SetBillInpFoot(&foot), 1);
    EXPECT_EQ(foot.strText, QStringLiteral("说明：填写本合同之前需要在【工程承包合同】或【承包合同变更】中填写对应工程的子项目类别为“措施项目”的子项目信息。"));
    EXPECT_EQ(cont.TrgForIns(), 1);  // a contract type outside the two: no cost-plan control
    QStringList in, out;
    EXPECT_EQ(cont.CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
    QHash<QString, QString> map{{QStringLiteral("payCtnRat"), QStringLiteral("100.5")}};
    cont.m_bUseValMap = 1;
    cont.m_pValMap = &map;
    // 100 is still allowed and 100.5 is not, so the comparison must not round to a whole number
    // first. VerifyUpd below accepts the limit itself.
    EXPECT_EQ(cont.VerifyIns(), 0);
    EXPECT_EQ(cont.m_strMsg, QStringLiteral("【分包合同】的付款限额比例不能大于100！"));
    map[QStringLiteral("payCtnRat")] = QStringLiteral("100");
    EXPECT_EQ(cont.VerifyUpd(), 1);
    ASSERT_EQ(importMsu(QStringLiteral("K1"), QStringLiteral("2024-05-01"), "0", "200"), QString());
    // One progress bill is enough to make the contract read-only, and the head text then names the
    // kinds of bill that can cause it.
    EXPECT_EQ(cont.IsUpdRO(), 1);
    _st_dhAddInfoParam head;
    EXPECT_EQ(cont.SetBillUpdHead(&head), 1);
    EXPECT_TRUE(head.strText.contains(QStringLiteral("【措施项目分包进度】或【措施项目分包结算】")));
}

// Takes one settlement through approval, withdrawal, a second save and deletion, and checks the
// contract's mark after saving, withdrawing and deleting.
TEST_P(MsuSubletTest, SettlementWithdrawnAndDeletedUnderApproval)
{
    run(QStringLiteral("insert into mesuSbltSettle (mesuSbltSettleId,mesuSbltSettleDate,mesuSbltContId,projectId,providerId,debtTtlAmt) values ('N1',#2024-06-01#,'M1','P1','GYS-1',80);"
                       "insert into mesuSbltSettleDet (mesuSbltSettleId,mesuSbltContId,projectId,projDetId,subProjectId,subProjectName,subProjType,debtAmt) "
                       "values ('N1','M1','P1',7,'CS1','脚手架','措施项目',80)"));
    approval("mesuSbltSettle");
    CDHMesuSbltSettle h;
    h.m_strRowID = QStringLiteral("N1");
    // saved under approval: settled, nothing posted; the finished approval posts
    ASSERT_EQ(h.TrgForIns(), 1);
    // The table holds M1 alone, so the select needs no condition.
    EXPECT_EQ(one(QStringLiteral("select isSettled from measureSubletCont")), QStringLiteral("是"));
    EXPECT_EQ(ledgers(QStringLiteral("N1")), QStringLiteral("0|0|0|0"));
    h.m_bInAudit = 1;
    // The finished approval posts the debt of 80; saving had set only the mark.
    ASSERT_EQ(h.TrgForFinishAudit(), 1);
    EXPECT_EQ(ledgers(QStringLiteral("N1")), QStringLiteral("80|80|80|80"));
    // withdrawing the finished approval unposts and resets the contract
    EXPECT_EQ(h.TrgCancelFinishAudit(), 1);
    EXPECT_EQ(ledgers(QStringLiteral("N1")), QStringLiteral("0|0|0|0"));
    EXPECT_EQ(one(QStringLiteral("select isSettled from measureSubletCont")), QStringLiteral("否"));
    // saved again and deleted before its approval: not settled again
    h.m_bInAudit = 0;
    // With the audit flag off again, this is an ordinary save under approval, which sets the mark
    // once more and gives the deletion something to reset.
    ASSERT_EQ(h.TrgForIns(), 1);
    int ok = 0;
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(one(QStringLiteral("select isSettled from measureSubletCont")), QStringLiteral("否"));
    // the settlement's rows start from the contract and the progress so far
    ASSERT_EQ(importMsu(QStringLiteral("K1"), QStringLiteral("2024-05-01"), "0", "200"), QString());
    // The settlement amount is the contract's 500, and 500 - 200 of progress leaves a debt of 300.
    EXPECT_EQ(nrows(QStringLiteral("select subProjectId,contAmt,cumlPrgAmt,settleAmt,debtAmt from v_MSSlStlInfo")), QStringList({QStringLiteral("CS1|500|200|500|300")}));
}

// Value-parameterised tests run only for a suite that is instantiated. The derived fixture is a
// suite of its own and needs its own line; it does not run the base fixture's tests again.
KP_POST_ENGINES(SubletPrgTest);
KP_POST_ENGINES(MsuSubletTest);

}  // namespace subletprg_test
