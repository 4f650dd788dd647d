// The approval workflow page and the receipt print page of the module configuration, on SQLite and
// PostgreSQL, with a scripted message box, a scripted user picker and a system-information hooker of
// the test's own.
#include "core/base/FkInfoParam.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpProduct.h"
#include "core/forms/ModCfgReader.h"
#include "core/lists/AdvListBox.h"
#include "core/maint/PageAuditCfg.h"
#include "core/maint/PageSTPrint.h"
#include "tests/core/maint/ModCfgFixture.h"

#include <QAbstractButton>

using kp::test::MessageBoxScript;

namespace {

using A = CPageAuditCfg;

// The system-information hooker's answers to the approval page's questions.
class SysInfoAnswers : public CKpDOHooker
{
public:
    // Notes each question as "command:arguments" before answering, so a test can check what was
    // asked even when the answer is 0. The approver types are handed over with 1 only if a test
    // has set some; a row check returns refuseRows, where 1 stops the save.
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        asked << cmd + u':' + in.join(u',');
        if (cmd == KpHookCmd::addAuditorType && !types.isEmpty()) {
            out = types;
            return 1;
        }
        if (cmd == KpHookCmd::verifyAuditCfgRow)
            return refuseRows;
        return 0;
    }
    // Left empty, the page falls back on its own three approver types.
    QStringList types;
    int refuseRows = 0;
    QStringList asked;
};

QStringList listItems(const QListWidget *lb)
{
    QStringList out;
    for (int i = 0; i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

}  // namespace

// Tests of the two pages against a real database. SetUp empties their tables and puts sys in place
// of the sysInfo hooker; a test then loads a page, edits its controls, saves under a scripted
// message box and reads the tables back with SQL. The number 45 loads the custConsul settings and
// 46 those of its detail table custConsulDet.
class ModCfgAuditTest : public ModCfgTest
{
protected:
    void SetUp() override
    {
        ModCfgTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two departments are the ones the page later offers, in this order.
        run(QStringLiteral("delete from _tq_auditCfg;delete from billAuditState;delete from biDept;delete from _tq_stPrintCfg;"
                           "delete from _tq_stPrintFlds;insert into biDept (deptName) values ('工程部');"
                           "insert into biDept (deptName) values ('财务部')"));
        // The record table is made by saving the page, so one left by an earlier run would hide a
        // save that fails to make it.
        dropRecTable();
        sysDO = KP_FindDO(QStringLiteral("sysInfo"));
        // 0 means not found. The assertion leaves before the catalogue is touched, and TearDown
        // reads the same 0 as nothing to restore.
        ASSERT_NE(sysDO, 0u);
        // Must be read before the next line overwrites it, or TearDown could not put the original
        // back.
        savedHooker = g_arrViewAttr[sysDO].hooker;
        g_arrViewAttr[sysDO].hooker = &sys;
        g_bAuditFunc = 1;
    }
    void TearDown() override
    {
        // sys is a member of this fixture, so the global catalogue must stop pointing at it before
        // the fixture ends.
        if (sysDO)
            g_arrViewAttr[sysDO].hooker = savedHooker;
        // A test's picker may hold references to that test's local variables, which are gone by
        // now.
        KP_HookerServices().fkPicker = nullptr;
        dropRecTable();
        ModCfgTest::TearDown();
    }
    // Looks the table up first, because dropping one that does not exist is an error. It needs the
    // agent, so TearDown calls it before the base class's own.
    void dropRecTable()
    {
        DbRows r;
        if (agent->ExecuteQuery(QStringLiteral("select [name] from MsysObjects where type=1 and flags=0 and [name]='custConsul_auditRec'"), r)) {
            r.moveFirst();
            if (!r.isEOF())
                run(QStringLiteral("drop table custConsul_auditRec"));
        }
    }
    bool recTableExists()
    {
        DbRows r;
        EXPECT_TRUE(agent->ExecuteQuery(QStringLiteral("select [name] from MsysObjects where type=1 and flags=0 and [name]='custConsul_auditRec'"), r));
        r.moveFirst();
        return !r.isEOF();
    }
    // Gives one string per stored step, "step|type|department|approvers". Empty columns keep their
    // separators, so a step without a department reads "1|指定人员之一||张三,李四".
    QStringList steps()
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(QStringLiteral("select auditStep,auditorType,dept,auditor from _tq_auditCfg where doName='custConsul' order by auditStep")));
        // A failed query is recorded above but does not end the function, hence the check that the
        // set is open before it is walked.
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
            QStringList c;
            for (short i = 0; i < 4; ++i) {
                QString v;
                rs.GetFldVal(i, v);
                c << v;
            }
            out << c.join(u'|');
        }
        return out;
    }
    // The controls are created before the settings are loaded into them. Loading can bring up a
    // notice, so a test that expects one must set up its MessageBoxScript before calling this.
    std::unique_ptr<CPageAuditCfg> auditPage()
    {
        auto p = std::make_unique<CPageAuditCfg>(nullptr);
        p->EnsureCreated();
        p->LoadAuditCfg(45);
        return p;
    }
    // Writes all three cells, blanks included, so nothing from an earlier case stays in the row.
    void type(CAdvListCtrl *g, int row, const char16_t *t, const char16_t *dept, const char16_t *auditors)
    {
        g->SetItemText(row, A::COL_TYPE, QString::fromUtf16(t));
        g->SetItemText(row, A::COL_DEPT, QString::fromUtf16(dept));
        g->SetItemText(row, A::COL_AUDITOR, QString::fromUtf16(auditors));
    }
    // The given answers go to the first boxes in turn and OK to the rest. The texts come back in
    // the order shown; an empty list means the page neither reported success nor complained.
    QStringList saveAudit(CPageAuditCfg *p, std::initializer_list<int> answers = {})
    {
        MessageBoxScript boxes;
        for (int a : answers)
            boxes.answer(a);
        boxes.answerRest(IDOK);
        p->SaveAuditCfg();
        return boxes.texts();
    }

    SysInfoAnswers sys;
    CKpDOHooker *savedHooker = nullptr;
    quint32 sysDO = 0;
};
// The engine is the test parameter, so each test below runs on both databases.
INSTANTIATE_TEST_SUITE_P(Engines, ModCfgAuditTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(ModCfgAuditTest, StepsAreStoredWithoutGapsAndTheRecordTableIsMade)
{
    auto p = auditPage();
    CAdvListCtrl *g = p->Grid();
    ASSERT_EQ(g->GetItemCount(), 16);
    EXPECT_EQ(g->GetItemText(15, 0), QStringLiteral("16"));
    EXPECT_EQ(g->GetItemText(0, A::COL_TYPE), QString());
    EXPECT_EQ(p->TypeOptions(), QStringLiteral("指定人员之一|指定部门的副经理|指定部门的经理"));
    EXPECT_EQ(p->DeptOptions(), QStringLiteral("|工程部|财务部"));
    EXPECT_TRUE(p->Control(A::IDC_SAVE)->isEnabled());
    // Loading asks the hooker for approver types first. As sys has none it answers 0, which is why
    // the built-in types were listed above.
    EXPECT_EQ(sys.asked.value(0), QStringLiteral("addAuditorType:45"));
    // rows 1, 3 and 4; two approvers with a full-width comma
    type(g, 0, u"指定人员之一", u"", u"张三，李四");
    // Row index 1 is left blank on purpose: index 2 must be stored as step 2 and index 3 as step
    // 3.
    type(g, 2, u"指定部门的经理", u"工程部", u"");
    type(g, 3, u"指定部门的副经理", u" 财务部 ", u"");
    EXPECT_EQ(saveAudit(p.get()), QStringList{"保存成功！"});
    // Besides the closed gap, this shows the full-width comma stored as a plain one and the blanks
    // around 财务部 trimmed.
    EXPECT_EQ(steps(), (QStringList{"1|指定人员之一||张三,李四", "2|指定部门的经理|工程部|", "3|指定部门的副经理|财务部|"}));
    EXPECT_TRUE(recTableExists());
    // the missing settings row comes with its defaults (a bill-number key, no receipt flag)
    EXPECT_EQ(one(QStringLiteral("select getNoWay || ':' || useSvAndPrint || ':' || defPrintST || ':' || autoSMSToNextAuditor "
                                 "from _tq_sysModCfg where doName='custConsul'")),
              QStringLiteral("0:0:1:0"));
    // the record table takes what the approval writes
    run(QStringLiteral("insert into custConsul_auditRec (billId,auditStep,auditDate,auditor,auditResult,mem1,mem2) "
                       "values ('Z1',1,'2026-01-02 10:00:00','张三','同意','','')"));
    // saved again: the table stays, the settings row is updated
    p->LoadAuditCfg(45);
    // Before the save this department stood at row index 2; after loading, the steps fill the grid
    // from the top.
    EXPECT_EQ(g->GetItemText(1, A::COL_DEPT), QStringLiteral("工程部"));
    EXPECT_EQ(saveAudit(p.get()), QStringList{"保存成功！"});
    // The one row is the one inserted by hand above, so the second save did not make the table
    // anew.
    EXPECT_EQ(one(QStringLiteral("select count(*) from custConsul_auditRec")), QStringLiteral("1"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_sysModCfg where doName='custConsul'")), QStringLiteral("1"));
}

TEST_P(ModCfgAuditTest, ARecordTableUnderAnotherCaseIsFound)
{
    // SQLite compares table names without regard to case, so trying to create the usual spelling
    // beside this one would fail. The save has to recognise the existing table.
    run(QStringLiteral("create table CUSTCONSUL_AUDITREC (auditRecId long, billId text(60))"));
    auto p = auditPage();
    type(p->Grid(), 0, u"指定人员之一", u"", u"张三");
    EXPECT_EQ(saveAudit(p.get()), QStringList{"保存成功！"});
    EXPECT_EQ(steps().size(), 1);
}

TEST_P(ModCfgAuditTest, RowsAreRefusedOnTheirCell)
{
    auto p = auditPage();
    CAdvListCtrl *g = p->Grid();
    // The cases use row index 1, which the messages call row 2 although the row above is blank:
    // they count grid rows, not stored steps. A cell holding only a blank counts as empty.
    struct Case { const char16_t *type, *dept, *auditors, *message; int col; } cases[] = {
        {u"指定人员之一", u"", u" ", u"请填写第 2 行的审批人！", A::COL_AUDITOR},
        {u"指定部门的经理", u"", u"张三", u"请填写第 2 行的部门！", A::COL_DEPT},
        {u"指定部门的副经理", u" ", u"", u"请填写第 2 行的部门！", A::COL_DEPT},
    };
    for (const Case &c : cases) {
        type(g, 1, c.type, c.dept, c.auditors);
        EXPECT_EQ(saveAudit(p.get()), QStringList{QString::fromUtf16(c.message)});
        // A refusal also moves the editor to the cell to be corrected, so each case names its
        // column.
        EXPECT_EQ(g->GetEditRow(), 1);
        EXPECT_EQ(g->GetEditCol(), c.col);
    }
    // a department with a named-person type asks; No keeps the page on the cell
    type(g, 1, u"指定人员之一", u"工程部", u"张三");
    const QStringList asked = saveAudit(p.get(), {IDNO});
    EXPECT_EQ(asked, QStringList{"只有审批人类型为“指定部门的副经理”或“指定部门的经理”时才需要填写部门信息\n\n是否继续保存？"});
    EXPECT_EQ(g->GetEditCol(), int(A::COL_DEPT));
    // None of the refused saves, nor the one answered No, may have stored a step.
    EXPECT_EQ(steps(), QStringList());
    // The question comes first in the list, so the success message is the last entry.
    EXPECT_EQ(saveAudit(p.get(), {IDYES}).last(), QStringLiteral("保存成功！"));
    // Row 2 of the grid becomes step 1 once it is the only row filled, and the department is kept
    // although this type does not need it.
    EXPECT_EQ(steps(), QStringList{"1|指定人员之一|工程部|张三"});
}

TEST_P(ModCfgAuditTest, BillsUnderWayDecideWhatMayChange)
{
    // Bill B2 stands at step 2 of 3: past the first step but not finished, which is what locks the
    // page.
    run(QStringLiteral("insert into _tq_auditCfg (doName,auditStep,auditorType,dept,auditor) values ('custConsul',1,'指定人员之一','','旧人');"
                       "insert into billAuditState (doName,billId,auditStepCfged,currAuditStep,currAuditorType,currDept,currAuditor) "
                       "values ('custConsul','B2',3,2,'指定人员之一','','王五')"));
    {
        // a bill at step 2 of 3: the notice, Save disabled
        MessageBoxScript boxes;
        // The notice appears while the page loads, so its answer is prepared before the page is
        // made.
        boxes.answer(IDOK);
        auto p = auditPage();
        EXPECT_EQ(boxes.last().text, QStringLiteral("提示∶由于有的【客户咨询】已经开始审批但还没有完成全部审批程程，所以现在不能修改审批流程配置。\n\n"
                                                    "如果需要修改审批流程，请首先完成这些单据的全部审批流程。"));
        EXPECT_FALSE(p->Control(A::IDC_SAVE)->isEnabled());
    }
    // bills waiting at step 1 take the new count and first approver; a finished one is left
    run(QStringLiteral("update billAuditState set currAuditStep=4 where billId='B2';"
                       "insert into billAuditState (doName,billId,auditStepCfged,currAuditStep,currAuditorType,currDept,currAuditor) "
                       "values ('custConsul','B1',1,1,'指定人员之一','','旧人');"
                       "insert into billAuditState (doName,billId,auditStepCfged,currAuditStep,currAuditorType,currDept,currAuditor) "
                       "values ('projCont','P1',1,1,'指定人员之一','','旧人')"));
    auto p = auditPage();
    // B2 now stands at step 4 of 3 and so counts as finished, while B1 still waits at its first
    // step. Neither locks the page.
    EXPECT_TRUE(p->Control(A::IDC_SAVE)->isEnabled());
    // every step deleted while B1 is unfinished: refused
    p->Grid()->SetItemText(0, A::COL_TYPE, QString());
    // Clearing the type of the only row leaves no step at all, which B1 could not then be taken
    // through.
    EXPECT_EQ(saveAudit(p.get()), QStringList{"存在未完成审批流程的【客户咨询】单据，此时不能删除全部审批流程！"});
    type(p->Grid(), 0, u"指定部门的经理", u"财务部", u"");
    type(p->Grid(), 1, u"指定人员之一", u"", u"赵六");
    EXPECT_EQ(saveAudit(p.get()), QStringList{"保存成功！"});
    CKpRs rs;
    QStringList bills;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select billId,auditStepCfged,currAuditStep,currAuditorType,currDept,currAuditor from billAuditState order by billId")));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList c;
        for (short i = 0; i < 6; ++i) {
            QString v;
            rs.GetFldVal(i, v);
            c << v;
        }
        bills << c.join(u'|');
    }
    // B1 goes from 1 step to 2 and takes the new first step's type and department, losing its old
    // approver. B2 is finished and P1 belongs to projCont, so both stay as inserted.
    EXPECT_EQ(bills, (QStringList{"B1|2|1|指定部门的经理|财务部|", "B2|3|4|指定人员之一||王五", "P1|1|1|指定人员之一||旧人"}));
}

TEST_P(ModCfgAuditTest, HookerPickerAndShortMessages)
{
    // the hooker's approver types; its refusal of a row stops the save without a box of ours
    sys.types = QStringList{QStringLiteral("总经理"), QStringLiteral("董事长")};
    sys.refuseRows = 1;
    auto p = auditPage();
    // The hooker's types replace the built-in ones and, unlike them, start with an empty choice.
    EXPECT_EQ(p->TypeOptions(), QStringLiteral("|总经理|董事长"));
    CAdvListCtrl *g = p->Grid();
    type(g, 0, u"总经理", u"", u"");
    EXPECT_EQ(saveAudit(p.get()), QStringList());
    // The arguments are number, type, department and approvers; the last two are empty here, hence
    // the two commas at the end.
    EXPECT_EQ(sys.asked.last(), QStringLiteral("verifyAuditCfgRow:1,总经理,,"));
    EXPECT_EQ(steps(), QStringList());
    // Rows must be accepted again, or the save at the end of this test would be refused too.
    sys.refuseRows = 0;

    // the user picker on column 3: several users joined by ","; Cancel leaves the cell
    _stDlgFkInfoParam seen;
    QString preset;
    // Stands in for the user picker: it copies the request and the preset text while the call
    // lasts, then returns 1 for a choice made. The answer ends in a comma, which must not reach
    // the cell.
    KP_HookerServices().fkPicker = [&](_stDlgFkInfoParam *param, QWidget *) {
        seen = *param;
        preset = param->fldValue ? *param->fldValue : QString();
        if (param->fkValues)
            param->fkValues->insert(QStringLiteral("userName"), QStringLiteral("张三,李四,"));
        return 1;
    };
    g->SetItemText(1, A::COL_AUDITOR, QStringLiteral("王五"));
    p->PickAuditors(1);
    EXPECT_EQ(g->GetItemText(1, A::COL_AUDITOR), QStringLiteral("张三,李四"));
    EXPECT_EQ(preset, QStringLiteral("王五"));
    EXPECT_EQ(seen.fkDO, int(KP_FindDO(QStringLiteral("kpUser"))));
    EXPECT_EQ(seen.multiSelect, 1);
    // A return of 0 stands for Cancel.
    KP_HookerServices().fkPicker = [](_stDlgFkInfoParam *, QWidget *) { return 0; };
    p->PickAuditors(1);
    EXPECT_EQ(g->GetItemText(1, A::COL_AUDITOR), QStringLiteral("张三,李四"));

    // the short-message box without a usable account: said, and saved all the same
    type(g, 1, u"指定人员之一", u"", u"张三,李四");
    p->SmsBox()->setChecked(true);
    const QStringList texts = saveAudit(p.get());
    // An assertion, because both entries are read by index below.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("虽然您选择了自动发短信通知下一步审批人员"))) << qPrintable(texts.at(0));
    EXPECT_EQ(texts.at(1), QStringLiteral("保存成功！"));
    EXPECT_EQ(one(QStringLiteral("select autoSMSToNextAuditor from _tq_sysModCfg where doName='custConsul'")), QStringLiteral("1"));
    p->LoadAuditCfg(45);
    EXPECT_TRUE(p->SmsBox()->isChecked());
}

// ---- the receipt page ----

TEST_P(ModCfgAuditTest, ReceiptFieldsPerTableSettingsPerBill)
{
    CPageSTPrint p(nullptr);
    p.SetMainDO(45);
    p.EnsureCreated();
    p.LoadSTPrintCfg(45);
    // the defaults; hidden fields and the operator are never offered
    EXPECT_TRUE(p.Button(CPageSTPrint::IDC_ENABLE)->isChecked());
    EXPECT_FALSE(p.Button(CPageSTPrint::IDC_PRINT_SAVE)->isChecked());
    EXPECT_TRUE(p.Button(CPageSTPrint::IDC_ROW_PER_REC)->isChecked());
    // SetUp emptied _tq_stPrintFlds, so there is no earlier choice to show.
    EXPECT_EQ(p.Chosen()->count(), 0);
    EXPECT_EQ(listItems(p.Available()),
              (QStringList{"咨询单号", "咨询日期", "客户名称", "咨询方式", "咨询内容", "跟进月份", "接待人", "状态", "备注"}));

    // a detail table: its fields under its own name, the settings under the bill
    p.LoadSTPrintCfg(46);
    EXPECT_EQ(listItems(p.Available()), (QStringList{"回访日期", "回访方式", "回访人", "回访内容", "回访结果"}));
    // The third item is added before the first, so the chosen order differs from the order on
    // offer and a save that sorted the fields would show.
    p.Available()->item(2)->setSelected(true);
    p.OnAdd();
    // Without this an item still selected could be added along with the first one.
    p.Available()->clearSelection();
    p.Available()->item(0)->setSelected(true);
    p.OnAdd();
    EXPECT_EQ(listItems(p.Chosen()), (QStringList{"回访人", "回访日期"}));
    p.Button(CPageSTPrint::IDC_DISABLE)->setChecked(true);
    p.Button(CPageSTPrint::IDC_PRINT_SAVE)->setChecked(true);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p.SaveSTPrintCfg();
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
    }
    // The settings are stored once, under custConsul, although the detail table was loaded. Mind
    // the values: enableSTPrint is 1 with IDC_DISABLE checked, and dtRowPerRec is 0 with
    // IDC_ROW_PER_REC still checked, the reverse of what the column names suggest. max() only lets
    // the columns stand beside count(*).
    EXPECT_EQ(one(QStringLiteral("select count(*) || ':' || max(enableSTPrint) || ':' || max(printWhenSave) || ':' || max(dtRowPerRec) "
                                 "from _tq_stPrintCfg where doName='custConsul'")),
              QStringLiteral("1:1:1:0"));
    QStringList names;
    ASSERT_TRUE(ReadSTPrintFlds(46, names));
    // The list shows captions but the table holds field names, in the order chosen.
    EXPECT_EQ(names, (QStringList{"visitor", "visitDate"}));
    p.LoadSTPrintCfg(46);
    EXPECT_EQ(listItems(p.Chosen()), (QStringList{"回访人", "回访日期"}));
    EXPECT_TRUE(p.Button(CPageSTPrint::IDC_DISABLE)->isChecked());

    // an empty chosen list deletes the table's fields
    p.OnDelAll();
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p.SaveSTPrintCfg();
    }
    // The fields are stored under the detail table's own name, not under the bill's.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_stPrintFlds where doName='custConsulDet'")), QStringLiteral("0"));

    // two fields with one caption: both items store the first of them
    FindField(GetDOFields(45), QStringLiteral("receiver"))->fldCNName = QStringLiteral("备注");
    // Loaded again so that the lists are built from the changed caption.
    p.LoadSTPrintCfg(45);
    p.OnAddAll();
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p.SaveSTPrintCfg();
    }
    // Saving finds each field by its caption. receiver comes before the field that had this
    // caption already, so both items resolve to it and it is stored twice.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_stPrintFlds where doName='custConsul' and fldName='receiver'")), QStringLiteral("2"));
}
