// A system database for the data-layer tests on SQLite (kind 0) or PostgreSQL (kind 3, network mode):
// an application folder in a temporary place, the global agent and the run log set up, the system
// tables of the journal and the version created.
#pragma once
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/QtPrint.h"
#include "tests/common/TestDb.h"

// Runs each test once per engine, with the process-wide globals pointed at a temporary application
// folder and a system database holding the tables of kSystemTables. SetUp fills the settings, has
// the tables rebuilt over a connection of its own, and only then makes the run log and the agent,
// publishing each through its global pointer. Derived suites work through agent and read results
// back with one() and runLog(). TearDown undoes this in reverse order, so the next test starts
// from cleared settings.
class AgentTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    static constexpr const char *kSystemTables =
        "create table _tq_kpSys (dbVer text(20));"
        "insert into _tq_kpSys values ('1.0.8.0');"
        "create table billIDMap (tmpID text(64) not null, formalID text(64), tblName text(64), keepID long default 0);"
        "create table _tq_waitSyn (transID text(36), soID text(20), orderInTrans long, opStmt memo);"
        "create table kpUser (userID text(20), userName text(50), password text(32), amt currency, d datetime, note memo);"
        "insert into kpUser values ('1', 'Admin', 'x', 1.5, '2024-01-05 10:30:00', null);"
        "insert into kpUser values ('2', 'bob', null, 10, '2024-03-01', '');";

    bool pg() const { return GetParam() == DbEngine::Postgres; }

    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        QDir(app.path()).mkpath(QStringLiteral("data"));
        savedAppPath = g_strAppPath;
        g_strAppPath = app.path();
        g_nDbKind = pg() ? 3 : 0;
        g_nRunMode = pg() ? 2 : 0;
        g_strSiteId = QStringLiteral("S01");
        // Must come before SystemDbParams: on PostgreSQL that call points g_stDbEnv at the shared
        // database, and a reset after it would lose the setting.
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
        const DbConnectParams p = TestDb::SystemDbParams(pg(), QStringLiteral("agent"), db);
        // The skip leaves SetUp early, yet TearDown still runs, so log and agent may be null
        // there.
        if (pg() && !db->ok())
            GTEST_SKIP() << qPrintable(db->error());
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        ASSERT_TRUE(TestDb::ResetSchema(*c, pg(), QString::fromUtf8(kSystemTables), &err)) << qPrintable(err.message);
        c.reset();
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
    }

    void TearDown() override
    {
        // The global goes null before its object dies, so nothing reaches a dying agent. The agent
        // goes before the log, which it can still write to while closing.
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
        logPath = log ? log->GetPath() : QString();
        log.reset();
        g_stDbEnv = _stDbEnv();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_strAppPath = savedAppPath;
        db = nullptr;
    }

    // The run log written so far.
    QString runLog() const
    {
        QFile f(log->GetPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).remove(u'\r') : QString();
    }
    // Number of times text occurs in the run log (ASCII texts: the log is GBK).
    int logCount(const QString &text) const { return int(runLog().count(text)); }

    QString one(const QString &sql)
    {
        CKpRs rs;
        QString v;
        if (!rs.GetRs(sql) || rs.IsEOF())
            return QStringLiteral("<none>");
        rs.GetFldVal(short(0), v);
        return v;
    }

    QTemporaryDir app;
    QString savedAppPath;
    QString logPath;
    // Borrowed from TestDb, so it is dropped and never deleted here.
    TestDb *db = nullptr;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
};

// Tests get names such as Engines/Maint.CountsAndDuplicates/Sqlite.
#define KP_AGENT_ENGINES(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), \
                             [](const auto &info) { return std::string(TestDb::engineName(info.param)); })
