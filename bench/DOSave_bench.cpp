// A bill and 200 detail rows saved record by record through the record save engine (value checks,
// the insert, its sync-journal row and its operation-log row, all in one transaction) beside the same
// 201 rows inserted by bare prepared statements without journal or log, and beside the same 603 rows
// (with the journal and log rows) inserted bare.
#include "core/base/KpCatalog.h"
#include "core/save/DOSave.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "tests/core/data/DOSaveFixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using dosavetest::fields;

// With the bill this makes 201 records, and 603 rows once each record has its journal row and its
// log row.
constexpr int kDetails = 200;
// The values are indexes into Catalog::va. DO_COUNT is 5, so entries 0 and 4 exist but keep their
// default contents.
enum : quint32 { DO_BILL = 1, DO_DET = 2, DO_AUDIT = 3, DO_COUNT = 5 };

// Written with Access column types such as counter, memo and text(20), and run through
// DbConnection, not through the plain sqlite3 calls used elsewhere here.
const char *kSchema[] = {
    "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))",
    "create table _tq_waitSyn (transID text(36), soID text(20), orderInTrans long, opStmt memo)",
    "create table _tq_sysModCfg (doName text(50), getNoWay long)",
    "create table bBill (billId text(30) not null primary key, billDate datetime, title text(40), operator text(20))",
    "create table bDet (detId counter primary key, billId text(30), item text(40), qty long, price double, amount double)",
};

// Installs a small catalogue for the lifetime of one object. The arrays are members, so they exist
// as long as the catalogue that was given pointers to them, and the destructor takes the steps
// back in reverse order: first the definitions, then the catalogue.
struct Catalog
{
    _VIEW_ATTR_ va[DO_COUNT];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];
    Catalog()
    {
        for (auto &v : va)
            v = _VIEW_ATTR_{};
        va[DO_BILL].doName = QStringLiteral("bBill");
        va[DO_BILL].caption = QStringLiteral("单据");
        va[DO_DET].doName = QStringLiteral("bDet");
        va[DO_DET].caption = QStringLiteral("明细");
        va[DO_AUDIT].doName = QStringLiteral("billAudit");
        mods[0] = {0, 1, 4, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        // The order counts: the catalogue comes first, then room for DO_COUNT definitions, and
        // only then the fields and table names of the single objects.
        KP_SetCatalog(DO_COUNT, 1, va, spec, mods);
        KP_AllocDODefines(DO_COUNT);
        KP_SetDOFields(DO_BILL, fields({{u"billId", u"单据编号", u"varchar", u"30", u"", u"", u'0'},
                                        {u"billDate", u"日期", u"date"},
                                        {u"title", u"标题", u"varchar", u"40", u"true"},
                                        {u"operator", u"经办人", u"varchar", u"20"}}));
        GetDOBlock(DO_BILL)->tableName = QStringLiteral("bBill");
        // In the schema detId is a counter column, and the saves below pass no value for it.
        KP_SetDOFields(DO_DET, fields({{u"detId", u"序号", u"int", u"", u"", u"", u'1'},
                                       {u"billId", u"单据编号", u"varchar", u"30"},
                                       {u"item", u"项目", u"varchar", u"40"},
                                       {u"qty", u"数量", u"int"},
                                       {u"price", u"单价", u"double"},
                                       {u"amount", u"金额", u"double"}}));
        GetDOBlock(DO_DET)->tableName = QStringLiteral("bDet");
        KP_SetDOFields(DO_AUDIT, fields({{u"billAuditId", u"编号", u"int"}}));
    }
    ~Catalog()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
};

// Holds the directory of the test database. QTemporaryDir deletes it with its contents when the
// object is destroyed.
struct SaveBenchDb
{
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/save.db"); }
    // Gives each iteration an empty database. Without it the second save of B-0001 would run into
    // the primary key of bBill. The -wal and -shm files go too, since leftovers of an old database
    // must not meet a new file of the same name.
    void fresh()
    {
        for (const char *ext : {"", "-wal", "-shm"})
            QFile::remove(path() + QString::fromLatin1(ext));
        DbConnectParams p;
        p.path = path();
        p.create = true;
        auto c = DbConnection::open(p, nullptr);
        for (const char *s : kSchema)
            c->execute(QString::fromUtf8(s), nullptr);
    }
};

SaveBenchDb &saveDb()
{
    // Created at the first call and shared by all the cases here, which therefore use one and the
    // same file, one after the other.
    static SaveBenchDb d;
    return d;
}

QString item(int i) { return QStringLiteral("项目%1").arg(i); }

// Rows of the save's four tables in the file, as "bill/details/journal/log".
QString savedRows()
{
    // Reads over a connection of its own after the loop, when the case has closed its connection.
    // As fresh() empties the database each time, the counts are those of the last iteration:
    // 1/200/201/201 where journal and log are written. A count that can't be read shows as a
    // question mark.
    sqlite3 *h = nullptr;
    sqlite3_open(saveDb().path().toUtf8().constData(), &h);
    QStringList n;
    for (const char *t : {"bBill", "bDet", "_tq_waitSyn", "_tq_opLog"}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, QStringLiteral("select count(*) from %1").arg(QLatin1String(t)).toUtf8().constData(), -1, &st, nullptr);
        n << (sqlite3_step(st) == SQLITE_ROW ? QString::number(sqlite3_column_int(st, 0)) : QStringLiteral("?"));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n.join(u'/');
}

void BM_SaveBill200ThroughEngine(benchmark::State &state)
{
    // Must live for the whole function, because its destructor removes the definitions the saves
    // work with.
    Catalog cat;
    g_strCurrUserName = QStringLiteral("张三");
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        saveDb().fresh();
        CDataAgent agent;
        // The agent is local to the iteration, so the global pointer has to be cleared again
        // before the iteration ends.
        g_pDataAgent = &agent;
        agent.SetSynData(1);
        // The string names the Jet provider, yet the file it points to is the SQLite database that
        // fresh() has just made.
        agent.Connect(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(saveDb().path()));
        state.ResumeTiming();

        // From here to the commit is what the case measures; making the file and connecting are
        // done before the clock runs.
        agent.BeginTrans();
        _stDOSaveParam bill;
        QString key = QStringLiteral("B-0001");
        // Prepared once per object: one parameter serves the bill and a second one all 200
        // details. Each later step is tied to ok, so nothing more is saved after a failure.
        int ok = PrepareDOSaveParam(nullptr, DO_BILL, bill, DO_BILL, {"billId", "billDate", "title"});
        ok = ok && InsertDORecord(bill, key, {{"billId", key}, {"billDate", "2026-12-15"}, {"title", "材料入库"}}, 0, 1);
        _stDOSaveParam det;
        ok = ok && PrepareDOSaveParam(nullptr, DO_DET, det, DO_DET, {"billId", "item", "qty", "price", "amount"});
        // Row i has quantity i + 1 and amount (i + 1) * 12.5, from 12.5 in the first row to 2500
        // in the last. The rows carry the bill's key, while detKey starts empty for each of them.
        for (int i = 0; ok && i < kDetails; ++i) {
            QString detKey;
            ok = InsertDORecord(det, detKey,
                                {{"billId", key}, {"item", item(i)}, {"qty", QString::number(i + 1)},
                                 {"price", QStringLiteral("12.5")}, {"amount", QString::number((i + 1) * 12.5)}},
                                0, 1);
        }
        // The bill and its details stand or fall together: a single failed row rolls back the
        // whole save and counts as one failure.
        if (ok)
            agent.CommitTrans();
        else
            agent.RollbackTrans();
        failures += !ok;

        state.PauseTiming();
        // Done off the clock. The connection has to be closed before the next fresh() deletes the
        // file underneath it.
        g_pDataAgent = nullptr;
        agent.CloseConn();
        state.ResumeTiming();
    }
    g_strCurrUserName.clear();
    state.counters["failures"] = failures;
    state.SetLabel(qPrintable(QStringLiteral("rows ") + savedRows()));
    state.SetItemsProcessed(state.iterations() * (kDetails + 1));
}
BENCHMARK(BM_SaveBill200ThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(20);

// The bill and its 200 rows by bare prepared statements in one transaction; with sameRows also what the
// engine's save writes beside them: a journal row holding each record's statement text (formed in the
// loop, as a journal needs it) and an operation-log row each.
void saveBillBare(benchmark::State &state, bool sameRows)
{
    // These byte arrays live until the function returns, which is longer than the statements they
    // are bound to, so SQLITE_STATIC can be used and SQLite makes no copy.
    const QByteArray user = QStringLiteral("张三").toUtf8(), op = QStringLiteral("新增").toUtf8();
    const QByteArray billCaption = QStringLiteral("单据").toUtf8(), detCaption = QStringLiteral("明细").toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        saveDb().fresh();
        sqlite3 *h = nullptr;
        sqlite3_open(saveDb().path().toUtf8().constData(), &h);
        // In this mode a commit appends to the -wal file and leaves the database file for a later
        // checkpoint. Set before the clock starts.
        sqlite3_exec(h, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        // Without sameRows, j and l stay null. The journal lambda must then not be called, while
        // finalizing them below does no harm because sqlite3_finalize accepts null.
        sqlite3_stmt *b = nullptr, *d = nullptr, *j = nullptr, *l = nullptr;
        sqlite3_prepare_v2(h, "insert into bBill (billId, billDate, title, operator) values (?, ?, ?, ?)", -1, &b, nullptr);
        sqlite3_prepare_v2(h, "insert into bDet (billId, item, qty, price, amount) values (?, ?, ?, ?, ?)", -1, &d, nullptr);
        if (sameRows) {
            sqlite3_prepare_v2(h, "insert into _tq_waitSyn (transID, soID, orderInTrans, opStmt) values (?, ?, ?, ?)", -1, &j, nullptr);
            sqlite3_prepare_v2(h, "insert into _tq_opLog (userID, userName, operation, doName, billID) values (?, ?, ?, ?, ?)", -1, &l, nullptr);
        }
        // Numbers the journal rows within the transaction: 0 for the bill, 1 to 200 for the
        // details.
        int order = 0;
        // Writes the two accompanying rows of one record, first its statement text for the
        // journal, then the log entry with the caption of the object.
        const auto journal = [&](const QString &stmt, const QByteArray &caption) {
            const QByteArray text = stmt.toUtf8();
            sqlite3_bind_text(j, 1, "{0f8fad5b-d9cb-469f-a165-70867728950e}", -1, SQLITE_STATIC);
            sqlite3_bind_text(j, 2, "", -1, SQLITE_STATIC);
            sqlite3_bind_int(j, 3, order++);
            // Copied by SQLite, because a binding outlasts sqlite3_reset and would otherwise point
            // at text that is gone when the lambda returns.
            sqlite3_bind_text(j, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(j);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(j);
            sqlite3_bind_text(l, 1, "", -1, SQLITE_STATIC);
            sqlite3_bind_text(l, 2, user.constData(), int(user.size()), SQLITE_STATIC);
            sqlite3_bind_text(l, 3, op.constData(), int(op.size()), SQLITE_STATIC);
            sqlite3_bind_text(l, 4, caption.constData(), int(caption.size()), SQLITE_STATIC);
            sqlite3_bind_text(l, 5, "B-0001", -1, SQLITE_STATIC);
            sqlite3_step(l);
            sqlite3_reset(l);
        };
        sqlite3_bind_text(b, 1, "B-0001", -1, SQLITE_STATIC);
        sqlite3_bind_text(b, 2, "2026-12-15", -1, SQLITE_STATIC);
        sqlite3_bind_text(b, 3, "材料入库", -1, SQLITE_STATIC);
        sqlite3_bind_text(b, 4, "张三", -1, SQLITE_STATIC);
        sqlite3_step(b);
        if (sameRows)
            journal(QStringLiteral("insert into bBill (billId,billDate,title,operator) values ('B-0001',#2026-12-15#,'材料入库','张三')"), billCaption);
        for (int i = 0; i < kDetails; ++i) {
            const QString it = item(i);
            const QByteArray itUtf8 = it.toUtf8();
            sqlite3_bind_text(d, 1, "B-0001", -1, SQLITE_STATIC);
            // itUtf8 ends with this turn of the loop while the binding lasts until the next one,
            // hence the copy.
            sqlite3_bind_text(d, 2, itUtf8.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(d, 3, i + 1);
            sqlite3_bind_double(d, 4, 12.5);
            sqlite3_bind_double(d, 5, (i + 1) * 12.5);
            sqlite3_step(d);
            sqlite3_reset(d);
            // Comes after the row itself, so the journal keeps the order in which the records were
            // written.
            if (sameRows)
                journal(QStringLiteral("insert into bDet (billId,item,qty,price,amount) values ('B-0001','%1',%2,12.5,%3)")
                            .arg(it)
                            .arg(i + 1)
                            .arg((i + 1) * 12.5),
                        detCaption);
        }
        for (sqlite3_stmt *st : {b, d, j, l})
            sqlite3_finalize(st);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);

        state.PauseTiming();
        // Closing the last connection makes SQLite move the -wal contents into the database file;
        // with the clock stopped, that work isn't counted. The engine's case closes its connection
        // off the clock as well.
        sqlite3_close(h);
        state.ResumeTiming();
    }
    if (sameRows)
        state.SetLabel(qPrintable(QStringLiteral("rows ") + savedRows()));
    // Counts the 201 records in both variants, not the 603 rows, so the items per second compare
    // with those of the engine's case.
    state.SetItemsProcessed(state.iterations() * (kDetails + 1));
}

void BM_SaveBill200BarePrepared(benchmark::State &state) { saveBillBare(state, false); }
BENCHMARK(BM_SaveBill200BarePrepared)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveBill200BareSameRows(benchmark::State &state) { saveBillBare(state, true); }
BENCHMARK(BM_SaveBill200BareSameRows)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

namespace {

// One record whose text is nothing but quotes (each doubled in the statement and again in its journal
// row), at growing sizes: the engine's time must grow with the size, not its square. Beside it the same
// text bound to a bare prepared insert.
void BM_SaveQuotesThroughEngine(benchmark::State &state)
{
    Catalog cat;
    // Replaces the definition that Catalog made, where item has a length of 40. Here the length is
    // left empty, as the texts start at 262144 characters.
    KP_SetDOFields(DO_DET, fields({{u"detId", u"序号", u"int", u"", u"", u"", u'1'},
                                   {u"billId", u"单据编号", u"varchar", u"30"},
                                   {u"item", u"项目", u"varchar", u""}}));
    g_strCurrUserName = QStringLiteral("张三");
    // With each doubling the text grows: 262144 quotes become 524288 in the statement and 1048576
    // in the journal row that holds this statement.
    const QString quotes(state.range(0), QLatin1Char('\''));
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        saveDb().fresh();
        CDataAgent agent;
        g_pDataAgent = &agent;
        agent.SetSynData(1);
        agent.Connect(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(saveDb().path()));
        state.ResumeTiming();

        _stDOSaveParam det;
        QString key;
        int ok = PrepareDOSaveParam(nullptr, DO_DET, det, DO_DET, {"billId", "item"});
        // One record with no BeginTrans around it, and the argument after the values is 1 where
        // the bill's case, inside its own transaction, passes 0.
        ok = ok && InsertDORecord(det, key, {{"billId", "B-0001"}, {"item", quotes}}, 1, 1);
        failures += !ok;

        state.PauseTiming();
        g_pDataAgent = nullptr;
        agent.CloseConn();
        state.ResumeTiming();
    }
    g_strCurrUserName.clear();
    state.counters["failures"] = failures;
    // Counts the quotes before any doubling. If the time grows in step with the size, the bytes
    // per second stay about level from one size to the next; a fall to a quarter at each step
    // would mean quadratic growth.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Three sizes, each four times the one before: 262144, 1048576 and 4194304 quotes. The number of
// iterations is left to the library.
BENCHMARK(BM_SaveQuotesThroughEngine)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(1 << 18, 1 << 22);

void BM_SaveQuotesBarePrepared(benchmark::State &state)
{
    const QByteArray quotes(state.range(0), '\'');
    for (auto _ : state) {
        state.PauseTiming();
        saveDb().fresh();
        sqlite3 *h = nullptr;
        sqlite3_open(saveDb().path().toUtf8().constData(), &h);
        sqlite3_exec(h, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_stmt *d = nullptr;
        // There is no begin here, so SQLite commits the single insert by itself during the step,
        // inside the measured time.
        sqlite3_prepare_v2(h, "insert into bDet (billId, item) values (?, ?)", -1, &d, nullptr);
        sqlite3_bind_text(d, 1, "B-0001", -1, SQLITE_STATIC);
        // A bound value is not part of the statement text, so no quote is doubled on this side.
        // The array outlives the statement, which makes the uncopied binding valid.
        sqlite3_bind_text(d, 2, quotes.constData(), int(quotes.size()), SQLITE_STATIC);
        sqlite3_step(d);
        sqlite3_finalize(d);

        state.PauseTiming();
        sqlite3_close(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The same sizes as the engine's case, so the results can be compared line by line.
BENCHMARK(BM_SaveQuotesBarePrepared)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(1 << 18, 1 << 22);

} // namespace
