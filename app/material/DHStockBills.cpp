// Postings of the stock bills: stock-in (with the price statistics of its materials), transfer,
// consumption, return, loss and refund, and the removals of their lines.
#include "app/material/DHStockBills.h"
#include "app/material/InstockPrices.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/PostingHelpers.h"
#include "core/data/KpRs.h"

using namespace kppost;

namespace {

// The action words for the stock and payable ledgers. A removal must pass the same table name and
// bill id as the posting it undoes.
const QString kIns = QStringLiteral("ins");
const QString kDel = QStringLiteral("del");

// The tables of one stock bill.
struct StockBill
{
    quint32 doid;
    const char *head, *keyCol, *dateCol, *line, *lineKey;
    QString caption;
    // False just for the transfer: its site costs come from the two sides named in the bill head,
    // so CDHMtrlMove posts and deletes them itself.
    bool siteCost;  // the lines post construction-site costs

    // The head table and caption together mark the cost rows of a bill. Posting and deleting both
    // take the pair from here, so they can't drift apart.
    kpbill::CostBill cost() const { return {QString::fromLatin1(head), caption}; }
};

const StockBill &billOf(quint32 doid)
{
    static const StockBill bills[] = {
        {221, "mtrlInstock", "instockId", "inStockDate", "mtrlInstockDetail", "instockDetailId", QStringLiteral("材料采购"), true},
        {243, "mtrlMove", "moveId", "moveDate", "mtrlMoveDetail", "moveDetailId", QStringLiteral("材料调拨"), false},
        {246, "mtrlConsume", "consumeId", "consumeDate", "mtrlConsumeDetail", "consumeDetailId", QStringLiteral("领料出库"), true},
        {249, "mtrlReturnInstock", "returnInstockId", "mtrlReturnDate", "mtrlReturnInStockDetail", "returnInStockDetId",
         QStringLiteral("退料入库"), true},
        {252, "mtrlLoss", "lossId", "lossDate", "mtrlLossDetail", "lossDetailId", QStringLiteral("材料报损"), true},
        {261, "mtrlRefund", "refundId", "refundDate", "mtrlRefundDetail", "refundDetailId", QStringLiteral("材料退货"), true},
    };
    for (const StockBill &b : bills)
        if (b.doid == doid)
            return b;
    // A number that is not in the table gets the stock-in entry, so a new kind of bill needs its
    // own row above before its hookers use this.
    return bills[0];
}

KpStockBillNames namesOf(quint32 doid, const QString &lockText)
{
    const StockBill &b = billOf(doid);
    return {b.doid, b.head, b.keyCol, b.dateCol, lockText};
}

QString L(const char *s) { return QString::fromLatin1(s); }

// The lines of a bill: key, project part, stock and amount.
bool readLines(const StockBill &b, const QString &id, QList<QStringList> *lines)
{
    // Callers read the result by position: 0 the line key, 1 the project part, 2 the warehouse, 3
    // the amount. The sort by line key gives the later postings a steady order.
    return kpbill::readRows(QStringLiteral("select %1,projDetId,stockName,amount from %2 where %3='%4' order by %1")
                        .arg(L(b.lineKey), L(b.line), L(b.keyCol), q(id)),
                    lines);
}

// The page's value of a key looked up from its name, written back into the key's control; a
// name that is not found leaves the key empty. 0 when the query fails.
int resolveName(CKpDOHooker *h, const char *keyCtrl, const char *nameCtrl, const char *table, const char *keyCol, const char *nameCol)
{
    // A key already on the page wins and is not compared with the name; the lookup is for pages
    // where just the name was typed.
    if (!getCtrl(h, L(keyCtrl)).trimmed().isEmpty())
        return 1;
    const QString name = getCtrl(h, L(nameCtrl)).trimmed();
    if (name.isEmpty())
        return 1;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select %1 from %2 where %3='%4'").arg(L(keyCol), L(table), L(nameCol), q(name)), &found))
        return 0;
    // When several rows share the name, the first one returned is taken, and the query sets no
    // order among them.
    if (!found.isEmpty())
        setCtrl(h, L(keyCtrl), found[0][0]);
    return 1;
}

// The purchase contract the page names must be the supplier's and the project's.
int checkPurchaseContract(CKpDOHooker *h)
{
    // The contract is optional: a blank number passes without a query. A given one must match
    // supplier and project in a single row, so a contract that exists but belongs to another
    // project is refused in the same way as an unknown one.
    const QString cont = getCtrl(h, QStringLiteral("purContId")).trimmed();
    if (cont.isEmpty())
        return 1;
    const QString provider = getCtrl(h, QStringLiteral("providerId")), project = getCtrl(h, QStringLiteral("projectId"));
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select purContId from mtrlPurCont where purContId='%1' and providerId='%2' and projectId='%3'")
                      .arg(q(cont), q(provider), q(project)),
                  &found))
        return 0;
    if (!found.isEmpty())
        return 1;
    return kpbill::refuseAt(h, QStringLiteral("工程编号：%1 与 供应商编号：%2 对应的合同编号：%3 无效，请重新选择合同编号！").arg(project, provider, cont),
                            QStringLiteral("purContId"));
}

// Foot text of the stock-in and refund input pages: two numbered notes.
QString twoNotes(const QString &first, const QString &second)
{
    // Four ideographic spaces (U+3000) and a blank indent the second note, so that it lines up
    // under the first one, which follows the heading.
    return QStringLiteral("说明：") + first + QStringLiteral("\t\t<br>") + QString(4, QChar(0x3000)) + u' ' + second;
}

}  // namespace

// ---- lines ----

int CStockBillLine::RemoveLines(const QString &ids, bool linesStay)
{
    // Undoes what the given lines posted, in order: site costs, price statistics (stock-in only),
    // stock ledger. It stops with 0 at the first failure. linesStay is handed on to the price
    // statistics and tells whether the rows remain in their table afterwards.
    const StockBill &b = billOf(m_nBillDO);
    const QString bill = m_strMainDORowID;
    // A non-empty list must consist of integers, as it is passed on as a list of line keys. An
    // empty list is let through.
    if (!ids.trimmed().isEmpty() && !isIntList(ids))
        return 0;
    if (b.siteCost && !kpbill::deleteSiteRows(this, b.cost(), bill, ids))
        return 0;
    if (m_nBillDO == 221 && !InstockPriceStatistics(this, false, bill, ids, linesStay))
        return 0;
    if (!PostMtrlStockLedger(L(b.head), b.caption, bill, ids, L(b.dateCol), L(b.keyCol), L(b.lineKey), kDel, 1, this))
        return 0;
    // a transfer's lines post on both sides
    return m_nBillDO != 243 || PostMtrlStockLedger(L(b.head), b.caption, bill, ids, L(b.dateCol), L(b.keyCol), L(b.lineKey), kDel, 0, this);
}

// The ?: binds looser than &&, so the whole "221 and drop failed" test is the other branch. Lines
// with postings go through RemoveLines; without them, a stock-in line still has its price sums
// dropped, and other bills have nothing to do.
int CStockBillLine::TrgInsteadDel(int *ok)
{
    *ok = 1;
    // lines that go without their postings (approval in force) leave the kept price sums all the same
    if (kpbill::postsNow(this, m_nBillDO) ? !RemoveLines(m_strDeledID, m_bWithdrawing)
                                          : m_nBillDO == 221 && !InstockPriceSumsDrop(this, m_strMainDORowID, m_strDeledID, false))
        *ok = 0;
    return 0;
}

// Works like the delete, but for the one changed row and with linesStay true, since the row
// remains in the table. The choice hangs on whether approval is in force.
int CStockBillLine::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    if (!kpbill::auditInForce(this, m_nBillDO) ? !RemoveLines(m_strRowID, true)
                                               : m_nBillDO == 221 && !InstockPriceSumsDrop(this, m_strMainDORowID, m_strRowID, true))
        *ok = 0;
    return 0;
}

int CStockBillLine::TrgCancelFinishAudit()
{
    // the lines stay: their prices count again from the table when a statistic next reads them
    m_bWithdrawing = true;
    // TrgInsteadDel reads the flag as linesStay, so it must be up for exactly this call. Left set,
    // a later real deletion would be handled as if its lines stayed.
    const int ok = CKpPostingLine::TrgCancelFinishAudit();
    m_bWithdrawing = false;
    return ok;
}

// Fills in the site text of a line. Outside a batch each row is handled by itself; inside one,
// rows that share a project part also share a single read. For parts 7, 9, 7 the text is read
// twice, and the third row reuses the first result.
int CStockBillLine::TrgForIns()
{
    const StockBill &b = billOf(m_nBillDO);
    if (!b.siteCost)
        return 1;
    const QString part = getCtrl(this, QStringLiteral("projDetId")).trimmed();
    if (!m_sites || part.isEmpty())
        return kpbill::lineConsSite(this, L(b.line));
    // in a new bill's rows a part's text is read once; its later rows take it after the last row
    const auto known = m_sites->at.constFind(part);
    // First row with this part: UpdateConsSiteText supplies the text, and both the page and the
    // batch keep it.
    if (known == m_sites->at.constEnd()) {
        QString site;
        if (!UpdateConsSiteText(part, site, L(b.line), this))
            return 0;
        // The index is taken before the append, so it is the position the new part is about to
        // get. Swapping the two lines would make the map point one past the part.
        m_sites->at.insert(part, m_sites->parts.size());
        m_sites->parts.append({part, site});
        setCtrl(this, QStringLiteral("consSite"), site);
        return 1;
    }
    SiteBatch::Part &p = m_sites->parts[*known];
    // Marks the part for EndRowBatch, which has to write the text to the rows that skipped
    // UpdateConsSiteText. A part seen once needs no such update.
    p.again = true;
    setCtrl(this, QStringLiteral("consSite"), p.text);
    return 1;
}

// Transfers get no batch because their lines carry no site costs. The pointer then stays null, and
// TrgForIns and EndRowBatch both test for that.
void CStockBillLine::BeginRowBatch()
{
    m_sites = billOf(m_nBillDO).siteCost ? std::make_unique<SiteBatch>() : nullptr;
}

int CStockBillLine::EndRowBatch(bool keep)
{
    // Moving the batch out ends it whatever happens next, so a failed or dropped save leaves no
    // old texts for the next bill. With keep false the collected parts are just thrown away.
    const std::unique_ptr<SiteBatch> sites = std::move(m_sites);
    if (!keep || !sites)
        return 1;
    // One update per repeated part replaces one per row. It selects by part alone, so it sets the
    // text on each line of this table that names the part. Converting the id to a number keeps
    // other text out of the statement.
    for (const SiteBatch::Part &p : sites->parts)
        if (p.again && !exec(this, QStringLiteral("update %1 set consSite='%2' where projDetId=%3")
                                       .arg(L(billOf(m_nBillDO).line), q(p.text), QString::number(p.id.toLongLong()))))
            return 0;
    return 1;
}

// Answers just the command sent after an automatic load and returns 0 for others. It recomputes
// the bill's material fee and total from the line sum and the transport fee: lines of 100.50 and a
// fee of 20 give 120.50.
int CDHMtrlInstockDet::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    if (cmd != KpHookCmd::afterAutoLoad)
        return 0;
    KpMoney lines, fee;
    KpMoney::parse(GetMainCtrlAttr(QStringLiteral("amount_sum")), &lines);
    KpMoney::parse(GetMainCtrlAttr(QStringLiteral("transFee")), &fee);
    // The row index is cleared while the two totals are set, because they are fields of the bill
    // and not of the current line. It is put back afterwards, so later work on the row finds it
    // unchanged.
    const QString rowIdx = m_strRowIdx;
    m_strRowIdx.clear();
    SetCtrlAttr(QStringLiteral("mtrlFee"), QStringLiteral("value"), lines.toString());
    // two places, as the total's own field takes them (a third would be refused on save)
    SetCtrlAttr(QStringLiteral("totalAmount"), QStringLiteral("value"), (lines + fee).toFixed(2));
    m_strRowIdx = rowIdx;
    return 1;
}

// ---- stock-in ----

CDHMtrlInstock::CDHMtrlInstock() : CKpStockHead(namesOf(221, QStringLiteral("材料采购日期不能早于最后一次材料库存盘点日期！"))) {}

// The contract is looked up only after the date has passed the stock lock, so the user gets one
// refusal at a time.
int CDHMtrlInstock::VerifyIns()
{
    return VerifyLock() && checkPurchaseContract(this);
}

// Posts a purchase: control check, price statistics, stock, payables, then costs. The site lines
// are read at the start, but which of them count is decided after LoadCostWay has told whether
// materials cost at purchase or at requisition.
int CDHMtrlInstock::TrgForIns()
{
    const StockBill &b = billOf(221);
    m_bPurchaseWay = 1;
    const QString id = m_strRowID;
    QStringList head;
    if (!kpbill::readRow(QStringLiteral("select instockId,inStockDate,purContId,projectId,subProjectId,providerId,transFee,totalAmount,"
                                "mtrlPurchaseId,inTime from mtrlInstock where instockId='%1'").arg(q(id)),
                 &head))
        return 0;
    QList<QStringList> lines;
    if (!readLines(b, id, &lines))
        return 0;
    // The positions follow the select above; 6 and 7 are the transport fee and the total. A column
    // added there must go at the end or be matched here.
    const QString date = kpbill::dayText(head[1]), purCont = head[2].trimmed(), project = head[3], subProject = head[4],
                  provider = head[5], plan = head[8].trimmed();
    KpMoney fee, total;
    if (!kpbill::money(this, head[6], &fee) || !kpbill::money(this, head[7], &total))
        return 0;

    // the purchase control comes before the approval gate
    if (!kpbill::purchaseControl(this, 4, date, project, purCont, QStringLiteral("v_mtrlInstockDetail_dq"), QStringLiteral("instockId"), id))
        return 0;
    // A bill that waits for approval stops here: it has passed the purchase control, but nothing
    // is posted yet.
    if (!PostsNow())
        return 1;
    if (!InstockPriceStatistics(this, true, id, QString()) || !LoadCostWay())
        return 0;
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), QStringLiteral("instockDate"), L(b.keyCol), QString(), kIns, 1, this))
        return 0;
    // A zero total still leaves the price statistics and the stock quantities in place; what
    // follows deals with money and with the sources of the bill.
    if (total.isZero())
        return 1;
    const QString t = total.toString();
    // This daily row carries just the SPO value, which is the full total. The cost is posted
    // separately below, because it can be smaller than the total.
    if (!PostRecvPayLedger(0, L(b.head), b.caption, id, date, project, provider, t, QStringLiteral("null"), t, kIns, this)
        || !exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,SPOValue) values ('%1','%2','%3','%4','%5','%6')")
                           .arg(L(b.head), q(date), q(b.caption), q(id), q(project), t)))
        return 0;
    KpMoney cost = total;
    // When cost is counted at requisition, only goods that bypass the warehouse cost now, plus the
    // whole transport fee. Take a total of 1000 with a fee of 50, 600 into a warehouse and 350
    // straight to the site: the cost is 350 + 50 = 400, and the 600 is counted when it is drawn.
    if (!m_bPurchaseWay) {
        QStringList sum;
        if (!kpbill::readRow(QStringLiteral("select sum(amount) as costAmount from mtrlInstockDetail where instockId = '%1' and "
                                    "(stockName is NULL or stockName in ('','加工厂','项目现场'))").arg(q(id)),
                     &sum))
            return 0;
        KpMoney lineSum;
        if (!kpbill::money(this, sum[0], &lineSum))
            return 0;
        cost = lineSum + fee;
    }
    if (cost.isZero())
        return 1;
    if (!kpbill::postDayCost(this, b.cost(), id, date, project, subProject, m_bPurchaseWay ? cost.toString() : cost.toFixed(3)))
        return 0;
    if (!plan.isEmpty() && !exec(this, QStringLiteral("update mtrlPurchasePlan set exeStatus='已执行' where mtrlPurchaseId='%1'").arg(q(plan))))
        return 0;
    if (!purCont.isEmpty() && !exec(this, QStringLiteral("update mtrlPurCont set exeStatus='已执行' where purContId='%1'").arg(q(purCont))))
        return 0;
    QList<kpbill::SiteCostLine> sites;
    for (const QStringList &l : lines) {
        // Lines without a project part have no site to charge. In the requisition way warehouse
        // lines are left out as well, to match the cost sum above, so in the example just the 350
        // reaches the sites.
        if (l[1].trimmed().isEmpty() || (!m_bPurchaseWay && !kpbill::noStock(l[2])))
            continue;
        KpMoney amount;
        if (!kpbill::money(this, l[3], &amount))
            return 0;
        sites.append({l[0], l[1], amount.toFixed(3)});
    }
    return kpbill::postSiteCosts(this, b.cost(), id, date, project, sites);
}

// Undoes the head's share of the posting: source status, payables and daily costs. Site costs,
// prices and stock belong to the lines and come off in CStockBillLine::RemoveLines. The head row
// is read first, as it names the plan and the contract.
int CDHMtrlInstock::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (!PostsNow())
        return 0;
    const StockBill &b = billOf(221);
    const QString id = m_strRowID;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select mtrlPurchaseId,purContId from mtrlInstock where instockId='%1'").arg(q(id)), &found)) {
        *ok = 0;
        return 0;
    }
    // With no stored head there is nothing to undo, and ok stays 1.
    if (found.isEmpty())
        return 0;
    const QString plan = found[0][0].trimmed(), cont = found[0][1].trimmed();
    // a plan or contract stays executed while another posted bill still names it
    const QString posted = QStringLiteral("(isAudited is null or isAudited<>0)");
    // The plan and the contract are tested separately, since a bill may name either, both or
    // neither. For the contract, the bill's own row is excluded by its id, and an empty isAudited
    // counts as posted; just a 0 does not.
    if ((!plan.isEmpty()
         && !kpbill::resetSourceStatus(this, QStringLiteral("mtrlPurchasePlan"), QStringLiteral("mtrlPurchaseId"), plan,
                                       kpbill::planStillNamedSql(plan, id, QString())))
        || (!cont.isEmpty()
            && !kpbill::resetSourceStatus(this, QStringLiteral("mtrlPurCont"), QStringLiteral("purContId"), cont,
                                          QStringLiteral("select instockId from mtrlInstock where purContId='%1' and instockId<>'%2' and %3")
                                              .arg(q(cont), q(id), posted)))) {
        *ok = 0;
        return 0;
    }
    // The ledger entry is found by table and bill id, so the date, parties and amounts are left
    // empty.
    if (!PostRecvPayLedger(0, L(b.head), b.caption, id, QString(), QString(), QString(), QString(), QString(), QString(), kDel, this)
        || !kpbill::deleteRows(this, "v_daySubProjCost", b.cost(), id) || !kpbill::deleteRows(this, "v_dayProjCost", b.cost(), id))
        *ok = 0;
    return 0;
}

int CDHMtrlInstock::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = twoNotes(QStringLiteral("1、如果购入的材料直接投入现场使用，则无须填写仓库名称，这种情况下购入的材料不会对库存产生影响。"),
                              QStringLiteral("2、一次购入的多种材料可以按不同的方式处理，即可以有的材料进入仓库、有的材料直接投入现场使用。"));
    return 1;
}

// ---- transfer ----

CDHMtrlMove::CDHMtrlMove() : CKpStockHead(namesOf(243, QStringLiteral("材料调拨日期不能早于最后一次材料库存盘点日期！"))) {}

// Each side may be given by project name alone. The keys have to be on the page before the SQL is
// built from it, or the bill would be stored without them.
int CDHMtrlMove::VerifyBeforeCreateSql()
{
    return resolveName(this, "srcProjId", "srcProjName", "project", "projectId", "projectName")
        && resolveName(this, "desProjId", "desProjName", "project", "projectId", "projectName");
}

// A transfer changes the stock of two projects, so the date must be open in both; a count in
// either one refuses the bill.
int CDHMtrlMove::VerifyIns()
{
    return VerifyLock(QStringLiteral("srcProjId")) && VerifyLock(QStringLiteral("desProjId"), true);
}

int CDHMtrlMove::TrgForIns()
{
    if (!PostsNow())
        return 1;
    if (!LoadCostWay())
        return 0;
    const StockBill &b = billOf(243);
    // the construction-site texts of both sides
    for (const char *side : {"src", "des"}) {
        // The side is the prefix of the control names: "src" gives srcProjDetId and srcConsSite,
        // "des" gives the target's pair. A side without a project part is skipped.
        const QString s = L(side);
        const QString projDet = getCtrl(this, s + QStringLiteral("ProjDetId")).trimmed();
        if (projDet.isEmpty())
            continue;
        QString site;
        if (!UpdateConsSiteText(projDet, site, s + QStringLiteral("MtrlMove"), this))
            return 0;
        setCtrl(this, s + QStringLiteral("ConsSite"), site);
    }
    const QString id = m_strRowID;
    QStringList head;
    if (!kpbill::readRow(QStringLiteral("select moveDate,srcProjId,srcSubProjectId,srcStockName,desProjId,desSubProjectId,desStockName,totalAmount,"
                                "inTime from mtrlMove where moveId='%1'").arg(q(id)),
                 &head))
        return 0;
    // One transfer is two stock entries, with flag 0 and flag 1. CStockBillLine::RemoveLines takes
    // off the same two, so both places must change together.
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 0, this)
        || !PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 1, this))
        return 0;
    const QString date = kpbill::dayText(head[0]);
    const QString srcProj = head[1], srcSub = head[2], srcStock = head[3].trimmed();
    const QString desProj = head[4], desSub = head[5], desStock = head[6].trimmed();
    KpMoney total;
    if (!kpbill::money(this, head[7], &total))
        return 0;
    // The target gains the amount and the source loses it. For 500 between projects with cost at
    // purchase, that is +500 and -500.
    KpMoney des = total, src = -total;
    // With cost at requisition, goods lying in a warehouse have not been charged yet, so a side
    // that names one is set to zero. Moving 500 from a warehouse straight to another project's
    // site costs the source 0 and the target 500; between two warehouses neither side posts.
    if (!m_bPurchaseWay) {
        if (!srcStock.isEmpty())
            src = KpMoney();
        if (!desStock.isEmpty())
            des = KpMoney();
    }
    // Inside one project the move shifts stock but not the project's cost, so it ends here. The
    // two warehouse names must differ, and two blank names count as equal.
    if (srcProj == desProj) {
        if (srcStock == desStock)
            return kpbill::refuseInBox(QStringLiteral("同一个工程之间的材料调拨，“原仓库名称”和“目标仓库名称”不能相同！"));
        return 1;
    }
    if (des > KpMoney()) {
        const QString a = des.toFixed(3), projDet = getCtrl(this, QStringLiteral("desProjDetId")).trimmed();
        if (!kpbill::postDayCost(this, b.cost(), id, date, desProj, desSub, a)
            || (!projDet.isEmpty() && !kpbill::postSiteCost(this, b.cost(), id, QString(), date, desProj, projDet, a)))
            return 0;
    }
    // The amount is already negative and is posted as it stands, which lowers the source project's
    // cost. The site row is added only if the source names a project part.
    if (src < KpMoney()) {
        const QString a = src.toFixed(3), projDet = getCtrl(this, QStringLiteral("srcProjDetId")).trimmed();
        if (!kpbill::postDayCost(this, b.cost(), id, date, srcProj, srcSub, a)
            || (!projDet.isEmpty() && !kpbill::postSiteCost(this, b.cost(), id, QString(), date, srcProj, projDet, a)))
            return 0;
    }
    return 1;
}

// Site cost rows are deleted here along with the daily ones, because the transfer's lines are not
// set to remove them.
int CDHMtrlMove::TrgInsteadDel(int *ok)
{
    *ok = 1;
    const StockBill &b = billOf(243);
    if (PostsNow()
        && (!kpbill::deleteRows(this, "v_daySubProjCost", b.cost(), m_strRowID) || !kpbill::deleteRows(this, "v_dayProjCost", b.cost(), m_strRowID)
            || !kpbill::deleteRows(this, "v_consSiteCost", b.cost(), m_strRowID)))
        *ok = 0;
    return 0;
}

int CDHMtrlMove::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = QStringLiteral("<b>说明：</b>如果材料是由原工程仓库调拨到目标工程现场直接投入使用，则无须填写目标仓库名称。这时，所调拨的材料只会影响原工程原仓库的库存，不会影响目标工程目标仓库的库存。");
    return 1;
}

// ---- consumption and return ----

namespace {

int resolveProjectAndSubcontractor(CKpDOHooker *h)
{
    // The subcontractor table has a name column with the same name as the table, hence the
    // repeated argument. The second lookup runs only if the first query worked.
    return resolveName(h, "projectId", "projectName", "project", "projectId", "projectName")
        && resolveName(h, "subcontractorId", "subcontractor", "subcontractor", "subcontractorId", "subcontractor");
}

// The requisition-way daily cost rows of a consumption or a return are removed with the bill.
int removeRequisitionCost(CKpStockHead *h, const StockBill &b, bool subProject, int *ok)
{
    *ok = 1;
    // These bills write daily costs only when cost is counted at requisition (way 0). A negative
    // way means the setting could not be read and fails the removal; with cost at purchase there
    // is nothing to delete. subProject is false for a loss, which posts with no sub-project.
    if (!kpbill::postsNow(h, b.doid))
        return 0;
    const int way = kpbill::purchaseCostWay(h);
    if (way < 0)
        *ok = 0;
    else if (way == 0
             && ((subProject && !kpbill::deleteRows(h, "v_daySubProjCost", b.cost(), h->m_strRowID)) || !kpbill::deleteRows(h, "v_dayProjCost", b.cost(), h->m_strRowID)))
        *ok = 0;
    return 0;
}

}  // namespace

CDHMtrlConsume::CDHMtrlConsume() : CKpStockHead(namesOf(246, QStringLiteral("材料领料日期不能早于最后一次材料库存盘点日期！"))) {}

int CDHMtrlConsume::VerifyBeforeCreateSql() { return resolveProjectAndSubcontractor(this); }

// Drawing material always moves stock, but it becomes project cost only in the requisition way. In
// the purchase way it was charged when bought, and posting it again would count it twice.
int CDHMtrlConsume::TrgForIns()
{
    if (!PostsNow())
        return 1;
    if (!LoadCostWay())
        return 0;
    const StockBill &b = billOf(246);
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select consumeId,consumeDate,projectId,subProjectId,inTime,totalAmount from mtrlConsume where consumeId='%1'").arg(q(id)), &head)
        || !readLines(b, id, &lines))
        return 0;
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 1, this))
        return 0;
    KpMoney total;
    // In the purchase way the total is not parsed at all and the bill is done; otherwise reaching
    // the return means the total was refused, which gives 0.
    if (m_bPurchaseWay || !kpbill::money(this, head[5], &total))
        return m_bPurchaseWay ? 1 : 0;
    if (total.isZero())
        return 1;
    const QString date = kpbill::dayText(head[1]), project = head[2];
    if (!kpbill::postDayCost(this, b.cost(), id, date, project, head[3], total.toString()))
        return 0;
    // Each site row carries its line key, so that deleting or changing one line can take off just
    // that line's cost. Lines with no project part or a zero amount add nothing to a site.
    for (const QStringList &l : lines) {
        KpMoney amount;
        if (l[1].trimmed().isEmpty())
            continue;
        if (!kpbill::money(this, l[3], &amount))
            return 0;
        if (!amount.isZero() && !kpbill::postSiteCost(this, b.cost(), id, l[0], date, project, l[1], amount.toFixed(3)))
            return 0;
    }
    return 1;
}

int CDHMtrlConsume::TrgInsteadDel(int *ok) { return removeRequisitionCost(this, billOf(246), true, ok); }

CDHMtrlReturnInStock::CDHMtrlReturnInStock()
    : CKpStockHead(namesOf(249, QStringLiteral("材料退料日期不能早于最后一次材料库存盘点日期！")))
{
}

int CDHMtrlReturnInStock::VerifyBeforeCreateSql() { return resolveProjectAndSubcontractor(this); }

// Mirrors the consumption with the signs turned: 80 brought back posts -80 to the site and to the
// day, cancelling part of what was charged when it was drawn.
int CDHMtrlReturnInStock::TrgForIns()
{
    if (!PostsNow())
        return 1;
    if (!LoadCostWay())
        return 0;
    const StockBill &b = billOf(249);
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select returnInstockId,mtrlReturnDate,projectId,subProjectId,inTime,totalAmount from mtrlReturnInstock "
                                "where returnInstockId='%1'").arg(q(id)),
                 &head)
        || !readLines(b, id, &lines))
        return 0;
    KpMoney total;
    if (!kpbill::money(this, head[5], &total))
        return 0;
    const QString date = kpbill::dayText(head[1]), project = head[2];
    // Both cost postings hang on this one flag, so site rows and the daily row are written
    // together or not at all. The stock entry between them is made in either case.
    const bool cost = !m_bPurchaseWay && !total.isZero();
    if (cost) {
        for (const QStringList &l : lines) {
            KpMoney amount;
            if (l[1].trimmed().isEmpty())
                continue;
            if (!kpbill::money(this, l[3], &amount) || !kpbill::postSiteCost(this, b.cost(), id, l[0], date, project, l[1], (-amount).toFixed(3)))
                return 0;
        }
    }
    // Flag 0 here against flag 1 on the consumption: the material moves the opposite way.
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 0, this))
        return 0;
    // Without a cost to post the result is 1; otherwise it is the result of posting the negated
    // total.
    return !cost || kpbill::postDayCost(this, b.cost(), id, date, project, head[3], (-total).toString());
}

int CDHMtrlReturnInStock::TrgInsteadDel(int *ok) { return removeRequisitionCost(this, billOf(249), true, ok); }

// ---- loss ----

CDHMtrlLoss::CDHMtrlLoss() : CKpStockHead(namesOf(252, QStringLiteral("材料报损日期不能早于最后一次材料库存盘点日期！"))) {}

// A loss takes material out of stock and, in the requisition way, charges it to the project like a
// consumption. In the purchase way the cost is already counted, so only the stock entry is made.
int CDHMtrlLoss::TrgForIns()
{
    if (!PostsNow())
        return 1;
    if (!LoadCostWay())
        return 0;
    const StockBill &b = billOf(252);
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select lossId,lossDate,projectId,totalAmount from mtrlLoss where lossId='%1'").arg(q(id)), &head)
        || !readLines(b, id, &lines))
        return 0;
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 1, this))
        return 0;
    if (m_bPurchaseWay)
        return 1;
    KpMoney total;
    if (!kpbill::money(this, head[3], &total))
        return 0;
    // In the requisition way a loss with no amount would leave the project's material cost as it
    // is, so the user is asked whether to go on. The answer is the result of the posting.
    if (total.isZero())
        return ask(this, QStringLiteral("当前材料管理配置为领料时计入成本，如果金额合计值为空或为0，则不会影响工程核算中的材料费！\n\n\t\t\t\t是否继续保存？"),
                   QStringLiteral("用户选择不保存！"));
    const QString date = kpbill::dayText(head[1]), project = head[2];
    // The head of a loss is read without a sub-project, so an empty one is passed; TrgInsteadDel
    // matches this by leaving the sub-project costs alone.
    if (!kpbill::postDayCost(this, b.cost(), id, date, project, QString(), total.toString()))
        return 0;
    for (const QStringList &l : lines) {
        KpMoney amount;
        if (l[1].trimmed().isEmpty())
            continue;
        if (!kpbill::money(this, l[3], &amount))
            return 0;
        if (!amount.isZero() && !kpbill::postSiteCost(this, b.cost(), id, l[0], date, project, l[1], amount.toFixed(3)))
            return 0;
    }
    return 1;
}

int CDHMtrlLoss::TrgInsteadDel(int *ok) { return removeRequisitionCost(this, billOf(252), false, ok); }

// ---- refund ----

CDHMtrlRefund::CDHMtrlRefund() : CKpStockHead(namesOf(261, QStringLiteral("材料退货日期不能早于最后一次材料库存盘点日期！"))) {}

int CDHMtrlRefund::VerifyIns() { return VerifyLock() && checkPurchaseContract(this); }

// Reverses a purchase: payables, SPO value and costs all get negative amounts. A refund of 300
// posts -300 to the ledger and to the SPO value, whichever way cost is counted.
int CDHMtrlRefund::TrgForIns()
{
    if (!PostsNow())
        return 1;
    if (!LoadCostWay())
        return 0;
    const StockBill &b = billOf(261);
    const QString id = m_strRowID;
    QStringList head;
    QList<QStringList> lines;
    if (!kpbill::readRow(QStringLiteral("select refundDate,projectId,subProjectId,providerId,inTime,totalAmount,refundId from mtrlRefund where refundId='%1'").arg(q(id)),
                 &head)
        || !readLines(b, id, &lines))
        return 0;
    if (!PostMtrlStockLedger(L(b.head), b.caption, id, QString(), L(b.dateCol), L(b.keyCol), QString(), kIns, 1, this))
        return 0;
    KpMoney total;
    if (!kpbill::money(this, head[5], &total))
        return 0;
    if (total.isZero())
        return 1;
    // One negated text serves the ledger and the SPO row, so both get the same figure. The
    // positive total is kept, as the cost below is negated on its own.
    const QString date = kpbill::dayText(head[0]), project = head[1], neg = (-total).toString();
    if (!PostRecvPayLedger(0, L(b.head), b.caption, id, date, project, head[3], neg, QStringLiteral("null"), neg, kIns, this)
        || !exec(this, QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,SPOValue) values ('%1','%2','%3','%4','%5','%6')")
                           .arg(L(b.head), q(date), q(b.caption), q(id), q(project), neg)))
        return 0;
    KpMoney cost = total;
    // In the requisition way goods sent back from a warehouse were not charged to the project yet,
    // so just the lines without one give cost back. Of a 300 refund with 200 from a warehouse and
    // 100 from the site, the day gets -100.
    if (!m_bPurchaseWay) {
        QStringList sum;
        if (!kpbill::readRow(QStringLiteral("select sum(amount) as costAmount from mtrlRefundDetail where refundId = '%1' and "
                                    "(stockName is NULL or stockName='')").arg(q(id)),
                     &sum)
            || !kpbill::money(this, sum[0], &cost))
            return 0;
    }
    if (cost.isZero())
        return 1;
    if (!kpbill::postDayCost(this, b.cost(), id, date, project, head[2], (-cost).toString()))
        return 0;
    for (const QStringList &l : lines) {
        // Uses the same split as the sum above: a line needs a project part and, in the
        // requisition way, must come from the site. Otherwise the sites would get back more than
        // the day did.
        if (l[1].trimmed().isEmpty() || (!m_bPurchaseWay && !l[2].trimmed().isEmpty()))
            continue;
        KpMoney amount;
        if (!kpbill::money(this, l[3], &amount) || !kpbill::postSiteCost(this, b.cost(), id, l[0], date, project, l[1], (-amount).toFixed(3)))
            return 0;
    }
    return 1;
}

// Shared by delete and update. The head is read to see whether a sub-project is named; if not, the
// sub-project delete is skipped. Site costs and stock are left to the lines, which remove their
// own.
int CDHMtrlRefund::RemovePostings()
{
    const StockBill &b = billOf(261);
    const QString id = m_strRowID;
    QStringList head;
    if (!kpbill::readRow(QStringLiteral("select refundDate,projectId,subProjectId,providerId from mtrlRefund where refundId='%1'").arg(q(id)), &head))
        return 0;
    return PostRecvPayLedger(0, L(b.head), b.caption, id, QString(), QString(), QString(), QString(), QString(), QString(), kDel, this)
        && (head[2].trimmed().isEmpty() || kpbill::deleteRows(this, "v_daySubProjCost", b.cost(), id)) && kpbill::deleteRows(this, "v_dayProjCost", b.cost(), id);
}

// ok takes the result of the removal directly; a refund that has not posted leaves it at 1.
int CDHMtrlRefund::TrgInsteadDel(int *ok)
{
    *ok = 1;
    if (PostsNow())
        *ok = RemovePostings();
    return 0;
}

int CDHMtrlRefund::TrgInsteadUpd(int *ok)
{
    *ok = 1;
    // A changed refund has its postings removed unless approval is in force for this kind of bill.
    // Deleting asks PostsNow instead.
    if (!kpbill::auditInForce(this, 261) && !RemovePostings())
        *ok = 0;
    return 0;
}

int CDHMtrlRefund::SetBillInpFoot(_st_dhAddInfoParam *param)
{
    param->bWrap = 1;
    param->strText = twoNotes(QStringLiteral("1、如果所退的材料来自现场，则无须填写仓库名称，这种情况下所退的材料不会对库存产生影响。"),
                              QStringLiteral("2、一次退货的多种材料可以按不同的方式处理，即可以有的材料来自仓库，有的材料来自现场。"));
    return 1;
}
