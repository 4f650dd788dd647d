// The rent settlement computation on ledgers posted through PostRentBill: the four day-count modes,
// the four methods agreeing, prices missing, negatives, the carried-over settlement row, stops,
// surcharges and compensation in the final line, a saved settlement read from its snapshot, an
// invalid mode and period.
#include "app/material/RentLedger.h"
#include "app/material/RentSettleCalc.h"
#include "tests/app/PostFixture.h"

namespace rentsettle_test {

using namespace Qt::StringLiterals;

class RentSettleTest : public PostTest
{
protected:
    int det = 0;
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"v_RISettle", "v_RISettle_copy", "RIStopBill", "RISettle", "mtrlRentIn", "mtrlRentInDet", "RIReturn",
                              "RIReturnDet", "RIRSolatiumDet", "RISurchargeDet", "RIRSurchargeDet", "v_riDayPrice"})
            run(u"delete from "_s + QLatin1String(t));
    }
    // Posts through the ledger as the hookers do, in a transaction.
    void post(const QString &tbl, const QString &caption, const QString &id, const QString &date, const QString &order = {})
    {
        ASSERT_TRUE(agent->BeginTrans());
        const int r = PostRentBill(0, tbl, caption, id, QString(), date, order, QString(), u"ins"_s, hooker.get());
        EXPECT_TRUE(r ? agent->CommitTrans() : agent->RollbackTrans());
        ASSERT_EQ(r, 1) << qPrintable(tbl + u' ' + id);
    }
    void rentIn(const QString &id, const QString &date, const QString &mtrl, double qty)
    {
        run(u"insert into mtrlRentIn (rentInId,riContractId,rentInDate,projectId) values ('%1','HT1',#%2#,'P1')"_s.arg(id, date));
        run(u"insert into mtrlRentInDet (rentInId,materialInfoId,materialName,spec,inQtty) values ('%1','M-%2','%2','Φ48',%3)"_s.arg(id, mtrl).arg(qty));
        post(u"mtrlRentIn"_s, u"材料租入"_s, id, date);
    }
    void giveBack(const QString &id, const QString &date, const QString &mtrl, double qty, double lost = 0)
    {
        run(u"insert into RIReturn (RIReturnId,riContractId,RIReturnDate,projectId) values ('%1','HT1',#%2#,'P1')"_s.arg(id, date));
        run(u"insert into RIReturnDet (RIReturnId,materialInfoId,materialName,spec,outQtty) values ('%1','M-%2','%2','Φ48',%3)"_s.arg(id, mtrl).arg(qty));
        if (lost > 0)
            run(u"insert into RIRSolatiumDet (RIReturnId,solatiumId,solatiumName,dmMtrlId,dmMtrlName,dmMtrlSpec,dmPiece,dmQtty,solatiumPrice,solatiumAmt,isLost) "
                "values ('%1',1,'丢失','M-%2','%2','Φ48',%3,%3,20,%4,'是')"_s.arg(id, mtrl).arg(lost).arg(lost * 20));
        post(u"RIReturn"_s, u"材料还租"_s, id, date);
    }
    void price(const QString &mtrl, double p, const QString &settle = u"new"_s)
    {
        run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('%1','HT1','%2',%3)"_s.arg(settle, mtrl).arg(p));
    }
    static RentSettleInput input(const char *mode, int method, const char *begin, const char *end)
    {
        RentSettleInput in;
        in.contract = u"HT1"_s;
        in.dayCountType = QString::fromUtf8(mode);
        in.method = method;
        in.beginDate = QString::fromLatin1(begin);
        in.endDate = QString::fromLatin1(end);
        in.prevEndDate = in.beginDate;
        return in;
    }
    // The day cells of the data rows of method 0.
    static QStringList dayCells(const RentSettleSheet &s)
    {
        QStringList out;
        for (const RentSheetRow &r : s.rows)
            if (r.kind == RentSheetRowKind::Data)
                out << r.cells.value(7);
        return out;
    }
};

TEST_P(RentSettleTest, DayCountModesChargeTheBatch)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    giveBack(u"H1"_s, u"2024-03-05"_s, u"钢管"_s, 10);
    const struct { const char *mode; const char *days; double rent; } cases[] = {
        {"算头算尾", "5", 50}, {"算头不算尾", "4", 40}, {"算尾不算头", "4", 40}, {"头尾都不算", "3", 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const RentSettleSheet s = RentSettleCalc::compute(input(c.mode, 0, "2024-02-29", "2024-03-31"));
        EXPECT_TRUE(s.validMode);
        ASSERT_EQ(dayCells(s).size(), 2);
        EXPECT_EQ(dayCells(s).first(), QString::fromLatin1(c.days));
        EXPECT_DOUBLE_EQ(s.rent.toDouble(), c.rent);  // the return row has nothing on rent
    }
}

TEST_P(RentSettleTest, FourMethodsAgree)
{
    price(u"钢管"_s, 2);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    giveBack(u"H1"_s, u"2024-03-11"_s, u"钢管"_s, 4);
    for (const auto &[mode, total] : {std::pair{"算头算尾", 460.0}, std::pair{"算头不算尾", 452.0}})
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(testing::Message() << mode << " method " << m);
            const RentSettleSheet s = RentSettleCalc::compute(input(mode, m, "2024-02-29", "2024-03-31"));
            EXPECT_DOUBLE_EQ(s.rent.toDouble(), total);
            EXPECT_EQ(s.rows.last().kind, RentSheetRowKind::Final);
            EXPECT_EQ(s.finalLine, u"本期应付租金%1 = 应付合计金额：%1"_s.arg(QString::asprintf("%.4f", total)));
        }
}

TEST_P(RentSettleTest, PricesNegativesAndCarriedBalance)
{
    // no price row: the rows are shown with price 0
    rentIn(u"R1"_s, u"2024-03-01"_s, u"扣件"_s, 10);
    RentSettleSheet s = RentSettleCalc::compute(input("算头算尾", 0, "2024-02-29", "2024-03-31"));
    ASSERT_EQ(dayCells(s).size(), 1);
    EXPECT_EQ(s.rows[1].cells.value(8), u"0.0000"_s);
    EXPECT_TRUE(s.rent.isZero());

    // more returned than on rent: unmatched, not read unless negatives are computed
    price(u"扣件"_s, 1);
    giveBack(u"H1"_s, u"2024-03-21"_s, u"扣件"_s, 15);
    RentSettleInput in = input("算头算尾", 3, "2024-02-29", "2024-03-31");
    s = RentSettleCalc::compute(in);
    const double off = s.rent.toDouble();
    in.negatives = true;
    s = RentSettleCalc::compute(in);
    EXPECT_LT(s.rent.toDouble(), off);

    // a settlement at 03-31 carries the balance: the next period's row is marked and counts from 04-01
    run(u"insert into RISettle (RISettleId,riContractId,endDate) values ('JS1','HT1',#2024-03-31#)"_s);
    post(u"RISettle"_s, u"租入结算"_s, u"JS1"_s, u"2024-03-31"_s);
    in = input("算头算尾", 0, "2024-03-31", "2024-04-10");
    in.negatives = true;
    s = RentSettleCalc::compute(in);
    bool carried = false;
    for (const RentSheetRow &r : s.rows)
        if (r.kind == RentSheetRowKind::Data && r.cells.value(1).endsWith(u"(转)"_s)) {
            carried = true;
            EXPECT_EQ(r.cells.value(7), u"10"_s);  // 04-01 to 04-10
        }
    EXPECT_TRUE(carried);
}

TEST_P(RentSettleTest, StopsSurchargesAndCompensationInTheFinalLine)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    run(u"insert into RISurchargeDet (rentInId,surchargeName,surchargePrice,surchargeQtty,surchargeAmt) values ('R1','运输费',50,1,50)"_s);
    giveBack(u"H1"_s, u"2024-03-21"_s, u"钢管"_s, 2, 1);
    // a stop from 03-11 to 03-15 (rows at its begin and the day after its end)
    run(u"insert into RIStopBill (RIStopBillId,riContractId,beginDate,endDate) values ('T1','HT1',#2024-03-11#,#2024-03-15#)"_s);
    post(u"RIStopBill"_s, u"报停"_s, u"T1"_s, u"2024-03-11"_s, u"-1"_s);
    post(u"RIStopBill"_s, u"报停"_s, u"T1"_s, u"2024-03-16"_s, u"-2"_s);
    RentSettleInput in = input("算头算尾", 0, "2024-02-29", "2024-03-31");
    RentSettleSheet s = RentSettleCalc::compute(in);
    EXPECT_DOUBLE_EQ(s.surcharge.toDouble(), 50);
    EXPECT_DOUBLE_EQ(s.solatium.toDouble(), 20);
    EXPECT_DOUBLE_EQ(s.stop, 50);  // 10 on rent, 5 days, price 1
    EXPECT_DOUBLE_EQ(RentSettleCalc::stopAmount(in), 50);
    EXPECT_TRUE(s.finalLine.contains(u"＋应付附加费50.0000＋应付赔偿费20.0000－报停金额50.0000 = 应付合计金额："_s)) << qPrintable(s.finalLine);
    // tables hidden: the totals stay in the final line
    in.surcharges = in.solatium = in.subtotals = false;
    const RentSettleSheet hidden = RentSettleCalc::compute(in);
    EXPECT_EQ(hidden.finalLine, s.finalLine);
    EXPECT_LT(hidden.rows.size(), s.rows.size());
    // a stop ending after the period takes off up to the end date
    in.endDate = u"2024-03-13"_s;
    EXPECT_DOUBLE_EQ(RentSettleCalc::stopAmount(in), 30);
}

TEST_P(RentSettleTest, BadModeAndPeriodGiveNoFigures)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    RentSettleSheet s = RentSettleCalc::compute(input("按月计算", 0, "2024-02-29", "2024-03-31"));
    EXPECT_FALSE(s.validMode);
    EXPECT_TRUE(s.rent.isZero());
    EXPECT_TRUE(dayCells(s).isEmpty());
    s = RentSettleCalc::compute(input("算头算尾", 0, "2024-03-31", "2024-03-01"));
    EXPECT_FALSE(s.validPeriod);
    EXPECT_TRUE(s.rows.isEmpty());
    EXPECT_EQ(one(u"select count(*) from RISettle"_s), u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(Engines, RentSettleTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace rentsettle_test
