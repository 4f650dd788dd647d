// Hookers: subcontracts: contracts, sub-project details, changes, claims, progress and settlement.
#pragma once

#include "app/BillRules.h"
#include "app/KpMoney.h"
#include "app/SubProjRows.h"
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

class CDHSubletContSubProjDet : public CKpSubProjRowBase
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

class CDHSubletContChgDet : public CKpSubProjRowBase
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

class CDHSubletClaimDet : public CKpSubProjRowBase
{
public:
    CDHSubletClaimDet();
};

// What the progress bills of subcontracts and measure-item subcontracts name.
struct KpSubletPrgNames
{
    quint32 doid;             // the bill's data object
    const char *table;        // head table
    const char *keyCol;       // its key
    const char *dateCol;      // the progress date (also its page control)
    const char *contCol;      // the contract
    const char *partyCol;     // the partner (subcontractor or supplier)
    const char *contTable;    // the contract's table
    const char *settleTable;  // the contract's settlements
    const char *rowTable;     // the rows
    const char *rowView;      // the rows with the bill's columns
    const char *caption;      // the bill kind's caption
};

// A progress bill's head: locked by a later progress bill or a settlement of its contract, its
// postings (cost ledgers by row, the payable ledger by the bill's total) removed before an update
// and when a finished approval is withdrawn.
class CKpSubletPrgHead : public CKpPostingHead
{
public:
    explicit CKpSubletPrgHead(const KpSubletPrgNames &names) : m_names(names) {}
    int IsUpdRO() override;
    int VerifyUpd() override { return 1; }
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;

    const KpSubletPrgNames &names() const { return m_names; }
    QString m_strContId;  // the contract of the bill at hand (IsUpdRO)
    int m_bLaterPrg = 0;  // a later progress bill exists (IsUpdRO)

protected:
    bool PostsNow() { return kpbill::postsNow(this, m_names.doid); }
    // Another progress bill of the contract dated after the date (the bill itself left out):
    // -1 failed, 0 none, 1 some.
    int LaterProgress(const QString &contId, const QString &date);
    // The page-less check of the rows' earlier cumulation (the amount word, with quantities or
    // not): -1 failed, 0 refused, 1 agree, 2 no rows.
    int CheckEarlierCuml(const QString &contId, const QString &date, bool withQtty, const QString &amtWord);
    // The postings of a bill of the amount total: the cost ledgers by row, the payable ledger.
    int Post(const QString &date, const QString &project, const QString &party, const KpMoney &total);

    KpSubletPrgNames m_names;
};

class CDHSubletPrg : public CKpSubletPrgHead
{
public:
    CDHSubletPrg();
    int VerifyIns() override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
};

class CDHSubletPrgDet : public CKpPostingLine
{
public:
    int VerifyIns() override { return kpbill::progressRowRatio(this); }
    int TrgForIns() override { return kpbill::lineConsSite(this, QStringLiteral("subletPrgDet")); }
    int TrgCancelFinishAudit() override { return 1; }
    int SetAutoLoadSql(QString &sql) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHSubletPrgDetDq : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// What the settlements of subcontracts and measure-item subcontracts name.
struct KpSubletSettleNames
{
    quint32 doid;
    const char *table;
    const char *keyCol;
    const char *dateCol;
    const char *contCol;
    const char *partyCol;
    const char *contTable;
    const char *caption;
};

// A settlement: marks its contract settled (whatever the approval state), posts the amount still
// owed; its removal marks the contract not settled again.
class CKpSubletSettleHead : public CKpPostingHead
{
public:
    explicit CKpSubletSettleHead(const KpSubletSettleNames &names) : m_names(names) {}
    int VerifyUpd() override { return 1; }
    int TrgForIns() override;
    int TrgInsteadDel(int *ok) override;

    const KpSubletSettleNames &names() const { return m_names; }

private:
    KpSubletSettleNames m_names;
};

class CDHSubletSettle : public CKpSubletSettleHead
{
public:
    CDHSubletSettle();
};

class CDHSubletSettleDet : public CKpPostingLine
{
public:
    int TrgForIns() override { return kpbill::lineConsSite(this, QStringLiteral("subletSettleDet")); }
    int TrgCancelFinishAudit() override { return 1; }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
