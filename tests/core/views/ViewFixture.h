// The program's catalogue with the shipped field definitions of the customer (43), the consultation
// bill (45 with its detail 46) and the system information (417), on a system database made from the
// template: an SQLite copy per test, or one PostgreSQL database for the program.
#pragma once

#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/common/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kpvt {

enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45, DO_CONSUL_DET = 46, DO_SYSINFO = 417 };

class ViewDbTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        QDir dir(app.path());
        dir.mkpath(QStringLiteral("datadefine"));
        const QString dd = binDir() + QStringLiteral("/appdata/datadefine");
        for (const QString &f : QDir(dd).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dd + u'/' + f, dir.filePath(QStringLiteral("datadefine/") + f)));
        SetUpTemplateAgent(QStringLiteral("views"),
                           {QStringLiteral("delete from customer"), QStringLiteral("delete from custconsul"),
                            QStringLiteral("delete from custconsuldet"), QStringLiteral("delete from _tq_auditcfg"),
                            QStringLiteral("delete from billattach"), QStringLiteral("drop table if exists _tq_billidseq")});
        if (IsSkipped() || HasFatalFailure())
            return;
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        for (quint32 d : {DO_CUSTOMER, DO_CONSUL, DO_SYSINFO})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
    }

    void TearDown() override
    {
        KP_FreeDODefines();
        TemplateAgentTest::TearDown();
    }
};

// Two projects, P1 "一号工程" and P2 "李's 工程", that the logged-in manager manages, with the project
// object (50) as the branch object; all undone at the end of the scope (the PostgreSQL database
// serves the whole program).
class ManagedProjects
{
public:
    explicit ManagedProjects(CDataAgent &agent) : m_agent(agent)
    {
        clear();
        EXPECT_EQ(m_agent.Execute(QStringLiteral("insert into project (projectId,projectName,operator) values ('P1','一号工程','')")), 1);
        EXPECT_EQ(m_agent.Execute(QStringLiteral("insert into project (projectId,projectName,operator) values ('P2','李''s 工程','')")), 1);
        m_env.soDOID = 50;
        KP_SetFormEnv(&m_env);
        m_saved = g_arrSOSelList;
        g_arrSOSelList = {QStringLiteral("P1"), QStringLiteral("一号工程"), QStringLiteral("P2"), QStringLiteral("李's 工程")};
    }
    ~ManagedProjects()
    {
        g_arrSOSelList = m_saved;
        KP_SetFormEnv(nullptr);
        clear();
    }

private:
    void clear() { m_agent.Execute(QStringLiteral("delete from project where projectId in ('P1','P2')")); }
    CDataAgent &m_agent;
    KpFormEnv m_env;
    QStringList m_saved;
};

inline std::string engineName(const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); }

} // namespace kpvt

#define KPVT_ENGINES(suite)                                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), kpvt::engineName)
