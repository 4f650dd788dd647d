#include "tests/common/TestDb.h"

#include <QFile>
#include <QSet>
#include "tests/common/PgServer.h"
#include "core/data/DataAgent.h"
#include "platform/sys/AppPaths.h"
#include <map>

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

bool TestDb::ResetSchema(DbConnection &c, bool pg, const QString &schema, DbError *err)
{
    if (pg) {
        DbRows t;
        if (!c.query(QStringLiteral("select tablename from pg_tables where schemaname='public'"), &t, err, {}, true))
            return false;
        QStringList drops;
        for (t.moveFirst(); !t.isEOF(); t.moveNext())
            drops << QStringLiteral("drop table if exists \"%1\" cascade").arg(t.value(0).toString());
        if (!drops.isEmpty() && !c.executeScript(drops.join(u';'), err, true))
            return false;
    }
    return c.executeScript(schema, err);
}

TestDb *TestDb::SharedPg(const QString &name)
{
    static std::map<QString, std::unique_ptr<TestDb>> dbs;
    std::unique_ptr<TestDb> &db = dbs[name];
    if (!db)
        db = std::make_unique<TestDb>(DbEngine::Postgres, name);
    return db.get();
}

void TestDb::UseAsSystemDb() const
{
    PgServer &s = PgServer::instance();
    g_stDbEnv.sqlCfg.field[1] = QStringLiteral("%1,%2").arg(s.host()).arg(s.port());
    g_stDbEnv.sqlCfg.field[2] = s.user();
    g_stDbEnv.sqlCfg.field[3] = s.password();
    g_stDbEnv.sqlCfg.field[4] = m_name;
}

QString TestDb::PrepareTemplateDb(bool pg, const QString &pgName, const QStringList &reset, TestDb *&db)
{
    const QString tmpl = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/");
    if (!pg) {
        db = nullptr;
        const QString target = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        QFile::remove(target);
        if (!QFile::copy(tmpl + QStringLiteral("decoration.db"), target))
            return QStringLiteral("cannot copy the template to ") + target;
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return QString();
    }
    static QSet<QString> loaded;
    db = SharedPg(pgName);
    if (!db->ok())
        return db->error();
    DbError err;
    auto c = db->connect(&err);
    if (!c)
        return err.message;
    if (!loaded.contains(pgName)) {
        QFile in(tmpl + QStringLiteral("pgcreate.sql"));
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + in.fileName();
        if (!c->executeScript(QString::fromUtf8(in.readAll()), &err, true))
            return err.message;
        loaded.insert(pgName);
    }
    if (!reset.isEmpty() && !c->executeScript(reset.join(u';'), &err, true))
        return err.message;
    db->UseAsSystemDb();
    return QString();
}

DbConnectParams TestDb::SystemDbParams(bool pg, const QString &pgName, TestDb *&db)
{
    DbConnectParams p;
    if (pg) {
        db = SharedPg(pgName);
        db->UseAsSystemDb();
        return db->params();
    }
    p.engine = DbEngine::Sqlite;
    p.path = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
    p.create = true;
    return p;
}
