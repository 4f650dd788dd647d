// Hookers: staff records and attendance.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHStaff : public CKpDOHooker
{
};

class CDHStaffAttCfg : public CKpDOHooker
{
};

class CDHStaffAtt : public CKpDOHooker
{
};
