// Conditions built by CKpString run on a real SQLite database through the dialect rewriter.
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/data/DataDefineFile.h"
#include "platform/db/DbConnection.h"
#include "tests/common/TestDb.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The ids of the table's rows the condition selects.
QList<int> selectedIds(DbConnection &db, const QString &table, const QString &cdtn)
{
    DbRows rows;
    DbError err;
    // The order by makes the list comparable: the cases give their ids in ascending order, and
    // without it an engine may return the rows in another.
    const QString sql = "select id from " + table + " where " + cdtn + " order by id";
    // ASSERT_TRUE returns without a value and so needs a void function. This one returns a list,
    // so a failed statement is recorded here with its SQL and the caller goes on to its own
    // comparison.
    EXPECT_TRUE(db.query(sql, &rows, &err)) << sql.toStdString() << ": " << err.message.toStdString();
    QList<int> out;
    for (rows.moveFirst(); !rows.isEOF(); rows.moveNext())
        out.append(rows.value(0).toInt());
    return out;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and a freshly filled table. The rows keep empty and null apart: row 3 has an empty name, a date
// and the amount 0, while row 4 has null in all three columns.
class ConditionsOnSqlite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = m_dir.path() + "/cdtn.db";
        p.create = true;
        DbError err;
        m_db = DbConnection::open(p, &err);
        ASSERT_TRUE(m_db) << err.message.toStdString();
        // Adjacent literals join into one script. The doubled quote in O''Neil is SQL for a single
        // one, so row 1 holds O'Neil and tests the quoting of values.
        ASSERT_TRUE(m_db->executeScript(
            "create table bill (id int, name varchar(50), billDate datetime, amount money);"
            "insert into bill values (1, 'O''Neil', '2024-01-05 08:00:00', 5);"
            "insert into bill values (2, 'Smith', '2024-05-07 10:30:00', 12.5);"
            "insert into bill values (3, '', '2023-05-20 00:00:00', 0);"
            "insert into bill values (4, null, null, null);"
            "insert into bill values (5, 'Oneida', '2025-12-07 23:59:59', 100)",
            &err))
            << err.message.toStdString();
    }

    QList<int> ids(const QString &cdtn) { return selectedIds(*m_db, "bill", cdtn); }

    // Sets the name and the type only. A test that needs a length or a link configuration assigns
    // it afterwards.
    static _st_adbdd_field_ field(const char *name, const char *type)
    {
        _st_adbdd_field_ f;
        f.fldName = name;
        f.dataType = type;
        return f;
    }

    // Members are destroyed in reverse order, so m_db goes before m_dir and the connection is gone
    // when the directory with the database file is removed. Swapping the two would remove the
    // directory first.
    QTemporaryDir m_dir;
    std::unique_ptr<DbConnection> m_db;
};
} // namespace

TEST_F(ConditionsOnSqlite, FieldConditionsInTheJetForm)
{
    // The form of a field condition depends on this global, and mode 0 gives the one with iif and
    // isnull. Stopping here keeps a mode left by another test from showing up as wrong rows.
    ASSERT_EQ(g_nRunMode, 0);
    const auto name = field("name", "varchar(50)");
    const auto date = field("billDate", "datetime");
    const auto amount = field("amount", "money");
    // An empty value asks for absence. For a text that covers null and the empty string, hence
    // rows 3 and 4, while for a date or an amount it is null alone, so the 0 in row 3 is not
    // empty. Null rows also drop out of "not like". The date pattern "-05-" finds 2024-05-07 and
    // 2023-05-20 but not 2024-01-05, where a blank follows the 05. An amount value that is no
    // number selects nothing.
    const struct {
        const _st_adbdd_field_ *fld;
        const char *op, *value;
        QList<int> ids;
    } cases[] = {
        {&name, "like", "O'Neil", {1}},
        {&name, "like", "ne", {1, 5}},      // texts compare without regard to case
        {&name, "not like", "n", {2, 3}},
        {&name, "begin like", "o", {1, 5}},
        {&name, "end like", "th", {2}},
        {&name, "=", "", {3, 4}},
        {&name, "<>", "", {1, 2, 5}},
        {&name, "=", "Smith", {2}},
        {&date, ">=", "2024-01-01", {1, 2, 5}},
        {&date, "<", "2024-05-07 10:30:00", {1, 3}},
        {&date, "like", "-05-", {2, 3}},
        {&date, "begin like", "2025", {5}},
        {&date, "=", "", {4}},
        {&date, "<>", "", {1, 2, 3, 5}},
        {&amount, ">", "5", {2, 5}},
        {&amount, "=", "", {4}},
        {&amount, "<>", "", {1, 2, 3, 5}},
        {&amount, "<=", "12.5", {1, 2, 3}},
        {&amount, "=", "5 or 1=1", {}},
    };
    for (const auto &c : cases) {
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, c.fld, QString(), c.op, c.value, QString());
        EXPECT_EQ(ids(cdtn), c.ids) << cdtn.toStdString();
    }
}

TEST_F(ConditionsOnSqlite, ValuesLongerThanAColumnHolds)
{
    // a value longer than the field, and a pattern longer than the engine evaluates
    auto shortName = field("name", "varchar");
    // The length is a text. "Oneida" has exactly 6 characters and must still be found, although
    // the wildcards make its pattern longer than 6, while "Oneidas" has 7 and can match no row.
    shortName.length = "6";
    const auto memo = field("name", "varchar");
    // SQLite limits a LIKE pattern to 50000 bytes by default and fails the statement beyond that.
    // These 60000 characters must therefore end in a condition that runs: no row for "like", each
    // row with a name that is not null for "not like".
    const QString huge(60000, u'x');
    const struct {
        const _st_adbdd_field_ *fld;
        const char *op;
        QString value;
        QList<int> ids;
    } cases[] = {
        {&shortName, "like", "Oneida", {5}},
        {&shortName, "like", "Oneidas", {}},
        {&shortName, "=", QStringLiteral("张三四"), {}},
        {&shortName, "not like", "Oneidas", {1, 2, 3, 5}},
        {&memo, "like", huge, {}},
        {&memo, "begin like", huge, {}},
        {&memo, "not like", huge, {1, 2, 3, 5}},
    };
    for (const auto &c : cases) {
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, c.fld, QString(), c.op, c.value, QString());
        EXPECT_EQ(ids(cdtn), c.ids) << c.op << " " << c.value.size();
    }
    // The overload that takes a column name has no field description to consult, so the long
    // pattern has to be handled there as well.
    QString plain;
    CKpString::GetCdtnExpr(plain, QStringLiteral("name"), QString(), QStringLiteral("like"), huge, QString());
    EXPECT_EQ(ids(plain), QList<int>{});
}

TEST_F(ConditionsOnSqlite, DatePartConditionsInTheJetForm)
{
    // Only the parts chosen by y, m and d are taken from this date: 2024, 05 and 07. The month
    // alone finds rows 2 and 3, which lie in May of different years, and the day alone finds rows
    // 2 and 5, both on a 7th.
    const QDateTime may7(QDate(2024, 5, 7), QTime(12, 0));
    const struct {
        const char *op;
        int y, m, d;
        QList<int> ids;
    } cases[] = {
        {"等于", 0, 1, 0, {2, 3}},     // the month
        {"等于", 1, 1, 0, {2}},        // year and month
        {"等于", 0, 1, 1, {2}},        // month and day
        {"等于", 0, 0, 1, {2, 5}},     // the day
        {"大于", 1, 1, 0, {5}},
        {"截止到", 1, 1, 0, {1, 2, 3}},
        {"开头是", 0, 1, 0, {2, 3}},
        {"不等于", 0, 0, 1, {1, 3}},     // a record without a date matches no part condition
        {"不包含", 0, 0, 1, {1, 3}},
        {"小于等于", 1, 1, 0, {1, 2, 3}},
        {"包含", 0, 0, 1, {2, 5}},
    };
    for (const auto &c : cases) {
        QString cdtn;
        // The 1 before the parts asks for the Jet form. A result other than 1 ends the test, since
        // there would be no condition worth running.
        ASSERT_EQ(CKpString::GetPartDateCdtn(cdtn, "billDate", QString::fromUtf8(c.op), may7, 1, c.y, c.m, c.d), 1);
        EXPECT_EQ(ids(cdtn), c.ids) << cdtn.toStdString();
    }
}

TEST_F(ConditionsOnSqlite, LinkedAndPlainConditions)
{
    _st_adbdd_field_ fk = field("name", "varchar(50)");
    fk.fkCfg = "customer|MLSort,id.name|";
    // The linked condition ends in "and", so 1=1 completes it. The value is compared with both
    // name and id, and row 2 matches through its name.
    const QString c1 = CKpString::GetFKCdtnExpr(&fk, "Smith") + " 1=1";
    EXPECT_EQ(ids(c1), QList<int>({2}));
    // Only Oneida contains "one" when case is ignored; in O'Neil the quote stands between the o
    // and the n.
    QString c2;
    CKpString::GetCdtnExpr(c2, QStringLiteral("name"), QString(), "like", "one", QString());
    EXPECT_EQ(ids(c2), QList<int>({5}));
}

// The like-searches on both engines: a backslash is an ordinary character, and a value no engine
// compares ends in a condition of no row, never at the connection.
class LikeSearches : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // The parameter picks the engine. If its database is not available the test is skipped,
        // and the skip in SetUp keeps the body from running with a null connection.
        m_db = std::make_unique<TestDb>(GetParam(), QStringLiteral("cdtnlike"));
        if (!m_db->ok())
            GTEST_SKIP() << m_db->error().toStdString();
        DbError err;
        m_conn = m_db->connect(&err);
        ASSERT_TRUE(m_conn) << err.message.toStdString();
        ASSERT_TRUE(m_conn->executeScript("create table paths (id int, name varchar(50));"
                                          "insert into paths values (1, 'C:\\kp\\a.txt');"
                                          "insert into paths values (2, 'C:\\kp\\');"
                                          "insert into paths values (3, 'abc\\');"
                                          "insert into paths values (4, 'C:kp');"
                                          "insert into paths values (5, 'a%b_c')",
                                          &err))
            << err.message.toStdString();
    }
    QList<int> ids(const QString &cdtn) { return selectedIds(*m_conn, "paths", cdtn); }
    // m_conn is declared after m_db and so is destroyed first, closing the connection before the
    // test database goes away.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<DbConnection> m_conn;
};

TEST_P(LikeSearches, ABackslashIsAnOrdinaryCharacter)
{
    _st_adbdd_field_ name;
    name.fldName = "name";
    name.dataType = "varchar";
    const struct {
        const char *op, *value;
        QList<int> ids;
    } cases[] = {
        {"like", "C:\\kp\\", {1, 2}},  {"begin like", "C:\\kp\\", {1, 2}}, {"end like", "C:\\kp\\", {2}},
        {"end like", "abc\\", {3}},    {"end like", "\\", {2, 3}},        {"like", "\\", {1, 2, 3}},
        {"not like", "\\", {4, 5}},    {"=", "C:\\kp\\", {2}},            {"like", "kp\\a", {1}},
        {"like", "\\\\", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, &name, QString(), c.op, c.value, QString());
        EXPECT_EQ(ids(cdtn), c.ids) << cdtn.toStdString();
        CKpString::GetCdtnExpr(cdtn, QStringLiteral("name"), QString(), c.op, c.value, QString());
        EXPECT_EQ(ids(cdtn), c.ids) << cdtn.toStdString();
    }
    // a NUL or an unpaired surrogate: no row, and the statement runs
    for (const QString &bad : {QStringLiteral("C:") + QChar(0), QStringLiteral("kp") + QChar(0xD800)}) {
        // The rows would show a shortened value. Cut at the NUL, the first text is C:, and without
        // its surrogate the second is kp; rows 1, 2 and 4 contain both.
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, &name, QString(), QStringLiteral("like"), bad, QString());
        EXPECT_EQ(ids(cdtn), QList<int>{}) << cdtn.toStdString();
        CKpString::GetCdtnExpr(cdtn, QStringLiteral("name"), QString(), QStringLiteral("="), bad, QString());
        EXPECT_EQ(ids(cdtn), QList<int>{}) << cdtn.toStdString();
    }
}

// Runs each LikeSearches test once per engine. The lambda supplies the suffix of the test name,
// which GoogleTest requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, LikeSearches, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return std::string(TestDb::engineName(i.param)); });
