// The sub-project rows of client contracts, their changes and claims, and of subcontracts, their
// changes and claims: one id per name within a project, the site text, the status carried into the
// rows of the other level, the in-use list of a delete and the answer that keeps an id the update kept.
#pragma once

#include "core/base/KpDOHooker.h"

#include <memory>

// What the sub-project row tables differ in.
struct KpSubProjRowFamily
{
    quint32 billDO;          // the bill's data object (approval gate)
    const char *table;       // detail table
    const char *keyCol;      // its numeric key
    const char *billTable;   // main bill table
    const char *billKeyCol;  // its key (also the rows' link column)
    const char *lookupView;  // the sub-projects the rows resolve against
    const char *laterView;   // sub-projects later business added ("" none)
    const char *earlierView; // sub-projects of the level before ("" none)
    const char *contCol;     // the rows take their contract's id into this column too ("" none)
    const char *statusScope; // the status copy's scope: "projectId", or the contract's key column
    const char *statusTables[2]; // after the save the row's status goes to these tables (null: none)
    bool statusGated;        // the status goes only when the bill posts now
};

class CKpSubProjRowBase : public CKpDOHooker
{
public:
    explicit CKpSubProjRowBase(const KpSubProjRowFamily &family);
    ~CKpSubProjRowBase() override;
    int VerifyDel() override;
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
    // A new bill's rows: the look-ups answered from the project's sub-projects read once, the rows'
    // links, identities, site texts and statuses written once for all rows at the end.
    void BeginRowBatch() override;
    int EndRowBatch(bool keep) override;
    // A held row's insert takes its project (and contract), the id of a name already known and the site
    // text of a part no other row names.
    void RowInsertTexts(QStringList &columnsAndTexts) override;

    const KpSubProjRowFamily &family() const { return m_family; }
    QString m_strKeptSubProjId;  // the id the instead-update kept
    QString m_strInUseIds;       // ids of deleted rows that live on elsewhere, each followed by "','"

private:
    // The project of the row's bill (the main form's, else the stored bill's, else the contract's the
    // page names); the row's control gets it.
    QString RowProject();
    // The value of the bill's column: the main record key for its key column, else the main form's.
    QString BillValue(const char *col);
    struct Batch;
    // The row answered from the batch: 1 held, 0 it goes its own way, -1 failed.
    int BatchInsteadIns();
    // The held row after its insert: 1 held, 0 failed, -1 it goes its own way.
    int BatchForIns();
    bool LoadBatch(const QString &project);
    bool LoadPart(qint64 part);
    // No other name of the project's look-ups uses the id.
    bool BatchIdFree(const QString &foldedId, const QString &foldedName) const;
    // The id the held row ends with: an id typed in another case stays as typed.
    QString BatchTarget(const QString &id) const;
    // The held rows' statements run; the rows after go their own way until the look-ups are read again.
    int FlushBatch();
    int BatchRowOwnWay();
    const KpSubProjRowFamily &m_family;
    std::unique_ptr<Batch> m_batch;
};
