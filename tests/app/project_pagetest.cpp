// The project bill (50 with its parts 51) in the real browser engine inside the main frame, on SQLite
// and PostgreSQL: a project with two parts entered and saved (the grant answered), listed, opened, a
// part and the name changed and saved, the bills that copy the part and the day books rewritten; the
// staff list's bulk message button; the material limits and the cost-plan summary open. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/base/KpProduct.h"
#include "core/views/MainDetailView.h"


namespace project_pagetest {

using kp::test::MessageBoxScript;

// The ids passed to SetUpFrame for the frame. DO_PROJECT, DO_STAFF_LIST, DO_LIMITS and
// DO_COST_PLAN are also opened as pages below; the others are listed with them and not opened
// directly.
enum : quint32 { DO_SMS = 10, DO_PROJECT = 50, DO_PART = 51, DO_PART_DQ = 52, DO_STAFF_LIST = 54, DO_STAFF = 55,
                 DO_LABOR = 57, DO_LIMITS = 62, DO_LIMIT_DET = 63, DO_COST_PLAN = 91, DO_MATERIAL = 402 };

// Fixture for tests that type into real pages and then read the database back. The product
// settings and the two SO lists are globals, so SetUp puts them in a known state and TearDown puts
// them back for the next test.
class ProjectPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // Project 00 is kept, which is why the listing later expects two rows. Both projcostplan
        // and _tq_billidseq are emptied because the test expects the first summary key,
        // GCCBJH-00001.
        SetUpFrame(QStringLiteral("projpage"),
                   {QStringLiteral("delete from project where projectId<>'00'"), QStringLiteral("delete from projpartdet"),
                    QStringLiteral("delete from projcostplan"), QStringLiteral("delete from projcontdet"),
                    QStringLiteral("delete from cashdaybookrow"), QStringLiteral("delete from daybookopening"), QStringLiteral("delete from _tq_oplog"),
                    QStringLiteral("delete from _tq_sysmodcfg"), QStringLiteral("delete from _tq_sysmoddtcfg"),
                    QStringLiteral("delete from billauditstate"), QStringLiteral("delete from _tq_auditcfg"),
                    QStringLiteral("delete from _tq_billidseq"), QStringLiteral("update kpuser set projectName=null")},
                   {DO_SMS, DO_PROJECT, DO_PART, DO_PART_DQ, DO_STAFF_LIST, DO_STAFF, DO_LABOR, DO_LIMITS, DO_LIMIT_DET, DO_COST_PLAN, DO_MATERIAL});
        // A skip or fatal failure inside SetUpFrame ends that call but not this one, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        savedProduct = KP_GetProduct();
        _stProduct p = savedProduct;
        // Works on a copy, so savedProduct stays as it was for TearDown. With soDOID set to the
        // project bill, the test can expect saved projects in g_arrSOSelList.
        p.soDOID = DO_PROJECT;
        KP_SetProduct(p);
        g_arrSOList.clear();
        g_arrSOSelList.clear();
    }
    void TearDown() override
    {
        KP_SetProduct(savedProduct);
        g_arrSOList.clear();
        g_arrSOSelList.clear();
        FramePageTest::TearDown();
    }
    // Waits until the view is in modify mode and the page's own beInited flag reads 1. Both are
    // needed: the mode belongs to the view, while the flag tells that the page's script can be
    // used. Returns false when the time cap passes first.
    bool modifyPageStands(CMainDetailView *v)
    {
        return pumpUntil([&] {
            return v->m_nCurrMode == KP_PM_MODIFY && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1");
        }, kp::test::kPageIdleCapMs);
    }
    QString one(const QString &sql) { return rows(sql).value(0, QStringLiteral("<none>")); }
    QString shot(const char *name) const { return FramePageTest::shot(QStringLiteral("project_") + QLatin1String(name)); }
    _stProduct savedProduct;
};

// One scenario in sequence: the later steps use the id and part keys read after the first save, so
// the order of the blocks matters.
TEST_P(ProjectPage, ProjectWithPartsSavedListedAndChanged)
{
    // Starts the user's list with one name, so the grant has to append after a comma instead of
    // filling an empty field.
    run(QStringLiteral("update kpUser set projectName='公司总部' where userID='admin'"));
    auto *v = openDO<CMainDetailView>(DO_PROJECT, "projectName");
    ASSERT_TRUE(v);
    typeInto(v, "projectName", QStringLiteral("蓝湾花园"));
    typeInto(v, "alStaffName", QStringLiteral("王经理"));
    // Control names are the field, an underscore and the row number. Both rows share the level 1
    // name, so they should get the same first number and differ at level 2.
    typeInto(v, "PP1_0", QStringLiteral("路基"));
    typeInto(v, "PP2_0", QStringLiteral("一标段"));
    typeInto(v, "PP1_1", QStringLiteral("路基"));
    typeInto(v, "PP2_1", QStringLiteral("二标段"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("input")));
    {
        MessageBoxScript boxes;
        // Answers are used in the order queued: yes to the grant question, then no to clearing the
        // form for another entry.
        boxes.answer(IDYES).answer(IDNO);
        click(v, "a_save");
        // The save goes on while events are pumped, so the test waits for the second box instead
        // of checking straight after the click.
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 2; }, kp::test::kPageIdleCapMs)) << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("是否授予当前用户管理新增工程“蓝湾花园”的权限？"),
                                              QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")}));
    }
    // No project id was typed, so the one given by the save is read back by name; the checks below
    // build on it.
    const QString id = one(QStringLiteral("select projectId from project where projectName='蓝湾花园'"));
    EXPECT_TRUE(id.startsWith(QLatin1String("GC-"))) << qPrintable(id);
    EXPECT_EQ(rows(QStringLiteral("select PP1,PP2,PP1No,PP2No,PPId from projPartDet where projectId='%1' order by PPId").arg(id)),
              (QStringList{QStringLiteral("路基"), QStringLiteral("路基")}));
    // Reads two columns per row with a record set, because rows compares one. Sorting by PPId
    // makes index 0 the first section and index 1 the second.
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select PPId,projDetId from projPartDet where projectId='%1' order by PPId").arg(id)));
    QStringList ids, keys;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString a, b;
        rs.GetFldVal(short(0), a);
        rs.GetFldVal(short(1), b);
        ids << a;
        keys << b;
    }
    rs.Close();
    // A part id is five groups of three digits, one for each level, with unused levels as 000.
    // Numbers 001 and 002 at level 2 give 001 002 000 000 000 for the second row.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("001001000000000"), QStringLiteral("001002000000000")}));
    EXPECT_EQ(rows(QStringLiteral("select projCPId from projCostPlan where projectId='%1'").arg(id)), QStringList{QStringLiteral("GCCBJH-00001")});
    EXPECT_EQ(rows(QStringLiteral("select projectName from kpUser where userID='admin'")), QStringList{QStringLiteral("公司总部,蓝湾花园")});
    // The selection list holds id and name alternately, so one project takes two entries.
    EXPECT_EQ(g_arrSOSelList, (QStringList{id, QStringLiteral("蓝湾花园")}));
    // Stops the test here if a row is missing, since keys[1] and ids[1] are indexed next.
    ASSERT_EQ(keys.size(), 2);

    // bills that copy the second part, and a day-book entry that names the project
    run(QStringLiteral("insert into projContDet (projContId,projectId,projDetId,PPId,consSite) values ('HT1','%1',%2,'%3','路基/二标段');"
                       "insert into cashDayBookRow (billId,digest) values ('SK1','收款 蓝湾花园 第1期')")
            .arg(id, keys[1], ids[1]));

    // listed beside the head office and opened
    ASSERT_EQ(queryAll(v), 2);
    // The row order of the list is not assumed; the project's row is found by its name, and -1
    // means it was not shown.
    int listed = -1;
    for (int r = 0; r < 2; ++r)
        if (listRowShows(v, r, QStringLiteral("蓝湾花园")))
            listed = r;
    ASSERT_GE(listed, 0);
    openRow(v, listed);
    ASSERT_TRUE(modifyPageStands(v));
    // The same search among the part rows of the opened form, so the edit lands on the second
    // section wherever it stands.
    int row = -1;
    for (int r = 0; r < 2; ++r)
        if (js(v, QStringLiteral("frmMain.PP2_%1.value").arg(r)) == QStringLiteral("二标段"))
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(js(v, QStringLiteral("frmMain.PP2No_%1.value").arg(row)), QStringLiteral("002"));
    // Only the name of level 2 is changed; its number stays 002, so the part id must stay the same
    // while the copied site text changes.
    typeInto(v, QStringLiteral("PP2_%1").arg(row), QStringLiteral("三标段"));
    typeInto(v, "projectName", QStringLiteral("蓝湾花园二期"));
    {
        MessageBoxScript boxes;
        // Saving a change shows one box; neither the grant question nor the offer to enter another
        // record comes up again.
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
        ASSERT_TRUE(modifyPageStands(v));
        kp::test::SettlePage();
    }
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("changed")));
    // Looked up by the projDetId read before the change, which proves that the row was updated in
    // place and not replaced by a new one.
    EXPECT_EQ(one(QStringLiteral("select PP2,PPId from projPartDet where projDetId=%1").arg(keys[1])), QStringLiteral("三标段"));
    EXPECT_EQ(one(QStringLiteral("select PPId from projPartDet where projDetId=%1").arg(keys[1])), QStringLiteral("001002000000000"));
    // The site text is the level names joined by a slash, so it follows the renamed part.
    EXPECT_EQ(one(QStringLiteral("select consSite from projContDet where projContId='HT1'")), QStringLiteral("路基/三标段"));
    EXPECT_EQ(one(QStringLiteral("select digest from v_cashDayBook where billId='SK1'")), QStringLiteral("收款 蓝湾花园二期 第1期"));
    // The new name takes the place of the old one in the comma list, and the entry before it is
    // left alone.
    EXPECT_EQ(one(QStringLiteral("select projectName from kpUser where userID='admin'")), QStringLiteral("公司总部,蓝湾花园二期"));
    EXPECT_EQ(g_arrSOSelList, (QStringList{id, QStringLiteral("蓝湾花园二期")}));
}

TEST_P(ProjectPage, StaffListButtonAndTheOtherProjectForms)
{
    QList<QStringList> sent;
    // Replaces the message dialog with a recorder, so no window opens and the recipients can be
    // compared. The lambda holds a reference to sent, which must live as long as the button can be
    // pressed.
    KP_HookerServices().smsDialog = [&](QStringList *r, CKpDOHooker *, QWidget *) { sent << *r; };
    auto *v = openDO<CMainDetailView>(DO_STAFF_LIST, "projectName");
    ASSERT_TRUE(v);
    // The script returns an empty text when the link is absent, so a missing button shows up as a
    // failed comparison and not as a script error.
    EXPECT_EQ(js(v, QStringLiteral("(function(){var a=document.querySelector(\"a[href='ctmID?11']\"); return a?a.innerText.trim():'';})()")),
              QStringLiteral("群发短信"));
    typeInto(v, "staffName_0", QStringLiteral("张三"));
    typeInto(v, "mobile_0", QStringLiteral("13900000001"));
    // This person gets no mobile number and must be left out of the recipients.
    typeInto(v, "staffName_1", QStringLiteral("李四"));
    typeInto(v, "laborName_0", QStringLiteral("王五"));
    typeInto(v, "lbMobile_0", QStringLiteral("13900000004"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("staff")));
    js(v, QStringLiteral("document.querySelector(\"a[href='ctmID?11']\").click()"));
    ASSERT_TRUE(pumpUntil([&] { return !sent.isEmpty(); }, kp::test::kPageIdleCapMs));
    // A flat list of name and number pairs, staff rows first and labour rows after them.
    EXPECT_EQ(sent.first(), (QStringList{QStringLiteral("张三"), QStringLiteral("13900000001"), QStringLiteral("王五"),
                                         QStringLiteral("13900000004")}));
    // the material limits and the cost-plan summary open on their input pages
    auto *limits = openDO<CMainDetailView>(DO_LIMITS, "projectId");
    ASSERT_TRUE(limits);
    EXPECT_TRUE(js(limits, QStringLiteral("document.body.innerText")).contains(QStringLiteral("说明：1、在填写【材料采购】时")));
    // the rows offer what the text under the form speaks of: the material picked with its name, and "参与盘点"
    EXPECT_EQ(js(limits, QStringLiteral("Array.prototype.map.call(frmMain.isInvt_0.options,function(o){return o.text.trim();})"
                                        ".filter(function(t){return t;}).join('|')+':'+frmMain.isInvt_0.value")),
              QStringLiteral("是|否:是"));
    // The material is deleted before it is inserted because SetUp does not clear this table and a
    // leftover row could clash; it is deleted again after the check.
    run(QStringLiteral("delete from materialInfo where materialInfoId='CL-77';"
                       "insert into materialInfo (materialInfoId,materialName,spec,unit) values ('CL-77','螺纹钢','HRB400','吨')"));
    typeInto(limits, "materialInfoId_0", QStringLiteral("CL-77"));
    // Name and unit are filled in after the id is typed, not within the same call, so the page is
    // polled until both stand.
    EXPECT_TRUE(pumpUntil([&] { return js(limits, QStringLiteral("frmMain.materialName_0.value+'|'+frmMain.unit_0.value")) == QStringLiteral("螺纹钢|吨"); },
                          8000))
        << qPrintable(js(limits, QStringLiteral("frmMain.materialName_0.value")));
    run(QStringLiteral("delete from materialInfo where materialInfoId='CL-77'"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("limits")));
    auto *plan = openDO<CMainDetailView>(DO_COST_PLAN, "projectName");
    ASSERT_TRUE(plan);
    // The double negation turns the control into true or false, which tests that the form has it
    // whatever its value.
    EXPECT_EQ(js(plan, QStringLiteral("!!frmMain.PBProfitRat")), QStringLiteral("true"));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot("costplan")));
}

// Runs the tests once per engine and puts the engine's name into the test name, so a failure tells
// which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, ProjectPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

}  // namespace project_pagetest
