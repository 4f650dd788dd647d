// 100,000 customers (43) opened by "query" through the single-table view to the list's first screen
// (the list page written on the in-memory page), beside the bare list control loading the same
// statement to its first screen in the same run; on SQLite and PostgreSQL.
#include "bench/BenchViewDb.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/SingleTableView.h"
#include "platform/html/DomDocument.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr quint32 kSqbCustomer = 43;
constexpr int kSqbRows = 100000;

class SqbView : public CSingleTableView
{
public:
    SqbView()
    {
        CreateList();
        resize(900, 600);
    }
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<kp::html::DomDocument *>(&dom); }
    kp::html::DomDocument dom;
};

struct SqbFixture
{
    KpBenchViewDb db;
    quint32 savedGranted = 0;
    explicit SqbFixture(bool pg)
        : db(pg, {QStringLiteral("delete from customer"), QStringLiteral("delete from _tq_sysModCfg")})
    {
        if (!db.error.isEmpty())
            return;
        if (!db.load(kSqbCustomer)) {
            db.error = QStringLiteral("the customer definitions do not load");
            return;
        }
        savedGranted = g_arrViewAttr[kSqbCustomer].granted;
        g_arrViewAttr[kSqbCustomer].granted = KP_RIGHT_MASK;
        const QString sql =
            pg ? QStringLiteral("insert into customer (custId, custName, custType, contact, mobile, phone, address, email, infoSource, "
                                "createDate, memo, operator) select 'C' || lpad(x::text, 6, '0'), '客户' || x, '家装', '联系人' || x, "
                                "'139' || lpad(x::text, 8, '0'), '0571-' || x, '杭州市文三路 ' || x || ' 号', 'c' || x || '@example.com', "
                                "'介绍', timestamp '2024-01-02' + (x % 365) * interval '1 day', '备注', '张三' from generate_series(1, %1) as x")
               : QStringLiteral("insert into customer (custId, custName, custType, contact, mobile, phone, address, email, infoSource, "
                                "createDate, memo, operator) with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                                "select 'C' || substr('000000' || x, -6), '客户' || x, '家装', '联系人' || x, '139' || substr('00000000' || x, -8), "
                                "'0571-' || x, '杭州市文三路 ' || x || ' 号', 'c' || x || '@example.com', '介绍', "
                                "date('2024-01-02', '+' || (x % 365) || ' days'), '备注', '张三' from n");
        DbError err;
        if (!db.agent->GetConn()->execute(sql.arg(kSqbRows), &err, {}, true))
            db.error = err.message;
        else if (db.count(QStringLiteral("select count(*) from customer")) != kSqbRows)
            db.error = QStringLiteral("the customers were not stored");
    }
    ~SqbFixture()
    {
        if (db.error.isEmpty())
            g_arrViewAttr[kSqbCustomer].granted = savedGranted;
    }
};

void sqbRun(benchmark::State &state, bool pg)
{
    SqbFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    double viewS = 0, listS = 0, connectS = 0;
    int rowsShown = 0, bareRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<SqbView>();
        v->m_nDOID = kSqbCustomer;
        v->m_nDOFlags = g_arrViewAttr[kSqbCustomer].flags & 0xFF;
        v->DispatchNow(QStringLiteral("about:blank"));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // the query menu's "all records": the conditions of the navigation bar, none here
        v->DispatchNow(QStringLiteral("about:blankquery?1;3"));
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        viewS += s;
        state.PauseTiming();
        rowsShown = v->GetList()->GetItemCount();
        const QString sql = v->m_strListSql;
        QStringList fields = v->m_arrDispCols, sorts = v->m_arrSortCols;
        // stopped and waited for as closing the view does, before it goes
        v->GetList()->StopLoadContent();
        v->GetList()->WaitLoadFinish();
        v.reset();
        // the bare list control, set up as the view sets it, on the same statement
        {
            CAdvListCtrl l;
            l.resize(900, 600);
            _st_ALCInitParam p;
            p.doIdx = int(kSqbCustomer);
            p.fields = &fields;
            p.sorts = &sorts;
            l.Init(&p);
            QElapsedTimer b;
            b.start();
            l.LoadContentFromSql(sql, 0);
            listS += double(b.nsecsElapsed()) / 1e9;
            bareRows = l.GetItemCount();
            l.StopLoadContent();
            l.WaitLoadFinish();
        }
        // what a list's load spends on its own connection before the statement (the worker connects
        // anew for each load)
        if (pg) {
            QElapsedTimer c;
            c.start();
            DbError err;
            std::unique_ptr<DbConnection> conn = fx.db.pgDb->connect(&err);
            connectS += double(c.nsecsElapsed()) / 1e9;
        }
        state.ResumeTiming();
    }
    if (rowsShown <= 0 || bareRows <= 0)
        state.SkipWithError("the list shows no rows");
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["first_screen_ms"] = viewS / n * 1e3;
    state.counters["bare_list_ms"] = listS / n * 1e3;
    state.counters["ratio"] = listS > 0 ? viewS / listS : 0;
    state.counters["connect_ms"] = connectS / n * 1e3;
    state.counters["rows_at_first_screen"] = rowsShown;
}

void BM_StvQuery100k_Sqlite(benchmark::State &state) { sqbRun(state, false); }
void BM_StvQuery100k_Postgres(benchmark::State &state) { sqbRun(state, true); }
BENCHMARK(BM_StvQuery100k_Sqlite)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StvQuery100k_Postgres)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
