// The database layer beside bare SQLite: 100,000 inserts in one transaction, reading them back,
// and the dialect rewriter's cost on a cached and an uncached statement and on deep ones.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/db/dialect/Dialect.h"

namespace {

constexpr int kDbRows = 100000;

struct RsBenchDb
{
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/bench.db"); }
    void fresh()
    {
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
        DbConnectParams p;
        p.path = path();
        p.create = true;
        auto c = DbConnection::open(p, nullptr);
        c->execute(QStringLiteral("create table bench (id long, name text(50), amt currency)"), nullptr);
    }
};

RsBenchDb &rsDb()
{
    static RsBenchDb d;
    return d;
}

QString connStr() { return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(rsDb().path()); }

// Bare prepared inserts of the same rows into a fresh table; seconds of the transaction.
double bareInserts()
{
    rsDb().fresh();
    sqlite3 *h = nullptr;
    sqlite3_open(rsDb().path().toUtf8().constData(), &h);
    sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "insert into bench (id, name, amt) values (?, ?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kDbRows; ++i) {
        QByteArray name = "name" + QByteArray::number(i);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, i + 0.5);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    const double s = t.nsecsElapsed() / 1e9;
    sqlite3_close(h);
    return s;
}

// The statements as the system writes them (values in the text) through the agent, beside bare
// prepared inserts in the same run: `ratio` with the texts formatted in the loop, `ratio_execute`
// for Execute alone (the texts formatted beforehand).
void BM_InsertThroughAgent(benchmark::State &state)
{
    QStringList texts;
    texts.reserve(kDbRows);
    for (int i = 0; i < kDbRows; ++i)
        texts << QStringLiteral("insert into bench (id, name, amt) values (%1, 'name%1', %1.5)").arg(i);
    double formatted = 0, ready = 0, bare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare = bareInserts();
        for (int pass = 0; pass < 2; ++pass) {
            rsDb().fresh();
            CDataAgent agent;
            agent.Connect(connStr());
            QElapsedTimer t;
            if (pass == 1)
                state.ResumeTiming();
            t.start();
            agent.BeginTrans();
            if (pass == 0)
                for (const QString &s : std::as_const(texts))
                    agent.Execute(s);
            else
                for (int i = 0; i < kDbRows; ++i)
                    agent.Execute(QStringLiteral("insert into bench (id, name, amt) values (%1, 'name%1', %1.5)").arg(i));
            agent.CommitTrans();
            (pass == 0 ? ready : formatted) = t.nsecsElapsed() / 1e9;
            if (pass == 1)
                state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["execute_ms"] = ready * 1e3;
    state.counters["ratio_execute"] = bare > 0 ? ready / bare : 0;
    state.counters["ratio"] = bare > 0 ? formatted / bare : 0;
    state.SetItemsProcessed(state.iterations() * kDbRows);
}
BENCHMARK(BM_InsertThroughAgent)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertBarePrepared(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(bareInserts());
    state.SetItemsProcessed(state.iterations() * kDbRows);
}
BENCHMARK(BM_InsertBarePrepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void fillOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    rsDb().fresh();
    CDataAgent agent;
    agent.Connect(connStr());
    agent.BeginTrans();
    for (int i = 0; i < kDbRows; ++i)
        agent.Execute(QStringLiteral("insert into bench (id, name, amt) values (%1, 'name%1', %1.5)").arg(i));
    agent.CommitTrans();
}

void BM_ReadThroughKpRs(benchmark::State &state)
{
    fillOnce();
    CDataAgent agent;
    agent.Connect(connStr());
    for (auto _ : state) {
        CKpRs rs;
        rs.GetRs(&agent, QStringLiteral("select id, name, amt from bench"));
        QString a, b, c;
        qint64 n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.GetFldVal(short(0), a);
            rs.GetFldVal(short(1), b);
            rs.GetFldVal(short(2), c);
            n += a.size() + b.size() + c.size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kDbRows);
}
BENCHMARK(BM_ReadThroughKpRs)->Unit(benchmark::kMillisecond);

void BM_ReadBareStep(benchmark::State &state)
{
    fillOnce();
    sqlite3 *h = nullptr;
    sqlite3_open(rsDb().path().toUtf8().constData(), &h);
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "select id, name, amt from bench", -1, &st, nullptr);
        qint64 n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // the same texts the wrapper gives
            QString a = QString::number(sqlite3_column_int64(st, 0));
            QString b = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
            QString c = QString::number(sqlite3_column_double(st, 2), 'g', 15);
            n += a.size() + b.size() + c.size();
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations() * kDbRows);
}
BENCHMARK(BM_ReadBareStep)->Unit(benchmark::kMillisecond);

const QString kSimple = QStringLiteral("select top 1 userName from kpUser where userID='%1' and isAudited=True");

void BM_RewriteUncached(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DbDialect::rewrite(kSimple.arg(++i), DbEngine::Sqlite));
}
BENCHMARK(BM_RewriteUncached);

void BM_RewriteCached(benchmark::State &state)
{
    const QString s = kSimple.arg(1);
    DbDialect::rewriteCached(s, DbEngine::Sqlite);
    for (auto _ : state)
        benchmark::DoNotOptimize(DbDialect::rewriteCached(s, DbEngine::Sqlite));
}
BENCHMARK(BM_RewriteCached);

// Deep statements: 200 nested calls of a function the rewriter keeps, 200 of one it rewrites, and
// 10,000 nested parentheses (refused at the nesting limit). Each takes time linear in its length.
QString nestedStatement(int depth, const QString &open)
{
    return QStringLiteral("select ") + open.repeated(depth) + u'1' + QStringLiteral(")").repeated(depth)
           + QStringLiteral(" from [t]");
}

void BM_RewriteNestedCalls(benchmark::State &state)
{
    const QString s = nestedStatement(200, QStringLiteral("f("));
    for (auto _ : state)
        benchmark::DoNotOptimize(DbDialect::rewrite(s, DbEngine::Sqlite));
}
BENCHMARK(BM_RewriteNestedCalls);

void BM_RewriteNestedRewrittenCalls(benchmark::State &state)
{
    const QString s = nestedStatement(200, QStringLiteral("ucase("));
    for (auto _ : state)
        benchmark::DoNotOptimize(DbDialect::rewrite(s, DbEngine::Postgres));
}
BENCHMARK(BM_RewriteNestedRewrittenCalls);

void BM_RewriteNestedParens(benchmark::State &state)
{
    const QString s = nestedStatement(10000, QStringLiteral("("));
    for (auto _ : state) {
        DbError err;
        benchmark::DoNotOptimize(DbDialect::rewrite(s, DbEngine::Sqlite, &err));
    }
}
BENCHMARK(BM_RewriteNestedParens);

// The T-SQL UPDATE ... FROM of the approval settings.
void BM_RewriteUpdateFrom(benchmark::State &state)
{
    const QString s = QStringLiteral(
        "update [billAuditState] set [auditStepCfged]=2,[currAuditorType]=b.[auditorType],[currDept]=b.[dept],"
        "[currAuditor]=b.[auditor]  from [billAuditState] a,[_tq_auditCfg] b where a.[doName]=b.[doName] and "
        "a.[doName]='%1' and a.[currAuditStep]<=a.[auditStepCfged] and a.[currAuditStep]=1 and b.[auditStep]=1 ");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DbDialect::rewrite(s.arg(++i), DbEngine::Postgres));
}
BENCHMARK(BM_RewriteUpdateFrom);

// A simple statement's run on the connection, raw and with the cached rewrite.
void BM_SimpleQueryRaw(benchmark::State &state)
{
    fillOnce();
    DbConnectParams p;
    p.path = rsDb().path();
    auto c = DbConnection::open(p, nullptr);
    DbRows r;
    const QString native = DbDialect::rewrite(QStringLiteral("select top 1 name from bench where id=%1").arg(77), DbEngine::Sqlite);
    for (auto _ : state)
        c->query(native, &r, nullptr, {}, true);
}
BENCHMARK(BM_SimpleQueryRaw);

// The same statement with its rewrite (cached) beside the engine's text run as it is, alternating in
// rounds so that both see the same machine: `ratio` of the rewritten to the raw.
void BM_SimpleQueryRewritten(benchmark::State &state)
{
    fillOnce();
    DbConnectParams p;
    p.path = rsDb().path();
    auto c = DbConnection::open(p, nullptr);
    DbRows r;
    const QString sys = QStringLiteral("select top 1 name from bench where id=%1").arg(77);
    const QString native = DbDialect::rewrite(sys, DbEngine::Sqlite);
    constexpr int kRound = 200;
    qint64 rawNs = 0, sysNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRound; ++i)
            c->query(native, &r, nullptr, {}, true);
        rawNs += t.nsecsElapsed();
        state.ResumeTiming();
        t.start();
        for (int i = 0; i < kRound; ++i)
            c->query(sys, &r, nullptr);
        sysNs += t.nsecsElapsed();
    }
    state.counters["raw_us"] = rawNs / 1e3 / double(state.iterations() * kRound);
    state.counters["rewritten_us"] = sysNs / 1e3 / double(state.iterations() * kRound);
    state.counters["ratio"] = rawNs > 0 ? double(sysNs) / double(rawNs) : 0;
    state.SetItemsProcessed(state.iterations() * kRound);
}
BENCHMARK(BM_SimpleQueryRewritten);

} // namespace

namespace {

// A writer waiting for another connection's write transaction, which holds the lock 20 ms: the figure
// is the wait beyond those 20 ms (manual time). Our connection's busy handler beside SQLite's own
// sqlite3_busy_timeout on the same file.
constexpr int kHoldMs = 20;

template <class Open, class Exec, class Close>
void lockWait(benchmark::State &state, Open open, Exec exec, Close close)
{
    rsDb().fresh();
    auto a = open(), b = open();
    for (auto _ : state) {
        std::atomic<bool> held{false};
        std::thread holder([&] {
            exec(a, "BEGIN IMMEDIATE");
            exec(a, "INSERT INTO bench (id, name, amt) VALUES (1, 'a', 1)");
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
            exec(a, "COMMIT");
        });
        while (!held)
            std::this_thread::yield();
        const auto t0 = std::chrono::steady_clock::now();
        exec(b, "BEGIN IMMEDIATE");
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        exec(b, "COMMIT");
        holder.join();
        state.SetIterationTime(std::max(0.0, waited - kHoldMs / 1000.0));
    }
    close(a);
    close(b);
}

void BM_LockWaitOurHandler(benchmark::State &state)
{
    lockWait(
        state,
        [] {
            DbConnectParams p;
            p.path = rsDb().path();
            return DbConnection::open(p, nullptr).release();
        },
        [](DbConnection *c, const char *sql) { c->execute(QString::fromLatin1(sql), nullptr, {}, true); },
        [](DbConnection *c) { delete c; });
}
BENCHMARK(BM_LockWaitOurHandler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LockWaitLibraryTimeout(benchmark::State &state)
{
    lockWait(
        state,
        [] {
            sqlite3 *h = nullptr;
            sqlite3_open(rsDb().path().toUtf8().constData(), &h);
            sqlite3_exec(h, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(h, 30000);
            return h;
        },
        [](sqlite3 *h, const char *sql) { sqlite3_exec(h, sql, nullptr, nullptr, nullptr); },
        [](sqlite3 *h) { sqlite3_close(h); });
}
BENCHMARK(BM_LockWaitLibraryTimeout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
