// Hookers: processing contracts and deliveries. The processing requisition takes raw material out
// of stock (a cost in the requisition way); the finished-goods delivery books the processing fee
// as cost and as a debt to the processor, controlled against the contract or the cost plan.
#pragma once

#include "app/BillRules.h"

class CDHMtrlProcessCont : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyUpd() override { return VerifyIns() && TrgForIns(); }
    int TrgForIns() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHProcessSubProjDet : public CKpDOHooker
{
public:
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
};

class CDHOrgMtrlDelivery : public CKpPostingHead
{
public:
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

    int m_bPurchaseWay = 1;  // cost way: 1 at purchase, 0 at requisition
};

class CDHOrgMtrlDeliveryDet : public CKpPostingLine
{
public:
    int TrgInsteadUpd(int *ok) override { return TrgInsteadDel(ok); }
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHFinishedDelivery : public CKpPostingHead
{
public:
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
};

class CDHFinishedDeliveryDet : public CKpPostingLine
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
