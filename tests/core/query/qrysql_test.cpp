// Bracket repair and condition texts of kept condition arrays.
#include "core/query/QrySql.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

namespace qrysql_test {
using fhelp::F;

// Checks how kept query conditions become SQL text. One test repairs bracket counts, one builds
// condition texts from lists of conditions, and one builds whole SELECT statements, including
// calls of a table function. The last two set global modes and fill a local catalogue whose select
// lists tell plain columns from computed ones. Texts are compared exactly, so the doubled and
// trailing spaces in the expected strings matter.
TEST(QrySql, BalanceBrackets)
{
    // depth is the number of opening brackets minus closing ones in the text. With 2, two closing
    // brackets are appended. With -1, one opening bracket goes in front, but behind the keyword if
    // there is one, so that the keyword stays outside the bracket.
    struct Case { const char *in; int depth; const char *keyword; const char *out; };
    const Case cases[] = {
        {"a=1", 0, "", "a=1"},
        {"((a=1", 2, "", "((a=1))"},
        {"a=1)", -1, "", "(a=1)"},
        {" having sum(x)>1)", -1, " having ", " having (sum(x)>1)"},
        {" where a=1))", -2, " where ", " where ((a=1))"},
    };
    for (const Case &c : cases) {
        QString t = QString::fromUtf8(c.in);
        BalanceQryBrackets(t, c.depth, QString::fromUtf8(c.keyword));
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(QrySql, StatCdtn)
{
    g_nDbKind = 0;
    g_nRunMode = 0;
    fhelp::Catalog cat;
    cat.add(1, "t", {F("name"), F("amt", "money"), F("total"), F("city")});
    cat.blk(1)->selectListJet = QStringLiteral("name, amt, sum(x) as total, c.city");
    const _st_adbdd_field_ *name = cat.fld(1, "name"), *amt = cat.fld(1, "amt"), *total = cat.fld(1, "total"),
                           *city = cat.fld(1, "city");
    const _st_adbdd_field_ other = F("nowhere");

    // In these rows matchIdx 0 gives = with a quoted value and 21 gives = with a bare number.
    // combinWay joins a row to the one after it: 1 is and, 2 is or. The 2 on the first row
    // therefore puts the or before amt.
    auto cdtn = [](const _st_adbdd_field_ *f, int way, const char *v, int lb, int rb, int comb) {
        _st_QryCdtn c;
        c.field = f;
        c.matchIdx = way;
        c.matchObj = QString::fromUtf8(v);
        c.leftBracket = lb;
        c.rightBracket = rb;
        c.combinWay = comb;
        return c;
    };
    QList<_st_QryCdtn> l = {cdtn(name, 0, "O'K", 1, 0, 2), cdtn(amt, 21, "5", 0, 1, 1), cdtn(&other, 0, "x", 0, 0, 1),
                            cdtn(city, 2, "", 0, 0, 1)};
    const QString plain = BuildStatCdtn(&l, 1, 0);
    // The field of no condition's name and an empty "包含" contribute nothing, not even a joint.
    EXPECT_EQ(plain, QStringLiteral("((a.[name] = 'O''K')   or (a.[amt] = 5) )"));

    // From the SELECT text: the number and the aggregated fields drop out, the open bracket is closed.
    l = {cdtn(name, 0, "a", 1, 0, 1), cdtn(total, 0, "1", 0, 1, 1), cdtn(city, 0, "x", 0, 0, 1)};
    // The closing bracket sat on total and is lost with it, so the one opened before name is
    // closed at the very end. city appears as c.city, the expression the select list holds for it.
    const QString sel = BuildStatCdtn(&l, 1, 1);
    EXPECT_EQ(sel, QStringLiteral("(([name] = 'a')  and (c.city = 'x') )"));
    // A null list and an empty one both give an empty text, not a pair of empty brackets.
    EXPECT_TRUE(BuildStatCdtn(nullptr, 1, 0).isEmpty());
    QList<_st_QryCdtn> none;
    EXPECT_TRUE(BuildStatCdtn(&none, 1, 1).isEmpty());
}

// Statements of the advanced query from rows, display and sort columns.
TEST(QrySql, SelectStatements)
{
    g_nRunMode = 0;
    fhelp::Catalog cat;
    cat.add(1, "t", {F("name", "varchar", "名称"), F("city", "varchar", "城市"), F("total", "money", "合计"),
                     F("amt", "money", "金额"), F("po", "printonly", "打印")});
    cat.add(3, "billAudit", {F("auditId")});
    _st_adbdd_do_ *b = cat.blk(1);
    b->selectListJet = QStringLiteral("name, city, sum(amt) as total, amt");
    b->selectListSql = QStringLiteral("name, city, sum(amt) as total, isnull(amt,0) as amt");
    // The ORDER BY in this tail is cut off in every expected statement below, even when no sort
    // column is given; only the GROUP BY part is kept.
    b->sqlTail = QStringLiteral("group by name, city, amt order by name");
    const _st_adbdd_field_ *name = cat.fld(1, "name"), *total = cat.fld(1, "total"), *city = cat.fld(1, "city");

    auto row = [](const _st_adbdd_field_ *f, int way, const char *v, int lb, int rb, int comb) {
        _st_QryCdtn c;
        c.field = f;
        c.matchIdx = way;
        c.matchObj = QString::fromUtf8(v);
        c.leftBracket = lb;
        c.rightBracket = rb;
        c.combinWay = comb;
        return c;
    };
    struct Case {
        const char *what;
        int dbKind;
        const char *fixed;
        QList<_st_QryCdtn> rows;
        QStringList dis, sort;
        const char *sql, *text;
    };
    // 打印 is a printonly field: it comes back among the display columns but adds no column to the
    // SELECT.
    const QStringList dis = {QStringLiteral("名称"), QStringLiteral("打印"), QStringLiteral("合计")};
    // In the second case the bracket opens at name and closes at total. name goes to WHERE and the
    // aggregate total to HAVING, so one part lacks a closing bracket and the other an opening one,
    // and each is repaired by itself. The readable text is not split and keeps the user's single
    // pair.
    const Case cases[] = {
        {"nothing to filter", 0, "", {}, dis, {},
         "select name as kpRowID,name,sum(amt) as total from t  group by name, city, amt ", " 全部 "},
        {"brackets split between WHERE and HAVING", 0, "",
         {row(name, 0, "a", 1, 0, 1), row(total, 23, "5", 0, 1, 0), row(city, 2, "", 0, 0, 1)}, dis,
         {QStringLiteral("合计↓"), QStringLiteral("名称")},
         "select name as kpRowID,name,sum(amt) as total from t where ((([name] = 'a') )) group by name, city, amt "
         " having ((sum(amt) > 5) ) order by sum(amt) desc,name asc",
         "(名称 等于 a  <b>并且</b> 合计 大于 5 )"},
        {"the server form orders a computed column by its name", 3, "", {row(city, 0, "<b>", 0, 0, 1)}, dis,
         {QStringLiteral("合计↑"), QStringLiteral("金额↓")},
         "select name as kpRowID,name,sum(amt) as total from t where (([city] = '<b>') ) group by name, city, amt "
         " order by total asc,amt desc",
         "城市 等于 &lt;b&gt; "},
        {"the fixed condition", 0, "city<>''", {}, {QStringLiteral("城市")}, {},
         "select name as kpRowID,city from t  where  (city<>'') group by name, city, amt ", " 全部 "},
    };
    for (const Case &c : cases) {
        g_nDbKind = c.dbKind;
        b->fixedCdtn = QString::fromUtf8(c.fixed);
        QStringList outDis, outSort;
        QList<_st_QryCdtn> outRows;
        QString sql, text;
        // Starts at a value that is not expected, so the 1 checked below must have been written by
        // the call.
        int autoLoad = 5;
        _stQryCfgParam p;
        p.colsDO = p.cdtnDO = 1;
        p.disCols = &outDis;
        p.sortCols = &outSort;
        p.cdtns = &outRows;
        p.sql = &sql;
        p.cdtnText = &text;
        p.autoLoad = &autoLoad;
        ASSERT_EQ(BuildQrySelectSql(&p, c.rows, c.dis, c.sort, 1), 1) << c.what;
        EXPECT_EQ(sql, QString::fromUtf8(c.sql)) << c.what << "\n" << qPrintable(sql);
        // Angle brackets in a value are escaped in this text, while the SQL keeps them as typed.
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(outDis, c.dis) << c.what;
        EXPECT_EQ(outRows.size(), c.rows.size()) << c.what;
        // The sort columns come back as two entries each, so two chosen columns give a list of
        // four.
        EXPECT_EQ(outSort.size(), c.sort.size() * 2) << c.what;
        EXPECT_EQ(autoLoad, 1) << c.what;
    }
    // The last case left a fixed condition on the block; it would otherwise turn up in the
    // statistics statements below.
    g_nDbKind = 0;
    b->fixedCdtn.clear();

    // No display column.
    {
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        _stQryCfgParam p;
        p.colsDO = 1;
        EXPECT_EQ(BuildQrySelectSql(&p, {}, {}, {}, 0), 0);
        EXPECT_EQ(mb.last().text, QStringLiteral("请至少选择一个显示列"));
    }

    // Statistics: the data object's function with its arguments, NULL for an empty number.
    b->dataSource = QStringLiteral("fn_custStat(name,amt)");
    b->sqlTail.clear();
    QString sql;
    QList<_st_QryCdtn> out;
    _stQryCfgParam p;
    p.colsDO = p.cdtnDO = 1;
    p.statMode = 1;
    p.sql = &sql;
    p.cdtns = &out;
    const QList<_st_QryCdtn> rows = {row(name, 0, "O'K", 0, 0, 1)};
    ASSERT_EQ(BuildQrySelectSql(&p, rows, {QStringLiteral("名称")}, {}, 0), 1);
    // The condition on name is used twice, as the function's first argument and in WHERE, with its
    // quote doubled in both places. amt has no condition and is passed as NULL.
    EXPECT_EQ(sql, QStringLiteral("select name as kpRowID,name from fn_custStat('O''K',NULL) where (([name] = 'O''K') ) "));
    ASSERT_EQ(BuildQrySelectSql(&p, {}, {QStringLiteral("名称")}, {}, 0), 1);
    // Without conditions a text argument becomes an empty string, and the WHERE disappears.
    EXPECT_EQ(sql, QStringLiteral("select name as kpRowID,name from fn_custStat('',NULL)  "));
    // An argument that names no field of the data object makes the call fail with 0.
    b->dataSource = QStringLiteral("fn_custStat(name,nowhere)");
    EXPECT_EQ(BuildQrySelectSql(&p, rows, {QStringLiteral("名称")}, {}, 0), 0);
    // a function without arguments keeps its parentheses
    b->dataSource = QStringLiteral("fn_custAll()");
    ASSERT_EQ(BuildQrySelectSql(&p, {}, {QStringLiteral("名称")}, {}, 0), 1);
    EXPECT_EQ(sql, QStringLiteral("select name as kpRowID,name from fn_custAll()  "));
}

}  // namespace qrysql_test
