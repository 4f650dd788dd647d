// The data backup and restore: an SQLite database of about 300 MB (compaction and online copy; the checked
// copy put back) beside a plain copy of its file; a PostgreSQL database of 1,000,000 rows through the
// backup's and the restore's workers beside pg_dump and pg_restore run directly.
#include "BenchTemplateDb.h"
#include "PgBenchDb.h"
#include "core/maint/DataBackup.h"
#include "core/maint/DataRestore.h"

#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

// One database for all the SQLite benchmarks here, filled on first use and kept until the process
// ends. `filled` is set before the work, so a failed filling is not tried again. Callers have to
// check `ok` on the result.
KpBenchTemplateDb &bigFileDb()
{
    static KpBenchTemplateDb db;
    static bool filled = false;
    if (db.ok && !filled) {
        filled = true;
        db.agent->Execute(QStringLiteral("create table benchBlob (id long, body memo)"));
        // One transaction around all the inserts; otherwise each of the 200,000 would be committed
        // by itself.
        db.agent->BeginTrans();
        const QString body = QString(500, u'备');   // about 1.5 KB of UTF-8
        // 200,000 rows of 500 characters at 3 bytes each make 300,000,000 bytes, which is nearly
        // all of the file.
        for (int i = 0; i < 200000; ++i)
            db.agent->ExecuteParams(QStringLiteral("insert into benchBlob (id, body) values (?, ?)"), {i, body});
        db.agent->CommitTrans();
    }
    return db;
}

// The compaction is timed together with the copy, and so is removing the previous backup.
void BM_BackupSqliteFile(benchmark::State &state)
{
    KpBenchTemplateDb &db = bigFileDb();
    if (!db.ok) {
        state.SkipWithError("no template database");
        return;
    }
    const QString target = db.app.filePath(QStringLiteral("bak/b.flBak"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    for (auto _ : state) {
        QFile::remove(target);
        KP_CompactAround();
        benchmark::DoNotOptimize(KP_CopyDbFile(target, nullptr));
    }
    // Read after the loop, when the last backup still lies there; its size stands for every
    // iteration.
    state.SetBytesProcessed(state.iterations() * QFileInfo(target).size());
}
BENCHMARK(BM_BackupSqliteFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: a plain copy of the database file.
void BM_BackupSqliteCopyBaseline(benchmark::State &state)
{
    KpBenchTemplateDb &db = bigFileDb();
    if (!db.ok) {
        state.SkipWithError("no template database");
        return;
    }
    const QString source = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    const QString target = db.app.filePath(QStringLiteral("bak/copy.db"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The agent's connection is closed first, so that it does not hold the file open while it is
    // copied as plain bytes.
    db.agent->CloseConn();
    for (auto _ : state) {
        // QFile::copy does not overwrite, so without this the second iteration would copy nothing.
        QFile::remove(target);
        benchmark::DoNotOptimize(QFile::copy(source, target));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
}
BENCHMARK(BM_BackupSqliteCopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// The backup is made once, outside the timing. Each iteration then restores from a fresh copy of
// it and never works on the backup itself.
void BM_RestoreSqliteFile(benchmark::State &state)
{
    KpBenchTemplateDb &db = bigFileDb();
    if (!db.ok) {
        state.SkipWithError("no template database");
        return;
    }
    const QString backup = db.app.filePath(QStringLiteral("bak/r.flBak"));
    QDir().mkpath(QFileInfo(backup).absolutePath());
    KP_CopyDbFile(backup, nullptr);
    const QString copy = KP_DbFileInUse() + QStringLiteral(".restore");
    for (auto _ : state) {
        // as the dialog does: the copy beside the database, its checks, one online copy into it
        QFile::remove(copy);
        QFile::copy(backup, copy);
        QString why;
        DbError err;
        // The check comes first and a failure there skips the copy into the database. Only the
        // step that failed should have left a text, so the message joins both.
        if (!KP_CheckSqliteBackup(copy, &why) || !db.agent->CopyFileIntoDb(copy, &err))
            state.SkipWithError(qPrintable(why + err.message));
        QFile::remove(copy);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(backup).size());
}
BENCHMARK(BM_RestoreSqliteFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// Returns null when there is no server database to use, and callers then leave at once. The table
// is built once per process and dropped first, because an earlier run may have left one in the
// database.
PgBenchDb *bigServerDb(benchmark::State &state)
{
    PgBenchDb *d = KpPgBenchDb(state);
    static bool filled = false;
    if (d && !filled) {
        filled = true;
        DbError err;
        auto c = DbConnection::open(d->params(), &err);
        if (c) {
            c->execute(QStringLiteral("drop table if exists benchrows"), &err, {}, true);
            // generate_series includes both ends, giving exactly 1,000,000 rows, from (1, 'row 1',
            // 1.5) to (1000000, 'row 1000000', 1500000.0).
            c->execute(QStringLiteral("create table benchrows as select g as id, 'row ' || g as name, g * 1.5 as amt "
                                      "from generate_series(1, 1000000) g"),
                       &err, {}, true);
        }
    }
    return d;
}

// Runs the backup's worker through the same job object each time and waits for it, so the time
// covers the whole job, from start to join.
void BM_BackupPgWorker(benchmark::State &state)
{
    PgBenchDb *d = bigServerDb(state);
    if (!d)
        return;
    d->useAsSystemDb();
    QTemporaryDir dir;
    _stDbJob job;
    for (auto _ : state) {
        job.path = dir.filePath(QStringLiteral("pg.flBak"));
        // The job is reused, so the mark of the previous run is cleared before the next start.
        job.done = 0;
        job.Start(BackupWorker);
        job.Join();
        if (job.result != 1)
            state.SkipWithError(qPrintable(job.error));
    }
    // useAsSystemDb() pointed the program at the server; these go back to 0, the file database,
    // for the benchmarks that follow.
    g_nDbKind = 0;
    g_nRunMode = 0;
}
BENCHMARK(BM_BackupPgWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: pg_dump of the same database run directly.
void BM_BackupPgDumpBaseline(benchmark::State &state)
{
    PgBenchDb *d = bigServerDb(state);
    if (!d)
        return;
    const PgServer &s = PgServer::instance();
    QTemporaryDir dir;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // pg_dump takes the password from its environment; without it the process could stop to
        // ask for one.
        env.insert(QStringLiteral("PGPASSWORD"), s.password());
        p.setProcessEnvironment(env);
        p.start(KP_PgToolPath(QStringLiteral("pg_dump")),
                {QStringLiteral("-h"), s.host(), QStringLiteral("-p"), QString::number(s.port()), QStringLiteral("-U"), s.user(),
                 QStringLiteral("-Fc"), QStringLiteral("-f"), dir.filePath(QStringLiteral("direct.dump")), QStringLiteral("kpbench")});
        // -1 lifts the default limit of 30 seconds, after which the wait would return with the
        // dump still running.
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.exitCode());
    }
}
BENCHMARK(BM_BackupPgDumpBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// One backup is made before the timing starts. Its job is then reused, so `path` still names the
// archive when the restore's worker runs, and `sql` carries the name of the database.
void BM_RestorePgWorker(benchmark::State &state)
{
    PgBenchDb *d = bigServerDb(state);
    if (!d)
        return;
    d->useAsSystemDb();
    QTemporaryDir dir;
    _stDbJob job;
    job.path = dir.filePath(QStringLiteral("pg.flBak"));
    job.Start(BackupWorker);
    job.Join();
    for (auto _ : state) {
        job.sql = QStringLiteral("kpbench");
        job.done = 0;
        job.Start(RestoreWorker);
        job.Join();
        if (job.result != 1)
            state.SkipWithError(qPrintable(job.error));
    }
    g_nDbKind = 0;
    g_nRunMode = 0;
}
BENCHMARK(BM_RestorePgWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: pg_restore of the same archive into a new database, run directly.
void BM_RestorePgRestoreBaseline(benchmark::State &state)
{
    PgBenchDb *d = bigServerDb(state);
    if (!d)
        return;
    d->useAsSystemDb();
    QTemporaryDir dir;
    _stDbJob job;
    job.path = dir.filePath(QStringLiteral("pg.flBak"));
    job.Start(BackupWorker);
    job.Join();
    const PgServer &s = PgServer::instance();
    DbError err;
    // Opened with the server's own parameters, not those of the benchmark database. PostgreSQL
    // refuses to drop a database from a session connected to it.
    auto c = DbConnection::open(s.params(), &err);
    for (auto _ : state) {
        // Dropping and creating the target are inside the loop, so the baseline's time includes
        // them. IF EXISTS lets the first iteration pass when there is nothing to drop.
        c->execute(QStringLiteral("DROP DATABASE IF EXISTS kpbench_direct"), &err, {}, true);
        c->execute(QStringLiteral("CREATE DATABASE kpbench_direct"), &err, {}, true);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.password());
        p.setProcessEnvironment(env);
        // With --no-owner the restored objects belong to the connecting user, so the owners named
        // in the archive need not exist.
        p.start(KP_PgToolPath(QStringLiteral("pg_restore")),
                {QStringLiteral("-h"), s.host(), QStringLiteral("-p"), QString::number(s.port()), QStringLiteral("-U"), s.user(),
                 QStringLiteral("--no-owner"), QStringLiteral("-d"), QStringLiteral("kpbench_direct"), job.path});
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.exitCode());
    }
    // Removes the database of the last iteration, which would otherwise stay on the server.
    c->execute(QStringLiteral("DROP DATABASE IF EXISTS kpbench_direct"), &err, {}, true);
    g_nDbKind = 0;
    g_nRunMode = 0;
}
BENCHMARK(BM_RestorePgRestoreBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
