// A subcontract progress bill (179) of a contract of 300 lines with 24 earlier bills, on SQLite and
// PostgreSQL: the rows' auto-load statement run and read as the page reads it, beside the same rows
// read bare (and beside the contract's 300 lines alone); the bill of 300 rows stored and posted by its
// hookers (the cost ledgers by row, the payable ledger), beside bare prepared inserts of as many rows
// into the same tables.
#include "app/material/DHSublet.h"
#include "bench/BenchViewDb.h"
#include "platform/sys/AppPaths.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// The two counts give 300 x 24 = 7,200 progress rows. The earlier bills fall two to a month from
// January, so 24 fills the year exactly; with more, b / 2 + 1 would reach month 13 and the date
// literal would be invalid.
constexpr int kSpLines = 300, kSpEarlier = 24;

// The tables the save writes and how many rows of each (filled by the first save).
struct SpWritten
{
    const char *table;
    // The column that takes the bill's id: spSave counts the rows by it, and spBare fills it alone
    // and finds its own rows again by it.
    const char *column;
    // Counted again after each save, while the rows of NEW-1 are still stored; spBare then inserts
    // that many.
    int rows = 0;
};

// A database with the contract C1, its lines and the earlier bills. The constructor has no result
// to return, so a failed opening is left in db.error, and callers must test that before they use
// the rest.
struct SpFixture
{
    KpBenchViewDb db;
    // spSave itself inserts into the first two tables; the rows counted in the four keyed by
    // billId come from the posting. A table added here is counted, filled bare and cleared of the
    // bare rows without further code.
    QList<SpWritten> written = {{"subletPrg", "subletPrgId"}, {"subletPrgDet", "subletPrgId"}, {"v_consSiteCost", "billId"},
                                {"v_daySubProjCost", "billId"}, {"v_dayProjCost", "billId"}, {"v_spoBill", "billId"}};
    explicit SpFixture(bool pg)
        : db(pg, {QStringLiteral("delete from subletcont"), QStringLiteral("delete from subletcontsubprojdet"), QStringLiteral("delete from subletprg"),
                  QStringLiteral("delete from subletprgdet"), QStringLiteral("delete from v_consSiteCost"), QStringLiteral("delete from v_daySubProjCost"),
                  QStringLiteral("delete from v_dayProjCost"), QStringLiteral("delete from v_spoBill"), QStringLiteral("delete from costplancfg")})
    {
        if (!db.error.isEmpty())
            return;
        // One transaction for the 1 + 300 + 24 + 7,200 = 7,525 inserts, so that they are not
        // committed one by one.
        db.agent->BeginTrans();
        db.exec(QStringLiteral("insert into subletCont (subletContId,contDate,projectId,subcontractorId,subletType,contType,contTtlAmt,isSettled) "
                               "values ('C1',#2026-01-01#,'P1','FBS-1','劳务分包','其他',300000,'否')"));
        // The lines are numbered from 1: the fifth has projDetId 5 and subProjectId X5. Each is
        // worth 10 x 100 = 1000, which makes the head's 300000. The status 施工中 is the one
        // SpBareLoad's statement keeps; a line with another would be missing from its count.
        for (int r = 0; r < kSpLines; ++r)
            db.exec(QStringLiteral("insert into subletContSubProjDet (subletContId,projectId,projDetId,consSite,subProjectId,subProjectName,subProjType,price,quantity,contAmt,spStatus) "
                                   "values ('C1','P1',%1,'部位%1','X%1','子项目%1','分部分项',10,100,1000,'施工中')")
                        .arg(r + 1));
        // Bills 0 and 1 get month 01, bills 22 and 23 month 12, padded to two digits. Each bill
        // totals 300 x 10 = 3000.
        for (int b = 0; b < kSpEarlier; ++b) {
            const QString id = QStringLiteral("OLD-%1").arg(b);
            db.exec(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('%1',#2026-%2-01#,'C1','P1','FBS-1',%3)")
                        .arg(id)
                        .arg(b / 2 + 1, 2, 10, QChar(u'0'))
                        .arg(kSpLines * 10));
            // viewDetID has to equal what the statement builds from the contract's line
            // (subProjectId, a slash, projDetId), as in X5/5; otherwise the progress finds no line
            // to join. After 24 bills each line has a progress quantity of 24 and an amount of
            // 240.
            for (int r = 0; r < kSpLines; ++r)
                db.exec(QStringLiteral("insert into subletPrgDet (subletPrgId,viewDetID,subletContId,projectId,projDetId,subProjectId,subProjectName,subProjType,prgQtty,prgAmt) "
                                       "values ('%1','X%2/%2','C1','P1',%2,'X%2','子项目%2','分部分项',1,10)")
                            .arg(id)
                            .arg(r + 1));
        }
        // Committed here because SpBareLoad and spBare work through connections of their own, to
        // which uncommitted rows would be invisible.
        db.agent->CommitTrans();
        // a server database in use has its statistics (autovacuum): without them PostgreSQL sorts the
        // 7,200 progress rows by their case-blind texts to sum them
        if (pg)
            db.exec(QStringLiteral("analyze"));
    }
};

// Every cell of every row read as a text, as the auto-load reads them; the row count.
int spReadAll(const QString &sql)
{
    CKpRs rs;
    // -1 cannot be mistaken for a row count, so spAutoLoad's comparison with kSpLines reports a
    // failed statement as well.
    if (!rs.GetRs(sql))
        return -1;
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n)
        for (int i = 0; i < rs.GetFldCount(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
        }
    return n;
}

// The rows the auto-load gives (the contract's 300 lines with the sums of the earlier bills' 7,200
// progress rows on them) in the engine's own statement, prepared at the first reading (as the agent
// prepares its statement at the first load) and read bare, every cell as text: seconds of one
// reading, and its row count.
struct SpBareLoad
{
    // u puts the contract's lines and those of its changes under one viewDetID, so quantities and
    // amounts are summed over both, while the descriptive columns take max to pass the grouping. p
    // already holds one progress sum per viewDetID, which the join repeats beside each u row; max
    // takes it once where sum would multiply it. The left join keeps lines without progress. For
    // X5/5 the fixture gives 100 and 1000 contracted, 24 and 240 done. The id C1 is fixed in the
    // text and must match the fixture's.
    static constexpr const char *kSql =
        "select a.viewDetID,a.projDetId,a.PPId,a.consSite,a.subletContId,a.subProjectId,a.subProjectName,a.price,a.projUnit,"
        "a.qtty,a.qtty,a.cumlContQtty,a.amt,a.amt,a.cumlContAmt,a.subProjType,a.projectId "
        "from (select u.subletContId,u.viewDetID,max(u.projectId) as projectId,max(u.projDetId) as projDetId,max(u.PPId) as PPId,"
        "max(u.consSite) as consSite,max(u.subProjectId) as subProjectId,max(u.subProjectName) as subProjectName,max(u.subProjType) as subProjType,"
        "max(u.price) as price,max(u.projUnit) as projUnit,sum(u.quantity) as cumlContQtty,sum(u.amount) as cumlContAmt,max(u.spStatus) as spStatus,"
        "max(p.qtty) as qtty,max(p.amt) as amt "
        "from (select subletContId,subProjectId || '/' || coalesce(cast(projDetId as text),'') as viewDetID,projectId,projDetId,PPId,consSite,"
        "subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt as amount,spStatus from subletContSubProjDet where subletContId='C1' "
        "union all select c.subletContId,b.subProjectId || '/' || coalesce(cast(b.projDetId as text),''),b.projectId,b.projDetId,b.PPId,b.consSite,"
        "b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.chgAmt,b.spStatus from slCtSubProjChgDet b "
        "inner join subletContChg c on c.subletContChgId=b.subletContChgId where c.subletContId='C1') u "
        "left join (select d.viewDetID,sum(d.prgQtty) as qtty,sum(d.prgAmt) as amt from subletPrg h inner join subletPrgDet d on d.subletPrgId=h.subletPrgId "
        "where h.subletContId='C1' group by d.viewDetID) p on p.viewDetID=u.viewDetID group by u.subletContId,u.viewDetID) a "
        "where a.spStatus='施工中' order by a.subProjectId,a.viewDetID";
    // Chooses the engine: lite and st are used when it is false, conn when it is true, and the
    // unused handles stay null.
    bool pg = false;
    sqlite3 *lite = nullptr;
    sqlite3_stmt *st = nullptr;
    PGconn *conn = nullptr;
    bool prepared = false;
    int rows = 0;

    // The connection is opened and warmed (the schema read, the server's caches of the tables filled),
    // as the agent's is.
    SpBareLoad(SpFixture &fx, bool onPg) : pg(onPg)
    {
        // The five tables are those kSql reads. No contract of the fixture has the id '-', so the
        // count finds nothing, but the engine still has to look the tables up.
        const char *warm = "select count(*) from subletContSubProjDet a, slCtSubProjChgDet b, subletContChg c, subletPrg h, subletPrgDet d "
                           "where a.subletContId='-' and b.subletContChgId=c.subletContChgId and d.subletPrgId=h.subletPrgId";
        if (!pg) {
            // A second connection to the file the agent works on, so the reading bypasses the
            // agent yet meets the same rows.
            sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &lite);
            sqlite3_exec(lite, warm, nullptr, nullptr, nullptr);
        } else {
            conn = PQconnectdb(fx.db.libpqConnInfo().constData());
            PQclear(PQexec(conn, warm));
        }
    }
    ~SpBareLoad()
    {
        // The statement goes before its connection, since sqlite3_close refuses to close while one
        // is unfinalized. Both calls accept null, so the PostgreSQL case needs no test here.
        sqlite3_finalize(st);
        sqlite3_close(lite);
        if (conn)
            PQfinish(conn);
    }
    double read()
    {
        // The clock runs before the statement is prepared, so the first reading carries that cost
        // and the mean over the iterations spreads it.
        QElapsedTimer t;
        t.start();
        rows = 0;
        std::size_t bytes = 0;
        if (!prepared) {
            prepared = true;
            if (!pg)
                sqlite3_prepare_v2(lite, kSql, -1, &st, nullptr);
            else
                PQclear(PQprepare(conn, "spload", kSql, 0, nullptr));
        }
        if (!pg) {
            // SQLite returns a null cell as a null pointer, which strlen must not get; PQgetvalue
            // gives an empty string for it, so the other branch has no such test.
            for (; sqlite3_step(st) == SQLITE_ROW; ++rows)
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    if (const unsigned char *v = sqlite3_column_text(st, i))
                        bytes += std::strlen(reinterpret_cast<const char *>(v));
            sqlite3_reset(st);
        } else {
            // The whole result arrives at once, in text format. A failed execution has no tuples,
            // so rows becomes 0 and the caller's check reports it.
            PGresult *r = PQexecPrepared(conn, "spload", 0, nullptr, nullptr, nullptr, 0);
            rows = PQntuples(r);
            for (int n = 0; n < rows; ++n)
                for (int i = 0; i < PQnfields(r); ++i)
                    bytes += std::strlen(PQgetvalue(r, n, i));
            PQclear(r);
        }
        const double s = t.nsecsElapsed() / 1e9;
        // Uses the sum, so the compiler cannot drop the loops that read the cells.
        benchmark::DoNotOptimize(bytes);
        return s;
    }
};

void spAutoLoad(benchmark::State &state, bool pg)
{
    SpFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    // The hooker is handed the contract's id through this map. It keeps only the address, so the
    // map is declared first and outlives it.
    QHash<QString, QString> map{{QStringLiteral("subletContId"), QStringLiteral("C1")}};
    CDHSubletPrgDet h;
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    SpBareLoad bare(fx, pg);
    // seconds over all iterations
    double loadS = 0, bareS = 0, linesS = 0;
    int rows = 0;
    for (auto _ : state) {
        // The time covers building the statement as well as reading it. Only what SetIterationTime
        // receives is reported, so the two comparison readings can follow in the same iteration
        // without pausing.
        QElapsedTimer t;
        t.start();
        QString sql;
        h.SetAutoLoadSql(sql);
        rows = spReadAll(sql);
        const double s = t.nsecsElapsed() / 1e9;
        loadS += s;
        state.SetIterationTime(s);
        bareS += bare.read();
        t.restart();
        // Read through spReadAll as well, so ratio_lines compares two statements under the same
        // reader.
        spReadAll(QStringLiteral("select * from subletContSubProjDet where subletContId='C1'"));
        linesS += t.nsecsElapsed() / 1e9;
    }
    // Both counts are those of the last iteration. With different row counts the ratio would
    // compare unlike work, so the run is marked as failed.
    if (rows != kSpLines || bare.rows != kSpLines)
        state.SkipWithError("the auto-load or its bare statement did not give the contract's lines");
    // means of an iteration
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["load_ms"] = loadS * 1e3 / n;
    // the same rows bare: the lines with the sums of the earlier progress rows
    state.counters["bare_ms"] = bareS * 1e3 / n;
    // Both sums cover the same iterations, so their quotient equals that of the means; 0 means
    // nothing was measured.
    state.counters["ratio"] = bareS > 0 ? loadS / bareS : 0;
    // the contract's lines alone, read through the record set
    state.counters["lines_read_ms"] = linesS * 1e3 / n;
    state.counters["ratio_lines"] = linesS > 0 ? loadS / linesS : 0;
}

// Bare prepared inserts of the rows the save wrote, one text column each, in one transaction,
// removed again; seconds of the inserts.
double spBare(SpFixture &fx, bool pg)
{
    // Kept across calls and shared by both engines, so the ids go on rising and do not repeat
    // within a run. On PostgreSQL the statement names draw on it too.
    static int serial = 0;
    QElapsedTimer t;
    if (!pg) {
        sqlite3 *h = nullptr;
        sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
        // Started after the connection is open: opening is not timed, while preparing, inserting
        // and committing are.
        t.start();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (const SpWritten &w : fx.written) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, QStringLiteral("insert into %1 (%2) values (?)").arg(QLatin1String(w.table), QLatin1String(w.column)).toUtf8().constData(), -1,
                               &st, nullptr);
            for (int r = 0; r < w.rows; ++r) {
                const QByteArray v = "BARE-" + QByteArray::number(++serial);
                // SQLITE_TRANSIENT makes SQLite copy the text: the binding survives the reset,
                // while v ends with each turn.
                sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                sqlite3_step(st);
                // A stepped statement must be reset before the next value can be bound to it.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
        const double s = t.nsecsElapsed() / 1e9;
        // The clock has stopped by now. The prefix BARE- sets these rows apart from OLD-0 to
        // OLD-23, so the fixture's earlier bills stay.
        for (const SpWritten &w : fx.written)
            sqlite3_exec(h, QStringLiteral("delete from %1 where %2 like 'BARE-%'").arg(QLatin1String(w.table), QLatin1String(w.column)).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
        sqlite3_close(h);
        return s;
    }
    PGconn *c = PQconnectdb(fx.db.libpqConnInfo().constData());
    t.start();
    PQclear(PQexec(c, "BEGIN"));
    for (const SpWritten &w : fx.written) {
        const QByteArray name = "spbare" + QByteArray::number(++serial);
        PQclear(PQprepare(c, name.constData(),
                          QStringLiteral("insert into %1 (%2) values ($1)").arg(QString::fromLatin1(w.table).toLower(), QString::fromLatin1(w.column).toLower()).toUtf8().constData(),
                          1, nullptr));
        for (int r = 0; r < w.rows; ++r) {
            const QByteArray v = "BARE-" + QByteArray::number(++serial);
            const char *values[] = {v.constData()};
            // The call waits for the server's answer, so each row costs a round trip.
            PQclear(PQexecPrepared(c, name.constData(), 1, values, nullptr, nullptr, 0));
        }
    }
    PQclear(PQexec(c, "COMMIT"));
    const double s = t.nsecsElapsed() / 1e9;
    for (const SpWritten &w : fx.written)
        PQclear(PQexec(c, QStringLiteral("delete from %1 where %2 like 'BARE-%'").arg(QString::fromLatin1(w.table).toLower(), QString::fromLatin1(w.column).toLower())
                              .toUtf8()
                              .constData()));
    PQfinish(c);
    return s;
}

// Each iteration stores the bill NEW-1, posts it, counts what was written, removes it and has
// spBare insert as many rows. The id is the same throughout, so the removal must be done before
// the next iteration starts.
void spSave(benchmark::State &state, bool pg)
{
    SpFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    CDHSubletPrg head;
    head.m_strRowID = QStringLiteral("NEW-1");
    double saveS = 0, bareS = 0;
    int posted = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fx.db.agent->BeginTrans();
        fx.db.exec(QStringLiteral("insert into subletPrg (subletPrgId,subletPrgDate,subletContId,projectId,subcontractorId,ttlPrgAmt) values ('NEW-1',#2026-12-20#,'C1','P1','FBS-1',%1)")
                       .arg(kSpLines * 10));
        for (int r = 0; r < kSpLines; ++r)
            fx.db.exec(QStringLiteral("insert into subletPrgDet (subletPrgId,viewDetID,subletContId,projectId,projDetId,subProjectId,subProjectName,subProjType,prgQtty,prgAmt) "
                                      "values ('NEW-1','X%1/%1','C1','P1',%1,'X%1','子项目%1','分部分项',1,10)")
                           .arg(r + 1));
        // Called once the head and its 300 rows are stored, inside their transaction; m_strRowID
        // tells the hooker which bill to post. The check after the loop expects the results to add
        // up to 1 per save.
        posted += head.TrgForIns();
        fx.db.agent->CommitTrans();
        // Assigned, not added: save_ms and bare_ms are those of the last iteration, whereas
        // spAutoLoad reports means. The commit is included.
        saveS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(saveS);
        state.PauseTiming();
        for (SpWritten &w : fx.written)
            w.rows = fx.db.count(QStringLiteral("select count(*) from %1 where %2='NEW-1'").arg(QLatin1String(w.table), QLatin1String(w.column)));
        int ok = 1;
        // The hooker's delete rules run while the bill is still stored; its rows and head are
        // deleted afterwards, so that NEW-1 can be inserted again.
        head.TrgInsteadDel(&ok);
        fx.db.exec(QStringLiteral("delete from subletPrgDet where subletPrgId='NEW-1'"));
        fx.db.exec(QStringLiteral("delete from subletPrg where subletPrgId='NEW-1'"));
        bareS = spBare(fx, pg);
        state.ResumeTiming();
    }
    if (posted != int(state.iterations()))
        state.SkipWithError("a save failed");
    int rows = 0;
    for (const SpWritten &w : fx.written)
        rows += w.rows;
    state.counters["rows_written"] = rows;
    state.counters["save_ms"] = saveS * 1e3;
    state.counters["bare_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? saveS / bareS : 0;
}

void BM_SubletPrgAutoLoad300_Sqlite(benchmark::State &state) { spAutoLoad(state, false); }
void BM_SubletPrgAutoLoad300_Postgres(benchmark::State &state) { spAutoLoad(state, true); }
void BM_SubletPrgSave300_Sqlite(benchmark::State &state) { spSave(state, false); }
void BM_SubletPrgSave300_Postgres(benchmark::State &state) { spSave(state, true); }
// A fixed iteration count makes the library run the function once instead of repeating it with
// growing counts, so the 7,525 rows are not seeded again for each attempt.
BENCHMARK(BM_SubletPrgAutoLoad300_Sqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubletPrgSave300_Sqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubletPrgAutoLoad300_Postgres)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubletPrgSave300_Postgres)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
