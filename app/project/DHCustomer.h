// Hookers: cost-control configuration, customers, consultations and maintenance records.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHCostPlanCfg : public CKpDOHooker
{
};

class CDHCustomer : public CKpDOHooker
{
};

class CDHCustConsul : public CKpDOHooker
{
};

class CDHMainteRecord : public CKpDOHooker
{
};
