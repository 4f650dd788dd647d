// Export to .xlsx: 100,000 list rows of 10 columns, and a range of 1,000 bills with their 20,000
// detail rows, through the export worker, beside libxlsxwriter writing the same cells bare.
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/ExportQryData.h"
#include "platform/sys/AppPaths.h"
#include "tests/core/data/DOSaveFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

namespace {

// The bill tables and the bill list are filled with twice kExpBills, so that the exported range is
// a real part of them.
constexpr int kExpRows = 100000;
constexpr int kExpBills = 1000;
constexpr int kExpDetailsPerBill = 20;
enum : quint32 { DO_EXP_BILL = 1, DO_EXP_DET = 2, DO_EXP_COUNT = 3 };

// The temporary folder is the first member and so is destroyed last, after the agent and the log
// that work in it.
struct ExportBenchEnv
{
    QTemporaryDir app;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    _VIEW_ATTR_ va[DO_EXP_COUNT];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];

    ExportBenchEnv()
    {
        QDir(app.path()).mkpath(QStringLiteral("data"));
        // The globals are set before the database path is asked for, since SystemDbFile() takes no
        // argument to tell it where the program lives.
        g_strAppPath = app.path();
        g_nDbKind = 0;
        // The same version text is stored in _tq_kpSys below, so the database and the program
        // agree on it.
        g_stDbEnv.strProductVer = QStringLiteral("1.0.8.0");
        DbConnectParams p;
        p.path = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        p.create = true;
        DbError err;
        auto c = DbConnection::open(p, &err);
        c->executeScript(QStringLiteral(
            "create table _tq_kpSys (dbVer text(20)); insert into _tq_kpSys values ('1.0.8.0');"
            "create table _tq_sysModDTCfg (modDTCfgId integer primary key, doName text, dtName text, dtCNName text,"
            " ctmDtCNName text, isShow text, defRowCount integer);"
            "create table eBill (billId text primary key, title text);"
            "create table eDet (detId integer primary key, billId text, item text, qty integer, price real, amount real)"),
            &err);
        // Makes the bills B00001 to B02000.
        c->execute(QStringLiteral("insert into eBill with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                                  "select printf('B%05d', x), 'bill ' || x from n").arg(kExpBills * 2), &err, {}, true);
        // x runs from 0 to 39,999, giving 20 rows a bill: x = 19 belongs to B00001 and x = 20 to
        // B00002. The %05d meant for SQLite's printf stays whole because both arg() calls are
        // spent on %1 and %2.
        c->execute(QStringLiteral("insert into eDet (billId, item, qty, price, amount) with recursive n(x) as "
                                  "(select 0 union all select x + 1 from n where x < %1) "
                                  "select printf('B%05d', x / %2 + 1), 'item ' || x, x % 50, 12.5, (x % 50) * 12.5 from n")
                       .arg(kExpBills * 2 * kExpDetailsPerBill - 1)
                       .arg(kExpDetailsPerBill),
                   &err, {}, true);
        // The connection used for filling is closed before the agent is made.
        c.reset();
        // The log is in place before the agent is constructed, so it is there from the agent's
        // first step.
        log = std::make_unique<CDiagnose>(app.path());
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();

        for (auto &v : va)
            v = _VIEW_ATTR_{};
        va[DO_EXP_BILL].doName = QStringLiteral("eBill");
        va[DO_EXP_BILL].caption = QStringLiteral("单据");
        va[DO_EXP_BILL].viewKind = KP_VK_BILL;
        va[DO_EXP_BILL].detailDO[0] = DO_EXP_DET;
        va[DO_EXP_DET].doName = QStringLiteral("eDet");
        va[DO_EXP_DET].caption = QStringLiteral("明细");
        mods[0] = {0, 1, 2, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        KP_SetCatalog(DO_EXP_COUNT, 1, va, spec, mods);
        KP_AllocDODefines(DO_EXP_COUNT);
        using dosavetest::fields;
        KP_SetDOFields(DO_EXP_BILL, fields({{u"billId", u"单据编号", u"varchar", u"30"}, {u"title", u"标题", u"varchar", u"40"}}));
        GetDOBlock(DO_EXP_BILL)->tableName = QStringLiteral("eBill");
        // The names match the columns of eDet one for one.
        KP_SetDOFields(DO_EXP_DET, fields({{u"detId", u"序号", u"int"},
                                           {u"billId", u"单据编号", u"varchar", u"30"},
                                           {u"item", u"项目", u"varchar", u"40"},
                                           {u"qty", u"数量", u"int"},
                                           {u"price", u"单价", u"double"},
                                           {u"amount", u"金额", u"double"}}));
        GetDOBlock(DO_EXP_DET)->tableName = QStringLiteral("eDet");
    }
    // The global pointer is cleared before the agent is destroyed, so nobody can reach it half
    // gone. The log stays reachable until the agent has finished, and the log object itself goes
    // later with the members.
    ~ExportBenchEnv()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
    }
    QString file(const char *name) const { return app.filePath(QString::fromLatin1(name)); }
};

// Built on the first call and shared by the benchmarks, so the database is filled once for the
// process. Each benchmark writes its own file name in the shared folder.
ExportBenchEnv &exportEnv()
{
    static ExportBenchEnv e;
    return e;
}

// Eleven texts for ten columns: the first is the row number, and the column values start at index
// 1. Row 4 begins "5", "name 4", "5", "4".
QStringList expBenchRow(int r)
{
    return {QString::number(r + 1), QStringLiteral("name %1").arg(r), QString::number(r * 1.25), QString::number(r % 97),
            QStringLiteral("2024-01-02"), QStringLiteral("text of row %1").arg(r), QString::number(r / 3.0),
            QStringLiteral("B%1").arg(r % 13), QString::number(r % 2), QStringLiteral("note"), QStringLiteral("x")};
}

// One kind for each of the ten columns, not counting the row number. Kinds 5 and 6 stand on the
// columns that hold numbers, and the bare writer relies on that. The order has to follow
// expBenchRow.
constexpr quint16 kExpKinds[] = {1, 6, 5, 2, 1, 5, 1, 5, 1, 1};

// The list is filled once, on first use, so the 100,000 AddRow calls stay out of the measured loop
// when it is fetched beforehand. It is never deleted and so lasts for the whole process.
CAdvListCtrl &bigList()
{
    static CAdvListCtrl *l = [] {
        auto *list = new CAdvListCtrl;
        _st_AdvLCColsInfo cols[10];
        for (int i = 0; i < 10; ++i) {
            cols[i].title = QStringLiteral("c%1").arg(i + 1);
            cols[i].name = cols[i].title;
            cols[i].width = 80;
            cols[i].dataKind = kExpKinds[i];
            cols[i].align = QStringLiteral("left");
        }
        list->Init(cols, 10, 0);
        for (int r = 0; r < kExpRows; ++r)
            list->AddRow(expBenchRow(r), QString::number(r));
        return list;
    }();
    return *l;
}

// Copies the source and then runs the worker function on the calling thread, so an iteration spans
// the whole export. The copy has to come first, and success is read back from the parameter block.
void expRunWorker(_stExpQDThreadParam &p, benchmark::State &state)
{
    CopyExportSource(p);
    ExportQryDataThread(&p);
    if (!p.bSuccess)
        state.SkipWithError("export failed");
}

void BM_ExportList100k(benchmark::State &state)
{
    ExportBenchEnv &env = exportEnv();
    CAdvListCtrl &l = bigList();
    for (auto _ : state) {
        _stExpQDThreadParam p;
        p.pList = &l;
        // The range counts from 1 and includes both ends.
        p.nFirstRec = 1;
        p.nLastRec = kExpRows;
        p.strSheetTitle = QStringLiteral("列表");
        p.strFile = env.file("list.xlsx");
        // Removing the previous file is part of the measured time; on the first iteration there is
        // none.
        QFile::remove(p.strFile);
        expRunWorker(p, state);
    }
    state.SetItemsProcessed(state.iterations() * kExpRows);
}
BENCHMARK(BM_ExportList100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same cells written with libxlsxwriter directly (strings and numbers, constant memory).
void BM_BareXlsxList100k(benchmark::State &state)
{
    ExportBenchEnv &env = exportEnv();
    // The texts are made before the loop so that only writing is measured. mid(1) drops the row
    // number, which lines the cells up with kExpKinds.
    QList<QStringList> rows;
    for (int r = 0; r < kExpRows; ++r)
        rows << expBenchRow(r).mid(1);
    for (auto _ : state) {
        const QByteArray path = env.file("bare.xlsx").toUtf8();
        lxw_workbook_options o{};
        // In this mode libxlsxwriter writes a row out as soon as a later one begins, so cells have
        // to come row by row in rising order. Turning the two loops below around would lose data.
        o.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &o);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "list");
        // The titles take row 0, so list row r lands in sheet row r + 1.
        for (int c = 0; c < 10; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), QStringLiteral("c%1").arg(c + 1).toUtf8().constData(), nullptr);
        for (int r = 0; r < kExpRows; ++r)
            for (int c = 0; c < 10; ++c) {
                const QString &t = rows[r][c];
                // Kinds from 5 up are written as numbers, the others as text, so the third column
                // of row 4 is the number 4 and its date stays a string.
                if (c > 0 && kExpKinds[c] >= 5)
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), t.toDouble(), nullptr);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), t.toUtf8().constData(), nullptr);
            }
        workbook_close(wb);
    }
    state.SetItemsProcessed(state.iterations() * kExpRows);
}
BENCHMARK(BM_BareXlsxList100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lists the same 2,000 bills as the table eBill. A row has three texts for two columns because the
// row number comes first again.
CAdvListCtrl &billList()
{
    static CAdvListCtrl *l = [] {
        auto *list = new CAdvListCtrl;
        _st_AdvLCColsInfo cols[2];
        cols[0].title = QStringLiteral("单据编号");
        cols[1].title = QStringLiteral("标题");
        for (auto &c : cols) {
            c.width = 100;
            c.dataKind = 1;
        }
        list->Init(cols, 2, 0);
        for (int b = 1; b <= kExpBills * 2; ++b) {
            // The same format as in the database, so B00501 here finds its bill and its details
            // there. The id is both a cell and the key of the row.
            const QString id = QString::asprintf("B%05d", b);
            list->AddRow({QString::number(b), id, QStringLiteral("bill %1").arg(b)}, id);
        }
        return list;
    }();
    return *l;
}

// Exports list rows 501 to 1500 out of 2,000, that is the bills B00501 to B01500, whose 20,000
// detail rows come from the database.
void BM_ExportBillRange1000(benchmark::State &state)
{
    ExportBenchEnv &env = exportEnv();
    CAdvListCtrl &l = billList();
    for (auto _ : state) {
        _stExpQDThreadParam p;
        p.pList = &l;
        p.nDOIdx = DO_EXP_BILL;
        p.bAllRec = 0;
        p.nFirstRec = kExpBills / 2 + 1;
        p.nLastRec = kExpBills / 2 + kExpBills;
        p.strFile = env.file("bills.xlsx");
        QFile::remove(p.strFile);
        expRunWorker(p, state);
    }
    // A bill counts as one row plus its 20 details, 21,000 items an iteration, as in the bare
    // version, so the two rates can be compared.
    state.SetItemsProcessed(state.iterations() * kExpBills * (1 + kExpDetailsPerBill));
}
BENCHMARK(BM_ExportBillRange1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes the bills and details of that range from computed values, with no list and no database.
// Row 0 stays empty on both sheets.
void BM_BareXlsxBillRange1000(benchmark::State &state)
{
    ExportBenchEnv &env = exportEnv();
    for (auto _ : state) {
        const QByteArray path = env.file("barebills.xlsx").toUtf8();
        lxw_workbook_options o{};
        // Rows may be written in rising order on each sheet separately, so finishing the bills
        // before starting the details is allowed.
        o.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &o);
        lxw_worksheet *ms = workbook_add_worksheet(wb, "bills");
        lxw_worksheet *ds = workbook_add_worksheet(wb, "details");
        for (int b = 0; b < kExpBills; ++b) {
            const int id = kExpBills / 2 + 1 + b;
            worksheet_write_string(ms, lxw_row_t(b + 1), 0, QString::asprintf("B%05d", id).toUtf8().constData(), nullptr);
            worksheet_write_string(ms, lxw_row_t(b + 1), 1, QStringLiteral("bill %1").arg(id).toUtf8().constData(), nullptr);
        }
        for (int r = 0; r < kExpBills * kExpDetailsPerBill; ++r) {
            // Starts at the first detail of bill 501: r = 0 gives x = 10,000 and B00501, and r =
            // 19,999 gives x = 29,999 and B01500. The item, quantity and amount follow the same
            // formulas as the filled table.
            const int x = (kExpBills / 2) * kExpDetailsPerBill + r;
            worksheet_write_string(ds, lxw_row_t(r + 1), 0, QString::asprintf("B%05d", x / kExpDetailsPerBill + 1).toUtf8().constData(), nullptr);
            worksheet_write_string(ds, lxw_row_t(r + 1), 1, QStringLiteral("item %1").arg(x).toUtf8().constData(), nullptr);
            worksheet_write_number(ds, lxw_row_t(r + 1), 2, x % 50, nullptr);
            worksheet_write_number(ds, lxw_row_t(r + 1), 3, 12.5, nullptr);
            worksheet_write_number(ds, lxw_row_t(r + 1), 4, (x % 50) * 12.5, nullptr);
        }
        workbook_close(wb);
    }
    state.SetItemsProcessed(state.iterations() * kExpBills * (1 + kExpDetailsPerBill));
}
BENCHMARK(BM_BareXlsxBillRange1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
