// CDataAgent on both engines: connection rules, statements, errors, transactions, the sync journal,
// one connection per thread.
#include "tests/core/data/AgentFixture.h"
#include "core/data/KpRs.h"
#include <QRegularExpression>
#include <QSemaphore>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using kp::test::MessageBoxScript;

namespace {

// Compared whole with the box text, so a change to the agent's wording or line breaks has to be
// made here too.
const QString kDbError = QStringLiteral("发生了数据库错误！请保存当前的日志文件，\n\n日志文件记录在本软件安装目录的 log 目录下。");

// Empty on purpose: it only gives this suite its own name for TEST_P and for the instantiation at
// the end. State and helpers come from the fixture.
class Agent : public AgentTest {};

TEST_P(Agent, ConnectsLazilyOnceAndTellsWhichDatabase)
{
    // Asking for the connection does not open one. The select on the next line does, so the
    // pointer is null before it and set after it.
    EXPECT_EQ(agent->GetConn(), nullptr);
    ASSERT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("2"));
    ASSERT_NE(agent->GetConn(), nullptr);
    const QString dsn = agent->GetDsnStr();
    if (pg()) {
        // The PostgreSQL connection still reports itself in the form of a sqloledb string, with
        // six asterisks in place of the password.
        EXPECT_TRUE(dsn.startsWith(QLatin1String("Provider=sqloledb;Data Source=127.0.0.1,"))) << qPrintable(dsn);
        EXPECT_TRUE(dsn.contains(QLatin1String("Initial Catalog=agent;User Id=postgres;Password=******;"))) << qPrintable(dsn);
        EXPECT_FALSE(dsn.contains(PgServer::instance().password()));
    } else {
        EXPECT_TRUE(dsn.endsWith(QLatin1String("\\data\\kp.db"))) << qPrintable(dsn);
    }
    DbConnection *c = agent->GetConn();
    // The string names a server that cannot be reached, so the 1 shows that no attempt was made:
    // while a connection is open, Connect keeps it, and both the pointer and the reported string
    // stay as they were.
    EXPECT_EQ(agent->Connect(QStringLiteral("Provider=sqloledb;Data Source=nowhere;")), 1);
    EXPECT_EQ(agent->GetConn(), c);
    EXPECT_EQ(agent->GetDsnStr(), dsn);
}

TEST_P(Agent, FailedStatementLogsStatementOnceShowsOneBoxAndChangesNothing)
{
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // The unknown column makes the whole update fail, so the password stays "x". The line break
    // and the blank after it are there for the log check, which expects them folded into one
    // blank: "set\n password" becomes "set password".
    EXPECT_EQ(agent->Execute(QStringLiteral("update kpUser set\n password='secret42', nosuchcol=1 where userID='1'")), 0);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, kDbError);
    EXPECT_EQ(boxes.last().icon(), kp::win::MsgIcon::Information);
    EXPECT_EQ(logCount(QStringLiteral("sql statement:  update kpUser set password='***', nosuchcol=1 where userID='1'")), 1)
        << qPrintable(runLog());
    EXPECT_EQ(logCount(QStringLiteral("secret42")), 0);
    EXPECT_EQ(logCount(QStringLiteral("Provider:\tDescription:")), 1);
    EXPECT_EQ(one(QStringLiteral("select password from kpUser where userID='1'")), QStringLiteral("x"));
}

TEST_P(Agent, MasksPasswordValuesOfInserts)
{
    // The value to mask is found through its place in the column list: password is column three,
    // so value three goes. The comma inside 'a,b' must not count as a separator, or the third
    // piece would be the tail of the user name and 'abc' would reach the log.
    EXPECT_EQ(CDataAgent::MaskSecrets(QStringLiteral("insert into kpUser (userID,userName,password) values ('3','a,b','abc')")),
              QStringLiteral("insert into kpUser (userID,userName,password) values ('3','a,b','***')"));
    // A doubled quote belongs to the value. Ending the value at the first quote after p would
    // leave 'w' readable in the log.
    EXPECT_EQ(CDataAgent::MaskSecrets(QStringLiteral("update sysInfo set smsPwd = 'p''w' where 1=1")),
              QStringLiteral("update sysInfo set smsPwd = '***' where 1=1"));
}

TEST_P(Agent, LogDbErrorWithoutStatementAndTheBackupPathCase)
{
    MessageBoxScript boxes;
    // One answer for each of the two LogDbError calls below.
    boxes.answer(IDOK).answer(IDOK);
    DbError e;
    e.message = QStringLiteral("m1");
    e.nativeCode = 17;
    e.source = QStringLiteral("SQLite");
    // With an empty statement the "sql statement:" line is left out, while the error itself is
    // still logged and shown. State stays blank in the entry because only the message, code and
    // source are filled in.
    agent->LogDbError(QString(), e);
    EXPECT_EQ(logCount(QStringLiteral("sql statement:")), 0);
    EXPECT_EQ(logCount(QStringLiteral("Provider:\tDescription:m1\nState: , Native: 17, Source: SQLite")), 1) << qPrintable(runLog());
    // Code and statement both change for the second call, so the test pins the pair: native code
    // 3201 on a backup statement gets the text about the missing path in place of the general one.
    e.nativeCode = 3201;
    agent->LogDbError(QStringLiteral("backup database kp to disk='x'"), e);
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.texts()[0], kDbError);
    EXPECT_NE(boxes.texts()[1], kDbError);
    EXPECT_TRUE(boxes.texts()[1].contains(QStringLiteral("无法完成备份工作，指定的路径不存在！")));
}

TEST_P(Agent, PlainAndNestedTransactions)
{
    // Reads on the same connection as the writes, so it also counts rows that are not committed
    // yet. The fixture starts with two users.
    auto count = [&] { return one(QStringLiteral("select count(*) from kpUser")); };
    ASSERT_EQ(agent->BeginTrans(), 1);
    agent->Execute(QStringLiteral("insert into kpUser (userID) values ('3')"));
    ASSERT_EQ(agent->BeginNameTrans(QStringLiteral("inner")), 1);   // a savepoint inside
    EXPECT_EQ(agent->GetTransDepth(), 2);
    agent->Execute(QStringLiteral("insert into kpUser (userID) values ('4')"));
    // 2 users at the start, one added outside the savepoint and one inside make 4. Rolling back
    // "inner" takes only the second away, and the commit keeps 3.
    EXPECT_EQ(count(), QStringLiteral("4"));
    ASSERT_EQ(agent->RollbackNameTrans(QStringLiteral("inner")), 1);
    EXPECT_EQ(count(), QStringLiteral("3"));
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_EQ(agent->GetTransDepth(), 0);
    EXPECT_EQ(count(), QStringLiteral("3"));

    // Without a name and with nothing open, this starts a transaction of its own, and the rollback
    // without a name undoes the delete.
    ASSERT_EQ(agent->BeginNameTrans(), 1);
    agent->Execute(QStringLiteral("delete from kpUser"));
    ASSERT_EQ(agent->RollbackNameTrans(), 1);
    EXPECT_EQ(count(), QStringLiteral("3"));
    EXPECT_EQ(agent->CommitTrans(), 0);   // nothing open
}

// Work queued for after the commit: run once the outermost transaction commits, dropped with a rolled
// back transaction or savepoint, run at once outside a transaction.
TEST_P(Agent, ActionsAfterTheCommit)
{
    QStringList ran;
    // The returned action holds a reference to the list and a bare pointer to the text. That works
    // because the list outlives the agent's queue in this test and the texts are string literals.
    auto note = [&](const char *what) { return [&ran, what] { ran << QLatin1String(what); }; };
    agent->RunAfterCommit(note("now"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("now")});
    ran.clear();
    ASSERT_EQ(agent->BeginTrans(), 1);
    agent->RunAfterCommit(note("outer"));
    ASSERT_EQ(agent->BeginNameTrans(QStringLiteral("kept")), 1);
    agent->RunAfterCommit(note("kept"));
    // Committing a savepoint does not run its action but leaves it to the outer transaction. That
    // is why the list is still empty further down, and why "kept" runs after "outer", in the order
    // they were queued.
    ASSERT_EQ(agent->CommitNameTrans(QStringLiteral("kept")), 1);
    ASSERT_EQ(agent->BeginNameTrans(QStringLiteral("gone")), 1);
    agent->RunAfterCommit(note("gone"));
    ASSERT_EQ(agent->RollbackNameTrans(QStringLiteral("gone")), 1);
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("outer"), QStringLiteral("kept")}));
    ran.clear();
    ASSERT_EQ(agent->BeginTrans(), 1);
    agent->RunAfterCommit(note("rolled back"));
    ASSERT_EQ(agent->RollbackTrans(), 1);
    // An empty transaction after the rollback: if the dropped action had stayed in the queue, this
    // commit would run it.
    ASSERT_EQ(agent->BeginTrans(), 1);
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_TRUE(ran.isEmpty());
}

// Held work writes a row of its own when it runs; statements that cannot see it ("insert" here) leave
// it held.
class HeldInsert : public CKpDeferred
{
public:
    // Without a counter the runs are not counted. With fails set, Flush reports failure and does
    // not write its row.
    explicit HeldInsert(QString id, int *runs = nullptr, bool fails = false) : m_id(std::move(id)), m_runs(runs), m_fails(fails) {}
    bool Flush(CDataAgent &agent) override
    {
        // Counted before the outcome is known, so a failing run counts as well.
        if (m_runs)
            ++*m_runs;
        return !m_fails && agent.Execute(QStringLiteral("insert into kpUser (userID) values ('%1')").arg(m_id)) != 0;
    }
    // A plain, case-sensitive test of the first characters: "INSERT" or a leading blank would
    // count as a statement that sees the work. The row Flush writes starts with "insert" and so
    // does not see it.
    bool Sees(const QString &stmt) const override { return !stmt.startsWith(QLatin1String("insert")); }

private:
    QString m_id;
    // Borrowed from the test, which must keep the counter alive as long as the work may run. May
    // be null.
    int *m_runs;
    bool m_fails;
};

TEST_P(Agent, HeldWorkRunsBeforeWhatCouldSeeItAndGoesWithARollback)
{
    auto users = [&] { return one(QStringLiteral("select count(*) from kpUser")); };
    // Refused without a transaction, since there is no commit to run it before. The false return
    // means that nothing is held under the key.
    EXPECT_FALSE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h0"))));   // no transaction
    EXPECT_EQ(agent->GetDeferred("k"), nullptr);

    int runs = 0;
    ASSERT_EQ(agent->BeginTrans(), 1);
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h1"), &runs)));
    // Sees answers false for an insert, so the held row h1 is not written yet.
    agent->Execute(QStringLiteral("insert into kpUser (userID) values ('p1')"));
    EXPECT_EQ(runs, 0);
    {
        // While this scope lives, reads do not set off the held work. The count is 2 users plus
        // p1, 3 in all, with h1 still missing. The same read after the scope runs the work and
        // finds 4.
        CDataAgent::DeferredScope own(*agent);
        EXPECT_EQ(users(), QStringLiteral("3"));   // the holder's own read
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(users(), QStringLiteral("4"));       // a read: the work ran first, once
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(agent->GetDeferred("k"), nullptr);

    // held before a savepoint: it runs as the savepoint opens and stays when the savepoint rolls back;
    // held inside it: it goes with it
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h2"))));
    // h2 has to be written before the savepoint is set, otherwise the rollback of "inner" would
    // take its row too. Running it also frees the key for h3.
    ASSERT_EQ(agent->BeginNameTrans(QStringLiteral("inner")), 1);
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h3"))));
    ASSERT_EQ(agent->RollbackNameTrans(QStringLiteral("inner")), 1);
    EXPECT_EQ(agent->GetDeferred("k"), nullptr);
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h4"))));
    ASSERT_EQ(agent->CommitTrans(), 1);            // runs before the commit
    // h2 was written ahead of the savepoint and h4 by the commit. Together with p1 and h1 that
    // makes four rows.
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser where userID in ('p1','h1','h2','h4')")), QStringLiteral("4"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser where userID='h3'")), QStringLiteral("0"));

    // rolled back with the transaction; a failing piece of work fails the commit and keeps nothing
    ASSERT_EQ(agent->BeginTrans(), 1);
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h5"), &runs)));
    ASSERT_EQ(agent->RollbackTrans(), 1);
    // Still the one run of h1: h2 to h4 were given no counter, so h5 was dropped without running.
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(agent->BeginTrans(), 1);
    agent->Execute(QStringLiteral("insert into kpUser (userID) values ('p2')"));
    ASSERT_TRUE(agent->SetDeferred("k", std::make_unique<HeldInsert>(QStringLiteral("h6"), &runs, true)));
    // The failed commit also ends the transaction. The depth goes back to 0 and p2, written before
    // the failure, is gone as well, so the caller has nothing left to roll back.
    EXPECT_EQ(agent->CommitTrans(), 0);
    EXPECT_EQ(agent->GetTransDepth(), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser where userID in ('p2','h5','h6')")), QStringLiteral("0"));
}

TEST_P(Agent, SyncJournalRowsInTheTransaction)
{
    int notices = 0;
    // Counts the notices sent to the sync side. The total checked below is one, for the commit,
    // although two statements of the transaction were journalled.
    g_stDbEnv.lsNoticeSyn = [&] { ++notices; };
    agent->SetSynData(1);
    // Writes a row with an empty transaction id. The later queries tell it from the transaction's
    // rows by that.
    EXPECT_EQ(agent->InsSynStmt(QStringLiteral("x"), QString()), 1);   // outside a transaction: empty id
    ASSERT_EQ(agent->BeginTrans(), 1);
    const QString id = agent->GetTransID();
    // The id has the shape of a GUID with its third group in lower case and the other four in
    // upper case. The pattern holds to that mix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(id).hasMatch()) << qPrintable(id);
    // The doubled quote checks that the journal keeps the statement exactly as it was given: the
    // text has to be quoted once more to be stored and must read back as s1.
    const QString s1 = QStringLiteral("update kpUser set userName='O''Neil' where userID='1'");
    ASSERT_EQ(agent->Execute(s1, 1), 1);
    ASSERT_EQ(agent->Execute(QStringLiteral("delete from kpUser where userID='2'"), 1), 1);
    // The last argument decides about the journal: with 0 the update is carried out but leaves no
    // row.
    ASSERT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=2 where userID='1'"), 0), 1);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // BeginTrans refuses to nest, unlike BeginNameTrans, which sets a savepoint. The refusal
        // leaves the open transaction intact, as the commit below shows.
        EXPECT_EQ(agent->BeginTrans(), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("不能嵌套事务！"));
    }
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_EQ(agent->GetTransID(), QString());
    EXPECT_EQ(notices, 1);
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select transID, soID, orderInTrans, opStmt from _tq_waitSyn where transID<>'' order by orderInTrans")), 1);
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString t, s, o, st;
        rs.GetFldVal(short(0), t);
        rs.GetFldVal(short(1), s);
        rs.GetFldVal(short(2), o);
        rs.GetFldVal(short(3), st);
        EXPECT_EQ(t, id);
        EXPECT_EQ(s, QStringLiteral("S01"));
        // Joins order and statement, so one comparison checks both: numbering starts at 0 and
        // follows the order of execution.
        rows << o + u':' + st;
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("0:") + s1, QStringLiteral("1:delete from kpUser where userID='2'")}));
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn where transID=''")), QStringLiteral("1"));

    // a rollback takes the journal rows with it
    ASSERT_EQ(agent->BeginTrans(), 1);
    agent->Execute(QStringLiteral("delete from kpUser"), 1);
    ASSERT_EQ(agent->RollbackTrans(), 1);
    // One row from outside plus two from the committed transaction. The rolled-back delete adds
    // none, and the one user left is what the committed delete of user 2 leaves of two.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn")), QStringLiteral("3"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("1"));
}

// The journal's own row (with its generated key) is written after each journalled statement: the key
// the caller asks for is still the one its insert made, also for the session's first insert into a
// table without a generated key.
TEST_P(Agent, SyncJournalKeepsTheKeyOfTheJournalledInsert)
{
    // The new journal table has a generated key, so each journal row draws a key of its own and
    // could hide the one the caller wants.
    ASSERT_EQ(agent->Execute(QStringLiteral("drop table _tq_waitSyn")), 1);
    ASSERT_EQ(agent->Execute(QStringLiteral("create table _tq_waitSyn (waitSynId counter not null primary key, transID text(36), "
                                            "soID text(20), orderInTrans long, opStmt memo)")), 1);
    ASSERT_EQ(agent->Execute(QStringLiteral("create table kpNote (noteId counter not null primary key, txt text(20))")), 1);
    // a fresh connection: nothing drawn from a sequence yet
    agent->CloseConn();
    agent->SetSynData(1);
    ASSERT_EQ(agent->BeginTrans(), 1);
    // Comes first on purpose. In PostgreSQL, asking a session for its last sequence value before
    // one was drawn is an error, and an error aborts the open transaction, so the statements after
    // it would fail too.
    ASSERT_EQ(agent->Execute(QStringLiteral("insert into kpUser (userID, userName) values ('9', 'n')"), 1), 1);
    for (const char *t : {"a", "b", "c"}) {
        ASSERT_EQ(agent->Execute(QStringLiteral("insert into kpNote (txt) values ('%1')").arg(QLatin1String(t)), 1), 1);
        // The keys of the two tables are out of step, so a mix-up shows: the user insert has taken
        // journal key 1, so note "a" gets noteId 1 while its journal row gets 2.
        EXPECT_EQ(QString::number(agent->GetLastInsertId()), one(QStringLiteral("select noteId from kpNote where txt='%1'").arg(QLatin1String(t)))) << t;
    }
    ASSERT_EQ(agent->Execute(QStringLiteral("update kpUser set userName='m' where userID='9'"), 1), 1);
    ASSERT_EQ(agent->CommitTrans(), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpNote")), QStringLiteral("3"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser where userID='9'")), QStringLiteral("1"));
    // One for the user insert, three for the notes and one for the update.
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn")), QStringLiteral("5"));
}

TEST_P(Agent, SyncJournalOffWritesNothingAndNamedImportTransaction)
{
    // With the journal off the call still reports success, so callers need not check the setting.
    // The statement would only be recorded, not run, so table t need not exist.
    EXPECT_EQ(agent->InsSynStmt(QStringLiteral("insert into t values (1)")), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from _tq_waitSyn")), QStringLiteral("0"));
    agent->SetSynData(1);
    ASSERT_EQ(agent->BeginNameTrans(QStringLiteral("IMPDO")), 1);
    EXPECT_FALSE(agent->GetTransID().isEmpty());   // run mode 0: BeginTrans; network mode: the import's own id
    ASSERT_EQ(agent->CommitNameTrans(QStringLiteral("IMPDO")), 1);
}

TEST_P(Agent, DatabaseWithoutJournalTableRunsWithoutJournal)
{
    QTemporaryDir other;
    const QString file = other.path() + QStringLiteral("/plain.db");
    if (pg()) {
        // Declared before the agent and so destroyed after it: the database outlives the agent
        // that is connected to it.
        TestDb plain(DbEngine::Postgres, QStringLiteral("plain"));
        ASSERT_TRUE(plain.ok());
        CDataAgent a;
        a.SetSynData(1);
        PgServer &s = PgServer::instance();
        // The instance name after the backslash is accepted, and the port is taken from behind the
        // comma. The journal was asked for before connecting, and it is the connection that finds
        // no journal table and sets the flag back to 0.
        ASSERT_EQ(a.Connect(QStringLiteral("Provider=sqloledb;Data Source=%1\\inst,%2;Initial Catalog=plain;User Id=%3;Password=%4;")
                                .arg(s.host()).arg(s.port()).arg(s.user(), s.password())), 1);
        EXPECT_EQ(a.IsSynData(), 0);
        return;
    }
    DbConnectParams p;
    p.path = file;
    p.create = true;
    // Opening with create is only meant to leave an empty database file behind, so the connection
    // is not kept.
    ASSERT_TRUE(DbConnection::open(p, nullptr));
    CDataAgent a;
    a.SetSynData(1);
    ASSERT_EQ(a.SetDbFile(kp::sys::AppPaths::systemPath(file), 1), 1);
    EXPECT_EQ(a.IsSynData(), 0);
    EXPECT_TRUE(a.GetDsnStr().contains(QLatin1String("plain.db")));
}

TEST_P(Agent, MissingDatabaseFailsWithItsMessage)
{
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    if (pg()) {
        // Must come before the first statement: the agent connects lazily and reads the settings
        // then.
        g_stDbEnv.sqlCfg.field[4] = QStringLiteral("nosuchdb");
    } else {
        QFile::remove(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()));
    }
    EXPECT_EQ(agent->Execute(QStringLiteral("select 1")), 0);
    // One failed statement gives two boxes, first the general database error, then the reason why
    // no connection could be made.
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.texts()[0], kDbError);
    EXPECT_EQ(boxes.texts()[1], pg() ? QStringLiteral("无法连接数据库服务器，请进行以下检查：\n\n1、数据库服务器是否运行正常\n\n2、数据库连接配置是否正确\n\n"
                                                     "3、本机与数据库服务器之间的网络连接是否正常\n\n4、本软件与数据库服务器之间的连接是否被防火墙软件禁止\n\n")
                                     : QStringLiteral("无法连接数据库！"));
    EXPECT_EQ(logCount(QStringLiteral("连接数据库失败")), 0);   // GBK in the file; the entry itself is checked below
    EXPECT_FALSE(runLog().isEmpty());
    if (!pg()) {
        // SQLite by default creates a file that is missing. The agent must not, or a lost database
        // would come back as an empty one.
        EXPECT_FALSE(QFile::exists(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile())));
    }
}

TEST_P(Agent, WrongPasswordOrCorruptFile)
{
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    if (pg()) {
        g_stDbEnv.sqlCfg.field[3] = QStringLiteral("wrong");
    } else {
        QFile f(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A file that exists but has no SQLite header. SQLite may notice this only at the first
        // read, so a successful open alone proves nothing.
        f.write(QByteArray(4096, '\x5a'));
    }
    EXPECT_EQ(agent->Execute(QStringLiteral("select 1")), 0);
    EXPECT_EQ(boxes.count(), 2);
    // The failure is not remembered: the second statement makes a new attempt and brings its own
    // two boxes, 4 in all.
    EXPECT_EQ(agent->Execute(QStringLiteral("select 1")), 0);   // tries again, no crash
    EXPECT_EQ(boxes.count(), 4);
}

TEST_P(Agent, DroppedConnectionReconnectsOnceOutsideTransactionsOnly)
{
    if (!pg())
        GTEST_SKIP() << "an SQLite file does not drop its connection";
    // Opens the session that is ended next. Without it there would be no connection to lose.
    ASSERT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=3 where userID='1'")), 1);
    PgServer::instance().terminateSessions(db->name());
    EXPECT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=4 where userID='1'")), 1);   // silently again
    EXPECT_EQ(one(QStringLiteral("select amt from kpUser where userID='1'")), QStringLiteral("4"));

    ASSERT_EQ(agent->BeginTrans(), 1);
    // This change is lost with the session. Were the next update repeated on a new connection, it
    // would be applied alone, without the earlier part of its transaction, so the agent has to
    // report the failure.
    ASSERT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=5 where userID='1'")), 1);
    PgServer::instance().terminateSessions(db->name());
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=6 where userID='1'")), 0);
        EXPECT_EQ(boxes.count(), 1);
        // The server has already dropped the transaction. This call ends it on the agent's side,
        // and the result is of no interest.
        agent->RollbackTrans();
    }
    // Neither 5 nor 6: the value is the 4 written before the transaction, read over a new
    // connection.
    EXPECT_EQ(one(QStringLiteral("select amt from kpUser where userID='1'")), QStringLiteral("4"));
}

TEST_P(Agent, OwnConnectionStringIsKeptForReconnection)
{
    CDataAgent a;
    QString s;
    if (pg()) {
        PgServer &srv = PgServer::instance();
        s = QStringLiteral("Provider=sqloledb;Data Source=%1,%2;Initial Catalog=%3;User Id=%4;Password=%5;")
                .arg(srv.host()).arg(srv.port()).arg(db->name(), srv.user(), srv.password());
    } else {
        s = QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=%1;").arg(CDataAgent::SystemDbFile());
    }
    ASSERT_EQ(a.Connect(s), 1);
    // Both general settings are spoilt, the server's database name and the path of the program, so
    // on either engine the reset can succeed only through the string given to Connect.
    g_stDbEnv.sqlCfg.field[4] = QStringLiteral("nosuchdb");
    g_strAppPath = QStringLiteral("/nonexistent");
    ASSERT_EQ(a.ResetConn(), 1);
    EXPECT_EQ(a.Execute(QStringLiteral("update kpUser set amt=7 where userID='1'")), 1);
}

// A worker's transaction through the global agent runs on its own connection: the UI thread reads
// the committed state meanwhile and its write waits for the worker's commit (SQLite) or passes (PostgreSQL).
TEST_P(Agent, OneConnectionPerThread)
{
    ASSERT_EQ(agent->Execute(QStringLiteral("create table impLog (n long)")), 1);
    // These fix the order: the UI thread reads only when the worker's insert is done but not
    // committed, and the worker goes on only after that read.
    QSemaphore began, uiRead;
    int workerOk = 0;
    std::thread worker([&] {
        workerOk = g_pDataAgent->BeginTrans();
        // Results are joined with &, so a single 0 stays. The test thread looks at the value after
        // the join.
        workerOk &= g_pDataAgent->Execute(QStringLiteral("insert into kpUser (userID) values ('w')"));
        began.release();
        uiRead.acquire();
        // Keeps the transaction open while the UI thread starts its write, so that on SQLite the
        // write really meets the worker's lock.
        QThread::msleep(150);
        workerOk &= g_pDataAgent->Execute(QStringLiteral("insert into impLog values (1)"));
        workerOk &= g_pDataAgent->CommitTrans();
    });
    began.acquire();
    // The depth belongs to the calling thread, so the worker's open transaction does not show
    // here, and its row "w" is not counted either.
    EXPECT_EQ(agent->GetTransDepth(), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("2"));
    uiRead.release();
    EXPECT_EQ(agent->Execute(QStringLiteral("insert into impLog values (2)")), 1);
    worker.join();
    EXPECT_EQ(workerOk, 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("3"));
    // 1 from the worker plus 2 from this thread: neither write was lost.
    EXPECT_EQ(one(QStringLiteral("select sum(n) from impLog")), QStringLiteral("3"));
}

// Choosing another database file moves every thread's connection over at its next use; a transaction
// open on a worker ends on the database it began on.
TEST_P(Agent, OtherThreadsFollowANewDatabaseFile)
{
    if (pg())
        GTEST_SKIP() << "database files are the embedded engine's";
    // The other file holds one user and the fixture's holds two, so each count tells which
    // database was read.
    const QString other = QDir(app.path()).filePath(QStringLiteral("data/other.db"));
    {
        DbConnectParams p;
        p.path = other;
        p.create = true;
        auto c = DbConnection::open(p, nullptr);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->execute(QStringLiteral("create table kpUser (userID text, userName text)"), nullptr));
        ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser values ('9', 'other')"), nullptr));
    }
    // done is released twice, once when the worker's transaction is open and once at its end. step
    // holds the worker back until the file has been switched.
    QSemaphore step, done;
    QString before, inTrans, after;
    std::thread worker([&] {
        CKpRs rs;
        auto count = [&] {
            QString v;
            if (rs.GetRs(QStringLiteral("select count(*) from kpUser")) && !rs.IsEOF())
                rs.GetFldVal(short(0), v);
            rs.Close();
            return v;
        };
        before = count();
        agent->BeginTrans();
        done.release();
        step.acquire();          // the file is switched now
        // Still 2: the open transaction stays on the old file. The first read after its commit
        // follows the switch and finds 1.
        inTrans = count();
        agent->CommitTrans();
        after = count();
        agent->CloseConn();
        done.release();
    });
    done.acquire();
    ASSERT_EQ(agent->SetDbFile(kp::sys::AppPaths::systemPath(other), 1), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from kpUser")), QStringLiteral("1"));
    step.release();
    done.acquire();
    worker.join();
    EXPECT_EQ(before, QStringLiteral("2"));
    EXPECT_EQ(inTrans, QStringLiteral("2"));
    EXPECT_EQ(after, QStringLiteral("1"));
}

// A connection held between threads (a list's load worker) serves the next thread while it reaches
// the database in use; changed settings, maintenance closing and an open transaction end it.
TEST_P(Agent, HeldConnectionServesTheNextThreadUntilTheSettingsChange)
{
    // Null while nothing is held. ConnectHeld uses what is in it and ReleaseHeld puts the
    // connection back. Each worker is joined before the next starts, so one thread at a time
    // touches it.
    std::unique_ptr<KpHeldConn> held;
    auto onThread = [&](const char *sql, DbConnection **used = nullptr) {
        int ok = 0;
        // Polled by the loop below while the worker runs, hence atomic. Joining at once would
        // block for good if the worker waited for a message box that needs this thread.
        std::atomic<bool> done{false};
        std::thread w([&] {
            ok = agent->ConnectHeld(held);
            if (used)
                *used = agent->GetConn();
            if (ok && sql)
                ok = agent->Execute(QString::fromUtf8(sql));
            // Also called when the connection or the statement failed, so that it is the agent
            // that decides what stays held.
            agent->ReleaseHeld(held);
            done = true;
        });
        while (!done)   // a message box of the worker is shown by this thread
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        w.join();
        return ok;
    };
    DbConnection *first = nullptr, *second = nullptr;
    ASSERT_EQ(onThread("update kpUser set amt=7 where userID='1'", &first), 1);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->conn.get(), first);
    // Without a statement the worker only connects, which is enough to compare the pointers.
    ASSERT_EQ(onThread(nullptr, &second), 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(one(QStringLiteral("select amt from kpUser where userID='1'")), QStringLiteral("7"));

    struct Change {
        const char *what;
        std::function<void()> apply, undo;
        int boxes;   // a held connection used anyway would connect without a message
    } changes[] = {
        {"the password", [] { g_stDbEnv.sqlCfg.field[3] = QStringLiteral("wrong"); },
         [&] { g_stDbEnv.sqlCfg.field[3] = PgServer::instance().password(); }, 2},
        {"the account set's file", [] { g_stDbEnv.strJetDbPath = QStringLiteral("d:\\missing\\none.mdb"); },
         [] { g_stDbEnv.strJetDbPath.clear(); }, 2},
    };
    for (const Change &c : changes) {
        // The std::string makes this a comparison of texts, not of pointers. The password case
        // runs on PostgreSQL and the file case on SQLite.
        if (pg() != (c.what == std::string("the password")))
            continue;
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(held);
        c.apply();
        {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            // The old connection would have answered this select. A 0 and two boxes show that it
            // was given up and a new one was tried with the changed settings.
            EXPECT_EQ(onThread("select 1"), 0);
            EXPECT_EQ(boxes.count(), c.boxes);
        }
        EXPECT_FALSE(held);
        c.undo();
        ASSERT_EQ(onThread("update kpUser set amt=8 where userID='1'"), 1);
        EXPECT_TRUE(held);
    }

    // a compacted file replaces the original: a held connection would still read the old one
    if (!pg()) {
        ASSERT_TRUE(held);
        MessageBoxScript boxes;
        ASSERT_EQ(agent->CompactJetDB(), 1);
        // Writes 9 to the compacted file. A connection still on the replaced file would read the 8
        // left by the step before.
        ASSERT_EQ(agent->Execute(QStringLiteral("update kpUser set amt=9 where userID='1'")), 1);
        QString seen;
        std::thread r([&] {
            agent->ConnectHeld(held);
            CKpRs rs;
            if (rs.GetRs(QStringLiteral("select amt from kpUser where userID='1'")) && !rs.IsEOF())
                rs.GetFldVal(short(0), seen);
            rs.Close();
            agent->ReleaseHeld(held);
        });
        // A plain join is enough here, as no message box is expected, which the count below
        // confirms.
        r.join();
        EXPECT_EQ(seen, QStringLiteral("9"));
        EXPECT_EQ(boxes.count(), 0);
    }

    // a transaction left open on the thread: closed, not held
    int ok = 0;
    std::thread w([&] {
        ok = agent->ConnectHeld(held) && agent->BeginTrans();
        // Holding this connection would make the next thread's statements part of a transaction it
        // did not begin.
        agent->ReleaseHeld(held);
    });
    w.join();
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(held);
}

// Runs `sql` on a new thread through the held connection, as a list's load worker does; the first
// value it returns, or "failed".
QString agentHeldValue(CDataAgent &agent, std::unique_ptr<KpHeldConn> &held, const QString &sql)
{
    // Stays as it is when connecting or the query fails and when no row comes back. The conditions
    // below stop at the first failure.
    QString value = QStringLiteral("failed");
    std::atomic<bool> done{false};
    std::thread w([&] {
        CKpRs rs;
        if (agent.ConnectHeld(held) && rs.GetRs(sql) && !rs.IsEOF())
            rs.GetFldVal(short(0), value);
        // Has to come before the release, as the connection may pass to another thread from then
        // on.
        rs.Close();
        agent.ReleaseHeld(held);
        done = true;
    });
    while (!done)   // a message box of the worker is shown by this thread
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    w.join();
    return value;
}

// The connection of a holder that goes serves a later holder on a server; another database choice
// and maintenance closing end the parked ones, and SQLite files are opened anew.
TEST_P(Agent, ParkedConnectionServesTheNextHolderOnAServer)
{
    // The backend's process number identifies the server session, so equal numbers mean the same
    // connection. The SQLite query only shows that a holder can read.
    const QString who = pg() ? QStringLiteral("select pg_backend_pid()") : QStringLiteral("select count(*) from kpUser");
    std::unique_ptr<KpHeldConn> first, second;
    const QString firstPid = agentHeldValue(*agent, first, who);
    ASSERT_NE(firstPid, QStringLiteral("failed"));
    ASSERT_TRUE(first);
    agent->ParkHeld(first);
    EXPECT_FALSE(first);
    if (!pg()) {
        // not parked: the next holder opens the file again
        EXPECT_EQ(agentHeldValue(*agent, second, who), QStringLiteral("2"));
        return;
    }
    // The second holder starts out empty and still gets the first one's session: it was taken from
    // the parked ones.
    EXPECT_EQ(agentHeldValue(*agent, second, who), firstPid);
    // taken once: a third holder connects anew while the second keeps its own
    std::unique_ptr<KpHeldConn> third;
    const QString thirdPid = agentHeldValue(*agent, third, who);
    EXPECT_NE(thirdPid, QStringLiteral("failed"));
    EXPECT_NE(thirdPid, firstPid);

    // a password changed since: the parked connection is not used (the new one is refused)
    agent->ParkHeld(second);
    // Only a new login has to show the password. If the parked session were used, the query would
    // succeed despite the wrong one.
    g_stDbEnv.sqlCfg.field[3] = QStringLiteral("wrong");
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        std::unique_ptr<KpHeldConn> h;
        EXPECT_EQ(agentHeldValue(*agent, h, who), QStringLiteral("failed"));
        EXPECT_GT(boxes.count(), 0);
    }
    g_stDbEnv.sqlCfg.field[3] = PgServer::instance().password();

    // maintenance closing ends the parked connections too
    agent->ParkHeld(third);
    QString dbName = g_stDbEnv.sqlCfg.field[4];
    int exists = 0;
    // Called for its side effect too: besides reporting that the database exists, it closes the
    // parked connection of the third holder.
    ASSERT_EQ(agent->CheckIfDbExist(dbName, 0, &exists, nullptr), 1);
    EXPECT_EQ(exists, 1);
    // closed at once: a database with a session left on it cannot be dropped
    EXPECT_EQ(one(QStringLiteral("select count(*) from pg_stat_activity where pid = ") + thirdPid), QStringLiteral("0"));
    std::unique_ptr<KpHeldConn> after;
    const QString afterPid = agentHeldValue(*agent, after, who);
    EXPECT_NE(afterPid, QStringLiteral("failed"));
    EXPECT_NE(afterPid, thirdPid);
}

TEST(AgentConnStr, JetAndServerForms)
{
    // One result object serves all the parses below, so each has to set its fields anew: after
    // "db1,1444" the port must go back to 0 for the source without one.
    DbConnectParams p;
    ASSERT_TRUE(CDataAgent::ParseConnStr(QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=C:\\kp\\data\\kp.mdb;Jet OLEDB:Database Password=x"), &p, nullptr));
    EXPECT_EQ(p.engine, DbEngine::Sqlite);
    // The path is rewritten: backslashes become slashes and the .mdb extension becomes .db.
    EXPECT_EQ(p.path, QStringLiteral("C:/kp/data/kp.db"));
    // The host ends at a backslash or comma, the instance name is dropped, and the port is what
    // follows the comma, 0 if none is given. "db1\SQLEXPRESS,15" gives db1 and 15, and "(local)"
    // becomes localhost.
    struct { const char *source; const char *host; int port; } servers[] = {
        {"db1", "db1", 0}, {"db1,1444", "db1", 1444}, {"db1\\SQLEXPRESS", "db1", 0}, {"db1\\SQLEXPRESS,15", "db1", 15}, {"(local)", "localhost", 0}};
    for (auto &s : servers) {
        ASSERT_TRUE(CDataAgent::ParseConnStr(QStringLiteral("Provider=sqloledb;Data Source=%1;Initial Catalog=MASTER;User Id=sa;Password=p;").arg(QString::fromUtf8(s.source)), &p, nullptr));
        EXPECT_EQ(p.engine, DbEngine::Postgres);
        EXPECT_EQ(p.host, QString::fromUtf8(s.host));
        EXPECT_EQ(p.port, s.port);
        // The server's MASTER database is mapped to the one that plays its part in PostgreSQL.
        EXPECT_EQ(p.dbname, QStringLiteral("postgres"));
        EXPECT_EQ(p.user, QStringLiteral("sa"));
        EXPECT_EQ(p.password, QStringLiteral("p"));
    }
    // The provider alone does not decide: a Jet string that opens an Excel sheet is no database of
    // the agent and is refused.
    EXPECT_FALSE(CDataAgent::ParseConnStr(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.xls;Extended Properties=Excel 8.0;"), &p, nullptr));
}

// Instantiates the suite's TEST_P cases for the engines, without which they would not run. The
// connection string test above is a plain TEST and needs no engine.
KP_AGENT_ENGINES(Agent);

} // namespace
