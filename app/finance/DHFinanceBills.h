// Hookers: payments, receipts, loans, taxes, cash transfers and debt relief.
#pragma once

#include "app/BillRules.h"
#include "app/FinancePosting.h"
#include "core/base/KpDOHooker.h"

// The payment: checked against its contract, settles payable bills (paid ratios), offsets employee
// loans, adds prepayments to its contract and posts cost, payable ledger and day book.
class CDHPayOut : public CKpPostingHead
{
public:
    int VerifyIns() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;

private:
    // Adds (sign 1) or takes back (-1) the payment on its contract's prepayment column.
    int Prepayment(const kpfin::Record &r, int sign);
};

// A settled bill of the payment: no more than its total and what other payments left open.
class CDHPayOutDet1 : public CKpDOHooker
{
public:
    int VerifyBeforeCreateSql() override;
    int TrgInsteadDel(int *ok) override;
};

// An employee loan offset by the payment: no more than the loan and what is still open of it.
class CDHPayOutDet : public CKpDOHooker
{
public:
    int VerifyBeforeCreateSql() override;
};

namespace kpfin {
// The check of a loan-offset row of a payment or other payment (detTable payOutDet or
// otherPayOutDet; the bill key is the main page's payOutId). 1 when it may be saved.
int checkLoanOffset(CKpDOHooker *h, const QString &detTable);
}  // namespace kpfin

class CDHPayIn : public CKpDOHooker
{
};

class CDHOtherPayOut : public CKpDOHooker
{
};

class CDHOtherPayOutDet : public CKpDOHooker
{
};

// A loan lent out or borrowed: day book always; cost and receivable or payable ledger when the
// party is no employee.
class CDHLend : public CKpFinanceFormBill
{
public:
    CDHLend() : CKpFinanceFormBill(355) {}
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

protected:
    int Repost() override;

private:
    int Post(const kpfin::Record &r, const QString &inTime, bool reposted);
};

// A repayment received or paid back: the same ledgers as the loan.
class CDHRepay : public CKpFinanceFormBill
{
public:
    CDHRepay() : CKpFinanceFormBill(356) {}
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

protected:
    int Repost() override;

private:
    int Post(const kpfin::Record &r, const QString &inTime, bool inBox);
};

class CDHTaxFee : public CKpDOHooker
{
};

class CDHCollection : public CKpDOHooker
{
};

class CDHDeposit : public CKpDOHooker
{
};

class CDHVirement : public CKpDOHooker
{
};

class CDHBalanceAdjust : public CKpDOHooker
{
};

class CDHDebtRelief : public CKpDOHooker
{
};
