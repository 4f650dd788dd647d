// Stock ledger of material bills with the stock limits, and the purchase control along the chain
// instock -> purchase contract -> purchase plan -> requisition -> cost plan.
#include "app/PostingHelpers.h"

#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpRs.h"

#include <QSet>
#include <cmath>

using namespace kppost;

namespace {

// The rule texts as the configuration stores them. applyRule compares them exactly, so a changed
// character here would silently turn a rule off.
const QString kStockNoLimit = QStringLiteral("不做限制");
const QString kStockRefuse = QStringLiteral("禁止保存");
const QString kStockAsk = QStringLiteral("可以保存");
// Stock ledger rows of one insert (15 values each).
constexpr qsizetype kLedgerRowsPerInsert = 100;

bool eqCi(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// a < b on the scale of the stored numbers (no noise of binary fractions)
bool stockLess(double a, double b) { return std::llround(a * 1e6) < std::llround(b * 1e6); }

// A material (by number or by name) with its price and quantity.
struct Amount { QString key, name; double price = 0, qtty = 0; };

// The rows of a query: the key in column 0, the name (nameCol >= 0), the price and the quantity.
QList<Amount> readAmounts(CKpRs &rs, short nameCol, short priceCol, short qttyCol)
{
    // Reads from the current record to the end, so the set must be freshly opened. The query's
    // order is kept, and a nameCol of -1 leaves the name empty.
    QList<Amount> out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Amount a;
        QString v;
        rs.GetFldVal(short(0), a.key);
        if (nameCol >= 0)
            rs.GetFldVal(nameCol, a.name);
        rs.GetFldVal(priceCol, v);
        a.price = num(v);
        rs.GetFldVal(qttyCol, v);
        a.qtty = num(v);
        out << a;
    }
    return out;
}

// Gives the first exact match, or null when the key is absent. The pointer leads into the list and
// is valid only while the list lives unchanged.
const Amount *findAmount(const QList<Amount> &list, const QString &key)
{
    for (const Amount &a : list)
        if (a.key == key)
            return &a;
    return nullptr;
}

// The negation of a number text from the database.
QString negated(const QString &num)
{
    // Works on the text instead of a double, so the digits stay as stored: "12.50" becomes
    // "-12.50" and "-3.5" becomes "3.5". The text must not be empty, or a lone minus would reach
    // the SQL; PostMtrlStockLedger skips blank quantities beforehand.
    const QString t = num.trimmed();
    if (t.startsWith(u'-'))
        return t.mid(1);
    return u'-' + t;
}

// The stock limit settings. byProject decides whether stock and limits belong to a material within
// one project (projMtrlInfoDet) or to the material as a whole (materialInfo). lessLower is the
// rule for an issue that falls below the lower limit, overUpper the one for a receipt that goes
// above the upper limit.
struct StockCfg
{
    bool on = false;
    bool byProject = false;
    QString lessLower, overUpper;
};

// Returns 0 only when the query fails. A missing configuration record is no error: the defaults
// stay and the stock limits are off.
int readStockCfg(StockCfg *cfg)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select stockNumUse,stockBy,lessStLower,overStUpper from mtrlManageCfg")))
        return 0;
    *cfg = StockCfg();
    if (rs.IsEOF())
        return 1;
    QString v;
    rs.GetFldVal(short(0), v);
    cfg->on = v.compare(QStringLiteral("是"), Qt::CaseInsensitive) == 0;
    rs.GetFldVal(short(1), v);
    cfg->byProject = v == QStringLiteral("按工程库存数量");
    rs.GetFldVal(short(2), cfg->lessLower);
    rs.GetFldVal(short(3), cfg->overUpper);
    return 1;
}

// Sets the current stock of a material from its ledger rows; returns it in *stock.
int storeCurrStock(const StockCfg &cfg, const QString &projectId, const QString &mtrlId, double stock, CKpDOHooker *h)
{
    // Writes the figure the caller worked out, with two decimals; it does not read the ledger
    // itself. This is an update only, so a material without a row in the table gets none here. The
    // project matters only when stock is kept by project.
    const QString sql = cfg.byProject
        ? QStringLiteral("update projMtrlInfoDet set currStock=%1 where projectId='%2' and materialInfoId='%3'").arg(fix(stock, 2), q(projectId), q(mtrlId))
        : QStringLiteral("update materialInfo set currStock=%1 where materialInfoId='%2'").arg(fix(stock, 2), q(mtrlId));
    return exec(h, sql);
}

// Adds up addQtty, where issues are stored negated, so the sum is receipts minus issues: 10 in and
// 4 out are stored as 10 and -4 and give 6. The grouping must match the one storeCurrStock writes
// to, hence the same byProject switch in both.
int ledgerStock(const StockCfg &cfg, const QString &projectId, const QString &mtrlId, double *stock)
{
    CKpRs rs;
    const QString sql = cfg.byProject
        ? QStringLiteral("select sum(addQtty) from v_mtrlBill where projectId='%1' and materialInfoId='%2'").arg(q(projectId), q(mtrlId))
        : QStringLiteral("select sum(addQtty) from v_mtrlBill where materialInfoId='%1'").arg(q(mtrlId));
    if (!rs.GetRs(sql))
        return 0;
    QString v;
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), v);
    *stock = num(v);
    return 1;
}

// A rule applied to a failed comparison: 1 go on, 0 refused (with the texts of the rule).
int applyRule(CKpDOHooker *h, const QString &rule, const QString &refuseText, const QString &askText, const QString &noText)
{
    // A rule text other than these two, an empty one included, lets the bill pass. The answers of
    // refuse and ask go straight back to the caller, which stops on 0.
    if (rule == kStockRefuse)
        return refuse(h, refuseText);
    if (rule == kStockAsk)
        return ask(h, askText, noText);
    return 1;
}

}  // namespace

// Recomputes the stored stock from the ledger, so it has to run after the ledger rows were
// changed. With the limits switched off it does nothing and currStock keeps its old value. It
// stops at the first material that fails.
int RefreshMtrlCurrStock(const QList<QPair<QString, QString>> &projMtrls, CKpDOHooker *pHooker)
{
    if (projMtrls.isEmpty())
        return 1;
    StockCfg cfg;
    if (!readStockCfg(&cfg))
        return 0;
    if (!cfg.on)
        return 1;
    QSet<QString> done;
    for (const auto &[p, m] : projMtrls) {
        // The separator keeps pairs apart that would join to the same text, such as "1" with "23"
        // and "12" with "3". Without stock by project the project is left out, so a material used
        // in two projects is refreshed once.
        const QString k = cfg.byProject ? p + u'\x1f' + m : m;
        if (done.contains(k))
            continue;
        done.insert(k);
        double stock = 0;
        if (!ledgerStock(cfg, p, m, &stock) || !storeCurrStock(cfg, p, m, stock, pHooker))
            return 0;
    }
    return 1;
}

// In mode "del" it removes the bill's ledger rows and recomputes the stock; in other modes it adds
// a row for each detail line that counts as stock. Adding does not remove earlier rows, so posting
// a changed bill again without "del" first would count it twice. A mtrlMove needs one call per
// side, with side 1 for the receiving one, while a single "del" takes away the rows of both, since
// it matches table and bill only.
int PostMtrlStockLedger(const QString &tblName, const QString &billType, const QString &billId, const QString &detIds,
                        const QString &dateCol, const QString &keyCol, const QString &detIdCol, const QString &mode,
                        int side, CKpDOHooker *pHooker)
{
    if (eqCi(mode, "del")) {
        // the materials whose stock the removal changes
        QList<QPair<QString, QString>> touched;
        {
            // The materials must be collected before the delete, because afterwards the ledger no
            // longer tells which ones the bill touched.
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select distinct projectId,materialInfoId from v_mtrlBill where tblName='%1' and billId='%2'")
                              .arg(q(tblName), q(billId))))
                return 0;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString p, m;
                rs.GetFldVal(short(0), p);
                rs.GetFldVal(short(1), m);
                touched << qMakePair(p, m);
            }
        }
        if (!exec(pHooker, QStringLiteral("delete from v_mtrlBill where tblName='%1' and billId='%2'").arg(q(tblName), q(billId))))
            return 0;
        return RefreshMtrlCurrStock(touched, pHooker);
    }

    const bool move = eqCi(tblName, "mtrlMove");
    // Decides the sign of the whole posting. Tables not named here count as issues, and so does a
    // mtrlMove whose side is not 1, so a new kind of receipt must be added to this list.
    const bool in = eqCi(tblName, "mtrlInstock") || eqCi(tblName, "initMtrlStock") || eqCi(tblName, "mtrlReturnInstock")
                    || eqCi(tblName, "mtrlRentIn") || (move && side == 1);
    QString filter;
    if (!detIds.trimmed().isEmpty()) {
        // The list goes into the SQL without quotes, so anything but integers stops the posting. A
        // blank list means all lines of the bill.
        if (!isIntList(detIds))
            return 0;
        filter = QStringLiteral(" and %1 in (%2)").arg(detIdCol, detIds);
    }
    QString sql;
    if (eqCi(tblName, "initMtrlStock")) {
        if (!isIntText(billId))
            return 0;
        // Opening stock sits in a single table without a header or a bill date, so a fixed early
        // date stands in for it. The id goes in as a number, which is why it was checked above.
        // The columns follow the same order as in the other query.
        sql = QStringLiteral("select '1900-01-01',projectId,stockName,materialInfoId,materialName,spec,unit,buyPrice as price,initQuantity from %1  where %2=%3 ")
                  .arg(tblName, keyCol, QString::number(billId.trimmed().toLongLong()));
    } else {
        // The parts of the query with their usual values; the branches below replace what differs
        // for a table. The result is read by position, so projStore must keep giving two columns
        // and mtrl four, in this order.
        QString projStore = QStringLiteral("a.projectId,b.stockName");
        QString mtrl = QStringLiteral("b.materialInfoId,b.materialName,b.spec,b.unit");
        QString price = QStringLiteral("b.preInPrice as price");
        QString qtty = QStringLiteral("b.quantity");
        QString det = QStringLiteral("Detail");
        if (move)
            projStore = side == 1 ? QStringLiteral("a.desProjId,a.desStockName") : QStringLiteral("a.srcProjId,a.srcStockName");
        else if (eqCi(tblName, "orgMtrlDelivery")) {
            mtrl = QStringLiteral("b.orgMaterialInfoId,b.orgMaterialName,b.orgSpec,b.orgUnit");
            price = QStringLiteral("b.price");
            det = QStringLiteral("Det");
        } else if (eqCi(tblName, "mtrlRentIn")) {
            // The null keeps the price column in its place, so that the quantity is still read
            // from column 8.
            price = QStringLiteral("null as price");
            qtty = QStringLiteral("b.inPiece");
            det = QStringLiteral("Det");
        } else if (eqCi(tblName, "RIReturn")) {
            price = QStringLiteral("null as price");
            qtty = QStringLiteral("b.outPiece");
            det = QStringLiteral("Det");
        } else if (eqCi(tblName, "mtrlInstock") || eqCi(tblName, "mtrlRefund")) {
            price = QStringLiteral("b.price");
        }
        // For mtrlInstock this joins mtrlInstock a with mtrlInstockDetail b on the key column. The
        // values go in with one arg call, so a percent sign inside a bill id is not taken for a
        // placeholder.
        sql = QStringLiteral("select a.%1,%2,%3,%4,%5 from %6 a inner join %6%7 b on a.%8=b.%8 where a.%8='%9' %10")
                  .arg(dateCol, projStore, mtrl, price, qtty, tblName, det, keyCol, q(billId), filter);
    }
    struct Line { QString store, mtrlId, name, spec, unit, price, qtty; };
    // The lines are read out completely before posting, because the loop below opens further
    // record sets and writes to the ledger.
    QList<Line> lines;
    QString date, project;
    {
        CKpRs rs;
        if (!rs.GetRs(sql))
            return 0;
        bool first = true;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Line l;
            // Date and project are taken from the first record and used for the whole bill.
            if (first) {
                rs.GetFldVal(short(0), date);
                rs.GetFldVal(short(1), project);
                first = false;
            }
            rs.GetFldVal(short(2), l.store);
            rs.GetFldVal(short(3), l.mtrlId);
            rs.GetFldVal(short(4), l.name);
            rs.GetFldVal(short(5), l.spec);
            rs.GetFldVal(short(6), l.unit);
            rs.GetFldVal(short(7), l.price);
            rs.GetFldVal(short(8), l.qtty);
            lines << l;
        }
    }
    // the configuration is read once: nothing below changes it
    StockCfg cfg;
    bool cfgRead = false;
    // without the stock limits the rows go in groups, in the lines' order
    QStringList values;
    // An empty group succeeds without running a statement, which lets the last call of the
    // function work even when no line was posted. The column list must match the order of the
    // values built in the loop.
    auto flush = [&]() {
        if (values.isEmpty())
            return true;
        const bool ok = exec(pHooker, QStringLiteral("insert into v_mtrlBill(tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) "
                                                     "values %1").arg(values.join(u',')));
        values.clear();
        return ok;
    };
    for (const Line &l : lines) {
        const QString store = l.store.trimmed();
        // Lines for these two places get no ledger row and do not change the stock. A mtrlMove
        // from a warehouse to "项目现场" is therefore posted on its issuing side only.
        if (store == QStringLiteral("加工厂") || store == QStringLiteral("项目现场"))
            continue;
        // Only a blank quantity is skipped; a "0" still gets its ledger row.
        if (store.isEmpty() || l.qtty.trimmed().isEmpty())
            continue;
        const double qty = num(l.qtty);
        if (!cfgRead && !readStockCfg(&cfg))
            return 0;
        cfgRead = true;
        if (cfg.on) {
            double lower = 0, upper = 0, cur = 0;
            {
                CKpRs rs;
                const QString lim = cfg.byProject
                    ? QStringLiteral("select stockLower,stockUpper from projMtrlInfoDet where projectId='%1' and materialInfoId='%2'").arg(q(project), q(l.mtrlId))
                    : QStringLiteral("select stockLower,stockUpper from materialInfo where materialInfoId='%1'").arg(q(l.mtrlId));
                if (!rs.GetRs(lim))
                    return 0;
                if (!rs.IsEOF()) {
                    QString v;
                    rs.GetFldVal(short(0), v);
                    lower = num(v);
                    rs.GetFldVal(short(1), v);
                    upper = num(v);
                }
            }
            if (!ledgerStock(cfg, project, l.mtrlId, &cur))
                return 0;
            // The row of this line is not in the ledger yet, so its quantity is added or taken off
            // here.
            const double stock = in ? cur + qty : cur - qty;
            // Written before the limits are checked, so a return of 0 below can follow an update
            // that was already made; the caller has to undo it together with the bill.
            if (!storeCurrStock(cfg, project, l.mtrlId, stock, pHooker))
                return 0;
            const QString noText = QStringLiteral("用户选择不保存材料编号：“%1”材料名称：“%2” 的记录！").arg(l.mtrlId, l.name);
            // Reaching the limit exactly is allowed: with 10 in stock and a lower limit of 2,
            // issuing 8 passes and issuing 8.5 leaves 1.5 and brings in the rule. Without a limit
            // record lower is 0, so this also catches stock going negative.
            if (!in && stockLess(stock, lower)) {
                const QString head = QStringLiteral("材料编号：“%1” 材料名称：“%2” 出库后的库存数量：%3 低于当前的库存下限：%4 ！\n\n")
                                         .arg(l.mtrlId, l.name, fix(stock, 2), fix(lower, 2));
                if (!applyRule(pHooker, cfg.lessLower, head + QStringLiteral("不能保存！"), head + QStringLiteral("是否继续保存！"), noText))
                    return 0;
            }
            // An upper limit of 0 means that none is set; the lower limit has no such exception.
            if (in && upper > 0 && stockLess(upper, stock)) {
                const QString head = QStringLiteral("材料编号：“%1” 材料名称：“%2” 入库后的库存数量：%3 高于当前的库存上限：%4 ！\n\n")
                                         .arg(l.mtrlId, l.name, fix(stock, 2), fix(upper, 2));
                if (!applyRule(pHooker, cfg.overUpper, head + QStringLiteral("不能保存！"), head + QStringLiteral("是否继续保存！"), noText))
                    return 0;
            }
        }
        const QString qt = l.qtty.trimmed();
        // Fills inQtty, outQtty and addQtty from the stored text: a quantity of 5 gives "5,null,5"
        // for a receipt and "null,5,-5" for an issue.
        const QString io = in ? QStringLiteral("%1,null,%1").arg(qt) : QStringLiteral("null,%1,%2").arg(qt, negated(qt));
        const double price = num(l.price);
        // The amount comes from the unrounded price and the quantity as it stands on the bill, so
        // it is not negated for an issue.
        values << QStringLiteral("('%1',%2,'%3','%4',%5,'%6','%7','%8','%9','%10','%11',%12,%13)")
                      .arg(q(tblName), date.isEmpty() ? QStringLiteral("null") : u'\'' + q(date) + u'\'', q(billType), q(billId), io, q(l.mtrlId), q(project), q(store), q(l.name),
                           q(l.spec), q(l.unit), fix(price, 3), fix(price * qty, 3));
        // With limits on, each row is written at once, because ledgerStock must see it for the
        // next line: from a stock of 10, two receipts of 5 and 3 of one material give 15 and then
        // 18. With limits off, 250 rows go out as 100, 100 and 50.
        if ((cfg.on || values.size() == kLedgerRowsPerInsert) && !flush())
            return 0;
    }
    return flush() ? 1 : 0;
}

// Finds the source a purchase bill has to be measured against and the rules for it; it compares
// nothing itself. nLevels, from 1 to 4, says how many of the last levels come into question: 4
// starts at the purchase contract, 2 at the requisition, 1 looks at the cost plan alone. It
// returns 0 only when a query fails.
int CheckMtrlPurchaseCtrl(int nLevels, const QString &projectId, const QString &purContId, QString &keyField,
                          QString &keyValue, QString &srcView, QString &srcCaption, QString &ctrlUse, QString &priceRule,
                          QString &qttyRule, QString &costWay, QString &unplanned)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select useMtrlCtrl from project where projectId='%1'").arg(q(projectId))))
        return 0;
    QString use;
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), use);
    // Here only ctrlUse is set and the other results keep what the caller passed in, so ctrlUse
    // must be looked at first.
    if (use.isEmpty() || use == QStringLiteral("否")) {
        ctrlUse = QStringLiteral("否");
        return 1;
    }
    if (!rs.GetRs(QStringLiteral("select instockUse,instockPrice,instockQtty,purContUse,purContPrice,purContQtty,purPlanUse,purPlanPrice,purPlanQtty,prcasListUse,purPlanPrice,prcasListQtty,costWay,unplanned from mtrlManageCfg")))
        return 0;
    // Three values per level (use, price rule, quantity rule), then costWay and unplanned. Level
    // 1, for example, takes v[3] to v[5], the purCont columns, and is checked against the purchase
    // plan. A missing record leaves the texts empty, and no level is then in use.
    QString v[14];
    if (!rs.IsEOF())
        for (int i = 0; i < 14; ++i)
            rs.GetFldVal(short(i), v[i]);
    costWay = v[12];
    unplanned = v[13];
    static const char *views[4] = {"v_mtrlPurContDet_dq", "v_mtrlPurchasePlanDet_dq", "v_mtrlFrwdPrcasDetInfo", "v_mtrlCostPlan"};
    static const QString captions[4] = {QStringLiteral("【材料采购合同】"), QStringLiteral("【材料采购计划】"),
                                        QStringLiteral("【材料提料单】"), QStringLiteral("【材料成本计划】")};
    // The results are overwritten on each turn and the first usable level ends the loop. If none
    // is usable they describe the cost plan, with a ctrlUse other than "是".
    for (int level = qMax(0, 4 - nLevels); level <= 3; ++level) {
        ctrlUse = v[level * 3];
        priceRule = v[level * 3 + 1];
        qttyRule = v[level * 3 + 2];
        srcView = QString::fromLatin1(views[level]);
        srcCaption = captions[level];
        keyField = QStringLiteral("projectId");
        keyValue = projectId;
        if (ctrlUse == QStringLiteral("是")) {
            if (level > 0)
                break;
            // The contract level works only for a bill that names a contract, and is then keyed by
            // it instead of the project. Without one the search goes on to the next level.
            if (!purContId.isEmpty()) {
                keyField = QStringLiteral("purContId");
                keyValue = purContId;
                break;
            }
        }
    }
    return 1;
}

// Holds the prices and quantities of a bill against the source chosen by CheckMtrlPurchaseCtrl.
// Materials are first matched by number; for the cost plan, a second pass matches by name those
// plan rows that are controlled by name. The first refusal ends the check with 0.
int CheckMtrlAgainstSource(const QString &billDate, const QString &projectId, const QString &billDetView,
                           const QString &keyField, const QString &keyValue, const QString &billKeyCol,
                           const QString &billId, const QString &srcView, const QString &srcCaption,
                           const QString &priceRuleIn, const QString &qttyRule, const QString &unplanned,
                           CKpDOHooker *pHooker)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select useAuxMtrlCtrl from project where projectId='%1'").arg(q(projectId))))
        return 0;
    QString aux;
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), aux);
    // Unless the project has switched on control of auxiliary materials, those of type "零星辅材" are
    // left out of the bill and of the source alike.
    const QString filter = aux.isEmpty() || aux == QStringLiteral("否") ? QStringLiteral(" and MT1<>'零星辅材' ") : QString();
    const bool costPlan = eqCi(srcView, "v_mtrlCostPlan");
    QDate date;
    if (!parseDate(billDate, &date))
        return refuse(pHooker, QStringLiteral("日期格式不正确 "));
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    QString label, srcPrice;
    if (keyField == QLatin1String("purContId")) {
        label = QStringLiteral("合同编号：“%1”的").arg(keyValue);
        // one price per material, so that a material on several contract lines is not counted twice
        srcPrice = QStringLiteral("select materialInfoId,min(price) as price from %1 where %2='%3' group by materialInfoId")
                       .arg(srcView, keyField, q(keyValue));
    } else {
        label = QStringLiteral("工程编号：“%1”的").arg(keyValue);
        // the cost-plan register dates its rows by billDate, the plan and take-off views by declareDate
        const QString dateCol = costPlan ? QStringLiteral("billDate") : QStringLiteral("declareDate");
        // Sources dated after the bill do not count, and of the rest the lowest price is the
        // limit. With prices 12 from day 3 and 10 from day 8, a bill of day 5 is measured against
        // 12.
        srcPrice = QStringLiteral("select materialInfoId,max(%5) as declareDate,min(price) as price from %1 where %2='%3' and %5<=#%4# group by materialInfoId")
                       .arg(srcView, keyField, q(keyValue), d, dateCol);
    }
    QString priceRule = priceRuleIn;
    // With this rule prices are not judged: the bill's price is selected as 0 and the price rule
    // becomes "no limit".
    const bool requisition = eqCi(priceRuleIn, "prcasList");
    if (requisition)
        priceRule = kStockNoLimit;
    const QString priceCaption = eqCi(srcView, "v_mtrlFrwdPrcasDetInfo") ? QStringLiteral("【材料成本计划】") : srcCaption;

    // The quantity is the total of the material over all bills with the same key, not of this bill
    // alone: 20 on earlier bills and 5 here are compared as 25. A material on two lines comes back
    // twice, each time with its own price and the same total.
    if (!rs.GetRs(QStringLiteral("select a.materialInfoId,a.materialName,%1,b.qtty from %2 a inner join (select materialInfoId,sum(quantity) as qtty from %2 where %3='%4' group by materialInfoId) b on a.materialInfoId=b.materialInfoId where %5='%6' %7 order by a.materialInfoId desc")
                      .arg(requisition ? QStringLiteral("0 as price") : QStringLiteral("a.price"), billDetView, keyField, q(keyValue),
                           billKeyCol, q(billId), filter)))
        return 0;
    const QList<Amount> bill = readAmounts(rs, 1, 2, 3);
    if (bill.isEmpty())
        return 1;
    QStringList ids;
    for (const Amount &l : bill)
        if (!ids.contains(q(l.key)))
            ids << q(l.key);
    // The outer quotes stand in the query: M1 and M2 join to M1','M2 and become 'M1','M2' there.
    const QString inList = ids.join(QStringLiteral("','"));
    // From the cost plan only rows controlled by specification are taken, so a material planned by
    // name is first counted as absent and settled in the second pass. In the other query the price
    // part has one row per material, so the join does not multiply the summed quantity.
    const QString srcSql = costPlan
        ? QStringLiteral("select a.materialInfoId,a.materialName,min(a.price),sum(a.quantity) from (%1 a inner join v_mtrlInfoUnionType b on a.materialInfoId=b.materialInfoId) \t\t\twhere a.%2='%3' and a.materialInfoId in ('%4') and a.ctrlType='按规格型号' %5 group by a.materialInfoId,a.materialName order by a.materialInfoId desc")
              .arg(srcView, keyField, q(keyValue), inList, filter)
        : QStringLiteral("select a.materialInfoId,a.materialName,min(b.price),sum(a.quantity) from %1 a inner join (%2) b \t\t\ton a.materialInfoId=b.materialInfoId where a.%3='%4' and a.materialInfoId in ('%5') %6 group by a.materialInfoId,a.materialName order by a.materialInfoId desc")
              .arg(srcView, srcPrice, keyField, q(keyValue), inList, filter);
    if (!rs.GetRs(srcSql))
        return 0;
    const QList<Amount> src = readAmounts(rs, -1, 2, 3);
    rs.Close();

    QList<Amount> absent;
    for (const Amount &l : bill) {
        const Amount *s = findAmount(src, l.key);
        if (!s) {
            absent << l;
            continue;
        }
        const QString noText = QStringLiteral("用户选择不保存材料编号：“%1” 材料名称：“%2” 的记录！").arg(l.key, l.name);
        // stockLess rounds to six decimals, so 10.0000001 against 10 counts as equal and passes.
        if (stockLess(s->price, l.price)) {
            const QString head = QStringLiteral(" 当前单据中 材料编号：“%1” 材料名称：“%2” 的单价：%3 \n\n 超过了 %4 %5 中该材料的单价：%6！\n\n ")
                                     .arg(l.key, l.name, fix(l.price, 2), label, priceCaption, fix(s->price, 2));
            if (!applyRule(pHooker, priceRule, head + QStringLiteral("当前配置是禁止保存！"), head + QStringLiteral("是否继续保存？"), noText))
                return 0;
        }
        if (stockLess(s->qtty, l.qtty)) {
            const QString head = QStringLiteral(" 当前单据中 材料编号：“%1” 材料名称：“%2” 的总数量：%3 \n\n 超过了 %4 %5 中该材料的总数量：%6！\n\n ")
                                     .arg(l.key, l.name, fix(l.qtty, 2), label, srcCaption, fix(s->qtty, 2));
            if (!applyRule(pHooker, qttyRule, head + QStringLiteral("当前配置是禁止保存！"), head + QStringLiteral("是否继续保存？"), noText))
                return 0;
        }
    }

    if (!costPlan) {
        for (const Amount &l : absent) {
            const QString head = QStringLiteral(" 当前单据中 材料编号：“%1” 材料名称：“%2”\n\n 在 %3 %4 中不存在，\n\n ").arg(l.key, l.name, label, srcCaption);
            const QString noText = QStringLiteral("用户选择不保存材料编号：“%1” 材料名称：“%2” 的记录！").arg(l.key, l.name);
            // A material missing from the source can be let through only when both rules say ask.
            // Any other pair, including "no limit", refuses the bill.
            if (priceRule == kStockAsk && qttyRule == kStockAsk) {
                if (!ask(pHooker, head + QStringLiteral("是否继续保存！"), noText))
                    return 0;
            } else {
                return refuse(pHooker, head + QStringLiteral("当前配置是禁止保存！"));
            }
        }
        return 1;
    }

    // cost plan: the plan rows controlled by material name
    if (!rs.GetRs(QStringLiteral("select a.materialName,%1,max(b.qtty) as qtty from %2 a inner join (select materialName,sum(quantity) as qtty from %2 where %3='%4' group by materialName) b \t\t\t\ton a.materialName=b.materialName where %5='%6' %7 group by a.materialName order by a.materialName desc")
                      .arg(requisition ? QStringLiteral("0 as price") : QStringLiteral("max(a.price) as price"), billDetView, keyField,
                           q(keyValue), billKeyCol, q(billId), filter)))
        return 0;
    // The name is the key here. Each name has one row with its highest price on the bill and its
    // total over the bills with the same key.
    const QList<Amount> names = readAmounts(rs, -1, 1, 2);
    if (names.isEmpty())
        return 1;
    QStringList nameList;
    for (const Amount &n : names)
        nameList << q(n.key);
    if (!rs.GetRs(QStringLiteral("select a.materialName,min(a.price),sum(a.quantity) from (%1 a inner join v_mtrlInfoUnionType b on a.materialInfoId=b.materialInfoId) \t\t\twhere a.%2='%3' and a.materialName in ('%4') and a.ctrlType='按材料名称' %5 group by a.materialName order by a.materialName desc")
                      .arg(srcView, keyField, q(keyValue), nameList.join(QStringLiteral("','")), filter)))
        return 0;
    const QList<Amount> plan = readAmounts(rs, -1, 1, 2);
    rs.Close();
    for (const Amount &n : names) {
        // Once the name is in the plan, the limits for the name decide and its materials are no
        // longer treated as unplanned.
        const Amount *p = findAmount(plan, n.key);
        if (p) {
            const QString noText = QStringLiteral("用户选择不保存材料名称：“%1” 的记录！").arg(n.key);
            if (stockLess(p->price, n.price)) {
                const QString head = QStringLiteral(" 当前单据中 材料名称：“%1” 的单价：%2 \n\n 超过了 %3 【材料成本计划】中该材料的单价：%4 ！\n\n ")
                                         .arg(n.key, fix(n.price, 3), label, fix(p->price, 3));
                if (!applyRule(pHooker, priceRule, head + QStringLiteral("当前配置是禁止保存！"), head + QStringLiteral("是否继续保存？"), noText))
                    return 0;
            }
            if (stockLess(p->qtty, n.qtty)) {
                const QString head = QStringLiteral(" 当前单据中 材料名称：“%1” 的总数量：%2 \n\n 超过了 %3 【材料成本计划】中该材料的总数量：%4 ！\n\n ")
                                         .arg(n.key, fix(n.qtty, 3), label, fix(p->qtty, 3));
                if (!applyRule(pHooker, qttyRule, head + QStringLiteral("当前配置是禁止保存！"), head + QStringLiteral("是否继续保存？"), noText))
                    return 0;
            }
            continue;
        }
        // Only materials missing by number as well are unplanned. If M1 and M2 share a name that
        // is not planned, and M1 has a row by specification, just M2 is put to the unplanned rule.
        for (const Amount &l : absent) {
            if (l.name != n.key)
                continue;
            const QString head = QStringLiteral(" 在%1 【材料成本计划】中没有材料编号：“%2”材料名称：“%3”的成本计划，\n\n ").arg(label, l.key, l.name);
            if (!applyRule(pHooker, unplanned, head + QStringLiteral("当前配置是禁止保存！"), head + QStringLiteral("是否继续保存！"),
                           QStringLiteral("用户选择不保存材料编号：“%1”材料名称：“%2” 的记录！").arg(l.key, l.name)))
                return 0;
        }
    }
    return 1;
}
