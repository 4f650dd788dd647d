// Reads of named values through the page document after a page command, beside one call that fetches them
// all, and the cost of one uncached call to the page.
#include "platform/html/WebDocument.h"

#include <QJsonDocument>
#include <QWebEngineView>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using kp::html::WebDocument;

namespace {

constexpr int kHtmlRows = 200;
constexpr int kFields = 10;

QStringList &names()
{
    static QStringList n;
    if (n.isEmpty())
        for (int r = 0; r < kHtmlRows; ++r)
            for (int f = 0; f < kFields; ++f)
                n << QStringLiteral("fld%1_%2").arg(f).arg(r);
    return n;
}

WebDocument *page()
{
    static WebDocument *doc = nullptr;
    if (!doc) {
        doc = new WebDocument;
        doc->view()->resize(800, 600);
        doc->waitReady();
        QString html = QStringLiteral("<html><body><form name='frmMain'><table id='DataTable1'>");
        for (int r = 0; r < kHtmlRows; ++r) {
            html += QStringLiteral("<tr>");
            for (int f = 0; f < kFields; ++f)
                html += QStringLiteral("<td><input name='fld%1_%2' value='%3' oldValue='%3' rowIdx='%4'></td>")
                            .arg(f).arg(r).arg(r * 10 + f).arg(r + 1);
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table></form></body></html>");
        doc->writePage(html);
    }
    return doc;
}

// The save path: a page command starts (the snapshot is dropped), then every value is read by name.
void BM_PageReads_Document(benchmark::State &state)
{
    WebDocument *doc = page();
    const QStringList &n = names();
    qint64 sum = 0;
    for (auto _ : state) {
        doc->dropSnapshot();
        for (const QString &name : n)
            sum += doc->attribute(doc->element(name), QStringLiteral("value")).size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n.size());
}
BENCHMARK(BM_PageReads_Document)->Unit(benchmark::kMillisecond);

// Baseline: one call that returns all values, then lookups in the answer.
void BM_PageReads_OneCallBaseline(benchmark::State &state)
{
    WebDocument *doc = page();
    const QStringList &n = names();
    qint64 sum = 0;
    for (auto _ : state) {
        const QVariant v = doc->evaluate(QStringLiteral(
            "(function(){var o={};var l=document.querySelectorAll('[name]');for(var i=0;i<l.length;++i)"
            "o[l[i].name]=l[i].value;return JSON.stringify(o);})()"));
        const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
        const QVariantHash h = o.toVariantHash();
        for (const QString &name : n)
            sum += h.value(name).toString().size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n.size());
}
BENCHMARK(BM_PageReads_OneCallBaseline)->Unit(benchmark::kMillisecond);

// One read that goes to the page (no snapshot): the per-call cost of the synchronous contract.
void BM_PageRead_UncachedCall(benchmark::State &state)
{
    WebDocument *doc = page();
    doc->dropSnapshot();
    const kp::html::HtmlElem e = doc->element(QStringLiteral("fld3_100"));
    qint64 sum = 0;
    for (auto _ : state)
        sum += doc->attribute(e, QStringLiteral("innerHTML")).size();   // never served from the snapshot
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageRead_UncachedCall)->Unit(benchmark::kMicrosecond);

} // namespace
