// The checks of a form page's save (required fields, linked values in six groups, field relations)
// for a 60-field record, on the browser engine's page and on the DOM document, beside reading the
// same 60 values once from a snapshot and running the six lookups as bare prepared statements.
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "core/forms/FKCheck.h"
#include "core/forms/FormCheck.h"
#include "platform/html/DomDocument.h"
#include "platform/html/WebDocument.h"
#include "platform/win/MessageBoxService.h"
#include "tests/common/FieldList.h"

#include <QTemporaryDir>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// The first nine fields are fixed (one key, six links, two numbers), so the filler loop in
// ChkFixture adds f9 to f59. The count must be at least 22, because the notEqual relation names
// f20 and f21.
constexpr int kChkFields = 60;
constexpr int kLinks = 6;
constexpr quint32 kChkCount = kLinks + 2;   // 0 unused, 1 the record, 2.. the linked objects

// Each field made here is marked as not optional, so the fixture gives all 60 a value. A non-empty
// fk names the linked object, for example chkLink1 for the field lnk1.
_st_adbdd_field_ chkField(const QString &name, const QString &type, const QString &fk = QString())
{
    _st_adbdd_field_ f;
    f.fldName = name;
    f.fldCNName = name;
    f.dataType = type;
    f.keyType = u'0';
    f.length = QStringLiteral("40");
    f.optional = QStringLiteral("false");
    f.inputCtrl = QStringLiteral("text");
    f.fkCfg = fk;
    return f;
}

QString chkLinkName(int k) { return QStringLiteral("lnk%1").arg(k); }

// Sets up the process-wide state behind the checks and the page text that matches it. Only one
// fixture may be alive at a time, since the constructor overwrites those globals and the
// destructor clears them.
struct ChkFixture
{
    _VIEW_ATTR_ va[kChkCount];
    _st_kpModule_ mods[2];
    _VIEW_SPECIAL_ATTR_ spec[1];
    // Declared before agent and so destroyed after it: the directory holding chk.db goes only once
    // the agent is gone.
    QTemporaryDir dir;
    CDataAgent agent;
    QString page;
    QStringList names, values;

    ChkFixture()
    {
        for (quint32 i = 0; i < kChkCount; ++i) {
            va[i] = _VIEW_ATTR_{};
            // Object numbers run one ahead of link numbers: va[2] is chkLink1 and va[7] is
            // chkLink6.
            va[i].doName = i == 1 ? QStringLiteral("chkRec") : QStringLiteral("chkLink%1").arg(i - 1);
            va[i].caption = va[i].doName;
        }
        mods[0] = {0, 1, 4, QStringLiteral("测试"), 0};
        mods[1] = {1, 0, 0, QString(), 0};
        spec[0] = {0, QString()};
        KP_SetCatalog(kChkCount, 1, va, spec, mods);
        KP_AllocDODefines(kChkCount);
        QList<_st_adbdd_field_> rec{chkField(QStringLiteral("recId"), QStringLiteral("varchar"))};
        for (int k = 1; k <= kLinks; ++k)
            rec << chkField(chkLinkName(k), QStringLiteral("varchar"), QStringLiteral("chkLink%1").arg(k));
        rec << chkField(QStringLiteral("n1"), QStringLiteral("int")) << chkField(QStringLiteral("n2"), QStringLiteral("int"));
        while (rec.size() < kChkFields)
            rec << chkField(QStringLiteral("f%1").arg(rec.size()), QStringLiteral("varchar"));
        KP_SetDOFields(1, KP_TestFieldList(rec));
        GetDOBlock(1)->tableName = va[1].doName;
        // The page values are picked to satisfy both relations: n1 is 3 and n2 is 9, while f20 and
        // f21 hold 文本20 and 文本21.
        GetDOBlock(1)->doAttrs = QStringLiteral("|lt=n1,n2|notEqual=f20,f21|");
        for (int k = 1; k <= kLinks; ++k) {
            KP_SetDOFields(quint32(k + 1), KP_TestFieldList({chkField(chkLinkName(k), QStringLiteral("varchar"))}));
            GetDOBlock(quint32(k + 1))->tableName = va[k + 1].doName;
        }
        {
            // The file is created here first, because the agent then connects to the same path.
            DbConnectParams p;
            p.path = dbPath();
            p.create = true;
            DbConnection::open(p, nullptr);
        }
        agent.Connect(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(dbPath()));
        agent.Execute(QStringLiteral("create table chkRec (recId text(40))"));
        for (int k = 1; k <= kLinks; ++k) {
            agent.Execute(QStringLiteral("create table chkLink%1 (%2 text(40))").arg(k).arg(chkLinkName(k)));
            // Rows 值0 to 值199 cover the linked values on the page, which run from 值7 to 值42.
            for (int r = 0; r < 200; ++r)
                agent.Execute(QStringLiteral("insert into chkLink%1 values ('值%2')").arg(k).arg(r));
        }
        g_pDataAgent = &agent;
        page = QStringLiteral("<html><body><form name='frmMain'><table>");
        for (const _st_adbdd_field_ &f : rec) {
            // The name is appended further down, so names.size() is still this field's index:
            // recId gets 文本0, lnk1 gets 值7 and lnk6 gets 值42.
            QString v = QStringLiteral("文本%1").arg(names.size());
            if (f.fldName.startsWith(QLatin1String("lnk")))
                v = QStringLiteral("值%1").arg(names.size() * 7);
            else if (f.fldName == QLatin1String("n1"))
                v = QStringLiteral("3");
            else if (f.fldName == QLatin1String("n2"))
                v = QStringLiteral("9");
            names << f.fldName;
            values << v;
            // Values go in without HTML escaping, so they must not contain a single quote.
            page += QStringLiteral("<tr><td id='tdfn_%1'>%1*</td><td><input name='%1' value='%2' onfocus='1'></td></tr>")
                        .arg(f.fldName, v);
        }
        page += QStringLiteral("</table></form></body></html>");
    }
    ~ChkFixture()
    {
        // The global pointer is cleared before the connection closes, so nothing reaches a closed
        // agent through it. The catalogue was given va, spec and mods, which end with this object,
        // so it has to be emptied here.
        g_pDataAgent = nullptr;
        agent.CloseConn();
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    }
    QString dbPath() const { return dir.path() + QStringLiteral("/chk.db"); }
};

// Stops at the first refusal, so the time covers all three checks only when the result is 1.
int chkRun(kp::html::HtmlDocument *doc)
{
    return CheckRequiredFields(1, doc, QString(), 0) && CheckFKValid(doc, 1, QString(), 1, QString(), 0) &&
           CheckFieldRelations(doc, 1, QString(), QString());
}

// Any box would mean a check refused: counted, answered at once.
struct ChkBoxes
{
    int shown = 0;
    ChkBoxes()
    {
        // The responder captures this, so the destructor has to replace it before the object ends.
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &) {
            ++shown;
            return IDOK;
        });
    }
    ~ChkBoxes() { kp::win::MessageBoxService::setResponder({}); }
};

void BM_SaveChecks60_DomDocument(benchmark::State &state)
{
    // Declared before fx, so the responder is in place during the fixture's set-up and teardown
    // too.
    ChkBoxes boxes;
    ChkFixture fx;
    kp::html::DomDocument doc;
    doc.writePage(fx.page);
    int passed = 0;
    for (auto _ : state)
        passed += chkRun(&doc);
    // A value of 1 means each iteration passed all the checks; anything lower means some runs
    // stopped early and the time is not comparable.
    state.counters["passed"] = double(passed) / double(state.iterations());
    state.counters["boxes"] = boxes.shown;
}
BENCHMARK(BM_SaveChecks60_DomDocument)->Unit(benchmark::kMillisecond);

void BM_SaveChecks60_WebDocument(benchmark::State &state)
{
    ChkBoxes boxes;
    ChkFixture fx;
    kp::html::WebDocument doc;
    doc.view()->resize(800, 600);
    doc.waitReady();
    doc.writePage(fx.page);
    int passed = 0;
    for (auto _ : state) {
        // Being inside the loop, the cost of renewing the snapshot is part of the measured time.
        doc.dropSnapshot();   // a save starts with the page as it now is
        passed += chkRun(&doc);
    }
    state.counters["passed"] = double(passed) / double(state.iterations());
    state.counters["boxes"] = boxes.shown;
}
BENCHMARK(BM_SaveChecks60_WebDocument)->Unit(benchmark::kMillisecond);

// Baseline: the 60 values read once from a fresh snapshot, and the six lookups as prepared statements.
void BM_SaveChecks60_SnapshotAndBareLookups(benchmark::State &state)
{
    ChkFixture fx;
    kp::html::WebDocument doc;
    doc.view()->resize(800, 600);
    doc.waitReady();
    doc.writePage(fx.page);
    sqlite3 *h = nullptr;
    sqlite3_open(fx.dbPath().toUtf8().constData(), &h);
    QList<sqlite3_stmt *> st;
    for (int k = 1; k <= kLinks; ++k) {
        sqlite3_stmt *s = nullptr;
        // SQL parameters can stand for values but not for table or column names, so those are
        // written into the text.
        sqlite3_prepare_v2(h, QStringLiteral("select * from chkLink%1 where %2=?").arg(k).arg(chkLinkName(k)).toUtf8().constData(),
                           -1, &s, nullptr);
        st << s;
    }
    // Adds up the hits of all iterations; the counter reads 6 when every linked value is found.
    qint64 found = 0;
    for (auto _ : state) {
        doc.dropSnapshot();
        QStringList v;
        for (const QString &n : fx.names)
            v << doc.attribute(doc.element(n), QStringLiteral("value"));
        for (int k = 0; k < kLinks; ++k) {
            // Index 0 of v is recId, hence k + 1: for k = 0 the value of lnk1, 值7, goes to st[0],
            // which queries chkLink1.
            const QByteArray b = v.at(k + 1).toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, as b ends with this pass of the
            // loop.
            sqlite3_bind_text(st[k], 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            found += sqlite3_step(st[k]) == SQLITE_ROW;
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // next iteration depends on this.
            sqlite3_reset(st[k]);
        }
    }
    // sqlite3_close fails as busy while statements are still open, so they are finalized first.
    for (sqlite3_stmt *s : st)
        sqlite3_finalize(s);
    sqlite3_close(h);
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_SaveChecks60_SnapshotAndBareLookups)->Unit(benchmark::kMillisecond);

}  // namespace
