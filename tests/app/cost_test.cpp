// Subcontract bills against cost plans and contracts, and the cost ledgers of their postings.
#include "app/PostingHelpers.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace {

// Runs two bill-posting routines against a seeded database and compares their return values,
// message boxes and ledger rows with worked figures. CheckSubletCostPlan, driven by CostPlanTest,
// returns 1 when a subcontract bill may be saved and 0 when it is refused, and explains a refusal
// in a box that a script answers. PostConsSiteCost, driven by SiteCostTest, spreads the lines of
// one bill over a site, a sub-project and a project ledger. In both fixtures SetUp inserts the
// base rows first, and the expected numbers in the tests are sums of those rows, so a changed
// amount there has to be followed through the assertions.
class CostPlanTest : public PostTest
{
protected:
    // A skip or fatal failure inside the base SetUp only returns from that function, so it is
    // tested here before the first statement is run.
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // SP1 has two plan lines at site A/1 on purpose: the price limit becomes the lower of 100
        // and 120, while the amount limit becomes the sum 1000 + 500 = 1500. SP2 has a null site,
        // for the case where neither side names one. Labour contracts are refused on price and on
        // amount, and the subletUse switch is 否.
        run(QStringLiteral(
            "insert into costPlanCfg (laborUse,laborPrice,laborAmt,sltContUse,sltContPrice,sltContAmt,subletUse,subletPrice,subletAmt) "
            "values ('是','禁止保存','禁止保存','是','可以保存','禁止保存','否','禁止保存','禁止保存');"
            "insert into laborCostPlan (laborCPId,projectId) values ('LP1','P1');"
            "insert into laborCostPlanDet (laborCPId,projectId,consSite,subProjectId,subProjectName,price,amount) values ('LP1','P1','A/1','SP1','墙面',100,1000);"
            "insert into laborCostPlanDet (laborCPId,projectId,consSite,subProjectId,subProjectName,price,amount) values ('LP1','P1','A/1','SP1','墙面',120,500);"
            "insert into laborCostPlanDet (laborCPId,projectId,consSite,subProjectId,subProjectName,price,amount) values ('LP1','P1',null,'SP2','地面',10,10)"));
    }
    // Replaces the contract by SC1 with a single line, so a test can call it repeatedly and each
    // check sees just the latest line. Price and amount go into the SQL unquoted and must be
    // numeric text. A null QString for the site becomes SQL null, whereas an empty but non-null
    // one would become ''. Site and sub-project are quoted without escaping, so they must not
    // contain an apostrophe.
    void contract(const QString &type, const QString &site, const QString &price, const QString &amt, const QString &sub = QStringLiteral("SP1"))
    {
        run(QStringLiteral("delete from subletCont;delete from subletContSubProjDet;"
                           "insert into subletCont (subletContId,projectId,subletType,contType) values ('SC1','P1','劳务分包','%1');"
                           "insert into subletContSubProjDet (subletContId,projectId,consSite,subProjectId,subProjectName,price,contAmt) values ('SC1','P1',%2,'%5','墙面',%3,%4)")
                .arg(type, site.isNull() ? QStringLiteral("null") : u'\'' + site + u'\'', price, amt, sub));
    }
    // For a contract the checked bill is the contract itself, hence SC1 for both ids; a progress
    // bill or a change passes its own id first and the contract's second.
    int checkCont(const QString &type)
    {
        return CheckSubletCostPlan(QStringLiteral("subletCont"), QStringLiteral("SC1"), QStringLiteral("SC1"), QStringLiteral("P1"),
                                   QStringLiteral("劳务分包"), type, hooker.get());
    }
};

TEST_P(CostPlanTest, UnitPriceAndLumpSumContracts)
{
    const QString unit = QStringLiteral("单价合同"), lump = QStringLiteral("总价合同");
    MessageBoxScript box;
    box.answerRest(IDOK);
    // unit price above the plan's lowest: refused, amounts not compared
    contract(unit, QStringLiteral("A/1"), QStringLiteral("110"), QStringLiteral("99999"));
    // 110 exceeds 100 though it is below the second line's 120, which shows that the lowest price
    // is the limit. The amount of 99999 is far above 1500 and still goes unmentioned.
    EXPECT_EQ(checkCont(unit), 0);
    EXPECT_EQ(box.last().text, QStringLiteral(" 【分包合同】中 施工部位：“A/1”，\n\n 子项目编号：“SP1”，子项目名称：“墙面”的 \n\n 单价为：110.000 超过了【人工成本计划】的单价：100.000 ！当前配置是禁止保存！"));
    contract(unit, QStringLiteral("A/1"), QStringLiteral("100"), QStringLiteral("99999"));
    // Reaching the limit exactly is allowed: 100 against 100 passes, so the comparison must stay a
    // strict "greater than".
    EXPECT_EQ(checkCont(unit), 1);
    // lump sum: totals only (the plan's two lines sum to 1500)
    contract(lump, QStringLiteral("A/1"), QStringLiteral("9999"), QStringLiteral("1500.5"));
    // Here the price of 9999 is the one ignored, and 1500.5 against 1500 is refused. The next
    // contract, at exactly 1500, passes.
    EXPECT_EQ(checkCont(lump), 0);
    EXPECT_EQ(box.last().text, QStringLiteral(" 【分包合同】中 施工部位：“A/1”，\n\n 子项目编号：“SP1”，子项目名称：“墙面”的 \n\n 合价为：1500.500 超过了【人工成本计划】的合价：1500.000 ！当前配置是禁止保存！"));
    contract(lump, QStringLiteral("A/1"), QStringLiteral("9999"), QStringLiteral("1500"));
    EXPECT_EQ(checkCont(lump), 1);
    // a null site is the empty site of the plan
    contract(lump, QString(), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("SP2"));
    EXPECT_EQ(checkCont(lump), 1);
    // Two refusals so far, the 110 price and the 1500.5 amount, make two boxes; the passing checks
    // must not have shown one. The count is taken before the calls below, so it says nothing about
    // them.
    const int boxes = box.count();
    EXPECT_EQ(boxes, 2);
    // a kind without a plan, and a subcontract type outside the two, fail
    EXPECT_EQ(CheckSubletCostPlan(QStringLiteral("other"), QStringLiteral("SC1"), QStringLiteral("SC1"), QStringLiteral("P1"), QString(), QString(), hooker.get()), 0);
    EXPECT_EQ(CheckSubletCostPlan(QStringLiteral("subletCont"), QStringLiteral("SC1"), QStringLiteral("SC1"), QStringLiteral("P1"), QStringLiteral("x"), unit, hooker.get()), 0);
    // the switch off: nothing compared
    EXPECT_EQ(CheckSubletCostPlan(QStringLiteral("SUBLETCONT"), QStringLiteral("SC1"), QStringLiteral("SC1"), QStringLiteral("P1"), QStringLiteral("专业分包"), unit, hooker.get()), 1);
}

TEST_P(CostPlanTest, AbsentFromThePlanAsks)
{
    const QString lump = QStringLiteral("总价合同");
    QHash<QString, QString> map;
    // The hooker is given the address of the local map, so the map has to stay alive through the
    // checks of this test.
    hooker->m_bUseValMap = 1;
    hooker->m_pValMap = &map;
    contract(lump, QStringLiteral("B/2"), QStringLiteral("1"), QStringLiteral("1"));
    {
        MessageBoxScript box;
        box.answer(IDNO);
        // SP1 is planned, but at A/1 and not at B/2, so the question names the site. Answering No
        // turns into a result of 0, with the reason left in m_strMsg.
        EXPECT_EQ(checkCont(lump), 0);  // a site that differs from every plan line
        EXPECT_EQ(box.last().text, QStringLiteral(" 在【人工成本计划】中不存在 施工部位：“B/2”，\n\n 子项目名称：“墙面” 的子项目信息，是否继续保存！"));
        EXPECT_EQ(box.last().icon(), kp::win::MsgIcon::Question);
        EXPECT_EQ(hooker->m_strMsg, QStringLiteral("用户选择不保存！"));
    }
    // SP9 appears on no plan line at all, which brings the general question without site or name;
    // answering Yes lets the save go on with 1.
    contract(lump, QStringLiteral("A/1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("SP9"));
    {
        MessageBoxScript box;
        box.answer(IDYES);
        EXPECT_EQ(checkCont(lump), 1);
        EXPECT_EQ(box.last().text, QStringLiteral("在【人工成本计划】中不存在【分包合同】中这些子项目信息，是否继续保存！"));
    }
}

TEST_P(CostPlanTest, ProgressRunningTotalAgainstContractAndChanges)
{
    contract(QStringLiteral("总价合同"), QStringLiteral("A"), QStringLiteral("10"), QStringLiteral("1000"));
    // The contract's 1000 plus the change's 200 gives a limit of 1200, and the two progress bills
    // use it up exactly with 700 + 500.
    run(QStringLiteral("insert into slCtSubProjChgDet (subletContChgId,subletContId,projectId,consSite,subProjectId,subProjectName,price,chgAmt) values ('CH1','SC1','P1','A','SP1','墙面',12,200);"
                       "insert into subletPrgDet (subletPrgId,subletContId,projectId,consSite,subProjectId,subProjectName,price,prgAmt) values ('PG1','SC1','P1','A','SP1','墙面',10,700);"
                       "insert into subletPrgDet (subletPrgId,subletContId,projectId,consSite,subProjectId,subProjectName,price,prgAmt) values ('PG2','SC1','P1','A','SP1','墙面',10,500)"));
    // Progress is checked with empty subcontract and contract types.
    auto prg = [&](const QString &id) {
        return CheckSubletCostPlan(QStringLiteral("subletPrg"), id, QStringLiteral("SC1"), QStringLiteral("P1"), QString(), QString(), hooker.get());
    };
    EXPECT_EQ(prg(QStringLiteral("PG2")), 1);  // 1200 of 1000 + 200
    run(QStringLiteral("update subletPrgDet set prgAmt=500.01 where subletPrgId='PG2'"));
    MessageBoxScript box;
    box.answer(IDOK);
    // PG2 alone is far below the limit; it is refused because PG1's 700 is added, giving 1200.01
    // against 1200.
    EXPECT_EQ(prg(QStringLiteral("PG2")), 0);
    EXPECT_EQ(box.last().text, QStringLiteral(" 【分包进度】中 施工部位：“A”，\n\n 子项目编号：“SP1”，子项目名称：“墙面”的 \n\n 合价为：1200.010 超过了【分包合同或变更】的合价：1200.000 ！当前配置是禁止保存！"));
    // a change is compared with the contract's and all changes' amounts against the labour plan
    run(QStringLiteral("update subletContSubProjDet set consSite='A/1'; update slCtSubProjChgDet set consSite='A/1', chgAmt=500.5"));
    {
        MessageBoxScript b2;
        b2.answer(IDOK);
        EXPECT_EQ(CheckSubletCostPlan(QStringLiteral("subletContChg"), QStringLiteral("CH1"), QStringLiteral("SC1"), QStringLiteral("P1"),
                                      QStringLiteral("劳务分包"), QStringLiteral("总价合同"), hooker.get()), 0);
        EXPECT_EQ(b2.last().text, QStringLiteral(" 【分包合同变更】中 施工部位：“A/1”，\n\n 子项目编号：“SP1”，子项目名称：“墙面”的 \n\n 合价为：1500.500 超过了【人工成本计划】的合价：1500.000 ！当前配置是禁止保存！"));
    }
}

KP_POST_ENGINES(CostPlanTest);

// Checks how one bill is divided over the three cost ledgers, by the type of each line, its part
// and the type of its subcontract.
class SiteCostTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The lines of PG1 each stand for one case: an ordinary line, one without a part, a
        // measure line and one of amount zero. CL1 hangs on the other subcontract type and has a
        // negative line and a line of type 其他.
        run(QStringLiteral(
            "insert into subletCont (subletContId,projectId,subletType) values ('LB','P1','劳务分包');"
            "insert into subletCont (subletContId,projectId,subletType) values ('ZY','P1','专业分包');"
            "insert into subletPrgDet (subletPrgId,subletContId,projectId,projDetId,subProjType,subProjectId,prgAmt) values ('PG1','LB','P1',1,'分部分项','SP1',100.25);"
            "insert into subletPrgDet (subletPrgId,subletContId,projectId,projDetId,subProjType,subProjectId,prgAmt) values ('PG1','LB','P1',null,'分部分项','SP2',50);"
            "insert into subletPrgDet (subletPrgId,subletContId,projectId,projDetId,subProjType,subProjectId,prgAmt) values ('PG1','LB','P1',2,'措施项目','SP3',30);"
            "insert into subletPrgDet (subletPrgId,subletContId,projectId,projDetId,subProjType,subProjectId,prgAmt) values ('PG1','LB','P1',3,'分部分项','SP4',0);"
            "insert into subletClaim (subletClaimId,subletContId,projectId,claimant) values ('CL1','ZY','P1','本公司');"
            "insert into subletClaimDet (subletClaimId,projectId,projDetId,subProjType,subProjectId,claimAmt) values ('CL1','P1',4,'分部分项','SP5',-20);"
            "insert into subletClaimDet (subletClaimId,projectId,projDetId,subProjType,subProjectId,claimAmt) values ('CL1','P1',5,'其他','SP6',7)"));
    }
    // Orders by the ledger's own id column, whose name is the table name without its "v_" plus
    // "Id": v_dayProjCost is ordered by dayProjCostId. A table without that prefix would lose its
    // first two letters.
    QStringList ledger(const QString &table, const QString &cols)
    {
        return rows(QStringLiteral("select %1 from %2 order by %3Id").arg(cols, table, table.mid(2)));
    }
};

TEST_P(SiteCostTest, PostsSiteSubProjectAndProjectRows)
{
    ASSERT_EQ(PostConsSiteCost(1, QStringLiteral("PG1"), QStringLiteral("2024-08-01"), QStringLiteral("P1"), QStringLiteral("subletPrg"), hooker.get()), 1);
    // PostgreSQL needs the date formatted to text, so that one expected string serves both
    // engines.
    const QString dt = pg() ? QStringLiteral("to_char(costDate,'YYYY-MM-DD')") : QStringLiteral("costDate");
    // Four lines leave two site rows: SP2 has no part to be booked on, and SP4's amount is zero.
    // The measure line fills measureCost and leaves the labour columns empty.
    EXPECT_EQ(ledger(QStringLiteral("v_consSiteCost"), QStringLiteral("tblName,%1,billType,billId,projectId,projDetId,measureCost,slLbCost,laborCost,subletCost,actCost,SPOValue").arg(dt)),
              QStringList({QStringLiteral("subletPrg|2024-08-01|分包进度|PG1|P1|1||100.25|100.25||100.25|100.25"),
                           QStringLiteral("subletPrg|2024-08-01|分包进度|PG1|P1|2|30||||30|30")}));
    EXPECT_EQ(ledger(QStringLiteral("v_daySubProjCost"), QStringLiteral("subProjectId,measureCost,slLbCost,laborCost,subletCost,actCost")),
              QStringList({QStringLiteral("SP1||100.25|100.25||100.25"), QStringLiteral("SP2||50|50||50"), QStringLiteral("SP3|30||||30")}));
    // One row per line type: 100.25 + 50 = 150.25, so the line without a part still counts here,
    // and the measure line's 30 stays separate.
    EXPECT_EQ(ledger(QStringLiteral("v_dayProjCost"), QStringLiteral("billType,measureCost,slLbCost,laborCost,subletCost,actCost,SPOValue")),
              QStringList({QStringLiteral("分包进度||150.25|150.25||150.25|150.25"), QStringLiteral("分包进度|30||||30|30")}));
}

TEST_P(SiteCostTest, SignZeroNegatesTheNumbers)
{
    ASSERT_EQ(PostConsSiteCost(0, QStringLiteral("CL1"), QStringLiteral("2024-08-02"), QStringLiteral("P1"), QStringLiteral("subletClaim"), hooker.get()), 1);
    // With sign 0 the claim of -20 is booked as 20 and the one of 7 as -7. Both land in subletCost
    // and not in the labour columns, because contract ZY is 专业分包.
    EXPECT_EQ(ledger(QStringLiteral("v_consSiteCost"), QStringLiteral("billType,projDetId,slLbCost,subletCost,actCost,SPOValue")),
              QStringList({QStringLiteral("分包索赔|4||20|20|20"), QStringLiteral("分包索赔|5||-7|-7|-7")}));
    // the other type writes no sub-project row and no total
    EXPECT_EQ(ledger(QStringLiteral("v_daySubProjCost"), QStringLiteral("subProjectId,subletCost,actCost")), QStringList({QStringLiteral("SP5|20|20")}));
    // The total is 20 and not 13, as the -7 of type 其他 reaches the site ledger alone.
    EXPECT_EQ(ledger(QStringLiteral("v_dayProjCost"), QStringLiteral("subletCost,actCost,SPOValue")), QStringList({QStringLiteral("20|20|20")}));
    EXPECT_EQ(PostConsSiteCost(1, QStringLiteral("CL1"), QStringLiteral("2024-08-02"), QStringLiteral("P1"), QStringLiteral("projPrg"), hooker.get()), 0);
}

KP_POST_ENGINES(SiteCostTest);

}  // namespace
