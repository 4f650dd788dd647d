// Totals of lists in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// bill's rows query and a statistic with its level below, opened from the frame; a column's cells
// and its 合计 carry the places of the column's field, and a summed column with values never has an
// empty 合计.
#include "core/views/LVStatView.h"
#include "core/views/MainDetailView.h"
#include "tests/app/FramePageTest.h"

#include <QTest>
#include <gtest/gtest.h>

namespace totals_pagetest {

using kp::test::SaveScreenshot;
using namespace Qt::StringLiterals;

enum : quint32 { DO_ATT_STAT = 14, DO_ATT_TYPES = 15, DO_ATT_ROWS = 16, DO_MTRL_PLAN = 69, DO_MTRL_PLAN_ROWS = 70, DO_MTRL_PLAN_DQ = 71 };

class TotalsPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpSeededFrame(u"totals"_s, {DO_ATT_STAT, DO_ATT_TYPES, DO_ATT_ROWS, DO_MTRL_PLAN, DO_MTRL_PLAN_ROWS, DO_MTRL_PLAN_DQ});
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        SetUserProjects({u"P7"_s, u"南区工程"_s});
    }
    // The list's texts of the column titled `title`, the total row last; empty when no column has it.
    static QStringList column(const CAdvListCtrl *l, const QString &title)
    {
        int col = -1;
        for (int c = 1; c < l->GetColumnCount() && col < 0; ++c)
            if (l->GetColumnTitle(c) == title)
                col = c;
        QStringList out;
        for (int r = 0; col > 0 && r < l->GetItemCount(); ++r)
            out << l->GetItemText(r, col);
        return out;
    }
};

// The material plan's rows query: quantities with the three places of their field beside the
// 合计 of the same places, amounts as money.
TEST_P(TotalsPage, RowsQueryCellsAndTotalShareTheFieldsPlaces)
{
    run(u"insert into mtrlCostPlan (mtrlCPId, planDate, projectId, projectName, totalAmount, operator) "
        "values ('CLCBJH-00001', '2026-11-02', 'P7', '南区工程', 130, '系统管理员');"
        "insert into mtrlCostPlanDet (mtrlCPId, materialInfoId, materialName, unit, price, quantity, amount) "
        "values ('CLCBJH-00001', 'M1', '水泥', '吨', 10, 10, 100);"
        "insert into mtrlCostPlanDet (mtrlCPId, materialInfoId, materialName, unit, price, quantity, amount) "
        "values ('CLCBJH-00001', 'M7', '钢筋', '吨', 12, 2.5, 30)"_s);
    auto *v = openDO<CMainDetailView>(DO_MTRL_PLAN, "projectId");
    ASSERT_TRUE(v);
    js(v, u"onClear(true);onDetailQuery(%1,1,1)"_s.arg(DO_MTRL_PLAN_DQ));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_DETAILQUERY && v->GetList()->CanDestroy() && v->GetList()->GetItemCount() == 3; },
                          kp::test::kPageIdleCapMs))
        << v->GetList()->GetItemCount();
    kp::test::SettlePage();
    CAdvListCtrl *list = v->GetList();
    EXPECT_EQ(list->GetItemText(2, 0), u"合计"_s);
    EXPECT_EQ(column(list, u"数量"_s), (QStringList{u"10.000"_s, u"2.500"_s, u"12.500"_s}));
    EXPECT_EQ(column(list, u"金额"_s), (QStringList{u"100.00"_s, u"30.00"_s, u"130.00"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"totals_rowsquery"_s)));
}

// The attendance statistic: days with two places in the rows and the 合计; a staff member's single
// row of 0 days gives the 合计 0.00 in the level below, not an empty cell.
TEST_P(TotalsPage, StatisticCellsAndTotalsOfBothLevels)
{
    run(u"insert into staffAtt (staffId, staffName, staffAttType, attDateTime, attDays) values ('YG-00501', '钱七', '上班', '2026-11-03 08:00:00', 1);"
        "insert into staffAtt (staffId, staffName, staffAttType, attDateTime, attDays) values ('YG-00501', '钱七', '上班', '2026-11-04 08:00:00', 0.5);"
        "insert into staffAtt (staffId, staffName, staffAttType, attDateTime, attDays) values ('YG-00502', '孙八', '请假', '2026-11-03 08:00:00', 0)"_s);
    CLVStatView *s = runStat(DO_ATT_STAT);
    ASSERT_TRUE(s);
    CAdvListCtrl *staff = s->LevelList(0);
    ASSERT_TRUE(pumpUntil([&] { return staff->CanDestroy() && staff->GetItemCount() == 3; }, kp::test::kPageIdleCapMs)) << staff->GetItemCount();
    kp::test::SettlePage();
    EXPECT_EQ(column(staff, u"考勤天数"_s), (QStringList{u"1.50"_s, u"0.00"_s, u"1.50"_s}));
    EXPECT_EQ(column(staff, u"考勤次数"_s), (QStringList{u"2"_s, u"1"_s, u"3"_s}));
    EXPECT_EQ(staff->GetItemText(2, 0), u"合计"_s);

    // the user clicks 孙八's row: the level below lists the one kind of attendance
    CAdvListCtrl *types = s->LevelList(1);
    const QRect cell = staff->visualRect(staff->model()->index(1, 1));
    QTest::mouseClick(staff->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(pumpUntil([&] { return types->CanDestroy() && column(types, u"考勤类型"_s).value(0) == u"请假"_s; }, kp::test::kPageIdleCapMs))
        << qPrintable(column(types, u"考勤类型"_s).join(u','));
    kp::test::SettlePage();
    EXPECT_EQ(column(types, u"考勤天数"_s), (QStringList{u"0.00"_s, u"0.00"_s}));
    EXPECT_EQ(column(types, u"考勤次数"_s), (QStringList{u"1"_s, u"1"_s}));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"totals_attstat"_s)));
}

INSTANTIATE_TEST_SUITE_P(Engines, TotalsPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

} // namespace totals_pagetest
