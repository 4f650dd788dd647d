// The statements of a bill's detail table: 200 new rows of 10 fields (CreateDetailInsertSql), and
// 200 stored rows of which 50 changed and 20 emptied, with 10 rows added (CreateDetailUpdateSql), on
// the browser engine's page and on the DOM document, beside reading the same values once from a
// snapshot and running the builder's one lookup (the detail table's caption) as a bare statement.
#include "bench/BenchTemplateDb.h"
#include "core/base/DataDefine.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "platform/html/WebDocument.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/FieldList.h"

#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// In the update page rows 0 to 49 are changed, 50 to 69 emptied, 70 to 199 left as stored and 200
// to 209 added.
constexpr int kDsRows = 200, kDsChanged = 50, kDsEmptied = 20, kDsAdded = 10;
constexpr quint32 kDsCount = 3;  // 0 unused, 1 the bill, 2 its detail table

// The name serves as caption too. Here key type 1 goes to the detail's integer id, 2 to the bill's
// own key and 0 to the remaining fields.
_st_adbdd_field_ dsField(const char *name, const char *type, QChar key = u'0', const char *optional = "true")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromLatin1(name);
    f.fldCNName = f.fldName;
    f.dataType = QString::fromLatin1(type);
    f.keyType = key;
    f.length = QStringLiteral("40");
    f.optional = QString::fromLatin1(optional);
    f.inputCtrl = QStringLiteral("text");
    return f;
}

// The detail field names with a typed value of row r (the key and the link are not typed).
const char *const kDsNames[] = {"item", "spec", "unit", "qty", "price", "amount", "memo", "brand"};

// k indexes kDsNames, where 3 to 5 are qty, price and amount and need plain numbers: k = 3, r = 10
// gives "33". Reordering the names means changing this range, and the same one in the update page.
QString dsValue(int k, int r)
{
    return k >= 3 && k <= 5 ? QString::number(r * 3 + k) : QStringLiteral("值%1-%2").arg(r).arg(k);
}

// The catalogue arrays are members so that they last as long as the catalogue set from them; the
// destructor clears it before they go.
struct DsFixture
{
    KpBenchTemplateDb db;
    _VIEW_ATTR_ va[kDsCount];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];
    QString insertPage, updatePage;
    QStringList names;

    DsFixture()
    {
        KpBenchClearViewAttrs(va, int(kDsCount));
        va[1].doName = QStringLiteral("dsBill");
        va[1].caption = QStringLiteral("单据");
        // Ties the bill to its detail table by slot number; the same 2 ends the names maxRowIdx_2
        // and deletedRowsID_2 in the pages.
        va[1].detailDO[0] = 2;
        va[2].doName = QStringLiteral("dsDet");
        va[2].caption = QStringLiteral("明细");
        mods[0] = {0, 1, 2, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        // The catalogue comes first, then the definition blocks, and only then the fields and
        // table names that go into those blocks.
        KP_SetCatalog(kDsCount, 1, va, spec, mods);
        KP_AllocDODefines(kDsCount);
        KP_SetDOFields(1, KP_TestFieldList({dsField("billId", "varchar", u'2', "false"), dsField("title", "varchar")}));
        GetDOBlock(1)->tableName = QStringLiteral("dsBill");
        // The detail's link to the bill is hidden and has no input in the pages' rows; its value
        // reaches the builder as the bill id passed by dsBuild.
        _st_adbdd_field_ link = dsField("billId", "varchar");
        link.fkCfg = QStringLiteral("dsBill.billId");
        link.inputCtrl = QStringLiteral("hidden");
        QList<_st_adbdd_field_> det{dsField("detId", "int", u'1'), link};
        for (const char *n : kDsNames) {
            const QString t = QString::fromLatin1(n);
            // Only item is required. With the id and the link, the eight typed names make the ten
            // fields of a row.
            det << dsField(n, t == QLatin1String("qty") ? "int" : t == QLatin1String("price") || t == QLatin1String("amount") ? "money" : "varchar",
                           u'0', t == QLatin1String("item") ? "false" : "true");
        }
        KP_SetDOFields(2, KP_TestFieldList(det));
        GetDOBlock(2)->tableName = QStringLiteral("dsDet");
        GetDOBlock(2)->dataSource = QStringLiteral("dsBill.billId");
        for (const char *n : kDsNames)
            names << QString::fromLatin1(n);

        // The bill id in the page is the same B-1 that dsBuild passes as an argument.
        const QString head = QStringLiteral("<html><body><form name=frmMain><input name=billId value='B-1'><table>");
        QString rows;
        for (int r = 0; r < kDsRows; ++r) {
            rows += QStringLiteral("<tr>");
            for (int k = 0; k < names.size(); ++k)
                rows += QStringLiteral("<td><input name='%1_%2' value='%3'></td>").arg(names.at(k)).arg(r).arg(dsValue(k, r));
            rows += QStringLiteral("</tr>");
        }
        // The value is the number of rows, 200, one above the last row index of 199. The arg()
        // call applies to the last literal only, not to the joined page.
        insertPage = head + rows + QStringLiteral("</table><input type=hidden name=maxRowIdx_2 value='%1'></form></body></html>").arg(kDsRows);

        QString stored;
        // Row 10 gets qty "1010" and a mark appended to its texts, row 60 has its typed values
        // cleared, and row 100 keeps what dsValue gives.
        for (int r = 0; r < kDsRows + kDsAdded; ++r) {
            stored += QStringLiteral("<tr>");
            // Stored rows carry their id, counted from 1, and the emptied ones keep it. The ten
            // added rows have no id input, which is what tells them from stored ones.
            if (r < kDsRows)
                stored += QStringLiteral("<td><input type=hidden KPIsIDField='1' name='detId_%1' value='%2'></td>").arg(r).arg(r + 1);
            for (int k = 0; k < names.size(); ++k) {
                QString v = dsValue(k, r);
                if (r < kDsChanged)
                    v = k >= 3 && k <= 5 ? QString::number(r + 1000) : v + QStringLiteral("改");
                else if (r >= kDsChanged && r < kDsChanged + kDsEmptied)
                    v.clear();
                stored += QStringLiteral("<td><input name='%1_%2' value='%3'></td>").arg(names.at(k)).arg(r).arg(v);
            }
            stored += QStringLiteral("</tr>");
        }
        updatePage = head + stored
                     + QStringLiteral("</table><input type=hidden name=maxRowIdx_2 value='%1'><input type=hidden name=deletedRowsID_2 value=''>"
                                      "</form></body></html>")
                           .arg(kDsRows + kDsAdded);
    }
    // The definitions are freed before the catalogue is cleared, the reverse of the order in which
    // they were set up.
    ~DsFixture()
    {
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
};

// Answers each message box with OK and counts it, so that a run that raised boxes shows in the
// counters. The responder holds this object's address, so the destructor has to remove it.
struct DsBoxes
{
    int shown = 0;
    DsBoxes()
    {
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &) {
            ++shown;
            return IDOK;
        });
    }
    ~DsBoxes() { kp::win::MessageBoxService::setResponder({}); }
};

// A new builder and new lists are used for each call, so nothing piles up between iterations. The
// statements are built but not run, and only the returned number is kept.
int dsBuild(kp::html::HtmlDocument *doc, bool modify)
{
    CMainDetailUtil util;
    QStringList stmts, pairs;
    if (modify)
        return util.CreateDetailUpdateSql(1, 2, doc, stmts, pairs, QString(), QStringLiteral("B-1"));
    return util.CreateDetailInsertSql(1, 2, doc, stmts, pairs, QStringLiteral("B-1"), QStringLiteral("B-1"), nullptr, 0, 0);
}

// The boxes are declared before the fixture, so they also answer while the fixture is built and
// torn down. Building the document and writing the page happen before the loop and are not
// measured.
void dsRunOn(benchmark::State &state, bool web, bool modify)
{
    DsBoxes boxes;
    DsFixture fx;
    std::unique_ptr<kp::html::HtmlDocument> doc;
    if (web) {
        auto w = std::make_unique<kp::html::WebDocument>();
        w->view()->resize(800, 600);
        // The web page has to be ready before a document is written into it.
        w->waitReady();
        doc = std::move(w);
    } else {
        doc = std::make_unique<kp::html::DomDocument>();
    }
    doc->writePage(modify ? fx.updatePage : fx.insertPage);
    int made = 0;
    for (auto _ : state) {
        // Without this, later iterations could read the values from the snapshot taken by the
        // first and leave out the cost of fetching them.
        if (web)
            static_cast<kp::html::WebDocument *>(doc.get())->dropSnapshot();
        made = dsBuild(doc.get(), modify);
    }
    state.counters["statements"] = made;
    state.counters["boxes"] = boxes.shown;
}

// The two flags are the web engine first, then the modify page.
void BM_DetailInsertSql200_DomDocument(benchmark::State &state) { dsRunOn(state, false, false); }
void BM_DetailInsertSql200_WebDocument(benchmark::State &state) { dsRunOn(state, true, false); }
void BM_DetailUpdateSql200_DomDocument(benchmark::State &state) { dsRunOn(state, false, true); }
void BM_DetailUpdateSql200_WebDocument(benchmark::State &state) { dsRunOn(state, true, true); }
BENCHMARK(BM_DetailInsertSql200_DomDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailInsertSql200_WebDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailUpdateSql200_DomDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailUpdateSql200_WebDocument)->Unit(benchmark::kMillisecond);

// Baseline: every value of the modify page read once from a fresh snapshot, and the caption lookup
// as a prepared statement.
void BM_DetailSql200_SnapshotAndBareLookup(benchmark::State &state)
{
    DsFixture fx;
    kp::html::WebDocument doc;
    doc.view()->resize(800, 600);
    doc.waitReady();
    doc.writePage(fx.updatePage);
    sqlite3 *h = nullptr;
    // A second handle on the system database, separate from the program's own connection.
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    sqlite3_stmt *st = nullptr;
    // Prepared once outside the loop, so an iteration pays only for binding, stepping and
    // resetting.
    sqlite3_prepare_v2(h, "select * from _tq_sysModDTCfg where doName=? and dtName=?", -1, &st, nullptr);
    qint64 read = 0;
    for (auto _ : state) {
        doc.dropSnapshot();
        // Reads 210 rows of 8 names, 1,680 values in each iteration.
        for (int r = 0; r < kDsRows + kDsAdded; ++r)
            for (const QString &n : fx.names)
                read += doc.attribute(doc.element(n + u'_' + QString::number(r)), QStringLiteral("value")).size();
        // The names are literals that outlive the statement, so SQLite need not copy them.
        sqlite3_bind_text(st, 1, "dsBill", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "dsDet", -1, SQLITE_STATIC);
        // Adds 1 when a row is found, so the lookup's result is used and shows up in the count.
        read += sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    // The average for one iteration: the characters read, plus that 1 if the caption row exists.
    state.counters["chars"] = double(read) / double(state.iterations());
}
BENCHMARK(BM_DetailSql200_SnapshotAndBareLookup)->Unit(benchmark::kMillisecond);

}  // namespace
