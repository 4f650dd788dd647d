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
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/common/TestDb.h"

class PostTest : public TemplateAgentTest
{
protected:

    // The tables the posting tests write; emptied before each test on the shared server database.
    static QStringList touchedTables()
    {
        return QString::fromLatin1(
                   "v_spiBill v_spoBill v_cashDayBook v_depositDayBook v_mtrlBill v_consSiteCost v_daySubProjCost "
                   "v_dayProjCost v_RISettle v_ROSettle mtrlManageCfg costPlanCfg projMtrlInfoDet payOutDet1 materialInfo "
                   "materialType projPartDet mtrlInstock mtrlInstockDetail initMtrlStock mtrlMove mtrlMoveDetail "
                   "orgMtrlDelivery orgMtrlDeliveryDet mtrlRentIn mtrlRentInDet RIReturn RIReturnDet RISettle mtrlRefund "
                   "mtrlRefundDetail mtrlConsume mtrlConsumeDetail mtrlPurCont mtrlPurContDet mtrlPurchasePlan "
                   "mtrlPurchasePlanDet mtrlFrwdPrcasList mtrlFrwdPrcasListDet mtrlCostPlan mtrlCostPlanDet v_mtrlCostPlan projContDet "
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
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(agent ? rs.GetRs(agent, sql) : rs.GetRs(sql)) << qPrintable(sql);
        for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.GetFldCount(); ++i) {
                QString v;
                rs.GetFldVal(short(i), v);
                cells << v;
            }
            out << cells.join(u'|');
        }
        return out;
    }
    QString one(const QString &sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }

    std::unique_ptr<CKpDOHooker> hooker;
};

#define KP_POST_ENGINES(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), \
                             [](const auto &info) { return std::string(TestDb::engineName(info.param)); })
