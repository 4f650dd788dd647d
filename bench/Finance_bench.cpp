// The finance postings against a cash book of 100,000 rows over three years (SQLite): 1,000 payments
// saved one per transaction through the hookers' save path (each settling two stock-in bills and
// offsetting one employee loan), dated at random, then deleted, beside bare prepared inserts and
// deletes of the same ledger rows; an opening cash balance dated 1900-01-01 posted and removed,
// beside a plain insert and delete of one day-book row; and the 100,000 rows read with their
// balances as the lowest level of 375 shows them, beside a bare read of the stored rows.
#include "app/Catalogue.h"
#include "app/KpMoney.h"
#include "app/PostingHelpers.h"
#include "app/finance/DHFinanceBills.h"
#include "app/finance/DHInitBalance.h"
#include "bench/BenchViewDb.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <random>

namespace finance_bench {

constexpr int kBookRows = 100000;
constexpr int kPayments = 1000;
const QDate kFirst(2024, 1, 1);
constexpr int kDays = 3 * 365;

using Values = QHash<QString, QString>;

// Processor seconds of the process (the engine runs on the calling thread): beside the elapsed
// time, what is work and what is waiting for the disk.
double fbCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

QString fbInsertSql(const QString &table, const Values &v)
{
    QStringList cols, vals;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        cols << it.key();
        vals << u'\'' + it.value() + u'\'';
    }
    return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), vals.join(u','));
}

// The template database with the program's catalogue and definitions, the parties, and the cash book of 100,000 rows in the
// stored form (balances within their period, one opening per period of the book and the project).
struct FinanceDb
{
    KpBenchViewDb db{false, {}};
    bool ok = false;
    QStringList boxes;  // what a box would have said: a failure of the run
    FinanceDb()
    {
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            boxes << r.text;
            std::fprintf(stderr, "finance bench: box \"%s\"\n", qPrintable(r.text));
            return IDYES;
        });
        CDataAgent *a = db.agent.get();
        ok = db.error.isEmpty() && a->Execute(QStringLiteral("insert into project (projectId,projectName) values ('P1','蓝湾花园')"))
             && a->Execute(QStringLiteral("insert into busOrg (busOrgId,businessOrg,orgType) values ('GYS1','华新建材','供应商')"))
             && a->Execute(QStringLiteral("insert into staff (staffId,staffName) values ('YG1','王五')"));
        a->BeginTrans();
        for (int i = 0; ok && i < 2 * kPayments; ++i)
            ok = a->Execute(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,providerId,totalAmount) values ('CG%1','2024-01-01','P1','GYS1',1000)")
                                .arg(i));
        for (int i = 0; ok && i < kPayments; ++i)
            ok = a->Execute(QStringLiteral("insert into lend (lendId,lendDate,lendType,provider,providerId,orgType,projectId,projectName,payType,lendValue) "
                                           "values ('JK%1','2024-01-01','借出','王五','YG1','员工','P1','蓝湾花园','现金',100)")
                                .arg(i));
        // the book: rows in date order, balances within the period, the periods' openings
        KpMoney total, month;
        qint64 period = 0;
        for (int i = 0; ok && i < kBookRows; ++i) {
            const QDate d = kFirst.addDays(qint64(i) * kDays / kBookRows);
            const qint64 p = DayBookPeriod(d);
            if (p != period) {
                period = p;
                month = KpMoney();
                for (const char *proj : {"", "P1"})
                    ok = ok && a->Execute(QStringLiteral("insert into dayBookOpening (bookName,accountId,projectId,dbPeriod,opening) values ('v_cashDayBook','','%1',%2,%3)")
                                              .arg(QLatin1String(proj), QString::number(p), total.toString()));
            }
            KpMoney amt;
            KpMoney::parse(QString::number((i * 37) % 2000 - 700), &amt);
            total += amt;
            month += amt;
            ok = ok && a->Execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) "
                                                 "values ('%1','%1 09:00:00',%2,'收 工程款','B%3',%4,%5,%6,'payIn','P1','蓝湾花园',%6,%7)")
                                      .arg(d.toString(QStringLiteral("yyyy-MM-dd")), QString::number(i + 1), QString::number(i),
                                           amt > KpMoney() ? amt.toString() : QStringLiteral("null"), amt > KpMoney() ? QStringLiteral("null") : (-amt).toString(),
                                           month.toString(), QString::number(p)));
        }
        ok = ok && a->CommitTrans();
    }
    ~FinanceDb() { kp::win::MessageBoxService::setResponder({}); }
};

void fbBind(CKpDOHooker &h, Values *v)
{
    h.m_bUseValMap = 1;
    h.m_pValMap = v;
    h.m_strMsg.clear();
    h.m_bInAudit = 0;
}

struct Payment
{
    QString id, date;
    int bill;
};

QList<Payment> fbPayments()
{
    std::mt19937 rng(95);
    QList<Payment> out;
    for (int i = 0; i < kPayments; ++i)
        out.append({QStringLiteral("FK%1").arg(i), kFirst.addDays(rng() % kDays).toString(QStringLiteral("yyyy-MM-dd")), i});
    return out;
}

Values fbHead(const Payment &p)
{
    return {{"payOutId", p.id},         {"payOutDate", p.date},         {"projectId", "P1"},      {"projectName", "蓝湾花园"},
            {"providerId", "GYS1"},     {"provider", "华新建材"},       {"titleName", "材料款"}, {"costName", "进度款"},
            {"payType", qEnvironmentVariableIsSet("KP_FB_BANK") ? "转账" : "现金"}, {"accountId", "A1"}, {"payOutValue", "300"},         {"ttlCgAgnst", "50"},     {"inTime", p.date + " 10:00:00"}};
}
QList<Values> fbSettles(const Payment &p)
{
    return {{{"payOutId", p.id}, {"billId", QStringLiteral("CG%1").arg(2 * p.bill)}, {"tblName", "mtrlInstock"}, {"billType", "材料采购"}, {"ttlAmt", "1000"}, {"payAmt", "100"}},
            {{"payOutId", p.id}, {"billId", QStringLiteral("CG%1").arg(2 * p.bill + 1)}, {"tblName", "mtrlInstock"}, {"billType", "材料采购"}, {"ttlAmt", "1000"}, {"payAmt", "200"}}};
}
Values fbOffset(const Payment &p)
{
    return {{"payOutId", p.id}, {"lendId", QStringLiteral("JK%1").arg(p.bill)}, {"lendValue", "100"}, {"chgAgnst", "50"}};
}

struct Seconds
{
    double save = 0, del = 0, saveCpu = 0, delCpu = 0;
};

// Saves (and then deletes) the payments as the framework does, one transaction each; elapsed and
// processor seconds of the saves and of the deletes.
bool fbRunPayments(FinanceDb &f, const QList<Payment> &list, Seconds *out)
{
    CDataAgent *a = f.db.agent.get();
    CDHPayOut pay;
    CDHPayOutDet1 l1;
    CDHPayOutDet l2;
    bool ok = true;
    QElapsedTimer t;
    t.start();
    double cpu = fbCpu();
    for (const Payment &p : list) {
        Values head = fbHead(p);
        for (Values v : fbSettles(p)) {
            fbBind(l1, &v);
            ok = ok && l1.VerifyBeforeCreateSql();
        }
        Values off = fbOffset(p);
        fbBind(l2, &off);
        ok = ok && l2.VerifyBeforeCreateSql();
        fbBind(pay, &head);
        pay.m_strRowID = p.id;
        ok = ok && pay.VerifyIns();
        a->BeginTrans();
        bool saved = true;
        for (const Values &v : fbSettles(p))
            saved = saved && a->Execute(fbInsertSql(QStringLiteral("payOutDet1"), v), 1);
        saved = saved && a->Execute(fbInsertSql(QStringLiteral("payOutDet"), off), 1) && a->Execute(fbInsertSql(QStringLiteral("payOut"), head), 1)
                && pay.TrgForIns();
        ok = ok && saved && a->CommitTrans();
        if (!saved)
            a->RollbackTrans();
    }
    out->save = t.nsecsElapsed() / 1e9;
    out->saveCpu = fbCpu() - cpu;
    t.restart();
    cpu = fbCpu();
    for (const Payment &p : list) {
        Values none;
        fbBind(l1, &none);
        fbBind(pay, &none);
        l1.m_strMainDORowID = p.id;
        pay.m_strRowID = p.id;
        a->BeginTrans();
        int done = 1;
        l1.TrgInsteadDel(&done);
        done = done && a->Execute(QStringLiteral("delete from payOutDet1 where payOutId='%1'").arg(p.id), 1)
               && a->Execute(QStringLiteral("delete from payOutDet where payOutId='%1'").arg(p.id), 1);
        if (done)
            pay.TrgInsteadDel(&done);
        done = done && a->Execute(QStringLiteral("delete from payOut where payOutId='%1'").arg(p.id), 1);
        ok = ok && done && a->CommitTrans();
        if (!done)
            a->RollbackTrans();
    }
    out->del = t.nsecsElapsed() / 1e9;
    out->delCpu = fbCpu() - cpu;
    return ok;
}

// The same ledger rows (the head, two settled rows, the offset, the day-book row, the cost row and
// the payable row) inserted and deleted bare with prepared statements into copies of their tables,
// one transaction per payment, at the given synchronous level (the program's connections run
// NORMAL; SQLite's own default FULL waits for the disk at every commit); elapsed and processor
// seconds of the inserts (save) and of the deletes.
void fbBare(const QList<Payment> &list, const char *synchronous, Seconds *out)
{
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    sqlite3_exec(h, (QByteArray("pragma synchronous=") + synchronous).constData(), nullptr, nullptr, nullptr);
    for (const char *t : {"payOut", "payOutDet1", "payOutDet", "cashDayBookRow", "v_dayProjCost", "v_spoBill"})
        sqlite3_exec(h, QStringLiteral("drop table if exists bare_%1; create table bare_%1 as select * from %1 where 0").arg(QLatin1String(t)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    const char *ins[] = {
        "insert into bare_payOut (payOutId,payOutDate,projectId,projectName,providerId,provider,titleName,costName,payType,payOutValue,ttlCgAgnst,inTime) values (?1,?2,'P1','蓝湾花园','GYS1','华新建材','材料款','进度款','现金',300,50,?2)",
        "insert into bare_payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values (?1,?2,'mtrlInstock','材料采购',1000,100)",
        "insert into bare_payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values (?1,?2,'mtrlInstock','材料采购',1000,200)",
        "insert into bare_payOutDet (payOutId,lendId,lendValue,chgAgnst) values (?1,?2,100,50)",
        "insert into bare_cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) values (?2,?2,1,'支付 华新建材 材料款 支付方式（现金）',?1,250,0,'payOut','P1','蓝湾花园',0,1)",
        "insert into bare_v_dayProjCost (tblName,costDate,billType,billId,projectId,POValue) values ('payOut',?2,'付款单',?1,'P1',300)",
        "insert into bare_v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values ('payOut',?2,'付款单',?1,null,300,-300,'GYS1','P1')",
    };
    const char *del[] = {"delete from bare_payOut where payOutId=?1", "delete from bare_payOutDet1 where payOutId=?1", "delete from bare_payOutDet where payOutId=?1",
                         "delete from bare_cashDayBookRow where billId=?1", "delete from bare_v_dayProjCost where billId=?1", "delete from bare_v_spoBill where billId=?1"};
    QList<sqlite3_stmt *> si, sd;
    for (const char *s : ins) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, s, -1, &st, nullptr);
        si << st;
    }
    for (const char *s : del) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, s, -1, &st, nullptr);
        sd << st;
    }
    QElapsedTimer t;
    t.start();
    double cpu = fbCpu();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8(), date = p.date.toUtf8();
        const QByteArray second[] = {QByteArray(), QStringLiteral("CG%1").arg(2 * p.bill).toUtf8(), QStringLiteral("CG%1").arg(2 * p.bill + 1).toUtf8(),
                                     QStringLiteral("JK%1").arg(p.bill).toUtf8()};
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (int k = 0; k < si.size(); ++k) {
            sqlite3_bind_text(si[k], 1, id.constData(), -1, SQLITE_TRANSIENT);
            const QByteArray &two = k >= 1 && k <= 3 ? second[k] : date;
            if (sqlite3_bind_parameter_count(si[k]) >= 2)
                sqlite3_bind_text(si[k], 2, two.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(si[k]);
            sqlite3_reset(si[k]);
        }
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    out->save = t.nsecsElapsed() / 1e9;
    out->saveCpu = fbCpu() - cpu;
    t.restart();
    cpu = fbCpu();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        for (sqlite3_stmt *st : sd) {
            sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    out->del = t.nsecsElapsed() / 1e9;
    out->delCpu = fbCpu() - cpu;
    for (sqlite3_stmt *st : si + sd)
        sqlite3_finalize(st);
    sqlite3_close(h);
}

void BM_FinancePaymentsIntoBigCashBook(benchmark::State &state)
{
    const QList<Payment> list = fbPayments();
    Seconds run, bare, bareFull;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f;
        ok = f.ok;
        fbBare(list, "NORMAL", &bare);
        fbBare(list, "FULL", &bareFull);
        state.ResumeTiming();
        ok = fbRunPayments(f, list, &run) && ok && f.boxes.isEmpty();
        // nothing left of the payments; the book as before
        CKpRs rs;
        ok = ok && rs.GetRs(QStringLiteral("select count(*) from cashDayBookRow")) && !rs.IsEOF();
        QString n;
        if (ok)
            rs.GetFldVal(short(0), n);
        ok = ok && n.toInt() == kBookRows;
        state.SetIterationTime(run.save + run.del);
    }
    if (!ok)
        state.SkipWithError("a payment failed");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["save_s"] = run.save;
    state.counters["delete_s"] = run.del;
    state.counters["save_cpu_s"] = run.saveCpu;
    state.counters["delete_cpu_s"] = run.delCpu;
    state.counters["bare_insert_s"] = bare.save;
    state.counters["bare_delete_s"] = bare.del;
    state.counters["bare_insert_cpu_s"] = bare.saveCpu;
    state.counters["bare_delete_cpu_s"] = bare.delCpu;
    state.counters["ratio_save"] = ratio(run.save, bare.save);
    state.counters["ratio_delete"] = ratio(run.del, bare.del);
    state.counters["ratio_save_cpu"] = ratio(run.saveCpu, bare.saveCpu);
    state.counters["ratio_delete_cpu"] = ratio(run.delCpu, bare.delCpu);
    // the bare rows with a wait for the disk at every commit, as measured before
    state.counters["bare_full_insert_s"] = bareFull.save;
    state.counters["bare_full_delete_s"] = bareFull.del;
    state.counters["ratio_save_full"] = ratio(run.save, bareFull.save);
    state.counters["ratio_delete_full"] = ratio(run.del, bareFull.del);
}

// An opening cash balance (1900-01-01, before every row) posted and removed 20 times, beside a
// plain insert and delete of one day-book row.
void BM_FinanceOpeningCashIntoBigCashBook(benchmark::State &state)
{
    constexpr int kRounds = 20;
    double postS = 0, bareS = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f;
        ok = f.ok;
        CDataAgent *a = f.db.agent.get();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRounds && ok; ++i) {
            a->BeginTrans();
            ok = a->Execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,balance,tblName,projectId,projectName,soBalance) "
                                           "values ('1900-01-01','1900-01-01 00:00:00',1,' 蓝湾花园 ：期初余额','%1',10000,10000,'initCash','P1','蓝湾花园',10000)")
                                .arg(i + 1),
                            1)
                 && a->CommitTrans();
            a->BeginTrans();
            ok = ok && a->Execute(QStringLiteral("delete from cashDayBookRow where tblName='initCash' and billId='%1'").arg(i + 1), 1) && a->CommitTrans();
        }
        bareS = t.nsecsElapsed() / 1e9;
        state.ResumeTiming();
        CDHInitCash cash;
        t.restart();
        for (int i = 0; i < kRounds && ok; ++i) {
            Values v{{"initCashId", QString::number(100 + i)}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"initCash", "10000"}};
            fbBind(cash, &v);
            cash.m_strRowID = v["initCashId"];
            a->BeginTrans();
            ok = a->Execute(fbInsertSql(QStringLiteral("initCash"), v), 1) && cash.TrgForIns() && a->CommitTrans();
            Values none;
            fbBind(cash, &none);
            a->BeginTrans();
            int done = 1;
            cash.TrgInsteadDel(&done);
            ok = ok && done && a->Execute(QStringLiteral("delete from initCash where initCashId=%1").arg(100 + i), 1) && a->CommitTrans();
        }
        postS = t.nsecsElapsed() / 1e9;
        ok = ok && f.boxes.isEmpty();
        state.SetIterationTime(postS);
    }
    if (!ok)
        state.SkipWithError("a posting failed");
    state.counters["post_remove_ms"] = postS * 1000 / kRounds;
    state.counters["bare_ms"] = bareS * 1000 / kRounds;
    state.counters["ratio"] = bareS > 0 ? postS / bareS : 0;
}

// The 100,000 rows with their balances as 377 lists them (through the view, every cell read),
// beside the stored rows read bare, and through the same reader without the openings.
void BM_FinanceCashBookReadAll(benchmark::State &state)
{
    double viewS = 0, bareS = 0, storedS = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f;
        ok = f.ok;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        CKpRs rs;
        int n = 0;
        ok = ok && rs.GetRs(QStringLiteral("select * from v_cashDayBook order by dayBookDate,dayBookOrder"));
        for (; ok && !rs.IsEOF(); rs.MoveNext(), ++n)
            for (int c = 0; c < rs.GetFldCount(); ++c) {
                QString v;
                rs.GetFldVal(short(c), v);
            }
        viewS = t.nsecsElapsed() / 1e9;
        ok = ok && n == kBookRows;
        state.PauseTiming();
        // the stored rows through the same reader: what the openings' join adds
        t.restart();
        CKpRs stored;
        int k = 0;
        ok = ok && stored.GetRs(QStringLiteral("select * from cashDayBookRow order by dayBookDate,dayBookOrder"));
        for (; ok && !stored.IsEOF(); stored.MoveNext(), ++k)
            for (int c = 0; c < stored.GetFldCount(); ++c) {
                QString v;
                stored.GetFldVal(short(c), v);
            }
        storedS = t.nsecsElapsed() / 1e9;
        ok = ok && k == kBookRows;
        sqlite3 *h = nullptr;
        sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
        t.restart();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "select * from cashDayBookRow order by dayBookDate,dayBookOrder", -1, &st, nullptr);
        int m = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            ++m;
        }
        sqlite3_finalize(st);
        bareS = t.nsecsElapsed() / 1e9;
        sqlite3_close(h);
        ok = ok && m == kBookRows;
        state.ResumeTiming();
        state.SetIterationTime(viewS);
    }
    if (!ok)
        state.SkipWithError("the read failed");
    state.counters["view_s"] = viewS;
    state.counters["stored_s"] = storedS;
    state.counters["bare_s"] = bareS;
    state.counters["ratio"] = bareS > 0 ? viewS / bareS : 0;
    state.counters["ratio_stored"] = storedS > 0 ? viewS / storedS : 0;
}

}  // namespace finance_bench

BENCHMARK(finance_bench::BM_FinancePaymentsIntoBigCashBook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinanceOpeningCashIntoBigCashBook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinanceCashBookReadAll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
