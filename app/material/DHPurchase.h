// Hookers: material management configuration, purchase plans and purchase contracts.
#pragma once

#include "app/BillRules.h"

// The configuration record: the cost way is locked once a material bill exists; saving it with
// another cost way rebuilds the stored material queries.
class CDHMtrlManageCfg : public CKpDOHooker
{
public:
    int GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2, int input,
                    int readOnly) override;
    int VerifyIns() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

class CDHMtrlPurchasePlan : public CKpDOHooker
{
};

class CDHMtrlPurPlanDet : public CKpDOHooker
{
};

class CDHMtrlPurCont : public CKpDOHooker
{
};

class CDHMtrlPurContDet : public CKpDOHooker
{
};
