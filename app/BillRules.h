// Rules that the posting bills share: the approval gate, the wiring of the update and approval
// triggers onto the insert and delete ones, the stocktaking lock of the stock bills, refusals that
// name a control, and the construction-site text of bill lines.
#pragma once

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "core/base/KpDOHooker.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

namespace kpbill {

// Approval is in force for the bill's data object: bill approval is on and the object has steps.
bool auditInForce(CKpDOHooker *h, quint32 billDO);
// Postings are made now: no approval in force, or the hooker runs inside an approval step. A line
// hooker asks with its bill's data object.
bool postsNow(CKpDOHooker *h, quint32 billDO);

// A refusal as kppost::refuse reports it; the control is focused when a box was shown. 0.
int refuseAt(CKpDOHooker *h, const QString &text, const QString &ctrl);
// A refusal always shown in a box (also without a page). 0.
int refuseInBox(const QString &text);

// The stocktaking lock of a new or changed bill of the project: 1 when the project has no
// stocktaking or the bill date is on or after the latest one; else the message (in a box when
// inBox, else as kppost::refuse) and 0. A date that is no date is refused with a message; a
// failed query refuses silently.
int checkStockLock(CKpDOHooker *h, const QString &billDate, const QString &projectId, const QString &message,
                   bool inBox = false);
// 1 when the stocktaking has sealed the bill (its head's isInvt is "是") or the head cannot be read.
int isStockSealed(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &id);

// The construction-site text of a line that names a project part: the line table's consSite is
// written and the line's page control set (empty without a project part). 0 when it fails.
int lineConsSite(CKpDOHooker *h, const QString &lineTable);

// The cost way of the material management configuration: 1 purchase way (also without a
// record), 0 requisition way ("领料时计入"), -1 when it cannot be read.
int purchaseCostWay(CKpDOHooker *h);

// A payment-limit ratio of a contract page (payCtnRat): empty passes; no number or above 100 is
// refused with the message (focus on the control).
int checkPayLimitRatio(CKpDOHooker *h, const QString &overText);

// The purchase control of a document of the purchase chain (level 1 take-off list, 2 plan, 3
// contract, 4 stock-in) saved as id, its lines in lineView by keyCol: held against the level the
// configuration names, a take-off list on quantity only. 0 when refused or a query failed.
int purchaseControl(CKpDOHooker *h, int level, const QString &date, const QString &project, const QString &purContId,
                    const QString &lineView, const QString &keyCol, const QString &id);
// A source document (take-off list, plan, contract) set back to "未执行", unless stillNamedSql
// (when given) finds a posted document that still names it. 0 when a statement failed.
int resetSourceStatus(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &key, const QString &stillNamedSql);
// The posted stock-in bills and purchase contracts, other than the ones given, that name the plan.
QString planStillNamedSql(const QString &plan, const QString &otherThanInstock, const QString &otherThanCont);

// ---- reading and writing the ledgers of a bill ----

// One row of a query as texts; false when the query fails or finds nothing.
bool readRow(const QString &sql, QStringList *row);
// All rows of a query; false when it fails.
bool readRows(const QString &sql, QList<QStringList> *rows);
// A stored date as the ledgers write it.
QString dayText(const QString &stored);
// A stored amount; false (refused with a message) when the text is no number.
bool money(CKpDOHooker *h, const QString &text, KpMoney *out);
// A stock name that keeps the material out of stock: empty, "加工厂" or "项目现场".
bool noStock(const QString &stock);

// The bill a cost row belongs to: its head table (tblName) and caption (billType).
struct CostBill
{
    QString table, caption;
};
// mtrlFee and actCost: the value columns of a material cost.
QStringList defaultCostCols();
// The daily cost rows of a bill: the sub-project row (when there is a sub-project) and the project
// row, the amount in each of the value columns.
int postSubProjCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                    const QString &subProject, const QString &amount, const QStringList &cols = defaultCostCols());
int postProjCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                 const QString &amount, const QStringList &cols = defaultCostCols());
int postDayCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                const QString &subProject, const QString &amount, const QStringList &cols = defaultCostCols());
// One construction-site cost row (a line's, or the bill's when lineId is empty).
int postSiteCost(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &lineId, const QString &date,
                 const QString &project, const QString &projDetId, const QString &amount,
                 const QStringList &cols = defaultCostCols());
// The construction-site cost rows of many lines of one bill, in their order, a few statements in all.
struct SiteCostLine
{
    QString lineId, projDetId, amount;
};
int postSiteCosts(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &date, const QString &project,
                  const QList<SiteCostLine> &lines, const QStringList &cols = defaultCostCols());
// The bill's rows of one ledger.
int deleteRows(CKpDOHooker *h, const char *ledger, const CostBill &b, const QString &id);
// The bill's construction-site cost rows: all, or those of the lines listed ("1,2").
int deleteSiteRows(CKpDOHooker *h, const CostBill &b, const QString &id, const QString &lineIds);

// The ratio of a progress row saved without a page: cumlAmtRat = cumlPrgAmt x 100 / cumlContAmt
// ("%.2f") when the contract amount is not 0. 0 when an amount is no number.
int progressRowRatio(CKpDOHooker *h);
// The same for a progress bill saved without a page, over the contract's current total:
// cumlTtlContAmt takes the total, cumlTtlAmtRat = cumlTtlPrgAmt x 100 / total; nothing when it is 0.
int progressBillRatio(CKpDOHooker *h, const KpMoney &contTotal);

// "afterAutoLoad" of detail rows: each head control (second) takes the page's column total
// (first, "<field>_sum"); the controls of cleared are emptied.
void copyColumnTotals(CKpDOHooker *h, const QList<QPair<const char *, const char *>> &pairs,
                      const QStringList &cleared = {});

// "afterAutoLoad" of progress rows: the other progress bills' total (the first column of
// otherBillsSql) goes to preCumlTtlPrgAmt and cumlTtlPrgAmt, the column total of prgAmt to
// ttlPrgAmt, and cumlTtlAmtRat is emptied; without other bills the total is 0.00, or empty with
// emptyWhenNone. 0 when the query failed (nothing is set).
int progressAfterLoad(CKpDOHooker *h, const QString &otherBillsSql, bool emptyWhenNone = false);

// The earlier cumulation of a progress bill saved without a page: every row (rowsSql: PPId,
// consSite, subProjectId, subProjectName, [preCumlPrgQtty,] preCumlPrgAmt) must start where the
// latest earlier progress of its line ended (lastSql(site condition ending in " and ", number):
// [cumlPrgQtty,] cumlPrgAmt; none is 0). A row that differs leaves where (%1 contract, %2 site,
// %3 number, %4 name) followed by "填写的“<word>”不正确，请重新填写！" as the refusal; the
// quantity word is "至上期完成量". -1 a query failed, 0 refused, 1 all agree, 2 the bill has no rows.
struct KpEarlierCuml
{
    QString rowsSql;
    std::function<QString(const QString &siteCdtn, const QString &subProjectId)> lastSql;
    bool withQtty = true;
    QString contId;
    QString where;    // " 合同编号：“%1”中 施工部位：“%2”子项目编号：“%3” 子项目名称：“%4” "
    QString amtWord;  // "至上期累计产值"
};
int checkEarlierCumulation(CKpDOHooker *h, const KpEarlierCuml &check);

}  // namespace kpbill

// A posting bill's head: an update unposts before the framework's statement and posts again after
// it; an approval that finishes posts, a withdrawn one unposts. Instead-triggers return 0.
class CKpPostingHead : public CKpDOHooker
{
public:
    int VerifyUpd() override { return VerifyIns(); }
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgInsteadUpd(int *ok) override
    {
        *ok = 1;
        TrgInsteadDel(ok);
        return 0;
    }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }
};

// A posting bill's line: an update runs the insert trigger; a withdrawn approval unposts.
class CKpPostingLine : public CKpDOHooker
{
public:
    int TrgForUpd() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }
};

// What the stocktaking lock of a stock bill's head needs to know.
struct KpStockBillNames
{
    quint32 doid;        // the bill's data object
    const char *table;   // head table
    const char *keyCol;  // head key
    const char *dateCol; // bill date (also its page control)
    QString lockText;    // "...日期不能早于最后一次材料库存盘点日期！"
};

// A stock bill's head: sealed by a later stocktaking of its project (read-only, not deletable,
// with a notice on the modify page), and the lock checked by VerifyIns through VerifyLock.
class CKpStockHead : public CKpPostingHead
{
public:
    explicit CKpStockHead(const KpStockBillNames &names) : m_names(names) {}
    int IsUpdRO() override;
    int VerifyDel() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int VerifyIns() override { return VerifyLock(); }

    const KpStockBillNames &names() const { return m_names; }

protected:
    // The lock against the page's bill date and project (projCtrl names the project control).
    int VerifyLock(const QString &projCtrl = QStringLiteral("projectId"), bool inBox = false);
    bool PostsNow() { return kpbill::postsNow(this, m_names.doid); }
    // Sets the cost-way flag; false when the configuration cannot be read.
    bool LoadCostWay();

    KpStockBillNames m_names;
    int m_bPurchaseWay = 1;  // cost way: 1 at purchase, 0 at requisition
};
