// Hookers: client contracts, their changes, claims, progress and settlement.
#pragma once

#include "app/BillRules.h"
#include "core/base/KpDOHooker.h"

// The contract's total (with its changes) into the project's cost-plan summary. One contract per
// project: a second one is refused.
class CDHProjCont : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyUpd() override { return VerifyIns(); }
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override;
    int TrgForAppendDTRec() override { return TrgForIns(); }
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// What the sub-project row tables of contracts, changes and claims differ in.
struct KpContRowFamily
{
    quint32 billDO;          // the bill's data object (approval gate)
    const char *table;       // detail table
    const char *keyCol;      // its numeric key
    const char *billTable;   // main bill table
    const char *billKeyCol;  // its key (also the rows' link column)
    const char *lookupView;  // the sub-projects the rows resolve against
    const char *laterView;   // sub-projects later business added ("" none)
    const char *earlierView; // sub-projects of the level before ("" none)
    int statusTables;        // after the save the status goes to: 0 none, 1 change rows, 2 change and contract rows
};

// Sub-project rows: identity by name, the site text, the status copy, the in-use list of a delete
// and the answer that keeps an id the update kept.
class CKpContRowBase : public CKpDOHooker
{
public:
    explicit CKpContRowBase(const KpContRowFamily &family) : m_family(family) {}
    int VerifyDel() override;
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    const KpContRowFamily &family() const { return m_family; }
    QString m_strKeptSubProjId;  // the id the instead-update kept
    QString m_strInUseIds;       // ids of deleted rows that live on elsewhere, each followed by "','"

private:
    // The project of the row's bill (the main form's, else the stored bill's); the row's control gets it.
    QString RowProject();
    const KpContRowFamily &m_family;
};

class CDHProjContDet : public CKpContRowBase
{
public:
    CDHProjContDet();
};

// The contract rows' query (95) and the sub-project source (96): single-row deletion, the status
// button, the message for an unknown sub-project.
class CDHProjContDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHProjContChg : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

    QString m_strContId;  // the change's contract (IsUpdRO)
};

class CDHProjContChgDet : public CKpContRowBase
{
public:
    CDHProjContChgDet();
};

class CDHProjContChgDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// A claim posts its amount (the company's positive, the client's negated) into the day cost and
// the receivable ledgers; a settled contract makes it read-only.
class CDHProjClaim : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

    QString m_strContId;  // the claim's contract (IsUpdRO)
};

class CDHProjClaimDet : public CKpContRowBase
{
public:
    CDHProjClaimDet();
};

// A progress bill: dated after the contract's latest change and every other progress of the
// contract; posts its amount into the day cost, receivable and site cost ledgers.
class CDHProjPrg : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;

    QString m_strContId;      // the bill's contract (IsUpdRO)
    int m_bLaterPrg = 0;      // another progress of the contract is dated later (IsUpdRO)
};

// The site cost rows of a posting bill's lines: one per line with a part, taken back by the line.
class CKpContSiteLine : public CKpPostingLine
{
public:
    CKpContSiteLine(const char *billTable, quint32 billDO) : m_billTable(billTable), m_billDO(billDO) {}
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

private:
    const char *m_billTable;  // the ledgers' tblName, also the line table with "Det"
    quint32 m_billDO;
};

class CDHProjPrgDet : public CKpContSiteLine
{
public:
    CDHProjPrgDet() : CKpContSiteLine("projPrg", 107) {}
    int VerifyIns() override;
    int SetAutoLoadSql(QString &sql) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// A progress row deleted from its query: only the contract's latest progress, before a settlement.
class CDHProjPrgDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// A settlement marks its contract settled and posts the amount owed into the day cost, site cost
// and receivable ledgers; taken back before a change, on delete and when the approval is withdrawn.
class CDHProjSettle : public CKpPostingHead
{
public:
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHProjSettleDet : public CKpContSiteLine
{
public:
    CDHProjSettleDet() : CKpContSiteLine("projSettle", 111) {}
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
