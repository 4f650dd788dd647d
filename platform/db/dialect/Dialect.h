// Rewrites the system's Jet SQL and T-SQL into SQLite or PostgreSQL SQL.
#pragma once
#include <QString>
#include "platform/db/DbTypes.h"

namespace DbDialect {

// Parentheses nested deeper than this are refused.
constexpr int kMaxNesting = 256;

// The engine's form of a statement. A construct with no faithful form on the engine (an UPDATE or
// DELETE joining tables in a way not translated, a stored procedure with parameters, nesting beyond
// kMaxNesting, unbalanced parentheses) is refused: the result is a null text and err (when given)
// names the construct.
QString rewrite(const QString &sql, DbEngine engine, DbError *err = nullptr);
// The same, cached per statement text and engine (short statements only; bounded in entries and bytes).
QString rewriteCached(const QString &sql, DbEngine engine, DbError *err = nullptr);
void clearCache();
// Bytes of text the cache holds (both engines).
qsizetype cachedBytes();
// False when the statement reads the same in every dialect (the cached form skips it).
bool needsRewrite(const QString &sql);

// The functions the system's SQL needs on PostgreSQL, created with each database.
QString pgSystemScript();

// Jet date units ('d', 'yyyy', ...) and T-SQL units (day, dd, ...) in one canonical form; empty when unknown.
QString canonicalDateUnit(const QString &unit);

// Jet's and SQL Server's IsNumeric for the texts the system passes: ASCII digits with an optional
// sign and at most one decimal point, blanks around; empty and blank texts are not numbers.
bool isNumericText(const QString &text);

} // namespace DbDialect
