// Hookers: salaries, salary allocation, adjustments, rewards and punishments.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHStaffSlryDq : public CKpDOHooker
{
};

class CDHProjStaffDq : public CKpDOHooker
{
};

class CDHStaffSalary : public CKpDOHooker
{
};

class CDHStaffSalaryDet : public CKpDOHooker
{
};

class CDHSlryAllocatDet : public CKpDOHooker
{
};

class CDHProjStaffSlryDet : public CKpDOHooker
{
};

class CDHSlryAdjust : public CKpDOHooker
{
};

class CDHRewarAndPunish : public CKpDOHooker
{
};

// The project salary bill shares the rules of the head-office salary bill.
class CDHProjStaffSlry : public CKpDOHooker
{
public:
    CDHStaffSalary m_dhStaffSalary;
};
