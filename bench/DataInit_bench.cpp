// The data initialisation (KP_InitData, the base information kept, the program's hookers with their own
// resets) of a system database holding 1,000,000 business rows (a stock ledger of 500,000, a cash day
// book of 300,000, 200,000 stock-in lines), beside bare deletes of every table it emptied on a copy of
// the same file, in one transaction, in the same run. SQLite.
#include "bench/BenchFixtures.h"
#include "core/base/KpCatalog.h"
#include "core/maint/DataInit.h"
#include "platform/db/DbConnection.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace datainit_bench {

// The three counts sum to 1,000,000, which is also the least number of emptied rows BM_DataInit1M
// accepts, so changing one moves that bar with it.
constexpr int kDiLedger = 500000, kDiBook = 300000, kDiLines = 200000;

// The filled file, made once for the run.
const QString &diSource(QString *error)
{
    // The pointer doubles as the "already tried" mark: a later call returns the same path and the
    // same error text, so a failed fill is not repeated.
    static std::unique_ptr<KpBenchDbFile> src;
    static QString made, why;
    if (src) {
        *error = why;
        return made;
    }
    src = std::make_unique<KpBenchDbFile>();
    DbError err;
    DbConnection *c = src->open() ? src->agent->GetConn() : nullptr;
    // With no connection c is null and each call returns false, so the chain of && below stops at
    // its first step.
    auto exec = [&](const QString &sql) { return c && c->execute(sql, &err, {}, true); };
    // Counts x from 1 up to the limit. The limit is put in first, then the whole clause takes the
    // place of %1 in each insert. The SQL modulo has a space after its percent sign, so arg() does
    // not take it for a marker.
    const QString n = QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) ");
    // One transaction holds all three fills, and the first failure skips the rest, leaving its
    // message in err. Integer division groups the rows: x = 200 to 399 share bill B1. In the cash
    // book x = 364 falls on 2009-12-31 with order 1 and x = 365 on 2009-01-01 with order 2, so no
    // date and order pair occurs twice.
    const bool ok = exec(QStringLiteral("begin"))
                    && exec(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                                           "stockName,materialname,spec,unit,price,amount) %1select 'mtrlInstock', date('2008-01-01', '+' || "
                                           "(x % 730) || ' days'), '材料采购', 'B' || (x / 200), x % 40, 0, x % 40, 'M' || (x % 2000), 'P' || (x % 50), "
                                           "'K' || (x % 20), 'N' || (x % 500), 'S' || (x % 2000), '吨', 10, 10 * (x % 40) from n")
                                .arg(n.arg(kDiLedger)))
                    && exec(QStringLiteral("insert into cashDayBookRow (dayBookDate,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,"
                                           "projectName,soBalance,dbPeriod) %1select date('2009-01-01', '+' || (x % 365) || ' days'), x / 365 + 1, "
                                           "'d', 'B' || x, x % 500, null, 0, 'payIn', 'P' || (x % 200), 'N' || (x % 200), 0, 0 from n")
                                .arg(n.arg(kDiBook)))
                    && exec(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount) "
                                           "%1select 'B' || (x / 200), 'M' || (x % 2000), 'N' || (x % 500), 'S' || (x % 2000), '吨', 'K' || (x % 20), "
                                           "10, x % 40, 10 * (x % 40) from n")
                                .arg(n.arg(kDiLines)))
                    && exec(QStringLiteral("commit"));
    if (!ok)
        why = QStringLiteral("the rows could not be stored: ") + err.message;
    made = src->file;
    // Later users reach the filled file by its path alone, so the object gives up its connection
    // here.
    src->close();
    *error = why;
    return made;
}

// Rows of every table of the file that holds any (the SQLite tables of the engine aside).
QHash<QByteArray, qint64> diCounts(const QString &file)
{
    // A table without rows gets no entry; the caller reads a missing key as "empty now".
    QHash<QByteArray, qint64> out;
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    QList<QByteArray> names;
    sqlite3_stmt *st = nullptr;
    // The names are collected before any counting because st is used again for the counts. The
    // column text is valid only until the next step, hence the copy into a QByteArray.
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' and name not like 'sqlite%'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QByteArray &t : names) {
        sqlite3_prepare_v2(h, ("select count(*) from \"" + t + "\"").constData(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) > 0)
            out.insert(t, sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

// Every named table emptied by one bare delete each, in one transaction at the program's
// synchronous level; seconds.
double diBare(const QString &file, const QList<QByteArray> &tables)
{
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    // SQLite cannot change the journal mode inside a transaction, so this comes before the begin.
    sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The time covers begin to commit. Opening, and the checkpoint SQLite may run when the last
    // WAL connection closes, stay out of it.
    QElapsedTimer t;
    t.start();
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    // Without a where clause SQLite can clear a table's pages whole instead of visiting each row,
    // provided no trigger prevents it.
    for (const QByteArray &tb : tables)
        sqlite3_exec(h, ("delete from \"" + tb + "\"").constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    const double s = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(h);
    return s;
}

void BM_DataInit1M(benchmark::State &state)
{
    QString error;
    const QString source = diSource(&error);
    if (!error.isEmpty())
        return state.SkipWithError(qPrintable(error));
    const QHash<QByteArray, qint64> before = diCounts(source);
    QStringList boxes;
    // Message boxes are answered with OK at once, so none waits for a user; their texts are kept
    // for the error message at the end. The lambda refers to the local list, so it has to be
    // removed before this function returns.
    kp::win::MessageBoxService::setResponder([&boxes](const kp::win::MessageBoxRequest &r) {
        boxes << r.text;
        return IDOK;
    });
    // The times and row counts are overwritten in each iteration, so the counters show the last
    // one, while ok keeps a failure from either.
    double initS = 0, bareS = 0;
    qint64 rows = 0;
    int ok = 1, emptied = 0;
    QString message;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The block ends before timing resumes, so removing this database and the bare copy is
            // not counted.
            KpBenchDbFile db;
            if (!db.open(source)) {
                ok = 0;
                break;
            }
            // the program's catalogue with the hookers the program built at its start
            KpBenchUseProgramCatalogue(db.app.path());
            state.ResumeTiming();
            QElapsedTimer t;
            t.start();
            ok &= KP_InitData(1, {}, &message);
            initS = double(t.nsecsElapsed()) / 1e9;
            state.SetIterationTime(initS);
            state.PauseTiming();
            // The definitions are freed while the catalogue they belong to is still set.
            KP_FreeDODefines();
            KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
            // The path is copied because it is needed after the close.
            const QString file = db.file;
            db.close();
            const QHash<QByteArray, qint64> after = diCounts(file);
            QList<QByteArray> gone;
            rows = 0;
            // A table counts as emptied only if it had rows in the source and has none now. One
            // going from 300 rows to 0 adds 300; one going from 20 to 5 adds nothing and is left
            // out of the bare deletes too.
            for (auto it = before.begin(); it != before.end(); ++it)
                if (!after.contains(it.key())) {
                    gone << it.key();
                    rows += it.value();
                }
            emptied = int(gone.size());
            QTemporaryDir bareDir;
            const QString copy = bareDir.filePath(QStringLiteral("bare.db"));
            // The bare deletes need the rows still in place, so they run on a copy of the source
            // and not on the initialised file.
            KpBenchCopyDb(copy, source);
            bareS = diBare(copy, gone);
        }
        state.ResumeTiming();
    }
    kp::win::MessageBoxService::setResponder({});
    // Tables other than the three filled ones may add to the total, so the check is for too few
    // rows and not for an exact number.
    if (!ok || rows < kDiLedger + kDiBook + kDiLines)
        return state.SkipWithError(qPrintable(QStringLiteral("the initialisation failed (%1 rows emptied): %2 ").arg(rows).arg(message)
                                              + boxes.join(u'|')));
    state.counters["rows"] = double(rows);
    state.counters["tables_emptied"] = emptied;
    state.counters["init_ms"] = initS * 1e3;
    state.counters["bare_delete_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? initS / bareS : 0;
}
// The reported time is the one given to SetIterationTime, which is KP_InitData alone.
BENCHMARK(BM_DataInit1M)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace datainit_bench
