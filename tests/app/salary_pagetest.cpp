// Salaries in the real browser engine inside the main frame, on SQLite and PostgreSQL: the bill
// page's allocation and day-salary scripts and the rows' formulas; an adjustment and a reward typed
// and saved; a head-office bill with two allocation rows the script computes, saved (costs and day
// book), listed, opened, changed and deleted; a project bill with a site; bad input refused with
// nothing stored. Screenshots of both bill pages.
#include "tests/app/FramePageTest.h"

#include "core/base/DetailNames.h"
#include "core/data/KpClock.h"
#include "core/shell/SOInfo.h"
#include "core/views/MainDetailView.h"

namespace salary_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_ADJUST = 17, DO_REWARD = 18, DO_HEAD = 19, DO_HEAD_ROWS = 20, DO_ALLOC = 22, DO_PROJ = 24, DO_PROJ_ROWS = 25 };

struct Typed
{
    const char *name, *value;
};

class SalaryPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"salaryAdjust", "rewarAndPunish", "staffSalary", "staffSalaryDet", "slryAllocatDet", "projStaffSalary",
                              "projStaffSalaryDet", "staff", "projPartDet", "v_dayProjCost", "v_consSiteCost", "cashDayBookRow",
                              "depositDayBookRow", "dayBookOpening", "dayBookDayOpening", "_tq_oplog", "_tq_sysmodcfg", "billauditstate"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        QList<quint32> granted{8, 9, 50, 51, 52, 53, 7, 6, 3};
        for (quint32 d = 17; d <= 30; ++d)
            granted << d;
        SetUpFrame(u"slrypage"_s, reset, granted, 1280, 900);
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"insert into project (projectId,projectName,operator,isEnable,projStatus,isAudited) values ('P1','蓝湾花园','系统管理员','是','建设中',1);"
            "insert into project (projectId,projectName,operator,isEnable,projStatus,isAudited) values ('P2','金沙小区','系统管理员','是','建设中',1);"
            "insert into staff (staffId,staffName,projectId,projectName,isIncumbency,isInUse,basicSalary) values ('S1','张三','00','公司总部','是','是',3000);"
            "insert into staff (staffId,staffName,projectId,projectName,isIncumbency,isInUse,basicSalary) values ('S3','王五','P1','蓝湾花园','是','是',2000);"
            "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅')"_s);
        SetUserProjects({u"P1"_s, u"蓝湾花园"_s, u"P2"_s, u"金沙小区"_s});
    }

    CCtrlAndWBView *open(quint32 doid, const char *first)
    {
        frame->ProcDOCmd(doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        EXPECT_TRUE(child);
        auto *v = child ? qobject_cast<CCtrlAndWBView *>(child->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (v)
            EXPECT_TRUE(waitInput(v, first));
        return v;
    }
    void type(CCtrlAndWBView *v, const QList<Typed> &typed)
    {
        for (const Typed &t : typed)
            typeInto(v, t.name, QString::fromUtf8(t.value));
        SettlePage();
    }
    QString value(CCtrlAndWBView *v, const QString &name) { return js(v, u"frmMain.elements['%1'].value"_s.arg(name)); }
    // Rows of the detail table on the page until `n` stand.
    void rowsOnPage(CCtrlAndWBView *v, quint32 detail, int n)
    {
        for (int i = 0; i < 10 && js(v, u"frmMain.%1.value"_s.arg(kpdt::MaxRowIdx(detail))).toInt() < n; ++i)
            js(v, u"onAddRow_%1()"_s.arg(detail));
        SettlePage();
        ASSERT_GE(js(v, u"frmMain.%1.value"_s.arg(kpdt::MaxRowIdx(detail))).toInt(), n);
    }
    // Saves the page; the boxes it showed (all answered OK or No).
    QStringList saveRefused(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs)) << "no message";
        SettlePage();
        return boxes.texts();
    }
    // The bill kind's cost rows "project|manageFee|actCost" (the project as stored, the amounts shortest).
    QString costs(const QString &tbl)
    {
        QStringList out;
        const QStringList ids = rows(u"select projectId from v_dayProjCost where tblName='%1' order by projectId"_s.arg(tbl));
        const QStringList amounts = table(u"select manageFee,actCost from v_dayProjCost where tblName='%1' order by projectId"_s.arg(tbl));
        for (qsizetype i = 0; i < ids.size() && i < amounts.size(); ++i)
            out << ids[i] + u'|' + amounts[i];
        return out.join(u',');
    }
    QString count(const char *t) { return rows(u"select count(*) from "_s + QLatin1String(t)).value(0); }
    QString shot(const QString &name) const { return FramePageTest::shot(u"salary_"_s + name); }

};

// The allocation script over the rows the page holds: each amount the total times the percentage,
// rounded to two decimals, emptied for a percentage that is no number, its change handler run;
// the day-salary script leaves every row as it is while the working days are no number above 0.
TEST_P(SalaryPage, AllocationAndDaySalaryScripts)
{
    CCtrlAndWBView *v = open(DO_HEAD, "salaryMonth");
    ASSERT_TRUE(v);
    rowsOnPage(v, DO_ALLOC, 4);
    rowsOnPage(v, DO_HEAD_ROWS, 2);
    // every allocation amount's and day salary's change handler counts its calls
    js(v, uR"((function(){window.kpFired={};var l=frmMain.elements;
for(var i=0;i<l.length;i++){var e=l[i]; if(!/^(allocAmount|daySalary)_\d+$/.test(e.name)) continue;
 (function(e){var h=e.onchange; e.onchange=function(){kpFired[e.name]=(kpFired[e.name]||0)+1; if(h) return h.apply(e,arguments);};})(e);}})())"_s);
    const struct
    {
        const char *total;
        QStringList percents, amounts;
    } alloc[] = {
        {"1000", {"33.333", "66.667", "abc", ""}, {"333.33", "666.67", "", ""}},
        {"99.99", {"50", "12.5", "100", "0"}, {"50", "12.5", "99.99", "0"}},
        // halves rounded up
        {"0.1", {"5", "15", "25", "35"}, {"0.01", "0.02", "0.03", "0.04"}},
        {"", {"50", "50", "", ""}, {"0", "0", "", ""}},
    };
    for (const auto &c : alloc) {
        SCOPED_TRACE(c.total);
        js(v, u"kpFired={};frmMain.slryAmount.value='%1'"_s.arg(QLatin1String(c.total)));
        for (int i = 0; i < 4; ++i)
            js(v, u"frmMain.allocPercent_%1.value='%2'"_s.arg(i).arg(c.percents[i]));
        js(v, u"XEF_GetAllocAmount('slryAmount','',%1)"_s.arg(DO_HEAD));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(value(v, u"allocAmount_%1"_s.arg(i)), c.amounts[i]) << i;
            EXPECT_EQ(js(v, u"kpFired['allocAmount_%1']"_s.arg(i)), u"1"_s) << i;
        }
    }
    const struct
    {
        const char *workDays;
        const char *bs0, *bs1;
        const char *day0, *day1;  // the rows' day salaries after the script (before: "7")
    } days[] = {
        {"", "3000", "2000", "7", "7"},
        {"0", "3000", "2000", "7", "7"},
        {"abc", "3000", "2000", "7", "7"},
        {"22", "3000", "", "136.36", "7"},
        {"21.75", "2500", "x", "114.94", "7"},
    };
    for (const auto &c : days) {
        SCOPED_TRACE(c.workDays);
        js(v, u"kpFired={};frmMain.workDays.value='%1';frmMain.bsSalary_0.value='%2';frmMain.bsSalary_1.value='%3';"
              "frmMain.daySalary_0.value='7';frmMain.daySalary_1.value='7'"_s.arg(QLatin1String(c.workDays), QLatin1String(c.bs0), QLatin1String(c.bs1)));
        js(v, u"XEF_CalcDaySlry('workDays','',%1)"_s.arg(DO_HEAD));
        EXPECT_EQ(value(v, u"daySalary_0"_s), QLatin1String(c.day0));
        EXPECT_EQ(value(v, u"daySalary_1"_s), QLatin1String(c.day1));
        EXPECT_EQ(js(v, u"kpFired['daySalary_0']||0"_s), QLatin1String(c.day0) == "7"_L1 ? u"0"_s : u"1"_s);
        EXPECT_EQ(js(v, u"kpFired['daySalary_1']||0"_s), u"0"_s);
    }
    expectNoScriptErrors(v);
    closeTabs();

    // the project bill has no allocation rows: its allocation script does nothing
    v = open(DO_PROJ, "projectName");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"typeof XEF_GetAllocAmount=='function' && typeof XEF_CalcDaySlry=='function' && !frmMain.maxRowIdx_%1"_s.arg(DO_ALLOC)),
              u"true"_s);
    js(v, u"XEF_GetAllocAmount('slryAmount','',%1)"_s.arg(DO_PROJ));
    expectNoScriptErrors(v);
    closeTabs();
}

// What the user types runs through the field events: the working days give the day salaries, the
// day salary and the attendance the real salary (else the basic one), the rewards and punishments
// the salary due, its total the bill's amount and, with the percentages, the allocation amounts.
TEST_P(SalaryPage, FieldEventsChainTheRowsIntoTheTotalAndItsAllocation)
{
    CCtrlAndWBView *v = open(DO_HEAD, "salaryMonth");
    ASSERT_TRUE(v);
    rowsOnPage(v, DO_HEAD_ROWS, 2);
    rowsOnPage(v, DO_ALLOC, 2);
    type(v, {{"allocPercent_0", "40"}, {"allocPercent_1", "60"}, {"bsSalary_0", "3000"}, {"bsSalary_1", "2000"}});
    // no day salary or attendance: the real salary is the basic one
    EXPECT_EQ(value(v, u"rlSalary_0"_s), u"3000"_s);
    EXPECT_EQ(value(v, u"paySlry_0"_s), u"3000"_s);
    EXPECT_EQ(value(v, u"slryAmount"_s), u"5000"_s);
    EXPECT_EQ(value(v, u"allocAmount_0"_s), u"2000"_s);
    EXPECT_EQ(value(v, u"allocAmount_1"_s), u"3000"_s);
    // working days: day salaries; with the attendance of row 0 its real salary
    type(v, {{"workDays", "20"}, {"attDays_0", "10"}});
    EXPECT_EQ(value(v, u"daySalary_0"_s), u"150"_s);
    EXPECT_EQ(value(v, u"daySalary_1"_s), u"100"_s);
    EXPECT_EQ(value(v, u"rlSalary_0"_s), u"1500"_s);
    EXPECT_EQ(value(v, u"rlSalary_1"_s), u"2000"_s);
    // a reward and a punishment
    type(v, {{"rewarAmount_1", "300"}, {"punishAmount_1", "50"}});
    EXPECT_EQ(value(v, u"shouldPaySlry_1"_s), u"2250"_s);
    EXPECT_EQ(value(v, u"paySlry_1"_s), u"2250"_s);
    EXPECT_EQ(value(v, u"paySlry_sum"_s).toDouble(), 3750.0);
    EXPECT_EQ(value(v, u"slryAmount"_s).toDouble(), 3750.0);
    EXPECT_EQ(value(v, u"allocAmount_0"_s), u"1500"_s);
    EXPECT_EQ(value(v, u"allocAmount_1"_s), u"2250"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"staffSalary_events"_s)));
    expectNoScriptErrors(v);
    closeTabs();
}

// From the frame: an adjustment, a reward, a head-office bill with two allocation rows saved,
// listed, opened, changed to paid and deleted; a project bill with a site.
TEST_P(SalaryPage, AdjustmentRewardAndBothBillsThroughTheirPages)
{
    // the adjustment sets the basic salary
    CCtrlAndWBView *v = open(DO_ADJUST, "staffId");
    ASSERT_TRUE(v);
    type(v, {{"adjustDate", "2026-11-01"}, {"staffId", "S1"}, {"staffName", "张三"}, {"basicSalary", "3000"}, {"behinAdjSala", "3500"}});
    saveAndStay(v);
    EXPECT_EQ(table(u"select basicSalary from staff where staffId='S1'"_s), QStringList{u"3500"_s});
    closeTabs();
    // a reward of the month
    v = open(DO_REWARD, "staffId");
    ASSERT_TRUE(v);
    type(v, {{"rewarPunishDate", "2026-11-05"}, {"staffId", "S1"}, {"staffName", "张三"}, {"projectId", "00"}, {"projectName", "公司总部"},
             {"rewarAmount", "200"}});
    saveAndStay(v);
    EXPECT_EQ(table(u"select staffId,projectName,rewarAmount,waivCondition from rewarAndPunish where projectId='00'"_s), QStringList{u"S1|公司总部|200|否"_s});
    closeTabs();

    // the head-office bill: one row, two allocation rows the script fills
    v = open(DO_HEAD, "salaryMonth");
    ASSERT_TRUE(v);
    // the month loads the head-office staff in use with the month's reward, and a row per project under construction
    type(v, {{"salaryMonth", "2026-11"}});
    ASSERT_TRUE(pumpUntil([&] { return value(v, u"staffId_0"_s) == "S1"_L1 && value(v, u"projectId_1"_s) == "P2"_L1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(value(v, u"bsSalary_0"_s).toDouble(), 3500.0);
    EXPECT_EQ(value(v, u"rewarAmount_0"_s).toDouble(), 200.0);
    EXPECT_EQ(value(v, u"paySlry_0"_s).toDouble(), 3700.0);
    EXPECT_EQ(value(v, u"slryAmount"_s).toDouble(), 3700.0);
    EXPECT_EQ(value(v, u"projectId_0"_s), u"P1"_s);
    // the project's staff member is not among them
    EXPECT_EQ(js(v, u"(frmMain.elements['staffId_1']||{value:''}).value"_s), QString());
    rowsOnPage(v, DO_ALLOC, 2);
    type(v, {{"payDate", "2026-11-30"}, {"staffId_0", "S1"}, {"staffName_0", "张三"}, {"bsSalary_0", "3500"},
             {"rewarAmount_0", "200"}, {"projectId_0", "P1"}, {"projectName_0", "蓝湾花园"}, {"allocPercent_0", "30"},
             {"projectId_1", "P2"}, {"projectName_1", "金沙小区"}, {"allocPercent_1", "45.5"}});
    EXPECT_EQ(value(v, u"slryAmount"_s).toDouble(), 3700.0);
    EXPECT_EQ(value(v, u"allocAmount_0"_s), u"1110"_s);
    EXPECT_EQ(value(v, u"allocAmount_1"_s), u"1683.5"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"staffSalary_input"_s)));
    saveAndStay(v);
    EXPECT_EQ(table(u"select staffId,paySlry from staffSalaryDet"_s), QStringList{u"S1|3700"_s});
    EXPECT_EQ(table(u"select projectId,allocPercent,allocAmount from slryAllocatDet order by projectId"_s),
              (QStringList{u"P1|30|1110"_s, u"P2|45.5|1683.5"_s}));
    EXPECT_EQ(costs(u"staffSalary"_s), u"00|906.5|906.5,P1|1110|1110,P2|1683.5|1683.5"_s);
    EXPECT_EQ(count("v_cashDayBook"), u"0"_s);
    // the statistics give the head-office row its project
    EXPECT_EQ(table(u"select staffId,projectName,paySlry from v_staffSlryStat where salaryMonth='2026-11'"_s), QStringList{u"S1|公司总部|3700"_s});
    EXPECT_EQ(table(u"select staffId,projectName from v_staffTotalStat_dq"_s), QStringList{u"S1|公司总部"_s});
    // the month's reward is frozen by the bill
    EXPECT_EQ(rows(u"select count(*) from v_staffSalaryDet_dq where salaryMonth='2026-11' and staffId='S1'"_s), QStringList{u"1"_s});

    // listed, opened, paid in cash
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_EQ(value(v, u"salaryMonth"_s), u"2026-11"_s);
    EXPECT_EQ(value(v, u"staffId_0"_s), u"S1"_s);
    typeInto(v, "isSettle", u"是"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"staffSalary_modify"_s)));
    saveModified(v);
    EXPECT_EQ(costs(u"staffSalary"_s), u"00|906.5|906.5,P1|1110|1110,P2|1683.5|1683.5"_s);
    EXPECT_EQ(table(u"select dayBookDate,digest,crebit,projectName from v_cashDayBook where projectId='00'"_s),
              QStringList{u"2026-11-30|支付 员工工资（现金）|3700|公司总部"_s});
    closeTabs();
    // deleted from the list: its rows, costs and day-book entry go
    v = open(DO_HEAD, "salaryMonth");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 1);
    deleteAll(v);
    for (const char *t : {"staffSalary", "staffSalaryDet", "slryAllocatDet", "v_dayProjCost", "v_cashDayBook"})
        EXPECT_EQ(count(t), u"0"_s) << t;
    expectNoScriptErrors(v);
    closeTabs();

    // the project bill with a site
    v = open(DO_PROJ, "projectName");
    ASSERT_TRUE(v);
    type(v, {{"projectName", "蓝湾花园"}, {"projectId", "P1"}, {"salaryMonth", "2026-11"}});
    ASSERT_TRUE(pumpUntil([&] { return value(v, u"staffId_0"_s) == "S3"_L1; }, kp::test::kPageIdleCapMs)) << "the project's staff are loaded";
    type(v, {{"payDate", "2026-11-30"}, {"projDetId", "11"}, {"staffId_0", "S3"}, {"staffName_0", "王五"}, {"bsSalary_0", "2000"}});
    EXPECT_EQ(value(v, u"slryAmount"_s).toDouble(), 2000.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"projStaffSalary_input"_s)));
    saveAndStay(v);
    EXPECT_EQ(table(u"select staffId,paySlry from projStaffSalaryDet"_s), QStringList{u"S3|2000"_s});
    EXPECT_EQ(costs(u"projStaffSalary"_s), u"P1|2000|2000"_s);
    EXPECT_EQ(table(u"select projectId,projDetId,actCost from v_consSiteCost where tblName='projStaffSalary'"_s), QStringList{u"P1|11|2000"_s});
    EXPECT_EQ(table(u"select consSite from projStaffSalary"_s), QStringList{u"一层/客厅"_s});
    expectNoScriptErrors(v);
    closeTabs();
}

// The page opens with this month in 工资月份 and its rows already loaded: the head-office staff in use
// and a row per project under construction, as a change of the month loads them.
TEST_P(SalaryPage, TheOpeningMonthLoadsItsRows)
{
    CCtrlAndWBView *v = open(DO_HEAD, "salaryMonth");
    ASSERT_TRUE(v);
    EXPECT_EQ(value(v, u"salaryMonth"_s), kp::Today().toString(u"yyyy-MM"));
    EXPECT_TRUE(pumpUntil([&] { return value(v, u"staffId_0"_s) == "S1"_L1 && value(v, u"projectId_1"_s) == "P2"_L1; }, 10000))
        << qPrintable(value(v, u"staffId_0"_s));
    EXPECT_EQ(value(v, u"staffName_0"_s), u"张三"_s);
    EXPECT_EQ(value(v, u"paySlry_0"_s).toDouble(), 3000.0);
    EXPECT_EQ(value(v, u"slryAmount"_s).toDouble(), 3000.0);
    EXPECT_EQ(value(v, u"projectId_0"_s), u"P1"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"staffSalary_opened"_s)));
    expectNoScriptErrors(v);
    closeTabs();
}

// Letters in the percentage or the working days, an empty month, allocations above 100: refused
// with a clear message, nothing stored.
TEST_P(SalaryPage, BadInputIsRefusedAndNothingStored)
{
    const struct
    {
        const char *name;
        quint32 doid;
        QList<Typed> typed;
        const char *says;  // a text of the refusal
    } cases[] = {
        {"letters in the percentage", DO_HEAD,
         {{"staffId_0", "S1"}, {"staffName_0", "张三"}, {"bsSalary_0", "1000"}, {"projectId_0", "P1"}, {"projectName_0", "蓝湾花园"},
          {"allocPercent_0", "abc"}},
         "分摊比例"},
        {"letters in the working days", DO_HEAD, {{"workDays", "abc"}, {"staffId_0", "S1"}, {"staffName_0", "张三"}, {"bsSalary_0", "1000"}}, "本月工作日"},
        {"allocations above 100", DO_HEAD,
         {{"staffId_0", "S1"}, {"staffName_0", "张三"}, {"bsSalary_0", "1000"}, {"projectId_0", "P1"}, {"projectName_0", "蓝湾花园"},
          {"allocPercent_0", "70"}, {"projectId_1", "P2"}, {"projectName_1", "金沙小区"}, {"allocPercent_1", "40"}},
         "工资分摊比例大于100！"},
        {"an empty month", DO_PROJ,
         {{"projectName", "蓝湾花园"}, {"projectId", "P1"}, {"salaryMonth", ""}, {"staffId_0", "S3"}, {"staffName_0", "王五"}, {"bsSalary_0", "2000"}},
         "工资月份"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CCtrlAndWBView *v = open(c.doid, c.doid == DO_HEAD ? "salaryMonth" : "projectName");
        ASSERT_TRUE(v);
        if (c.doid == DO_HEAD)
            rowsOnPage(v, DO_ALLOC, 2);
        type(v, c.typed);
        const QStringList said = saveRefused(v);
        EXPECT_TRUE(said.join(u'|').contains(QString::fromUtf8(c.says))) << qPrintable(said.join(u'|'));
        EXPECT_FALSE(said.join(u'|').contains(u"保存成功"_s)) << qPrintable(said.join(u'|'));
        for (const char *t : {"staffSalary", "staffSalaryDet", "slryAllocatDet", "projStaffSalary", "projStaffSalaryDet", "v_dayProjCost"})
            EXPECT_EQ(count(t), u"0"_s) << t;
        EXPECT_EQ(table(u"select basicSalary from staff order by staffId"_s), (QStringList{u"3000"_s, u"2000"_s}));
        closeTabs();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SalaryPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace salary_pagetest
