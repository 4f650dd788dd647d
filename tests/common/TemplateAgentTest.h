// A test on the system's database made from the template: an SQLite copy per test, or one PostgreSQL
// database for the program whose listed tables are emptied per test; or (SetUpSeededAgent) a fresh copy
// of the seeded database per test, the template with the base records. With the global agent and the
// run log in a temporary application folder. Derived fixtures add what their tests need.
#pragma once
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/devices/SmsSender.h"
#include "tests/common/TestDb.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TemplateAgentTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    // The engine of the test (a fixture with a parameter of its own says it).
    virtual bool pg() const { return GetParam() == DbEngine::Postgres; }
    static QString binDir() { return qEnvironmentVariable("KP_BINARY_DIR"); }

    // The database named `name`, the statements of `reset` run on PostgreSQL's shared copy.
    void SetUpTemplateAgent(const QString &name, const QStringList &reset)
    {
        setUpAgent([&] { return TestDb::PrepareTemplateDb(pg(), name, pg() ? reset : QStringList(), db); });
    }
    // The database `name` as a fresh copy of the seeded database (TestDb::PrepareSeededDb).
    void SetUpSeededAgent(const QString &name)
    {
        setUpAgent([&] { return TestDb::PrepareSeededDb(pg(), name, db); });
    }
    template <class Prepare>
    void setUpAgent(Prepare prepare)
    {
        ASSERT_TRUE(app.isValid());
        QDir(app.path()).mkpath(QStringLiteral("data"));
        savedAppPath = g_strAppPath;
        g_strAppPath = app.path();
        g_nDbKind = pg() ? 3 : 0;
        g_nRunMode = pg() ? 2 : 0;
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
        const QString failed = prepare();
        if (pg() && !db->ok())
            GTEST_SKIP() << qPrintable(db->error());
        ASSERT_TRUE(failed.isEmpty()) << qPrintable(failed);
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
        ASSERT_TRUE(agent->Connect());
    }

    void TearDown() override
    {
        // A login starts the short-message sender, which reads through the agent: it ends first.
        StopSmsSender();
        JoinSmsSenders();
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
        log.reset();
        g_stDbEnv = _stDbEnv();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_strAppPath = savedAppPath;
        db = nullptr;
    }

    // Runs statements separated by ";" (no ";" inside values).
    void run(const QString &sql)
    {
        for (const QString &s : sql.split(u';', Qt::SkipEmptyParts)) {
            if (!s.trimmed().isEmpty()) {
                ASSERT_TRUE(agent->Execute(s.trimmed())) << qPrintable(s);
            }
        }
    }

    QTemporaryDir app;
    QString savedAppPath;
    TestDb *db = nullptr;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
};
