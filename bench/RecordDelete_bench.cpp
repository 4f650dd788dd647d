// 1,000 ticked records of an object that three tables use, deleted through the list's delete command
// (each its own transaction with its reference checks, operation-log row and journal rows) beside the
// same rows deleted by a bare prepared statement in one transaction.
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/RecordDelete.h"
#include "platform/win/MessageBoxService.h"
#include "tests/core/data/DOSaveFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using dosavetest::fields;

// Shared by the seeding, the ticked list and the item counts, so both cases are measured over the
// same customers, C0 to C999.
constexpr int kRows = 1000;
// Positions in the catalog arrays below. Entry 0 stays blank and entry 3, dUseB, has no constant,
// so code that needs it loops over the numbers.
enum : quint32 { DEL_CUST = 1, DEL_A = 2, DEL_C = 4, DEL_COUNT = 5 };

// Puts a small catalog into the program's globals for as long as the object lives: the catalog
// first, then the define blocks, then the fields, table names and attributes written into those
// blocks. The object must outlive each use of the catalog, because its destructor takes everything
// out again.
struct DelCatalog
{
    _VIEW_ATTR_ va[DEL_COUNT];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];
    DelCatalog()
    {
        const char16_t *names[DEL_COUNT] = {u"", u"dCust", u"dUseA", u"dUseB", u"dUseC"};
        for (quint32 i = 0; i < DEL_COUNT; ++i) {
            va[i] = _VIEW_ATTR_{};
            va[i].doName = QString::fromUtf16(names[i]);
            va[i].caption = va[i].doName;
        }
        mods[0] = {0, 1, 4, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        KP_SetCatalog(DEL_COUNT, 1, va, spec, mods);
        KP_AllocDODefines(DEL_COUNT);
        KP_SetDOFields(DEL_CUST, fields({{u"custId", u"编号", u"varchar", u"20"}, {u"custName", u"名称", u"varchar", u"40"},
                                        {u"operator", u"录入人", u"varchar", u"20"}}));
        // Runs through 3 as well, so dUseA, dUseB and dUseC get identical fields.
        for (quint32 i = DEL_A; i <= DEL_C; ++i)
            KP_SetDOFields(i, fields({{u"useId", u"编号", u"varchar", u"20"}, {u"custId", u"客户", u"varchar", u"20"},
                                      {u"custName", u"名称", u"varchar", u"40"}}));
        for (quint32 i = 1; i < DEL_COUNT; ++i)
            GetDOBlock(i)->tableName = va[i].doName;
        // The three users are written with one, two and three dotted parts. fresh() indexes dUseA
        // and dUseC on custId and dUseB on custName.
        GetDOBlock(DEL_CUST)->doAttrs = QStringLiteral("usedBy=|dUseA,dUseB.custName,dUseC.custId.custName|");
    }
    ~DelCatalog()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
};

struct DelBenchDb
{
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/del.db"); }
    // Rebuilds the file from nothing, since each pass empties dCust. The previous pass must have
    // closed its connection first.
    void fresh()
    {
        // The write-ahead log and its shared-memory file belong to the old database; a log left
        // behind must not meet the new file.
        for (const char *ext : {"", "-wal", "-shm"})
            QFile::remove(path() + QString::fromLatin1(ext));
        DbConnectParams p;
        p.path = path();
        p.create = true;
        auto c = DbConnection::open(p, nullptr);
        for (const char *s :
             {"create table _tq_opLog (userID text(20), userName text(50), operation text(20), doName text(50), billID text(50))",
              "create table _tq_waitSyn (transID text(36), soID text(20), orderInTrans long, opStmt memo)",
              "create table dCust (custId text(20) primary key, custName text(40), operator text(20))",
              "create table dUseA (useId text(20), custId text(20), custName text(40))",
              "create table dUseB (useId text(20), custId text(20), custName text(40))",
              "create table dUseC (useId text(20), custId text(20), custName text(40))",
              "create index dUseA_c on dUseA (custId)", "create index dUseB_n on dUseB (custName)",
              "create index dUseC_c on dUseC (custId)"})
            c->execute(QString::fromUtf8(s), nullptr);
        // One transaction for the 1,000 customers and 3 x 3,000 user rows, instead of 10,000
        // commits of one row.
        c->execute(QStringLiteral("begin"), nullptr);
        // The marker is replaced at both places: i = 7 gives 'C7' and '客户7'. The operator equals
        // the current user name set by the list case.
        for (int i = 0; i < kRows; ++i)
            c->execute(QStringLiteral("insert into dCust values ('C%1', '客户%1', '张三')").arg(i), nullptr);
        // other records use other customers
        for (int i = 0; i < 3000; ++i)
            for (const char *t : {"dUseA", "dUseB", "dUseC"})
                c->execute(QStringLiteral("insert into %1 values ('U%2', 'X%2', '别家%2')").arg(QLatin1String(t)).arg(i), nullptr);
        c->execute(QStringLiteral("commit"), nullptr);
    }
};

// Both cases work on this one path; the temporary directory goes when the program ends.
DelBenchDb &delDb()
{
    static DelBenchDb d;
    return d;
}

void BM_Delete1000ThroughListCommand(benchmark::State &state)
{
    DelCatalog cat;
    g_strCurrUserName = QStringLiteral("张三");
    // Answers each message box with OK, so that the run doesn't stop to wait for a click.
    kp::win::MessageBoxService::setResponder([](const kp::win::MessageBoxRequest &) { return IDOK; });
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        delDb().fresh();
        CDataAgent agent;
        g_pDataAgent = &agent;
        agent.SetSynData(1);
        // The string has the Jet form, but its data source is the SQLite file that fresh() just
        // made and that the other case opens directly.
        agent.Connect(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(delDb().path()));
        CAdvListCtrl list;
        _st_AdvLCColsInfo cols[1];
        cols[0].title = cols[0].name = QStringLiteral("custId");
        list.Init(cols, 1, 1);
        for (int i = 0; i < kRows; ++i) {
            // Row i shows number i + 1 and carries its customer id twice, as the visible cell and
            // as the last argument.
            list.AddRow({QString::number(i + 1), QStringLiteral("C%1").arg(i)}, QStringLiteral("C%1").arg(i));
            list.CheckItem(quint32(i), 1);
        }
        state.ResumeTiming();

        deleted += OnDelete({&list, DEL_CUST, 0, nullptr});

        state.PauseTiming();
        // The agent is local to this pass, so the global pointer is cleared before it goes out of
        // scope.
        g_pDataAgent = nullptr;
        agent.CloseConn();
        // The timer has to be running when a pass ends, because the next pass, or the end of the
        // loop, pauses it.
        state.ResumeTiming();
    }
    kp::win::MessageBoxService::setResponder({});
    g_strCurrUserName.clear();
    // An average per pass: 1,000 when OnDelete returned the full count each time.
    state.counters["deleted"] = double(deleted) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Delete1000ThroughListCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Delete1000BarePrepared(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        delDb().fresh();
        sqlite3 *h = nullptr;
        sqlite3_open(delDb().path().toUtf8().constData(), &h);
        // Set before the transaction, because SQLite cannot enter WAL mode inside one.
        sqlite3_exec(h, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_stmt *st = nullptr;
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(h, "delete from dCust where custId=?", -1, &st, nullptr);
        for (int i = kRows - 1; i >= 0; --i) {
            const QByteArray k = QStringLiteral("C%1").arg(i).toUtf8();
            // The key is gone at the end of each round while the binding outlasts the reset, so
            // SQLite must take its own copy.
            sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // Without the reset the next bind would be refused, as the statement would still be in
            // use.
            sqlite3_reset(st);
        }
        // An unfinalized statement would keep sqlite3_close from closing the connection.
        sqlite3_finalize(st);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(h);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Delete1000BarePrepared)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
