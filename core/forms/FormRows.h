// Rows of the form tables: the input rows of a new record, the modify and detail rows of a stored
// record, the sum row of a detail table, the picture and attachment menus, and the formatting of
// stored values that those rows and the detail rows share.
#pragma once

#include <QString>
#include <QtGlobal>

class CKpRs;
struct _st_adbdd_field_;

// Rows of the input page; the fields' formula lines are appended to script.
QString GetInputFieldRowsHtml(QString &script, quint32 doid);
// Rows of the modify or detail page from the record set's current record; readOnly shows the whole
// record read-only.
QString GetModifyFieldRowsHtml(CKpRs &rs, QString &script, quint32 doid, int readOnly);
// Sum row of a detail table (visibleRow 1), or only its hidden inputs (0).
QString GetSumRowHtml(quint32 doid, int visibleRow);

QString GetImageMenuHtml();
QString GetAttachMenuHtml(int readOnly, int selectOnly);

// A stored value as the form rows show it, by the type word of the field: numbers with a leading
// digit ("|nullForZero" empties a zero), dates, date-times, times and months without the locale,
// 1900 dates as " 期初" and 1900 months as "  期初". A value that does not parse stays as read.
QString KP_FormatStoredValue(const _st_adbdd_field_ *fld, const QString &value);
// The number a stored value reads as (the C run time's atof, without the locale).
double KP_Atof(const QString &text);

// Pieces of the row controls that the form rows and the detail rows share.
namespace kprow {
// The picker attribute of an editable field by its type word (date, month, time, big text), "" when none.
QString PickerAttr(const _st_adbdd_field_ *f, const QString &ctrlName, quint32 doid);
QString FkPicker(quint32 doid);   // the linked-record picker
QString FkBlur(quint32 doid);     // the linked-record blur handler
// Whether the field's formulas run on its own control (a "_sum" formula runs on the sum row).
bool HasFormula(const _st_adbdd_field_ *f);
// A text for a double-quoted script string inside a single-quoted attribute.
QString JsArg(const QString &s);
// The caption with the required mark and the linked-record mark.
QString MarkedCaption(const _st_adbdd_field_ *f);
// The tool-tip handlers of a control.
QString Hover(quint32 doid);
bool IsHidden(const _st_adbdd_field_ *f);      // "hidden" or "inpHdn"
bool IsPrintOnly(const _st_adbdd_field_ *f);   // shown only on prints
bool Starts(const QString &text, const char *word);  // prefix without case
// Characters a value of a fixed-width kind shows ("2026-12-16 08:30:00", "2026-12-16", "08:30:00",
// "2026-12"); 0 for the other kinds.
int FixedValueChars(const _st_adbdd_field_ *f);
} // namespace kprow
