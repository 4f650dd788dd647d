// A consultation bill (45 with its detail 46) of 200 stored detail rows: its modify page built and
// written on the in-memory page beside building the same rows' HTML alone, and its save with all 200
// rows changed beside the same UPDATEs by bare prepared statements in one transaction; on SQLite and
// on PostgreSQL (the throw-away server of the tests).
#include "bench/BenchViewDb.h"
#include "core/base/DetailNames.h"
#include "core/views/MainDetailView.h"
#include "platform/html/DomDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

constexpr quint32 kBmBill = 45, kBmDet = 46;
constexpr int kBmRows = 200;

class BmView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<kp::html::DomDocument *>(&dom); }
    kp::html::DomDocument dom;
};

struct BmBoxes
{
    QStringList shown;
    BmBoxes()
    {
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            shown << r.text;
            return IDOK;
        });
    }
    ~BmBoxes() { kp::win::MessageBoxService::setResponder({}); }
};

struct BmFixture
{
    KpBenchViewDb db;
    QString savedUser = g_strCurrUserName;
    quint32 savedGranted = 0;
    std::unique_ptr<BmView> view;

    explicit BmFixture(bool pg)
        : db(pg, {QStringLiteral("delete from custConsul"), QStringLiteral("delete from custConsulDet"),
                  QStringLiteral("delete from _tq_sysModCfg"), QStringLiteral("delete from _tq_sysModDTCfg"),
                  QStringLiteral("delete from _tq_opLog"), QStringLiteral("delete from billAuditState"),
                  QStringLiteral("delete from billAttach")})
    {
        if (!db.error.isEmpty())
            return;
        if (!db.load(kBmBill)) {
            db.error = QStringLiteral("the consultation bill's definitions do not load");
            return;
        }
        g_strCurrUserName = QStringLiteral("张三");
        savedGranted = g_arrViewAttr[kBmBill].granted;
        g_arrViewAttr[kBmBill].granted = KP_RIGHT_MASK;
        db.exec(QStringLiteral("insert into custConsul (custConsulId, consulDate, custName, consulWay, isAudited, operator) "
                               "values ('ZX0001', '2026-12-01', '蓝湾装饰', '电话', 0, '张三')"));
        db.agent->BeginTrans();
        for (int r = 0; r < kBmRows; ++r)
            db.exec(QStringLiteral("insert into custConsulDet (custConsulId, visitDate, visitWay, visitor, visitCtnt, visitResult) "
                                   "values ('ZX0001', '2026-12-%1', '电话', '李%2', '回访内容 %2', '满意')")
                        .arg(r % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(r));
        db.agent->CommitTrans();
        if (db.count(QStringLiteral("select count(*) from custConsulDet")) != kBmRows)
            db.error = QStringLiteral("the detail rows were not stored");
    }
    ~BmFixture()
    {
        view.reset();
        if (db.error.isEmpty())
            g_arrViewAttr[kBmBill].granted = savedGranted;
        g_strCurrUserName = savedUser;
    }
    // The view opened on bill ZX0001, on its modify page.
    void open()
    {
        view = std::make_unique<BmView>();
        view->m_nDOID = kBmBill;
        view->m_nDOFlags = g_arrViewAttr[kBmBill].flags & 0xFF;
        view->m_strRecordKey = QStringLiteral("ZX0001");
        view->m_strKeyCdtn = QStringLiteral(" custConsulId='ZX0001' ");
        view->m_stOpenParam.SetRecordKey(QStringLiteral("ZX0001"));
        view->CreateList();
        view->ShowModifyPage();
    }
    QString value(const QString &name) { return view->dom.attribute(view->dom.element(name), QStringLiteral("value")); }
};

double bmSeconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

void bmModifyPage(benchmark::State &state, bool pg)
{
    BmFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    fx.open();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from custConsulDet where custConsulId='ZX0001' order by custConsulDetId")))
        return state.SkipWithError("the rows do not read");
    double pageS = 0, rowsS = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fx.view->ShowModifyPage();
        const double page = bmSeconds(t);
        state.SetIterationTime(page);
        pageS += page;
        t.restart();
        QString out, script;
        rs.MoveFirst();
        for (quint16 r = 0; !rs.IsEOF(); rs.MoveNext(), ++r)
            fx.view->m_mdUtil.GetModifyDetailRowsHtml(out, int(kBmDet), rs, r, 0, script);
        benchmark::DoNotOptimize(out);
        rowsS += bmSeconds(t);
    }
    if (fx.value(kpdt::RowCount(kBmDet)) != QString::number(kBmRows) || fx.value(QStringLiteral("visitor_199")) != QStringLiteral("李199"))
        state.SkipWithError("the modify page lacks the stored rows");
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["page_ms"] = pageS / n * 1e3;
    state.counters["rows_only_ms"] = rowsS / n * 1e3;
    state.counters["ratio"] = rowsS > 0 ? pageS / rowsS : 0;
}

// The UPDATEs of a save of the whole bill (the main record and every row), bare, in one transaction;
// seconds. The rows keep the values the save wrote, with a mark of the round.
double bmBareSqlite(const QList<qint64> &keys, int round)
{
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *m = nullptr;
    sqlite3_prepare_v2(h, "update custConsul set consulDate=?, custName=?, consulWay=?, receiver=?, memo=? where custConsulId=?", -1, &m,
                       nullptr);
    const QByteArray name = QStringLiteral("王五%1").arg(round).toUtf8();
    const char *mv[] = {"2026-12-01", "蓝湾装饰", "电话", name.constData(), "", "ZX0001"};
    for (int c = 0; c < 6; ++c)
        sqlite3_bind_text(m, c + 1, mv[c], -1, SQLITE_TRANSIENT);
    sqlite3_step(m);
    sqlite3_finalize(m);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "update custConsulDet set custConsulId=?, visitDate=?, visitWay=?, visitor=?, visitCtnt=?, visitResult=? "
                          "where custConsulDetId=?", -1, &st, nullptr);
    int r = 0;
    for (qint64 k : keys) {
        const QByteArray date = QStringLiteral("2026-12-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).toUtf8(),
                         who = QStringLiteral("访客%1-%2").arg(round).arg(r).toUtf8(), ctnt = QStringLiteral("回访内容 %1").arg(r).toUtf8();
        const char *v[] = {"ZX0001", date.constData(), "电话", who.constData(), ctnt.constData(), "满意"};
        for (int c = 0; c < 6; ++c)
            sqlite3_bind_text(st, c + 1, v[c], -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, k);
        sqlite3_step(st);
        sqlite3_reset(st);
        ++r;
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    const double s = bmSeconds(t);
    sqlite3_close(h);
    return s;
}

double bmBarePg(PGconn *c, const QList<qint64> &keys, int round)
{
    QElapsedTimer t;
    t.start();
    PQclear(PQexec(c, "BEGIN"));
    const QByteArray name = QStringLiteral("王五%1").arg(round).toUtf8();
    const char *mv[] = {"2026-12-01", "蓝湾装饰", "电话", name.constData(), "", "ZX0001"};
    PQclear(PQexecParams(c, "update custConsul set consulDate=$1, custName=$2, consulWay=$3, receiver=$4, memo=$5 where custConsulId=$6",
                         6, nullptr, mv, nullptr, nullptr, 0));
    static int serial = 0;
    const QByteArray stmt = "bmupd" + QByteArray::number(++serial);
    PQclear(PQprepare(c, stmt.constData(),
                      "update custConsulDet set custConsulId=$1, visitDate=$2, visitWay=$3, visitor=$4, visitCtnt=$5, visitResult=$6 "
                      "where custConsulDetId=$7", 7, nullptr));
    int r = 0;
    for (qint64 k : keys) {
        const QByteArray date = QStringLiteral("2026-12-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).toUtf8(),
                         who = QStringLiteral("访客%1-%2").arg(round).arg(r).toUtf8(), ctnt = QStringLiteral("回访内容 %1").arg(r).toUtf8(),
                         key = QByteArray::number(k);
        const char *v[] = {"ZX0001", date.constData(), "电话", who.constData(), ctnt.constData(), "满意", key.constData()};
        PQclear(PQexecPrepared(c, stmt.constData(), 7, v, nullptr, nullptr, 0));
        ++r;
    }
    PQclear(PQexec(c, "COMMIT"));
    return bmSeconds(t);
}

void bmSave(benchmark::State &state, bool pg)
{
    BmBoxes boxes;
    BmFixture fx(pg);
    if (!fx.db.error.isEmpty())
        return state.SkipWithError(qPrintable(fx.db.error));
    QList<qint64> keys;
    {
        CKpRs rs;
        rs.GetRs(QStringLiteral("select custConsulDetId from custConsulDet order by custConsulDetId"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString k;
            rs.GetFldVal(0, k);
            keys << k.toLongLong();
        }
    }
    PGconn *conn = nullptr;
    if (pg)
        conn = PQconnectdb(fx.db.libpqConnInfo().constData());
    double saveS = 0, bareS = 0;
    int saved = 0, round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        fx.open();
        fx.view->dom.setAttribute(fx.view->dom.element(QStringLiteral("receiver")), QStringLiteral("value"),
                                  QStringLiteral("王五%1").arg(round));
        for (int r = 0; r < kBmRows; ++r)
            fx.view->dom.setAttribute(fx.view->dom.element(kpdt::RowCtrl(QStringLiteral("visitor"), r)), QStringLiteral("value"),
                                      QStringLiteral("访客%1-%2").arg(round).arg(r));
        boxes.shown.clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        saved += fx.view->OnSaveModify();
        const double s = bmSeconds(t);
        state.SetIterationTime(s);
        saveS += s;
        state.PauseTiming();
        bareS += pg ? bmBarePg(conn, keys, round) : bmBareSqlite(keys, round);
        state.ResumeTiming();
    }
    if (conn)
        PQfinish(conn);
    if (saved != int(state.iterations()))
        state.SkipWithError(qPrintable(QStringLiteral("a save failed: ") + boxes.shown.join(u' ')));
    else if (fx.db.count(QStringLiteral("select count(*) from custConsulDet where visitor like '访客%1-%'").arg(round)) != kBmRows)
        state.SkipWithError("the save did not change every row");
    const double n = double(std::max<qint64>(1, state.iterations()));
    state.counters["save_ms"] = saveS / n * 1e3;
    state.counters["bare_ms"] = bareS / n * 1e3;
    state.counters["ratio"] = bareS > 0 ? saveS / bareS : 0;
}

void BM_BillModifyPage200_Sqlite(benchmark::State &state) { bmModifyPage(state, false); }
void BM_BillModifyPage200_Postgres(benchmark::State &state) { bmModifyPage(state, true); }
void BM_BillModifySave200_Sqlite(benchmark::State &state) { bmSave(state, false); }
void BM_BillModifySave200_Postgres(benchmark::State &state) { bmSave(state, true); }
BENCHMARK(BM_BillModifyPage200_Sqlite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillModifyPage200_Postgres)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillModifySave200_Sqlite)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillModifySave200_Postgres)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
