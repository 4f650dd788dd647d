// List prints to PDF (a 10,000-row, 8-column list; a two-level print of 200 upper rows), counted and
// drawn page by page, beside the same texts and lines drawn bare through the print layer.
#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/ListPrint.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times the list print engine and, beside it, a bare replay of the engine's own draw calls, both
// writing a PDF. ListBenchCase builds the lists and the print parameters that both runs use.
// listBenchEngine counts and prints the pages in every iteration; listBenchBare runs the engine
// once into a recording CDC, parses the recorded lines into ListBenchCall values and then draws
// only those. The gap between the two runs is thus roughly the engine's counting and layout work.
// Both replace the shared loadStatLevelList hook and must put the saved one back before their case
// is destroyed.
std::unique_ptr<CAdvListCtrl> listBenchList(int cols, int rows, const QString &prefix)
{
    auto l = std::make_unique<CAdvListCtrl>();
    QVector<_st_AdvLCColsInfo> info(cols);
    for (int c = 0; c < cols; ++c) {
        info[c].title = QStringLiteral("%1字段%2").arg(prefix).arg(c + 1);
        // Widths climb by 10 per column: 60 to 130 for 8 columns, 760 in all.
        info[c].width = quint16(60 + 10 * c);
        info[c].dataKind = 1;
    }
    l->Init(info.data(), quint16(cols), 0);
    for (int r = 0; r < rows; ++r) {
        // The row number goes in front of the column texts, so a row has cols + 1 cells: 9 for the
        // 8-column list.
        QStringList cells{QString::number(r + 1)};
        // Column 2 gets a longer mixed text and the others a short one: row 5 has "5-0" in column
        // 0 and "装修材料5号，规格 2×5" in column 2.
        for (int c = 0; c < cols; ++c)
            cells.append(c == 2 ? QStringLiteral("装修材料%1号，规格 %2×%3").arg(r).arg(c).arg(r % 7) : QStringLiteral("%1-%2").arg(r).arg(c));
        l->AddRow(cells, QString());
    }
    return l;
}

// p holds addresses of this object's own members (lists, starts, view), so a case must stay where
// it was built and outlive every count and print that uses p.
struct ListBenchCase
{
    std::unique_ptr<CAdvListCtrl> upper, lower;
    CAdvListCtrl *lists[4] = {};
    QWidget view;
    // Filled only through its address in p.pageStarts. The destructor releases it with delete[],
    // so whatever is stored here must come from new[]; null is harmless.
    int *starts = nullptr;
    _stStatPrintParam p;

    explicit ListBenchCase(bool two)
    {
        if (two) {
            upper = listBenchList(4, 200, QStringLiteral("上"));
            lower = listBenchList(8, 6, QStringLiteral("下"));
            lists[0] = upper.get();
            lists[1] = lower.get();
            p.singleTable = 0;
            p.firstTable = 1;
            p.lastTable = 2;
            // The record range counts upper rows. The lower list keeps its 6 rows and only has
            // their texts replaced, so 200 upper rows stand for 1,200 lower ones.
            p.recTo = 200;
            p.statView = &view;
        } else {
            // The single list is owned by lower, though it sits in slot 0. That keeps c.lower
            // valid for listBenchLoader, which is installed in both cases.
            lower = listBenchList(8, 10000, QString());
            lists[0] = lower.get();
            p.singleTable = 1;
            p.firstTable = p.lastTable = 1;
            p.recTo = 10000;
        }
        p.recFrom = 1;
        p.lists = lists;
        p.pageStarts = &starts;
        p.setup.paperType = QStringLiteral("A4");
        p.setup.topMargin = p.setup.bottomMargin = p.setup.leftMargin = p.setup.rightMargin = 1.5;
        p.setup.rowHeight = 16;
        p.setup.titleCtnt = QStringLiteral("材料清单");
        p.setup.btmCtnt = QStringLiteral("制表：");
    }
    ~ListBenchCase() { delete[] starts; }
};

void listBenchPrinter(QPrinter &pr, const QString &file)
{
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setResolution(600);
    pr.setPageSize(QPageSize(QPageSize::A4));
    pr.setFullPage(true);   // no unprintable edge: the recording's geometry is the device's
}

struct ListBenchCall
{
    bool text = false;
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    QString s;
};

// The lower level of the two-level case is loaded again for each upper row.
void listBenchLoader(ListBenchCase &c)
{
    // The lambda holds c by reference, so the hook may not outlive the case. For upper row 17 it
    // writes "17/0" to "17/5" into the six lower rows.
    KP_HookerServices().loadStatLevelList = [&c](QWidget *, int, int row) {
        for (int r = 0; r < c.lower->GetItemCount(); ++r)
            c.lower->SetItemText(r, 1, QStringLiteral("%1/%2").arg(row).arg(r));
        return 1;
    };
}

void listBenchEngine(benchmark::State &state, bool two)
{
    QTemporaryDir dir;
    ListBenchCase c(two);
    const auto saved = KP_HookerServices().loadStatLevelList;
    listBenchLoader(c);
    int pages = 0;
    for (auto _ : state) {
        // Printer and device context are made anew in each iteration, so opening and finishing the
        // PDF is part of the time, as it is in the bare loop.
        QPrinter pr(QPrinter::HighResolution);
        listBenchPrinter(pr, dir.filePath(QStringLiteral("list.pdf")));
        CDC dc;
        dc.StartDoc(&pr, QStringLiteral("bench"));
        // dc lives for one iteration only, so the parameter block has to be pointed at the new one
        // each time, before the count.
        c.p.printDC = &dc;
        CPrintCtx ctx;
        // Counting is timed together with drawing. It must come first, since it gives the last
        // page number; pages run from 1 to that number inclusive.
        pages = CountListPages(&ctx, &c.p);
        for (int page = 1; page <= pages; ++page) {
            dc.StartPage();
            c.p.currPage = page;
            PrintListPage(&ctx, &c.p);
            dc.EndPage();
        }
        dc.EndDoc();
    }
    KP_HookerServices().loadStatLevelList = saved;
    state.counters["pages"] = pages;
    // Items are pages, so the reported rate is pages per second.
    state.SetItemsProcessed(state.iterations() * pages);
}

// The engine's draw calls of every page, recorded once, then replayed bare on the PDF device.
void listBenchBare(benchmark::State &state, bool two)
{
    QTemporaryDir dir;
    ListBenchCase c(two);
    const auto saved = KP_HookerServices().loadStatLevelList;
    listBenchLoader(c);
    QList<QList<ListBenchCall>> pagesRec;
    KpDCFont font;
    {
        QStringList rec;
        // 600 is the resolution listBenchPrinter sets, so the recorded coordinates suit the PDF
        // device.
        CDC rdc(&rec, 600);
        c.p.printDC = &rdc;
        CPrintCtx ctx;
        // Taken from the context before anything is printed; the replay draws every text in this
        // one font.
        font = ctx.fvFont;
        const int n = CountListPages(&ctx, &c.p);
        for (int page = 1; page <= n; ++page) {
            // Clearing here also drops whatever the count recorded before page 1, so each entry of
            // pagesRec holds the calls of one page only.
            rec.clear();
            c.p.currPage = page;
            PrintListPage(&ctx, &c.p);
            QList<ListBenchCall> calls;
            for (const QString &l : rec) {
                // A text record is the word TextOut, x, y and then the text. The text may itself
                // contain spaces, as "规格 2×5" does, so it is taken with section() from the third
                // space on and not from the split parts. Records of other kinds are skipped.
                const QStringList p = l.split(u' ');
                if (p[0] == QLatin1String("TextOut"))
                    calls.append({true, p[1].toLong(), p[2].toLong(), 0, 0, l.section(u' ', 3)});
                else if (p[0] == QLatin1String("Line"))
                    calls.append({false, p[1].toLong(), p[2].toLong(), p[3].toLong(), p[4].toLong(), QString()});
            }
            pagesRec.append(calls);
        }
    }
    // The replay needs neither lists nor hook, so the saved hook goes back before the timed loop.
    KP_HookerServices().loadStatLevelList = saved;
    for (auto _ : state) {
        QPrinter pr(QPrinter::HighResolution);
        listBenchPrinter(pr, dir.filePath(QStringLiteral("bare.pdf")));
        CDC dc;
        dc.StartDoc(&pr, QStringLiteral("bare"));
        for (const QList<ListBenchCall> &calls : pagesRec) {
            dc.StartPage();
            dc.SetMapMode(KP_MM_TWIPS);
            dc.SelectFont(font);
            for (const ListBenchCall &k : calls) {
                if (k.text) {
                    dc.TextOut(k.x1, k.y1, k.s);
                } else {
                    dc.MoveTo(k.x1, k.y1);
                    dc.LineTo(k.x2, k.y2);
                }
            }
            dc.EndPage();
        }
        dc.EndDoc();
    }
    state.counters["pages"] = double(pagesRec.size());
    state.SetItemsProcessed(state.iterations() * pagesRec.size());
}

void BM_ListPrintBareBaseline(benchmark::State &state) { listBenchBare(state, false); }
void BM_ListPrintEngine(benchmark::State &state) { listBenchEngine(state, false); }
void BM_ListPrintTwoLevelBareBaseline(benchmark::State &state) { listBenchBare(state, true); }
void BM_ListPrintTwoLevelEngine(benchmark::State &state) { listBenchEngine(state, true); }
// A fixed iteration count replaces the library's own search for one, which would repeat these long
// runs.
BENCHMARK(BM_ListPrintBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ListPrintEngine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ListPrintTwoLevelBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListPrintTwoLevelEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
