// The rent statistics (317-320) on both engines, built as the statistics view builds them: the stage
// statistic over the dates typed on its page, the same dates on its months and bills; the month
// statistic over all of them.
#include "tests/app/StatFnFixture.h"

namespace rentstat_test {

using kp::test::StatFnTest;
using namespace Qt::StringLiterals;

// Every test starts from the same five bills on two contracts of one provider, so the stage and
// month statistics can be checked against one set of hand-worked totals. The column lists below
// fix the order of the numbers in every expected row.
class RentStatTest : public StatFnTest
{
protected:
    void SetUp() override
    {
        // The base set-up may skip or fail, but that only returns from its own function, so the
        // state is tested here before any SQL is run.
        StatFnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // P1: rent-ins of 100 (Oct 5) and 50 (Nov 3), a return of 30 with 2 lost (Nov 20), a settlement
        // of 800 (Dec 1); P2: a rent-in of 10 (Nov 10)
        run(QString::fromUtf8(
            "delete from riContract;delete from mtrlRentIn;delete from mtrlRentInDet;delete from RIReturn;delete from RIReturnDet;"
            "delete from RIRSolatiumDet;delete from RIRSurchargeDet;delete from RISettle;"
            "insert into riContract (riContractId,projectId,projectName,providerId,provider) values ('ZL-1','P1','蓝湾花园','GYS-1','远航租赁');"
            "insert into riContract (riContractId,projectId,projectName,providerId,provider) values ('ZL-2','P2','金沙小区','GYS-1','远航租赁');"
            "insert into mtrlRentIn (rentInId,rentInDate,riContractId,projectId,projectName,totalAmount) values ('ZR-1',#2026-10-05#,'ZL-1','P1','蓝湾花园',20);"
            "insert into mtrlRentInDet (rentInId,materialName,inQtty) values ('ZR-1','钢管',100);"
            "insert into mtrlRentIn (rentInId,rentInDate,riContractId,projectId,projectName,totalAmount) values ('ZR-2',#2026-11-03#,'ZL-1','P1','蓝湾花园',5);"
            "insert into mtrlRentInDet (rentInId,materialName,inQtty) values ('ZR-2','钢管',50);"
            "insert into mtrlRentIn (rentInId,rentInDate,riContractId,projectId,projectName,totalAmount) values ('ZR-3',#2026-11-10#,'ZL-2','P2','金沙小区',0);"
            "insert into mtrlRentInDet (rentInId,materialName,inQtty) values ('ZR-3','扣件',10);"
            "insert into RIReturn (RIReturnId,RIReturnDate,riContractId,projectId,projectName) values ('HZ-1',#2026-11-20#,'ZL-1','P1','蓝湾花园');"
            "insert into RIReturnDet (RIReturnId,materialName,outQtty) values ('HZ-1','钢管',30);"
            "insert into RIRSolatiumDet (RIReturnId,dmMtrlName,dmQtty,solatiumAmt,isLost) values ('HZ-1','钢管',2,40,'是');"
            "insert into RISettle (RISettleId,riContractId,provider,projectId,projectName,rentSettleDate,settleTotalAmount) values ('JS-1','ZL-1','远航租赁','P1','蓝湾花园',#2026-12-01#,800)"));
    }
    // bills, rented in, returned, lost, on rent, surcharges, compensation, settled
    static QStringList sums()
    {
        // The order must match the positions in the expected texts. On rent is rented in less
        // returned less lost: for P1 150 - 30 - 2 = 118. The surcharge of 25 is the totalAmount of
        // its two rent-ins, 20 + 5.
        return {u"billCount"_s, u"rentInQtty"_s, u"returnQtty"_s, u"lostQtty"_s, u"onrentQtty"_s,
                u"surchargeAmount"_s, u"solatiumAmount"_s, u"settleAmount"_s};
    }
    static QStringList stage()
    {
        // The dates come first because the stage rows show them before the sums. They are the
        // first and last bill dates found, not the limits typed: 2026-11-01 to 2026-11-15 gives P1
        // 2026-11-03 twice.
        QStringList c{u"beginDate"_s, u"endDate"_s};
        return c + sums();
    }
    static QStringList bills() { return {u"billType"_s, u"rentInQtty"_s, u"returnQtty"_s}; }
    // Edits the rows in place, cutting a midnight time from both date columns so that the expected
    // texts can hold plain dates.
    static void days(QStringList &rows)
    {
        for (QString &r : rows)
            r.replace(u" 00:00:00"_s, QString());
    }
};

TEST_P(RentStatTest, StageSumsTheDatesTypedDownToItsMonthsAndBills)
{
    struct Case {
        const char *dates;
        QStringList projects;   // key: first and last date, sums
        QStringList p1Months;   // P1's months in the stage: key: sums
        QStringList p1NovBills; // P1's bills of November in the stage
    };
    // An empty text sets no limit, 至 joins the two ends of a range, and a single date means that
    // day alone. For 2026-11-20 only the return HZ-1 counts, so on rent is 0 - 30 - 2 = -32, and
    // the surcharge is expected as empty text, not 0, hence the two spaces.
    const Case cases[] = {
        {"",
         {"P1: 2026-10-05 2026-12-01 4 150 30 2 118 25 40 800", "P2: 2026-11-10 2026-11-10 1 10 0 0 10 0 0 0"},
         {"2026-10: 1 100 0 0 100 20 0 0", "2026-11: 2 50 30 2 18 5 40 0", "2026-12: 1 0 0 0 0 0 0 800"},
         {"HZ-1: 材料还租 0 30", "ZR-2: 材料租入 50 0"}},
        {"2026-11-01至2026-11-15",
         {"P1: 2026-11-03 2026-11-03 1 50 0 0 50 5 0 0", "P2: 2026-11-10 2026-11-10 1 10 0 0 10 0 0 0"},
         {"2026-11: 1 50 0 0 50 5 0 0"},
         {"ZR-2: 材料租入 50 0"}},
        {"2026-11-20", {"P1: 2026-11-20 2026-11-20 1 0 30 2 -32  40 0"}, {"2026-11: 1 0 30 2 -32  40 0"}, {"HZ-1: 材料还租 0 30"}},
        {"2027-01-01至2027-01-31", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dates);
        // This call must come first: the levelUnder calls below pass no dates and open the levels
        // of the statistic built here.
        QStringList got = level0Page(320, {{"billDate", c.dates}}, stage());
        days(got);
        EXPECT_EQ(got, sorted(c.projects)) << qPrintable(built.sql);
        EXPECT_EQ(levelUnder({u"P1"_s}, sums()), sorted(c.p1Months));
        EXPECT_EQ(levelUnder({u"P1"_s, u"2026-11"_s}, bills()), sorted(c.p1NovBills));
    }
}

TEST_P(RentStatTest, MonthSumsEveryBill)
{
    EXPECT_EQ(level0(317, "", sums()), sorted({"P1: 4 150 30 2 118 25 40 800", "P2: 1 10 0 0 10 0 0 0"})) << qPrintable(built.sql);
    // On rent is each month's own movement, not a running balance: November gives 50 - 30 - 2 =
    // 18, and the months add up to 100 + 18 + 0 = 118.
    EXPECT_EQ(levelUnder({u"P1"_s}, sums()),
              sorted({"2026-10: 1 100 0 0 100 20 0 0", "2026-11: 2 50 30 2 18 5 40 0", "2026-12: 1 0 0 0 0 0 0 800"}));
    EXPECT_EQ(levelUnder({u"P2"_s}, sums()), QStringList{u"2026-11: 1 10 0 0 10 0 0 0"_s});
}

INSTANTIATE_TEST_SUITE_P(Engines, RentStatTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace rentstat_test
