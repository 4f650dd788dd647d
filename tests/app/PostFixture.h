// The system's database made from the template on SQLite (a fresh copy per test) or PostgreSQL (one
// database for the program, the tables of the posting tests emptied per test), with the global agent,
// the run log and a hooker for the posting functions.
#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/RowTexts.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/common/TestDb.h"
#include "app/Catalogue.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "tests/app/ProgramFolder.h"

class PostTest : public TemplateAgentTest
{
protected:

    // The tables the posting tests write; emptied before each test on the shared server database.
    static QStringList touchedTables()
    {
        return QString::fromLatin1(
                   "subcontractor v_spiBill v_spoBill cashDayBookRow depositDayBookRow dayBookOpening dayBookDayOpening v_mtrlBill v_consSiteCost v_daySubProjCost "
                   "v_dayProjCost v_RISettle v_ROSettle mtrlManageCfg costPlanCfg projMtrlInfoDet payOutDet1 materialInfo "
                   "materialType projPartDet mtrlInstock mtrlInstockDetail mtrlInPriceSum initMtrlStock mtrlMove mtrlMoveDetail "
                   "orgMtrlDelivery orgMtrlDeliveryDet mtrlRentIn mtrlRentInDet RIReturn RIReturnDet RISettle mtrlRefund "
                   "mtrlRefundDetail mtrlConsume mtrlConsumeDetail mtrlPurCont mtrlPurContDet mtrlPurchasePlan "
                   "mtrlPurchasePlanDet WJFrwdPrcasList WJFrwdPrcasListDet BCFrwdPrcasList BCFrwdPrcasListDet XCFrwdPrcasList XCFrwdPrcasListDet JLFrwdPrcasList JLFrwdPrcasListDet JGFrwdPrcasList JGFrwdPrcasListDet FBFrwdPrcasList FBFrwdPrcasListDet QTFrwdPrcasList QTFrwdPrcasListDet mtrlCostPlan mtrlCostPlanDet v_mtrlCostPlan projContDet "
                   "projContChgDet projClaimDet subletCont subletContSubProjDet subletContChg slCtSubProjChgDet "
                   "subletPrg subletPrgDet subletSettle subletSettleDet subletClaim subletClaimDet measureSubletCont "
                   "msuSbltCntSubProjDet measureSubletPrg measureSubletPrgDet mesuSbltSettle mesuSbltSettleDet "
                   "mtrlProcessCont processSubProjDet finishedDelivery finishedDeliveryDet laborCostPlan "
                   "laborCostPlanDet subletCostPlan subletCostPlanDet measureCostPlan measureCostPlanDet "
                   "processCostPlan processCostPlanDet")
            .split(u' ', Qt::SkipEmptyParts);
    }

    void SetUp() override
    {
        QStringList reset;
        for (const QString &t : touchedTables())
            reset << QStringLiteral("delete from %1").arg(t.toLower());
        reset << QStringLiteral("delete from project where projectId<>'00'");
        SetUpTemplateAgent(QStringLiteral("post"), reset);
        if (IsSkipped() || HasFatalFailure())
            return;
        // the tests write their own configuration row (the template ships one)
        run(QStringLiteral("delete from mtrlManageCfg"));
        hooker = std::make_unique<CKpDOHooker>();
    }

    void TearDown() override
    {
        hooker.reset();
        TemplateAgentTest::TearDown();
    }

    // Rows of a query as "a|b|c" texts.
    QStringList rows(const QString &sql) { return rowsOf(nullptr, sql); }
    // The rows as "a|b|c" texts, through the agent given (the global one when null).
    static QStringList rowsOf(CDataAgent *agent, const QString &sql)
    {
        return kp::test::rowTexts(sql, agent);
    }
    QString one(const QString &sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }

    std::unique_ptr<CKpDOHooker> hooker;
};

// The posting tests' database with the program's catalogue and field definitions, so that the
// approval questions find their data objects.
class CataloguePostTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kp::test::copyTree(kp::test::buildDir() + QStringLiteral("/appdata/datadefine"), app.path() + QStringLiteral("/datadefine"));
        kp::sys::AppPaths::setAppFolder(app.path());
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        run(QStringLiteral("delete from _tq_auditCfg;delete from mtrlStockInvt;delete from mtrlInstock"));
        savedAudit = g_bAuditFunc;
    }
    void TearDown() override
    {
        g_bAuditFunc = savedAudit;
        KP_FreeDODefines();
        PostTest::TearDown();
    }
    // Approval steps for the bill's table and the approval switch on.
    void approval(const char *table)
    {
        run(QStringLiteral("insert into _tq_auditCfg (doName, auditStep, auditorType, auditor) values ('%1', 1, '指定人员之一', '张三')")
                .arg(QLatin1String(table)));
        g_bAuditFunc = 1;
    }
    int savedAudit = 0;
};

#define KP_POST_ENGINES(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), \
                             [](const auto &info) { return std::string(TestDb::engineName(info.param)); })
