/*
 * Builds the SQL of two stored views as unions over one constant table of movement kinds, and
 * replaces both views in the database as a unit. Each table row becomes one select: mqCreate picks
 * the rows for the wanted view and cost way, and mqSelect turns a row into columns and a where
 * clause, with mqPair supplying the signed quantities and mqStockCondition the stock filter. The
 * rebuild runs the two finished statements inside a transaction, a named one when the caller
 * already has one open. Nothing is kept between calls; the shared state is the global data agent,
 * whose engine decides between dropping a view and replacing it.
 */
#include "app/material/MtrlQueries.h"

#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"

using namespace kppost;

namespace {

// The quantity of a column: the line's, its negation, or none.
enum MqSign { MqZero, MqPlus, MqMinus };

// The stock condition of an arm, on the column named by the arm.
enum MqStock {
    MqAnyStock,   // none
    MqInStock,    // a stock other than "加工厂" and "项目现场"
    MqOutOfStock, // empty, "加工厂" or "项目现场"
    MqStockSet,   // any stock
    MqStockEmpty, // no stock
};

// In which query and cost way an arm stands.
enum MqWhere { MqPs = 1, MqPart = 2, MqPartRequisition = 4 };

// One select of the unions. The texts go into the SQL unescaped, so they must stay plain names.
// bill, date and projectName may be null, and mqSelect then puts a substitute in their place; the
// other texts are used without a check and must be set.
struct MqArm
{
    // Bits of MqWhere. MqPart and MqPartRequisition both lead to v_mtrlProjPart, the second only
    // when purchaseWay is false.
    int where;
    // psStock filters the arm in v_ps_mtrl, partStock in v_mtrlProjPart. The first purchase arm,
    // for example, leaves out "加工厂" and "项目现场" in the first view but takes any non-empty stock in
    // the second.
    MqStock psStock, partStock;
    const char *view, *tbl, *type;
    const char *key, *bill, *date, *project, *projectName;
    bool org;            // material columns orgMaterialInfoId, orgMaterialName, orgSpec, orgUnit
    const char *stock;   // the stock column of the conditions
    const char *price, *qty;
    // Signs of the quantity and amount pairs. usePurchase and useRequisition are alternatives for
    // the same columns, useQtty and useAmt: a consumption gives 0 there in the purchase way and
    // +quantity in the requisition way.
    MqSign in, out, usePurchase, useRequisition, add;
    const char *part;    // prefix of the project-part columns (move: "des", "src")
};

// For arms that stand in both views, whichever the cost way.
constexpr int kPsPart = MqPs | MqPart;

// clang-format off
const MqArm kMqArms[] = {
    {kPsPart, MqInStock, MqStockSet, "v_mtrlInstockDetail_dq", "mtrlInstock", "材料采购", "instockDetailId", "instockId", "inStockDate", "projectId", "projectName",
     false, "stockName", "price", "quantity", MqPlus, MqZero, MqPlus, MqZero, MqPlus, ""},
    {kPsPart, MqOutOfStock, MqStockEmpty, "v_mtrlInstockDetail_dq", "mtrlInstock", "材料采购", "instockDetailId", "instockId", "inStockDate", "projectId", "projectName",
     false, "stockName", "price", "quantity", MqZero, MqZero, MqPlus, MqPlus, MqZero, ""},
    {kPsPart, MqAnyStock, MqAnyStock, "v_mtrlConsumeDetail_dq", "mtrlConsume", "领料出库", "consumeDetailId", "consumeId", "consumeDate", "projectId", "projectName",
     false, "stockName", "preInPrice", "quantity", MqZero, MqPlus, MqZero, MqPlus, MqMinus, ""},
    {MqPs, MqInStock, MqAnyStock, "v_orgMtrlDeliveryDet_dq", "orgMtrlDelivery", "加工领料", "orgMtrlDeliveryDetId", "orgMtrlDeliveryId", "deliveryDate", "projectId", "projectName",
     true, "stockName", "price", "quantity", MqZero, MqPlus, MqZero, MqPlus, MqMinus, ""},
    {kPsPart, MqStockSet, MqStockSet, "v_mtrlMoveDetail_dq", "mtrlMove", "材料调入", "moveDetailId", "moveId", "moveDate", "desProjId", "desProjName",
     false, "desStockName", "preInPrice", "quantity", MqPlus, MqZero, MqPlus, MqZero, MqPlus, "des"},
    {kPsPart, MqStockEmpty, MqStockEmpty, "v_mtrlMoveDetail_dq", "mtrlMove", "材料调入", "moveDetailId", "moveId", "moveDate", "desProjId", "desProjName",
     false, "desStockName", "preInPrice", "quantity", MqZero, MqZero, MqPlus, MqPlus, MqZero, "des"},
    {kPsPart, MqStockSet, MqStockSet, "v_mtrlMoveDetail_dq", "mtrlMove", "材料调出", "moveDetailId", "moveId", "moveDate", "srcProjId", "srcProjName",
     false, "srcStockName", "preInPrice", "quantity", MqZero, MqPlus, MqMinus, MqZero, MqMinus, "src"},
    {kPsPart, MqStockEmpty, MqStockEmpty, "v_mtrlMoveDetail_dq", "mtrlMove", "材料调出", "moveDetailId", "moveId", "moveDate", "srcProjId", "srcProjName",
     false, "srcStockName", "preInPrice", "quantity", MqZero, MqZero, MqMinus, MqMinus, MqZero, "src"},
    {kPsPart, MqAnyStock, MqAnyStock, "v_mtrlReturnInStockDetail_dq", "mtrlReturnInstock", "退料入库", "returnInStockDetId", "returnInstockId", "mtrlReturnDate", "projectId", "projectName",
     false, "stockName", "preInPrice", "quantity", MqPlus, MqZero, MqZero, MqMinus, MqPlus, ""},
    {kPsPart, MqAnyStock, MqAnyStock, "v_mtrlLossDetail_dq", "mtrlLoss", "材料报损", "lossDetailId", "lossId", "lossDate", "projectId", "projectName",
     false, "stockName", "preInPrice", "quantity", MqZero, MqPlus, MqZero, MqPlus, MqMinus, ""},
    {kPsPart, MqStockSet, MqStockSet, "v_mtrlRefundDetail_dq", "mtrlRefund", "材料退货", "refundDetailId", "refundId", "refundDate", "projectId", "projectName",
     false, "stockName", "price", "quantity", MqZero, MqPlus, MqMinus, MqZero, MqMinus, ""},
    {kPsPart, MqStockEmpty, MqStockEmpty, "v_mtrlRefundDetail_dq", "mtrlRefund", "材料退货", "refundDetailId", "refundId", "refundDate", "projectId", "projectName",
     false, "stockName", "price", "quantity", MqZero, MqZero, MqMinus, MqMinus, MqZero, ""},
    // the opening stock: no line view, a fixed date, the quantity only added
    {MqPs, MqAnyStock, MqAnyStock, "initMtrlStock", "initMtrlStock", "期初工程材料库存", "initMtrlStockId", nullptr, nullptr, "projectId", nullptr,
     false, "stockName", "buyPrice", "initQuantity", MqZero, MqZero, MqZero, MqZero, MqPlus, ""},
    // the processing requisitions by project part, in the requisition way only
    {MqPartRequisition, MqAnyStock, MqStockSet, "v_orgMtrlDeliveryDet_dq", "orgMtrlDelivery", "加工领料", "orgMtrlDeliveryDetId", "orgMtrlDeliveryId", "deliveryDate", "projectId", "projectName",
     true, "stockName", "price", "quantity", MqZero, MqPlus, MqPlus, MqPlus, MqMinus, ""},
    {MqPartRequisition, MqAnyStock, MqStockEmpty, "v_orgMtrlDeliveryDet_dq", "orgMtrlDelivery", "加工领料", "orgMtrlDeliveryDetId", "orgMtrlDeliveryId", "deliveryDate", "projectId", "projectName",
     true, "stockName", "price", "quantity", MqZero, MqZero, MqPlus, MqPlus, MqZero, ""},
};
// clang-format on

QString mqL(const char *s) { return QString::fromUtf8(s); }

// The text starts with " and ", so it can only follow an existing condition. Null and '' both
// count as no stock, hence each filter tests both. MqInStock and MqOutOfStock exclude each other,
// as do MqStockSet and MqStockEmpty, so two arms that differ in such a pair never take the same
// line twice.
QString mqStockCondition(MqStock s, const QString &col)
{
    const QString c = QStringLiteral("a.") + col;
    switch (s) {
    case MqAnyStock: return QString();
    case MqInStock: return QStringLiteral(" and %1 is not null and %1<>'' and %1 not in ('加工厂','项目现场')").arg(c);
    case MqOutOfStock: return QStringLiteral(" and (%1 is null or %1='' or %1 in ('加工厂','项目现场'))").arg(c);
    case MqStockSet: return QStringLiteral(" and %1 is not null and %1<>''").arg(c);
    case MqStockEmpty: return QStringLiteral(" and (%1 is null or %1='')").arg(c);
    }
    return QString();
}

// The quantity and amount columns of one sign.
QString mqPair(MqSign s, const MqArm &a, const char *qtyName, const char *amtName)
{
    // The quantity column varies by arm (initQuantity for the opening stock), the amount does not:
    // the view or table of each arm must have a column named amount.
    const QString qty = QStringLiteral("a.") + mqL(a.qty);
    switch (s) {
    // The zeros are cast like the real values, so that the column keeps its type in each select of
    // the union.
    case MqZero: return QStringLiteral("CDbl(0) as %1,CCur(0) as %2").arg(mqL(qtyName), mqL(amtName));
    case MqPlus: return QStringLiteral("CDbl(%1) as %2,CCur(a.amount) as %3").arg(qty, mqL(qtyName), mqL(amtName));
    case MqMinus: return QStringLiteral("CDbl(-%1) as %2,CCur(-a.amount) as %3").arg(qty, mqL(qtyName), mqL(amtName));
    }
    return QString();
}

// One arm as a complete select. UNION matches columns by position, so the order built here is what
// makes the arms fit together; a column added for one arm only would break the statement.
QString mqSelect(const MqArm &a, bool purchaseWay, bool part)
{
    const QString s = QStringLiteral("CStr(%1) as %2");
    QStringList c;
    // Without a bill column the line's key serves as billId too, so an opening stock row has the
    // same number in detailId and billId. Without a date column the literal #1900-01-01# stands
    // in, and without a project name column a subselect fetches the name.
    c << s.arg(u'\'' + mqL(a.tbl) + u'\'', QStringLiteral("tblName")) << s.arg(u'\'' + mqL(a.type) + u'\'', QStringLiteral("billType"))
      << QStringLiteral("CLng(a.%1) as detailId").arg(mqL(a.key))
      << s.arg(QStringLiteral("a.") + mqL(a.bill ? a.bill : a.key), QStringLiteral("billId"))
      << (a.date ? QStringLiteral("a.%1 as billDate").arg(mqL(a.date)) : QStringLiteral("#1900-01-01# as billDate"))
      << s.arg(QStringLiteral("a.") + mqL(a.project), QStringLiteral("projectId"))
      << s.arg(a.projectName ? QStringLiteral("a.") + mqL(a.projectName)
                             : QStringLiteral("(select p.projectName from project p where p.projectId=a.projectId)"),
               QStringLiteral("projectName"))
      << s.arg(a.org ? QStringLiteral("a.orgMaterialInfoId") : QStringLiteral("a.materialInfoId"), QStringLiteral("materialInfoId"))
      << s.arg(a.org ? QStringLiteral("a.orgMaterialName") : QStringLiteral("a.materialName"), QStringLiteral("materialName"));
    // The type columns come from the joined b, not from the movement's own view. An org arm is
    // joined by orgMaterialInfoId, so it shows the type of the org material.
    for (const char *t : {"MTId", "MT1", "MT2", "MT3", "materialType"})
        c << s.arg(QStringLiteral("b.") + mqL(t), mqL(t));
    // The cost way changes one pair here, useQtty and useAmt; price and the other three pairs are
    // the same in both ways.
    c << s.arg(a.org ? QStringLiteral("a.orgSpec") : QStringLiteral("a.spec"), QStringLiteral("spec"))
      << s.arg(a.org ? QStringLiteral("a.orgUnit") : QStringLiteral("a.unit"), QStringLiteral("unit"))
      << QStringLiteral("CCur(a.%1) as price").arg(mqL(a.price)) << mqPair(a.in, a, "inQtty", "inAmt")
      << mqPair(a.out, a, "outQtty", "outAmt") << mqPair(purchaseWay ? a.usePurchase : a.useRequisition, a, "useQtty", "useAmt")
      << mqPair(a.add, a, "addQtty", "addAmt");
    // Only audited lines count. This condition comes first and is present in each arm, which lets
    // the later ones begin with " and ".
    QString where = QStringLiteral("a.isAudited=1") + mqStockCondition(part ? a.partStock : a.psStock, mqL(a.stock));
    // The project-part view adds eight columns and keeps the lines whose part id is set. A move is
    // tested at each end by itself: with a part at the target only, it appears in a "des" arm and
    // in no "src" arm.
    if (part) {
        const QString p = mqL(a.part);
        // The first name of a pair follows a prefix, the second stands alone and also names the
        // result. With "src" the second pair reads a.srcConsSite as consSite, with an empty prefix
        // a.consSite as consSite.
        static const char *const cols[][2] = {{"PPId", "PPId"}, {"ConsSite", "consSite"}, {"PP1", "PP1"}, {"PP2", "PP2"},
                                              {"PP3", "PP3"}, {"PP4", "PP4"}, {"PP5", "PP5"}, {"StockName", "stockName"}};
        for (const auto &col : cols)
            c << s.arg(QStringLiteral("a.") + (p.isEmpty() ? mqL(col[1]) : p + mqL(col[0])), mqL(col[1]));
        where += QStringLiteral(" and a.%1 is not NULL").arg(p.isEmpty() ? QStringLiteral("PPId") : p + QStringLiteral("PPId"));
    }
    const QString material = a.org ? QStringLiteral("a.orgMaterialInfoId") : QStringLiteral("a.materialInfoId");
    // The inner join drops a line whose material is not found in v_mtrlInfoUnionType.
    return QStringLiteral("select %1 from %2 a inner join v_mtrlInfoUnionType b on %3=b.materialInfoId where %4")
        .arg(c.join(u','), mqL(a.view), material, where);
}

// UNION, unlike UNION ALL, removes equal rows; tblName, billType and detailId are in each select
// and keep different lines apart, even two with the same material, date and quantity.
QString mqCreate(const QString &name, const QString &verb, bool purchaseWay, bool part)
{
    QStringList arms;
    for (const MqArm &a : kMqArms) {
        // v_ps_mtrl has 13 arms in both cost ways. v_mtrlProjPart has 11 in the purchase way and
        // 13 in the requisition way, which adds the two processing arms.
        const bool in = part ? ((a.where & MqPart) || ((a.where & MqPartRequisition) && !purchaseWay)) : (a.where & MqPs);
        if (in)
            arms << mqSelect(a, purchaseWay, part);
    }
    return QStringLiteral("create %1 %2 as ").arg(verb, name) + arms.join(QStringLiteral(" UNION "));
}

}  // namespace

namespace kpmq {

QString psMtrlSql(bool purchaseWay, const QString &verb) { return mqCreate(QStringLiteral("v_ps_mtrl"), verb, purchaseWay, false); }

QString projPartSql(bool purchaseWay, const QString &verb)
{
    return mqCreate(QStringLiteral("v_mtrlProjPart"), verb, purchaseWay, true);
}

// The verb chosen here must agree with the engine test of the other overload: on PostgreSQL the
// old view is still there when the create runs, so a plain "create view" would fail. Without an
// agent the verb is "view", and the overload then returns 0.
int rebuildMtrlQueries(CKpDOHooker *h, bool purchaseWay)
{
    const QString verb = g_pDataAgent && g_pDataAgent->GetEngine() == DbEngine::Postgres ? QStringLiteral("or replace view")
                                                                                          : QStringLiteral("view");
    return rebuildMtrlQueries(h, psMtrlSql(purchaseWay, verb), projPartSql(purchaseWay, verb));
}

// Runs the given statements as they are, so a caller with its own texts must choose the verb that
// fits the engine. On success the result is that of the commit.
int rebuildMtrlQueries(CKpDOHooker *h, const QString &psCreate, const QString &projPartCreate)
{
    if (!g_pDataAgent)
        return 0;
    const bool pg = g_pDataAgent->GetEngine() == DbEngine::Postgres;
    // With a transaction of the caller open, a named one inside it is used, so that a failure here
    // is rolled back by name and the outer transaction stays for the caller to end.
    const bool nested = g_pDataAgent->GetTransDepth() > 0;
    const QString trans = QStringLiteral("mtrlQueries");
    if (!(nested ? g_pDataAgent->BeginNameTrans(trans) : g_pDataAgent->BeginTrans()))
        return 0;
    // A nonzero result lets the chain below go on. On engines other than PostgreSQL a failed drop,
    // for instance of a view that does not exist, stops the rebuild.
    auto dropOrCheck = [&](const QString &name) {
        if (!pg)
            return exec(h, QStringLiteral("drop view ") + name);
        // the views that use it would refuse the drop: the create replaces it in place
        QString n;
        // PostgreSQL stores unquoted names in lower case and this comparison is case-sensitive, so
        // v_mtrlProjPart has to be looked up as v_mtrlprojpart.
        if (first(QStringLiteral("select count(*) from information_schema.views where table_schema=current_schema() and table_name='%1'").arg(name.toLower()), &n) < 0)
            return 0;
        if (n.toInt() > 0)
            return 1;
        return refuse(h, QStringLiteral("数据库中没有查询 %1，不能保存！").arg(name));
    };
    // The && chain stops at the first step that gives 0, and none of the later statements is run.
    const bool ok = dropOrCheck(QStringLiteral("v_ps_mtrl")) && exec(h, psCreate) && dropOrCheck(QStringLiteral("v_mtrlProjPart"))
                    && exec(h, projPartCreate);
    if (ok)
        return nested ? g_pDataAgent->CommitNameTrans(trans) : g_pDataAgent->CommitTrans();
    // nested, taken before the begin, also decides the end: a named transaction must be ended by
    // its name, a plain one without.
    if (nested)
        g_pDataAgent->RollbackNameTrans(trans);
    else
        g_pDataAgent->RollbackTrans();
    return 0;
}

}  // namespace kpmq
