// Hookers: base data: material types and records, accounts, business units, providers, quotas, work groups, system information.
#pragma once

#include "core/base/KpDOHooker.h"
#include "core/shell/KpCoreHookers.h"

class CDHMaterialType : public CKpDOHooker
{
};

class CDHMtrlInfo : public CKpDOHooker
{
};

class CDHRentMtrlInfo : public CKpDOHooker
{
};

class CDHDmRentMtrlInfo : public CKpDOHooker
{
};

class CDHAcnTitleType : public CKpDOHooker
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyUpd() override;
    int VerifyDel() override;
    int CtmInit() override;
};

class CDHBusOrg : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHProvider : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHQuotaInfo : public CKpDOHooker
{
public:
    int TrgInsteadDel(int *ok) override;
};

class CDHWorkGroup : public CKpDOHooker
{
public:
    int VerifyDel() override;
};

class CDHSysInfo : public CSysInfoHooker
{
public:
    int CtmInit() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
    // The card-swipe notices of this run: the staff registration only (after every login).
    int RegSCNotice();
};
