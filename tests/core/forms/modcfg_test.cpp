// The rules of the module-configuration readers: defaults and clamping.
#include "core/forms/ModCfgReader.h"

#include <gtest/gtest.h>

using namespace kpmodcfg;

// ToInt skips leading blanks, takes a sign and stops at the first character that is no digit, so "
// 7x" gives 7 and "abc" gives 0. A number too large ends at the highest int. Clamp01 then turns
// results below 0 into 0 and those above 1 into 1.
TEST(ModCfgRules, NumbersReadAsAtoi)
{
    struct Case { const char *text; int value; int clamped; } cases[] = {
        {"0", 0, 0}, {"1", 1, 1}, {"5", 5, 1}, {"-3", -3, 0}, {"2", 2, 1}, {"", 0, 0},
        {"abc", 0, 0}, {" 7x", 7, 1}, {"+1", 1, 1}, {"-1", -1, 0}, {"99999999999", 2147483647, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToInt(QString::fromUtf8(c.text)), c.value) << c.text;
        EXPECT_EQ(Clamp01(QString::fromUtf8(c.text)), c.clamped) << c.text;
    }
}

TEST(ModCfgRules, ModAttrDefaultsAndRows)
{
    // without a row: system numbering for keys '1' and '2', receipt flag 0x80 turns defPrintST off
    struct D { QChar key; int flags; int getNoWay; int defPrintST; } defs[] = {
        {u'1', 0x11, 0, 1}, {u'2', 0x91, 0, 0}, {u'0', 0x11, 1, 1}, {QChar(), 0x80, 1, 0},
    };
    // 0x91 contains 0x80 and 0x11 does not, which is why defPrintST differs between the first two
    // rows. A null key counts as neither '1' nor '2'.
    for (const D &d : defs) {
        const ModAttrInfo m = DefaultModAttr(d.key, d.flags);
        EXPECT_EQ(m.getNoWay, d.getNoWay);
        EXPECT_EQ(m.defPrintST, d.defPrintST);
        EXPECT_EQ(m.useSvAndPrint, 0);
        EXPECT_EQ(m.enableAttach, 0);
        EXPECT_EQ(m.reserved, 0);
    }
    // a row: key '1' always numbers by the system; the others clamp; defPrintST is kept
    ModAttrInfo m = RowModAttr(u'1', QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7"));
    // The row's text says "1", but the key type wins.
    EXPECT_EQ(m.getNoWay, 0);
    EXPECT_EQ(m.useSvAndPrint, 1);
    EXPECT_EQ(m.defPrintST, 2);
    EXPECT_EQ(m.enableAttach, 1);
    m = RowModAttr(u'2', QStringLiteral("5"), QStringLiteral("-1"), QStringLiteral("0"), QString());
    EXPECT_EQ(m.getNoWay, 1);
    EXPECT_EQ(m.useSvAndPrint, 0);
    EXPECT_EQ(m.defPrintST, 0);
    EXPECT_EQ(m.enableAttach, 0);
    EXPECT_EQ(RowModAttr(u'0', QStringLiteral("-3"), {}, {}, {}).getNoWay, 0);
}

TEST(ModCfgRules, DetailRowCount)
{
    // A count of 0, an empty text or one above 100 is replaced by the default and not clamped: 3
    // with the flag, 5 without. So "101" gives 5, while "100" is still taken as it is.
    EXPECT_EQ(DetailRowCount(QStringLiteral("0"), true), 3);
    EXPECT_EQ(DetailRowCount(QStringLiteral("101"), false), 5);
    EXPECT_EQ(DetailRowCount(QStringLiteral("100"), false), 100);
    EXPECT_EQ(DetailRowCount(QStringLiteral("1"), true), 1);
    EXPECT_EQ(DetailRowCount(QString(), false), 5);
}
