// The rent settlement computation on ledgers posted through PostRentBill (the four day-count modes,
// the four methods agreeing, prices missing, negatives, the carried-over settlement row, method
// edges, stops by their span, surcharges and compensation in the final line, a saved settlement read
// from its snapshot, an invalid mode and period) and the sheet page that draws it (lines, pages,
// hidden tables, an empty contract, screen images and a printed PDF).
#include "app/material/RentLedger.h"
#include "app/material/PageMtrlSetl.h"
#include "app/material/RentSettleCalc.h"
#include "tests/common/PdfTools.h"

#include <QDir>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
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
    void settle(const QString &id, const QString &endDate)
    {
        run(u"insert into RISettle (RISettleId,riContractId,endDate) values ('%1','HT1',#%2#)"_s.arg(id, endDate));
        post(u"RISettle"_s, u"租入结算"_s, id, endDate);
        // the settlement's prices: a copy of the contract's "new" rows
        run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) select '%1',riContractId,materialName,rentPrice from v_riDayPrice where RISettleId='new'"_s.arg(id));
    }
    void stop(const QString &id, const QString &begin, const QString &end, const QString &dayAfter)
    {
        run(u"insert into RIStopBill (RIStopBillId,riContractId,beginDate,endDate) values ('%1','HT1',#%2#,#%3#)"_s.arg(id, begin, end));
        post(u"RIStopBill"_s, u"报停"_s, id, begin, u"-1"_s);
        post(u"RIStopBill"_s, u"报停"_s, id, dayAfter, u"-2"_s);
    }
    static QList<RentSheetRow> kindRows(const RentSettleSheet &s, RentSheetRowKind k)
    {
        QList<RentSheetRow> out;
        for (const RentSheetRow &r : s.rows)
            if (r.kind == k)
                out << r;
        return out;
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

TEST_P(RentSettleTest, MethodEdgesAndTheFinalLine)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    giveBack(u"H1"_s, u"2024-03-31"_s, u"钢管"_s, 10);
    // method 1: the return's group starts on 04-01, after the end date: the sheet ends without it
    RentSettleSheet s = RentSettleCalc::compute(input("算头算尾", 1, "2024-02-29", "2024-03-31"));
    ASSERT_EQ(kindRows(s, RentSheetRowKind::Data).size(), 1);
    EXPECT_EQ(kindRows(s, RentSheetRowKind::Data).first().cells.value(8), u"31"_s);
    EXPECT_DOUBLE_EQ(s.rent.toDouble(), 310);

    // the final line: rent 1000, surcharges 50, no compensation, stop 200
    run(u"delete from v_riDayPrice"_s);
    price(u"扣件"_s, 2);
    rentIn(u"R2"_s, u"2024-04-22"_s, u"扣件"_s, 50);
    run(u"insert into RISurchargeDet (rentInId,surchargeName,surchargePrice,surchargeQtty,surchargeAmt) values ('R2','运输费',50,1,50)"_s);
    stop(u"T1"_s, u"2024-04-28"_s, u"2024-04-29"_s, u"2024-04-30"_s);
    RentSettleInput in = input("算头算尾", 0, "2024-04-21", "2024-05-01");
    in.prevEndDate = u"2024-04-21"_s;
    in.endDate = u"2024-05-01"_s;
    s = RentSettleCalc::compute(in);
    EXPECT_EQ(s.finalLine, u"本期应付租金1000.0000＋应付附加费50.0000－报停金额200.0000 = 应付合计金额：850.0000"_s);
}

TEST_P(RentSettleTest, CarriedNegativeBalanceAddsNothingUnderPooling)
{
    // more returned than was on rent, settled: the next period opens with a negative balance
    price(u"扣件"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"扣件"_s, 5);
    giveBack(u"H1"_s, u"2024-03-21"_s, u"扣件"_s, 20);
    settle(u"JS1"_s, u"2024-03-31"_s);
    RentSettleInput in = input("算头算尾", 2, "2024-03-31", "2024-04-10");
    RentSettleSheet s = RentSettleCalc::compute(in);
    const QList<RentSheetRow> data = kindRows(s, RentSheetRowKind::Data);
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data.first().cells.value(9), u"-150.0000"_s);  // shown, 15 × 10 days taken off
    EXPECT_TRUE(s.rent.isZero());                          // but the material adds 0
    in.negatives = true;
    EXPECT_DOUBLE_EQ(RentSettleCalc::compute(in).rent.toDouble(), -150);
}

TEST_P(RentSettleTest, StopsByTheirSpan)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    stop(u"T1"_s, u"2024-03-11"_s, u"2024-03-15"_s, u"2024-03-16"_s);
    const struct { const char *prev, *end; double amount; } cases[] = {
        {"2024-02-29", "2024-03-31", 50},  // inside the period: up to its own end
        {"2024-02-29", "2024-03-13", 30},  // ending after the end date: up to the end date
        {"2024-03-12", "2024-03-13", 30},  // begun before the previous end, ending after the end date
        {"2024-03-20", "2024-03-31", 0},   // before the previous end: not read
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prev);
        RentSettleInput in = input("算头算尾", 0, c.prev, c.end);
        EXPECT_DOUBLE_EQ(RentSettleCalc::stopAmount(in), c.amount);
        EXPECT_DOUBLE_EQ(RentSettleCalc::compute(in).stop, c.amount);
    }
}

TEST_P(RentSettleTest, SavedSettlementReadsItsSnapshot)
{
    price(u"钢管"_s, 2);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    giveBack(u"H1"_s, u"2024-03-11"_s, u"钢管"_s, 4);
    settle(u"JS1"_s, u"2024-03-31"_s);
    QList<QList<RentSheetRow>> before;
    for (int m = 0; m < 4; ++m) {
        RentSettleInput in = input("算头算尾", m, "2024-02-29", "2024-03-31");
        in.settleId = u"JS1"_s;
        const RentSettleSheet s = RentSettleCalc::compute(in);
        EXPECT_DOUBLE_EQ(s.rent.toDouble(), 460) << m;
        before << s.rows;
    }
    // later bills change the balances and surpluses of the settled rows
    giveBack(u"H2"_s, u"2024-04-05"_s, u"钢管"_s, 6);
    rentIn(u"R2"_s, u"2024-04-06"_s, u"钢管"_s, 3);
    for (int m = 0; m < 4; ++m) {
        RentSettleInput in = input("算头算尾", m, "2024-02-29", "2024-03-31");
        in.settleId = u"JS1"_s;
        const RentSettleSheet s = RentSettleCalc::compute(in);
        ASSERT_EQ(s.rows.size(), before[m].size()) << m;
        for (int i = 0; i < s.rows.size(); ++i)
            EXPECT_EQ(s.rows[i].cells, before[m][i].cells) << m << " row " << i;
    }
}

// The sheet page: what it draws, on a recording context and on real devices.
class RentSheetPageTest : public RentSettleTest
{
protected:
    // The texts the page drew, with the top edge of each ("y|text").
    static QStringList texts(const QStringList &record)
    {
        QStringList out;
        for (const QString &line : record)
            if (line.startsWith(u"DrawText "_s)) {
                const QStringList p = line.split(u' ');
                if (p.size() >= 7)
                    out << p[2] + u'|' + p.mid(6).join(u' ');
            }
        return out;
    }
    static QStringList textsOnly(const QStringList &record)
    {
        QStringList out;
        for (const QString &t : texts(record))
            out << t.section(u'|', 1);
        return out;
    }
    // Draws the page as the printer would (twips) on a recording context.
    static QStringList printRecord(CPageMtrlSetl &page, int *lines = nullptr)
    {
        QStringList rec;
        CDC dc(&rec, 1440);
        dc.SetMapMode(KP_MM_TWIPS);
        const int n = page.DrawSheet(dc, QRect(), true);
        if (lines)
            *lines = n;
        return rec;
    }
    // n materials, one batch each, and a return of the first.
    void materials(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString m = u"材料%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
            price(m, 1 + i);
            rentIn(u"R%1"_s.arg(i), u"2024-03-%1"_s.arg(1 + i % 20, 2, 10, QLatin1Char('0')), m, 10 + i);
        }
        giveBack(u"H1"_s, u"2024-03-25"_s, u"材料01"_s, 4);
    }
    static QString shotDir()
    {
        const QString d = qEnvironmentVariable("KP_BINARY_DIR") + u"/screenshots"_s;
        QDir().mkpath(d);
        return d;
    }
};

TEST_P(RentSheetPageTest, LinesAndPagesWithTheDefaultSetup)
{
    materials(12);
    CPageMtrlSetl page;
    RentSettleInput in = input("算头算尾", 0, "2024-02-29", "2024-03-31");
    in.provider = u"租赁站"_s;
    in.project = u"一号楼"_s;
    page.SetInput(in);
    page.m_strPrevEndDate = in.beginDate;
    int lines = 0;
    const QStringList rec = printRecord(page, &lines);
    // 4 header lines; 12 materials of a material, data and subtotal row, one more data row for the
    // return; the total row; the two empty tables (blank line, captions, total); three lines and
    // the final box of two
    EXPECT_EQ(lines, 4 + 12 * 3 + 1 + 1 + 3 + 3 + 3 + 2);
    // A4 landscape, 1.4/0.4 cm margins, rows of 18 points: 30 rows a page
    const long top = -794, pageH = 11906;
    EXPECT_EQ(page.PrintPageCount(), 360 * (lines + 5) / (11906 - 794 - 227) + 1);
    EXPECT_EQ(page.PrintPageCount(), 2);
    // line 30 starts the second page at its top margin, where a line closes the table
    bool closed = false, onSecond = false;
    for (const QString &r : rec) {
        const QStringList p = r.split(u' ');
        if (p.value(0) == u"DrawText"_s && p.value(2).toLong() == top - pageH)
            onSecond = true;
        if (p.value(0) == u"Line"_s && p.value(2).toLong() == top - pageH && p.value(4).toLong() == top - pageH && p.value(1) != p.value(3))
            closed = true;
    }
    EXPECT_TRUE(onSecond);
    EXPECT_TRUE(closed);
    // nothing of the sheet lies between the page's last row and the next page's top
    for (const QString &t : texts(rec)) {
        const long y = t.section(u'|', 0, 0).toLong();
        EXPECT_FALSE(y < top - 30 * 360 + 1 && y > top - pageH) << qPrintable(t);
    }
    const QStringList all = textsOnly(rec);
    EXPECT_TRUE(all.contains(u"合同：HT1"_s));
    EXPECT_TRUE(all.contains(u"单号：未结算"_s));
    EXPECT_TRUE(all.contains(u"供应商：租赁站"_s));
    EXPECT_TRUE(all.contains(u"结算日期：2024-02-29/2024-03-31"_s));
    EXPECT_TRUE(all.contains(u"材料12小计"_s));

    // subtotals off: twelve lines less, the same totals
    in.subtotals = false;
    page.SetInput(in);
    int fewer = 0;
    const QStringList rec2 = printRecord(page, &fewer);
    EXPECT_EQ(fewer, lines - 12);
    EXPECT_EQ(page.Sheet().rent, RentSettleCalc::compute(input("算头算尾", 0, "2024-02-29", "2024-03-31")).rent);
    EXPECT_FALSE(textsOnly(rec2).contains(u"材料12小计"_s));
}

TEST_P(RentSheetPageTest, HiddenTablesStayInTheFinalLine)
{
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    run(u"insert into RISurchargeDet (rentInId,surchargeName,surchargePrice,surchargeQtty,surchargeAmt) values ('R1','运输费',50,1,50)"_s);
    giveBack(u"H1"_s, u"2024-03-21"_s, u"钢管"_s, 2, 1);
    CPageMtrlSetl page;
    RentSettleInput in = input("算头算尾", 3, "2024-02-29", "2024-03-31");
    page.SetInput(in);
    int shown = 0, hidden = 0;
    const QStringList all = textsOnly(printRecord(page, &shown));
    EXPECT_TRUE(all.contains(u"附加费名称"_s));
    EXPECT_TRUE(all.contains(u"应付附加费合计：50.0000"_s));
    EXPECT_TRUE(all.contains(u"应付赔偿费合计：20.0000"_s));
    const QString final = page.Sheet().finalLine;
    EXPECT_TRUE(all.contains(final));
    in.surcharges = in.solatium = false;
    page.SetInput(in);
    const QStringList less = textsOnly(printRecord(page, &hidden));
    EXPECT_FALSE(less.contains(u"附加费名称"_s));
    EXPECT_TRUE(less.contains(final)) << qPrintable(final);
    // each table: a blank line, its captions, its row and its total
    EXPECT_EQ(hidden, shown - 8);
}

TEST_P(RentSheetPageTest, ContractWithoutRentBills)
{
    CPageMtrlSetl page;
    page.SetInput(input("算头算尾", 0, "1899-12-30", "2024-03-31"));
    const QStringList all = textsOnly(printRecord(page));
    EXPECT_TRUE(all.contains(u"合同：HT1"_s));
    EXPECT_TRUE(all.contains(u"金 额"_s));
    EXPECT_TRUE(all.contains(u"应付租金合计：0.0000"_s));
    EXPECT_TRUE(all.contains(u"本期应付租金0.0000 = 应付合计金额：0.0000"_s));
    EXPECT_TRUE(page.IsEmptyList());
    // nothing to print
    QTemporaryDir dir;
    QPrinter pr(QPrinter::HighResolution);
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(dir.filePath(u"empty.pdf"_s));
    EXPECT_FALSE(page.PrintSheet(&pr));
    // an empty mode keeps the mode of the last pass; without one there are no rows
    price(u"钢管"_s, 1);
    rentIn(u"R1"_s, u"2024-03-01"_s, u"钢管"_s, 10);
    const RentSettleInput noMode = input("", 0, "2024-02-29", "2024-03-31");
    CPageMtrlSetl fresh;
    fresh.SetInput(noMode);
    printRecord(fresh);
    EXPECT_TRUE(fresh.IsEmptyList());
    page.SetInput(noMode);
    printRecord(page);
    EXPECT_FALSE(page.IsEmptyList());
    EXPECT_DOUBLE_EQ(page.Sheet().rent.toDouble(), 310);
}

TEST_P(RentSheetPageTest, ScreenImagesAndAPrintedSheet)
{
    materials(14);
    const QString engine = TestDb::engineName(GetParam());
    CPageMtrlSetl page;
    page.resize(1200, 760);
    RentSettleInput in = input("算头算尾", 0, "2024-02-29", "2024-03-31");
    in.provider = u"租赁站"_s;
    in.project = u"一号楼"_s;
    for (int m = 0; m < 4; ++m) {
        in.method = m;
        page.SetInput(in);
        const QImage img = page.grab().toImage();
        // the scroll range follows the lines drawn
        EXPECT_EQ(page.ScrollExtent(), 30 * (page.LineCount() + 4)) << m;
        EXPECT_FALSE(page.IsEmptyList());
        EXPECT_EQ(img.pixelColor(600, 2), QColor(191, 219, 255));
        EXPECT_TRUE(img.save(shotDir() + u"/rentsettle_method%1_%2.png"_s.arg(m).arg(engine)));
    }
    // scrolled down: the sheet moves up
    page.ScrollBy(200);
    EXPECT_EQ(page.ScrollBar()->value(), 200);
    page.grab().save(shotDir() + u"/rentsettle_scrolled_%1.png"_s.arg(engine));

    if (!kp::test::HavePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    in.method = 0;
    page.SetInput(in);
    _stAdvPrintSetup setup = CPageMtrlSetl::DefaultPrintSetup();
    setup.titleCtnt = u"材料租赁结算单"_s;
    setup.btmCtnt = u"制表：测试"_s;
    page.SetPrintSetup(setup);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"sheet.pdf"_s);
    QPrinter pr(QPrinter::HighResolution);
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    ASSERT_TRUE(page.PrintSheet(&pr));
    EXPECT_EQ(kp::test::PdfPages(file), page.PrintPageCount());
    EXPECT_GE(kp::test::PdfPages(file), 2);
    const QSizeF mm = kp::test::PdfPageSizeMm(file);
    EXPECT_NEAR(mm.width(), 297, 1);
    EXPECT_NEAR(mm.height(), 210, 1);
    // the tool's text is compatibility-normalised ("：" reads ":")
    const QString one = kp::test::PdfText(file, 1), two = kp::test::PdfText(file, 2);
    const auto nf = [](const QString &t) { return t.normalized(QString::NormalizationForm_KC); };
    EXPECT_TRUE(one.contains(nf(u"材料租赁结算单"_s)));
    EXPECT_TRUE(one.contains(nf(u"合同：HT1"_s)));
    EXPECT_TRUE(one.contains(nf(u"材料01"_s)));
    EXPECT_TRUE(two.contains(nf(u"材料14小计"_s))) << qPrintable(two);
    EXPECT_TRUE(two.contains(nf(u"应付合计金额"_s)));
    EXPECT_TRUE(two.contains(nf(u"制表：测试"_s)));
    EXPECT_FALSE(two.contains(nf(u"材料01小计"_s)));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(file, u"rentsettle_print_p1_"_s + engine, 1));
    EXPECT_TRUE(kp::test::PdfPageScreenshot(file, u"rentsettle_print_p2_"_s + engine, 2));
}

INSTANTIATE_TEST_SUITE_P(Engines, RentSettleTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });
INSTANTIATE_TEST_SUITE_P(Engines, RentSheetPageTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace rentsettle_test
