// Literal values of a statement lifted into bound parameters, so that statements differing only in
// their values share one rewritten and prepared form.
#pragma once
#include <QString>
#include <QVariantList>
#include <vector>

namespace DbDialect {

// One lifted literal: where its value lies in the statement and how the engine reads it.
struct LiftedValue
{
    char kind = 0;             // 't' text, 'i' integer, 'd' decimal, 'D' date and time
    bool doubled = false;      // a text holding doubled quotes
    qsizetype pos = 0, len = 0;   // the text between the quotes, the number, the day as written
    qint64 integer = 0;
    double decimal = 0;
    QString day;               // a date's text when it is not already written "yyyy-MM-dd[ hh:mm:ss]"
};

// A statement with its literals lifted. Kept from one statement to the next, its buffers keep their size.
struct LiftedStatement
{
    QStringView sql;           // the statement as given: the values' positions are in it
    QString shape;
    std::vector<LiftedValue> values;

    // A text value as a QString (each doubled quote once); the day of a date.
    QString text(const LiftedValue &v) const;
    // The values as liftLiterals below gives them.
    void variants(QVariantList *out, QByteArray *kinds) const;
};

// A number literal's digits ("12", "12.50", no sign) as the statement's lifting reads them: kind 'i' or
// 'd' with the value set; false for the forms it leaves in the text (exponents, beyond 18 digits of an
// integer or 15 of a decimal, anything but digits and one dot).
bool liftNumberLiteral(QStringView digits, LiftedValue *v);

// The same as liftLiterals below, the values as positions in the statement.
bool liftLiterals(const QString &sql, LiftedStatement *out);

// For a single SELECT, INSERT, UPDATE or DELETE without parameters of its own: the statement with its
// liftable literals replaced by "?" and their values in order (texts as QString, integers as qint64,
// decimals as double, as the engine reads those literals). Literals whose text the rewriter reads
// (inside function calls, TOP n, numbers after ORDER BY or GROUP BY, texts beside "+", N'...', aliases,
// like patterns holding a backslash)
// stay. False when nothing was lifted or the statement is not eligible.
// Date literals (#...#) go as their day's text, 'yyyy-MM-dd[ hh:mm:ss]' as the rewriter writes it.
// With `kinds`, one letter a value: 't' text, 'i' integer, 'd' decimal, 'D' date and time; decimals then keep their literal
// text (a QString), for engines that read "12.50" as an exact number of its own scale.
bool liftLiterals(const QString &sql, QString *shape, QVariantList *values, QByteArray *kinds = nullptr);

} // namespace DbDialect
