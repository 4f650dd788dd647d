// Statements given as their fixed text and values (CKpBoundStmt): written out as the texts the callers
// wrote before, lifted as the lifting of that text lifts it, and stored through the agent as that text
// stores, on SQLite and PostgreSQL.
#include "tests/core/data/AgentFixture.h"
#include "core/data/BoundStmt.h"
#include "core/save/OpLog.h"
#include "platform/db/DbSendAhead.h"

namespace boundstmt_test {

using kp::test::MessageBoxScript;

// One value of a row: a text ('t') or a number's literal ('n').
struct BsValue
{
    // Anything but 't' is passed on as a number, which is how the word null gets into a row
    // without quotes.
    char kind;
    const char16_t *value;
};

// Clears b first, so one object can serve several rows. The head "insert into t (a,b) values ("
// with the values n 12 and t x gives "insert into t (a,b) values (12,'x')". The tail is a
// parameter for heads that open a second parenthesis, such as "upper(", which need "))" to close.
void bsBuild(CKpBoundStmt &b, const QString &head, const QList<BsValue> &values, QStringView tail = u")")
{
    b.clear();
    b.sql(head);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The comma belongs to the fixed text and stands only between values, so a single value
        // gets none.
        if (i)
            b.sql(u",");
        values[i].kind == 't' ? b.text(QStringView(values[i].value)) : b.number(QStringView(values[i].value));
    }
    b.sql(tail);
}

// Each case is checked twice over: the statement written out must equal the literal text, and
// lifted() must agree with what liftLiterals makes of that text. When changing the lifting, change
// both ways together, or the shapes or values part here.
TEST(BoundStmt, WrittenOutAndLiftedAsTheText)
{
    struct Case
    {
        const char *what;
        QString head;
        QList<BsValue> values;
        const char16_t *text;
        // Whether lifted() must give a result. One liftable value is enough: in the row null, a
        // 23-digit number, a long decimal and 'x', the text x is lifted while the others stay in
        // the shape. A row of null alone has nothing to lift, and 1e5 keeps its whole statement
        // from being lifted, even with 'x' beside it.
        bool lifted;
        const char16_t *tail = u")";
    } cases[] = {
        {"texts with quotes, empty, wide",
         QStringLiteral("insert into t ([a],[b],[c]) values ("),
         {{'t', u"O'Neil"}, {'t', u""}, {'t', u"'\"<>&中文''"}},
         u"insert into t ([a],[b],[c]) values ('O''Neil','','''\"<>&中文''''')",
         true},
        {"numbers: integer, decimal, signs, leading and trailing dot",
         QStringLiteral("insert into t (a,b,c,d,e,f) values ("),
         {{'n', u"12"}, {'n', u"12.50"}, {'n', u"-3"}, {'n', u"+7"}, {'n', u".5"}, {'n', u"5."}},
         u"insert into t (a,b,c,d,e,f) values (12,12.50,-3,+7,.5,5.)",
         true},
        {"the word null and numbers the lifting leaves in the text",
         QStringLiteral("insert into t (a,b,c,d) values ("),
         {{'n', u"null"}, {'n', u"12345678901234567890123"}, {'n', u"-0.1234567890123456"}, {'t', u"x"}},
         u"insert into t (a,b,c,d) values (null,12345678901234567890123,-0.1234567890123456,'x')",
         true},
        {"a date as its stored text", QStringLiteral("insert into t (d) values ("), {{'t', u"2024-03-05 10:30:00"}},
         u"insert into t (d) values ('2024-03-05 10:30:00')", true},
        {"no value the lifting takes", QStringLiteral("insert into t (a) values ("), {{'n', u"null"}},
         u"insert into t (a) values (null)", false},
        {"a number of another form", QStringLiteral("insert into t (a,b) values ("), {{'n', u"1e5"}, {'t', u"x"}},
         u"insert into t (a,b) values (1e5,'x')", false},
        {"a table the lifting leaves whole", QStringLiteral("insert into sysInfo (a) values ("), {{'t', u"x"}},
         u"insert into sysInfo (a) values ('x')", false},
        {"texts the lifting reads inside a call", QStringLiteral("insert into t (a) values (upper("), {{'t', u"x"}},
         u"insert into t (a) values (upper('x'))", false, u"))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CKpBoundStmt b;
        bsBuild(b, c.head, c.values, c.tail);
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(b.statement(), text);
        const DbDialect::LiftedStatement *l = b.lifted();
        EXPECT_EQ(l != nullptr, c.lifted);
        // The cases that must not be lifted end here; for them the written text is the whole
        // promise.
        if (!l)
            continue;
        DbDialect::LiftedStatement fromText;
        ASSERT_TRUE(DbDialect::liftLiterals(text, &fromText));
        // Equal shapes mean that both ways share the same fixed text and the same places for
        // values, so the values can then be compared one by one.
        EXPECT_EQ(l->shape, fromText.shape);
        // the values as SQLite binds them, and with their kinds as PostgreSQL does
        for (bool withKinds : {false, true}) {
            QVariantList bound, lifted;
            QByteArray boundKinds, liftedKinds;
            l->variants(&bound, withKinds ? &boundKinds : nullptr);
            fromText.variants(&lifted, withKinds ? &liftedKinds : nullptr);
            EXPECT_EQ(bound, lifted);
            EXPECT_EQ(boundKinds, liftedKinds);
        }
    }
    // the operation log's row is the statement it always was
    EXPECT_EQ(kplog::OpLogSql(QStringLiteral("u'1"), QStringLiteral("O'Neil"), QStringLiteral("添加"), QStringLiteral("单据"), QStringLiteral("B-1")),
              QStringLiteral("insert into _tq_opLog (userID,userName,operation,doName,billID) values ('u''1','O''Neil','添加','单据','B-1')"));
}

class BoundStmtDb : public AgentTest
{
protected:
    // Each stored value with its type as the engine keeps it.
    QStringList stored(const char *table)
    {
        const QString cols = QStringLiteral("txt,n,d,m,dt,memo");
        QString sql;
        // PostgreSQL columns have fixed types, so the text of each value is enough. A null cast to
        // text stays null, and coalesce turns it into <null> to keep it apart from an empty text.
        if (pg()) {
            QStringList c;
            for (const QString &n : cols.split(u','))
                c << QStringLiteral("coalesce(%1::text,'<null>')").arg(n.toLower());
            sql = QStringLiteral("select %1 from %2 order by k").arg(c.join(u','), QLatin1String(table).toString().toLower());
        } else {
            // SQLite keeps a type with each value, so the type is read too: the text 12 comes out
            // as text:'12' and the integer 12 as integer:12. Without typeof, a value bound with
            // another type could pass unseen.
            QStringList c;
            for (const QString &n : cols.split(u','))
                c << QStringLiteral("typeof(%1)||':'||quote(%1)").arg(n);
            sql = QStringLiteral("select %1 from %2 order by k").arg(c.join(u','), QLatin1String(table));
        }
        DbRows rows;
        DbError err;
        EXPECT_TRUE(agent->GetConn()->query(sql, &rows, &err, {}, true)) << qPrintable(err.message);
        QStringList out;
        // One string per row, cells joined by a bar; the order by k makes the lists of two tables
        // comparable by position.
        for (rows.moveFirst(); !rows.isEOF(); rows.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rows.columnCount(); ++i)
                cells << rows.value(i).toString();
            out << cells.join(u'|');
        }
        return out;
    }
};

TEST_P(BoundStmtDb, StoresWhatTheTextStores)
{
    // Two tables with the same columns, one filled by the written text and one by bound values, so
    // any difference between them comes from the way of writing.
    for (const char *t : {"bsText", "bsBound"})
        ASSERT_EQ(agent->Execute(QStringLiteral("create table %1 (k long, txt text(40), n long, d double, m currency, dt datetime, memo memo)")
                                     .arg(QLatin1String(t))),
                  1);
    // Chosen for the edges: quotes and wide characters, an empty text, null, a signed number, a
    // literal of twenty digits, one with sixteen decimals, dots at either end, and dates with and
    // without a time.
    const QList<QList<BsValue>> rows = {
        {{'n', u"1"}, {'t', u"O'Neil"}, {'n', u"12"}, {'n', u"-12.50"}, {'n', u"12.50"}, {'t', u"2024-03-05"}, {'t', u"'\"<>&中文''"}},
        {{'n', u"2"}, {'t', u""}, {'n', u"null"}, {'n', u"12345678901234567890"}, {'n', u".5"}, {'t', u"2024-03-05 10:30:00"}, {'t', u""}},
        {{'n', u"3"}, {'t', u"12"}, {'n', u"+7"}, {'n', u"0.1234567890123456"}, {'n', u"5."}, {'t', u"2024-12-31 23:59:59"}, {'t', u"x"}},
    };
    // The journal is switched on before the writes, since the comparison further down expects all
    // six statements, two for each of the three rows.
    agent->SetSynData(1);
    ASSERT_EQ(agent->BeginTrans(), 1);
    QStringList journalled;
    for (const QList<BsValue> &r : rows) {
        CKpBoundStmt text, bound;
        bsBuild(text, QStringLiteral("insert into bsText (k,txt,n,d,m,dt,memo) values ("), r);
        bsBuild(bound, QStringLiteral("insert into bsBound (k,txt,n,d,m,dt,memo) values ("), r);
        // Stops a row that cannot be lifted, as otherwise both tables might be filled in the same
        // way and the comparison would show nothing.
        ASSERT_NE(bound.lifted(), nullptr);
        ASSERT_EQ(agent->Execute(text.statement(), 1), 1) << qPrintable(text.statement());
        ASSERT_EQ(agent->ExecuteBound(bound, 1), 1) << qPrintable(bound.statement());
        EXPECT_EQ(agent->GetLastChanges(), 1);
        // Text first, then bound, in the order they were executed; the journal is read back by
        // orderInTrans and must match this list.
        journalled << text.statement() << bound.statement();
    }
    ASSERT_EQ(agent->CommitTrans(), 1);
    const QStringList a = stored("bsText");
    // Guards the next comparison: two failed reads would give two empty lists, which are equal.
    EXPECT_EQ(a.size(), rows.size());
    EXPECT_EQ(stored("bsBound"), a);
    // the journal holds each statement written out
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select opStmt from _tq_waitSyn order by orderInTrans")), 1);
    QStringList inJournal;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        inJournal << v;
    }
    EXPECT_EQ(inJournal, journalled);

    // a text no engine stores as given is refused as its text is, and nothing is stored
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    for (bool asBound : {false, true}) {
        SCOPED_TRACE(asBound);
        // Made anew in each pass, so the count below covers one attempt: a refusal shows exactly
        // one box, whichever way the statement was given.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CKpBoundStmt b;
        b.sql(u"insert into bsBound (k,txt) values (").number(u"9").sql(u",").text(nul).sql(u")");
        EXPECT_EQ(asBound ? agent->ExecuteBound(b, 0) : agent->Execute(b.statement(), 0), 0);
        EXPECT_EQ(boxes.count(), 1);
    }
    // Neither attempt may leave a row behind, not even one with the text cut at the zero
    // character.
    EXPECT_EQ(one(QStringLiteral("select count(*) from bsBound where k=9")), QStringLiteral("0"));
}

// A bound write sent ahead (PostgreSQL) that fails is named by its statement written out.
TEST_P(BoundStmtDb, SentAheadFailureNamesTheStatement)
{
    if (!pg())
        GTEST_SKIP() << "writes are sent ahead on PostgreSQL only";
    // The primary key is what makes the second insert fail later on.
    ASSERT_EQ(agent->Execute(QStringLiteral("create table bsAhead (k long primary key, txt text(40))")), 1);
    DbConnection *c = agent->GetConn();
    CKpBoundStmt b;
    // Refills the one statement b. The callbacks given to executeLifted hold b by reference and
    // write its text when called, so b must not be refilled while a failure may still ask for that
    // text.
    const auto row = [&b](const char16_t *k, QStringView txt) {
        b.clear();
        b.sql(u"insert into bsAhead (k,txt) values (").number(k).sql(u",").text(txt).sql(u")");
    };
    DbError err;
    row(u"1", u"first");
    ASSERT_NE(b.lifted(), nullptr);
    // Runs before begin, so this row is outside the transaction and survives the rollback at the
    // end.
    ASSERT_TRUE(c->executeLifted(*b.lifted(), [&b] { return b.statement(); }, &err)) << qPrintable(err.message);   // its shape prepared
    ASSERT_TRUE(c->begin(&err)) << qPrintable(err.message);
    {
        DbSendAheadScope ahead;
        row(u"1", u"O'Neil again");
        // Key 1 is taken already, yet the call must succeed: inside the scope the write is only
        // sent, and its failure comes out at commit.
        ASSERT_TRUE(c->executeLifted(*b.lifted(), [&b] { return b.statement(); }, &err)) << qPrintable(err.message);
    }
    const QString written = b.statement();
    // Emptied so that the message checked next can only come from commit.
    err.clear();
    EXPECT_FALSE(c->commit(&err));
    EXPECT_TRUE(err.message.contains(written)) << qPrintable(err.message);
    c->rollback(&err);
    // The one row left is the first, stored before the transaction; the failed insert added
    // nothing.
    EXPECT_EQ(one(QStringLiteral("select count(*) from bsAhead")), QStringLiteral("1"));
}

KP_AGENT_ENGINES(BoundStmtDb);

}  // namespace boundstmt_test
