// The first level of the project material in/out/stock statistic by type (142) over the hooker's row
// source for a period (movements, opening and closing) with 100,000 movement lines, on SQLite and
// PostgreSQL, beside a bare grouped query of the same movements in the same run.
#include "app/project/DHProjMtrlStat.h"
#include "bench/BenchFixtures.h"
#include "bench/BenchViewDb.h"
#include "platform/db/DbConnection.h"

#include <benchmark/benchmark.h>

namespace mtrliostat_bench {

// Fills a database with stock-in bills and their lines, then has one grouped statement over
// KP_ProjMtrlRowSource measured beside a plain grouping of v_ps_mtrl. One routine serves both
// engines, with pg choosing between them. Types, materials, bills and lines are written in that
// order, so the rows a later insert names by key are already there. All keys come from loop
// counters by remainder, which fixes the number of groups beforehand.
constexpr int kLines = 100000, kBills = 1000, kMaterials = 50, kTypes = 5, kProjects = 4;

void BM_MtrlIOStatLevel0(benchmark::State &state, bool pg)
{
    // Rows that refer to others are deleted first: lines before bills, materials before types.
    KpBenchViewDb db(pg, {QStringLiteral("delete from mtrlInstockDetail"), QStringLiteral("delete from mtrlInstock"),
                          QStringLiteral("delete from materialInfo"), QStringLiteral("delete from materialType"),
                          QStringLiteral("delete from project where projectId<>'00'")});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    DbConnection *c = db.agent->GetConn();
    DbError err;
    // One transaction spans all 101,055 inserts; committing each row by itself would make the
    // set-up far slower.
    c->begin(&err);
    for (int t = 1; t <= kTypes; ++t)
        c->execute(QStringLiteral("insert into materialType (mtrlTypeId,MTId,materialType,MT1) values (?,?,?,?)"), &err,
                   {t, QStringLiteral("00%1").arg(t), QStringLiteral("类别%1").arg(t), QStringLiteral("类别%1").arg(t)});
    // Material m gets type m % 5 + 1, so M7 is of type 3 and each type has 10 materials.
    for (int m = 0; m < kMaterials; ++m)
        c->execute(QStringLiteral("insert into materialInfo (materialInfoId,materialName,mtrlTypeId,unit) values (?,?,?,?)"), &err,
                   {QStringLiteral("M%1").arg(m), QStringLiteral("材料%1").arg(m), m % kTypes + 1, QStringLiteral("吨")});
    // Bill 13 is dated 2023-02-14 and belongs to P1. Days stop at 28, so every month yields a
    // valid date. The years 2022 to 2024 put bills before, inside and after the period asked for
    // below.
    for (int b = 0; b < kBills; ++b)
        c->execute(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,projectName,isAudited) values (?,?,?,?,1)"),
                   &err,
                   {QStringLiteral("CG%1").arg(b), QStringLiteral("20%1-%2-%3").arg(22 + b % 3).arg(b % 12 + 1, 2, 10, QLatin1Char('0')).arg(b % 28 + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("P%1").arg(b % kProjects), QStringLiteral("工程%1").arg(b % kProjects)});
    for (int i = 0; i < kLines; ++i)
        c->execute(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,materialName,unit,stockName,price,quantity,amount) "
                                  "values (?,?,?,?,'一号仓库',10,?,?)"),
                   &err,
                   {QStringLiteral("CG%1").arg(i % kBills), QStringLiteral("M%1").arg(i % kMaterials), QStringLiteral("材料%1").arg(i % kMaterials),
                    QStringLiteral("吨"), double(i % 7 + 1), double((i % 7 + 1) * 10)});
    c->commit(&err);
    const QString level0 = QStringLiteral("select projectId,projectName,materialType,unit,sum(beginQtty) as beginQtty,sum(beginAmt) as beginAmt,"
                                          "sum(inQtty) as inQtty,sum(inAmt) as inAmt,sum(outQtty) as outQtty,sum(outAmt) as outAmt,sum(useQtty) as useQtty,"
                                          "sum(useAmt) as useAmt,sum(addQtty) as addQtty,sum(addAmt) as addAmt from ")
                           + KP_ProjMtrlRowSource(QStringLiteral("tblName,detailId,projectId,projectName,materialType,unit"),
                                                  QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"))
                           + QStringLiteral(" group by projectId,projectName,materialType,unit order by projectId,materialType");
    // The yardstick groups by the same four columns but has no period, no opening sums and no
    // ordering.
    const QString bare = QStringLiteral("select projectId,projectName,materialType,unit,sum(inQtty),sum(inAmt),sum(outQtty),sum(useQtty),sum(addQtty),"
                                        "sum(addAmt) from v_ps_mtrl group by projectId,projectName,materialType,unit");
    // Line i falls to project i % 4 and type i % 5 + 1; 4 and 5 share no factor, so all 20 pairs
    // occur and 20 rows are expected.
    KpBenchLevel0(state, level0, bare, kProjects * kTypes, "rows");
}

void BM_MtrlIOStatLevel0_Sqlite(benchmark::State &state) { BM_MtrlIOStatLevel0(state, false); }
void BM_MtrlIOStatLevel0_Pg(benchmark::State &state) { BM_MtrlIOStatLevel0(state, true); }

BENCHMARK(BM_MtrlIOStatLevel0_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MtrlIOStatLevel0_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace mtrliostat_bench
