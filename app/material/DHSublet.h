// Hookers: subcontracts: contracts, sub-project details, changes, claims, progress and settlement.
#pragma once

#include "app/BillRules.h"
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
