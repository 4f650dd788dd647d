// A rent-in bill (303) of 200 lines saved from its page (the bill view's save on the in-memory page,
// with the program's definitions and the rent hookers) into a contract whose ledger holds 5,000
// movements, then removed through the list's delete command; beside the rows that save wrote inserted
// by bare prepared statements in one transaction and deleted again (the removal also beside those
// deletes with the bare check read a removal must make before them). SQLite.
#include "bench/BenchFixtures.h"
#include "app/material/DHRent.h"
#include "bench/BenchViewDb.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "core/views/RecordDelete.h"
#include "platform/html/DomDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Both are indexes into g_arrViewAttr, and the detail's number is also part of the page's field
// name maxRowIdx_304.
constexpr quint32 kRbBill = 303, kRbDet = 304;
// 5,000 movements over 50 materials make 100 for each. The bill's 200 lines use M0 to M199, so its
// first 50 lines meet a material with a history and the other 150 start a new one.
constexpr int kRbLines = 200, kRbMovements = 5000, kRbMaterials = 50;

// The tables a rent-in save writes, with the columns the bare statements fill.
const char *const kRbTables[] = {"mtrlRentIn", "mtrlRentInDet", "v_RISettle", "v_mtrlBill", "v_riDayPrice", "_tq_opLog"};

// Prepares the database, the hookers, the rights and the page, and undoes the global part when
// destroyed. A failure is left in db.error with the page still empty, so the caller must look
// there before using anything else.
struct RbFixture
{
    KpBenchViewDb db{false, {}};
    CDHMtrlRentIn head;
    CDHMtrlRentInDet det;
    CMainDetailUtil util;
    QString page;
    // Members are initialized in the order they are declared, so these pointers are read after db
    // is built and before the constructor body puts in head and det.
    CKpDOHooker *programHookers[2] = {g_arrViewAttr[kRbBill].hooker, g_arrViewAttr[kRbDet].hooker};

    RbFixture()
    {
        if (!db.error.isEmpty())
            return;
        // Loading stops at the first definition that fails. The destructor is still correct after
        // this early return, because it then writes back the pointers that are already there.
        if (!db.load(kRbBill) || !db.load(kRbDet) || !db.load(306)) {
            db.error = QStringLiteral("the rent-in definitions do not load");
            return;
        }
        // The array now points into this fixture, which is why the destructor must restore the old
        // pointers before head and det disappear.
        g_arrViewAttr[kRbBill].hooker = &head;
        g_arrViewAttr[kRbDet].hooker = &det;
        // The cast gives the braced list a single element type, without which the loop would not
        // compile.
        for (quint32 d : {kRbBill, kRbDet, quint32(306)})
            g_arrViewAttr[d].granted = KP_RIGHT_MASK;
        g_strCurrUserName = QStringLiteral("张三");
        // The page repeats this contract's project and provider, so the bill agrees with the
        // contract it is saved into.
        db.exec(QStringLiteral("insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
                               "values ('HT1','P1','蓝湾花园','GYS-1','宏达租赁','算头算尾','否')"));
        // the contract's earlier movements: 100 batches of each of 50 materials, one a day
        db.agent->BeginTrans();
        // For i = 123, m is 23 and n is 2: batch OLD-2 of M23, dated 2024-01-03, with 30 on rent
        // after it. The last batches fall on 2024-04-09, long before the bill's date, so the
        // bill's rows end up at the end of each ledger.
        for (int i = 0; i < kRbMovements; ++i) {
            const int m = i % kRbMaterials, n = i / kRbMaterials;
            db.exec(QStringLiteral("insert into v_RISettle (tblName,thisDate,billOrder,billType,billId,billDetId,contractId,mtrlId,mtrlName,spec,"
                                   "outQtty,inQtty,onrentQtty,surplusQtty) values ('mtrlRentIn','%1',1,'材料租入','OLD-%2','%3','HT1','M%4',"
                                   "'材料%4','规格',10,0,%5,10)")
                        .arg(QDate(2024, 1, 1).addDays(n).toString(QStringLiteral("yyyy-MM-dd")))
                        .arg(n)
                        .arg(i)
                        .arg(m)
                        .arg((n + 1) * 10));
        }
        // Covers all 200 materials of the bill, not just the 50 that have earlier movements.
        for (int r = 0; r < kRbLines; ++r)
            db.exec(QStringLiteral("insert into materialInfo (materialInfoId,materialName,spec,unit,riMtrl,qRate) values ('M%1','材料%1','规格','根','是',1)")
                        .arg(r));
        db.agent->CommitTrans();
        // The bill number and the total are left empty, as on a page that has not been saved.
        page = QStringLiteral("<html><body><form name=frmMain><input name=rentInId value=''><input name=rentInDate value='2026-12-01'>"
                              "<input name=riContractId value='HT1'><input name=projectId value='P1'><input name=projectName value='蓝湾花园'>"
                              "<input name=providerId value='GYS-1'><input name=provider value='宏达租赁'><input name=totalAmount value=''>"
                              "<input name=isInvt value='否'><input name=inTime value='2026-12-01 09:00:00'><input name=memo value=''><table>");
        // Field names end in the row number, 0 to 199. Five pieces at a rate of 1 give the
        // quantity of 5, so the three fields agree.
        for (int r = 0; r < kRbLines; ++r)
            page += QStringLiteral("<tr><td><input name='materialInfoId_%1' value='M%2'><input name='materialName_%1' value='材料%2'>"
                                   "<input name='spec_%1' value='规格'><input name='unit_%1' value='根'><input name='stockName_%1' value=''>"
                                   "<input name='inPiece_%1' value='5'><input name='qRate_%1' value='1'><input name='inQtty_%1' value='5'></td></tr>")
                        .arg(r)
                        .arg(r);
        // The value for 304 is the number of rows, 200, one more than the last suffix; 306 has no
        // rows.
        page += QStringLiteral("</table><input type=hidden name=maxRowIdx_304 value='%1'><input type=hidden name=maxRowIdx_306 value='0'>"
                               "</form></body></html>")
                    .arg(kRbLines);
    }
    ~RbFixture()
    {
        // the program's own hookers back for the cases after this one
        g_arrViewAttr[kRbBill].hooker = programHookers[0];
        g_arrViewAttr[kRbDet].hooker = programHookers[1];
        for (quint32 d : {kRbBill, kRbDet, quint32(306)})
            g_arrViewAttr[d].granted = 0;
        g_strCurrUserName.clear();
    }
    int count(const char *t) { return db.count(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))); }
};

// The same number of rows inserted into each table by prepared statements in one transaction, then
// deleted by key range in another; seconds of each.
std::pair<double, double> rbBare(const QList<int> &rows)
{
    // A second connection to the file the agent uses, so the bare rows go into the same tables
    // with the same indexes and contents. The agent's own writes have to be committed by now, or
    // this connection would find the file locked.
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    QList<qint64> before;
    for (const char *t : kRbTables) {
        sqlite3_stmt *st = nullptr;
        // The largest rowid marks where the new rows will begin; an empty table gives 0 instead of
        // null.
        sqlite3_prepare_v2(h, (QByteArray("select coalesce(max(rowid),0) from ") + t).constData(), -1, &st, nullptr);
        sqlite3_step(st);
        before << sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    QElapsedTimer t;
    t.start();
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    int k = 0;
    // Kept from call to call and shared by the tables, so no bare key is ever repeated: BARE-1,
    // BARE-2 and so on.
    static int serial = 0;
    for (const char *tbl : kRbTables) {
        // Picks the one column that gets a value. The ledger and v_mtrlBill fall through to
        // billId, and the next line corrects the detail table to rentInId.
        const QByteArray first = QByteArray(tbl) == "mtrlRentIn" ? "rentInId" : QByteArray(tbl) == "v_riDayPrice" ? "materialName"
                               : QByteArray(tbl) == "_tq_opLog" ? "billID" : "billId";
        const QByteArray col = QByteArray(tbl) == "mtrlRentInDet" ? "rentInId" : first;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, (QByteArray("insert into ") + tbl + " (" + col + ") values (?)").constData(), -1, &st, nullptr);
        // The counts are matched to the tables by position, so the list must follow the order of
        // kRbTables. A missing entry reads as 0 and inserts nothing.
        for (int r = 0; r < rows.value(k); ++r) {
            const QByteArray v = "BARE-" + QByteArray::number(++serial);
            sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ++k;
    }
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    // Read after the commit, so writing the transaction out is part of the figure; the deletes
    // below are measured the same way.
    const double ins = double(t.nsecsElapsed()) / 1e9;
    t.restart();
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    k = 0;
    for (const char *tbl : kRbTables) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, (QByteArray("delete from ") + tbl + " where rowid=?").constData(), -1, &st, nullptr);
        // Takes the inserted rows to have the rowids right after the saved maximum: with 5,000
        // before and 200 inserted, it deletes 5001 to 5200. The tables are then as they were for
        // the next pass.
        for (int r = 1; r <= rows.value(k); ++r) {
            sqlite3_bind_int64(st, 1, before.value(k) + r);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ++k;
    }
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    const double del = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(h);
    return {ins, del};
}

// What a removal must read before it deletes a bill's ledger rows, bare: the check that the bill ends
// its materials' ledgers (no later row of a material, no settled row, no row the bill's batches closed,
// no stop row inside the ledger), by a raw prepared statement over the bill's rows; seconds, -1 when
// it failed or found the bill not at the end.
double rbBareCheck(const QString &billId)
{
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    QList<QByteArray> dets, mats;
    sqlite3_stmt *st = nullptr;
    // Collects the bill's detail ids and its distinct materials, which decide how many
    // placeholders the check needs. This reading is not timed.
    sqlite3_prepare_v2(h, "select billDetId,mtrlName from v_RISettle where billId=?1 and tblName='mtrlRentIn'", -1, &st, nullptr);
    const QByteArray id = billId.toUtf8();
    sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
        dets << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        const QByteArray m(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        if (!mats.contains(m))
            mats << m;
    }
    sqlite3_finalize(st);
    // Builds the inside of an "in" list: 3 gives "?,?,?" and 0 gives nothing.
    auto marks = [](qsizetype n) {
        QByteArray out;
        for (qsizetype i = 0; i < n; ++i)
            out += i ? ",?" : "?";
        return out;
    };
    const QByteArray d = marks(dets.size());
    // Yields 1 as soon as one of the conditions finds a row and 0 when the bill can go. The
    // placeholders have no numbers, so the binding below must follow the text from left to right.
    const QByteArray sql = "select case when exists (select a.tblId from v_RISettle a,v_RISettle b where b.billId=? and b.tblName=? and "
                           "b.billDetId in (" + d + ") and a.contractId=b.contractId and a.mtrlName=b.mtrlName and (a.thisDate>b.thisDate or "
                           "(a.thisDate=b.thisDate and a.billOrder>b.billOrder)) and not (a.billId=? and a.tblName=? and a.billDetId in (" + d
                           + "))) or exists (select tblId from v_RISettle where (billId=? and tblName=? and billDetId in (" + d + ") and "
                           "forSettle is not null and forSettle<>'') or (corrpdBillId=? and corrpdDetId in (" + d + ") and contractId=?) or "
                           "(contractId=? and mtrlName in (" + marks(mats.size()) + ") and tblName='RIStopBill' and surplusQtty is null and "
                           "onrentQtty is not null and (forSettle is null or forSettle=''))) then 1 else 0 end";
    // prepared beforehand, as the rule's statement of this shape is kept prepared
    const int rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    QElapsedTimer t;
    t.start();
    int at = 0;
    // Counts up before binding, since SQLite numbers parameters from 1. The bytes are not copied:
    // each bound array has to live until the statement is finalized.
    auto bind = [&](const QByteArray &v) { sqlite3_bind_text(st, ++at, v.constData(), int(v.size()), SQLITE_STATIC); };
    const QByteArray kind = "mtrlRentIn", contract = "HT1";
    // The first three groups have the same shape: bill, table, detail ids. They are the bill's own
    // rows, the rows excluded as its own, and the settled ones.
    for (int k = 0; k < 3; ++k) {
        bind(id);
        bind(kind);
        for (const QByteArray &v : dets)
            bind(v);
    }
    // The closed-batch condition has no table name, so it gets just the bill and its details. Then
    // come the contract for that condition, the contract for the stop rows, and the materials.
    // With 200 lines of 200 materials that makes 606 + 201 + 2 + 200 = 1,009 values.
    bind(id);
    for (const QByteArray &v : dets)
        bind(v);
    bind(contract);
    bind(contract);
    for (const QByteArray &v : mats)
        bind(v);
    // Evaluated from left to right, so a statement that was not prepared is never stepped, and a
    // bill without ledger rows counts as a failure, not as a quick success.
    const bool ok = rc == SQLITE_OK && !dets.isEmpty() && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
    sqlite3_finalize(st);
    const double secs = double(t.nsecsElapsed()) / 1e9;
    sqlite3_close(h);
    return ok ? secs : -1;
}

// Each pass saves the bill, measures what the save wrote, runs the bare check while the bill is
// still there, removes it and then repeats the same row counts bare. Only the save and the removal
// enter the reported time.
void BM_RentInBill200_SaveAndRemove(benchmark::State &state)
{
    KpBenchBoxes answered;
    // A reference, so the error message at the end shows the texts gathered by then.
    const QStringList &boxes = answered.texts;
    RbFixture fx;
    if (!fx.db.error.isEmpty()) {
        return state.SkipWithError(qPrintable(fx.db.error));
    }
    kp::html::DomDocument doc;
    doc.writePage(fx.page);
    KpBillSaveHost host;
    host.mainDO = kRbBill;
    host.doc = &doc;
    host.util = &fx.util;
    double saveS = 0, delS = 0, bareIns = 0, bareDel = 0, bareCheck = 0;
    bool checked = true;
    int saved = 0, removed = 0;
    for (auto _ : state) {
        QList<int> before;
        for (const char *t : kRbTables)
            before << fx.count(t);
        // The document is used again in each pass, so the number field is emptied to make the page
        // a new bill once more.
        doc.setAttribute(doc.element(QStringLiteral("rentInId")), QStringLiteral("value"), QString());
        QElapsedTimer t;
        t.start();
        saved += KP_SaveNewBill(host, 0);
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        QList<int> written;
        // The growth of each table, in the order of kRbTables as rbBare expects. A detail table
        // going from 0 to 200 rows gives 200.
        int k = 0;
        for (const char *tb : kRbTables)
            written << fx.count(tb) - before.value(k++);
        CKpRs rs;
        QString id;
        // Takes the first bill found, which is the one just saved as long as the earlier passes
        // removed theirs.
        if (rs.GetRs(QStringLiteral("select rentInId from mtrlRentIn")) && !rs.IsEOF())
            rs.GetFldVal(short(0), id);
        CAdvListCtrl list;
        _st_AdvLCColsInfo cols[1];
        cols[0].title = cols[0].name = QStringLiteral("rentInId");
        list.Init(cols, 1, 1);
        list.AddRow({QStringLiteral("1"), id}, id);
        list.CheckItem(0, 1);
        // Has to run between the save and the removal, because it reads the bill's ledger rows.
        // One failed pass keeps checked false for the rest of the run.
        const double check = rbBareCheck(id);
        checked = checked && check > 0;
        bareCheck += check;
        state.ResumeTiming();
        t.restart();
        removed += OnDelete({&list, kRbBill, 0, nullptr});
        const double d = double(t.nsecsElapsed()) / 1e9;
        // The registration uses manual time, so this sum is the pass's result and the bare work
        // does not enter it.
        state.SetIterationTime(s + d);
        state.PauseTiming();
        saveS += s;
        delS += d;
        // Runs after the removal, when the bill's own rows no longer add to the tables.
        const auto [bi, bd] = rbBare(written);
        bareIns += bi;
        bareDel += bd;
        state.ResumeTiming();
    }
    // At least 1, so that the averages below never divide by zero.
    const double n = double(std::max<qint64>(1, state.iterations()));
    // One bill is saved and removed per pass, so each total must equal the number of passes.
    if (saved != int(n) || removed != int(n))
        state.SkipWithError(qPrintable(QStringLiteral("a save or a removal failed: %1 %2 ").arg(saved).arg(removed) + boxes.join(u'|')));
    state.counters["save_ms"] = saveS / n * 1e3;
    state.counters["bare_insert_ms"] = bareIns / n * 1e3;
    state.counters["save_ratio"] = bareIns > 0 ? saveS / bareIns : 0;
    state.counters["remove_ms"] = delS / n * 1e3;
    state.counters["bare_delete_ms"] = bareDel / n * 1e3;
    state.counters["remove_ratio"] = bareDel > 0 ? delS / bareDel : 0;
    // beside the deletes with the check a removal must read before them
    if (!checked)
        state.SkipWithError("the bare check of the removal failed");
    state.counters["bare_check_ms"] = bareCheck / n * 1e3;
    // With 9 ms for the removal, 2 ms for the bare deletes and 1 ms for the check, remove_ratio is
    // 4.5 and this one 3.
    state.counters["remove_ratio_same_rows"] = bareDel + bareCheck > 0 ? delS / (bareDel + bareCheck) : 0;
}
BENCHMARK(BM_RentInBill200_SaveAndRemove)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
