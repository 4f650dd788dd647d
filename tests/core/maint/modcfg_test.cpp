// The module configuration dialog with its sheet of pages, and the field configuration page, on the
// template database (SQLite and PostgreSQL) with the build's field definitions.
#include "app/Catalogue.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/maint/DlgModCfg.h"
#include "core/maint/PageFields.h"
#include "core/maint/PageSTPrint.h"
#include "core/maint/PageAuditCfg.h"
#include "kpCtrl/AdvComboBox.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/maint/ModCfgFixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>

using kp::test::MessageBoxScript;

INSTANTIATE_TEST_SUITE_P(Engines, ModCfgTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

// ---- the sheet, over a small catalogue ----

namespace {

_VIEW_ATTR_ g_va[18];
_st_kpModule_ g_mod[6];

void testCatalogue()
{
    auto rec = [](quint32 i, const char *name, const char16_t *caption, int kind, int flags, std::initializer_list<quint32> det = {}) {
        g_va[i] = _VIEW_ATTR_{};
        g_va[i].doName = QString::fromLatin1(name);
        g_va[i].caption = QString::fromUtf16(caption);
        g_va[i].viewKind = kind;
        g_va[i].flags = flags;
        int k = 0;
        for (quint32 d : det)
            g_va[i].detailDO[k++] = d;
    };
    rec(0, "", u"", -1, -1);
    rec(1, "tSingle", u"单表", 0, 0x11);
    rec(2, "tBill", u"小票单据", 2, 0x91, {3});
    rec(3, "tBillDet", u"单据明细", -1, -1);
    rec(4, "v_tStat", u"统计表", 4, 0x01);
    rec(5, "tInStat", u"统计模块的表", 0, 0x11);
    rec(6, "tInLogin", u"登录模块的表", 0, 0x11);
    rec(7, "tCustom", u"定制视图", 0, 0x15);
    rec(8, "tKind1", u"单表一", 1, 0x11);
    rec(9, "kpUser", u"用户", 0, 0x11);
    rec(10, "kpRole", u"角色", 0, 0x11);
    rec(11, "tCfg", u"配置记录", 3, 0x01);
    rec(12, "tBill2", u"两细表单据", 2, 0x11, {13, 14});
    rec(13, "tBill2DetA", u"细表甲", -1, -1);
    rec(14, "tBill2DetB", u"细表乙", -1, -1);
    rec(15, "v_tStat2", u"另一统计", 4, 0x01);
    rec(16, "", u"", -1, -1);
    g_mod[0] = {0, 1, 4, QStringLiteral("员工管理"), 0};
    g_mod[1] = {1, 5, 5, QStringLiteral("统计分析"), 0};
    g_mod[2] = {2, 6, 6, QStringLiteral("登录管理"), 0};
    g_mod[3] = {3, 7, 14, QStringLiteral("客户管理"), 0};
    g_mod[4] = {4, 15, 15, QStringLiteral("空模块"), 0};
    g_mod[5] = {5, 0, 0, QString(), 0};
    KP_SetCatalog(17, 5, g_va, nullptr, g_mod);
    // the blocks name the tables, as after the start-up's load of the blocks
    KP_FreeDODefines();
    KP_AllocDODefines(17);
    for (quint32 i = 0; i < 17; ++i)
        GetDOBlock(i)->tableName = g_va[i].doName;
    g_nUserDOID = 9;
    g_nRoleDOID = 10;
}

// Chooses an item as the user does.
void choose(CDlgModCfg &dlg, CAdvComboBox *cb, int index)
{
    cb->setCurrentIndex(index);
    if (cb == dlg.BigModuleList())
        dlg.OnSelChangeBigModule();
    else if (cb == dlg.ModuleList())
        dlg.OnSelChangeModule();
    else
        dlg.OnSelChangeTable();
}

}  // namespace

TEST_P(ModCfgTest, SheetListsModulesObjectsAndTables)
{
    testCatalogue();
    run(QStringLiteral("insert into _tq_sysModDTCfg (doName,dtName,dtCNName,ctmDtCNName,isShow,defRowCount) "
                       "values ('tBill2','tBill2DetB','细表乙','乙的定制名','是',3)"));
    CDlgModCfg dlg(0, nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.objectName(), QStringLiteral("434"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("模块配置"));
    // modules named "统计" or "登录" are left out
    EXPECT_EQ(items(dlg.BigModuleList()), (QStringList{"员工管理", "客户管理", "空模块"}));
    EXPECT_EQ(dlg.BigModuleList()->currentText(), QStringLiteral("员工管理"));
    // view kinds 0-2 only, no custom view
    EXPECT_EQ(items(dlg.ModuleList()), (QStringList{"单表", "小票单据"}));
    EXPECT_EQ(dlg.ModuleList()->currentIndex(), 0);
    EXPECT_EQ(items(dlg.TableList()), QStringList{"单表"});
    EXPECT_EQ(dlg.TabTitles(), (QStringList{"字段配置", "模块配置"}));
    // the pages are not shown yet: they only record the data object
    EXPECT_FALSE(dlg.FieldPage()->IsCreated());
    EXPECT_EQ(dlg.FieldPage()->DataObject(), 1);
    EXPECT_EQ(dlg.AttrPage()->DataObject(), 1);

    // the receipt flag adds the receipt page last; its main data object is the bill
    choose(dlg, dlg.ModuleList(), 1);
    EXPECT_EQ(dlg.TabTitles(), (QStringList{"字段配置", "模块配置", "小票打印配置"}));
    EXPECT_EQ(items(dlg.TableList()), (QStringList{"小票单据", "单据明细"}));
    CPageSTPrint *st = dlg.STPrintPage();
    EXPECT_EQ(st->MainDO(), 2);
    EXPECT_EQ(st->DataObject(), 2);
    // a detail table: the field and receipt pages take it, the bill stays the rest's
    choose(dlg, dlg.TableList(), 1);
    EXPECT_EQ(dlg.FieldPage()->DataObject(), 3);
    EXPECT_EQ(st->DataObject(), 3);
    EXPECT_EQ(st->MainDO(), 2);
    EXPECT_EQ(dlg.AttrPage()->DataObject(), 2);
    // switching away removes the receipt tab, back again adds it last
    choose(dlg, dlg.ModuleList(), 0);
    EXPECT_EQ(dlg.TabTitles(), (QStringList{"字段配置", "模块配置"}));
    choose(dlg, dlg.ModuleList(), 1);
    EXPECT_EQ(dlg.TabTitles().last(), QStringLiteral("小票打印配置"));

    // no user or role object, no statistics, configuration or custom view; detail captions customised
    choose(dlg, dlg.BigModuleList(), 1);
    EXPECT_EQ(items(dlg.ModuleList()), (QStringList{"单表一", "两细表单据"}));
    EXPECT_EQ(dlg.TabTitles(), (QStringList{"字段配置", "模块配置"}));
    choose(dlg, dlg.ModuleList(), 1);
    EXPECT_EQ(items(dlg.TableList()), (QStringList{"两细表单据", "细表甲", "乙的定制名"}));

    // a module without configurable objects: empty lists, the pages keep their last content
    choose(dlg, dlg.BigModuleList(), 2);
    EXPECT_EQ(dlg.ModuleList()->count(), 0);
    EXPECT_EQ(dlg.TableList()->count(), 0);
    EXPECT_EQ(dlg.AttrPage()->DataObject(), 12);
}

TEST_P(ModCfgTest, PresetChangeFlagAndApprovalTab)
{
    testCatalogue();
    int changed = 0;
    {
        CDlgModCfg dlg(13 - 1, &changed);   // the two-detail bill's view opened it
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.BigModuleList()->currentText(), QStringLiteral("客户管理"));
        EXPECT_EQ(dlg.ModuleList()->currentText(), QStringLiteral("两细表单据"));
        EXPECT_EQ(items(dlg.TableList()), (QStringList{"两细表单据", "细表甲", "细表乙"}));
        EXPECT_EQ(dlg.FieldPage()->DataObject(), 12);
        // the preset is used once: choosing the module again selects its first object
        choose(dlg, dlg.BigModuleList(), 1);
        EXPECT_EQ(dlg.ModuleList()->currentText(), QStringLiteral("单表一"));
        dlg.MarkCfgChanged(8);
        dlg.MarkCfgChanged(1);
        EXPECT_EQ(changed, 0);
        dlg.MarkCfgChanged(14);   // a detail table of the opener's bill
        EXPECT_EQ(changed, 1);
        changed = 0;
        dlg.MarkCfgChanged(12);
        EXPECT_EQ(changed, 1);
    }
    {
        // from the main frame: no flag to set
        CDlgModCfg dlg(0, nullptr);
        dlg.OnInitDialog();
        dlg.MarkCfgChanged(1);
    }
    g_bAuditFunc = 1;
    CDlgModCfg dlg(2, nullptr);
    dlg.OnInitDialog();
    ASSERT_TRUE(dlg.AuditPage());
    EXPECT_EQ(dlg.TabTitles(), (QStringList{"字段配置", "模块配置", "审批配置", "小票打印配置"}));
    EXPECT_EQ(dlg.AuditPage()->DataObject(), 2);

    // the installer fills both openers
    KP_Services() = KpCoreServices();
    KP_InstallModCfgServices();
    EXPECT_TRUE(KP_Services().modCfg);
    EXPECT_TRUE(KP_Services().modCfgForDO);
    KP_Services() = KpCoreServices();
}

// ---- the field page, over the program's catalogue ----

TEST_P(ModCfgTest, FieldPageListsTheDefinition)
{
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    EXPECT_EQ(g->GetColumnCount(), 18);
    EXPECT_EQ(g->GetColumnTitle(17), QStringLiteral("自动加载"));
    EXPECT_EQ(g->GetRowHeight(), 18u);
    EXPECT_TRUE(p->IsLoaded());
    EXPECT_EQ(rowIDs(g), (QStringList{"custId", "custName", "custType", "contact", "mobile", "phone", "address", "email",
                                      "infoSource", "createDate", "pyHelperCode", "memo", "operator"}));
    EXPECT_EQ(g->GetItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(rowText(g, 0), QStringLiteral("客户编号||字符串|20|160|居左|是|是|||否|否|1||1||"));
    EXPECT_EQ(rowText(g, 8), QStringLiteral("信息来源||字符串|30|200|居左|否|是|朋友介绍|网络|广告|上门咨询|其他||否|否|1||1||"));
    EXPECT_EQ(rowText(g, 9), QStringLiteral("登记日期||日期|10|80|居中|否|是||系统日期|否|否|1||1||"));
    EXPECT_EQ(rowText(g, 10), QStringLiteral("助记码||字符串|20|160|居左|否|否|||否|否|1||1||"));
    EXPECT_EQ(rowText(g, 11), QStringLiteral("备注||字符串|255|160|居左|否|是|||否|否|3||3||"));
    EXPECT_EQ(rowText(g, 12), QStringLiteral("操作员||字符串|20|70|居左|否|是|||是|是|1||1||"));
    EXPECT_TRUE(p->IsKeyRowPinned());
    EXPECT_TRUE(enabled(p.get(), CPageFields::IDC_ADD));

    // a detail table: no automatic key, no detail-link field, every row moves
    p->LoadFieldCfg(46);
    EXPECT_EQ(rowIDs(g), (QStringList{"visitDate", "visitWay", "visitor", "visitCtnt", "visitResult"}));
    EXPECT_FALSE(p->IsKeyRowPinned());
    // a view: no custom fields to add or delete
    p->LoadFieldCfg(47);
    EXPECT_GT(g->GetItemCount(), 0);
    EXPECT_TRUE(enabled(p.get(), CPageFields::IDC_SAVE));
    EXPECT_FALSE(enabled(p.get(), CPageFields::IDC_ADD));
    EXPECT_FALSE(enabled(p.get(), CPageFields::IDC_DEL));
}

TEST_P(ModCfgTest, FieldPageListsStoredRows)
{
    // the bill's detail: the stored key and link rows are passed over, so is a link field in between
    addRow(QStringLiteral("custConsulDet"), QStringLiteral("custConsulDetId"), QStringLiteral("编号"), QString(),
           QStringLiteral("整型"));
    addRow(QStringLiteral("custConsulDet"), QStringLiteral("custConsulId"), QStringLiteral("咨询单号"), QString());
    addRow(QStringLiteral("custConsulDet"), QStringLiteral("visitor"), QStringLiteral("回访人"), QStringLiteral("客服"));
    addRow(QStringLiteral("custConsulDet"), QStringLiteral("custConsulId"), QStringLiteral("咨询单号"), QString());
    addRow(QStringLiteral("custConsulDet"), QStringLiteral("visitDate"), QStringLiteral("回访日期"), QString(),
           QStringLiteral("日期"), QStringLiteral("22"));
    // the upgrade hook's rows fill only some columns: the others stay empty
    run(QStringLiteral("insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,dataType,length,width,align,isMandatory,"
                       "isShow,isInpRO,isUpdRO,defFldCol,defFldRow) values ('custConsulDet','visitWay','回访方式','字符串',"
                       "'20','160','居左','否','是','否','否','1','1')"));
    auto p = page(46);
    CAdvListCtrl *g = p->Grid();
    EXPECT_EQ(rowIDs(g), (QStringList{"visitor", "visitDate", "visitWay"}));
    EXPECT_EQ(rowText(g, 0), QStringLiteral("回访人|客服|字符串|20|90|居左|否|是|||否|否|1||1||"));
    EXPECT_EQ(rowText(g, 2), QStringLiteral("回访方式||字符串|20|160|居左|否|是|||否|否|1||1||"));
    EXPECT_EQ(g->GetItemText(2, 0), QStringLiteral("3"));
}

TEST_P(ModCfgTest, FieldPageMovesRowsAndFillsTypes)
{
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    const int n = g->GetItemCount();
    struct Move { int row; bool up; const char16_t *message; } refused[] = {
        {-1, true, u"请点击选中要上移的字段！"},
        {-1, false, u"请点击选中要下移的字段！"},
        {0, true, u"选中的字段已经在最上面，不能再继续上移！"},
        {1, true, u"不能把字段移到编号字段的前面！"},
        {0, false, u"不能把编号字段移到其他字段的下面！"},
        {n - 1, false, u"选中的字段已经在最下面，不能再继续下移！"},
    };
    for (const Move &m : refused) {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        g->clearSelection();
        if (m.row >= 0)
            g->SetSelectedItem(quint32(m.row), 1);
        m.up ? p->OnMoveUp() : p->OnMoveDown();
        EXPECT_EQ(boxes.last().text, QString::fromUtf16(m.message));
        EXPECT_EQ(boxes.last().type & MB_ICONMASK, unsigned(MB_ICONINFORMATION));
    }
    EXPECT_EQ(g->GetRowID(0), QStringLiteral("custId"));
    g->SetSelectedItem(2, 1);
    p->UpdateMoveBtns();
    EXPECT_TRUE(enabled(p.get(), CPageFields::IDC_UP));
    p->OnMoveUp();
    EXPECT_EQ(rowIDs(g).mid(0, 3), (QStringList{"custId", "custType", "custName"}));
    EXPECT_EQ(g->GetSelectedItem(), 1);
    EXPECT_FALSE(enabled(p.get(), CPageFields::IDC_UP));   // the key row stays first
    p->OnMoveDown();
    EXPECT_EQ(rowIDs(g).mid(0, 3), (QStringList{"custId", "custName", "custType"}));

    // an automatic key: every row moves, the first one too
    p->LoadFieldCfg(395);
    ASSERT_GE(p->Grid()->GetItemCount(), 2);
    EXPECT_FALSE(p->IsKeyRowPinned());
    const QString first = g->GetRowID(0);
    g->SetSelectedItem(0, 1);
    p->UpdateMoveBtns();
    EXPECT_TRUE(enabled(p.get(), CPageFields::IDC_DOWN));
    p->OnMoveDown();
    EXPECT_EQ(g->GetRowID(1), first);

    // a new row, then the data type fills length and alignment
    p->OnAddFld();
    const int r = g->GetItemCount() - 1;
    EXPECT_EQ(rowText(g, r), QStringLiteral("||字符串||80|居左|否|是|||否|否||1|||"));
    EXPECT_EQ(g->GetRowID(r), QString());
    struct Fill { const char16_t *type; const char16_t *align; const char16_t *length; } fills[] = {
        {u"整数", u"居右", u"7"}, {u"小数", u"居右", u"7"}, {u"货币", u"居右", u"18,2"}, {u"日期", u"居中", u"22"},
        {u"日期（含时间）", u"居中", u"40"}, {u"月份", u"居中", u"16"}, {u"字符串", u"居左", u"7"}, {u"图片", u"居左", u"7"},
    };
    for (const Fill &f : fills) {
        g->SetItemText(r, CPageFields::COL_ALIGN, QStringLiteral("居左"));
        g->SetItemText(r, CPageFields::COL_LENGTH, QStringLiteral("7"));
        QString t = QString::fromUtf16(f.type);
        CPageFieldsHooker h;
        h.m_pList = g;
        h.OnEditCellValChg(r, CPageFields::COL_TYPE, t);
        EXPECT_EQ(g->GetItemText(r, CPageFields::COL_ALIGN), QString::fromUtf16(f.align)) << qPrintable(t);
        EXPECT_EQ(g->GetItemText(r, CPageFields::COL_LENGTH), QString::fromUtf16(f.length)) << qPrintable(t);
    }
}

TEST_P(ModCfgTest, FieldPageDeletesOnlyCustomFields)
{
    addRow(QStringLiteral("customer"), QStringLiteral("custId"), QStringLiteral("客户编号"), QString());
    addRow(QStringLiteral("customer"), QStringLiteral("custName"), QStringLiteral("客户名称"), QString());
    addRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0001"), QString(), QStringLiteral("面积"));
    addRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0002"), QString(), QStringLiteral("分隔"),
           QStringLiteral("分隔条"), QString());
    CKpRs rs;
    ASSERT_TRUE(LoadDOFields(43, rs, false));
    auto p = page(43);
    CAdvListCtrl *g = p->Grid();
    ASSERT_EQ(rowIDs(g), (QStringList{"custId", "custName", "KPCTMFLDcustomer0001", "KPCTMFLDcustomer0002"}));
    p->OnAddFld();
    ASSERT_EQ(g->GetItemCount(), 5);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p->OnDelFld();
        EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("\n请选择要删除的字段！")));
    }
    // a system field ticked with custom ones: nothing is deleted
    g->CheckItem(4, 1);
    g->CheckItem(1, 1);
    g->CheckItem(2, 1);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        p->OnDelFld();
        EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("“客户名称”是系统预定义的字段，不能删除！")));
        EXPECT_EQ(g->GetItemCount(), 5);
    }
    g->CheckItem(1, 0);
    // a saved custom field asks (No as default); No deletes nothing
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        p->OnDelFld();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text,
                  QStringLiteral("“面积”是之前自定义的字段，删除该字段将同时删除该字段对应的数据，是否继续？  "));
        EXPECT_EQ(boxes.last().type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(g->GetItemCount(), 5);
    }
    // Yes: the new row goes without a question, the saved one is listed for its column; the separator
    // has no column
    g->CheckItem(3, 1);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answer(IDYES);
        p->OnDelFld();
        EXPECT_EQ(boxes.count(), 2);
    }
    EXPECT_EQ(rowIDs(g), (QStringList{"custId", "custName"}));
    EXPECT_EQ(g->GetItemText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(p->DeletedCustomFields(), QStringList{"KPCTMFLDcustomer0001"});
    EXPECT_TRUE(g->GetCheckList().isEmpty());
}

TEST_P(ModCfgTest, RestoreDefaultsDropsCustomColumns)
{
    // customer: a renamed caption and a custom column; v_alCustomer reads the table
    run(QStringLiteral("alter table customer add column KPCTMFLDcustomer0001 text(100) null"));
    run(QStringLiteral("insert into customer (custId,custName) values ('C1','张三')"));
    addRow(QStringLiteral("customer"), QStringLiteral("custId"), QStringLiteral("客户编号"), QString());
    addRow(QStringLiteral("customer"), QStringLiteral("custName"), QStringLiteral("客户名称"), QStringLiteral("业主"));
    addRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0001"), QString(), QStringLiteral("面积"),
           QStringLiteral("字符串"), QStringLiteral("100"));
    addRow(QStringLiteral("customer"), QStringLiteral("KPCTMFLDcustomer0002"), QString(), QStringLiteral("分隔"),
           QStringLiteral("分隔条"), QString());
    CKpRs rs;
    ASSERT_TRUE(LoadDOFields(43, rs, false));
    auto p = page(43);
    ASSERT_EQ(p->Grid()->GetItemCount(), 4);
    EXPECT_EQ(p->Grid()->GetItemText(1, CPageFields::COL_CTM_NAME), QStringLiteral("业主"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL);
        p->OnRestoreDefCfg();
        EXPECT_EQ(boxes.last().type, unsigned(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(p->Grid()->GetItemCount(), 4);
    }
    EXPECT_TRUE(columnsOf(QStringLiteral("customer")).contains(QStringLiteral("kpctmfldcustomer0001")));
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    p->OnRestoreDefCfg();
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("恢复成功！"));
    EXPECT_FALSE(columnsOf(QStringLiteral("customer")).contains(QStringLiteral("kpctmfldcustomer0001")));
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_sysModCfgFlds where doName='customer'")), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select custName from v_alCustomer where custId='C1'")), QStringLiteral("张三"));
    // the definition again, in memory and on the page
    EXPECT_EQ(p->Grid()->GetItemCount(), 13);
    EXPECT_EQ(FindField(GetDOFields(43), QStringLiteral("custName"))->fldCNName, QStringLiteral("客户名称"));
    EXPECT_FALSE(FindField(GetDOFields(43), QStringLiteral("KPCTMFLDcustomer0001")));
    run(QStringLiteral("delete from customer"));
}

TEST_P(ModCfgTest, RestoreFailureRollsBack)
{
    // a stored custom row whose column is missing: its drop fails, the rows stay
    addRow(QStringLiteral("custType"), QStringLiteral("KPCTMFLDcustType0001"), QString(), QStringLiteral("等级"));
    auto p = page(395);
    MessageBoxScript boxes;
    boxes.answer(IDOK).answerRest(IDOK);
    p->OnRestoreDefCfg();
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("恢复失败！"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_sysModCfgFlds where doName='custType'")), QStringLiteral("1"));
    // no data object chosen
    auto none = page(0);
    MessageBoxScript more;
    more.answer(IDOK);
    none->OnRestoreDefCfg();
    EXPECT_EQ(more.last().text, QStringLiteral("请首先选择要配置的模块！"));
}

TEST_P(ModCfgTest, FailedDefinitionLoadLeavesNothingToSave)
{
    auto p = page(43);
    ASSERT_GT(p->Grid()->GetItemCount(), 0);
    // an object without a definition file: the loader's message, then an empty grid that cannot be saved
    const int noFile = 392;   // the notepad has one; remove it for the test
    QFile::remove(app.path() + QStringLiteral("/datadefine/psnlNotepad"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        p->LoadFieldCfg(noFile);
        EXPECT_EQ(boxes.count(), 1);
    }
    EXPECT_EQ(p->Grid()->GetItemCount(), 0);
    EXPECT_FALSE(p->IsLoaded());
    for (int id : {CPageFields::IDC_SAVE, CPageFields::IDC_ADD, CPageFields::IDC_DEL})
        EXPECT_FALSE(enabled(p.get(), id)) << id;
    p->LoadFieldCfg(43);
    EXPECT_TRUE(p->IsLoaded());
    EXPECT_TRUE(enabled(p.get(), CPageFields::IDC_SAVE));
}
