// 100 PDF pages of wrapped text bands through the print context, beside QPainter drawing the same
// strings at the same places directly.
#include "core/query/PrintCtx.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPrintPages = 100;

const QString &printBenchText()
{
    static const QString t = QStringLiteral("装修工程合同 No.2026-118：水电改造、木工、油漆与验收，共计 RMB 128,500.00 元；"
                                            "Supervisor: Li Wei, site B-12.\n")
                                 .repeated(6);
    return t;
}

// The bands of one page: text font and field font alternating down the page.
template <class Draw>
void printBenchPage(CDC &dc, CPrintCtx &ctx, Draw &&draw)
{
    int y = -300;
    for (int band = 0; band < 4; ++band) {
        dc.SelectFont(band % 2 ? ctx.fvFont : ctx.fnFont);
        _stPrintTextBlock b;
        b.pDC = &dc;
        b.left = 600;
        b.right = 600 + 9000;
        b.y = y;
        b.bottom = -15000;
        b.lineHeight = 300;
        b.draw = 1;
        b.text = printBenchText();
        draw(b);
        y = b.y - 200;
    }
}

struct PrintBenchLine
{
    KpDCFont font;
    QPointF at;   // device dots, baseline
    QString text;
};

// The lines as the device context places them, in device dots.
QList<PrintBenchLine> printBenchLayout(QPrinter &pr)
{
    QStringList rec;
    CDC rdc(&rec, pr.resolution());
    rdc.SetMapMode(KP_MM_TWIPS);
    CPrintCtx ctx;
    QList<PrintBenchLine> out;
    printBenchPage(rdc, ctx, [&](_stPrintTextBlock &b) {
        rec.clear();
        PrintTextBlock(&b);
        const KpTextMetrics tm = rdc.GetTextMetrics();
        for (const QString &l : rec) {
            const QStringList p = l.split(u' ');
            const QPointF dp = rdc.LPtoDP(p[1].toDouble(), p[2].toDouble() - tm.ascent);
            out.append({rdc.GetFont(), dp, l.section(u' ', 3)});
        }
    });
    return out;
}

void printBenchPrinter(QPrinter &pr, const QString &file)
{
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setResolution(600);
    pr.setPageSize(QPageSize(QPageSize::A4));
}

void BM_PrintBandsDirectQPainterBaseline(benchmark::State &state)
{
    QTemporaryDir dir;
    QList<PrintBenchLine> lines;
    {
        QPrinter pr(QPrinter::HighResolution);
        printBenchPrinter(pr, dir.filePath(QStringLiteral("layout.pdf")));
        lines = printBenchLayout(pr);
    }
    for (auto _ : state) {
        QPrinter pr(QPrinter::HighResolution);
        printBenchPrinter(pr, dir.filePath(QStringLiteral("direct.pdf")));
        QPainter p(&pr);
        for (int page = 0; page < kPrintPages; ++page) {
            if (page)
                pr.newPage();
            for (const PrintBenchLine &l : lines) {
                QFont f(l.font.face);
                f.setPixelSize(std::abs(l.font.height) * 600 / 1440);
                f.setWeight(l.font.weight >= 600 ? QFont::Bold : QFont::Normal);
                p.setFont(f);
                p.drawText(l.at, l.text);
            }
        }
        p.end();
    }
    state.SetItemsProcessed(state.iterations() * kPrintPages);
}
BENCHMARK(BM_PrintBandsDirectQPainterBaseline)->Unit(benchmark::kMillisecond);

void BM_PrintBandsThroughPrintCtx(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter pr(QPrinter::HighResolution);
        printBenchPrinter(pr, dir.filePath(QStringLiteral("ctx.pdf")));
        CDC dc;
        dc.StartDoc(&pr, QStringLiteral("bench"));
        CPrintCtx ctx;
        for (int page = 0; page < kPrintPages; ++page) {
            dc.StartPage();
            dc.SetMapMode(KP_MM_TWIPS);
            printBenchPage(dc, ctx, [](_stPrintTextBlock &b) { PrintTextBlock(&b); });
            dc.EndPage();
        }
        dc.EndDoc();
    }
    state.SetItemsProcessed(state.iterations() * kPrintPages);
}
BENCHMARK(BM_PrintBandsThroughPrintCtx)->Unit(benchmark::kMillisecond);

} // namespace
