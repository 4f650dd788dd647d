// The material management configuration (189) and the processing bills (225, 230, 234) in the real
// browser engine inside the main frame, on SQLite and PostgreSQL: the cost way switched and saved
// while no bill exists, read-only once one does; a contract, a requisition and a delivery typed,
// saved, listed, modified and deleted with their ledgers checked. Screenshots.
#include "tests/app/FramePageTest.h"

#include "app/material/MtrlQueries.h"
#include "core/query/DlgFkInfo.h"
#include "core/shell/KpDocTemplate.h"
#include "core/views/ConfigView.h"
#include "core/views/MainDetailView.h"

#include <QTimer>

namespace process_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

// The pages the tests open have names; SetUpFrame takes these together with further module numbers
// written bare.
enum : quint32 { DO_CFG = 189, DO_CONT = 225, DO_REQ = 230, DO_DELIVERY = 234 };

// Each test drives a page the way a user does and then checks it from two sides: the page's own
// fields through js(), and the database through table(), rows() and ledgers(). The helpers below
// assume a module that starts empty, so that a listed bill can be taken as the one just saved.
class ProcessPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // Rows left by an earlier run would spoil the tests' exact counts. Some v_ names here are
        // emptied like tables: ledgers() reads four of them. An old material bill would also lock
        // the cost way that the first test switches.
        QStringList reset;
        for (const char *t : {"provider", "mtrlInstock", "mtrlInstockDetail", "mtrlInPriceSum", "mtrlMove", "mtrlMoveDetail", "mtrlLoss", "mtrlLossDetail", "mtrlConsume",
                              "mtrlConsumeDetail", "mtrlReturnInstock", "mtrlReturnInstockDetail", "mtrlRefund", "mtrlRefundDetail",
                              "mtrlProcessCont", "processSubProjDet", "processOrgMtrlDet", "orgMtrlDelivery", "orgMtrlDeliveryDet",
                              "finishedDelivery", "finishedDeliveryDet", "v_mtrlBill", "v_spoBill", "v_dayProjCost", "v_daySubProjCost",
                              "v_consSiteCost", "materialInfo", "materialType", "projPartDet", "mtrlManageCfg", "costPlanCfg", "stockInfo",
                              "mtrlStockInvt", "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        // Project '00' stays, and the id sequence table goes altogether; "if exists" covers a
        // database where it was not made yet.
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"processpage"_s, reset, {DO_CFG, DO_CONT, 226, 227, 228, 229, DO_REQ, 231, 232, DO_DELIVERY, 235, 236, 50, 51, 52, 53, 224, 233, 402, 409},
                   1280, 860);
        // A skip or a fatal failure inside SetUpFrame returns from that function alone, so it is
        // asked for here before the frame and the database are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // openDO<CConfigView> needs a template for this view kind; TearDown takes it out again.
        KP_SetCoreTemplate(KP_VK_CONFIG, new CKpCoreMDTemplate(KP_VK_CONFIG, u"CConfigView"_s));
        // Site 11 has two part names, which the contract test expects back as the text 一层/客厅. The
        // configuration starts in the purchase way, the state that the cost-way test switches from
        // and the requisition's ledger depends on.
        run(u"insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','系统管理员');"
            "insert into provider (providerId,provider) values ('JGS-1','华兴加工');"
            "insert into projPartDet (projDetId,projectId,PPId,PP1,PP2) values (11,'P1','001','一层','客厅');"
            "insert into stockInfo (stockName) values ('一号仓库');"
            "insert into mtrlManageCfg (costWay,stockNumUse,mrpMtrlFrom) values ('采购时计入','否','材料信息')"_s);
    }
    void TearDown() override
    {
        // Both are unset when the set-up stopped early, and there is nothing to restore then.
        if (agent && frame) {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            // Emptying mtrlManageCfg does not bring the stored queries back. A test that switched
            // the cost way leaves them in the requisition form, so they are rebuilt here in the
            // purchase form (true) for whatever uses the database next.
            kpmq::rebuildMtrlQueries(nullptr, true);
        }
        KP_SetCoreTemplate(KP_VK_CONFIG, nullptr);
        FramePageTest::TearDown();
    }
    // Returns what one bill has posted, a line per row, tagged S for stock, P for payable, D for
    // the project's daily cost and C for site cost. A null shows as an empty field: a requisition
    // of 3 gives S|P1|一号仓库|M1||3, with nothing between the bars for the quantity in. The sort
    // makes the order independent of the engine, and a bill without postings gives an empty list.
    QStringList ledgers(const QString &tbl, const QString &id)
    {
        QStringList out;
        out << table(u"select 'S',projectId,stockName,materialInfoId,inQtty,outQtty from v_mtrlBill where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'P',projectId,totalAmount from v_spoBill where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'D',projectId,mtrlFee,actCost,SPOValue,mtrlProcess from v_dayProjCost where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'C',projectId,projDetId,mtrlFee,mtrlProcess from v_consSiteCost where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out.sort();
        return out;
    }
    void saveConfig(CCtrlAndWBView *v, const QString &expect = u"保存成功！"_s)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        // The wait accepts one box or more, and the comparison after it then demands exactly the
        // expected text, so an additional box fails the test instead of hanging it.
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{expect});
    }
    // The consumption use of a stored query's row for a line of 4 (0 in the purchase way).
    QString consumeUse()
    {
        // Header and line are both written, at 4 x 20 = 80. The query reports the 4 as use in the
        // requisition way and 0 in the purchase way, which tells the caller which form is stored.
        run(u"insert into mtrlConsume (consumeId,consumeDate,projectId) values ('LL-T',#2026-12-01#,'P1');"
            "insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,stockName,preInPrice,quantity,amount) values ('LL-T','M1','水泥','一号仓库',20,4,80)"_s);
        const QStringList r = table(u"select useQtty from v_ps_mtrl where tblName='mtrlConsume'"_s);
        // The probe removes its own bill, since a consumption left behind would make the
        // configuration page read-only.
        run(u"delete from mtrlConsume;delete from mtrlConsumeDetail"_s);
        return r.value(0);
    }
    // Saves a modify page: one box.
    void saveModify(CMainDetailView *v)
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
        // The box alone does not mean that the page is ready. The bill has to be back in modify
        // mode with its script initialised before the caller lists or deletes, or the next action
        // would meet a page still loading.
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, kp::test::kPageIdleCapMs));
        SettlePage();
    }
    // Lists the bill, opens it, lets `change` type on its modify page, saves, lists and deletes it.
    void modifyAndDelete(CMainDetailView *v, const char *name, const std::function<void()> &change)
    {
        // Exactly one bill must be listed, because row 0 is opened blindly below.
        ASSERT_EQ(queryAll(v), 1);
        openRow(v, 0);
        change();
        // Lets the page finish what the typing set off, so that the screenshot and the save see
        // the final values.
        SettlePage();
        EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_"_s + QLatin1String(name) + u"_modify"_s)));
        saveModify(v);
        {
            MessageBoxScript leave;
            // Any box raised while the list replaces the modify page is answered with No. The
            // inner block ends this script before deleteAll, so that the same No cannot reach a
            // question asked there.
            leave.answerRest(IDNO);
            ASSERT_EQ(queryAll(v), 1);
        }
        deleteAll(v);
        expectNoScriptErrors(v);
    }
};

TEST_P(ProcessPage, CostWaySwitchedWhileNoBillThenLocked)
{
    auto *v = openDO<CConfigView>(DO_CFG, "costWay");
    ASSERT_TRUE(v);
    // A SELECT means that the way can still be chosen; the same cell is an INPUT further down,
    // once a bill exists.
    EXPECT_EQ(js(v, u"frmMain.costWay.tagName"_s), u"SELECT"_s);
    EXPECT_EQ(js(v, u"frmMain.costWay.value"_s), u"采购时计入"_s);
    EXPECT_EQ(consumeUse().toDouble(), 0);
    typeInto(v, "costWay", u"领料时计入"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_cfg_open"_s)));
    saveConfig(v);
    EXPECT_EQ(rows(u"select costWay from mtrlManageCfg"_s), QStringList{u"领料时计入"_s});
    // The probe's answer went from 0 to 4, so the save rebuilt the stored queries and did not just
    // write the configuration row.
    EXPECT_EQ(consumeUse().toDouble(), 4);
    // The page is closed so that the next openDO builds the cell anew, with the consumption
    // inserted below already in place.
    closeAll();

    // a consumption saved: the cell is grey and read-only, a save leaves the queries alone
    run(u"insert into mtrlConsume (consumeId,consumeDate,projectId) values ('LLCK-1',#2026-12-01#,'P1')"_s);
    v = openDO<CConfigView>(DO_CFG, "costWay");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"frmMain.costWay.tagName"_s), u"INPUT"_s);
    EXPECT_EQ(js(v, u"String(frmMain.costWay.readOnly)"_s), u"true"_s);
    EXPECT_EQ(js(v, u"frmMain.costWay.value"_s), u"领料时计入"_s);
    EXPECT_TRUE(js(v, u"document.body.innerText"_s).contains(u"不能再做修改"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_cfg_locked"_s)));
    // Saving the unchanged way is still accepted while locked; the checks after it show the way
    // and the queries as they were.
    saveConfig(v);
    EXPECT_EQ(rows(u"select costWay from mtrlManageCfg"_s), QStringList{u"领料时计入"_s});
    run(u"delete from mtrlConsume"_s);
    EXPECT_EQ(consumeUse().toDouble(), 4);
    expectNoScriptErrors(v);
}

TEST_P(ProcessPage, ContractRequisitionAndDeliveryTypedSavedListedModifiedAndDeleted)
{
    // the contract with a processed-goods row
    auto *c = openDO<CMainDetailView>(DO_CONT, "projectName");
    ASSERT_TRUE(c);
    typeInto(c, "projectId", u"P1"_s);
    typeInto(c, "projectName", u"蓝湾花园"_s);
    typeInto(c, "providerId", u"JGS-1"_s);
    typeInto(c, "payCtnRat", u"80"_s);
    typeInto(c, "subProjectName_0", u"门窗加工"_s);
    typeInto(c, "price_0", u"50"_s);
    typeInto(c, "quantity_0", u"2"_s);
    typeInto(c, "projDetId_0", u"11"_s);
    SettlePage();
    // 50 x 2, worked out by the page itself; the amount is not typed.
    EXPECT_EQ(js(c, u"frmMain.contAmount.value"_s).toDouble(), 100);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_contract"_s)));
    saveAndStay(c);
    // The test typed no contract number, so the table is asked how many contracts the save made.
    const QStringList conts = rows(u"select processContId from mtrlProcessCont"_s);
    ASSERT_EQ(conts.size(), 1);
    // The site text was not typed either: it comes from the two part names of site 11.
    EXPECT_EQ(table(u"select consSite from processSubProjDet"_s), QStringList{u"一层/客厅"_s});
    modifyAndDelete(c, "contract", [&] { typeInto(c, "payCtnRat", u"90"_s); });
    EXPECT_EQ(rows(u"select count(*) from mtrlProcessCont"_s), QStringList{u"0"_s});
    closeAll();

    // the requisition: a raw material out of the stock
    auto *r = openDO<CMainDetailView>(DO_REQ, "projectName");
    ASSERT_TRUE(r);
    typeInto(r, "projectId", u"P1"_s);
    typeInto(r, "projectName", u"蓝湾花园"_s);
    typeInto(r, "orgMaterialInfoId_0", u"M1"_s);
    typeInto(r, "orgMaterialName_0", u"水泥"_s);
    typeInto(r, "stockName_0", u"一号仓库"_s);
    typeInto(r, "price_0", u"20"_s);
    typeInto(r, "quantity_0", u"3"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_requisition"_s)));
    saveAndStay(r);
    const QStringList reqs = rows(u"select orgMtrlDeliveryId from orgMtrlDelivery"_s);
    ASSERT_EQ(reqs.size(), 1);
    // In the purchase way a requisition moves stock and nothing else, so there is no cost row
    // although the goods are worth 3 x 20 = 60.
    EXPECT_EQ(ledgers(u"orgMtrlDelivery"_s, reqs[0]), QStringList{u"S|P1|一号仓库|M1||3"_s});
    modifyAndDelete(r, "requisition", [&] { typeInto(r, "quantity_0", u"5"_s); });
    // The id read before the change still names the bill, and its stock row must be gone with it.
    EXPECT_EQ(ledgers(u"orgMtrlDelivery"_s, reqs[0]), QStringList());
    closeAll();

    // the delivery of processed goods: the processing fee as cost and payable
    auto *d = openDO<CMainDetailView>(DO_DELIVERY, "projectName");
    ASSERT_TRUE(d);
    typeInto(d, "projectId", u"P1"_s);
    typeInto(d, "projectName", u"蓝湾花园"_s);
    typeInto(d, "providerId", u"JGS-1"_s);
    typeInto(d, "subProjectName_0", u"门窗加工"_s);
    typeInto(d, "price_0", u"50"_s);
    typeInto(d, "quantity_0", u"6"_s);
    typeInto(d, "projDetId_0", u"11"_s);
    SettlePage();
    EXPECT_EQ(js(d, u"frmMain.totalAmount.value"_s).toDouble(), 300);
    EXPECT_TRUE(js(d, u"document.body.innerText"_s).contains(u"加工费根据【材料加工合同】的合同金额进行控制"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_delivery"_s)));
    saveAndStay(d);
    const QStringList dels = rows(u"select finisDeliveryId from finishedDelivery"_s);
    ASSERT_EQ(dels.size(), 1);
    // 50 x 6 = 300 appears as site cost, as actual cost, payable value and processing fee of the
    // project, and as payable. The empty field in the C and D rows is the material fee, which a
    // delivery leaves alone.
    EXPECT_EQ(ledgers(u"finishedDelivery"_s, dels[0]).join(u'\n').toStdString(),
              QStringList({"C|P1|11||300", "D|P1||300|300|300", "P|P1|300"}).join(u'\n').toStdString());
    modifyAndDelete(d, "delivery", [&] { typeInto(d, "quantity_0", u"4"_s); });
    EXPECT_EQ(ledgers(u"finishedDelivery"_s, dels[0]), QStringList());
}

TEST_P(ProcessPage, DeliveryPicksTheContractOfItsProjectWithItsGoods)
{
    // A second project with its own contract gives the picker something to leave out. JGHT-1 is
    // worth 1000 while its two lines add up to 130, so the delivery's total shows whether it came
    // from the lines or from the contract's head.
    run(u"insert into project (projectId,projectName,operator) values ('P2','金沙小区','系统管理员');"
        "insert into provider (providerId,provider) values ('JGS-2','远东加工');"
        "insert into mtrlProcessCont (processContId,contDate,projectId,projectName,providerId,provider,contAmount) "
        "values ('JGHT-1',#2026-12-01#,'P1','蓝湾花园','JGS-1','华兴加工',1000);"
        "insert into mtrlProcessCont (processContId,contDate,projectId,projectName,providerId,provider,contAmount) "
        "values ('JGHT-2',#2026-12-02#,'P2','金沙小区','JGS-2','远东加工',500);"
        "insert into processSubProjDet (processContId,projectId,projDetId,consSite,subProjectName,price,quantity,amount) "
        "values ('JGHT-1','P1',11,'一层/客厅','门窗加工',50,2,100);"
        "insert into processSubProjDet (processContId,projectId,subProjectName,price,quantity,amount) values ('JGHT-1','P1','栏杆加工',30,1,30);"
        "insert into processSubProjDet (processContId,projectId,subProjectName,price,quantity,amount) values ('JGHT-2','P2','幕墙加工',500,1,500)"_s);
    auto *d = openDO<CMainDetailView>(DO_DELIVERY, "projectName");
    ASSERT_TRUE(d);
    // The project goes in first because the picker offers contracts by it.
    typeInto(d, "projectId", u"P1"_s);
    typeInto(d, "projectName", u"蓝湾花园"_s);
    // the project's contract only; taken, it brings its processor and its processed goods as the lines
    const QStringList offered = pickRow(d, u"processContId"_s, u"JGHT-1"_s, shot(u"process_delivery_contract_picker"_s));
    ASSERT_EQ(offered.size(), 1) << qPrintable(offered.join(u'\n'));
    EXPECT_TRUE(offered.first().split(u'|').contains(u"华兴加工"_s)) << qPrintable(offered.first());
    EXPECT_EQ(js(d, u"frmMain.processContId.value"_s), u"JGHT-1"_s);
    EXPECT_EQ(js(d, u"frmMain.providerId.value"_s), u"JGS-1"_s);
    EXPECT_EQ(js(d, u"frmMain.provider.value"_s), u"华兴加工"_s);
    // Walks the rows until an index has no field, skips those without a name, and writes each as
    // name:amount:site.
    const QString lines = u"(function(){var o=[];for(var i=0;frmMain.elements['subProjectName_'+i];i++){var n=frmMain.elements['subProjectName_'+i].value;"
                          "if(n) o.push(n+':'+Number(frmMain.elements['amount_'+i].value)+':'+frmMain.elements['projDetId_'+i].value);}return o.join(',');})()"_s;
    // The lines may arrive after the pick returns, hence the wait. The second one has no site,
    // which leaves its last part empty.
    EXPECT_TRUE(pumpUntil([&] { return js(d, lines) == u"门窗加工:100:11,栏杆加工:30:"_s; }, kp::test::kPageIdleCapMs)) << qPrintable(js(d, lines));
    EXPECT_EQ(js(d, u"frmMain.totalAmount.value"_s).toDouble(), 130);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"process_delivery_contract"_s)));
    saveAndStay(d);
    EXPECT_EQ(table(u"select processContId,providerId,totalAmount from finishedDelivery"_s), QStringList{u"JGHT-1|JGS-1|130"_s});
    // Two rows stored for the two goods: the blank rows of the page are not saved.
    EXPECT_EQ(rows(u"select count(*) from finishedDeliveryDet"_s), QStringList{u"2"_s});
    expectNoScriptErrors(d);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcessPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace process_pagetest
