// Labour workers: day wages re-price the workloads of their period, workloads post their labour
// cost and keep their work orders' totals, payments go out of the day books, deductions lower the
// labour cost.
#include "app/finance/DHWorker.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"

#include <QSet>

using namespace kppost;
using kpfin::Record;

namespace {

// The table name is also the tblName of the ledger rows. Together with the bill id it finds them
// again for repricing and deletion, so posting and removal must use the same constant.
const QString kWorkLoadTbl = QStringLiteral("workLoad");
const QString kWorkLoadType = QStringLiteral("工作量");
const QString kDeductTbl = QStringLiteral("deductWorker");
const QString kDeductType = QStringLiteral("劳务人员扣款");
// Object numbers by which postsNow and auditInForce are asked whether a bill of this kind counts
// at the moment.
constexpr quint32 kDaySalaryDO = 31;
constexpr quint32 kWorkLoadDO = 35;
constexpr quint32 kPayWorkerDO = 36;
constexpr quint32 kDeductDO = 37;

// A date of a statement as a Jet literal ("#yyyy-MM-dd#"); false (with a run-log line) for a text
// that is no date.
bool workerDateLit(const QString &text, QString *out)
{
    // The date is parsed and written out anew, so the statement gets the year-month-day form
    // however the page or the database spelled it.
    QDate d;
    if (!parseDate(text.trimmed(), &d)) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("劳务：日期“%1”无效，未能记账。").arg(text));
        return false;
    }
    *out = u'#' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'#';
    return true;
}

// A numeric key written unquoted; false (with a run-log line) when it is no whole number.
bool workerKey(const QString &text, QString *out)
{
    // The key is rebuilt from its number, so nothing but digits and a sign reaches a statement
    // where it stands without quotes.
    const QString t = text.trimmed();
    if (!isIntText(t)) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("劳务：编号“%1”不是整数，未能记账。").arg(text));
        return false;
    }
    *out = QString::number(t.toLongLong());
    return true;
}

// A sum of the work-order statistics as written into the order: "null" when empty.
QString workerSum(const QString &v, int decimals)
{
    // An empty or unreadable sum becomes the word null, which the callers place in the statement
    // without quotes. That keeps "no value" apart from 0.
    if (v.trimmed().isEmpty())
        return QStringLiteral("null");
    KpMoney m;
    if (!KpMoney::parse(v, &m))
        return QStringLiteral("null");
    return m.toFixed(decimals);
}

// The work orders of a statistics query, each row written into its order.
int refreshGiveWork(CKpDOHooker *h, const QString &sql, const QString &setHead)
{
    // Shared by both refresh functions: the query names the orders and carries their recomputed
    // totals, and each order is overwritten with them. Totals are replaced, not added to, so a
    // repeated call does no harm.
    CKpRs rs;
    if (!rs.GetRs(sql))
        return 0;
    struct Row
    {
        QString id, peon, job, invest;
    };
    // The rows are collected and the record set is closed before the first update, so no order is
    // written while the query is still open.
    QList<Row> rows;
    QSet<QString> seen;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row r;
        rs.GetFldVal(QStringLiteral("giveWorkId"), r.id);
        // the statement gives an order once per workload of it: each is written once
        if (seen.contains(r.id))
            continue;
        seen.insert(r.id);
        rs.GetFldVal(QStringLiteral("sumPeon"), r.peon);
        rs.GetFldVal(QStringLiteral("sumJob"), r.job);
        rs.GetFldVal(QStringLiteral("sumInvest"), r.invest);
        rows << r;
    }
    rs.Close();
    for (const Row &r : rows) {
        const QString invest = workerSum(r.invest, 3);
        // The balance is the budget less the invested sum, with null counted as 0 on both sides: a
        // budget of 5000 and 1200 invested leave 3800, and with no invested sum the balance is
        // 5000.
        if (!exec(h, setHead
                         + QStringLiteral("gwPeon=%1,gwJob=%2,investSum=%3,balance=iif(isnull(budgetAmount),0,budgetAmount)-iif(isnull(%3),0,%3) where giveWorkId='%4'")
                               .arg(workerSum(r.peon, 3), workerSum(r.job, 3), invest, q(r.id))))
            return 0;
    }
    return 1;
}

// The labour-cost columns of a ledger row, the same amount three times.
QString workerCostVals(const QString &amount) { return QStringLiteral("'%1','%1','%1'").arg(amount); }

// A bill's rows of the three cost ledgers removed.
int deleteWorkerCost(CKpDOHooker *h, const QString &tblName, const QString &billId)
{
    // All three ledgers are cleared, whether or not the bill named a sub-project or a site; where
    // it named none there is simply nothing to delete.
    for (const char *ledger : {"v_daySubProjCost", "v_dayProjCost", "v_consSiteCost"})
        if (!kpfin::deleteBillRows(h, QString::fromLatin1(ledger), tblName, billId))
            return 0;
    return 1;
}

// A bill's labour-cost rows: the sub-project's (when named), the project's and the site's (when named).
int postWorkerCost(CKpDOHooker *h, const QString &tblName, const QString &billType, const QString &billId, const QString &date,
                   const QString &projectId, const QString &subProjectId, const QString &projDetId, const QString &amount)
{
    // These five values open all three inserts, so each column list must begin with tblName,
    // costDate, billType, billId, projectId in this order.
    const QString head = QStringLiteral("'%1','%2','%3','%4','%5'").arg(tblName, date, billType, q(billId), q(projectId));
    if (!subProjectId.trimmed().isEmpty()
        && !exec(h, QStringLiteral("insert into v_daySubProjCost(tblName,costDate,billType,billId,projectId,subProjectId,soLbCost,laborCost,actCost) values (%1,'%2',%3)")
                        .arg(head, q(subProjectId), workerCostVals(amount))))
        return 0;
    // The project's row is written for every bill; the sub-project and site rows are additions to
    // it, carrying the same amount.
    if (!exec(h, QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,soLbCost,laborCost,actCost) values (%1,%2)")
                     .arg(head, workerCostVals(amount))))
        return 0;
    if (projDetId.trimmed().isEmpty())
        return 1;
    QString site;
    // The site key is the one column written without quotes, hence the check for a whole number.
    if (!workerKey(projDetId, &site))
        return 0;
    return exec(h, QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,soLbCost,laborCost,actCost) values (%1,%2,%3)")
                       .arg(head, site, workerCostVals(amount)));
}

}  // namespace

// ---- shared operations ----

int RepriceWorkloadCost(CKpDOHooker *h, const QString &projectId, const QString &staffId, const QString &beginDate,
                        const QString &endDate, int add)
{
    // Adds the day-wage amounts of one person's workloads in a project and period to rows already
    // posted (add 1), or takes them off again (add 0). It changes existing ledger rows and inserts
    // none, and both end dates belong to the period. It is not repeatable: a second call with add
    // 1 would count the wages twice.
    QString b, e;
    if (!workerDateLit(beginDate, &b) || !workerDateLit(endDate, &e))
        return 0;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select workLoadId,subProjectId,dayAmount from v_wlAndSlry \t\twhere projectId='%1' and staffId='%2' and workDate>=%3 and workDate<=%4")
                      .arg(q(projectId), q(staffId), b, e)))
        return 0;
    struct Row
    {
        QString id, sub;
        KpMoney amount;
    };
    QList<Row> rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row r;
        QString amount;
        rs.GetFldVal(QStringLiteral("workLoadId"), r.id);
        rs.GetFldVal(QStringLiteral("subProjectId"), r.sub);
        rs.GetFldVal(QStringLiteral("dayAmount"), amount);
        r.amount = KpMoney::fromDb(amount);
        rows << r;
    }
    rs.Close();
    for (const Row &r : rows) {
        // Workloads without a day-wage amount, such as pure piece work, leave the ledgers as they
        // are.
        if (r.amount.isZero())
            continue;
        // The amount is signed here, so one statement serves both directions. The parentheses
        // around it in the statement keep a negative amount together: 240 taken off reads
        // "+(-240.000)".
        const QString a = (add ? r.amount : -r.amount).toFixed(3);
        // Null columns are read as 0 first, because null plus an amount would stay null. The row
        // is identified by table name, bill id and project together, as other kinds of bill share
        // these ledgers.
        const QString set = QStringLiteral("set soLbCost=iif(isnull(soLbCost),0,soLbCost)+(%1),laborCost=iif(isnull(laborCost),0,laborCost)+(%1),actCost=iif(isnull(actCost),0,actCost)+(%1) where tblName='%2' and billId='%3' and projectId='%4'")
                                .arg(a, kWorkLoadTbl, q(r.id), q(projectId));
        // Only a workload that names a sub-project was given a row in that ledger.
        if (!r.sub.trimmed().isEmpty() && !exec(h, QStringLiteral("update v_daySubProjCost ") + set))
            return 0;
        // the site ledger follows the project's, so that both give the same labour cost
        if (!exec(h, QStringLiteral("update v_dayProjCost ") + set) || !exec(h, QStringLiteral("update v_consSiteCost ") + set))
            return 0;
    }
    return 1;
}

// Refreshes every work order that has a workload of this person in the period. The person only
// selects the orders; the totals written are those the statistics view gives for the whole order.
int RefreshGiveWorkByPeriod(CKpDOHooker *h, const QString &staffId, const QString &beginDate, const QString &endDate)
{
    QString b, e;
    if (!workerDateLit(beginDate, &b) || !workerDateLit(endDate, &e))
        return 0;
    return refreshGiveWork(h,
                           QStringLiteral("select a.giveWorkId,sumPeon,sumJob,sumInvest from v_gwStatFromWlAndSlry a inner join v_wlAndSlry b on a.giveWorkId=b.giveWorkId \t\twhere b.staffId='%1' and b.workDate>=%2 and b.workDate<=%3")
                               .arg(q(staffId), b, e),
                           QStringLiteral("update giveWork set "));
}

// The same refresh for the order of a single workload. The workload's row must still exist, since
// the order is found through it; a workload without an order gives no rows and counts as success.
int RefreshGiveWorkByWorkload(CKpDOHooker *h, const QString &workLoadId)
{
    QString id;
    if (!workerKey(workLoadId, &id))
        return 0;
    return refreshGiveWork(h,
                           QStringLiteral("select a.giveWorkId,sumPeon,sumJob,sumInvest from v_gwStatFromWlAndSlry a inner join v_wlAndSlry b on a.giveWorkId=b.giveWorkId \t\twhere b.workLoadId=%1").arg(id),
                           QStringLiteral("update giveWork set  "));
}

// With post 0 the workload's ledger rows are deleted, otherwise they are inserted. Inserting does
// not look for older rows, so a workload already posted has to be removed first.
int PostWorkloadCost(CKpDOHooker *h, const QString &workLoadId, const QString &projDetId, int post)
{
    QString id;
    if (!workerKey(workLoadId, &id))
        return 0;
    if (!post)
        return deleteWorkerCost(h, kWorkLoadTbl, id);
    Record r;
    // A workload that is not in the view has nothing to post and counts as success; only a failed
    // query gives 0.
    const int found = kpfin::fetchRecord(QStringLiteral("select projectId,subProjectId,workDate,peon,dayAmount,job from v_wlAndSlry where workLoadId=%1").arg(id), &r);
    if (found <= 0)
        return found == 0 ? 1 : 0;
    QString date;
    if (!kpfin::dateOf(h, r, QStringLiteral("workDate"), QStringLiteral("计工日期"), &date))
        return 0;
    // Labour cost is the day-wage amount plus the piece-work sum: 300 for days and 500 for piece
    // work post 800.
    const KpMoney amount = KpMoney::fromDb(r["dayAmount"]) + KpMoney::fromDb(r["job"]);
    return postWorkerCost(h, kWorkLoadTbl, kWorkLoadType, id, date, r["projectId"], r["subProjectId"], projDetId,
                          amount.toFixed(4) + QStringLiteral("00"));
}

// ---- day wages ----

int CDHWorkerDaySalary::TrgForIns()
{
    // A bill that does not count yet posts nothing, and that is a success.
    if (!kpbill::postsNow(this, kDaySalaryDO))
        return 1;
    Record bill;
    if (kpfin::fetchRecord(QStringLiteral("select projectId,beginDate,endDate from workerDaySalary where workerDaySalaryId='%1'").arg(q(m_strRowID)), &bill) <= 0)
        return 0;
    CKpRs rs;
    // Each person is taken once. Someone with two rows in the bill would otherwise have the same
    // workloads repriced twice, since repricing goes by person and period, not by row.
    if (!rs.GetRs(QStringLiteral("select distinct staffId from workerDaySalaryDet where workerDaySalaryId='%1'").arg(q(m_strRowID))))
        return 0;
    QStringList staff;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString s;
        rs.GetFldVal(short(0), s);
        staff << s;
    }
    rs.Close();
    // For each person the posted cost is raised first and the work orders are recomputed after it;
    // the first failure ends the run with 0.
    for (const QString &s : staff)
        if (!RepriceWorkloadCost(this, bill["projectId"], s, bill["beginDate"], bill["endDate"], 1)
            || !RefreshGiveWorkByPeriod(this, s, bill["beginDate"], bill["endDate"]))
            return 0;
    return 1;
}

int CDHWorkerDaySalaryDet::CheckOverlap(int *ok)
{
    const QString project = GetMainCtrlAttr(QStringLiteral("projectId")), staff = getCtrl(this, QStringLiteral("staffId"));
    const QString begin = GetMainCtrlAttr(QStringLiteral("beginDate")), end = GetMainCtrlAttr(QStringLiteral("endDate"));
    QString b, e, self;
    if (!workerDateLit(begin, &b) || !workerDateLit(end, &e)) {
        *ok = 0;
        return refuse(this, QStringLiteral("“开始日期”和“结束日期”必须是有效的日期，请重新填写！"));
    }
    // A stored row is excluded from its own check by its key. A new row has no key yet, self stays
    // empty and the search covers all rows.
    const QString key = getCtrl(this, QStringLiteral("workerDaySalaryDetId")).trimmed();
    if (!key.isEmpty()) {
        if (!workerKey(key, &self)) {
            *ok = 0;
            return 0;
        }
        self = QStringLiteral("workerDaySalaryDetId<>%1 and ").arg(self);
    }
    CKpRs rs;
    // A stored period is clear of the new one only when it lies wholly before or wholly after it.
    // Shared end days conflict: a stored 1 to 31 March clashes with one starting on 31 March, not
    // with one starting on 1 April. This keeps a person's day wage in a project unambiguous for
    // any date.
    if (!rs.GetRs(QStringLiteral("select * from v_workerDaySalaryDet_dq where %1 projectId='%2' and staffId='%3' and ( not ((beginDate<%4 and endDate<%4) or (beginDate>%5 and endDate>%5)) )")
                      .arg(self, q(project), q(staff), b, e))) {
        *ok = 0;
        return 0;
    }
    if (rs.IsEOF())
        return 1;
    *ok = 0;
    return refuse(this, QStringLiteral(" 工程编号：“%1”中员工编号：“%2”员工姓名：“%3”\n\n 在开始日期=“%4”和结束日期=“%5”之内的日工资记录已存在，\n\n 请重新填写！")
                            .arg(project, staff, getCtrl(this, QStringLiteral("staffName")), begin.left(10), end.left(10)));
}

int CDHWorkerDaySalaryDet::TrgInsteadIns(int *ok)
{
    *ok = 1;
    // The verdict travels in ok; the returned 0 is the same for a refusal and a pass.
    CheckOverlap(ok);
    return 0;
}

int CDHWorkerDaySalaryDet::TrgForIns()
{
    if (!kpbill::postsNow(this, kDaySalaryDO))
        return 1;
    // a new bill's rows go in before the bill: the bill's own trigger prices them once it is stored
    Record bill;
    const int found = kpfin::fetchRecord(QStringLiteral("select projectId from workerDaySalary where workerDaySalaryId='%1'").arg(q(m_strMainDORowID)), &bill);
    if (found <= 0)
        return found == 0 ? 1 : 0;
    // The period and project belong to the bill and are read from its page, the person from this
    // row.
    const QString project = GetMainCtrlAttr(QStringLiteral("projectId")), staff = getCtrl(this, QStringLiteral("staffId"));
    const QString begin = GetMainCtrlAttr(QStringLiteral("beginDate")), end = GetMainCtrlAttr(QStringLiteral("endDate"));
    return RepriceWorkloadCost(this, project, staff, begin, end, 1) && RefreshGiveWorkByPeriod(this, staff, begin, end);
}

// Takes the wages of the selected rows back out of the ledgers and work orders. The query must
// give projectId, staffId, beginDate and endDate, and its rows must belong to one bill, since a
// single project and period are kept for all of them. No rows means nothing to undo and returns 1.
int CDHWorkerDaySalaryDet::UndoRows(const QString &sql)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return 0;
    if (rs.IsEOF())
        return 1;
    QString project, begin, end;
    QStringList staff;
    for (bool firstRow = true; !rs.IsEOF(); rs.MoveNext(), firstRow = false) {
        QString s;
        if (firstRow)
            rs.GetFldVal(QStringLiteral("projectId"), project);
        rs.GetFldVal(QStringLiteral("staffId"), s);
        rs.GetFldVal(QStringLiteral("beginDate"), begin);
        rs.GetFldVal(QStringLiteral("endDate"), end);
        // A person in several rows is undone once, because the subtraction covers all of their
        // workloads in the period at one go.
        if (!staff.contains(s))
            staff << s;
    }
    rs.Close();
    const QString bill = m_strMainDORowID;
    // The order matters. The amounts are read and subtracted while the wage is still stored, then
    // the wage is set to 0, and the work orders are recomputed last so that their totals no longer
    // contain it. The zeroing goes by bill and person, so it touches all rows of that person in
    // the bill.
    for (const QString &s : staff)
        if (!RepriceWorkloadCost(this, project, s, begin, end, 0)
            || !exec(this, QStringLiteral("update workerDaySalaryDet set daySalary=0 where workerDaySalaryId='%1' and staffId='%2'").arg(q(bill), q(s)))
            || !RefreshGiveWorkByPeriod(this, s, begin, end))
            return 0;
    return 1;
}

int CDHWorkerDaySalaryDet::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // Wages that were not in force never reached the ledgers, so there is nothing to take back.
    if (!kpbill::postsNow(this, kDaySalaryDO))
        return 0;
    QString sql;
    // Filled when single rows are deleted, for example "12,15"; empty when the whole bill goes,
    // and then all its rows are undone. The list enters the statement as it is, so it must consist
    // of whole numbers.
    const QString deleted = m_strDeledID.trimmed();
    if (!deleted.isEmpty()) {
        if (!isIntList(deleted)) {
            *ok = 0;
            return 0;
        }
        sql = QStringLiteral(" select projectId,staffId,beginDate,endDate from v_workerDaySalaryDet_dq where workerDaySalaryDetId in(%1)").arg(deleted);
    } else {
        sql = QStringLiteral(" select projectId,staffId,beginDate,endDate from v_workerDaySalaryDet_dq where workerDaySalaryId='%1'").arg(q(m_strMainDORowID));
    }
    if (!UndoRows(sql))
        *ok = 0;
    return 0;
}

int CDHWorkerDaySalaryDet::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    if (kpbill::auditInForce(this, kDaySalaryDO))
        return 0;
    // The new period is checked before anything is undone, so a refused change leaves ledgers and
    // work orders as they were.
    if (!CheckOverlap(ok))
        return 0;
    QString key;
    if (!workerKey(m_strRowID, &key)) {
        *ok = 0;
        return 0;
    }
    // Undoes the row as it is still stored, with its old person and period, not the values now on
    // the page.
    if (!UndoRows(QStringLiteral(" select projectId,staffId,beginDate,endDate from v_workerDaySalaryDet_dq where workerDaySalaryDetId=%1").arg(key)))
        *ok = 0;
    return 0;
}

// ---- workload ----

int CDHWorkLoad::VerifyBeforeCreateSql()
{
    // Fills an empty id from the name typed beside it. An id already given is kept, and an empty
    // name is skipped. A name that finds nothing leaves the id empty and still passes; only a
    // failed query stops the save.
    const auto lookUp = [this](const char *idCtrl, const char *nameCtrl, const QString &sql) {
        const QString id = QString::fromLatin1(idCtrl);
        const QString name = getCtrl(this, QString::fromLatin1(nameCtrl));
        if (!getCtrl(this, id).trimmed().isEmpty() || name.trimmed().isEmpty())
            return true;
        QString found;
        if (kpfin::firstValue(sql.arg(q(name)), &found) < 0)
            return false;
        setCtrl(this, id, found);
        return true;
    };
    return lookUp("projectId", "projectName", QStringLiteral("select projectId from project where projectName='%1'"))
           && lookUp("subProjectId", "subProjectName", QStringLiteral("select subProjectId from v_subProjInfo where subProjectName='%1'"));
}

int CDHWorkLoad::VerifyIns()
{
    const QString date = getCtrl(this, QStringLiteral("workDate")).trimmed();
    if (date.isEmpty())
        return kpbill::refuseAt(this, QStringLiteral("“计工日期”是必填项，请首先填写计工日期！"), QStringLiteral("workDate"));
    // One of the two must be given: days worked, which are priced by the day wage, or a piece-work
    // sum, which is an amount already.
    const QString peon = getCtrl(this, QStringLiteral("peon")).trimmed(), job = getCtrl(this, QStringLiteral("job")).trimmed();
    if (peon.isEmpty() && job.isEmpty())
        return refuse(this, QStringLiteral("“日工工数”和“包工金额”不能全为空！"));
    const QString project = getCtrl(this, QStringLiteral("projectId"));
    // Days need a wage to be priced with, so an approved day wage of this person in this project
    // must cover the date, both end days included. Only its existence matters here; the value read
    // is not used. Piece work alone skips this check.
    if (!peon.isEmpty()) {
        QString d;
        if (!workerDateLit(date, &d))
            return kpbill::refuseAt(this, QStringLiteral("“计工日期”：“%1” 不是有效的日期，请重新填写！").arg(date), QStringLiteral("workDate"));
        QString wage;
        const int found = kpfin::firstValue(QStringLiteral("select daySalary from v_workerDaySalaryDet_dq where isAudited=1 and projectId='%1' and staffId='%2' and (beginDate<=%3 and endDate>=%3)")
                                                .arg(q(project), q(getCtrl(this, QStringLiteral("staffId"))), d),
                                            &wage);
        if (found < 0)
            return 0;
        if (found == 0)
            return refuse(this, QStringLiteral("由于该劳务人员在【日工资标准】中没有与当前计工日期：“%1” 对应的日工工资，\n\n所以无法统计该劳务人员当前日工工数所对应的日工折款，请填写该劳务人员对应阶段的【日工资标准】！").arg(date));
    }
    const QString order = getCtrl(this, QStringLiteral("giveWorkId")).trimmed();
    if (!order.isEmpty()) {
        QString any;
        // The work order must belong to the workload's own project, otherwise the labour would be
        // totalled in one project's order and its cost posted to another project.
        const int found = kpfin::firstValue(QStringLiteral("select giveWorkId from giveWork where giveWorkId='%1' and projectId='%2'").arg(q(order), q(project)), &any);
        if (found < 0)
            return 0;
        if (found == 0)
            return refuse(this, QStringLiteral("【工作量】中的“工程编号”必须和所选【派工单】中的“工程编号”一致！"));
    }
    return 1;
}

int CDHWorkLoad::TrgForIns()
{
    if (!kpbill::postsNow(this, kWorkLoadDO))
        return 1;
    if (!kpfin::consSiteStep(this, QStringLiteral("workload")) || !RefreshGiveWorkByWorkload(this, m_strRowID))
        return 0;
    // The site is passed in from the page because the query in PostWorkloadCost does not read it.
    return PostWorkloadCost(this, m_strRowID, getCtrl(this, QStringLiteral("projDetId")), 1);
}

int CDHWorkLoad::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, kWorkLoadDO))
        return 0;
    QString id;
    // The ledger rows go first; if they cannot be removed, the record and its work order stay
    // unchanged.
    if (!workerKey(m_strRowID, &id) || !PostWorkloadCost(this, id, QString(), 0)) {
        *ok = 0;
        return 0;
    }
    // a withdrawn approval keeps the record but takes it out of the work orders
    const bool withdrawing = m_bInAudit && kpbill::auditInForce(this, kWorkLoadDO);
    Record kept;
    // The days and the piece-work sum are read before they are zeroed below, so that they can be
    // put back.
    if (withdrawing && kpfin::fetchRecord(QStringLiteral("select peon,job from workLoad where workLoadId=%1").arg(id), &kept) <= 0)
        return 0;
    // The work order is found through this record, which therefore still has to exist during the
    // refresh. Setting its figures to 0 makes it count for nothing: an order with workloads of 10
    // and 4 days shows 10 after the second is taken out.
    if (!exec(this, QStringLiteral("update workLoad set peon=0,job=0 where workLoadId=") + id) || !RefreshGiveWorkByWorkload(this, id)) {
        *ok = 0;
        return 0;
    }
    // Restored only after the refresh, so the order keeps the lowered totals while the record
    // shows its figures again. An empty figure goes back as null, not as 0.
    if (withdrawing
        && !exec(this, QStringLiteral("update workLoad set peon=%1,job=%2 where workLoadId=%3")
                           .arg(workerSum(kept["peon"], 4), workerSum(kept["job"], 4), id)))
        *ok = 0;
    return 0;
}

int CDHWorkLoad::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("　　　　说明：1、如果工程上使用派工单来管理分项目，则应在本单据填写派工单号，否则此处的日工和包工不会计入派工单中。\t\t<br>　　　　 　　　　2、请不要把包工工作消耗的日工填到日工工数中，以免发生重复计算。");
    return 1;
}

// ---- payments ----

CDHPayWorker::CDHPayWorker()
    : CKpDayBookBill({kPayWorkerDO, QStringLiteral("payWorker"), QStringLiteral("payWorkerId"),
                      QStringLiteral("select projectId,projectName,payWorkerDate,staffName,payWorkerAmount,payType,accountId,inTime from payWorker where payWorkerId='"),
                      {QStringLiteral("projectId"), QStringLiteral("projectName"), QStringLiteral("payWorkerDate"), QStringLiteral("payWorkerAmount"),
                       QStringLiteral("payType"), QStringLiteral("accountId"), QStringLiteral("staffName")}})
{
}

int CDHPayWorker::TrgForIns()
{
    // The site step runs only for a payment that counts now; the day-book entry itself is left to
    // the base class, which gets its contents from Rows.
    if (PostsNow() && !kpfin::consSiteStep(this, QStringLiteral("payWorker")))
        return 0;
    return CKpDayBookBill::TrgForIns();
}

bool CDHPayWorker::Rows(const Record &r, QString *date, QList<kpfin::DayRow> *rows)
{
    KpMoney amount;
    // An amount or date that cannot be used ends here with false, before a row is added.
    if (!kpfin::amountOf(this, r, QStringLiteral("payWorkerAmount"), QStringLiteral("支款金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("payWorkerDate"), QStringLiteral("支款日期"), date))
        return false;
    // a payment of 0 or less is kept without a day-book entry
    if (amount > KpMoney())
        rows->append({kpfin::bookOf(r["payType"], r["accountId"]), -amount,
                      QStringLiteral("支付 %1 （%2）").arg(r["staffName"], r["payType"]), r["projectId"], r["projectName"]});
    // True with an empty list is a valid result. A payment of 500 gives one row of -500, as money
    // leaving the cash or deposit book, and a payment of 0 gives none.
    return true;
}

// ---- deductions ----

int CDHDeductWorker::TrgForIns()
{
    // Nothing is posted, and success reported, while the deduction does not count yet.
    if (!kpbill::postsNow(this, kDeductDO))
        return 1;
    Record r;
    // The record is read back from the table, so the posting uses the stored values; a missing
    // record is a failure here, unlike in PostWorkloadCost.
    if (kpfin::fetchRecord(QStringLiteral("select projectId,subProjectId,deductDate,deductAmount,inTime,projDetId from deductWorker where deductWorkerId='%1'").arg(q(m_strRowID)), &r) <= 0)
        return 0;
    if (!kpfin::consSiteStep(this, kDeductTbl))
        return 0;
    KpMoney amount;
    QString date;
    // Both values are checked before the first insert, so a bad amount or date leaves no partial
    // posting. A deduction of 200 then posts -200 in each ledger it concerns.
    if (!kpfin::amountOf(this, r, QStringLiteral("deductAmount"), QStringLiteral("扣款金额"), &amount)
        || !kpfin::dateOf(this, r, QStringLiteral("deductDate"), QStringLiteral("扣款日期"), &date))
        return 0;
    // the deduction lowers the cost: its amount negated (a negative one raises it)
    return postWorkerCost(this, kDeductTbl, kDeductType, m_strRowID, date, r["projectId"], r["subProjectId"], r["projDetId"],
                          (-amount).toString());
}

int CDHDeductWorker::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // Rows are removed under the same condition as they were posted; a failure is reported through
    // ok only.
    if (kpbill::postsNow(this, kDeductDO) && !deleteWorkerCost(this, kDeductTbl, m_strRowID))
        *ok = 0;
    return 0;
}
