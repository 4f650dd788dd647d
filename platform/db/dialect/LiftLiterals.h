// Literal values of a statement lifted into bound parameters, so that statements differing only in
// their values share one rewritten and prepared form.
#pragma once
#include <QString>
#include <QVariantList>

namespace DbDialect {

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
