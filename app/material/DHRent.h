// Hookers: rent-in contracts and bills.
#pragma once

#include "core/app/KpDOHooker.h"

class CDHRIContract : public CKpDOHooker
{
};

class CDHMtrlRentIn : public CKpDOHooker
{
};

class CDHMtrlRentInDet : public CKpDOHooker
{
};

class CDHRIReturn : public CKpDOHooker
{
};

class CDHRIReturnDet : public CKpDOHooker
{
};

class CDHRIReturnDet1 : public CKpDOHooker
{
};

class CDHRIStopBill : public CKpDOHooker
{
};
