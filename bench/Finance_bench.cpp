// The finance postings against a cash book of 100,000 rows over three years, with 2,000 earlier
// payments of other bills (SQLite): 1,000 payments saved one per transaction through the hookers'
// save path (each settling two stock-in bills and offsetting one employee loan), dated at random,
// then deleted, beside bare prepared inserts and deletes of the same ledger rows and beside the
// day-book stored form's own statements, bare; an opening cash balance dated 1900-01-01 posted and
// removed, beside a plain insert and delete of one day-book row; the same payments dated after
// every row of the book, in date order (the save path alone); and the 100,000 rows read with their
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
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <random>

namespace finance_bench {

constexpr int kBookRows = 100000;
constexpr int kPayments = 1000;
constexpr int kEarlierPayments = 2000;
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
// stored form (balances within their day, one opening per day and one per period, of the book and the project).
// What the run writes, emptied first on PostgreSQL's shared database.
const QStringList kFbReset = {
    QStringLiteral("delete from project"),        QStringLiteral("delete from busOrg"),         QStringLiteral("delete from staff"),
    QStringLiteral("delete from mtrlInstock"),    QStringLiteral("delete from lend"),           QStringLiteral("delete from repay"),
    QStringLiteral("delete from payOut"),         QStringLiteral("delete from payOutDet"),      QStringLiteral("delete from payOutDet1"),
    QStringLiteral("delete from otherPayOutDet"), QStringLiteral("delete from cashDayBookRow"), QStringLiteral("delete from depositDayBookRow"),
    QStringLiteral("delete from dayBookOpening"), QStringLiteral("delete from dayBookDayOpening"), QStringLiteral("delete from v_dayProjCost"),  QStringLiteral("delete from v_consSiteCost"),
    QStringLiteral("delete from v_spoBill"),      QStringLiteral("delete from initCash"),
};

struct FinanceDb
{
    KpBenchViewDb db;
    bool ok = false;
    QStringList boxes;  // what a box would have said: a failure of the run
    explicit FinanceDb(bool pg = false)
        : db(pg, pg ? kFbReset : QStringList())
    {
        kp::win::MessageBoxService::setResponder([this](const kp::win::MessageBoxRequest &r) {
            boxes << r.text;
            std::fprintf(stderr, "finance bench: box \"%s\"\n", qPrintable(r.text));
            return IDYES;
        });
        CDataAgent *a = db.agent.get();
        if (!db.error.isEmpty()) {
            std::fprintf(stderr, "finance bench: %s\n", qPrintable(db.error));
            return;
        }
        ok = a->Execute(QStringLiteral("insert into project (projectId,projectName) values ('P1','蓝湾花园')"))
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
        // earlier payments of other bills and loans, as a database in use holds them: the payment
        // tables' statistics and, on PostgreSQL, the plans kept for their statements are those of
        // tables with rows (a plan made on an empty table scans it whole as it grows)
        for (int i = 0; ok && i < kEarlierPayments; ++i) {
            const QString n = QString::number(i);
            ok = a->Execute(QStringLiteral("insert into payOut (payOutId,payOutDate,projectId,projectName,providerId,provider,payType,payOutValue,ttlCgAgnst) "
                                           "values ('FKOLD%1','2023-12-01','P1','蓝湾花园','GYS1','华新建材','现金',300,50)")
                                .arg(n))
                 && a->Execute(QStringLiteral("insert into payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values ('FKOLD%1','CGOLD%1','mtrlInstock','材料采购',1000,100)")
                                   .arg(n))
                 && a->Execute(QStringLiteral("insert into payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values ('FKOLD%1','CGOLD%1B','mtrlInstock','材料采购',1000,200)")
                                   .arg(n))
                 && a->Execute(QStringLiteral("insert into payOutDet (payOutId,lendId,lendValue,chgAgnst) values ('FKOLD%1','JKOLD%1',100,50)").arg(n));
        }
        // the book: rows in date order, balances within their day, the days' openings within their
        // period and the periods' openings, of the book and the project
        KpMoney total, month, day;
        qint64 period = -1;
        QDate last;
        for (int i = 0; ok && i < kBookRows; ++i) {
            const QDate d = kFirst.addDays(qint64(i) * kDays / kBookRows);
            const qint64 p = DayBookPeriod(d);
            if (d != last) {
                month += day;
                day = KpMoney();
            }
            if (p != period) {
                period = p;
                month = KpMoney();
                for (const char *proj : {"", "P1"})
                    ok = ok && a->Execute(QStringLiteral("insert into dayBookOpening (bookName,accountId,projectId,dbPeriod,opening) values ('v_cashDayBook','','%1',%2,%3)")
                                              .arg(QLatin1String(proj), QString::number(p), total.toString()));
            }
            if (d != last) {
                last = d;
                for (const char *proj : {"", "P1"})
                    ok = ok && a->Execute(QStringLiteral("insert into dayBookDayOpening (bookName,accountId,projectId,dbPeriod,dayBookDate,opening) values ('v_cashDayBook','','%1',%2,'%3',%4)")
                                              .arg(QLatin1String(proj), QString::number(p), d.toString(QStringLiteral("yyyy-MM-dd")), month.toString()));
            }
            KpMoney amt;
            KpMoney::parse(QString::number((i * 37) % 2000 - 700), &amt);
            total += amt;
            day += amt;
            ok = ok && a->Execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) "
                                                 "values ('%1','%1 09:00:00',%2,'收 工程款','B%3',%4,%5,%6,'payIn','P1','蓝湾花园',%6,%7)")
                                      .arg(d.toString(QStringLiteral("yyyy-MM-dd")), QString::number(i + 1), QString::number(i),
                                           amt > KpMoney() ? amt.toString() : QStringLiteral("null"), amt > KpMoney() ? QStringLiteral("null") : (-amt).toString(),
                                           day.toString(), QString::number(p)));
        }
        ok = ok && a->CommitTrans();
        // a database in use has its statistics (autovacuum): without them the planner takes the
        // project's index, which holds every row, for the look-up of a bill's day-book row
        if (ok && pg) {
            PGconn *c = PQconnectdb(db.libpqConnInfo().constData());
            PGresult *r = PQexec(c, "analyze");
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            PQfinish(c);
        }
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

// The same payments dated after every row of the book, in date order, over the last row's day and
// the four days after it (200 a day): no row and no opening lies after a payment, so the stored form
// writes the payment's own row (and the first of each new day that day's openings); what is left is
// the save path itself.
QList<Payment> fbPaymentsInDateOrder()
{
    const qint64 lastDay = qint64(kBookRows - 1) * kDays / kBookRows;
    QList<Payment> out;
    for (int i = 0; i < kPayments; ++i)
        out.append({QStringLiteral("FK%1").arg(i), kFirst.addDays(lastDay + i / 200).toString(QStringLiteral("yyyy-MM-dd")), i});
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
// processor seconds of the saves and of the deletes (newest first when asked: no later rows then).
bool fbRunPayments(FinanceDb &f, const QList<Payment> &list, Seconds *out, bool deleteNewestFirst = false)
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
    QList<Payment> order = list;
    if (deleteNewestFirst)
        std::reverse(order.begin(), order.end());
    for (const Payment &p : order) {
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
// seconds of the inserts (save) and of the deletes. With indexes: copies holding the tables' rows
// and indexes, at the program's checkpoint interval (what the schema writes per payment).
void fbBare(const QList<Payment> &list, const char *synchronous, Seconds *out, bool withIndexes = false)
{
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    sqlite3_exec(h, (QByteArray("pragma synchronous=") + synchronous).constData(), nullptr, nullptr, nullptr);
    for (const char *t : {"payOut", "payOutDet1", "payOutDet", "cashDayBookRow", "v_dayProjCost", "v_spoBill"}) {
        const QString table = QLatin1String(t);
        sqlite3_exec(h, QStringLiteral("drop table if exists bare_%1; create table bare_%1 as select * from %1 where 0").arg(table).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
        if (!withIndexes)
            continue;
        // the real table's indexes (and its rows: the indexes' pages as full as the program's)
        sqlite3_exec(h, QStringLiteral("insert into bare_%1 select * from %1").arg(table).toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt *ix = nullptr;
        sqlite3_prepare_v2(h, "select name,sql from sqlite_master where type='index' and tbl_name=?1 and sql is not null", -1, &ix, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(ix, 1, name.constData(), -1, SQLITE_TRANSIENT);
        QStringList make;
        while (sqlite3_step(ix) == SQLITE_ROW) {
            QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ix, 1)));
            const QString index = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ix, 0)));
            sql.replace(QStringLiteral("INDEX ") + index + QStringLiteral(" ON ") + table, QStringLiteral("INDEX bare_") + index + QStringLiteral(" ON bare_") + table);
            make << sql;
        }
        sqlite3_finalize(ix);
        // the text primary keys the program's tables keep in an index of their own
        if (table == QLatin1String("payOut"))
            make << QStringLiteral("CREATE UNIQUE INDEX bare_pk_payOut ON bare_payOut (payOutId)");
        for (const QString &m : make)
            sqlite3_exec(h, m.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    // the copies' writes checkpointed (the log's file kept: no growth in the timed part), and the
    // program's interval between checkpoints
    if (withIndexes)
        sqlite3_exec(h, "pragma wal_checkpoint(RESTART); pragma wal_autocheckpoint=4000", nullptr, nullptr, nullptr);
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

// The same bare rows on PostgreSQL (the program's server, its settings), prepared with libpq.
bool fbBarePg(const QByteArray &connInfo, const QList<Payment> &list, Seconds *out)
{
    PGconn *c = PQconnectdb(connInfo.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "finance bench: %s\n", PQerrorMessage(c));
        PQfinish(c);
        return false;
    }
    for (const char *t : {"payOut", "payOutDet1", "payOutDet", "cashDayBookRow", "v_dayProjCost", "v_spoBill"})
        PQclear(PQexec(c, QStringLiteral("drop table if exists bare_%1; create table bare_%1 as select * from %1 where false").arg(QLatin1String(t)).toUtf8().constData()));
    const char *ins[] = {
        "insert into bare_payOut (payOutId,payOutDate,projectId,projectName,providerId,provider,titleName,costName,payType,payOutValue,ttlCgAgnst,inTime) values ($1,$2,'P1','蓝湾花园','GYS1','华新建材','材料款','进度款','现金',300,50,$3)",
        "insert into bare_payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values ($1,$2,'mtrlInstock','材料采购',1000,100)",
        "insert into bare_payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values ($1,$2,'mtrlInstock','材料采购',1000,200)",
        "insert into bare_payOutDet (payOutId,lendId,lendValue,chgAgnst) values ($1,$2,100,50)",
        "insert into bare_cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) values ($2,$3,1,'支付 华新建材 材料款 支付方式（现金）',$1,250,0,'payOut','P1','蓝湾花园',0,1)",
        "insert into bare_v_dayProjCost (tblName,costDate,billType,billId,projectId,POValue) values ('payOut',$2,'付款单',$1,'P1',300)",
        "insert into bare_v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values ('payOut',$2,'付款单',$1,null,300,-300,'GYS1','P1')",
    };
    const char *del[] = {"delete from bare_payOut where payOutId=$1", "delete from bare_payOutDet1 where payOutId=$1", "delete from bare_payOutDet where payOutId=$1",
                         "delete from bare_cashDayBookRow where billId=$1", "delete from bare_v_dayProjCost where billId=$1", "delete from bare_v_spoBill where billId=$1"};
    bool ok = true;
    int k = 0;
    for (const char *t : ins) {
        PGresult *r = PQprepare(c, ("fbi" + QByteArray::number(k)).constData(), t, 0, nullptr);
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "finance bench: %s: %s\n", t, PQerrorMessage(c));
        PQclear(r);
        ++k;
    }
    k = 0;
    for (const char *t : del) {
        PGresult *r = PQprepare(c, ("fbd" + QByteArray::number(k++)).constData(), t, 0, nullptr);
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    auto step = [&](const QByteArray &name, std::initializer_list<const char *> v) {
        PGresult *r = PQexecPrepared(c, name.constData(), int(v.size()), v.begin(), nullptr, nullptr, 0);
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    };
    QElapsedTimer t;
    t.start();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8(), date = p.date.toUtf8(), entry = date + " 10:00:00";
        const QByteArray b1 = QStringLiteral("CG%1").arg(2 * p.bill).toUtf8(), b2 = QStringLiteral("CG%1").arg(2 * p.bill + 1).toUtf8(),
                         loan = QStringLiteral("JK%1").arg(p.bill).toUtf8();
        PQclear(PQexec(c, "BEGIN"));
        step("fbi0", {id.constData(), date.constData(), entry.constData()});
        step("fbi1", {id.constData(), b1.constData()});
        step("fbi2", {id.constData(), b2.constData()});
        step("fbi3", {id.constData(), loan.constData()});
        step("fbi4", {id.constData(), date.constData(), entry.constData()});
        step("fbi5", {id.constData(), date.constData()});
        step("fbi6", {id.constData(), date.constData()});
        PQclear(PQexec(c, "COMMIT"));
    }
    out->save = t.nsecsElapsed() / 1e9;
    t.restart();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8();
        PQclear(PQexec(c, "BEGIN"));
        for (int d = 0; d < int(std::size(del)); ++d)
            step("fbd" + QByteArray::number(d), {id.constData()});
        PQclear(PQexec(c, "COMMIT"));
    }
    out->del = t.nsecsElapsed() / 1e9;
    PQfinish(c);
    return ok;
}

// What the stored form itself costs: the ledger rows bare as above (at the program's synchronous
// level), the day-book row with the statements of its stored form, prepared: the look-up of the
// day's last balance, the insert, the shift of the later days' openings of its period and of the
// later periods' openings; on delete the look-up, the delete, the day's later rows (order and
// balances in one pass) and the openings' shifts back. Run on the book the program's run left as it found it.
void fbStoredForm(const QList<Payment> &list, Seconds *out)
{
    sqlite3 *h = nullptr;
    sqlite3_open(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()).toUtf8().constData(), &h);
    sqlite3_exec(h, "pragma synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (const char *t : {"payOut", "payOutDet1", "payOutDet", "v_dayProjCost", "v_spoBill"})
        sqlite3_exec(h, QStringLiteral("drop table if exists bare_%1; create table bare_%1 as select * from %1 where 0").arg(QLatin1String(t)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    const char *texts[] = {
        "insert into bare_payOut (payOutId,payOutDate,projectId,projectName,providerId,provider,titleName,costName,payType,payOutValue,ttlCgAgnst,inTime) values (?1,?2,'P1','蓝湾花园','GYS1','华新建材','材料款','进度款','现金',300,50,?2)",
        "insert into bare_payOutDet1 (payOutId,billId,tblName,billType,ttlAmt,payAmt) values (?1,?2,'mtrlInstock','材料采购',1000,?3)",
        "insert into bare_payOutDet (payOutId,lendId,lendValue,chgAgnst) values (?1,?2,100,50)",
        "insert into bare_v_dayProjCost (tblName,costDate,billType,billId,projectId,POValue) values ('payOut',?2,'付款单',?1,'P1',300)",
        "insert into bare_v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) values ('payOut',?2,'付款单',?1,null,300,-300,'GYS1','P1')",
        // 5: the balance before the row, within its day
        "select dayBookOrder,balance,soBalance from cashDayBookRow where dbPeriod=?1 and dayBookDate=?2 order by dayBookOrder desc limit 1",
        "insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) "
        "values (?2,?3,?4,'支付 华新建材 材料款 支付方式（现金）',?5,250,?6,'payOut','P1','蓝湾花园',?7,?1)",
        "update dayBookDayOpening set opening=round(iif(opening is null,0,opening),4)+?3 where bookName='v_cashDayBook' and accountId='' and (projectId='' or projectId='P1') and dbPeriod=?1 and dayBookDate>?2",
        "update dayBookOpening set opening=round(iif(opening is null,0,opening),4)+?2 where bookName='v_cashDayBook' and accountId='' and (projectId='' or projectId='P1') and dbPeriod>?1",
        // 9: the deletes
        "select dayBookOrder,dbPeriod,dayBookDate from cashDayBookRow where tblName='payOut' and billId=?1",
        "delete from cashDayBookRow where tblName='payOut' and billId=?1",
        "update cashDayBookRow set dayBookOrder=dayBookOrder-1,balance=round(iif(balance is null,0,balance),4)+?4,"
        "soBalance=case when projectId='P1' then round(iif(soBalance is null,0,soBalance),4)+?4 else soBalance end "
        "where dbPeriod=?1 and dayBookDate=?2 and dayBookOrder>?3",
        "delete from bare_payOut where payOutId=?1",
        "delete from bare_payOutDet1 where payOutId=?1",
        "delete from bare_payOutDet where payOutId=?1",
        "delete from bare_v_dayProjCost where billId=?1",
        "delete from bare_v_spoBill where billId=?1",
    };
    QList<sqlite3_stmt *> st;
    for (const char *t : texts) {
        sqlite3_stmt *one = nullptr;
        if (sqlite3_prepare_v2(h, t, -1, &one, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "finance bench: %s: %s\n", t, sqlite3_errmsg(h));
        st << one;
    }
    auto text = [](sqlite3_stmt *s, int i, const QByteArray &v) { sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); };
    auto run = [](sqlite3_stmt *s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    };
    QElapsedTimer t;
    t.start();
    double cpu = fbCpu();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8(), date = p.date.toUtf8(), entry = date + " 10:00:00";
        const qint64 period = DayBookPeriod(QDate::fromString(p.date, QStringLiteral("yyyy-MM-dd")));
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        text(st[0], 1, id), text(st[0], 2, date), run(st[0]);
        for (int k = 0; k < 2; ++k) {
            text(st[1], 1, id), text(st[1], 2, QStringLiteral("CG%1").arg(2 * p.bill + k).toUtf8());
            sqlite3_bind_int(st[1], 3, 100 * (k + 1));
            run(st[1]);
        }
        text(st[2], 1, id), text(st[2], 2, QStringLiteral("JK%1").arg(p.bill).toUtf8()), run(st[2]);
        text(st[3], 1, id), text(st[3], 2, date), run(st[3]);
        text(st[4], 1, id), text(st[4], 2, date), run(st[4]);
        // the day-book row in its stored form
        sqlite3_bind_int64(st[5], 1, period), text(st[5], 2, date);
        qint64 order = 1;
        double balance = 0, soBalance = 0;
        if (sqlite3_step(st[5]) == SQLITE_ROW) {
            order = sqlite3_column_int64(st[5], 0) + 1;
            balance = sqlite3_column_double(st[5], 1);
            soBalance = sqlite3_column_double(st[5], 2);
        }
        sqlite3_reset(st[5]);
        sqlite3_bind_int64(st[6], 1, period), text(st[6], 2, date), text(st[6], 3, entry), sqlite3_bind_int64(st[6], 4, order), text(st[6], 5, id);
        sqlite3_bind_double(st[6], 6, balance - 250), sqlite3_bind_double(st[6], 7, soBalance - 250);
        run(st[6]);
        sqlite3_bind_int64(st[7], 1, period), text(st[7], 2, date), sqlite3_bind_int(st[7], 3, -250), run(st[7]);
        sqlite3_bind_int64(st[8], 1, period), sqlite3_bind_int(st[8], 2, -250), run(st[8]);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    out->save = t.nsecsElapsed() / 1e9;
    out->saveCpu = fbCpu() - cpu;
    t.restart();
    cpu = fbCpu();
    for (const Payment &p : list) {
        const QByteArray id = p.id.toUtf8();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        text(st[9], 1, id);
        if (sqlite3_step(st[9]) == SQLITE_ROW) {
            const qint64 order = sqlite3_column_int64(st[9], 0), period = sqlite3_column_int64(st[9], 1);
            const QByteArray date(reinterpret_cast<const char *>(sqlite3_column_text(st[9], 2)));
            sqlite3_reset(st[9]);
            text(st[10], 1, id), run(st[10]);
            sqlite3_bind_int64(st[11], 1, period), text(st[11], 2, date), sqlite3_bind_int64(st[11], 3, order), sqlite3_bind_int(st[11], 4, 250), run(st[11]);
            sqlite3_bind_int64(st[7], 1, period), text(st[7], 2, date), sqlite3_bind_int(st[7], 3, 250), run(st[7]);
            sqlite3_bind_int64(st[8], 1, period), sqlite3_bind_int(st[8], 2, 250), run(st[8]);
        }
        sqlite3_reset(st[9]);
        for (int k = 12; k < st.size(); ++k)
            text(st[k], 1, id), run(st[k]);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    }
    out->del = t.nsecsElapsed() / 1e9;
    out->delCpu = fbCpu() - cpu;
    for (sqlite3_stmt *one : st)
        sqlite3_finalize(one);
    sqlite3_close(h);
}

// The bare sides of a payments run: the rows through libpq on PostgreSQL; on SQLite into copies
// without indexes and into copies holding the tables' rows and indexes (and, when asked, without
// indexes at synchronous=FULL).
bool fbBareSides(FinanceDb &f, const QList<Payment> &list, bool pg, Seconds *bare, Seconds *indexed, Seconds *full = nullptr)
{
    if (pg)
        return fbBarePg(f.db.libpqConnInfo(), list, bare);
    fbBare(list, "NORMAL", bare);
    if (full)
        fbBare(list, "FULL", full);
    fbBare(list, "NORMAL", indexed, true);
    return true;
}

double fbRatio(double a, double b) { return b > 0 ? a / b : 0; }

// The figures both payment benchmarks report: the run beside the bare rows, processor seconds on
// SQLite; false when nothing more is to be reported (PostgreSQL).
bool fbRunCounters(benchmark::State &state, bool ok, const Seconds &run, const Seconds &bare, bool pg)
{
    if (!ok)
        state.SkipWithError("a payment failed");
    state.counters["save_s"] = run.save;
    state.counters["delete_s"] = run.del;
    state.counters["bare_insert_s"] = bare.save;
    state.counters["bare_delete_s"] = bare.del;
    state.counters["ratio_save"] = fbRatio(run.save, bare.save);
    state.counters["ratio_delete"] = fbRatio(run.del, bare.del);
    if (pg)
        return false;
    state.counters["save_cpu_s"] = run.saveCpu;
    state.counters["delete_cpu_s"] = run.delCpu;
    state.counters["bare_insert_cpu_s"] = bare.saveCpu;
    state.counters["bare_delete_cpu_s"] = bare.delCpu;
    state.counters["ratio_save_cpu"] = fbRatio(run.saveCpu, bare.saveCpu);
    state.counters["ratio_delete_cpu"] = fbRatio(run.delCpu, bare.delCpu);
    return true;
}

// The same bare rows into copies holding the tables' rows and indexes: what the schema itself writes
// per payment (the pages of the indexes at every commit), and the run beside it.
void fbIndexedCounters(benchmark::State &state, const Seconds &run, const Seconds &bare, const Seconds &indexed)
{
    state.counters["indexed_insert_s"] = indexed.save;
    state.counters["indexed_delete_s"] = indexed.del;
    state.counters["ratio_indexed_save"] = fbRatio(indexed.save, bare.save);
    state.counters["ratio_indexed_delete"] = fbRatio(indexed.del, bare.del);
    state.counters["ratio_save_to_indexed"] = fbRatio(run.save, indexed.save);
    state.counters["ratio_delete_to_indexed"] = fbRatio(run.del, indexed.del);
}

// On SQLite beside the bare rows at the program's synchronous level, at SQLite's default (a wait
// for the disk at every commit, as measured before) and beside the stored form's own statements,
// with processor seconds; on PostgreSQL beside the bare rows on the same server (elapsed only: the
// server works in its own processes).
void fbPaymentsBench(benchmark::State &state, bool pg)
{
    const QList<Payment> list = fbPayments();
    Seconds run, bare, bareFull, stored, indexed;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f(pg);
        ok = f.ok;
        ok = ok && fbBareSides(f, list, pg, &bare, &indexed, &bareFull);
        state.ResumeTiming();
        ok = ok && fbRunPayments(f, list, &run) && f.boxes.isEmpty();
        // nothing left of the payments; the book as before
        ok = ok && f.db.count(QStringLiteral("select count(*) from cashDayBookRow")) == kBookRows;
        state.PauseTiming();
        if (!pg) {
            fbStoredForm(list, &stored);
            ok = ok && f.db.count(QStringLiteral("select count(*) from cashDayBookRow")) == kBookRows;
        }
        state.ResumeTiming();
        state.SetIterationTime(run.save + run.del);
    }
    if (!fbRunCounters(state, ok, run, bare, pg))
        return;
    auto ratio = fbRatio;
    // the stored form's own statements, bare: the floor of the day-book rows written
    state.counters["stored_insert_s"] = stored.save;
    state.counters["stored_delete_s"] = stored.del;
    state.counters["stored_insert_cpu_s"] = stored.saveCpu;
    state.counters["stored_delete_cpu_s"] = stored.delCpu;
    state.counters["ratio_stored_save"] = ratio(stored.save, bare.save);
    state.counters["ratio_stored_delete"] = ratio(stored.del, bare.del);
    state.counters["ratio_save_to_stored"] = ratio(run.save, stored.save);
    state.counters["ratio_delete_to_stored"] = ratio(run.del, stored.del);
    // the bare rows with a wait for the disk at every commit, as measured before
    state.counters["bare_full_insert_s"] = bareFull.save;
    state.counters["bare_full_delete_s"] = bareFull.del;
    state.counters["ratio_save_full"] = ratio(run.save, bareFull.save);
    state.counters["ratio_delete_full"] = ratio(run.del, bareFull.del);
    fbIndexedCounters(state, run, bare, indexed);
}

// The save path alone: the payments dated after the book, saved in date order and deleted newest
// first, beside the bare rows of the same run (processor seconds on SQLite).
void fbDateOrderBench(benchmark::State &state, bool pg)
{
    const QList<Payment> list = fbPaymentsInDateOrder();
    Seconds run, bare, indexed;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f(pg);
        ok = f.ok;
        ok = ok && fbBareSides(f, list, pg, &bare, &indexed);
        state.ResumeTiming();
        ok = ok && fbRunPayments(f, list, &run, true) && f.boxes.isEmpty();
        ok = ok && f.db.count(QStringLiteral("select count(*) from cashDayBookRow")) == kBookRows;
        state.SetIterationTime(run.save + run.del);
    }
    if (fbRunCounters(state, ok, run, bare, pg))
        fbIndexedCounters(state, run, bare, indexed);
}

void BM_FinancePaymentsIntoBigCashBook(benchmark::State &state) { fbPaymentsBench(state, false); }
void BM_FinancePaymentsInDateOrder(benchmark::State &state) { fbDateOrderBench(state, false); }
void BM_FinancePaymentsInDateOrder_Postgres(benchmark::State &state) { fbDateOrderBench(state, true); }
void BM_FinancePaymentsIntoBigCashBook_Postgres(benchmark::State &state) { fbPaymentsBench(state, true); }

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

// The stored rows read bare on PostgreSQL by libpq, every cell made a text; seconds, or -1.
double fbBareReadPg(const QByteArray &connInfo, int *rows)
{
    PGconn *c = PQconnectdb(connInfo.constData());
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(c, "select * from cashDayBookRow order by dayBookDate,dayBookOrder");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    *rows = ok ? PQntuples(r) : 0;
    for (int i = 0; i < *rows; ++i)
        for (int k = 0; k < PQnfields(r); ++k)
            QString::fromUtf8(PQgetvalue(r, i, k), PQgetlength(r, i, k));
    PQclear(r);
    const double s = t.nsecsElapsed() / 1e9;
    PQfinish(c);
    return ok ? s : -1;
}

// The 100,000 rows with their balances as 377 lists them (through the view, every cell read),
// beside the stored rows read bare (sqlite3, libpq), and through the same reader without the openings.
void fbReadBench(benchmark::State &state, bool pg)
{
    double viewS = 0, bareS = 0, storedS = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceDb f(pg);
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
        if (pg) {
            int m = 0;
            bareS = fbBareReadPg(f.db.libpqConnInfo(), &m);
            ok = ok && m == kBookRows;
            state.ResumeTiming();
            state.SetIterationTime(viewS);
            continue;
        }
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

void BM_FinanceCashBookReadAll(benchmark::State &state) { fbReadBench(state, false); }
void BM_FinanceCashBookReadAll_Postgres(benchmark::State &state) { fbReadBench(state, true); }

}  // namespace finance_bench

BENCHMARK(finance_bench::BM_FinancePaymentsIntoBigCashBook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinancePaymentsIntoBigCashBook_Postgres)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinancePaymentsInDateOrder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinancePaymentsInDateOrder_Postgres)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinanceOpeningCashIntoBigCashBook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinanceCashBookReadAll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finance_bench::BM_FinanceCashBookReadAll_Postgres)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
