// The framework's own hookers on its data objects.
#pragma once

#include "core/app/KpDOHooker.h"

// The bill print settings ("单据打印设置").
class CBillPrintCfgHooker : public CKpDOHooker
{
};

// The system information record "sysInfo"; the program's hooker there derives from it.
class CSysInfoHooker : public CKpDOHooker
{
};

// Attachments of bills ("billAttach").
class CBillAttachHooker : public CKpDOHooker
{
};

// The telephone-call settings record.
class CSysPhoneCallCfgHooker : public CKpDOHooker
{
};
