// Salaries: adjustments set the basic salary, rewards and punishments freeze with their month's
// salary, salary bills post their cost (the head-office one spread over its allocation rows) and,
// paid, their payment into the day book.
#include "app/finance/DHSalary.h"

#include "app/BillRules.h"
#include "app/FinancePosting.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"

using namespace kppost;
using kpfin::Record;

namespace {

// These numbers identify the bills and their row lists. The first two go into m_names and are
// passed to postsNow and KP_GetViewAttr; the last becomes the suffix of the maxRowIdx_ control the
// page script looks up.
constexpr quint32 kStaffSalaryDO = 19;
constexpr quint32 kProjStaffSalaryDO = 24;
constexpr quint32 kSlryAllocatDetDO = 22;

// A stored date as "yyyy-MM-dd" (empty when it is none).
QString dayOf(const QString &stored)
{
    // Callers rely on this exact layout: MonthPaid cuts the first seven characters to get the
    // month, and HasLaterAdjust puts the text between # signs in its query.
    QDate d;
    return parseDate(stored.trimmed(), &d) ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The head office as the reward records and the ledgers name it.
bool isHeadOffice(const QString &projectId)
{
    // A blank project and '00' mean the same here, so code choosing between head office and
    // project must treat them alike.
    const QString p = projectId.trimmed();
    return p.isEmpty() || p == QLatin1String("00");
}

// The rewards and punishments of the month that count, per project and staff member.
QString rewardsOfMonth(const QString &month)
{
    // The month is compared as text, so it must look like '2024-03', the first seven characters of
    // the formatted date. Only records with waivCondition='否' are summed. Grouping gives at most
    // one row per project and staff member; without it the left joins in SetAutoLoadSql would
    // repeat a salary row for each reward.
    return QStringLiteral("select projectId,staffId,sum(rewarAmount) as rewarAmount,sum(punishAmount) as punishAmount from rewarAndPunish where Left(CStr(Format(rewarPunishDate,'yyyy-mm-dd')),7)='%1' and waivCondition='否' group by projectId,staffId")
        .arg(q(month));
}

// The attendance days of the month, per project and staff member.
QString attendanceOfMonth(const QString &month)
{
    // Uses the same month text and the same grouping as rewardsOfMonth, so this join does not
    // multiply the salary rows either.
    return QStringLiteral("select projectId,staffId,sum(attDays) as attDays from staffAtt where Left(CStr(Format(attDateTime,'yyyy-mm-dd')),7)='%1' group by projectId,staffId")
        .arg(q(month));
}

// The columns of an auto-loaded salary row: the view's salary with the month's attendance and rewards
// (every field of the row, the day salary and the memo empty).
QString salaryRowColumns()
{
    // A staff member without rewards gets nulls from the left join, and null plus a number is
    // null, which would blank the whole salary. Each part therefore counts as 0 when null. A
    // salary of 3000 with a reward of 200 and no punishment loads as 3200, in both shouldPaySlry
    // and paySlry.
    const QString plus = QStringLiteral("+iif(isnull(r.rewarAmount),0,r.rewarAmount)-iif(isnull(r.punishAmount),0,r.punishAmount)");
    return QStringLiteral("s.projectId,s.projectName,s.staffId,s.staffName,s.bsSalary,s.rlSalary,a.attDays,r.rewarAmount,r.punishAmount,"
                          "iif(isnull(s.shouldPaySlry),0,s.shouldPaySlry)%1 as shouldPaySlry,iif(isnull(s.paySlry),0,s.paySlry)%1 as paySlry,s.isInUse,"
                          "null as daySalary,null as memo")
        .arg(plus);
}

}  // namespace

// ---- salary information lists ----

int CDHStaffSlryDq::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    // Other commands are left alone with 0. For this one the two texts are appended in order,
    // first the name of the list and then the advice to the user, and 1 reports that it was
    // handled.
    if (cmd != KpHookCmd::msgForInvalidFK)
        return 0;
    out << QStringLiteral("总部员工信息") << QStringLiteral("请先在【员工信息】中填写需要用到的“员工姓名”！");
    return 1;
}

int CDHProjStaffDq::CommonProc(const QString &cmd, QStringList &, QStringList &out)
{
    if (cmd != KpHookCmd::msgForInvalidFK)
        return 0;
    out << QStringLiteral("项目部员工信息") << QStringLiteral("请先在【工程人员信息】的“管理人员名单“中填写需要用到的“员工姓名”！");
    return 1;
}

// ---- salary rows ----

int CDHStaffSalaryDet::SetAutoLoadSql(QString &sql)
{
    // Without a month there is nothing to join on, so the query below has a condition that is
    // never true and loads no rows.
    const QString month = GetMainCtrlAttr(QStringLiteral("salaryMonth")).trimmed();
    if (month.isEmpty()) {
        sql = QStringLiteral("select * from v_staffSlry where 1=-1");
        return 1;
    }
    // The view may hold a null, empty or '00' project for head-office staff, while attendance and
    // rewards are matched under '00'. The attendance join turns a blank project into '00', and the
    // reward join accepts either equal projects or a blank one against '00'. All three texts go in
    // with one arg call, so a percent sign inside an inserted text is not taken for a placeholder.
    sql = QStringLiteral("select %1 from (v_staffSlry s left join (%2) a on a.projectId=iif(isnull(s.projectId),'00',iif(s.projectId='','00',s.projectId)) and a.staffId=s.staffId) "
                         "left join (%3) r on r.staffId=s.staffId and (r.projectId=s.projectId or ((isnull(s.projectId) or s.projectId='') and r.projectId='00')) "
                         "where s.isInUse='是' and (isnull(s.projectId) or s.projectId='' or s.projectId='00') order by s.staffId")
              .arg(salaryRowColumns(), attendanceOfMonth(month), rewardsOfMonth(month));
    return 1;
}

int CDHStaffSalaryDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    // Once the rows are loaded, the bill's slryAmount is taken from the total of the paySlry
    // column. PostCost and the day book later work from that stored amount.
    kpbill::copyColumnTotals(this, {{"paySlry_sum", "slryAmount"}});
    return 1;
}

int CDHProjStaffSlryDet::SetAutoLoadSql(QString &sql)
{
    const QString month = GetMainCtrlAttr(QStringLiteral("salaryMonth")).trimmed();
    const QString project = GetMainCtrlAttr(QStringLiteral("projectId")).trimmed();
    // A project counts as chosen when its name is filled in; the query below then filters on its
    // projectId. If month or name is missing, no rows are loaded.
    if (month.isEmpty() || GetMainCtrlAttr(QStringLiteral("projectName")).trimmed().isEmpty()) {
        sql = QStringLiteral("select * from v_projStaff where 1=-1");
        return 1;
    }
    // Project staff carry a real project id, so both joins compare the ids directly, without the
    // '00' mapping the head-office query needs. Rewards and attendance from another project are
    // not picked up.
    sql = QStringLiteral("select %1 from (v_projStaff s left join (%2) a on a.projectId=s.projectId and a.staffId=s.staffId) "
                         "left join (%3) r on r.projectId=s.projectId and r.staffId=s.staffId "
                         "where s.isInUse='是' and s.projectId='%4' order by s.staffId")
              .arg(salaryRowColumns(), attendanceOfMonth(month), rewardsOfMonth(month), q(project));
    return 1;
}

int CDHSlryAllocatDet::SetAutoLoadSql(QString &sql)
{
    // The head office is left out of the rows because its share is whatever the rows leave over,
    // which PostCost books to '00' by itself.
    sql = QStringLiteral("select * from project where projStatus='建设中' and projectId<>'00' and isEnable='是' and isAudited=1");
    return 1;
}

// ---- salary bills ----

CDHStaffSalary::CDHStaffSalary()
    : m_names({kStaffSalaryDO, QStringLiteral("staffSalary"), QStringLiteral("总部员工工资"), false})
{
}

// The last value, true, is the project flag. The base class methods test it to read the project
// columns, check against head-office bills and remove construction-site costs.
CDHProjStaffSlry::CDHProjStaffSlry()
    : CDHStaffSalary({kProjStaffSalaryDO, QStringLiteral("projStaffSalary"), QStringLiteral("项目部员工工资"), true})
{
}

// The page's allocation amounts (from the salary total and each row's percentage) and day salaries
// (from each row's basic salary and the month's working days); each changed control's handlers run.
QString CDHStaffSalary::GetInpExtJs()
{
    // %1 is filled with the allocation rows' number and %2 with the salary rows' number, so the
    // script must contain no other percent sign followed by a digit. Amounts are rounded to two
    // decimals: a total of 12345.67 at 15 percent gives 1851.85, and a basic salary of 6600 over
    // 22 days gives 300. A percentage that is not a number clears its amount, while a missing
    // basic salary, or working days of zero, leaves the day salary as it was.
    return QStringLiteral(R"(
function XEF_SlryCtrl(name) {
	var l = document.getElementsByName(name);
	return l.length > 0 ? l[0] : null;
}
function XEF_SlryNum(v) {
	var s = String(v === null || v === undefined ? '' : v);
	return s.replace(/\s/g, '') != '' && !isNaN(s);
}
function XEF_SlryFire(c) {
	if (c && typeof c.onchange == 'function') c.onchange();
}
function XEF_GetAllocAmount(ctrlName, rowPostfix, DOID) {
	var rows = XEF_SlryCtrl('maxRowIdx_%1');
	if (!rows) return;
	var total = XEF_SlryCtrl('slryAmount');
	var amount = total && XEF_SlryNum(total.value) ? parseFloat(total.value) : 0;
	var n = parseInt(rows.value, 10);
	for (var i = 0; i <= n; i++) {
		var pct = XEF_SlryCtrl('allocPercent_' + i), out = XEF_SlryCtrl('allocAmount_' + i);
		if (!pct || !out) continue;
		if (!XEF_SlryNum(pct.value)) out.value = '';
		else out.value = String(Math.round(amount * parseFloat(pct.value) * 0.01 * 100) / 100);
		XEF_SlryFire(out);
	}
}
function XEF_CalcDaySlry(ctrlName, rowPostfix, DOID) {
	var wd = XEF_SlryCtrl('workDays'), rows = XEF_SlryCtrl('maxRowIdx_%2');
	if (!wd || !rows || !XEF_SlryNum(wd.value) || parseFloat(wd.value) == 0) return;
	var days = parseFloat(wd.value);
	var n = parseInt(rows.value, 10);
	for (var i = 0; i <= n; i++) {
		var bs = XEF_SlryCtrl('bsSalary_' + i), out = XEF_SlryCtrl('daySalary_' + i);
		if (!bs || !out || !XEF_SlryNum(bs.value)) continue;
		out.value = String(Math.round(parseFloat(bs.value) / days * 100) / 100);
		XEF_SlryFire(out);
	}
}
)")
        .arg(kSlryAllocatDetDO)
        .arg(salaryRowsDO());
}

quint32 CDHStaffSalary::salaryRowsDO() const
{
    // The salary rows are the first detail list of the bill's view. With 0 the script looks for
    // maxRowIdx_0 and stops if there is no such control.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(m_names.doid);
    return va ? va->detailDO[0] : 0;
}

int CDHStaffSalary::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("说明：如果没有填写员工的“日工资”和“出勤”，则 <b>实际工资=基本工资</b>；如果填写了员工的“日工资”和“出勤”，则 <b>实际工资=日工资*出勤</b>。");
    return 1;
}

int CDHStaffSalary::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // An update first takes back what the bill had posted, using the row as still stored, so that
    // posting the changed bill does not count its cost and payment twice.
    return TrgInsteadDel(ok);
}

// Returns 0 to stop the save, 1 when no staff member of this bill also has a bill of the other
// kind for the month, and otherwise the user's answer. It is a question, not a ban, because
// someone may be paid on both sides.
int CDHStaffSalary::CheckPaidTwice(const QString &month)
{
    // the staff of this bill only, on both kinds of bill
    const QString sql = m_names.project
                            ? QStringLiteral("select b.staffId,b.staffName from v_staffSalaryDet_dq a inner join v_projStaffSalaryDet_dq b \t\ton a.staffId=b.staffId and a.salaryMonth=b.salaryMonth where b.salaryMonth='%1' and b.staffSalaryId='%2'")
                            : QStringLiteral("select a.staffId,a.staffName from v_staffSalaryDet_dq a inner join v_projStaffSalaryDet_dq b \t\ton a.staffId=b.staffId and a.salaryMonth=b.salaryMonth where a.salaryMonth='%1' and a.staffSalaryId='%2'");
    CKpRs rs;
    if (!rs.GetRs(sql.arg(q(month), q(m_strRowID))))
        return 0;
    if (rs.IsEOF())
        return 1;
    // Only the first staff member found is named in the question, even if several are on both
    // bills.
    QString id, name;
    rs.GetFldVal(short(0), id);
    rs.GetFldVal(short(1), name);
    rs.Close();
    const QString where = m_names.project ? QStringLiteral("总部") : QStringLiteral("项目部");
    return ask(this, QStringLiteral("员工：%1（%2）的 %3 月份的工资已在%4发放！\n\n是否继续保存？").arg(name, id, month, where),
               QStringLiteral("员工：%1（%2）的 %3 月份的工资已在%4发放，用户选择不保存。").arg(name, id, month, where));
}

// Spreads the bill's cost over the projects of its allocation rows and books the rest to the head
// office. With a total of 10000 and rows of 3000 and 5000, three cost rows are written: 3000, 5000
// and 2000 for '00'. The project arguments are not used, since the rows name the projects.
int CDHStaffSalary::PostCost(const QString &date, const QString &amount, const QString &, const QString &)
{
    const KpMoney total = KpMoney::fromDb(amount);
    const QString insert = QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,manageFee,actCost)values ('%1','%2','%3','%4','%5',%6,%6)");
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select projectId,allocPercent,allocAmount from slryAllocatDet where staffSalaryId='%1'").arg(q(m_strRowID))))
        return 0;
    // The rows are collected first and inserted only after the loop, so a refusal over the limits
    // comes before this method has written any cost row.
    struct Row
    {
        QString project;
        KpMoney amount;
    };
    QList<Row> rows;
    KpMoney percent, allocated;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString project, p, a;
        rs.GetFldVal(QStringLiteral("projectId"), project);
        rs.GetFldVal(QStringLiteral("allocPercent"), p);
        rs.GetFldVal(QStringLiteral("allocAmount"), a);
        const KpMoney rowAmount = KpMoney::fromDb(a);
        // A row without an amount posts nothing, and its percentage is not counted towards the
        // limit either.
        if (rowAmount.isZero())
            continue;
        percent += KpMoney::fromDb(p);
        allocated += rowAmount;
        // The limit is checked on the running sum; exactly 100 percent still passes.
        if (percent > KpMoney::fromUnits(100 * KpMoney::kUnit))
            return refuse(this, QStringLiteral("工资分摊比例大于100！"));
        // more than the salary paid would raise the projects' costs above it
        if (allocated > total)
            return refuse(this, QStringLiteral("工资分摊金额大于工资总额！"));
        rows << Row{project, rowAmount};
    }
    rs.Close();
    for (const Row &r : rows)
        if (!exec(this, insert.arg(m_names.table, date, m_names.billType, q(m_strRowID), q(r.project), r.amount.toFixed(3))))
            return 0;
    // When the rows use up the whole total there is no remainder and no '00' row. With no
    // allocation rows the full amount goes to the head office.
    if (total > allocated
        && !exec(this, insert.arg(m_names.table, date, m_names.billType, q(m_strRowID), QStringLiteral("00"), (total - allocated).toFixed(3))))
        return 0;
    return 1;
}

// A project bill has no allocation: its whole amount goes to its own project and, if the bill
// names a projDetId, once more to that entry in the site costs. The single value fills both
// manageFee and actCost.
int CDHProjStaffSlry::PostCost(const QString &date, const QString &amount, const QString &projectId, const QString &projDetId)
{
    const QString a = KpMoney::fromDb(amount).toFixed(3);
    if (!exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,manageFee,actCost)values ('%1','%2','%3','%4','%5',%6,%6)")
                        .arg(m_names.table, date, m_names.billType, q(m_strRowID), q(projectId), a)))
        return 0;
    const QString site = projDetId.trimmed();
    if (site.isEmpty())
        return 1;
    // The number goes into the statement without quotes, so any text that is not a whole number is
    // stopped here with 0.
    if (!isIntText(site))
        return 0;
    return exec(this, QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,projectId,projDetId,manageFee,actCost)values ('%1','%2','%3','%4','%5',%6,%7,%7)")
                          .arg(m_names.table, date, m_names.billType, q(m_strRowID), q(projectId), QString::number(site.toLongLong()), a));
}

// Posts the stored bill: first the checks, then the cost, then the payment. Here 1 means success
// and 0 failure, unlike in TrgInsteadDel, which reports through ok.
int CDHStaffSalary::TrgForIns()
{
    if (!kpbill::postsNow(this, m_names.doid))
        return 1;
    const QString cols = m_names.project
                             ? QStringLiteral("salaryMonth,isSettle,payDate,slryAmount,payType,accountId,projectId,projectName,inTime,projDetId")
                             : QStringLiteral("salaryMonth,isSettle,payDate,slryAmount,payType,accountId,inTime");
    Record r;
    if (kpfin::fetchRecord(QStringLiteral("SELECT %1 FROM %2 WHERE staffSalaryId = '%3'").arg(cols, m_names.table, q(m_strRowID)), &r) <= 0)
        return 0;
    if (m_names.project && !kpfin::consSiteStep(this, m_names.table))
        return 0;
    // The question comes before any cost or day-book row is posted, so answering no leaves neither
    // behind.
    if (!CheckPaidTwice(r["salaryMonth"]))
        return 0;
    KpMoney amount;
    if (!kpfin::amountOf(this, r, QStringLiteral("slryAmount"), QStringLiteral("工资总额"), &amount))
        return 0;
    // A bill with a zero total is valid but posts nothing, so its pay date is not checked.
    // TrgInsteadDel skips zero amounts in the same way.
    if (amount.isZero())
        return 1;
    QString date;
    if (!kpfin::dateOf(this, r, QStringLiteral("payDate"), QStringLiteral("发放日期"), &date))
        return 0;
    // Head-office bills do not read project columns, so the ledger gets the fixed id '00' and name
    // instead.
    const QString projectId = m_names.project ? r["projectId"] : QStringLiteral("00");
    const QString projectName = m_names.project ? r["projectName"] : QStringLiteral("公司总部");
    if (!PostCost(date, amount.toString(), projectId, r["projDetId"]))
        return 0;
    // The cost is booked whether or not the bill is settled; only a settled one also gets a
    // payment in the day book.
    if (r["isSettle"] != QStringLiteral("是"))
        return 1;
    const bool cash = r["payType"] == QStringLiteral("现金");
    // The amount is negative because the payment takes money out of the book. The book follows
    // from the payment type and account.
    return kpfin::postDayBook(this, QStringLiteral("ins"), date, r["inTime"],
                              cash ? QStringLiteral("支付 员工工资（现金）") : QStringLiteral("支付 员工工资（银行转账）"), m_strRowID, -amount,
                              m_names.table, kpfin::bookOf(r["payType"], r["accountId"]), projectId, projectName);
}

// Takes back what TrgForIns posted. It returns 0 on every path, so success or failure must be read
// from ok, which is cleared only when reading or removing something fails.
int CDHStaffSalary::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!kpbill::postsNow(this, m_names.doid))
        return 0;
    const QString cols = m_names.project ? QStringLiteral("isSettle,payDate,slryAmount,payType,accountId,projectId,projectName")
                                         : QStringLiteral("isSettle,payDate,slryAmount,payType,accountId");
    Record r;
    if (kpfin::fetchRecord(QStringLiteral("SELECT %1 FROM %2 WHERE staffSalaryId = '%3'").arg(cols, m_names.table, q(m_strRowID)), &r) <= 0) {
        *ok = 0;
        return 0;
    }
    const KpMoney amount = KpMoney::fromDb(r["slryAmount"]);
    if (amount.isZero())
        return 0;
    // Cost rows are found by table name and bill id, so all allocation rows and the head-office
    // remainder go together without being recalculated. Site costs exist only for project bills.
    if (!kpfin::deleteBillRows(this, QStringLiteral("v_dayProjCost"), m_names.table, m_strRowID)
        || (m_names.project && !kpfin::deleteBillRows(this, QStringLiteral("v_consSiteCost"), m_names.table, m_strRowID))) {
        *ok = 0;
        return 0;
    }
    if (r["isSettle"] != QStringLiteral("是"))
        return 0;
    const QString projectId = m_names.project ? r["projectId"] : QStringLiteral("00");
    const QString projectName = m_names.project ? r["projectName"] : QStringLiteral("公司总部");
    // Passes the same negative amount, book and project as the "ins" call in TrgForIns; only the
    // action differs, and the time and text stay empty. Change both calls together, or deleting a
    // bill will no longer match its payment.
    if (!kpfin::postDayBook(this, QStringLiteral("del"), dayOf(r["payDate"]), QString(), QString(), m_strRowID, -amount, m_names.table,
                            kpfin::bookOf(r["payType"], r["accountId"]), projectId, projectName))
        *ok = 0;
    return 0;
}

// Looks at the control on the page, not the stored row, because it is called before the insert or
// update. Both the return value and ok tell the result.
int CDHProjStaffSlry::CheckMonth(int *ok)
{
    *ok = 1;
    if (!GetCtrlAttr(QStringLiteral("salaryMonth"), QString()).trimmed().isEmpty())
        return 1;
    *ok = 0;
    return refuse(this, QStringLiteral("请填写工资月份！"));
}

int CDHProjStaffSlry::TrgInsteadIns(int *ok)
{
    // The return value can be dropped here because ok already carries the refusal.
    CheckMonth(ok);
    return 0;
}

int CDHProjStaffSlry::TrgInsteadUpd(int *ok)
{
    // The month is checked before the old postings are removed, so a refused update leaves them in
    // place.
    if (!CheckMonth(ok))
        return 0;
    return TrgInsteadDel(ok);
}

// ---- adjustments ----

int CDHSlryAdjust::HasLaterAdjust()
{
    // Compares the stored row, not the page, with the same person's other adjustments. Only
    // strictly later dates count, so two on the same day do not block each other. With adjustments
    // on 2024-03-01 and 2024-05-01, the first has a later one and the second has none. A row that
    // is missing or has no readable date counts as having none.
    Record r;
    if (kpfin::fetchRecord(QStringLiteral("select staffId,adjustDate from salaryAdjust where adjustId='") + q(m_strRowID) + u'\'', &r) <= 0)
        return 0;
    const QString day = dayOf(r["adjustDate"]);
    if (day.isEmpty())
        return 0;
    return first(QStringLiteral("select * from salaryAdjust where staffId='%1' and adjustDate>%2%3%4").arg(q(r["staffId"]), QStringLiteral("#"), day, QStringLiteral("#"))) > 0;
}

// An earlier adjustment is locked because staff.basicSalary already holds the result of the later
// one.
int CDHSlryAdjust::IsUpdRO() { return HasLaterAdjust(); }

// Deleting an adjustment also puts back the salary it replaced. That is right only for the latest
// one: after 3000 to 3500 to 4000, deleting the last restores 3500, while deleting the first would
// set 3000 although 4000 applies.
int CDHSlryAdjust::VerifyDel()
{
    if (HasLaterAdjust())
        return kpbill::refuseInBox(QStringLiteral("有晚于当前日期的工资调整单据，不能删除该记录！"));
    Record r;
    if (kpfin::fetchRecord(QStringLiteral("select staffId,basicSalary from salaryAdjust where adjustId='") + q(m_strRowID) + u'\'', &r) <= 0)
        return 0;
    return exec(this, QStringLiteral("update staff set basicSalary=%1 where staffId='%2'")
                          .arg(KpMoney::fromDb(r["basicSalary"]).toFixed(3), q(r["staffId"])));
}

int CDHSlryAdjust::TrgForIns()
{
    // The adjustment must already be stored under m_strRowID, since the check reads its date from
    // the table. On refusal the date field gets the focus.
    if (HasLaterAdjust()) {
        kpbill::refuseInBox(QStringLiteral("当前日期不能早于最后一次调整日期，请重新填写调整日期！"));
        focus(this, QStringLiteral("adjustDate"));
        return 0;
    }
    KpMoney salary;
    if (!kpbill::money(this, GetCtrlAttr(QStringLiteral("behinAdjSala"), QString()), &salary))
        return 0;
    const QString staff = GetCtrlAttr(QStringLiteral("staffId"), QString());
    // an adjustment saved without the salary it replaces (an import) records the staff's one, so
    // that its deletion restores it
    if (!exec(this, QStringLiteral("update salaryAdjust set basicSalary=(select basicSalary from staff where staffId='%1') where adjustId='%2' and basicSalary is null")
                        .arg(q(staff), q(m_strRowID))))
        return 0;
    // This must follow the update above, which reads the old salary from the same staff row. In
    // the other order the adjustment would record the new salary as the one it replaced.
    return exec(this, QStringLiteral("update staff set basicSalary=%1 where staffId='%2'").arg(salary.toFixed(3), q(staff)));
}

// ---- rewards and punishments ----

int CDHRewarAndPunish::MonthPaid()
{
    // Finds out whether a salary bill already covers the staff member in the month of this record;
    // a date of 2024-03-15 is looked up as '2024-03'. Head-office records are matched by staff
    // alone, project records by project as well. The query does not ask whether the bill is
    // settled, so an unsettled one freezes the record too.
    Record r;
    if (kpfin::fetchRecord(QStringLiteral("select rewarPunishDate,projectId,staffId from rewarAndPunish where rewarPunishId='") + q(m_strRowID) + u'\'', &r) <= 0)
        return 0;
    const QString month = dayOf(r["rewarPunishDate"]).left(7);
    const QString sql = isHeadOffice(r["projectId"])
                            ? QStringLiteral("select * from v_staffSalaryDet_dq where salaryMonth='%1' and staffId='%2' ").arg(q(month), q(r["staffId"]))
                            : QStringLiteral("select * from v_projStaffSalaryDet_dq where salaryMonth='%1' and projectId='%2' and staffId='%3' ")
                                  .arg(q(month), q(r["projectId"]), q(r["staffId"]));
    // Any result other than 0 counts as paid, whereas HasLaterAdjust accepts only a positive one.
    return first(sql) != 0;
}

// A loaded salary row already includes the month's rewards and punishments, so changing one
// afterwards would no longer agree with the bill.
int CDHRewarAndPunish::IsUpdRO() { return MonthPaid(); }

int CDHRewarAndPunish::VerifyDel()
{
    if (MonthPaid())
        return kpbill::refuseInBox(QStringLiteral("该员工对应的本月工资已经发放，不能删除该单据！"));
    return 1;
}

int CDHRewarAndPunish::TrgForIns()
{
    // MonthPaid reads the new record from the table by its id, so the record has to be stored
    // before this check can find its month.
    if (MonthPaid())
        return kpbill::refuseInBox(QStringLiteral("该员工对应的本月工资已经发放，不能再新增本月的奖罚单！"));
    return 1;
}
