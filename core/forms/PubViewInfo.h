// The operations the browser-hosted views share: the page kind of a live page, the activation of a
// page view, a page control's pop-up request and the print preview of a view.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QPoint>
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

    // Shows the print preview of the view in its child frame; paint draws the pages on the printer,
    // print is the preview's print button (the view's job on its chosen printer).
    // When the preview cannot start, the failed-command message is shown; 0 then, else 1.
    static int ShowPrintPreview(QWidget *view, std::function<void(QPrinter *)> paint, std::function<void()> print = {});
    // Says where a print to files went and opens them when the user asks to; nothing for none.
    static void TellPrintedFiles(const QStringList &files);

    // "pickdate?control[;onlyOne|;defPeriod]", "pickmonth?…", "picktime?…": the picker opens at the
    // control; OK writes its text into the control's value (date and month: also its onchange and
    // oldValue). The view is repainted either way.
    static void OnPickDate(kp::html::HtmlDocument *doc, const QString &command, QWidget *view);
    static void OnPickMonth(kp::html::HtmlDocument *doc, const QString &command, QWidget *view);
    static void OnPickTime(kp::html::HtmlDocument *doc, const QString &command, QWidget *view);
    // Where a picker for the page control name opens: its page position mapped through the browser's
    // zoom into the view's coordinates.
    static QPoint PickerPos(kp::html::HtmlDocument *doc, const QString &name, QWidget *view);

    // "getfkinfo?control|value|doid" (percent-encoded): the linked-record picker for the control;
    // the chosen record (with "|canMR" several, one per detail row) is copied into the form.
    static void OnGetFKInfo(kp::html::HtmlDocument *doc, quint32 viewDO, const QString &command, QWidget *view);
    // "fkblur?control|doid": the typed text is looked up; one match fills the form, several open the
    // picker (a queued getfkinfo command to the view), none leaves the page; an emptied control
    // clears the hidden fields of the last pick.
    static void OnFKBlur(kp::html::HtmlDocument *doc, quint32 viewDO, const QString &command, QWidget *view);
};
