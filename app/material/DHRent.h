// Hookers: rent-in contracts and bills. The bills post to the rent ledger, the stock ledger, the
// next settlement's price list, the project's daily cost and the payable ledger.
#pragma once

#include "app/BillRules.h"

// The rent contract: its price list is the next settlement's prices; a settled contract is read-only.
class CDHRIContract : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
};

// Posting shared by the rent-in bill (kind 0) and the return bill (kind 1).
class CDHRentBillBase : public CKpPostingHead
{
public:
    explicit CDHRentBillBase(int kind) : m_nKind(kind) {}
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyDel() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

protected:
    int RemovePostings();
    int m_nKind;
};

class CDHMtrlRentIn : public CDHRentBillBase
{
public:
    CDHMtrlRentIn() : CDHRentBillBase(0) {}
};

class CDHRIReturn : public CDHRentBillBase
{
public:
    CDHRIReturn() : CDHRentBillBase(1) {}
};

// Deleted or changed detail rows of the rent bills: 0 rent-in rows, 1 return rows, 2 compensation rows.
class CDHRentDetBase : public CKpDOHooker
{
public:
    explicit CDHRentDetBase(int kind) : m_nKind(kind) {}
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;

protected:
    int RemoveRows(const QString &ids);
    int m_nKind;
};

class CDHMtrlRentInDet : public CDHRentDetBase
{
public:
    CDHMtrlRentInDet() : CDHRentDetBase(0) {}
};

class CDHRIReturnDet : public CDHRentDetBase
{
public:
    CDHRIReturnDet() : CDHRentDetBase(1) {}
};

class CDHRIReturnDet1 : public CDHRentDetBase
{
public:
    CDHRIReturnDet1() : CDHRentDetBase(2) {}
};

class CDHRIStopBill : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};
