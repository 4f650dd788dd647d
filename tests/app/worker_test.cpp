// Labour workers in value-map mode, through the framework's order of hooker calls on a real
// database: day wages pricing the workloads of their period, workloads with their work orders,
// payments and deductions, with the cost ledgers, the work orders and the day books read after
// every step.
#include "app/finance/DHWorker.h"
#include "tests/app/ValueMapPostFixture.h"

namespace worker_test {

using kp::test::MessageBoxScript;

// The literals hold Chinese text, so they are decoded as UTF-8 explicitly. Expected messages,
// column values and table names all go through this one conversion.
QString L(const char *s) { return QString::fromUtf8(s); }

// The helpers stand in for the framework's save, change and delete. They bind a value map to a
// hooker, run its checks or "instead" trigger, execute the SQL, then call the "for" trigger that
// needs the stored row. Each path after BeginTrans leaves through finish with the outcome, so a
// new early return must do the same. A test reads the results back from the database and not from
// the hooker.
class WorkerTest : public ValueMapPostTest
{
protected:
    void SetUp() override
    {
        ValueMapPostTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it is
        // tested here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests insert fixed keys and count whole tables, so rows left from an earlier test
        // would break both.
        for (const char *t : {"workerDaySalary", "workerDaySalaryDet", "giveWork", "workload", "payWorker", "deductWorker", "staff", "projPartDet"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // GW1 belongs to P1 and GW2 to P2, which lets a P1 workload be refused for naming GW2.
        // GW1's budget of 1000 is what its balance counts down from, and site 11 is the one read
        // back as 一层/客厅.
        run(L("insert into project (projectId,projectName) values ('P1','蓝湾花园');"
              "insert into project (projectId,projectName) values ('P2','金沙小区');"
              "insert into staff (staffId,staffName) values ('W1','王工');"
              "insert into staff (staffId,staffName) values ('W2','李工');"
              "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅');"
              "insert into giveWork (giveWorkId,projectId,budgetAmount) values ('GW1','P1',1000);"
              "insert into giveWork (giveWorkId,projectId,budgetAmount) values ('GW2','P2',500)"));
    }


    // ---- day-wage bills: rows first, then the bill, as the bill save does ----
    struct Wage
    {
        // The wage stays text, as a page would deliver it, so the hooker does its own conversion.
        QString staff, name, wage;
    };
    // Returns 1 when every row and the bill went through. The first refused row ends the whole
    // save, and msg gets its text only in that case; on other failures it still holds what an
    // earlier call left.
    int saveWages(const QString &bill, const QString &project, const QString &begin, const QString &end, const QList<Wage> &wages)
    {
        CDHWorkerDaySalaryDet det;
        CDHWorkerDaySalary head;
        EXPECT_TRUE(agent->BeginTrans());
        for (const Wage &w : wages) {
            // Project and period are columns of the bill, not of the wage row, but the row's
            // overlap check needs them. They are therefore in the bound values and absent from the
            // insert below.
            Values v{{"projectId", project}, {"beginDate", begin}, {"endDate", end}, {"staffId", w.staff}, {"staffName", w.name}, {"daySalary", w.wage}};
            bind(det, &v);
            // The bill itself is stored only after its rows, so the row learns its bill's number
            // from here.
            det.SetMainDORowID(bill);
            // The trigger refuses by setting ok to 0, so it must start at 1. For example, W1 with
            // a period from 2024-05-31 is refused while a stored one ends that day, and the insert
            // is never reached.
            int ok = 1;
            det.TrgInsteadIns(&ok);
            if (!ok) {
                msg = det.m_strMsg;
                return finish(0);
            }
            if (!agent->Execute(insertSql(QStringLiteral("workerDaySalaryDet"),
                                          {{"workerDaySalaryId", bill}, {"staffId", w.staff}, {"staffName", w.name}, {"daySalary", w.wage}}),
                                1))
                return finish(0);
            // The row's key exists only after the insert. It has to be read before another insert
            // on the connection, and set before TrgForIns, which works on the stored row.
            det.SetRowID(QString::number(agent->GetLastInsertId()));
            if (!det.TrgForIns())
                return finish(0);
        }
        Values hv{{"workerDaySalaryId", bill}, {"projectId", project}, {"beginDate", begin}, {"endDate", end}};
        bind(head, &hv);
        head.SetRowID(bill);
        // The && keeps the bill's trigger from running when its insert failed.
        return finish(agent->Execute(insertSql(QStringLiteral("workerDaySalary"), hv), 1) && head.TrgForIns());
    }
    // One row of a stored bill changed on the bill's modify page.
    int changeWage(const QString &bill, const QString &staff, const QString &wage)
    {
        // The column order here fixes the indexes used on c below. The view supplies the bill's
        // project and period along with the row, which the hooker needs as it did at the insert.
        const QStringList r = rows(QStringLiteral("select workerDaySalaryDetId,projectId,beginDate,endDate,staffName from v_workerDaySalaryDet_dq where workerDaySalaryId='%1' and staffId='%2'").arg(bill, staff));
        // An EXPECT does not stop the helper. With no row found, value() yields empty strings
        // instead of reading out of range, and the mismatch is still reported.
        EXPECT_EQ(r.size(), 1);
        const QStringList c = r.value(0).split(u'|');
        CDHWorkerDaySalaryDet det;
        Values v{{"workerDaySalaryDetId", c.value(0)}, {"projectId", c.value(1)}, {"beginDate", c.value(2)}, {"endDate", c.value(3)},
                 {"staffId", staff}, {"staffName", c.value(4)}, {"daySalary", wage}};
        bind(det, &v);
        det.SetMainDORowID(bill);
        det.SetRowID(c.value(0));
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // Only ok decides here: an accepted change is always written by the update below, which
        // touches the wage alone.
        det.TrgInsteadUpd(&ok);
        msg = det.m_strMsg;
        if (!ok)
            return finish(0);
        return finish(agent->Execute(QStringLiteral("update workerDaySalaryDet set daySalary=%1 where workerDaySalaryDetId=%2").arg(wage, c.value(0)), 1)
                      && det.TrgForUpd());
    }
    // The trigger runs while the wage rows are still stored, since afterwards nothing would tell
    // which workers and period the bill covered. The rows go next and the bill last.
    int removeWages(const QString &bill)
    {
        CDHWorkerDaySalaryDet det;
        Values none;
        bind(det, &none);
        det.SetMainDORowID(bill);
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        det.TrgInsteadDel(&ok);
        return finish(ok && agent->Execute(QStringLiteral("delete from workerDaySalaryDet where workerDaySalaryId='%1'").arg(bill), 1)
                      && agent->Execute(QStringLiteral("delete from workerDaySalary where workerDaySalaryId='%1'").arg(bill), 1));
    }

    // ---- single records: saved, changed, removed ----
    int saveRecord(CKpDOHooker &h, const QString &table, const QString &keyCol, Values v)
    {
        // The map lives only for this call while the hooker belongs to the caller, so each helper
        // binds its own map before using the hooker.
        bind(h, &v);
        // A refusal here comes before BeginTrans, so it returns directly without finish. lastId
        // then still names the record saved before.
        if (!h.VerifyBeforeCreateSql() || !h.VerifyIns()) {
            msg = h.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        // The SQL is built after the checks, so values they put into the bound map go into the row
        // as well.
        if (!agent->Execute(insertSql(table, v), 1))
            return finish(0);
        // Payments and deductions bring their own key, such as LWZK1, while a workload has none in
        // its values and takes the number the database gave it.
        h.m_strRowID = v.value(keyCol).isEmpty() ? QString::number(agent->GetLastInsertId()) : v.value(keyCol);
        lastId = h.m_strRowID;
        const int ok = h.TrgForIns();
        msg = h.m_strMsg;
        return finish(ok);
    }
    // Follows saveRecord, with one more branch: the hooker may carry out the update itself.
    // Columns missing from v are left out of the plain update.
    int changeRecord(CKpDOHooker &h, const QString &table, const QString &keyCol, const QString &id, Values v)
    {
        // The values from workload() carry no key, so it is added for the hooker; the update
        // leaves it out of its set list.
        v.insert(keyCol, id);
        bind(h, &v);
        h.m_strRowID = id;
        if (!h.VerifyBeforeCreateSql() || !h.VerifyUpd()) {
            msg = h.m_strMsg;
            return 0;
        }
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        // Two answers come back: ok tells whether the change is allowed, and a non-zero result
        // that the trigger already did it. In that second case both the plain update and TrgForUpd
        // are skipped.
        const int did = h.TrgInsteadUpd(&ok);
        if (ok && !did) {
            QStringList sets;
            for (auto it = v.begin(); it != v.end(); ++it)
                if (it.key() != keyCol)
                    sets << it.key() + u'=' + literal(it.value());
            ok = agent->Execute(QStringLiteral("update %1 set %2 where %3='%4'").arg(table, sets.join(u','), keyCol, id), 1) && h.TrgForUpd();
        }
        msg = h.m_strMsg;
        return finish(ok);
    }
    // The trigger gets the key alone, with no values, and runs while the record is still stored.
    // As in changeRecord, a non-zero result means that the plain delete is not needed.
    int removeRecord(CKpDOHooker &h, const QString &table, const QString &keyCol, const QString &id)
    {
        Values none;
        bind(h, &none);
        h.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        const int did = h.TrgInsteadDel(&ok);
        if (ok && !did)
            ok = agent->Execute(QStringLiteral("delete from %1 where %2='%3'").arg(table, keyCol, id), 1);
        return finish(ok);
    }
    // Always worker W1 in project P1. Arguments left off are passed as empty values, not dropped
    // from the map, like blank fields of a form.
    Values workload(const char *date, const char *peon, const char *job, const char *order = "", const char *site = "", const char *sub = "")
    {
        return {{"workDate", L(date)}, {"staffId", L("W1")}, {"staffName", L("王工")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                {"peon", L(peon)}, {"job", L(job)}, {"giveWorkId", L(order)}, {"projDetId", L(site)}, {"subProjectId", L(sub)}};
    }

    // The labour cost of a bill in the three ledgers: "sub|project|site" (none: -).
    QString costs(const QString &tbl, const QString &id)
    {
        QStringList out;
        for (const char *ledger : {"v_daySubProjCost", "v_dayProjCost", "v_consSiteCost"}) {
            const QStringList r = rows(QStringLiteral("select soLbCost,laborCost,actCost from %1 where tblName='%2' and billId='%3'").arg(L(ledger), tbl, id));
            // No row and a row of 0 are different results: "-" means that nothing was posted to
            // the ledger, while "0" is a posted bill whose cost came to nothing.
            if (r.isEmpty()) {
                out << QStringLiteral("-");
                continue;
            }
            EXPECT_EQ(r.size(), 1) << ledger;
            const QStringList c = r.first().split(u'|');
            // The three amount columns must agree, so one of them can stand for the row in the
            // result.
            EXPECT_TRUE(c.value(0) == c.value(1) && c.value(1) == c.value(2)) << qPrintable(r.first());
            out << c.value(0);
        }
        return out.join(u'|');
    }
    // Reads units, piece-work, total cost and what is left of the budget: "2|300|700|300" is 2
    // units, 300 of piece-work, 700 spent and 1000 - 700 = 300 left.
    QString order(const char *id) { return one(QStringLiteral("select gwPeon,gwJob,investSum,balance from giveWork where giveWorkId='%1'").arg(L(id))); }

    // Neither is cleared between calls, so they are meaningful only right after the call that set
    // them.
    QString msg, lastId;
};

// One worker's wage is added, raised and deleted, and each time the costs already posted for the
// workloads must follow. The steps build on each other, so their order matters.
TEST_P(WorkerTest, DayWagesPriceTheWorkloadsOfTheirPeriod)
{
    MessageBoxScript box;
    CDHWorkLoad wl;
    // piece-work alone needs no day wage
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-02", "", "300", "GW1")), 1) << qPrintable(msg);
    const QString jobOnly = lastId;
    EXPECT_EQ(costs("workLoad", jobOnly), QStringLiteral("-|300|-"));
    // The units are empty and not 0, because the only workload so far has none. The balance is
    // 1000 - 300 = 700.
    EXPECT_EQ(order("GW1"), QStringLiteral("|300|300|700"));
    // day-work without an approved day wage is refused, nothing stored
    EXPECT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-06", "2", "", "GW1", "11")), 0);
    EXPECT_TRUE(msg.startsWith(L("由于该劳务人员在【日工资标准】中没有与当前计工日期：“2024-05-06” 对应的日工工资"))) << qPrintable(msg);
    EXPECT_EQ(one("select count(*) from workload"), QStringLiteral("1"));

    // a day wage of 200, then two workloads of its period (one on a site, one in a sub-project)
    ASSERT_EQ(saveWages("RGZ1", "P1", "2024-05-01", "2024-05-31", {{"W1", L("王工"), "200"}}), 1) << qPrintable(msg);
    // The same workload that was just refused now passes: 2 units at 200 make 400, posted to the
    // site ledger as well because it names site 11.
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-06", "2", "", "GW1", "11")), 1) << qPrintable(msg);
    const QString onSite = lastId;
    EXPECT_EQ(costs("workLoad", onSite), QStringLiteral("-|400|400"));
    EXPECT_EQ(one("select consSite from workload where workLoadId=" + onSite), L("一层/客厅"));
    // The period includes its last day, so 05-31 is priced: 1.5 x 200 + 50 = 350. It names no work
    // order, so GW1 below counts only 300 + 400 = 700.
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-31", "1.5", "50", "", "", "ZXM1")), 1) << qPrintable(msg);
    const QString inSub = lastId;
    EXPECT_EQ(costs("workLoad", inSub), QStringLiteral("350|350|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("2|300|700|300"));

    // a period touching the stored one on its last day is refused; another worker's is not
    EXPECT_EQ(saveWages("RGZ2", "P1", "2024-05-31", "2024-06-30", {{"W1", L("王工"), "220"}}), 0);
    EXPECT_EQ(msg, L(" 工程编号：“P1”中员工编号：“W1”员工姓名：“王工”\n\n 在开始日期=“2024-05-31”和结束日期=“2024-06-30”之内的日工资记录已存在，\n\n 请重新填写！"));
    EXPECT_EQ(one("select count(*) from workerDaySalaryDet"), QStringLiteral("1"));
    ASSERT_EQ(saveWages("RGZ3", "P1", "2024-05-31", "2024-06-30", {{"W2", L("李工"), "180"}}), 1) << qPrintable(msg);

    // raising the day wage re-prices every workload of the period, the site ledger too
    ASSERT_EQ(changeWage("RGZ1", "W1", "250"), 1) << qPrintable(msg);
    // 2 x 250 = 500 and 1.5 x 250 + 50 = 425. The piece-work record lies in the period too but has
    // no units, so it stays at 300, and GW1 comes to 300 + 500 = 800.
    EXPECT_EQ(costs("workLoad", onSite), QStringLiteral("-|500|500"));
    EXPECT_EQ(costs("workLoad", inSub), QStringLiteral("425|425|-"));
    EXPECT_EQ(costs("workLoad", jobOnly), QStringLiteral("-|300|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("2|300|800|200"));

    // deleting the bill zeroes its wages: the workloads keep only their piece-work
    ASSERT_EQ(removeWages("RGZ1"), 1);
    // The site workload keeps its ledger rows at 0, and the order keeps its 2 units: only the
    // money is taken back, from 800 to 300.
    EXPECT_EQ(costs("workLoad", onSite), QStringLiteral("-|0|0"));
    EXPECT_EQ(costs("workLoad", inSub), QStringLiteral("50|50|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("2|300|300|700"));
}

TEST_P(WorkerTest, WorkloadChecksChangesAndRemoval)
{
    MessageBoxScript box;
    CDHWorkLoad wl;
    ASSERT_EQ(saveWages("RGZ1", "P1", "2024-05-01", "2024-05-31", {{"W1", L("王工"), "200"}}), 1) << qPrintable(msg);
    // Each entry breaks one rule and meets the others, so its message can come from that rule
    // alone. The GW2 case has piece-work only, and the last one is dated a day after the wage
    // period ends.
    const struct
    {
        Values v;
        const char *text;
    } refused[] = {
        {workload("", "1", ""), "“计工日期”是必填项，请首先填写计工日期！"},
        {workload("2024-05-06", "", ""), "“日工工数”和“包工金额”不能全为空！"},
        {workload("2024-05-06", "", "100", "GW2"), "【工作量】中的“工程编号”必须和所选【派工单】中的“工程编号”一致！"},
        {workload("2024-06-01", "1", ""), "由于该劳务人员在【日工资标准】中没有与当前计工日期：“2024-06-01” 对应的日工工资，\n\n所以无法统计该劳务人员当前日工工数所对应的日工折款，请填写该劳务人员对应阶段的【日工资标准】！"},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(saveRecord(wl, "workload", "workLoadId", c.v), 0);
        EXPECT_EQ(msg, L(c.text));
    }
    EXPECT_EQ(one("select count(*) from workload"), QStringLiteral("0"));

    // the project typed by name is looked up; a quote in the name stays text
    Values byName = workload("2024-05-06", "1", "20", "GW1");
    byName.remove(QStringLiteral("projectId"));
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", byName), 1) << qPrintable(msg);
    const QString id = lastId;
    EXPECT_EQ(costs("workLoad", id), QStringLiteral("-|220|-"));
    Values quoted = workload("2024-05-07", "", "10");
    quoted.insert(QStringLiteral("projectId"), QString());
    // Put into the lookup's SQL unescaped, this name would match every project and fill in an id.
    // The empty projectId read below shows that it was compared as plain text.
    quoted.insert(QStringLiteral("projectName"), L("x' or '1'='1"));
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", quoted), 1) << qPrintable(msg);
    EXPECT_EQ(one("select projectId from workload where workLoadId=" + lastId), QString());
    ASSERT_EQ(removeRecord(wl, "workload", "workLoadId", lastId), 1);

    // a change moves the cost and the order's totals; the removal takes them out
    ASSERT_EQ(changeRecord(wl, "workload", "workLoadId", id, workload("2024-05-08", "2", "0", "GW1", "11")), 1) << qPrintable(msg);
    EXPECT_EQ(costs("workLoad", id), QStringLiteral("-|400|400"));
    // Only the first ten characters are compared, so a time part after the date does not matter.
    EXPECT_EQ(one("select costDate from v_dayProjCost where billId='" + id + "'").left(10), QStringLiteral("2024-05-08"));
    EXPECT_EQ(order("GW1"), QStringLiteral("2|0|400|600"));
    ASSERT_EQ(removeRecord(wl, "workload", "workLoadId", id), 1);
    EXPECT_EQ(costs("workLoad", id), QStringLiteral("-|-|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("0|0|0|1000"));
    // a key that is no number posts nothing
    Values none;
    bind(wl, &none);
    // Used as it stands in a where clause, this key would select every workload, so the trigger
    // has to refuse it.
    wl.m_strRowID = QStringLiteral("1 or 1=1");
    EXPECT_EQ(wl.TrgForIns(), 0);
}

TEST_P(WorkerTest, WorkloadWaitsForItsApproval)
{
    MessageBoxScript box;
    approval("workload");
    CDHWorkLoad wl;
    // The save itself succeeds, but no cost is posted until the approval is finished.
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-02", "", "300", "GW1")), 1) << qPrintable(msg);
    EXPECT_EQ(costs("workLoad", lastId), QStringLiteral("-|-|-"));
    Values none;
    // The map bound inside saveRecord is gone by now, so the hooker gets a new one before its
    // triggers are called directly.
    bind(wl, &none);
    wl.m_strRowID = lastId;
    wl.m_bInAudit = 1;
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(finish(wl.TrgForFinishAudit()), 1);
    EXPECT_EQ(costs("workLoad", lastId), QStringLiteral("-|300|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("|300|300|700"));
    // the withdrawal keeps the record's values but takes it out of costs and orders
    ASSERT_TRUE(agent->BeginTrans());
    ASSERT_EQ(finish(wl.TrgCancelFinishAudit()), 1);
    // The ledger rows are removed and not set to 0, unlike after the deletion of a wage bill.
    EXPECT_EQ(costs("workLoad", lastId), QStringLiteral("-|-|-"));
    EXPECT_EQ(order("GW1"), QStringLiteral("0|0|0|1000"));
    EXPECT_EQ(one("select job from workload where workLoadId=" + lastId), QStringLiteral("300"));
}

TEST_P(WorkerTest, PaymentsAndDeductions)
{
    MessageBoxScript box;
    CDHPayWorker pay;
    // The entry time is given explicitly so that the later change can be seen to replace it.
    const Values zero{{"payWorkerId", L("LWZK1")}, {"payWorkerDate", L("2024-05-10")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                      {"staffId", L("W1")}, {"staffName", L("王工")}, {"payWorkerAmount", L("0")}, {"payType", L("现金")},
                      {"inTime", L("2024-05-10 09:00:00")}};
    // a payment of 0 is kept without a day-book entry
    ASSERT_EQ(saveRecord(pay, "payWorker", "payWorkerId", zero), 1) << qPrintable(msg);
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), QStringLiteral("0"));
    Values paid = zero;
    paid.insert(QStringLiteral("payWorkerAmount"), QStringLiteral("500"));
    paid.insert(QStringLiteral("projDetId"), QStringLiteral("11"));
    // Without this the old time would be among the changed values; a new one has to come from the
    // hooker.
    paid.remove(QStringLiteral("inTime"));
    ASSERT_EQ(changeRecord(pay, "payWorker", "payWorkerId", QStringLiteral("LWZK1"), paid), 1) << qPrintable(msg);
    EXPECT_EQ(rows("select dayBookDate,digest,debit,crebit,projectId from v_cashDayBook where billId='LWZK1'"),
              QStringList{L("2024-05-10|支付 王工 （现金）||500|P1")});
    // the change moved the entry to a new entry time
    EXPECT_NE(one("select inTime from payWorker where payWorkerId='LWZK1'"), QStringLiteral("2024-05-10 09:00:00"));
    // The payment and its day-book entry must carry the same entry time after the change.
    EXPECT_EQ(one("select inTime from v_cashDayBook where billId='LWZK1'"), one("select inTime from payWorker where payWorkerId='LWZK1'"));
    // letters in the amount of a change: its message, the stored entry kept
    Values letters = paid;
    // The second character is the letter o, so the amount is not a number.
    letters.insert(QStringLiteral("payWorkerAmount"), QStringLiteral("5o0"));
    EXPECT_EQ(changeRecord(pay, "payWorker", "payWorkerId", QStringLiteral("LWZK1"), letters), 0);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(one("select crebit from v_cashDayBook where billId='LWZK1'"), QStringLiteral("500"));
    ASSERT_EQ(removeRecord(pay, "payWorker", "payWorkerId", QStringLiteral("LWZK1")), 1);
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), QStringLiteral("0"));

    CDHDeductWorker ded;
    // without sub-project and site: one row, in the project ledger
    const Values d1{{"deductWorkerId", L("LWKK1")}, {"deductDate", L("2024-05-12")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                    {"staffId", L("W1")}, {"deductAmount", L("100")}};
    ASSERT_EQ(saveRecord(ded, "deductWorker", "deductWorkerId", d1), 1) << qPrintable(msg);
    // A deduction is posted as a negative labour cost, 100 becoming -100.
    EXPECT_EQ(costs("deductWorker", "LWKK1"), QStringLiteral("-|-100|-"));
    Values d2 = d1;
    d2.insert(QStringLiteral("subProjectId"), QStringLiteral("ZXM1"));
    d2.insert(QStringLiteral("projDetId"), QStringLiteral("11"));
    ASSERT_EQ(changeRecord(ded, "deductWorker", "deductWorkerId", QStringLiteral("LWKK1"), d2), 1) << qPrintable(msg);
    // With a sub-project and a site named, the same amount stands in all three ledgers.
    EXPECT_EQ(costs("deductWorker", "LWKK1"), QStringLiteral("-100|-100|-100"));
    ASSERT_EQ(removeRecord(ded, "deductWorker", "deductWorkerId", QStringLiteral("LWKK1")), 1);
    EXPECT_EQ(costs("deductWorker", "LWKK1"), QStringLiteral("-|-|-"));
    // a negative deduction raises the cost by its amount
    Values neg = d1;
    neg.insert(QStringLiteral("deductWorkerId"), QStringLiteral("LWKK2"));
    neg.insert(QStringLiteral("deductAmount"), QStringLiteral("-50"));
    ASSERT_EQ(saveRecord(ded, "deductWorker", "deductWorkerId", neg), 1) << qPrintable(msg);
    EXPECT_EQ(costs("deductWorker", "LWKK2"), QStringLiteral("-|50|-"));
}

// Covers two months with one wage bill, so the monthly figures must split by each record's own
// date and the totals must join them again.
TEST_P(WorkerTest, LabourStatisticsSumTheBills)
{
    MessageBoxScript box;
    CDHWorkLoad wl;
    CDHPayWorker pay;
    CDHDeductWorker ded;
    ASSERT_EQ(saveWages("RGZ1", "P1", "2024-05-01", "2024-06-30", {{"W1", L("王工"), "200"}}), 1) << qPrintable(msg);
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-05-06", "2", "100")), 1) << qPrintable(msg);
    ASSERT_EQ(saveRecord(wl, "workload", "workLoadId", workload("2024-06-02", "1", "")), 1) << qPrintable(msg);
    ASSERT_EQ(saveRecord(pay, "payWorker", "payWorkerId",
                         {{"payWorkerId", L("LWZK1")}, {"payWorkerDate", L("2024-05-20")}, {"projectId", L("P1")}, {"projectName", L("蓝湾花园")},
                          {"staffId", L("W1")}, {"staffName", L("王工")}, {"payWorkerAmount", L("300")}, {"payType", L("现金")}}),
              1)
        << qPrintable(msg);
    ASSERT_EQ(saveRecord(ded, "deductWorker", "deductWorkerId",
                         {{"deductWorkerId", L("LWKK1")}, {"deductDate", L("2024-05-21")}, {"projectId", L("P1")}, {"staffId", L("W1")},
                          {"staffName", L("王工")}, {"deductAmount", L("40")}}),
              1)
        << qPrintable(msg);
    // month, worker: day-work units, day-work amount, piece-work, investment, paid, deducted, balance
    EXPECT_EQ(rows("select statMonth,staffId,peon,dayAmount,job,invest,payAmount,deductAmount,balance from v_wms order by statMonth"),
              (QStringList{L("2024-05|W1|2|400|100|500|300|40|160"), L("2024-06|W1|1|200||200|0|0|200")}));
    EXPECT_EQ(rows("select projectId,invest,balance from v_wms_p where statMonth='2024-05' and staffId='W1'"), QStringList{L("P1|500|160")});
    // Over both months 500 + 200 = 700, less 340, leaves 360. The dates are those of the first and
    // last workload, not the wage bill's period.
    EXPECT_EQ(rows("select staffId,beginDate,endDate,invest,balance from v_ws"), QStringList{L("W1|2024-05-06|2024-06-02|700|360")});
    EXPECT_EQ(rows("select billType,billId from v_wms_bill where statMonth='2024-05' and staffId='W1' and projectId='P1' order by billDate"),
              (QStringList{L("工作量|") + one("select min(workLoadId) from workload"), L("劳务人员支款|LWZK1"), L("劳务人员扣款|LWKK1")}));
    EXPECT_EQ(rows("select statMonth,projectId,invest from v_ws_mp where staffId='W1' order by statMonth"),
              (QStringList{L("2024-05|P1|500"), L("2024-06|P1|200")}));
}

// TEST_P bodies run only for the parameters their suite is instantiated with, so the suite needs
// this line for the tests above to run.
KP_POST_ENGINES(WorkerTest);

}  // namespace worker_test
