// Call-site rules the pages apply to the hooker's head, foot and title texts and to the
// approval-cancel link, shared so every page reads the hooks alike.
#pragma once

#include "core/base/KpDOHooker.h"

using KpAddInfoOp = int (CKpDOHooker::*)(_st_dhAddInfoParam *);

// Head (SetBillInpHead / SetBillUpdHead) or foot (SetBillInpFoot / SetBillUpdFoot) text:
// the hook's text when it returns 1 and leaves the replace flag 0, wrapped in the
// headAndFootAddInfo font when it sets the wrap flag; otherwise fallback
// ("<br><br>\n" for a head, empty for a foot). A null hooker gives fallback.
QString KP_HookHeadFootHtml(CKpDOHooker *hooker, KpAddInfoOp op, const QString &fallback);

// Title cell text (SetBillInpTitle / SetBillUpdTitle): "<DIV align=center>" with the hook's
// text when it returns non-zero or sets the replace flag, else with caption, and "</DIV>\n".
QString KP_HookTitleHtml(CKpDOHooker *hooker, KpAddInfoOp op, const QString &caption);

// Whether a finished approval of the bill may be cancelled from its page: only a hooker
// that answers 0 to "cannotCancelAudit" offers the link; without a hooker it is never offered.
int KP_HookOffersCancelAudit(CKpDOHooker *hooker, const QString &billKey);
