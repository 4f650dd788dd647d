// CKpRs on both engines: the reading pattern, texts of values, failed reads, shared copies.
#include "tests/core/data/AgentFixture.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using kp::test::MessageBoxScript;

namespace {

class KpRs : public AgentTest {};

TEST_P(KpRs, ReadingPatternAndValueTexts)
{
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select userID, userName, password, amt, d, note from kpUser order by userID")), 1);
    QStringList seen;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (short i = 0; i < 6; ++i) {
            QString v = QStringLiteral("old");
            EXPECT_EQ(rs.GetFldVal(i, v), 1);
            row << v;
        }
        seen << row.join(u'|');
    }
    EXPECT_EQ(rs.IsEOF(), -1);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1|Admin|x|1.5|2024-01-05 10:30:00|"), QStringLiteral("2|bob||10|2024-03-01|")}));
    QString v;
    EXPECT_EQ(rs.MoveFirst(), 1);
    EXPECT_EQ(rs.GetFldVal(QStringLiteral("USERNAME"), v), 1);
    EXPECT_EQ(v, QStringLiteral("Admin"));
    EXPECT_EQ(rs.MoveLast(), 1);
    EXPECT_EQ(rs.GetFldVal(QStringLiteral("username"), v), 1);
    EXPECT_EQ(v, QStringLiteral("bob"));
    EXPECT_EQ(rs.MovePrev(), 1);
    EXPECT_EQ(rs.MovePrev(), 1);
    EXPECT_EQ(rs.IsBOF(), -1);
}

TEST_P(KpRs, EmptyResultAndClosedWrapper)
{
    CKpRs never;
    EXPECT_EQ(never.Close(), 1);
    EXPECT_EQ(never.IsOpen(), 0);
    EXPECT_EQ(never.IsEOF(), 0);
    QString v = QStringLiteral("keep");
    EXPECT_EQ(never.GetFldVal(short(0), v), 0);
    EXPECT_EQ(v, QStringLiteral("keep"));
    EXPECT_EQ(never.MoveNext(), 0);

    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select * from kpUser where userID='none'")), 1);
    EXPECT_EQ(rs.IsEOF(), -1);
    EXPECT_EQ(rs.IsBOF(), -1);
    rs.Close();
    EXPECT_EQ(rs.IsOpen(), 0);
}

TEST_P(KpRs, FailedFieldReadTellsTheUserAndGivesNothing)
{
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select userID, userName, amt from kpUser")), 1);
    QString v = QStringLiteral("previous");
    EXPECT_EQ(rs.GetFldVal(short(5), v), 0);
    EXPECT_EQ(v, QString());
    v = QStringLiteral("previous");
    EXPECT_EQ(rs.GetFldVal(QStringLiteral("nope"), v), 0);
    EXPECT_EQ(v, QString());
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("在获取第 5 个字段的值时发生错误。"), QStringLiteral("在获取字段 nope 的值时发生错误。")}));
}

TEST_P(KpRs, FailedOpenIsReportedOnceAndTheWrapperStaysUsable)
{
    CKpRs rs;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(rs.GetRs(QStringLiteral("select * from noSuchTable")), 0);
        EXPECT_EQ(boxes.count(), 1);
    }
    EXPECT_EQ(rs.IsEOF(), 0);
    EXPECT_EQ(rs.GetRs(QStringLiteral("select count(*) from kpUser")), 1);
}

TEST_P(KpRs, CopiesShareTheCurrentRow)
{
    CKpRs a;
    ASSERT_EQ(a.GetRs(QStringLiteral("select userID from kpUser order by userID")), 1);
    CKpRs b = a;
    b.MoveNext();
    QString v;
    a.GetFldVal(short(0), v);
    EXPECT_EQ(v, QStringLiteral("2"));
    CKpRs c;
    c = b;
    c.MoveNext();
    EXPECT_EQ(a.IsEOF(), -1);
}

TEST_P(KpRs, ThroughAnotherAgent)
{
    CDataAgent other;
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(&other, QStringLiteral("select count(*) from kpUser")), 1);
    QString v;
    rs.GetFldVal(short(0), v);
    EXPECT_EQ(v, QStringLiteral("2"));
    EXPECT_NE(other.GetConn(), agent->GetConn());
}

TEST(KpRsText, NumbersAndDatesWithoutLocale)
{
    EXPECT_EQ(CKpRs::ValueText(QVariant(2.5), DbType::Real), QStringLiteral("2.5"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(3.0), DbType::Real), QStringLiteral("3"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(0.1 + 0.2), DbType::Real), QStringLiteral("0.3"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(QStringLiteral("12.5000")), DbType::Numeric), QStringLiteral("12.5"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(QStringLiteral("100.0000")), DbType::Numeric), QStringLiteral("100"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(QStringLiteral("2024-01-05 00:00:00")), DbType::DateTime), QStringLiteral("2024-01-05"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(QStringLiteral("2024-1-5 08:09:10")), DbType::DateTime), QStringLiteral("2024-01-05 08:09:10"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(qlonglong(-7)), DbType::Integer), QStringLiteral("-7"));
    EXPECT_EQ(CKpRs::ValueText(QVariant(QByteArray("ab")), DbType::Blob), QString());
    EXPECT_EQ(CKpRs::ValueText(QVariant(), DbType::Null), QString());
}

// Numbers are written as QString::number writes them ("%.15g" for reals): every magnitude, the
// rounding edges and a spread of random values.
TEST(KpRsText, NumbersAsQtWritesThem)
{
    std::vector<double> reals = {0.0, -0.0, 1.0, -1.0, 0.1, 2.675, 1.0 / 3, 2.0 / 3, 1e15, 1e16, 999999999999999.0,
                                 9999999999999995.0, 123456789012345678.0, 1e-4, 1e-5, 0.00012345, 1.5e300, -4.9e-324,
                                 std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 1e21, 100.0,
                                 0.5, 1234567.891, -1234567.891, 5e-5, 0.000099999999999999995,
                                 // exact halves at the 16th digit: Qt rounds them up, printf to even
                                 123456789012344.5, -886982853071860.5, 12345678901234.25, 1234567890123.125};
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> exp10(-30, 30);
    for (int i = 0; i < 20000; ++i)
        reals.push_back(mant(gen) * std::pow(10.0, exp10(gen)));
    for (int i = 0; i < 2000; ++i)
        reals.push_back(std::round(mant(gen) * 1e6) / 100);   // money-like values
    for (double d : reals)
        ASSERT_EQ(CKpRs::ValueText(QVariant(d), DbType::Real), QString::number(d, 'g', 15)) << d;
    for (qlonglong n : {0LL, 7LL, -7LL, 1234567890123LL, std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min()})
        EXPECT_EQ(CKpRs::ValueText(QVariant(n), DbType::Integer), QString::number(n));
    EXPECT_EQ(CKpRs::ValueText(QVariant(int(-42)), DbType::Integer), QStringLiteral("-42"));
}

KP_AGENT_ENGINES(KpRs);

} // namespace
