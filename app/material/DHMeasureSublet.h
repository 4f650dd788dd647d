// Hookers: measure-item subcontracts.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMsuSubletCont : public CKpDOHooker
{
};

class CDHMsuSubletContDet : public CKpDOHooker
{
};

class CDHMsuSubletPrg : public CKpDOHooker
{
};

class CDHMsuSubletPrgDet : public CKpDOHooker
{
};

class CDHMesuSbltSettle : public CKpDOHooker
{
};

class CDHMesuSbltSettleDet : public CKpDOHooker
{
};
