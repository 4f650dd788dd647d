// A stocktaking of 2,000 lines over a stock ledger of 200,000 rows (book stock per line, the lines'
// figures, one ledger row per line, the current stock, the seals of the project's bills) and its
// removal, beside a bare GROUP BY of the same ledger rows with bare inserts (and deletes) of the same
// ledger rows, in one transaction each, in the same run.
#include "app/KpMoney.h"
#include "app/material/DHStockBills.h"
#include "bench/BenchTemplateDb.h"
#include "core/data/KpRs.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 2000;
constexpr int kRowsPerMaterial = 100;  // 200,000 ledger rows
constexpr int kStockIns = 500;         // the project's stock-in bills, sealed and unsealed

using Db = KpBenchTemplateDb;

QString mtrl(int i) { return QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')); }

// The materials, their ledger rows in stock A of project P1 (in 5 at 2, out 4 at 2 alternately, so each
// material holds 50), the stock-in bills of the year and the stocktaking PD1 of 2024-12-31 counting 48
// of each at 2.
bool seedLedger(Db &db)
{
    KpBenchUseProgramCatalogue(db.app.path());
    bool ok = db.ok;
    auto run = [&](const QString &sql) { ok = ok && db.agent->Execute(sql, 0); };
    db.agent->BeginTrans();
    run(QStringLiteral("update mtrlManageCfg set stockNumUse='是',stockBy='按公司库存数量'"));
    const QDate first(2024, 1, 1);
    for (int b = 0; b < kStockIns; ++b)
        run(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,isInvt) values ('CG%1',#%2#,'P1','否')")
                .arg(b)
                .arg(first.addDays(b % 366).toString(QStringLiteral("yyyy-MM-dd"))));
    for (int m = 1; m <= kLines; ++m) {
        const QString id = mtrl(m);
        run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,unit) values ('%1','材料%1','吨')").arg(id));
        for (int r = 0; r < kRowsPerMaterial; ++r) {
            const bool in = r % 2 == 0;
            run(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
                               "values ('mtrlInstock','%1','材料采购','CG%2',%3,%4,%5,'%6','P1','A',2,%7)")
                    .arg(first.addDays((m + r) % 366).toString(QStringLiteral("yyyy-MM-dd")), QString::number(r % kStockIns),
                         in ? QStringLiteral("5") : QStringLiteral("0"), in ? QStringLiteral("0") : QStringLiteral("4"),
                         in ? QStringLiteral("5") : QStringLiteral("-4"), id, in ? QStringLiteral("10") : QStringLiteral("-8")));
        }
        run(QStringLiteral("insert into mtrlStockInvtDet (invtId,materialInfoId,materialName,unit,preInPrice,realQtty,realAmt) "
                           "values ('PD1','%1','材料%1','吨',2,48,96)").arg(id));
    }
    run(QStringLiteral("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1',#2024-12-31#,'P1','A')"));
    return db.agent->CommitTrans() && ok;
}

// The bare side: the book stock of the same rows in one GROUP BY, the same ledger rows inserted
// statement by statement; then deleted again.
void runBare(double *groupBy, double *inserts, double *deletes, bool *ok)
{
    Db db;
    *ok = seedLedger(db);
    QElapsedTimer t;
    t.start();
    db.agent->BeginTrans();
    CKpRs rs;
    int groups = 0;
    if (rs.GetRs(QStringLiteral("select projectId,stockName,materialInfoId,sum(addQtty) as actQtty from v_mtrlBill where projectId='P1' and stockName='A' "
                                "and stockDate<#2025-01-01# group by projectId,stockName,materialInfoId")))
        for (; !rs.IsEOF(); rs.MoveNext())
            ++groups;
    *groupBy = t.nsecsElapsed() / 1e9;
    t.restart();
    for (int m = 1; m <= kLines; ++m)
        *ok = *ok && db.agent->Execute(QStringLiteral("insert into v_mtrlBill(tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                                                      "stockName,materialname,spec,unit,price,amount) values('mtrlStockInvt','2024-12-31','材料库存盘点','PD1',"
                                                      "0.000,2.000,-2.000,'%1','P1','A','材料%1','','吨',2.000,-4.000)").arg(mtrl(m)),
                                       0);
    *inserts = t.nsecsElapsed() / 1e9;
    t.restart();
    *ok = *ok && db.agent->Execute(QStringLiteral("delete from v_mtrlBill where tblName='mtrlStockInvt' and billId='PD1'"), 0);
    *deletes = t.nsecsElapsed() / 1e9;
    db.agent->CommitTrans();
    *ok = *ok && groups == kLines;
}

// The stocktaking posted and removed through its rules, as its pages save and delete it.
void runTake(double *take, double *remove, bool *ok)
{
    Db db;
    *ok = seedLedger(db);
    QHash<QString, QString> v{{QStringLiteral("invtId"), QStringLiteral("PD1")}, {QStringLiteral("invtDate"), QStringLiteral("2024-12-31")},
                              {QStringLiteral("projectId"), QStringLiteral("P1")}, {QStringLiteral("stockName"), QStringLiteral("A")}};
    CDHMtrlInvt invt;
    invt.m_bUseValMap = 1;
    invt.m_pValMap = &v;
    invt.SetRowID(QStringLiteral("PD1"));
    QElapsedTimer t;
    t.start();
    db.agent->BeginTrans();
    const bool posted = invt.TrgForIns();
    *ok = *ok && posted && db.agent->CommitTrans();
    *take = t.nsecsElapsed() / 1e9;
    // every line short by 2 (book 50 for 100), the bills sealed, the stock kept
    QString rows, diff, sealed, stock;
    auto first = [&](const QString &sql, QString *out) {
        CKpRs r;
        if (r.GetRs(sql) && !r.IsEOF())
            r.GetFldVal(short(0), *out);
    };
    first(QStringLiteral("select count(*) from v_mtrlBill where tblName='mtrlStockInvt' and billId='PD1' and outQtty=2"), &rows);
    first(QStringLiteral("select sum(PLAmt) from mtrlStockInvtDet where invtId='PD1'"), &diff);
    first(QStringLiteral("select count(*) from mtrlInstock where isInvt='是'"), &sealed);
    first(QStringLiteral("select currStock from materialInfo where materialInfoId='M00001'"), &stock);
    *ok = *ok && rows.toInt() == kLines && KpMoney::fromDb(diff) == KpMoney::fromUnits(-qint64(kLines) * 4 * KpMoney::kUnit)
          && sealed.toInt() == kStockIns && KpMoney::fromDb(stock) == KpMoney::fromUnits(48 * KpMoney::kUnit);

    t.restart();
    db.agent->BeginTrans();
    int done = 1;
    invt.TrgInsteadDel(&done);
    *ok = *ok && done && db.agent->CommitTrans();
    *remove = t.nsecsElapsed() / 1e9;
    first(QStringLiteral("select count(*) from v_mtrlBill where tblName='mtrlStockInvt'"), &rows);
    first(QStringLiteral("select count(*) from mtrlInstock where isInvt='是'"), &sealed);
    first(QStringLiteral("select currStock from materialInfo where materialInfoId='M00001'"), &stock);
    *ok = *ok && rows.toInt() == 0 && sealed.toInt() == 0 && KpMoney::fromDb(stock) == KpMoney::fromUnits(50 * KpMoney::kUnit);
}

void BM_StockInvtTakeAndRemove(benchmark::State &state)
{
    double groupBy = 0, inserts = 0, deletes = 0, take = 0, remove = 0;
    bool okBare = true, okTake = true;
    for (auto _ : state) {
        state.PauseTiming();
        runBare(&groupBy, &inserts, &deletes, &okBare);
        state.ResumeTiming();
        runTake(&take, &remove, &okTake);
        state.SetIterationTime(take + remove);
    }
    if (!okBare || !okTake)
        state.SkipWithError("the fixture, the stocktaking or its removal failed");
    state.counters["bare_groupby_s"] = groupBy;
    state.counters["bare_insert_s"] = inserts;
    state.counters["bare_delete_s"] = deletes;
    state.counters["take_s"] = take;
    state.counters["remove_s"] = remove;
    state.counters["ratio_take"] = groupBy + inserts > 0 ? take / (groupBy + inserts) : 0;
    state.counters["ratio_remove"] = groupBy + deletes > 0 ? remove / (groupBy + deletes) : 0;
}

}  // namespace

BENCHMARK(BM_StockInvtTakeAndRemove)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
