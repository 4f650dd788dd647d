/*
 * Holds the checks and ledger writes that posting bills have in common, as free functions taking
 * the running hooker, with the CKpStockHead methods built on top of them. The check functions
 * return 1 to go on and 0 to stop, and some add -1 or 2 for cases the caller must tell apart.
 * Nothing here begins or ends a transaction, so after a 0 the statements already run are left to
 * the caller. Cost rows carry the bill's table name and id, and the delete functions find the rows
 * again by that pair.
 */
#include "app/BillRules.h"

#include "app/KpMoney.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"
#include "core/data/KpCoreFuncs.h"
#include "platform/win/MessageBoxService.h"

#include <cmath>

using namespace kppost;

namespace kpbill {

bool auditInForce(CKpDOHooker *h, quint32 billDO)
{
    return h->m_auditApi.IsDOSupportAudit(billDO) != 0;
}

bool postsNow(CKpDOHooker *h, quint32 billDO)
{
    return h->m_bInAudit || !auditInForce(h, billDO);
}

int refuseAt(CKpDOHooker *h, const QString &text, const QString &ctrl)
{
    refuse(h, text);
    if (!ctrl.isEmpty())
        focus(h, ctrl);
    return 0;
}

int refuseInBox(const QString &text)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
    return 0;
}

int checkStockLock(CKpDOHooker *h, const QString &billDate, const QString &projectId, const QString &message, bool inBox)
{
    CKpRs rs;
    // The group by matters: a project without stocktaking then gives no row at all, where a bare
    // max would give one row holding null.
    if (!rs.GetRs(QStringLiteral("select max(invtDate) from mtrlStockInvt where projectId='%1' group by projectId").arg(q(projectId))))
        return 0;
    if (rs.IsEOF())
        return 1;
    QString last;
    rs.GetFldVal(short(0), last);
    rs.Close();
    QDate lastDay, billDay;
    // A latest stocktaking date that is empty or unreadable sets no lock. The bill date is parsed
    // only after this point, so a malformed one is refused only when there is a lock to hold it
    // against.
    if (last.isEmpty() || !parseDate(last, &lastDay))
        return 1;
    if (!parseDate(billDate, &billDay))
        return refuse(h, QStringLiteral("日期格式不正确 "));
    // The stocktaking day itself is still open: after a stocktaking on the 10th, a bill of the
    // 10th passes and one of the 9th is refused.
    if (billDay >= lastDay)
        return 1;
    return inBox ? refuseInBox(message) : refuse(h, message);
}

int isStockSealed(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &id)
{
    Q_UNUSED(h);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select isInvt from %1 where %2='%3'").arg(table, keyCol, q(id))))
        return 1;
    // A head that is not found, as before the first save, is not sealed. Only a failed query
    // counts as sealed.
    if (rs.IsEOF())
        return 0;
    QString v;
    rs.GetFldVal(short(0), v);
    return v == QStringLiteral("是") ? 1 : 0;
}

int lineConsSite(CKpDOHooker *h, const QString &lineTable)
{
    const QString projDetId = getCtrl(h, QStringLiteral("projDetId")).trimmed();
    QString site;
    // Without a project part this call is skipped, so the line table is not written and only the
    // page control is emptied.
    if (!projDetId.isEmpty() && !UpdateConsSiteText(projDetId, site, lineTable, h))
        return 0;
    setCtrl(h, QStringLiteral("consSite"), site);
    return 1;
}

int purchaseCostWay(CKpDOHooker *h)
{
    Q_UNUSED(h);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select costWay from mtrlManageCfg")))
        return -1;
    if (rs.IsEOF())
        return 1;
    QString way;
    rs.GetFldVal(short(0), way);
    // Requisition way needs this exact text; a record with another value counts as purchase way.
    return way == QStringLiteral("领料时计入") ? 0 : 1;
}

int checkPayLimitRatio(CKpDOHooker *h, const QString &overText)
{
    const QString ratio = getCtrl(h, QStringLiteral("payCtnRat")).trimmed();
    if (ratio.isEmpty())
        return 1;
    bool ok = false;
    const double v = ratio.toDouble(&ok);
    if (!ok)
        return refuseAt(h, QStringLiteral("付款限额比例必须是数字！"), QStringLiteral("payCtnRat"));
    // The limit itself is allowed: 100 passes and 100.5 is refused.
    if (v > 100)
        return refuseAt(h, overText, QStringLiteral("payCtnRat"));
    return 1;
}

int progressRowRatio(CKpDOHooker *h)
{
    if (!useValMap(h))
        return 1;
    KpMoney cont, cuml;
    if (!KpMoney::parse(getCtrl(h, QStringLiteral("cumlContAmt")), &cont) || !KpMoney::parse(getCtrl(h, QStringLiteral("cumlPrgAmt")), &cuml))
        return refuse(h, QStringLiteral("金额格式不正确 "));
    // Progress of 250 on a contract amount of 1000 gives 25.00. With a zero contract amount the
    // division is skipped and cumlAmtRat keeps its value.
    if (!cont.isZero())
        setCtrl(h, QStringLiteral("cumlAmtRat"), fix(cuml.toDouble() * 100.0 / cont.toDouble(), 2));
    return 1;
}

int progressBillRatio(CKpDOHooker *h, const KpMoney &contTotal)
{
    // Unlike progressRowRatio, this function does not ask useValMap, so the caller has to decide
    // whether the bill is being saved without a page.
    if (contTotal.isZero())
        return 1;
    KpMoney cuml;
    if (!KpMoney::parse(getCtrl(h, QStringLiteral("cumlTtlPrgAmt")), &cuml))
        return refuse(h, QStringLiteral("金额格式不正确 "));
    setCtrl(h, QStringLiteral("cumlTtlContAmt"), contTotal.toFixed(2));
    setCtrl(h, QStringLiteral("cumlTtlAmtRat"), fix(cuml.toDouble() * 100.0 / contTotal.toDouble(), 2));
    return 1;
}

namespace {

// Head controls are set from a row hooker with its row index put aside.
struct BillRulesHeadScope
{
    // The index is copied before it is cleared, and the destructor puts it back on every way out
    // of the enclosing block. An early return therefore cannot leave the hooker without its row.
    explicit BillRulesHeadScope(CKpDOHooker *h) : hooker(h), rowIdx(h->m_strRowIdx) { h->m_strRowIdx.clear(); }
    ~BillRulesHeadScope() { hooker->m_strRowIdx = rowIdx; }
    CKpDOHooker *hooker;
    QString rowIdx;
};

}  // namespace

void copyColumnTotals(CKpDOHooker *h, const QList<QPair<const char *, const char *>> &pairs, const QStringList &cleared)
{
    BillRulesHeadScope head(h);
    for (const auto &p : pairs)
        h->SetCtrlAttr(QLatin1String(p.second), QStringLiteral("value"), h->GetMainCtrlAttr(QLatin1String(p.first)));
    for (const QString &c : cleared)
        h->SetCtrlAttr(c, QStringLiteral("value"), QString());
}

int progressAfterLoad(CKpDOHooker *h, const QString &otherBillsSql, bool emptyWhenNone)
{
    QString sum;
    // The query comes before the row index is put aside and before the first control is set, so a
    // failure leaves the page as it was.
    if (first(otherBillsSql, &sum) < 0)
        return 0;
    BillRulesHeadScope head(h);
    const QString before = sum.isEmpty() && emptyWhenNone ? QString() : KpMoney::fromDb(sum).toFixed(2);
    h->SetCtrlAttr(QStringLiteral("preCumlTtlPrgAmt"), QStringLiteral("value"), before);
    // The running total starts out equal to the earlier bills' total; this bill's own ttlPrgAmt is
    // not added here.
    h->SetCtrlAttr(QStringLiteral("cumlTtlPrgAmt"), QStringLiteral("value"), before);
    h->SetCtrlAttr(QStringLiteral("ttlPrgAmt"), QStringLiteral("value"), h->GetMainCtrlAttr(QStringLiteral("prgAmt_sum")));
    h->SetCtrlAttr(QStringLiteral("cumlTtlAmtRat"), QStringLiteral("value"), QString());
    return 1;
}

namespace {

// A column equal to a value, or both without one.
QString billRulesSameOrNull(const char *col, const QString &value)
{
    // In SQL a null never equals '', so an empty value has to be tested in both stored forms. A
    // plain comparison with '' would miss the rows that hold null.
    return value.isEmpty() ? QStringLiteral("(%1 is null or %1='')").arg(QLatin1String(col))
                           : QStringLiteral("%1='%2'").arg(QLatin1String(col), q(value));
}


}  // namespace

int checkEarlierCumulation(CKpDOHooker *h, const KpEarlierCuml &check)
{
    CKpRs rs;
    if (!rs.GetRs(check.rowsSql))
        return -1;
    if (rs.IsEOF())
        return 2;
    // Without the quantity column the row is one column shorter, so the amount moves from index 5
    // to index 4. The result of lastSql shifts the same way, from 1 to 0.
    const int amtCol = check.withQtty ? 5 : 4;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString ppid = col(rs, 0), site = col(rs, 1), sub = col(rs, 2), name = col(rs, 3);
        const double preQtty = check.withQtty ? num(col(rs, 4)) : 0.0;
        bool ok = false;
        const KpMoney preAmt = KpMoney::fromDb(col(rs, amtCol), &ok);
        if (!ok)
            return -1;
        const QString siteCdtn = billRulesSameOrNull("PPId", ppid) + QStringLiteral(" and ") + billRulesSameOrNull("consSite", site)
                                 + QStringLiteral(" and ");
        CKpRs last;
        if (!last.GetRs(check.lastSql(siteCdtn, sub)))
            return -1;
        // A line with no earlier progress is held against quantity 0 and amount 0, so its first
        // bill must start from nothing.
        const double lastQtty = last.IsEOF() || !check.withQtty ? 0.0 : num(col(last, 0));
        const KpMoney lastAmt = last.IsEOF() ? KpMoney() : KpMoney::fromDb(col(last, check.withQtty ? 1 : 0));
        // One arg call with four values fills the places in a single pass, so a percent sign
        // inside a site or a name is not mistaken for a further place.
        const QString where = QString(check.where).arg(check.contId, site, sub, name);
        // Quantities are doubles and may differ by up to 1e-9 from rounding; the amounts below are
        // KpMoney and must be equal. The first row that differs ends the check, so one refusal is
        // reported at a time.
        if (check.withQtty && std::abs(lastQtty - preQtty) > 1e-9)
            return refuse(h, where + QStringLiteral("填写的“至上期完成量”不正确，请重新填写！"));
        if (lastAmt != preAmt)
            return refuse(h, where + QStringLiteral("填写的“%1”不正确，请重新填写！").arg(check.amtWord));
    }
    return 1;
}

int purchaseControl(CKpDOHooker *h, int level, const QString &date, const QString &project, const QString &purContId,
                    const QString &lineView, const QString &keyCol, const QString &id)
{
    QString keyField, keyValue, srcView, srcCaption, use, priceRule, qttyRule, costWay, unplanned;
    // The call fills all nine texts from the level and the project; the tests below then decide
    // whether there is anything to hold the lines against.
    if (!CheckMtrlPurchaseCtrl(level, project, purContId, keyField, keyValue, srcView, srcCaption, use, priceRule, qttyRule, costWay, unplanned))
        return 0;
    const QString noLimit = QStringLiteral("不做限制");
    if (use.isEmpty() || use == QStringLiteral("否"))
        return 1;
    // a take-off list is held on quantity only
    const bool takeOff = level == 1;
    // A take-off list passes unchecked as soon as its quantity rule sets no limit, whatever the
    // price rule says. The other levels pass only when both rules set none.
    if (takeOff ? qttyRule == noLimit : (priceRule == noLimit && qttyRule == noLimit))
        return 1;
    return CheckMtrlAgainstSource(date, project, lineView, keyField, keyValue, keyCol, id, srcView, srcCaption,
                                  takeOff ? QStringLiteral("prcasList") : priceRule, qttyRule, unplanned, h);
}

int resetSourceStatus(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &key, const QString &stillNamedSql)
{
    // One row is enough to keep the status, so the query must leave out the document being undone.
    // planStillNamedSql does that through its two ids.
    if (!stillNamedSql.isEmpty()) {
        QList<QStringList> others;
        if (!readRows(stillNamedSql, &others))
            return 0;
        if (!others.isEmpty())
            return 1;
    }
    return exec(h, QStringLiteral("update %1 set exeStatus='未执行' where %2='%3'").arg(table, keyCol, q(key)));
}

QString planStillNamedSql(const QString &plan, const QString &otherThanInstock, const QString &otherThanCont)
{
    // Both halves of the union share this test. A document without an isAudited value counts as
    // posted, and only a value of 0 leaves it out.
    const QString posted = QStringLiteral("(isAudited is null or isAudited<>0)");
    return QStringLiteral("select instockId from mtrlInstock where mtrlPurchaseId='%1' and instockId<>'%2' and %4 "
                          "union select purContId from mtrlPurCont where mtrlPurchaseId='%1' and purContId<>'%3' and %4")
        .arg(q(plan), q(otherThanInstock), q(otherThanCont), posted);
}

bool readRow(const QString &sql, QStringList *row)
{
    CKpRs rs;
    if (!rs.GetRs(sql) || rs.IsEOF())
        return false;
    // Cleared only once a row is there, so on false the caller's list still has its old content.
    row->clear();
    for (int i = 0; i < rs.GetFldCount(); ++i) {
        QString v;
        rs.GetFldVal(short(i), v);
        *row << v;
    }
    return true;
}

bool readRows(const QString &sql, QList<QStringList> *rows)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return false;
    // A query that finds nothing is a success here and gives an empty list, whereas readRow
    // answers false for it.
    rows->clear();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs.GetFldCount(); ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            row << v;
        }
        *rows << row;
    }
    return true;
}

QString dayText(const QString &stored)
{
    QDate d;
    // Text that is not a date is passed on trimmed instead of being refused, so the result is not
    // certain to be in yyyy-MM-dd form.
    return parseDate(stored, &d) ? d.toString(QStringLiteral("yyyy-MM-dd")) : stored.trimmed();
}

bool money(CKpDOHooker *h, const QString &text, KpMoney *out)
{
    // The out value is written even when the text is no number, so callers must look at the result
    // before using it.
    bool ok = false;
    *out = KpMoney::fromDb(text, &ok);
    if (!ok)
        refuse(h, QStringLiteral("金额格式不正确 "));
    return ok;
}

bool noStock(const QString &stock)
{
    const QString s = stock.trimmed();
    return s.isEmpty() || s == QStringLiteral("加工厂") || s == QStringLiteral("项目现场");
}

QStringList defaultCostCols() { return {QStringLiteral("mtrlFee"), QStringLiteral("actCost")}; }

namespace {

// "'v','v'" for each value column.
QString billRulesCostValues(const QStringList &cols, const QString &amount)
{
    QStringList v;
    // The amount is repeated once per column, so 12.50 over two columns gives '12.50','12.50'. The
    // number of values must match the column names joined into the insert, so both have to come
    // from the same list.
    for (qsizetype i = 0; i < cols.size(); ++i)
        v << u'\'' + q(amount) + u'\'';
    return v.join(u',');
}

}  // namespace

int postSubProjCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                    const QString &subProject, const QString &amount, const QStringList &cols)
{
    // Column names cannot be quoted as values, so cols goes into the statement as it is and must
    // hold real column names. The last place has no quotes around it because billRulesCostValues
    // has already added them.
    return exec(h, QStringLiteral("insert into v_daySubProjCost (tblName,costDate,billType,billId,projectId,subProjectId,%1) "
                                  "values ('%2','%3','%4','%5','%6','%7',%8)")
                       .arg(cols.join(u','), q(b.table), q(date), q(b.caption), q(id), q(project), q(subProject),
                            billRulesCostValues(cols, amount)));
}

int postProjCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                 const QString &amount, const QStringList &cols)
{
    return exec(h, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,%1) "
                                  "values ('%2','%3','%4','%5','%6',%7)")
                       .arg(cols.join(u','), q(b.table), q(date), q(b.caption), q(id), q(project), billRulesCostValues(cols, amount)));
}

int postDayCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                const QString &subProject, const QString &amount, const QStringList &cols)
{
    // The sub-project row goes first, and if it fails the project row is not tried. A blank
    // sub-project is no error and leaves just the project row.
    if (!subProject.trimmed().isEmpty() && !postSubProjCost(h, b, id, date, project, subProject, amount, cols))
        return 0;
    return postProjCost(h, b, id, date, project, amount, cols);
}

int postSiteCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &lineId, const QString &date,
                 const QString &project, const QString &projDetId, const QString &amount, const QStringList &cols)
{
    // projDetId stands in the statement without quotes, so it must be a whole number. Both ids are
    // then written back from the parsed number, not from the caller's text.
    if (!isIntText(projDetId) || (!lineId.isEmpty() && !isIntText(lineId)))
        return 0;
    const QString det = QString::number(projDetId.trimmed().toLongLong());
    // A row for the bill as a whole leaves billDetId out of the column list instead of giving it
    // an empty value.
    if (lineId.isEmpty())
        return exec(h, QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,projectId,projDetId,%1) "
                                      "values ('%2','%3','%4','%5','%6',%7,%8)")
                           .arg(cols.join(u','), q(b.table), q(date), q(b.caption), q(id), q(project), det, billRulesCostValues(cols, amount)));
    return exec(h, QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,billDetId,projectId,projDetId,%1) "
                                  "values ('%2','%3','%4','%5','%6','%7',%8,%9)")
                       .arg(cols.join(u','), q(b.table), q(date), q(b.caption), q(id), QString::number(lineId.trimmed().toLongLong()),
                            q(project), det, billRulesCostValues(cols, amount)));
}

int postSiteCosts(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                  const QList<SiteCostLine> &lines, const QStringList &cols)
{
    // Limits the rows of one statement: 250 lines are sent as inserts of 100, 100 and 50.
    constexpr qsizetype perInsert = 100;
    const QString head = QStringLiteral("insert into v_consSiteCost (tblName,costDate,billType,billId,billDetId,projectId,projDetId,%1) values ")
                             .arg(cols.join(u','));
    QStringList values;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SiteCostLine &l = lines[i];
        // A bad id is found only when its line is reached, so full batches before it may already
        // be written when this returns 0.
        if (!isIntText(l.projDetId) || !isIntText(l.lineId))
            return 0;
        values << QStringLiteral("('%1','%2','%3','%4','%5','%6',%7,%8)")
                      .arg(q(b.table), q(date), q(b.caption), q(id), QString::number(l.lineId.trimmed().toLongLong()), q(project),
                           QString::number(l.projDetId.trimmed().toLongLong()), billRulesCostValues(cols, l.amount));
        // Sends the batch when it is full or the last line is in it. With exactly 100 lines both
        // hold at once, so one insert goes out and no empty one follows. An empty list sends
        // nothing and returns 1.
        if ((values.size() == perInsert || i + 1 == lines.size()) && !exec(h, head + values.join(u',')))
            return 0;
        if (values.size() == perInsert)
            values.clear();
    }
    return 1;
}

int deleteRows(CKpDOHooker *h, const char *ledger, const CostBill &b, const QString &id)
{
    return exec(h, QStringLiteral("delete from %1 where tblName='%2' and billId='%3'").arg(QLatin1String(ledger), q(b.table), q(id)));
}

int deleteSiteRows(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &lineIds)
{
    const QString ids = lineIds.trimmed();
    // An empty list is not an error but means every line of the bill, so a caller with no lines to
    // remove must not call this.
    if (!ids.isEmpty() && !isIntList(ids))
        return 0;
    QString sql = QStringLiteral("delete from v_consSiteCost where tblName='%1' and billId='%2'").arg(q(b.table), q(id));
    // The list 1, 2 becomes billDetId in ('1','2'): blanks are dropped and the join supplies the
    // inner quotes.
    if (!ids.isEmpty())
        sql += QStringLiteral(" and billDetId in ('%1')").arg(ids.split(u',').replaceInStrings(QStringLiteral(" "), QString()).join(QStringLiteral("','")));
    return exec(h, sql);
}

}  // namespace kpbill

int CKpStockHead::IsUpdRO()
{
    return kpbill::isStockSealed(this, QLatin1String(m_names.table), QLatin1String(m_names.keyCol), m_strRowID);
}

int CKpStockHead::VerifyDel()
{
    // IsUpdRO also gives 1 when the head cannot be read, so in that case the delete is blocked
    // with this same message.
    if (IsUpdRO() == 1)
        return kpbill::refuseInBox(QStringLiteral("本单业务之后已经进行了对应工程的库存盘点，不能删除该记录！"));
    return 1;
}

int CKpStockHead::SetBillUpdHead(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    if (IsUpdRO() == 1)
        param->strText = QStringLiteral("<b>提示：</b>由于本单业务之后对应的工程已经进行了“材料库存盘点”，所以不能再修改该单据！");
    return 1;
}

int CKpStockHead::VerifyLock(const QString &projCtrl, bool inBox)
{
    return kpbill::checkStockLock(this, getCtrl(this, QLatin1String(m_names.dateCol)), getCtrl(this, projCtrl), m_names.lockText,
                                  inBox);
}

bool CKpStockHead::LoadCostWay()
{
    const int way = kpbill::purchaseCostWay(this);
    // A failed read (-1) also sets the flag to purchase way, so callers must stop on false and not
    // go by the flag.
    m_bPurchaseWay = way == 0 ? 0 : 1;
    return way >= 0;
}
