// Helpers of the posting functions: quoting, statements through the calling hooker, refusals
// and questions as the hooker's mode wants them, and the number and date checks.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

class CKpDOHooker;
class CKpRs;

namespace kppost {

// A text value for between single quotes.
QString q(const QString &value);
// A changing statement through the hooker with the journal flag (the global agent without one).
int exec(CKpDOHooker *h, const QString &sql);
// The first column of a query's first row: -1 the query failed, 0 no row, 1 found.
int first(const QString &sql, QString *value = nullptr);
// Refusal: the text to the hooker's message under the save engine, else an information box. 0.
int refuse(CKpDOHooker *h, const QString &text);
// Yes/No question; 1 on Yes. On No under the save engine noText goes to the hooker's message.
int ask(CKpDOHooker *h, const QString &question, const QString &noText);
// Page control (or value-map entry) services of the hooker.
QString getCtrl(CKpDOHooker *h, const QString &name);
void setCtrl(CKpDOHooker *h, const QString &name, const QString &value);
void focus(CKpDOHooker *h, const QString &name);
bool useValMap(const CKpDOHooker *h);
QString realRowIdx(const CKpDOHooker *h);
QString rowId(const CKpDOHooker *h);

// Integer key texts (optionally signed); the lists of them joined by ",".
bool isIntText(const QString &text);
bool isIntList(const QString &text);
// A date (time part allowed and ignored), in the forms users and the database write.
bool parseDate(const QString &text, QDate *out);
bool parseDateTime(const QString &text, QDateTime *out);
// The same forms as a date and a time of day (midnight when the text has none).
bool parseDateParts(const QString &text, QDate *date, QTime *time);
// "yyyy-MM-dd" of a date, with " HH:mm:ss" of the time when one is given, as QDate::toString and
// QTime::toString write them (written directly for the years 1 to 9999).
QString isoText(const QDate &d, const QTime *t = nullptr);
// A date of the database as "yyyy-MM-dd" (the text of a date literal); empty when it is no date.
QString dateOnly(const QString &value);
// Column i of the record set's current row as text.
QString col(CKpRs &rs, int i);
// A number read from a record-set text (empty: 0).
double num(const QString &text);
// printf-style "%.Nf" of a double.
QString fix(double v, int decimals);

}  // namespace kppost
