// Deleting the ticked records of a list: order of the hooker calls, the reference check stopping the
// run, approval and other users' records refused, detail rows, attachments and approval rows going
// with the bill, and the detail-query list deleting a detail row after checking its bill.
#include "tests/common/MessageBoxScript.h"
#include "tests/core/data/AgentFixture.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/base/KpDOHooker.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/RecordDelete.h"

#include <memory>

namespace recorddelete_test {

using fhelp::F;

// Runs OnDelete on a list of ticked rows against a real database and checks what it removes,
// refuses and reports. The fixture builds a catalogue of linked objects, creates matching tables
// and attaches hookers that write to one shared log, so the order of calls across objects can be
// compared. A test fills the list, runs the delete with scripted message boxes, then reads the
// boxes, the list, the log and the tables. Catalogue, audit switch and site flag act as shared
// settings that steer OnDelete, so steps within a test depend on the ones before.
enum : quint32 { DO_BILL = 1, DO_DET = 2, DO_ATT = 3, DO_VISIT = 4, DO_AUDIT = 5, DO_DQ = 6, DO_SO = 7 };

// Writes each call into the shared log.
class LogHooker : public CKpDOHooker
{
public:
    // The log is held by reference, so hookers given the same list write into one sequence.
    LogHooker(const char *name, QStringList &log) : who(QString::fromUtf8(name)), calls(log) {}
    int VerifyDel() override { return note("VerifyDel"); }
    int OnMDDelBegin() override { return note("OnMDDelBegin"); }
    // Returns 0 with *ok set to 1, and the caller goes on to delete the rows itself: the tables do
    // lose them in the tests below.
    int TrgInsteadDel(int *ok) override
    {
        note("TrgInsteadDel");
        *ok = 1;
        return 0;
    }
    int TrgForDel() override { return note("TrgForDel"); }
    // Gives consent to one command only, and only while canDelDQ is set; other commands get 0. It
    // leaves no entry in the log.
    int CommonProc(const QString &cmd, QStringList &, QStringList &) override
    {
        return cmd == KpHookCmd::canDelDQRec && canDelDQ ? 1 : 0;
    }
    // An entry holds the row's own key before the bar and the main bill's key after it:
    // bill.VerifyDel(K3|) is about bill K3 itself, det.VerifyDel(|K3) about the details belonging
    // to K3.
    int note(const char *what)
    {
        calls << QStringLiteral("%1.%2(%3|%4)").arg(who, QString::fromUtf8(what), m_strRowID, m_strMainDORowID);
        return 1;
    }
    QString who;
    QStringList &calls;
    bool canDelDQ = false;
};

// Gives each test a fresh catalogue, fresh tables and an empty log, once per database engine.
class RecordDelete : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested here before the agent is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        cat = std::make_unique<fhelp::Catalog>();
        // The captions matter as well as the names, because the expected message boxes contain
        // them word for word.
        cat->add(DO_BILL, "custConsul", {F("custConsulId", "varchar", "咨询编号"), F("custName", "varchar", "客户"),
                                         F("operator", "varchar", "录入人"), F("soID", "varchar", "分部")},
                 "客户咨询");
        cat->add(DO_SO, "so", {F("soID"), F("soName")}, "分部");
        cat->add(DO_DET, "custConsulDet", {F("custConsulDetId", "varchar", "明细编号"), F("custConsulId"), F("note")},
                 "咨询明细");
        cat->add(DO_ATT, "billAttach", {F("billAttachId"), F("doName"), F("billId")}, "附件");
        cat->add(DO_VISIT, "visit", {F("visitId", "varchar", "回访编号"), F("custConsulId")}, "回访");
        cat->add(DO_AUDIT, "billAudit", {F("billAuditId", "int")}, "审批");
        cat->add(DO_DQ, "v_custConsulDet_dq", {F("custConsulDetId", "varchar", "明细编号"), F("custConsulId"), F("note")},
                 "咨询明细查询");
        // These two entries make the detail rows and the attachments go together with the bill.
        cat->va[DO_BILL].detailDO[0] = DO_DET;
        cat->va[DO_BILL].detailDO[1] = DO_ATT;
        cat->va[DO_DET].viewKind = KP_VK_NONE;
        cat->blk(DO_DET)->dataSource = QStringLiteral("custConsul");
        // Names visit as a user of the bill; this is what makes the V1 row block the deletion of
        // K2.
        cat->blk(DO_BILL)->doAttrs = QStringLiteral("usedBy=|visit|");
        cat->va[DO_BILL].hooker = &billHooker;
        cat->va[DO_DET].hooker = &detHooker;
        cat->va[DO_DQ].hooker = &dqHooker;
        // K1 has no operator and one detail row. K2 has no details but is referenced by visit V1.
        // K3 has two detail rows and attachment A3, while A9 carries the same bill key under
        // another object name and must survive.
        for (const char *sql : {
                 "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))",
                 "create table _tq_auditCfg (doName text(50), auditStep long)",
                 "create table billAuditState (doName text(50), billId text(50), currAuditStep long, currAuditorType text(20), "
                 "currDept text(20), currAuditor text(20))",
                 "create table custConsul_auditRec (billId text(50), auditor text(20))",
                 "create table custConsul (custConsulId text(20), custName text(20), operator text(20), isAudited long, soID text(20))",
                 "create table custConsulDet (custConsulDetId text(20), custConsulId text(20), note text(20))",
                 "create table billAttach (billAttachId text(20), doName text(50), billId text(50))",
                 "create table visit (visitId text(20), custConsulId text(20))",
                 "create view v_custConsulDet_dq as select custConsulDetId, custConsulId, note from custConsulDet",
                 "insert into custConsul values ('K1', 'a', '', 0, 'B1')",
                 "insert into custConsul values ('K2', 'b', '张三', 0, 'B2')",
                 "insert into custConsul values ('K3', 'c', '张三', 0, 'B2')",
                 "insert into custConsulDet values ('D1', 'K1', 'x')",
                 "insert into custConsulDet values ('D3', 'K3', 'y')",
                 "insert into custConsulDet values ('D4', 'K3', 'z')",
                 "insert into billAttach values ('A3', 'custConsul', 'K3')",
                 "insert into billAttach values ('A9', 'other', 'K3')",
                 "insert into visit values ('V1', 'K2')",
             })
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql))) << sql;
        _st_AdvLCColsInfo cols[1];
        cols[0].title = cols[0].name = QStringLiteral("key");
        cols[0].width = 80;
        list.Init(cols, 1, 1);
    }
    void TearDown() override
    {
        // The approval switch is global and one test turns it on, so it is cleared for the tests
        // that follow.
        g_bAuditFunc = 0;
        // The catalogue points to the hookers but is declared before them, so it would be
        // destroyed after them; dropping it here keeps its pointers valid for its whole life.
        cat.reset();
        AgentTest::TearDown();
    }
    // Replaces the list's contents, using each key as both a visible cell and the row ID. The tick
    // positions count from 0, whereas the messages count rows from 1.
    void fill(const QStringList &keys, const QList<int> &tick)
    {
        list.DeleteAllRows();
        for (const QString &k : keys)
            list.AddRow({QString::number(list.GetItemCount() + 1), k}, k);
        for (int r : tick)
            list.CheckItem(quint32(r), 1);
    }
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < list.GetItemCount(); ++r)
            out << list.GetRowID(r);
        return out;
    }
    // Returns the first column of the first record as text, or an empty string when there is none;
    // this is why counts are compared with strings such as "2".
    QString one(const QString &sql)
    {
        CKpRs rs;
        QString v;
        EXPECT_TRUE(rs.GetRs(sql)) << sql.toStdString();
        if (!rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    }
    // Runs the command with the confirmation answered; the boxes shown after it.
    int del(KpListDeleteTarget t, QStringList &boxes, int confirm = IDOK)
    {
        kp::test::MessageBoxScript box;
        // Passing 0 for confirm scripts no separate answer for the question; boxes that do appear
        // are then answered with OK.
        if (confirm)
            box.answer(confirm);
        box.answerRest(IDOK);
        const int n = OnDelete(t);
        boxes = box.texts();
        // The question itself is taken out, so callers compare only the messages that come besides
        // it.
        boxes.removeAll(QStringLiteral("记录被删除后无法恢复，确定要删除选中的记录吗？"));
        return n;
    }
    std::unique_ptr<fhelp::Catalog> cat;
    QStringList calls;
    // Declared after calls, because each hooker binds to that list when it is constructed.
    LogHooker billHooker{"bill", calls}, detHooker{"det", calls}, dqHooker{"dq", calls};
    CAdvListCtrl list;
};

TEST_P(RecordDelete, TickedRowsLastFirstUntilOneIsReferenced)
{
    fill({"K1", "K2", "K3"}, {0, 1, 2});
    QStringList boxes;
    // Rows are handled from the bottom up: K3 is deleted, K2 is refused because of its visit, and
    // K1 is never reached. The result is still 1 since one record went.
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 1);
    EXPECT_EQ(boxes, QStringList({"【回访】已使用 咨询编号=“K2” 的【客户咨询】记录，不能删除该记录！", "删除失败！"}));
    EXPECT_EQ(rows(), QStringList({"K1", "K2"}));
    EXPECT_EQ(one("select count(*) from custConsul"), "2");
    EXPECT_EQ(one("select count(*) from custConsul where custConsulId='K3'"), "0");
    // its detail rows and its own attachments went with it
    EXPECT_EQ(one("select count(*) from custConsulDet"), "1");
    // Attachments are matched by object name as well as bill key, so A9 of the object "other"
    // stays although its key is K3.
    EXPECT_EQ(one("select billAttachId from billAttach"), "A9");
    EXPECT_EQ(one("select billID from _tq_opLog where operation='删除'"), "K3");
    // For each bill the details are dealt with between the bill's OnMDDelBegin and its
    // TrgInsteadDel. They get one set of calls per bill, not per row: K3 has two detail rows but
    // one set. K2 ends at TrgInsteadDel without TrgForDel, so the refusal comes after its details
    // were processed and those have to be rolled back.
    EXPECT_EQ(calls, QStringList({"bill.VerifyDel(K3|)", "bill.OnMDDelBegin(K3|)", "det.VerifyDel(|K3)",
                                  "det.TrgInsteadDel(|K3)", "det.TrgForDel(|K3)", "bill.TrgInsteadDel(K3|)",
                                  "bill.TrgForDel(K3|)", "bill.VerifyDel(K2|)", "bill.OnMDDelBegin(K2|)",
                                  "det.VerifyDel(|K2)", "det.TrgInsteadDel(|K2)", "det.TrgForDel(|K2)",
                                  "bill.TrgInsteadDel(K2|)"}));
    // K2's rolled-back row left nothing behind
    EXPECT_EQ(one("select count(*) from _tq_opLog"), "1");
}

TEST_P(RecordDelete, GatesAndRefusals)
{
    QStringList boxes;
    fill({"K1"}, {});
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes, 0), 0);   // nothing ticked: no confirmation asked
    EXPECT_EQ(boxes, QStringList({"请选择要删除的记录\n\n提示：要删除一条记录，需选中该记录前面的复选框"}));
    fill({"K1"}, {0});
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes, IDCANCEL), 0);
    // Empty because the confirmation is filtered out and cancelling shows nothing more.
    EXPECT_TRUE(boxes.isEmpty());
    list.SetLoadState(0);
    {
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        EXPECT_EQ(OnDelete({&list, DO_BILL, 0, nullptr}), 0);
        EXPECT_EQ(box.last().text, "正在加载数据，请稍候");
    }
    // Put back to loaded, otherwise the remaining deletes would be refused as well.
    list.SetLoadState(1);
    // another user's record without the right to delete others' (an empty operator does not count)
    cat->va[DO_BILL].controlled = KP_RIGHT_DEL_OTHER;
    ASSERT_TRUE(agent->Execute(QStringLiteral("update custConsul set operator='李四' where custConsulId='K3'")));
    fill({"K1", "K3"}, {0, 1});
    // Only K3, in row 2, belongs to someone else, yet K1 is not deleted either; the next step
    // still finds it and removes it.
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 0);
    EXPECT_EQ(boxes, QStringList({"第 2 行是其他用户录入的数据\n\n您没有删除他人【客户咨询】的权限，因此不能删除该条数据！"}));
    fill({"K1"}, {0});
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 1);
    EXPECT_EQ(boxes, QStringList({"删除成功！"}));
    cat->va[DO_BILL].controlled = 0;
    // a bill whose approval has begun stays; one not begun goes with its approval rows
    g_bAuditFunc = 1;
    // With the configured step at 1, K2 at step 2 counts as begun and K3 at step 1 does not. The
    // visit rows are removed so that approval is the only thing that can hold K2 back.
    for (const char *sql : {"insert into _tq_auditCfg values ('custConsul', 1)",
                            "insert into billAuditState values ('custConsul', 'K2', 2, '', '', '')",
                            "insert into billAuditState values ('custConsul', 'K3', 1, '', '', '')",
                            "insert into custConsul_auditRec values ('K3', '王')", "delete from visit"})
        ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql)));
    fill({"K2"}, {0});
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 0);
    EXPECT_EQ(boxes, QStringList({"第 1 行记录已经审批通过或者已经开始审批，不能删除！"}));
    fill({"K3"}, {0});
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 1);
    EXPECT_EQ(one("select count(*) from custConsul_auditRec"), "0");
    // K3's state row left with the bill, while the refused K2 keeps its own.
    EXPECT_EQ(one("select billId from billAuditState"), "K2");
}

TEST_P(RecordDelete, DetailQueryRowsAndSelectAll)
{
    QStringList boxes;
    fill({"D3", "D4"}, {0});
    // without the detail-query object's consent nothing happens
    EXPECT_EQ(OnDelete({&list, DO_BILL, DO_DQ, nullptr}), 0);
    dqHooker.canDelDQ = true;
    // The third member of the target names the detail-query object. The rows shown come from a
    // view, but the deletion reaches the table behind it, leaving one of K3's two detail rows.
    EXPECT_EQ(del({&list, DO_BILL, DO_DQ, nullptr}, boxes), 1);
    EXPECT_EQ(one("select count(*) from custConsulDet where custConsulId='K3'"), "1");
    EXPECT_EQ(one("select count(*) from custConsul where custConsulId='K3'"), "1");   // the bill stays
    // Only the detail-query object's hooker is called, with the detail key as its own row ID; the
    // hookers of the bill and the detail object stay silent.
    EXPECT_EQ(calls, QStringList({"dq.VerifyDel(D3|)", "dq.OnMDDelBegin(D3|)", "dq.TrgInsteadDel(D3|)",
                                  "dq.TrgForDel(D3|)"}));
    // the operator test runs on the row's bill
    cat->va[DO_BILL].controlled = KP_RIGHT_UPD_OTHER;
    // Removing a detail row counts as changing its bill, so the right to update others' records
    // applies and the message speaks of 修改. D4 has no operator of its own; the one tested is that
    // of K3.
    ASSERT_TRUE(agent->Execute(QStringLiteral("update custConsul set operator='李四' where custConsulId='K3'")));
    fill({"D4"}, {0});
    EXPECT_EQ(del({&list, DO_BILL, DO_DQ, nullptr}, boxes), 0);
    EXPECT_EQ(boxes, QStringList({"第 1 行是其他用户录入的数据\n\n您没有修改他人【客户咨询】的权限，因此不能删除该条数据！"}));
    // select-all leaves a total row alone
    fill({"K1", "K2", "K3"}, {});
    // This setting makes the last row count as a total, so K3 in the third row stays unticked
    // while the first two are ticked.
    cat->blk(DO_BILL)->hasSum = QStringLiteral("1");
    OnSelectAll({&list, DO_BILL, 0, nullptr});
    EXPECT_EQ(list.IsItemChecked(0) && list.IsItemChecked(1), true);
    EXPECT_FALSE(list.IsItemChecked(2));
}

TEST_P(RecordDelete, MainSiteJournalGoesToTheBillsBranch)
{
    // Turns on the journal of changes for other sites; together with the main-site flag and the
    // branch object set below, entries are addressed by the bill's soID.
    agent->SetSynData(1);
    g_bMainSite = 1;
    cat->env.soDOID = DO_SO;
    // Without this the visit that refers to K2 would stop the deletion.
    ASSERT_TRUE(agent->Execute(QStringLiteral("delete from visit")));
    fill({"K2"}, {0});
    QStringList boxes;
    EXPECT_EQ(del({&list, DO_BILL, 0, nullptr}, boxes), 1);
    EXPECT_EQ(boxes, QStringList({"删除成功！"}));
    // the deletes of the bill and its detail rows wait for branch B2, none for this site
    EXPECT_EQ(one("select count(*) from _tq_waitSyn where soID='B2'"), "3");
    EXPECT_EQ(one("select count(*) from _tq_waitSyn where soID<>'B2'"), "0");
    // Three entries are queued although K2 has no detail or attachment rows, so the journal holds
    // delete statements and not one entry per removed row. The pattern also matches custConsulDet,
    // whose name contains custConsul.
    EXPECT_EQ(one("select count(*) from _tq_waitSyn where opStmt like '%custConsul%K2%'"), "3");
    agent->SetSynData(0);
}

// Runs each test once per engine and takes the engine's name as the suffix, so a failure shows
// which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, RecordDelete, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return std::string(TestDb::engineName(i.param)); });

}  // namespace recorddelete_test
