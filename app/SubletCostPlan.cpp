// Subcontract, measure and processing bills against their cost plans or contracts, and the cost
// ledgers of subcontract progress, settlement and claim bills.
#include "app/PostingHelpers.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpRs.h"

#include <QHash>
#include <cmath>

using namespace kppost;

namespace {

// These texts are compared with the rule columns of costPlanCfg, so they must match the stored
// wording exactly. A rule text that is none of them lets a line pass.
const QString kSubletNoLimit = QStringLiteral("不做限制");
const QString kSubletRefuse = QStringLiteral("禁止保存");
const QString kSubletAsk = QStringLiteral("可以保存");

bool is(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }
// Both sides are rounded to six decimals, so floating-point residue from summing does not count as
// an excess: 100 is not less than 100.0000002, since both become 100000000, but it is less than
// 100.000001.
bool subletLess(double a, double b) { return std::llround(a * 1e6) < std::llround(b * 1e6); }

// Holds bill lines as well as plan lines. On the bill side price is the highest price of the
// group, on the plan side the lowest, and the plan side leaves name empty.
struct Line
{
    QString site, id, name;
    double price = 0, amount = 0;
};

// One line per construction site and sub-project: site, id, name, price, amount.
int readLines(const QString &sql, QList<Line> *out)
{
    CKpRs rs;
    // A failed query returns 0, while a query without rows returns 1 and leaves the list as it
    // was, so callers can tell an error from a bill without lines.
    if (!rs.GetRs(sql))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Line l;
        QString v;
        rs.GetFldVal(short(0), l.site);
        rs.GetFldVal(short(1), l.id);
        rs.GetFldVal(short(2), l.name);
        rs.GetFldVal(short(3), v);
        l.price = num(v);
        rs.GetFldVal(short(4), v);
        l.amount = num(v);
        out->append(l);
    }
    return 1;
}

// Sums of an amount expression by site and sub-project over the rows of a condition.
int readSums(const QString &view, const QString &amountExpr, const QString &cond, QHash<QString, double> *sums)
{
    // Totals are added to what the map already holds, so several views can be summed into one map,
    // as a contract change does. The addition also joins null-site and empty-site groups, which
    // arrive under the same site text.
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select iif(isnull(consSite),'',consSite) as consSite,subProjectId,sum(%1) from %2 where %3 group by consSite,subProjectId")
                      .arg(amountExpr, view, cond)))
        return 0;
    // The key is the site, the character U+001F and the id. Without the separator, site "A1" with
    // id "2" and site "A" with id "12" would share one total.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString site, id, v;
        rs.GetFldVal(short(0), site);
        rs.GetFldVal(short(1), id);
        rs.GetFldVal(short(2), v);
        (*sums)[site + u'\x1f' + id] += num(v);
    }
    return 1;
}

// The column order is the one readLines reads by position. The highest price stands for the group,
// so one overpriced detail row is enough to exceed the plan. A single arg call fills the
// placeholders, so a percent sign inside an id is not expanded again.
QString grouped(const QString &view, const QString &amountExpr, const QString &cond)
{
    return QStringLiteral("select iif(isnull(consSite),'',consSite) as consSite,subProjectId,subProjectName,max(price),sum(%1) \t\t\tfrom %2 where %3 group by consSite,subProjectId,subProjectName order by consSite,subProjectId")
        .arg(amountExpr, view, cond);
}

}  // namespace

// The bill kind picks the plan source, the rule query and the contract type. The bill's lines are
// then read from the views, their amounts replaced by running totals where several bills build up,
// and each line is matched to the plan by site and sub-project. The details must already be
// readable in the views, because a bill without lines passes. An unknown kind or a failed query
// gives 0.
int CheckSubletCostPlan(const QString &billKind, const QString &billId, const QString &contId, const QString &projectId,
                        const QString &subletType, const QString &contType, CKpDOHooker *pHooker)
{
    const QString bid = q(billId), cid = q(contId), pid = q(projectId);
    QString planName, planLines, cfgSql, usedType, caption;
    bool processing = false;
    CKpRs rs;
    // Leaves usedType empty when the contract is not found, which later turns off both comparisons
    // but not the questions about missing plan lines. It closes rs because the rule query uses the
    // same record set next.
    auto readType = [&](const QString &sql) -> bool {
        if (!rs.GetRs(sql))
            return false;
        usedType.clear();
        if (!rs.IsEOF())
            rs.GetFldVal(short(0), usedType);
        rs.Close();
        return true;
    };
    if (is(billKind, "subletCont") || is(billKind, "subletContChg")) {
        if (subletType == QStringLiteral("劳务分包")) {
            planName = QStringLiteral("人工成本计划");
            planLines = QStringLiteral("v_laborCostPlanDet_dq");
            cfgSql = QStringLiteral("select laborUse,laborPrice,laborAmt from costPlanCfg");
        } else if (subletType == QStringLiteral("专业分包")) {
            planName = QStringLiteral("分包成本计划");
            planLines = QStringLiteral("v_subletCostPlanDet_dq");
            cfgSql = QStringLiteral("select subletUse,subletPrice,subletAmt from costPlanCfg");
        } else {
            return 0;  // no plan for another kind of subcontract
        }
        usedType = contType;
    } else if (is(billKind, "subletPrg") || is(billKind, "subletSettle")) {
        planName = QStringLiteral("分包合同或变更");
        planLines = QStringLiteral("(select 'sl'&CStr(slCtSubProjDetId) as billId,projectId,subletContId,consSite,subProjectId,subProjectName,price,contAmt as amount \t\t\tfrom v_subletContSubProjDet_dq where subletContId='%1' \t\t\tunion \t\t\tselect 'slChg'&CStr(slCtSubProjChgDetId) as billId,projectId,subletContId,consSite,subProjectId,subProjectName,price,chgAmt as amount \t\t\tfrom v_slCtSubProjChgDet_dq  where subletContId='%1' ) as a ")
                        .arg(cid);
        // Each rule query selects the use flag, the price rule and the amount rule in this order,
        // because they are read by position below.
        cfgSql = QStringLiteral("select sltContUse,sltContPrice,sltContAmt from costPlanCfg");
        if (!readType(QStringLiteral("select contType from subletCont where subletContId='%1'").arg(cid)))
            return 0;
    } else if (is(billKind, "measureSubletCont")) {
        planName = QStringLiteral("措施费成本计划");
        planLines = QStringLiteral("v_measureCostPlanDet_dq");
        cfgSql = QStringLiteral("select measureUse,measurePrice,measureAmt from costPlanCfg");
        usedType = contType;
    } else if (is(billKind, "measureSubletPrg") || is(billKind, "mesuSbltSettle")) {
        planName = QStringLiteral("措施项目分包合同");
        planLines = QStringLiteral("(select projectId,consSite,subProjectId,subProjectName,price,contAmt as amount from v_msuSbltCntSubProjDet_dq where mesuSbltContId='%1' ) as a ").arg(cid);
        cfgSql = QStringLiteral("select msuContUse,msuContPrice,msuContAmt from costPlanCfg");
        if (!readType(QStringLiteral("select contType from measureSubletCont where mesuSbltContId='%1'").arg(cid)))
            return 0;
    } else if (is(billKind, "mtrlProcessCont") || (is(billKind, "finishedDelivery") && contId.isEmpty())) {
        // A delivery without a contract is held against the processing plan. This branch must stay
        // ahead of the plain finishedDelivery one, which filters by contract id.
        planName = QStringLiteral("加工成本计划");
        planLines = QStringLiteral("v_processCostPlanDet_dq");
        cfgSql = QStringLiteral("select processUse,processPrice,processQtty from costPlanCfg");
        // No contract type is read for processing bills; this flag turns on both the price and the
        // amount comparison instead.
        processing = true;
    } else if (is(billKind, "finishedDelivery")) {
        planName = QStringLiteral("材料加工合同");
        planLines = QStringLiteral("(select projectId,consSite,subProjectId,subProjectName,price,amount from v_processSubProjDet_dq where processContId='%1' ) as a ").arg(cid);
        cfgSql = QStringLiteral("select finishUse,finishPrice,finishQtty from costPlanCfg");
        processing = true;
    } else {
        return 0;
    }

    if (!rs.GetRs(cfgSql))
        return 0;
    if (rs.IsEOF())
        return 1;
    QString use, priceRule, amtRule;
    rs.GetFldVal(short(0), use);
    rs.GetFldVal(short(1), priceRule);
    rs.GetFldVal(short(2), amtRule);
    rs.Close();
    // Returning here also skips the questions about missing plan lines. If only one of the two
    // rules is "no limit", the check goes on and those questions are still asked.
    if (use.isEmpty() || use == QStringLiteral("否") || (priceRule == kSubletNoLimit && amtRule == kSubletNoLimit))
        return 1;

    // the bill's lines
    QList<Line> lines;
    QHash<QString, double> cuml;
    bool useCuml = false;
    if (is(billKind, "subletCont")) {
        caption = QStringLiteral("分包合同");
        if (!readLines(grouped(QStringLiteral("v_subletContSubProjDet_dq"), QStringLiteral("contAmt"),
                               QStringLiteral("subletContId='%1' and projectId='%2'").arg(cid, pid)), &lines))
            return 0;
    } else if (is(billKind, "subletContChg")) {
        caption = QStringLiteral("分包合同变更");
        // A change counts together with the contract and its other changes: 80 in the contract, 10
        // in an earlier change and 30 in this one put 120 against the plan.
        useCuml = true;
        if (!readLines(grouped(QStringLiteral("v_slCtSubProjChgDet_dq"), QStringLiteral("chgAmt"),
                               QStringLiteral("subletContChgId='%1' and projectId='%2'").arg(bid, pid)), &lines)
            || !readSums(QStringLiteral("v_slCtSubProjChgDet_dq"), QStringLiteral("iif(isnull(chgAmt),0,chgAmt)"),
                         QStringLiteral("subletContId='%1' and projectId='%2'").arg(cid, pid), &cuml)
            || !readSums(QStringLiteral("v_subletContSubProjDet_dq"), QStringLiteral("iif(isnull(contAmt),0,contAmt)"),
                         QStringLiteral("subletContId='%1' and projectId='%2'").arg(cid, pid), &cuml))
            return 0;
    } else if (is(billKind, "subletPrg") || is(billKind, "measureSubletPrg")) {
        const bool m = is(billKind, "measureSubletPrg");
        caption = m ? QStringLiteral("措施项目分包进度") : QStringLiteral("分包进度");
        const QString view = m ? QStringLiteral("v_measureSubletPrgDet_dq") : QStringLiteral("v_subletPrgDet_dq");
        const QString contCol = m ? QStringLiteral("mesuSbltContId") : QStringLiteral("subletContId");
        const QString keyCol = m ? QStringLiteral("measureSubletPrgId") : QStringLiteral("subletPrgId");
        // Progress is checked as the contract's total in this project, this bill included. With 60
        // billed before and 50 now the line counts as 110 and exceeds a contract amount of 100,
        // though neither bill does so alone.
        useCuml = true;
        if (!readLines(grouped(view, QStringLiteral("prgAmt"), QStringLiteral("%1='%2' and projectId='%3'").arg(keyCol, bid, pid)), &lines)
            || !readSums(view, QStringLiteral("iif(isnull(prgAmt),0,prgAmt)"), QStringLiteral("%1='%2' and projectId='%3'").arg(contCol, cid, pid), &cuml))
            return 0;
    } else if (is(billKind, "subletSettle") || is(billKind, "mesuSbltSettle")) {
        const bool m = is(billKind, "mesuSbltSettle");
        caption = m ? QStringLiteral("措施项目分包结算") : QStringLiteral("分包结算");
        // The amount already contains the cumulative progress, so no running total is taken. Nulls
        // become 0 because null plus a number is null and sum would leave the row out: progress 90
        // with a null debt must count as 90.
        if (!readLines(grouped(m ? QStringLiteral("v_mesuSbltSettleDet_dq") : QStringLiteral("v_subletSettleDet_dq"),
                               QStringLiteral("iif(isnull(cumlPrgAmt),0,cumlPrgAmt)+iif(isnull(debtAmt),0,debtAmt)"),
                               QStringLiteral("%1='%2' and projectId='%3' and %4='%5'")
                                   .arg(m ? QStringLiteral("mesuSbltSettleId") : QStringLiteral("subletSettleId"), bid, pid,
                                        m ? QStringLiteral("mesuSbltContId") : QStringLiteral("subletContId"), cid)), &lines))
            return 0;
    } else if (is(billKind, "measureSubletCont")) {
        caption = QStringLiteral("措施项目分包合同");
        if (!readLines(grouped(QStringLiteral("v_msuSbltCntSubProjDet_dq"), QStringLiteral("contAmt"),
                               QStringLiteral("mesuSbltContId='%1' and projectId='%2'").arg(cid, pid)), &lines))
            return 0;
    } else if (is(billKind, "mtrlProcessCont")) {
        caption = QStringLiteral("材料加工合同");
        if (!readLines(grouped(QStringLiteral("v_processSubProjDet_dq"), QStringLiteral("amount"),
                               QStringLiteral("processContId='%1' and projectId='%2'").arg(cid, pid)), &lines))
            return 0;
    } else {
        caption = QStringLiteral("材料加工交货");
        useCuml = true;
        // Deliveries without a contract form their own total, with null and empty contract ids
        // treated alike. This mirrors the choice of plan above, so they are not mixed with
        // contract deliveries.
        const QString contCond = contId.isEmpty() ? QStringLiteral("(processContId='' or processContId is null)")
                                                  : QStringLiteral("processContId='%1'").arg(cid);
        if (!readLines(grouped(QStringLiteral("v_finishedDeliveryDet_dq"), QStringLiteral("amount"),
                               QStringLiteral("finisDeliveryId='%1' and projectId='%2'").arg(bid, pid)), &lines)
            || !readSums(QStringLiteral("v_finishedDeliveryDet_dq"), QStringLiteral("iif(isnull(amount),0,amount)"),
                         QStringLiteral("projectId='%1' and %2").arg(pid, contCond), &cuml))
            return 0;
    }
    if (lines.isEmpty())
        return 1;
    // Only sub-projects on this bill are checked, with their price left as billed. The key must be
    // built as in readSums, since value gives 0 for an unknown key and the amount would then look
    // far too low.
    if (useCuml)
        for (Line &l : lines)
            l.amount = cuml.value(l.site + u'\x1f' + l.id);

    // the plan lines of the bill's sub-projects
    QStringList ids;
    for (const Line &l : lines)
        if (!ids.contains(q(l.id)))
            ids << q(l.id);
    QList<Line> plan;
    {
        // The lowest price and the summed amount are the limits. Site is not part of the
        // condition, so rows of other sites can come back; the comparison loop matches the site.
        if (!rs.GetRs(QStringLiteral("select iif(isnull(consSite),'',consSite) as consSite,subProjectId,min(price),sum(amount) from %1 where projectId='%2' and subProjectId in ('%3') group by consSite,subProjectId order by consSite,subProjectId")
                          .arg(planLines, pid, ids.join(QStringLiteral("','")))))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Line p;
            QString v;
            rs.GetFldVal(short(0), p.site);
            rs.GetFldVal(short(1), p.id);
            rs.GetFldVal(short(2), v);
            p.price = num(v);
            rs.GetFldVal(short(3), v);
            p.amount = num(v);
            // null and empty sites are one site
            bool merged = false;
            for (Line &e : plan)
                if (e.site == p.site && e.id == p.id) {
                    // The stricter price and the full amount are kept: price 12, amount 30 and
                    // price 10, amount 20 become price 10, amount 50. The lookup below stops at
                    // its first match and would otherwise miss the second row.
                    e.price = qMin(e.price, p.price);
                    e.amount += p.amount;
                    merged = true;
                }
            if (!merged)
                plan << p;
        }
        rs.Close();
    }
    const QString noAll = QStringLiteral("用户选择不保存！");
    if (plan.isEmpty())
        return ask(pHooker, QStringLiteral("在【%1】中不存在【%2】中这些子项目信息，是否继续保存！").arg(planName, caption), noAll);

    // A unit-price contract is held to the price and a lump-sum contract to the amount. Apart from
    // processing bills, any other type is only checked for missing plan lines.
    const bool checkPrice = usedType == QStringLiteral("单价合同") || processing;
    const bool checkAmt = usedType == QStringLiteral("总价合同") || processing;
    for (const Line &l : lines) {
        const Line *p = nullptr;
        for (const Line &r : plan)
            if (r.id == l.id && r.site == l.site) {
                p = &r;
                break;
            }
        if (!p) {
            if (!ask(pHooker, QStringLiteral(" 在【%1】中不存在 施工部位：“%2”，\n\n 子项目名称：“%3” 的子项目信息，是否继续保存！").arg(planName, l.site, l.name), noAll))
                return 0;
            continue;
        }
        const QString noText = QStringLiteral("用户选择不保存 施工部位：“%1”，子项目名称：“%2” 的子项目！").arg(l.site, l.name);
        // Gives 1 when the line may stay. Equal values pass; with 50 planned and 50.01 billed, the
        // rule decides between refusing and asking, and the first 0 ends the whole check.
        auto compare = [&](const QString &rule, const QString &what, double billV, double planV) -> int {
            if (!subletLess(planV, billV))
                return 1;
            const QString head = QStringLiteral(" 【%1】中 施工部位：“%2”，\n\n 子项目编号：“%3”，子项目名称：“%4”的 \n\n %5为：%6 超过了【%7】的%5：%8 ！")
                                     .arg(caption, l.site, l.id, l.name, what, fix(billV, 3), planName, fix(planV, 3));
            if (rule == kSubletRefuse)
                return refuse(pHooker, head + QStringLiteral("当前配置是禁止保存！"));
            if (rule == kSubletAsk)
                return ask(pHooker, head + QStringLiteral("是否继续保存？"), noText);
            return 1;
        };
        if (checkPrice && !compare(priceRule, QStringLiteral("单价"), l.price, p->price))
            return 0;
        if (checkAmt && !compare(amtRule, QStringLiteral("合价"), l.amount, p->amount))
            return 0;
    }
    return 1;
}

// Writes the bill to three ledgers: a row per detail with a project part to v_consSiteCost, a row
// per detail to v_daySubProjCost, and totals to v_dayProjCost. Nothing here undoes earlier inserts
// when a later one fails, so the caller has to treat 0 as the end of the whole posting.
int PostConsSiteCost(int nSign, const QString &billId, const QString &billDate, const QString &projectId,
                     const QString &billKind, CKpDOHooker *pHooker)
{
    // kind is kept in its exact spelling because it becomes the tblName value and also builds the
    // view and key names: subletPrg gives v_subletPrgDet_dq and subletPrgId.
    QString caption, amtCol, kind;
    if (is(billKind, "subletPrg")) {
        kind = QStringLiteral("subletPrg"); caption = QStringLiteral("分包进度"); amtCol = QStringLiteral("prgAmt");
    } else if (is(billKind, "subletSettle")) {
        kind = QStringLiteral("subletSettle"); caption = QStringLiteral("分包结算"); amtCol = QStringLiteral("debtAmt");
    } else if (is(billKind, "subletClaim")) {
        kind = QStringLiteral("subletClaim"); caption = QStringLiteral("分包索赔"); amtCol = QStringLiteral("claimAmt");
    } else if (is(billKind, "measureSubletPrg")) {
        kind = QStringLiteral("measureSubletPrg"); caption = QStringLiteral("措施项目分包进度"); amtCol = QStringLiteral("prgAmt");
    } else if (is(billKind, "mesuSbltSettle")) {
        kind = QStringLiteral("mesuSbltSettle"); caption = QStringLiteral("措施项目分包结算"); amtCol = QStringLiteral("debtAmt");
    } else {
        return 0;
    }
    QDate date;
    if (!parseDate(billDate, &date))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    struct Row { QString partId, type, subId; KpMoney amt; };
    QList<Row> rowsRead;
    QString subletType;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select subletType,projDetId,subProjType,subProjectId,%1 from v_%2Det_dq where %2Id='%3'")
                          .arg(amtCol, kind, q(billId))))
            return 0;
        bool first = true;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Row r;
            QString v;
            // The subcontract type of the first row decides the cost columns for the whole bill.
            if (first) {
                rs.GetFldVal(short(0), subletType);
                first = false;
            }
            rs.GetFldVal(short(1), r.partId);
            rs.GetFldVal(short(2), r.type);
            rs.GetFldVal(short(3), r.subId);
            rs.GetFldVal(short(4), v);
            r.amt = KpMoney::fromDb(v);
            // Sign 0 reverses a posting by adding opposite rows, not by deleting: 500 posted and
            // then -500 leave a net cost of 0.
            if (nSign == 0)
                r.amt = -r.amt;
            rowsRead << r;
        }
    }
    const bool specialist = subletType == QStringLiteral("专业分包");
    // These are the values of the first five columns, in the order tblName, costDate, billType,
    // billId, projectId. Each insert below must name those columns first.
    const QString lead = QStringLiteral("'%1','%2','%3','%4','%5'").arg(kind, d, caption, q(billId), q(projectId));
    KpMoney divTotal, measTotal;
    QList<Row> kept;
    for (const Row &r : rowsRead) {
        if (r.amt.isZero())
            continue;
        const bool measure = r.type == QStringLiteral("措施项目");
        // A row of some other type enters neither total, yet it is kept and still reaches
        // v_consSiteCost when it has a part id.
        if (r.type == QStringLiteral("分部分项"))
            divTotal += r.amt;
        else if (measure)
            measTotal += r.amt;
        kept << r;
        // A row without a project part has already been counted in its total and kept, so it is
        // missing from the site ledger only.
        if (r.partId.trimmed().isEmpty())
            continue;
        if (!isIntText(r.partId))
            return 0;
        // The part id goes into the SQL without quotes, hence the integer test before it; the
        // conversion also normalises the text, so " 007 " is written as 7.
        const QString part = QString::number(r.partId.trimmed().toLongLong());
        const QString a = r.amt.toFixed(3);
        QString sql;
        if (measure)
            sql = QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,measureCost,actCost,SPOValue) values (%1,%2,%3,%3,%3)").arg(lead, part, a);
        else if (!specialist)
            sql = QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,slLbCost,laborCost,actCost,SPOValue) values (%1,%2,%3,%3,%3,%3)").arg(lead, part, a);
        else
            sql = QStringLiteral("insert into v_consSiteCost(tblName,costDate,billType,billId,projectId,projDetId,subletCost,actCost,SPOValue) values (%1,%2,%3,%3,%3)").arg(lead, part, a);
        if (!exec(pHooker, sql))
            return 0;
    }
    // Measure rows go to measureCost whatever the subcontract type is, while division rows need
    // one of the two known types. A row that fits none of these writes nothing to this ledger.
    for (const Row &r : kept) {
        const QString a = r.amt.toString();
        const QString sp = QStringLiteral("%1,'%2'").arg(lead, q(r.subId));
        QString sql;
        if (r.type == QStringLiteral("分部分项") && specialist)
            sql = QStringLiteral("insert into v_daySubProjCost(tblName,costDate,billType,billId,projectId,subProjectId,subletCost,actCost) values (%1,%2,%2)").arg(sp, a);
        else if (r.type == QStringLiteral("分部分项") && subletType == QStringLiteral("劳务分包"))
            sql = QStringLiteral("insert into v_daySubProjCost(tblName,costDate,billType,billId,projectId,subProjectId,slLbCost,laborCost,actCost) values (%1,%2,%2,%2)").arg(sp, a);
        else if (r.type == QStringLiteral("措施项目"))
            sql = QStringLiteral("insert into v_daySubProjCost(tblName,costDate,billType,billId,projectId,subProjectId,measureCost,actCost) values (%1,%2,%2)").arg(sp, a);
        else
            continue;
        if (!exec(pHooker, sql))
            return 0;
    }
    // The test is on the total: division rows of 100 and -100 cancel out and write no project row,
    // although both have sub-project rows. Measure costs get a row of their own below, so one bill
    // can add two.
    if (!divTotal.isZero()) {
        const QString a = divTotal.toFixed(3);
        const QString sql = specialist
            ? QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,subletCost,actCost,SPOValue) values (%1,%2,%2,%2)").arg(lead, a)
            : QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,slLbCost,laborCost,actCost,SPOValue) values (%1,%2,%2,%2,%2)").arg(lead, a);
        if (!exec(pHooker, sql))
            return 0;
    }
    if (!measTotal.isZero()) {
        if (!exec(pHooker, QStringLiteral("insert into v_dayProjCost(tblName,costDate,billType,billId,projectId,measureCost,actCost,SPOValue) values (%1,%2,%2,%2)")
                               .arg(lead, measTotal.toFixed(3))))
            return 0;
    }
    return 1;
}
