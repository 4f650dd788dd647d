// DbConnection on both engines: rows, types, binary values, transactions, savepoints, failures.
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>
#include "platform/db/DbConnection.h"
#include "platform/db/DbSendAhead.h"
#include "tests/common/PgServer.h"
#include "tests/common/QtPrint.h"
#include "tests/common/TestDb.h"

namespace {

// Runs every test once per engine against a freshly created kpUser table with two rows, Admin and
// Bob. Each test has its own connection, while the database behind it is shared by the tests of
// that engine.
class Connection : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // Static, so a database is created once per engine and reused by later tests. The
        // comparison used as index gives 1 for PostgreSQL and 0 for SQLite.
        static std::unique_ptr<TestDb> dbs[2];
        auto &db = dbs[GetParam() == DbEngine::Postgres];
        if (!db)
            db = std::make_unique<TestDb>(GetParam(), QStringLiteral("conn"));
        // An engine that cannot be reached skips the test instead of failing it.
        if (!db->ok())
            GTEST_SKIP() << qPrintable(db->error());
        DbError err;
        m_db = db.get();
        c = db->connect(&err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        // The result is ignored on purpose: in a new database there is no table to drop yet.
        // Dropping it also starts the counter again, so Admin gets userId 1 and Bob 2.
        c->execute(QStringLiteral("drop table kpUser"), nullptr);
        ASSERT_TRUE(c->executeScript(QStringLiteral(
            "create table kpUser (userId counter primary key, userName text(50), pwd text(32), amt currency, logo longbinary, d datetime);"
            "insert into kpUser (userName, amt, d) values ('Admin', 1.5, '2024-01-05 10:30:00');"
            "insert into kpUser (userName, amt) values ('Bob', null)"), &err)) << qPrintable(err.message);
    }
    std::unique_ptr<DbConnection> c;
    // Not owned; it points into the static array in SetUp and serves tests that need a second
    // connection.
    TestDb *m_db = nullptr;
};

// A row limit keeps the first rows and stops the reading there, on the cached and the plain path,
// alone and in a transaction; the statement is done with: the table can go and the connection answers
// the next statement (no cancel of the stopped one reaches it). Cleared rows keep the limit; 0 reads all.
TEST_P(Connection, RowLimitKeepsTheFirstRowsAndEndsTheStatement)
{
    DbError err;
    // Two digits with a leading zero make text order equal number order, so u00 sorts first among
    // u00 to u39.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser (userName) values ('u%1')").arg(i, 2, 10, QLatin1Char('0')), &err));
    // raw is passed as the last argument of query and chooses between the two paths; both are
    // tried with and without a transaction.
    const struct { bool raw; bool inTrans; } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(QStringLiteral("raw %1, in a transaction %2").arg(k.raw).arg(k.inTrans).toStdString());
        if (k.inTrans)
            ASSERT_TRUE(c->begin(&err));
        DbRows r;
        r.setRowLimit(1);
        ASSERT_TRUE(c->query(QStringLiteral("select userName from kpUser where userName like 'u%' order by userName"), &r, &err, {}, k.raw))
            << qPrintable(err.message);
        EXPECT_EQ(r.rowCount(), 1);
        EXPECT_EQ(r.value(0).toString(), QStringLiteral("u00"));
        // r still has its limit of 1 from the query before, which is enough for the single row of
        // a count.
        ASSERT_TRUE(c->query(QStringLiteral("select count(*) from kpUser where userName like 'u%'"), &r, &err, {}, k.raw));
        EXPECT_EQ(r.value(0).toInt(), 40);
        r.setRowLimit(0);
        ASSERT_TRUE(c->query(QStringLiteral("select userName from kpUser where userName like 'u%'"), &r, &err, {}, k.raw));
        EXPECT_EQ(r.rowCount(), 40);
        if (k.inTrans)
            ASSERT_TRUE(c->commit(&err)) << qPrintable(err.message);
    }
    DbRows r;
    r.setRowLimit(2);
    ASSERT_TRUE(c->query(QStringLiteral("select userName from kpUser order by userName"), &r, &err));
    EXPECT_EQ(r.rowCount(), 2);
    // A limited read that was left open could keep the table in use and make this drop fail.
    EXPECT_TRUE(c->execute(QStringLiteral("drop table kpUser"), &err)) << qPrintable(err.message);
}

TEST_P(Connection, RowsMoveAndFieldsByNameWithoutCase)
{
    DbRows r;
    DbError err;
    ASSERT_TRUE(c->query(QStringLiteral("select userId, userName, amt, d from kpUser order by userId"), &r, &err)) << qPrintable(err.message);
    EXPECT_EQ(r.rowCount(), 2);
    EXPECT_FALSE(r.isEOF());
    EXPECT_FALSE(r.isBOF());
    EXPECT_EQ(r.value(QStringLiteral("USERNAME")).toString(), QStringLiteral("Admin"));
    EXPECT_EQ(r.columnIndex(QStringLiteral("UserName")), 1);
    EXPECT_EQ(r.valueType(3), DbType::DateTime);
    // The cursor starts on the first row. Moving past the last one gives isEOF and an invalid
    // value, and moving back from the first gives isBOF.
    r.moveNext();
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("Bob"));
    EXPECT_TRUE(r.isNull(2));
    r.moveNext();
    EXPECT_TRUE(r.isEOF());
    EXPECT_FALSE(r.value(0).isValid());
    r.moveFirst();
    r.movePrev();
    EXPECT_TRUE(r.isBOF());
    r.moveLast();
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("Bob"));
    EXPECT_EQ(r.columnIndex(QStringLiteral("nope")), -1);

    ASSERT_TRUE(c->query(QStringLiteral("select * from kpUser where 1=0"), &r, &err));
    // An empty result is at both ends at once, yet still knows its six columns.
    EXPECT_TRUE(r.isEOF());
    EXPECT_TRUE(r.isBOF());
    EXPECT_EQ(r.columnCount(), 6);
}

TEST_P(Connection, LoginLookupIgnoresCase)
{
    DbRows r;
    // Equality and like must both ignore case: 'admin' and 'AD%' each find the one row stored as
    // Admin.
    ASSERT_TRUE(c->query(QStringLiteral("select userId from kpUser where userName='admin'"), &r, nullptr));
    EXPECT_EQ(r.rowCount(), 1);
    ASSERT_TRUE(c->query(QStringLiteral("select userId from kpUser where userName like 'AD%'"), &r, nullptr));
    EXPECT_EQ(r.rowCount(), 1);
}

TEST_P(Connection, BoundValuesBinaryAndLastInsertId)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. Four bytes and the seven of " binary" make 11.
    QByteArray blob("\x00\x01\xff\xfe binary", 11);
    DbError err;
    ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser (userName, logo) values (?, ?)"), &err,
                           {QStringLiteral("O'Neil 张"), blob})) << qPrintable(err.message);
    qint64 id = c->lastInsertId();
    // Two rows were inserted by SetUp, so the counter continues with 3.
    EXPECT_EQ(id, 3);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select userName, logo from kpUser where userId=?"), &r, &err, {id}));
    ASSERT_FALSE(r.isEOF());
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("O'Neil 张"));
    EXPECT_EQ(r.value(1).toByteArray(), blob);
    EXPECT_EQ(r.valueType(1), DbType::Blob);
}

TEST_P(Connection, ChangesCountTheRowsOfTheLastStatement)
{
    // The cases build on each other. After the second, only Admin still has pwd 'x', and the row
    // added by the fourth has none, so the final delete finds one row. An update that matches
    // nothing succeeds with 0.
    const struct {
        const char *sql;
        qint64 rows;
    } cases[] = {
        {"update kpUser set pwd='x'", 2},
        {"update kpUser set pwd='y' where userName='Bob'", 1},
        {"update kpUser set pwd='z' where userName='nobody'", 0},
        {"insert into kpUser (userName) values ('c')", 1},
        {"delete from kpUser where pwd='x'", 1},
    };
    for (const auto &k : cases) {
        DbError err;
        ASSERT_TRUE(c->execute(QString::fromUtf8(k.sql), &err)) << qPrintable(err.message);
        EXPECT_EQ(c->changes(), k.rows) << k.sql;
    }
}

TEST_P(Connection, TransactionsAndSavepoints)
{
    DbError err;
    // Reads through the same connection, so it sees rows that are not committed yet.
    auto count = [&] {
        DbRows r;
        c->query(QStringLiteral("select count(*) from kpUser"), &r, nullptr);
        return r.value(0).toInt();
    };
    ASSERT_TRUE(c->begin(&err));
    EXPECT_TRUE(c->inTransaction());
    c->execute(QStringLiteral("insert into kpUser (userName) values ('a')"), &err);
    ASSERT_TRUE(c->savepoint(QStringLiteral("inner"), &err)) << qPrintable(err.message);
    c->execute(QStringLiteral("insert into kpUser (userName) values ('b')"), &err);
    EXPECT_EQ(count(), 4);
    // Undoes 'b' and keeps 'a', taking the count from 4 to 3. The savepoint itself survives this
    // and is released separately; the full rollback then returns to the two rows of SetUp.
    ASSERT_TRUE(c->rollbackToSavepoint(QStringLiteral("inner"), &err));
    ASSERT_TRUE(c->releaseSavepoint(QStringLiteral("inner"), &err));
    EXPECT_EQ(count(), 3);
    ASSERT_TRUE(c->rollback(&err));
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(count(), 2);
}

TEST_P(Connection, FailedStatementCarriesMessageCodeAndStatement)
{
    DbError err;
    EXPECT_FALSE(c->execute(QStringLiteral("insert into noSuchTable values (1)"), &err));
    // Compared without case because PostgreSQL folds unquoted names to lower case in its messages.
    EXPECT_TRUE(err.message.contains(QLatin1String("nosuchtable"), Qt::CaseInsensitive)) << qPrintable(err.message);
    EXPECT_TRUE(err.statement.startsWith(QLatin1String("insert into noSuchTable"))) << qPrintable(err.statement);
    // The engines identify errors differently: SQLite by a number, PostgreSQL by an SQLSTATE,
    // where 42P01 stands for an undefined table.
    if (GetParam() == DbEngine::Sqlite)
        EXPECT_NE(err.nativeCode, 0);
    else
        EXPECT_EQ(err.sqlState, QStringLiteral("42P01"));
    EXPECT_FALSE(err.connectionLost);
    // the connection is still usable
    DbRows r;
    EXPECT_TRUE(c->query(QStringLiteral("select count(*) from kpUser"), &r, &err));
}

TEST_P(Connection, TextsNoEngineStoresAsGivenAreRefused)
{
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // Half a surrogate pair, in either half, and a NUL character are refused on each route: inside
    // the statement text, as a bound value and in a query.
    for (const QString &bad : {lone, nul, QString(QChar(0xDC00))}) {
        DbError err;
        EXPECT_FALSE(c->execute(QStringLiteral("insert into kpUser (userName) values ('%1')").arg(bad), &err));
        EXPECT_TRUE(err.message.contains(QStringLiteral("无法保存的字符"))) << qPrintable(err.message);
        EXPECT_FALSE(c->execute(QStringLiteral("insert into kpUser (userName) values (?)"), &err, {bad}));
        DbRows r;
        EXPECT_FALSE(c->query(QStringLiteral("select count(*) from kpUser where userName='%1'").arg(bad), &r, &err));
    }
    DbRows r;
    DbError err;
    ASSERT_TRUE(c->query(QStringLiteral("select count(*) from kpUser"), &r, &err));
    EXPECT_EQ(r.value(0).toInt(), 2);  // nothing was stored as "a?b"
    // a paired surrogate is an ordinary character
    ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser (userName) values ('😀')"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->query(QStringLiteral("select userName from kpUser where userName='😀'"), &r, &err));
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("😀"));
}

// A statement that works for seconds before its first row, interrupted from another thread: it ends
// as interrupted, not with its rows, on the plain and on the streamed (row sink) path, and the
// connection runs the next statement. A statement whose stop check asks to stop does not start.
TEST_P(Connection, InterruptStopsTheRunningStatement)
{
    const bool pg = GetParam() == DbEngine::Postgres;
    // about 15 s on SQLite, 20 s on PostgreSQL when nothing stops it
    const QString slow = pg ? QStringLiteral("select count(*) from kpUser, (select pg_sleep(20)) s")
                            : QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000000) "
                                             "select count(*) from c");
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "plain");
        DbRows rows;
        int seen = 0;
        // The sink would accept every row and count it, so seen staying 0 shows that the interrupt
        // came before the first row was delivered.
        if (streamed)
            rows.setRowSink([&](QVector<QVariant> &&) { return ++seen > 0; });
        DbError err;
        bool ok = true;
        // The query blocks its thread, so it needs one of its own. ok, err and rows belong to the
        // worker until join returns and must not be read earlier.
        std::thread worker([&] { ok = c->query(slow, &rows, &err, {}, true); });
        // true only once the statement runs
        while (!c->interrupt())
            QThread::usleep(500);
        worker.join();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(err.interrupted) << qPrintable(err.message);
        EXPECT_EQ(seen, 0);
        EXPECT_EQ(rows.rowCount(), 0);
        EXPECT_FALSE(c->interrupt());   // nothing runs now
        // An interrupt left over from the loop above would end this statement instead of the one
        // it was meant for.
        DbRows r;
        ASSERT_TRUE(c->query(QStringLiteral("select count(*) from kpUser"), &r, &err)) << qPrintable(err.message);
        EXPECT_EQ(r.value(0).toInt(), 2);
    }
    DbRows asked;
    // The check says stop from the beginning, so query has to return as interrupted without
    // running the slow statement; the connection stays open.
    asked.setStopCheck([] { return true; });
    DbError err;
    EXPECT_FALSE(c->query(slow, &asked, &err, {}, true));
    EXPECT_TRUE(err.interrupted);
    EXPECT_TRUE(c->isOpen());
}

// Interrupts racing with short statements: each statement either gives its rows or ends interrupted,
// never with another failure, and one that ended before an interrupt came is never stopped by it.
TEST_P(Connection, LateInterruptsReachNoLaterStatement)
{
    std::atomic<bool> done{false};
    // Counts interrupt calls that reported a running statement. The bool result adds 0 or 1.
    std::atomic<int> landed{0};
    std::thread hammer([&] {
        while (!done) {
            landed += c->interrupt();
            QThread::usleep(200);
        }
    });
    // a cancel on PostgreSQL is a connection of its own: fewer rounds there
    const int rounds = GetParam() == DbEngine::Postgres ? 60 : 300;
    int good = 0, stopped = 0;
    for (int i = 0; i < rounds; ++i) {
        DbRows r;
        DbError err;
        // No user name has the form x0, x1 and so on, so a statement that gets through must count
        // both rows.
        if (c->query(QStringLiteral("select count(*) from kpUser where userName <> 'x%1'").arg(i), &r, &err)) {
            EXPECT_EQ(r.value(0).toInt(), 2);
            ++good;
        } else {
            EXPECT_TRUE(err.interrupted) << qPrintable(err.message);
            ++stopped;
        }
    }
    // Must be set before join, because the other thread loops until it sees it.
    done = true;
    hammer.join();
    EXPECT_EQ(good + stopped, rounds);
    // A stopped statement needs at least one interrupt that reported success. The reverse does not
    // hold: an interrupt may find a statement running and still come too late to stop it.
    EXPECT_LE(stopped, landed.load());
    DbRows r;
    DbError err;
    // With the interrupting thread gone, nothing may still be on its way to this connection, so
    // the query has to succeed.
    ASSERT_TRUE(c->query(QStringLiteral("select count(*) from kpUser"), &r, &err)) << qPrintable(err.message);
    EXPECT_EQ(r.value(0).toInt(), 2);
}

TEST_P(Connection, ColumnsFollowAnotherConnectionsSchemaChange)
{
    // an empty result still names its columns, also after another connection dropped one
    std::unique_ptr<DbConnection> other;
    DbRows r;
    DbError err;
    ASSERT_TRUE(c->query(QStringLiteral("select * from kpUser where 1=0"), &r, &err)) << qPrintable(err.message);
    EXPECT_EQ(r.columnCount(), 6);
    // This change goes through the connection that does the reading. The later rename and drop
    // come from the other one, so c has to notice them without having run them.
    ASSERT_TRUE(c->execute(QStringLiteral("alter table kpUser add column extra text(20) null"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->query(QStringLiteral("select * from kpUser where 1=0"), &r, &err));
    EXPECT_EQ(r.columnCount(), 7);
    other = m_db->connect(&err);
    ASSERT_TRUE(other) << qPrintable(err.message);
    // as many columns as before, one of another name: the name read before is not kept
    ASSERT_TRUE(other->execute(QStringLiteral("alter table kpUser rename column extra to extra2"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->query(QStringLiteral("select * from kpUser where 1=0"), &r, &err));
    ASSERT_EQ(r.columnCount(), 7);
    EXPECT_EQ(r.columnIndex(QStringLiteral("extra")), -1);
    EXPECT_EQ(r.columnIndex(QStringLiteral("extra2")), 6);
    ASSERT_TRUE(other->execute(QStringLiteral("alter table kpUser drop column extra2"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->query(QStringLiteral("select * from kpUser where 1=0"), &r, &err));
    EXPECT_EQ(r.columnCount(), 6);
}

// The generator puts the engine's name into the test name, so a failure shows which engine it came
// from.
INSTANTIATE_TEST_SUITE_P(Engines, Connection, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST(ConnectionFailure, MissingAndCorruptSqliteFiles)
{
    QTemporaryDir tmp;
    DbConnectParams p;
    p.path = tmp.path() + QStringLiteral("/missing.db");
    DbError err;
    EXPECT_FALSE(DbConnection::open(p, &err));
    EXPECT_FALSE(err.message.isEmpty());
    // Opening must not create the file, which SQLite does by default when asked for a missing
    // path.
    EXPECT_FALSE(QFile::exists(p.path));

    p.path = tmp.path() + QStringLiteral("/corrupt.db");
    QFile f(p.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content lacks the header of an SQLite file, so SQLite itself refuses it as "not a
    // database".
    f.write(QByteArray(8192, 'x'));
    f.close();
    // Cleared so that the message of the first failure cannot pass for that of the second.
    err.clear();
    EXPECT_FALSE(DbConnection::open(p, &err));
    EXPECT_TRUE(err.message.contains(QLatin1String("not a database"))) << qPrintable(err.message);
}

TEST(ConnectionFailure, WrongPasswordAndDroppedServerConnection)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    DbConnectParams p = pg.params();
    p.password = QStringLiteral("wrong");
    DbError err;
    EXPECT_FALSE(DbConnection::open(p, &err));
    EXPECT_TRUE(err.message.contains(QLatin1String("password"))) << qPrintable(err.message);

    TestDb db(DbEngine::Postgres, QStringLiteral("dropped"));
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    auto c = db.connect(&err);
    ASSERT_TRUE(c);
    // Ends the session on the server side. The client learns of it with its next statement, which
    // must report the loss and leave the connection closed.
    pg.terminateSessions(db.name());
    err.clear();
    EXPECT_FALSE(c->execute(QStringLiteral("select 1"), &err));
    EXPECT_TRUE(err.connectionLost);
    EXPECT_FALSE(c->isOpen());
}

// Writes of a send-ahead scope inside a transaction go out without waiting for their results; a
// failure among them is reported by the next statement that needs an answer, naming the write that
// failed, and nothing of the transaction stays. Each case: writes of a kept shape (one run first), one of them failing, then
// what follows it; the rows left after the transaction ended as the case ends it.
TEST(PgAhead, FailuresAmongWritesSentAheadAndTheirTransaction)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    TestDb db(DbEngine::Postgres, QStringLiteral("ahead"));
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    DbError err;
    auto c = db.connect(&err);
    ASSERT_TRUE(c) << qPrintable(err.message);
    ASSERT_TRUE(c->executeScript(QStringLiteral("create table aheadRow (rowId int primary key, tag text(20))"), &err));
    auto ins = [](int id, const char *tag) { return QStringLiteral("insert into aheadRow (rowId, tag) values (%1, '%2')").arg(id).arg(QLatin1String(tag)); };
    // Uses the rowId of the row "kept", so it breaks the primary key whenever that row is present.
    const QString dup = ins(1, "dup");
    auto count = [&] {
        DbRows r;
        // -1 marks a failed query, which no expected row count can equal.
        return c->query(QStringLiteral("select count(*) from aheadRow"), &r, nullptr) ? r.value(0).toInt() : -1;
    };
    enum class Then { Read, Commit, ChangesThenRead, SavepointBack, Plain };
    // Row 1 is inserted before the transaction begins, so it survives each rollback and gives 1.
    // In the savepoint case rows 1, 2 and 4 remain, which gives 3.
    const struct {
        const char *name;
        Then then;
        int rowsAfter;   // rows of the table once the transaction ended
    } cases[] = {
        {"a read after the failed write fails with its error; rolled back", Then::Read, 1},
        {"the commit fails with its error; nothing stays", Then::Commit, 1},
        {"the count of changes reads the results; the next statement reports", Then::ChangesThenRead, 1},
        {"rolled back to a savepoint before it, the transaction goes on and commits", Then::SavepointBack, 3},
        {"outside a send-ahead scope the write fails at once; the commit is refused (the server rolled back)", Then::Plain, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c->execute(QStringLiteral("delete from aheadRow"), &err, {}, true));
        ASSERT_TRUE(c->execute(ins(1, "kept"), &err)) << qPrintable(err.message);   // the shape is prepared
        ASSERT_TRUE(c->begin(&err));
        {
            // Sending ahead lasts as long as this object lives, so the inner braces decide which
            // writes go out without waiting.
            DbSendAheadScope ahead;
            ASSERT_TRUE(c->execute(ins(2, "a"), &err)) << qPrintable(err.message);
        }
        // Taken after row 2 and before the failing write, so going back to it keeps row 2 and
        // drops the failure.
        if (k.then == Then::SavepointBack)
            ASSERT_TRUE(c->savepoint(QStringLiteral("sp"), &err)) << qPrintable(err.message);
        err.clear();
        if (k.then == Then::Plain) {
            // Without the scope the write waits for its result and fails by itself; 23505 is
            // PostgreSQL's code for a unique violation.
            EXPECT_FALSE(c->execute(dup, &err));
            EXPECT_EQ(err.sqlState, QStringLiteral("23505"));
        } else {
            // sent ahead: its result is not waited for
            DbSendAheadScope ahead;
            EXPECT_TRUE(c->execute(dup, &err)) << qPrintable(err.message);
            // Goes out behind the failed write and also returns true. Its row must not appear in
            // any case, since the server ignores commands after an error until a rollback.
            EXPECT_TRUE(c->execute(ins(3, "skipped"), &err)) << qPrintable(err.message);
        }
        err.clear();
        switch (k.then) {
        case Then::ChangesThenRead:
            // Collects the waiting results without reporting their error. The failure has to be
            // remembered for the next statement, so this case goes on with the same checks as the
            // plain read.
            c->changes();
            [[fallthrough]];
        case Then::Read: {
            DbRows r;
            // The query itself is correct. It fails on behalf of the earlier write, and the
            // message names that write and not the query.
            EXPECT_FALSE(c->query(QStringLiteral("select count(*) from aheadRow where rowId=2"), &r, &err));
            EXPECT_TRUE(err.message.endsWith(QStringLiteral("[statement sent ahead: %1]").arg(dup))) << qPrintable(err.message);
            EXPECT_EQ(err.sqlState, QStringLiteral("23505")) << qPrintable(err.message);
            // The failure does not end the transaction for the caller, who still has to roll back.
            EXPECT_TRUE(c->inTransaction());
            EXPECT_TRUE(c->rollback(&err)) << qPrintable(err.message);
            break;
        }
        case Then::Commit:
            EXPECT_FALSE(c->commit(&err));
            EXPECT_TRUE(err.message.endsWith(QStringLiteral("[statement sent ahead: %1]").arg(dup))) << qPrintable(err.message);
            EXPECT_EQ(err.sqlState, QStringLiteral("23505")) << qPrintable(err.message);
            // A refused commit can still be followed by a rollback, which then succeeds.
            EXPECT_TRUE(c->rollback(&err)) << qPrintable(err.message);
            break;
        case Then::SavepointBack:
            EXPECT_TRUE(c->rollbackToSavepoint(QStringLiteral("sp"), &err)) << qPrintable(err.message);
            EXPECT_TRUE(c->releaseSavepoint(QStringLiteral("sp"), &err)) << qPrintable(err.message);
            EXPECT_TRUE(c->execute(ins(4, "after"), &err)) << qPrintable(err.message);   // after the scope: at once
            EXPECT_TRUE(c->commit(&err)) << qPrintable(err.message);
            break;
        case Then::Plain:
            // The duplicate was already reported when it ran, so the commit gives the state of the
            // transaction, 25P02, and not 23505 again.
            EXPECT_FALSE(c->commit(&err));
            EXPECT_EQ(err.sqlState, QStringLiteral("25P02")) << qPrintable(err.message);
            EXPECT_TRUE(c->rollback(&err)) << qPrintable(err.message);
            break;
        }
        EXPECT_FALSE(c->inTransaction());
        EXPECT_EQ(count(), k.rowsAfter);
    }
    // all well: the reads see the writes sent before them, the count is the last write's, the commit keeps them
    DbSendAheadScope ahead;
    ASSERT_TRUE(c->begin(&err));
    for (int i = 10; i < 20; ++i)
        ASSERT_TRUE(c->execute(ins(i, "x"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->execute(QStringLiteral("update aheadRow set tag='y' where rowId>14"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->execute(QStringLiteral("update aheadRow set tag='z' where rowId>16"), &err)) << qPrintable(err.message);
    // Rows 17, 18 and 19 match the last update. The one before it had marked 15 to 19, so 15 and
    // 16 keep the 'y' that the next query counts.
    EXPECT_EQ(c->changes(), 3);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select count(*) from aheadRow where tag='y'"), &r, &err)) << qPrintable(err.message);
    EXPECT_EQ(r.value(0).toInt(), 2);
    ASSERT_TRUE(c->commit(&err)) << qPrintable(err.message);
    // Ten new rows and the one left by the last case above.
    EXPECT_EQ(count(), 11);
}

// A row sink gets the first rows while the server still runs the statement; a sink that stops ends
// it (cancelled outside a transaction, read to its end inside one) and the connection goes on.
TEST(PgStreaming, SinkSeesRowsBeforeTheStatementEnds)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    TestDb db(DbEngine::Postgres, QStringLiteral("streamed"));
    ASSERT_TRUE(db.ok()) << qPrintable(db.error());
    DbError err;
    auto c = db.connect(&err);
    // A second connection is needed because c is busy with its statement while the sink runs.
    auto watcher = db.connect(&err);
    ASSERT_TRUE(c && watcher);
    DbRows pid;
    // The server process of c, by which the watcher finds it in pg_stat_activity.
    ASSERT_TRUE(c->query(QStringLiteral("select pg_backend_pid()"), &pid, &err, {}, true));
    // Enough rows to fill the server's send buffer, then a pause the statement is still in.
    const QString slow = QStringLiteral("select g::text as t from generate_series(1,20000) g "
                                        "union all select pg_sleep(%1)::text");
    for (const bool inTrans : {false, true}) {
        SCOPED_TRACE(inTrans ? "in a transaction" : "alone");
        if (inTrans)
            ASSERT_TRUE(c->begin(&err));
        QString stateAtFirstRow;
        int seen = 0;
        DbRows rows;
        rows.setRowSink([&](QVector<QVariant> &&row) {
            // Only the first row triggers the look at the server. If all rows were gathered before
            // the sink ran, the state seen here would no longer be "active".
            if (seen++ == 0) {
                EXPECT_EQ(row.value(0).toString(), QStringLiteral("1"));
                DbRows st;
                EXPECT_TRUE(watcher->query(QStringLiteral("select state from pg_stat_activity where pid = %1").arg(pid.value(0).toLongLong()),
                                           &st, nullptr, {}, true));
                stateAtFirstRow = st.value(0).toString();
            }
            // seen is already raised for this row: rows 1 and 2 ask for more, row 3 stops, which
            // leaves seen at 3.
            return seen < 3;
        });
        // Stopping by the sink counts as success. The pause is short inside a transaction because
        // the statement is read to its end there; a cancel would abort the transaction.
        EXPECT_TRUE(c->query(slow.arg(inTrans ? 1 : 30), &rows, &err, {}, true)) << qPrintable(err.message);
        EXPECT_EQ(stateAtFirstRow, QStringLiteral("active"));
        EXPECT_EQ(seen, 3);
        DbRows one;
        ASSERT_TRUE(c->query(QStringLiteral("select 41 + 1"), &one, &err, {}, true)) << qPrintable(err.message);
        EXPECT_EQ(one.value(0).toInt(), 42);
        // The commit succeeds only if the stopped statement left the transaction intact.
        if (inTrans)
            EXPECT_TRUE(c->commit(&err)) << qPrintable(err.message);
    }
    // A failing statement still reports its error through the streamed path.
    DbRows rows;
    rows.setRowSink([](QVector<QVariant> &&) { return true; });
    EXPECT_FALSE(c->query(QStringLiteral("select 1/0"), &rows, &err, {}, true));
    EXPECT_TRUE(err.message.contains(QLatin1String("division"))) << qPrintable(err.message);
}

} // namespace
