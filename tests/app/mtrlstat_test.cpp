// The project material statistics: the in/out/stock hookers' row source and conditions through the
// statistics query, and the use, project-part, stock, plan-against-use and tax statistics over two
// projects.
#include "app/project/DHProjMtrlStat.h"
#include "core/base/KpCoreServices.h"
#include "core/views/StatQuery.h"
#include "tests/app/PostFixture.h"

namespace mtrlstat_test {

QString L(const char *s) { return QString::fromUtf8(s); }

// Joins a small set of dated bills with the fixture's own statistics hookers, which take the
// places of four entries in the global view table for the length of a test. Statements built
// through statQuery then run through these objects, and TearDown has to undo the exchange.
class MtrlStatTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // M2's name holds a quote, so each condition or row that carries it also tests the
        // escaping. The part ids 11 and 12 are the ones the stock lines below refer to, and the
        // two material types split M1 and M2 into separate groups.
        run(L("delete from taxFee;delete from mtrlConsume;delete from mtrlConsumeDetail;"
              "insert into materialType (mtrlTypeId,MTId,materialType,MT1) values (1,'001','主材','主材');"
              "insert into materialType (mtrlTypeId,MTId,materialType,MT1) values (2,'002','辅材','辅材');"
              "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
              "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','O''K胶',2,'5kg','桶');"
              "insert into project (projectId,projectName) values ('P1','东区工程');"
              "insert into project (projectId,projectName) values ('P2','西区工程');"
              "insert into projPartDet (projDetId,projectId,PPId,PP1) values (11,'P1','A01','一层');"
              "insert into projPartDet (projDetId,projectId,PPId,PP1) values (12,'P1','A02','二层')"));
        // The dates are chosen around the periods tested: CG1 lies before 2013, CG2 and CG4 within
        // it, and CG3 in February of a leap year. P1 thus receives 10 + 5 + 1 = 16 of M1 for 100 +
        // 60 + 10 = 170. CG3 names no project part, which is why the sums by part reach only 15
        // and 160.
        instock("CG1", "2012-12-10", "P1", {{"M1", "水泥", "10", "100", "11"}});
        instock("CG2", "2013-03-05", "P1", {{"M1", "水泥", "5", "60", "12"}, {"M2", "O'K胶", "2", "40", ""}});
        instock("CG3", "2024-02-10", "P1", {{"M1", "水泥", "1", "10", ""}});
        instock("CG4", "2013-07-01", "P2", {{"M2", "O'K胶", "3", "60", ""}});
        // The one issue from stock: 4 of M1 at 10 each. It lowers the closing to 16 - 4 = 12 and
        // 170 - 40 = 130, but is not counted in the use figures, which follow the stock-ins.
        run(L("insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,spec,unit,stockName,preInPrice,quantity,amount,projDetId) "
              "values ('LL1','M1','水泥','P.O42.5','吨','一号仓库',10,4,40,11);"
              "insert into mtrlConsume (consumeId,consumeDate,projectId,projectName,isAudited) values ('LL1',#2013-06-01#,'P1','东区工程',1)"));
        // The previous hookers are noted before the entries are overwritten. If SetUp returned
        // early the map is empty, and TearDown then has nothing to put back.
        for (quint32 d : {142u, 143u, 144u, 145u})
            saved[d] = g_arrViewAttr[d].hooker;
        g_arrViewAttr[142].hooker = &type;
        g_arrViewAttr[143].hooker = &typeDet;
        g_arrViewAttr[144].hooker = &byId;
        g_arrViewAttr[145].hooker = &byName;
    }
    void TearDown() override
    {
        // Must happen while the fixture still lives: its hookers are destroyed with it, and
        // entries left in the global table would point to dead objects in the next test.
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            g_arrViewAttr[it.key()].hooker = it.value();
        CataloguePostTest::TearDown();
    }
    struct In
    {
        // An empty part means that the line belongs to no project part and is stored as NULL.
        // Quantity and amount are given, and the price is worked out from them.
        const char *material, *name, *quantity, *amount, *part;
    };
    // Writes the lines first and the head after them, marked as audited.
    void instock(const char *id, const char *date, const char *project, const QList<In> &lines)
    {
        for (const In &l : lines) {
            // Spec and unit follow from the material id; whatever is not M1 gets the values of M2,
            // so a third material would need its own case here.
            const bool m1 = QLatin1String(l.material) == u"M1";
            // The price is amount / quantity, for CG2 60 / 5 = 12. A quantity of 0 would put inf
            // into the statement, and the default format keeps six significant digits, enough for
            // the prices used.
            run(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount,projDetId) "
                               "values ('%1','%2','%3','%4','%5','%6',")
                    .arg(QLatin1String(id), QLatin1String(l.material), kppost::q(L(l.name)), m1 ? L("P.O42.5") : L("5kg"),
                         m1 ? L("吨") : L("桶"), L("一号仓库"))
                + QStringLiteral("%1,%2,%3,%4)").arg(QString::number(L(l.amount).toDouble() / L(l.quantity).toDouble()),
                                                     QLatin1String(l.quantity), QLatin1String(l.amount),
                                                     *l.part ? QLatin1String(l.part) : QStringLiteral("NULL")));
        }
        // The name must match the project row from SetUp; an id other than P1 is given the name of
        // P2.
        run(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,projectName,isAudited) values ('%1',#%2#,'%3','%4',1)")
                .arg(QLatin1String(id), QLatin1String(date), QLatin1String(project),
                     QLatin1String(project) == u"P1" ? L("东区工程") : L("西区工程")));
    }
    // Rows with the numbers in a fixed form.
    QStringList numbers(const QString &sql)
    {
        // Each cell that parses as a number gets one decimal, so 16 and 16.00 both read 16.0 on
        // whichever engine. Ids such as P1 and months such as 2013-03 do not parse and stay as
        // they are. Differences beyond the first decimal are not seen by the tests that compare
        // through here.
        QStringList out;
        for (const QString &r : rows(sql)) {
            QStringList c = r.split(u'|');
            for (QString &v : c) {
                bool isNum = false;
                const double d = v.toDouble(&isNum);
                if (isNum)
                    v = QString::number(d, 'f', 1);
            }
            out << c.join(u'|');
        }
        return out;
    }
    // The level-0 statement of a statistic with conditions handed over as "name|value|" pairs.
    KpStatQuery statQuery(quint32 doid, const QString &select, const QString &pairs)
    {
        // The view's definition has to be loaded before a query can be built on its number.
        KP_CoreEnsureDOLoaded(doid);
        KpStatQuery q;
        q.doid = q.srcDoid = doid;
        q.qryType = KP_STAT_HANDED;
        // The field works in both directions: the plain select goes in, and after the build it
        // holds the statement that the tests run. The values as shown and as sent back to the page
        // are found in statVal and statBack of the same object.
        q.sql = select;
        q.openCdtn = pairs;
        // Not fatal, since a function that returns a value cannot use ASSERT; after a failed build
        // the caller still gets q and fails on its contents.
        EXPECT_EQ(KP_StatBuildQuery(q), 1);
        return q;
    }

    CDHProjMtrlTypeStat type;
    CDHProjMtrlTypeDetStat typeDet;
    CDHProjMtrlIdStat byId;
    CDHProjMtrlNameStat byName;
    // Previous hooker by view number, filled in SetUp and read in TearDown.
    QHash<quint32, CKpDOHooker *> saved;
};
KP_POST_ENGINES(MtrlStatTest);

// The column order is the one the expected rows are written in. addQtty and addAmt summed up to
// the end of the period are the closing quantity and amount.
const char *const kTypeSelect =
    "select projectId,materialType,sum(beginQtty) as beginQtty,sum(inQtty) as inQtty,sum(outQtty) as outQtty,"
    "sum(useQtty) as useQtty,sum(addQtty) as addQtty,sum(addAmt) as addAmt from v_ps_mtrlIOByType "
    "group by projectId,materialType order by projectId,materialType";

TEST_P(MtrlStatTest, ThePeriodGivesOpeningMovementsAndClosingAndGoesBackToThePage)
{
    struct Case {
        // The marker is the default of the lookup in statBack, so it appears only if no entry was
        // sent back. That separates a value left alone from one that is replaced by an empty text.
        const char *period, *shown, *back;  // back: what the page gets ("<kept>": the value stays)
        QStringList p1;   // P1 by type: begin|in|out|use|closing quantity|closing amount
    };
    // For 2013, M1 opens with the 10 of CG1, takes in 5, gives out 4 and closes at 11, worth 100 +
    // 60 - 40 = 120; the stock-in of 2024 stays out. February 2024 opens with those 11, adds 1 and
    // ends on the 29th. The third period starts one day after CG2, whose 5 therefore move into the
    // opening of 15, and nothing comes in. A year or month is written out as a range, while a full
    // range is already in that form.
    const Case cases[] = {
        {"2013", "2013-01-01至2013-12-31", "2013-01-01至2013-12-31", {L("P1|主材|10.0|5.0|4.0|5.0|11.0|120.0"), L("P1|辅材|0.0|2.0|0.0|2.0|2.0|40.0")}},
        {"2024-02", "2024-02-01至2024-02-29", "2024-02-01至2024-02-29", {L("P1|主材|11.0|1.0|0.0|1.0|12.0|130.0"), L("P1|辅材|2.0|0.0|0.0|0.0|2.0|40.0")}},
        {"2013-03-06至2013-12-31", "2013-03-06至2013-12-31", "<kept>", {L("P1|主材|15.0|0.0|4.0|0.0|11.0|120.0"), L("P1|辅材|2.0|0.0|0.0|0.0|2.0|40.0")}},
        // no period, or one that is none: all movements, no opening, the closing over all rows
        {"", "", "", {L("P1|主材|0.0|16.0|4.0|16.0|12.0|130.0"), L("P1|辅材|0.0|2.0|0.0|2.0|2.0|40.0")}},
        {"abc", "", "", {L("P1|主材|0.0|16.0|4.0|16.0|12.0|130.0"), L("P1|辅材|0.0|2.0|0.0|2.0|2.0|40.0")}},
    };
    for (const Case &c : cases) {
        // For the first case the pairs read projectId|P1|billDate|2013|. An empty period still
        // sends the name, with an empty value.
        const KpStatQuery q = statQuery(142, L(kTypeSelect), L("projectId|P1|billDate|") + L(c.period) + u'|');
        EXPECT_EQ(q.statVal.value(L("billDate")), L(c.shown)) << c.period;
        EXPECT_EQ(q.statBack.value(L("billDate"), L("<kept>")), L(c.back)) << c.period;
        // Joined to one text so that a failure prints the rows line by line, together with the
        // statement that gave them.
        EXPECT_EQ(numbers(q.sql).join(u'\n').toStdString(), c.p1.join(u'\n').toStdString()) << c.period << "\n" << qPrintable(q.sql);
    }
    // The drill-down answers "from" only and leaves the map alone.
    QHash<QString, QString> map{{L("billDate"), L("2013")}};
    KP_StatPrepareHooker(&typeDet, nullptr, nullptr, &map);
    QString clause;
    int handled = 0;
    // 0 leaves the clause to the query's own text. The drill-down supplies only its row source and
    // no conditions.
    EXPECT_EQ(typeDet.SetStatClause(L("where"), clause, &handled), 0);
    EXPECT_EQ(typeDet.SetStatClause(L("from"), clause, &handled), 1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(map.value(L("billDate")), L("2013"));
    // The clause is a finished text by now and no longer needs the map. The hooker outlives the
    // map, so its pointer is cleared.
    KP_StatPrepareHooker(&typeDet, nullptr, nullptr, nullptr);
    // The period is already worked into the row source: M1 shows the 2013 figures 10, 5 and 11
    // although the statement itself names no date.
    EXPECT_EQ(numbers(L("select materialInfoId,sum(beginQtty),sum(inQtty),sum(addQtty) from ") + clause +
                      L(" where projectId='P1' group by materialInfoId order by materialInfoId")),
              (QStringList{L("M1|10.0|5.0|11.0"), L("M2|0.0|2.0|2.0")}));
}

TEST_P(MtrlStatTest, ConditionsComeFromTheValuesAndNoneGiveAnEmptyWhere)
{
    struct Case {
        CKpDOHooker *h;
        QHash<QString, QString> values;
        const char *where;
    };
    // Each condition ends with its own "and", also the last one, so the clause is not complete SQL
    // by itself. The order is the hooker's and not that of the values: projectId comes first for
    // byName. MT1 to MT3 are compared with =, the others with like, and a quote in a value is
    // doubled. billDate gives no condition here, since the period acts through the row source.
    const Case cases[] = {
        {&type, {}, ""},
        {&type, {{L("projectId"), L("P1")}, {L("billDate"), L("2013")}}, "projectId like 'P1' and  "},
        {&type, {{L("projectName"), L("O'K")}, {L("materialType"), L("主材")}}, "projectName like 'O''K' and  materialType like '主材' and  "},
        {&byId, {{L("materialInfoId"), L("M1")}, {L("MT1"), L("主材")}, {L("MT3"), L("x")}}, "materialInfoId like 'M1' and  MT1 = '主材' and  MT3 = 'x' and  "},
        {&byName, {{L("materialName"), L("O'K胶")}, {L("MT2"), L("y")}, {L("projectId"), L("P2")}}, "projectId like 'P2' and  materialName like 'O''K胶' and  MT2 = 'y' and  "},
    };
    for (const Case &c : cases) {
        // The hooker takes a pointer to a map it may change, as it does when a period is written
        // out, so each case works on a copy.
        QHash<QString, QString> map = c.values;
        KP_StatPrepareHooker(c.h, nullptr, nullptr, &map);
        QString clause;
        int handled = 0;
        // An empty clause still counts as handled; with no values the answer is 1 and an empty
        // text, not a refusal.
        EXPECT_EQ(c.h->SetStatClause(L("where"), clause, &handled), 1);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(clause, L(c.where));
        // Grouping is left to the statement that was handed over.
        EXPECT_EQ(c.h->SetStatClause(L("group by"), clause, &handled), 0);
        // The map ends with this round of the loop while the hooker stays, so the pointer must not
        // be kept.
        KP_StatPrepareHooker(c.h, nullptr, nullptr, nullptr);
    }
    // No values at all: the statement runs on the engine and takes both projects.
    const KpStatQuery q = statQuery(144, L("select projectId,materialInfoId,sum(inQtty) as inQtty,sum(addQtty) as addQtty from v_ps_mtrlIOById "
                                           "group by projectId,materialInfoId order by projectId,materialInfoId"),
                                    QString());
    // Without a period the closing covers all rows: 16 - 4 = 12 for M1 of P1, while M2 had no
    // issue and keeps what came in.
    EXPECT_EQ(numbers(q.sql), (QStringList{L("P1|M1|16.0|12.0"), L("P1|M2|2.0|2.0"), L("P2|M2|3.0|3.0")})) << qPrintable(q.sql);
    const KpStatQuery byNameQ = statQuery(145, L("select materialName,sum(addAmt) as addAmt from v_ps_mtrlIOByName group by materialName order by materialName"),
                                          L("materialName|O'K胶|billDate|2013|"));
    // No project was given, so the name gathers both: 40 from P1 and 60 from P2, all within 2013.
    EXPECT_EQ(numbers(byNameQ.sql), QStringList{L("O'K胶|100.0")});
}

// Hand-computed sums at each level of the statistics over two projects.
TEST_P(MtrlStatTest, EveryLevelOfTheStatisticsSums)
{
    // The ledger rows are written by hand and do not repeat the bills of SetUp: CG5 exists only
    // here, and CG2 and CG3 are absent. Stock figures therefore come from 10 + 3 - 4 = 9, not from
    // the 16 received in the bills. Issues carry a negative addQtty. The plan and its change give
    // 20 - 5 = 15 and 200 - 55 = 145. SF4 is not audited and must not appear in the tax sums.
    run(L("insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) values "
          "('mtrlInstock',#2024-01-01#,'材料采购','CG1',10,0,10,'M1','P1','一号仓库','水泥','P.O42.5','吨',10,100);"
          "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) values "
          "('mtrlConsume',#2024-01-02#,'领料出库','LL1',0,4,-4,'M1','P1','一号仓库','水泥','P.O42.5','吨',10,-40);"
          "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) values "
          "('mtrlInstock',#2024-01-03#,'材料采购','CG5',3,0,3,'M1','P1','二号仓库','水泥','P.O42.5','吨',10,30);"
          "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,spec,unit,price,amount) values "
          "('mtrlInstock',#2024-01-04#,'材料采购','CG4',3,0,3,'M2','P2','一号仓库','O''K胶','5kg','桶',20,60);"
          "insert into v_mtrlCostPlan (billId,billDate,projectId,projectName,materialInfoId,materialName,price,quantity,amount) values ('CLCBJH-00001',#2013-01-01#,'P1','东区工程','M1','水泥',10,20,200);"
          "insert into v_mtrlCostPlan (billId,billDate,projectId,projectName,materialInfoId,materialName,price,quantity,amount) values ('CLCBJHBG-00001',#2013-02-01#,'P1','东区工程','M1','水泥',11,-5,-55);"
          "insert into taxFee (taxFeeId,payDate,projectId,projectName,taxName,taxValue,isAudited) values ('SF1',#2024-01-01#,'P1','东区工程','营业税',100,1);"
          "insert into taxFee (taxFeeId,payDate,projectId,projectName,taxName,taxValue,isAudited) values ('SF2',#2024-02-01#,'P1','东区工程','营业税',50,1);"
          "insert into taxFee (taxFeeId,payDate,projectId,projectName,taxName,taxValue,isAudited) values ('SF3',#2024-02-01#,'P2','西区工程','印花税',7,1);"
          "insert into taxFee (taxFeeId,payDate,projectId,projectName,taxName,taxValue,isAudited) values ('SF4',#2024-02-01#,'P2','西区工程','印花税',9,0)"));
    // Each statement sorts its rows or returns just one, because the rows are compared in
    // sequence.
    struct Level {
        const char *sql;
        QStringList expected;
    };
    // Use follows the stock-ins, so the issue LL1 appears with 0 among the lines of part A01 and
    // as a month with zeros in v_ps_mtrlDet, while v_projMtrlCmpDet has no row for that month. By
    // part, M1 reaches 10 + 5 = 15, as CG3 has no part. Plan against use is 145 - 170 = -25, and a
    // material without a plan still appears, with 0 planned and its use as a negative balance. The
    // taxes of P1 are 100 + 50 over two bills.
    const Level levels[] = {
        // 130 by type, 131 its materials, 152 the use lines
        {"select projectId,materialType,useQtty,useAmt from v_ps_mtrlType order by projectId,materialType",
         {L("P1|主材|16.0|170.0"), L("P1|辅材|2.0|40.0"), L("P2|辅材|3.0|60.0")}},
        {"select materialInfoId,useQtty,useAmt from v_ps_mtrlTypeDet where projectId='P1' and materialType='主材'", {L("M1|16.0|170.0")}},
        {"select billId,useQtty,useAmt from v_projMtrlCmpBill where projectId='P1' and materialInfoId='M1' order by billId",
         {L("CG1|10.0|100.0"), L("CG2|5.0|60.0"), L("CG3|1.0|10.0")}},
        // 133 the months of a material
        {"select useMonth,inQtty,useQtty from v_ps_mtrlDet where projectId='P1' and materialInfoId='M1' order by useMonth",
         {L("2012-12|10.0|10.0"), L("2013-03|5.0|5.0"), L("2013-06|0.0|0.0"), L("2024-02|1.0|1.0")}},
        // 135 by name
        {"select projectId,materialName,useQtty from v_ps_mtrlName where materialName='O''K胶' order by projectId", {L("P1|O'K胶|2.0"), L("P2|O'K胶|3.0")}},
        // 137 by material over the project parts, 138 its parts, 139 the lines; 140 by part, 141 its materials
        {"select projectId,materialInfoId,useQtty,useAmt from v_mtrlProjPartByMtrl order by projectId,materialInfoId",
         {L("P1|M1|15.0|160.0")}},
        {"select PPId,useQtty,useAmt from v_mtrlProjPartByMtrlDet where projectId='P1' and materialInfoId='M1' order by PPId",
         {L("A01|10.0|100.0"), L("A02|5.0|60.0")}},
        {"select billId,useQtty from v_mtrlProjPartBill where projectId='P1' and PPId='A01' order by billId", {L("CG1|10.0"), L("LL1|0.0")}},
        {"select PPId,useQtty from v_mtrlProjPartByPP where projectId='P1' order by PPId", {L("A01|10.0"), L("A02|5.0")}},
        {"select materialInfoId,useAmt from v_mtrlProjPartByPPDet where projectId='P1' and PPId='A02'", {L("M1|60.0")}},
        // 146 the stock by number, 147 per stock, 271 the ledger rows; 148 by name, 149 per stock
        {"select projectId,materialInfoId,projectName,inQtty,outQtty,stockQtty from v_projMtrlStockById order by projectId,materialInfoId",
         {L("P1|M1|东区工程|13.0|4.0|9.0"), L("P2|M2|西区工程|3.0|0.0|3.0")}},
        {"select stockName,stockQtty from v_projStockNameById where projectId='P1' and materialInfoId='M1' order by stockName",
         {L("一号仓库|6.0"), L("二号仓库|3.0")}},
        {"select billId,addQtty from v_mtrlBill where projectId='P1' and materialInfoId='M1' and stockName='一号仓库' order by billId",
         {L("CG1|10.0"), L("LL1|-4.0")}},
        {"select projectId,materialName,stockQtty from v_projMtrlStockByName order by projectId", {L("P1|水泥|9.0"), L("P2|O'K胶|3.0")}},
        {"select stockName,stockQtty from v_projStockNameByName where projectId='P1' and materialName='水泥' and unit='吨' order by stockName",
         {L("一号仓库|6.0"), L("二号仓库|3.0")}},
        // 150 the plan against the use, 151 its months
        {"select projectId,materialInfoId,planQtty,planAmt,useQtty,useAmt,balanceAmt from v_projMtrlCmp order by projectId,materialInfoId",
         {L("P1|M1|15.0|145.0|16.0|170.0|-25.0"), L("P1|M2|0.0|0.0|2.0|40.0|-40.0"), L("P2|M2|0.0|0.0|3.0|60.0|-60.0")}},
        {"select useMonth,useQtty from v_projMtrlCmpDet where projectId='P1' and materialInfoId='M1' order by useMonth",
         {L("2012-12|10.0"), L("2013-03|5.0"), L("2024-02|1.0")}},
        // 153 the taxes, 154 their bills (approved ones only)
        {"select projectId,taxName,billCount,taxValue from v_ps_taxFee order by projectId", {L("P1|营业税|2.0|150.0"), L("P2|印花税|1.0|7.0")}},
        {"select taxFeeId,taxValue from v_ps_taxFeeBill where projectId='P2' and taxName='印花税'", {L("SF3|7.0")}},
    };
    // A failing level does not stop the loop, so one run shows all levels that are off, each with
    // its statement.
    for (const Level &l : levels)
        EXPECT_EQ(numbers(L(l.sql)).join(u'\n').toStdString(), l.expected.join(u'\n').toStdString()) << l.sql;
}

}  // namespace mtrlstat_test
