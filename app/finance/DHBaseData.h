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
};

class CDHBusOrg : public CKpDOHooker
{
};

class CDHProvider : public CKpDOHooker
{
};

class CDHQuotaInfo : public CKpDOHooker
{
};

class CDHWorkGroup : public CKpDOHooker
{
};

class CDHSysInfo : public CSysInfoHooker
{
};
