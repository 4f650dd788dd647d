// Labour, subcontracting, processing, measure and management plans: their totals in the project's
// cost-plan summary, the construction site of their lines and the single-line deletions of their
// line queries.
#include "app/project/DHCostPlan.h"

#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// Moves the totals of the five plan families into and out of the project's cost-plan summary,
// through one shared set of hooks driven by this table of names. A saved plan is read back with
// ReadPlan and its whole total applied; a deletion withdraws that same total. Deleting a single
// line instead lowers the stored plan total and applies what remains. The deletion hooks report
// failure through *ok, while TrgForIns answers with its return value.
const KpCostPlanFamily kCostPlanFamilies[] = {
    {75, "laborCostPlan", "laborCPId", "laborCostPlanDet", "v_laborCostPlanDet_dq", "PBLaborCost", true, false},
    {78, "subletCostPlan", "subletCPId", "subletCostPlanDet", "v_subletCostPlanDet_dq", "PBSubletCost", true, false},
    {81, "processCostPlan", "processCPId", "processCostPlanDet", "v_processCostPlanDet_dq", "PBMtrlProcess", true, true},
    {84, "measureCostPlan", "measureCPId", "measureCostPlanDet", "v_measureCostPlanDet_dq", "PBMeasureCost", false, true},
    {88, "manageCostPlan", "manageCPId", "manageCostPlanDet", "v_manageCostPlanDet_dq", "PBManageFee", false, true},
};

QString planLatin(const char *s) { return QString::fromLatin1(s); }

QString planField(CKpRs &rs, int i)
{
    QString v;
    rs.GetFldVal(short(i), v);
    return v;
}

bool planIsCmd(const QString &cmd, const QString &name) { return cmd.compare(name, Qt::CaseInsensitive) == 0; }

}  // namespace

const KpCostPlanFamily &KP_CostPlanFamily(KpCostPlanKind kind)
{
    // The enum value is the row index, so the table rows must stay in the order Labour, Sublet,
    // Process, Measure, Manage.
    return kCostPlanFamilies[int(kind)];
}

int CKpCostPlanHead::ReadPlan(KpMoney *total, QString *projectId)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select totalAmount,projectId from %1 where %2='%3'")
                      .arg(planLatin(m_family.table), planLatin(m_family.keyCol), q(m_strRowID))))
        return -1;
    if (rs.IsEOF())
        return 0;
    bool ok = false;
    *total = KpMoney::fromDb(planField(rs, 0), &ok);
    *projectId = planField(rs, 1);
    // An amount that fromDb cannot convert counts as a failed read, so the callers stop before
    // they post anything.
    return ok ? 1 : -1;
}

int CKpCostPlanHead::TrgInsteadDel(int *ok)
{
    if (!kpbill::postsNow(this, m_family.planDO))
        return 0;
    KpMoney total;
    QString project;
    if (ReadPlan(&total, &project) <= 0) {
        *ok = 0;
        return 0;
    }
    // TrgForIns applies nothing for a total of zero or less, so there is nothing to withdraw for
    // one here and *ok keeps the caller's value.
    if (total > KpMoney())
        *ok = WithdrawCostPlanComponent(planLatin(m_family.component), m_family.direct, project, total.toString(), this);
    return 0;
}

int CKpCostPlanHead::TrgForIns()
{
    if (!kpbill::postsNow(this, m_family.planDO))
        return 1;
    KpMoney total;
    QString project;
    if (ReadPlan(&total, &project) <= 0)
        return 0;
    if (!(total > KpMoney()))
        return 1;
    return ApplyCostPlanComponent(planLatin(m_family.component), m_family.direct, project, total.toString(), this);
}

int CKpCostPlanHead::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return planIsCmd(cmd, KpHookCmd::canAppendDTRec) ? 1 : 0;
}

int CKpCostPlanLine::TrgForIns()
{
    return kpbill::lineConsSite(this, planLatin(m_family.lineTable));
}

int CKpCostPlanRowsDq::TrgInsteadDel(int *ok)
{
    // Labour and subletting have rowsGated false, so their lines go on without asking postsNow.
    if (m_family.rowsGated && !kpbill::postsNow(this, m_family.planDO))
        return 0;
    // The row id goes into the where clause unquoted, as a number, so other text has to stop here.
    if (!isIntText(m_strRowID)) {
        *ok = 0;
        return 0;
    }
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select totalAmount,amount,%1,projectId from %2 where costPlanDetId=%3")
                      .arg(planLatin(m_family.keyCol), planLatin(m_family.rowsView), m_strRowID.trimmed()))
        || rs.IsEOF()) {
        *ok = 0;
        return 0;
    }
    bool okTotal = false, okAmount = false;
    const KpMoney total = KpMoney::fromDb(planField(rs, 0), &okTotal);
    const KpMoney amount = KpMoney::fromDb(planField(rs, 1), &okAmount);
    const QString plan = planField(rs, 2), project = planField(rs, 3);
    rs.Close();
    if (!okTotal || !okAmount) {
        *ok = 0;
        return 0;
    }
    // The parentheses keep a negative amount valid: -50 gives totalAmount-(-50). The summary then
    // gets the remainder of the total read before this update: a total of 1000 and a line of 300
    // leave 700 in the plan and pass 700 on.
    if (!exec(this, QStringLiteral("update %1 set totalAmount=totalAmount-(%2) where %3 ='%4'")
                        .arg(planLatin(m_family.table), amount.toString(), planLatin(m_family.keyCol), q(plan)))) {
        *ok = 0;
        return 0;
    }
    *ok = ApplyCostPlanComponent(planLatin(m_family.component), m_family.direct, project, (total - amount).toString(), this);
    return 0;
}

int CKpCostPlanRowsDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return planIsCmd(cmd, KpHookCmd::canDelDQRec) ? 1 : 0;
}
