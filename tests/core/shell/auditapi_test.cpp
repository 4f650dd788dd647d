// The approval service on a copy of the template database.
#include "hooker_fixture.h"

#include "core/base/KpCoreAuditApi.h"
#include "core/devices/SmsSender.h"
#include "core/base/KpDOHooker.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"

using namespace Qt::StringLiterals;
// Own namespace: the fixture's names stay out of the other files of this program.
namespace auditapi_test {
using namespace kphk;

namespace {

// Answers the two questions the approval service asks of the system-information object, the next
// approver and a user's mobile number, and returns 0 to other commands.
class SysInfo : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        // A call is logged as the command, a colon and the inputs joined by bars. An empty last
        // input therefore shows as a trailing bar, which the expectation in NextApproverByType
        // relies on.
        calls << cmd + u':' + in.join(u'|');
        if (cmd == u"getNextAuditor") {
            out << u"王五"_s;
            return 1;
        }
        if (cmd == u"getMobileOfUser") {
            // This name stands for a user without a number: 0 is returned and no output is added.
            if (in.value(0) == u"无手机")
                return 0;
            // The number is built from the name, 甲 giving 1390000甲, so a test can tell whose
            // number was used.
            out << u"1390000"_s + in.value(0);
            return 1;
        }
        return 0;
    }
    QStringList calls;
};

// Sets up a workflow of two steps for testBill: first one of 甲 and 乙, then the manager of 工程部, who
// is 张经理. One unapproved bill, B1, is there to run through it. The department has no vice manager,
// which a test uses as a failing case.
class Audit : public HookerDb
{
protected:
    void SetUp() override
    {
        HookerDb::SetUp();
        KP_InstallSmsServices(); // the approval notices go to the short-message queue
        g_va[DO_SYSINFO].hooker = &sys;
        g_nSysInfoDOID = DO_SYSINFO;
        // Switched on anew for each test, since one of them turns it off.
        g_bAuditFunc = 1;
        exec(u"insert into biDept (deptName,manager,viceManager) values ('工程部','张经理','')"_s);
        exec(u"insert into _tq_auditCfg (doName,auditStep,auditorType,dept,auditor) values ('testBill',1,'指定人员之一','','甲,乙')"_s);
        exec(u"insert into _tq_auditCfg (doName,auditStep,auditorType,dept,auditor) values ('testBill',2,'指定部门的经理','工程部','')"_s);
        exec(u"insert into testBill (billId,billDate,amount,isAudited) values ('B1','2008-05-06',10,0)"_s);
    }
    void TearDown() override
    {
        // The catalogue entry is global while sys belongs to the fixture, so the pointer is
        // cleared before sys is destroyed.
        g_va[DO_SYSINFO].hooker = nullptr;
        HookerDb::TearDown();
    }
    SysInfo sys;
    CKpCoreAuditApi api;
};

} // namespace

TEST_F(Audit, FeatureOffMeansNothingIsApproved)
{
    g_bAuditFunc = 0;
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 0);
    QString sql;
    // A start value other than 0 or 1 shows that the call itself writes the 0 expected below.
    int audited = 7;
    EXPECT_EQ(api.CombinSqlWithAudit(DO_BILL, u"*"_s, u"testBill"_s, u"where amount>1"_s, sql, audited), 1);
    EXPECT_EQ(sql, u"select * from [testBill] where amount>1");
    EXPECT_EQ(audited, 0);
}

TEST_F(Audit, ApprovedOnlyQueriesAndTheAssociatedObject)
{
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 1);
    EXPECT_EQ(api.IsDOSupportAudit(DO_CUSTOMER), 0);
    quint32 ass = 0;
    // The view DO_VBILL leads to the bill it shows, while an object without an association is
    // returned as its own.
    EXPECT_EQ(api.GetAssAuditDO(DO_VBILL, ass), 1);
    EXPECT_EQ(ass, DO_BILL);
    EXPECT_EQ(api.GetAssAuditDO(DO_CUSTOMER, ass), 1);
    EXPECT_EQ(ass, DO_CUSTOMER);
    QString sql;
    int audited = 0;
    ASSERT_EQ(api.CombinSqlWithAudit(DO_VBILL, u"billId"_s, u"v_testBill"_s, u"where amount>1"_s, sql, audited), 1);
    EXPECT_EQ(audited, 1);
    // The query asked for v_testBill but reads testBill, the table of the associated object. The
    // approval condition is joined to the caller's where clause with "and"; the next case, which
    // has no clause, gets a where clause of its own.
    EXPECT_EQ(sql, u"select billId from [testBill]  where amount>1 and [isAudited]=1 ");
    ASSERT_EQ(api.CombinSqlWithAudit(DO_BILL, u"*"_s, u"testBill"_s, QString(), sql, audited), 1);
    EXPECT_EQ(sql, u"select * from [testBill]  where [isAudited]=1 ");
    // With the feature on, an id that gets no approval condition still has its query built, here
    // with the trailing space and nothing after it.
    ASSERT_EQ(api.CombinSqlWithAudit(99, u"*"_s, u"t"_s, QString(), sql, audited), 1);
    EXPECT_EQ(sql, u"select * from [t] ");
    // When the association names an object that cannot be found, the call fails instead of
    // returning a query without the approval condition.
    GetDOBlock(DO_VBILL)->doAttrs = u"|assAuditDO=nothing;|"_s;
    EXPECT_EQ(api.CombinSqlWithAudit(DO_VBILL, u"*"_s, u"v_testBill"_s, QString(), sql, audited), 0);
}

// The approval records' data object is looked up again when the catalogue no longer names it where it
// was found: renamed in place, or another catalogue handed over with it elsewhere.
TEST_F(Audit, TheApprovalRecordsFollowTheCatalogue)
{
    kp::test::MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 1);
    g_va[DO_BILLAUDIT].doName = u"renamed"_s;
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 0);
    g_va[DO_BILLAUDIT].doName = u"billAudit"_s;
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 1);
    static _VIEW_ATTR_ other[DO_COUNT];
    for (quint32 i = 0; i < DO_COUNT; ++i)
        other[i] = g_va[i];
    // The copy has the same entries, but the swap moves billAudit from its usual index to the last
    // one. An index remembered from g_va would now point at a different object, so support is
    // found only if the name is looked up again.
    std::swap(other[DO_BILLAUDIT], other[DO_COUNT - 1]);
    KP_SetCatalog(DO_COUNT, 2, other, g_spec, g_mods);
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 1);
    // Renaming the entry at its new place proves that the answer comes from the copy, as g_va
    // still holds the old name.
    other[DO_COUNT - 1].doName = u"renamed"_s;
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 0);
    // The fixture's own catalogue goes back in before the test ends, and the lookup has to follow
    // it once more.
    KP_SetCatalog(DO_COUNT, 2, g_va, g_spec, g_mods);
    EXPECT_EQ(api.IsDOSupportAudit(DO_BILL), 1);
}

TEST_F(Audit, NextApproverByType)
{
    // The last argument works both ways: the configured list "甲,乙" goes in and returns as ",甲,乙,".
    // With a comma on both sides of every name, a whole name can be searched for as ",甲,".
    QString type = u"指定人员之一"_s, dept, who = u"甲,乙"_s;
    EXPECT_EQ(api.GetNextAuditor(DO_BILL, u"B1"_s, type, dept, 1, who), 1);
    EXPECT_EQ(who, u",甲,乙,");
    type = u"指定部门的经理"_s;
    dept = u"工程部"_s;
    EXPECT_EQ(api.GetNextAuditor(DO_BILL, u"B1"_s, type, dept, 0, who), 1);
    EXPECT_EQ(who, u"张经理");
    // For the custom type the service leaves the choice to the hooker, whose answer is always 王五.
    // The log below shows what it is told: the key field, the bill id, a ready condition, the type
    // and the department.
    type = u"自定义"_s;
    EXPECT_EQ(api.GetNextAuditor(DO_BILL, u"B1"_s, type, dept, 0, who), 1);
    EXPECT_EQ(who, u"王五");
    EXPECT_EQ(sys.calls.last(), u"getNextAuditor:2|billId|B1|[billId]='B1'|自定义|工程部|");
    // Nobody to wait for: an unknown department, or one without a vice manager.
    kp::test::MessageBoxScript boxes;
    boxes.answerRest(1);
    type = u"指定部门的经理"_s;
    dept = u"不存在"_s;
    EXPECT_EQ(api.GetNextAuditor(DO_BILL, u"B1"_s, type, dept, 0, who), 0);
    type = u"指定部门的副经理"_s;
    dept = u"工程部"_s;
    EXPECT_EQ(api.GetNextAuditor(DO_BILL, u"B1"_s, type, dept, 0, who), 0);
    // Each of the two refusals tells the user once.
    EXPECT_EQ(boxes.count(), 2);
}

TEST_F(Audit, StateTransitions)
{
    // The value 5 is neither 0 nor 1, so the zeros below must have been written by the call.
    int step = 0, isAudited = 5, begun = 5;
    QString type, dept, who;
    // No state row: the first step of the workflow.
    ASSERT_EQ(api.GetBillCurrAuditState(DO_BILL, u"B1"_s, step, type, dept, who, &isAudited, &begun), 1);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(type, u"指定人员之一");
    EXPECT_EQ(who, u"甲,乙");
    EXPECT_EQ(isAudited, 0);
    EXPECT_EQ(begun, 0);

    agent->SetSynData(1);
    // The bill is marked as approved beforehand, so the 0 read back after the call shows that
    // creating the approval record clears the mark.
    exec(u"update testBill set isAudited=1 where billId='B1'"_s);
    QHash<QString, QString> values{{u"billDate"_s, u"2008-05"_s}};
    ASSERT_EQ(agent->BeginTrans(), 1);
    ASSERT_EQ(api.CreateAuditInfoForNewRec(DO_BILL, u"B1"_s, &values, nullptr, QString(), 1), 1);
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_EQ(one(u"select isAudited from testBill where billId='B1'"_s), u"0");
    // The date was given as "2008-05" and is completed to the first day of the month.
    EXPECT_EQ(one(u"select billDate from billAuditState where billId='B1'"_s), u"2008-05-01");
    // This is the number of steps configured for testBill, the two rows inserted in SetUp.
    EXPECT_EQ(one(u"select auditStepCfged from billAuditState where billId='B1'"_s), u"2");
    EXPECT_EQ(one(u"select currAuditor from billAuditState where billId='B1'"_s), u"甲,乙");
    EXPECT_EQ(api.IsBillBeginAudit(DO_BILL, u"B1"_s), 0);
    EXPECT_EQ(api.IsBillAudited(DO_BILL, u"B1"_s), 0);

    // The state row is moved on by hand, as if step 1 had been approved. Being past the first step
    // is what makes the approval count as begun.
    exec(u"update billAuditState set currAuditStep=2,currAuditorType='指定部门的经理',currDept='工程部',currAuditor='张经理'"_s);
    ASSERT_EQ(api.GetBillCurrAuditState(DO_BILL, u"B1"_s, step, type, dept, who, nullptr, &begun), 1);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(who, u"张经理");
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(api.IsBillBeginAudit(DO_BILL, u"B1"_s), 1);
    // Step 3 lies beyond the two configured steps, and that is what makes a bill approved.
    exec(u"update billAuditState set currAuditStep=3"_s);
    EXPECT_EQ(api.IsBillAudited(DO_BILL, u"B1"_s), 1);

    // Saving again with reset returns the bill to its first step; the date comes from the page row.
    kp::html::DomDocument page;
    // The suffix "_2" passed below selects the page row, so the date is read from the field
    // billDate_2.
    page.writePage(u"<input name=billDate_2 value='2009'>"_s);
    ASSERT_EQ(api.CreateAuditInfoForNewRec(DO_BILL, u"B1"_s, nullptr, &page, u"_2"_s, 1), 1);
    // The bill keeps a single state row; saving again does not add a second one.
    EXPECT_EQ(one(u"select count(*) from billAuditState"_s), u"1");
    EXPECT_EQ(one(u"select currAuditStep from billAuditState"_s), u"1");
    EXPECT_EQ(one(u"select billDate from billAuditState"_s), u"2009-01-01");
}

TEST(AuditDates, BillDateForms)
{
    EXPECT_EQ(CKpCoreAuditApi::NormBillDate(u"2008"_s), u"2008-01-01");
    EXPECT_EQ(CKpCoreAuditApi::NormBillDate(u"2008-05"_s), u"2008-05-01");
    // The time is cut off and single digits are padded, so 2008-5-6 becomes 2008-05-06.
    EXPECT_EQ(CKpCoreAuditApi::NormBillDate(u"2008-5-6 10:00:00"_s), u"2008-05-06");
    // Text that is no date and a month of 13 both give an empty string, not a guessed date.
    EXPECT_EQ(CKpCoreAuditApi::NormBillDate(u"明天"_s), QString());
    EXPECT_EQ(CKpCoreAuditApi::NormBillDate(u"2008-13-01"_s), QString());
}

TEST_F(Audit, ShortMessageNotice)
{
    // Only the first of these two approvers has a mobile number. The notice is queued for 甲 alone,
    // and the call still reports success.
    QString who = u"甲,无手机"_s;
    EXPECT_EQ(api.SendAuditNoticeSM(DO_BILL, u"B1"_s, who), 1);
    EXPECT_TRUE(g_smsQueue.items.isEmpty());   // not switched on
    exec(u"insert into _tq_sysModCfg (doName,autoSMSToNextAuditor) values ('testBill',1)"_s);
    EXPECT_EQ(api.SendAuditNoticeSM(DO_BILL, u"B1"_s, who), 1);
    ASSERT_EQ(g_smsQueue.items.size(), 1);
    EXPECT_EQ(g_smsQueue.items[0].text, u"编号为“B1”的【测试单据】已提交到您这里，请审批");
    EXPECT_EQ(g_smsQueue.items[0].name, u"甲");
    EXPECT_EQ(g_smsQueue.items[0].mobile, u"1390000甲");
    // Approvers found from the bill's state when none are given.
    QString none;
    EXPECT_EQ(api.SendAuditNoticeSM(DO_BILL, u"B1"_s, none), 1);
    EXPECT_EQ(none, u"甲,乙");
    // One message was queued before, and 甲 and 乙 of step 1 both have numbers, which makes three.
    EXPECT_EQ(g_smsQueue.items.size(), 3);
}

}  // namespace auditapi_test
