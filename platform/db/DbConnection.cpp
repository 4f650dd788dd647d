#include "platform/db/DbConnection.h"
#include "platform/db/dialect/Dialect.h"

std::unique_ptr<DbConnection> makeSqliteConnection(const DbConnectParams &p, DbError *err);
std::unique_ptr<DbConnection> makePgConnection(const DbConnectParams &p, DbError *err);

std::unique_ptr<DbConnection> DbConnection::open(const DbConnectParams &params, DbError *err)
{
    if (params.engine == DbEngine::Postgres)
        return makePgConnection(params, err);
    return makeSqliteConnection(params, err);
}

DbConnection::~DbConnection() = default;

QString DbConnection::nativeSql(const QString &sql) const
{
    return DbDialect::rewriteCached(sql, engine());
}

bool DbConnection::execute(const QString &sql, DbError *err, const QVariantList &params, bool raw)
{
    return execNative(raw ? sql : nativeSql(sql), err, params);
}

bool DbConnection::executeScript(const QString &sql, DbError *err, bool raw)
{
    return execScriptNative(raw ? sql : DbDialect::rewrite(sql, engine()), err);
}

bool DbConnection::query(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params, bool raw)
{
    return queryNative(raw ? sql : nativeSql(sql), rows, err, params);
}

bool DbConnection::begin(DbError *err) { return execNative(beginStatement(), err, {}); }
bool DbConnection::commit(DbError *err) { return execNative(QStringLiteral("COMMIT"), err, {}); }
bool DbConnection::rollback(DbError *err) { return execNative(QStringLiteral("ROLLBACK"), err, {}); }

static QString savepointName(const QString &name)
{
    // Names come from code; keep only identifier characters.
    QString n;
    for (QChar c : name)
        if (c.isLetterOrNumber() || c == u'_')
            n += c;
    return n.isEmpty() ? QStringLiteral("sp") : QStringLiteral("sp_") + n;
}

bool DbConnection::savepoint(const QString &name, DbError *err)
{
    return execNative(QStringLiteral("SAVEPOINT ") + savepointName(name), err, {});
}

bool DbConnection::releaseSavepoint(const QString &name, DbError *err)
{
    return execNative(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(name), err, {});
}

bool DbConnection::rollbackToSavepoint(const QString &name, DbError *err)
{
    return execNative(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(name), err, {});
}
