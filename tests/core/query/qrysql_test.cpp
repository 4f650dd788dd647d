// Bracket repair and condition texts of kept condition arrays.
#include "core/query/QrySql.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

namespace qrysql_test {
using fhelp::F;

TEST(QrySql, BalanceBrackets)
{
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
    const QString sel = BuildStatCdtn(&l, 1, 1);
    EXPECT_EQ(sel, QStringLiteral("(([name] = 'a')  and (c.city = 'x') )"));
    EXPECT_TRUE(BuildStatCdtn(nullptr, 1, 0).isEmpty());
    QList<_st_QryCdtn> none;
    EXPECT_TRUE(BuildStatCdtn(&none, 1, 1).isEmpty());
}

}  // namespace qrysql_test
