// A client contract (93) of 200 rows over 20 construction parts saved from its page by the bill save
// with the contract hookers, on SQLite and PostgreSQL: per row the sub-project resolution, the renaming
// of the rows of an equal name (ten names, each under all twenty parts), the site text and the status
// carried into the change rows; beside the same rows inserted by bare prepared statements in the same run.
#include "bench/BenchFixtures.h"
#include "app/project/DHProjCont.h"
#include "bench/BenchViewDb.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "platform/db/DbConnection.h"
#include "platform/html/DomDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <ctime>

namespace contractsave_bench {

// These numbers index g_arrViewAttr, and the rows' number also appears in the page as
// maxRowIdx_94, so the two must change together.
constexpr quint32 kCsBill = 93, kCsRows = 94;
// Names times parts must equal the lines: 10 names under 20 parts give 200 rows, each pair of name
// and part once.
constexpr int kCsLines = 200, kCsParts = 20, kCsNames = 10;

// Both lists serve twice, to read the saved rows back and to insert them again, so the values fit
// the placeholders by position.
const char *const kCsHeadCols = "projContId,contDate,projectId,custId,contTtlAmt,operator";
const char *const kCsRowCols = "projContId,projectId,subProjectId,subProjectName,subProjType,projDetId,PPId,consSite,price,quantity,contAmt,spStatus";

// One script, its statements joined by semicolons: a project, its cost plan and the parts 9001 to
// 9020. The page's projDetId values must fall in that range.
QString csSeed()
{
    QStringList s = {QStringLiteral("insert into project (projectId,projectName) values ('JZ','基准工程')"),
                     QStringLiteral("insert into projCostPlan (projCPId,projectId,projectName,PBCost) values ('GCCBJH-JZ','JZ','基准工程',1000)")};
    for (int p = 0; p < kCsParts; ++p)
        s << QStringLiteral("insert into projPartDet (projDetId,projectId,PP1,PP2) values (%1,'JZ','%2号楼','一层')").arg(9001 + p).arg(p + 1);
    return s.join(u';');
}

// The contract's input page as the user filled it: the head and 200 rows, name i % 10 under part i / 10.
QString csPage()
{
    // The total is 200 rows of 100, so 20000, and agrees with the contAmt of the rows. The
    // contract's own projContId is left empty, as on a bill not yet saved.
    QString page = QStringLiteral("<html><body><form name=frmMain><input name=projContId value=''><input name=contDate value='2026-12-01'>"
                                  "<input name=projectId value='JZ'><input name=custId value=''><input name=contTtlAmt value='%1'>"
                                  "<input name=projAdvAmt value=''><input name=isSettled value=''><input name=memo value=''>"
                                  "<input name=isAudited value=''><input name=operator value='张三'><table>")
                       .arg(kCsLines * 100);
    // Field names end in the row number, from _0 to _199. Row 37, for instance, has name 7 and
    // part 9004, since 37 % 10 is 7 and 37 / 10 is 3.
    for (int r = 0; r < kCsLines; ++r)
        page += QStringLiteral("<tr><td><input name='projContDetId_%1' value=''><input name='projContId_%1' value=''><input name='projectId_%1' value=''>"
                               "<input name='subProjectId_%1' value=''><input name='subProjectName_%1' value='子项目%2'>"
                               "<input name='subProjType_%1' value='分部分项'><input name='projDetId_%1' value='%3'><input name='PPId_%1' value=''>"
                               "<input name='consSite_%1' value=''><input name='projUnit_%1' value='m2'><input name='price_%1' value='10'>"
                               "<input name='quantity_%1' value='10'><input name='contAmt_%1' value='100'><input name='spStatus_%1' value='施工中'></td></tr>")
                    .arg(r)
                    .arg(r % kCsNames)
                    .arg(9001 + r / kCsNames);
    // This holds the number of rows, 200, while the last row's suffix is 199.
    page += QStringLiteral("</table><input type=hidden name=maxRowIdx_94 value='%1'></form></body></html>").arg(kCsLines);
    return page;
}

// Processor seconds of this process: on SQLite the whole of the work, whatever else the machine runs.
double csCpu()
{
    // The clock adds up the processor time of all threads in this process. A PostgreSQL server
    // works in processes of its own, so there the figure covers the client side alone.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

QList<QVariantList> csRows(DbConnection *c, const char *table, const char *cols)
{
    return KpBenchRows(c, QStringLiteral("select %1 from %2").arg(QLatin1String(cols), QLatin1String(table)));
}

void BM_ContractSave(benchmark::State &state, bool pg)
{
    QStringList reset;
    for (const char *t : {"projCont", "projContDet", "projContChg", "projContChgDet", "projPrg", "projSettle", "projCostPlan", "projPartDet",
                          "_tq_opLog", "_tq_billIdSeq", "billAuditState"})
        reset << QStringLiteral("delete from %1").arg(QLatin1String(t));
    // The project with id 00 is kept; the others go, so that the seed can insert JZ afresh.
    reset << QStringLiteral("delete from project where projectId<>'00'");
    KpBenchViewDb db(pg, reset);
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    if (!db.load(kCsBill) || !db.load(kCsRows))
        return state.SkipWithError("the contract definitions do not load");
    DbConnection *c = db.agent->GetConn();
    DbError err;
    if (!c->executeScript(csSeed(), &err))
        return state.SkipWithError(qPrintable(QStringLiteral("the seed failed: ") + err.message));
    CDHProjCont head;
    CDHProjContDet rowsHooker;
    // The table's hooker pointers are kept here because the two local hookers take their place.
    // They must be put back before this function returns, or the global table would point at
    // destroyed objects. The returns above this point come before the exchange and need no
    // restoring.
    CKpDOHooker *const programHookers[2] = {g_arrViewAttr[kCsBill].hooker, g_arrViewAttr[kCsRows].hooker};
    g_arrViewAttr[kCsBill].hooker = &head;
    g_arrViewAttr[kCsRows].hooker = &rowsHooker;
    for (quint32 d : {kCsBill, kCsRows})
        g_arrViewAttr[d].granted = KP_RIGHT_MASK;
    // The same name as the operator field in the page; it is cleared again after the loop.
    g_strCurrUserName = QStringLiteral("张三");
    KpBenchBoxes answered;
    // The texts gathered here are added to the error message if the save fails, which shows what
    // the save had to say.
    const QStringList &boxes = answered.texts;
    const QString page = csPage();
    CMainDetailUtil util;
    double saveS = 0, bareS = 0, saveCpu = 0, bareCpu = 0;
    int saved = 0, ids = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each save starts with empty contract tables, since the bare inserts of the iteration
        // before left their rows there. This happens outside the measured time.
        c->execute(QStringLiteral("delete from projCont"), &err);
        c->execute(QStringLiteral("delete from projContDet"), &err);
        // A new document is built from the same text for each iteration, so a save starts from the
        // empty ids of the page whatever an earlier one did to its document.
        kp::html::DomDocument doc;
        doc.writePage(page);
        KpBillSaveHost host;
        host.mainDO = kCsBill;
        host.doc = &doc;
        host.util = &util;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        double cpu = csCpu();
        // The return values are added up, and the check after the loop wants exactly one per
        // iteration.
        saved += KP_SaveNewBill(host, 0);
        saveCpu = csCpu() - cpu;
        saveS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(saveS);
        state.PauseTiming();
        // Rows of equal name must share one id, so 200 rows give 10 distinct ids. A count of 200
        // would mean that each row got its own.
        DbRows distinct;
        if (c->query(QStringLiteral("select distinct subProjectId from projContDet"), &distinct, &err))
            ids = distinct.rowCount();
        // The saved rows become the input of the bare inserts, so both sides write the same values
        // in these columns. They have to be read before the deletes below.
        const QList<QVariantList> headRows = csRows(c, "projCont", kCsHeadCols);
        const QList<QVariantList> lineRows = csRows(c, "projContDet", kCsRowCols);
        c->execute(QStringLiteral("delete from projCont"), &err);
        c->execute(QStringLiteral("delete from projContDet"), &err);
        // the same rows by bare prepared inserts in one transaction
        const auto marks = [](const char *cols) { return QStringList(QList<QString>(QString::fromLatin1(cols).count(u',') + 1, QStringLiteral("?"))).join(u','); };
        // One question mark per column, counted as commas plus one: 6 for the head and 12 for a
        // row.
        const QString insHead = QStringLiteral("insert into projCont (%1) values (%2)").arg(QLatin1String(kCsHeadCols), marks(kCsHeadCols));
        const QString insRow = QStringLiteral("insert into projContDet (%1) values (%2)").arg(QLatin1String(kCsRowCols), marks(kCsRowCols));
        QElapsedTimer b;
        b.start();
        cpu = csCpu();
        // Beginning and committing lie inside the bare clock, because the save's time includes its
        // own writing to the database too.
        c->begin(&err);
        for (const QVariantList &v : headRows)
            c->execute(insHead, &err, v);
        for (const QVariantList &v : lineRows)
            c->execute(insRow, &err, v);
        c->commit(&err);
        bareCpu = csCpu() - cpu;
        bareS = b.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(lineRows.size());
        state.ResumeTiming();
    }
    // the program's own hookers back for the cases after this one
    g_arrViewAttr[kCsBill].hooker = programHookers[0];
    g_arrViewAttr[kCsRows].hooker = programHookers[1];
    for (quint32 d : {kCsBill, kCsRows})
        g_arrViewAttr[d].granted = 0;
    g_strCurrUserName.clear();
    // Checked only after the hookers, rights and user name are back, so a failed case leaves the
    // globals as a good one does.
    if (saved != int(state.iterations()) || ids != kCsNames)
        return state.SkipWithError(qPrintable(QStringLiteral("the save failed (%1 saved, %2 ids): ").arg(saved).arg(ids) + boxes.join(u'|')));
    // Figures of the last iteration only. The cpu pair stands beside the wall times because those
    // also contain waiting, for the disk or for the server.
    state.counters["save_ms"] = saveS * 1e3;
    state.counters["bare_insert_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? saveS / bareS : 0;
    state.counters["save_cpu_ms"] = saveCpu * 1e3;
    state.counters["bare_insert_cpu_ms"] = bareCpu * 1e3;
    state.counters["ratio_cpu"] = bareCpu > 0 ? saveCpu / bareCpu : 0;
}

void BM_ContractSave200_Sqlite(benchmark::State &state) { BM_ContractSave(state, false); }
void BM_ContractSave200_Pg(benchmark::State &state) { BM_ContractSave(state, true); }
// Three fixed iterations, timed by the value given to SetIterationTime, which is the wall time of
// the save without the bare inserts.
BENCHMARK(BM_ContractSave200_Sqlite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContractSave200_Pg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace contractsave_bench
