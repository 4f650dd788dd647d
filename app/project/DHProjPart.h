// Hookers: construction parts of a project.
#pragma once

#include "core/app/KpDOHooker.h"

class CDHProjPartDet : public CKpDOHooker
{
};

class CDHProjPartDetDq : public CKpDOHooker
{
};
