// Hookers: projects, project staff lists and material limits.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHProject : public CKpDOHooker
{
};

class CDHProjPsnList : public CKpDOHooker
{
};

class CDHProjPsnListDetDq : public CKpDOHooker
{
};

class CDHProjMtrlInfo : public CKpDOHooker
{
};

class CDHProjMtrlInfoDetDq : public CKpDOHooker
{
};
