// The settlement sheet of a rent-in contract with 50 materials and a movement every day for two
// years (about 36,500 ledger rows, two settlements, stops in the open period, surcharges and
// compensation): computed by each method, beside a bare read of the same ledger rows by a prepared
// statement in the same run.
#include "app/material/RentLedger.h"
#include "app/material/RentSettleCalc.h"
#include "bench/BenchFixtures.h"
#include "core/data/KpRs.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace rentsettle_bench {

// Builds one database of posted bills, then times the settlement calculation over its open period
// against a plain read of the same period's ledger rows. The fixture class fills the database day
// by day through the posting routine, and its single instance is shared by all four registered
// runs, so each method works on the same ledger. The benchmark has to obtain that instance before
// it calculates, because the input carries only a contract, dates and a method, no database. A
// failed build is remembered and turns into a skipped run after the loop.
constexpr int kMaterials = 50;
// Days are numbered from 0, so the last is 729, which is 2024-12-30; 730 days of 50 materials give
// the 36,500 bill rows.
constexpr int kDays = 730;
const QDate kFirst(2023, 1, 1);
// Ascending day numbers: day 240 (2023-08-29) closes JS1 and day 480 (2024-04-25) closes JS2. The
// second one is also where the benchmark's open period begins.
const int kSettleDays[] = {240, 480};

QString sbDay(int n) { return kFirst.addDays(n).toString(QStringLiteral("yyyy-MM-dd")); }
// Padded to two digits so that text order equals number order: 07 sorts before 10.
QString sbMtrl(int m) { return QStringLiteral("周转材料%1").arg(m, 2, 10, QLatin1Char('0')); }

class SettleBench
{
public:
    SettleBench() { m_ready = populate(); }
    bool ready() const { return m_ready; }
    int ledgerRows() const { return m_rows; }

    // The ledger rows the open period's sheet reads, stepped through by a bare prepared statement.
    double bareRead(int *rows)
    {
        sqlite3 *h = nullptr;
        // A separate read-only connection, opened before the timer starts, so the baseline pays
        // for preparing, sorting and stepping but not for opening the file.
        sqlite3_open_v2(m_db.file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        QElapsedTimer t;
        t.start();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, "select * from v_RISettle where contractId='HT' and forSettle is null order by mtrlName,thisDate,billOrder",
                           -1, &s, nullptr);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Fetching each column as text makes the engine decode and convert it; stepping alone
            // would leave that work out of the baseline.
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                sqlite3_column_text(s, c);
            ++n;
        }
        sqlite3_finalize(s);
        const double secs = t.nsecsElapsed() / 1e9;
        sqlite3_close(h);
        *rows = n;
        return secs;
    }

private:
    bool exec(const QString &sql) { return m_db.agent->Execute(sql, 0); }
    bool post(const QString &tbl, const QString &caption, const QString &id, const QString &date, const QString &order = QString())
    {
        return PostRentBill(0, tbl, caption, id, QString(), date, order, QString(), QStringLiteral("ins"), nullptr) == 1;
    }
    // One bill a day for all materials: batches of 10 on even days, returns of 6 on odd days.
    bool populate()
    {
        if (!m_db.open())
            return false;
        // The whole fixture is one transaction: tens of thousands of inserts share a single
        // commit, and a failure at any step leaves none of them behind.
        m_db.agent->BeginTrans();
        bool ok = true;
        // Each material gets a price under "new" and under both settlement ids used below, 150
        // rows in all. The price depends on the material alone, from 0.05 for the first to 0.54
        // for the fiftieth.
        for (int m = 0; m < kMaterials && ok; ++m)
            for (const char *settle : {"new", "JS1", "JS2"})
                ok = exec(QStringLiteral("insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('%1','HT','%2',%3)")
                              .arg(QLatin1String(settle), sbMtrl(m))
                              .arg(0.05 + m * 0.01));
        // two stops in the open period: one ends inside it, one runs past its end
        ok = ok && exec(QStringLiteral("insert into RIStopBill (RIStopBillId,riContractId,beginDate,endDate) values ('T1','HT',#%1#,#%2#)").arg(sbDay(520), sbDay(540)))
             && exec(QStringLiteral("insert into RIStopBill (RIStopBillId,riContractId,beginDate,endDate) values ('T2','HT',#%1#,#%2#)").arg(sbDay(700), sbDay(800)));
        for (int d = 0; d < kDays && ok; ++d) {
            // Set before the day's work so that the failure message names the day that broke; it
            // stays -1 if the prices or stops failed first.
            m_failDay = d;
            // Day 0 is a batch, so stock is there before the first return. Every two days add 10
            // and take back 6, leaving 4 more of each material and 1,460 after the last day.
            const bool batch = d % 2 == 0;
            const QString id = QStringLiteral("%1-%2").arg(batch ? QStringLiteral("ZR") : QStringLiteral("HZ")).arg(d);
            if (batch)
                ok = exec(QStringLiteral("insert into mtrlRentIn (rentInId,riContractId,rentInDate,projectId) values ('%1','HT',#%2#,'P1')").arg(id, sbDay(d)));
            else
                ok = exec(QStringLiteral("insert into RIReturn (RIReturnId,riContractId,RIReturnDate,projectId) values ('%1','HT',#%2#,'P1')").arg(id, sbDay(d)));
            for (int m = 0; m < kMaterials && ok; ++m)
                ok = batch ? exec(QStringLiteral("insert into mtrlRentInDet (rentInId,materialInfoId,materialName,spec,inQtty) values ('%1','M%2','%3','Φ48',10)").arg(id).arg(m).arg(sbMtrl(m)))
                           : exec(QStringLiteral("insert into RIReturnDet (RIReturnId,materialInfoId,materialName,spec,outQtty) values ('%1','M%2','%3','Φ48',6)").arg(id).arg(m).arg(sbMtrl(m)));
            // True on the first two days of every ten: days 0, 10, 20 add a surcharge to a batch,
            // days 1, 11, 21 a compensation to a return, 73 of each.
            if (ok && d % 10 < 2)
                ok = batch ? exec(QStringLiteral("insert into RISurchargeDet (rentInId,surchargeName,surchargePrice,surchargeQtty,surchargeAmt) values ('%1','运输费',80,1,80)").arg(id))
                           : exec(QStringLiteral("insert into RIRSolatiumDet (RIReturnId,solatiumId,solatiumName,dmMtrlId,dmMtrlName,dmMtrlSpec,dmPiece,dmQtty,solatiumPrice,solatiumAmt,isLost) "
                                                 "values ('%1',1,'损坏','M0','%2','Φ48',1,1,20,20,'否')").arg(id, sbMtrl(0)));
            // Posted only once the header, its 50 detail rows and any extra row are stored.
            ok = ok && post(batch ? QStringLiteral("mtrlRentIn") : QStringLiteral("RIReturn"), batch ? QStringLiteral("材料租入") : QStringLiteral("材料还租"), id, sbDay(d));
            if (ok && (d == 520 || d == 700))
                ok = post(QStringLiteral("RIStopBill"), QStringLiteral("报停"), d == 520 ? QStringLiteral("T1") : QStringLiteral("T2"), sbDay(d), QStringLiteral("-1"));
            // T1 is posted a second time on the day after its end date, day 540. T2 ends on day
            // 800, beyond the last day, so it gets no second posting.
            if (ok && d == 541)
                ok = post(QStringLiteral("RIStopBill"), QStringLiteral("报停"), QStringLiteral("T1"), sbDay(d), QStringLiteral("-2"));
            // Runs after the day's bill is posted, so a settlement dated day 240 follows that
            // day's movements. The index gives the id: 0 becomes JS1, 1 becomes JS2.
            for (int i = 0; i < 2 && ok; ++i)
                if (d == kSettleDays[i]) {
                    const QString sid = QStringLiteral("JS%1").arg(i + 1);
                    ok = exec(QStringLiteral("insert into RISettle (RISettleId,riContractId,endDate) values ('%1','HT',#%2#)").arg(sid, sbDay(d)))
                         && post(QStringLiteral("RISettle"), QStringLiteral("租入结算"), sid, sbDay(d));
                }
        }
        if (!ok)
            fprintf(stderr, "rent settlement fixture: a step failed at day %d\n", m_failDay);
        // The comma expression rolls back, drops that result and yields false; otherwise the
        // commit's own result decides.
        ok = ok ? m_db.agent->CommitTrans() : (m_db.agent->RollbackTrans(), false);
        CKpRs rs;
        QString v;
        if (ok && rs.GetRs(QStringLiteral("select count(*) from v_RISettle")) && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        m_rows = v.toInt();
        return ok && m_rows > 30000;
    }

    KpBenchDbFile m_db;
    bool m_ready = false;
    int m_rows = 0;
    int m_failDay = -1;
};

SettleBench &settleBench()
{
    // Built on the first call and deliberately not deleted, so the database object lasts for the
    // whole process. That first call comes before the timed loop, which keeps the build out of the
    // measurements.
    static SettleBench *b = new SettleBench;
    return *b;
}

void BM_RentSettleSheet(benchmark::State &state)
{
    SettleBench &b = settleBench();
    RentSettleInput in;
    in.contract = QStringLiteral("HT");
    in.dayCountType = QStringLiteral("算头算尾");
    in.beginDate = in.prevEndDate = sbDay(kSettleDays[1]);
    in.endDate = sbDay(kDays - 1);
    in.method = int(state.range(0));
    double secs = 0, base = 0;
    int read = 0;
    RentSettleSheet sheet;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sheet = RentSettleCalc::compute(in);
        // Taken before the bare read, so the reported manual time covers the calculation alone.
        secs = t.nsecsElapsed() / 1e9;
        base = b.bareRead(&read);
        state.SetIterationTime(secs);
    }
    // A zero in any of these totals means the sheet missed a part the fixture put into the open
    // period, and its time would not be comparable.
    if (!b.ready() || sheet.rent.isZero() || sheet.stop == 0 || sheet.surcharge.isZero() || sheet.solatium.isZero())
        state.SkipWithError(QStringLiteral("incomplete: fixture %1 (%2 rows), rent %3, stop %4, surcharges %5, compensation %6")
                                .arg(b.ready()).arg(b.ledgerRows()).arg(sheet.rent.toDouble()).arg(sheet.stop)
                                .arg(sheet.surcharge.toDouble()).arg(sheet.solatium.toDouble()).toStdString().c_str());
    state.counters["sheet_s"] = secs;
    state.counters["bare_read_s"] = base;
    state.counters["ledger_rows"] = b.ledgerRows();
    state.counters["rows_read"] = read;
    state.counters["sheet_rows"] = double(sheet.rows.size());
    state.counters["ratio"] = base > 0 ? secs / base : 0;
}

BENCHMARK(BM_RentSettleSheet)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace rentsettle_bench
