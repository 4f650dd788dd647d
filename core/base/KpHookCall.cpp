/*
 * Calls a hook and turns its return code and flags into page HTML or a yes/no answer.
 */
#include "core/base/KpHookCall.h"

using namespace Qt::StringLiterals;

QString KP_HookHeadFootHtml(CKpDOHooker *hooker, KpAddInfoOp op, const QString &fallback)
{
    if (!hooker || !op)
        return fallback;
    _st_dhAddInfoParam param;
    // A return of 1 with bReplace 0 uses the hook's text; 1 with bReplace 1 gives the fallback.
    if ((hooker->*op)(&param) != 1 || param.bReplace != 0)
        return fallback;
    if (param.bWrap == 1)
        return u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<font class='headAndFootAddInfo'>"_s + param.strText
             + u"</font>"_s;
    return param.strText;
}

QString KP_HookTitleHtml(CKpDOHooker *hooker, KpAddInfoOp op, const QString &caption)
{
    QString text = caption;
    if (hooker && op) {
        _st_dhAddInfoParam param;
        // Unlike the head and foot rule, either sign is enough here, so a hook returning 1 with
        // empty text blanks the caption.
        if ((hooker->*op)(&param) != 0 || param.bReplace != 0)
            text = param.strText;
    }
    return u"<DIV align=center>"_s + text + u"</DIV>\n"_s;
}

int KP_HookOffersCancelAudit(CKpDOHooker *hooker, const QString &billKey)
{
    if (!hooker)
        return 0;
    QStringList in{billKey};
    QStringList out;
    return hooker->CommonProc(KpHookCmd::cannotCancelAudit, in, out) == 0 ? 1 : 0;
}
