// Import from .xlsx on SQLite and PostgreSQL: 10,000 bills with 30,000 detail rows in mode 1 (validate,
// then import) beside InsertDORecord of the same rows given directly; and the loading of a 10,000-row
// sheet into its table beside the reader's bare pass over the same file.
#include "core/base/KpCatalog.h"
#include "core/save/DOSave.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "bench/PgBenchDb.h"
#include "core/query/ImportData.h"
#include "platform/office/Workbook.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "tests/core/data/DOSaveFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

// KP_BENCH_IMPORT_BILLS gives a smaller run (the Debug build takes minutes for the full one).
const int kImpBills = qEnvironmentVariableIntValue("KP_BENCH_IMPORT_BILLS") > 0
                          ? qEnvironmentVariableIntValue("KP_BENCH_IMPORT_BILLS")
                          : 10000;
// A bill makes 1 + 3 = 4 rows, so the full run of 10,000 bills stores 40,000.
constexpr int kImpDetailsPerBill = 3;
// Object numbers index the catalogue array directly. They start at 1, slot 0 stays blank, and
// DO_IMP_COUNT is the array's size, so it must stay last.
enum : quint32 { DO_IMP_BILL = 1, DO_IMP_DET = 2, DO_IMP_AUDIT = 3, DO_IMP_COUNT = 4 };

// freshDb runs this one script on both engines. detId is a counter column, which is why neither
// the workbook nor the direct insert gives a value for it.
const char *kImpSchema =
    "create table _tq_kpSys (dbVer text(20)); insert into _tq_kpSys values ('1.0.8.0');"
    "create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50));"
    "create table _tq_waitSyn (transID text(36), soID text(20), orderInTrans long, opStmt memo);"
    "create table _tq_sysModCfg (doName text(50), getNoWay long, useSvAndPrint long, defPrintST long, enableAttach long);"
    "insert into _tq_sysModCfg (doName, getNoWay) values ('iBill', 1);"
    "create table _tq_sysModDTCfg (modDTCfgId integer primary key, doName text, dtName text, dtCNName text,"
    " ctmDtCNName text, isShow text, defRowCount integer);"
    "create table billIDMap (tmpID text(64) not null, formalID text(64), tblName text(64), keepID long default 0);"
    "create table iBill (billId text(30) not null primary key, title text(40), operator text(20));"
    "create table iDet (detId counter primary key, billId text(30), item text(40), qty long)";
// Must name every table that kImpSchema creates. On PostgreSQL these are dropped before the script
// runs; a table missing here would survive the first run and make its "create table" fail in the
// next.
const char *kImpTables[] = {"_tq_kpSys", "_tq_opLog", "_tq_waitSyn", "_tq_sysModCfg", "_tq_sysModDTCfg", "billIDMap", "iBill", "iDet"};

// The catalogue, the log and the workbook are made once and shared by the benchmarks, while the
// database is made anew through freshDb. The temporary directory is the first member, so it is
// destroyed last, after the log and the agent that work inside it.
struct ImportBenchEnv
{
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    _VIEW_ATTR_ va[DO_IMP_COUNT];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];
    QString book;
    // Nothing sets this back to zero, so one box makes the check in importBenchMode1 fail for the
    // later import runs of the process as well.
    std::atomic<int> boxes{0};

    ImportBenchEnv()
    {
        QDir(app.path()).mkpath(QStringLiteral("data"));
        g_strAppPath = app.path();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
        g_strCurrUserName = QStringLiteral("张三");
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        for (auto &v : va)
            v = _VIEW_ATTR_{};
        va[DO_IMP_BILL].doName = QStringLiteral("iBill");
        va[DO_IMP_BILL].caption = QStringLiteral("单据");
        va[DO_IMP_BILL].viewKind = KP_VK_BILL;
        va[DO_IMP_BILL].detailDO[0] = DO_IMP_DET;
        va[DO_IMP_DET].doName = QStringLiteral("iDet");
        va[DO_IMP_DET].caption = QStringLiteral("明细");
        va[DO_IMP_AUDIT].doName = QStringLiteral("billAudit");
        mods[0] = {0, 1, 3, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        // The order matters: the catalogue gives the number of objects, KP_AllocDODefines makes
        // their blocks, and only then can fields and table names be set on them. The destructor
        // goes the other way, blocks first and catalogue last.
        KP_SetCatalog(DO_IMP_COUNT, 1, va, spec, mods);
        KP_AllocDODefines(DO_IMP_COUNT);
        using dosavetest::fields;
        KP_SetDOFields(DO_IMP_BILL, fields({{u"billId", u"单据编号", u"varchar", u"30", u"", u"", u'2'},
                                            {u"title", u"标题", u"varchar", u"40", u"true"},
                                            {u"operator", u"经办人", u"varchar", u"20", u"true"}}));
        GetDOBlock(DO_IMP_BILL)->tableName = QStringLiteral("iBill");
        // The detail's billId points to iBill.billId, the same link that dataSource names below.
        // Both sheets carry the bill number in their first column, which ties a detail row to its
        // bill.
        KP_SetDOFields(DO_IMP_DET, fields({{u"detId", u"序号", u"int", u"", u"true", u"hidden", u'1'},
                                           {u"billId", u"单据编号", u"varchar", u"30", u"true", u"hidden", u'0', u"", u"iBill.billId"},
                                           {u"item", u"项目", u"varchar", u"40", u"true"},
                                           {u"qty", u"数量", u"int", u"", u"true"}}));
        GetDOBlock(DO_IMP_DET)->tableName = QStringLiteral("iDet");
        GetDOBlock(DO_IMP_DET)->dataSource = QStringLiteral("iBill.billId");
        KP_SetDOFields(DO_IMP_AUDIT, fields({{u"billAuditId", u"编号", u"int"}}));
        // A box would wait for a click: count them instead.
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &) {
            ++boxes;
            return IDNO;
        });

        book = app.filePath(QStringLiteral("bills.xlsx"));
        kp::office::WorkbookWriter w;
        w.open(book);
        // The sheet names equal the captions of the two objects, and the heading cells equal the
        // captions of their fields. A caption changed above has to be changed here too. The
        // operator field has no column.
        const int m = w.addSheet(QStringLiteral("单据"));
        const int d = w.addSheet(QStringLiteral("明细"));
        w.writeText(m, 0, 0, QStringLiteral("单据编号"));
        w.writeText(m, 0, 1, QStringLiteral("标题"));
        w.writeText(d, 0, 0, QStringLiteral("单据编号"));
        w.writeText(d, 0, 1, QStringLiteral("项目"));
        w.writeText(d, 0, 2, QStringLiteral("数量"));
        for (int b = 0; b < kImpBills; ++b) {
            w.writeText(m, b + 1, 0, billId(b));
            w.writeText(m, b + 1, 1, QStringLiteral("bill %1").arg(b));
            for (int k = 0; k < kImpDetailsPerBill; ++k) {
                // Row 0 holds the headings, so the details start at row 1. Bill 0 fills rows 1 to
                // 3; bill 2 with k = 1 lands on 2 * 3 + 1 + 1 = 8. importBenchDirect uses the same
                // formula, so its item texts match the sheet's.
                const int r = b * kImpDetailsPerBill + k + 1;
                w.writeText(d, r, 0, billId(b));
                w.writeText(d, r, 1, QStringLiteral("item %1").arg(r));
                w.writeNumber(d, r, 2, k + 1);
            }
        }
        w.close();
    }
    ~ImportBenchEnv()
    {
        // The responder holds a pointer to this object, so it is taken away before anything else
        // goes. The global agent pointer is likewise cleared before the agent is deleted, so that
        // it never points to a dead object.
        kp::win::MessageBoxService::setResponder({});
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
        g_strCurrUserName.clear();
    }
    // Pads to six digits: 42 gives B000042. Text order equals number order up to 999,999; larger
    // numbers only make the key longer.
    static QString billId(int b) { return QString::asprintf("B%06d", b); }
    // The end of the run log, for a failure's reason.
    QString logTail() const
    {
        QString all;
        for (const QFileInfo &f : QDir(app.filePath(QStringLiteral("log"))).entryInfoList(QDir::Files)) {
            QFile in(f.filePath());
            if (in.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(in.readAll());
        }
        return all.right(400);
    }

    // An empty database and a fresh agent on it: the SQLite system file, or the tables made anew in
    // the PostgreSQL server's "kpbench" (pg given), with the system's settings pointed at it.
    bool freshDb(const PgBenchDb *pg = nullptr)
    {
        // The old agent is closed before its database is touched. Windows doesn't remove a file
        // that is still open, and PostgreSQL makes "drop table" wait for a transaction that still
        // uses the table.
        g_pDataAgent = nullptr;
        agent.reset();
        DbError err;
        std::unique_ptr<DbConnection> c;
        if (pg) {
            pg->useAsSystemDb();
            c = DbConnection::open(pg->params(), &err);
            for (const char *t : kImpTables)
                if (c)
                    c->execute(QStringLiteral("drop table if exists %1").arg(QLatin1String(t)), &err, {}, true);
        } else {
            g_nDbKind = 0;
            g_nRunMode = 0;
            const QString file = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
            // SQLite keeps its write-ahead log and shared memory in files beside the database.
            // They go with it, so that no old log is left lying next to a new, empty file.
            for (const char *ext : {"", "-wal", "-shm"})
                QFile::remove(file + QString::fromLatin1(ext));
            DbConnectParams p;
            p.path = file;
            p.create = true;
            c = DbConnection::open(p, &err);
        }
        // A connection that didn't open leaves c null, and made is then false without the script
        // being run.
        const bool made = c && c->executeScript(QString::fromUtf8(kImpSchema), &err);
        // The connection that made the tables is closed before the agent opens its own.
        c.reset();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
        // The agent exists and is the global one even when the tables couldn't be made; it just
        // isn't connected then. Callers have to go by the result.
        return made && agent->Connect();
    }
};

// After a run: the agent closed and the system settings of SQLite back.
struct ImportBenchEngineRestore
{
    // Declared at the top of each run, so its destructor also covers the early returns and the
    // breaks. Without it a PostgreSQL run would leave its connection settings to the benchmarks
    // after it: freshDb resets the kind and the mode for SQLite, but not sqlCfg.
    ImportBenchEnv &env;
    ~ImportBenchEngineRestore()
    {
        g_pDataAgent = nullptr;
        env.agent.reset();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_stDbEnv.sqlCfg = _stConnCfg();
    }
};

ImportBenchEnv &importEnv()
{
    // Built at the first call, which the benchmarks make before their loops, so writing the
    // workbook isn't part of a measured time.
    static ImportBenchEnv e;
    return e;
}

// apart: every row validated before any is imported (the form the import takes where one pass would
// not give the same answers), for the figure beside the one pass.
void importBenchMode1(benchmark::State &state, bool pg, int apart = 0)
{
    ImportBenchEnv &env = importEnv();
    ImportBenchEngineRestore restore{env};
    PgBenchDb *server = pg ? KpPgBenchDb(state) : nullptr;
    if (pg && !server)
        return;
    for (auto _ : state) {
        // Making the database anew isn't timed. Each pass needs it, because the same bill numbers
        // would otherwise meet the primary keys of the pass before.
        state.PauseTiming();
        if (!env.freshDb(server)) {
            state.SkipWithError("the database could not be made");
            // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
            break;
        }
        state.ResumeTiming();
        _stImpThreadParam p;
        p.dwDOIdx = DO_IMP_BILL;
        p.strFile = env.book;
        p.nOption = 1;
        p.bResBillID = 1;
        p.bPassesApart = apart;
        QString log;
        // The import is called as a plain function, not started on a thread of its own, and log is
        // read as soon as it returns. The lambda refers to that local string, so p must not be
        // used after the pass.
        p.finished = [&log](const QString &l) { log = l; };
        ImportDataThread(&p);
        // Success is read from the text of the import's closing log. A message box counts as a
        // failure too, since it was answered with No and the import may have taken another path.
        if (!log.contains(QStringLiteral("导入成功")) || env.boxes)
            state.SkipWithError(qPrintable(log.right(300) + env.logTail()));
    }
    // Bills and details together, 10,000 * 4 = 40,000 a pass. importBenchDirect counts the same
    // way, so their items per second can be compared.
    state.SetItemsProcessed(state.iterations() * kImpBills * (1 + kImpDetailsPerBill));
}

// The same rows through the save engine directly, in one transaction, verified as the import pass does.
void importBenchDirect(benchmark::State &state, bool pg)
{
    ImportBenchEnv &env = importEnv();
    ImportBenchEngineRestore restore{env};
    PgBenchDb *server = pg ? KpPgBenchDb(state) : nullptr;
    if (pg && !server)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        if (!env.freshDb(server)) {
            state.SkipWithError("the database could not be made");
            break;
        }
        state.ResumeTiming();
        _stDOSaveParam bill, det;
        // The field lists match the columns of the workbook, so both ways store the same values. A
        // failed step makes ok zero, and the steps after it are skipped.
        int ok = PrepareDOSaveParam(nullptr, DO_IMP_BILL, bill, DO_IMP_BILL, {"billId", "title"});
        ok = ok && PrepareDOSaveParam(nullptr, DO_IMP_DET, det, DO_IMP_DET, {"billId", "item", "qty"});
        // Opened even when the preparation failed; the commit or rollback below then still has its
        // transaction to end.
        env.agent->BeginTrans();
        for (int b = 0; ok && b < kImpBills; ++b) {
            QString key = ImportBenchEnv::billId(b);
            ok = InsertDORecord(bill, key, {{"billId", key}, {"title", QStringLiteral("bill %1").arg(b)}}, 1, 1);
            // The details start only once their bill is in, and the first failure stops both
            // loops. That keeps the error text of the failing record for the report.
            for (int k = 0; ok && k < kImpDetailsPerBill; ++k) {
                QString dk;
                const int r = b * kImpDetailsPerBill + k + 1;
                ok = InsertDORecord(det, dk, {{"billId", key}, {"item", QStringLiteral("item %1").arg(r)}, {"qty", QString::number(k + 1)}}, 0, 1);
            }
        }
        // All rows or none. The commit lies inside the timed part, so the cost of writing to disk
        // counts.
        ok ? env.agent->CommitTrans() : env.agent->RollbackTrans();
        if (!ok)
            state.SkipWithError(qPrintable(QStringLiteral("insert failed: ") + bill.strErr + det.strErr + env.logTail()));
    }
    state.SetItemsProcessed(state.iterations() * kImpBills * (1 + kImpDetailsPerBill));
}

// Here the database is made once, before the loop, because each pass drops the table it loaded and
// so leaves the name free for the next. The time includes reading the workbook;
// BM_ReadWorkbookBare gives that share alone.
void importBenchLoadSheet(benchmark::State &state, bool pg)
{
    ImportBenchEnv &env = importEnv();
    ImportBenchEngineRestore restore{env};
    PgBenchDb *server = pg ? KpPgBenchDb(state) : nullptr;
    if (pg && !server)
        return;
    if (!env.freshDb(server)) {
        state.SkipWithError("the database could not be made");
        return;
    }
    for (auto _ : state) {
        kp::office::WorkbookReader r;
        r.read(env.book);
        QStringList cols, nums;
        QString err;
        // Only the first sheet, the one with the bills, goes into a table, though the reader goes
        // through the whole file. The item count is therefore the number of bills, without the
        // details.
        if (!LoadSheetTable(r.sheets()[0], cols, nums, err))
            state.SkipWithError(qPrintable(err));
        DropSheetTable(r.sheets()[0].name);
    }
    state.SetItemsProcessed(state.iterations() * kImpBills);
}

// The 10k in these names is fixed text. With KP_BENCH_IMPORT_BILLS set, the names stay the same
// while the item counts follow the smaller number.
void BM_ImportBills10kMode1(benchmark::State &state) { importBenchMode1(state, false); }
void BM_ImportBills10kMode1PassesApart(benchmark::State &state) { importBenchMode1(state, false, 1); }
void BM_InsertBills10kDirect(benchmark::State &state) { importBenchDirect(state, false); }
void BM_LoadSheet10k(benchmark::State &state) { importBenchLoadSheet(state, false); }
void BM_PgImportBills10kMode1(benchmark::State &state) { importBenchMode1(state, true); }
void BM_PgInsertBills10kDirect(benchmark::State &state) { importBenchDirect(state, true); }
void BM_PgLoadSheet10k(benchmark::State &state) { importBenchLoadSheet(state, true); }
// One pass is set by hand, as it already stores every row of the workbook. Left alone, the library
// would choose the count itself and repeat the untimed making of the database with each pass.
BENCHMARK(BM_ImportBills10kMode1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportBills10kMode1PassesApart)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InsertBills10kDirect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadSheet10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PgImportBills10kMode1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PgInsertBills10kDirect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PgLoadSheet10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reader is made anew in each pass, as in importBenchLoadSheet, and both run 5 passes. The
// difference between the two times is what loading and dropping the table costs.
void BM_ReadWorkbookBare(benchmark::State &state)
{
    ImportBenchEnv &env = importEnv();
    for (auto _ : state) {
        kp::office::WorkbookReader r;
        r.read(env.book);
        benchmark::DoNotOptimize(r.sheets());
    }
    state.SetItemsProcessed(state.iterations() * kImpBills);
}
BENCHMARK(BM_ReadWorkbookBare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
