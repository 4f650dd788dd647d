// Money texts: the forms read (plain decimals and the exponent form), rounding past four decimals,
// refusals, and the shortest text written back.
#include "app/KpMoney.h"

#include <gtest/gtest.h>

namespace {

TEST(KpMoney, ParsesAndWritesBack)
{
    struct Case { const char *text; bool ok; qint64 units; const char *written; };
    const Case cases[] = {
        {"", true, 0, "0"},
        {"  ", true, 0, "0"},
        {"0", true, 0, "0"},
        {"-0", true, 0, "0"},
        {"300", true, 3000000, "300"},
        {" -12.50 ", true, -125000, "-12.5"},
        {"+3", true, 30000, "3"},
        {".25", true, 2500, "0.25"},
        {"5.", true, 50000, "5"},
        {"0.05", true, 500, "0.05"},
        {"0.1234", true, 1234, "0.1234"},
        {"-0.0001", true, -1, "-0.0001"},
        {"1.23455", true, 12346, "1.2346"},
        {"1.23454999", true, 12345, "1.2345"},
        {"-0.00005", true, -1, "-0.0001"},
        {"-0.00004", true, 0, "0"},
        {"000000000000000012", true, 120000, "12"},
        {"99999999999999.9999", true, 999999999999999999LL, "99999999999999.9999"},
        {"123456789012345", false, 0, ""},
        {"123456789012345e-5", true, 12345678901235LL, "1234567890.1235"},
        {"1e3", true, 10000000, "1000"},
        {"2.5E-2", true, 250, "0.025"},
        {"-", false, 0, ""},
        {".", false, 0, ""},
        {"+.", false, 0, ""},
        {"1.2.3", false, 0, ""},
        {"12a", false, 0, ""},
        {"1,000", false, 0, ""},
        {"１２", false, 0, ""},
        {"1); drop table x", false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KpMoney m = KpMoney::fromUnits(77);
        ASSERT_EQ(KpMoney::parse(QString::fromUtf8(c.text), &m), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(m.units(), c.units);
        EXPECT_EQ(m.toString(), QLatin1String(c.written));
    }
    EXPECT_EQ(KpMoney::fromUnits(-1234567890123456789LL).toString(), QStringLiteral("-123456789012345.6789"));
}

}  // namespace
