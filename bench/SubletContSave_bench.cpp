// A subcontract (162) of 200 sub-project rows over 20 construction parts saved from its page by the bill
// save with the subcontract hookers (per row the sub-project resolution within the project, the renaming
// of the rows of an equal name, the site text, the status carried into the change rows; the cost-plan
// check of the bill), beside every row that save wrote inserted again by bare prepared statements in one
// transaction. SQLite.
#include "bench/BenchFixtures.h"
#include "app/material/DHSublet.h"
#include "bench/BenchViewDb.h"
#include "bench/RowReplay.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>


namespace subletcontsave_bench {

constexpr quint32 kScBill = 162, kScRows = 163, kScMtrl = 165;
constexpr int kScLines = 200, kScParts = 20, kScNames = 10;

// The subcontract's input page as the user filled it: the head and 200 rows, name i % 10 under part i / 10.
QString scPage()
{
    QString page = QStringLiteral("<html><body><form name=frmMain><input name=subletContId value=''><input name=contDate value='2026-12-01'>"
                                  "<input name=projectId value='JZ'><input name=subcontractorId value='FB1'><input name=subletType value='劳务分包'>"
                                  "<input name=contType value='单价合同'><input name=payCtn value=''><input name=payCtnRat value='80'>"
                                  "<input name=contTtlAmt value='%1'><input name=prePayOut value=''><input name=isSettled value='否'>"
                                  "<input name=isAudited value=''><input name=operator value='张三'><table>")
                       .arg(kScLines * 100);
    for (int r = 0; r < kScLines; ++r)
        page += QStringLiteral("<tr><td><input name='slCtSubProjDetId_%1' value=''>"
                               "<input name='projectId_%1' value=''><input name='subProjectId_%1' value=''>"
                               "<input name='subProjectName_%1' value='子项目%2'><input name='subProjType_%1' value='分部分项'>"
                               "<input name='projDetId_%1' value='%3'><input name='PPId_%1' value=''><input name='consSite_%1' value=''>"
                               "<input name='projUnit_%1' value='m2'><input name='price_%1' value='10'><input name='quantity_%1' value='10'>"
                               "<input name='contAmt_%1' value='100'><input name='spStatus_%1' value='施工中'></td></tr>")
                    .arg(r)
                    .arg(r % kScNames)
                    .arg(9001 + r / kScNames);
    page += QStringLiteral("</table><input type=hidden name=maxRowIdx_163 value='%1'><input type=hidden name=maxRowIdx_165 value='0'>"
                           "</form></body></html>")
                .arg(kScLines);
    return page;
}

void BM_SubletContSave200(benchmark::State &state)
{
    KpBenchViewDb db(false, {});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    if (!db.load(kScBill) || !db.load(kScRows) || !db.load(kScMtrl))
        return state.SkipWithError("the subcontract definitions do not load");
    // the subcontractor the user's own: the links the page names are looked up among them
    bool ok = db.exec(QStringLiteral("insert into project (projectId,projectName) values ('JZ','基准工程')"))
              && db.exec(QStringLiteral("insert into subcontractor (subcontractorId,subcontractor,subletType,operator) values ('FB1','力行劳务','劳务分包','张三')"));
    for (int p = 0; ok && p < kScParts; ++p)
        ok = db.exec(QStringLiteral("insert into projPartDet (projDetId,projectId,PP1,PP2) values (%1,'JZ','%2号楼','一层')").arg(9001 + p).arg(p + 1));
    if (!ok)
        return state.SkipWithError("the project could not be stored");
    CDHSubletCont head;
    CDHSubletContSubProjDet rowsHooker;
    CKpDOHooker *const programHookers[2] = {g_arrViewAttr[kScBill].hooker, g_arrViewAttr[kScRows].hooker};
    g_arrViewAttr[kScBill].hooker = &head;
    g_arrViewAttr[kScRows].hooker = &rowsHooker;
    for (quint32 d : {kScBill, kScRows, kScMtrl})
        g_arrViewAttr[d].granted = KP_RIGHT_MASK;
    g_strCurrUserName = QStringLiteral("张三");
    KpBenchBoxes answered;
    const QStringList &boxes = answered.texts;
    const QString page = scPage();
    CMainDetailUtil util;
    KpBenchRowReplay replay(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()));
    double saveS = 0, bareS = 0, saveCpu = 0, bareCpu = 0;
    int saved = 0, ids = 0, rows = 0, written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kp::html::DomDocument doc;
        doc.writePage(page);
        KpBillSaveHost host;
        host.mainDO = kScBill;
        host.doc = &doc;
        host.util = &util;
        replay.mark();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const double cpu = KpBenchRowReplay::processSeconds();
        saved += KP_SaveNewBill(host, 0);
        saveCpu = KpBenchRowReplay::processSeconds() - cpu;
        saveS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(saveS);
        state.PauseTiming();
        ids = db.count(QStringLiteral("select count(*) from (select distinct subProjectId from subletContSubProjDet)"));
        rows = db.count(QStringLiteral("select count(*) from subletContSubProjDet where consSite is not null and consSite<>''"));
        written = replay.collect();
        // the next save finds what this one found: no rows of it
        replay.clear();
        bareS = replay.replay().first;
        bareCpu = replay.insertCpu;
        state.ResumeTiming();
    }
    // the program's own hookers back for the cases after this one
    g_arrViewAttr[kScBill].hooker = programHookers[0];
    g_arrViewAttr[kScRows].hooker = programHookers[1];
    for (quint32 d : {kScBill, kScRows, kScMtrl})
        g_arrViewAttr[d].granted = 0;
    g_strCurrUserName.clear();
    if (saved != int(state.iterations()) || ids != kScNames || rows != kScLines || replay.failed)
        return state.SkipWithError(qPrintable(QStringLiteral("the save failed (%1 saved, %2 ids, %3 rows with their site, %4 not replayed): ")
                                                  .arg(saved).arg(ids).arg(rows).arg(replay.failed)
                                              + boxes.join(u'|')));
    state.counters["rows_written"] = written;
    state.counters["save_ms"] = saveS * 1e3;
    state.counters["bare_insert_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? saveS / bareS : 0;
    state.counters["save_cpu_ms"] = saveCpu * 1e3;
    state.counters["bare_insert_cpu_ms"] = bareCpu * 1e3;
    state.counters["ratio_cpu"] = bareCpu > 0 ? saveCpu / bareCpu : 0;
}
BENCHMARK(BM_SubletContSave200)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace subletcontsave_bench
