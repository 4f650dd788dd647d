// The purchase chain in the real browser engine inside the main frame, on SQLite and PostgreSQL: a
// take-off list (191), a purchase plan taken from it (214) and a contract from the plan (217) typed
// and saved, the sources' execution status seen in their lists, then the documents deleted and
// the statuses back. Screenshots.
#include "tests/app/FramePageTest.h"

#include "core/views/MainDetailView.h"

namespace purchase_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

enum : quint32 { DO_TAKEOFF = 191, DO_PLAN = 214, DO_CONT = 217 };

class PurchasePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        QStringList reset;
        for (const char *t : {"provider", "WJFrwdPrcasList", "WJFrwdPrcasListDet", "mtrlPurchasePlan", "mtrlPurchasePlanDet", "mtrlPurCont", "mtrlPurContDet",
                              "mtrlInstock", "materialInfo", "materialType", "projPartDet", "mtrlManageCfg", "_tq_oplog", "_tq_sysmodcfg",
                              "billauditstate", "_tq_auditcfg"})
            reset << u"delete from "_s + QString::fromLatin1(t).toLower();
        reset << u"delete from project where projectId<>'00'"_s << u"drop table if exists _tq_billidseq"_s;
        SetUpFrame(u"purchasepage"_s, reset, {DO_TAKEOFF, 192, 193, DO_PLAN, 215, 216, DO_CONT, 218, 219, 50, 51, 52, 53, 212, 402}, 1280, 860);
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','系统管理员');"
            "insert into provider (providerId,provider) values ('GYS-1','东方建材');"
            "insert into mtrlManageCfg (costWay,stockNumUse,mrpMtrlFrom) values ('采购时计入','否','材料信息')"_s);
    }
    // Opens the document, types the head and one line of M1, checks the totals the page's formulas give,
    // saves and stays; its key.
    QString typeAndSave(quint32 doid, const QList<std::pair<const char *, QString>> &head, const char *keyCol, const char *table,
                        const char *shotName, const QList<std::pair<const char *, double>> &totals = {})
    {
        auto *v = openDO<CMainDetailView>(doid, "projectName");
        if (!v)
            return QString();
        typeInto(v, "projectId", u"P1"_s);
        typeInto(v, "projectName", u"蓝湾花园"_s);
        typeInto(v, "materialInfoId_0", u"M1"_s);
        // the material's columns come from its record before the rest is typed
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"frmMain.unit_0.value"_s) == u"吨"_s; }, kp::test::kPageIdleCapMs));
        SettlePage();
        typeInto(v, "price_0", u"5"_s);
        typeInto(v, "quantity_0", u"10"_s);
        for (const auto &[name, value] : head)
            typeInto(v, name, value);
        SettlePage();
        for (const auto &[name, value] : totals)
            EXPECT_EQ(js(v, u"frmMain.%1.value"_s.arg(QLatin1String(name))).toDouble(), value) << name;
        EXPECT_EQ(js(v, u"frmMain.exeStatus.value"_s), u"未执行"_s);
        EXPECT_TRUE(SaveScreenshot(frame, shot(u"purchase_"_s + QLatin1String(shotName))));
        saveAndStay(v);
        expectNoScriptErrors(v);
        const QStringList ids = rows(u"select %1 from %2"_s.arg(QLatin1String(keyCol), QLatin1String(table)));
        EXPECT_EQ(ids.size(), 1);
        return ids.value(0);
    }
    // The status the document's list shows for its one record.
    QString listedStatus(quint32 doid)
    {
        auto *v = openDO<CMainDetailView>(doid, "projectName");
        if (!v)
            return QString();
        EXPECT_EQ(queryAll(v), 1);
        QString shown;
        for (const QString &s : {u"已执行"_s, u"未执行"_s})
            if (listRowShows(v, 0, s))
                shown = s;
        return shown;
    }
    void deleteListed(quint32 doid)
    {
        auto *v = openDO<CMainDetailView>(doid, "projectName");
        ASSERT_TRUE(v);
        ASSERT_EQ(queryAll(v), 1);
        deleteAll(v);
    }
};

TEST_P(PurchasePage, TakeOffPlanAndContractTypedSavedAndDeleted)
{
    const QString list = typeAndSave(DO_TAKEOFF, {}, "mtrlFrwdPrcasId", "WJFrwdPrcasList", "takeoff");
    ASSERT_FALSE(list.isEmpty());
    closeAll();
    const QString plan = typeAndSave(DO_PLAN, {{"mtrlFrwdPrcasId", list}, {"tblName", u"WJFrwdPrcasList"_s}, {"planAmt_0", u"50"_s}},
                                     "mtrlPurchaseId", "mtrlPurchasePlan", "plan", {{"totalAmount", 50}, {"totalAmt", 50}});
    ASSERT_FALSE(plan.isEmpty());
    closeAll();
    EXPECT_EQ(listedStatus(DO_TAKEOFF), u"已执行"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"purchase_takeoff_listed"_s)));
    closeAll();
    const QString cont = typeAndSave(DO_CONT, {{"providerId", u"GYS-1"_s}, {"mtrlPurchaseId", plan}, {"payCtnRat", u"80"_s}}, "purContId",
                                     "mtrlPurCont", "contract", {{"contAmount", 50}});
    ASSERT_FALSE(cont.isEmpty());
    EXPECT_EQ(rows(u"select contAmount from mtrlPurCont"_s).value(0).toDouble(), 50);
    closeAll();
    EXPECT_EQ(listedStatus(DO_PLAN), u"已执行"_s);
    closeAll();

    // the contract and the plan deleted: their sources are not executed any more
    deleteListed(DO_CONT);
    EXPECT_EQ(rows(u"select exeStatus from mtrlPurchasePlan"_s), QStringList{u"未执行"_s});
    closeAll();
    deleteListed(DO_PLAN);
    EXPECT_EQ(rows(u"select exeStatus from WJFrwdPrcasList"_s), QStringList{u"未执行"_s});
}

INSTANTIATE_TEST_SUITE_P(Engines, PurchasePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace purchase_pagetest
