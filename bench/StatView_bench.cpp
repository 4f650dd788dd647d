// The cash summary statistic (three levels, each following the row above) over 100,000 day-book
// rows: RefreshStat's time to the first rows of levels 0 and 1 and to all rows, beside the same
// levels' statements read bare through CKpRs in the same run.
#include "bench/BenchTemplateDb.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/LVStatView.h"
#include "platform/db/DbConnection.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kStatRows = 100000;
// Numbers start at 1 and slot 0 stays unused, so SB_COUNT is the array size for three definitions.
enum : quint32 { SB_MONTH = 1, SB_DAY = 2, SB_BOOK = 3, SB_COUNT = 4 };

// Replaces the program's catalogue with a small one of three definitions and fills the day book.
// The destructor withdraws the catalogue, so two of these must not be alive at once.
struct StatBenchDb
{
    KpBenchTemplateDb db;
    // Handed to KP_SetCatalog by address; the destructor resets the catalogue before these arrays
    // are destroyed.
    _VIEW_ATTR_ va[SB_COUNT];
    _VIEW_SPECIAL_ATTR_ spec[1];
    bool ok = false;
    StatBenchDb()
    {
        KpBenchClearViewAttrs(va, SB_COUNT);
        const char *names[] = {"", "v_cashMonthStat", "v_cashDayStat", "v_cashDayBook"};
        for (quint32 i = 1; i < SB_COUNT; ++i) {
            va[i].doName = QString::fromLatin1(names[i]);
            va[i].caption = va[i].doName;
        }
        va[SB_MONTH].viewKind = KP_VK_STAT;
        va[SB_MONTH].statDO = SB_MONTH;
        va[SB_MONTH].statKind = 1;
        // The month level has the day and the book as its details, and the day has the book: that
        // is the chain of three levels.
        va[SB_MONTH].detailDO[0] = SB_DAY;
        va[SB_MONTH].detailDO[1] = SB_BOOK;
        va[SB_DAY].detailDO[0] = SB_BOOK;
        spec[0] = {0, QString()};
        // The catalogue must be in place before the definitions are allocated and loaded.
        KP_SetCatalog(SB_COUNT, 0, va, spec, nullptr);
        KP_AllocDODefines(SB_COUNT);
        // the authored definitions, as the program reads them
        const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata/datadefine/");
        // QFile::copy doesn't create folders, so the target folder has to exist first.
        QDir(db.app.path()).mkpath(QStringLiteral("datadefine"));
        for (quint32 i = 1; i < SB_COUNT; ++i)
            QFile::copy(from + va[i].doName, db.app.path() + QStringLiteral("/datadefine/") + va[i].doName);
        KP_Services().ensureDOLoaded = [](quint32 doid) { return KP_LoadDOFields(doid); };
        DbError err;
        // x runs from 1 to 100,000 over 1,096 days, 2024-01-01 to 2026-12-31 (36 months), with
        // about 91 postings a day. The order number rises with each round: x = 1 is 2024-01-02
        // with order 1, x = 1097 the same day with order 2.
        ok = db.ok && db.agent->GetConn()->execute(
                          QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName) "
                                         "with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                                         "select date('2024-01-01', '+' || (x % 1096) || ' days'), '2024-01-01 09:00:00', x / 1096 + 1, "
                                         "'收 款项 ' || x, 'B' || x, case when x % 3 = 0 then null else x % 500 end, "
                                         "case when x % 3 = 0 then x % 300 else null end, 0, 'payIn' from n")
                              .arg(kStatRows),
                          &err, {}, true);
        // Stops loading at the first failure, and loads nothing if the rows weren't stored.
        for (quint32 i = 1; i < SB_COUNT; ++i)
            ok = ok && KP_CoreEnsureDOLoaded(i);
    }
    ~StatBenchDb()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        KP_Services().ensureDOLoaded = {};
    }
};

// Reads every field of every row through CKpRs; seconds to the first row and to the end.
void statBareRead(const QString &sql, double &first, double &all)
{
    QElapsedTimer t;
    t.start();
    CKpRs rs;
    rs.GetRs(sql);
    // Taken when GetRs returns, before a field is read.
    first = t.nsecsElapsed() / 1e9;
    QString v;
    while (!rs.IsEOF()) {
        // The values are thrown away; reading them makes the bare run pay for fetching every
        // field, too.
        for (short i = 0; i < rs.GetFldCount(); ++i)
            rs.GetFldVal(i, v);
        rs.MoveNext();
    }
    all = t.nsecsElapsed() / 1e9;
}

void BM_StatViewRefresh(benchmark::State &state)
{
    StatBenchDb sb;
    if (!sb.ok) {
        state.SkipWithError("the template database or the definitions could not be prepared");
        return;
    }
    double first0 = 0, first1 = 0, all = 0, bare0First = 0, bare0All = 0, bare1First = 0, bare1All = 0, bare2First = 0,
           bare2All = 0;
    int rows0 = 0;
    for (auto _ : state) {
        // A new view for each pass, so no pass starts from lists another has filled.
        CLVStatView view;
        view.m_nDOID = SB_MONTH;
        view.m_nStatDO = SB_MONTH;
        view.m_nStatKind = 1;
        view.m_stOpenParam.pageCommand = QStringLiteral("about:blankstat?1;3");
        view.resize(1000, 700);
        QElapsedTimer t;
        bool seen0 = false, seen1 = false;
        // the initial update builds the statement and runs it once; the timed run is the refresh
        view.OnInitialUpdate();
        // Connected after the initial update, so its row inserts aren't taken for the refresh's.
        // The flag keeps the first insert's time when later batches arrive.
        QObject::connect(view.LevelList(0)->model(), &QAbstractItemModel::rowsInserted, &view, [&] {
            if (!seen0) {
                seen0 = true;
                first0 = t.nsecsElapsed() / 1e9;
            }
        });
        QObject::connect(view.LevelList(1)->model(), &QAbstractItemModel::rowsInserted, &view, [&] {
            if (!seen1) {
                seen1 = true;
                first1 = t.nsecsElapsed() / 1e9;
            }
        });
        t.start();
        view.RefreshStat();
        // Waits from the top down, because each level's load depends on the row above it.
        for (int i = 0; i < 3; ++i)
            view.LevelList(i)->WaitLoadFinish();
        all = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(all);
        rows0 = view.LevelList(0)->GetItemCount();
        state.PauseTiming();
        // The statements come from the view itself after loading, so the bare reads run what the
        // three levels ran. They come after the time is set and don't count in it.
        statBareRead(view.m_strSql, bare0First, bare0All);
        statBareRead(view.LevelList(1)->GetLoadSql(), bare1First, bare1All);
        statBareRead(view.LevelList(2)->GetLoadSql(), bare2First, bare2All);
        state.ResumeTiming();
    }
    // The counters show the last pass, not an average of the three.
    state.counters["level0_rows"] = rows0;
    state.counters["level0_first_ms"] = first0 * 1e3;
    state.counters["level1_first_ms"] = first1 * 1e3;
    state.counters["all_ms"] = all * 1e3;
    state.counters["bare0_first_ms"] = bare0First * 1e3;
    state.counters["bare1_first_ms"] = bare1First * 1e3;
    const double bareAll = bare0All + bare1All + bare2All;
    state.counters["bare_all_ms"] = bareAll * 1e3;
    // The time the view adds before its first row: 30 ms against 20 ms bare gives 10.
    state.counters["first0_over_bare_ms"] = (first0 - bare0First) * 1e3;
    state.counters["ratio_all"] = bareAll > 0 ? all / bareAll : 0;
}

}  // namespace

// With manual time, the reported figure is the refresh until all three levels are loaded, without
// the initial update.
BENCHMARK(BM_StatViewRefresh)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
