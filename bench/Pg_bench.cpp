// The PostgreSQL edition beside bare libpq: inserts with their values in the statement text, reading the
// rows back, and the list of a 10-column query. The server is a throw-away cluster started on first use;
// without one the benchmarks skip with the reason.
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/lists/AdvListCtrl.h"
#include "bench/PgBenchDb.h"
#include "tests/common/PgServer.h"

namespace {

constexpr int kPgRows = 20000;

void BM_PgInsertThroughAgent(benchmark::State &state)
{
    PgBenchDb *d = KpPgBenchDb(state);
    if (!d)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        CDataAgent agent;
        agent.Connect(d->connStr());
        d->freshTable(agent);
        state.ResumeTiming();
        agent.BeginTrans();
        for (int i = 0; i < kPgRows; ++i)
            agent.Execute(QStringLiteral("insert into bench (id, name, amt) values (%1, 'name%1', %1.5)").arg(i));
        agent.CommitTrans();
    }
    state.SetItemsProcessed(state.iterations() * kPgRows);
}
BENCHMARK(BM_PgInsertThroughAgent)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PgInsertBarePrepared(benchmark::State &state)
{
    PgBenchDb *d = KpPgBenchDb(state);
    if (!d)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        {
            CDataAgent agent;
            agent.Connect(d->connStr());
            d->freshTable(agent);
        }
        PGconn *c = PQconnectdb(d->libpqConnInfo().constData());
        state.ResumeTiming();
        PQclear(PQexec(c, "BEGIN"));
        PQclear(PQprepare(c, "ins", "insert into bench (id, name, amt) values ($1, $2, $3)", 3, nullptr));
        for (int i = 0; i < kPgRows; ++i) {
            const QByteArray id = QByteArray::number(i), name = "name" + id, amt = id + ".5";
            const char *values[] = {id.constData(), name.constData(), amt.constData()};
            PQclear(PQexecPrepared(c, "ins", 3, values, nullptr, nullptr, 0));
        }
        PQclear(PQexec(c, "COMMIT"));
        state.PauseTiming();
        PQfinish(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPgRows);
}
BENCHMARK(BM_PgInsertBarePrepared)->Unit(benchmark::kMillisecond)->Iterations(3);

void pgFillOnce(PgBenchDb *d)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDataAgent agent;
    agent.Connect(d->connStr());
    agent.Execute(QStringLiteral("drop table if exists big"));
    // the version row the agent checks on a system connection
    agent.Execute(QStringLiteral("drop table if exists _tq_kpSys"));
    agent.Execute(QStringLiteral("create table _tq_kpSys (dbVer text(20))"));
    agent.Execute(QStringLiteral("insert into _tq_kpSys values ('1.0.8.0')"));
    agent.GetConn()->execute(QStringLiteral("create table big as select x as id, 'name ' || x as c1, x * 1.25 as c2, x % 97 as c3, "
                                            "'2024-01-02 03:04:05'::text as c4, 'text of row ' || x as c5, x / 3.0 as c6, "
                                            "'B' || (x % 13) as c7, x % 2 as c8, 'note'::text as c9 "
                                            "from generate_series(1, 100000) as x"), nullptr, {}, true);
}

const char *const kPgListSql = "select id, c1, c2, c3, c4, c5, c6, c7, c8, c9 from big";

void BM_PgBareRead(benchmark::State &state)
{
    PgBenchDb *d = KpPgBenchDb(state);
    if (!d)
        return;
    pgFillOnce(d);
    PGconn *c = PQconnectdb(d->libpqConnInfo().constData());
    for (auto _ : state) {
        PGresult *r = PQexec(c, kPgListSql);
        const int n = PQntuples(r);
        QVector<QStringList> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i) {
            QStringList row;
            row.reserve(10);
            for (int k = 0; k < 10; ++k)
                row << QString::fromUtf8(PQgetvalue(r, i, k), PQgetlength(r, i, k));
            rows.append(std::move(row));
        }
        PQclear(r);
        benchmark::DoNotOptimize(rows);
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PgBareRead)->Unit(benchmark::kMillisecond);

// The list of the same rows through the list control on the network edition's connection.
void BM_PgListLoad(benchmark::State &state)
{
    PgBenchDb *d = KpPgBenchDb(state);
    if (!d)
        return;
    pgFillOnce(d);
    const int kind = g_nDbKind, mode = g_nRunMode;
    const _stConnCfg saved = g_stDbEnv.sqlCfg;
    const QString savedVer = g_stDbEnv.strProductVer;
    g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
    CDataAgent *savedAgent = g_pDataAgent;
    d->useAsSystemDb();
    double firstMs = 0;
    {
        CDataAgent agent;
        g_pDataAgent = &agent;
        for (auto _ : state) {
            CAdvListCtrl l;
            l.resize(800, 600);
            _st_AdvLCColsInfo cols[9];
            for (int i = 0; i < 9; ++i) {
                cols[i].title = QStringLiteral("c%1").arg(i + 1);
                cols[i].name = cols[i].title;
                cols[i].width = 80;
                cols[i].dataKind = 1;
            }
            l.Init(cols, 9, 0);
            QElapsedTimer t;
            t.start();
            // returns with the first screen; the rest streams on the worker
            l.LoadContentFromRs(QString::fromLatin1(kPgListSql), nullptr);
            firstMs += double(t.nsecsElapsed()) / 1e6;
            l.WaitLoadFinish();
            if (l.GetItemCount() != 100000)
                state.SkipWithError("not all rows loaded");
        }
    }
    state.counters["first_screen_ms"] = benchmark::Counter(firstMs / double(std::max<qint64>(1, state.iterations())));
    g_pDataAgent = savedAgent;
    g_nDbKind = kind;
    g_nRunMode = mode;
    g_stDbEnv.sqlCfg = saved;
    g_stDbEnv.strProductVer = savedVer;
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PgListLoad)->Unit(benchmark::kMillisecond);

} // namespace
