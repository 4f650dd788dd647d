// Hookers: worker day wages, workload, payments and deductions.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHWorkerDaySalaryDet : public CKpDOHooker
{
};

class CDHWorkLoad : public CKpDOHooker
{
};

class CDHPayWorker : public CKpDOHooker
{
};

class CDHDeductWorker : public CKpDOHooker
{
};
