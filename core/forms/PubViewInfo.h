// The operations the browser-hosted views share: the page kind of a live page, the activation of a
// page view, a page control's pop-up request and the print preview of a view.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

class CPubViewInfo
{
public:
    virtual ~CPubViewInfo() = default;

    // Sets kind from the page's hidden "currMode" (exact names): "input" 0, "batInp" 1, "query" 2,
    // "detailQuery" 3, "modify" and "detail" 4; any other value leaves kind as it was.
    static void GetCurrPageKind(kp::html::HtmlDocument *doc, int &kind);

    // A page view became active: the page's "popFlag" becomes "0", then the focus goes back into
    // the view. Deactivation does nothing.
    static void OnActivateView(QWidget *view, kp::html::HtmlDocument *doc, bool activate);

    // "reqPop?" + control name: the view is repainted, "popFlag" becomes "1" and the page runs
    // CallCtrlEventMethod(control, "onmouseover").
    static void OnReqPop(QWidget *view, kp::html::HtmlDocument *doc, const QString &command);

    // Shows the print preview of the view in its child frame; paint draws the pages on the printer.
    // When the preview cannot start, the failed-command message is shown; 0 then, else 1.
    static int ShowPrintPreview(QWidget *view, std::function<void(QPrinter *)> paint);
};
