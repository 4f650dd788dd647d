// A fresh database for one test suite: an SQLite file in a temporary folder, or a database on the
// test program's PostgreSQL server (PgServer). Removed when the object goes.
#pragma once
#include <QTemporaryDir>
#include <memory>
#include "platform/db/DbConnection.h"

class TestDb
{
public:
    TestDb(DbEngine engine, const QString &name);
    ~TestDb();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    DbEngine engine() const { return m_engine; }
    QString name() const { return m_name; }
    QString dir() const { return m_tmp.path(); }
    QString sqlitePath() const { return m_tmp.path() + QStringLiteral("/") + m_name + QStringLiteral(".db"); }
    DbConnectParams params() const;
    std::unique_ptr<DbConnection> connect(DbError *err = nullptr) const;

    static const char *engineName(DbEngine e) { return e == DbEngine::Sqlite ? "Sqlite" : "Postgres"; }

    // One database of the name on the program's PostgreSQL server for the whole test program (each
    // suite makes its tables anew).
    static TestDb *SharedPg(const QString &name);
    // Points the system's server settings (g_stDbEnv) at this PostgreSQL database.
    void UseAsSystemDb() const;
    // Where a suite's system database is: on PostgreSQL the shared database of pgName with the
    // server settings pointed at it (db receives it; check ok()), else the SQLite system file.
    static DbConnectParams SystemDbParams(bool pg, const QString &pgName, TestDb *&db);

    // The system database made from the build's template (appdata/data/template): on PostgreSQL the
    // shared database of pgName, its tables made once per program and then the statements of reset
    // run, with the server settings pointed at it (db receives it; a server that cannot start leaves
    // db->ok() false); else a fresh copy of the SQLite template as the system file. Empty when ready,
    // else what failed.
    static QString PrepareTemplateDb(bool pg, const QString &pgName, const QStringList &reset, TestDb *&db);

    // The system database as a fresh copy of the seeded database: the build's template with the base
    // records of tests/common/base_records.sql, made once per program (an SQLite file, a PostgreSQL
    // database that each call copies as a template into the shared database of pgName, the server
    // settings pointed at it). Empty when ready, else what failed; on PostgreSQL db receives the copy.
    static QString PrepareSeededDb(bool pg, const QString &pgName, TestDb *&db);
    // The base records' statements (comment lines dropped), one per entry.
    static QStringList BaseRecords();

    // Empties a suite's PostgreSQL database of earlier tables (engine Postgres), then runs the schema script.
    static bool ResetSchema(DbConnection &c, bool pg, const QString &schema, DbError *err);

private:
    DbEngine m_engine;
    QString m_name;
    QTemporaryDir m_tmp;
    QString m_error;
};
