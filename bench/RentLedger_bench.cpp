// The rent ledger of one contract with 20 materials and 5,000 movements over three years: posting
// them in date order, a batch dated at the first day (its material rebuilt from the start), a return
// that closes 30 open batches, a rebuild from a settlement's snapshot and one from the beginning;
// each beside the rows it writes inserted in date order by bare prepared statements (the posting
// also beside the same postings written bare: the reads a posting must make, its row and the next date).
#include "app/material/RentLedger.h"
#include "bench/BenchFixtures.h"
#include "core/data/KpRs.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

namespace rentledger_bench {

// 20 materials with 250 movements each make the 5,000 postings.
constexpr int kMaterials = 20;
constexpr int kPerMaterial = 250;
// Day 0 of the numbering. The movements begin on day 1, which leaves this date free for the batch
// that must come before them all.
const QDate kFirst(2022, 1, 1);

// Processor seconds of the calling thread: steadier than the elapsed time on a loaded machine.
double threadCpu()
{
    timespec t;
    // Counts the calling thread alone; work done on another thread would not show in it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Year first with fixed width, so that comparing the texts also compares the dates. Day 1095 is
// 2024-12-31.
QString day(int n) { return kFirst.addDays(n).toString(QStringLiteral("yyyy-MM-dd")); }
// Padded to two digits: 3 gives 材料03.
QString mtrl(int m) { return QStringLiteral("材料%1").arg(m, 2, 10, QLatin1Char('0')); }

// Movement k of material m: batches of 10 and returns of 5 in turn, spread over 1,095 days.
struct Move
{
    int m, k, dayNo;
    bool batch;
    // Material and position make the number unique: movement 2 of material 3 is ZC-3-2, and the
    // return after it is ZH-3-3.
    QString id() const { return QStringLiteral("%1-%2-%3").arg(batch ? QStringLiteral("ZC") : QStringLiteral("ZH")).arg(m).arg(k); }
};

// The position is the outer loop, so the list runs in date order across all materials. Integer
// division puts movement 2 on day 1 + 2180 / 250 = 9 and the last one, 249, on day 1086. Each
// material gets 125 batches of 10 and 125 returns of 5, which leaves 625 on rent.
QList<Move> moves()
{
    QList<Move> out;
    for (int k = 0; k < kPerMaterial; ++k)
        for (int m = 0; m < kMaterials; ++m)
            out.append({m, k, 1 + k * 1090 / kPerMaterial, k % 2 == 0});
    return out;
}

// Holds the database under test and the operations the cases are built from: writing bills,
// posting them, counting ledger rows, and running the bare comparisons on copies of their own.
class Bench
{
public:
    // The database file from `from` (the template when empty), connected.
    bool open(const QString &from = QString()) { return m_db.open(from); }
    void close() { m_db.close(); }
    // Closes the database before copying, so the file is complete, and leaves it closed: whoever
    // goes on working must call open() again.
    bool save(const QString &name)
    {
        close();
        // QFile::copy does not overwrite an existing file, so an older copy has to go first.
        QFile::remove(path(name));
        return QFile::copy(m_db.file, path(name));
    }
    QString path(const QString &name) const { return m_db.app.filePath(name); }
    CDataAgent *agent() { return m_db.agent.get(); }

    bool exec(const QString &sql) { return m_db.agent->Execute(sql, 0); }
    // Writes a head and one line, and skips the line when the head fails. The material id is not
    // padded while its name is: M3 goes with 材料03. The bill reaches the ledger only through
    // post().
    bool batchBill(const QString &id, int m, const QString &date, int qtty)
    {
        return exec(QStringLiteral("insert into mtrlRO (ROId,roContractId,RODate) values ('%1','HT',#%2#)").arg(id, date))
            && exec(QStringLiteral("insert into mtrlRODet (ROId,materialInfoId,materialName,spec,outQtty) values ('%1','M%2','%3','s',%4)")
                        .arg(id).arg(m).arg(mtrl(m)).arg(qtty));
    }
    // The counterpart of batchBill, with the quantity in inQtty.
    bool returnBill(const QString &id, int m, const QString &date, int qtty)
    {
        return exec(QStringLiteral("insert into ROReturn (ROReturnId,roContractId,ROReturnDate) values ('%1','HT',#%2#)").arg(id, date))
            && exec(QStringLiteral("insert into ROReturnDet (ROReturnId,materialInfoId,materialName,spec,inQtty) values ('%1','M%2','%3','s',%4)")
                        .arg(id).arg(m).arg(mtrl(m)).arg(qtty));
    }
    // Only a result of 1 counts as success. The mode is "ins" unless the caller passes "del" to
    // take a posting back.
    bool post(const QString &tbl, const QString &id, const QString &date, const QString &mode = QStringLiteral("ins"))
    {
        return PostRentBill(1, tbl, QStringLiteral("租出"), id, QString(), date, QString(), QString(), mode, nullptr) == 1;
    }
    // The condition goes into the statement as it stands. A failed query leaves the text empty,
    // which is returned as 0.
    int ledgerRows(const QString &where)
    {
        CKpRs rs;
        QString v;
        if (rs.GetRs(QStringLiteral("select count(*) from v_ROSettle where ") + where) && !rs.IsEOF())
            rs.GetFldVal(short(0), v);
        return v.toInt();
    }

    // n ledger rows of one material inserted in date order by a bare prepared statement (seconds;
    // processor seconds in *cpu).
    double bareInserts(int n, double *cpu = nullptr)
    {
        // Works on a file of its own, so the database the agent has open is not touched.
        KpBenchCopyDb(path(QStringLiteral("bare.db")));
        sqlite3 *h = nullptr;
        sqlite3_open(path(QStringLiteral("bare.db")).toUtf8().constData(), &h);
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpu();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, "insert into v_ROSettle (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,mtrlName,"
                              "spec,outQtty,inQtty,onrentQtty,surplusQtty) values ('mtrlRO',?,1,'租出',?,?,'HT','M0','m','s',10,0,?,10)",
                           -1, &s, nullptr);
        for (int i = 0; i < n; ++i) {
            // Spreads the rows over the same 1,090 days as the movements: with 5,000 rows, row
            // 4,999 falls on day 1089.
            const QByteArray d = day(i * 1090 / qMax(n, 1)).toUtf8(), id = QByteArray("ZC-") + QByteArray::number(i);
            sqlite3_bind_text(s, 1, d.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, i);
            // The running amount on rent, worked out from the position instead of being read back
            // from the row before: 10, 20, 30.
            sqlite3_bind_double(s, 4, 10.0 * (i + 1));
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        const double secs = t.nsecsElapsed() / 1e9;
        if (cpu)
            *cpu = threadCpu() - cpu0;
        sqlite3_close(h);
        return secs;
    }

    // The same postings written bare: from base.db without its ledger rows, each movement in date order
    // by raw prepared statements doing what a posting must read and write: the bill's line, its
    // material's last row and last movement, for a return its oldest open batches and the surplus it
    // leaves on the one it takes from, the row itself and the next date of the row before it. Seconds;
    // processor seconds in *cpu; -1 when a statement failed.
    double bareSameRows(double *cpu = nullptr)
    {
        // Needs base.db, so populate() must have run. The bills in it are read again here; only
        // the ledger is emptied, before the clock starts.
        KpBenchCopyDb(path(QStringLiteral("bare2.db")), path(QStringLiteral("base.db")));
        sqlite3 *h = nullptr;
        sqlite3_open(path(QStringLiteral("bare2.db")).toUtf8().constData(), &h);
        sqlite3_exec(h, "delete from v_ROSettle", nullptr, nullptr, nullptr);
        // Gives a null statement when the SQL cannot be prepared; the check after the last one
        // catches that for all of them together.
        auto prep = [&](const char *sql) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
            return st;
        };
        // The two halves are shared by the statements for the last row and the last movement; the
        // second one puts its table condition between them.
        const char *last = "select tblId,tblName,thisDate,billOrder,onrentQtty from v_ROSettle where contractId=?1 and mtrlName=?2";
        const char *order = " order by thisDate desc,billOrder desc,tblId desc limit 1";
        sqlite3_stmt *batchLine = prep("select a.roContractId,a.RODate,b.mtrlRODetId,b.materialInfoId,b.materialName,b.spec,b.outPiece,"
                                       "b.outQtty from mtrlRODet b inner join mtrlRO a on a.ROId=b.ROId where b.ROId=?1");
        sqlite3_stmt *returnLine = prep("select a.roContractId,a.ROReturnDate,b.ROReturnDetId,b.materialInfoId,b.materialName,b.spec,"
                                        "b.inPiece,b.inQtty from ROReturnDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId "
                                        "where b.ROReturnId=?1");
        sqlite3_stmt *lastRow = prep((QByteArray(last) + order).constData());
        sqlite3_stmt *lastMove = prep((QByteArray(last) + " and tblName in ('mtrlRO','ROReturn')" + order).constData());
        // Up to ten open batches are read, oldest first, although the movements here never need
        // more than the first.
        sqlite3_stmt *open = prep("select tblId,thisDate,billId,billDetId,surplusQtty from v_ROSettle where contractId=?1 and mtrlName=?2 "
                                  "and tblName='mtrlRO' and sign(surplusQtty)=1 order by thisDate,billOrder,tblId limit 10");
        sqlite3_stmt *surplus = prep("update v_ROSettle set surplusQtty=?1 where tblId=?2");
        sqlite3_stmt *next = prep("update v_ROSettle set nextDate=?1 where tblId=?2");
        sqlite3_stmt *ins = prep("insert into v_ROSettle (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,mtrlName,"
                                 "spec,outQtty,inQtty,onrentQtty,surplusQtty,corrpdDate,corrpdBillId,corrpdDetId) values "
                                 "(?1,?2,1,'租出',?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)");
        bool ok = batchLine && returnLine && lastRow && lastMove && open && surplus && next && ins;
        const QList<Move> list = moves();
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpu();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        // Copies the text, because SQLite's pointer is no longer valid once the statement is
        // stepped or reset. A null column becomes an empty array.
        auto text = [](sqlite3_stmt *st, int c) { return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c))); };
        for (const Move &mv : list) {
            if (!ok)
                break;
            const QByteArray id = mv.id().toUtf8();
            sqlite3_stmt *line = mv.batch ? batchLine : returnLine;
            sqlite3_bind_text(line, 1, id.constData(), -1, SQLITE_TRANSIENT);
            // A bill without a line turns ok false. The writes below are then skipped by their
            // conditions, and the loop ends at its next round.
            ok = sqlite3_step(line) == SQLITE_ROW;
            // Read before the reset below. The date is cut to its first ten characters, so a time
            // after it is dropped.
            const QByteArray contract = text(line, 0), date = text(line, 1).left(10), det = text(line, 2), mtrlId = text(line, 3),
                             mtrl = text(line, 4), spec = text(line, 5);
            const double qty = sqlite3_column_double(line, 7);
            sqlite3_reset(line);
            qint64 prev = 0;
            double onrent = 0;
            // The second query overwrites what the first one found. This ledger holds nothing but
            // movements, so both find the same row; for a material's first movement prev and
            // onrent stay 0.
            for (sqlite3_stmt *st : {lastRow, lastMove}) {
                sqlite3_bind_text(st, 1, contract.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, mtrl.constData(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    prev = sqlite3_column_int64(st, 0);
                    onrent = sqlite3_column_double(st, 4);
                }
                sqlite3_reset(st);
            }
            QByteArray cDate, cBill, cDet;
            // A return closes half a batch: the first takes the oldest from 10 to 5, the next from
            // 5 to 0, after which the batch no longer counts as open. One batch is therefore
            // always enough.
            if (!mv.batch) {
                sqlite3_bind_text(open, 1, contract.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(open, 2, mtrl.constData(), -1, SQLITE_TRANSIENT);
                qint64 batchKey = 0;
                double left = 0;
                // Steps through all rows the limit allows, so their reading is in the time, but
                // keeps only the first.
                for (int r = 0; sqlite3_step(open) == SQLITE_ROW; ++r)
                    if (r == 0) {
                        batchKey = sqlite3_column_int64(open, 0);
                        cDate = text(open, 1).left(10);
                        cBill = text(open, 2);
                        cDet = text(open, 3);
                        left = sqlite3_column_double(open, 4) - qty;
                    }
                sqlite3_reset(open);
                sqlite3_bind_double(surplus, 1, left);
                sqlite3_bind_int64(surplus, 2, batchKey);
                ok = ok && sqlite3_step(surplus) == SQLITE_DONE;
                sqlite3_reset(surplus);
            }
            onrent += mv.batch ? qty : -qty;
            // Counts through ?1 to ?15 in the order of the column list, so the binds below cannot
            // be rearranged without changing the statement.
            int c = 0;
            sqlite3_bind_text(ins, ++c, mv.batch ? "mtrlRO" : "ROReturn", -1, SQLITE_STATIC);
            for (const QByteArray *v : {&date, &id, &det, &contract, &mtrlId, &mtrl, &spec})
                sqlite3_bind_text(ins, ++c, v->constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, ++c, mv.batch ? qty : 0);
            sqlite3_bind_double(ins, ++c, mv.batch ? 0 : qty);
            sqlite3_bind_double(ins, ++c, onrent);
            sqlite3_bind_double(ins, ++c, mv.batch ? qty : 0);
            // Empty for a batch, which closes nothing; such fields are stored as null, not as
            // empty text.
            for (const QByteArray *v : {&cDate, &cBill, &cDet})
                v->isEmpty() ? sqlite3_bind_null(ins, ++c) : sqlite3_bind_text(ins, ++c, v->constData(), -1, SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(ins) == SQLITE_DONE;
            sqlite3_reset(ins);
            sqlite3_clear_bindings(ins);
            // The row before learns the date of this one. A material's first movement has no such
            // row.
            if (prev) {
                sqlite3_bind_text(next, 1, date.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(next, 2, prev);
                ok = ok && sqlite3_step(next) == SQLITE_DONE;
                sqlite3_reset(next);
            }
        }
        // After a failure nothing is committed, and closing the connection rolls the transaction
        // back.
        ok = ok && sqlite3_exec(h, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
        const double secs = t.nsecsElapsed() / 1e9;
        if (cpu)
            *cpu = threadCpu() - cpu0;
        // Finalizing a null statement does nothing, so this also holds when one could not be
        // prepared.
        for (sqlite3_stmt *st : {batchLine, returnLine, lastRow, lastMove, open, surplus, next, ins})
            sqlite3_finalize(st);
        sqlite3_close(h);
        return ok ? secs : -1;
    }

private:
    KpBenchDbFile m_db;
};

// Times one operation in a transaction; false when it failed. Processor seconds in *cpu.
template <typename F>
bool timed(Bench &b, F op, double *secs, double *cpu = nullptr)
{
    // The clock covers the begin and the commit as well as the operation, as in the bare runs it
    // is compared with.
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpu();
    b.agent()->BeginTrans();
    const bool ok = op();
    b.agent()->CommitTrans();
    *secs = t.nsecsElapsed() / 1e9;
    if (cpu)
        *cpu = threadCpu() - cpu0;
    return ok;
}

// The contract's bills in a fresh database, posted in date order (timed).
bool postAll(Bench &b, double *postSecs, double *postCpu)
{
    if (!b.open())
        return false;
    const QList<Move> list = moves();
    // All bills are written first, untimed and in one transaction, because a posting reads the
    // bill it is given.
    b.agent()->BeginTrans();
    for (const Move &mv : list)
        if (!(mv.batch ? b.batchBill(mv.id(), mv.m, day(mv.dayNo), 10) : b.returnBill(mv.id(), mv.m, day(mv.dayNo), 5)))
            return false;
    b.agent()->CommitTrans();
    // Stops at the first posting that fails.
    return timed(b, [&] {
            for (const Move &mv : list)
                if (!b.post(mv.batch ? QStringLiteral("mtrlRO") : QStringLiteral("ROReturn"), mv.id(), day(mv.dayNo)))
                    return false;
            return true;
        }, postSecs, postCpu);
}

// The posted bills saved as base.db (with a settlement: settled.db).
bool populate(Bench &b, double *postSecs, double *postCpu)
{
    if (!postAll(b, postSecs, postCpu))
        return false;
    // save() has closed the database, so it is opened again from the copy. base.db is taken before
    // the settlement, which keeps settled rows out of the cases that start from it.
    if (!b.save(QStringLiteral("base.db")) || !b.open(b.path(QStringLiteral("base.db"))))
        return false;
    double s = 0;
    // Day 900 is 2024-06-19, between movements 206 (day 899) and 207 (day 903). The time of this
    // posting is not used.
    if (!b.exec(QStringLiteral("insert into ROSettle (ROSettleId,roContractId,endDate) values ('JS','HT',#%1#)").arg(day(900)))
        || !timed(b, [&] { return b.post(QStringLiteral("ROSettle"), QStringLiteral("JS"), day(900)); }, &s))
        return false;
    return b.save(QStringLiteral("settled.db"));
}

// The measurements of one case. A field left at 0 means that it was not measured, and report()
// then omits its counters.
struct Figures
{
    double secs = 0, base = 0, cpu = 0, baseCpu = 0;
    double same = 0, sameCpu = 0;   // the bare postings of the same rows and reads, when measured
    int rows = 0;
};

void report(benchmark::State &state, const Figures &f, bool ok)
{
    if (!ok)
        state.SkipWithError("a posting failed");
    state.counters["ledger_s"] = f.secs;
    state.counters["baseline_s"] = f.base;
    state.counters["rows"] = f.rows;
    // How many times longer the ledger took than the bare inserts; 0 when there is no baseline to
    // divide by.
    state.counters["ratio"] = f.base > 0 ? f.secs / f.base : 0;
    if (f.cpu > 0) {
        state.counters["ledger_cpu_s"] = f.cpu;
        state.counters["baseline_cpu_s"] = f.baseCpu;
        state.counters["ratio_cpu"] = f.baseCpu > 0 ? f.cpu / f.baseCpu : 0;
    }
    if (f.same > 0) {
        state.counters["same_rows_s"] = f.same;
        state.counters["ratio_same_rows"] = f.secs / f.same;
        state.counters["same_rows_cpu_s"] = f.sameCpu;
        state.counters["ratio_same_rows_cpu"] = f.sameCpu > 0 ? f.cpu / f.sameCpu : 0;
    }
}

// Shared by all cases, because building the saved databases means posting all 5,000 movements.
Bench *g_bench = nullptr;
double g_postAll = 0, g_postAllCpu = 0;
bool g_ready = false, g_postTaken = false;

// Builds the databases at the first call, whichever case makes it, and does so once even when that
// fails; g_ready tells the cases how it went.
Bench &bench()
{
    if (!g_bench) {
        g_bench = new Bench;
        g_ready = populate(*g_bench, &g_postAll, &g_postAllCpu);
    }
    return *g_bench;
}

// The first run takes the posting that made the saved databases; every later one posts anew.
void BM_RentPostInDateOrder(benchmark::State &state)
{
    // Must come before g_ready is read, since this call is what sets it.
    Bench &b = bench();
    Figures f;
    bool ok = g_ready;
    for (auto _ : state) {
        // Posting everything again would only repeat what populate() has just timed.
        if (!g_postTaken) {
            f.secs = g_postAll;
            f.cpu = g_postAllCpu;
            g_postTaken = true;
        } else {
            ok = ok && postAll(b, &f.secs, &f.cpu);
        }
        f.rows = kMaterials * kPerMaterial;
        f.base = b.bareInserts(f.rows, &f.baseCpu);
        f.same = b.bareSameRows(&f.sameCpu);
        // A failed bare run returns -1 and so fails the case.
        ok = ok && f.same > 0;
        state.SetIterationTime(f.secs);
    }
    report(state, f, ok);
}

// One operation timed on a copy of the saved database: prep untimed, op timed in a transaction,
// the rows it leaves counted by `where` (expect: the count it must give, -1 any).
template <typename Prep, typename Op>
void runCase(benchmark::State &state, const char *db, Prep prep, Op op, const QString &where, int expect = -1)
{
    Bench &b = bench();
    Figures f;
    bool ok = g_ready;
    // Each pass overwrites the figures, so the counters describe the last one.
    for (auto _ : state) {
        // Opens the saved state anew, so no case sees what another one posted. After a failure the
        // remaining steps are skipped.
        ok = ok && b.open(b.path(QString::fromLatin1(db))) && prep(b);
        // No processor time is asked for, so these cases report elapsed time only.
        ok = ok && timed(b, [&] { return op(b); }, &f.secs);
        f.rows = b.ledgerRows(where);
        ok = ok && (expect < 0 || f.rows == expect);
        // The baseline inserts as many rows as the case left, so it is counted only after the
        // posting.
        f.base = b.bareInserts(f.rows);
        state.SetIterationTime(f.secs);
    }
    report(state, f, ok);
}

// Day 0 lies before all 250 movements of material 0, so each of them comes after the new batch.
// The count takes in the material's whole ledger.
void BM_RentBatchAtFirstDay(benchmark::State &state)
{
    runCase(
        state, "base.db", [](Bench &b) { return b.batchBill(QStringLiteral("ZC-first"), 0, day(0), 10); },
        [](Bench &b) { return b.post(QStringLiteral("mtrlRO"), QStringLiteral("ZC-first"), day(0)); },
        QStringLiteral("mtrlName='%1'").arg(mtrl(0)));
}

// The earlier returns of 625 used up 62 batches and half of the 63rd. The 295 therefore take its
// last 5 and 29 full batches of 10, which makes 30 ledger rows for this bill.
void BM_RentReturnClosing30Batches(benchmark::State &state)
{
    runCase(
        state, "base.db", [](Bench &b) { return b.returnBill(QStringLiteral("ZH-30"), 1, day(1095), 295); },
        [](Bench &b) { return b.post(QStringLiteral("ROReturn"), QStringLiteral("ZH-30"), day(1095)); },
        QStringLiteral("billId='ZH-30'"), 30);
}

// The batch is dated one day after the settlement, with movements 207 to 249 of its material, 43
// in all, still to follow it. Only rows that no settlement has marked are counted.
void BM_RentRebuildFromSnapshot(benchmark::State &state)
{
    runCase(
        state, "settled.db", [](Bench &b) { return b.batchBill(QStringLiteral("ZC-late"), 2, day(901), 10); },
        [](Bench &b) { return b.post(QStringLiteral("mtrlRO"), QStringLiteral("ZC-late"), day(901)); },
        QStringLiteral("mtrlName='%1' and (forSettle is null or forSettle='')").arg(mtrl(2)));
}

// Takes back the material's second batch, ZC-3-2 of day 9. The returns that had drawn on it,
// beginning with movement 5, must find later batches, which shifts the matching through the rest
// of the ledger.
void BM_RentRebuildFromBeginning(benchmark::State &state)
{
    const Move early{3, 2, 1 + 2 * 1090 / kPerMaterial, true};
    runCase(
        state, "base.db", [](Bench &) { return true; },
        [&](Bench &b) { return b.post(QStringLiteral("mtrlRO"), early.id(), QString(), QStringLiteral("del")); },
        QStringLiteral("mtrlName='%1'").arg(mtrl(3)));
}


// One iteration is enough for the first run to use the posting already timed by populate().
BENCHMARK(BM_RentPostInDateOrder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RentBatchAtFirstDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RentReturnClosing30Batches)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RentRebuildFromSnapshot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RentRebuildFromBeginning)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace rentledger_bench
