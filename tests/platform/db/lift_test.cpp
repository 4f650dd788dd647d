// Literal values lifted into bound parameters: which literals go, which stay, and statements run
// lifted against the same statements run as written, on a real SQLite file.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "platform/db/DbConnection.h"
#include "platform/db/dialect/LiftLiterals.h"
#include "tests/common/PgServer.h"
#include "tests/common/QtPrint.h"
#include "tests/common/TestDb.h"

namespace lift_test {

// Checks that turning the literals of a statement into bound parameters leaves its effect
// unchanged. The first test calls the lifting function directly and compares the shape and the
// values it returns. The others go through a connection, on SQLite and on PostgreSQL: the same
// literals are inserted into the table lifted by the ordinary call and into asWritten by the call
// whose last argument is true, and the two tables are then read back and compared. Later tests in
// both groups reuse a shape after refused values, table changes or failures, where a cached
// statement could go wrong.
TEST(LiftLiterals, WhichLiteralsGoAndWhichStay)
{
    // The values are listed in the order of the question marks. A sign stays in the shape, so n=-5
    // becomes n=-? with 5, and a doubled quote is undone, so 'it''s' gives it's. Whole numbers are
    // expected as 64-bit integers and decimals as doubles.
    const struct {
        const char16_t *sql, *shape;   // shape null: not lifted
        QVariantList values;
    } cases[] = {
        {u"insert into t (a, b, c) values ('001', 12.50, null)", u"insert into t (a, b, c) values (?, ?, null)", {QStringLiteral("001"), 12.5}},
        {u"update t set a='it''s', n=-5 where id in (1,2)", u"update t set a=?, n=-? where id in (?,?)", {QStringLiteral("it's"), 5LL, 1LL, 2LL}},
        {u"delete from [t x] where d>='2024-01-01'", u"delete from [t x] where d>=?", {QStringLiteral("2024-01-01")}},
        // the rewriter reads these literals: function arguments, TOP n, ORDER BY numbers, texts beside "+"
        {u"select top 5 a from t where round(b,2)=3 order by 1", u"select top 5 a from t where round(b,2)=? order by 1", {3LL}},
        {u"select a from t where b = 'x' + c", nullptr, {}},
        // a sub-query's ORDER BY numbers stay, the outer statement's values after it go
        {u"select top 1 a,(select top 1 b from u where c=2 order by 1 desc) as s from t where d=7 order by 2",
         u"select top 1 a,(select top 1 b from u where c=? order by 1 desc) as s from t where d=? order by 2", {2LL, 7LL}},
        {u"select a from t where b = N'x'", nullptr, {}},
        // result columns are named after their text
        {u"select 1, 'k' from t where a = 'v'", u"select 1, 'k' from t where a = ?", {QStringLiteral("v")}},
        // numbers the engine might read differently stay
        {u"select a from t where b = 1e5 or c = 12345678901234567890 or d = 0.12345678901234567", nullptr, {}},
        // not eligible: own parameters, several statements, comments, definitions, catalogue
        {u"select a from t where b = ? and c = 'x'", nullptr, {}},
        {u"delete from t where a = 1; delete from u where a = 2", nullptr, {}},
        // dates go as the rewriter writes them, unless it reads them
        {u"select a from t where d >= #2024-1-5# and e < #1/6/2024 8:05#", u"select a from t where d >= ? and e < ?",
         {QStringLiteral("2024-01-05"), QStringLiteral("2024-01-06 08:05:00")}},
        {u"select a from t where d = #2024-01-05# + 1 or year(d) = year(#2024-01-05#)",
         u"select a from t where d = #2024-01-05# + ? or year(d) = year(#2024-01-05#)", {1LL}},
        {u"update t set d=#2024-11-30#, e=#2024-02-03 23:05:09# where f<#2024-1-2 7:5#",
         u"update t set d=?, e=? where f<?",
         {QStringLiteral("2024-11-30"), QStringLiteral("2024-02-03 23:05:09"), QStringLiteral("2024-01-02 07:05:00")}},
        {u"select a from t where b = 'x' and c = #nodate#", nullptr, {}},
        {u"select a from t where b = 1 -- note", nullptr, {}},
        {u"create table t (a text(20) default 'x')", nullptr, {}},
        {u"select name from msysobjects where type = 1 and flags = 0", nullptr, {}},
        {u"select a from t where b = 'unterminated", nullptr, {}},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        QString shape;
        QVariantList values;
        const bool lifted = DbDialect::liftLiterals(sql, &shape, &values);
        // The return value is settled before anything else is compared, because a case that is not
        // lifted has no shape to compare with. The assertion ends the whole test, so cases after a
        // mismatch do not run.
        ASSERT_EQ(lifted, c.shape != nullptr) << qPrintable(sql);
        if (!lifted)
            continue;
        EXPECT_EQ(shape, QString::fromUtf16(c.shape)) << qPrintable(sql);
        // The sizes must agree before the loop, which takes its bound from values but also indexes
        // c.values.
        ASSERT_EQ(values.size(), c.values.size()) << qPrintable(sql);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // QVariant compares numbers across types, so 3 as an integer equals 3.0 as a double.
            // The type is therefore checked separately; a wrong type would bind differently though
            // the values look equal.
            EXPECT_EQ(values[i].typeId(), c.values[i].typeId()) << qPrintable(sql) << " #" << i;
            EXPECT_EQ(values[i], c.values[i]) << qPrintable(sql) << " #" << i;
        }
    }
}

// Date literals lifted store and compare as the engine's own literal (`open` begins it) written
// into the statement.
void expectDatesAsWritten(DbConnection *c, const char16_t *open)
{
    // Needs both tables with the columns id, t and i, and no earlier rows with i = 9, since that
    // number marks the rows added here. It also deletes the other rows of lifted, so a caller has
    // to finish its own comparisons first.
    DbError err;
    const QString o = QString::fromUtf16(open);
    // The first date has no time part and the second has a month-first date with a one-digit hour,
    // so both forms and the padding are covered: #1/6/2024 8:05# has to arrive as 2024-01-06
    // 08:05:00.
    const struct { const char *lifted, *written; } dates[] = {{"#2024-1-5#", "2024-01-05"}, {"#1/6/2024 8:05#", "2024-01-06 08:05:00"}};
    for (const auto &d : dates) {
        ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values (%1, 9)").arg(QLatin1String(d.lifted)), &err)) << qPrintable(err.message);
        // The opening text brings its own quote and the format adds the closing one, giving
        // '2024-01-05' or timestamp '2024-01-05'. In the second form PostgreSQL converts a
        // timestamp to text for column t, which adds 00:00:00 in its default date style, so the
        // lifted date must come out with that time as well.
        ASSERT_TRUE(c->execute(QStringLiteral("insert into asWritten (t, i) values (%1%2', 9)").arg(o, QLatin1String(d.written)), &err, {}, true))
            << qPrintable(err.message);
    }
    DbRows a, b;
    // Ordering by id pairs the rows by insertion, so the loop below compares the two forms of the
    // same date.
    ASSERT_TRUE(c->query(QStringLiteral("select t from lifted where i = 9 order by id"), &a, &err, {}, true));
    ASSERT_TRUE(c->query(QStringLiteral("select t from asWritten where i = 9 order by id"), &b, &err, {}, true));
    ASSERT_EQ(a.rowCount(), 2);
    ASSERT_EQ(b.rowCount(), 2);
    for (a.moveFirst(), b.moveFirst(); !a.isEOF() && !b.isEOF(); a.moveNext(), b.moveNext())
        EXPECT_EQ(a.value(0).toString(), b.value(0).toString());
    // a day's bounds pick the same rows (the texts compared as the engine reads them)
    ASSERT_TRUE(c->execute(QStringLiteral("delete from lifted where i is null or i <> 9"), &err, {}, true));
    // An opening text that starts with t is the timestamp form. PostgreSQL has no comparison
    // between text and timestamp, so the text column is cast there; otherwise the texts are
    // compared directly, which works because year, month and day are padded and in that order.
    const QString col = o.startsWith(u't') ? QStringLiteral("cast(t as timestamp)") : QStringLiteral("t");
    // The lower bound is inclusive and the upper one exclusive. The row for 2024-01-05 equals the
    // lower bound and is kept, the one for 2024-01-06 08:05 equals the upper bound and is left
    // out, hence one row.
    ASSERT_TRUE(c->query(QStringLiteral("select id from lifted where %1 >= #2024-01-05# and %1 < #2024-01-06 08:05#").arg(col), &a, &err))
        << qPrintable(err.message);
    EXPECT_EQ(a.rowCount(), 1);
}

// Googletest builds a new fixture object for each test, so every test here starts with an empty
// database file in its own directory and no cached shapes from another test.
class LiftedRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DbConnectParams p;
        p.path = dir.filePath(QStringLiteral("lift.db"));
        p.create = true;
        DbError err;
        c = DbConnection::open(p, &err);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use c
        // without checking it again.
        ASSERT_TRUE(c) << qPrintable(err.message);
        // The four column types give SQLite four affinities, so one literal may be stored as text,
        // integer or real depending on the column it lands in. A parameter bound with the wrong
        // type would show up in at least some of them.
        for (const char *t : {"lifted", "asWritten"})
            ASSERT_TRUE(c->execute(QStringLiteral("create table %1 (id integer primary key, t text, n numeric, r real, i integer)")
                                       .arg(QLatin1String(t)), &err, {}, true)) << qPrintable(err.message);
    }
    // The rows of a table as "typeof:value" texts.
    QStringList rowsOf(const char *table)
    {
        DbRows r;
        DbError err;
        // The storage class is put before the value because 1 and '1' print alike. For a null the
        // class is followed by nothing, as in "null:". A real in r is also printed with 17
        // significant digits, enough to tell any two different doubles apart, where the default
        // text could round them to the same digits.
        EXPECT_TRUE(c->query(QStringLiteral("select typeof(t)||':'||coalesce(t,''), typeof(n)||':'||coalesce(n,''), "
                                            "typeof(r)||':'||coalesce(r,'')||iif(typeof(r)='real',' '||printf('%.17g',r),''), typeof(i)||':'||coalesce(i,'') from %1 order by id")
                                 .arg(QLatin1String(table)), &r, &err, {}, true)) << qPrintable(err.message);
        QStringList out;
        for (r.moveFirst(); !r.isEOF(); r.moveNext())
            out << QStringLiteral("%1 %2 %3 %4").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString());
        return out;
    }
    // Declared before the connection, so it is destroyed after it: the database file is closed
    // before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<DbConnection> c;
};

// Every kind of literal stores and compares as it does written into the statement.
TEST_F(LiftedRun, ValuesKeepTheirMeaning)
{
    // Nothing but apostrophes, so the literal in the statement is twice as long: 40000 characters
    // between the quotes have to come back as 20000.
    const QString longText(20000, u'\'');
    // Each entry is a complete list for t, n, r and i. In the first, '001' stays text in t but
    // becomes the number 1 in n, r and i; texts such as 'x' cannot be converted and stay text even
    // in the number columns.
    const QStringList values = {
        QStringLiteral("'001', '001', '001', '001'"), QStringLiteral("12.50, 12.50, 12.50, 12.50"),
        QStringLiteral("'12.50', '12.50', '12.50', '12.50'"), QStringLiteral("0, 7, -3, 999999999999999999"),
        QStringLiteral("null, null, .5, 2.0"), QStringLiteral("'a''b', 'x', 'y', 'z'"),
        QStringLiteral("'%1', 1, 1, 1").arg(QString(longText).replace(u'\'', QLatin1String("''"))),
        QStringLiteral("'宋体', '1e3', ' 5', '5 '"),
        // texts of one, two, three and four bytes a character, empty texts
        QStringLiteral("'aé©€😀''z', '', 'Ω', '𠀀'"),
        // decimals the engine must read to the same double
        QStringLiteral("'d', 0.1, 2.675, 123456.789012345"), QStringLiteral("'e', 99999999999.9999, 0.000000000000001, 1.")
    };
    DbError err;
    for (const QString &v : values) {
        ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, n, r, i) values (%1)").arg(v), &err)) << qPrintable(err.message);
        // The same list goes in unlifted right after, so both tables fill in the same order and
        // their ids match row by row.
        ASSERT_TRUE(c->execute(QStringLiteral("insert into asWritten (t, n, r, i) values (%1)").arg(v), &err, {}, true))
            << qPrintable(err.message);
    }
    EXPECT_EQ(rowsOf("lifted"), rowsOf("asWritten"));
    DbRows texts;
    // Two inserted texts begin with a, 'a''b' being the other; the condition on i singles out the
    // row with the multi-byte characters. Column i holds that character as text because it does
    // not read as a number.
    ASSERT_TRUE(c->query(QStringLiteral("select t, n from lifted where t like 'a%' and i = '𠀀'"), &texts, &err)) << qPrintable(err.message);
    ASSERT_EQ(texts.rowCount(), 1);
    EXPECT_EQ(texts.value(0).toString(), QStringLiteral("aé©€😀'z"));
    EXPECT_TRUE(texts.value(1).toString().isEmpty());
    // An empty text and a null both give an empty string from toString, so this check is what
    // shows that '' was not bound as null.
    EXPECT_FALSE(texts.value(1).isNull());
    // conditions match alike: a text column against a number, a numeric one against a text
    for (const char *cond : {"t = 1", "t = '001'", "n = '12.5'", "n = 12.5", "i > 0 and r < 3", "t like 'a%'", "t in ('x', '宋体')"}) {
        DbRows a, b;
        ASSERT_TRUE(c->query(QStringLiteral("select id from lifted where %1").arg(QLatin1String(cond)), &a, &err)) << cond;
        // Comparing counts is enough here, since the rows of both tables were already found equal.
        // What is tested is the condition: a parameter has to take the column's affinity just as
        // the literal does.
        ASSERT_TRUE(c->query(QStringLiteral("select id from asWritten where %1").arg(QLatin1String(cond)), &b, &err, {}, true)) << cond;
        EXPECT_EQ(a.rowCount(), b.rowCount()) << cond;
    }
    // a lifted decimal is stored as the very double the engine reads from the literal
    for (const char *cond : {"n = 0.1", "r = 2.675", "i = 123456.789012345", "n = 99999999999.9999"}) {
        DbRows a;
        // This query runs as written, so the engine parses the literal itself. Equality between
        // doubles is exact, and a stored value off by the last bit would find no row.
        ASSERT_TRUE(c->query(QStringLiteral("select id from lifted where %1").arg(QLatin1String(cond)), &a, &err, {}, true)) << cond;
        EXPECT_EQ(a.rowCount(), 1) << cond;
    }
    // Comes last because the helper deletes the rows inserted above.
    expectDatesAsWritten(c.get(), u"'");
}

// A shape run before binds its texts without the whole statement's check: a value no engine stores as
// given is refused all the same, and the connection goes on.
TEST_F(LiftedRun, TextsRefusedOnAKnownShape)
{
    DbError err;
    // Makes the shape known: the refused inserts below differ from this one only in their two
    // values, so they take the path of a shape that has run before.
    ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('ok', 1)"), &err)) << qPrintable(err.message);
    // A NUL inside the text, then halves of surrogate pairs without their partner: a high one
    // before a letter, a low one alone, a high one at the very end, and a low one after a doubled
    // quote, where unescaping has already shifted the text.
    const QString bad[] = {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
                           QString(QChar(0xDC00)), QStringLiteral("x") + QChar(0xD83D), QStringLiteral("''") + QChar(0xDE00)};
    for (const QString &t : bad) {
        const QString sql = QStringLiteral("insert into lifted (t, i) values ('%1', 2)").arg(t);
        EXPECT_FALSE(c->execute(sql, &err));
        EXPECT_TRUE(err.message.contains(QStringLiteral("无法保存的字符"))) << qPrintable(err.message);
        // The error carries the caller's own text, not the shape with question marks.
        EXPECT_EQ(err.statement, sql);
        DbRows r;
        // A read binds its texts under the same rule, so it must fail too rather than report a
        // count of zero.
        EXPECT_FALSE(c->query(QStringLiteral("select count(*) from lifted where t = '%1' and i = 1").arg(t), &r, &err));
    }
    // The counterpart to the refusals: this character is the pair D83D DE00, the same two halves
    // refused above when they stood alone.
    ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('😀', 3)"), &err)) << qPrintable(err.message);
    // No row with i = 2 is there, so the refused inserts stored nothing, not even a shortened
    // text.
    EXPECT_EQ(rowsOf("lifted"), (QStringList{QStringLiteral("text:ok null: null: integer:1"), QStringLiteral("text:😀 null: null: integer:3")}));
}

// More shapes than the connection keeps prepared: each still runs with its own values, the ones
// prepared again as well.
TEST_F(LiftedRun, MoreShapesThanTheConnectionKeeps)
{
    // The blanks stay in the shape, so k = 0 to 299 gives 300 different insert shapes with equal
    // meaning. The second round comes back to shapes that may have been dropped meanwhile.
    DbError err;
    // 300 shapes (blanks before the bracket), twice round
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 300; ++k)
            ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('%1', %2%3)").arg(k).arg(round).arg(QString(k, u' ')), &err))
                << qPrintable(err.message);
    for (int k = 0; k < 300; ++k) {
        DbRows r;
        // Another 300 shapes, this time for reads. Each text k was stored once per round, so a
        // statement that ran with values left from another k would give the wrong text or the
        // wrong number of rows.
        ASSERT_TRUE(c->query(QStringLiteral("select t, i from lifted where t = '%1'%2 order by i").arg(k).arg(QString(k, u' ')), &r, &err))
            << qPrintable(err.message);
        ASSERT_EQ(r.rowCount(), 2) << k;
        EXPECT_EQ(r.value(0).toString(), QString::number(k));
        // Ordering by i puts the row of round 0 first and that of round 1 second.
        EXPECT_EQ(r.value(1).toInt(), 0);
        r.moveNext();
        EXPECT_EQ(r.value(1).toInt(), 1);
    }
}

// A cached statement follows the table when it changes on the same connection; a failing lifted
// statement reports the statement as written.
TEST_F(LiftedRun, SchemaChangesAndFailures)
{
    DbError err;
    // Caches the insert shape while the table still has its first layout; the insert after the
    // table is recreated has exactly this shape.
    ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('a', 1)"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->execute(QStringLiteral("drop table lifted"), &err, {}, true));
    // The columns now come in another order and there is a new one with a default. A statement
    // still compiled for the old layout would put values in the wrong columns or miss the default,
    // which the read of t, i and extra would reveal.
    ASSERT_TRUE(c->execute(QStringLiteral("create table lifted (i integer, t text, extra text default 'e', id integer primary key)"), &err, {}, true));
    ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('b', 2)"), &err)) << qPrintable(err.message);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select t, i, extra from lifted where i = 2"), &r, &err)) << qPrintable(err.message);
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(r.value(2).toString(), QStringLiteral("e"));

    const QString bad = QStringLiteral("insert into lifted (nosuch) values ('x')");
    EXPECT_FALSE(c->execute(bad, &err));
    EXPECT_EQ(err.statement, bad);
    EXPECT_TRUE(err.message.contains(QLatin1String("nosuch"))) << qPrintable(err.message);
    // the connection goes on after the failure, and a read left unfinished does not hold its lock
    DbRows one;
    // Returning false from the sink stops the read at its first row, which leaves the statement
    // unfinished unless the connection resets it.
    one.setRowSink([](QVector<QVariant> &&) { return false; });
    ASSERT_TRUE(c->query(QStringLiteral("select t from lifted where i = 2"), &one, &err));
    DbConnectParams p;
    p.path = dir.filePath(QStringLiteral("lift.db"));
    // A second connection to the same file is needed to see a leftover lock, since a connection is
    // not blocked by its own. The write below would fail if the stopped read still held one.
    auto other = DbConnection::open(p, &err);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->execute(QStringLiteral("insert into lifted (t, i) values ('c', 3)"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->query(QStringLiteral("select count(*) from lifted where i > 0"), &r, &err));
    // The rows with i = 2 and i = 3. The row 'a' went with the dropped table, and the failed
    // insert added none.
    EXPECT_EQ(r.value(0).toInt(), 2);
}

// The same on PostgreSQL, where lifted shapes run as the connection's prepared statements.
class LiftedRunPg : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a server the tests are skipped, not failed; skipping in SetUp also keeps the
        // body from running with an empty c.
        if (!PgServer::instance().available())
            GTEST_SKIP() << qPrintable(PgServer::instance().error());
        db = std::make_unique<TestDb>(DbEngine::Postgres, QStringLiteral("lift"));
        ASSERT_TRUE(db->ok()) << qPrintable(db->error());
        DbError err;
        c = db->connect(&err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        // PostgreSQL columns hold their declared type only, so a wrongly typed parameter shows as
        // a changed value or an error, not as another storage class.
        for (const char *t : {"lifted", "asWritten"})
            ASSERT_TRUE(c->execute(QStringLiteral("create table %1 (id serial primary key, t text, n numeric, r double precision, i bigint)")
                                       .arg(QLatin1String(t)), &err, {}, true)) << qPrintable(err.message);
    }
    QStringList rowsOf(const char *table)
    {
        DbRows r;
        DbError err;
        // A null is shown as ~ so that it differs from an empty text. A row with only t = 'a' and
        // i = 1 set reads "a|~|~|1".
        EXPECT_TRUE(c->query(QStringLiteral("select coalesce(t,'~')||'|'||coalesce(n::text,'~')||'|'||coalesce(r::text,'~')"
                                            "||'|'||coalesce(i::text,'~') from %1 order by id").arg(QLatin1String(table)),
                             &r, &err, {}, true)) << qPrintable(err.message);
        QStringList out;
        for (r.moveFirst(); !r.isEOF(); r.moveNext())
            out << r.value(0).toString();
        return out;
    }
    int preparedCount()
    {
        DbRows r;
        DbError err;
        // The view lists the statements of the current session alone, so the question has to be
        // asked on c itself.
        EXPECT_TRUE(c->query(QStringLiteral("select count(*) from pg_prepared_statements"), &r, &err, {}, true));
        return r.value(0).toInt();
    }
    // Declared before c, so the connection is closed before the test database object is destroyed.
    std::unique_ptr<TestDb> db;
    std::unique_ptr<DbConnection> c;
};

// The lists differ from the SQLite ones where PostgreSQL is stricter: '12.50' and 'z' are no valid
// input for a bigint, so i gets '12' and plain numbers. The bare 12.50 is telling in i: as a
// numeric it rounds to 13, while a double 12.5 would round to the even 12, so the parameter's type
// matters.
TEST_F(LiftedRunPg, ValuesKeepTheirMeaning)
{
    const QString longText(20000, u'\'');
    const QStringList values = {
        QStringLiteral("'001', '001', '001', '001'"), QStringLiteral("12.50, 12.50, 12.50, 12.50"),
        QStringLiteral("'12.50', '12.50', '12.50', '12'"), QStringLiteral("0, 7, -3, 999999999999999999"),
        QStringLiteral("null, null, .5, 2.0"), QStringLiteral("'a''b', 1, 2, 3000000000"),
        QStringLiteral("'%1', 1, 1, 1").arg(QString(longText).replace(u'\'', QLatin1String("''"))),
        QStringLiteral("'宋体', '1e3', ' 5', '5 '"),
        // decimals the engine must read to the same double
        QStringLiteral("'d', 0.1, 2.675, 123456.789012345"), QStringLiteral("'e', 99999999999.9999, 0.000000000000001, 1.")
    };
    DbError err;
    for (const QString &v : values) {
        ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, n, r, i) values (%1)").arg(v), &err)) << qPrintable(err.message);
        ASSERT_TRUE(c->execute(QStringLiteral("insert into asWritten (t, n, r, i) values (%1)").arg(v), &err, {}, true))
            << qPrintable(err.message);
    }
    EXPECT_EQ(rowsOf("lifted"), rowsOf("asWritten"));
    // Equal rows alone would also result if nothing had been lifted; a prepared statement on the
    // connection shows that the lifted path was taken.
    EXPECT_GT(preparedCount(), 0);
    for (const char *cond : {"t = '001'", "n = '12.5'", "n = 12.5", "i > 0 and r < 3", "t like 'a%'", "t in ('x', '宋体')",
                             "i = 3000000000", "'x' is not null and i = 1", "t = 1"}) {
        DbRows a, b;
        DbError ea, eb;
        // Some conditions are errors here, such as t = 1, since PostgreSQL has no operator between
        // text and integer. Both ways must then fail alike, so the outcomes are kept and compared
        // instead of being asserted true.
        const bool okA = c->query(QStringLiteral("select id from lifted where %1").arg(QLatin1String(cond)), &a, &ea);
        const bool okB = c->query(QStringLiteral("select id from asWritten where %1").arg(QLatin1String(cond)), &b, &eb, {}, true);
        ASSERT_EQ(okA, okB) << cond << ": " << qPrintable(ea.message) << " / " << qPrintable(eb.message);
        EXPECT_EQ(a.rowCount(), b.rowCount()) << cond;
    }
    expectDatesAsWritten(c.get(), u"timestamp '");
}

// A shape the server cannot type runs as written, inside a transaction too, without aborting it; cached
// plans follow the table's changes on this connection and on another.
TEST_F(LiftedRunPg, UntypableShapesAndSchemaChanges)
{
    DbError err;
    // In PostgreSQL an error inside a transaction makes every later statement fail until a
    // rollback, so a failed attempt to prepare a shape has to be contained.
    ASSERT_TRUE(c->begin(&err));
    DbRows r;
    // Lifted, this would read ? is null, which gives the server nothing to infer the parameter's
    // type from. The insert and the commit that follow show that the transaction survived.
    ASSERT_TRUE(c->query(QStringLiteral("select count(*) from lifted where 'x' is null"), &r, &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('a', 1)"), &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->commit(&err)) << qPrintable(err.message);
    EXPECT_EQ(rowsOf("lifted"), QStringList{QStringLiteral("a|~|~|1")});

    // Run once before the change so that a plan for select * is cached. PostgreSQL refuses to run
    // a prepared statement whose result columns have changed, so the repeat below works only if
    // the shape is prepared anew or run another way.
    ASSERT_TRUE(c->query(QStringLiteral("select * from lifted where i = 1"), &r, &err)) << qPrintable(err.message);
    ASSERT_TRUE(c->execute(QStringLiteral("alter table lifted add column extra text default 'e'"), &err, {}, true));
    ASSERT_TRUE(c->query(QStringLiteral("select * from lifted where i = 1"), &r, &err)) << qPrintable(err.message);
    // The five columns of the fixture and the new extra.
    EXPECT_EQ(r.columnCount(), 6);
    auto other = db->connect(&err);
    ASSERT_TRUE(other);
    // Changed from another session, so c has seen no statement that could tell it to drop its
    // plans; it has to cope when the stale plan is used.
    ASSERT_TRUE(other->execute(QStringLiteral("alter table lifted add column more text default 'm'"), &err, {}, true));
    ASSERT_TRUE(c->query(QStringLiteral("select * from lifted where i = 1"), &r, &err)) << qPrintable(err.message);
    // Asserted, because the next line reads the seventh column.
    ASSERT_EQ(r.columnCount(), 7);
    EXPECT_EQ(r.value(6).toString(), QStringLiteral("m"));

    const QString bad = QStringLiteral("insert into lifted (nosuch) values ('x')");
    EXPECT_FALSE(c->execute(bad, &err));
    EXPECT_EQ(err.statement, bad);
    // The failed insert ran outside a transaction, so the connection is usable at once without a
    // rollback.
    EXPECT_TRUE(c->execute(QStringLiteral("insert into lifted (t, i) values ('b', 2)"), &err)) << qPrintable(err.message);
}

} // namespace lift_test
