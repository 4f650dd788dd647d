// The auto-load of 200 source rows of 10 fields into a bill's detail table on the browser engine's
// page, beside writing a page that already holds the same 200 rows in one write, in the same run.
#include "bench/BenchTemplateDb.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/PageText.h"
#include "core/views/BillDetailOps.h"
#include "core/views/MainDetailView.h"
#include "platform/html/WebDocument.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/FieldList.h"

#include <QElapsedTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

// The ids double as indexes into the fixture's `va` array, so slot 0 stays unused and ALB_COUNT is
// the array size, one more than the three objects.
enum : quint32 { ALB_BILL = 1, ALB_DET = 2, ALB_SRC = 3, ALB_COUNT = 4 };
constexpr int kAlbRows = 200;
constexpr int kAlbFields = 10;

// The ten shared fields of the detail and its source: texts, numbers, a date and a money sum.
QList<_st_adbdd_field_> albRowFields()
{
    // f3 is a date, f4 an int, f5 a summed money field and the rest are texts. The fixture picks
    // its column types and test values by the same indexes, so the three places have to change
    // together.
    QList<_st_adbdd_field_> out;
    for (int i = 0; i < kAlbFields; ++i)
        out << KP_TestField(QStringLiteral("f%1").arg(i), i == 3 ? "date" : i == 4 ? "int" : i == 5 ? "money|precision(19,2)||sum" : "varchar");
    return out;
}

// Hands the detail code the page that the benchmark owns. The pointer is borrowed and stays null
// until the benchmark sets it.
class AlbView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return doc; }
    kp::html::WebDocument *doc = nullptr;
};

// Database, catalogue and source rows for one run. A failure in the constructor leaves its text in
// `error`, which the benchmark checks before it touches the page.
struct AlbFixture
{
    KpBenchTemplateDb db;
    _VIEW_ATTR_ va[ALB_COUNT];
    _VIEW_SPECIAL_ATTR_ sa[1] = {{0, QString()}};
    QString error;

    AlbFixture()
    {
        // The constructor still completes on this return, so the destructor runs later although no
        // catalogue was set.
        if (!db.ok) {
            error = QStringLiteral("no database");
            return;
        }
        g_strStyleCss = BuildPageCss();
        g_strCommonJS = BuildCommonJs();
        g_strCheckJS = BuildValidateJs();
        g_strFormulaJS = BuildFormulaJs();
        g_strPinyinJS = BuildPinyinJs();
        KpBenchClearViewAttrs(va, int(ALB_COUNT));
        va[ALB_BILL].doName = QStringLiteral("alBill");
        va[ALB_BILL].caption = QStringLiteral("单据");
        va[ALB_BILL].viewKind = KP_VK_BILL;
        va[ALB_BILL].detailDO[0] = ALB_DET;
        va[ALB_DET].doName = QStringLiteral("alDet");
        va[ALB_DET].caption = QStringLiteral("明细");
        va[ALB_SRC].doName = QStringLiteral("alSrc");
        va[ALB_SRC].caption = QStringLiteral("来源");
        KP_SetCatalog(ALB_COUNT, 0, va, sa, nullptr);
        KP_AllocDODefines(ALB_COUNT);
        _st_adbdd_field_ billKey = KP_TestField(QStringLiteral("billId"), "varchar");
        KP_SetDOFields(ALB_BILL, KP_TestFieldList({billKey, KP_TestField(QStringLiteral("title"), "varchar")}));
        _st_adbdd_field_ detKey = KP_TestField(QStringLiteral("alDetId"), "int", "hidden");
        detKey.keyType = u'1';
        _st_adbdd_field_ link = KP_TestField(QStringLiteral("billId"), "varchar", "hidden");
        link.fkCfg = QStringLiteral("alBill.billId");
        // Detail and source both append albRowFields(), so they share the names f0 to f9 and
        // differ only in their keys and the detail's link to the bill.
        KP_SetDOFields(ALB_DET, KP_TestFieldList(QList<_st_adbdd_field_>{detKey, link} + albRowFields()));
        _st_adbdd_field_ srcKey = KP_TestField(QStringLiteral("srcId"), "int");
        srcKey.keyType = u'1';
        KP_SetDOFields(ALB_SRC, KP_TestFieldList(QList<_st_adbdd_field_>{srcKey} + albRowFields()));
        for (quint32 d = 1; d < ALB_COUNT; ++d) {
            GetDOBlock(d)->tableName = va[d].doName;
            GetDOBlock(d)->colsPerRow = 2;
        }
        GetDOBlock(ALB_DET)->dataSource = QStringLiteral("alBill.billId");
        GetDOBlock(ALB_DET)->hasSum = QStringLiteral("1");
        QString cols;
        // Each piece starts with a comma so that the list can follow the key column directly:
        // "srcId counter primary key, f0 text(50), ...".
        for (int i = 0; i < kAlbFields; ++i)
            cols += QStringLiteral(", f%1 %2").arg(i).arg(i == 3 ? "datetime" : i == 4 ? "long" : i == 5 ? "currency" : "text(50)");
        bool ok = db.agent->Execute(QStringLiteral("create table alSrc (srcId counter primary key%1)").arg(cols));
        db.agent->BeginTrans();
        // `ok` in the condition ends the filling at the first statement that fails, including the
        // create above.
        for (int r = 0; ok && r < kAlbRows; ++r) {
            QString names, vals;
            for (int i = 0; i < kAlbFields; ++i) {
                names += QStringLiteral(",f%1").arg(i);
                // Row 199 gets the date '2024-03-04' (199 % 28 + 1 = 4), the number 199, the sum
                // 199.25 and texts such as 材料199-9. The remainder keeps the day within 1 to 28.
                vals += i == 3   ? QStringLiteral(",'2024-03-%1'").arg(r % 28 + 1, 2, 10, QLatin1Char('0'))
                      : i == 4   ? QStringLiteral(",%1").arg(r)
                      : i == 5   ? QStringLiteral(",%1.25").arg(r)
                                 : QStringLiteral(",'材料%1-%2'").arg(r).arg(i);
            }
            // mid(1) drops the leading comma of both lists. srcId is not named, as the counter
            // column supplies it.
            ok = db.agent->Execute(QStringLiteral("insert into alSrc (%1) values (%2)").arg(names.mid(1), vals.mid(1)));
        }
        db.agent->CommitTrans();
        if (!ok)
            error = QStringLiteral("the source rows were not stored");
    }
    // The body runs before the members are destroyed, so the catalogue lets go of `va` and `sa`
    // while they still exist.
    ~AlbFixture()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
};

void BM_AutoLoad200_WebDocument(benchmark::State &state)
{
    // Answers message boxes with OK, so that none waits for a user during the run.
    kp::win::MessageBoxService::setResponder([](const kp::win::MessageBoxRequest &) { return IDOK; });
    AlbFixture fx;
    if (!fx.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.error));
    kp::html::WebDocument doc;
    doc.view()->resize(1000, 700);
    doc.waitReady();
    AlbView view;
    view.doc = &doc;
    view.m_nDOID = ALB_BILL;
    view.m_nDOFlags = KP_DOF_RECORD;
    double loadS = 0, writeS = 0;
    quint64 trips = 0;
    QString seen;
    for (auto _ : state) {
        state.PauseTiming();
        view.ShowInputPage();
        // Taken after the page is shown, so that only the round trips of the load and of the read
        // after it are counted.
        const quint64 before = doc.roundTrips();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        KP_BillAutoLoad(&view, QStringLiteral("autoload|alDet|alSrc|"));
        // a read of the new rows right after the load sees them
        seen = doc.attribute(doc.element(kpdt::RowCtrl(QStringLiteral("f9"), kAlbRows - 1)), QStringLiteral("value"));
        // The clock stops after the last row has been read back, so that read is part of the load
        // time.
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        loadS += s;
        state.PauseTiming();
        // Counted before the page is fetched below, which would otherwise add its own trip.
        trips += doc.roundTrips() - before;
        // the same page with the rows in it, written again in one write
        const QString page = doc.evaluate(QStringLiteral("document.documentElement.outerHTML")).toString();
        // Restarted once the page text is in hand, so that only the write is measured.
        t.restart();
        doc.writePage(page);
        writeS += double(t.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    kp::win::MessageBoxService::setResponder({});
    // Rows count from 0, so the last one is 199 and its f9 must read 材料199-9. `seen` holds the
    // value of the final iteration only.
    if (seen != QStringLiteral("材料%1-9").arg(kAlbRows - 1))
        state.SkipWithError(qPrintable(QStringLiteral("the last loaded row reads '%1'").arg(seen)));
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["load_ms"] = loadS / n * 1e3;
    state.counters["one_write_ms"] = writeS / n * 1e3;
    // Both sums cover the same iterations, so their quotient equals that of the averages.
    state.counters["ratio"] = writeS > 0 ? loadS / writeS : 0;
    state.counters["round_trips"] = double(trips) / n;
}
// With manual time the reported figure is what SetIterationTime was given, not the span between
// pause and resume.
BENCHMARK(BM_AutoLoad200_WebDocument)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
