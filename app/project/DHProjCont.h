// Hookers: client contracts, their changes, claims, progress and settlement.
#pragma once

#include "app/BillRules.h"
#include "app/SubProjRows.h"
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

class CDHProjContDet : public CKpSubProjRowBase
{
public:
    CDHProjContDet();
};

// What the row queries of contracts (95, also the sub-project source 96) and changes (100) differ in.
struct KpContRowsQuery
{
    quint32 dqDO;           // the query's data object (the status dialog)
    quint32 buttonId;       // the status button
    const char *readSql;    // the row's contract, its bill and its amount (%1 the row's key)
    const char *billTable;  // the bill whose total the amount leaves
    const char *billKeyCol;
    const char *totalCol;
    bool withChanges;       // a change of the contract keeps the row too
    const char *invalidFK;  // the advice for a sub-project the source lacks ("" none)
};

// A row query: single-row deletion, the status button, the message for an unknown sub-project.
class CKpContRowsQueryBase : public CKpDOHooker
{
public:
    explicit CKpContRowsQueryBase(const KpContRowsQuery &query) : m_query(query) {}
    int TrgInsteadDel(int *ok) override;
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

private:
    const KpContRowsQuery &m_query;
};

class CDHProjContDetDq : public CKpContRowsQueryBase
{
public:
    CDHProjContDetDq();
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

class CDHProjContChgDet : public CKpSubProjRowBase
{
public:
    CDHProjContChgDet();
};

class CDHProjContChgDetDq : public CKpContRowsQueryBase
{
public:
    CDHProjContChgDetDq();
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

class CDHProjClaimDet : public CKpSubProjRowBase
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
