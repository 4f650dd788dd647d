// The head-office salary bill's auto-load of a month: 500 staff, 15,000 attendance rows of the month
// (and as many of the month before) and 1,000 rewards and punishments, read through the record set as
// the auto-load reads it, beside the same statement in the engine's own dialect run bare on the
// connection, in the same run, on SQLite and PostgreSQL.
#include "app/finance/DHSalary.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchViewDb.h"
#include "core/data/KpRs.h"
#include "platform/db/DbConnection.h"
#include "platform/db/dialect/Dialect.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace salary_bench {

// Fills a database with one month of salary data plus the month before, then times the bill's
// auto-load statement through the record set against the same statement run directly on the
// connection. The statement text comes from the bill's own row class, and a dialect rewrite of it
// serves the direct run. Seeding must come first, and both reads must return one row per staff
// member or the run is skipped. The SQLite and PostgreSQL entries share this one body.
constexpr int kStaff = 500, kAttendance = 15000, kRewards = 1000;

// Returns an empty string on success, otherwise the message of the first statement that failed.
// All rows go into one transaction, committed at the end.
QString seed(DbConnection *c)
{
    DbError err;
    if (!c->begin(&err))
        return err.message;
    auto run = [&](const QString &sql, const QVariantList &p) { return c->execute(sql, &err, p); };
    for (int s = 0; s < kStaff; ++s)
        if (!run(QStringLiteral("insert into staff (staffId,staffName,projectId,isIncumbency,isInUse,basicSalary) values (?,?,'00','是','是',?)"),
                 {QStringLiteral("S%1").arg(s, 4, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(s), 3000 + s}))
            return err.message;
    // The first 15,000 rows fall in November and the rest in October, which the benchmark does not
    // ask for. Each person has 30 rows a month; the day wraps at 28 to stay valid, so in November
    // days 1 and 2 occur twice per person.
    for (int i = 0; i < 2 * kAttendance; ++i) {
        const QString month = i < kAttendance ? QStringLiteral("2026-11") : QStringLiteral("2026-10");
        if (!run(QStringLiteral("insert into staffAtt (staffId,staffName,staffAttType,attDateTime,attDays,projectId,projectName) values (?,?,'上班',?,1,'00','公司总部')"),
                 {QStringLiteral("S%1").arg(i % kStaff, 4, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i % kStaff),
                  QStringLiteral("%1-%2 08:30:00").arg(month).arg(i / kStaff % 28 + 1, 2, 10, QLatin1Char('0'))}))
            return err.message;
    }
    // Two rows per person, 500 apart. Every third carries a punishment of 20 and every tenth is
    // marked 是, so row 0 has both, row 3 only the punishment and row 10 only the mark.
    for (int i = 0; i < kRewards; ++i)
        if (!run(QStringLiteral("insert into rewarAndPunish (rewarPunishId,rewarPunishDate,projectId,staffId,rewarAmount,punishAmount,waivCondition) "
                                "values (?,?,'00',?,?,?,?)"),
                 {QStringLiteral("JF%1").arg(i), QStringLiteral("2026-11-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                  QStringLiteral("S%1").arg(i % kStaff, 4, 10, QLatin1Char('0')), 100, i % 3 ? 0 : 20, i % 10 ? QStringLiteral("否") : QStringLiteral("是")}))
            return err.message;
    return c->commit(&err) ? QString() : err.message;
}

void BM_HeadOfficeSalaryAutoLoad(benchmark::State &state, bool pg)
{
    KpBenchViewDb db(pg, {QStringLiteral("delete from staff"), QStringLiteral("delete from rewarAndPunish"), QStringLiteral("delete from staffAtt")});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    // a failing statement's box answered
    kp::win::MessageBoxService::setResponder([](const kp::win::MessageBoxRequest &) { return IDOK; });
    // The destructor removes the message box responder on every way out, including the early skips
    // below, so it does not stay set for later benchmarks.
    struct Unset
    {
        ~Unset() { kp::win::MessageBoxService::setResponder({}); }
    } unset;
    if (db.count(QStringLiteral("select count(*) from staffAtt")) < 0)
        return state.SkipWithError("no attendance table staffAtt in the template");
    DbConnection *c = db.agent->GetConn();
    if (const QString failed = seed(c); !failed.isEmpty())
        return state.SkipWithError(qPrintable(failed));
    // the statement as the bill's rows ask for it
    CDHStaffSalaryDet rowsHooker;
    // The row object keeps only a pointer to this map, so the map has to outlive the call that
    // builds the statement.
    QHash<QString, QString> page{{QStringLiteral("salaryMonth"), QStringLiteral("2026-11")}};
    rowsHooker.m_bUseValMap = 1;
    rowsHooker.m_pValMap = &page;
    QString sql;
    rowsHooker.SetAutoLoadSql(sql);
    DbError err;
    // Rewritten once, outside the loop, so the bare time contains no translation; the record set
    // is given the original text.
    const QString own = DbDialect::rewrite(sql, pg ? DbEngine::Postgres : DbEngine::Sqlite, &err);
    if (own.isEmpty())
        return state.SkipWithError(qPrintable(err.message));
    double loadS = 0, bareS = 0;
    int loaded = 0, bare = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        loaded = KpBenchReadAll(sql);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        loadS += s;
        t.restart();
        DbRows rows;
        c->query(own, &rows, &err, {}, true);
        // Reset on each pass, so the check after the loop compares one pass with 500 rather than
        // the sum of three.
        bare = 0;
        for (rows.moveFirst(); !rows.isEOF(); rows.moveNext(), ++bare)
            for (int k = 0; k < rows.columnCount(); ++k)
                benchmark::DoNotOptimize(rows.value(k));
        bareS += t.nsecsElapsed() / 1e9;
    }
    if (loaded != kStaff || bare != kStaff)
        return state.SkipWithError(qPrintable(QStringLiteral("%1 rows loaded, %2 bare").arg(loaded).arg(bare)));
    // The counters are means over the iterations, in milliseconds; the floor of 1 keeps the
    // division valid if no iteration ran.
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["autoload_ms"] = loadS / n * 1e3;
    state.counters["bare_ms"] = bareS / n * 1e3;
    state.counters["ratio"] = bareS > 0 ? loadS / bareS : 0;
}

void BM_HeadOfficeSalaryAutoLoad_Sqlite(benchmark::State &state) { BM_HeadOfficeSalaryAutoLoad(state, false); }
void BM_HeadOfficeSalaryAutoLoad_Pg(benchmark::State &state) { BM_HeadOfficeSalaryAutoLoad(state, true); }

BENCHMARK(BM_HeadOfficeSalaryAutoLoad_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadOfficeSalaryAutoLoad_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace salary_bench
