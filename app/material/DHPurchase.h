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

// A purchase plan, possibly taken from a take-off list, which it marks executed once posted.
class CDHMtrlPurchasePlan : public CKpPostingHead
{
public:
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
};

class CDHMtrlPurPlanDet : public CKpDOHooker
{
public:
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// A purchase contract, possibly taken from a plan, which it marks executed once posted.
class CDHMtrlPurCont : public CKpPostingHead
{
public:
    int VerifyIns() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHMtrlPurContDet : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
