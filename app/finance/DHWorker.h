// Hookers: worker day wages, workload, payments and deductions.
#pragma once

#include "app/BillRules.h"
#include "app/FinancePosting.h"
#include "core/base/KpDOHooker.h"

// The day-work amounts of the worker's workloads of the project and period added to (add 1) or
// taken from (add 0) the cost ledgers, the construction-site ledger included.
int RepriceWorkloadCost(CKpDOHooker *h, const QString &projectId, const QString &staffId, const QString &beginDate,
                        const QString &endDate, int add);
// The totals of the work orders that the worker's workloads of the period name.
int RefreshGiveWorkByPeriod(CKpDOHooker *h, const QString &staffId, const QString &beginDate, const QString &endDate);
// A workload's cost rows posted (post 1) or removed (post 0).
int PostWorkloadCost(CKpDOHooker *h, const QString &workLoadId, const QString &projDetId, int post);
// The totals of the work orders that one workload names.
int RefreshGiveWorkByWorkload(CKpDOHooker *h, const QString &workLoadId);

// The day-wage bill: once the bill is stored its rows price the workloads of its period (the rows
// go in before their bill, when no row can be found through the bill yet).
class CDHWorkerDaySalary : public CKpDOHooker
{
public:
    int TrgForIns() override;
};

class CDHWorkerDaySalaryDet : public CKpDOHooker
{
public:
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override
    {
        int ok = 1;
        TrgInsteadDel(&ok);
        return ok;
    }

private:
    // Refuses a period of the project and worker that meets a stored one.
    int CheckOverlap(int *ok);
    // The stored rows' costs taken out, their day wages zeroed and the work orders refreshed.
    int UndoRows(const QString &sql);
};

class CDHWorkLoad : public CKpPostingHead
{
public:
    int VerifyBeforeCreateSql() override;
    int VerifyIns() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
};

// A payment to a worker: out of the cash or bank book of its payment method.
class CDHPayWorker : public CKpDayBookBill
{
public:
    CDHPayWorker();
    int TrgForIns() override;

protected:
    bool Rows(const kpfin::Record &r, QString *date, QList<kpfin::DayRow> *rows) override;
};

// A deduction from a worker: the labour cost of the project lowered.
class CDHDeductWorker : public CKpPostingHead
{
public:
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};
