// Jet's date arithmetic and Format() on Qt values; used by the SQLite functions.
#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace DbJet {

// Parses the stored forms of a date ("yyyy-MM-dd[ HH:mm:ss]", "yyyy/M/d", ...); `hasTime` tells whether a time was given.
QDateTime parseDate(const QString &text, bool *hasTime = nullptr);
QString dateText(const QDateTime &dt, bool withTime);
// Units are the canonical ones of DbDialect::canonicalDateUnit.
QDateTime dateAdd(const QString &unit, double n, const QDateTime &dt);
qint64 dateDiff(const QString &unit, const QDateTime &a, const QDateTime &b);
int datePart(const QString &unit, const QDateTime &dt);
// Format(value, pattern) for date and number patterns.
QString format(const QVariant &value, const QString &pattern);
// Val(text): the leading number of the text; 0 when none.
double val(const QString &text);

} // namespace DbJet
