// The stocktaking in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// stocktaking (255) typed and saved over a stock-in of its day, its book figures, ledger row and the
// seal checked; the sealed stock-in opened read-only from its list with the lock's head text; the
// statistic (258) listing the stocktaking; the stocktaking deleted from its list and the stock-in
// free again. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/query/DlgFkInfo.h"
#include "core/shell/SOInfo.h"
#include "core/views/MainDetailView.h"
#include "tests/common/ModalDialog.h"

namespace stockinvt_pagetest {

using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_INVT = 255, DO_INVT_DET = 256, DO_INVT_DQ = 257, DO_INVT_STAT = 258, DO_INSTOCK = 221 };

const QString kLockHead = u"由于本单业务之后对应的工程已经进行了“材料库存盘点”，所以不能再修改该单据！"_s;

class StockInvtPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"mtrlStockInvt", "mtrlStockInvtDet", "mtrlInstock", "mtrlInstockDetail", "mtrlInPriceSum", "mtrlRentIn", "v_mtrlBill", "v_spoBill",
                              "v_dayProjCost", "v_daySubProjCost", "v_consSiteCost", "materialInfo", "materialType", "projPartDet", "projMtrlInfo",
                              "projMtrlInfoDet", "mtrlManageCfg", "stockInfo", "_tq_oplog", "_tq_sysmodcfg", "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"stockinvtpage"_s, reset,
                   {DO_INVT, DO_INVT_DET, DO_INVT_DQ, DO_INVT_STAT, 259, 260, DO_INSTOCK, 222, 223, 50, 51, 52, 53, 402, 409}, 1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        UseStatView();
        // a stock-in of 10 of M1 at 5 into the project's stock on the stocktaking day, posted
        run(u"insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit,currStock) values ('M1','水泥',1,'P.O42.5','吨',10);"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','系统管理员');"
            "insert into stockInfo (stockName) values ('一号仓库');"
            "delete from mtrlManageCfg;"
            "insert into mtrlManageCfg (costWay,stockNumUse,stockBy) values ('采购时计入','是','按公司库存数量');"
            "insert into mtrlInstock (instockId,inStockDate,projectId,projectName,providerId,totalAmount,isInvt,isAudited) "
            "values ('CLCG-0001',#2026-12-10#,'P1','蓝湾花园','GYS-1',50,'否',1);"
            "insert into mtrlInstockDetail (instockId,stockName,materialInfoId,materialName,spec,unit,price,quantity,amount) "
            "values ('CLCG-0001','一号仓库','M1','水泥','P.O42.5','吨',5,10,50);"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,price,amount) "
            "values ('mtrlInstock',#2026-12-10#,'材料采购','CLCG-0001',10,0,10,'M1','P1','一号仓库','水泥',5,50)"_s);
        // the project is the user's
        SetUserProjects({u"P1"_s, u"蓝湾花园"_s});
    }
    QString shot(const char *name) const { return FramePageTest::shot(u"stockinvt_"_s + QLatin1String(name)); }
    // The stock-in opened from its list: its modify page, whether it can be saved.
    void openStockIn(bool sealed)
    {
        auto *v = openDO<CMainDetailView>(DO_INSTOCK, "projectName");
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 1);
        openRow(v, 0);
        EXPECT_EQ(js(v, u"frmMain.instockId.value"_s), u"CLCG-0001"_s);
        EXPECT_EQ(js(v, u"document.body.innerText.indexOf('%1')>=0"_s.arg(kLockHead)), sealed ? u"true"_s : u"false"_s);
        EXPECT_EQ(js(v, u"!!document.getElementById('a_save')"_s), sealed ? u"false"_s : u"true"_s);
        expectNoScriptErrors(v);
        EXPECT_TRUE(SaveScreenshot(frame, shot(sealed ? "instock_sealed" : "instock_free")));
        closeAll();
    }
};

TEST_P(StockInvtPage, TakenSealsTheStockInListedAndDeleted)
{
    auto *v = openDO<CMainDetailView>(DO_INVT, "projectName");
    ASSERT_TRUE(v);
    typeInto(v, "projectId", u"P1"_s);
    typeInto(v, "projectName", u"蓝湾花园"_s);
    SettlePage();
    typeInto(v, "stockName", u"一号仓库"_s);
    typeInto(v, "invtDate", u"2026-12-10"_s);
    typeInto(v, "materialInfoId_0", u"M1"_s);
    EXPECT_TRUE(pumpUntil([&] { return js(v, u"frmMain.materialName_0.value"_s) == u"水泥"_s; }, kp::test::kPageIdleCapMs));
    SettlePage();
    typeInto(v, "preInPrice_0", u"5"_s);
    typeInto(v, "realQtty_0", u"8"_s);
    SettlePage();
    // the page's formulas: the counted amount and its total
    EXPECT_EQ(js(v, u"frmMain.realAmt_0.value"_s).toDouble(), 40);
    EXPECT_EQ(js(v, u"frmMain.realTtlAmt.value"_s).toDouble(), 40);
    EXPECT_TRUE(SaveScreenshot(frame, shot("input")));
    saveAndStay(v);
    expectNoScriptErrors(v);
    const QStringList ids = rows(u"select invtId from mtrlStockInvt"_s);
    ASSERT_EQ(ids.size(), 1);
    const QString id = ids.first();
    // book 10 for 50, counted 8 for 40: a shortage of 2 out of the stock, the stock-in sealed
    EXPECT_EQ(table(u"select actQtty,actAmt,PLQtty,PLAmt from mtrlStockInvtDet"_s), QStringList{u"10|50|-2|-10"_s});
    EXPECT_EQ(table(u"select actTtlAmt,PLTtlAmt from mtrlStockInvt"_s), QStringList{u"50|-10"_s});
    EXPECT_EQ(table(u"select stockName,inQtty,outQtty,addQtty,amount from v_mtrlBill where tblName='mtrlStockInvt' and billId='%1'"_s.arg(id)),
              QStringList{u"一号仓库|0|2|-2|-10"_s});
    EXPECT_EQ(table(u"select currStock from materialInfo"_s), QStringList{u"8"_s});
    EXPECT_EQ(rows(u"select isInvt from mtrlInstock"_s), QStringList{u"是"_s});
    closeAll();

    openStockIn(true);

    // the statistic lists the stocktaking with its totals, its types and lines below
    CLVStatView *stat = runStat(DO_INVT_STAT);
    ASSERT_TRUE(stat);
    auto shows = [&](int level, const QString &text) {
        CAdvListCtrl *list = stat->LevelList(level);
        for (int r = 0; list && r < list->GetItemCount(); ++r)
            for (int k = 0; k < list->GetColumnCount(); ++k)
                if (list->GetItemText(r, k) == text)
                    return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil([&] { return shows(0, id); }, kp::test::kPageIdleCapMs)) << qPrintable(id);
    EXPECT_TRUE(shows(0, u"蓝湾花园"_s));
    // the first row's material types, the first type's lines
    EXPECT_TRUE(pumpUntil([&] { return shows(1, u"主材"_s); }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(pumpUntil([&] { return shows(2, u"M1"_s) && shows(2, u"-10.00"_s); }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot("stat")));
    closeAll();

    // deleted from its list: its ledger row goes, the stock and the stock-in are as before
    v = openDO<CMainDetailView>(DO_INVT, "projectName");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 1);
    EXPECT_TRUE(listRowShows(v, 0, id));
    EXPECT_TRUE(SaveScreenshot(frame, shot("listed")));
    deleteAll(v);
    EXPECT_EQ(rows(u"select count(*) from mtrlStockInvt"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from mtrlStockInvtDet"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from v_mtrlBill where tblName='mtrlStockInvt'"_s), QStringList{u"0"_s});
    EXPECT_EQ(table(u"select currStock from materialInfo"_s), QStringList{u"10"_s});
    EXPECT_EQ(rows(u"select isInvt from mtrlInstock"_s), QStringList{u"否"_s});
    expectNoScriptErrors(v);
    closeAll();

    openStockIn(false);
}

// The project picked on a new stocktaking loads the project's materials that join stocktakings, with
// their latest prices; one left out of stocktakings stays out.
TEST_P(StockInvtPage, PickedProjectLoadsItsStocktakingMaterials)
{
    run(u"insert into projMtrlInfoDet (projectId,materialInfoId,materialName,spec,unit,preInPrice,isInvt) values ('P1','M1','水泥','P.O42.5','吨',5,'是');"
        "insert into projMtrlInfoDet (projectId,materialInfoId,materialName,spec,unit,preInPrice,isInvt) values ('P1','M2','砂子','中砂','方',80,'否');"
        "insert into projMtrlInfoDet (projectId,materialInfoId,materialName,spec,unit,preInPrice,isInvt) values ('P1','M3','钢筋','Φ12','吨',4000,'是')"_s);
    auto *v = openDO<CMainDetailView>(DO_INVT, "projectName");
    ASSERT_TRUE(v);
    EXPECT_TRUE(kp::test::onModal<CDlgFkInfo>([&] { js(v, u"frmMain.projectName.ondblclick()"_s); }, [&](CDlgFkInfo *d) {
        ASSERT_TRUE(pumpUntil([&] { return d->CandList() && d->CandList()->GetLoadState() != 0 && d->CandList()->GetItemCount() > 0; }, kp::test::kPageIdleCapMs));
        int row = -1;
        for (int r = 0; r < d->CandList()->GetItemCount(); ++r)
            for (int c = 0; c < d->CandList()->GetColumnCount(); ++c)
                if (d->CandList()->GetItemText(r, c) == u"蓝湾花园"_s)
                    row = r;
        ASSERT_GE(row, 0);
        d->CandList()->clearSelection();
        d->CandList()->SetSelectedItem(row, 1);
        d->OnOK();
    }));
    const QString loaded = u"(function(){var o=[];for(var i=0;frmMain.elements['materialInfoId_'+i];i++){var m=frmMain.elements['materialInfoId_'+i].value;"
                           "if(m) o.push(m+':'+frmMain.elements['materialName_'+i].value+':'+Number(frmMain.elements['preInPrice_'+i].value));}return o.join(',');})()"_s;
    EXPECT_TRUE(pumpUntil([&] { return !js(v, loaded).isEmpty(); }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(js(v, u"frmMain.projectId.value"_s), u"P1"_s);
    EXPECT_EQ(js(v, loaded), u"M1:水泥:5,M3:钢筋:4000"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot("loaded")));
    expectNoScriptErrors(v);
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Engines, StockInvtPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace stockinvt_pagetest
