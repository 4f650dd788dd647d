// The cost plans, the cost-control configuration, customers, maintenance records and the cost and
// after-sales statistics in the real browser engine inside the main frame, on SQLite and PostgreSQL:
// a labour plan saved, modified, a line deleted from its lines' query and the plan deleted, the
// project's summary checked each time; letters in an amount refused by the page; the configuration's
// note; a customer renamed on its modify page with the day books rewritten; a maintenance record
// solving a complaint; the statistics run through the real statistics view.
#include "core/views/CtrlAndWBView.h"
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "tests/app/CostPlanProjectPage.h"

#include <gtest/gtest.h>

namespace costplan_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using namespace Qt::StringLiterals;

// Drives the cost pages as a user would: fields are typed, links and rows clicked, message boxes
// answered by a script, and the outcome is then read back from the database as well as from the
// page. These ids choose the page that openDO or runStat brings up in the frame. Page work
// finishes asynchronously, so the helpers pump events until a visible condition holds and then let
// the page settle; an assertion placed before that wait could read the old state. SetUp supplies
// project P1 with a known cost summary, from which the expected figures follow.
enum : quint32 {
    DO_CFG = 68, DO_LABOR = 75, DO_LABOR_ROWS = 76, DO_LABOR_DQ = 77, DO_CUSTOMER = 43, DO_COMPL = 432, DO_MAINTE = 434,
    DO_PART_STAT = 123, DO_COST_CMP = 126, DO_AS_STAT = 436
};

// Adds to the project page fixture the waits and clicks the tests share: saving a modify page,
// deleting checked rows, reading lists and running a statistic.
class CostPlanFramePage : public kp::test::CostPlanProjectPage
{
protected:
    // The deletes matter because several tests count or select rows without a condition, such as
    // the number of labour plans; a leftover row would change the result. Project '00' is spared.
    void SetUp() override
    {
        SetUpFrame(u"costframe"_s,
                   {u"delete from laborCostPlan"_s, u"delete from laborCostPlanDet"_s, u"delete from projCostPlan"_s,
                    u"delete from projPartDet"_s, u"delete from project where projectId<>'00'"_s, u"delete from customer"_s,
                    u"delete from cashDayBookRow"_s, u"delete from depositDayBookRow"_s, u"delete from custCompl"_s,
                    u"delete from mainteRecord"_s, u"delete from costPlanCfg"_s, u"delete from v_consSiteCost"_s,
                    u"delete from v_dayProjCost"_s, u"delete from v_daySubProjCost"_s, u"delete from aftSalSurv"_s,
                    u"delete from _tq_oplog"_s, u"delete from _tq_sysmodcfg"_s, u"delete from billauditstate"_s,
                    u"delete from _tq_auditcfg"_s, u"delete from _tq_billidseq"_s},
                   {DO_CFG, DO_LABOR, DO_LABOR_ROWS, DO_LABOR_DQ, DO_CUSTOMER, DO_COMPL, DO_MAINTE, DO_PART_STAT, 124, 125,
                    DO_COST_CMP, 127, 128, DO_AS_STAT, 437});
        // Without this check a skipped or failed frame set-up would go on to register a template
        // and insert project rows.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Gives the configuration pages their view class for the length of the test; TearDown
        // clears the entry again.
        KP_SetCoreTemplate(KP_VK_CONFIG, new CKpCoreMDTemplate(KP_VK_CONFIG, u"CConfigView"_s));
        // The start figures fit together: cost 6000 and profit 4000 make 10000, and the profit is
        // 40 percent of it. Each later summary keeps that 10000, so a labour change of 400 moves
        // direct cost and cost up by 400, profit down by 400 and the rate by 4. Part 701 is the
        // one the labour plan's first line refers to.
        SetUpProject(u"PBLaborCost, PBDirectCost, PBCost, PBProfit, PBProfitRat"_s, u"800, 5000, 6000, 4000, 40"_s,
                     u"insert into projPartDet (projDetId, projectId, PP1, PP2) values (701, 'P1', '一号楼', '基础')"_s);
    }
    // GoogleTest calls TearDown even after a skipped SetUp, so this also runs when no template was
    // registered.
    void TearDown() override
    {
        KP_SetCoreTemplate(KP_VK_CONFIG, nullptr);
        CostPlanProjectPage::TearDown();
    }
    // PBLaborCost|PBDirectCost|PBCost|PBProfit|PBProfitRat of P1.
    QStringList summary()
    {
        return table(u"select PBLaborCost,PBDirectCost,PBCost,PBProfit,PBProfitRat from projCostPlan where projectId='P1'"_s);
    }
    QString body(CCtrlAndWBView *v) { return js(v, u"document.body.innerText"_s); }
    // Two conditions are needed: the view may already be in modify mode while the page's own
    // script has not yet set beInited to 1, and text typed before that could be lost to the
    // initialisation.
    bool modifyPageStands(CCtrlAndWBView *v)
    {
        return pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, kp::test::kPageIdleCapMs);
    }
    // Saves the modify page: one box, the save's.
    void saveModified(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(0), u"保存成功！"_s) << qPrintable(boxes.texts().join(u'|'));
        kp::test::SettlePage();
    }
    // Deletes the list's checked rows: the question answered Yes, then the confirmation.
    void deleteSelected(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        js(v, u"onDelete()"_s);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(boxes.texts(), (QStringList{u"记录被删除后无法恢复，确定要删除选中的记录吗？"_s, u"删除成功！"_s}));
        kp::test::SettlePage();
    }
    // Collects one column from top to bottom; used to explain a failed assertion.
    static QStringList column(const CAdvListCtrl *l, int col)
    {
        QStringList out;
        for (int r = 0; r < l->GetItemCount(); ++r)
            out << l->GetItemText(r, col);
        return out;
    }
    // Whether some row of the list shows the text in some column.
    static bool shows(const CAdvListCtrl *l, const QString &text)
    {
        for (int r = 0; r < l->GetItemCount(); ++r)
            for (int c = 0; c < l->GetColumnCount(); ++c)
                if (l->GetItemText(r, c) == text)
                    return true;
        return false;
    }
    // Sends a real mouse click, because selecting a row is what makes the statistics view load the
    // next level. The rectangle is in viewport coordinates, so the event goes to the viewport and
    // not to the list widget. It aims at column 1, so the list needs at least two columns.
    static void clickRow(CAdvListCtrl *l, int row)
    {
        const QRect r = l->visualRect(l->model()->index(row, 1));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        kp::test::SettlePage();
    }
    // Opens the statistic and runs it with empty conditions: the view on its result page.
    CLVStatView *runStat(quint32 doid)
    {
        frame->ProcDOCmd(doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        auto *v = child ? qobject_cast<CLVStatView *>(child->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (!v)
            return nullptr;
        // onStat exists once the page's script has loaded; calling it earlier would do nothing but
        // raise a script error.
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"typeof onStat"_s) == "function"_L1; }, kp::test::kPageIdleCapMs));
        kp::test::SettlePage();
        js(v, u"onStat(1,1)"_s);
        EXPECT_TRUE(pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
        // The result page can stand before its rows have arrived, so the rows of the first level
        // are waited for separately.
        EXPECT_TRUE(pumpUntil([&] { return v->LevelList(0)->GetItemCount() > 0; }, kp::test::kPageIdleCapMs)) << "no row listed";
        kp::test::SettlePage();
        return v;
    }
};

TEST_P(CostPlanFramePage, LabourPlanKeepsTheProjectSummary)
{
    auto *v = openDO<CMainDetailView>(DO_LABOR, "projectId");
    ASSERT_TRUE(v);
    typeInto(v, "projectId", u"P1"_s);
    // The apostrophes in the name must survive the way into the database; the stored line is
    // compared further down.
    typeInto(v, "subProjectName_0", u"墙面 'A'"_s);
    typeInto(v, "projDetId_0", u"701"_s);
    typeInto(v, "price_0", u"abc"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(0), u"单价必须是数值！"_s);
    }
    // The refused price must leave nothing behind, not even a plan without lines.
    EXPECT_EQ(rows(u"select count(*) from laborCostPlan"_s), QStringList{u"0"_s});
    typeInto(v, "price_0", u"100"_s);
    typeInto(v, "quantity_0", u"10"_s);
    typeInto(v, "subProjectName_1", u"地面"_s);
    typeInto(v, "price_1", u"50"_s);
    typeInto(v, "quantity_1", u"4"_s);
    // The page adds up the lines itself: 100 × 10 + 50 × 4 = 1200.
    EXPECT_EQ(js(v, u"frmMain.totalAmount.value"_s).toDouble(), 1200.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_labour_input"_s)));
    saveAndStay(v);
    kp::test::SettlePage();
    const QString plan = js(v, u"frmMain.laborCPId.value"_s);
    EXPECT_TRUE(plan.startsWith(u"RGCBJH-"_s)) << qPrintable(plan);
    EXPECT_EQ(table(u"select totalAmount from laborCostPlan"_s), QStringList{u"1200"_s});
    // The site of the first line is put together from part 701 as 一号楼/基础; the second line has no
    // part and keeps an empty site.
    EXPECT_EQ(table(u"select subProjectName,consSite,amount from laborCostPlanDet order by costPlanDetId"_s),
              (QStringList{u"墙面 'A'|一号楼/基础|1000"_s, u"地面||200"_s}));
    // Labour cost goes from 800 to 1200, a difference of 400: direct cost 5400, cost 6400, profit
    // 3600, rate 36.
    EXPECT_EQ(summary(), QStringList{u"1200|5400|6400|3600|36"_s});
    expectNoScriptErrors(v);

    // listed, opened, a line changed: the stored total leaves, the new one comes in
    v = openDO<CMainDetailView>(DO_LABOR, "projectId");
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    ASSERT_TRUE(modifyPageStands(v));
    // The second line becomes 100 × 4 = 400, so the plan rises from 1200 to 1400. The summary
    // moves by the difference of 200; adding the new total without taking out the old one would
    // give far more.
    typeInto(v, "price_1", u"100"_s);
    saveModified(v);
    EXPECT_EQ(table(u"select totalAmount from laborCostPlan"_s), QStringList{u"1400"_s});
    EXPECT_EQ(summary(), QStringList{u"1400|5600|6600|3400|34"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_labour_modified"_s)));

    // the line of 400 deleted from the lines' query: the plan keeps 1000, the summary with it
    js(v, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(DO_LABOR_DQ));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->GetList()->GetLoadState() != 0; }, kp::test::kPageIdleCapMs));
    // A load state other than 0 shows that loading has begun, and CanDestroy that it is finished;
    // looking for the row before that might miss it.
    EXPECT_TRUE(pumpUntil([&] { return v->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs)) << "the list did not read its rows";
    kp::test::SettlePage();
    CAdvListCtrl *list = v->GetList();
    // The line is found by its text, so the test does not depend on the order of the query. The
    // assertion below is needed because -1 cast to quint32 would be a huge row number.
    int row = -1;
    for (int r = 0; r < list->GetItemCount() && row < 0; ++r)
        if (listRowShows(v, r, u"地面"_s))
            row = r;
    ASSERT_GE(row, 0);
    list->CheckItem(quint32(row), 1);
    deleteSelected(v);
    // Deleting a single line has to reach two levels up: the plan's total drops by 400 to 1000,
    // and the project's labour cost drops with it.
    EXPECT_EQ(table(u"select totalAmount from laborCostPlan"_s), QStringList{u"1000"_s});
    EXPECT_EQ(rows(u"select count(*) from laborCostPlanDet"_s), QStringList{u"1"_s});
    EXPECT_EQ(summary(), QStringList{u"1000|5200|6200|3800|38"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_labour_rows_query"_s)));

    // the plan deleted from its list: its total leaves the summary
    v = openDO<CMainDetailView>(DO_LABOR, "projectId");
    ASSERT_EQ(queryAll(v), 1);
    v->GetList()->CheckItem(0, 1);
    deleteSelected(v);
    EXPECT_EQ(rows(u"select count(*) from laborCostPlan"_s), QStringList{u"0"_s});
    // With its last plan gone the labour cost is empty and not zero. Direct cost is 5200 - 1000 =
    // 4200, and the profit of 4800 is 48 percent of 10000.
    EXPECT_EQ(summary(), QStringList{u"|4200|5200|4800|48"_s});
    expectNoScriptErrors(v);
}

TEST_P(CostPlanFramePage, ConfigurationCustomerRenameAndMaintenance)
{
    // the configuration shows its note
    auto *cfg = openDO<CCtrlAndWBView>(DO_CFG, "laborUse");
    ASSERT_TRUE(cfg);
    EXPECT_TRUE(body(cfg).contains(u"说明：劳务分包、专业分包、措施项目分包的控制方式与具体合同的合同类型有关。"_s)) << qPrintable(body(cfg));
    EXPECT_TRUE(body(cfg).contains(u"如：“单价合同”只控制对应子项目的单价"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_config"_s)));

    // the customer renamed on its modify page: the framed old name in both day books follows
    run(u"insert into customer (custId, custName, operator) values ('K1', '王五', '系统管理员');"
        "insert into cashDayBookRow (digest, billId) values ('收 王五 工程款', 'B1');"
        "insert into cashDayBookRow (digest, billId) values ('王五工程款', 'B2');"
        "insert into depositDayBookRow (digest, billId) values ('退 王五 与 王五 两笔', 'B3')"_s);
    auto *cust = openDO<CCtrlAndWBView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(cust);
    ASSERT_EQ(queryAll(cust), 1);
    openRow(cust, 0);
    ASSERT_TRUE(modifyPageStands(cust));
    // The apostrophe in the new name checks that it is quoted properly in the customer's update
    // and in the rewriting of the day books.
    typeInto(cust, "custName", u"王五'六"_s);
    saveModified(cust);
    EXPECT_EQ(rows(u"select custName from customer"_s), QStringList{u"王五'六"_s});
    // 王五工程款 stays as it was, because the name is not followed by a space there; replacing it could
    // hit a longer name that merely begins the same way.
    EXPECT_EQ(rows(u"select digest from v_cashDayBook order by billId"_s), (QStringList{u"收 王五'六 工程款"_s, u"王五工程款"_s}));
    // Only the first of the two framed names changes, so the digest keeps the old name in second
    // place.
    EXPECT_EQ(rows(u"select digest from v_depositDayBook"_s), QStringList{u"退 王五'六 与 王五 两笔"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_customer_renamed"_s)));

    // a maintenance record of state solved solves its complaint on the record's date
    run(u"insert into custCompl (complId, complDate, custId, custName, projectId, projectName, complCtnt, solveCondit) "
        "values ('C1', #2024-05-01#, 'K1', '王五''六', 'P1', '东区工程', '漏水', '未解决')"_s);
    auto *m = openDO<CCtrlAndWBView>(DO_MAINTE, "complId");
    ASSERT_TRUE(m);
    typeInto(m, "complId", u"C1"_s);
    typeInto(m, "mainteDate", u"2024-05-06"_s);
    typeInto(m, "mainteCondit", u"已解决"_s);
    typeInto(m, "mainteCtnt", u"更换 \"防水\" 层"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_mainte_input"_s)));
    saveAndStay(m);
    EXPECT_EQ(rows(u"select mainteCtnt from mainteRecord"_s), QStringList{u"更换 \"防水\" 层"_s});
    // Cuts the date to its day on either engine, so that a time part cannot disturb the
    // comparison.
    const QString solved = pg() ? u"to_char(factSolveDate,'YYYY-MM-DD')"_s : u"substr(factSolveDate,1,10)"_s;
    // The solving date is the typed 2024-05-06, neither the complaint's date nor the day the test
    // runs.
    EXPECT_EQ(table(u"select %1,solveCondit from custCompl"_s.arg(solved)), QStringList{u"2024-05-06|已解决"_s});
    expectNoScriptErrors(m);

    // the complaint's list shows it solved
    auto *c = openDO<CCtrlAndWBView>(DO_COMPL, "projectName");
    ASSERT_TRUE(c);
    ASSERT_EQ(queryAll(c), 1);
    EXPECT_TRUE(listRowShows(c, 0, u"已解决"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_complaints"_s)));
}

TEST_P(CostPlanFramePage, StatisticsThroughTheStatisticsView)
{
    // Part 701 has costs of 100 in May and 50 in June, part 702 has 30 in June. The project
    // ledger, the plan and the sub-project ledger carry their own figures, 600 against a plan of
    // 700, for the comparison statistic.
    run(u"insert into projPartDet (projDetId, projectId, PP1) values (702, 'P1', '二号楼');"
        "insert into v_consSiteCost (tblName,billType,billId,projectId,projDetId,costDate,laborCost,actCost) values ('subletPrg','分包进度','J1','P1',701,#2024-05-03#,100,100);"
        "insert into v_consSiteCost (tblName,billType,billId,projectId,projDetId,costDate,laborCost,actCost) values ('subletPrg','分包进度','J2','P1',701,#2024-06-03#,50,50);"
        "insert into v_consSiteCost (tblName,billType,billId,projectId,projDetId,costDate,mtrlFee,actCost) values ('mtrlConsume','材料领用','L1','P1',702,#2024-06-04#,30,30);"
        "insert into v_dayProjCost (tblName,billType,billId,projectId,costDate,laborCost,actCost) values ('subletPrg','分包进度','J1','P1',#2024-05-03#,600,600);"
        "insert into laborCostPlan (laborCPId,projectId,totalAmount) values ('R1','P1',700);"
        "insert into laborCostPlanDet (laborCPId,subProjectId,subProjectName,amount) values ('R1','S1','墙面',700);"
        "insert into v_daySubProjCost (tblName,billType,billId,projectId,subProjectId,laborCost,actCost) values ('subletPrg','分包进度','J1','P1','S1',600,600);"
        "insert into custCompl (complId,complDate,custId,custName,projectId,projectName,complCtnt,solveCondit) values ('C1',#2024-05-01#,'K1','王五','P1','东区工程','漏水','已解决');"
        "insert into mainteRecord (mainteId,mainteDate,complId,custId,custName,projectId,projectName,mainteCtnt,mainteCondit) values ('M1',#2024-05-06#,'C1','K1','王五','P1','东区工程','补漏','已解决')"_s);

    // 123: the parts, the chosen part's months, the chosen month's rows
    CLVStatView *s = runStat(DO_PART_STAT);
    ASSERT_TRUE(s);
    CAdvListCtrl *parts = s->LevelList(0), *months = s->LevelList(1), *bills = s->LevelList(2);
    EXPECT_TRUE(shows(parts, u"一号楼"_s) && shows(parts, u"二号楼"_s));
    // 100 + 50 + 30 = 180 is the sum over both parts; the number may be shown with or without
    // decimals.
    EXPECT_TRUE(shows(parts, u"180"_s) || shows(parts, u"180.00"_s)) << qPrintable(column(parts, 1).join(u','));
    // Row 0 is taken to be part 701, the one with two months; part 702 has June alone and would
    // let the wait below run out.
    clickRow(parts, 0);
    ASSERT_TRUE(pumpUntil([&] { return months->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(shows(months, u"2024-05"_s) && shows(months, u"2024-06"_s));
    clickRow(months, 0);
    ASSERT_TRUE(pumpUntil([&] { return bills->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(shows(bills, u"J1"_s));
    // J2 belongs to June, so its absence shows that the third level is filtered by the clicked
    // month and not just by the part.
    EXPECT_FALSE(shows(bills, u"J2"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_stat_parts"_s)));

    // 126: the summary's plans against the actual costs, the sub-projects and the cost rows below
    s = runStat(DO_COST_CMP);
    ASSERT_TRUE(s);
    EXPECT_TRUE(shows(s->LevelList(0), u"东区工程"_s));
    clickRow(s->LevelList(0), 0);
    // One click fills both lower levels, so the wait covers the two lists together.
    ASSERT_TRUE(pumpUntil([&] { return s->LevelList(1)->GetItemCount() >= 1 && s->LevelList(2)->GetItemCount() >= 1; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(shows(s->LevelList(1), u"墙面"_s));
    EXPECT_TRUE(shows(s->LevelList(2), u"J1"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_stat_costcmp"_s)));

    // 436: per customer and project, the records below
    s = runStat(DO_AS_STAT);
    ASSERT_TRUE(s);
    EXPECT_TRUE(shows(s->LevelList(0), u"王五"_s));
    clickRow(s->LevelList(0), 0);
    // Two rows are expected because the complaint and its maintenance record appear in the same
    // list.
    ASSERT_TRUE(pumpUntil([&] { return s->LevelList(1)->GetItemCount() >= 2; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(shows(s->LevelList(1), u"C1"_s) && shows(s->LevelList(1), u"M1"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"costplan_stat_aftersales"_s)));
}

// Runs each test once per engine. The name function turns the parameter into a readable suffix,
// which GoogleTest requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, CostPlanFramePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace costplan_pagetest
