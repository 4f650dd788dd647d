// The suppliers' payables (385-390) on both engines: bills posted to the payable ledger as the
// business rules post them, read through the statistics as their view builds them, level by level.
#include "app/PostingHelpers.h"
#include "tests/app/StatFnFixture.h"

namespace prvdstat_test {

using kp::test::StatFnTest;

class PrvdStatTest : public StatFnTest
{
protected:
    void SetUp() override
    {
        StatFnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QString::fromUtf8("delete from provider;"
                              "insert into provider (providerId,provider,prvdType) values ('GYS-1','远航钢材','钢材');"
                              "insert into provider (providerId,provider,prvdType) values ('GYS-2','海天建材','水泥');"
                              "insert into subcontractor (subcontractorId,subcontractor) values ('FBS-1','宏达劳务');"
                              "insert into project (projectId,projectName) values ('P1','蓝湾花园');"
                              "insert into project (projectId,projectName) values ('P2','金沙小区')"));
        struct Bill {
            const char *table, *caption, *id, *date, *project, *party, *owed, *paid, *change;
        };
        // what the bills' rules post: a purchase, a rent-in, a payment, a refund (negative), another
        // purchase, and a subcontractor's progress (no supplier's)
        const Bill bills[] = {
            {"mtrlInstock", "材料采购", "CLCG-1", "2026-10-05", "P1", "GYS-1", "1000", "null", "1000"},
            {"mtrlRentIn", "材料租入", "CLZR-1", "2026-10-20", "P2", "GYS-1", "300", "", "300"},
            {"payOut", "付款单", "FKD-1", "2026-11-02", "P1", "GYS-1", "null", "800", "-800"},
            {"mtrlRefund", "材料退货", "CLTH-1", "2026-11-15", "P1", "GYS-2", "-100", "null", "-100"},
            {"mtrlInstock", "材料采购", "CLCG-2", "2026-11-16", "P2", "GYS-2", "500", "null", "500"},
            {"subletPrg", "分包进度", "FBJD-1", "2026-11-03", "P1", "FBS-1", "900", "null", "900"},
        };
        for (const Bill &b : bills)
            ASSERT_EQ(PostRecvPayLedger(0, QLatin1String(b.table), QString::fromUtf8(b.caption), QLatin1String(b.id),
                                        QLatin1String(b.date), QLatin1String(b.project), QLatin1String(b.party),
                                        QLatin1String(b.owed), QLatin1String(b.paid), QLatin1String(b.change),
                                        QStringLiteral("ins"), hooker.get()),
                      1)
                << b.id;
    }
    // bills, payable, paid, balance change
    static QStringList sums()
    {
        return {QStringLiteral("billCount"), QStringLiteral("totalAmount"), QStringLiteral("settleAmt"), QStringLiteral("balanceAmt")};
    }
    static QStringList bills() { return {QStringLiteral("billType"), QStringLiteral("projectName"), QStringLiteral("balanceAmt")}; }
};

TEST_P(PrvdStatTest, MonthsAndSuppliersSumTheirBills)
{
    struct Case {
        quint32 doid;
        QStringList level0;                 // key: bills payable paid balance
        QStringList chosen;                 // a row of level 0, then of level 1
        QStringList level1, level2;         // under the chosen rows (level 2: key: type project balance)
    };
    const Case cases[] = {
        // per month; a month per supplier; its bills
        {386,
         {"2026-10: 2 1300 0 1300", "2026-11: 3 400 800 -400"},
         {"2026-11", "GYS-2"},
         {"GYS-1: 1  800 -800", "GYS-2: 2 400  400"},
         {"CLCG-2: 材料采购 金沙小区 500", "CLTH-1: 材料退货 蓝湾花园 -100"}},
        // per supplier; a supplier per month; its bills
        {388,
         {"GYS-1: 3 1300 800 500", "GYS-2: 2 400  400"},
         {"GYS-1", "2026-10"},
         {"2026-10: 2 1300 0 1300", "2026-11: 1  800 -800"},
         {"CLCG-1: 材料采购 蓝湾花园 1000", "CLZR-1: 材料租入 金沙小区 300"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doid);
        EXPECT_EQ(level0(c.doid, "", sums()), sorted(c.level0)) << qPrintable(built.sql);
        EXPECT_EQ(levelUnder({c.chosen.at(0)}, sums()), sorted(c.level1));
        EXPECT_EQ(levelUnder(c.chosen, bills()), sorted(c.level2));
    }
    // a supplier typed: that supplier only
    EXPECT_EQ(level0(388, "provider|远航钢材|", sums()), QStringList{"GYS-1: 3 1300 800 500"});
}

TEST_P(PrvdStatTest, StageSumsTheDatesTyped)
{
    const QStringList range = {QStringLiteral("beginDate"), QStringLiteral("endDate"), QStringLiteral("billCount"),
                               QStringLiteral("totalAmount"), QStringLiteral("settleAmt"), QStringLiteral("balanceAmt")};
    struct Case {
        const char *dates;
        QStringList suppliers;   // key: first and last date, bills payable paid balance
        QStringList firstBills;  // the bills of GYS-1 in the stage
    };
    const Case cases[] = {
        {"", {"GYS-1: 2026-10-05 2026-11-02 3 1300 800 500", "GYS-2: 2026-11-15 2026-11-16 2 400  400"},
         {"CLCG-1: 材料采购 蓝湾花园 1000", "CLZR-1: 材料租入 金沙小区 300", "FKD-1: 付款单 蓝湾花园 -800"}},
        {"2026-10-15至2026-11-15", {"GYS-1: 2026-10-20 2026-11-02 2 300 800 -500", "GYS-2: 2026-11-15 2026-11-15 1 -100  -100"},
         {"CLZR-1: 材料租入 金沙小区 300", "FKD-1: 付款单 蓝湾花园 -800"}},
        {"2026-11-02", {"GYS-1: 2026-11-02 2026-11-02 1  800 -800"}, {"FKD-1: 付款单 蓝湾花园 -800"}},
        {"2026-12-01至2026-12-31", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dates);
        QStringList got = level0Page(390, {{"billDate", c.dates}}, range);
        // the dates as days (PostgreSQL gives a time with them)
        for (QString &row : got)
            row.replace(QStringLiteral(" 00:00:00"), QString());
        EXPECT_EQ(got, sorted(c.suppliers)) << qPrintable(built.sql);
        EXPECT_EQ(levelUnder({QStringLiteral("GYS-1")}, bills()), sorted(c.firstBills));
    }
}

// The parties' payables (330) name the suppliers beside the other parties: the finance bills pick them
// from the same list.
TEST_P(PrvdStatTest, PayablesNameTheSuppliers)
{
    const QStringList cols = {QStringLiteral("provider"), QStringLiteral("orgType"), QStringLiteral("balanceAmt")};
    EXPECT_EQ(level0(330, "", cols), (QStringList{QString::fromUtf8("FBS-1: 宏达劳务 分包商 900"), QString::fromUtf8("GYS-1: 远航钢材 供应商 500"),
                                                  QString::fromUtf8("GYS-2: 海天建材 供应商 400")}))
        << qPrintable(built.sql);
}

KP_POST_ENGINES(PrvdStatTest);

} // namespace prvdstat_test
