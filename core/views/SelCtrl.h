// Dependent drop-down lists of the form pages: a list whose choices are one column of another data
// object, filtered by the current values of other fields of the form.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>

class CCtrlAndWBView;

// "selCtlFoc?" + list control + "|" + data-object index of the form (or detail row): refills the list
// under the current values of its condition fields. 1.
int OnSelCtlFoc(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command);
// "ajustSelCtrl?" + data-object name + "|" + list field + "|" + changed control: asks for that refill. 1.
int OnAjustSelCtrl(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command);
// "clearCtrl?" + controls (field names) separated by "|", the last the source control, whose row
// suffix the others take: their value and oldValue become empty. 1.
int OnClearCtrl(CCtrlAndWBView *view, kp::html::HtmlDocument *doc, const QString &command);
