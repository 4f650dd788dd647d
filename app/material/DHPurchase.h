// Hookers: material management configuration, purchase plans and purchase contracts.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlManageCfg : public CKpDOHooker
{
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
