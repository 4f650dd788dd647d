// The Jet functions the system's SQL uses, registered on every SQLite connection.
#include <sqlite3.h>
#include <QUuid>
#include <cmath>
#include "platform/db/dialect/DateFormat.h"
#include "platform/db/dialect/Dialect.h"

namespace {

// Binds Jet-style scalar functions to a SQLite connection. The table in registerSqliteFunctions
// maps each SQL name and argument count to a callback; callbacks read their arguments through
// text, value or dateArg, leave the date and format rules to DbJet and DbDialect, and set a result
// on the context. NULL in usually means NULL out, with nz and isnumeric as exceptions. Dates
// travel as text, and one that does not parse gives NULL, except in kp_datetext, which hands the
// text back. The callbacks keep no state between calls.
QString text(sqlite3_value *v)
{
    // The text call must come before the byte count: it may convert a number to text, and the
    // count then belongs to the converted form. Passing the length keeps characters after an
    // embedded zero.
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}

// Keeps the storage class, so that the formatter can tell the number 5 from the text '5'. A blob
// takes the default branch and is read as text.
QVariant value(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL: return QVariant();
    default: return QVariant(text(v));
    }
}

void resultText(sqlite3_context *c, const QString &s)
{
    QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; b is destroyed when this function
    // returns.
    sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Whole results go back as integers, so 12.0 shows as 12 when turned into text. The 9e15 limit
// stays below 2^53, where a double still holds each whole number exactly and the cast cannot
// overflow. Infinities and NaN take the double branch.
void resultNumber(sqlite3_context *c, double d)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
        sqlite3_result_int64(c, sqlite3_int64(d));
    else
        sqlite3_result_double(c, d);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// A NULL pattern gives NULL just as a NULL value does. The value keeps its own type on the way to
// the formatter, while the pattern is read as text.
void fFormat(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) { sqlite3_result_null(c); return; }
    resultText(c, DbJet::format(value(argv[0]), argc > 1 ? text(argv[1]) : QString()));
}

void fVal(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    resultNumber(c, DbJet::val(text(argv[0])));
}

void fInt(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    // Floor rounds towards minus infinity: -2.5 gives -3, where a truncation would give -2.
    resultNumber(c, std::floor(sqlite3_value_double(argv[0])));
}

void fRight(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) { sqlite3_result_null(c); return; }
    QString s = text(argv[0]);
    qint64 n = sqlite3_value_int64(argv[1]);
    // The test on n is needed because QString::right returns the whole string for a negative
    // count. Zero or less gives empty text, not NULL; a count beyond the length gives the whole
    // string.
    resultText(c, n <= 0 ? QString() : s.right(qsizetype(n)));
}

// Positions are 1-based in SQL and 0-based in Qt. Start 3 in 'abcab' looking for 'A' searches from
// index 2, finds index 3 and returns 4; no match gives 0. A start below 1 counts as 1.
void fInstr(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (anyNull(3, argv)) { sqlite3_result_null(c); return; }
    qint64 start = sqlite3_value_int64(argv[0]);
    QString s = text(argv[1]), t = text(argv[2]);
    if (start < 1) start = 1;
    qsizetype at = s.indexOf(t, qsizetype(start - 1), Qt::CaseInsensitive);
    sqlite3_result_int64(c, at < 0 ? 0 : at + 1);
}

QDateTime dateArg(sqlite3_value *v, bool *hasTime)
{
    return DbJet::parseDate(text(v), hasTime);
}

// The result shows a time when the input had one or when the unit is hours, minutes or seconds. A
// plain day plus 1 'h' therefore comes back with its time, while a plain day plus 1 'd' stays a
// plain day. An unknown unit gives NULL.
void fDateAdd(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (anyNull(3, argv)) { sqlite3_result_null(c); return; }
    QString unit = DbDialect::canonicalDateUnit(text(argv[0]));
    bool hasTime = false;
    QDateTime d = dateArg(argv[2], &hasTime);
    if (!d.isValid() || unit.isEmpty()) { sqlite3_result_null(c); return; }
    QDateTime r = DbJet::dateAdd(unit, sqlite3_value_double(argv[1]), d);
    bool timeUnit = unit == u"h" || unit == u"n" || unit == u"s";
    resultText(c, DbJet::dateText(r, hasTime || timeUnit));
}

void fDateDiff(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (anyNull(3, argv)) { sqlite3_result_null(c); return; }
    QString unit = DbDialect::canonicalDateUnit(text(argv[0]));
    QDateTime a = dateArg(argv[1], nullptr), b = dateArg(argv[2], nullptr);
    if (!a.isValid() || !b.isValid() || unit.isEmpty()) { sqlite3_result_null(c); return; }
    sqlite3_result_int64(c, DbJet::dateDiff(unit, a, b));
}

void fDatePart(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) { sqlite3_result_null(c); return; }
    QString unit = DbDialect::canonicalDateUnit(text(argv[0]));
    QDateTime d = dateArg(argv[1], nullptr);
    if (!d.isValid() || unit.isEmpty()) { sqlite3_result_null(c); return; }
    sqlite3_result_int64(c, DbJet::datePart(unit, d));
}

// Brings a date to one text form with the time written out, so that values stored with and without
// a time can be compared. Anything that is not a date is returned as its own text, so a number
// comes back as text too.
void fDateText(sqlite3_context *c, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    QDateTime d = dateArg(argv[0], nullptr);
    if (!d.isValid()) { resultText(c, text(argv[0])); return; }
    resultText(c, DbJet::dateText(d, true));
}

// Answers 0 for NULL instead of passing NULL on, so the result can be used directly as a
// condition. Only text needs parsing; stored numbers are numeric by type.
void fIsNumeric(sqlite3_context *c, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: case SQLITE_FLOAT: sqlite3_result_int(c, 1); return;
    case SQLITE_NULL: sqlite3_result_int(c, 0); return;
    default: sqlite3_result_int(c, DbDialect::isNumericText(text(argv[0])) ? 1 : 0);
    }
}

void fNewId(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// Plain wrappers for Jet names that parse in SQLite as function calls.
void fNz(sqlite3_context *c, int argc, sqlite3_value **argv)
{
    // Passing the sqlite3_value itself keeps the argument's type. Without a second argument NULL
    // becomes the integer 0; with one, that value is returned even if it is NULL too.
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) sqlite3_result_value(c, argv[0]);
    else if (argc > 1) sqlite3_result_value(c, argv[1]);
    else sqlite3_result_int(c, 0);
}

// Has no separate NULL test: a NULL argument reaches the date parser as an empty string, and what
// fails to parse gives NULL. fMonth and fDay work the same way.
void fYear(sqlite3_context *c, int, sqlite3_value **argv)
{
    QDateTime d = dateArg(argv[0], nullptr);
    if (!d.isValid()) sqlite3_result_null(c); else sqlite3_result_int(c, d.date().year());
}
void fMonth(sqlite3_context *c, int, sqlite3_value **argv)
{
    QDateTime d = dateArg(argv[0], nullptr);
    if (!d.isValid()) sqlite3_result_null(c); else sqlite3_result_int(c, d.date().month());
}
void fDay(sqlite3_context *c, int, sqlite3_value **argv)
{
    QDateTime d = dateArg(argv[0], nullptr);
    if (!d.isValid()) sqlite3_result_null(c); else sqlite3_result_int(c, d.date().day());
}

} // namespace

// Functions belong to one connection handle, so each newly opened connection needs this call
// before it runs SQL that uses these names.
void registerSqliteFunctions(sqlite3 *db)
{
    struct F { const char *name; int argc; void (*fn)(sqlite3_context *, int, sqlite3_value **); bool det; };
    // The argument count is part of a function's identity, which lets nz appear twice and lets
    // callbacks index argv without checking argc. The last field permits SQLite to evaluate a call
    // with constant arguments once per statement. It must stay false for kp_newid, or several rows
    // could receive the same id.
    static const F fns[] = {
        {"kp_format", 2, fFormat, true}, {"kp_val", 1, fVal, true}, {"kp_int", 1, fInt, true},
        {"kp_right", 2, fRight, true}, {"kp_instr", 3, fInstr, true}, {"kp_dateadd", 3, fDateAdd, true},
        {"kp_datediff", 3, fDateDiff, true}, {"kp_datepart", 2, fDatePart, true}, {"kp_datetext", 1, fDateText, true},
        {"kp_newid", 0, fNewId, false}, {"isnumeric", 1, fIsNumeric, true},
        {"nz", 1, fNz, true}, {"nz", 2, fNz, true}, {"val", 1, fVal, true}, {"dateadd", 3, fDateAdd, true},
        {"datediff", 3, fDateDiff, true}, {"datepart", 2, fDatePart, true}, {"year", 1, fYear, true},
        {"month", 1, fMonth, true}, {"day", 1, fDay, true}};
    for (const F &f : fns)
        sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | (f.det ? SQLITE_DETERMINISTIC : 0), nullptr,
                                   f.fn, nullptr, nullptr, nullptr);
}
