// Hookers: project material in/out/stock statistics.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHProjMtrlTypeStat : public CKpDOHooker
{
};

class CDHProjMtrlTypeDetStat : public CKpDOHooker
{
};

class CDHProjMtrlIdStat : public CKpDOHooker
{
};

class CDHProjMtrlNameStat : public CKpDOHooker
{
};
