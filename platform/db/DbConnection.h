// A connection to an SQLite file or a PostgreSQL database. Statements are written in the
// system's Jet / T-SQL dialect and rewritten for the engine (platform/db/dialect) unless raw.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include "platform/db/DbTypes.h"

namespace DbDialect {
struct LiftedStatement;
}

struct DbConnectParams
{
    DbEngine engine = DbEngine::Sqlite;
    // SQLite
    QString path;
    bool create = false;          // create the file when it is missing
    // PostgreSQL
    QString host;
    int port = 0;
    QString dbname;
    QString user;
    QString password;
    QString passFile;             // libpq's password file, used when the password is empty
    int connectTimeout = 10;      // seconds
    int busyTimeout = 30000;      // SQLite: ms a writer waits for another's lock
};

// False for a text that holds a NUL or an unpaired UTF-16 surrogate (no engine stores it as given).
bool DbIsStorableText(const QString &text);

// How many times this process's SQLite connections began to wait for another connection's lock.
quint64 DbSqliteLockWaits();

// Stops the statement a connection runs, from any thread (a list's stop reaching its loader's
// statement). A call while no statement runs, or once the connection closed, does nothing: a late
// call never reaches the next statement. The statement then fails with DbError::interrupted set, and
// the connection stays usable (on PostgreSQL an open transaction is aborted).
class DbInterrupter
{
public:
    // True when a statement was running and was told to stop.
    bool interrupt();
    // Asked by the engine while it waits for a statement: an interrupt reached the running statement.
    bool requested() const { return m_requested.load(std::memory_order_relaxed); }

private:
    friend class DbConnection;
    std::mutex m_mutex;
    int m_depth = 0;                         // statements (nested) running on the connection
    std::atomic<bool> m_requested{false};
    std::function<void()> m_stop;            // the engine's stop; empty once the connection closed
};

class DbConnection
{
public:
    static std::unique_ptr<DbConnection> open(const DbConnectParams &params, DbError *err);
    virtual ~DbConnection();

    virtual DbEngine engine() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // A statement without rows; `?` marks bound values (QString, numbers, QByteArray, null).
    bool execute(const QString &sql, DbError *err, const QVariantList &params = {}, bool raw = false);
    // A statement given in its lifted form (DbDialect::liftLiterals: the shape and its values), run as
    // the statement written out would run; `text` writes it out, for the engines that take no lifted
    // form of it and for the error.
    bool executeLifted(const DbDialect::LiftedStatement &lifted, const std::function<QString()> &text, DbError *err);
    // Several statements separated by ";" (scripts).
    bool executeScript(const QString &sql, DbError *err, bool raw = false);
    // A query into materialised rows.
    bool query(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params = {}, bool raw = false);

    // Plain transaction and named savepoints.
    bool begin(DbError *err);
    bool commit(DbError *err);
    bool rollback(DbError *err);
    bool savepoint(const QString &name, DbError *err);
    bool releaseSavepoint(const QString &name, DbError *err);
    bool rollbackToSavepoint(const QString &name, DbError *err);
    virtual bool inTransaction() const = 0;

    virtual qint64 lastInsertId() = 0;
    // The same, 0 when the connection has inserted no generated key yet; never spoils a transaction.
    virtual qint64 lastInsertIdIfAny() { return lastInsertId(); }
    // Rows the last statement without rows inserted, updated or deleted.
    virtual qint64 changes() const = 0;
    // Seconds a statement may run (0: no limit).
    virtual void setQueryTimeout(int seconds) = 0;
    int queryTimeout() const { return m_queryTimeout; }

    // The connection's interrupter, shared so that another thread may keep it past the connection.
    std::shared_ptr<DbInterrupter> interrupter() const { return m_interrupter; }
    bool interrupt() { return m_interrupter->interrupt(); }

    // A whole copy of a file database through the engine's online copy, read while the connection stays
    // open: copyTo writes the database into `file` (made or replaced), copyFrom replaces this database's
    // contents with those of `file` in one step. False (err set) on failure and on a server database.
    virtual bool copyTo(const QString &file, DbError *err);
    virtual bool copyFrom(const QString &file, DbError *err);

    // The engine's form of a system statement (cached); a null text with err set when it is refused.
    QString nativeSql(const QString &sql, DbError *err = nullptr) const;

protected:
    bool checkText(const QString &sql, const QVariantList &params, DbError *err) const;
    // The error of a text no engine stores as given (a NUL, an unpaired surrogate).
    void refuseText(const QString &sql, DbError *err) const;
    virtual bool execNative(const QString &sql, DbError *err, const QVariantList &params) = 0;
    virtual bool execScriptNative(const QString &sql, DbError *err) = 0;
    virtual bool queryNative(const QString &sql, DbRows *rows, DbError *err, const QVariantList &params) = 0;
    virtual QString beginStatement() const { return QStringLiteral("BEGIN"); }
    bool runLifted(const QString &sql, DbRows *rows, DbError *err, bool *handled);
    // The lifted form run; `sql` the text it was lifted from (checked whole when its shape is new), null
    // when it was given lifted (the shape and the values' texts checked).
    bool runLiftedForm(const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err, bool *handled, const QString *sql);
    // The statement a lifted form stands for, as written (to name it where its result is read later).
    QString liftedText(const DbDialect::LiftedStatement &lifted) const;
    // A lifted statement of a shape the connection keeps a prepared form of, run from that form (null
    // rows: no rows wanted); `found` false when it keeps none, and nothing ran. The shape's text was
    // checked when its form was kept: only the texts of the values are checked, as they are bound.
    virtual bool runLiftedKnown(const DbDialect::LiftedStatement &lifted, DbRows *rows, DbError *err, bool *found);
    // A statement whose literals were lifted, in the engine's form `native` (null rows: no rows
    // wanted). Sets `plain` and runs nothing when the engine cannot take this form: the statement is then
    // run as written.
    virtual bool runLiftedNative(const QString &native, const DbDialect::LiftedStatement &lifted, DbRows *rows,
                                 DbError *err, bool *plain);
    // The engine's stop (called under the interrupter's lock, only while a statement runs); an empty
    // function once the connection closes. The engines set it when they open and clear it in close().
    void setStop(std::function<void()> stop);
    int m_queryTimeout = 0;

private:
    // while executeLifted runs a form given lifted: its statement as written
    const std::function<QString()> *m_liftedText = nullptr;
    // Marks the statement as running for the interrupter; false when the stop check of `rows` asked
    // it not to start (err set).
    bool beginRunning(const DbRows *rows, const QString &sql, DbError *err);
    // Ends the mark; a failure after an interrupt is marked interrupted.
    bool endRunning(bool ok, DbError *err);
    std::shared_ptr<DbInterrupter> m_interrupter = std::make_shared<DbInterrupter>();
};
