// The rent ledger: the movements of rented materials per contract and material (batches out on
// rent, returns matched first-in first-out against the open batches), stop rows, settlement rows
// with their marks and snapshots. One engine for the rent-in family (flag 0) and the rent-out
// family (flag 1). Every function runs its statements through the calling hooker with the journal
// flag, opens no transaction and shows no message; it returns 1, or 0 at the first failed step.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class CKpDOHooker;

// The names of one family's tables, views and columns, and its texts.
struct RlFamily
{
    const char *ledger, *copy, *batchTbl, *returnTbl, *settleTbl, *settleKey, *contractCol, *stopTbl, *stopKey;
    const char *batchView, *batchBill, *batchDate, *batchDetKey, *batchPiece, *batchQtty;
    const char *returnView, *returnBill, *returnDate, *returnDetKey, *returnPiece, *returnQtty;
    const char *solView, *solDetKey;
    const char *dayPrice;   // the daily prices per settlement
    const char *prefix;     // "RI", "RO"
    const char *settleType; // the settlement rows' caption
    const char *owe;        // "应付", "应收"
    const char *batchWord;  // "租入", "租出"
};
// Rent-in (0) and rent-out (1).
extern const RlFamily kRlFamilies[2];

// One detail row of a bill as the ledger reads it.
struct RentBillRow
{
    QString contract, date, detId, mtrlId, mtrlName, spec;
    QString batchPiece, batchQtty, retPiece, retQtty;
};

// Posts ("ins") or removes ("del") the ledger rows of one bill, or of the listed detail rows.
int PostRentBill(int nFamily, const QString &billTbl, const QString &billType, const QString &billId,
                 const QString &detIds, const QString &date, const QString &billOrder, const QString &detKeyCol,
                 const QString &mode, CKpDOHooker *pHooker);

// Posts the materials' unsettled rows again from their latest settlement on or before date (from
// the beginning without one), as the removal of a bill dated then does for the rows after it.
int RepostRentMaterials(int nFamily, const QString &contract, const QStringList &materials, const QString &date,
                        CKpDOHooker *pHooker);

// Inserts one row; arr holds on-rent piece and quantity, surplus piece and quantity, corrpd date,
// bill and detail (SQL literals). More than seven entries: the rows are written already.
int InsertLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                    const QString &retQtty, const QString &batchPiece, const QString &batchQtty,
                    const QStringList &arr, CKpDOHooker *pHooker);

// The material's last row (and, after a settlement or stop row, its last movement) ends at date.
int LinkNextDates(int nFamily, const QString &date, const QString &contract, const QString &mtrlName,
                  CKpDOHooker *pHooker);

// Appends a row of any kind after the material's last row; a settlement also marks and snapshots.
int AppendLedgerRow(int nFamily, const QString &kind, const QString &date, const QString &billType,
                    const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                    const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                    const QString &retQtty, const QString &batchPiece, const QString &batchQtty, CKpDOHooker *pHooker);

// The balances of a new batch or return, with the first-in first-out matching.
int RecalcOnRent(int nFamily, const QString &kind, const QString &date, const QString &billId, const QString &detId,
                 const QString &contract, const QString &mtrlId, const QString &billType, const QString &mtrlName,
                 const QString &spec, const QString &retPiece, const QString &retQtty, const QString &batchPiece,
                 const QString &batchQtty, QStringList &arr, CKpDOHooker *pHooker);

// Matches the unmatched return row retKey against a new batch whose surplus is arr[3].
int PatchLedgerRows(int nFamily, const QString &retKey, const QString &retDate, const QString &batchDate,
                    const QString &batchBillId, const QString &retBillOrder, const QString &batchDetId,
                    const QString &contract, const QString &mtrlName, const QString &retPiece,
                    const QString &retQtty, QStringList &arr, CKpDOHooker *pHooker);

// A stop row in its place, or the rebuild of the listed materials from the latest settlement.
int PostInsideLedger(int nFamily, const QString &kind, const QString &date, const QString &billType,
                     const QString &billId, const QString &billOrder, const QString &detId, const QString &contract,
                     const QString &mtrlId, const QString &mtrlName, const QString &spec, const QString &retPiece,
                     const QString &retQtty, const QString &batchPiece, const QString &batchQtty,
                     const QStringList &materials, CKpDOHooker *pHooker);

// Removes the rows a rebuild posts again, restoring the snapshot of the settlement before `word`.
int RebuildLedgerAfter(int nFamily, const QString &contract, const QString &word, const QStringList &materials,
                       CKpDOHooker *pHooker);

// Stop rows for the materials of a new bill dated `date` under later stops of the contract.
int StopBillMaterials(int nFamily, const QString &date, const QString &contract, const QList<RentBillRow> &rows,
                      CKpDOHooker *pHooker);

// Removes a bill's rows (only the listed detail ids when given); a settlement also its snapshot and marks.
int RemoveBillRows(int nFamily, const QString &kind, const QString &billId, const QString &detList,
                   CKpDOHooker *pHooker);
