// The INSERT and UPDATE of a 60-field form page right after a page command (the page's snapshot
// dropped), beside reading the same 60 values in one call to the page.
#include "core/forms/FormSql.h"
#include "platform/html/WebDocument.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

using kp::html::WebDocument;

namespace {

// The page builder and the baseline's read loop both run to this count, so they cover the same
// names f0 to f59. The 60 in the benchmark names is plain text and doesn't follow it.
constexpr int kFormSqlFields = 60;

// One loop makes both the catalogue fields and the page's inputs, so each field of object 1 has an
// input of the same name.
struct FormSqlBenchPage {
    fhelp::Catalog cat;
    WebDocument doc;
    FormSqlBenchPage()
    {
        QList<_st_adbdd_field_> fields;
        QString html = QStringLiteral("<html><body><form name='frmMain'><table>");
        for (int i = 0; i < kFormSqlFields; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            fields << fhelp::F(qPrintable(name), i % 3 == 0 ? "money" : "varchar", qPrintable(QStringLiteral("字段%1").arg(i)));
            fields.last().optional = QStringLiteral("true");
            // %1 stands twice and both places take the name. Row 3 gets the id tdfn_f3, an input
            // f3 and the value 4.5 (3 * 1.5); row 4 is a varchar with the value 值4.
            html += QStringLiteral("<tr><td id='tdfn_%1'>字段%2</td><td><input name='%1' value='%3' onfocus='1'></td></tr>")
                        .arg(name).arg(i).arg(i % 3 == 0 ? QString::number(i * 1.5) : QStringLiteral("值%1").arg(i));
        }
        cat.add(1, "formBench", fields);
        html += QStringLiteral("</table></form></body></html>");
        doc.view()->resize(800, 600);
        doc.waitReady();
        doc.writePage(html);
    }
};

FormSqlBenchPage &formSqlPage()
{
    // Held by a pointer that is never deleted, so no web view is torn down during static
    // destruction, after main has returned. The first caller builds it before its timed loop
    // starts.
    static FormSqlBenchPage *p = new FormSqlBenchPage;
    return *p;
}

void BM_FormSql_Insert60(benchmark::State &state)
{
    FormSqlBenchPage &p = formSqlPage();
    qint64 len = 0;
    for (auto _ : state) {
        // Dropped inside the loop, so that no pass can build its statement from a snapshot left by
        // the pass before.
        p.doc.dropSnapshot();
        QStringList extra;
        len += CreateInsertSql(extra, QStringLiteral("B1"), 1, &p.doc).size();
    }
    // The length is summed over the passes, so zero means that no pass gave any text.
    if (len == 0)
        state.SkipWithError("no statement");
    benchmark::DoNotOptimize(len);
}
BENCHMARK(BM_FormSql_Insert60)->Unit(benchmark::kMillisecond);

void BM_FormSql_Update60(benchmark::State &state)
{
    FormSqlBenchPage &p = formSqlPage();
    qint64 len = 0;
    for (auto _ : state) {
        p.doc.dropSnapshot();
        QStringList extra;
        QHash<QString, QString> shown;
        len += CreateUpdateSql(extra, &shown, 1, &p.doc, QStringLiteral("7")).size();
    }
    if (len == 0)
        state.SkipWithError("no statement");
    benchmark::DoNotOptimize(len);
}
BENCHMARK(BM_FormSql_Update60)->Unit(benchmark::kMillisecond);

// Baseline: the 60 values in one call to the page.
void BM_FormSql_OneCallBaseline60(benchmark::State &state)
{
    FormSqlBenchPage &p = formSqlPage();
    qint64 sum = 0;
    for (auto _ : state) {
        const QVariant v = p.doc.evaluate(QStringLiteral(
            "(function(){var o={};var l=document.querySelectorAll('input[name]');for(var i=0;i<l.length;++i)"
            "o[l[i].name]=l[i].value;return JSON.stringify(o);})()"));
        // Decoding the JSON and looking up the values is timed too, so the baseline ends with the
        // values in C++ as strings.
        const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
        for (int i = 0; i < kFormSqlFields; ++i)
            sum += o.value(QStringLiteral("f%1").arg(i)).toString().size();
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FormSql_OneCallBaseline60)->Unit(benchmark::kMillisecond);

}  // namespace
