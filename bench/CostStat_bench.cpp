// The first level of the construction-part cost statistic (123, one row per project part with its
// part names and project) over 100,000 cost rows of 200 parts, on SQLite and PostgreSQL, beside a bare
// grouped query of the same rows in the same run.
#include "bench/BenchFixtures.h"
#include "bench/BenchViewDb.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>

namespace coststat_bench {

// 100,000 rows over 200 parts give 500 cost rows to each part.
constexpr int kCostRows = 100000, kParts = 200;

void BM_PartCostStatLevel0(benchmark::State &state, bool pg)
{
    // The project with id 00 survives the emptying; the four projects inserted below are P0 to P3.
    KpBenchViewDb db(pg, {QStringLiteral("delete from v_consSiteCost"), QStringLiteral("delete from projPartDet"),
                          QStringLiteral("delete from project where projectId<>'00'")});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    DbConnection *c = db.agent->GetConn();
    DbError err;
    // The whole filling is one transaction, so that 100,000 inserts don't mean as many commits.
    c->begin(&err);
    for (int p = 0; p < 4; ++p)
        c->execute(QStringLiteral("insert into project (projectId,projectName) values (?,?)"), &err,
                   {QStringLiteral("P%1").arg(p), QStringLiteral("工程%1").arg(p)});
    // Part 37, for example, belongs to P1 (37 % 4) and is named 楼3 and 层7, from 37 / 10 and 37 %
    // 10.
    for (int i = 1; i <= kParts; ++i)
        c->execute(QStringLiteral("insert into projPartDet (projDetId,projectId,PP1,PP2) values (?,?,?,?)"), &err,
                   {i, QStringLiteral("P%1").arg(i % 4), QStringLiteral("楼%1").arg(i / 10), QStringLiteral("层%1").arg(i % 10)});
    for (int i = 0; i < kCostRows; ++i) {
        // Runs from 1 to 200 and starts over: row 0 goes to part 1, row 199 to part 200, row 200
        // to part 1 again. The project is taken from the part by the same % 4 as above, so a cost
        // row and its part agree on it. Days stop at 28, which is valid in each month.
        const int part = i % kParts + 1;
        c->execute(QStringLiteral("insert into v_consSiteCost (tblName,billType,billId,projectId,projDetId,costDate,laborCost,mtrlFee,actCost) "
                                  "values ('subletPrg','分包进度',?,?,?,?,?,?,?)"),
                   &err,
                   {QStringLiteral("J%1").arg(i), QStringLiteral("P%1").arg(part % 4), part,
                    QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                    double(i % 500), double(i % 70), double(i % 500 + i % 70)});
    }
    c->commit(&err);
    const QString level0 = QStringLiteral("select projDetId,projectId,projectName,PP1,PP2,PP3,PP4,PP5,costCount,measureCost,laborCost,subletCost,"
                                          "mtrlFee,mtrlProcess,manageFee,otherCost,actCost from v_ps_partStat order by projectId,projDetId");
    // Groups the cost rows alone, without part names or project, and yields 200 groups. Its
    // distance from the first statement is the price of the names and the further sums.
    const QString bare = QStringLiteral("select projDetId,count(*),sum(laborCost),sum(mtrlFee),sum(actCost) from v_consSiteCost "
                                        "where projDetId is not null group by projDetId");
    KpBenchLevel0(state, level0, bare, kParts, "parts");
}

void BM_PartCostStatLevel0_Sqlite(benchmark::State &state) { BM_PartCostStatLevel0(state, false); }
void BM_PartCostStatLevel0_Pg(benchmark::State &state) { BM_PartCostStatLevel0(state, true); }

BENCHMARK(BM_PartCostStatLevel0_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartCostStatLevel0_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace coststat_bench
