// Number tests, field classes and the typed dates of form pages: what the form builders, the
// conditions and the save engine share.
#pragma once

#include <QString>

class QDate;
struct _st_adbdd_field_;

// Number tests: IsNumText completes a text that begins or ends with ".".
int IsIntText(const QString &text);
int IsNumText(QString &text);

// Field classes.
namespace kpsave {
bool IsNumericField(const _st_adbdd_field_ *f);
bool IsIntegerField(const _st_adbdd_field_ *f);
bool IsDecimalField(const _st_adbdd_field_ *f);
bool IsDateField(const _st_adbdd_field_ *f);
bool IsDateTimeField(const _st_adbdd_field_ *f);
// "float…" and "double…" (not money).
bool IsFloatField(const _st_adbdd_field_ *f);
bool IsTextField(const _st_adbdd_field_ *f);
bool HasData(const _st_adbdd_field_ *f);
bool IsHiddenField(const _st_adbdd_field_ *f);
bool IsOperatorField(const _st_adbdd_field_ *f);
bool IsOptionalField(const _st_adbdd_field_ *f);
bool CanBeNegative(const _st_adbdd_field_ *f);
int GbByteLength(const QString &text);
// A number text IsNumText takes ("-12.5") as QString::toDouble reads it (the nearest double), without
// its locale's look for the names of infinities.
double NumTextValue(const QString &text);
// A date in the user's form or "yyyy-MM-dd" (date part only).
bool ParseDateText(const QString &text, QDate &date);
// True for the types whose form values are stored in a fixed form: "date…", "endDate…", "time…", "month…".
bool IsFormDateType(const QString &dataType);
// A typed date, date-time, time or month ("-" or "/", one- or two-digit parts, an optional time; no
// locale) in its stored form "%Y-%m-%d", "%Y-%m-%d %H:%M:%S", "%H:%M:%S" or "%Y-%m"; "期初" is the 1900
// value of the type. False when the value does not read.
bool NormalizeFormDate(const QString &dataType, const QString &value, QString &out);
// The save engine's checks of one non-empty value, shared by every path that stores a field: characters
// no engine stores (a NUL, an unpaired surrogate), integers (digits, sign, the 32-bit column), decimals
// (a number, sign, finite, money's 15 integer digits), dates, and the length in the system's byte count.
// Empty when the value may be stored, else the refusal naming the field's caption; a decimal loses its
// trailing zeros. *unstorable (when given) tells the first refusal apart.
QString CheckFieldValue(const _st_adbdd_field_ *f, QString &value, bool *unstorable = nullptr);
// What those checks ask of a field's definition, read once for the many values of one field.
struct FieldValueKind
{
    bool integer = false, wide = false, decimal = false, money = false, date = false, negative = false;
    int length = 0;
};
FieldValueKind FieldValueKindOf(const _st_adbdd_field_ *f);
// The same checks with the field's kind given.
QString CheckFieldValue(const _st_adbdd_field_ *f, const FieldValueKind &kind, QString &value, bool *unstorable = nullptr);
}  // namespace kpsave
