// The labour workers in the real browser engine inside the main frame, on SQLite and PostgreSQL: from
// the navigation bar's 劳务管理 a day-wage bill, a work order and a workload on a site typed and saved
// (the three cost ledgers and the order's totals read), the day wage raised on the bill's modify page
// (the workload re-priced), a worker payment and a deduction saved, listed, opened, changed and
// deleted; bad input refused with its message and nothing stored. Screenshots.
#include "app/MainFrame.h"
#include "core/lists/LeftNavBar.h"
#include "core/shell/SOInfo.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/TypeKeys.h"

#include <QWebEngineView>

namespace worker_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_DAYWAGE = 31, DO_GIVEWORK = 34, DO_WORKLOAD = 35, DO_PAYWORKER = 36, DO_DEDUCT = 37 };

struct Typed
{
    const char *name, *value;
};

class WorkerPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"workerDaySalary", "workerDaySalaryDet", "giveWork", "workload", "payWorker", "deductWorker", "staff", "projPartDet",
                              "cashDayBookRow", "depositDayBookRow", "dayBookOpening", "dayBookDayOpening", "v_dayProjCost", "v_daySubProjCost", "v_consSiteCost",
                              "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        QList<quint32> granted;
        for (quint32 d = 31; d <= 42; ++d)
            granted << d;
        SetUpFrame(u"workerpage"_s, reset, granted, 1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        for (quint32 d : grantedDOs)
            if (int m = KP_GetDOModule(d); m >= 0)
                KP_GetModuleArray()[m].permitted = 1;
        run(u"insert into project (projectId,projectName,operator,isEnable) values ('P1','蓝湾花园','系统管理员','是');"
            "insert into staff (staffId,staffName,isIncumbency,projectId,projectName) values ('W1','王工','是','P1','蓝湾花园');"
            "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅')"_s);
        SetUserProjects({u"P1"_s, u"蓝湾花园"_s});
    }
    void TearDown() override
    {
        for (quint32 m = 0; m < KP_GetModuleCount(); ++m)
            KP_GetModuleArray()[m].permitted = 0;
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return programFrameWithBars(); }
    // The labour module's node opened on the bar, then its leaf: the view once its page stands.
    CCtrlAndWBView *openFromBar(quint32 doid, const char *firstInput)
    {
        CLeftNavBar *bar = KP_FrameNavBar(frame);
        EXPECT_TRUE(bar);
        if (!bar)
            return nullptr;
        if (barJs(bar, u"typeof OnClickNode"_s) != u"function"_s) {
            EXPECT_EQ(bar->LoadNavPage(), 1);
            EXPECT_TRUE(pumpUntil([&] { return barJs(bar, u"typeof OnClickNode"_s) == u"function"_s; }, kp::test::kPageIdleCapMs));
            SettlePage();
        }
        // the module and its group opened when their lists are not shown
        for (const QString &node : {u"0"_s, u"0_4"_s})
            if (barJs(bar, u"(function(){var c=document.getElementById('%1Ctnt');return !c||c.style.display=='none';})()"_s.arg(node)) == u"true"_s) {
                barJs(bar, u"document.getElementById('%1').click()"_s.arg(node));
                SettlePage();
            }
        const QString leaf = u"0_4_%1"_s.arg(doid);
        EXPECT_EQ(barJs(bar, u"!!document.getElementById('%1')"_s.arg(leaf)), u"true"_s) << qPrintable(leaf);
        const int before = frame->ChildFrames().size();
        barJs(bar, u"document.getElementById('%1').click()"_s.arg(leaf));
        EXPECT_TRUE(pumpUntil([&] { return frame->ChildFrames().size() > before && frame->ActiveChildFrame(); }, kp::test::kPageIdleCapMs)) << qPrintable(leaf);
        auto *v = frame->ActiveChildFrame() ? qobject_cast<CCtrlAndWBView *>(frame->ActiveChildFrame()->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (!v)
            return nullptr;
        EXPECT_EQ(v->m_nDOID, doid);
        EXPECT_TRUE(waitInput(v, firstInput));
        return v;
    }
    CCtrlAndWBView *reopen(quint32 doid, const char *firstInput)
    {
        closeAll();
        return openDO<CCtrlAndWBView>(doid, firstInput);
    }
    static void typeAll(CCtrlAndWBView *v, const QList<Typed> &typed)
    {
        for (const Typed &t : typed)
            typeInto(v, t.name, QString::fromUtf8(t.value));
        SettlePage();
    }
    // A save the hooker or the page refuses: the boxes it showed.
    static QStringList saveRefused(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        return boxes.texts();
    }
    // The labour cost of a record in the three ledgers: "sub|project|site" (none: -).
    QString costs(const QString &tbl, const QString &id)
    {
        QStringList out;
        for (const char *ledger : {"v_daySubProjCost", "v_dayProjCost", "v_consSiteCost"}) {
            const QStringList r = table(u"select laborCost from %1 where tblName='%2' and billId='%3'"_s.arg(QLatin1String(ledger), tbl, id));
            EXPECT_LE(r.size(), 1) << ledger;
            out << (r.isEmpty() ? u"-"_s : r.first());
        }
        return out.join(u'|');
    }
    QString one(const QString &sql)
    {
        const QStringList r = table(sql);
        return r.isEmpty() ? QString() : r.first();
    }
    QString shot(const QString &name) const { return FramePageTest::shot(u"worker_"_s + name); }

};

// Day wage, work order and workload through the bar's pages; the wage raised on the bill's modify
// page re-prices the workload and its order; the refusals of bad input.
TEST_P(WorkerPage, DayWageRaisedOnItsModifyPageRepricesTheWorkload)
{
    // the day-wage bill
    CCtrlAndWBView *v = openFromBar(DO_DAYWAGE, "projectName");
    ASSERT_TRUE(v);
    typeAll(v, {{"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"beginDate", "2026-12-01"}, {"endDate", "2026-12-31"},
                {"staffId_0", "W1"}, {"staffName_0", "王工"}, {"daySalary_0", "200"}});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"daywage_input"_s)));
    saveAndStay(v);
    EXPECT_EQ(table(u"select s.projectId,s.beginDate,s.endDate,d.staffId,d.daySalary from workerDaySalary s "
                    "join workerDaySalaryDet d on d.workerDaySalaryId=s.workerDaySalaryId"_s),
              QStringList{u"P1|2026-12-01|2026-12-31|W1|200"_s});
    // numbered by the first day of its period
    const QString wageBill = one(u"select workerDaySalaryId from workerDaySalary"_s);
    EXPECT_EQ(wageBill, u"RGZBZ-261201-001"_s);

    // the work order
    v = openFromBar(DO_GIVEWORK, "projectName");
    ASSERT_TRUE(v);
    typeAll(v, {{"giveWorkDate", "2026-12-02"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"budgetAmount", "1000"}});
    saveAndStay(v);
    const QString order = one(u"select giveWorkId from giveWork"_s);
    ASSERT_FALSE(order.isEmpty());

    // the workload: bad input first, each refused with its message and nothing stored
    v = openFromBar(DO_WORKLOAD, "staffId");
    ASSERT_TRUE(v);
    const QList<Typed> base{{"staffId", "W1"}, {"staffName", "王工"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"},
                            {"giveWorkId", ""}};
    const struct
    {
        const char *date, *peon, *job, *message;
    } bad[] = {
        {"", "1.5", "20", "“计工日期”是必填项，请首先填写计工日期！"},
        {"2026-12-10", "", "", "“日工工数”和“包工金额”不能全为空！"},
        {"2026-12-10", "1.5x", "20", "日工工数"},
        {"2027-01-05", "1", "", "由于该劳务人员在【日工资标准】中没有与当前计工日期：“2027-01-05” 对应的日工工资"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.message);
        typeAll(v, base);
        typeAll(v, {{"workDate", b.date}, {"peon", b.peon}, {"job", b.job}});
        const QStringList boxes = saveRefused(v);
        EXPECT_TRUE(boxes.join(u'|').contains(QString::fromUtf8(b.message))) << qPrintable(boxes.join(u'|'));
        EXPECT_EQ(rows(u"select count(*) from workload"_s), QStringList{u"0"_s});
        EXPECT_EQ(v->m_nCurrMode, KP_PM_INPUT);
    }
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"workload_refused"_s)));
    typeAll(v, base);
    // the order picked fills the form's fields of its own (its empty site too): the site typed after it
    typeAll(v, {{"workDate", "2026-12-10"}, {"peon", "1.5"}, {"job", "20"}, {"giveWorkId", qPrintable(order)}});
    SettlePage();
    typeInto(v, "projDetId", u"11"_s);
    SettlePage();
    EXPECT_EQ(js(v, u"frmMain.projDetId.value"_s), u"11"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"workload_input"_s)));
    saveAndStay(v);
    const QString load = one(u"select workLoadId from workload"_s);
    ASSERT_FALSE(load.isEmpty());
    EXPECT_EQ(one(u"select consSite from workload"_s), u"一层/客厅"_s);
    // 1.5 units at 200 and 20 of piece-work, in the project and site ledgers; the order's totals
    EXPECT_EQ(costs(u"workLoad"_s, load), u"-|320|320"_s);
    EXPECT_EQ(one(u"select gwPeon,gwJob,investSum,balance from giveWork"_s), u"1.5|20|320|680"_s);

    // the day wage raised on the bill's modify page
    v = reopen(DO_DAYWAGE, "projectName");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_EQ(js(v, u"frmMain.daySalary_0.value"_s).toDouble(), 200.0);
    typeInto(v, "daySalary_0", u"300"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"daywage_modify"_s)));
    saveModified(v);
    EXPECT_EQ(table(u"select daySalary from workerDaySalaryDet"_s), QStringList{u"300"_s});
    EXPECT_EQ(costs(u"workLoad"_s, load), u"-|470|470"_s);
    EXPECT_EQ(one(u"select gwPeon,gwJob,investSum,balance from giveWork"_s), u"1.5|20|470|530"_s);

    // a second bill whose period touches the first on its last day: refused, nothing stored
    v = reopen(DO_DAYWAGE, "projectName");
    ASSERT_TRUE(v);
    typeAll(v, {{"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"beginDate", "2026-12-31"}, {"endDate", "2027-01-31"},
                {"staffId_0", "W1"}, {"staffName_0", "王工"}, {"daySalary_0", "250"}});
    const QStringList boxes = saveRefused(v);
    EXPECT_TRUE(boxes.contains(u" 工程编号：“P1”中员工编号：“W1”员工姓名：“王工”\n\n 在开始日期=“2026-12-31”和结束日期=“2027-01-31”之内的日工资记录已存在，\n\n 请重新填写！"_s))
        << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"daywage_overlap"_s)));
    EXPECT_EQ(rows(u"select workerDaySalaryId from workerDaySalary"_s), QStringList{wageBill});
    EXPECT_EQ(table(u"select daySalary from workerDaySalaryDet"_s), QStringList{u"300"_s});
    EXPECT_EQ(costs(u"workLoad"_s, load), u"-|470|470"_s);
    expectNoScriptErrors(v);
    closeAll();
}

// A worker payment and a deduction: saved, listed, opened, changed and deleted, their cash book
// entry and cost rows read after each step.
TEST_P(WorkerPage, PaymentAndDeductionSavedChangedAndDeleted)
{
    const struct
    {
        quint32 doid;
        const char *table, *key;
        QList<Typed> typed;
        Typed change;
        const char *saved, *changed;  // cash rows (digest|debit|crebit) or costs (sub|project|site)
    } cases[] = {
        {DO_PAYWORKER, "payWorker", "payWorkerId",
         {{"payWorkerDate", "2026-12-12"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"staffId", "W1"}, {"staffName", "王工"},
          {"payType", "现金"}, {"payWorkerAmount", "100"}},
         {"payWorkerAmount", "150"}, "支付 王工 （现金）||100", "支付 王工 （现金）||150"},
        {DO_DEDUCT, "deductWorker", "deductWorkerId",
         {{"deductDate", "2026-12-13"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"staffId", "W1"}, {"staffName", "王工"},
          {"deductAmount", "10"}},
         {"deductAmount", "20"}, "-|-10|-", "-|-20|-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        const QString tbl = QString::fromLatin1(c.table);
        auto state = [&] {
            const QString id = one(u"select %1 from %2"_s.arg(QLatin1String(c.key), tbl));
            if (c.doid == DO_PAYWORKER)
                return table(u"select digest,debit,crebit from v_cashDayBook where tblName='payWorker'"_s).join(u'\n');
            return costs(u"deductWorker"_s, id);
        };
        CCtrlAndWBView *v = openFromBar(c.doid, "projectName");
        ASSERT_TRUE(v);
        // letters in the amount: refused, nothing stored
        typeAll(v, c.typed);
        typeInto(v, c.change.name, u"1o0"_s);
        SettlePage();
        const QStringList boxes = saveRefused(v);
        EXPECT_FALSE(boxes.isEmpty());
        EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(tbl)), QStringList{u"0"_s}) << qPrintable(boxes.join(u'|'));

        typeAll(v, c.typed);
        EXPECT_TRUE(SaveScreenshot(frame, shot(tbl + u"_input"_s)));
        saveAndStay(v);
        EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(tbl)), QStringList{u"1"_s});
        EXPECT_EQ(state(), QString::fromUtf8(c.saved));

        v = reopen(c.doid, "projectName");
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 1);
        EXPECT_TRUE(listRowShows(v, 0, u"王工"_s));
        openRow(v, 0);
        EXPECT_EQ(js(v, u"frmMain.staffName.value"_s), u"王工"_s);
        typeInto(v, c.change.name, QString::fromUtf8(c.change.value));
        SettlePage();
        EXPECT_TRUE(SaveScreenshot(frame, shot(tbl + u"_modify"_s)));
        saveModified(v);
        EXPECT_EQ(state(), QString::fromUtf8(c.changed));

        v = reopen(c.doid, "projectName");
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 1);
        deleteAll(v);
        EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(tbl)), QStringList{u"0"_s});
        EXPECT_EQ(table(u"select billId from v_cashDayBook"_s), QStringList());
        for (const char *ledger : {"v_daySubProjCost", "v_dayProjCost", "v_consSiteCost"})
            EXPECT_EQ(rows(u"select count(*) from %1"_s.arg(QLatin1String(ledger))), QStringList{u"0"_s}) << ledger;
        expectNoScriptErrors(v);
        closeAll();
    }
}

// After a save answered 否 the page is the saved record's: a second 保存 modifies it (a bill and a
// single record), nothing is stored twice.
TEST_P(WorkerPage, SavingAgainAfterNoModifiesTheSavedRecord)
{
    CCtrlAndWBView *v = openFromBar(DO_DAYWAGE, "projectName");
    ASSERT_TRUE(v);
    typeAll(v, {{"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"beginDate", "2026-12-01"}, {"endDate", "2026-12-31"},
                {"staffId_0", "W1"}, {"staffName_0", "王工"}, {"daySalary_0", "200"}});
    saveAndStay(v);
    const QString bill = one(u"select workerDaySalaryId from workerDaySalary"_s);
    EXPECT_EQ(js(v, u"frmMain.workerDaySalaryId.value"_s), bill);
    // unchanged: saved again without a refusal
    saveModified(v);
    typeInto(v, "daySalary_0", u"230"_s);
    saveModified(v);
    EXPECT_EQ(table(u"select s.workerDaySalaryId,d.staffId,d.daySalary from workerDaySalary s "
                    "join workerDaySalaryDet d on d.workerDaySalaryId=s.workerDaySalaryId"_s),
              QStringList{bill + u"|W1|230"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"daywage_saved_again"_s)));

    v = openFromBar(DO_WORKLOAD, "staffId");
    ASSERT_TRUE(v);
    typeAll(v, {{"workDate", "2026-12-03"}, {"staffId", "W1"}, {"staffName", "王工"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"},
                {"peon", "1"}});
    saveAndStay(v);
    typeInto(v, "peon", u"2"_s);
    saveModified(v);
    EXPECT_EQ(table(u"select staffId,projectId,peon from workload"_s), QStringList{u"W1|P1|2"_s});
    expectNoScriptErrors(v);
}

// A picker lists by what the user typed into its field, not by the value another pick filled in.
TEST_P(WorkerPage, PickersListByTypedTextOnly)
{
    run(u"insert into staff (staffId,staffName,isIncumbency,projectId,projectName) values ('W2','李工','是','00','公司总部')"_s);
    for (quint32 doid : {DO_WORKLOAD, DO_PAYWORKER}) {
        SCOPED_TRACE(doid);
        CCtrlAndWBView *v = openFromBar(doid, "staffId");
        ASSERT_TRUE(v);
        pickRow(v, u"staffId"_s, u"李工"_s, shot(u"picker_staff_%1"_s.arg(doid)));
        EXPECT_EQ(js(v, u"frmMain.projectName.value"_s), u"公司总部"_s);
        // the project list is whole although the worker's pick filled the name
        const QStringList all = pickRow(v, u"projectName"_s, u"蓝湾花园"_s, shot(u"picker_project_%1"_s.arg(doid)));
        EXPECT_EQ(all.size(), 2) << qPrintable(all.join(u'\n'));
        EXPECT_EQ(js(v, u"frmMain.projectName.value"_s), u"蓝湾花园"_s);
        EXPECT_EQ(js(v, u"frmMain.projectId.value"_s), u"P1"_s);
        // what the user types still narrows the list
        js(v, u"frmMain.projectName.focus(); frmMain.projectName.select()"_s);
        kp::test::typeKeys(v->GetBrowser()->document()->view()->focusProxy(), u"公司"_s);
        ASSERT_TRUE(pumpUntil([&] { return js(v, u"frmMain.projectName.value"_s) == u"公司"_s; }));
        const QStringList typed = pickRow(v, u"projectName"_s, QString(), shot(u"picker_project_typed_%1"_s.arg(doid)));
        EXPECT_EQ(typed.size(), 1) << qPrintable(typed.join(u'\n'));
        closeAll();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkerPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace worker_pagetest
