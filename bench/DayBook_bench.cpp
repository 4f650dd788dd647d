// Posting 10,000 day-book entries over 365 days (in date order and in random order) with their
// running balances, beside the same rows inserted without balances, in one transaction each. The
// growth sweep: 100,000 to 1,000,000 postings in date order, 27 a day as above (the book's days grow
// with it), beside the same rows inserted without balances.
#include "app/PostingHelpers.h"
#include "bench/BenchTemplateDb.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>

namespace {

// This is also the divisor that spreads entries over days, so it sets the density for the growth
// sweep as well.
constexpr int kEntries = 10000;

struct Entry
{
    QString date, bill, amount;
};

// Ten thousand entries cover 365 days whatever the count: i = 27 gives 9855 / 10000 = day 0, and i
// = 28 gives day 1, 2024-01-02. Amounts run from -700 to 1299 in their whole part, with two padded
// decimals: i = 5 gives 185 - 700 and 05, so "-515.05".
QList<Entry> entries(bool randomOrder, int count = kEntries)
{
    QList<Entry> out;
    out.reserve(count);
    const QDate first(2024, 1, 1);
    for (int i = 0; i < count; ++i)
        out.append({first.addDays(int(qint64(i) * 365 / kEntries)).toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("B%1").arg(i),
                    QStringLiteral("%1.%2").arg((i * 37) % 2000 - 700).arg(i % 100, 2, 10, QLatin1Char('0'))});
    if (randomOrder) {
        // The fixed seed gives the same shuffled order on each run.
        std::mt19937 rng(42);
        std::shuffle(out.begin(), out.end(), rng);
    }
    return out;
}

using Db = KpBenchTemplateDb;

// Processor seconds of the process (the engine runs on the calling thread): on a loaded machine the
// steady figure beside the elapsed one.
double dbCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Run
{
    double wall = 0, cpu = 0;
};

// The database is made before the clock starts. The order number runs on through the whole list,
// and the balance is stored as 0.
Run runBaseline(const QList<Entry> &list)
{
    Db db;
    QElapsedTimer t;
    t.start();
    const double cpu = dbCpu();
    db.agent->BeginTrans();
    int order = 0;
    // The values go in through the arg() form that takes several strings and replaces them in one
    // pass, which is why the order number is turned into text.
    for (const Entry &e : list)
        db.agent->Execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance) "
                                         "values ('%1','%1 09:00:00',%2,'d','%3',%4,null,0,'payIn','P1','p',0)")
                              .arg(e.date, QString::number(++order), e.bill, e.amount),
                          1);
    db.agent->CommitTrans();
    return {t.nsecsElapsed() / 1e9, dbCpu() - cpu};
}

// A failed posting only clears *ok; the loop goes on and commits, so the time still covers the
// full list. *ok is set afresh from the database's state on each call.
Run runPosting(const QList<Entry> &list, bool *ok)
{
    Db db;
    QElapsedTimer t;
    t.start();
    const double cpu = dbCpu();
    db.agent->BeginTrans();
    *ok = db.ok;
    for (const Entry &e : list)
        if (!PostDayBook(e.date, e.date + QStringLiteral(" 09:00"), QStringLiteral("d"), e.bill, e.amount, QStringLiteral("payIn"),
                         QStringLiteral("ins"), QStringLiteral("v_cashDayBook"), QString(), QString(), QStringLiteral("P1"),
                         QStringLiteral("p"), nullptr))
            *ok = false;
    db.agent->CommitTrans();
    return {t.nsecsElapsed() / 1e9, dbCpu() - cpu};
}

// The baseline runs first, with the timer paused, on a database of its own. The time handed over
// is the one measured inside runPosting, so setting up its database is not counted.
void dayBook(benchmark::State &state, bool randomOrder, int count = kEntries)
{
    const QList<Entry> list = entries(randomOrder, count);
    Run base, posted;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        base = runBaseline(list);
        state.ResumeTiming();
        posted = runPosting(list, &ok);
        state.SetIterationTime(posted.wall);
    }
    if (!ok)
        state.SkipWithError("a posting failed");
    state.counters["baseline_s"] = base.wall;
    state.counters["posting_s"] = posted.wall;
    state.counters["ratio"] = base.wall > 0 ? posted.wall / base.wall : 0;
    state.counters["baseline_cpu_s"] = base.cpu;
    state.counters["posting_cpu_s"] = posted.cpu;
    state.counters["ratio_cpu"] = base.cpu > 0 ? posted.cpu / base.cpu : 0;
}

void BM_DayBookDateOrder(benchmark::State &state) { dayBook(state, false); }
void BM_DayBookRandomOrder(benchmark::State &state) { dayBook(state, true); }
// The argument is the number of postings: 100,000 cover 3,650 days and 1,000,000 cover 36,500.
void BM_DayBookDateOrderGrowth(benchmark::State &state) { dayBook(state, false, int(state.range(0))); }

}  // namespace

// One iteration is one complete posting run on a fresh database.
BENCHMARK(BM_DayBookDateOrder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayBookRandomOrder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// postings: 100,000, 300,000, 1,000,000
BENCHMARK(BM_DayBookDateOrderGrowth)->Arg(100000)->Arg(300000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
