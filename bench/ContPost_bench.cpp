// The progress auto-load of a contract of 300 lines with 24 earlier progress bills, on SQLite and
// PostgreSQL: the progress rows' statement (the hooker's, through the dialect rewriter) opened and
// every column the detail rows take read from it, beside a bare read of the same 300 lines of
// v_projContCumlInfo in the same run; the ratio.
#include "app/project/DHProjCont.h"
#include "bench/BenchViewDb.h"
#include "core/data/KpRs.h"
#include "platform/html/DomDocument.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace contpost_bench {

// The expected figures follow from these two: 300 lines in 24 bills make 7200 detail rows, and at
// 10 a row the earlier progress adds up to 72000. populate() and the checks at the end of run()
// both derive from them, so a changed constant carries through.
constexpr int kLines = 300;
constexpr int kBills = 24;

// Looked up by name for each row in readLoad(), so the cost of finding a column by its name is
// part of the measured load.
const char *const kCols[] = {"viewDetID", "projDetId", "PPId", "consSite", "projContId", "projectId", "subProjectId", "subProjectName",
                             "subProjType", "price", "projUnit", "preCumlPrgQtty", "cumlPrgQtty", "cumlContQtty", "preCumlPrgAmt",
                             "cumlPrgAmt", "cumlContAmt"};

// Writes one contract, its lines and its bills. The ok flag stands in each loop condition, so the
// first failed insert ends the filling, and the closing count confirms that the 7200 progress rows
// really arrived.
bool populate(KpBenchViewDb &db)
{
    // One transaction around the 7525 inserts, which would otherwise each be committed alone.
    db.agent->BeginTrans();
    bool ok = db.exec(QStringLiteral("insert into projCont (projContId,contDate,projectId,custId,contTtlAmt) values ('C1',#2024-01-01#,'P1','K1',0)"));
    // The number is padded to three digits, S000 to S299, so that the text order of subProjectId,
    // which the bare reads sort by, is also the numeric order.
    for (int i = 0; ok && i < kLines; ++i)
        ok = db.exec(QStringLiteral("insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt) "
                                    "values ('C1','P1','S%1','子项目%1','分部分项',10,'m2',100,1000)")
                         .arg(i, 3, 10, QChar(u'0')));
    // Bills lie a week apart: J00 on 2024-02-01, J23 161 days later on 2024-07-11. Each totals
    // 3000, that is 300 lines of 10.
    for (int b = 0; ok && b < kBills; ++b) {
        const QString id = QStringLiteral("J%1").arg(b, 2, 10, QChar(u'0'));
        ok = db.exec(QStringLiteral("insert into projPrg (projPrgId,projPrgDate,projContId,projectId,ttlPrgAmt) values ('%1',#%2#,'C1','P1',%3)")
                         .arg(id, QDate(2024, 2, 1).addDays(b * 7).toString(u"yyyy-MM-dd"))
                         .arg(kLines * 10));
        // Each bill takes up each line with quantity 1 and amount 10, so one line has 24 in
        // quantity and 240 in amount behind it after the last bill.
        for (int i = 0; ok && i < kLines; ++i)
            ok = db.exec(QStringLiteral("insert into projPrgDet (projPrgId,projContId,projectId,viewDetID,subProjectId,subProjectName,prgQtty,prgAmt) "
                                        "values ('%1','C1','P1','S%2/','S%2','子项目%2',1,10)")
                             .arg(id)
                             .arg(i, 3, 10, QChar(u'0')));
    }
    db.agent->CommitTrans();
    return ok && db.count(QStringLiteral("select count(*) from projPrgDet")) == kLines * kBills;
}

// The statement's rows read as the detail rows take them: every column by its name.
int readLoad(const QString &sql, double *sum)
{
    CKpRs rs;
    // The -1 can't equal kLines, so a statement that doesn't open ends as an error in run() and
    // not as a very fast load.
    if (!rs.GetRs(sql))
        return -1;
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
        QString v;
        for (const char *c : kCols)
            rs.GetFldVal(QString::fromLatin1(c), v);
        // Read once more because v now holds the last name of kCols, cumlContAmt, and the check
        // needs the earlier amount.
        rs.GetFldVal(QStringLiteral("preCumlPrgAmt"), v);
        *sum += v.toDouble();
    }
    return n;
}

// Opens its own connection on each call, so opening, preparing and closing count in the bare time;
// barePg() is handed a connection that is already open.
int bareSqlite(const QString &path, double *sum)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "select * from v_projContCumlInfo where projContId='C1' order by subProjectId,viewDetID", -1, &s, nullptr);
    // The position is found once by name, ignoring case, and then used for each row.
    int amt = -1;
    for (int c = 0; c < sqlite3_column_count(s); ++c)
        if (qstricmp(sqlite3_column_name(s, c), "preCumlPrgAmt") == 0)
            amt = c;
    int n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Each value is turned into a QString, as the load does, so that the ratio doesn't just
        // show the cost of text conversion. An SQL null gives a null string here.
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            (void)QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
        *sum += sqlite3_column_double(s, amt);
        ++n;
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(s);
    sqlite3_close(h);
    return n;
}

int barePg(PGconn *c, double *sum)
{
    // PostgreSQL folds unquoted names to lower case, hence the spelling here and in PQfnumber.
    // PQexec brings the whole result into memory, and it stays there until PQclear.
    PGresult *res = PQexec(c, "select * from v_projcontcumlinfo where projcontid='C1' order by subprojectid,viewdetid");
    const int n = PQntuples(res);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < PQnfields(res); ++k)
            (void)QString::fromUtf8(PQgetvalue(res, i, k));
        *sum += QString::fromUtf8(PQgetvalue(res, i, PQfnumber(res, "precumlprgamt"))).toDouble();
    }
    PQclear(res);
    return n;
}

void run(benchmark::State &state, bool pg)
{
    KpBenchViewDb db(pg, {QStringLiteral("delete from projCont"), QStringLiteral("delete from projContDet"), QStringLiteral("delete from projContChg"),
                          QStringLiteral("delete from projContChgDet"), QStringLiteral("delete from projPrg"), QStringLiteral("delete from projPrgDet")});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    if (!populate(db))
        return state.SkipWithError("the contract and its progress were not written");
    kp::html::DomDocument doc;
    // The page names contract C1 and leaves projPrgId empty. The page and the hook are declared
    // before det, so both outlive the object that was initialised with them.
    doc.writePage(QStringLiteral("<html><body><form><input name=projContId value='C1'><input name=projPrgId value=''></form></body></html>"));
    _st_kpDOHook hook;
    hook.pDocInter = &doc;
    CDHProjPrgDet det;
    det.Init(&hook);
    const QString dbFile = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    PGconn *conn = pg ? PQconnectdb(db.libpqConnInfo().constData()) : nullptr;
    // The sums are made of whole amounts, 240 a line and 72000 in all, which a double holds
    // exactly; that is why they can be compared with != below.
    double loadS = 0, bareS = 0, loadSum = 0, bareSum = 0;
    int loaded = 0, bare = 0;
    for (auto _ : state) {
        // The clock covers forming the statement, opening it and reading its rows. With manual
        // time only the value given to SetIterationTime is reported, so the bare read further down
        // stays out of it.
        QElapsedTimer t;
        t.start();
        QString sql;
        det.SetAutoLoadSql(sql);
        loadSum = 0;
        loaded = readLoad(sql, &loadSum);
        loadS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(loadS);
        state.PauseTiming();
        QElapsedTimer b;
        b.start();
        bareSum = 0;
        bare = pg ? barePg(conn, &bareSum) : bareSqlite(dbFile, &bareSum);
        bareS = b.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    if (conn)
        PQfinish(conn);
    if (loaded != kLines || bare != kLines)
        state.SkipWithError(qPrintable(QStringLiteral("%1 lines loaded, %2 read bare").arg(loaded).arg(bare)));
    // both sides carry the earlier bills' cumulation: 24 bills of 10 a line
    if (loadSum != bareSum || loadSum != kLines * kBills * 10.0)
        state.SkipWithError(qPrintable(QStringLiteral("cumulation %1 loaded, %2 bare").arg(loadSum).arg(bareSum)));
    // These counters, like the checks above, come from the last iteration and are not averages.
    state.counters["lines"] = loaded;
    state.counters["load_ms"] = loadS * 1e3;
    state.counters["bare_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? loadS / bareS : 0;
}

void BM_ProgressAutoLoad300x24(benchmark::State &state) { run(state, false); }
void BM_ProgressAutoLoad300x24_Postgres(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_ProgressAutoLoad300x24)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressAutoLoad300x24_Postgres)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace contpost_bench
