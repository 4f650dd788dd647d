// Hookers: stock statistics.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHMtrlStockByIdStat : public CKpDOHooker
{
};

class CDHStockByIdStat : public CKpDOHooker
{
};

class CDHMtrlStockByNameStat : public CKpDOHooker
{
};

class CDHStockByNameStat : public CKpDOHooker
{
};

class CDHMtrlStockByTypeStat : public CKpDOHooker
{
};

class CDHStockByTypeStat : public CKpDOHooker
{
};
