// Hookers: cost-control configuration, customers, consultations and maintenance records.
#pragma once

#include "core/base/KpDOHooker.h"

// The cost-control configuration: the note under its form and the built-in row.
class CDHCostPlanCfg : public CKpDOHooker
{
public:
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int CtmInit() override;
};

// A customer's new name goes into the day-book digests before the linked records take it; the
// call notice's text names the customer's type, contact and address.
class CDHCustomer : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHCustConsul : public CKpDOHooker
{
};

// A maintenance record that solved its complaint marks the complaint solved; deleting or changing
// the record reopens it first.
class CDHMainteRecord : public CKpDOHooker
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForFinishAudit() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override;
};
