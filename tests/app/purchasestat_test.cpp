// The purchase statistics (264-268) on both engines, built as the statistics view builds them: per
// month and material, per project under a material, the stock-in lines under both; the stage statistic
// over the dates typed, on every level.
#include "tests/app/StatFnFixture.h"

namespace purchasestat_test {

using kp::test::StatFnTest;
using namespace Qt::StringLiterals;

class PurchaseStatTest : public StatFnTest
{
protected:
    void SetUp() override
    {
        StatFnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"delete from mtrlInstock;delete from mtrlInstockDetail;delete from mtrlInPriceSum"_s);
        struct Line {
            const char *bill, *date, *project, *projectName, *mtrl, *name;
            double quantity, amount;
        };
        // M1 bought in October for P1 and in November for P1 and P2; M2 in November for P2
        const Line lines[] = {
            {"RK-1", "2026-10-05", "P1", "蓝湾花园", "M1", "水泥", 10, 3000}, {"RK-2", "2026-11-03", "P1", "蓝湾花园", "M1", "水泥", 5, 1500},
            {"RK-3", "2026-11-20", "P2", "金沙小区", "M1", "水泥", 2, 600},   {"RK-3", "2026-11-20", "P2", "金沙小区", "M2", "钢筋", 1, 4000},
        };
        QStringList bills;
        for (const Line &l : lines) {
            if (!bills.contains(QLatin1String(l.bill))) {
                bills << QLatin1String(l.bill);
                run(u"insert into mtrlInstock (instockId,inStockDate,projectId,projectName) values ('%1',#%2#,'%3','%4')"_s
                        .arg(QLatin1String(l.bill), QLatin1String(l.date), QLatin1String(l.project), QString::fromUtf8(l.projectName)));
            }
            run(u"insert into mtrlInstockDetail (instockId,materialInfoId,materialName,unit,quantity,amount) values ('%1','%2','%3','吨',%4,%5)"_s
                    .arg(QLatin1String(l.bill), QLatin1String(l.mtrl), QString::fromUtf8(l.name))
                    .arg(l.quantity)
                    .arg(l.amount));
        }
    }
    static QStringList sums() { return {u"lineCount"_s, u"quantity"_s, u"amount"_s}; }
    static QStringList lines() { return {u"instockId"_s, u"projectId"_s, u"materialInfoId"_s, u"quantity"_s}; }
    // The rows without their keys (the stock-in lines are keyed by their numbers).
    static QStringList cells(const QStringList &rows)
    {
        QStringList out;
        for (const QString &r : rows)
            out << r.section(u": "_s, 1);
        return out;
    }
};

TEST_P(PurchaseStatTest, MonthsMaterialsProjectsAndLines)
{
    EXPECT_EQ(level0(264, "", sums()), sorted({"2026-10|M1: 1 10 3000", "2026-11|M1: 2 7 2100", "2026-11|M2: 1 1 4000"})) << qPrintable(built.sql);
    // November's cement: its two projects, then P2's line
    EXPECT_EQ(levelUnder({u"2026-11|M1"_s}, sums()), sorted({"2026-11|M1|P1: 1 5 1500", "2026-11|M1|P2: 1 2 600"}));
    EXPECT_EQ(cells(levelUnder({u"2026-11|M1"_s, u"2026-11|M1|P2"_s}, lines())), QStringList{u"RK-3 P2 M1 2"_s});
}

TEST_P(PurchaseStatTest, StageSumsTheDatesTypedOnEveryLevel)
{
    struct Case {
        const char *dates;
        QStringList materials; // key: lines quantity amount
        QStringList m1Projects;
        QStringList m1P1Lines;
    };
    const Case cases[] = {
        {"", {"M1: 3 17 5100", "M2: 1 1 4000"}, {"M1|P1: 2 15 4500", "M1|P2: 1 2 600"}, {"RK-1 P1 M1 10", "RK-2 P1 M1 5"}},
        {"2026-11-01至2026-11-15", {"M1: 1 5 1500"}, {"M1|P1: 1 5 1500"}, {"RK-2 P1 M1 5"}},
        {"2026-12-01至2026-12-31", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dates);
        EXPECT_EQ(level0Page(267, {{"inStockDate", c.dates}}, sums()), sorted(c.materials)) << qPrintable(built.sql);
        EXPECT_EQ(levelUnder({u"M1"_s}, sums()), sorted(c.m1Projects));
        EXPECT_EQ(sorted(cells(levelUnder({u"M1"_s, u"M1|P1"_s}, lines()))), sorted(c.m1P1Lines));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PurchaseStatTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace purchasestat_test
