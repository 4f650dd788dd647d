// What the finance bills share when they post: the day book of a payment method, signed amounts,
// stored and form records read by column name, the checks of form values, the construction-site
// step, and the base of the bills that undo and post again from the form at once on a change.
#pragma once

#include "app/KpMoney.h"
#include "core/base/KpDOHooker.h"

#include <QHash>
#include <QStringList>

namespace kpfin {

// Column values by name, the names compared without case (the servers differ in how they give them).
class Record
{
public:
    QString value(const QString &col) const { return m_vals.value(col.toLower()); }
    QString operator[](const QString &col) const { return value(col); }
    void insert(const QString &col, const QString &v) { m_vals.insert(col.toLower(), v); }
    void clear() { m_vals.clear(); }

private:
    QHash<QString, QString> m_vals;
};

// The day book of a payment method: "现金" posts to the cash book (the account is dropped), any
// other method to the deposit book of the account.
struct DayBook
{
    QString table;
    QString account;
};
DayBook bookOf(const QString &payType, const QString &accountId);

// One row of a query by column name; false when the query fails or finds nothing.
bool readRecord(const QString &sql, Record *rec);
// The first value of a query: 1 found, 0 no row, -1 the query failed.
int firstValue(const QString &sql, QString *out);
// The same telling the two apart: 1 found, 0 no row, -1 the query failed.
int fetchRecord(const QString &sql, Record *rec);
// The named page controls (or value-map entries) of the hooker.
Record formRecord(CKpDOHooker *h, const QStringList &names);

// An amount of a record; an empty one is 0. A text that is no number is refused with a message
// naming the caption (as kppost::refuse, or in a box when inBox).
bool amountOf(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, KpMoney *out,
              bool inBox = false);
// An amount the bill's page computes by a formula (shown as text, e.g. "合计金额=还款金额+利息"):
// the stored value (empty is 0) must be the formula's result; any other is refused.
bool formulaAmount(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, KpMoney want,
                   const QString &formula, KpMoney *out, bool inBox = false);
// The bill's loan-offset total ("ttlCgAgnst", the page's sum of its offset rows in detTable): an
// empty total while the rows offset something is refused. False after the message or a failed query.
bool offsetTotalGiven(CKpDOHooker *h, const Record &rec, const QString &detTable, const QString &id);
// A bill's amount that must not be 0 (nothing would be posted, or rows of nothing): refused with the
// caption named. False after the message.
bool nonZero(CKpDOHooker *h, KpMoney amount, const QString &caption, bool inBox = false);
// A date of a record as the ledgers write it ("yyyy-MM-dd"); a missing or bad date is refused.
bool dateOf(CKpDOHooker *h, const Record &rec, const QString &col, const QString &caption, QString *out,
            bool inBox = false);

// The present moment as entry times are written.
QString nowText();

// The bill's entry in the day book of its payment method ("ins" or "del"), the amount signed.
int postDayBook(CKpDOHooker *h, const QString &mode, const QString &date, const QString &inTime, const QString &digest,
                const QString &billId, KpMoney amount, const QString &tblName, const DayBook &book,
                const QString &projectId, const QString &projectName);
// One day-book row of a bill.
struct DayRow
{
    DayBook book;
    KpMoney amount;
    QString digest, projectId, projectName;
};
// The bill's entry time written anew ("update <table> set inTime=... where <key>=...").
int refreshInTime(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &id, const QString &now);
// The change of an "undo now, post after" bill with a new entry time: the bill's removal (gated),
// then the entry time written anew; returns 0 (the framework's update and TrgForUpd follow).
int undoWithNewTime(CKpDOHooker *h, int *ok, const QString &table, const QString &keyCol);
// The cost row of the bill's construction site when the stored bill names one (columns and
// values as the statement lists them).
int postSiteCost(CKpDOHooker *h, const QString &table, const QString &keyCol, const QString &caption, const QString &id,
                 const QString &date, const QString &projectId, const QString &cols, const QString &vals);
// Deletes the bill's rows of a cost ledger.
int deleteBillRows(CKpDOHooker *h, const QString &ledger, const QString &tblName, const QString &billId);
// The construction-site step: with a project detail on the form the bill's consSite is written;
// the form's consSite shows the text (empty without one). 0 when it fails.
int consSiteStep(CKpDOHooker *h, const QString &tblName);

}  // namespace kpfin

// A finance bill whose change is undone and posted again at once from the form values (the
// framework's update has not run yet); nothing changes while approval is configured.
class CKpFinanceFormBill : public CKpDOHooker
{
public:
    explicit CKpFinanceFormBill(quint32 doid) : m_nBillDO(doid) {}
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }
    int TrgInsteadUpd(int *ok) override;

protected:
    // Postings are made now (no approval in force, or inside an approval step).
    bool PostsNow();
    // After the removal of a change: checks and posts the form's values; 1 on success.
    virtual int Repost() = 0;

    // Before the removal of a change: a bill whose key comes from its key control takes it.
    virtual void TakeFormKey() {}

    quint32 m_nBillDO;
};

// What a day-book-only bill is: its table and key, the SELECT of its record, the form controls a
// change reads, and how it treats a record that cannot be found on removal.
struct KpDayBookBillNames
{
    quint32 doid;
    QString table, keyCol, select;  // select ends with the key's "='" or "=" (numeric keys)
    QStringList formCols;
    bool keyFromForm = false;   // a change takes the key from the form's key control
    bool missingIsNothing = false;  // a record not found on removal: nothing to remove
    bool numericKey = false;        // the key is written unquoted, checked as a number
    bool refreshInTime = true;      // a change writes a new entry time
    QString amountCaption;          // set: an amount of 0 is refused on save and change
};

// A bill that posts only day-book rows (withdrawal, deposit, transfer, balance adjustment, the
// opening cash and bank balances); Rows gives them from a stored or form record.
class CKpDayBookBill : public CKpFinanceFormBill
{
public:
    explicit CKpDayBookBill(KpDayBookBillNames names) : CKpFinanceFormBill(names.doid), m_names(std::move(names)) {}
    int TrgForIns() override;
    int TrgInsteadDel(int *ok) override;

protected:
    int Repost() override;
    void TakeFormKey() override;
    // The rows and the date of a record; false (after a message) when a value is bad.
    virtual bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) = 0;
    // The entry time of the rows: the record's, or on a change the new one.
    virtual QString EntryTime(const kpfin::Record &r, const QString &now) { return now.isEmpty() ? r["inTime"] : now; }
    int PostRows(const kpfin::Record &r, const QString &mode, const QString &inTime);
    // The record's SELECT with the key ("" when a numeric key is no number).
    QString SelectSql() const;

    KpDayBookBillNames m_names;
};
