/*
 * Prepares the databases the tests run on: files for SQLite, databases of the shared PgServer for
 * PostgreSQL. The costly steps, loading the template script and inserting the base records, are
 * kept for the program's lifetime, and each test gets a file copy, a reset or a database copy from
 * them. The Prepare functions also make the result the system database: SQLite by writing the
 * agent's file, PostgreSQL by filling g_stDbEnv. Reset g_stDbEnv before calling them, not after,
 * or the connection settings are lost.
 */
#include "tests/common/TestDb.h"

#include <QFile>
#include <QSet>
#include "tests/common/PgServer.h"
#include "core/data/DataAgent.h"
#include "platform/sys/AppPaths.h"
#include <map>

// The name is lower-cased because PgServer uses it both unquoted in SQL and as text to compare. A
// failure is kept in m_error, so callers ask ok() before using the database. For SQLite the
// connection is opened just to create the file.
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

// Databases held by SharedPg are destroyed after the server has stopped; dropDatabase then returns
// at once.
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

// Tables are dropped on PostgreSQL only; on SQLite the schema script runs on whatever the
// connection holds. Cascade removes foreign keys and views that would otherwise block a drop, so
// the order of the tables does not matter.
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

// Makes the database on first request and keeps it until the program ends. A failed one is kept
// too: later calls get the same error without a new attempt.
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

// SQLite gets a new copy of the template on each call and ignores `reset`. PostgreSQL loads the
// creation script once per name, then runs `reset` on each call, the first included.
QString TestDb::PrepareTemplateDb(bool pg, const QString &pgName, const QStringList &reset, TestDb *&db)
{
    const QString tmpl = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/");
    if (!pg) {
        db = nullptr;
        const QString target = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        // QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        if (!QFile::copy(tmpl + QStringLiteral("decoration.db"), target))
            return QStringLiteral("cannot copy the template to ") + target;
        // The copy inherits the template's permissions, which may be read-only.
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
        // Noted only after success, so a failed load is tried again by the next call.
        loaded.insert(pgName);
    }
    if (!reset.isEmpty() && !c->executeScript(reset.join(u';'), &err, true))
        return err.message;
    db->UseAsSystemDb();
    return QString();
}

// Comment lines go before the split, so a ";" in them cuts nothing: "-- a; b", "insert x;" and
// "insert y;" on three lines give two statements. A ";" inside a value would cut it in two. An
// unreadable file gives an empty list, which insertBaseRecords reports as an error.
QStringList TestDb::BaseRecords()
{
    QFile in(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/tests/common/base_records.sql"));
    QStringList out;
    if (!in.open(QIODevice::ReadOnly))
        return out;
    QStringList lines;
    for (const QString &l : QString::fromUtf8(in.readAll()).split(u'\n'))
        if (!l.trimmed().startsWith(QLatin1String("--")))
            lines << l;
    for (const QString &s : lines.join(u'\n').split(u';'))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

namespace {
// Runs the base records on the connection; empty text, else the statement that failed and why.
QString insertBaseRecords(DbConnection &c)
{
    const QStringList records = TestDb::BaseRecords();
    if (records.isEmpty())
        return QStringLiteral("no base records (tests/common/base_records.sql)");
    DbError err;
    for (const QString &s : records)
        if (!c.execute(s, &err))
            return s + QStringLiteral(": ") + err.message;
    return QString();
}
} // namespace

// Builds one seeded database per engine, then copies it for each call. Index 0 of the statics is
// SQLite, 1 is PostgreSQL. `made` is set before the attempt, so a failed build is not repeated and
// its text is returned to every later caller.
QString TestDb::PrepareSeededDb(bool pg, const QString &pgName, TestDb *&db)
{
    const QString tmpl = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/");
    static QString failed[2];
    static bool made[2] = {false, false};
    if (!pg) {
        db = nullptr;
        static QTemporaryDir dir;
        const QString seeded = dir.path() + QStringLiteral("/seeded.db");
        if (!made[0]) {
            made[0] = true;
            if (!QFile::copy(tmpl + QStringLiteral("decoration.db"), seeded)) {
                failed[0] = QStringLiteral("cannot copy the template to ") + seeded;
            } else {
                QFile::setPermissions(seeded, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                DbConnectParams p;
                p.engine = DbEngine::Sqlite;
                p.path = seeded;
                DbError err;
                // The connection closes with this block, before the file is copied below.
                auto c = DbConnection::open(p, &err);
                failed[0] = c ? insertBaseRecords(*c) : err.message;
            }
        }
        if (!failed[0].isEmpty())
            return failed[0];
        const QString target = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        QFile::remove(target);
        if (!QFile::copy(seeded, target))
            return QStringLiteral("cannot copy the seeded database to ") + target;
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return QString();
    }
    static std::unique_ptr<TestDb> seed;
    if (!made[1]) {
        made[1] = true;
        seed = std::make_unique<TestDb>(DbEngine::Postgres, QStringLiteral("kp_seeded"));
        if (!seed->ok()) {
            failed[1] = seed->error();
        } else {
            DbError err;
            auto c = seed->connect(&err);
            QFile in(tmpl + QStringLiteral("pgcreate.sql"));
            if (!c)
                failed[1] = err.message;
            else if (!in.open(QIODevice::ReadOnly))
                failed[1] = QStringLiteral("cannot read ") + in.fileName();
            else if (!c->executeScript(QString::fromUtf8(in.readAll()), &err, true))
                failed[1] = err.message;
            else
                failed[1] = insertBaseRecords(*c);
        }
    }
    // `db` is set before the seed's failure is returned, because TemplateAgentTest reads db->ok()
    // on PostgreSQL before it looks at the text.
    db = SharedPg(pgName);
    if (!db->ok())
        return db->error();
    if (!failed[1].isEmpty())
        return failed[1];
    // Replaces the whole database, so nothing an earlier test wrote under this name remains.
    const QString copied = PgServer::instance().copyDatabase(seed->name(), db->name());
    if (!copied.isEmpty())
        return copied;
    db->UseAsSystemDb();
    return QString();
}

// On PostgreSQL this also points g_stDbEnv at the shared database and sets `db`; on SQLite `db`
// keeps its value.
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
