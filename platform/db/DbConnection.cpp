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

QString DbConnection::nativeSql(const QString &sql, DbError *err) const
{
    return DbDialect::rewriteCached(sql, engine(), err);
}

// The engine's text of a statement; false (err set) when the rewriter refused it.
static bool translate(const QString &sql, DbEngine engine, bool raw, bool script, QString *out, DbError *err)
{
    if (raw) {
        *out = sql;
        return true;
    }
    DbError refused;
    *out = script ? DbDialect::rewrite(sql, engine, &refused) : DbDialect::rewriteCached(sql, engine, &refused);
    if (!refused.isSet())
        return true;
    if (err)
        *err = refused;
    return false;
}

bool DbConnection::execute(const QString &sql, DbError *err, const QVariantList &params, bool raw)
{
    QString native;
    return translate(sql, engine(), raw, false, &native, err) && execNative(native, err, params);
}

bool DbConnection::executeScript(const QString &sql, DbError *err, bool raw)
{
    QString native;
    return translate(sql, engine(), raw, true, &native, err) && execScriptNative(native, err);
}

bool DbConnection::query(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params, bool raw)
{
    QString native;
    if (translate(sql, engine(), raw, false, &native, err))
        return queryNative(native, rows, err, params);
    if (rows)
        rows->clear();
    return false;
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
