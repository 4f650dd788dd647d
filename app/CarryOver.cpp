/*
 * Closes projects in the database in use, or carries their balances into a new account set made
 * from a template. The carry-over creates the target, copies the base tables, then writes the
 * opening records of each chosen project, all within one transaction on the target; a failure
 * after the creation removes the target again. The old books are only read during a carry-over,
 * through g_pDataAgent and CKpRs, while dst takes the writes. The two worker functions wrap these
 * jobs and report through the _stCFWork block, which the caller fills with project names and, for
 * a carry-over, the target.
 */
#include "app/CarryOver.h"

#include "app/KpMoney.h"
#include "app/PostingHelpers.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/maint/PageFields.h"
#include "platform/sys/AppPaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using kp::sys::AppPaths;

// Also empties the project list and the target, so these must be filled in after the reset and
// before a job starts.
void _stCFWork::Reset()
{
    nDone = 0;
    bSuccess = 0;
    nStep = 0;
    {
        QMutexLocker l(&m_mutex);
        m_strProgress.clear();
    }
    arrProjName.clear();
    strTarget.clear();
}

// The text is stored first and the step number after it, which is the order needed by a reader
// that watches nStep and then fetches the text. The lock covers just the text.
void _stCFWork::SetProgress(int step, const QString &text)
{
    {
        QMutexLocker l(&m_mutex);
        m_strProgress = text;
    }
    nStep = step;
}

// Returns a copy taken under the lock, so the caller can go on using it while the worker writes
// the next text.
QString _stCFWork::GetProgressText() const
{
    QMutexLocker l(&m_mutex);
    return m_strProgress;
}

namespace {

QString carryQuote(const QString &s) { return CKpString::QuoteValue(s); }

void cfLog(const QString &text)
{
    WriteDiagLog(g_pDiagnose, text);
}

// The worker's own connection to the system's database ends with the worker.
void endWorkerConn()
{
    // On the application's main thread nothing is closed, so a job run there directly keeps the
    // connection.
    if (g_pDataAgent && QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        g_pDataAgent->CloseConn();
}

// Copies the rows of table (matching where, "" for all) from the system's database into dst, in
// the columns both have. clear: the matching rows of dst go first.
int copyRows(CDataAgent &dst, const QString &table, const QString &where, bool clear)
{
    DbRows src, cols;
    if (!g_pDataAgent->ExecuteQuery(QStringLiteral("select * from %1 %2").arg(table, where), src))
        return 0;
    // The condition 1=0 brings no rows; the query serves only to learn which columns dst has.
    if (!dst.ExecuteQuery(QStringLiteral("select * from %1 where 1=0").arg(table), cols))
        return 0;
    QList<int> from;
    QStringList names;
    // from holds the source positions and names the matching column names, in step with each
    // other. With a, b, c in the source and b, c, d in dst, from is 1, 2 and names is b, c; d is
    // left to its default.
    for (int i = 0; i < src.columnCount(); ++i) {
        if (cols.columnIndex(src.columnName(i)) >= 0) {
            from << i;
            names << src.columnName(i);
        }
    }
    // The old rows go only after both queries have worked, but before the test for shared columns,
    // so a table with none in common still ends up emptied.
    if (clear && !dst.Execute(QStringLiteral("delete from %1 %2").arg(table, where)))
        return 0;
    if (names.isEmpty())
        return 1;
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString ins = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(u','), marks.join(u','));
    for (src.moveFirst(); !src.isEOF(); src.moveNext()) {
        QVariantList vals;
        // A null is passed as an invalid QVariant, which is bound as null; otherwise it could
        // arrive as empty text or 0.
        for (int i : from)
            vals << (src.isNull(i) ? QVariant() : src.value(i));
        if (!dst.ExecuteParams(ins, vals))
            return 0;
    }
    return 1;
}

QString fldText(CKpRs &rs, short i)
{
    QString v;
    rs.GetFldVal(i, v);
    return v;
}

// Running balances of the new account set's day books: all entries dated 1900-01-01, the first day
// of the first period (0), whose openings are nothing, so the balances within the day are the
// running ones (the stored form of PostDayBook).
struct DayBookState
{
    int order = 0;
    KpMoney balance;
};

// Writes the openings of one project after another into dst. One object must serve the whole run,
// because m_cash and m_deposit carry row order and balance from project to project; a fresh object
// would start the books again. It holds a reference to dst, which must outlive it, and leaves
// commit and rollback to its caller.
class CarryOver
{
public:
    CarryOver(CDataAgent &dst, const QString &date) : m_dst(dst), m_date(date) {}

    int Project(const QString &projectId, const QString &projectName);

private:
    int Stock(const QString &p);
    int RecvPay(bool recv, const QString &p);
    int Cash(const QString &p, const QString &name);
    int Deposit(const QString &p, const QString &name);
    int CostStat(const QString &p, const QString &name);
    int DayBook(bool deposit, const QString &accountId, const QString &key, KpMoney amt, const QString &p,
                const QString &name);
    // Gives the key of the last row inserted on dst, so it has to be read before the next insert
    // there. The ledger rows take it as billId to point back at their opening record.
    QString LastKey() { return QString::number(m_dst.GetLastInsertId()); }
    QString Op() const { return carryQuote(g_strCurrUserName); }

    CDataAgent &m_dst;
    QString m_date;
    DayBookState m_cash;
    QHash<QString, DayBookState> m_deposit;
};

int CarryOver::Project(const QString &p, const QString &name)
{
    // The steps are joined by &&, so the first failure skips the rest. What is already written
    // stays until the caller rolls back.
    const QString where = QStringLiteral("where projectId='%1'").arg(carryQuote(p));
    return copyRows(m_dst, QStringLiteral("project"), where, true) && copyRows(m_dst, QStringLiteral("projPartDet"), where, true)
           && Stock(p) && RecvPay(true, p) && RecvPay(false, p) && Cash(p, name) && Deposit(p, name) && CostStat(p, name);
}

int CarryOver::Stock(const QString &p)
{
    CKpRs rs;
    // The amount is summed just over rows that have an incoming quantity, so columns 6 and 7
    // together give the average buying price, while column 5 is the stock left.
    if (!rs.GetRs(QStringLiteral("select stockName,materialInfoId,max(materialname),max(spec),max(unit),sum(addQtty),"
                                 "sum(iif(isnull(inQtty),0,amount)),sum(inQtty) from v_mtrlBill where projectId='%1' "
                                 "group by stockName,materialInfoId order by stockName,materialInfoId")
                      .arg(carryQuote(p))))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const double qty = fldText(rs, 5).toDouble();
        // Stock that has come down to zero needs no opening; the small margin catches remainders
        // of floating-point sums.
        if (qAbs(qty) < 1e-9)
            continue;
        const double inQty = fldText(rs, 7).toDouble();
        // Receipts of 10 for 100 and 30 for 360 give 460 / 40 = 11.5. If 25 are left, the opening
        // is 25 at 11.500 with an amount of 287.500. With no incoming quantity the price is 0,
        // which avoids dividing by zero.
        const double price = qAbs(inQty) < 1e-9 ? 0 : fldText(rs, 6).toDouble() / inQty;
        const QString qt = QString::number(qty, 'g', 15);
        const QString pr = QString::number(price, 'f', 3);
        const QString store = carryQuote(fldText(rs, 0)), mtrl = carryQuote(fldText(rs, 1)), mname = carryQuote(fldText(rs, 2)),
                      spec = carryQuote(fldText(rs, 3)), unit = carryQuote(fldText(rs, 4));
        if (!m_dst.Execute(QStringLiteral("insert into initMtrlStock (projectId,stockName,materialInfoId,materialName,spec,unit,"
                                          "buyPrice,initQuantity,initDate,operator) values ('%1','%2','%3','%4','%5','%6',%7,%8,'%9','%10')")
                               .arg(carryQuote(p), store, mtrl, mname, spec, unit, pr, qt, m_date, Op())))
            return 0;
        // Must directly follow the insert above, since LastKey reads that row's key. The amount
        // comes from the unrounded price: 300 pieces at one third are stored with price 0.333 but
        // amount 100.000, not 99.900.
        if (!m_dst.Execute(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,"
                                          "materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) values "
                                          "('initMtrlStock','1900-01-01','期初材料库存','%1',%2,null,%2,'%3','%4','%5','%6','%7','%8',%9,%10)")
                               .arg(LastKey(), qt, mtrl, carryQuote(p), store, mname, spec, unit, pr)
                               .arg(QString::number(price * qty, 'f', 3))))
            return 0;
    }
    return 1;
}

int CarryOver::RecvPay(bool recv, const QString &p)
{
    // One body serves both directions, and recv picks the ledger, its party column and the opening
    // table. The opening tables both name the party providerId, whatever the ledger calls it.
    const QString ledger = recv ? QStringLiteral("v_spiBill") : QStringLiteral("v_spoBill");
    const QString party = recv ? QStringLiteral("custId") : QStringLiteral("busOrgId");
    const QString table = recv ? QStringLiteral("initSPI") : QStringLiteral("initSPO");
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select %1,sum(balanceAmt) from %2 where projectId='%3' group by %1 order by %1").arg(party, ledger, carryQuote(p))))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString who = fldText(rs, 0);
        // The bills of a party shrink to one figure: balances of 100, -40 and 60 become a single
        // opening of 120. A party whose balances cancel out gets no record.
        const KpMoney amt = KpMoney::fromDb(fldText(rs, 1));
        if (amt.isZero())
            continue;
        if (!m_dst.Execute(QStringLiteral("insert into %1 (projectId,providerId,%2,initDate,operator) values ('%3','%4',%5,'%6','%7')")
                               .arg(table, recv ? QStringLiteral("initPayInAmt") : QStringLiteral("initPayOutAmt"), carryQuote(p), carryQuote(who),
                                    amt.toString(), m_date, Op())))
            return 0;
        // The opening is posted like one unsettled bill, with the amount as both total and balance
        // and the settled amount null. billId is the key of the record inserted just above.
        if (!m_dst.Execute(QStringLiteral("insert into %1 (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,%2,projectId) "
                                          "values ('%3','1900-01-01','%4','%5',%6,null,%6,'%7','%8')")
                               .arg(ledger, party, table, recv ? QStringLiteral("期初应收") : QStringLiteral("期初应付"), LastKey(),
                                    amt.toString(), carryQuote(who), carryQuote(p))))
            return 0;
    }
    return 1;
}

int CarryOver::DayBook(bool deposit, const QString &accountId, const QString &key, KpMoney amt, const QString &p,
                       const QString &name)
{
    // Cash is one book for all projects, while deposits have one per account. An account met for
    // the first time gets a state with order 0 and balance 0 from the lookup.
    DayBookState &st = deposit ? m_deposit[accountId] : m_cash;
    ++st.order;
    // The book runs on over the projects: openings of 500 and then -200 give row 1 with balance
    // 500 and row 2 with balance 300. Each project's own figure goes to soBalance.
    st.balance += amt;
    // Fills the debit and credit places together: 500 gives debit 500 and credit null, -200 gives
    // debit null and credit 200. Callers leave out zero amounts before they get here.
    const QString debCre = amt > KpMoney() ? amt.toString() + QStringLiteral(",null") : QStringLiteral("null,") + (-amt).toString();
    const QString digest = QStringLiteral(" ") + name + QStringLiteral(" ：期初余额");
    // the openings sit on the new set's opening date (its month in the summaries); the first rows
    // of the books, so their period and day have no openings
    const QDate opened = QDate::fromString(m_date.left(10), QStringLiteral("yyyy-MM-dd"));
    // If the opening date cannot be read, the day falls back to 1900-01-01. The period below takes
    // the same fallback, so day and period stay in agreement.
    const QString day = opened.isValid() ? opened.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("1900-01-01");
    const QString period = QString::number(DayBookPeriod(opened.isValid() ? opened : QDate(1900, 1, 1)));
    if (deposit)
        return m_dst.Execute(QStringLiteral("insert into depositDayBookRow (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,settleMode,"
                                            "debit,crebit,balance,tblName,projectId,projectName,soBalance,dbPeriod) values ('%1','%10',"
                                            "'%10 00:00:00',%2,'%3','%4','',%5,%6,'initDeposit','%7','%8',%9,%11)")
                                 .arg(carryQuote(accountId), QString::number(st.order), carryQuote(digest), key, debCre, st.balance.toString(), carryQuote(p), carryQuote(name),
                                      amt.toString(), day, period));
    return m_dst.Execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,"
                                        "tblName,projectId,projectName,soBalance,dbPeriod) values ('%9','%9 00:00:00',%1,'%2','%3',"
                                        "%4,%5,'initCash','%6','%7',%8,%10)")
                             .arg(QString::number(st.order), carryQuote(digest), key, debCre, st.balance.toString(), carryQuote(p), carryQuote(name), amt.toString(),
                                  day, period));
}

int CarryOver::Cash(const QString &p, const QString &name)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select sum(debit),sum(crebit) from v_cashDayBook where projectId='%1'").arg(carryQuote(p))))
        return 0;
    if (rs.IsEOF())
        return 1;
    // The opening is debit less credit over the whole history of the project. An overdrawn project
    // gives a negative amount, which DayBook then enters on the credit side.
    const KpMoney amt = KpMoney::fromDb(fldText(rs, 0)) - KpMoney::fromDb(fldText(rs, 1));
    if (amt.isZero())
        return 1;
    // LastKey sits to the right of &&, so it is read only after the initCash insert has worked and
    // gives that row's key. Pulling it out in front of this statement would link the book row to
    // an older record.
    return m_dst.Execute(QStringLiteral("insert into initCash (projectId,projectName,initCash,initDate,operator) values ('%1','%2',%3,'%4','%5')")
                             .arg(carryQuote(p), carryQuote(name), amt.toString(), m_date, Op()))
           && DayBook(false, QString(), LastKey(), amt, p, name);
}

int CarryOver::Deposit(const QString &p, const QString &name)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select accountId,sum(debit),sum(crebit) from v_depositDayBook where projectId='%1' "
                                 "group by accountId order by accountId")
                      .arg(carryQuote(p))))
        return 0;
    // Each account with a balance gets its own opening record and book row; one that comes to zero
    // is passed over without using up an order number.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString acct = fldText(rs, 0);
        const KpMoney amt = KpMoney::fromDb(fldText(rs, 1)) - KpMoney::fromDb(fldText(rs, 2));
        if (amt.isZero())
            continue;
        // As in Cash, the order of evaluation matters: the insert runs first, then LastKey reads
        // its key, and a failed insert never reaches DayBook.
        if (!m_dst.Execute(QStringLiteral("insert into initDeposit (accountId,projectId,projectName,initDeposit,initDate,operator) "
                                          "values ('%1','%2','%3',%4,'%5','%6')")
                               .arg(carryQuote(acct), carryQuote(p), carryQuote(name), amt.toString(), m_date, Op()))
            || !DayBook(true, acct, LastKey(), amt, p, name))
            return 0;
    }
    return 1;
}

int CarryOver::CostStat(const QString &p, const QString &name)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select sum(measureCost),sum(slLbCost),sum(laborCost),sum(subletCost),sum(actCost) "
                                 "from v_dayProjCost where projectId='%1'")
                      .arg(carryQuote(p))))
        return 0;
    if (rs.IsEOF())
        return 1;
    // The array keeps the order of the select list, so a change to that list must also be made in
    // the indexes of the insert below.
    KpMoney v[5];
    bool any = false;
    for (short i = 0; i < 5; ++i) {
        v[i] = KpMoney::fromDb(fldText(rs, i));
        // The values are tested one by one, because a test on their total would drop a project
        // whose costs cancel each other out.
        any = any || !v[i].isZero();
    }
    if (!any)
        return 1;
    // soLbCost has no sum of its own and is worked out as laborCost less slLbCost: 900 and 600
    // give 300. The ten values are more than the first arg call takes, so the operator follows in
    // a second one.
    return m_dst.Execute(QStringLiteral("insert into initProjectStat (projectId,projectName,measureCost,slLbCost,laborCost,soLbCost,"
                                        "subletCost,actCost,initDate,operator) values ('%1','%2',%3,%4,%5,%6,%7,%8,'%9','%10')")
                             .arg(carryQuote(p), carryQuote(name), v[0].toString(), v[1].toString(), v[2].toString(), (v[2] - v[1]).toString(),
                                  v[3].toString(), v[4].toString(), m_date)
                             .arg(Op()));
}

// The keys of the projects of a name.
int projectIds(const QString &name, QStringList &ids)
{
    ids.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId from project where projectName='%1' order by projectId").arg(carryQuote(name))))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ids << fldText(rs, 0);
    return 1;
}

void removeDbFile(const QString &path)
{
    // SQLite may keep these companion files beside a database. One left behind could be taken as
    // belonging to a later database of the same name, so they go together; a missing one is simply
    // passed over.
    for (const char *ext : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(ext));
}

bool serverSet() { return g_nDbKind != 0; }

// Drops a database the carry-over made, from the server's maintenance database.
void dropServerDb(const QString &name)
{
    DbConnectParams p;
    // The connection must be to another database, as the server does not drop one from a
    // connection that is using it. Failure here is only logged, since the carry-over has failed
    // already.
    if (!CDataAgent::ParseConnStr(CDataAgent::ServerConnStr(QStringLiteral("master")), &p, nullptr))
        return;
    DbError err;
    auto c = DbConnection::open(p, &err);
    if (!c || !c->execute(QStringLiteral("drop database if exists ") + name, &err))
        cfLog(QStringLiteral("结转：无法删除新账套数据库 ") + name + QStringLiteral("：") + err.message);
}

// The new account set from the template: a copy of the template file, or a new database on the
// server. Nothing existing is overwritten.
int makeAccountSet(const QString &target)
{
    if (serverSet()) {
        CDataAgent maker;   // on the database in use; CREATE DATABASE runs outside any transaction
        DbRows r;
        // A failed lookup stops the job just like a name already taken. The drop after a failed
        // CreateDB depends on this, because it may remove the target only if it was not there
        // before.
        if (!maker.ExecuteQuery(QStringLiteral("select datname from pg_database where datname='%1'").arg(carryQuote(target)), r)
            || !r.isEOF()) {
            cfLog(QStringLiteral("结转：新账套数据库已存在 ") + target);
            maker.CloseConn();
            return 0;
        }
        const int ok = maker.CreateDB(target);
        maker.CloseConn();
        if (!ok) {
            cfLog(QStringLiteral("结转：无法由模板建立新账套数据库 ") + target);
            dropServerDb(target);   // it did not exist before
        }
        return ok;
    }
    if (QFile::exists(target)) {
        cfLog(QStringLiteral("结转：新账套文件已存在 ") + target);
        return 0;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(KP_TemplateDbPath(), target)) {
        cfLog(QStringLiteral("结转：无法由模板建立新账套 ") + target);
        return 0;
    }
    // A copied file takes over the permissions of the template, which may be read-only, so write
    // access is set here before the new set is opened.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return 1;
}

} // namespace

const QStringList &KP_CarryOverFixedTables()
{
    // Built on the first call and shared afterwards. These tables are copied whole, whichever
    // projects are chosen, and KP_CarryOverProjects adds those listed in _tq_baseInfoTable.
    static const QStringList t = QString::fromLatin1("sysInfo idType idInfo kpRole kpRoleRights kpUser kpRights staff customer billInfo "
                                                     "_tq_sysModCfg _tq_sysModCfgFlds _tq_sysModDTCfg _tq_auditCfg _tq_stPrintCfg "
                                                     "_tq_stPrintFlds mtrlManageCfg costPlanCfg")
                                     .split(u' ');
    return t;
}

QString KP_TemplateDbPath()
{
    return AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\data\\template\\") + g_stDbEnv.strDbName
                                + QStringLiteral(".db"));
}

QString KP_NewAccountSetPath()
{
    if (serverSet()) {
        // a database beside the one in use on the same server
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        // The server folds unquoted names to lower case but compares datname as written. A
        // lower-case name keeps the existence lookup and the later drop statement on the same
        // database.
        return (g_stDbEnv.sqlCfg.field[4] + QStringLiteral("_cf") + stamp).toLower();
    }
    // The path of the file in use is preferred, with the system's own database file as the
    // fallback; the new set is placed in the same folder.
    const QString current = g_nDbKind == 0 && !g_stDbEnv.strJetDbPath.isEmpty() ? AppPaths::nativePath(g_stDbEnv.strJetDbPath)
                                                                                : AppPaths::nativePath(CDataAgent::SystemDbFile());
    const QFileInfo fi(current);
    const QString base = fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral("_cf")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = base + QStringLiteral(".db");
    // Two sets made within one second would get the same stamp, so a taken name is tried again
    // with _2, then _3, until it is free.
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral("_%1.db").arg(n);
    return path;
}

int KP_CloseProjects(_stCFWork *w)
{
    CDataAgent *a = g_pDataAgent;
    // The transaction is begun last, after the pointer tests, so returning here leaves none open.
    // From here on each exit has to commit or roll back.
    if (!w || !a || !a->BeginTrans())
        return 0;
    for (qsizetype i = 0; i < w->arrProjName.size(); ++i) {
        const QString &name = w->arrProjName[i];
        w->SetProgress(int(i) + 1, QStringLiteral("正在完结工程“%1”（%2/%3）").arg(name).arg(i + 1).arg(w->arrProjName.size()));
        // The update goes by name, so projects that share the name are closed together. One
        // failing name undoes the ones before it, and the job closes either the whole list or
        // nothing.
        if (!a->Execute(QStringLiteral("update project set isEnable='否' where projectName='%1'").arg(carryQuote(name)), 1)) {
            a->RollbackTrans();
            return 0;
        }
    }
    if (!a->CommitTrans()) {
        a->RollbackTrans();
        return 0;
    }
    return 1;
}

int KP_CarryOverProjects(_stCFWork *w)
{
    if (!w || !g_pDataAgent || w->strTarget.isEmpty())
        return 0;
    const QString target = w->strTarget;
    w->SetProgress(1, QStringLiteral("正在建立新账套并复制基础信息"));
    // Returns at once and must not go through the cleanup at the end: the target may be an
    // existing database that makeAccountSet refused to overwrite, and the cleanup would delete it.
    if (!makeAccountSet(target))
        return 0;
    int ok = 0;
    {
        CDataAgent dst;
        if (!serverSet())
            dst.SetDbFile(target, 0);
        // If the connection or the transaction fails, ok stays 0 and control falls through to the
        // cleanup, which removes the set just made.
        if (dst.Connect(serverSet() ? CDataAgent::ServerConnStr(target) : QString()) && dst.BeginTrans()) {
            ok = 1;
            // the base information, whole
            QStringList tables = KP_CarryOverFixedTables();
            CKpRs rs;
            if (rs.GetRs(QStringLiteral("select tableName from _tq_baseInfoTable"))) {
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    // each table once: the fixed list already has some of the base tables
                    const QString t = fldText(rs, 0);
                    if (!tables.contains(t, Qt::CaseInsensitive))
                        tables << t;
                }
            } else {
                ok = 0;
            }
            rs.Close();
            // the custom columns of the field configuration, before their rows are copied
            for (const QString &sql : KP_CtmColumnsOfConfig(g_pDataAgent)) {
                if (!ok)
                    break;
                // copyRows silently passes over columns that dst lacks. If these statements ran
                // after the copying, the values of the custom columns would be lost without an
                // error.
                ok = dst.Execute(sql);
            }
            for (const QString &t : tables) {
                if (!ok)
                    break;
                // The matching rows of the target are cleared first, since the template may bring
                // rows of its own that would clash or appear twice.
                ok = copyRows(dst, t, QString(), true);
            }
            // the projects, one step each
            CarryOver co(dst, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            const qsizetype n = w->arrProjName.size();
            for (qsizetype i = 0; ok && i < n; ++i) {
                const QString &name = w->arrProjName[i];
                // Step 1 was the base information, so the projects count from 2: three projects
                // report steps 2, 3 and 4, while the text shows 1/3 to 3/3.
                w->SetProgress(int(i) + 2, QStringLiteral("正在结转工程“%1”（%2/%3）").arg(name).arg(i + 1).arg(n));
                QStringList ids;
                ok = projectIds(name, ids);
                // A name can stand for several project keys, and each is carried over separately
                // under that same name.
                for (const QString &id : ids) {
                    if (!ok)
                        break;
                    ok = co.Project(id, name);
                }
            }
            if (ok)
                ok = dst.CommitTrans();
            // A commit that fails sets ok to 0 as well, so it also passes through this rollback
            // and then the cleanup.
            if (!ok)
                dst.RollbackTrans();
        }
        // The connection is closed before the cleanup below, because an open one can keep the
        // server from dropping the database or the system from removing the file.
        dst.CloseConn();
    }
    if (!ok) {
        if (serverSet())
            dropServerDb(target);
        else
            removeDbFile(target);
        cfLog(QStringLiteral("结转失败，已删除新账套 ") + target);
        return 0;
    }
    cfLog(QStringLiteral("结转完成，新账套：") + target);
    return 1;
}

// Runs the job on the worker's connection, then reports through the block (success before done).
static unsigned runWorker(_stCFWork *w, int (*job)(_stCFWork *))
{
    const int ok = job(w);
    // Done before the flags are set, so whoever waits for nDone finds the worker's connection
    // already closed.
    endWorkerConn();
    w->bSuccess = ok;
    w->nDone = 1;
    // The return value says nothing about the outcome; success or failure is told through bSuccess
    // alone.
    return 0;
}

unsigned KP_CloseProjWorker(_stCFWork *w)
{
    return runWorker(w, KP_CloseProjects);
}

// strTarget has to be set beforehand, for instance from KP_NewAccountSetPath. An empty one makes
// the job fail before anything is created.
unsigned KP_CarryOverWorker(_stCFWork *w)
{
    return runWorker(w, KP_CarryOverProjects);
}
