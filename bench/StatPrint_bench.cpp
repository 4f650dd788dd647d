// The cash day book by month (statistic 375 of the program's catalogue) with 5,000 months on level 0,
// printed to a PDF file through the view's print path (the options dialog confirmed as it opens, the
// list print engine on a named PDF printer), beside the same texts and lines drawn with a bare
// QPainter on a PDF printer in the same run.
#include "bench/BenchViewDb.h"
#include "bench/PrintReplay.h"
#include "core/base/KpCoreServices.h"
#include "core/base/DataDefine.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/LVStatView.h"
#include "core/query/DlgPrintSetup.h"
#include "core/query/ListPrint.h"
#include "platform/db/DbConnection.h"
#include "platform/print/KpPrinters.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr quint32 kSpbStat = 375;
constexpr int kSpbMonths = 5000;

// Sets up the program's global state for printing and puts it back on destruction. ok turns true
// only after the postings are stored and the three definitions loaded; on an early return it stays
// false and why gives the reason.
struct StatPrintBench
{
    // Declared first and so destroyed last: the destructor body has reset the folder and printer
    // settings before the database's own folder goes.
    KpBenchViewDb db{false, {}};
    QString savedFolder = kp::sys::AppPaths::appFolder();
    // Counts the message boxes nobody expected. It is not reset between passes, so one box fails
    // the benchmark.
    std::atomic<int> boxes{0};
    bool ok = false;
    QString why;   // what could not be prepared

    StatPrintBench()
    {
        if (!db.error.isEmpty()) {
            why = db.error;
            return;
        }
        // Comes before the print set-up, so that the program's folder is the one that holds the
        // printer file and the office folder.
        kp::sys::AppPaths::setAppFolder(db.app.path());
        // Runs from 1 to KP_DO_COUNT inclusive; the attributes are indexed by definition number.
        for (quint32 i = 1; i <= KP_DO_COUNT; ++i)
            g_arrViewAttr[i].granted = KP_RIGHT_MASK;
        KP_Services().ensureDOLoaded = [](quint32 doid) { return KP_LoadDOFields(doid); };
        QDir(db.app.path()).mkpath(QStringLiteral("config/AdvBillPrintCfg"));
        QFile ini(db.app.filePath(QStringLiteral("printers.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            why = QStringLiteral("the printer settings");
            return;
        }
        // The default printer writes into the office folder, where pdfs() looks for the result.
        ini.write("[Bench PDF]\nfolder=office\npaper=A4\ndefault=1\n");
        ini.close();
        KpPrinters::SetConfigFile(ini.fileName());
        // The responder captures this, so the destructor has to remove it before the object is
        // gone.
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            // the question naming the written file ("open it now?") is the print's own end: No
            if (r.text.startsWith(QStringLiteral("已打印到文件")))
                return IDNO;
            ++boxes;
            return IDOK;
        });
        // One posting a month: 5,000 months on level 0.
        DbError err;
        // x runs from 0 to 4,999, a month each from 1700-01-01 to 2116-08-01. Every third row is a
        // payment, the others receipts: x = 3 gives crebit 3 and no debit, x = 4 gives debit 4 and
        // no crebit.
        ok = db.agent->GetConn()->execute(
                       QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName) "
                                      "with recursive n(x) as (select 0 union all select x + 1 from n where x < %1) "
                                      "select date('1700-01-01', '+' || x || ' months'), '2024-01-01 09:00:00', 1, "
                                      "'收 款项 ' || x, 'B' || x, case when x % 3 = 0 then null else x % 500 end, "
                                      "case when x % 3 = 0 then x % 300 else null end, 0, 'payIn' from n")
                           .arg(kSpbMonths - 1),
                       &err, {}, true);
        if (!ok) {
            why = err.message;
            return;
        }
        // The statistic and the two definitions numbered after it, 375 to 377. A failure doesn't
        // stop the loop, so why names the last one that failed.
        for (quint32 d : {kSpbStat, kSpbStat + 1, kSpbStat + 2})
            if (!KP_CoreEnsureDOLoaded(d)) {
                ok = false;
                why = QStringLiteral("the definition of %1").arg(d);
            }
    }
    ~StatPrintBench()
    {
        kp::win::MessageBoxService::setResponder({});
        KpPrinters::SetConfigFile(QString());
        kp::sys::AppPaths::setAppFolder(savedFolder);
        // Rights go back to 0, not to values saved earlier.
        for (quint32 i = 1; i <= KP_DO_COUNT; ++i)
            g_arrViewAttr[i].granted = 0;
        KP_Services().ensureDOLoaded = {};
    }

    // The statistic opened and its levels loaded.
    std::unique_ptr<CLVStatView> open() const
    {
        auto v = std::make_unique<CLVStatView>();
        // The numbers, the kind and the page command must be set before OnInitialUpdate, which
        // builds the statement from them.
        v->m_nDOID = kSpbStat;
        v->m_nStatDO = quint16(kSpbStat);
        v->m_nStatKind = 1;
        v->m_stOpenParam.pageCommand = QStringLiteral("about:blankstat?1;3");
        v->resize(1000, 700);
        v->OnInitialUpdate();
        // Waits for the lists, so that neither printing nor counting rows starts on a half-loaded
        // level.
        for (int i = 0; i < 3; ++i)
            if (CAdvListCtrl *l = v->LevelList(i))
                l->WaitLoadFinish();
        return v;
    }
    QStringList pdfs() const
    {
        return QDir(db.app.filePath(QStringLiteral("office"))).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }
    // Removes the folder itself with its files; pdfs() then gives an empty list until something is
    // printed.
    void clearPdfs() const { QDir(db.app.filePath(QStringLiteral("office"))).removeRecursively(); }
};

// Confirms the print options (level 0, all records, all pages) as soon as they show.
void statPrintConfirmOptions()
{
    // The timer fires once, in the event loop the options dialog runs. It therefore has to be
    // armed anew before each OnStatPrint, which would otherwise wait for a click.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<CDlgPrintSetup *>(w); d && d->isVisible())
                d->OkButton()->click();
    });
}

// Opens and loads the view once and times only the printing, including the options dialog and the
// writing of the PDF.
void BM_StatPrintLevel0(benchmark::State &state)
{
    StatPrintBench b;
    if (!b.ok) {
        state.SkipWithError(qPrintable(QStringLiteral("not prepared: ") + b.why));
        return;
    }
    // Declared after the fixture, so the view is destroyed while the fixture's settings still
    // hold.
    std::unique_ptr<CLVStatView> v = b.open();
    const int rows = v->LevelList(0)->GetItemCount();
    // Each month has one posting, so fewer rows than months means level 0 isn't complete and the
    // print would be too short.
    if (rows < kSpbMonths) {
        state.SkipWithError(qPrintable(QStringLiteral("level 0 holds %1 rows").arg(rows)));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        b.clearPdfs();
        state.ResumeTiming();
        statPrintConfirmOptions();
        v->OnStatPrint();
        state.PauseTiming();
        // The folder was emptied before the print, so exactly one PDF must be there.
        if (b.pdfs().size() != 1 || b.boxes) {
            state.SkipWithError(qPrintable(QStringLiteral("no PDF written: %1 files, %2 boxes").arg(b.pdfs().size()).arg(b.boxes.load())));
            break;
        }
        state.ResumeTiming();
    }
    state.counters["level0_rows"] = rows;
    state.counters["pages"] = v->m_stStatPrintParam.pageCount;
    // Items are pages, which makes the rate pages per second.
    state.SetItemsProcessed(state.iterations() * v->m_stStatPrintParam.pageCount);
}
BENCHMARK(BM_StatPrintLevel0)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine's draw calls of the same print, recorded once, drawn by a bare QPainter in one font.
void BM_StatPrintLevel0BareQPainter(benchmark::State &state)
{
    StatPrintBench b;
    if (!b.ok) {
        state.SkipWithError(qPrintable(QStringLiteral("not prepared: ") + b.why));
        return;
    }
    std::unique_ptr<CLVStatView> v = b.open();
    statPrintConfirmOptions();
    // One real print fills the view's print parameters, which the recording below starts from.
    v->OnStatPrint();
    // A copy: the recording DC and page starts set on it don't replace the view's own.
    _stStatPrintParam p = v->m_stStatPrintParam;
    QList<KpBenchPage> pages;
    KpDCFont font;
    double countMs = 0, recordMs = 0, layerMs = 0;
    {
        QStringList rec;
        CDC rdc(&rec, 600);
        // Filled through p.pageStarts while the pages are counted and needed until the last page
        // is drawn; it is freed here afterwards.
        int *starts = nullptr;
        p.pageStarts = &starts;
        p.printDC = &rdc;
        CPrintCtx ctx;
        QElapsedTimer t;
        t.start();
        // Counting must come first, as it gives the number of pages and the starts that
        // PrintListPage works from.
        const int n = CountListPages(&ctx, &p);
        countMs = t.nsecsElapsed() / 1e6;
        font = ctx.fvFont;
        // Pages count from 1. The record is emptied before each, so every parsed page holds just
        // its own calls.
        for (int page = 1; page <= n; ++page) {
            rec.clear();
            p.currPage = page;
            PrintListPage(&ctx, &p);
            pages.append(KpBenchParse(rec));
        }
        // The clock isn't restarted after counting, so this includes countMs: 40 ms of counting
        // and 60 ms of drawing give 100.
        recordMs = t.nsecsElapsed() / 1e6;
        delete[] starts;
    }
    QTemporaryDir dir;
    {
        // the same calls through the print layer, for the layer's share
        QPrinter pr(QPrinter::HighResolution);
        KpBenchPdfPrinter(pr, dir.filePath(QStringLiteral("layer.pdf")));
        QElapsedTimer t;
        t.start();
        KpBenchReplayDC(pr, pages, font);
        layerMs = t.nsecsElapsed() / 1e6;
    }
    QList<KpBenchDevPage> dev;
    QFont qfont;
    {
        // Positions and font are converted to device units once, outside the timed loop, on a
        // printer set up like the timed ones so that the units agree.
        QPrinter pr(QPrinter::HighResolution);
        KpBenchPdfPrinter(pr, dir.filePath(QStringLiteral("layout.pdf")));
        qfont = KpBenchDeviceFont(font, pr.resolution());
        dev = KpBenchToDevice(pages, pr, qfont);
    }
    // Each pass sets up its own printer, so the cost of producing the PDF is measured along with
    // the drawing.
    for (auto _ : state) {
        QPrinter pr(QPrinter::HighResolution);
        KpBenchPdfPrinter(pr, dir.filePath(QStringLiteral("bare.pdf")));
        KpBenchReplayPainter(pr, dev, qfont);
    }
    state.counters["pages"] = double(pages.size());
    state.counters["texts"] = KpBenchTextCount(pages);
    state.counters["engine_count_ms"] = countMs;
    state.counters["engine_recorded_ms"] = recordMs;
    state.counters["layer_replay_ms"] = layerMs;
    state.SetItemsProcessed(state.iterations() * pages.size());
}
BENCHMARK(BM_StatPrintLevel0BareQPainter)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
