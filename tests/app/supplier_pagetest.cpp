// A supplier in the real browser engine inside the main frame, on SQLite and PostgreSQL: saved on its
// own page (383), picked through the record picker into a stock-in (221), which refuses a supplier
// number that no supplier holds, and paid by a payment (321) whose party picker offers it among the
// business partners and whose contract picker and check find its purchase contract; the payables by
// party name it; renamed, its name follows into both bills; its
// deletion refused while the stock-in uses it. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/query/DlgFkInfo.h"
#include "core/shell/SOInfo.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"

#include <QTimer>

namespace supplier_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_PROVIDER = 383, DO_INSTOCK = 221, DO_INSTOCK_DET = 222, DO_PAYOUT = 321, DO_PAYOUT_DET1 = 322, DO_BUS_ORG = 329,
                 DO_BUSINESS = 327 };

class SupplierPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"provider", "busOrg", "subcontractor", "mtrlInstock", "mtrlInstockDetail", "mtrlInPriceSum", "mtrlPurCont", "mtrlPurContDet", "payOut", "payOutDet1", "payOutDet",
                              "v_mtrlBill", "v_spoBill", "v_dayProjCost", "v_consSiteCost", "cashDayBookRow", "dayBookOpening", "dayBookDayOpening", "materialInfo", "materialType",
                              "stockInfo", "mtrlManageCfg", "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"supplierpage"_s, reset,
                   {DO_PROVIDER, DO_INSTOCK, DO_INSTOCK_DET, 223, DO_PAYOUT, DO_PAYOUT_DET1, 323, 324, 325, DO_BUSINESS, 328, DO_BUS_ORG, 50,
                    51, 52, 53, 402, 409},
                   1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        // beside the supplier to come: a business partner of the type "供应商" and a subcontractor, which the
        // stock-in's picker does not offer
        run(u"insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into project (projectId,projectName,operator,isEnable) values ('P1','蓝湾花园','系统管理员','是');"
            "insert into busOrg (busOrgId,businessOrg,orgType) values ('WLDW-00001','海天建材','供应商');"
            "insert into subcontractor (subcontractorId,subcontractor,subletType) values ('FBS-1','张三班组','劳务分包');"
            "insert into stockInfo (stockName) values ('一号仓库');"
            "insert into mtrlManageCfg (costWay,stockNumUse) values ('采购时计入','否')"_s);
        SetUserProjects({u"P1"_s, u"蓝湾花园"_s});
    }
    QString shot(const char *name) const { return FramePageTest::shot(u"supplier_"_s + QLatin1String(name)); }

    static bool anyRowHas(const QStringList &rows, const QString &text)
    {
        for (const QString &r : rows)
            if (r.split(u'|').contains(text))
                return true;
        return false;
    }
};

TEST_P(SupplierPage, SavedPickedIntoAStockInAndPaid)
{
    // the supplier, numbered by its page
    auto *sv = openDO<CSingleTableView>(DO_PROVIDER, "provider");
    ASSERT_TRUE(sv);
    typeInto(sv, "provider", u"东方建材"_s);
    typeInto(sv, "contact", u"李四"_s);
    typeInto(sv, "phone", u"0571-88886666"_s);
    saveAndStay(sv);
    const QStringList ids = rows(u"select providerId from provider"_s);
    ASSERT_EQ(ids.size(), 1);
    const QString gys = ids.first();
    EXPECT_TRUE(gys.startsWith(u"GYS-"_s)) << qPrintable(gys);
    closeTabs();
    // its purchase contract, which the payment names
    run(u"insert into mtrlPurCont (purContId,signDate,projectId,projectName,providerId,provider,contAmount) "
        "values ('CGHT-1',#2026-12-01#,'P1','蓝湾花园','%1','东方建材',1000)"_s.arg(gys));

    // the stock-in: a number no supplier holds is refused, nothing stored
    auto *in = openDO<CMainDetailView>(DO_INSTOCK, "projectName");
    ASSERT_TRUE(in);
    typeInto(in, "inStockDate", u"2026-12-10"_s);
    typeInto(in, "projectId", u"P1"_s);
    typeInto(in, "projectName", u"蓝湾花园"_s);
    typeInto(in, "materialInfoId_0", u"M1"_s);
    ASSERT_TRUE(pumpUntil([&] { return js(in, u"frmMain.materialName_0.value"_s) == u"水泥"_s; }, kp::test::kPageIdleCapMs));
    typeInto(in, "stockName_0", u"一号仓库"_s);
    typeInto(in, "price_0", u"300"_s);
    typeInto(in, "quantity_0", u"2"_s);
    typeInto(in, "providerId", u"GYS-99999"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(in, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(u"GYS-99999"_s) && boxes.texts().join(u'|').contains(u"无效"_s))
            << qPrintable(boxes.texts().join(u'|'));
        EXPECT_EQ(rows(u"select count(*) from mtrlInstock"_s), QStringList{u"0"_s});
    }
    // the picker (of the emptied number) offers the suppliers only; the one taken fills the number and the name
    typeInto(in, "providerId", QString());
    const QStringList offered = pickRow(in, u"providerId"_s, u"东方建材"_s, shot("instock_picker"));
    EXPECT_TRUE(anyRowHas(offered, gys)) << qPrintable(offered.join(u'\n'));
    EXPECT_EQ(offered.size(), 1) << qPrintable(offered.join(u'\n'));
    EXPECT_EQ(js(in, u"frmMain.providerId.value"_s), gys);
    EXPECT_EQ(js(in, u"frmMain.provider.value"_s), u"东方建材"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot("instock_input")));
    const QString bill = saveNew(in, "instockId");
    ASSERT_FALSE(bill.isEmpty());
    EXPECT_EQ(table(u"select providerId,provider,totalAmount from mtrlInstock"_s), QStringList{gys + u"|东方建材|600"_s});
    EXPECT_EQ(table(u"select busOrgId,totalAmount from v_spoBill where tblName='mtrlInstock'"_s), QStringList{gys + u"|600"_s});
    expectNoScriptErrors(in);
    closeTabs();

    // the payment: the party picker lists the supplier among the partners; the bill picker names it
    auto *pay = openDO<CMainDetailView>(DO_PAYOUT, "projectName");
    ASSERT_TRUE(pay);
    typeInto(pay, "payOutDate", u"2026-12-12"_s);
    typeInto(pay, "projectId", u"P1"_s);
    typeInto(pay, "projectName", u"蓝湾花园"_s);
    const QStringList parties = pickRow(pay, u"provider"_s, u"东方建材"_s, shot("payout_party_picker"));
    EXPECT_TRUE(anyRowHas(parties, u"供应商"_s) && anyRowHas(parties, u"海天建材"_s) && anyRowHas(parties, u"张三班组"_s))
        << qPrintable(parties.join(u'\n'));
    EXPECT_EQ(js(pay, u"frmMain.providerId.value"_s), gys);
    // the contract picker names the supplier; the contract check finds the contract of that name
    const QStringList conts = pickRow(pay, u"contId"_s, u"CGHT-1"_s, shot("payout_contract_picker"));
    EXPECT_TRUE(anyRowHas(conts, u"东方建材"_s)) << qPrintable(conts.join(u'\n'));
    EXPECT_EQ(js(pay, u"frmMain.contType.value"_s), u"材料采购合同"_s);
    const QStringList bills = pickRow(pay, u"billId_0"_s, bill, shot("payout_bill_picker"));
    EXPECT_TRUE(anyRowHas(bills, u"东方建材"_s)) << qPrintable(bills.join(u'\n'));
    EXPECT_EQ(js(pay, u"frmMain.tblName_0.value"_s), u"mtrlInstock"_s);
    typeInto(pay, "payAmt_0", u"200"_s);
    typeInto(pay, "payType", u"现金"_s);
    typeInto(pay, "payOutValue", u"200"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("payout_input")));
    ASSERT_FALSE(saveNew(pay, "payOutId").isEmpty());
    EXPECT_EQ(table(u"select providerId,provider,contId,contType,payOutValue from payOut"_s),
              QStringList{gys + u"|东方建材|CGHT-1|材料采购合同|200"_s});
    EXPECT_EQ(table(u"select digest,crebit from v_cashDayBook where tblName='payOut'"_s),
              QStringList{u"支付 东方建材 材料款 支付方式（现金）|200"_s});
    // the payables by party: the supplier's name and type, 600 owed and 200 paid
    EXPECT_EQ(table(u"select provider,orgType,totalAmount,settleAmt,balanceAmt from v_spo where busOrgId='%1'"_s.arg(gys)),
              QStringList{u"东方建材|供应商|600|200|400"_s});
    expectNoScriptErrors(pay);
    closeTabs();

    // renamed on its modify page: both bills take the new name; deleting it is refused while they use it
    sv = openDO<CSingleTableView>(DO_PROVIDER, "provider");
    ASSERT_TRUE(sv);
    ASSERT_EQ(queryAll(sv), 1);
    openRow(sv, 0);
    typeInto(sv, "provider", u"东方建材集团"_s);
    saveModified(sv);
    EXPECT_EQ(table(u"select provider from mtrlInstock union all select provider from payOut union all select provider from mtrlPurCont"_s),
              (QStringList{u"东方建材集团"_s, u"东方建材集团"_s, u"东方建材集团"_s}));
    ASSERT_EQ(queryAll(sv), 1);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        js(sv, u"onSelectAll()"_s);
        SettlePage();
        js(sv, u"onDelete()"_s);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs));
        SettlePage();
        EXPECT_TRUE(boxes.texts().join(u'|').contains(u"不能删除该记录"_s)) << qPrintable(boxes.texts().join(u'|'));
    }
    EXPECT_EQ(rows(u"select provider from provider"_s), QStringList{u"东方建材集团"_s});
    EXPECT_TRUE(SaveScreenshot(frame, shot("provider_in_use")));
    expectNoScriptErrors(sv);
}

// A stock-in against a purchase contract: the contract picked brings its supplier and its lines, with
// the material fee and the total.
TEST_P(SupplierPage, StockInPicksItsContractWithItsLines)
{
    run(u"insert into provider (providerId,provider) values ('GYS-1','东方建材');"
        "insert into mtrlPurCont (purContId,signDate,projectId,projectName,providerId,provider,contAmount) "
        "values ('CGHT-1',#2026-12-01#,'P1','蓝湾花园','GYS-1','东方建材',700);"
        "insert into mtrlPurContDet (purContId,materialInfoId,materialName,spec,unit,price,quantity,amount) values ('CGHT-1','M1','水泥','P.O42.5','吨',300,2,600);"
        "insert into mtrlPurContDet (purContId,materialInfoId,materialName,spec,unit,price,quantity,amount) values ('CGHT-1','M1','水泥','P.O42.5','吨',100,1,100)"_s);
    auto *in = openDO<CMainDetailView>(DO_INSTOCK, "projectName");
    ASSERT_TRUE(in);
    typeInto(in, "inStockDate", u"2026-12-10"_s);
    typeInto(in, "projectId", u"P1"_s);
    typeInto(in, "projectName", u"蓝湾花园"_s);
    const QStringList offered = pickRow(in, u"purContId"_s, u"CGHT-1"_s, shot("instock_contract_picker"));
    EXPECT_TRUE(anyRowHas(offered, u"东方建材"_s)) << qPrintable(offered.join(u'\n'));
    EXPECT_EQ(js(in, u"frmMain.providerId.value"_s), u"GYS-1"_s);
    const QString lines = u"(function(){var o=[];for(var i=0;frmMain.elements['materialInfoId_'+i];i++){var m=frmMain.elements['materialInfoId_'+i].value;"
                          "if(m) o.push(m+':'+Number(frmMain.elements['quantity_'+i].value)+':'+Number(frmMain.elements['amount_'+i].value));}return o.sort().join(',');})()"_s;
    EXPECT_TRUE(pumpUntil([&] { return js(in, lines) == u"M1:1:100,M1:2:600"_s; }, kp::test::kPageIdleCapMs)) << qPrintable(js(in, lines));
    EXPECT_EQ(js(in, u"frmMain.mtrlFee.value"_s).toDouble(), 700);
    EXPECT_EQ(js(in, u"frmMain.totalAmount.value"_s).toDouble(), 700);
    typeInto(in, "stockName_0", u"一号仓库"_s);
    typeInto(in, "stockName_1", u"一号仓库"_s);
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("instock_from_contract")));
    ASSERT_FALSE(saveNew(in, "instockId").isEmpty());
    EXPECT_EQ(table(u"select purContId,providerId,totalAmount from mtrlInstock"_s), QStringList{u"CGHT-1|GYS-1|700"_s});
    EXPECT_EQ(rows(u"select count(*) from mtrlInstockDetail"_s), QStringList{u"2"_s});
    expectNoScriptErrors(in);
}

INSTANTIATE_TEST_SUITE_P(Engines, SupplierPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace supplier_pagetest
