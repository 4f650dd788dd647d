// Shared posting and control functions that the business rules call from their triggers. Each
// takes the calling hooker last, runs its changes through the hooker with the journal flag, opens
// no transaction of its own and returns 1 (go on) or 0 (the caller fails its trigger).
#pragma once
#include <QList>
#include <QPair>
#include <QString>

class QDate;

class CKpDOHooker;
class CKpRs;

// Receivable (bReceivable non-zero: v_spiBill) or payable (v_spoBill) ledger: mode "ins" adds the
// bill's row, any other mode removes the bill's rows.
int PostRecvPayLedger(int bReceivable, const QString &tblName, const QString &billType, const QString &billId,
                      const QString &billDate, const QString &projectId, const QString &partyId,
                      const QString &billAmt, const QString &settleAmt, const QString &balanceChg,
                      const QString &mode, CKpDOHooker *pHooker);

// One bill's entry in the cash or deposit day book ("del" removes it), keeping the order of the
// day's entries and the balances of the book (per account) and of the project: within the row's day
// in the row, in the openings of the period's later days and in those of the later periods
// (docs/daybook.md).
// "v_cashDayBook" and "v_depositDayBook" name the books.
int PostDayBook(const QString &billDate, const QString &inTime, const QString &digest, const QString &billId,
                const QString &amount, const QString &tblName, const QString &mode, const QString &dayBookTbl,
                const QString &accountId, const QString &settleMode, const QString &projectId,
                const QString &projectName, CKpDOHooker *pHooker);

// The day books' period of a date (its month, counted from January 1900 as 0): the stored rows'
// dbPeriod.
qint64 DayBookPeriod(const QDate &date);

// 1 when the rent-in (bRentOut 0) or rent-out bill is inside a settlement (or the test failed).
int IsRentBillSettled(int bRentOut, const QString &billId, CKpDOHooker *pHooker);

// The begin and end dates of a typed period: a year, a month, a day, or "begin至end".
int GetStageDateRange(const QString &stage, QString &beginDate, QString &endDate);

// "h:m" (also with a full-width colon) -> "hh:mm"; 0 when it is no valid time of day.
int NormalizeTimeText(QString &time);

// The stock ledger rows of a bill's lines ("del" removes the bill's rows), with the stock limits.
int PostMtrlStockLedger(const QString &tblName, const QString &billType, const QString &billId,
                        const QString &detIds, const QString &dateCol, const QString &keyCol,
                        const QString &detIdCol, const QString &mode, int side, CKpDOHooker *pHooker);

// The current stock (currStock) of the project's materials from their stock-ledger rows, where the
// stock-limit check is on; for the postings that write the ledger themselves.
int RefreshMtrlCurrStock(const QList<QPair<QString, QString>> &projMtrls, CKpDOHooker *pHooker);

// Which level of the purchase chain controls a bill of nLevels (4 instock ... 1 requisition).
int CheckMtrlPurchaseCtrl(int nLevels, const QString &projectId, const QString &purContId, QString &keyField,
                          QString &keyValue, QString &srcView, QString &srcCaption, QString &ctrlUse,
                          QString &priceRule, QString &qttyRule, QString &costWay, QString &unplanned);

// The bill's prices and running quantities against the level above; 1 when it may be saved.
int CheckMtrlAgainstSource(const QString &billDate, const QString &projectId, const QString &billDetView,
                           const QString &keyField, const QString &keyValue, const QString &billKeyCol,
                           const QString &billId, const QString &srcView, const QString &srcCaption,
                           const QString &priceRule, const QString &qttyRule, const QString &unplanned,
                           CKpDOHooker *pHooker);

// A part's levels PP1..PP5 appended to a site text: the leading levels up to the first empty one,
// joined by "/" (an empty text gives the part's site text).
void AppendConsSiteLevels(QString &consSite, const QString (&levels)[5]);
// The construction-site text of the lines that name a project part.
int UpdateConsSiteText(QString projDetId, QString &consSite, QString tblName, CKpDOHooker *pHooker);

// The sub-project identifier of a contract, change or claim line, with its refusals.
int ResolveSubProjectId(const QString &mode, const QString &detTable, const QString &detKeyCol,
                        const QString &subProjView, const QString &laterView, const QString &projectId,
                        const QString &subProjectId, const QString &subProjectName, CKpDOHooker *pHooker);
// After a line's insert: a line that was given no identifier takes the prefix and its own key.
int SetNewSubProjectId(const QString &detTable, const QString &detKeyCol, const QString &rowId,
                       CKpDOHooker *pHooker);
// The prefix of a detail table's sub-project identifiers ("" when it has none).
QString SubProjectIdPrefix(const QString &detTable);

// The paid ratio of the bills that a payment pays ("ins": the payment is stored; else removed).
int UpdatePayRatio(const QString &payOutId, const QString &mode, CKpDOHooker *pHooker);
// A settled line of a payment (payOutDet1) with the sum of what every payment paid of its bill.
struct KpPayLine
{
    QString billId, tblName, ttlAmt, payAmt, paidSum;
};
// The columns of a line read from payOutDet1 aliased d, in ReadPayLine's order.
QString PayLineColumns();
KpPayLine ReadPayLine(CKpRs &rs, int from);
// The paid ratios of the lines' bills, as UpdatePayRatio writes them: one statement per bill table.
int WritePayRatios(const QList<KpPayLine> &lines, const QString &mode, CKpDOHooker *pHooker);

// A subcontract, measure or processing bill against its cost plan or contract.
int CheckSubletCostPlan(const QString &billKind, const QString &billId, const QString &contId,
                        const QString &projectId, const QString &subletType, const QString &contType,
                        CKpDOHooker *pHooker);

// The cost ledgers of a subcontract progress, settlement or claim bill (nSign 0: negated).
int PostConsSiteCost(int nSign, const QString &billId, const QString &billDate, const QString &projectId,
                     const QString &billKind, CKpDOHooker *pHooker);

// A partner's new name in the digests of both day books: the first occurrence of the old name that
// stands between two blanks; 0 when a statement failed.
int RenameInDayBookDigests(const QString &oldName, const QString &newName, CKpDOHooker *pHooker);

// A plan's total (an exact decimal text) in the project's cost-plan summary: the component takes
// the total in place of its previous value, in the direct cost too when it counts there, and the
// total cost, profit and profit rate follow.
int ApplyCostPlanComponent(const QString &component, bool direct, const QString &projectId, const QString &total,
                           CKpDOHooker *pHooker);
// The total leaves the summary: the component becomes NULL, the direct cost (when it counts there)
// and the total cost lose the total, the profit and profit rate follow.
int WithdrawCostPlanComponent(const QString &component, bool direct, const QString &projectId, const QString &total,
                              CKpDOHooker *pHooker);
