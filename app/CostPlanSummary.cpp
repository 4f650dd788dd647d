// The project's cost-plan summary: a plan family's component in and out. Every NULL the
// statements read counts as 0, so a summary with empty columns keeps the other components; the
// profit is NULL while the contract total is 0 or NULL, and the rate reads the same profit the
// profit column gets (both engines evaluate the SET expressions on the old row).
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"

#include <QRegularExpression>

using namespace kppost;

namespace {

QString costPlanZeroNull(const QString &col) { return QStringLiteral("iif(isnull(%1),0,%1)").arg(col); }

// "update projCostPlan set ..." with the profit and rate after the cost grows by delta (an SQL term).
QString costPlanUpdate(const QString &costSets, const QString &delta, const QString &tail, const QString &projectId)
{
    const QString profit = QStringLiteral("%1-(%2)").arg(costPlanZeroNull(QStringLiteral("PBProfit")), delta);
    return QStringLiteral("update projCostPlan set %1,PBProfit=iif(contTtlAmt=0 or contTtlAmt is null,null,%2),"
                          "PBProfitRat=iif(contTtlAmt=0,null,(%2)*100/contTtlAmt),%3 where projectId='%4' ")
        .arg(costSets, profit, tail, q(projectId));
}

// A plain decimal number, the only thing these statements take as an amount.
bool costPlanNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

}  // namespace

int ApplyCostPlanComponent(const QString &component, bool direct, const QString &projectId, const QString &total,
                           CKpDOHooker *pHooker)
{
    if (!costPlanNumber(total))
        return 0;
    const QString delta = QStringLiteral("(%1)-%2").arg(total, costPlanZeroNull(component));
    QString sets = QStringLiteral("PBCost=%1+(%2)").arg(costPlanZeroNull(QStringLiteral("PBCost")), delta);
    if (direct)
        sets.prepend(QStringLiteral("PBDirectCost=%1+(%2),").arg(costPlanZeroNull(QStringLiteral("PBDirectCost")), delta));
    return exec(pHooker, costPlanUpdate(sets, delta, QStringLiteral("%1=(%2)").arg(component, total), projectId));
}

int WithdrawCostPlanComponent(const QString &component, bool direct, const QString &projectId, const QString &total,
                              CKpDOHooker *pHooker)
{
    if (!costPlanNumber(total))
        return 0;
    const QString delta = QStringLiteral("-(%1)").arg(total);
    QString sets = QStringLiteral("PBCost=%1+(%2)").arg(costPlanZeroNull(QStringLiteral("PBCost")), delta);
    if (direct)
        sets.prepend(QStringLiteral("PBDirectCost=%1+(%2),").arg(costPlanZeroNull(QStringLiteral("PBDirectCost")), delta));
    return exec(pHooker, costPlanUpdate(sets, delta, QStringLiteral("%1=NULL").arg(component), projectId));
}
