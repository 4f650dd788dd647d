// Hookers: subcontracts: contracts, sub-project details, changes, claims, progress and settlement.
#pragma once

#include "app/BillRules.h"
#include "core/base/KpDOHooker.h"

class CDHSubcontractor : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHSubletCont : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyUpd() override { return VerifyIns(); }
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override { return 1; }
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

// What the three sub-project row tables of the subcontract bills differ in.
struct KpSubletRowFamily
{
    quint32 billDO;          // the main bill's data object (approval, the project lookup)
    const char *table;       // detail table
    const char *keyCol;      // its numeric key
    const char *billTable;   // main bill table
    const char *billKeyCol;  // its key (also the rows' link column)
    const char *earlierView; // sub-projects of the level before
    const char *levelView;   // sub-projects of this level
    const char *laterView;   // later business (insert and update modes), or ""
    bool topOne;             // step 2 fallback: "top 1" (else "distinct")
    bool copyStatus;         // the status step after the save
    int tabs;                // tabs before "where" in the shared-number query
};

// The sub-project rows of subcontracts, changes and claims: numbering, site text, status copy, the
// delete checks and the key-change answer.
class CDHSubletRowBase : public CKpDOHooker
{
public:
    explicit CDHSubletRowBase(const KpSubletRowFamily &family) : m_family(family) {}
    int VerifyDel() override;
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    const KpSubletRowFamily &family() const { return m_family; }
    QString m_strKeptSubProjId;  // the row's number kept by the instead-update
    QString m_strSharedIds;      // numbers of deleted rows that live on elsewhere, each followed by "','"

protected:
    bool PostsNow() { return kpbill::postsNow(this, m_family.billDO); }

private:
    const KpSubletRowFamily &m_family;
};

class CDHSubletContSubProjDet : public CDHSubletRowBase
{
public:
    CDHSubletContSubProjDet();
    int TrgCancelFinishAudit() override { return 1; }
};

// Sub-project queries of the contract rows (and the three sub-project views): deleting a row, the
// status button, the message for a sub-project the view lacks.
class CDHSubletContSubProjDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHSubletContChg : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override { return 1; }
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

    QString m_strContId;  // the contract of the change at hand (IsUpdRO)

private:
    // 1 locked, 0 open; the contract id is remembered.
    int Locked();
};

class CDHSubletContChgDet : public CDHSubletRowBase
{
public:
    CDHSubletContChgDet();
    int TrgCancelFinishAudit() override { return 1; }
};

class CDHSubletContChgDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHSubletClaim : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

    QString m_strContId;  // the contract of the claim at hand (IsUpdRO)
};

class CDHSubletClaimDet : public CDHSubletRowBase
{
public:
    CDHSubletClaimDet();
};

class CDHSubletPrg : public CKpDOHooker
{
};

class CDHSubletPrgDet : public CKpDOHooker
{
};

class CDHSubletPrgDetDq : public CKpDOHooker
{
};

class CDHSubletSettle : public CKpDOHooker
{
};

class CDHSubletSettleDet : public CKpDOHooker
{
};
