// The stock statistics' first levels (269, 272, 275) for one month over a stock ledger of 200,000 rows
// (2,000 materials in 20 stocks), and the stage statistics (370, 374) for one month over day books of
// 100,000 rows each: the level-0 statement over the hooker's derived table, read whole through CKpRs,
// beside bare GROUP BYs by the same keys in the same run: of the rows the source reads (every row up
// to the month's end: "ratio") and of the month's rows alone ("ratio_month"). The growth sweep: the
// first level by material over ledgers of 100,000 to 1,000,000 rows beside the same bare reads.
#include "app/finance/DHStageStat.h"
#include "app/material/DHStockStat.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchTemplateDb.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLedgerRows = 200000, kMaterials = 2000, kStocks = 20, kBookRows = 100000;

struct StockStatBenchDb
{
    KpBenchTemplateDb db;
    bool ok = false;
    explicit StockStatBenchDb(int ledgerRows = kLedgerRows, bool dayBooks = true)
    {
        DbError err;
        DbConnection *c = db.ok ? db.agent->GetConn() : nullptr;
        auto exec = [&](const QString &sql) { return c && c->execute(sql, &err, {}, true); };
        // two years of movements from 2008 on, an opening row per material and stock among them
        ok = exec(QStringLiteral("insert into materialType (mtrlTypeId,materialType,MT1,MT2,MT3) with recursive n(x) as (select 1 union all "
                                 "select x + 1 from n where x < 50) select x, 'T' || x, 'A' || (x % 5), 'B' || (x % 10), 'C' || x from n"))
             && exec(QStringLiteral("insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) with recursive n(x) as "
                                    "(select 0 union all select x + 1 from n where x < %1) select 'M' || x, 'N' || (x % 500), x % 50 + 1, "
                                    "'S' || x, 'U' || (x % 4) from n")
                         .arg(kMaterials - 1))
             && exec(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                                    "stockName,materialname,spec,unit,price,amount) with recursive n(x) as (select 1 union all select x + 1 "
                                    "from n where x < %1) select 'mtrlInstock', case when x <= %2 then '1900-01-01' else date('2008-01-01', "
                                    "'+' || (x % 730) || ' days') end, 'b', 'B' || x, case when x % 3 = 0 then 0 else x % 40 end, "
                                    "case when x % 3 = 0 then x % 20 else 0 end, case when x % 3 = 0 then -(x % 20) else x % 40 end, "
                                    "'M' || (x % %3), 'P1', 'K' || ((x / %3) % %4), 'N' || ((x % %3) % 500), 'S' || (x % %3), "
                                    "'U' || ((x % %3) % 4), 10, 0 from n")
                         .arg(ledgerRows).arg(kMaterials * kStocks / 10).arg(kMaterials).arg(kStocks));
        for (const char *book : {"cashDayBookRow", "depositDayBookRow"}) {
            if (!dayBooks)
                break;
            const bool bank = QLatin1String(book) == QLatin1String("depositDayBookRow");
            ok = ok && exec(QStringLiteral("insert into %1 (%2dayBookDate,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,"
                                           "projectName,soBalance,dbPeriod) with recursive n(x) as (select 1 union all select x + 1 from n "
                                           "where x < %3) select %4date('2009-01-01', '+' || (x % 365) || ' days'), x / 365 + 1, 'd', "
                                           "'B' || x, case when x % 3 = 0 then null else x % 500 end, case when x % 3 = 0 then x % 300 "
                                           "else null end, 0, 'payIn', 'P' || (x % 200), 'N' || (x % 200), 0, 0 from n")
                                .arg(QLatin1String(book), bank ? QStringLiteral("accountId,") : QString())
                                .arg(kBookRows)
                                .arg(bank ? QStringLiteral("'A' || (x % 3), ") : QString()));
        }
        ok = ok && exec(QStringLiteral("analyze"));
    }
};

// The figures of a month's statistic beside the bare reads of every row up to the month's end and of
// the month's rows alone.
void reportMonth(benchmark::State &state, const KpBenchBeside &f)
{
    if (!f.ok())
        state.SkipWithError("a statement failed");
    state.counters["rows"] = f.rows;
    f.count(state, "stat_ms", {"bare_ms", "month_ms"}, {"ratio", "ratio_month"});
}

struct LevelCase {
    quint32 doid;
    const char *shown, *group;   // the definition's columns and grouping of level 0
    const char *bareKeys;        // the derived table's group keys
};
const LevelCase kStockLevels[] = {
    {269, "materialInfoId,materialName,MT1,MT2,MT3,spec,unit", "materialInfoId,materialName,MT1,MT2,MT3,spec,unit",
     "materialInfoId,materialName,MT1,MT2,MT3,spec,unit,stockName"},
    {272, "materialName,MT1,MT2,MT3,unit", "materialName,MT1,MT2,MT3,unit", "materialName,MT1,MT2,MT3,unit,stockName"},
    {275, "materialType,unit", "materialType,unit", "materialType,unit,stockName"},
};

// Level `level` of the stock statistic for March 2009 beside its bare reads, on the fixture's ledger.
void stockStatMonth(benchmark::State &state, int level, const StockStatBenchDb &sb)
{
    if (!sb.ok) {
        state.SkipWithError("the ledger could not be filled");
        return;
    }
    const LevelCase &c = kStockLevels[level];
    const QString sums = QStringLiteral("sum(beginQtty) as beginQtty,sum(beginAmt) as beginAmt,sum(inQtty) as inQtty,sum(inAmt) as inAmt,"
                                        "sum(outQtty) as outQtty,sum(outAmt) as outAmt,sum(addQtty) as addQtty,sum(addAmt) as addAmt");
    const QString stat = QStringLiteral("select %1,%2 from %3 group by %4")
                             .arg(QLatin1String(c.shown), sums, KpStockStatSource(c.doid, QStringLiteral("2009-03")), QLatin1String(c.group));
    const QString bare = QStringLiteral("select %1,sum(inQtty),sum(inAmt),sum(outQtty),sum(outAmt),sum(addQtty),sum(addAmt) from "
                                        "v_mtrlBill_full where stockDate<=#2009-03-31# group by %1")
                             .arg(QLatin1String(c.bareKeys));
    const QString month = QStringLiteral("select %1,sum(inQtty),sum(inAmt),sum(outQtty),sum(outAmt) from v_mtrlBill_full where stockDate "
                                         "between #2009-03-01# and #2009-03-31# group by %1")
                              .arg(QLatin1String(c.bareKeys));
    const KpBenchBeside f = KpBenchTimeBeside(state, stat, {bare, month});
    reportMonth(state, f);
    state.counters["bare_rows"] = f.bareRows.value(0);
}

void BM_StockStatMonth(benchmark::State &state)
{
    const StockStatBenchDb sb;
    stockStatMonth(state, int(state.range(0)), sb);
}

// The ledger's rows from the argument; the materials and stocks as above, so the groups stay the same.
void BM_StockStatMonthGrowth(benchmark::State &state)
{
    const StockStatBenchDb sb(int(state.range(0)), false);
    stockStatMonth(state, 0, sb);
}

void BM_StageStatMonth(benchmark::State &state)
{
    StockStatBenchDb sb;
    if (!sb.ok) {
        state.SkipWithError("the day books could not be filled");
        return;
    }
    const bool bank = state.range(0) == 1;
    const QString keys = bank ? QStringLiteral("projectId,projectName,accountId") : QStringLiteral("projectId,projectName");
    const QString stat = QStringLiteral("select * from %1").arg(KpStageStatSource(bank, QStringLiteral("2009-03-01"), QStringLiteral("2009-03-31")));
    const QString view = bank ? QStringLiteral("v_soDepositDayForStat") : QStringLiteral("v_soCashDayForStat");
    const QString bare = QStringLiteral("select %1,sum(debit),sum(crebit),sum(addBalance) from %2 where dayBookDate<=#2009-03-31# group by %1")
                             .arg(keys, view);
    const QString month = QStringLiteral("select %1,sum(debit),sum(crebit),sum(addBalance) from %2 where dayBookDate between #2009-03-01# "
                                         "and #2009-03-31# group by %1")
                              .arg(keys, view);
    reportMonth(state, KpBenchTimeBeside(state, stat, {bare, month}));
}

} // namespace

// 0: by material (269), 1: by name (272), 2: by type (275)
BENCHMARK(BM_StockStatMonth)->DenseRange(0, 2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// 0: the cash book (370), 1: the bank book (374)
// ledger rows: 100,000, 300,000, 1,000,000
BENCHMARK(BM_StockStatMonthGrowth)->Arg(100000)->Arg(300000)->Arg(1000000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageStatMonth)->DenseRange(0, 1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
