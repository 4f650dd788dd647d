// Hookers: stock bills: stock-in, stocktaking, transfers, consumption, returns, losses and refunds.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlInstock : public CKpDOHooker
{
};

class CDHMtrlInstockDet : public CKpDOHooker
{
};

class CDHMtrlInvt : public CKpDOHooker
{
};

class CDHMtrlMove : public CKpDOHooker
{
};

class CDHMtrlMoveDet : public CKpDOHooker
{
};

class CDHMtrlConsume : public CKpDOHooker
{
};

class CDHMtrlConsumeDet : public CKpDOHooker
{
};

class CDHMtrlReturnInStock : public CKpDOHooker
{
};

class CDHMtrlReturnInStockDet : public CKpDOHooker
{
};

class CDHMtrlLoss : public CKpDOHooker
{
};

class CDHMtrlLossDet : public CKpDOHooker
{
};

class CDHMtrlRefund : public CKpDOHooker
{
};

class CDHMtrlRefundDet : public CKpDOHooker
{
};
