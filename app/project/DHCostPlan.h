// Hookers: cost plans and their changes.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlCostPlan : public CKpDOHooker
{
};

class CDHMtrlCostPlanChg : public CKpDOHooker
{
};

class CDHMCPChgDet : public CKpDOHooker
{
};

class CDHLbCostPlan : public CKpDOHooker
{
};

class CDHLbCostPlanDet : public CKpDOHooker
{
};

class CDHLbCostPlanDetDq : public CKpDOHooker
{
};

class CDHSlCostPlan : public CKpDOHooker
{
};

class CDHSlCostPlanDet : public CKpDOHooker
{
};

class CDHSlCostPlanDetDq : public CKpDOHooker
{
};

class CDHProcessCostPlan : public CKpDOHooker
{
};

class CDHProcessCostPlanDet : public CKpDOHooker
{
};

class CDHProcessCostPlanDetDq : public CKpDOHooker
{
};

class CDHMeasureCostPlan : public CKpDOHooker
{
};

class CDHMSCostPlanDet : public CKpDOHooker
{
};

class CDHMeasureCostPlanDetDq : public CKpDOHooker
{
};

class CDHManageCostPlan : public CKpDOHooker
{
};

class CDHManageCostPlanDetDq : public CKpDOHooker
{
};
