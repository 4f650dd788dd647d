// A staff record printed as a bill: its main grid, two detail tables of 200 rows each and its
// approval records, counted and drawn page by page to PDF, beside the same texts and lines drawn
// bare through the print layer in the same run. Reports the counting pass as a share of the print.
#include "bench/BenchViewDb.h"
#include "bench/PrintReplay.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/ModCfgReader.h"
#include "core/query/BillPrint.h"
#include "platform/html/DomDocument.h"

#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

enum : quint32 { BPB_STAFF = 3, BPB_EDU = 4, BPB_JOB = 5, BPB_AUDIT = 424 };
constexpr int kBillDetailRows = 200;
constexpr int kBillAudits = 6;

struct BillBenchPage
{
    KpBenchViewDb db{false, {}};
    kp::html::DomDocument doc;
    DetailTableCfg cfg[5];
    bool ok = false;

    BillBenchPage()
    {
        if (!db.error.isEmpty())
            return;
        CKpRs rs;
        ok = true;
        for (quint32 d : {quint32(BPB_STAFF), quint32(BPB_EDU), quint32(BPB_JOB), quint32(BPB_AUDIT)})
            ok = ok && EnsureDOLoaded(int(d), rs);
        if (!ok)
            return;
        // The two detail objects share field names; the controls of one page must be unique.
        for (_st_adbdd_field_ *f = GetDOFields(BPB_JOB); f; f = f->next)
            f->fldName = QStringLiteral("j_") + f->fldName;
        QString h = QStringLiteral("<html><body>");
        for (_st_adbdd_field_ *f = GetDOFields(BPB_STAFF); f; f = f->next)
            h += QStringLiteral("<table><tr><td id='tdfn_%1'>%2*</td><td><input name='%1' value='%3'></td></tr></table>")
                     .arg(f->fldName, f->fldCNName, f->fldCNName + QStringLiteral("：装修部 李伟"));
        h += detailTable(BPB_EDU) + detailTable(BPB_JOB);
        for (int i = 0; i < kBillAudits; ++i) {
            h += QStringLiteral("<input name='auditRecId_%1' value='%2'>").arg(i).arg(i + 1);
            for (_st_adbdd_field_ *f = GetDOFields(BPB_AUDIT); f; f = f->next)
                h += QStringLiteral("<input name='%1_%2' value='审批%2 %3'>").arg(f->fldName).arg(i).arg(f->fldCNName);
        }
        h += QStringLiteral("<input name='auditRecId_%1' value=''><input name='%2' value='%1'>").arg(kBillAudits).arg(kpdt::MaxRowIdx(BPB_AUDIT));
        doc.writePage(h + QStringLiteral("</body></html>"));
        for (int i : {0, 1}) {
            cfg[i].dtDOIndex = int(i == 0 ? BPB_EDU : BPB_JOB);
            cfg[i].isShow = 1;
        }
    }
    static QString detailTable(quint32 ddo)
    {
        QString h = QStringLiteral("<table id='%1'><tr>").arg(kpdt::DataTable(ddo));
        for (_st_adbdd_field_ *f = GetDOFields(ddo); f; f = f->next)
            if (IsFieldPrinted(f, ddo))
                h += QStringLiteral("<td id='tdfn_%1'>%2</td>").arg(f->fldName, f->fldCNName);
        h += QStringLiteral("</tr>");
        for (int r = 0; r < kBillDetailRows; ++r) {
            h += QStringLiteral("<tr>");
            for (_st_adbdd_field_ *f = GetDOFields(ddo); f; f = f->next)
                h += QStringLiteral("<td><input name='%1' value='%2第%3行'></td>").arg(kpdt::RowCtrl(f->fldName, r), f->fldCNName).arg(r + 1);
            h += QStringLiteral("</tr>");
        }
        return h + QStringLiteral("</table><input name='%1' value='%2'>").arg(kpdt::MaxRowIdx(ddo)).arg(kBillDetailRows);
    }

    _stBillPrintParam param(CDC *dc, int **starts) const
    {
        _stBillPrintParam p;
        p.doIndex = int(BPB_STAFF);
        p.htmlDoc = const_cast<kp::html::DomDocument *>(&doc);
        p.printDC = dc;
        p.pageStarts = starts;
        p.printFlag = KP_PF_MAIN | 0x2 | 0x4 | KP_PF_AUDIT;
        p.setup.forBill = 1;
        p.setup.paperWidth = 21;
        p.setup.paperHeight = 29.7;
        p.setup.topMargin = p.setup.bottomMargin = p.setup.leftMargin = p.setup.rightMargin = 2;
        p.setup.rowHeight = 18;
        p.setup.titleCtnt = QStringLiteral("员工档案\n装修工程部");
        p.setup.btmCtnt = QStringLiteral("制表：            审核：");
        return p;
    }
};

bool billBenchReady(benchmark::State &state, const BillBenchPage &page)
{
    if (!page.ok)
        state.SkipWithError("the template database or the definitions could not be prepared");
    return page.ok;
}

// As the view prints: the job opened, the pages counted on its device, then each page drawn.
void BM_BillPrintEngine(benchmark::State &state)
{
    BillBenchPage page;
    if (!billBenchReady(state, page))
        return;
    BillBenchPage *bp = &page;
    QTemporaryDir dir;
    int *starts = nullptr;
    int pages = 0;
    double countS = 0, allS = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QPrinter pr(QPrinter::HighResolution);
        KpBenchPdfPrinter(pr, dir.filePath(QStringLiteral("bill.pdf")));
        CDC dc;
        dc.StartDoc(&pr, QStringLiteral("bench"));
        CPrintCtx ctx;
        _stBillPrintParam p = bp->param(&dc, &starts);
        const qint64 c0 = t.nsecsElapsed();
        pages = CountBillPages(&ctx, &p, bp->cfg);
        countS += (t.nsecsElapsed() - c0) / 1e9;
        for (int page = 1; page <= pages; ++page) {
            dc.StartPage();
            p.currPage = qint16(page);
            PrintBillPage(&ctx, &p, bp->cfg);
            dc.EndPage();
        }
        dc.EndDoc();
        allS += t.nsecsElapsed() / 1e9;
    }
    delete[] starts;
    state.counters["pages"] = pages;
    state.counters["count_ms"] = countS * 1e3 / double(state.iterations());
    state.counters["count_share"] = allS > 0 ? countS / allS : 0;
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_BillPrintEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The engine's draw calls of every page, recorded once, drawn bare through the print layer.
void BM_BillPrintBareBaseline(benchmark::State &state)
{
    BillBenchPage page;
    if (!billBenchReady(state, page))
        return;
    BillBenchPage *bp = &page;
    QTemporaryDir dir;
    QList<KpBenchPage> pages;
    KpDCFont font;
    {
        QStringList rec;
        CDC rdc(&rec, 600);
        int *starts = nullptr;
        CPrintCtx ctx;
        font = ctx.fvFont;
        _stBillPrintParam p = bp->param(&rdc, &starts);
        const int n = CountBillPages(&ctx, &p, bp->cfg);
        for (int page = 1; page <= n; ++page) {
            rec.clear();
            p.currPage = qint16(page);
            PrintBillPage(&ctx, &p, bp->cfg);
            pages.append(KpBenchParse(rec));
        }
        delete[] starts;
    }
    for (auto _ : state) {
        QPrinter pr(QPrinter::HighResolution);
        KpBenchPdfPrinter(pr, dir.filePath(QStringLiteral("bare.pdf")));
        KpBenchReplayDC(pr, pages, font);
    }
    state.counters["pages"] = double(pages.size());
    state.counters["texts"] = KpBenchTextCount(pages);
    state.SetItemsProcessed(state.iterations() * pages.size());
}
BENCHMARK(BM_BillPrintBareBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
