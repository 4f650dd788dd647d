// A list of 100,000 rows of a 10-column query: the first screen, all rows and a sort, beside a bare
// sqlite3 read of the same rows.
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvListCtrl.h"
#include "platform/sys/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr int kListRows = 100000;
const char *kSql = "select id, c1, c2, c3, c4, c5, c6, c7, c8, c9 from big";

struct ListFixture {
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    QString dbFile;
    ListFixture()
    {
        QDir(app.path()).mkpath(QStringLiteral("data"));
        g_strAppPath = app.path();
        g_nDbKind = 0;
        g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
        DbConnectParams p;
        dbFile = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        p.path = dbFile;
        p.create = true;
        DbError err;
        auto c = DbConnection::open(p, &err);
        c->executeScript(QStringLiteral("create table _tq_kpSys (dbVer text(20)); insert into _tq_kpSys values ('1.0.8.0')"), &err);
        c->execute(QStringLiteral("create table big (id integer, c1 text, c2 real, c3 integer, c4 text, c5 text, "
                                  "c6 real, c7 text, c8 integer, c9 text)"), &err, {}, true);
        c->execute(QStringLiteral("insert into big with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                                  "select x, 'name ' || x, x * 1.25, x % 97, '2024-01-02 03:04:05', 'text of row ' || x, "
                                  "x / 3.0, 'B' || (x % 13), x % 2, 'note' from n").arg(kListRows), &err, {}, true);
        c.reset();
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
    }
    ~ListFixture()
    {
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
    }
};

ListFixture &listFixture()
{
    static ListFixture f;
    return f;
}

void initColumns(CAdvListCtrl &l)
{
    _st_AdvLCColsInfo cols[9];
    const quint16 kinds[] = {1, 6, 5, 2, 1, 5, 1, 5, 1};
    for (int i = 0; i < 9; ++i) {
        cols[i].title = QStringLiteral("c%1").arg(i + 1);
        cols[i].name = cols[i].title;
        cols[i].width = 80;
        cols[i].dataKind = kinds[i];
    }
    l.Init(cols, 9, 0);
}

// The same rows read with the sqlite3 API into texts; seconds.
double bareRead()
{
    ListFixture &f = listFixture();
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(f.dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &st, nullptr);
    QVector<QStringList> rows;
    rows.reserve(kListRows);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList r;
        r.reserve(10);
        for (int c = 0; c < 10; ++c)
            r << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        rows.append(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    benchmark::DoNotOptimize(rows);
    return t.nsecsElapsed() / 1e9;
}

void BM_BareSqliteRead(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(bareRead());
    state.SetItemsProcessed(state.iterations() * kListRows);
}
BENCHMARK(BM_BareSqliteRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// To the first screen (LoadContentFromRs returns with the first rows) and to all rows, beside the
// bare read of the same run (`ratio`: all rows to the bare read).
void BM_AdvListLoad(benchmark::State &state)
{
    listFixture();
    double firstMs = 0, allS = 0, bareS = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bareS += bareRead();
        state.ResumeTiming();
        CAdvListCtrl l;
        l.resize(800, 600);
        initColumns(l);
        QElapsedTimer t;
        t.start();
        l.LoadContentFromRs(QString::fromUtf8(kSql), nullptr);
        firstMs += double(t.nsecsElapsed()) / 1e6;
        l.WaitLoadFinish();
        allS += t.nsecsElapsed() / 1e9;
        if (l.GetItemCount() != kListRows) {
            state.SkipWithError("not all rows loaded");
            break;
        }
        state.PauseTiming();
        l.DeleteAllRows();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["first_screen_ms"] = benchmark::Counter(firstMs / n);
    state.counters["all_rows_ms"] = benchmark::Counter(allS * 1e3 / n);
    state.counters["bare_ms"] = benchmark::Counter(bareS * 1e3 / n);
    state.counters["ratio"] = benchmark::Counter(bareS > 0 ? allS / bareS : 0);
    state.SetItemsProcessed(state.iterations() * kListRows);
}
BENCHMARK(BM_AdvListLoad)->Unit(benchmark::kMillisecond);

// Later loads on the same control (a query run again): each clears the rows of the one before, so the
// first screen counts the clear and the new worker's start as well.
void BM_AdvListReload(benchmark::State &state)
{
    listFixture();
    CAdvListCtrl l;
    l.resize(800, 600);
    initColumns(l);
    l.LoadContentFromRs(QString::fromUtf8(kSql), nullptr);
    l.WaitLoadFinish();
    double firstMs = 0, worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        l.LoadContentFromRs(QString::fromUtf8(kSql), nullptr);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        firstMs += ms;
        worstMs = std::max(worstMs, ms);
        l.WaitLoadFinish();
        if (l.GetItemCount() != kListRows)
            state.SkipWithError("not all rows loaded");
    }
    state.counters["first_screen_ms"] = benchmark::Counter(firstMs / double(state.iterations()));
    state.counters["first_screen_max_ms"] = benchmark::Counter(worstMs);
    state.SetItemsProcessed(state.iterations() * kListRows);
}
BENCHMARK(BM_AdvListReload)->Unit(benchmark::kMillisecond)->Iterations(6);

// A column click on a list filled by the owner: sorted in memory.
void BM_AdvListLocalSort(benchmark::State &state)
{
    listFixture();
    CAdvListCtrl l;
    initColumns(l);
    l.LoadContentFromRs(QString::fromUtf8(kSql), nullptr);
    l.WaitLoadFinish();
    // reload the same rows as owner rows so that the sort is a local one
    QVector<QStringList> rows;
    for (int r = 0; r < l.GetItemCount(); ++r) {
        QStringList c;
        for (int k = 0; k < 10; ++k)
            c << l.GetItemText(r, k);
        rows << c;
    }
    CAdvListCtrl own;
    initColumns(own);
    for (const QStringList &r : rows)
        own.AddRow(r, r[1]);
    int col = 3;
    for (auto _ : state)
        own.OnColumnClick(col, false);
    state.SetItemsProcessed(state.iterations() * kListRows);
}
BENCHMARK(BM_AdvListLocalSort)->Unit(benchmark::kMillisecond);

// A column click on an SQL-loaded list: the database sorts, the list loads again to its end.
void BM_AdvListRequerySort(benchmark::State &state)
{
    listFixture();
    CAdvListCtrl l;
    initColumns(l);
    l.LoadContentFromRs(QString::fromUtf8(kSql), nullptr);
    l.WaitLoadFinish();
    for (auto _ : state) {
        l.OnColumnClick(3, false);
        l.WaitLoadFinish();
    }
    state.SetItemsProcessed(state.iterations() * kListRows);
}
BENCHMARK(BM_AdvListRequerySort)->Unit(benchmark::kMillisecond);

} // namespace
