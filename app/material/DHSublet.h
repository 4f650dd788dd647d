// Hookers: subcontracts: contracts, sub-project details, changes, claims, progress and settlement.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHSubcontractor : public CKpDOHooker
{
};

class CDHSubletCont : public CKpDOHooker
{
};

class CDHSubletContSubProjDet : public CKpDOHooker
{
};

class CDHSubletContSubProjDetDq : public CKpDOHooker
{
};

class CDHSubletContChg : public CKpDOHooker
{
};

class CDHSubletContChgDet : public CKpDOHooker
{
};

class CDHSubletContChgDetDq : public CKpDOHooker
{
};

class CDHSubletClaim : public CKpDOHooker
{
};

class CDHSubletClaimDet : public CKpDOHooker
{
};

class CDHSubletPrg : public CKpDOHooker
{
};

class CDHSubletPrgDet : public CKpDOHooker
{
};

class CDHSubletPrgDetDq : public CKpDOHooker
{
};

class CDHSubletSettle : public CKpDOHooker
{
};

class CDHSubletSettleDet : public CKpDOHooker
{
};
