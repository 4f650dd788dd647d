// The construction log's export of a 365-day range holding 300 logs of three work groups each (ten
// filled pages a log), on SQLite and PostgreSQL: the view's day-by-day document, beside the same rows
// read by two bare queries and the same texts written into a document of the same writer; the ratio.
#include "app/project/ConstructLog.h"
#include "bench/BenchViewDb.h"
#include "platform/office/WordDoc.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace conslog_bench {

constexpr int kLogs = 300;
constexpr int kGroupsPerLog = 3;
const QDate kFirst(2023, 1, 1);
const QDate kLast(2023, 12, 31);

// The order is relied on twice: populate lists its values this way, and writeSame takes cells 0 to
// 3 as weather and temperatures and the pages from cell 4 on. The ten columns after lowTemp must
// match kLogPageCount.
const char *const kLogCols = "amWeather,pmWeather,highTemp,lowTemp,workSchdl,existPro,quailtyPro,safePro,busFils,meetMinute,"
                             "visaChange,mtrlAEqp,consTools,waterAEle";
// Seven columns; the table in the document has eight, as a running number stands before them.
const char *const kGroupCols = "workGroup,totalNum,laborName,jionQtty,subProjectName,consPos,consStatue";

QString page(int log, int i)
{
    return QStringLiteral("第%1天第%2页：三层砌墙完成，楼梯待浇筑，材料进场验收合格，明日继续施工。").arg(log).arg(i + 1).repeated(2);
}

bool populate(KpBenchViewDb &db)
{
    // One transaction around the 300 logs and 900 group rows, so that filling the tables does not
    // cost a commit per row.
    db.agent->BeginTrans();
    for (int n = 0; n < kLogs; ++n) {
        // Spreads the logs over the year by whole-number division: log 4 falls on day offset 4,
        // log 5 on 6, and the last, 299, on 363, which is 30 December. No two logs share a day,
        // and 65 days stay without one.
        const QString d = kFirst.addDays(n * 365 / kLogs).toString(u"yyyy-MM-dd");
        QString sql = QStringLiteral("insert into constructLog (constructLogId,projectId,projectName,currDate,%1) values "
                                     "('P1-%2','P1','滨江花园',#%2#,'晴','多云',%3,%4")
                          .arg(QLatin1String(kLogCols), d)
                          .arg(20 + n % 10 + 0.5)
                          .arg(n % 10 - 0.5);
        // The statement is left open above; the pages are added one by one and the closing bracket
        // comes with the call of exec.
        for (int i = 0; i < kLogPageCount; ++i)
            sql += QStringLiteral(",'%1'").arg(page(n, i));
        if (!db.exec(sql + u')'))
            return false;
        for (int g = 0; g < kGroupsPerLog; ++g)
            if (!db.exec(QStringLiteral("insert into workGroupLog (%1,projectId,projectName,currDate) values "
                                        "('班组%2','%3','负责人%2',%4,'子项目%2','部位%2','正常','P1','滨江花园',#%5#)")
                             .arg(QLatin1String(kGroupCols))
                             .arg(g)
                             .arg(10 + g)
                             .arg(3 + g)
                             .arg(d)))
                return false;
    }
    db.agent->CommitTrans();
    // Checks that all 300 x 3 = 900 group rows arrived.
    return db.count(QStringLiteral("select count(*) from workGroupLog")) == kLogs * kGroupsPerLog;
}

// A day's row: its date and the texts of the columns.
struct Row
{
    // Cut to the ten characters of yyyy-MM-dd by both readers. writeSame compares this text to
    // find the groups of a log.
    QString date;
    QStringList cells;
};

// The two bare queries of the whole range, in date order.
void readSqlite(const QString &path, QList<Row> &logs, QList<Row> &groups)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    // Column 0 is taken as the date, so the cells begin with the second column of the query.
    auto read = [h](const QByteArray &sql, QList<Row> &out) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            Row r;
            r.date = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))).left(10);
            for (int c = 1; c < sqlite3_column_count(s); ++c) {
                const int t = sqlite3_column_type(s, c);
                // Numbers are turned into text by QString::number, so 20.5 gives "20.5" and a
                // whole 10 gives "10". The texts must equal those of the export, or the comparison
                // in run fails.
                r.cells << (t == SQLITE_NULL    ? QString()
                            : t == SQLITE_FLOAT || t == SQLITE_INTEGER ? QString::number(sqlite3_column_double(s, c))
                                                  : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))));
            }
            out << r;
        }
        sqlite3_finalize(s);
    };
    // The upper end is the day after the range and is left out, so a log of 31 December is found
    // even if its date carries a time.
    read(QByteArray("select currDate,") + kLogCols + " from constructLog where projectId='P1' and currDate>='2023-01-01' and "
         "currDate<'2024-01-01' order by currDate", logs);
    // The id as second key keeps the groups of a day in a fixed order, which their running numbers
    // in the document depend on.
    read(QByteArray("select currDate,") + kGroupCols + " from workGroupLog where projectId='P1' and currDate>='2023-01-01' and "
         "currDate<'2024-01-01' order by currDate,workGroupLogId", groups);
    sqlite3_close(h);
}

void readPg(PGconn *c, QList<Row> &logs, QList<Row> &groups)
{
    // The results come as text, so numbers need no conversion here; a NULL becomes an empty text
    // as in readSqlite.
    auto read = [c](const QByteArray &sql, QList<Row> &out) {
        PGresult *res = PQexec(c, sql.constData());
        for (int i = 0; i < PQntuples(res); ++i) {
            Row r;
            r.date = QString::fromUtf8(PQgetvalue(res, i, 0)).left(10);
            for (int k = 1; k < PQnfields(res); ++k)
                r.cells << (PQgetisnull(res, i, k) ? QString() : QString::fromUtf8(PQgetvalue(res, i, k)));
            out << r;
        }
        PQclear(res);
    };
    read(QByteArray("select currdate,") + kLogCols + " from constructlog where projectid='P1' and currdate>='2023-01-01' and "
         "currdate<'2024-01-01' order by currdate", logs);
    read(QByteArray("select currdate,") + kGroupCols + " from workgrouplog where projectid='P1' and currdate>='2023-01-01' and "
         "currdate<'2024-01-01' order by currdate,workgrouplogid", groups);
}

// The texts of the export for rows already read, in the export's order.
void writeSame(kp::office::WordDocument &doc, const QList<Row> &logs, const QList<Row> &groups)
{
    static const QStringList captions = {QStringLiteral("序号"),     QStringLiteral("班组名称"), QStringLiteral("总人数"),
                                         QStringLiteral("负责人"),   QStringLiteral("参加人数"), QStringLiteral("子项目名称"),
                                         QStringLiteral("施工部位"), QStringLiteral("施工情况")};
    // Walks the groups once alongside the logs and never goes back, so both lists must be sorted
    // by date. With three groups a day the first log takes 0 to 2 and the second starts at 3.
    qsizetype g = 0;
    for (const Row &log : logs) {
        doc.AppendTitle(log.date + QStringLiteral("—施工日志"));
        const QStringList &v = log.cells;
        doc.AppendText(QStringLiteral("\n"));
        doc.AppendText(QStringLiteral("日期：") + log.date + QStringLiteral("\t\t"));
        doc.AppendText(QStringLiteral("工程：滨江花园\n"));
        doc.AppendText(QStringLiteral("上午天气：") + v.at(0) + QStringLiteral("\t\t"));
        doc.AppendText(QStringLiteral("下午天气：") + v.at(1) + QStringLiteral("\t\t"));
        doc.AppendText(QStringLiteral("最高气温：") + v.at(2) + QStringLiteral("度\t\t"));
        doc.AppendText(QStringLiteral("最低气温：") + v.at(3) + QStringLiteral("度\n"));
        for (int i = 0; i < kLogPageCount; ++i) {
            doc.AppendTitle(QString::fromUtf16(KP_LogPage(i).caption));
            // The pages follow the four weather cells: i = 0 reads cell 4, workSchdl.
            doc.AppendText(v.at(4 + i).trimmed());
            // The last page ends with a different break; the separators count in the comparison of
            // the texts too.
            doc.AppendText(i == kLogPageCount - 1 ? QStringLiteral("\n\r") : QStringLiteral("\r"));
        }
        // Finds the end of this log's groups. A log without any leaves end at g, and its table has
        // just the heading row.
        qsizetype end = g;
        while (end < groups.size() && groups.at(end).date == log.date)
            ++end;
        doc.AppendTitle(QStringLiteral("班组施工日志表"));
        // One heading row plus a row per group, so three groups make 4 rows. SetCell counts rows
        // and columns from 1.
        doc.AppendTable(int(end - g) + 1, 8);
        for (int c = 0; c < captions.size(); ++c)
            doc.SetCell(1, c + 1, captions.at(c));
        for (int r = 0; g < end; ++g, ++r) {
            // r + 2 skips the heading row, and below c + 2 skips the number column. When the loop
            // ends, g stands at the first group of the next log.
            doc.SetCell(r + 2, 1, QString::number(r + 1));
            for (int c = 0; c < 7; ++c)
                doc.SetCell(r + 2, c + 2, groups.at(g).cells.at(c));
        }
        doc.AppendText(QStringLiteral("\n\n"));
    }
}

// Fills the tables once, then exports the year and writes the same document the bare way in each
// iteration. The ratio means something only if both documents hold the same texts, so that is
// checked as well.
void run(benchmark::State &state, bool pg)
{
    KpBenchViewDb db(pg, {QStringLiteral("delete from constructLog"), QStringLiteral("delete from workGroupLog")});
    if (!db.error.isEmpty())
        return state.SkipWithError(qPrintable(db.error));
    if (!populate(db))
        return state.SkipWithError("the logs were not written");
    const QString out = db.app.filePath(QStringLiteral("export.docx")), bareOut = db.app.filePath(QStringLiteral("bare.docx"));
    const QString dbFile = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    PGconn *conn = pg ? PQconnectdb(db.libpqConnInfo().constData()) : nullptr;
    double exportS = 0, bareS = 0;
    int days = 0;
    bool same = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // A new writer each time, so that every export starts with an empty document.
        CWordDocWriter w;
        w.StartWord();
        days = CConstructLog::WriteLogDays(w, QStringLiteral("P1"), QStringLiteral("滨江花园"), kFirst, kLast);
        const bool saved = w.Document()->Save(out);
        // The time includes writing the file, as does the bare time below.
        exportS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(exportS);
        state.PauseTiming();
        if (!saved)
            state.SkipWithError("the document was not written");
        QElapsedTimer b;
        // The bare clock covers the queries, the document and its saving, the same work as the
        // export's.
        b.start();
        QList<Row> logs, groups;
        if (pg)
            readPg(conn, logs, groups);
        else
            readSqlite(dbFile, logs, groups);
        kp::office::WordDocument doc;
        writeSame(doc, logs, groups);
        doc.Save(bareOut);
        bareS = b.nsecsElapsed() / 1e9;
        // Compared after both clocks have stopped. One difference in any iteration keeps the flag
        // false to the end.
        same = same && doc.PlainText() == w.Document()->PlainText();
        state.ResumeTiming();
    }
    if (conn)
        PQfinish(conn);
    // The range has 365 days, but only the 300 with a log may be counted.
    if (days != kLogs)
        state.SkipWithError(qPrintable(QStringLiteral("%1 days written").arg(days)));
    if (!same)
        state.SkipWithError("the bare document's texts differ from the export's");
    // The counters show the last iteration; 900 ms for the export beside 300 ms bare would give a
    // ratio of 3.
    state.counters["days"] = days;
    state.counters["export_ms"] = exportS * 1e3;
    state.counters["bare_ms"] = bareS * 1e3;
    state.counters["ratio"] = bareS > 0 ? exportS / bareS : 0;
}

void BM_ConstructLogExport365(benchmark::State &state) { run(state, false); }
void BM_ConstructLogExport365_Postgres(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_ConstructLogExport365)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructLogExport365_Postgres)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace conslog_bench
