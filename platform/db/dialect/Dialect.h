// Rewrites the system's Jet SQL and T-SQL into SQLite or PostgreSQL SQL.
#pragma once
#include <QString>
#include "platform/db/DbTypes.h"

namespace DbDialect {

QString rewrite(const QString &sql, DbEngine engine);
// The same, cached per statement text and engine.
QString rewriteCached(const QString &sql, DbEngine engine);
void clearCache();
// False when the statement reads the same in every dialect (the cached form skips it).
bool needsRewrite(const QString &sql);

// The functions the system's SQL needs on PostgreSQL, created with each database.
QString pgSystemScript();

// Jet date units ('d', 'yyyy', ...) and T-SQL units (day, dd, ...) in one canonical form; empty when unknown.
QString canonicalDateUnit(const QString &unit);

} // namespace DbDialect
