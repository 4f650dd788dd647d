// Hookers: construction parts of a project.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHProjPartDet : public CKpDOHooker
{
};

class CDHProjPartDetDq : public CKpDOHooker
{
};
