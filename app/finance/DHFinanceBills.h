// Hookers: payments, receipts, loans, taxes, cash transfers and debt relief.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHPayOut : public CKpDOHooker
{
};

class CDHPayOutDet1 : public CKpDOHooker
{
};

class CDHPayOutDet : public CKpDOHooker
{
};

class CDHPayIn : public CKpDOHooker
{
};

class CDHOtherPayOut : public CKpDOHooker
{
};

class CDHOtherPayOutDet : public CKpDOHooker
{
};

class CDHLend : public CKpDOHooker
{
};

class CDHRepay : public CKpDOHooker
{
};

class CDHTaxFee : public CKpDOHooker
{
};

class CDHCollection : public CKpDOHooker
{
};

class CDHDeposit : public CKpDOHooker
{
};

class CDHVirement : public CKpDOHooker
{
};

class CDHBalanceAdjust : public CKpDOHooker
{
};

class CDHDebtRelief : public CKpDOHooker
{
};
