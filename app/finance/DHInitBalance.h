// Hookers: opening balances.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlInitStock : public CKpDOHooker
{
};

class CDHInitSPI : public CKpDOHooker
{
};

class CDHInitSPO : public CKpDOHooker
{
};

class CDHInitCash : public CKpDOHooker
{
};

class CDHInitDeposit : public CKpDOHooker
{
};
