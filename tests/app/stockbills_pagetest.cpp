// The stock bills in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// stock-in (221) with a stock line and a site line typed and saved, found in the list, modified and
// deleted with its ledger rows checked at each step; a transfer (243) between two projects; a loss
// (252) of total 0 in the requisition way answered No. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/forms/FormEnv.h"
#include "core/views/MainDetailView.h"

namespace stockbills_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_INSTOCK = 221, DO_INSTOCK_DET = 222, DO_INSTOCK_DQ = 223, DO_MOVE = 243, DO_MOVE_DET = 244, DO_CONSUME = 246, DO_CONSUME_DET = 247,
                 DO_RETURN = 249, DO_RETURN_DET = 250, DO_REFUND = 261, DO_REFUND_DET = 262,
                 DO_LOSS = 252, DO_LOSS_DET = 253 };

class StockBillPage : public kp::test::FramePageTest
{
protected:
    // The bill's input page with project P1 typed.
    CMainDetailView *openOnP1(quint32 doid)
    {
        auto *v = openDO<CMainDetailView>(doid, "projectName");
        if (v) {
            typeInto(v, "projectId", u"P1"_s);
            typeInto(v, "projectName", u"蓝湾花园"_s);
        }
        return v;
    }
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"provider", "mtrlInstock", "mtrlInstockDetail", "mtrlInPriceSum", "mtrlMove", "mtrlMoveDetail", "mtrlConsume", "mtrlConsumeDetail", "mtrlReturnInstock", "mtrlReturnInstockDetail",
                              "mtrlRefund", "mtrlRefundDetail", "mtrlLoss", "mtrlLossDetail", "v_mtrlBill",
                              "v_spoBill", "v_dayProjCost", "v_daySubProjCost", "v_consSiteCost", "materialInfo", "materialType", "projPartDet",
                              "projMtrlInfo", "projMtrlInfoDet", "mtrlManageCfg", "stockInfo", "mtrlStockInvt", "_tq_oplog", "_tq_sysmodcfg",
                              "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"stockpage"_s, reset, {DO_INSTOCK, DO_INSTOCK_DET, DO_INSTOCK_DQ, DO_MOVE, DO_MOVE_DET, DO_CONSUME, DO_CONSUME_DET, DO_RETURN, DO_RETURN_DET, DO_REFUND, DO_REFUND_DET, DO_LOSS, DO_LOSS_DET, 50, 51, 52, 53, 237, 239, 241, 242, 402, 409}, 1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'HRB400','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','系统管理员');"
            "insert into provider (providerId,provider) values ('GYS-1','东方建材');"
            "insert into project (projectId,projectName,operator) values ('P2','金沙小区','系统管理员');"
            "insert into projPartDet (projDetId,projectId,PP1,PP2) values (11,'P1','一层','客厅');"
            "insert into stockInfo (stockName) values ('一号仓库');"
            "insert into mtrlManageCfg (costWay,stockNumUse) values ('采购时计入','否')"_s);
    }
    // The ledger rows of a bill: stock, payable, daily and site costs.
    QStringList ledgers(const QString &tbl, const QString &id)
    {
        QStringList out;
        out << table(u"select 'S',projectId,stockName,materialInfoId,inQtty,outQtty from v_mtrlBill where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'P',projectId,totalAmount from v_spoBill where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'D',projectId,mtrlFee,actCost,SPOValue from v_dayProjCost where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out << table(u"select 'C',projectId,projDetId,mtrlFee from v_consSiteCost where tblName='%1' and billId='%2'"_s.arg(tbl, id));
        out.sort();
        return out;
    }
    bool modifyPageStands(CMainDetailView *v)
    {
        return pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, u"frmMain.beInited.value"_s) == "1"_L1; }, kp::test::kPageIdleCapMs);
    }
    void typeLine(CMainDetailView *v, int row, const char *mtrl, const char *name, const char *stock, const char *price, const char *qty,
                  const char *projDet = "")
    {
        const QString r = QString::number(row);
        typeInto(v, u"materialInfoId_"_s + r, QString::fromUtf8(mtrl));
        // the material's columns come from its record (the price among them) before the rest is typed
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"frmMain.materialName_"_s + r + u".value"_s) == QString::fromUtf8(name); }, kp::test::kPageIdleCapMs))
            << "material " << mtrl;
        SettlePage();
        if (*stock)
            typeInto(v, u"stockName_"_s + r, QString::fromUtf8(stock));
        typeInto(v, u"price_"_s.replace(u"price"_s, v->m_nDOID == DO_INSTOCK || v->m_nDOID == DO_REFUND ? u"price"_s : u"preInPrice"_s) + r, QString::fromUtf8(price));
        typeInto(v, u"quantity_"_s + r, QString::fromUtf8(qty));
        if (*projDet)
            typeInto(v, u"projDetId_"_s + r, QString::fromUtf8(projDet));
    }
    QString shot(const char *name) const { return FramePageTest::shot(u"stockbills_"_s + QLatin1String(name)); }
};

TEST_P(StockBillPage, StockInTypedSavedListedModifiedAndDeleted)
{
    auto *v = openOnP1(DO_INSTOCK);
    ASSERT_TRUE(v);
    typeInto(v, "providerId", u"GYS-1"_s);
    typeInto(v, "inStockDate", u"2026-12-10"_s);
    typeLine(v, 0, "M1", "水泥", "一号仓库", "20", "10");
    typeLine(v, 1, "M2", "钢筋", "", "10", "10", "11");
    typeInto(v, "transFee", u"10"_s);
    SettlePage();
    // the page's formulas: the lines' amounts, the material fee and the total
    EXPECT_EQ(js(v, u"frmMain.amount_0.value"_s).toDouble(), 200);
    EXPECT_EQ(js(v, u"frmMain.totalAmount.value"_s).toDouble(), 310);
    EXPECT_TRUE(SaveScreenshot(frame, shot("input")));
    saveAndStay(v);
    const QStringList ids = rows(u"select instockId from mtrlInstock"_s);
    ASSERT_EQ(ids.size(), 1);
    const QString id = ids.first();
    // purchase way: the stock line in the stock ledger, the site line in the site costs, the total payable and in the costs
    EXPECT_EQ(ledgers(u"mtrlInstock"_s, id).join(u'\n').toStdString(),
              QStringList({"C|P1|11|100", "D|P1|310|310|", "D|P1|||310", "P|P1|310", "S|P1|一号仓库|M1|10|"}).join(u'\n').toStdString());
    EXPECT_EQ(table(u"select consSite from mtrlInstockDetail where instockId='%1' and projDetId=11"_s.arg(id)), QStringList{u"一层/客厅"_s});

    // found in the list, opened, the transport fee changed and saved: posted once again
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    ASSERT_TRUE(modifyPageStands(v));
    typeInto(v, "transFee", u"20"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("modify")));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
        ASSERT_TRUE(modifyPageStands(v));
    }
    EXPECT_EQ(ledgers(u"mtrlInstock"_s, id).join(u'\n').toStdString(),
              QStringList({"C|P1|11|100", "D|P1|320|320|", "D|P1|||320", "P|P1|320", "S|P1|一号仓库|M1|10|"}).join(u'\n').toStdString());

    // deleted from the list: no ledger row of the bill is left (the saved page asks nothing)
    ASSERT_EQ(queryAll(v), 1);
    deleteAll(v);
    EXPECT_EQ(ledgers(u"mtrlInstock"_s, id), QStringList());
    EXPECT_EQ(rows(u"select count(*) from mtrlInstockDetail"_s), QStringList{u"0"_s});
    expectNoScriptErrors(v);
}

// A stock-in gives the material its last price; a requisition and a transfer that pick the material
// get it as their line price, the amount and the total follow, and the stock ledger carries them;
// the requisition modified and deleted.
TEST_P(StockBillPage, OutgoingLinesArePricedAtTheLastStockInPrice)
{
    auto *in = openOnP1(DO_INSTOCK);
    ASSERT_TRUE(in);
    typeInto(in, "providerId", u"GYS-1"_s);
    typeLine(in, 0, "M1", "水泥", "一号仓库", "25", "10");
    saveAndStay(in);
    EXPECT_EQ(table(u"select preInPrice from materialInfo where materialInfoId='M1'"_s), QStringList{u"25"_s});
    closeAll();

    auto *c = openOnP1(DO_CONSUME);
    ASSERT_TRUE(c);
    typeInto(c, "materialInfoId_0", u"M1"_s);
    ASSERT_TRUE(pumpUntil([&] { return js(c, u"frmMain.materialName_0.value"_s) == u"水泥"_s; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pumpUntil([&] { return js(c, u"frmMain.preInPrice_0.value"_s).toDouble() == 25.0; }, kp::test::kPageIdleCapMs))
        << qPrintable(js(c, u"frmMain.preInPrice_0.value"_s));
    typeInto(c, "stockName_0", u"一号仓库"_s);
    typeInto(c, "quantity_0", u"3"_s);
    EXPECT_EQ(js(c, u"frmMain.amount_0.value"_s).toDouble(), 75.0);
    EXPECT_EQ(js(c, u"frmMain.totalAmount.value"_s).toDouble(), 75.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot("consume_priced")));
    saveAndStay(c);
    const QString id = rows(u"select consumeId from mtrlConsume"_s).value(0);
    ASSERT_FALSE(id.isEmpty());
    auto stock = [&] { return table(u"select materialInfoId,outQtty,price,amount from v_mtrlBill where tblName='mtrlConsume' and billId='%1'"_s.arg(id)); };
    EXPECT_EQ(stock(), QStringList{u"M1|3|25|75"_s});
    EXPECT_EQ(table(u"select preInPrice,amount from mtrlConsumeDetail"_s), QStringList{u"25|75"_s});
    // modified: four taken
    ASSERT_EQ(queryAll(c), 1);
    openRow(c, 0);
    typeInto(c, "quantity_0", u"4"_s);
    EXPECT_EQ(js(c, u"frmMain.totalAmount.value"_s).toDouble(), 100.0);
    saveModified(c);
    EXPECT_EQ(stock(), QStringList{u"M1|4|25|100"_s});
    ASSERT_EQ(queryAll(c), 1);
    deleteAll(c);
    EXPECT_EQ(stock(), QStringList());
    expectNoScriptErrors(c);

    auto *m = openDO<CMainDetailView>(DO_MOVE, "srcProjName");
    ASSERT_TRUE(m);
    typeInto(m, "materialInfoId_0", u"M1"_s);
    EXPECT_TRUE(pumpUntil([&] { return js(m, u"frmMain.preInPrice_0.value"_s).toDouble() == 25.0; }, kp::test::kPageIdleCapMs))
        << qPrintable(js(m, u"frmMain.preInPrice_0.value"_s));
}

// A line deleted on the modify page as the user does (its cell clicked, 删除行, confirmed): the
// column total, the head's total and the amount in words follow, the command row stays where it was
// and its 保存 saves; the ledgers keep the remaining line only.
TEST_P(StockBillPage, RowDeletedOnTheModifyPage)
{
    // the product's sum rows show the total in words
    KpFormEnv product = KP_FormEnv();
    product.showCapsSum = 1;
    KP_SetFormEnv(&product);
    const struct Restore { ~Restore() { KP_SetFormEnv(nullptr); } } restore;
    // a material numbered as the program numbers them: type code and four digits
    run(u"insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('0010010010001','砂子',1,'中砂','方')"_s);
    auto *v = openOnP1(DO_INSTOCK);
    ASSERT_TRUE(v);
    typeInto(v, "providerId", u"GYS-1"_s);
    typeLine(v, 0, "M1", "水泥", "一号仓库", "20", "10");
    typeLine(v, 1, "0010010010001", "砂子", "一号仓库", "10", "10");
    // the whole number shows in its cell
    EXPECT_EQ(js(v, u"(function(){var c=frmMain.materialInfoId_1;return c.scrollWidth<=c.clientWidth;})()"_s), u"true"_s)
        << qPrintable(js(v, u"(function(){var c=frmMain.materialInfoId_1;return c.scrollWidth+'/'+c.clientWidth+'/'+c.parentNode.offsetWidth+'/'+getComputedStyle(c).font;})()"_s));
    EXPECT_EQ(js(v, u"frmMain.amount_capsSum.value"_s), u"人民币:叁佰元整"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot("long_code")));
    saveAndStay(v);
    const QString id = rows(u"select instockId from mtrlInstock"_s).value(0);
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    const QString row = js(v, u"(function(){for(var i=0;frmMain.elements['materialInfoId_'+i];i++) if(frmMain.elements['materialInfoId_'+i].value=='0010010010001') return i;return -1;})()"_s);
    ASSERT_NE(row, u"-1"_s);
    EXPECT_EQ(js(v, u"frmMain.amount_capsSum.value"_s), u"人民币:叁佰元整"_s);
    const QString saveTop = u"String(Math.round(document.getElementById('a_save').getBoundingClientRect().top))"_s;
    const QString top = js(v, saveTop);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        js(v, u"frmMain.elements['quantity_%1'].click()"_s.arg(row));
        js(v, u"(function(){var a=document.querySelectorAll('a');for(var i=0;i<a.length;i++) if(String(a[i].href).indexOf('onDeleteRow')>=0){a[i].click();return 1;}return 0;})()"_s);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"确定要删除第 %1 行吗？"_s.arg(row.toInt() + 1));
    }
    ASSERT_TRUE(pumpUntil([&] { return js(v, u"frmMain.totalAmount.value"_s).toDouble() == 200.0; }, kp::test::kPageIdleCapMs))
        << qPrintable(js(v, u"frmMain.totalAmount.value"_s));
    EXPECT_EQ(js(v, u"frmMain.amount_sum.value"_s).toDouble(), 200.0);
    EXPECT_EQ(js(v, u"frmMain.amount_capsSum.value"_s), u"人民币:贰佰元整"_s);
    EXPECT_EQ(js(v, saveTop), top);
    EXPECT_TRUE(SaveScreenshot(frame, shot("row_deleted")));
    // 保存 where it was
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, 10000));
        EXPECT_EQ(boxes.last().text, u"保存成功！"_s);
        ASSERT_TRUE(modifyPageStands(v));
    }
    EXPECT_EQ(ledgers(u"mtrlInstock"_s, id), QStringList({"D|P1|200|200|", "D|P1|||200", "P|P1|200", "S|P1|一号仓库|M1|10|"}));
    expectNoScriptErrors(v);
}

// A return of left-over material into the stock (requisition way) and a refund to the supplier,
// each typed, saved, modified and deleted from its page, every ledger compared after each step.
TEST_P(StockBillPage, ReturnAndRefundSavedModifiedDeleted)
{
    run(u"update mtrlManageCfg set costWay='领料时计入'"_s);
    auto *in = openOnP1(DO_INSTOCK);
    ASSERT_TRUE(in);
    typeInto(in, "providerId", u"GYS-1"_s);
    typeLine(in, 0, "M1", "水泥", "一号仓库", "25", "10");
    saveAndStay(in);
    closeAll();

    // the return: priced at the last stock-in price, into the stock, from the site of a project part
    auto *r = openOnP1(DO_RETURN);
    ASSERT_TRUE(r);
    typeInto(r, "materialInfoId_0", u"M1"_s);
    ASSERT_TRUE(pumpUntil([&] { return js(r, u"frmMain.preInPrice_0.value"_s).toDouble() == 25.0; }, kp::test::kPageIdleCapMs))
        << qPrintable(js(r, u"frmMain.preInPrice_0.value"_s));
    typeInto(r, "stockName_0", u"一号仓库"_s);
    typeInto(r, "quantity_0", u"2"_s);
    typeInto(r, "projDetId_0", u"11"_s);
    EXPECT_EQ(js(r, u"frmMain.totalAmount.value"_s).toDouble(), 50.0);
    EXPECT_TRUE(SaveScreenshot(frame, shot("return")));
    saveAndStay(r);
    const QString ret = rows(u"select returnInstockId from mtrlReturnInstock"_s).value(0);
    ASSERT_FALSE(ret.isEmpty());
    EXPECT_EQ(ledgers(u"mtrlReturnInstock"_s, ret), QStringList({"C|P1|11|-50", "D|P1|-50|-50|", "S|P1|一号仓库|M1|2|"}));
    ASSERT_EQ(queryAll(r), 1);
    openRow(r, 0);
    typeInto(r, "quantity_0", u"3"_s);
    saveModified(r);
    EXPECT_EQ(ledgers(u"mtrlReturnInstock"_s, ret), QStringList({"C|P1|11|-75", "D|P1|-75|-75|", "S|P1|一号仓库|M1|3|"}));
    ASSERT_EQ(queryAll(r), 1);
    deleteAll(r);
    EXPECT_EQ(ledgers(u"mtrlReturnInstock"_s, ret), QStringList());
    expectNoScriptErrors(r);
    closeAll();

    // the refund: the supplier's price typed, out of the stock; the payable and the day's value go down
    run(u"update mtrlManageCfg set costWay='采购时计入'"_s);
    auto *f = openOnP1(DO_REFUND);
    ASSERT_TRUE(f);
    typeInto(f, "providerId", u"GYS-1"_s);
    typeLine(f, 0, "M1", "水泥", "一号仓库", "25", "2");
    EXPECT_EQ(js(f, u"frmMain.totalAmount.value"_s).toDouble(), 50.0);
    saveAndStay(f);
    const QString ref = rows(u"select refundId from mtrlRefund"_s).value(0);
    ASSERT_FALSE(ref.isEmpty());
    EXPECT_EQ(ledgers(u"mtrlRefund"_s, ref), QStringList({"D|P1|-50|-50|", "D|P1|||-50", "P|P1|-50", "S|P1|一号仓库|M1||2"}));
    ASSERT_EQ(queryAll(f), 1);
    openRow(f, 0);
    typeInto(f, "quantity_0", u"1"_s);
    saveModified(f);
    EXPECT_EQ(ledgers(u"mtrlRefund"_s, ref), QStringList({"D|P1|-25|-25|", "D|P1|||-25", "P|P1|-25", "S|P1|一号仓库|M1||1"}));
    ASSERT_EQ(queryAll(f), 1);
    deleteAll(f);
    EXPECT_EQ(ledgers(u"mtrlRefund"_s, ref), QStringList());
    expectNoScriptErrors(f);
}

TEST_P(StockBillPage, TransferBetweenProjects)
{
    auto *v = openDO<CMainDetailView>(DO_MOVE, "srcProjName");
    ASSERT_TRUE(v);
    typeInto(v, "srcProjId", u"P1"_s);
    typeInto(v, "srcProjName", u"蓝湾花园"_s);
    typeInto(v, "srcStockName", u"一号仓库"_s);
    typeInto(v, "desProjId", u"P2"_s);
    typeInto(v, "desProjName", u"金沙小区"_s);
    typeLine(v, 0, "M1", "水泥", "", "8", "10");
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("transfer")));
    saveAndStay(v);
    const QStringList ids = rows(u"select moveId from mtrlMove"_s);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ledgers(u"mtrlMove"_s, ids.first()), QStringList({"D|P1|-80|-80|", "D|P2|80|80|", "S|P1|一号仓库|M1||10"}));
    expectNoScriptErrors(v);
}

TEST_P(StockBillPage, LossOfTotalZeroAnsweredNo)
{
    run(u"update mtrlManageCfg set costWay='领料时计入'"_s);
    auto *v = openOnP1(DO_LOSS);
    ASSERT_TRUE(v);
    typeLine(v, 0, "M1", "水泥", "一号仓库", "0", "2");
    SettlePage();
    MessageBoxScript boxes;
    boxes.answer(IDNO).answerRest(IDOK);
    click(v, "a_save");
    ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(boxes.texts().value(0),
              u"当前材料管理配置为领料时计入成本，如果金额合计值为空或为0，则不会影响工程核算中的材料费！\n\n\t\t\t\t是否继续保存？"_s);
    EXPECT_EQ(rows(u"select count(*) from mtrlLoss"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from v_mtrlBill"_s), QStringList{u"0"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot("loss_no")));
}

INSTANTIATE_TEST_SUITE_P(Engines, StockBillPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace stockbills_pagetest
