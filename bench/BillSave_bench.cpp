// A new bill of 200 detail rows of 10 fields saved from its page (KP_SaveNewBill on the DOM document
// and on the browser engine's page), a detail hooker posting one day-book row per row, the operation
// log and the sync journal on; beside every row that save writes inserted by bare prepared statements
// in one transaction, and beside the 201 bill rows alone; on SQLite and on PostgreSQL (the throw-away
// server of the tests, each save beginning with emptied tables there).
#include "app/PostingHelpers.h"
#include "bench/BenchTemplateDb.h"
#include "bench/BenchViewDb.h"
#include "core/base/KpDOHooker.h"
#include "core/base/DataDefine.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "platform/html/WebDocument.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/FieldList.h"

#include <QElapsedTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

constexpr int kBsRows = 200;
// Slot 0 is counted too, so an object's number indexes the arrays sized by this constant directly:
// va[1] is the bill and va[2] its rows.
constexpr quint32 kBsCount = 3;  // 0 unused, 1 the bill, 2 its rows

// The field's name doubles as its caption, and every field gets the length 30 whatever its type.
// The key letter is '2' for billId, '1' for detId and '0' for the rest; optional is the text
// "true" or "false", not a bool.
_st_adbdd_field_ bsField(const char *name, const char *type, QChar key = u'0', const char *optional = "true")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromLatin1(name);
    f.fldCNName = f.fldName;
    f.dataType = QString::fromLatin1(type);
    f.keyType = key;
    f.length = QStringLiteral("30");
    f.optional = QString::fromLatin1(optional);
    f.inputCtrl = QStringLiteral("text");
    return f;
}

// The order counts: the page loop in BsFixture gives positions 3 to 5 (qty, price, amount) numbers
// and the others text, while the field list picks its types by name. Moving a field here means
// changing the page loop as well.
const char *const kBsRowFields[] = {"item", "spec", "unit", "qty", "price", "amount", "memo", "brand"};

// Posts each saved row into the cash day book.
class BsRowHooker : public CKpDOHooker
{
public:
    int TrgForIns() override
    {
        // What PostDayBook returns becomes the trigger's own result. Date, amount and project are
        // constants, so only the id in m_strMainDORowID can differ between the rows of different
        // bills, and every posting falls on the same day.
        return PostDayBook(QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05 09:00"), QStringLiteral("d"), m_strMainDORowID,
                           QStringLiteral("12.50"), QStringLiteral("bsBill"), QStringLiteral("ins"), QStringLiteral("v_cashDayBook"),
                           QString(), QString(), QStringLiteral("P1"), QStringLiteral("p"), this);
    }
};

// The tables a save writes; their rows are counted, and on PostgreSQL emptied before each save.
const char *const kBsTables[] = {"bsBill", "bsDet", "cashDayBookRow", "dayBookOpening", "dayBookDayOpening", "_tq_opLog", "_tq_waitSyn"};

struct BsFixture
{
    // Declared first, so it is destroyed last, after the hooker, the page and the util; the
    // destructor's body also runs while the database is still there.
    KpBenchViewDb db;
    _VIEW_ATTR_ va[kBsCount];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[2];
    BsRowHooker hooker;
    QString page;
    CMainDetailUtil util;

    // The two bill tables are dropped, not just emptied, because the body creates them without "if
    // not exists" and would fail on a server that still held them.
    explicit BsFixture(bool pg)
        : db(pg, {QStringLiteral("drop table if exists bsBill"), QStringLiteral("drop table if exists bsDet"),
                  QStringLiteral("delete from cashDayBookRow"), QStringLiteral("delete from dayBookOpening"), QStringLiteral("delete from dayBookDayOpening"),
                  QStringLiteral("delete from _tq_opLog"),
                  QStringLiteral("delete from _tq_waitSyn"), QStringLiteral("drop table if exists _tq_billIdSeq")},
             false)
    {
        // On an error the page and the definitions stay empty. bsRun tests the same text before it
        // uses anything else of the fixture.
        if (!db.error.isEmpty())
            return;
        KpBenchClearViewAttrs(va, int(kBsCount));
        va[1].doName = QStringLiteral("bsBill");
        va[1].caption = QStringLiteral("单据");
        va[1].viewKind = KP_VK_BILL;
        // The value is the object number of the rows, which is also their index in va.
        va[1].detailDO[0] = 2;
        va[2].doName = QStringLiteral("bsDet");
        va[2].caption = QStringLiteral("明细");
        // The hooker is handed over by address, so the fixture must outlive every save made
        // through this catalogue.
        va[2].hooker = &hooker;
        mods[0] = {0, 1, 2, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {1, QStringLiteral("|billIdPrefix=B-|billIdOrderLen=6|")};
        spec[1] = {0, QString()};
        KP_SetCatalog(kBsCount, 1, va, spec, mods);
        KP_AllocDODefines(kBsCount);
        KP_SetDOFields(1, KP_TestFieldList({bsField("billId", "varchar", u'2'), bsField("billDate", "date", u'0', "false"),
                                            bsField("title", "varchar"), bsField("operator", "varchar")}));
        GetDOBlock(1)->tableName = QStringLiteral("bsBill");
        // The link to the bill is an ordinary column of the detail. It is hidden, and the page
        // holds no input for it, just as it holds none for detId, which the table counts up by
        // itself.
        _st_adbdd_field_ link = bsField("billId", "varchar");
        link.fkCfg = QStringLiteral("bsBill.billId");
        link.inputCtrl = QStringLiteral("hidden");
        QList<_st_adbdd_field_> det{bsField("detId", "int", u'1'), link};
        for (const char *n : kBsRowFields) {
            const QByteArray t(n);
            // For example price becomes an optional money field, qty an optional int and item a
            // varchar that must be filled.
            det << bsField(n, t == "qty" ? "int" : t == "price" || t == "amount" ? "money" : "varchar", u'0', t == "item" ? "false" : "true");
        }
        KP_SetDOFields(2, KP_TestFieldList(det));
        GetDOBlock(2)->tableName = QStringLiteral("bsDet");
        GetDOBlock(2)->dataSource = QStringLiteral("bsBill.billId");
        // bsBare names these columns in its insert statements, so a column added or renamed here
        // or in bsDet has to be changed there too.
        db.agent->Execute(QStringLiteral("create table bsBill (billId text(30) not null primary key, billDate datetime, title text(30), "
                                         "operator text(30))"));
        db.agent->Execute(QStringLiteral("create table bsDet (detId counter primary key, billId text(30), item text(30), spec text(30), "
                                         "unit text(30), qty long, price currency, amount currency, memo text(30), brand text(30))"));
        // The journal stays switched on for the fixture's whole life; the destructor switches it
        // off again.
        db.agent->SetSynData(1);

        page = QStringLiteral("<html><body><form name=frmMain><input name=billId value=''><input name=billDate value='2024-03-05'>"
                              "<input name=title value='标题'><table>");
        for (int r = 0; r < kBsRows; ++r) {
            page += QStringLiteral("<tr>");
            int k = 0;
            for (const char *n : kBsRowFields) {
                // Row 7 gets item_7 = 值7-0 and the numbers qty_7 = 10, price_7 = 11 and amount_7 =
                // 12. The amount is thus not quantity times price, just a number that differs from
                // row to row.
                const QString v = k >= 3 && k <= 5 ? QString::number(r + k) : QStringLiteral("值%1-%2").arg(r).arg(k);
                page += QStringLiteral("<td><input name='%1_%2' value='%3'></td>").arg(QLatin1String(n)).arg(r).arg(v);
                ++k;
            }
            page += QStringLiteral("</tr>");
        }
        // The field holds 200, one above the last row index 199. Its suffix 2 is the object number
        // of the rows.
        page += QStringLiteral("</table><input type=hidden name=maxRowIdx_2 value='%1'></form></body></html>").arg(kBsRows);
    }
    ~BsFixture()
    {
        // The destructor also runs after a setup that stopped at an error, hence the test for the
        // agent.
        if (g_pDataAgent)
            g_pDataAgent->SetSynData(0);
    }
    int count(const char *table)
    {
        DbRows rs;
        // The name is pasted into the statement, so it can be a view as well as a table; bsRun
        // counts the day book through v_cashDayBook. A result without rows counts as 0.
        db.agent->ExecuteQuery(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)), rs);
        return rs.isEOF() ? 0 : rs.value(0).toInt();
    }
};

// Answers every message box with No, so that a save never waits for a user, and keeps the texts
// for the error message of bsRun. The responder holds this object's address, so the object must
// stay where it was made until its destructor takes the responder away.
struct BsBoxes
{
    QStringList shown;
    BsBoxes()
    {
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            shown << r.text;
            return IDNO;
        });
    }
    ~BsBoxes() { kp::win::MessageBoxService::setResponder({}); }
};

// The rows a save wrote, inserted again by prepared statements in one transaction, then removed (left
// in place, their texts sort after every date and the next save's postings would shift them all);
// seconds.
double bsBare(const QString &path, int bills, int details, int dayBook, int opLog, int journal)
{
    sqlite3 *h = nullptr;
    // This is a second connection to the file the save has just written. The save's transaction
    // must be over by now, or the inserts below would meet its lock.
    sqlite3_open(path.toUtf8().constData(), &h);
    // cols must equal the number of question marks in sql, as the binding loop runs from 1 to
    // cols. A table with rows = 0 is prepared but gets no insert, which is how the bill rows are
    // timed alone.
    struct Tbl {
        const char *sql;
        int rows, cols;
    } tables[] = {
        {"insert into bsBill (billId,billDate,title,operator) values (?,?,?,?)", bills, 4},
        {"insert into bsDet (billId,item,spec,unit,qty,price,amount,memo,brand) values (?,?,?,?,?,?,?,?,?)", details, 9},
        {"insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,balance,tblName,projectId,projectName,soBalance) "
         "values (?,?,?,?,?,?,?,?,?,?,?)", dayBook, 11},
        {"insert into _tq_opLog (userID,userName,operation,doName,billID) values (?,?,?,?,?)", opLog, 5},
        {"insert into _tq_waitSyn (transID,soID,orderInTrans,opStmt) values (?,?,?,?)", journal, 4},
    };
    // Holds each table's highest rowid before the inserts, in the order of tables; an empty table
    // gives 0. The clean-up then deletes only what lies above it: with 400 rows numbered 1 to 400,
    // everything from 401 on.
    QList<qint64> lastRow;
    for (const Tbl &tb : tables) {
        // The third word of the statement is the table: "insert into bsBill (..." splits into
        // insert, into, bsBill. The space before the bracket is needed for this.
        const QByteArray table = QByteArray(tb.sql).split(' ').value(2);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, ("select coalesce(max(rowid), 0) from " + table).constData(), -1, &st, nullptr);
        sqlite3_step(st);
        lastRow << sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    QElapsedTimer t;
    t.start();
    // Without the explicit transaction SQLite would commit after each insert, and the time would
    // be mostly that of the commits.
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    // The number grows with each bound value and is kept between calls, so the texts do not repeat
    // within a run and billId, the bill's primary key, cannot collide. The first bill gets X1-1,
    // X2-2, X3-3 and X4-4.
    static int serial = 0;
    for (const Tbl &tb : tables) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, tb.sql, -1, &st, nullptr);
        for (int r = 0; r < tb.rows; ++r) {
            for (int c = 1; c <= tb.cols; ++c) {
                const QByteArray v = QStringLiteral("X%1-%2").arg(++serial).arg(c).toUtf8();
                // SQLite has to take its own copy, because v is gone at the end of this turn while
                // the statement runs after the loop.
                sqlite3_bind_text(st, c, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            // A stepped statement must be reset before new values can be bound to it for the next
            // row.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    // Taken after the commit and before the deletes, so the clean-up is not part of the result;
    // preparing the statements and building the texts are.
    const double s = t.nsecsElapsed() / 1e9;
    int k = 0;
    for (const Tbl &tb : tables) {
        const QByteArray table = QByteArray(tb.sql).split(' ').value(2);
        sqlite3_exec(h, ("delete from " + table + " where rowid > " + QByteArray::number(lastRow.value(k++))).constData(), nullptr, nullptr,
                     nullptr);
    }
    sqlite3_close(h);
    return s;
}

// PostgreSQL: the rows the save wrote, read back as texts, inserted again by prepared statements in
// one transaction into copies of their tables (same columns and types, no keys); seconds. billRows:
// the bill's own two tables only.
double bsBarePg(PGconn *c, bool billRows)
{
    // values and nulls run side by side, row by row and column by column. Everything is read into
    // memory before the clock starts, so the reading is not timed.
    struct Rows {
        QByteArray table, insert;
        int cols = 0;
        QList<QList<QByteArray>> values;
        QList<QList<bool>> nulls;
    };
    QList<Rows> all;
    for (const char *t : kBsTables) {
        // Leaving the loop is enough, because the two bill tables stand first in kBsTables.
        if (billRows && qstrcmp(t, "bsBill") != 0 && qstrcmp(t, "bsDet") != 0)
            break;
        Rows r;
        r.table = QByteArray(t).toLower();
        // The copies stay on the server between calls, so they are created just once and emptied
        // each time. They have no keys, so the same rows can go in again.
        PQclear(PQexec(c, ("create table if not exists bare_" + r.table + " (like " + r.table + " including defaults)").constData()));
        PQclear(PQexec(c, ("truncate bare_" + r.table).constData()));
        // The whole table can be taken as the save's work because bsRun empties it before each
        // save.
        PGresult *res = PQexec(c, ("select * from " + r.table).constData());
        r.cols = PQnfields(res);
        QByteArray names, params;
        for (int k = 0; k < r.cols; ++k) {
            names += (k ? "," : "") + QByteArray(PQfname(res, k));
            // Three columns give "$1,$2,$3": the comma goes before each parameter but the first.
            params += (k ? ",$" : "$") + QByteArray::number(k + 1);
        }
        r.insert = "insert into bare_" + r.table + " (" + names + ") values (" + params + ")";
        for (int i = 0; i < PQntuples(res); ++i) {
            QList<QByteArray> v;
            QList<bool> n;
            for (int k = 0; k < r.cols; ++k) {
                v << QByteArray(PQgetvalue(res, i, k), PQgetlength(res, i, k));
                // libpq returns an empty text for NULL, so the flag is what tells a NULL from a
                // text that is really empty.
                n << bool(PQgetisnull(res, i, k));
            }
            r.values << v;
            r.nulls << n;
        }
        PQclear(res);
        all << r;
    }
    QElapsedTimer t;
    t.start();
    PQclear(PQexec(c, "BEGIN"));
    // A prepared statement keeps its name until the connection closes, and preparing a second one
    // under that name fails. The number kept between calls gives each a new name.
    static int serial = 0;
    for (const Rows &r : all) {
        const QByteArray name = "bsbare" + QByteArray::number(++serial);
        PQclear(PQprepare(c, name.constData(), r.insert.constData(), r.cols, nullptr));
        // One array serves all rows of the table. It holds pointers into r.values, which stay
        // unchanged meanwhile; no lengths are passed since the values are zero-terminated texts.
        std::vector<const char *> p(size_t(r.cols));
        for (int i = 0; i < r.values.size(); ++i) {
            for (int k = 0; k < r.cols; ++k)
                p[size_t(k)] = r.nulls[i][k] ? nullptr : r.values[i][k].constData();
            PQclear(PQexecPrepared(c, name.constData(), r.cols, p.data(), nullptr, nullptr, 0));
        }
    }
    PQclear(PQexec(c, "COMMIT"));
    return t.nsecsElapsed() / 1e9;
}

// Saves the same page once per iteration and then times the bare inserts of as many rows. Only the
// save goes into the reported time; the counters carry the comparison.
void bsRun(benchmark::State &state, bool web, bool pg = false)
{
    // Made before the fixture, so that boxes shown during its setup or its destruction are
    // answered too.
    BsBoxes boxes;
    BsFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    std::unique_ptr<kp::html::HtmlDocument> doc;
    if (web) {
        auto w = std::make_unique<kp::html::WebDocument>();
        w->view()->resize(800, 600);
        w->waitReady();
        doc = std::move(w);
    } else {
        doc = std::make_unique<kp::html::DomDocument>();
    }
    // The page is written once, before the loop, so parsing it is not part of a save's time.
    doc->writePage(fx.page);
    KpBillSaveHost host;
    host.mainDO = 1;
    host.doc = doc.get();
    host.util = &fx.util;
    int saved = 0, rowsWritten = 0;
    double saveS = 0, bareS = 0, billRowsS = 0;
    const QString path = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    PGconn *conn = pg ? PQconnectdb(fx.db.libpqConnInfo().constData()) : nullptr;
    for (auto _ : state) {
        if (pg) {
            state.PauseTiming();
            for (const char *t : kBsTables)
                fx.db.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
            state.ResumeTiming();
        }
        // On SQLite the rows of earlier iterations stay in the tables, so what one save wrote is
        // the difference from these counts.
        const int b0 = fx.count("bsBill"), d0 = fx.count("bsDet"), k0 = fx.count("v_cashDayBook"), l0 = fx.count("_tq_opLog"),
                  j0 = fx.count("_tq_waitSyn");
        // The document is reused, so its bill id is emptied to make each save start as the first
        // one did, with a bill that has no id yet.
        doc->setAttribute(doc->element(QStringLiteral("billId")), QStringLiteral("value"), QString());
        QElapsedTimer t;
        t.start();
        // The results are added up and compared with the number of iterations after the loop, so
        // each save has to return 1.
        saved += KP_SaveNewBill(host, 0);
        saveS = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(saveS);
        state.PauseTiming();
        const int bills = fx.count("bsBill") - b0, details = fx.count("bsDet") - d0;
        if (pg) {
            bareS = bsBarePg(conn, false);
            billRowsS = bsBarePg(conn, true);
        } else {
            bareS = bsBare(path, bills, details, fx.count("v_cashDayBook") - k0, fx.count("_tq_opLog") - l0, fx.count("_tq_waitSyn") - j0);
            billRowsS = bsBare(path, bills, details, 0, 0, 0);
        }
        // Counting this late works because the bare inserts leave no trace in these tables: bsBare
        // removes its rows, and bsBarePg writes to copies.
        rowsWritten = bills + details + fx.count("v_cashDayBook") - k0 + fx.count("_tq_opLog") - l0 + fx.count("_tq_waitSyn") - j0;
        state.ResumeTiming();
    }
    if (conn)
        PQfinish(conn);
    state.counters["rows_written"] = rowsWritten;
    if (saved != int(state.iterations()))
        state.SkipWithError(qPrintable(QStringLiteral("a save failed: ") + boxes.shown.join(u' ')));
    // The times are overwritten in each iteration, so these counters describe the last one. A save
    // of 120 ms beside 30 ms of bare inserts gives ratio_all = 4.
    state.counters["save_ms"] = saveS * 1e3;
    state.counters["bare_all_ms"] = bareS * 1e3;
    state.counters["ratio_all"] = bareS > 0 ? saveS / bareS : 0;
    state.counters["ratio_bill_rows"] = billRowsS > 0 ? saveS / billRowsS : 0;
}

void BM_BillSave200_DomDocument(benchmark::State &state) { bsRun(state, false); }
void BM_BillSave200_WebDocument(benchmark::State &state) { bsRun(state, true); }
// With manual time the result is what SetIterationTime was given; the counting and the bare
// inserts in the loop stay out of it.
BENCHMARK(BM_BillSave200_DomDocument)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillSave200_WebDocument)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
void BM_BillSave200_Postgres_DomDocument(benchmark::State &state) { bsRun(state, false, true); }
BENCHMARK(BM_BillSave200_Postgres_DomDocument)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
