// Hookers: client contracts, their changes, claims, progress and settlement.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHProjCont : public CKpDOHooker
{
};

class CDHProjContDet : public CKpDOHooker
{
};

class CDHProjContDetDq : public CKpDOHooker
{
};

class CDHProjContChg : public CKpDOHooker
{
};

class CDHProjContChgDet : public CKpDOHooker
{
};

class CDHProjContChgDetDq : public CKpDOHooker
{
};

class CDHProjClaim : public CKpDOHooker
{
};

class CDHProjClaimDet : public CKpDOHooker
{
};

class CDHProjPrg : public CKpDOHooker
{
};

class CDHProjPrgDet : public CKpDOHooker
{
};

class CDHProjPrgDetDq : public CKpDOHooker
{
};

class CDHProjSettle : public CKpDOHooker
{
};

class CDHProjSettleDet : public CKpDOHooker
{
};
