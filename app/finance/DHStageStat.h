// Hookers: stage cash and bank statistics.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHSoStageCash : public CKpDOHooker
{
};

class CDHSoStageDep : public CKpDOHooker
{
};
