// The PostgreSQL benchmarks' server: a throw-away cluster started on first use (as the tests start
// theirs) with the database "kpbench"; without one the benchmarks skip with the reason.
#pragma once

#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "tests/common/PgServer.h"

#include <benchmark/benchmark.h>

struct PgBenchDb
{
    QString error;
    bool ready = false;
    PgBenchDb()
    {
        PgServer &s = PgServer::instance();
        if (!s.start() && !s.available()) {
            error = s.error();
            return;
        }
        error = s.createDatabase(QStringLiteral("kpbench"));
        ready = error.isEmpty();
    }
    ~PgBenchDb() { PgServer::instance().stop(); }
    QString connStr() const
    {
        const PgServer &s = PgServer::instance();
        return QStringLiteral("Provider=sqloledb;Data Source=%1,%2;Initial Catalog=kpbench;User Id=%3;Password=%4;")
            .arg(s.host()).arg(s.port()).arg(s.user(), s.password());
    }
    QByteArray libpqConnInfo() const
    {
        const PgServer &s = PgServer::instance();
        return QStringLiteral("host=%1 port=%2 dbname=kpbench user=%3 password=%4")
            .arg(s.host()).arg(s.port()).arg(s.user(), s.password()).toUtf8();
    }
    DbConnectParams params() const { return PgServer::instance().params(QStringLiteral("kpbench")); }
    // Points the system's server settings at "kpbench": the agent's Connect() opens it.
    void useAsSystemDb() const
    {
        const PgServer &s = PgServer::instance();
        g_nDbKind = 3;
        g_nRunMode = 1;
        g_stDbEnv.sqlCfg.field[1] = QStringLiteral("%1,%2").arg(s.host()).arg(s.port());
        g_stDbEnv.sqlCfg.field[2] = s.user();
        g_stDbEnv.sqlCfg.field[3] = s.password();
        g_stDbEnv.sqlCfg.field[4] = QStringLiteral("kpbench");
    }
    void freshTable(CDataAgent &agent)
    {
        agent.Execute(QStringLiteral("drop table if exists bench"));
        agent.Execute(QStringLiteral("create table bench (id long, name text(50), amt currency)"));
    }
};

// The one server of the program, or null with the benchmark skipped.
inline PgBenchDb *KpPgBenchDb(benchmark::State &state)
{
    static PgBenchDb d;
    if (!d.ready) {
        state.SkipWithError(qPrintable(QStringLiteral("no PostgreSQL server: ") + d.error));
        return nullptr;
    }
    return &d;
}
