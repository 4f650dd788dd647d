// The stock statistics (269-277) and the stage cash and bank statistics (370, 374) built by the
// statistics view's own functions on both engines: the hookers' derived tables for a period, the period
// handed down to the second level, the typed filters as quoted like patterns.
#include "app/finance/DHStageStat.h"
#include "app/material/DHStockStat.h"
#include "tests/app/StatFnFixture.h"
#include "tests/common/MessageBoxScript.h"


namespace stockstat_test {

using kp::test::StatFnTest;

class StockStatTest : public StatFnTest
{
protected:
    void SetUp() override
    {
        StatFnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,materialType,MT1,MT2,MT3) values (1,'钢材/螺纹钢/HRB400','钢材','螺纹钢','HRB400');"
            "insert into materialType (mtrlTypeId,materialType,MT1,MT2,MT3) values (2,'水泥/普通/P42','水泥','普通','P42');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','钢筋',1,'Φ12','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'Φ16','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M3','水泥',2,'P42','袋')"));
        struct Row {
            const char *date, *mtrl, *name, *spec, *unit, *stock;
            double in, out, price;
        };
        // M1: opening 10, 5 in February; in March 20 in and 8 out in A, 4 in in B; 100 in April
        const Row rows[] = {
            {"1900-01-01", "M1", "钢筋", "Φ12", "吨", "A库", 10, 0, 100}, {"2009-02-10", "M1", "钢筋", "Φ12", "吨", "A库", 5, 0, 100},
            {"2009-03-05", "M1", "钢筋", "Φ12", "吨", "A库", 20, 0, 100}, {"2009-03-20", "M1", "钢筋", "Φ12", "吨", "A库", 0, 8, 100},
            {"2009-03-31", "M1", "钢筋", "Φ12", "吨", "B库", 4, 0, 100},  {"2009-04-01", "M1", "钢筋", "Φ12", "吨", "A库", 100, 0, 100},
            {"2009-03-15", "M2", "钢筋", "Φ16", "吨", "A库", 6, 0, 50},   {"2009-03-10", "M3", "水泥", "P42", "袋", "B库", 30, 0, 20},
        };
        int n = 0;
        for (const Row &r : rows)
            run(QStringLiteral("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,"
                               "stockName,materialname,spec,unit,price,amount) values ('mtrlInstock',#%1#,'材料入库','RK-%2',%3,%4,%5,"
                               "'%6','P1','%7','%8','%9','%10',%11,0)")
                    .arg(QLatin1String(r.date)).arg(++n).arg(r.in).arg(r.out).arg(r.in - r.out)
                    .arg(QLatin1String(r.mtrl), QString::fromUtf8(r.stock), QString::fromUtf8(r.name), QString::fromUtf8(r.spec),
                         QString::fromUtf8(r.unit))
                    .arg(r.price));
    }
    static QStringList nums()
    {
        return {QStringLiteral("beginQtty"), QStringLiteral("beginAmt"), QStringLiteral("inQtty"), QStringLiteral("inAmt"),
                QStringLiteral("outQtty"), QStringLiteral("outAmt"), QStringLiteral("addQtty"), QStringLiteral("addAmt")};
    }
};

TEST_P(StockStatTest, EachGroupingForAPeriodAndWithoutOne)
{
    struct Case {
        quint32 doid;
        const char *pairs;
        QStringList rows;   // key: begin qtty/amt, in qtty/amt, out qtty/amt, end qtty/amt
    };
    const Case cases[] = {
        // March: opening before the 1st with the opening stock, movements of the month, closing at the 31st
        {269, "stockDate|2009-03|", {"M1: 15 1500 24 2400 8 800 31 3100", "M2: 0 0 6 300 0 0 6 300", "M3: 0 0 30 600 0 0 30 600"}},
        {272, "stockDate|2009-03|", {"水泥: 0 0 30 600 0 0 30 600", "钢筋: 15 1500 30 2700 8 800 37 3400"}},
        {275, "stockDate|2009-03|", {"水泥/普通/P42: 0 0 30 600 0 0 30 600", "钢材/螺纹钢/HRB400: 15 1500 30 2700 8 800 37 3400"}},
        // a range and a single day
        {269, "stockDate|2009-03-01至2009-03-15|materialInfoId|M1|", {"M1: 15 1500 20 2000 0 0 35 3500"}},
        {269, "stockDate|2009-03-20|materialInfoId|M1|", {"M1: 35 3500 0 0 8 800 27 2700"}},
        // no period, or one that does not parse: every movement, the opening stock, all rows
        {269, "materialInfoId|M1|", {"M1: 10 1000 129 12900 8 800 131 13100"}},
        {269, "stockDate|2009-13|materialInfoId|M1|", {"M1: 10 1000 129 12900 8 800 131 13100"}},
        {269, "stockDate|abc|materialInfoId|M1|", {"M1: 10 1000 129 12900 8 800 131 13100"}},
        // typed texts are like patterns and stay text
        {269, "stockDate|2009-03|materialInfoId|%|stockName|B%|", {"M1: 0 0 4 400 0 0 4 400", "M3: 0 0 30 600 0 0 30 600"}},
        {269, "materialInfoId|M1' or '1'='1|", {}},
        {272, "materialName|钢筋' union select 1 --|", {}},
        {275, "stockDate|2009-03|stockName|A库') or ('x'='x|", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pairs);
        EXPECT_EQ(level0(c.doid, c.pairs, nums()), sorted(c.rows)) << qPrintable(built.sql);
    }
    // the statistic's values hold the period used: the query page shows it
    level0(269, "stockDate|2009-03|", nums());
    EXPECT_EQ(built.statBack.value(QStringLiteral("stockDate")), QString::fromUtf8("2009-03-01至2009-03-31"));
    level0(269, "stockDate|2009-13|", nums());
    EXPECT_TRUE(built.statBack.contains(QStringLiteral("stockDate")));
    EXPECT_EQ(built.statBack.value(QStringLiteral("stockDate")), QString());
    level0(269, "", nums());
    EXPECT_FALSE(built.statBack.contains(QStringLiteral("stockDate")) && !built.statBack.value(QStringLiteral("stockDate")).isEmpty());
    // nothing was changed by the typed texts
    EXPECT_EQ(rows(QStringLiteral("select count(*) from v_mtrlBill")), QStringList{QStringLiteral("8")});
}

TEST_P(StockStatTest, TheSecondLevelGetsThePeriodUnderAChosenRow)
{
    struct Case {
        quint32 doid;
        const char *pairs, *chosen;
        QStringList stocks;
    };
    const Case cases[] = {
        // M1 per stock in March: A 15 + 20 - 8, B 4 in on the 31st
        {269, "stockDate|2009-03|", "M1", {"M1|A库: 15 1500 20 2000 8 800 27 2700", "M1|B库: 0 0 4 400 0 0 4 400"}},
        {272, "stockDate|2009-03|", "钢筋", {"钢筋|A库: 15 1500 26 2300 8 800 33 3000", "钢筋|B库: 0 0 4 400 0 0 4 400"}},
        {275, "stockDate|2009-03|", "钢材/螺纹钢/HRB400",
         {"钢材/螺纹钢/HRB400|A库: 15 1500 26 2300 8 800 33 3000", "钢材/螺纹钢/HRB400|B库: 0 0 4 400 0 0 4 400"}},
        // the material's own condition and the stock joined with " and "
        {269, "stockDate|2009-03|stockName|B库|", "M1", {"M1|B库: 0 0 4 400 0 0 4 400"}},
        {272, "stockDate|2009-03|MT1|钢材|stockName|A库|", "钢筋", {"钢筋|A库: 15 1500 26 2300 8 800 33 3000"}},
        // without a period: all rows
        {269, "", "M1", {"M1|A库: 10 1000 125 12500 8 800 127 12700", "M1|B库: 0 0 4 400 0 0 4 400"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pairs);
        level0(c.doid, c.pairs, nums());
        EXPECT_EQ(levelUnder({QString::fromUtf8(c.chosen)}, nums()), sorted(c.stocks));
    }
}

// The hookers' own answers: the flag, the forms of the Part, a part they do not answer.
TEST_P(StockStatTest, ClauseFormsAndFlags)
{
    QHash<QString, QString> values{{QStringLiteral("stockDate"), QStringLiteral("2009-03")},
                                   {QStringLiteral("materialInfoId"), QStringLiteral("M'1")},
                                   {QStringLiteral("stockName"), QString::fromUtf8("A库")},
                                   {QStringLiteral("MT1"), QString::fromUtf8("钢材")}};
    CKpDOHooker *level2 = g_arrViewAttr[270].hooker;
    ASSERT_TRUE(level2);
    KP_StatPrepareHooker(level2, nullptr, nullptr, &values);
    QString clause = QStringLiteral("x");
    int handled = 0;
    EXPECT_EQ(level2->SetStatClause(QStringLiteral("where"), clause, &handled), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clause, QString::fromUtf8(" materialInfoId like 'M''1'  and  stockName like 'A库'  and  MT1='钢材'"));
    EXPECT_EQ(level2->SetStatClause(QStringLiteral("from"), clause, &handled), 1);
    EXPECT_TRUE(clause.startsWith(QStringLiteral("(select '"))) << qPrintable(clause);
    EXPECT_TRUE(clause.contains(QStringLiteral(" where stockDate between #2009-03-01# and #2009-03-31# ")));
    EXPECT_TRUE(clause.contains(QStringLiteral(" where stockDate<#2009-03-01# ")));
    EXPECT_TRUE(clause.contains(QStringLiteral(" where stockDate<=#2009-03-31# ")));
    EXPECT_TRUE(clause.endsWith(QStringLiteral(") as a "))) << qPrintable(clause);
    EXPECT_TRUE(clause.contains(QStringLiteral("group by materialInfoId,materialName,MT1,MT2,MT3,spec,stockName")));
    handled = 5;
    EXPECT_EQ(level2->SetStatClause(QStringLiteral("group by"), clause, &handled), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(clause.isEmpty());
    // no value: the flag set and an empty condition
    values.clear();
    EXPECT_EQ(level2->SetStatClause(QStringLiteral("where"), clause, &handled), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(clause.isEmpty());
    KP_StatPrepareHooker(level2, nullptr, nullptr, nullptr);
    // without a period: movements after the opening day, the opening stock, no closing condition
    const QString all = KpStockStatSource(275, QString());
    EXPECT_TRUE(all.contains(QStringLiteral(" where stockDate>#1900-01-01# ")));
    EXPECT_TRUE(all.contains(QStringLiteral(" where stockDate=#1900-01-01# ")));
    EXPECT_EQ(all.count(QStringLiteral("where")), 2);
    // each source runs on the engine for a period and without one
    for (quint32 d : {269u, 270u, 272u, 273u, 275u, 276u})
        for (const char *p : {"2009-03", ""}) {
            const QString src = KpStockStatSource(d, QLatin1String(p));
            EXPECT_FALSE(rows(QStringLiteral("select count(*) from %1").arg(src)).isEmpty()) << d << p;
        }
}

class StageStatTest : public StatFnTest
{
protected:
    void SetUp() override
    {
        StatFnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Row {
            const char *date, *project, *name, *account;
            double debit, crebit;
        };
        // P1: opening 1000; February -200; March +500 -300; April +50. P2: March +80. P3: January only.
        const Row cash[] = {
            {"1900-01-01", "P1", "江景花园", "", 1000, 0}, {"2010-02-15", "P1", "江景花园", "", 0, 200},
            {"2010-03-05", "P1", "江景花园", "", 500, 0},  {"2010-03-20", "P1", "江景花园", "", 0, 300},
            {"2010-04-02", "P1", "江景花园", "", 50, 0},   {"2010-03-10", "P2", "城南小学", "", 80, 0},
            {"2010-01-10", "P3", "滨江路", "", 70, 0},     {"2010-03-11", "", "", "", 999, 0},
        };
        // P1 in two accounts in March, A1 with an opening balance
        const Row bank[] = {
            {"1900-01-01", "P1", "江景花园", "A1", 500, 0}, {"2010-03-01", "P1", "江景花园", "A1", 100, 0},
            {"2010-03-02", "P1", "江景花园", "A2", 0, 40},  {"2010-02-02", "P2", "城南小学", "A1", 60, 0},
        };
        auto money = [](double v) { return v ? QString::number(v) : QStringLiteral("null"); };
        for (const Row &r : cash)
            run(QStringLiteral("insert into cashDayBookRow (dayBookDate,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,"
                               "projectName,soBalance,dbPeriod) values (#%1#,1,'收支','B1',%2,%3,0,'payIn','%4','%5',0,0)")
                    .arg(QLatin1String(r.date), money(r.debit), money(r.crebit), QLatin1String(r.project), QString::fromUtf8(r.name)));
        for (const Row &r : bank)
            run(QStringLiteral("insert into depositDayBookRow (accountId,dayBookDate,dayBookOrder,digest,billId,debit,crebit,balance,tblName,"
                               "projectId,projectName,soBalance,dbPeriod) values ('%6',#%1#,1,'收支','B1',%2,%3,0,'payIn','%4','%5',0,0)")
                    .arg(QLatin1String(r.date), money(r.debit), money(r.crebit), QLatin1String(r.project), QString::fromUtf8(r.name),
                         QLatin1String(r.account)));
    }
};

TEST_P(StageStatTest, StagesPerProjectAndAccount)
{
    const QStringList cols{QStringLiteral("debit"), QStringLiteral("crebit"), QStringLiteral("sgBalance"), QStringLiteral("soBalance")};
    struct Case {
        quint32 doid;
        const char *pairs;
        QStringList rows;   // key: debit crebit sgBalance soBalance
    };
    const Case cases[] = {
        // March 2010: the stage's sums, the balance up to the 31st with the opening balance; P3 not listed
        {370, "dayBookDate|2010-03|", {"P1: 500 300 200 1000", "P2: 80  80 80"}},
        // no stage, or one that does not parse: all-time sums, sgBalance equal to soBalance
        {370, "", {"P1: 1550 500 1050 1050", "P2: 80  80 80", "P3: 70  70 70"}},
        {370, "dayBookDate|2010-3x|", {"P1: 1550 500 1050 1050", "P2: 80  80 80", "P3: 70  70 70"}},
        // "%" matches every project; a quote stays text
        {370, "dayBookDate|2010-03|projectName|%|", {"P1: 500 300 200 1000", "P2: 80  80 80"}},
        {370, "dayBookDate|2010-03|projectName|城南%|", {"P2: 80  80 80"}},
        {370, "projectId|P1' or 'x'='x|", {}},
        // the bank book: two accounts of one project give two rows
        {374, "dayBookDate|2010-03|", {"P1|A1: 100  100 600", "P1|A2:  40 -40 -40"}},
        {374, "dayBookDate|2010|accountId|A1|", {"P1|A1: 100  100 600", "P2|A1: 60  60 60"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pairs);
        EXPECT_EQ(level0(c.doid, c.pairs, cols), sorted(c.rows)) << qPrintable(built.sql);
        if (QString::fromUtf8(c.pairs).startsWith(QLatin1String("dayBookDate|2010-03|")))
            EXPECT_EQ(built.statBack.value(QStringLiteral("dayBookDate")), QString::fromUtf8("2010-03-01至2010-03-31"));
    }
}

TEST_P(StageStatTest, ClauseFormsAndTheStageWrittenBack)
{
    CKpDOHooker *h = g_arrViewAttr[374].hooker;
    ASSERT_TRUE(h);
    QHash<QString, QString> values{{QStringLiteral("projectId"), QStringLiteral("P'1")},
                                   {QStringLiteral("accountId"), QStringLiteral("%")},
                                   {QStringLiteral("dayBookDate"), QStringLiteral("2010-03")}};
    KP_StatPrepareHooker(h, nullptr, nullptr, &values);
    QString clause;
    int handled = 0;
    EXPECT_EQ(h->SetStatClause(QStringLiteral("where"), clause, &handled), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clause, QStringLiteral(" projectId like 'P''1' and   accountId like '%' and  "));
    EXPECT_EQ(h->SetStatClause(QStringLiteral("from"), clause, &handled), 1);
    EXPECT_TRUE(clause.contains(QStringLiteral(" where dayBookDate between #2010-03-01# and #2010-03-31# ")));
    EXPECT_TRUE(clause.contains(QStringLiteral(" where dayBookDate<=#2010-03-31# ")));
    EXPECT_TRUE(clause.endsWith(QStringLiteral("on a.projectId=b.projectId and a.accountId=b.accountId ) as c")));
    handled = 3;
    EXPECT_EQ(h->SetStatClause(QStringLiteral("userCdtn"), clause, &handled), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(clause.isEmpty());
    KP_StatPrepareHooker(h, nullptr, nullptr, nullptr);
    // both sources run without a stage
    for (bool bank : {false, true})
        EXPECT_FALSE(rows(QStringLiteral("select count(*) from %1").arg(KpStageStatSource(bank, QString(), QString()))).isEmpty());
}

KP_POST_ENGINES(StockStatTest);
KP_POST_ENGINES(StageStatTest);

} // namespace stockstat_test
