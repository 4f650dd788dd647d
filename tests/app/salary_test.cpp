// Salaries in value-map mode on a real database, in the framework's order of hooker calls:
// adjustments setting and restoring the basic salary, rewards frozen with their month's salary,
// head-office bills spread over their allocation rows, project bills with a site, the day books
// and the questions about staff paid by both kinds of bill.
#include "app/finance/DHSalary.h"
#include "tests/app/ValueMapPostFixture.h"
#include "app/KpMoney.h"
#include "core/data/KpRs.h"

#include <string_view>

namespace salary_test {

using kp::test::MessageBoxScript;

// Reads the literal as UTF-8, so the Chinese names, flags and messages below reach SQL and the
// comparisons unchanged whatever the system code page is.
QString L(const char *s) { return QString::fromUtf8(s); }

// The helpers replay a save, change or delete against the real tables: bind the values, begin a
// transaction, call the hooker at its place among the statements, and hand the outcome to finish,
// where 0 stands for a refusal or a failed statement. The tests then read tables and views to see
// what was kept.
class SalaryTest : public ValueMapPostTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked about here; otherwise the statements below would run without a prepared
        // database.
        ValueMapPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Several tests count whole tables, such as the 2 rows expected in rewarAndPunish, and the
        // fixed staff ids are inserted anew for each test, so leftovers would break both.
        for (const char *t : {"salaryAdjust", "rewarAndPunish", "staffSalary", "staffSalaryDet", "slryAllocatDet", "projStaffSalary",
                              "projStaffSalaryDet", "staff", "projPartDet"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // S1 belongs to the head office by project 00, S2 has no project at all, and S3 belongs to
        // P1. Site 11 supplies the two part names that a project bill with a site shows. The
        // expected sums below are worked out from these basic salaries.
        run(L("insert into project (projectId,projectName) values ('P1','蓝湾花园');"
              "insert into project (projectId,projectName) values ('P2','金沙小区');"
              "insert into staff (staffId,staffName,projectId,isIncumbency,isInUse,basicSalary) values ('S1','张三','00','是','是',3000);"
              "insert into staff (staffId,staffName,isIncumbency,isInUse,basicSalary) values ('S2','李四','是','是',2500);"
              "insert into staff (staffId,staffName,projectId,projectName,isIncumbency,isInUse,basicSalary) values ('S3','王五','P1','蓝湾花园','是','是',2000);"
              "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅')"));
    }


    // ---- single records ----
    int saveRecord(CKpDOHooker &h, const QString &table, const QString &keyCol, Values v)
    {
        // The hooker gets the address of a local, while adj and rp outlive the call, so each
        // helper that saves or deletes binds its own values first.
        bind(h, &v);
        EXPECT_TRUE(agent->BeginTrans());
        // The row is stored before TrgForIns runs, so a refusal by the hooker leaves a row that
        // only the rollback can take away.
        if (!agent->Execute(insertSql(table, v), 1))
            return finish(0);
        h.m_strRowID = v.value(keyCol);
        const int ok = h.TrgForIns();
        // Copied for the tests. Only saveRecord and saveBill set msg; after a change or a delete
        // it still holds the text of an earlier save.
        msg = h.m_strMsg;
        return finish(ok);
    }
    // The delete as the framework runs it: the check inside the transaction, then the statement
    // (a statement that fails rolls the check's work back).
    int removeRecord(CKpDOHooker &h, const QString &table, const QString &keyCol, const QString &id, bool statementFails = false)
    {
        // With empty values the check has nothing but the row id and the database to work from.
        Values none;
        bind(h, &none);
        h.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        // VerifyDel does more than check: for an adjustment it also puts the old salary back, so
        // it must share the transaction with the delete.
        if (!h.VerifyDel())
            return finish(0);
        // The missing table makes the statement fail after VerifyDel has already done its work,
        // which is the moment the rollback has to cover.
        if (statementFails)
            return finish(agent->Execute(QStringLiteral("delete from no_such_table where %1='%2'").arg(keyCol, id), 1));
        return finish(agent->Execute(QStringLiteral("delete from %1 where %2='%3'").arg(table, keyCol, id), 1));
    }
    // Returns 1 when the record is closed to changes and 0 when it is open. Only the row id is set
    // here, so the answer follows from stored data.
    int readOnly(CKpDOHooker &h, const QString &id)
    {
        h.m_strRowID = id;
        return h.IsUpdRO();
    }
    // The salary before the change goes to basicSalary and the new one to behinAdjSala; the
    // similarly named staff.basicSalary is what the hooker updates. An empty "before" is allowed
    // and is tested with TZ6.
    int adjust(const char *id, const char *staff, const char *date, const char *before, const char *after)
    {
        return saveRecord(adj, QStringLiteral("salaryAdjust"), QStringLiteral("adjustId"),
                          {{"adjustId", L(id)}, {"staffId", L(staff)}, {"adjustDate", L(date)}, {"basicSalary", L(before)}, {"behinAdjSala", L(after)}});
    }
    // Saves a reward that is not waived and has no punishAmount. Project 00 marks it as a
    // head-office reward, another id as one of that project.
    int reward(const char *id, const char *staff, const char *project, const char *date, const char *amount)
    {
        return saveRecord(rp, QStringLiteral("rewarAndPunish"), QStringLiteral("rewarPunishId"),
                          {{"rewarPunishId", L(id)}, {"staffId", L(staff)}, {"projectId", L(project)}, {"rewarPunishDate", L(date)},
                           {"rewarAmount", L(amount)}, {"waivCondition", L("否")}});
    }
    QString salaryOf(const char *staff) { return one(QStringLiteral("select basicSalary from staff where staffId='%1'").arg(L(staff))); }

    // ---- salary bills: rows first, then the bill, as the bill save does ----
    struct Bill
    {
        // The tests fill Bill by position, so swapping two of these strings still compiles but
        // shifts the values. Month is written as 2024-05, settle is 是 or 否, and site is a
        // projDetId.
        QString id, month, amount, settle, payType, account, project, site;
        QStringList staff;                  // "id|name|paySlry"
        QList<QPair<QString, QString>> alloc;  // project, "percent|amount"
    };
    // Runs TrgInsteadIns, stores the staff rows, the allocation rows and then the bill, and ends
    // with TrgForIns, all in one transaction. The proj flag chooses the tables and must agree with
    // the class of the hooker passed in.
    int saveBill(CDHStaffSalary &h, const Bill &b, bool proj)
    {
        const QString table = proj ? QStringLiteral("projStaffSalary") : QStringLiteral("staffSalary");
        // The pay date is the 28th of the salary month, so 2024-05 gives 2024-05-28, the date the
        // day-book test expects.
        Values v{{"staffSalaryId", b.id}, {"salaryMonth", b.month}, {"isSettle", b.settle}, {"payDate", b.month + QStringLiteral("-28")},
                 {"slryAmount", b.amount}, {"payType", b.payType}, {"accountId", b.account}, {"inTime", QStringLiteral("2024-05-28 10:00:00")}};
        // An empty month would leave "-28", which is no date. Without the field, the refusal for
        // the missing month is what the test sees.
        if (b.month.isEmpty())
            v.remove(QStringLiteral("payDate"));
        // The project name is fixed, so project bills made here fit P1 only.
        if (proj) {
            v.insert(QStringLiteral("projectId"), b.project);
            v.insert(QStringLiteral("projectName"), L("蓝湾花园"));
            v.insert(QStringLiteral("projDetId"), b.site);
        }
        bind(h, &v);
        h.m_strRowID = b.id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        h.TrgInsteadIns(&ok);
        msg = h.m_strMsg;
        // A refusal at this point comes before the helper has inserted anything, as with the bill
        // that has no month.
        if (!ok)
            return finish(0);
        // "S1|张三|3000" splits into id, name and pay. A missing part becomes an empty string
        // instead of an index error.
        for (const QString &s : b.staff) {
            const QStringList c = s.split(u'|');
            if (!agent->Execute(insertSql(table + QStringLiteral("Det"), {{"staffSalaryId", b.id}, {"projectId", proj ? b.project : QString()},
                                                                          {"staffId", c.value(0)}, {"staffName", c.value(1)}, {"paySlry", c.value(2)}}),
                                1))
                return finish(0);
        }
        // "40|400" is stored as 40 percent and an amount of 400. The two are independent inputs;
        // nothing here derives one from the other.
        for (const auto &[project, pa] : b.alloc)
            if (!agent->Execute(insertSql(QStringLiteral("slryAllocatDet"), {{"staffSalaryId", b.id}, {"projectId", project},
                                                                            {"allocPercent", pa.section(u'|', 0, 0)}, {"allocAmount", pa.section(u'|', 1, 1)}}),
                                1))
                return finish(0);
        if (!agent->Execute(insertSql(table, v), 1))
            return finish(0);
        // By now the bill, its staff and its allocation rows can all be read inside the
        // transaction. The hooker can learn of the allocation only from the table, so a refusal
        // over it has to undo everything inserted above.
        ok = h.TrgForIns();
        msg = h.m_strMsg;
        return finish(ok);
    }
    // Binds only the id and the month; the new amount goes in through the update statement.
    // TrgForUpd therefore has to read the amount from the stored row. Staff and allocation rows
    // keep their old figures.
    int changeAmount(CDHStaffSalary &h, const QString &id, const QString &amount, bool proj)
    {
        const QString table = proj ? QStringLiteral("projStaffSalary") : QStringLiteral("staffSalary");
        Values v{{"staffSalaryId", id}, {"salaryMonth", one(QStringLiteral("select salaryMonth from %1 where staffSalaryId='%2'").arg(table, id))}};
        bind(h, &v);
        h.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        h.TrgInsteadUpd(&ok);
        if (!ok)
            return finish(0);
        // TrgForUpd runs only if the update succeeded, and either failure passes 0 to finish.
        return finish(agent->Execute(QStringLiteral("update %1 set slryAmount=%2 where staffSalaryId='%3'").arg(table, amount, id), 1) && h.TrgForUpd());
    }
    // TrgInsteadDel runs while the bill and its rows still exist. The helper deletes just those
    // rows, never cost rows or day-book entries, so when these are gone it is the hooker that
    // removed them.
    int removeBill(CDHStaffSalary &h, const QString &id, bool proj)
    {
        const QString table = proj ? QStringLiteral("projStaffSalary") : QStringLiteral("staffSalary");
        Values none;
        bind(h, &none);
        h.m_strRowID = id;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        h.TrgInsteadDel(&ok);
        // The chain stops at the first failed statement and the whole delete then counts as
        // failed.
        return finish(ok && agent->Execute(QStringLiteral("delete from %1Det where staffSalaryId='%2'").arg(table, id), 1)
                      && agent->Execute(QStringLiteral("delete from slryAllocatDet where staffSalaryId='%1'").arg(id), 1)
                      && agent->Execute(QStringLiteral("delete from %1 where staffSalaryId='%2'").arg(table, id), 1));
    }
    // The bill's cost rows "project:amount" in project order.
    QString costs(const QString &id)
    {
        // Each row comes out as project, manageFee and actCost joined by bars, for example
        // "00|700|700,P1|500|500". A bill without cost rows gives an empty string.
        return rows(QStringLiteral("select projectId,manageFee,actCost from v_dayProjCost where billId='%1' order by projectId").arg(id)).join(u',');
    }

    CDHSlryAdjust adj;
    CDHRewarAndPunish rp;
    QString msg;
};

// Follows S1 from 3000 over 3500 and 4000 to 4200, then uses S2 for deletions, because S2 has no
// other adjustment that could block them.
TEST_P(SalaryTest, AdjustmentsSetAndRestoreTheBasicSalary)
{
    MessageBoxScript box;
    box.answerRest(IDOK);
    ASSERT_EQ(adjust("TZ1", "S1", "2024-03-01", "3000", "3500"), 1);
    EXPECT_EQ(salaryOf("S1"), QStringLiteral("3500"));
    ASSERT_EQ(adjust("TZ2", "S1", "2024-05-01", "3500", "4000"), 1);
    EXPECT_EQ(salaryOf("S1"), QStringLiteral("4000"));
    // only the latest is open; one of the same day counts as latest
    EXPECT_EQ(readOnly(adj, QStringLiteral("TZ1")), 1);
    EXPECT_EQ(readOnly(adj, QStringLiteral("TZ2")), 0);
    // TZ3 has the same date as TZ2 and is accepted, so only a strictly earlier date is refused.
    ASSERT_EQ(adjust("TZ3", "S1", "2024-05-01", "4000", "4200"), 1);
    EXPECT_EQ(readOnly(adj, QStringLiteral("TZ2")), 0);
    EXPECT_EQ(salaryOf("S1"), QStringLiteral("4200"));
    // an earlier date is refused in a box, also without a page, and rolled back
    EXPECT_EQ(adjust("TZ4", "S1", "2024-04-01", "4200", "9000"), 0);
    // The script collects box texts in the order shown, so the index matters: this refusal is 0
    // and the refused deletion further down is 1.
    EXPECT_EQ(box.texts().value(0), L("当前日期不能早于最后一次调整日期，请重新填写调整日期！"));
    EXPECT_EQ(salaryOf("S1"), QStringLiteral("4200"));
    // The row was inserted before the hooker refused it, so a count of 0 proves the rollback.
    EXPECT_EQ(one("select count(*) from salaryAdjust where adjustId='TZ4'"), QStringLiteral("0"));
    // an earlier adjustment cannot go
    EXPECT_EQ(removeRecord(adj, QStringLiteral("salaryAdjust"), QStringLiteral("adjustId"), QStringLiteral("TZ1")), 0);
    EXPECT_EQ(box.texts().value(1), L("有晚于当前日期的工资调整单据，不能删除该记录！"));
    EXPECT_EQ(salaryOf("S1"), QStringLiteral("4200"));

    // the only adjustment of a person: its deletion restores the salary it replaced, unless the
    // delete fails after the check
    ASSERT_EQ(adjust("TZ5", "S2", "2024-05-01", "2500", "2800"), 1);
    EXPECT_EQ(salaryOf("S2"), QStringLiteral("2800"));
    EXPECT_EQ(removeRecord(adj, QStringLiteral("salaryAdjust"), QStringLiteral("adjustId"), QStringLiteral("TZ5"), true), 0);
    // Still 2800: the check had already set 2500 back when the statement failed, and the rollback
    // undid that.
    EXPECT_EQ(salaryOf("S2"), QStringLiteral("2800"));
    EXPECT_EQ(removeRecord(adj, QStringLiteral("salaryAdjust"), QStringLiteral("adjustId"), QStringLiteral("TZ5")), 1);
    EXPECT_EQ(salaryOf("S2"), QStringLiteral("2500"));
    // saved without the salary it replaces (an import), the adjustment records the staff's one
    ASSERT_EQ(adjust("TZ6", "S2", "2024-06-01", "", "2900"), 1);
    // The later deletion depends on this recorded 2500; an empty value would leave nothing to
    // restore.
    EXPECT_EQ(one("select basicSalary from salaryAdjust where adjustId='TZ6'"), QStringLiteral("2500"));
    EXPECT_EQ(removeRecord(adj, QStringLiteral("salaryAdjust"), QStringLiteral("adjustId"), QStringLiteral("TZ6")), 1);
    EXPECT_EQ(salaryOf("S2"), QStringLiteral("2500"));
    // the failed delete's database error
    EXPECT_EQ(box.count(), 3);
}

// A reward is frozen by a bill of its own kind: those of project 00 by head-office bills, those of
// a project by that project's bills, both matched by month and not by day.
TEST_P(SalaryTest, RewardsFreezeWithTheirMonthsSalary)
{
    MessageBoxScript box;
    box.answerRest(IDOK);
    CDHStaffSalary head;
    CDHProjStaffSlry proj;
    ASSERT_EQ(reward("JF1", "S1", "00", "2024-05-10", "200"), 1);
    ASSERT_EQ(reward("JF2", "S3", "P1", "2024-05-10", "100"), 1);
    EXPECT_EQ(readOnly(rp, QStringLiteral("JF1")), 0);
    EXPECT_EQ(readOnly(rp, QStringLiteral("JF2")), 0);

    // the head-office bill of May freezes the head-office reward only
    ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ1"), QStringLiteral("2024-05"), QStringLiteral("3200"), L("否"), L("现金"), {}, {}, {}, {L("S1|张三|3200")}, {}}, false), 1)
        << qPrintable(msg);
    // The reward is dated the 10th and the bill is paid on the 28th; sharing May is enough to
    // close it.
    EXPECT_EQ(readOnly(rp, QStringLiteral("JF1")), 1);
    EXPECT_EQ(readOnly(rp, QStringLiteral("JF2")), 0);
    EXPECT_EQ(removeRecord(rp, QStringLiteral("rewarAndPunish"), QStringLiteral("rewarPunishId"), QStringLiteral("JF1")), 0);
    EXPECT_EQ(reward("JF3", "S1", "00", "2024-05-20", "50"), 0);
    // The whole list is compared, so an additional box would fail the test as well.
    EXPECT_EQ(box.texts(), (QStringList{L("该员工对应的本月工资已经发放，不能删除该单据！"), L("该员工对应的本月工资已经发放，不能再新增本月的奖罚单！")}));
    // JF1 survived its refused deletion and JF3 was rolled back after its insert, which leaves JF1
    // and JF2.
    EXPECT_EQ(one("select count(*) from rewarAndPunish"), QStringLiteral("2"));
    // another month is open
    EXPECT_EQ(reward("JF4", "S1", "00", "2024-06-02", "50"), 1);

    // the project bill of the project and month freezes the project person's
    ASSERT_EQ(saveBill(proj, {QStringLiteral("KPBGZ1"), QStringLiteral("2024-05"), QStringLiteral("2100"), L("否"), L("现金"), {}, QStringLiteral("P1"), {}, {L("S3|王五|2100")}, {}}, true), 1)
        << qPrintable(msg);
    EXPECT_EQ(readOnly(rp, QStringLiteral("JF2")), 1);
    // JF4 lies in June, which has no bill, so it can still be deleted after both May bills.
    EXPECT_EQ(removeRecord(rp, QStringLiteral("rewarAndPunish"), QStringLiteral("rewarPunishId"), QStringLiteral("JF4")), 1);
}

// What the allocation rows leave over stays with the head office: 1000 less 400 for P1 gives 600
// under 00, and a full allocation gives no 00 row.
TEST_P(SalaryTest, HeadOfficeBillSpreadsItsCostOverTheAllocationRows)
{
    MessageBoxScript box;
    CDHStaffSalary head;
    using Alloc = QList<QPair<QString, QString>>;
    // Each limit is broken alone. 60 and 50 percent make 110 while the amounts 600 and 400 just
    // fit; 800 and 400 make 1200 while the percentages reach only 90. In the case with a 0 amount,
    // counting its 90 percent would make 130 and refuse the bill.
    const struct
    {
        const char *name;
        Alloc alloc;
        QString costs;     // the bill's cost rows, empty when refused
        const char *text;  // the refusal
    } cases[] = {
        {"no rows: all to the head office", {}, L("00|1000|1000"), ""},
        {"rows of 0 ignored, also in the percentage", {{L("P1"), L("40|400")}, {L("P2"), L("90|0")}}, L("00|600|600,P1|400|400"), ""},
        {"exactly 100", {{L("P1"), L("33.33|333.3")}, {L("P2"), L("66.67|666.7")}}, L("P1|333.3|333.3,P2|666.7|666.7"), ""},
        {"above 100", {{L("P1"), L("60|600")}, {L("P2"), L("50|400")}}, QString(), "工资分摊比例大于100！"},
        {"amounts above the salary", {{L("P1"), L("50|800")}, {L("P2"), L("40|400")}}, QString(), "工资分摊金额大于工资总额！"},
    };
    // Accepted bills stay stored between cases, so each case needs its own id.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("ZBGZ%1").arg(++n);
        const int saved = saveBill(head, {id, QStringLiteral("2024-05"), QStringLiteral("1000"), L("否"), L("现金"), {}, {}, {}, {L("S1|张三|1000")}, c.alloc}, false);
        EXPECT_EQ(saved, c.costs.isEmpty() ? 0 : 1);
        // Amounts are compared as text, so the decimals of a whole amount are cut to make
        // 1000.0000 equal 1000.
        EXPECT_EQ(costs(id).replace(QStringLiteral(".0000"), QString()).replace(QStringLiteral("00|"), QStringLiteral("00|")), c.costs);
        // An accepted bill must leave the message empty, which is why those cases carry an empty
        // text.
        EXPECT_EQ(msg, L(c.text));
        if (!saved)
            EXPECT_EQ(one(QStringLiteral("select count(*) from staffSalary where staffSalaryId='%1'").arg(id)), QStringLiteral("0"));
    }
    // none of them paid: no day-book entry
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), QStringLiteral("0"));
    // The refusals arrive through msg without a box. Repeated head-office bills for S1 in the same
    // month raise no question either.
    EXPECT_EQ(box.count(), 0);
}

TEST_P(SalaryTest, PaidBillsGoThroughTheDayBookAndRepostOnAChange)
{
    MessageBoxScript box;
    CDHStaffSalary head;
    ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ1"), QStringLiteral("2024-05"), QStringLiteral("1000"), L("是"), L("现金"), {}, {}, {}, {L("S1|张三|1000")},
                              {{L("P1"), L("50|500")}}},
                       false),
              1)
        << qPrintable(msg);
    // Unlike the cost, the day-book entry is not split: the full 1000 stands under 00 although
    // half of it is allocated to P1. The empty part between the bars is the debit.
    EXPECT_EQ(rows("select dayBookDate,digest,debit,crebit,projectId from v_cashDayBook where billId='ZBGZ1'"),
              QStringList{L("2024-05-28|支付 员工工资（现金）||1000|00")});
    ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ2"), QStringLiteral("2024-06"), QStringLiteral("800"), L("是"), L("转账"), QStringLiteral("ICBC-01"), {}, {},
                              {L("S1|张三|800")}, {}},
                       false),
              1)
        << qPrintable(msg);
    // The pay type decides the book: 现金 goes to the cash book, 转账 to the deposit book with its
    // account.
    EXPECT_EQ(rows("select digest,crebit,accountId from v_depositDayBook where billId='ZBGZ2'"), QStringList{L("支付 员工工资（银行转账）|800|ICBC-01")});

    // a change takes the postings out and makes them again from the saved values
    ASSERT_EQ(changeAmount(head, QStringLiteral("ZBGZ1"), QStringLiteral("1200"), false), 1);
    // The allocated amount counts, not its percentage: P1 keeps 500 although 50 percent of 1200
    // would be 600, and the head office takes the remaining 700.
    EXPECT_EQ(costs(QStringLiteral("ZBGZ1")).remove(QStringLiteral(".0000")), L("00|700|700,P1|500|500"));
    EXPECT_EQ(one("select crebit from v_cashDayBook where billId='ZBGZ1'"), QStringLiteral("1200"));
    // the deletion leaves nothing behind
    ASSERT_EQ(removeBill(head, QStringLiteral("ZBGZ1"), false), 1);
    EXPECT_EQ(costs(QStringLiteral("ZBGZ1")), QString());
    // The whole cash book can be expected empty because ZBGZ2, still stored, was posted to the
    // deposit book.
    EXPECT_EQ(one("select count(*) from v_cashDayBook"), QStringLiteral("0"));
    EXPECT_EQ(box.count(), 0);
}

// The blocks build on one another: KPBGZ1 pays S3 in the project, which prompts the question on
// head-office bills, and ZBGZ3 then prompts the one on the second project bill. Each block has its
// own box script, so counts and indexes start afresh.
TEST_P(SalaryTest, ProjectBillsAndStaffPaidTwice)
{
    CDHStaffSalary head;
    CDHProjStaffSlry proj;
    {
        MessageBoxScript box;
        // no month: refused before anything is stored
        EXPECT_EQ(saveBill(proj, {QStringLiteral("KPBGZ0"), {}, QStringLiteral("100"), L("否"), L("现金"), {}, QStringLiteral("P1"), {}, {L("S3|王五|100")}, {}}, true), 0);
        EXPECT_EQ(msg, L("请填写工资月份！"));
        // a project bill with a site: the project's cost, the site's, the day book with the project
        ASSERT_EQ(saveBill(proj, {QStringLiteral("KPBGZ1"), QStringLiteral("2024-05"), QStringLiteral("2000"), L("是"), L("现金"), {}, QStringLiteral("P1"),
                                  QStringLiteral("11"), {L("S3|王五|2000")}, {}},
                           true),
                  1)
            << qPrintable(msg);
        // A project bill puts its whole cost on its project and nothing under 00.
        EXPECT_EQ(costs(QStringLiteral("KPBGZ1")).remove(QStringLiteral(".0000")), L("P1|2000|2000"));
        EXPECT_EQ(rows("select projectId,projDetId,actCost from v_consSiteCost where billId='KPBGZ1'").join(u',').remove(QStringLiteral(".0000")), L("P1|11|2000"));
        // The bill was given only site id 11; the text is made from the PP1 and PP2 of that row,
        // joined by a slash.
        EXPECT_EQ(one("select consSite from projStaffSalary where staffSalaryId='KPBGZ1'"), L("一层/客厅"));
        EXPECT_EQ(rows("select digest,crebit,projectId,projectName from v_cashDayBook where billId='KPBGZ1'"), QStringList{L("支付 员工工资（现金）|2000|P1|蓝湾花园")});
        EXPECT_EQ(box.count(), 0);
    }
    {
        // S3 on a head-office bill of the same month: asked; No leaves its text and stores nothing
        MessageBoxScript box;
        box.answer(IDNO);
        EXPECT_EQ(saveBill(head, {QStringLiteral("ZBGZ1"), QStringLiteral("2024-05"), QStringLiteral("2000"), L("否"), L("现金"), {}, {}, {}, {L("S3|王五|2000")}, {}}, false), 0);
        EXPECT_EQ(box.texts(), QStringList{L("员工：王五（S3）的 2024-05 月份的工资已在项目部发放！\n\n是否继续保存？")});
        EXPECT_EQ(msg, L("员工：王五（S3）的 2024-05 月份的工资已在项目部发放，用户选择不保存。"));
        // No bill was stored in staffSalary before this point, so the count covers the whole
        // table.
        EXPECT_EQ(one("select count(*) from staffSalary"), QStringLiteral("0"));
    }
    {
        // a head-office bill of other staff is not asked about S3; a second project bill with S3 is
        MessageBoxScript box;
        ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ2"), QStringLiteral("2024-05"), QStringLiteral("3000"), L("否"), L("现金"), {}, {}, {}, {L("S1|张三|3000")}, {}}, false), 1);
        EXPECT_EQ(box.count(), 0);
        // Yes lets ZBGZ3 be stored, and the next question, naming the head office, needs that
        // bill.
        box.answer(IDYES);
        ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ3"), QStringLiteral("2024-05"), QStringLiteral("100"), L("否"), L("现金"), {}, {}, {}, {L("S3|王五|100")}, {}}, false), 1);
        box.answer(IDNO);
        EXPECT_EQ(saveBill(proj, {QStringLiteral("KPBGZ2"), QStringLiteral("2024-05"), QStringLiteral("100"), L("否"), L("现金"), {}, QStringLiteral("P1"), {}, {L("S3|王五|100")}, {}}, true), 0);
        // Index 1, because the question about ZBGZ3 was the first box of this script.
        EXPECT_EQ(box.texts().value(1), L("员工：王五（S3）的 2024-05 月份的工资已在总部发放！\n\n是否继续保存？"));
        EXPECT_EQ(msg, L("员工：王五（S3）的 2024-05 月份的工资已在总部发放，用户选择不保存。"));
    }
    // the project bill's deletion takes both cost rows and the day-book entry
    MessageBoxScript box;
    ASSERT_EQ(removeBill(proj, QStringLiteral("KPBGZ1"), true), 1);
    EXPECT_EQ(one("select count(*) from v_consSiteCost where billId='KPBGZ1'"), QStringLiteral("0"));
    EXPECT_EQ(costs(QStringLiteral("KPBGZ1")), QString());
    EXPECT_EQ(one("select count(*) from v_cashDayBook where billId='KPBGZ1'"), QStringLiteral("0"));
}

// The rows the month loads: in-use staff of the bill's kind with the month's attendance days and
// the month's rewards and punishments that count (head-office rewards under "00"), nothing
// without a month or a project.
TEST_P(SalaryTest, AutoLoadGivesTheMonthsAttendanceAndRewards)
{
    {
        MessageBoxScript box;
        box.answerRest(IDOK);
        CKpRs att;
        if (!att.GetRs(QStringLiteral("select count(*) from staffAtt")))
            GTEST_SKIP() << "no attendance table staffAtt yet";
    }
    // The rows sit on the edges of the filters. For S1 the 1 day and the half day of 31 May make
    // 1.5, and 1 June falls outside. J2 is waived and J3 is from June. S3 has attendance in P2 and
    // a reward under 00, neither of which belongs on a P1 bill, and S5 belongs to another project.
    run(L("delete from staffAtt;"
          "insert into staff (staffId,staffName,projectId,isIncumbency,isInUse,basicSalary) values ('S4','赵六','00','是','否',9000);"
          "insert into staff (staffId,staffName,projectId,projectName,isIncumbency,isInUse,basicSalary) values ('S5','钱七','P2','金沙小区','是','是',1800);"
          "insert into staffAtt (staffId,staffName,attDateTime,attDays,projectId) values ('S1','张三',#2024-05-02 08:00:00#,1,'00');"
          "insert into staffAtt (staffId,staffName,attDateTime,attDays,projectId) values ('S1','张三',#2024-05-31 08:00:00#,0.5,'00');"
          "insert into staffAtt (staffId,staffName,attDateTime,attDays,projectId) values ('S1','张三',#2024-06-01 08:00:00#,1,'00');"
          "insert into staffAtt (staffId,staffName,attDateTime,attDays,projectId) values ('S3','王五',#2024-05-03 08:00:00#,1,'P1');"
          "insert into staffAtt (staffId,staffName,attDateTime,attDays,projectId) values ('S3','王五',#2024-05-04 08:00:00#,1,'P2');"
          "insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,rewarAmount,punishAmount,waivCondition) values ('J1',#2024-05-10#,'00','S1',200,50,'否');"
          "insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,rewarAmount,waivCondition) values ('J2',#2024-05-11#,'00','S1',1000,'是');"
          "insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,rewarAmount,waivCondition) values ('J3',#2024-06-11#,'00','S1',70,'否');"
          "insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,punishAmount,waivCondition) values ('J4',#2024-05-12#,'P1','S3',30,'否');"
          "insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,rewarAmount,waivCondition) values ('J5',#2024-05-12#,'00','S3',500,'否')"));
    CDHStaffSalaryDet headRows;
    CDHProjStaffSlryDet projRows;
    // Pay due is basic salary plus rewards less punishments: 3000 + 200 - 50 = 3150 for S1 in May,
    // 2000 - 30 = 1970 for S3. Attendance days are listed but do not change the sum. The quoted
    // month matches no attendance or reward, so the staff come with their basic salary alone.
    const struct
    {
        const char *name;
        // The project hooker is reached through the head-office class too, so the choice of query
        // rests on virtual dispatch.
        CDHStaffSalaryDet *h;
        Values page;
        QStringList want;  // staffId|bsSalary|attDays|rewarAmount|punishAmount|shouldPaySlry|paySlry
    } cases[] = {
        // S2 has no project: head office, no attendance or reward; S4 is not in use
        {"head office of May", &headRows, {{"salaryMonth", QStringLiteral("2024-05")}},
         {L("S1|3000|1.5|200|50|3150|3150"), L("S2|2500||||2500|2500")}},
        {"head office of June", &headRows, {{"salaryMonth", QStringLiteral("2024-06")}}, {L("S1|3000|1|70||3070|3070"), L("S2|2500||||2500|2500")}},
        {"head office without a month", &headRows, {{"salaryMonth", QString()}}, {}},
        // the project's attendance and rewards only
        {"project P1 of May", &projRows, {{"salaryMonth", QStringLiteral("2024-05")}, {"projectId", QStringLiteral("P1")}, {"projectName", L("蓝湾花园")}},
         {L("S3|2000|1||30|1970|1970")}},
        {"a project without its name", &projRows, {{"salaryMonth", QStringLiteral("2024-05")}, {"projectId", QStringLiteral("P1")}}, {}},
        {"a project without a month", &projRows, {{"projectId", QStringLiteral("P1")}, {"projectName", L("蓝湾花园")}}, {}},
        // a quote in the month is a value, not a statement
        {"a quoted month", &headRows, {{"salaryMonth", QStringLiteral("2024-05' or 'a'='a")}}, {L("S1|3000||||3000|3000"), L("S2|2500||||2500|2500")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and bind takes a pointer to changeable values, so each run works on
        // a copy.
        Values page = c.page;
        bind(*c.h, &page);
        QString sql;
        // Pages lacking a month or project also have to return 1 and give a query that runs; they
        // differ only in yielding no rows.
        ASSERT_EQ(c.h->SetAutoLoadSql(sql), 1);
        QStringList got;
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (const char *col : {"staffId", "bsSalary", "attDays", "rewarAmount", "punishAmount", "shouldPaySlry", "paySlry"}) {
                QString x;
                rs.GetFldVal(QString::fromLatin1(col), x);
                // Passing amounts through KpMoney evens out how the engines write decimals. Empty
                // cells stay empty, so no reward is distinct from a reward of 0, and the staff id
                // is left as text. The string_view makes this a comparison of characters, not of
                // pointers.
                cells << (x.isEmpty() || col == std::string_view("staffId") ? x : KpMoney::fromDb(x).toString());
            }
            got << cells.join(u'|');
        }
        EXPECT_EQ(got, c.want);
    }
}

// The statistics over both kinds of bill: per month, per month and person, per person beside the
// staff record, and each row.
TEST_P(SalaryTest, StatisticsSumBothKindsOfBill)
{
    MessageBoxScript box;
    box.answerRest(IDYES);
    CDHStaffSalary head;
    CDHProjStaffSlry proj;
    ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ1"), QStringLiteral("2024-05"), QStringLiteral("3000"), L("否"), L("现金"), {}, {}, {}, {L("S1|张三|3000")}, {}}, false), 1);
    ASSERT_EQ(saveBill(head, {QStringLiteral("ZBGZ2"), QStringLiteral("2024-06"), QStringLiteral("3100"), L("否"), L("现金"), {}, {}, {}, {L("S1|张三|3100")}, {}}, false), 1);
    // S2 has no project but is paid here by P1, so the statistics have to follow the bill rows and
    // not the staff record.
    ASSERT_EQ(saveBill(proj, {QStringLiteral("KPBGZ1"), QStringLiteral("2024-05"), QStringLiteral("2500"), L("否"), L("现金"), {}, QStringLiteral("P1"), {},
                              {L("S3|王五|2000"), L("S2|李四|500")}, {}}, true), 1);
    auto sums = [&](const char *sql) { return rows(QString::fromUtf8(sql)).join(u',').remove(QStringLiteral(".0000")); };
    // May has 3 people and 3000 + 2500 = 5500 over both kinds. June has no project bill, and its
    // project sum must read 0, not empty.
    EXPECT_EQ(sums("select salaryMonth,staffCount,hoPaySlry,projPaySlry,paySlry from v_slryMonthStat order by salaryMonth"),
              L("2024-05|3|3000|2500|5500,2024-06|1|3100|0|3100"));
    EXPECT_EQ(sums("select salaryMonth,staffId,paySlry from v_staffSlryStat where salaryMonth='2024-05' order by staffId"),
              L("2024-05|S1|3000,2024-05|S2|500,2024-05|S3|2000"));
    // S1 is paid in two months, 3000 + 3100 = 6100; S2 and S3 have one month each.
    EXPECT_EQ(sums("select staffId,staffName,slryMonths,paySlry from v_staffTotalStat order by staffId"), L("S1|张三|2|6100,S2|李四|1|500,S3|王五|1|2000"));
    EXPECT_EQ(sums("select staffSalaryId,billType,salaryMonth,paySlry from v_staffTotalStat_dq where staffId='S1' order by salaryMonth"),
              L("ZBGZ1|总部员工工资|2024-05|3000,ZBGZ2|总部员工工资|2024-06|3100"));
}

// TEST_P bodies run only once their suite is instantiated with parameters, which is left to this
// macro.
KP_POST_ENGINES(SalaryTest);

}  // namespace salary_test
