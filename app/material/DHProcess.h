// Hookers: processing contracts and deliveries.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlProcessCont : public CKpDOHooker
{
};

class CDHProcessSubProjDet : public CKpDOHooker
{
};

class CDHOrgMtrlDelivery : public CKpDOHooker
{
};

class CDHOrgMtrlDeliveryDet : public CKpDOHooker
{
};

class CDHFinishedDelivery : public CKpDOHooker
{
};

class CDHFinishedDeliveryDet : public CKpDOHooker
{
};
