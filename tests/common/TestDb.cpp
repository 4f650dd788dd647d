#include "tests/common/TestDb.h"
#include "tests/common/PgServer.h"

TestDb::TestDb(DbEngine engine, const QString &name) : m_engine(engine), m_name(name.toLower())
{
    if (engine == DbEngine::Postgres) {
        PgServer &pg = PgServer::instance();
        if (!pg.available())
            m_error = QStringLiteral("no PostgreSQL server: ") + pg.error();
        else
            m_error = pg.createDatabase(m_name);
    } else {
        DbConnectParams p = params();
        p.create = true;
        DbError err;
        if (!DbConnection::open(p, &err))
            m_error = err.message;
    }
}

TestDb::~TestDb()
{
    if (m_engine == DbEngine::Postgres && ok())
        PgServer::instance().dropDatabase(m_name);
}

DbConnectParams TestDb::params() const
{
    if (m_engine == DbEngine::Postgres)
        return PgServer::instance().params(m_name);
    DbConnectParams p;
    p.engine = DbEngine::Sqlite;
    p.path = sqlitePath();
    return p;
}

std::unique_ptr<DbConnection> TestDb::connect(DbError *err) const
{
    return DbConnection::open(params(), err);
}
