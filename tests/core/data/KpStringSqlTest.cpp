/*
 * Compares the SQL text and the parsed parts that CKpString's static functions produce with exact
 * expectations, without a database. Most tests walk a table of inputs and results, and several
 * preset the output to junk or stale content, so a function that leaves its output unwritten
 * fails. Field conditions also depend on the global g_nRunMode, which RunMode sets for a single
 * case and then puts back. Blanks count in the expected texts: a condition ends in one blank and
 * the caller's tail follows it. The date tests pass in a fixed time, so their results do not
 * change with the day of the run.
 */
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/data/DataDefineFile.h"
#include <gtest/gtest.h>

namespace {
// Sets g_nRunMode for one scope. The initializer list saves the old mode before the body
// overwrites it, and the destructor restores it on any way out of the scope, so a mode 2 case
// cannot leak into later tests.
struct RunMode {
    explicit RunMode(int m) : saved(g_nRunMode) { g_nRunMode = m; }
    ~RunMode() { g_nRunMode = saved; }
    int saved;
};
} // namespace

TEST(KpStringSql, PlainCondition)
{
    // A column text replaces the bracketed name and is used as given: t.name gets no brackets. The
    // tail follows the condition's own blank, so " and " leaves two blanks in a row. An empty
    // value with "like" filters nothing, and the whole condition disappears together with its
    // tail; otherwise a dangling "and" would remain. An operator outside the known set becomes
    // (1=0), so none of its text reaches the SQL.
    const struct {
        const char *col, *op, *value, *tail, *out;
    } cases[] = {
        {"", "like", "O'Neil", "", "[name] like '%O''Neil%' "},
        {"", "not like", "a", " and ", "[name] not like '%a%'  and "},
        {"", "begin like", "a", "", "[name] like 'a%' "},
        {"", "end like", "a", "", "[name] like '%a' "},
        {"t.name", ">=", "m", "", "t.name >= 'm' "},
        {"", "=", "", "", "([name] is null or [name]='') "},
        {"", "<>", "", " or ", "([name] is not null and [name]<>'')  or "},
        {"", "like", "", " and ", ""},
        {"", ">", "", "", "[name] > '' "},
        {"", "= 1; drop table x; --", "v", "", "(1=0) "},
    };
    for (const auto &c : cases) {
        // The preset text shows that the output is replaced and not appended to, which matters for
        // the "like" case with an empty value, where the result is empty.
        QString out = "junk";
        CKpString::GetCdtnExpr(out, QStringLiteral("name"), QString::fromUtf8(c.col), QString::fromUtf8(c.op),
                               QString::fromUtf8(c.value), QString::fromUtf8(c.tail));
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.op << " " << c.value;
    }
}

namespace {
// The link configuration defaults to empty, so only the linked field test passes one.
_st_adbdd_field_ field(const char *name, const char *type, const char *fk = "")
{
    _st_adbdd_field_ f;
    f.fldName = QString::fromUtf8(name);
    f.dataType = QString::fromUtf8(type);
    f.fkCfg = QString::fromUtf8(fk);
    return f;
}
} // namespace

TEST(KpStringSql, FieldCondition)
{
    // Run mode 0 writes dates with iif, isnull and format, and run mode 2 with convert. The width
    // given to convert follows the type: 19 characters for a datetime, 10 for a date, 8 for a
    // time. Types are read without regard to case, and "endDate" counts as a date, whereas "month"
    // is compared as text. For a number, an empty value means null with "=" and "<>" but 0 with
    // "<" and ">". A column text equal to the field name apart from case, such as AMOUNT, yields
    // the bracketed field name. "like" on a number gives (1=0).
    const struct {
        int runMode;
        const char *name, *type, *col, *op, *value, *tail, *out;
    } cases[] = {
        {0, "name", "varchar(50)", "", "like", "O'Neil", "", "([name] like '%O''Neil%') "},
        {0, "name", "char(10)", "", "=", "", "", "([name] is null or [name]='') "},
        {0, "name", "varchar(50)", "", "like", "", " and ", ""},
        {0, "name", "month", "", "begin like", "2024", " and ", "([name] like '2024%')  and "},
        {0, "name", "VARCHAR(5)", "", "end like", "z", "", "([name] like '%z') "},
        {0, "name", "varchar(5)", "", ">", "", "", "[name] > '' "},
        {0, "billDate", "datetime", "", ">=", "2024-01-01", "",
         "iif( isnull([billDate]), 0=1,format(cstr([billDate]),'yyyy-mm-dd hh:mm:ss') >= '2024-01-01' ) "},
        {2, "billDate", "datetime", "", ">=", "2024-01-01", "",
         "([billDate] is not null and convert(varchar(19),[billDate],120) >= '2024-01-01') "},
        {0, "d", "date", "", "like", "01", "", "iif( isnull([d]), 0=1, format(cstr([d]),'yyyy-mm-dd') like '%01%' ) "},
        {0, "d", "endDate", "", "begin like", "2024", "",
         "iif( isnull([d]), 0=1, format(cstr([d]),'yyyy-mm-dd') like '2024%' ) "},
        {2, "t", "time", "", "end like", ":00", "", "([t] is not null and convert(varchar(8),[t],120) like '%:00') "},
        {2, "d", "date", "", "not like", "x", "", "([d] is not null and convert(varchar(10),[d],120) not like '%x%') "},
        {0, "d", "date", "", "=", "", "", "[d] is null "},
        {0, "d", "datetime", "", "<", "", " and ", "[d] is not null  and "},
        {0, "amount", "money", "", ">", "5", "", "([amount]>5) "},
        {0, "amount", "money", "", "=", "", "", "([amount] is null) "},
        {0, "amount", "int", "", "<>", "", "", "([amount] is not null) "},
        {0, "amount", "float", "", "<", "", "", "([amount]<0) "},
        {0, "amount", "money", "AMOUNT", "=", "-1.5", "", "([amount]=-1.5) "},
        {0, "amount", "money", "a.amount*2", ">", "", " and ", "(a.amount*2 > 0)  and "},
        {0, "amount", "money", "", "=", "1 or 1=1", "", "(1=0) "},
        {0, "amount", "money", "", "like", "1", "", "(1=0) "},
    };
    for (const auto &c : cases) {
        // Lives for one turn of the loop, so the next case starts from the original mode again.
        RunMode rm(c.runMode);
        const auto f = field(c.name, c.type);
        QString out = "junk";
        CKpString::GetCdtnExpr(out, &f, QString::fromUtf8(c.col), QString::fromUtf8(c.op), QString::fromUtf8(c.value),
                               QString::fromUtf8(c.tail));
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.name << " " << c.op << " " << c.value;
    }
}

TEST(KpStringSql, LinkedFieldCondition)
{
    // Without MLSort the field itself is compared. The quote in C'1 is doubled, and the result
    // ends in "and" so that another condition can follow.
    const auto plain = field("custId", "varchar(20)", "customer|id");
    EXPECT_EQ(CKpString::GetFKCdtnExpr(&plain, "C'1"), "([custId] = 'C''1')  and ");
    // With MLSort the names between the comma and the next bar are split at the dots and joined
    // with "or" from last to first: code.name.id gives id, name, code. The parentheses keep the
    // "or" parts together before the closing "and".
    const auto multi = field("custId", "varchar(20)", "customer|MLSort,code.name.id|x");
    EXPECT_EQ(CKpString::GetFKCdtnExpr(&multi, "7"), " ([id]='7' or [name]='7' or [code]='7') and ");
}

TEST(KpStringSql, ParseSelectClause)
{
    const QString list = "a.id, b.name as nm, sum(x) total,";
    // A field is looked up by its alias, with or without "as", by its full text, or by the part
    // after the dot: id finds a.id. The comparison respects case, so ID is not found. A field that
    // is not found comes back as its own expression, and the result is still 1.
    const struct {
        const char *field, *expr;
    } cases[] = {{"nm", "b.name as nm"}, {"total", "sum(x) total"}, {"zz", "zz"}, {"id", "a.id"}, {"ID", "ID"},
                 {"a.id", "a.id"}};
    for (const auto &c : cases) {
        QString expr = "junk";
        EXPECT_EQ(CKpString::ParseSelectClause(list, nullptr, c.field, expr), 1);
        EXPECT_EQ(expr, QString::fromUtf8(c.expr)) << c.field;
    }
    // the last item is examined without a final comma too
    QString expr;
    // The commas inside iif(...) do not separate items, and the leading "select" is not part of
    // the first one.
    CKpString::ParseSelectClause("select a, iif(x>0, 1, 2) as flag", nullptr, "flag", expr);
    EXPECT_EQ(expr, "iif(x>0, 1, 2) as flag");

    // With a list to fill, each item adds two entries, the name and then the expression: count(*)
    // n gives "n" and "count(*) n", and an item without an alias gives its text twice. Old entries
    // are removed first.
    QStringList cols{"stale"};
    EXPECT_EQ(CKpString::ParseSelectClause("SELECT a.id, count(*) n, b.x", &cols, QString(), expr), 1);
    EXPECT_EQ(cols, (QStringList{"a.id", "a.id", "n", "count(*) n", "b.x", "b.x"}));
    // A lone * is one entry and not a pair, so code that reads the list in twos has to treat it
    // separately.
    EXPECT_EQ(CKpString::ParseSelectClause("*", &cols, "f", expr), 1);
    EXPECT_EQ(cols, QStringList{"*"});
    EXPECT_EQ(expr, "f");
    // With neither a list to fill nor a field to find there is nothing to do, and the result is 0.
    EXPECT_EQ(CKpString::ParseSelectClause("a", nullptr, QString(), expr), 0);

    // the columns form: all columns whatever the blanks, empty items kept, commas split at depth 0 only
    const struct {
        const char *list;
        QStringList columns;
    } lists[] = {
        {"select  *", {"*"}},
        {"  SELECT \t* ", {"*"}},
        {"a,,b,", {"a", "a", "", "", "b", "b"}},
        {"a)),b,", {"a)),b,", "a)),b,"}},
        {"f(a,b) x, c", {"x", "f(a,b) x", "c", "c"}},
        {"", {}},
    };
    for (const auto &l : lists) {
        QStringList got{"stale"};
        EXPECT_EQ(CKpString::ParseSelectClause(QString::fromUtf8(l.list), &got, QString(), expr), 1) << l.list;
        EXPECT_EQ(got, l.columns) << l.list;
    }
}

TEST(KpStringSql, GetFldPart)
{
    // The item is changed in place, trimmed and put in lower case, and the output receives what
    // stands before " as ". Without an alias that is the whole item.
    QString item = "  Sum(X) AS Total ", out;
    CKpString::GetFldPart(item, out);
    EXPECT_EQ(item, "sum(x) as total");
    EXPECT_EQ(out, "sum(x)");
    item = "a.b";
    CKpString::GetFldPart(item, out);
    EXPECT_EQ(out, "a.b");
}

TEST(KpStringSql, ParseSelectSqlClause)
{
    // The outputs are shared by the calls below, so each call must also empty the clauses its
    // statement lacks: the second statement has no "where", and w must not keep the earlier one.
    QString s, f, w, g, h, o;
    QString sql = "SELECT a FROM t WHERE x=1 ORDER BY a";
    ASSERT_EQ(CKpString::ParseSelectSqlClause(sql, s, f, w, g, h, o, 0), 1);
    EXPECT_EQ(sql, "select a from t where x=1 order by a");
    EXPECT_EQ(QStringList({s, f, w, g, h, o}), QStringList({"a", "t", "x=1", "", "", "a"}));
    // The text is set again because the call before rewrote it in lower case. With the last
    // argument 1 each clause keeps its keyword and a leading blank, so joining the six parts
    // yields a statement again; with 0 only the bodies are returned.
    sql = "SELECT a FROM t WHERE x=1 ORDER BY a";
    ASSERT_EQ(CKpString::ParseSelectSqlClause(sql, s, f, w, g, h, o, 1), 1);
    EXPECT_EQ(QStringList({s, f, w, g, h, o}), QStringList({" select a", " from t", " where x=1", "", "", " order by a"}));

    sql = "select k, sum(v) from t group by k having sum(v)>1 order by k desc";
    ASSERT_EQ(CKpString::ParseSelectSqlClause(sql, s, f, w, g, h, o, 0), 1);
    EXPECT_EQ(QStringList({s, f, w, g, h, o}), QStringList({"k, sum(v)", "t", "", "k", "sum(v)>1", "k desc"}));

    // Refused are a select without "from", a clause keyword with nothing after it, and a statement
    // that is not a select.
    const char *bad[] = {"select a", "select a from  where x=1", "select a from t where  order by a",
                         "select a from t order by ", "update t set a=1"};
    for (const char *b : bad) {
        sql = b;
        EXPECT_EQ(CKpString::ParseSelectSqlClause(sql, s, f, w, g, h, o, 0), 0) << b;
    }
}

TEST(KpStringSql, ParseSysDate)
{
    // A fixed now, passed to ParseSysDateAt, gives the expected dates a known base.
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 30, 0));
    // A day offset keeps the time of day, while a month offset goes to midnight on the first of
    // the month: 15 March 2026 less one month is 1 February 2026, 00:00. 提前 counts forward and 过后
    // backward. The part in parentheses, half or full width, sets only the y, m and d flags, which
    // are all 1 without it. An offset of 0 reports an empty sign but keeps its unit. A unit of
    // years, a missing count and the part 年月日 are refused.
    const struct {
        const char *expr;
        int result;
        const char *sign;
        int count;
        const char *unit;
        int y, m, d;
        QDateTime date;
    } cases[] = {
        {"系统日期", 1, "", 0, "", 1, 1, 1, now},
        {"系统日期+3天", 1, "+", 3, "d", 1, 1, 1, now.addDays(3)},
        {"系统日期减2日", 1, "-", 2, "d", 1, 1, 1, now.addDays(-2)},
        {"系统日期(年月)-1月", 1, "-", 1, "m", 1, 1, 0, QDateTime(QDate(2026, 2, 1), QTime(0, 0))},
        {"系统日期（月日）加1M", 1, "+", 1, "m", 0, 1, 1, QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
        {"系统日期(月)", 1, "", 0, "", 0, 1, 0, now},
        {"系统日期(日)+0天", 1, "", 0, "d", 0, 0, 1, now},
        {"提前3天", 1, "+", 3, "d", 1, 1, 1, now.addDays(3)},
        {"过后(月日)7D", 1, "-", 7, "d", 0, 1, 1, now.addDays(-7)},
        {"提前(m)1m", 1, "+", 1, "m", 0, 1, 0, QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
        {"系统日期+12月", 1, "+", 12, "m", 1, 1, 1, QDateTime(QDate(2027, 3, 1), QTime(0, 0))},
        {"系统日期*3天", 0, "", 0, "", 1, 1, 1, QDateTime()},
        {"系统日期+3年", 0, "", 0, "", 1, 1, 1, QDateTime()},
        {"系统日期+", 0, "", 0, "", 1, 1, 1, QDateTime()},
        {"系统日期(年月日)+1天", 0, "", 0, "", 1, 1, 1, QDateTime()},
        {"提前", 0, "", 0, "", 1, 1, 1, QDateTime()},
        {"abc", 0, "", 0, "", 1, 1, 1, QDateTime()},
        // the count has all its digits, saturating beyond the range of int
        {"系统日期+2147483647月", 1, "+", 2147483647, "m", 1, 1, 1, QDateTime(QDate(2026, 3, 1).addMonths(2147483647), QTime(0, 0))},
        {"系统日期+99999999999天", 1, "+", 2147483647, "d", 1, 1, 1, now.addDays(2147483647)},
        {"提前-2147483648天", 1, "+", -2147483647 - 1, "d", 1, 1, 1, now.addDays(-2147483648LL)},
        {"提前1234567890天", 1, "+", 1234567890, "d", 1, 1, 1, now.addDays(1234567890)},
    };
    for (const auto &c : cases) {
        // None of these starting values is a valid result, so an output that was not written shows
        // up in the comparisons below.
        QString sign = "junk", unit;
        int count = -1, y = 9, m = 9, d = 9;
        QDateTime date;
        const int r = CKpString::ParseSysDateAt(now, QString::fromUtf8(c.expr), sign, count, unit, &date, &y, &m, &d);
        EXPECT_EQ(r, c.result) << c.expr;
        // For a refused expression only the result is checked, and the other columns of its row
        // are not read.
        if (!r)
            continue;
        EXPECT_EQ(sign, QString::fromUtf8(c.sign)) << c.expr;
        EXPECT_EQ(count, c.count) << c.expr;
        EXPECT_EQ(unit, QString::fromUtf8(c.unit)) << c.expr;
        EXPECT_EQ(QList<int>({y, m, d}), QList<int>({c.y, c.m, c.d})) << c.expr;
        EXPECT_EQ(date, c.date) << c.expr;
    }
    // month offsets across the year ends
    QString sign, unit;
    int count;
    QDateTime date;
    // The three flag outputs may be null when the caller does not need them. December 2026 plus 12
    // months must stay a December, the month where a remainder of 0 easily slips into the wrong
    // year.
    CKpString::ParseSysDateAt(QDateTime(QDate(2026, 12, 20), QTime(8, 0)), "系统日期+12月", sign, count, unit, &date,
                              nullptr, nullptr, nullptr);
    EXPECT_EQ(date, QDateTime(QDate(2027, 12, 1), QTime(0, 0)));
    // Counting months from zero, January 2026 is 2026*12 = 24312. Less 13 that is 24299 = 2024*12
    // + 11, which is December 2024.
    CKpString::ParseSysDateAt(QDateTime(QDate(2026, 1, 20), QTime(8, 0)), "系统日期-13月", sign, count, unit, &date,
                              nullptr, nullptr, nullptr);
    EXPECT_EQ(date, QDateTime(QDate(2024, 12, 1), QTime(0, 0)));
}

TEST(KpStringSql, GetPartDateCdtn)
{
    const QDateTime d(QDate(2024, 5, 7), QTime(9, 0));
    // The chosen parts decide the text compared: the month alone is unpadded, '5', the day alone
    // has two digits, '07', and month with day is '05-07'. The year alone is compared as year and
    // month, '2024-05'. With no part chosen the month is used. All three parts together, or an
    // unknown operator, give 0 and an empty output.
    const struct {
        const char *op;
        int jet, y, m, day, result;
        const char *out;
    } cases[] = {
        {"开头是", 1, 0, 1, 0, 1, " ( iif( isnull([d]), null, CStr( month([d]) ) ) like '5%') "},
        {"等于", 0, 0, 1, 0, 1, " ( [d] is not null and convert( varchar(2),month([d]) ) ='5') "},
        {"等于", 1, 0, 0, 1, 1, " ( iif( isnull([d]), null, right( format(CStr([d]),'yyyy-mm-dd'),2)  )='07') "},
        {"大于等于", 0, 0, 1, 1, 1, " ( [d] is not null and right( convert(varchar(10),[d],120),5 ) >='05-07') "},
        {"截止到", 1, 1, 1, 0, 1, " ( iif( isnull([d]), null, format(CStr([d]),'yyyy-mm') )<='2024-05') "},
        {"不包含", 0, 1, 0, 0, 1, " ( [d] is not null and left( convert(varchar(10),[d],120),7 )  not like '%2024-05%') "},
        {"末尾是", 1, 0, 0, 0, 1, " ( iif( isnull([d]), null, CStr( month([d]) ) ) like '%5') "},
        {"等于", 1, 1, 1, 1, 0, ""},
        {"相似", 1, 0, 1, 0, 0, ""},
    };
    for (const auto &c : cases) {
        QString out = "junk";
        EXPECT_EQ(CKpString::GetPartDateCdtn(out, "d", QString::fromUtf8(c.op), d, c.jet, c.y, c.m, c.day), c.result)
            << c.op;
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.op;
    }
}

// Operators and numbers read by their characters: ASCII blanks only around them, ASCII digits only,
// the letters without case (the Kelvin sign is a capital k).
TEST(KpStringSql, OperatorsAndNumbersByTheirCharacters)
{
    // Blanks are dropped at the ends only, so "not  like" with two blanks inside is unknown. The
    // no-break space U+00A0 and the ideographic space U+3000 are not dropped at all. The Kelvin
    // sign U+212A folds to k and passes, but the dotted capital I, U+0130, does not fold to a
    // plain i.
    const struct {
        const char *op;
        bool safe;
    } ops[] = {
        {"=", true}, {" \t<=\r\n", true}, {"LIKE", true}, {"Not Like", true}, {"begin like", true}, {"END LIKE ", true},
        {"li\u212Ae", true}, {"not  like", false}, {"=>", false}, {"\u00A0=", false}, {"=\u3000", false},
        {"l\u0130ke", false}, {"", false}, {"= =", false}, {"==", false}, {"like\n\n", true}, {"\v!=\f", true},
    };
    for (const auto &c : ops) {
        QString out;
        CKpString::GetCdtnExpr(out, QStringLiteral("name"), QString(), QString::fromUtf8(c.op), QStringLiteral("v"), QString());
        // A refused operator shows as the condition (1=0), so any other text means that it was
        // accepted.
        EXPECT_EQ(out != QLatin1String("(1=0) "), c.safe) << c.op;
    }
    // A number may lack digits on one side of the point but not on both, and an exponent needs at
    // least one digit. U+0661 is a digit in Unicode, so a general digit test would accept it; here
    // it must be refused.
    const _st_adbdd_field_ f = field("qty", "float");
    const struct {
        const char *value;
        bool number;
    } numbers[] = {
        {"12", true}, {" -1.5 ", true}, {"+.5", true}, {"5.", true}, {"1e-3", true}, {"2E+10\n", true}, {".", false},
        {"-", false}, {"1e", false}, {"1.2.3", false}, {"1e5.3", false}, {"\u0661", false}, {"\u00A012", false},
        {"12\u3000", false}, {"1 2", false}, {"0x10", false}, {"\t\t7\r", true},
    };
    for (const auto &c : numbers) {
        QString out;
        CKpString::GetCdtnExpr(out, &f, QString(), QStringLiteral("="), QString::fromUtf8(c.value), QString());
        EXPECT_EQ(!out.startsWith(QLatin1String("(1=0) ")), c.number) << c.value << " " << out.toStdString();
    }
    // KP_IsPlainNumberText is stricter than the reading of values above: an optional sign, digits
    // on both sides of a point, no exponent and no leading blank. One final newline is tolerated,
    // a second is not.
    const struct {
        const char *text;
        bool plain;
    } plains[] = {
        {"12", true}, {"-12.50", true}, {"+0", true}, {"12\n", true}, {"12\n\n", false}, {" 12", false}, {"12.", false},
        {".5", false}, {"1e3", false}, {"\u0662", false}, {"", false}, {"\n", false},
    };
    for (const auto &c : plains)
        EXPECT_EQ(KP_IsPlainNumberText(QString::fromUtf8(c.text)), c.plain) << c.text;
}
