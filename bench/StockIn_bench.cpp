// A stock-in bill (221) of 200 lines saved from its page (the bill save on the in-memory page, with the
// program's definitions and the stock hookers: the stock ledger, the payable ledger, the day costs,
// the site cost of the lines without a stock and the price statistics of every material) into a
// project whose earlier stock-ins hold 10,000 lines, then removed through the list's delete command;
// beside every row that save wrote inserted again by bare prepared statements in one transaction and
// deleted again; and beside the same rows with the rows the statistics change: the four prices of every
// material and of its project row and the kept sums written bare by key, with the three look-ups of
// each material's highest, lowest and latest price in the project. SQLite.
#include "bench/BenchFixtures.h"
#include "app/material/DHStockBills.h"
#include "bench/BenchViewDb.h"
#include "bench/RowReplay.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "core/views/RecordDelete.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace stockin_bench {

constexpr quint32 kSiBill = 221, kSiLines = 222;
constexpr int kSiRows = 200, kSiEarlier = 50, kSiParts = 10;

struct SiFixture
{
    KpBenchViewDb db{false, {}};
    CDHMtrlInstock head;
    CDHMtrlInstockDet lines;
    CMainDetailUtil util;
    QString page;
    CKpDOHooker *programHookers[2] = {g_arrViewAttr[kSiBill].hooker, g_arrViewAttr[kSiLines].hooker};

    SiFixture()
    {
        if (!db.error.isEmpty())
            return;
        if (!db.load(kSiBill) || !db.load(kSiLines)) {
            db.error = QStringLiteral("the stock-in definitions do not load");
            return;
        }
        g_arrViewAttr[kSiBill].hooker = &head;
        g_arrViewAttr[kSiLines].hooker = &lines;
        for (quint32 d : {kSiBill, kSiLines})
            g_arrViewAttr[d].granted = KP_RIGHT_MASK;
        g_strCurrUserName = QStringLiteral("张三");
        bool ok = true;
        auto run = [&](const QString &sql) { ok = ok && db.exec(sql); };
        db.agent->BeginTrans();
        run(QStringLiteral("insert into project (projectId,projectName) values ('P1','蓝湾花园')"));
        run(QStringLiteral("insert into provider (providerId,provider,operator) values ('GYS-1','宏达建材','张三')"));
        run(QStringLiteral("insert into stockInfo (stockName) values ('一号仓库')"));
        for (int p = 0; p < kSiParts; ++p)
            run(QStringLiteral("insert into projPartDet (projDetId,projectId,PP1,PP2) values (%1,'P1','%2号楼','一层')").arg(9001 + p).arg(p + 1));
        for (int m = 0; m < kSiRows; ++m)
            run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,spec,unit,operator) values ('M%1','材料%1','规格%1','吨','张三')").arg(m));
        // (the base records the user's own: the links the page names are looked up among them)
        // the earlier stock-ins: 50 bills of the same 200 materials, one a week, with their stock ledger rows
        for (int b = 0; b < kSiEarlier; ++b) {
            const QString id = QStringLiteral("OLD-%1").arg(b), date = QDate(2025, 1, 1).addDays(b * 7).toString(QStringLiteral("yyyy-MM-dd"));
            run(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,projectName,providerId,provider,totalAmount,isInvt) "
                               "values ('%1',#%2#,'P1','蓝湾花园','GYS-1','宏达建材',1000,'否')").arg(id, date));
            for (int m = 0; m < kSiRows; ++m) {
                run(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount) "
                                   "values ('%1','M%2','材料%2','规格%2','吨','一号仓库',%3,2,%4)").arg(id).arg(m).arg(10 + b % 5).arg(2 * (10 + b % 5)));
                run(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                                   "stockName,materialname,spec,unit,price,amount) values ('mtrlInstock','%1','材料采购','%2',2,0,2,'M%3','P1',"
                                   "'一号仓库','材料%3','规格%3','吨',%4,%5)").arg(date, id).arg(m).arg(10 + b % 5).arg(2 * (10 + b % 5)));
            }
        }
        if (!db.agent->CommitTrans() || !ok) {
            db.error = QStringLiteral("the earlier stock-ins could not be stored");
            return;
        }
        // the page as the user filled it: half the lines into the stock, half onto a construction part
        page = QStringLiteral("<html><body><form name=frmMain><input name=instockId value=''><input name=inStockDate value='2026-12-01'>"
                              "<input name=projectId value='P1'><input name=projectName value='蓝湾花园'><input name=subProjectId value=''>"
                              "<input name=providerId value='GYS-1'><input name=provider value='宏达建材'><input name=purContId value=''>"
                              "<input name=mtrlPurchaseId value=''><input name=mtrlFee value='%1'><input name=transFee value='100'>"
                              "<input name=inTime value='2026-12-01 09:00:00'><input name=memo value=''><input name=totalAmount value='%2'>"
                              "<input name=operator value='张三'><table>")
                   .arg(kSiRows * 50)
                   .arg(kSiRows * 50 + 100);
        for (int r = 0; r < kSiRows; ++r) {
            const bool stock = r % 2 == 0;
            page += QStringLiteral("<tr><td><input name='instockDetailId_%1' value=''><input name='instockId_%1' value=''>"
                                   "<input name='materialInfoId_%1' value='M%1'><input name='materialName_%1' value='材料%1'>"
                                   "<input name='spec_%1' value='规格%1'><input name='unit_%1' value='吨'><input name='stockName_%1' value='%2'>"
                                   "<input name='price_%1' value='12.50'><input name='quantity_%1' value='4'><input name='amount_%1' value='50.00'>"
                                   "<input name='projDetId_%1' value='%3'><input name='consSite_%1' value=''></td></tr>")
                        .arg(r)
                        .arg(stock ? QStringLiteral("一号仓库") : QString())
                        .arg(stock ? QString() : QString::number(9001 + r % kSiParts));
        }
        page += QStringLiteral("</table><input type=hidden name=maxRowIdx_222 value='%1'></form></body></html>").arg(kSiRows);
    }
    ~SiFixture()
    {
        // the program's own hookers back for the cases after this one
        g_arrViewAttr[kSiBill].hooker = programHookers[0];
        g_arrViewAttr[kSiLines].hooker = programHookers[1];
        for (quint32 d : {kSiBill, kSiLines})
            g_arrViewAttr[d].granted = 0;
        g_strCurrUserName.clear();
    }
};

// The rows the price statistics change (read after the save and after the removal, with their storage
// classes) written again bare: each by its key (the project rows and the sums by their row numbers)
// through one prepared update per table, beside the look-ups of each material's highest, lowest and
// latest price in the project.
struct SiPriceRows
{
    using Value = KpBenchRowReplay::Value;
    struct Table
    {
        const char *select, *update;   // the select gives the update's values in its order
        QList<QList<Value>> rows;
    };
    Table tables[3] = {
        {"select maxPrice,minPrice,avgPrice,preInPrice,materialInfoId from materialInfo where materialInfoId in "
         "(select materialInfoId from mtrlInPriceSum)",
         "update materialInfo set maxPrice=?,minPrice=?,avgPrice=?,preInPrice=? where materialInfoId=?"},
        {"select maxPrice,minPrice,avgPrice,preInPrice,projMtrlInfoDetId from projMtrlInfoDet",
         "update projMtrlInfoDet set maxPrice=?,minPrice=?,avgPrice=?,preInPrice=? where projMtrlInfoDetId=?"},
        {"select priceCount,priceSum,mtrlInPriceSumId from mtrlInPriceSum", "update mtrlInPriceSum set priceCount=?,priceSum=? where mtrlInPriceSumId=?"},
    };
    int found = 0;   // look-ups that found a price

    int read(sqlite3 *h)
    {
        int n = 0;
        for (Table &t : tables) {
            t.rows.clear();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, t.select, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                QList<Value> row;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    row << KpBenchRowReplay::valueOf(st, c);
                t.rows << row;
            }
            sqlite3_finalize(st);
            n += int(t.rows.size());
        }
        return n;
    }

    void write(sqlite3 *h)
    {
        static const char *const lookUps[] = {
            "select price from mtrlInstockDetail where materialInfoId=?1 and priceSumProj=?2 and price is not null order by price desc limit 1",
            "select price from mtrlInstockDetail where materialInfoId=?1 and priceSumProj=?2 and price is not null order by price limit 1",
            "select price from mtrlInstockDetail where instockDetailId=(select instockDetailId from mtrlInstockDetail where materialInfoId=?1 "
            "and priceSumProj=?2 order by priceSumDate desc,instockId desc,instockDetailId limit 1)",
        };
        found = 0;
        for (const char *sql : lookUps) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
            for (const QList<Value> &m : tables[0].rows) {
                KpBenchRowReplay::bind(st, 1, m.last());
                sqlite3_bind_text(st, 2, "P1", -1, SQLITE_STATIC);
                found += sqlite3_step(st) == SQLITE_ROW;
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        for (const Table &t : tables) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, t.update, -1, &st, nullptr);
            for (const QList<Value> &row : t.rows) {
                for (int c = 0; c < row.size(); ++c)
                    KpBenchRowReplay::bind(st, c + 1, row[c]);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
    }
};

void BM_StockInBill200_SaveAndRemove(benchmark::State &state)
{
    KpBenchBoxes answered;
    const QStringList &boxes = answered.texts;
    SiFixture fx;
    if (!fx.db.error.isEmpty()) {
        return state.SkipWithError(qPrintable(fx.db.error));
    }
    kp::html::DomDocument doc;
    doc.writePage(fx.page);
    KpBillSaveHost host;
    host.mainDO = kSiBill;
    host.doc = &doc;
    host.util = &fx.util;
    const QString file = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    KpBenchRowReplay replay(file);
    SiPriceRows afterSave, afterRemoval;
    auto readPrices = [&](SiPriceRows &p) {
        sqlite3 *h = nullptr;
        sqlite3_open(file.toUtf8().constData(), &h);
        const int n = p.read(h);
        sqlite3_close(h);
        return n;
    };
    double saveS = 0, delS = 0, bareIns = 0, bareDel = 0, sameIns = 0, sameDel = 0;
    double saveCpu = 0, delCpu = 0, bareInsCpu = 0, bareDelCpu = 0, sameInsCpu = 0, sameDelCpu = 0;   // processor seconds
    int saved = 0, removed = 0, written = 0, ledger = 0, left = 0, changed = 0;
    auto newBill = [&] {
        doc.setAttribute(doc.element(QStringLiteral("instockId")), QStringLiteral("value"), QString());
    };
    auto savedId = [&] {
        CKpRs rs;
        QString v;
        if (fx.db.agent && rs.GetRs(QStringLiteral("select instockId from mtrlInstock where instockId not like 'OLD-%'")) && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v;
    };
    // the list with the bill checked, as the user leaves it for the delete command
    auto listOf = [](CAdvListCtrl &list, const QString &id) {
        _st_AdvLCColsInfo cols[1];
        cols[0].title = cols[0].name = QStringLiteral("instockId");
        list.Init(cols, 1, 1);
        list.AddRow({QStringLiteral("1"), id}, id);
        list.CheckItem(0, 1);
    };
    // the earlier stock-ins were stored without the program: a first save and removal counts their
    // prices into the kept sums, as the first save after an upgrade does once
    {
        newBill();
        const bool first = KP_SaveNewBill(host, 0);
        CAdvListCtrl list;
        listOf(list, savedId());
        if (!first || !OnDelete({&list, kSiBill, 0, nullptr}))
            return state.SkipWithError(qPrintable(QStringLiteral("the first save and removal failed ") + boxes.join(u'|')));
    }
    for (auto _ : state) {
        state.PauseTiming();
        replay.mark();
        newBill();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        double cpu = KpBenchRowReplay::processSeconds();
        saved += KP_SaveNewBill(host, 0);
        const double s = double(t.nsecsElapsed()) / 1e9;
        saveCpu += KpBenchRowReplay::processSeconds() - cpu;
        state.PauseTiming();
        written = replay.collect();
        changed = readPrices(afterSave);
        const QString id = savedId();
        ledger = fx.db.count(QStringLiteral("select count(*) from v_mtrlBill where billId='%1'").arg(id));
        CAdvListCtrl list;
        listOf(list, id);
        state.ResumeTiming();
        t.restart();
        cpu = KpBenchRowReplay::processSeconds();
        removed += OnDelete({&list, kSiBill, 0, nullptr});
        const double d = double(t.nsecsElapsed()) / 1e9;
        delCpu += KpBenchRowReplay::processSeconds() - cpu;
        state.SetIterationTime(s + d);
        state.PauseTiming();
        left = fx.db.count(QStringLiteral("select count(*) from v_mtrlBill where billId='%1'").arg(id))
               + fx.db.count(QStringLiteral("select count(*) from mtrlInstockDetail where instockId='%1'").arg(id));
        saveS += s;
        delS += d;
        readPrices(afterRemoval);
        replay.clear();
        const auto [bi, bd] = replay.replay();
        bareIns += bi;
        bareDel += bd;
        bareInsCpu += replay.insertCpu;
        bareDelCpu += replay.deleteCpu;
        // the same rows again with the price rows the save and the removal changed
        replay.withInserts = [&](sqlite3 *h) { afterSave.write(h); };
        replay.withDeletes = [&](sqlite3 *h) { afterRemoval.write(h); };
        const auto [si, sd] = replay.replay();
        replay.withInserts = replay.withDeletes = nullptr;
        sameIns += si;
        sameDel += sd;
        sameInsCpu += replay.insertCpu;
        sameDelCpu += replay.deleteCpu;
        state.ResumeTiming();
    }
    const double n = double(std::max<qint64>(1, state.iterations()));
    // every material has its three prices in the project after the save and after the removal
    const int lookUps = 3 * kSiRows;
    if (saved != int(n) || removed != int(n) || ledger != kSiRows / 2 || left != 0 || replay.failed || afterSave.found != lookUps
        || afterRemoval.found != lookUps)
        state.SkipWithError(qPrintable(QStringLiteral("a save or a removal failed: %1 saved, %2 removed, %3 ledger rows, %4 left, %5 not replayed, "
                                                      "%6 / %7 look-ups found ")
                                           .arg(saved).arg(removed).arg(ledger).arg(left).arg(replay.failed).arg(afterSave.found).arg(afterRemoval.found)
                                       + boxes.join(u'|')));
    state.counters["rows_written"] = written;
    state.counters["save_ms"] = saveS / n * 1e3;
    state.counters["bare_insert_ms"] = bareIns / n * 1e3;
    state.counters["save_ratio"] = bareIns > 0 ? saveS / bareIns : 0;
    state.counters["remove_ms"] = delS / n * 1e3;
    state.counters["bare_delete_ms"] = bareDel / n * 1e3;
    state.counters["remove_ratio"] = bareDel > 0 ? delS / bareDel : 0;
    // the same rows: those written plus the price and sum rows changed
    state.counters["same_rows_changed"] = changed;
    state.counters["bare_same_insert_ms"] = sameIns / n * 1e3;
    state.counters["save_same_ratio"] = sameIns > 0 ? saveS / sameIns : 0;
    state.counters["bare_same_delete_ms"] = sameDel / n * 1e3;
    state.counters["remove_same_ratio"] = sameDel > 0 ? delS / sameDel : 0;
    // the same in processor time (the wall time of a loaded machine waits for other work)
    state.counters["save_cpu_ratio"] = bareInsCpu > 0 ? saveCpu / bareInsCpu : 0;
    state.counters["remove_cpu_ratio"] = bareDelCpu > 0 ? delCpu / bareDelCpu : 0;
    state.counters["save_same_cpu_ratio"] = sameInsCpu > 0 ? saveCpu / sameInsCpu : 0;
    state.counters["remove_same_cpu_ratio"] = sameDelCpu > 0 ? delCpu / sameDelCpu : 0;
    state.counters["save_cpu_ms"] = saveCpu / n * 1e3;
    state.counters["remove_cpu_ms"] = delCpu / n * 1e3;
}
BENCHMARK(BM_StockInBill200_SaveAndRemove)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace stockin_bench
