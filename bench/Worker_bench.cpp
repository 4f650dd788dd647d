// Raising one worker's day wage whose period covers 2,000 workloads: the cost ledgers of every
// workload re-priced (project, sub-project for half of them, site for a quarter) and the touched work
// orders refreshed, beside bare updates of the same ledger rows, in one transaction each.
#include "app/finance/DHWorker.h"
#include "bench/BenchTemplateDb.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWorkloads = 2000;

using Db = KpBenchTemplateDb;

// The day wage (200), its workloads (1.5 units each) and their cost rows as the workloads posted them.
bool seedWorker(Db &db)
{
    KpBenchUseProgramCatalogue(db.app.path());
    bool ok = db.ok;
    auto run = [&](const QString &sql) { ok = ok && db.agent->Execute(sql, 0); };
    db.agent->BeginTrans();
    run(QStringLiteral("insert into workerDaySalary (workerDaySalaryId,projectId,beginDate,endDate,isAudited) values ('RGZ1','P1','2024-01-01','2024-12-31',1)"));
    run(QStringLiteral("insert into workerDaySalaryDet (workerDaySalaryId,staffId,staffName,daySalary) values ('RGZ1','W1','王工',200)"));
    for (int o = 0; o < 20; ++o)
        run(QStringLiteral("insert into giveWork (giveWorkId,projectId,budgetAmount) values ('GW%1','P1',100000)").arg(o));
    const QDate first(2024, 1, 1);
    for (int i = 1; i <= kWorkloads; ++i) {
        const QString day = first.addDays(i % 366).toString(QStringLiteral("yyyy-MM-dd"));
        const bool sub = i % 2 == 0, site = i % 4 == 0;
        run(QStringLiteral("insert into workload (workLoadId,workDate,staffId,projectId,subProjectId,peon,job,giveWorkId,projDetId) values (%1,'%2','W1','P1',%3,1.5,10,'GW%4',%5)")
                .arg(QString::number(i), day, sub ? QStringLiteral("'ZXM1'") : QStringLiteral("null"), QString::number(i % 20),
                     site ? QStringLiteral("11") : QStringLiteral("null")));
        const QString vals = QStringLiteral("'workLoad','%1','工作量','%2','P1'").arg(day, QString::number(i));
        run(QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,soLbCost,laborCost,actCost) values (%1,310,310,310)").arg(vals));
        if (sub)
            run(QStringLiteral("insert into v_daySubProjCost (tblName,costDate,billType,billId,projectId,subProjectId,soLbCost,laborCost,actCost) values (%1,'ZXM1',310,310,310)").arg(vals));
        if (site)
            run(QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,projectId,projDetId,soLbCost,laborCost,actCost) values (%1,11,310,310,310)").arg(vals));
    }
    return db.agent->CommitTrans() && ok;
}

// The bare side: each ledger row of the workloads updated by the same difference, statement by statement.
double runBare(bool *ok)
{
    Db db;
    *ok = seedWorker(db);
    QElapsedTimer t;
    t.start();
    db.agent->BeginTrans();
    for (int i = 1; i <= kWorkloads; ++i)
        for (const char *ledger : {"v_dayProjCost", "v_daySubProjCost", "v_consSiteCost"})
            db.agent->Execute(QStringLiteral("update %1 set soLbCost=soLbCost+75,laborCost=laborCost+75,actCost=actCost+75 where tblName='workLoad' and billId='%2'")
                                  .arg(QLatin1String(ledger), QString::number(i)),
                              0);
    db.agent->CommitTrans();
    return t.nsecsElapsed() / 1e9;
}

// The day wage raised to 250 through the row's rules, as the bill's modify page saves it.
double runRaise(bool *ok)
{
    Db db;
    *ok = seedWorker(db);
    QHash<QString, QString> v{{QStringLiteral("workerDaySalaryDetId"), QStringLiteral("1")}, {QStringLiteral("projectId"), QStringLiteral("P1")},
                              {QStringLiteral("beginDate"), QStringLiteral("2024-01-01")}, {QStringLiteral("endDate"), QStringLiteral("2024-12-31")},
                              {QStringLiteral("staffId"), QStringLiteral("W1")}, {QStringLiteral("daySalary"), QStringLiteral("250")}};
    CDHWorkerDaySalaryDet det;
    det.m_bUseValMap = 1;
    det.m_pValMap = &v;
    det.SetMainDORowID(QStringLiteral("RGZ1"));
    det.SetRowID(QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    db.agent->BeginTrans();
    int done = 1;
    det.TrgInsteadUpd(&done);
    const bool raised = done && db.agent->Execute(QStringLiteral("update workerDaySalaryDet set daySalary=250 where workerDaySalaryDetId=1"), 1) && det.TrgForUpd();
    db.agent->CommitTrans();
    const double s = t.nsecsElapsed() / 1e9;
    // every workload now costs 1.5 x 250 + 10
    QString cost;
    *ok = *ok && raised && kpfin::firstValue(QStringLiteral("select sum(actCost) from v_dayProjCost where tblName='workLoad'"), &cost) > 0
          && KpMoney::fromDb(cost) == KpMoney::fromUnits(qint64(kWorkloads) * 3850000);
    return s;
}

void BM_WorkerDayWageRaise(benchmark::State &state)
{
    double bare = 0, raised = 0;
    bool okBare = true, okRaise = true;
    for (auto _ : state) {
        state.PauseTiming();
        bare = runBare(&okBare);
        state.ResumeTiming();
        raised = runRaise(&okRaise);
        state.SetIterationTime(raised);
    }
    if (!okBare || !okRaise)
        state.SkipWithError("the fixture or the re-pricing failed");
    state.counters["bare_s"] = bare;
    state.counters["raise_s"] = raised;
    state.counters["ratio"] = bare > 0 ? raised / bare : 0;
}

}  // namespace

BENCHMARK(BM_WorkerDayWageRaise)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
