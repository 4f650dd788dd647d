// The material cost plan and its changes and the project material in/out/stock statistic in the real
// browser engine inside the main frame, on SQLite and PostgreSQL: a plan and two changes saved, a
// change dated between them refused, the plan's modify page read-only; the statistic by type run with a
// period typed on its query page, which shows the period used afterwards.
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "tests/app/CostPlanProjectPage.h"

#include <gtest/gtest.h>

namespace mtrlcostplan_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using namespace Qt::StringLiterals;

// The plan and the change are bills opened through openDO; the statistic is started with ProcDOCmd
// and has a view class of its own.
enum : quint32 { DO_PLAN = 69, DO_CHANGE = 72, DO_IO_TYPE = 142 };

// Fixture for the plan, its changes and the statistic. SetUp creates project P1 with known cost
// figures, fill types a bill, saveBill stores it and returns its key, and summary reads the
// project's figures so that a test can follow them from one bill to the next.
class MtrlCostPlanFramePage : public kp::test::CostPlanProjectPage
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"mcpframe"_s,
                   {u"delete from mtrlCostPlan"_s, u"delete from mtrlCostPlanDet"_s, u"delete from mtrlCostPlanChg"_s,
                    u"delete from mtrlCostPlanChgDet"_s, u"delete from v_mtrlCostPlan"_s, u"delete from projCostPlan"_s,
                    u"delete from mtrlInstock"_s, u"delete from mtrlInstockDetail"_s, u"delete from mtrlInPriceSum"_s, u"delete from mtrlConsume"_s,
                    u"delete from mtrlConsumeDetail"_s, u"delete from materialInfo"_s, u"delete from materialType"_s,
                    u"delete from project where projectId<>'00'"_s, u"delete from _tq_oplog"_s, u"delete from _tq_sysmodcfg"_s,
                    u"delete from billauditstate"_s, u"delete from _tq_auditcfg"_s, u"delete from _tq_billidseq"_s},
                   {DO_PLAN, 70, 71, DO_CHANGE, 73, 74, DO_IO_TYPE, 143, 134, 53, 96, 402});
        // A skip or a fatal failure inside SetUpFrame leaves just that function, so SetUp has to
        // stop itself before it uses a frame or database that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The starting figures are material fee 0, direct cost 2000, cost 3000 and profit 7000;
        // the expected sums in the first test build on them. The doubled quote is the SQL form of
        // a single one, so the material is named 水泥'A and takes a quote through saving and
        // reading.
        SetUpProject(u"PBMtrlFee, PBDirectCost, PBCost, PBProfit, PBProfitRat"_s, u"0, 2000, 3000, 7000, 70"_s,
                     u"insert into materialInfo (materialInfoId,materialName,unit,price) values ('M1','水泥''A','吨',10)"_s);
    }

    // Saves the new bill, the continue question answered No; the bill's key.
    QString saveBill(CCtrlAndWBView *v, const char *keyInput)
    {
        MessageBoxScript boxes;
        // The first box asks whether to clear the page for another bill. No keeps the saved bill
        // on it, so its key can be read below; further boxes get OK so that none is left waiting.
        boxes.answer(IDNO).answerRest(IDOK);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        // All texts are joined before the comparison, so an unexpected second message fails the
        // check as well.
        EXPECT_EQ(boxes.texts().join(u'|').toStdString(), "保存成功！\n\n是否清空当前内容并继续录入下条数据？");
        kp::test::SettlePage();
        return js(v, u"frmMain.%1.value"_s.arg(QLatin1String(keyInput)));
    }

    // PBMtrlFee|PBDirectCost|PBCost|PBProfit of P1.
    QStringList summary() { return table(u"select PBMtrlFee,PBDirectCost,PBCost,PBProfit from projCostPlan where projectId='P1'"_s); }
    QString body(CCtrlAndWBView *v) { return js(v, u"document.body.innerText"_s); }
    // A new bill of the object: project, date, one line of M1.
    CMainDetailView *fill(quint32 doid, const char *dateInput, const QString &date, const QString &quantity)
    {
        auto *v = openDO<CMainDetailView>(doid, "projectId");
        EXPECT_TRUE(v);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and null is returned; callers must check the pointer.
        if (!v)
            return nullptr;
        typeInto(v, "projectId", u"P1"_s);
        typeInto(v, "projectName", u"东区工程"_s);
        typeInto(v, dateInput, date);
        // The suffix _0 addresses the first detail line. No amount is typed: the page works it out
        // from price and quantity.
        typeInto(v, "materialInfoId_0", u"M1"_s);
        typeInto(v, "materialName_0", u"水泥'A"_s);
        typeInto(v, "unit_0", u"吨"_s);
        typeInto(v, "price_0", u"10"_s);
        typeInto(v, "quantity_0", quantity);
        return v;
    }
};

TEST_P(MtrlCostPlanFramePage, APlanAndItsChangesKeepTheRegisterAndTheSummary)
{
    auto *v = fill(DO_PLAN, "planDate", u"2024-02-15"_s, u"100"_s);
    ASSERT_TRUE(v);
    EXPECT_TRUE(body(v).contains(u"说明：1、在明细表中可以设定每种材料的“控制方式”"_s)) << qPrintable(body(v));
    // 100 units at 10 each, calculated by the page before anything is saved.
    EXPECT_EQ(js(v, u"frmMain.totalAmount.value"_s).toDouble(), 1000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlcostplan_plan_input"_s)));
    const QString planId = saveBill(v, "mtrlCPId");
    EXPECT_TRUE(planId.startsWith(u"CLCBJH-"_s)) << qPrintable(planId);
    // The plan's 1000 is added to the material fee, the direct cost and the cost, and taken from
    // the profit: 0, 2000, 3000 and 7000 become 1000, 3000, 4000 and 6000.
    EXPECT_EQ(summary(), QStringList{u"1000|3000|4000|6000"_s});
    EXPECT_EQ(table(u"select billId,materialName,quantity,amount from v_mtrlCostPlan"_s), QStringList{planId + u"|水泥'A|100|1000"_s});
    expectNoScriptErrors(v);

    // two changes, the second one lowering the quantity
    v = fill(DO_CHANGE, "planChgDate", u"2024-03-01"_s, u"20"_s);
    ASSERT_TRUE(v);
    const QString first = saveBill(v, "mtrlCPChgId");
    EXPECT_TRUE(first.startsWith(u"CLCBJHBG-"_s)) << qPrintable(first);
    v = fill(DO_CHANGE, "planChgDate", u"2024-04-01"_s, u"-30"_s);
    ASSERT_TRUE(v);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlcostplan_change_input"_s)));
    saveBill(v, "mtrlCPChgId");
    // The changes add 20 and take away 30, a net of -10 units or -100 in money. The three cost
    // figures fall by 100 from their state after the plan, and the profit rises by 100.
    EXPECT_EQ(summary(), QStringList{u"900|2900|3900|6100"_s});
    // The register holds the plan and its changes together: 100 + 20 - 30 = 90 units, worth 900.
    EXPECT_EQ(table(u"select sum(quantity),sum(amount) from v_mtrlCostPlan"_s), QStringList{u"90|900"_s});

    // one dated between them is refused with its text and writes nothing
    v = fill(DO_CHANGE, "planChgDate", u"2024-03-15"_s, u"1"_s);
    ASSERT_TRUE(v);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        // The saved change of 2024-04-01 is later than the 2024-03-15 typed here. The count of 2
        // and the unchanged summary below show that the refusal came before anything was written.
        EXPECT_EQ(boxes.texts().value(0), u"有晚于当前变更日期的“材料成本计划变更”，请修改变更日期！"_s) << qPrintable(boxes.texts().join(u'|'));
    }
    EXPECT_EQ(rows(u"select count(*) from mtrlCostPlanChg"_s), QStringList{u"2"_s});
    EXPECT_EQ(summary(), QStringList{u"900|2900|3900|6100"_s});

    // the plan's modify page tells why it is read-only
    v = openDO<CMainDetailView>(DO_PLAN, "projectId");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_TRUE(body(v).contains(u"由于本单业务日期之后有对应工程的“材料成本计划变更”，所以不能再修改该业务单据！"_s)) << qPrintable(body(v));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlcostplan_plan_readonly"_s)));
    expectNoScriptErrors(v);
}

TEST_P(MtrlCostPlanFramePage, TheInOutStockStatisticTakesThePeriodTyped)
{
    // One material of one type has three movements: 10 units at 10 received in 2012, then 5 at 12
    // received and 4 at 10 issued in 2013. The first lies before the period queried and must
    // therefore count as opening stock.
    run(u"insert into materialType (mtrlTypeId,MTId,materialType,MT1) values (1,'001','主材','主材');"
        "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','水泥''A',1,'P.O42.5','吨');"
        "insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount) values ('CG1','M2','水泥''A','P.O42.5','吨','一号仓库',10,10,100);"
        "insert into mtrlInstock (instockId,inStockDate,projectId,projectName,isAudited) values ('CG1',#2012-12-10#,'P1','东区工程',1);"
        "insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount) values ('CG2','M2','水泥''A','P.O42.5','吨','一号仓库',12,5,60);"
        "insert into mtrlInstock (instockId,inStockDate,projectId,projectName,isAudited) values ('CG2',#2013-03-05#,'P1','东区工程',1);"
        "insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,spec,unit,stockName,preInPrice,quantity,amount) values ('LL1','M2','水泥''A','P.O42.5','吨','一号仓库',10,4,40);"
        "insert into mtrlConsume (consumeId,consumeDate,projectId,projectName,isAudited) values ('LL1',#2013-06-01#,'P1','东区工程',1)"_s);
    frame->ProcDOCmd(DO_IO_TYPE);
    auto *s = qobject_cast<CLVStatView *>(frame->ActiveChildFrame() ? frame->ActiveChildFrame()->GetView() : nullptr);
    ASSERT_TRUE(s);
    // The script yields the ready state once the form and its date input exist, and "false" before
    // that, so a single comparison covers both conditions.
    ASSERT_TRUE(pumpUntil([&] { return js(s, u"!!(window.frmMain && frmMain.billDate) && document.readyState"_s) == "complete"_L1; }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    typeInto(s, "billDate", u"2013"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlstat_io_query"_s)));
    js(s, u"onStat(1,1)"_s);
    // Mode 5 is the result page and mode 1 the query page, as the way back further down shows.
    ASSERT_TRUE(pumpUntil([&] { return s->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
    CAdvListCtrl *types = s->LevelList(0), *materials = s->LevelList(1), *bills = s->LevelList(2);
    ASSERT_TRUE(pumpUntil([&] { return types->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    // opening, movements and closing of 2013 (and the total row)
    QStringList heads;
    for (int c = 0; c < types->GetColumnCount(); ++c)
        heads << types->model()->headerData(c, Qt::Horizontal).toString();
    for (const char *h : {"期初数量", "入库数量", "出库数量", "期末数量", "期末金额"})
        EXPECT_TRUE(heads.contains(QString::fromUtf8(h))) << h << qPrintable(heads.join(u','));
    // Finds a cell by its column heading, so the checks do not depend on the column order. An
    // unknown heading gives an empty string, which converts to 0 and fails the comparison instead
    // of reading a wrong column.
    auto cell = [&](CAdvListCtrl *l, int row, const char *head) {
        const int c = int(heads.indexOf(QString::fromUtf8(head)));
        return c < 0 ? QString() : l->GetItemText(row, c);
    };
    // Opening 10, plus 5 received, minus 4 issued, leaves 11. In money that is 100 + 60 - 40 =
    // 120.
    EXPECT_EQ(cell(types, 0, "期初数量").toDouble(), 10.0);
    EXPECT_EQ(cell(types, 0, "入库数量").toDouble(), 5.0);
    EXPECT_EQ(cell(types, 0, "出库数量").toDouble(), 4.0);
    EXPECT_EQ(cell(types, 0, "期末数量").toDouble(), 11.0);
    EXPECT_EQ(cell(types, 0, "期末金额").toDouble(), 120.0);
    // The two lower lists are filled separately from the list of types, so both need rows before
    // they are read.
    ASSERT_TRUE(pumpUntil([&] { return materials->GetItemCount() > 0 && bills->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
    bool cg2 = false;
    for (int r = 0; r < bills->GetItemCount(); ++r)
        for (int c = 0; c < bills->GetColumnCount(); ++c)
            cg2 = cg2 || bills->GetItemText(r, c) == u"CG2"_s;
    EXPECT_TRUE(cg2);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlstat_io_result"_s)));

    // back on the query page, the period used
    js(s, u"onBack()"_s);
    ASSERT_TRUE(pumpUntil([&] { return s->m_nPageMode == 1 && js(s, u"!!(window.frmMain && frmMain.billDate)"_s) == "true"_L1; }, kp::test::kPageIdleCapMs));
    kp::test::SettlePage();
    // The bare year typed earlier comes back as the full range from its first to its last day.
    EXPECT_EQ(js(s, u"frmMain.billDate.value"_s), u"2013-01-01至2013-12-31"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"mtrlstat_io_period_shown"_s)));
    expectNoScriptErrors(s);
}

INSTANTIATE_TEST_SUITE_P(Engines, MtrlCostPlanFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace mtrlcostplan_pagetest
