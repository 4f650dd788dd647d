// The stock bills in value-map mode, driven through the framework's order of hooker calls on a
// real database: stock-in, transfer, consumption, return, loss and refund saved, modified, deleted,
// approved and withdrawn, with every ledger of the bill compared after each step.
#include "app/Catalogue.h"
#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/material/DHStockBills.h"
#include "app/material/InstockPrices.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "tests/app/BillPostFixture.h"

#include <QMap>

namespace stockbills_test {

using kp::test::MessageBoxScript;
using namespace kpbt;

// Gives the tests a known set of materials, projects and parts and a purchase-way setting, which
// their expected ledger rows are computed from. A ledger row is written as text with a leading
// letter for its ledger; S rows, for instance, hold project, stock, material, quantity in,
// quantity out, net quantity, price and amount. Changing the seeded names, parts or setting
// changes the expected rows of many tests below.
class StockBillTest : public BillPostTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the statements below need its database. A skip
        // or a fatal failure in a called function ends only that function in GoogleTest, so both
        // are asked for here before going on.
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // These tables are emptied before each test, so rows left by an earlier one can't add to
        // counts, price rows or key lookups.
        for (const char *t : {"projMtrlInfo", "mtrlLoss", "mtrlLossDetail", "mtrlReturnInstock", "mtrlReturnInstockDetail", "subcontractor"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // Part 11 has both PP1 and PP2 and so gives the site text 一层/客厅, while part 12 has PP1
        // alone and gives 二层 without a slash. Part 21 belongs to P2, for transfers between
        // projects. The setting starts in the purchase way; tests needing the other way switch it
        // themselves.
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'HRB400','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','张三');"
            "insert into project (projectId,projectName,operator) values ('P2','金沙小区','李四');"
            "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅');"
            "insert into projPartDet (projDetId,projectId,PP1) values (12,'P1','二层');"
            "insert into projPartDet (projDetId,projectId,PP1) values (21,'P2','地下室');"
            "insert into mtrlManageCfg (costWay,stockNumUse) values ('采购时计入','否')"));
    }
    // Switches the setting for the rest of the test, as nothing switches it back. Bills saved
    // before the call keep what they posted, so the place of the call among the saves matters.
    void requisitionWay() { run(QStringLiteral("update mtrlManageCfg set costWay='领料时计入'")); }

    // The total is passed in and not added up from the lines, so a test can give a total that
    // differs from them, such as a zero. The head names project P1 by key and by name; a test
    // overwriting only projectId leaves the name of P1 in place.
    Values instockHead(const QString &id, const QString &date, const QString &total, const QString &fee = QString())
    {
        return {{"instockId", id}, {"inStockDate", date}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"subProjectId", "ZX1"},
                {"providerId", "GYS-1"}, {"transFee", fee}, {"totalAmount", total}};
    }

};

// Requisition and purchase way of one bill: transport fee 10, a line of 200 into a stock and a line
// of 100 straight to the site, both with a project part.
TEST_P(StockBillTest, StockInPostsByCostWay)
{
    // A line is material, stock, price, quantity, amount and project part. The first is 10 pieces
    // at 20, so 200 into 一号仓库, and the second 10 at 10, so 100 to the site.
    const QList<Line> lines = {{"M1", "一号仓库", "20", "10", "200", "11"}, {"M2", "项目现场", "10", "10", "100", "12"}};
    struct Case
    {
        bool requisition;
        QStringList expect;
    };
    // In the requisition way only the site line and the fee count as cost at purchase: 100 + 10 =
    // 110 in the D and U rows, and no C row for the stock line. In the purchase way it is 200 +
    // 100 + 10 = 310. The supplier's P row, the second D row and the stock row are the same in
    // both. The number after C is the line's place in the bill.
    const Case cases[] = {
        {true,
         {"C|1|P1|12|100|100", "D|P1|110|110|", "D|P1|||310", "P|P1|GYS-1|310||310", "S|P1|一号仓库|M1|10||10|20|200", "U|P1|ZX1|110|110"}},
        {false,
         {"C|0|P1|11|200|200", "C|1|P1|12|100|100", "D|P1|310|310|", "D|P1|||310", "P|P1|GYS-1|310||310", "S|P1|一号仓库|M1|10||10|20|200",
          "U|P1|ZX1|310|310"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requisition ? "requisition way" : "purchase way");
        run(QStringLiteral("update mtrlManageCfg set costWay='%1'").arg(c.requisition ? QStringLiteral("领料时计入") : QStringLiteral("采购时计入")));
        const QString id = c.requisition ? QStringLiteral("CG1") : QStringLiteral("CG2");
        CDHMtrlInstock head;
        CDHMtrlInstockDet line;
        QStringList keys;
        ASSERT_EQ(saveNew(head, line, 221, instockHead(id, "2024-05-10", "310", "10"), lines, &keys), 1) << qPrintable(msg);
        // Both sides are joined into one text, so a failure shows the two ledgers whole, and the
        // order of the rows counts as well as their content.
        EXPECT_EQ(ledgers("mtrlInstock", id, keys).join(u'\n').toStdString(), QStringList(c.expect).join(u'\n').toStdString());
        // the lines carry their construction-site text
        EXPECT_EQ(rows(QStringLiteral("select consSite from mtrlInstockDetail where instockId='%1' order by instockDetailId").arg(id)),
                  QStringList({"一层/客厅", "二层"}));
        // a modify posts once again, without duplicates
        ASSERT_EQ(modify(head, line, 221, id, {}, keys), 1) << qPrintable(msg);
        EXPECT_EQ(ledgers("mtrlInstock", id, keys).join(u'\n').toStdString(), QStringList(c.expect).join(u'\n').toStdString());
        // a changed line and a removed line
        ASSERT_EQ(modify(head, line, 221, id, {{"totalAmount", "110"}}, {keys[1]}, {}, {keys[0]}), 1) << qPrintable(msg);
        // The removed line was the only one with a stock, so no S row may be left. The same goes
        // for its C row in the next check, which matters in the purchase way; the requisition way
        // had no C|0 row to begin with.
        EXPECT_EQ(ledgers("mtrlInstock", id, keys).filter(QStringLiteral("S|")).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
        EXPECT_EQ(ledgers("mtrlInstock", id, keys).filter(QStringLiteral("C|0")).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
        ASSERT_EQ(remove(head, line, 221, id), 1);
        EXPECT_EQ(ledgers("mtrlInstock", id, keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    }
}

// A new bill's rows write their parts' site texts into every line naming the part, rows saved one
// by one or in the bill save's row batch (a part's text read once, its later rows written after
// the last): the earlier bill's lines take the text too, a line without a part keeps its own.
TEST_P(StockBillTest, SiteTextsOfANewBillsRows)
{
    // Part 11 comes back after part 12 and part 12 after a line without a part, so a text
    // remembered for the wrong part or carried into the empty line would show. The fourth line
    // must stay without a text.
    const QList<Line> lines = {{"M1", "一号仓库", "20", "1", "20", "11"},
                               {"M2", "", "10", "1", "10", "12"},
                               {"M1", "", "20", "1", "20", "11"},
                               {"M2", "", "10", "1", "10", ""},
                               {"M1", "", "20", "1", "20", "12"}};
    const QString a = QStringLiteral("一层/客厅"), b = QStringLiteral("二层");
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    // Grows by five entries per pass, because the check reads the lines of both bills. After the
    // second pass it holds 一层/客厅, 二层, 一层/客厅, 旧, 二层 for the first bill and the same with an empty
    // fourth text for the second.
    QStringList expect;
    int n = 0;
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "rows in a batch" : "row by row");
        // Marks all stored lines with 旧, so that a text found later on an earlier bill's line must
        // have been written by the new bill's save. In the first pass there are no lines yet and
        // this changes nothing.
        run(QStringLiteral("update mtrlInstockDetail set consSite='旧'"));
        // An earlier line without a part had an empty text and now has 旧, which no later save may
        // touch. The lines with parts keep their expected texts, since the new bill names the same
        // parts and overwrites the mark.
        for (QString &e : expect)
            if (e.isEmpty())
                e = QStringLiteral("旧");
        rowBatch = batch;
        ASSERT_EQ(saveNew(head, line, 221, instockHead(QStringLiteral("CG%1").arg(++n), "2024-05-10", "0"), lines), 1) << qPrintable(msg);
        expect << a << b << a << QString() << b;
        EXPECT_EQ(rows("select consSite from mtrlInstockDetail order by instockDetailId"), expect);
    }
}

// With a total of zero the bill gives no D, P or U row, but the 5 pieces still enter the stock.
// The prices must read 0 and not empty: a price of zero is a price, and only a material without
// stock-in lines has its prices cleared.
TEST_P(StockBillTest, StockInOfTotalZeroPostsStockAndPricesOnly)
{
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    QStringList keys;
    ASSERT_EQ(saveNew(head, line, 221, instockHead("CG1", "2024-05-10", "0"), {{"M1", "一号仓库", "0", "5", "0", ""}}, &keys), 1)
        << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlInstock", "CG1", keys).join(u'\n').toStdString(), QStringList(QStringList({"S|P1|一号仓库|M1|5||5|0|0"})).join(u'\n').toStdString());
    const QStringList prices = rows("select preInPrice,maxPrice from materialInfo where materialInfoId='M1'").value(0).split(u'|');
    EXPECT_EQ(n(prices.value(0)) + u'|' + n(prices.value(1)), QStringLiteral("0|0"));
}

// The price statistics: latest, highest, lowest and average price per material and per project;
// deleting the only stock-in clears them.
TEST_P(StockBillTest, PriceStatistics)
{
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    ASSERT_EQ(saveNew(head, line, 221, instockHead("CG1", "2024-05-01", "100"), {{"M1", "一号仓库", "10", "10", "100", ""}}), 1) << qPrintable(msg);
    ASSERT_EQ(saveNew(head, line, 221, instockHead("CG2", "2024-05-03", "140"), {{"M1", "", "14", "10", "140", ""}}), 1) << qPrintable(msg);
    // The date lies between those of the other two bills although this one is saved last, so a
    // latest price taken by order of saving would give 12 where 14 is expected. Only the project
    // key is changed; the head still carries the name of P1.
    Values p2 = instockHead("CG3", "2024-05-02", "120");
    p2["projectId"] = "P2";
    ASSERT_EQ(saveNew(head, line, 221, p2, {{"M1", "", "12", "10", "120", ""}}), 1) << qPrintable(msg);
    // A missing row gives an empty text here, while a row whose four prices are cleared gives
    // three bars. The later checks for "|||" therefore also prove that the row itself is still
    // there.
    auto prices = [&](const QString &sql) {
        QStringList c = rows(sql).value(0).split(u'|');
        for (QString &v : c)
            v = n(v);
        return c.join(u'|');
    };
    // The material's prices run over all projects: 10, 14 and 12 give highest 14, lowest 10 and
    // average 36 / 3 = 12, with 14 as the latest by date.
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from materialInfo where materialInfoId='M1'"), "14|14|10|12");
    // The stock mark stays 是 although the second bill of P1 names no stock: it is set when the
    // project's row is created, here by the first bill's line into 一号仓库, and later lines leave it
    // alone.
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice,isInvt from projMtrlInfoDet where projectId='P1' and materialInfoId='M1'"),
              "14|14|10|12|是");
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from projMtrlInfoDet where projectId='P2' and materialInfoId='M1'"), "12|12|12|12");
    // One row per project, though P1 has two bills. P2 shows 金沙小区 and 李四, so name and operator
    // come from the project table and not from the bill's head, which held the name of P1.
    EXPECT_EQ(rows("select projectId,projectName,operator from projMtrlInfo order by projectId"), QStringList({"P1|蓝湾花园|张三", "P2|金沙小区|李四"}));
    // the latest bill goes: the prices follow the remaining ones
    ASSERT_EQ(remove(head, line, 221, "CG2"), 1);
    // Without the 14, the latest price of the material is the 12 of the other project and the
    // average (10 + 12) / 2 = 11, while P1 falls back to its single price of 10.
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from materialInfo where materialInfoId='M1'"), "12|12|10|11");
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from projMtrlInfoDet where projectId='P1' and materialInfoId='M1'"), "10|10|10|10");
    ASSERT_EQ(remove(head, line, 221, "CG1"), 1);
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from projMtrlInfoDet where projectId='P1' and materialInfoId='M1'"), "|||");
    // the project has no price left; the material's own prices come from the other project's line
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from materialInfo where materialInfoId='M1'"), "12|12|12|12");
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from projMtrlInfoDet where projectId='P2' and materialInfoId='M1'"), "12|12|12|12");
    ASSERT_EQ(remove(head, line, 221, "CG3"), 1);
    EXPECT_EQ(prices("select preInPrice,maxPrice,minPrice,avgPrice from materialInfo where materialInfoId='M1'"), "|||");
}

// The price statistics line by line, each line's material and project read on their own: the
// reference the statements per bill must give row for row. Lines in key order; the latest price of
// equal dates and bill keys is that of the first line.
int pricesLineByLine(bool add, const QString &billId, const QString &ids)
{
    using kppost::q;
    auto exec = [](const QString &sql) { return kppost::exec(nullptr, sql); };
    // A removal is worked out while its lines are still in the tables, so they have to be left out
    // by condition. Without ids the whole bill is left out; with ids such as 17,18 only those two
    // lines are, and the bill's other lines still count. When adding, the condition is empty and
    // all stored lines count.
    QString without;
    if (!add)
        without = ids.isEmpty() ? QStringLiteral(" and instockId<>'%1'").arg(q(billId)) : QStringLiteral(" and instockDetailId not in (%1)").arg(ids);
    QString pick = QStringLiteral("select projectId,materialInfoId,stockName from v_mtrlInstockDetail_dq where instockId='%1'").arg(q(billId));
    if (!add && !ids.isEmpty())
        pick += QStringLiteral(" and instockDetailId in (%1)").arg(ids);
    QList<QStringList> lines;
    if (!kpbill::readRows(pick + QStringLiteral(" order by instockDetailId"), &lines))
        return 0;
    auto p2 = [](const QString &v) { return kppost::fix(kppost::num(v), 2); };
    for (const QStringList &l : lines) {
        const QString project = l[0], mtrl = l[1], stock = l[2];
        // The detail key ascends while date and bill key descend. When a bill holds M1 twice, at
        // 10 and then 11, its latest price is the 10 of the first line; of two bills of the same
        // day the one with the higher key wins.
        const QString latestSql = QStringLiteral("select price from v_mtrlInstockDetail_dq where materialInfoId='%1'%2%3 "
                                                 "order by inStockDate desc,instockId desc,instockDetailId");
        QList<QStringList> latest, latestProj, have;
        if (!kpbill::readRows(latestSql.arg(q(mtrl), QString(), without), &latest)
            || !kpbill::readRows(latestSql.arg(q(mtrl), QStringLiteral(" and projectId='%1'").arg(q(project)), without), &latestProj))
            return 0;
        QStringList all, proj;
        // Whether a price is left at all is decided from the view, but highest, lowest and average
        // of the material are read from the table itself. A line without a bill can thus count in
        // these three and yet doesn't keep the prices alive once the last bill's line is gone.
        if (latest.isEmpty()) {
            if (!exec(QStringLiteral("update materialInfo set maxPrice=null,minPrice=null,avgPrice=null,preInPrice=null where materialInfoId='%1'").arg(q(mtrl))))
                return 0;
        } else if (!kpbill::readRow(QStringLiteral("select max(price),min(price),avg(price) from mtrlInstockDetail where materialInfoId='%1'%2").arg(q(mtrl), without), &all)
                   || !exec(QStringLiteral("update materialInfo set maxPrice=%1,minPrice=%2,avgPrice=%3,preInPrice=%4 where materialInfoId='%5'")
                                .arg(p2(all[0]), p2(all[1]), p2(all[2]), p2(latest[0][0]), q(mtrl)))) {
            return 0;
        }
        // With no price left in the project its row is cleared but kept, with stock limits and
        // stock mark untouched. The rows below are then skipped, so a removal can't create a
        // project row just to hold empty prices.
        if (latestProj.isEmpty()) {
            if (!exec(QStringLiteral("update projMtrlInfoDet set maxPrice=null,minPrice=null,avgPrice=null,preInPrice=null "
                                     "where projectId='%1' and materialInfoId='%2'").arg(q(project), q(mtrl))))
                return 0;
            continue;
        }
        if (!kpbill::readRow(QStringLiteral("select max(price),min(price),avg(price) from v_mtrlInstockDetail_dq where materialInfoId='%1' and projectId='%2'%3")
                                 .arg(q(mtrl), q(project), without), &proj)
            || !kpbill::readRows(QStringLiteral("select projectId from projMtrlInfo where projectId='%1'").arg(q(project)), &have))
            return 0;
        // The project's row is needed once, before its material rows. It is copied from the
        // project table, so a project missing there adds no row, and the statement still succeeds.
        if (have.isEmpty()
            && !exec(QStringLiteral("insert into projMtrlInfo (projectId,projectName,operator) select projectId,projectName,operator from project "
                                    "where projectId='%1'").arg(q(project))))
            return 0;
        if (!kpbill::readRows(QStringLiteral("select materialInfoId from projMtrlInfoDet where projectId='%1' and materialInfoId='%2'").arg(q(project), q(mtrl)), &have))
            return 0;
        // The order is highest, lowest, average, latest, matching the column list of the insert
        // below. The update names its columns one by one and must be kept in step with it.
        const QString prices = QStringLiteral("%1,%2,%3,%4").arg(p2(proj[0]), p2(proj[1]), p2(proj[2]), p2(latestProj[0][0]));
        // An existing row gets new prices only. The stock mark is written on insert alone, from
        // the stock of the line that first brings the material into the project. The insert
        // selects from materialInfo, so a material missing there, such as M9, gets no project row
        // and causes no error.
        if (!have.isEmpty()) {
            if (!exec(QStringLiteral("update projMtrlInfoDet set maxPrice=%1,minPrice=%2,avgPrice=%3,preInPrice=%4 where projectId='%5' and materialInfoId='%6'")
                          .arg(p2(proj[0]), p2(proj[1]), p2(proj[2]), p2(latestProj[0][0]), q(project), q(mtrl))))
                return 0;
        } else if (!exec(QStringLiteral("insert into projMtrlInfoDet (projectId,materialInfoId,materialName,spec,unit,maxPrice,minPrice,avgPrice,preInPrice,isInvt) "
                                        "select '%1',materialInfoId,materialName,spec,unit,%2,'%3' from materialInfo where materialInfoId='%4'")
                             .arg(q(project), prices, kpbill::noStock(stock) ? QStringLiteral("否") : QStringLiteral("是"), q(mtrl)))) {
            return 0;
        }
    }
    return 1;
}

// The statements per bill against the reference line by line, from the same state at every step of
// a mixed history: several projects, equal dates and bill keys, a material twice in one bill, a key
// in other case, a line without price, a material missing from the material list, a project row
// holding its stock limits, whole bills and single lines removed; and the paths of the kept sums:
// bills stored without their statistics (pending approval) and deleted so, a withdrawn approval
// (the lines stay), a line's price changed, a bill moved to another project, a bill without a
// date, a line of no bill.
TEST_P(StockBillTest, PriceStatisticsPerBillAsLineByLine)
{
    // The row for P1 and M2 exists before any bill, with mark 否, limits 5 and 50 and a stock of 7.
    // The statistics must update its prices and leave the rest, even when CG3 later brings M2 into
    // a stock.
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M3','砂',1,'中砂','方');"
                       "insert into projMtrlInfoDet (projectId,materialInfoId,materialName,isInvt,stockLower,stockUpper,currStock) "
                       "values ('P1','M2','钢筋','否',5,50,7)"));
    struct L2
    {
        const char *mtrl, *stock, *price;
    };
    struct Step
    {
        // a: bill added; l: some of its lines removed (their places); b: the bill removed; p: bill
        // stored without statistics; d: bill deleted without statistics; w: approval withdrawn (the
        // lines stay); u: the lines' price changed to value; m: the bill moved to project value
        char op;
        const char *bill, *date, *project;
        QList<L2> lines;
        // Places count from 0 in the order the bill's lines were inserted. A 'u' step uses them as
        // well, for the lines whose price it changes.
        QList<int> removed = {};
        const char *value = nullptr;
    };
    // The order of the steps matters. CP1 is stored without statistics but is in the tables, so
    // from CG3 on its price of 4, dated 2024-07-01, is the latest of M2. A step without lines
    // works on a bill stored earlier: the second CG4 posts the withdrawn bill again. The step with
    // an empty bill key stores a line whose bill XX has no head and which stays to the end.
    const QList<Step> steps = {
        {'a', "CG1", "2024-05-01", "P1", {{"M1", "一号仓库", "10"}, {"M2", "", "12.5"}, {"M1", "项目现场", "11"}, {"M3", "一号仓库", nullptr}}},
        {'a', "CG2", "2024-05-01", "P2", {{"M1", "", "9"}, {"M2", "一号仓库", "15.125"}}},
        {'a', "CG0", "2024-05-01", "P1", {{"m1", "加工厂", "20"}}},
        {'p', "CP1", "2024-07-01", "P1", {{"M1", "", "30"}, {"M2", "", "4"}}},
        {'a', "CG3", "2024-04-01", "P1", {{"M2", "一号仓库", "8.335"}, {"M9", "", "5"}, {"M3", "", "3.3"}}},
        {'a', "CG4", "2024-06-01", "P2", {{"M1", "一号仓库", "7.125"}, {"M3", "", "2.675"}}},
        {'w', "CG4", nullptr, nullptr, {}},
        {'a', "CG6", "2024-06-02", "P1", {{"M3", "", "6.5"}}},
        {'a', "CG4", nullptr, nullptr, {}},
        {'u', "CG4", nullptr, nullptr, {}, {0}, "7.5"},
        {'m', "CG6", nullptr, nullptr, {}, {}, "P2"},
        {'d', "CP1", nullptr, nullptr, {}},
        {'l', "CG1", nullptr, nullptr, {}, {2}},
        {'a', "CG7", nullptr, "P1", {{"M2", "", "16"}, {"M3", "", "1.25"}}},
        {'a', "CG8", "2024-08-01", "P2", {{"M3", "", "4.4"}}},
        {'b', "CG2", nullptr, nullptr, {}},
        {'p', "", nullptr, nullptr, {{"M1", "", "50"}}},
        {'l', "CG3", nullptr, nullptr, {}, {0, 1}},
        {'b', "CG1", nullptr, nullptr, {}},
        {'a', "CG5", "2024-05-01", "P2", {{"M2", "", "13"}, {"M2", "", "14"}}},
        {'b', "CG0", nullptr, nullptr, {}},
        {'b', "CG7", nullptr, nullptr, {}},
        {'b', "CG4", nullptr, nullptr, {}},
        {'b', "CG8", nullptr, nullptr, {}},
        {'b', "CG3", nullptr, nullptr, {}},
        {'b', "CG5", nullptr, nullptr, {}},
        {'b', "CG6", nullptr, nullptr, {}},
    };
    // Takes the material prices, the project rows and the project's material rows as text, so two
    // runs can be compared in full, including columns the statistics must leave alone.
    auto state = [&] {
        QStringList s = rows("select materialInfoId,maxPrice,minPrice,avgPrice,preInPrice from materialInfo order by materialInfoId");
        s << rows("select projectId,projectName,operator from projMtrlInfo order by projectId");
        // the rows in the order they were numbered (PostgreSQL's numbers outlive a rollback)
        s << rows("select projectId,materialInfoId,materialName,spec,unit,preInPrice,maxPrice,minPrice,avgPrice,isInvt,stockLower,stockUpper,"
                  "currStock from projMtrlInfoDet order by projMtrlInfoDetId");
        return s;
    };
    // the statistics of one call against the reference from the same state, then the call for good
    int changed = 0;
    // Both computations start from the same state because each is rolled back after its result is
    // taken. The checks don't end the function on a mismatch, so the rollback is always reached.
    // The last parameter says whether the lines remain stored after the call; the reference has no
    // use for it, as it reads everything anew.
    auto both = [&](bool add, const QString &bill, const QString &ids, bool stay) {
        const QStringList before = state();
        EXPECT_TRUE(agent->BeginTrans());
        EXPECT_EQ(InstockPriceStatistics(nullptr, add, bill, ids, stay), 1);
        const QStringList grouped = state();
        EXPECT_TRUE(agent->RollbackTrans());
        EXPECT_TRUE(agent->BeginTrans());
        EXPECT_EQ(pricesLineByLine(add, bill, ids), 1);
        const QStringList lineByLine = state();
        EXPECT_TRUE(agent->RollbackTrans());
        EXPECT_EQ(grouped.join(u'\n').toStdString(), lineByLine.join(u'\n').toStdString());
        // Run a third time outside the transaction, so that the next step starts from the new
        // state. The result must equal that of the first run, which shows that nothing of the
        // rolled-back run was carried over.
        EXPECT_EQ(InstockPriceStatistics(nullptr, add, bill, ids, stay), 1);
        EXPECT_EQ(state(), grouped);
        changed += grouped != before;
    };
    // The line keys of each bill in insertion order, to which the places in the steps refer. Keys
    // of removed lines stay in the list, so the places don't shift; a later 'm' step on such a
    // bill would name lines that are gone.
    QHash<QString, QStringList> keys;
    for (const Step &st : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QChar::fromLatin1(st.op)).arg(QLatin1String(st.bill)).toStdString());
        const QString bill = QLatin1String(st.bill);
        // Bill and lines are written straight into the tables, so nothing is posted by this and
        // the statistics are driven by the step alone. An empty bill key skips the head and puts
        // the lines under XX.
        if (!st.lines.isEmpty()) {
            if (!bill.isEmpty())
                run(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,totalAmount) values ('%1',%2,'%3',1)")
                        .arg(bill, st.date ? QStringLiteral("#%1#").arg(QLatin1String(st.date)) : QStringLiteral("null"), QLatin1String(st.project)));
            for (const L2 &l : st.lines) {
                run(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,stockName,price,quantity,amount) values (%1,'%2',%3,%4,1,1)")
                        .arg(bill.isEmpty() ? QStringLiteral("'XX'") : u'\'' + bill + u'\'', QLatin1String(l.mtrl),
                             *l.stock ? u'\'' + QString::fromUtf8(l.stock) + u'\'' : QStringLiteral("null"),
                             l.price ? QLatin1String(l.price) : QLatin1String("null")));
                // The highest key belongs to the line just inserted, as keys ascend and nothing
                // else inserts lines here.
                keys[bill] << one("select max(instockDetailId) from mtrlInstockDetail");
            }
        }
        QStringList ids;
        for (int i : st.removed)
            ids << keys[bill][i];
        switch (st.op) {
        case 'a':
            both(true, bill, QString(), true);
            break;
        case 'l':
        case 'b':
            // The statistics run before the delete, because they read material and project from
            // the lines that are about to go. For 'b' the ids are empty, which stands for the
            // whole bill.
            both(false, bill, ids.join(u','), false);
            if (st.op == 'l')
                run(QStringLiteral("delete from mtrlInstockDetail where instockDetailId in (%1)").arg(ids.join(u',')));
            else
                run(QStringLiteral("delete from mtrlInstockDetail where instockId='%1';delete from mtrlInstock where instockId='%1'").arg(bill));
            break;
        case 'w':
            // The prices are worked out without the bill while its lines remain in the tables, so
            // the next posting of the same material counts them again: after CG4 is withdrawn, the
            // M3 line of CG6 makes CG4's 2.675 the lowest price of M3 once more.
            both(false, bill, QString(), true);
            break;
        case 'd':
            // The bill's prices were never posted, so there is no removal to compare with the
            // reference. The call is made while the lines still exist, and sums left wrong by it
            // would show as a difference in the steps that follow.
            EXPECT_EQ(InstockPriceSumsDrop(nullptr, bill, QString(), false), 1);
            run(QStringLiteral("delete from mtrlInstockDetail where instockId='%1';delete from mtrlInstock where instockId='%1'").arg(bill));
            break;
        case 'u':
            // the framework's update of each line between its removal and the bill's posting
            for (const QString &id : ids) {
                // The removal must see the old price, so it comes before the update. Afterwards
                // the whole bill is posted, including CG4's second line, which was not removed
                // before; posting a line that is already counted must not count it twice.
                both(false, bill, id, true);
                run(QStringLiteral("update mtrlInstockDetail set price=%1 where instockDetailId=%2").arg(QLatin1String(st.value), id));
            }
            both(true, bill, QString(), true);
            break;
        case 'm':
            // The lines are taken out while the head still names the old project. After the change
            // of project their removal would look for them in P2 and leave the old prices standing
            // in P1.
            for (const QString &id : keys[bill])
                both(false, bill, id, true);
            run(QStringLiteral("update mtrlInstock set projectId='%1' where instockId='%2'").arg(QLatin1String(st.value), bill));
            both(true, bill, QString(), true);
            break;
        }
    }
    // Keeps the comparison from passing on states in which nothing happens: the steps make 26
    // compared calls, and at least 20 of them must change a price or a row.
    EXPECT_GE(changed, 20);
    // all gone: every price cleared, the project rows kept with their limits
    EXPECT_EQ(rows("select materialInfoId,maxPrice,preInPrice from materialInfo order by materialInfoId"), QStringList({"M1||", "M2||", "M3||"}));
    EXPECT_EQ(rows("select projectId,materialInfoId,preInPrice,stockLower,currStock from projMtrlInfoDet where projectId='P1' and materialInfoId='M2'"),
              QStringList({"P1|M2||5|7"}));
}

// Approval in force: nothing is posted at save, the finished approval posts once, withdrawing it
// removes the postings again.
TEST_P(StockBillTest, StockInWaitsForItsApproval)
{
    approval("mtrlInstock");
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    QStringList keys;
    ASSERT_EQ(saveNew(head, line, 221, instockHead("CG1", "2024-05-10", "200"), {{"M1", "一号仓库", "20", "10", "200", "11"}}, &keys), 1)
        << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlInstock", "CG1", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    // A modify before the approval must not post either, though it goes through the same removal
    // and posting as one on a posted bill.
    ASSERT_EQ(modify(head, line, 221, "CG1", {}, keys), 1);
    EXPECT_EQ(ledgers("mtrlInstock", "CG1", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    const QStringList posted = {"C|0|P1|11|200|200", "D|P1|200|200|", "D|P1|||200", "P|P1|GYS-1|200||200", "S|P1|一号仓库|M1|10||10|20|200",
                                "U|P1|ZX1|200|200"};
    ASSERT_EQ(finishApproval(head, "CG1"), 1);
    EXPECT_EQ(ledgers("mtrlInstock", "CG1", keys).join(u'\n').toStdString(), QStringList(posted).join(u'\n').toStdString());
    ASSERT_EQ(withdrawApproval(head, line, "CG1"), 1);
    EXPECT_EQ(ledgers("mtrlInstock", "CG1", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    // The ledger rows hold no price statistics, so their withdrawal is checked on its own. The
    // price must be empty and not 0, although the line of the bill is still stored.
    EXPECT_EQ(n(one("select preInPrice from materialInfo where materialInfoId='M1'")), QString());
}

// Runs the refusals one after the other against a stocktaking of 一号仓库 on 2024-05-10 and two
// contracts of different suppliers. Only the first case saves; the others must give their exact
// message and leave no head behind.
TEST_P(StockBillTest, StockInRefusals)
{
    run(QStringLiteral("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1','2024-05-10','P1','一号仓库');"
                       "insert into mtrlPurCont (purContId,projectId,providerId) values ('HT1','P1','GYS-1');"
                       "insert into mtrlPurCont (purContId,projectId,providerId) values ('HT2','P1','GYS-2')"));
    const QList<Line> lines = {{"M1", "一号仓库", "20", "10", "200", ""}};
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    const QStringList before = allLedgers();
    struct Case
    {
        const char *name, *date, *cont;
        int rc;
        const char *msg;
    };
    // The day of the stocktaking itself is still allowed and the day before is not. HT2 exists but
    // belongs to GYS-2, so project, supplier and contract have to match together. The key with a
    // quote must come out as an unknown contract with the usual message, not as a broken
    // statement.
    const Case cases[] = {
        {"on the stocktaking day", "2024-05-10", "HT1", 1, ""},
        {"a day before", "2024-05-09", "", 0, "材料采购日期不能早于最后一次材料库存盘点日期！"},
        {"another supplier's contract", "2024-05-11", "HT2", 0, "工程编号：P1 与 供应商编号：GYS-1 对应的合同编号：HT2 无效，请重新选择合同编号！"},
        {"a quote in the contract", "2024-05-11", "H'T", 0, "工程编号：P1 与 供应商编号：GYS-1 对应的合同编号：H'T 无效，请重新选择合同编号！"},
        {"an impossible date", "2024-02-30", "", 0, "日期格式不正确 "},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Values h = instockHead(QStringLiteral("CG%1").arg(++n), QString::fromUtf8(c.date), "200");
        h["purContId"] = QString::fromUtf8(c.cont);
        EXPECT_EQ(saveNew(head, line, 221, h, lines), c.rc);
        EXPECT_EQ(msg, QString::fromUtf8(c.msg));
        if (!c.rc)
            EXPECT_EQ(one(QStringLiteral("select count(*) from mtrlInstock where instockId='CG%1'").arg(n)), "0");
    }
    // The accepted bill named HT1 and marked it executed; the refused bills after it must not have
    // changed that.
    EXPECT_EQ(rows("select exeStatus from mtrlPurCont where purContId='HT1'"), QStringList({"已执行"}));
    // a failed statement rolls everything back
    run(QStringLiteral("delete from mtrlStockInvt"));
    // Taken after the accepted first bill, so the comparison below shows that its postings survive
    // the rollback of the next one.
    const QStringList posted = allLedgers();
    // (PostgreSQL drops a table that views read only with them; the rollback brings all back)
    inTrans = pg() ? QStringLiteral("DROP TABLE v_consSiteCost CASCADE") : QStringLiteral("DROP TABLE v_consSiteCost");
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // The line has a part, so its posting has to write a site cost, and the dropped table
        // makes that statement fail. By then the bill's head and other postings may be written,
        // and all of them must go with the rollback.
        EXPECT_EQ(saveNew(head, line, 221, instockHead("CG9", "2024-05-11", "200"), {{"M1", "一号仓库", "20", "10", "200", "11"}}), 0);
        // Must be cleared before the next save, which would otherwise lose the table as well.
        inTrans.clear();
    }
    EXPECT_EQ(allLedgers(), posted);
    EXPECT_EQ(one("select count(*) from mtrlInstock where instockId='CG9'"), "0");
    EXPECT_EQ(one("select count(*) from v_mtrlBill where billId='CG9'"), "0");
    EXPECT_EQ(one("select count(*) from v_spoBill where billId='CG9'"), "0");
    Q_UNUSED(before);
}

// A plan or contract named by two stock-in bills stays executed until the last one goes.
TEST_P(StockBillTest, SourcesStayExecutedWhileAnotherBillNamesThem)
{
    run(QStringLiteral("insert into mtrlPurchasePlan (mtrlPurchaseId,projectId,exeStatus) values ('JH1','P1','未执行');"
                       "insert into mtrlPurCont (purContId,projectId,providerId,exeStatus) values ('HT1','P1','GYS-1','未执行')"));
    CDHMtrlInstock head;
    CDHMtrlInstockDet line;
    for (const char *id : {"CG1", "CG2"}) {
        Values h = instockHead(L(id), "2024-05-10", "100");
        h["purContId"] = "HT1";
        h["mtrlPurchaseId"] = "JH1";
        ASSERT_EQ(saveNew(head, line, 221, h, {{"M1", "", "10", "10", "100", ""}}), 1) << qPrintable(msg);
    }
    // Reads the plan's and the contract's status together. After the removal of CG1 both must
    // still be executed because of CG2. The modify of CG2 is the harder case: no other bill names
    // them by then, so its unposting releases them and its posting has to mark them again.
    auto status = [&] {
        return one("select exeStatus from mtrlPurchasePlan where mtrlPurchaseId='JH1'") + u'|'
             + one("select exeStatus from mtrlPurCont where purContId='HT1'");
    };
    EXPECT_EQ(status(), "已执行|已执行");
    ASSERT_EQ(remove(head, line, 221, "CG1"), 1);
    EXPECT_EQ(status(), "已执行|已执行");
    // a modify unposts and posts again
    ASSERT_EQ(modify(head, line, 221, "CG2", {}, {}), 1);
    EXPECT_EQ(status(), "已执行|已执行");
    ASSERT_EQ(remove(head, line, 221, "CG2"), 1);
    EXPECT_EQ(status(), "未执行|未执行");
}

// ---- transfers ----

TEST_P(StockBillTest, Transfers)
{
    // Builds the head of a transfer of 80. An empty stock name stands for the project's site, and
    // the two parts are given only where a site cost by part is expected.
    auto move = [](const QString &id, const char *src, const char *srcStock, const char *des, const char *desStock, const QString &srcDet = {},
                   const QString &desDet = {}) {
        return Values{{"moveId", id},          {"moveDate", "2024-06-01"}, {"srcProjId", L(src)},  {"srcStockName", QString::fromUtf8(srcStock)},
                      {"desProjId", L(des)},   {"desStockName", QString::fromUtf8(desStock)},       {"totalAmount", "80"},
                      {"srcProjDetId", srcDet}, {"desProjDetId", desDet}};
    };
    // The line has neither stock nor part, as a transfer takes both sides from its head. Its C
    // rows therefore show a dash where other bills show the line's place.
    const QList<Line> lines = {{"M1", "", "8", "10", "80", ""}};
    struct Case
    {
        const char *name;
        bool requisition;
        Values head;
        QStringList expect;
    };
    // In the requisition way goods in a stock are not yet cost: moving them to the site of P2
    // costs P2 80, moving them from the site of P1 into a stock takes 80 off P1, and a move
    // between two stocks of one project posts no cost. In the purchase way the cost goes with the
    // goods, so P1 loses 80 and P2 gains 80.
    const Case cases[] = {
        {"inside a project", true, move("DB1", "P1", "一号仓库", "P1", "二号仓库"),
         {"S|P1|一号仓库|M1||10|-10|8|80", "S|P1|二号仓库|M1|10||10|8|80"}},
        {"stock to another project's site", true, move("DB2", "P1", "一号仓库", "P2", "", "11", "21"),
         {"C|-|P2|21|80|80", "D|P2|80|80|", "S|P1|一号仓库|M1||10|-10|8|80"}},
        {"site to another project's stock", true, move("DB3", "P1", "", "P2", "一号仓库", "11"),
         {"C|-|P1|11|-80|-80", "D|P1|-80|-80|", "S|P2|一号仓库|M1|10||10|8|80"}},
        {"purchase way", false, move("DB4", "P1", "一号仓库", "P2", "一号仓库"),
         {"D|P1|-80|-80|", "D|P2|80|80|", "S|P1|一号仓库|M1||10|-10|8|80", "S|P2|一号仓库|M1|10||10|8|80"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(QStringLiteral("update mtrlManageCfg set costWay='%1'").arg(c.requisition ? QStringLiteral("领料时计入") : QStringLiteral("采购时计入")));
        CDHMtrlMove head;
        CDHMtrlMoveDet line;
        QStringList keys;
        const QString id = c.head.value("moveId");
        ASSERT_EQ(saveNew(head, line, 243, c.head, lines, &keys), 1) << qPrintable(msg);
        EXPECT_EQ(ledgers("mtrlMove", id, keys).join(u'\n').toStdString(), QStringList(c.expect).join(u'\n').toStdString());
        ASSERT_EQ(modify(head, line, 243, id, c.head, keys), 1) << qPrintable(msg);
        EXPECT_EQ(ledgers("mtrlMove", id, keys).join(u'\n').toStdString(), QStringList(c.expect).join(u'\n').toStdString());
        ASSERT_EQ(remove(head, line, 243, id), 1);
        EXPECT_EQ(ledgers("mtrlMove", id, keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    }
    // the site texts of both sides
    CDHMtrlMove head;
    CDHMtrlMoveDet line;
    ASSERT_EQ(saveNew(head, line, 243, move("DB5", "P1", "", "P2", "一号仓库", "11", "21"), lines), 1) << qPrintable(msg);
    EXPECT_EQ(rows("select srcConsSite,desConsSite from mtrlMove where moveId='DB5'"), QStringList({"一层/客厅|地下室"}));
    // the same stock of one project is refused in a box, also without a page
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(saveNew(head, line, 243, move("DB6", "P1", "一号仓库", "P1", "一号仓库"), lines), 0);
        EXPECT_EQ(boxes.texts(), QStringList({"同一个工程之间的材料调拨，“原仓库名称”和“目标仓库名称”不能相同！"}));
        EXPECT_EQ(one("select count(*) from v_mtrlBill where billId='DB6'"), "0");
    }
    // the destination's stocktaking refuses (always in a box) even when the source has none
    run("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1','2024-06-05','P2','一号仓库')");
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // The destination names no stock, and still the stocktaking of 一号仓库 in P2 on 2024-06-05
        // refuses the transfer dated 2024-06-01.
        EXPECT_EQ(saveNew(head, line, 243, move("DB7", "P1", "一号仓库", "P2", ""), lines), 0);
        EXPECT_EQ(boxes.texts(), QStringList({"材料调拨日期不能早于最后一次材料库存盘点日期！"}));
    }
    // names stand for their keys
    run("delete from mtrlStockInvt");
    // Both project keys are left empty, so the save has to find P1 and P2 by their names and store
    // the keys. The stocktaking is deleted first, as its date would refuse this transfer too.
    Values byName = move("DB8", "", "一号仓库", "", "");
    byName["srcProjName"] = "蓝湾花园";
    byName["desProjName"] = "金沙小区";
    ASSERT_EQ(saveNew(head, line, 243, byName, lines), 1) << qPrintable(msg);
    EXPECT_EQ(rows("select srcProjId,desProjId from mtrlMove where moveId='DB8'"), QStringList({"P1|P2"}));
}

// ---- consumption, return, loss, refund ----

TEST_P(StockBillTest, ConsumptionAndReturnByCostWay)
{
    const QList<Line> lines = {{"M1", "一号仓库", "10", "3", "30", "11"}, {"M2", "一号仓库", "10", "2", "20", ""}};
    auto consume = [](const QString &id) {
        return Values{{"consumeId", id}, {"consumeDate", "2024-06-01"}, {"projectId", "P1"}, {"subProjectId", "ZX1"}, {"totalAmount", "50"}};
    };
    CDHMtrlConsume ch;
    CDHMtrlConsumeDet cl;
    QStringList keys;
    // purchase way: the outbound stock rows only
    ASSERT_EQ(saveNew(ch, cl, 246, consume("LL1"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlConsume", "LL1", keys).join(u'\n').toStdString(), QStringList(QStringList({"S|P1|一号仓库|M1||3|-3|10|30", "S|P1|一号仓库|M2||2|-2|10|20"})).join(u'\n').toStdString());
    requisitionWay();
    ASSERT_EQ(saveNew(ch, cl, 246, consume("LL2"), lines, &keys), 1) << qPrintable(msg);
    // Daily cost and subproject take the whole total of 50, while the site cost by part covers
    // only the first line's 30, as the second line has no part. LL1 is still posted, but the
    // ledgers are read by bill, so it doesn't show here.
    const QStringList consumed = {"C|0|P1|11|30|30", "D|P1|50|50|", "S|P1|一号仓库|M1||3|-3|10|30", "S|P1|一号仓库|M2||2|-2|10|20",
                                  "U|P1|ZX1|50|50"};
    EXPECT_EQ(ledgers("mtrlConsume", "LL2", keys).join(u'\n').toStdString(), QStringList(consumed).join(u'\n').toStdString());
    ASSERT_EQ(modify(ch, cl, 246, "LL2", {}, keys), 1);
    EXPECT_EQ(ledgers("mtrlConsume", "LL2", keys).join(u'\n').toStdString(), QStringList(consumed).join(u'\n').toStdString());
    ASSERT_EQ(remove(ch, cl, 246, "LL2"), 1);
    EXPECT_EQ(ledgers("mtrlConsume", "LL2", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());

    // a return of 50 into a stock: negative daily and site costs, inbound stock rows
    CDHMtrlReturnInStock rh;
    CDHMtrlReturnInStockDet rl;
    // The head gives project and subcontractor by name only; the check further down expects P1 and
    // FBS-0001 to have been filled in by the save. It names no subproject, so no U row is expected
    // for the return.
    Values ret{{"returnInstockId", "TL1"}, {"mtrlReturnDate", "2024-06-02"}, {"projectName", "蓝湾花园"}, {"subcontractor", "王五班组"},
               {"totalAmount", "50"}};
    run("insert into subcontractor (subcontractorId,subcontractor) values ('FBS-0001','王五班组')");
    ASSERT_EQ(saveNew(rh, rl, 249, ret, lines, &keys), 1) << qPrintable(msg);
    const QStringList returned = {"C|0|P1|11|-30|-30", "D|P1|-50|-50|", "S|P1|一号仓库|M1|3||3|10|30", "S|P1|一号仓库|M2|2||2|10|20"};
    EXPECT_EQ(ledgers("mtrlReturnInstock", "TL1", keys).join(u'\n').toStdString(), QStringList(returned).join(u'\n').toStdString());
    EXPECT_EQ(rows("select projectId,subcontractorId from mtrlReturnInstock where returnInstockId='TL1'"), QStringList({"P1|FBS-0001"}));
    ASSERT_EQ(modify(rh, rl, 249, "TL1", {}, keys), 1);
    EXPECT_EQ(ledgers("mtrlReturnInstock", "TL1", keys).join(u'\n').toStdString(), QStringList(returned).join(u'\n').toStdString());
    ASSERT_EQ(remove(rh, rl, 249, "TL1"), 1);
    EXPECT_EQ(ledgers("mtrlReturnInstock", "TL1", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
}

// The total is the head's own value and may be zero although the line amounts to 20. In the
// requisition way such a loss would leave the cost untouched, so the user is asked first; in the
// purchase way a loss posts no cost anyway and no question comes.
TEST_P(StockBillTest, LossAsksWhenItsTotalIsZero)
{
    CDHMtrlLoss head;
    CDHMtrlLossDet line;
    const QList<Line> lines = {{"M1", "一号仓库", "10", "2", "20", "11"}};
    auto loss = [](const QString &id, const char *total) {
        return Values{{"lossId", id}, {"lossDate", "2024-06-01"}, {"projectId", "P1"}, {"totalAmount", L(total)}};
    };
    QStringList keys;
    // purchase way: stock rows only, no question
    ASSERT_EQ(saveNew(head, line, 252, loss("BS1", "0"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlLoss", "BS1", keys).join(u'\n').toStdString(), QStringList(QStringList({"S|P1|一号仓库|M1||2|-2|10|20"})).join(u'\n').toStdString());
    requisitionWay();
    ASSERT_EQ(saveNew(head, line, 252, loss("BS2", "20"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlLoss", "BS2", keys).join(u'\n').toStdString(), QStringList(QStringList({"C|0|P1|11|20|20", "D|P1|20|20|", "S|P1|一号仓库|M1||2|-2|10|20"})).join(u'\n').toStdString());
    const QString question = QStringLiteral("当前材料管理配置为领料时计入成本，如果金额合计值为空或为0，则不会影响工程核算中的材料费！\n\n\t\t\t\t是否继续保存？");
    {
        // asked in a box also without a page (as from the import); No rolls the save back
        MessageBoxScript boxes;
        // The answer No must end like a refusal: result 0, a message of its own, and neither the
        // bill nor its row in v_mtrlBill left.
        boxes.answer(IDNO);
        EXPECT_EQ(saveNew(head, line, 252, loss("BS3", "0"), lines), 0);
        EXPECT_EQ(boxes.texts(), QStringList{question});
        EXPECT_EQ(msg, QStringLiteral("用户选择不保存！"));
        EXPECT_EQ(one("select count(*) from mtrlLoss where lossId='BS3'"), "0");
        EXPECT_EQ(one("select count(*) from v_mtrlBill where billId='BS3'"), "0");
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        ASSERT_EQ(saveNew(head, line, 252, loss("BS4", "0"), lines, &keys), 1);
        EXPECT_EQ(boxes.texts(), QStringList{question});
        // The line has a part and an amount of 20, yet there is no C or D row: the zero total in
        // the head decides whether costs are posted. The stock still goes down by 2.
        EXPECT_EQ(ledgers("mtrlLoss", "BS4", keys).join(u'\n').toStdString(), QStringList(QStringList({"S|P1|一号仓库|M1||2|-2|10|20"})).join(u'\n').toStdString());
    }
    ASSERT_EQ(remove(head, line, 252, "BS2"), 1);
    EXPECT_EQ(ledgers("mtrlLoss", "BS2", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
}

// A refund mirrors a stock-in: money ledgers get negative amounts, while the stock row keeps a
// positive amount and puts the quantity in the outgoing column, so 10 pieces at 2 appear as out
// 10, net -10, amount 20.
TEST_P(StockBillTest, RefundPostsNegatedAmounts)
{
    CDHMtrlRefund head;
    CDHMtrlRefundDet line;
    const QList<Line> lines = {{"M1", "一号仓库", "2", "10", "20", "11"}, {"M2", "", "1", "10", "10", "12"}};
    auto refund = [](const QString &id, const char *total) {
        return Values{{"refundId", id}, {"refundDate", "2024-06-01"}, {"projectId", "P1"}, {"subProjectId", "ZX1"}, {"providerId", "GYS-1"},
                      {"totalAmount", L(total)}};
    };
    QStringList keys;
    ASSERT_EQ(saveNew(head, line, 261, refund("TH1", "30"), lines, &keys), 1) << qPrintable(msg);
    const QStringList purchase = {"C|0|P1|11|-20|-20", "C|1|P1|12|-10|-10", "D|P1|-30|-30|", "D|P1|||-30", "P|P1|GYS-1|-30||-30",
                                  "S|P1|一号仓库|M1||10|-10|2|20", "U|P1|ZX1|-30|-30"};
    EXPECT_EQ(ledgers("mtrlRefund", "TH1", keys).join(u'\n').toStdString(), QStringList(purchase).join(u'\n').toStdString());
    ASSERT_EQ(modify(head, line, 261, "TH1", {}, keys), 1);
    EXPECT_EQ(ledgers("mtrlRefund", "TH1", keys).join(u'\n').toStdString(), QStringList(purchase).join(u'\n').toStdString());
    ASSERT_EQ(remove(head, line, 261, "TH1"), 1);
    EXPECT_EQ(ledgers("mtrlRefund", "TH1", keys).join(u'\n').toStdString(), QStringList(QStringList()).join(u'\n').toStdString());
    // requisition way: the costs of the lines without stock only
    requisitionWay();
    // Only the line without a stock, worth 10, lowers the cost, since goods lying in a stock were
    // not yet cost. The supplier's row and the second D row still take the full 30.
    ASSERT_EQ(saveNew(head, line, 261, refund("TH2", "30"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlRefund", "TH2", keys).join(u'\n').toStdString(), QStringList(QStringList({"C|1|P1|12|-10|-10", "D|P1|-10|-10|", "D|P1|||-30", "P|P1|GYS-1|-30||-30",
                                                               "S|P1|一号仓库|M1||10|-10|2|20", "U|P1|ZX1|-10|-10"})).join(u'\n').toStdString());
    // a negative total is negated as a number
    ASSERT_EQ(saveNew(head, line, 261, refund("TH3", "-30"), {{"M2", "", "-1", "30", "-30", ""}}, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(ledgers("mtrlRefund", "TH3", keys).join(u'\n').toStdString(), QStringList(QStringList({"D|P1|30|30|", "D|P1|||30", "P|P1|GYS-1|30||30", "U|P1|ZX1|30|30"})).join(u'\n').toStdString());
}

// Takes four kinds of bill through the same steps by way of their base classes. Each is refused
// the day before the stocktaking with its own wording, saved on the day itself, then sealed and no
// longer open to change or deletion.
TEST_P(StockBillTest, SealedBillsAndLockMessages)
{
    run("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1','2024-06-10','P1','一号仓库')");
    struct Case
    {
        quint32 doid;
        const char *msg;
    };
    CDHMtrlConsume consume;
    CDHMtrlConsumeDet consumeLine;
    CDHMtrlReturnInStock ret;
    CDHMtrlReturnInStockDet retLine;
    CDHMtrlLoss loss;
    CDHMtrlLossDet lossLine;
    CDHMtrlRefund refund;
    CDHMtrlRefundDet refundLine;
    const std::tuple<CKpStockHead *, CStockBillLine *, const char *> bills[] = {
        {&consume, &consumeLine, "材料领料日期不能早于最后一次材料库存盘点日期！"},
        {&ret, &retLine, "材料退料日期不能早于最后一次材料库存盘点日期！"},
        {&loss, &lossLine, "材料报损日期不能早于最后一次材料库存盘点日期！"},
        {&refund, &refundLine, "材料退货日期不能早于最后一次材料库存盘点日期！"},
    };
    for (const auto &[head, line, text] : bills) {
        const quint32 doid = head->names().doid;
        const BillTables &t = tablesOf(doid);
        SCOPED_TRACE(t.head);
        // Key X1 is used by all four kinds, as each has its own head table. It is also used twice
        // within a kind, so the second save succeeds only if the refused one left no head.
        Values v{{L(t.key), "X1"}, {L(t.date), "2024-06-09"}, {"projectId", "P1"}, {"totalAmount", "10"}};
        EXPECT_EQ(saveNew(*head, *line, doid, v, {{"M1", "一号仓库", "10", "1", "10", ""}}), 0);
        EXPECT_EQ(msg, QString::fromUtf8(text));
        v[L(t.date)] = "2024-06-10";
        ASSERT_EQ(saveNew(*head, *line, doid, v, {{"M1", "一号仓库", "10", "1", "10", ""}}), 1) << qPrintable(msg);
        // sealed by the stocktaking: read-only and not deletable
        run(QStringLiteral("update %1 set isInvt='是' where %2='X1'").arg(L(t.head), L(t.key)));
        // The read-only check asks about the row the head currently points to, so the key must be
        // set before the call.
        head->m_strRowID = "X1";
        EXPECT_EQ(head->IsUpdRO(), 1);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(remove(*head, *line, doid, "X1"), 0);
        EXPECT_EQ(boxes.texts(), QStringList({"本单业务之后已经进行了对应工程的库存盘点，不能删除该记录！"}));
        // The refused deletion must leave the bill's posting too. The table name is part of the
        // condition because bills of the other kinds with the same key X1 share this ledger.
        EXPECT_EQ(one(QStringLiteral("select count(*) from v_mtrlBill where billId='X1' and tblName='%1'").arg(L(t.head))), "1");
    }
}

// Tests written with TEST_P run only for the parameters they are instantiated with, so without
// this line none of the tests above would run.
KP_POST_ENGINES(StockBillTest);

}  // namespace stockbills_test
