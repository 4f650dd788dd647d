// The input page of a 60-field single-table record and of a bill with a 60-field main form and two
// 12-field detail tables of 5 rows, built and written on the in-memory page by their views, each
// beside the row builders alone (GetInputFieldRowsHtml, and the detail rows) in the same run; the bill
// page also in the browser engine, beside the same text written bare.
#include "bench/BenchTemplateDb.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageText.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "platform/html/DomDocument.h"
#include "platform/html/WebDocument.h"
#include "tests/common/FieldList.h"

#include <QElapsedTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

// These numbers index the view attributes and also the names array in IpbFixture, so the two must
// keep the same order. Slot 0 stays blank and loops over the objects start at 1.
enum : quint32 { IPB_FORM = 1, IPB_BILL = 2, IPB_DET1 = 3, IPB_DET2 = 4, IPB_LINK = 5, IPB_COUNT = 6 };
// The checks after the runs name the last elements as text: c59 and b59 for the forms, d11_4 and
// e11_4 for the details. Change them along with these three counts.
constexpr int kIpbFields = 60;
constexpr int kIpbDetFields = 12;
constexpr int kIpbDetRows = 5;

// 60 fields of the kinds a form holds: texts, dates, money with formulas, fixed lists, linked
// records, text areas; the first is the key typed by the user.
QList<_st_adbdd_field_> ipbFormFields(const QString &prefix)
{
    QList<_st_adbdd_field_> out;
    for (int i = 0; i < kIpbFields; ++i) {
        const QString n = prefix + QString::number(i);
        _st_adbdd_field_ f = KP_TestField(n, "varchar", "text");
        // Six kinds in turn, ten fields of each. Remainder 0 stays a plain text.
        switch (i % 6) {
        case 1: f.dataType = QStringLiteral("date|onlyOne|"); break;
        // With prefix c and i = 2 this gives "form=c0|c2*2".
        case 2: f.dataType = QStringLiteral("money|precision(19,2)|"); f.attrText = QStringLiteral("form=%1|%2*2").arg(prefix + u'0', n); break;
        case 3: f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("甲|乙|丙|丁;default=literal|乙"); break;
        case 4: f.fkCfg = QStringLiteral("ipbLink"); break;
        // Only every second field of this kind becomes a text area: 5, 17, 29, 41 and 53. The
        // others, such as 11 and 59, stay plain texts.
        case 5: if (i % 12 == 5) { f.inputCtrl = QStringLiteral("textarea(3,2)"); f.span = QStringLiteral("1|3"); } break;
        default: break;
        }
        if (i == 0)
            f.optional = QStringLiteral("false");
        out << f;
    }
    return out;
}

// A detail object: key, master link and 12 shown fields.
QList<_st_adbdd_field_> ipbDetailFields(const QString &prefix)
{
    QList<_st_adbdd_field_> det;
    _st_adbdd_field_ key = KP_TestField(prefix + QStringLiteral("Id"), "int", "hidden");
    key.keyType = u'1';
    // Named b0 like the first field of the bill, whatever the detail's own prefix is. The fixture
    // names the same ipbBill.b0 as the data source of both detail tables.
    _st_adbdd_field_ link = KP_TestField(QStringLiteral("b0"), "varchar", "hidden");
    link.fkCfg = QStringLiteral("ipbBill.b0");
    det << key << link;
    for (int i = 0; i < kIpbDetFields; ++i) {
        _st_adbdd_field_ f = KP_TestField(prefix + QString::number(i), "varchar", "text");
        switch (i % 4) {
        // The formula always names the first three fields of the table. With prefix d the fields
        // d0, d4 and d8 all get "form=d0|d1*d2".
        case 0: f.dataType = QStringLiteral("money|precision(19,2)||sum"); f.attrText = QStringLiteral("form=%1|%2*%3").arg(prefix + u'0', prefix + u'1', prefix + u'2'); break;
        case 1: f.selType = QStringLiteral("fixed|given|"); f.attrText = QStringLiteral("件|米|吨"); break;
        case 2: f.fkCfg = QStringLiteral("ipbLink"); break;
        default: f.dataType = QStringLiteral("date"); break;
        }
        det << f;
    }
    return det;
}

// Each benchmark function makes its own fixture, and the destructor clears the global catalogue
// again, so two of them must not live at once. The database is the first member and is destroyed
// last.
struct IpbFixture
{
    KpBenchTemplateDb db;
    _VIEW_ATTR_ va[IPB_COUNT];
    _VIEW_SPECIAL_ATTR_ sa[1] = {{0, QString()}};
    QString error;

    IpbFixture()
    {
        // A constructor can't return a failure, so the reason goes into error and the rest of the
        // setup is left out. The caller has to look at it before using any object.
        if (!db.ok) {
            error = QStringLiteral("no database");
            return;
        }
        g_strFldNameAlign = QStringLiteral("right");
        // Style and scripts are built once here and kept in globals, so the page times don't
        // include building them. ipbReport reads their sizes from the same globals.
        g_strStyleCss = BuildPageCss();
        g_strCommonJS = BuildCommonJs();
        g_strCheckJS = BuildValidateJs();
        g_strFormulaJS = BuildFormulaJs();
        g_strPinyinJS = BuildPinyinJs();
        KpBenchClearViewAttrs(va, int(IPB_COUNT));
        const char *names[] = {"", "ipbForm", "ipbBill", "ipbDet1", "ipbDet2", "ipbLink"};
        for (quint32 d = 1; d < IPB_COUNT; ++d) {
            va[d].doName = QString::fromLatin1(names[d]);
            va[d].caption = QStringLiteral("对象%1").arg(d);
        }
        va[IPB_BILL].viewKind = KP_VK_BILL;
        va[IPB_BILL].detailDO[0] = IPB_DET1;
        va[IPB_BILL].detailDO[1] = IPB_DET2;
        // The catalogue has to stand before the blocks are allocated, and the blocks before fields
        // or table names are set.
        KP_SetCatalog(IPB_COUNT, 0, va, sa, nullptr);
        KP_AllocDODefines(IPB_COUNT);
        KP_SetDOFields(IPB_FORM, KP_TestFieldList(ipbFormFields(QStringLiteral("c"))));
        KP_SetDOFields(IPB_BILL, KP_TestFieldList(ipbFormFields(QStringLiteral("b"))));
        KP_SetDOFields(IPB_DET1, KP_TestFieldList(ipbDetailFields(QStringLiteral("d"))));
        KP_SetDOFields(IPB_DET2, KP_TestFieldList(ipbDetailFields(QStringLiteral("e"))));
        KP_SetDOFields(IPB_LINK, KP_TestFieldList({KP_TestField(QStringLiteral("linkId"), "varchar", "text")}));
        for (quint32 d = 1; d < IPB_COUNT; ++d) {
            GetDOBlock(d)->tableName = va[d].doName;
            GetDOBlock(d)->colsPerRow = 4;
        }
        for (quint32 d : {IPB_DET1, IPB_DET2}) {
            GetDOBlock(d)->dataSource = QStringLiteral("ipbBill.b0");
            GetDOBlock(d)->hasSum = QStringLiteral("1");
        }
        // both detail tables shown with 5 empty rows each
        for (const char *t : {"ipbDet1", "ipbDet2"})
            db.agent->Execute(QStringLiteral("insert into _tq_sysModDTCfg (doName, dtName, dtCNName, ctmDtCNName, isShow, defRowCount) "
                                             "values ('ipbBill', '%1', '明细%1', '', '是', %2)")
                                  .arg(QLatin1String(t))
                                  .arg(kIpbDetRows));
    }
    ~IpbFixture()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
};

// The view writes to a page held in memory, its own member. The override is const but has to hand
// out a changeable page, hence the cast; that is allowed because the views made here aren't const
// objects. The page is made after the base class and destroyed before it, so the base's
// constructor and destructor can't use it.
class IpbSingleView : public CSingleTableView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<kp::html::DomDocument *>(&dom); }
    kp::html::DomDocument dom;
};

class IpbBillView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<kp::html::DomDocument *>(&dom); }
    kp::html::DomDocument dom;
};

// The page isn't owned and starts as null. It has to be set before the view writes anything, and
// it must outlive the view.
class IpbWebBillView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return web; }
    kp::html::WebDocument *web = nullptr;
};

double ipbSeconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Turns the summed seconds into milliseconds a pass: 0.5 s over 100 passes gives 5 ms. The lower
// bound of 1 avoids dividing by zero when no pass ran. The ratio needs no count, since both sums
// cover the same passes.
void ipbReport(benchmark::State &state, double pageS, double rowsS, qsizetype pageChars)
{
    state.counters["page_kchars"] = double(pageChars) / 1e3;
    state.counters["scripts_kchars"] = double(g_strCommonJS.size() + g_strCheckJS.size() + g_strFormulaJS.size() + g_strStyleCss.size()) / 1e3;
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["page_ms"] = pageS / n * 1e3;
    state.counters["rows_only_ms"] = rowsS / n * 1e3;
    state.counters["ratio"] = rowsS > 0 ? pageS / rowsS : 0;
}

void BM_InputPage60_SingleTable(benchmark::State &state)
{
    IpbFixture fx;
    if (!fx.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.error));
    IpbSingleView v;
    v.m_nDOID = IPB_FORM;
    v.m_nDOFlags = KP_DOF_RECORD;
    double pageS = 0, rowsS = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v.ShowInputPage();
        const double page = ipbSeconds(t);
        // With manual time only the value given here counts as the benchmark's time. The row
        // builder can therefore run in the same pass, under the same conditions, without adding to
        // it.
        state.SetIterationTime(page);
        pageS += page;
        t.restart();
        QString script;
        benchmark::DoNotOptimize(GetInputFieldRowsHtml(script, IPB_FORM));
        rowsS += ipbSeconds(t);
    }
    // The last field and the save link show that the page was written to its end; a page cut short
    // would otherwise just look fast.
    if (!v.dom.element(QStringLiteral("c59")) || !v.dom.element(QStringLiteral("a_save")))
        state.SkipWithError("the input page lacks its fields or its save link");
    // The page text is built once more, only for its size, after the timing is over.
    ipbReport(state, pageS, rowsS, v.BuildInputPageHtml().size());
}
BENCHMARK(BM_InputPage60_SingleTable)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InputPage60_Bill(benchmark::State &state)
{
    IpbFixture fx;
    if (!fx.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.error));
    IpbBillView v;
    v.m_nDOID = IPB_BILL;
    v.m_nDOFlags = KP_DOF_RECORD;
    double pageS = 0, rowsS = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v.ShowInputPage();
        const double page = ipbSeconds(t);
        state.SetIterationTime(page);
        pageS += page;
        t.restart();
        QString script, rows;
        rows = GetInputFieldRowsHtml(script, IPB_BILL);
        // Two tables of 5 rows make ten calls, the same number of detail rows as the page shows.
        for (quint32 d : {IPB_DET1, IPB_DET2})
            for (int r = 0; r < kIpbDetRows; ++r)
                v.m_mdUtil.GetInputDetailRowsHtml(rows, int(d), quint16(r), 0, nullptr, 0, false);
        benchmark::DoNotOptimize(rows);
        rowsS += ipbSeconds(t);
    }
    // d11_4 is the twelfth field in the fifth row, both counted from 0, so it is the last cell of
    // its table.
    if (!v.dom.element(QStringLiteral("b59")) || !v.dom.element(QStringLiteral("d11_4")) || !v.dom.element(QStringLiteral("e11_4")))
        state.SkipWithError("the bill page lacks its fields or detail rows");
    // The times are meant for the page's own reader. A page handed on to gumbo would measure a
    // different parser, so such a run is marked as failed.
    if (!v.dom.lastPageReadOwn())
        state.SkipWithError("the bill page went to gumbo");
    QString page;
    QElapsedTimer t;
    // One sample each of building the text and of writing it, taken after the loop. They show
    // which of the two a change in the page time comes from.
    t.start();
    v.BuildInputPage(page);
    state.counters["build_only_ms"] = ipbSeconds(t) * 1e3;
    t.restart();
    v.dom.writePage(page);
    state.counters["write_only_ms"] = ipbSeconds(t) * 1e3;
    ipbReport(state, pageS, rowsS, page.size());
}
BENCHMARK(BM_InputPage60_Bill)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same page in the browser engine, as the program shows it, beside the same text written bare
// (the engine's own parse and layout of the page).
void BM_InputPage60_Bill_WebDocument(benchmark::State &state)
{
    IpbFixture fx;
    if (!fx.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.error));
    KpBenchServePages(fx.db.app.path());
    // Declared before the view, so it is destroyed after the view that points to it. It gets its
    // size and is waited for before the first page is written.
    kp::html::WebDocument web;
    web.view()->resize(1000, 700);
    web.waitReady();
    IpbWebBillView v;
    v.web = &web;
    v.m_nDOID = IPB_BILL;
    v.m_nDOFlags = KP_DOF_RECORD;
    QString page;
    // Built once before the loop, so the bare write below measures the engine alone, with no
    // building of text in it.
    v.BuildInputPage(page);
    double pageS = 0, bareS = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v.ShowInputPage();
        const double s = ipbSeconds(t);
        state.SetIterationTime(s);
        pageS += s;
        t.restart();
        // The bare write takes turns with the full page, so a drift in the engine's speed touches
        // both sums alike. Its time goes only into bareS, not into the benchmark's own time.
        web.writePage(page);
        bareS += ipbSeconds(t);
    }
    // its steps apart: the text, the write, the first input's focus
    double buildS = 0, writeS = 0, focusS = 0;
    // These rounds run after the measured loop and change none of its figures. Focus comes last in
    // each round because it needs the inputs that the write has just put on the page.
    constexpr int kSteps = 5;
    for (int i = 0; i < kSteps; ++i) {
        QElapsedTimer t;
        t.start();
        QString h;
        v.BuildInputPage(h);
        buildS += ipbSeconds(t);
        t.restart();
        v.WriteDocument(h);
        writeS += ipbSeconds(t);
        t.restart();
        FocusFirstInput(&web, int(IPB_BILL), 0);
        focusS += ipbSeconds(t);
    }
    state.counters["build_ms"] = buildS / kSteps * 1e3;
    state.counters["write_ms"] = writeS / kSteps * 1e3;
    state.counters["focus_ms"] = focusS / kSteps * 1e3;
    // Shown once more in full, so that the check looks at what ShowInputPage itself leaves on the
    // page.
    v.ShowInputPage();
    if (!web.element(QStringLiteral("b59")) || !web.element(QStringLiteral("e11_4")))
        state.SkipWithError("the bill page lacks its fields or detail rows");
    // Counted here instead of in ipbReport, because the ratio is taken against the bare write and
    // not against the row builders.
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["page_ms"] = pageS / n * 1e3;
    state.counters["bare_write_ms"] = bareS / n * 1e3;
    state.counters["ratio"] = bareS > 0 ? pageS / bareS : 0;
}
// The count is fixed because the library would otherwise choose it from the manual time, which
// leaves out the bare write that each pass also makes.
BENCHMARK(BM_InputPage60_Bill_WebDocument)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
