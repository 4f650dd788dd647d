// A throw-away PostgreSQL server for the tests of one program: a cluster initialised in a temporary
// folder (as the `postgres` user when run as root), started on a free loopback port, removed at exit.
#pragma once
#include <QString>
#include "platform/db/DbConnection.h"

class PgServer
{
public:
    // The server of this test program; started by the test environment before the first test.
    static PgServer &instance();

    bool available() const { return m_running; }
    QString error() const { return m_error; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("postgres"); }
    QString password() const { return QStringLiteral("kp-test-pw"); }

    // Parameters for a connection to `dbname` (default: the maintenance database "postgres").
    DbConnectParams params(const QString &dbname = QStringLiteral("postgres")) const;
    // Drops and creates the database with the system's functions; empty text on success, else the error.
    QString createDatabase(const QString &name);
    void dropDatabase(const QString &name);
    // Drops `name` and makes it anew as a copy of the database `from` (its sessions ended first).
    QString copyDatabase(const QString &from, const QString &name);
    // Drops the database `name` and creates it with the clause `create` (the sessions on it and on
    // `from` ended first); empty when done, else the server's error.
    QString remakeDatabase(const QString &name, const QString &from, const QString &create);
    // Ends every server session on the database (a dropped connection as the clients see it).
    void terminateSessions(const QString &name);

    bool start();
    void stop();

private:
    PgServer() = default;
    bool run(const QStringList &args, QString *out = nullptr);
    QString m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
    bool m_asPostgres = false;
    QString m_error;
};
