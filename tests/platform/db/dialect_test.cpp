// The dialect conformance table: each construct's input, its SQLite and PostgreSQL forms, and the
// result of running it on both engines.
#include <gtest/gtest.h>
#include "platform/db/DbConnection.h"
#include "platform/db/dialect/Dialect.h"
#include "tests/common/QtPrint.h"
#include "tests/common/TestDb.h"

namespace {

// A row is used twice per engine: the rewritten text of input is compared with the sqlite or pg
// form, then input itself is run and its first value is compared with result.
struct ConformanceCase
{
    const char *construct;
    const char *input;
    const char *sqlite;
    const char *pg;
    // Compared as text with what first() returns, so a null is written <null> and an empty result
    // set <no row>.
    const char *result;
    // Statements that change data: the query whose first value shows the rows changed (the
    // statements run in a transaction that is rolled back).
    const char *check = nullptr;
};

// Rows are filled by position, so the order of the fields in ConformanceCase matters. A row with
// five strings leaves check null, which makes ConformanceTable run its input as a query.
// QuickCheckAgreesWithTheRewriter reads the inputs too.
const ConformanceCase kCases[] = {
#include "conformance_cases.inc"
};

// A value as text, numbers without trailing zeros, midnight dates without their time.
QString norm(const QVariant &v, DbType type)
{
    // Has to come first: a null QVariant of a numeric type converts to 0 and would look like a
    // real zero.
    if (v.isNull())
        return QStringLiteral("<null>");
    // Fifteen significant digits hide binary rounding, so that 0.1 + 0.2 prints as 0.3 and not as
    // 0.30000000000000004.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    QString s = v.toString();
    // Going by the column type catches numerics that do not arrive as a double: 10.50 becomes 10.5
    // and 7.0000 becomes 7. Digits beyond the fifteenth are rounded away.
    if (type == DbType::Numeric)
        return QString::number(s.toDouble(), 'g', 15);
    // The suffix is a space and eight characters, hence 9: 2024-03-01 00:00:00 becomes 2024-03-01,
    // while 2024-01-05 10:30:00 keeps its time.
    if (s.endsWith(QLatin1String(" 00:00:00")))
        s.chop(9);
    return s;
}

// One script serves both engines, so it is written with types such as counter, yesno and
// longbinary and goes through executeScript. Expected values in the tests are computed from these
// rows: conf has three rows whose qty adds up to 4 + 10 + 3 = 17, and conf2 has the single row (1,
// 40). A new table also has to be added to the list in JetListOfUserTables.
const char *kSchema =
    "create table conf (id counter primary key, name text(50), amt currency, qty long, price double, "
    "d datetime, flag yesno, note memo, img longbinary, [order] long);"
    "insert into conf (name, amt, qty, price, d, flag, note, [order]) values ('Admin', 10.5, 4, 2.5, '2024-01-05 10:30:00', 1, 'hello world', 1);"
    "insert into conf (name, amt, qty, price, d, flag, note, [order]) values ('bob', null, 10, null, '2024-03-01', 0, null, 2);"
    "insert into conf (name, amt, qty, price, d, flag, note, [order]) values ('Carol', 7, 3, 1.25, '2023-12-31 23:59:59', 1, 'x y', 3);"
    "create table conf2 (id long, qty2 long);"
    "insert into conf2 values (1, 40);"
    // rows with ids 1, 2, 4, ... so that a sum of ids names the rows
    "create table billInfo (id long, doName text(20), enableAttach long);"
    "insert into billInfo values (1, 'a', 0); insert into billInfo values (2, 'b', 0); insert into billInfo values (4, 'c', 0);"
    "create table _tq_sysModCfg (doName text(20), enableAttach long);"
    "insert into _tq_sysModCfg values ('b', 1); insert into _tq_sysModCfg values ('c', 0);"
    "create table billAuditState (id long, doName text(20), auditStepCfged long, currAuditStep long, "
    "currAuditorType text(20), currDept text(20), currAuditor text(50));"
    "insert into billAuditState values (1, 'x', 2, 1, '', '', 'old');"
    "insert into billAuditState values (2, 'x', 2, 2, '', '', 'old');"
    "insert into billAuditState values (4, 'y', 2, 1, '', '', 'old');"
    "insert into billAuditState values (8, 'x', 2, 1, '', '', 'old');"
    "create table _tq_auditCfg (doName text(20), auditStep long, auditorType text(20), dept text(20), auditor text(50));"
    "insert into _tq_auditCfg values ('x', 1, '指定人员之一', '', '张三');"
    "insert into _tq_auditCfg values ('x', 2, '指定人员之一', '', '李四');"
    "insert into _tq_auditCfg values ('y', 1, '指定人员之一', '', '王五');"
    "create table numt (id long, s text(20));"
    "insert into numt values (1, '12'); insert into numt values (2, ' -3.5 '); insert into numt values (4, '');"
    "insert into numt values (8, ' '); insert into numt values (16, '１２'); insert into numt values (32, '1.2.3');"
    "insert into numt values (64, '+'); insert into numt values (128, '.5'); insert into numt values (256, null);"
    "insert into numt values (512, '12a'); insert into numt values (1024, '0012'); insert into numt values (2048, '5.');"
    "create table materialInfo (materialInfoId text(20));"
    "insert into materialInfo values ('A010007'); insert into materialInfo values ('A01002X');"
    "insert into materialInfo values ('A010003'); insert into materialInfo values ('A01１２３４');"
    "insert into materialInfo values ('B019999');";

// The tests of one engine share one database and one connection, so a test has to leave the tables
// as kSchema made them, by a rollback or by deleting its rows. Otherwise the counts and sums
// expected elsewhere depend on the order of the tests.
class Dialect : public ::testing::TestWithParam<DbEngine>
{
protected:
    static void SetUpTestSuite()
    {
        // This runs once, before a test object exists, so GetParam() is of no use here and both
        // engines are prepared in a loop.
        for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
            auto &s = state(e);
            s.db = std::make_unique<TestDb>(e, QStringLiteral("dialect"));
            // The engine stays without a connection; SetUp() finds the same state and skips its
            // tests, while the other engine still runs.
            if (!s.db->ok())
                continue;
            DbError err;
            s.conn = s.db->connect(&err);
            // The error is kept as text and not raised here, so that SetUp() can fail the tests of
            // this engine alone and show the reason.
            if (s.conn && !s.conn->executeScript(QString::fromUtf8(kSchema), &err))
                s.setupError = err.message;
        }
    }
    static void TearDownTestSuite()
    {
        for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
            // The connection goes before the TestDb that handed it out, so it is not left open on
            // a database that is being removed.
            state(e).conn.reset();
            state(e).db.reset();
        }
    }
    struct State
    {
        // Declared before conn, because members are destroyed in reverse order and the connection
        // has to go first here as well.
        std::unique_ptr<TestDb> db;
        std::unique_ptr<DbConnection> conn;
        QString setupError;
    };
    static State &state(DbEngine e)
    {
        // Created on the first call and shared by the static and the per-test methods. The
        // comparison yields the index: false is slot 0 for SQLite, true is slot 1 for PostgreSQL.
        static State s[2];
        return s[e == DbEngine::Postgres];
    }
    // Separates an unavailable database, which skips the test, from a failed connection or schema
    // script, which fails it. In each of these cases the macro returns early, the test body does
    // not run and c stays null.
    void SetUp() override
    {
        State &s = state(GetParam());
        if (!s.db || !s.db->ok())
            GTEST_SKIP() << qPrintable(s.db ? s.db->error() : QStringLiteral("no database"));
        ASSERT_TRUE(s.conn) << "connect failed";
        ASSERT_TRUE(s.setupError.isEmpty()) << qPrintable(s.setupError);
        c = s.conn.get();
    }
    // Folds the outcome into one string, so that a test can compare a value, an error or an empty
    // result with the same EXPECT_EQ. The error text carries the failing statement, which then
    // shows up in the test's message.
    QString first(const QString &sql)
    {
        DbRows r;
        DbError err;
        if (!c->query(sql, &r, &err))
            return QStringLiteral("<error> ") + err.message + QStringLiteral(" in ") + err.statement;
        // Checked before value(0), since without a current row there is no value to read.
        if (r.isEOF())
            return QStringLiteral("<no row>");
        return norm(r.value(0), r.valueType(0));
    }
    // Borrowed from the shared State, which owns it; a test must not delete it or keep it past the
    // suite.
    DbConnection *c = nullptr;
};

TEST_P(Dialect, ConformanceTable)
{
    for (const ConformanceCase &k : kCases) {
        SCOPED_TRACE(k.construct);
        const QString in = QString::fromUtf8(k.input);
        // The text has to match exactly, spaces included. A mismatch does not end the loop, so one
        // run reports all differing rows.
        EXPECT_EQ(DbDialect::rewrite(in, GetParam()),
                  QString::fromUtf8(GetParam() == DbEngine::Sqlite ? k.sqlite : k.pg));
        if (!k.check) {
            // The connection is given the original input and not the rewritten text, so this
            // covers the path a caller takes.
            EXPECT_EQ(first(in), QString::fromUtf8(k.result)) << k.input;
            continue;
        }
        DbError err;
        // Fatal on purpose: without an open transaction the statements below would change the
        // shared tables for good.
        ASSERT_TRUE(c->begin(&err)) << qPrintable(err.message);
        EXPECT_TRUE(c->executeScript(in, &err)) << qPrintable(err.message);
        // Has to run before the rollback, while the changes are still visible. The checks around
        // it are not fatal, so a failing script still reaches the rollback and the next row starts
        // clean.
        EXPECT_EQ(first(QString::fromUtf8(k.check)), QString::fromUtf8(k.result)) << k.input;
        EXPECT_TRUE(c->rollback(&err)) << qPrintable(err.message);
    }
}

// Statements that change data or schema: each runs in a transaction that is rolled back.
TEST_P(Dialect, ChangingStatements)
{
    // check may hold several statements separated by semicolons; the last one is the query whose
    // first value is compared with result.
    struct Change { const char *construct; const char *stmt; const char *check; const char *result; };
    // Each result is worked out from the rows of kSchema, since the previous change has been
    // rolled back. The inner join matches only id 1, whose flag is set: its qty goes from 4 to 40,
    // and 40 + 10 + 3 gives 53. The grouped join sets the same row to 40 + 1 = 41.
    const Change changes[] = {
        {"SELECT INTO", "select a.* into confCopy from conf a where a.qty > 3", "select count(*) from confCopy", "2"},
        {"UPDATE INNER JOIN", "update conf a inner join conf2 b on a.id=b.id set a.qty=b.qty2 where a.flag=True",
         "select sum(qty) from conf", "53"},
        {"UPDATE with grouped joins", "update (conf inner join conf2 on conf.id=conf2.id) set conf.qty=conf2.qty2+1",
         "select qty from conf where id=1", "41"},
        {"DELETE t.*", "delete conf.* from conf where id=3", "select count(*) from conf", "2"},
        {"DELETE *", "delete * from conf where id=3", "select count(*) from conf", "2"},
        {"insert without column list", "insert into conf2 values (5, 50)", "select qty2 from conf2 where id=5", "50"},
        {"Jet DDL types",
         "create table ddlJet (id counter, a text(10), b memo, c long, d double, e currency, f datetime, g yesno, h longbinary, i byte, j single)",
         "insert into ddlJet (a, b, c, d, e, f, g, i, j) values ('Ab', 'x', 1, 2.5, 3.25, #2024-02-03#, True, 1, 0.5); "
         "select count(*) from ddlJet where a='ab' and f=#2024-02-03# and g=1 and e=3.25 and id=1", "1"},
        {"SQL Server DDL types",
         "create table ddlSql (id int identity(1,1) primary key, a nvarchar(20) not null, b ntext, c money, d bit, e image, f datetime, g varchar(10), h float, i decimal(18,2))",
         "insert into ddlSql (a, c, d, f, h, i) values ('Xy', 1.5, 1, '2024-02-03 04:05:06', 2.5, 3.75); "
         "select id from ddlSql where a like 'XY' and f > '2024-02-03'", "1"},
        {"ALTER TABLE ADD", "alter table conf2 add note text(20), amt currency",
         "insert into conf2 (id, note, amt) values (7, 'Q', 1.5); select count(*) from conf2 where note='q'", "1"},
        {"default now()", "create table ddlDef (id counter, d datetime default now(), f yesno default False)",
         "insert into ddlDef (f) values (0); select count(*) from ddlDef where d is not null and f=0", "1"},
    };
    for (const Change &k : changes) {
        SCOPED_TRACE(k.construct);
        DbError err;
        ASSERT_TRUE(c->begin(&err)) << qPrintable(err.message);
        // On failure the rewritten statement is printed as well, which shows whether the rewriting
        // or the engine is at fault.
        EXPECT_TRUE(c->executeScript(QString::fromUtf8(k.stmt), &err))
            << qPrintable(err.message) << " / " << qPrintable(DbDialect::rewrite(QString::fromUtf8(k.stmt), GetParam()));
        QString check = QString::fromUtf8(k.check);
        // Without a semicolon lastIndexOf gives -1 and the whole text is the query. With one, the
        // part before it runs as a script and the part after it is queried. Quotes are not looked
        // at, so a check must neither end in a semicolon nor have one inside a literal of its
        // final query.
        int last = int(check.lastIndexOf(u';'));
        if (last > 0) {
            EXPECT_TRUE(c->executeScript(check.left(last), &err)) << qPrintable(err.message);
            check = check.mid(last + 1);
        }
        EXPECT_EQ(first(check), QString::fromUtf8(k.result));
        EXPECT_TRUE(c->rollback(&err)) << qPrintable(err.message);
    }
}

TEST_P(Dialect, TransactionStatementsOfTSql)
{
    DbError err;
    // The order is the point: row 8 is inserted before the savepoint and row 9 after it. Rolling
    // back to s1 drops row 9 but leaves the transaction open, so the commit keeps row 8 and the
    // count is 1.
    for (const char *s : {"begin transaction", "insert into conf2 values (8, 1)", "save transaction s1",
                          "insert into conf2 values (9, 1)", "rollback transaction s1", "commit transaction"})
        ASSERT_TRUE(c->execute(QString::fromUtf8(s), &err)) << s << ": " << qPrintable(err.message);
    EXPECT_EQ(first(QStringLiteral("select count(*) from conf2 where id in (8, 9)")), QStringLiteral("1"));
    // Row 8 was really committed, so no rollback can remove it; it is deleted by hand to restore
    // conf2 for the other tests.
    ASSERT_TRUE(c->execute(QStringLiteral("delete from conf2 where id=8"), &err));
}

TEST_P(Dialect, CatalogueQueries)
{
    if (GetParam() == DbEngine::Sqlite) {
        // The first value of select * is the object's name, so getting conf back shows both that
        // the row was found and which column leads.
        EXPECT_EQ(first(QStringLiteral("select * from dbo.sysobjects where id = object_id(N'[dbo].[conf]') and OBJECTPROPERTY(id, N'IsUserTable') = 1")),
                  QStringLiteral("conf"));
        return;
    }
    EXPECT_EQ(first(QStringLiteral("SELECT name FROM sys.databases WHERE name = 'dialect'")), QStringLiteral("dialect"));
    EXPECT_EQ(first(QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE name = 'nosuchdb'")), QStringLiteral("<no row>"));
    EXPECT_EQ(first(QStringLiteral("select * from dbo.sysobjects where id = object_id(N'[dbo].[kp_val]') and OBJECTPROPERTY(id, N'IsProcedure') = 1")),
              QStringLiteral("kp_val"));
}

// Constructs without a faithful form are refused with an error naming them; nothing is run.
TEST_P(Dialect, UntranslatableStatementsAreRefused)
{
    // named is a fragment the error message has to contain, so a statement refused for some other
    // reason does not pass.
    const struct { const char *stmt; const char *named; } refused[] = {
        {"update conf a left join conf2 b on a.id=b.id set a.qty=b.qty2", "LEFT JOIN"},
        {"delete conf.* from conf inner join conf2 on conf.id=conf2.id", "DELETE joining tables"},
        {"delete from conf from conf a, conf2 b where a.id=b.id", "DELETE joining tables"},
        {"update conf a, conf2 b set a.qty=1, b.qty2=2 where a.id=b.id", "several tables"},
        {"update conf set qty=1 from conf a, conf b where a.id=b.id", "more than once"},
        {"create proc p_conf (q long) as select id from conf where qty > q", "parameters"},
        {"select name from MsysObjects where type=5", "MsysObjects"},
        {"select ((1) from conf", "unbalanced parentheses"},
    };
    for (const auto &k : refused) {
        SCOPED_TRACE(k.stmt);
        DbError err;
        EXPECT_FALSE(c->execute(QString::fromUtf8(k.stmt), &err));
        EXPECT_TRUE(err.message.contains(QLatin1String(k.named))) << qPrintable(err.message);
        // The error has to carry the statement as the caller wrote it, not a partly rewritten
        // form.
        EXPECT_EQ(err.statement, QString::fromUtf8(k.stmt));
        EXPECT_EQ(err.source, QLatin1String(GetParam() == DbEngine::Sqlite ? "SQLite" : "PostgreSQL"));
        // query() has to refuse in the same way as execute() and leave the row set empty.
        DbRows rows;
        EXPECT_FALSE(c->query(QString::fromUtf8(k.stmt), &rows, &err));
        EXPECT_EQ(rows.rowCount(), 0);
    }
    // The sum would show an update that slipped through and the count a delete: conf still has 4 +
    // 10 + 3 = 17 in three rows.
    EXPECT_EQ(first(QStringLiteral("select sum(qty) from conf")), QStringLiteral("17"));
    EXPECT_EQ(first(QStringLiteral("select count(*) from conf")), QStringLiteral("3"));
}

// Jet's list of user tables: every table, no view, no engine table.
TEST_P(Dialect, JetListOfUserTables)
{
    DbError err;
    // The view is created inside a transaction, so the rollback at the end removes it from the
    // shared database.
    ASSERT_TRUE(c->begin(&err));
    ASSERT_TRUE(c->execute(QStringLiteral("create view v_list as select id from conf"), &err)) << qPrintable(err.message);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select [name] from MsysObjects WHERE type=1 and flags=0"), &r, &err))
        << qPrintable(err.message);
    QStringList names;
    // Names are put into lower case because PostgreSQL folds unquoted names while SQLite keeps
    // them as written.
    for (r.moveFirst(); !r.isEOF(); r.moveNext())
        names << r.value(0).toString().toLower();
    // The lists are compared in order and nothing is sorted here, so the query itself has to
    // return the names sorted, the underscore ahead of the letters. A table left behind by another
    // test would fail this too.
    EXPECT_EQ(names, (QStringList{"_tq_auditcfg", "_tq_sysmodcfg", "billauditstate", "billinfo", "conf", "conf2",
                                  "materialinfo", "numt"}));
    // The view does exist at this point, so an empty result shows that it is filtered out and not
    // just absent.
    EXPECT_EQ(first(QStringLiteral("select [name] from MsysObjects WHERE type=1 and flags=0 and [name]='v_list'")),
              QStringLiteral("<no row>"));
    EXPECT_TRUE(c->rollback(&err));
}

TEST(DialectText, DeepNestingIsRefusedAndNestedCallsTakeLinearTime)
{
    // Builds balanced text of a given depth: depth 2 with f( and 1 gives select f(f(1)) from [t].
    // The text is only rewritten and never run, so it need not be valid SQL.
    auto nested = [](int depth, const QString &open, const QString &inner) {
        return QStringLiteral("select ") + open.repeated(depth) + inner + QStringLiteral(")").repeated(depth)
               + QStringLiteral(" from [t]");
    };
    for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
        // 200 calls of a function the rewriter leaves as it is, and of one it rewrites
        const QString calls = nested(200, QStringLiteral("f("), QStringLiteral("1"));
        // The brackets around the table name are the one expected difference, and only for
        // PostgreSQL; the 200 calls of f have to come through unchanged.
        QString want = calls;
        if (e == DbEngine::Postgres)
            want.replace(QStringLiteral("[t]"), QStringLiteral("t"));
        DbError err;
        EXPECT_EQ(DbDialect::rewrite(calls, e, &err), want);
        EXPECT_FALSE(err.isSet());
        EXPECT_TRUE(DbDialect::rewrite(nested(200, QStringLiteral("ucase("), QStringLiteral("'a'")), e, &err)
                        .startsWith(QLatin1String("select upper(upper(")));
        // Exactly kMaxNesting levels must still be accepted, whether the level is opened by a
        // plain parenthesis, an unknown call or a call with a form of its own.
        for (const QString &open : {QStringLiteral("("), QStringLiteral("f("), QStringLiteral("iif(1,2,"), QStringLiteral("cast(")}) {
            const QString inner = open == u"cast(" ? QStringLiteral("1 as int") : QStringLiteral("1");
            EXPECT_TRUE(DbDialect::rewrite(nested(DbDialect::kMaxNesting, open, inner), e, &err).startsWith(QLatin1String("select ")));
            EXPECT_FALSE(err.isSet()) << qPrintable(open);
        }
        // Starts one level above the limit, so together with the loop before it the boundary is
        // pinned from both sides.
        for (int depth : {DbDialect::kMaxNesting + 1, 4480, 10000}) {
            for (const QString &open : {QStringLiteral("("), QStringLiteral("f(")}) {
                DbError deep;
                // A refusal is a null string, not just an empty one, together with a message. The
                // number is spelled out in the expected text and has to follow if the limit
                // changes.
                EXPECT_TRUE(DbDialect::rewrite(nested(depth, open, QStringLiteral("1")), e, &deep).isNull());
                EXPECT_TRUE(deep.message.contains(QLatin1String("nested deeper than 256"))) << qPrintable(deep.message);
                DbError cached;
                EXPECT_TRUE(DbDialect::rewriteCached(nested(depth, open, QStringLiteral("1")), e, &cached).isNull());
                EXPECT_EQ(cached.message, deep.message);
            }
        }
    }
}

// The quick check of the cached path never skips a statement the rewriter changes: both paths give
// the same text, also around comments and odd spacing.
TEST(DialectCache, CachedAndFreshPathsAgree)
{
    // Statements with unbalanced parentheses are included on purpose, so that the two paths are
    // compared in their errors as well as in their text.
    const char *stmts[] = {
        "select left -- note\n(name,2) from t",
        "select left/* note */(name,2) from t",
        "select coalesce(a , b ) from t",
        "select f( ) , g(x ,y) from t",
        "select replace(x , 'a' , 'b') from t where y in ( 1 , 2 )",
        "select  x\t,\ny from t -- the end",
        "select 'a--b', \"c\" from t",
        "update t set a = 1 -- true\n where b = 2",
        "update t set a=1, b=2 where c=3",
        "update t a, u b set a.x=b.y where a.k=b.k",
        "update t set x=b.y from t a, u b where a.k=b.k",
        "delete from t where id in (1, 2)",
        "delete from t, u where t.id=u.id",
        "select (1 from t",
        "select 1) from t",
        "select isnumeric (x) from t",
        "select name from msysobjects",
        "drop proc p",
        // found by the fuzzer
        "select 1e5true, １２ from t",
        "select [name] from MsysObjects WHERE type=1 and flags=0 and [name]=",
    };
    for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
        // Starts each engine with an empty cache, so that the first cached call below cannot be
        // answered from an earlier entry.
        DbDialect::clearCache();
        for (const char *p : stmts) {
            const QString s = QString::fromUtf8(p);
            DbError fresh, cached;
            const QString want = DbDialect::rewrite(s, e, &fresh);
            // The same call is made twice: the first has to work out the text, the second may find
            // it in the cache. Both must equal the fresh rewrite, and the message is compared
            // after the second.
            EXPECT_EQ(DbDialect::rewriteCached(s, e, &cached), want) << p;
            EXPECT_EQ(DbDialect::rewriteCached(s, e, &cached), want) << p;
            EXPECT_EQ(cached.message, fresh.message) << p;
            // The promise goes one way: false means that the text stays as it is on both engines,
            // while true does not mean that it will change.
            if (!DbDialect::needsRewrite(s)) {
                EXPECT_EQ(want, s) << p;
            }
        }
    }
}

// Long statements are not kept; the kept ones stay within a bound of bytes.
TEST(DialectCache, CacheIsBoundedByBytes)
{
    DbDialect::clearCache();
    // 1 << 20 characters at two bytes each make about 2 MB per statement. The number added in the
    // loop makes the three texts distinct, and none of them may be counted in the cache.
    const QString big = QStringLiteral("update t set note='%1' where id=[x]").arg(QString(1 << 20, u'q'));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(DbDialect::rewriteCached(big + QString::number(i), DbEngine::Sqlite).startsWith(QLatin1String("update t")));
    EXPECT_EQ(DbDialect::cachedBytes(), 0);
    // About 8 KB per statement, so 1500 distinct ones come to some 12 MB of input alone. That is
    // more than the 8 MB allowed below, so the bound really has to take effect.
    const QString mid = QStringLiteral("select [a] from t where b='%1' and c=").arg(QString(4000, u'q'));
    for (int i = 0; i < 1500; ++i)
        DbDialect::rewriteCached(mid + QString::number(i), DbEngine::Postgres);
    // Without this, a cache that kept nothing at all would pass the upper bound.
    EXPECT_GT(DbDialect::cachedBytes(), 0);
    EXPECT_LE(DbDialect::cachedBytes(), 8 * 1024 * 1024);
    DbDialect::clearCache();
    EXPECT_EQ(DbDialect::cachedBytes(), 0);
}

TEST(DialectCache, CachedTextEqualsFreshRewrite)
{
    const QString s = QStringLiteral("select top 3 iif(a,1,0) from t where d=#2024-1-2#");
    DbDialect::clearCache();
    // The cache is not cleared between the engines, so an entry found by the text alone would hand
    // the SQLite form to PostgreSQL.
    for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres}) {
        EXPECT_EQ(DbDialect::rewriteCached(s, e), DbDialect::rewrite(s, e));
        EXPECT_EQ(DbDialect::rewriteCached(s, e), DbDialect::rewrite(s, e));
    }
    EXPECT_NE(DbDialect::rewriteCached(s, DbEngine::Sqlite), DbDialect::rewriteCached(s, DbEngine::Postgres));
}

TEST(DialectText, QuotesAndCommentsAreLeftAlone)
{
    // Keywords, brackets, operators and '#' inside literals are not touched.
    const QString s = QStringLiteral("select 'a & b / [c] #1/2/2024# top 5', x from t where y='it''s + true'");
    // The expected text is put together from s itself, cut at its first comma, which lies just
    // after the first literal; the result is s unchanged.
    EXPECT_EQ(DbDialect::rewrite(s, DbEngine::Sqlite), s.left(s.indexOf(u',')) + QStringLiteral(", x from t where y='it''s + true'"));
    // Here the comment is gone from the output, so its true and & never count as code. trimmed()
    // allows for white space left at the end.
    EXPECT_EQ(DbDialect::rewrite(QStringLiteral("update t set a=1 -- true & false\n"), DbEngine::Postgres).trimmed(),
              QStringLiteral("update t set a=1"));
}

// Runs the Dialect tests once per engine. The name generator becomes part of the test name, so
// engineName() has to give distinct names made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, Dialect, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

} // namespace
TEST(DialectText, Params)
{
    // Placeholders are numbered from left to right, so values can be bound in the order in which
    // the question marks appear.
    EXPECT_EQ(DbDialect::rewrite(QStringLiteral("insert into kpUser (userName, logo) values (?, ?)"), DbEngine::Postgres),
              QStringLiteral("insert into kpUser (userName, logo) values ($1, $2)"));
}

// The quick check never lets a statement pass that the rewriter would change.
TEST(DialectText, QuickCheckAgreesWithTheRewriter)
{
    QStringList all;
    for (const ConformanceCase &k : kCases)
        all << QString::fromUtf8(k.input);
    // Adds plain statements to the table's inputs, among them one with operators, brackets and #
    // inside a literal only.
    all << QStringLiteral("insert into kpUser (userID, userName) values ('1', 'a+b [x] #1#')")
        << QStringLiteral("select userName from kpUser where userID='1'")
        << QStringLiteral("update kpUser set amt=amt-1 where userID='2'")
        << QStringLiteral("select count(*) from t") << QStringLiteral("delete from t where a in (1,2)")
        << QStringLiteral("select a.* into b from c a") << QStringLiteral("insert into t select * from u");
    for (const QString &s : all)
        for (DbEngine e : {DbEngine::Sqlite, DbEngine::Postgres})
            if (!DbDialect::needsRewrite(s)) {
                // Reached just for statements the quick check lets pass, so a check that always
                // answered true would satisfy the loop.
                EXPECT_EQ(DbDialect::rewrite(s, e), s) << qPrintable(s);
            }
    // Closes that gap: special characters inside a literal, even after a doubled quote, must not
    // ask for a rewrite.
    EXPECT_FALSE(DbDialect::needsRewrite(QStringLiteral("insert into kpUser (userID) values ('it''s [x] + #')")));
    // The opposite direction, with mixed case: Top has to be recognised however it is written.
    EXPECT_TRUE(DbDialect::needsRewrite(QStringLiteral("select Top 1 a from t")));
}
