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

// A receipt: project income, or for "材料退货款" a payable raised again; "工程预付款" keeps the
// project contract's advance.
class CDHPayIn : public CKpPostingHead
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

// An other payment: a cost by its subject, partly owed and partly offset against employee loans,
// measure costs and management fees checked against their cost plans.
class CDHOtherPayOut : public CKpPostingHead
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }

private:
    // The cost-plan control of a "措施费" or "管理费" payment of the project; 1 to go on.
    int CheckCostPlan(const QString &subject, const QString &projectId);
};

class CDHOtherPayOutDet : public CKpDOHooker
{
public:
    int VerifyBeforeCreateSql() override;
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

// Taxes and fees: project cost and the day book.
class CDHTaxFee : public CKpPostingHead
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

// A withdrawal: cash in, the account's money out (the head office when no project is named).
class CDHCollection : public CKpDayBookBill
{
public:
    CDHCollection();

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
};

// A deposit: cash out, the account's money in (the head office when no project is named).
class CDHDeposit : public CKpDayBookBill
{
public:
    CDHDeposit();

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
};

// A transfer between accounts, cash boxes or projects: the source side out, the destination in.
class CDHVirement : public CKpDayBookBill
{
public:
    CDHVirement();
    int VerifyIns() override;
    int VerifyUpd() override { return VerifyIns(); }

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
};

// A balance adjustment of a project's cash or bank book.
class CDHBalanceAdjust : public CKpDayBookBill
{
public:
    CDHBalanceAdjust();

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
};

// Debt relief: the payable and the project's payable arising lowered.
class CDHDebtRelief : public CKpFinanceFormBill
{
public:
    CDHDebtRelief() : CKpFinanceFormBill(334) {}
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;

protected:
    int Repost() override;

private:
    int Post(const kpfin::Record &r);
};
