// Take-off lists, purchase plans and purchase contracts in value-map mode on SQLite and PostgreSQL:
// the purchase control of each level, the execution status of the source documents through
// postings, removals and approvals, the payment-limit ratio, the lines' material lookup.
#include "app/material/DHPurchase.h"
#include "app/material/DHStockBills.h"
#include "app/material/DHTakeOff.h"
#include "tests/app/BillPostFixture.h"

namespace purchase_test {

using kp::test::MessageBoxScript;
using namespace kpbt;

class PurchaseTest : public BillPostTest
{
protected:
    void SetUp() override
    {
        BillPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into project (projectId,projectName,operator,useMtrlCtrl) values ('P1','蓝湾花园','张三','是');"
            "insert into mtrlManageCfg (costWay,stockNumUse,mrpMtrlFrom) values ('采购时计入','否','材料信息')"));
    }
    QString status(const char *table, const char *keyCol, const QString &key)
    {
        return one(QStringLiteral("select exeStatus from %1 where %2='%3'").arg(L(table), L(keyCol), key));
    }
    Values takeOff(const QString &id) { return {{"mtrlFrwdPrcasId", id}, {"makeDate", "2024-05-01"}, {"projectId", "P1"}, {"exeStatus", "未执行"}}; }
    Values plan(const QString &id, const QString &list = QString())
    {
        Values v{{"mtrlPurchaseId", id}, {"declareDate", "2024-05-02"}, {"projectId", "P1"}, {"exeStatus", "未执行"}};
        if (!list.isEmpty()) {
            v.insert(QStringLiteral("tblName"), QStringLiteral("WJFrwdPrcasList"));
            v.insert(QStringLiteral("mtrlFrwdPrcasId"), list);
        }
        return v;
    }
    Values contract(const QString &id, const QString &plan, const QString &ratio = QString())
    {
        return {{"purContId", id}, {"signDate", "2024-05-03"}, {"projectId", "P1"}, {"providerId", "GYS-1"}, {"mtrlPurchaseId", plan},
                {"payCtnRat", ratio}, {"exeStatus", "未执行"}};
    }
    const QList<Line> one10 = {{"M1", "", "5", "10", "50", ""}};
};

// A plan from a take-off list sets the list executed; a second plan keeps it so when the first goes;
// the last one's removal sets it back. The contract does the same for its plan, while a stock-in
// that names the plan keeps it executed.
TEST_P(PurchaseTest, SourcesFollowTheirDocuments)
{
    CDHFrwdPrcasList list(191);
    CDHFrwdPrcasListDet listLine;
    ASSERT_EQ(saveNew(list, listLine, 191, takeOff("K1"), one10), 1) << qPrintable(msg);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("未执行"));
    CDHMtrlPurchasePlan p;
    CDHMtrlPurPlanDet pl;
    ASSERT_EQ(saveNew(p, pl, 214, plan("JH1", "K1"), one10), 1) << qPrintable(msg);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("已执行"));
    ASSERT_EQ(saveNew(p, pl, 214, plan("JH2", "K1"), one10), 1) << qPrintable(msg);
    ASSERT_EQ(modify(p, pl, 214, "JH1", {}, {}), 1) << qPrintable(msg);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("已执行"));
    ASSERT_EQ(remove(p, pl, 214, "JH1"), 1);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("已执行"));
    ASSERT_EQ(remove(p, pl, 214, "JH2"), 1);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("未执行"));
    // a plan without a take-off list posts nothing
    ASSERT_EQ(saveNew(p, pl, 214, plan("JH3"), one10), 1) << qPrintable(msg);
    EXPECT_EQ(status("WJFrwdPrcasList", "mtrlFrwdPrcasId", "K1"), QStringLiteral("未执行"));

    CDHMtrlPurCont c;
    CDHMtrlPurContDet cl;
    ASSERT_EQ(saveNew(c, cl, 217, contract("HT1", "JH3"), one10), 1) << qPrintable(msg);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH3"), QStringLiteral("已执行"));
    ASSERT_EQ(remove(c, cl, 217, "HT1"), 1);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH3"), QStringLiteral("未执行"));
    ASSERT_EQ(saveNew(c, cl, 217, contract("HT2", "JH3"), one10), 1) << qPrintable(msg);
    run(QStringLiteral("insert into mtrlInstock (instockId,inStockDate,projectId,mtrlPurchaseId,totalAmount) values ('CG1',#2024-05-04#,'P1','JH3',50)"));
    ASSERT_EQ(remove(c, cl, 217, "HT2"), 1);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH3"), QStringLiteral("已执行"));
}

// With approval in force on the contract only the status waits: the payment check and the purchase
// control run at save; the finished approval sets the plan executed, the withdrawn one resets it.
TEST_P(PurchaseTest, ApprovalDelaysOnlyTheStatus)
{
    approval("mtrlPurCont");
    run(QStringLiteral("insert into mtrlPurchasePlan (mtrlPurchaseId,declareDate,projectId,exeStatus) values ('JH1',#2024-05-02#,'P1','未执行')"));
    CDHMtrlPurCont c;
    CDHMtrlPurContDet cl;
    ASSERT_EQ(saveNew(c, cl, 217, contract("HT1", "JH1", "100"), one10), 1) << qPrintable(msg);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH1"), QStringLiteral("未执行"));
    ASSERT_EQ(finishApproval(c, "HT1"), 1);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH1"), QStringLiteral("已执行"));
    ASSERT_EQ(withdrawApproval(c, cl, "HT1"), 1);
    EXPECT_EQ(status("mtrlPurchasePlan", "mtrlPurchaseId", "JH1"), QStringLiteral("未执行"));
    // the payment limit is checked at save also while approval is in force
    EXPECT_EQ(saveNew(c, cl, 217, contract("HT2", "JH1", "100.5"), one10), 0);
    EXPECT_EQ(msg, QStringLiteral("合同的付款限额比例不能大于100！"));
    EXPECT_EQ(saveNew(c, cl, 217, contract("HT3", "JH1", "abc"), one10), 0);
    EXPECT_EQ(msg, QStringLiteral("付款限额比例必须是数字！"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from mtrlPurCont")), QStringLiteral("1"));
}

// Each level against the one before: a take-off list against the material cost plan on quantity
// only (a price above the plan's never refuses), a plan against its take-off lists, a contract
// against the plans. A project without material control saves without a check.
TEST_P(PurchaseTest, PurchaseControlOfEachLevel)
{
    run(QStringLiteral(
        "update mtrlManageCfg set prcasListUse='是',prcasListQtty='禁止保存',purPlanUse='是',purPlanPrice='禁止保存',purPlanQtty='禁止保存',"
        "purContUse='是',purContPrice='不做限制',purContQtty='禁止保存',unplanned='不做限制';"
        "insert into v_mtrlCostPlan (billId,billDate,projectId,ctrlType,materialInfoId,materialName,price,quantity,amount) "
        "values ('CB1',#2024-04-01#,'P1','按规格型号','M1','水泥',5,10,50)"));
    CDHFrwdPrcasList list(191);
    CDHFrwdPrcasListDet listLine;
    EXPECT_EQ(saveNew(list, listLine, 191, takeOff("K1"), {{"M1", "", "5", "12", "60", ""}}), 0);
    EXPECT_TRUE(msg.contains(QStringLiteral("【材料成本计划】"))) << qPrintable(msg);
    EXPECT_EQ(one(QStringLiteral("select count(*) from WJFrwdPrcasList")), QStringLiteral("0"));
    ASSERT_EQ(saveNew(list, listLine, 191, takeOff("K1"), {{"M1", "", "99", "8", "792", ""}}), 1) << qPrintable(msg);

    // the plan against the take-off lists: price and quantity
    CDHMtrlPurchasePlan p;
    CDHMtrlPurPlanDet pl;
    EXPECT_EQ(saveNew(p, pl, 214, plan("JH1", "K1"), {{"M1", "", "99", "9", "891", ""}}), 0);
    ASSERT_EQ(saveNew(p, pl, 214, plan("JH1", "K1"), {{"M1", "", "99", "8", "792", ""}}), 1) << qPrintable(msg);
    // the contract against the plans: quantity only here
    CDHMtrlPurCont c;
    CDHMtrlPurContDet cl;
    EXPECT_EQ(saveNew(c, cl, 217, contract("HT1", "JH1"), {{"M1", "", "150", "9", "1350", ""}}), 0);
    ASSERT_EQ(saveNew(c, cl, 217, contract("HT1", "JH1"), {{"M1", "", "150", "8", "1200", ""}}), 1) << qPrintable(msg);

    // no material control on the project: no check
    run(QStringLiteral("update project set useMtrlCtrl='否'"));
    ASSERT_EQ(saveNew(list, listLine, 191, takeOff("K2"), {{"M1", "", "5", "50", "250", ""}}), 1) << qPrintable(msg);
}

// The lines' material fields look the material master up while the configuration names it (or
// names nothing); another source keeps the fields' own links. The detail queries let rows go.
TEST_P(PurchaseTest, TakeOffLinesLookMaterialsUp)
{
    CDHFrwdPrcasListDet line;
    struct Case
    {
        const char *from, *field;
        int answer;
    };
    const Case cases[] = {
        {"材料信息", "materialInfoId", 1}, {"材料信息", "unit", 1}, {"", "spec", 1}, {"材料信息", "quantity", 0}, {"成本计划材料信息", "materialName", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + c.field);
        run(QStringLiteral("update mtrlManageCfg set mrpMtrlFrom='%1'").arg(QString::fromUtf8(c.from)));
        QStringList in{QLatin1String(c.field)}, out;
        EXPECT_EQ(line.CommonProc(KpHookCmd::ctmFKInfo, in, out), c.answer);
        EXPECT_EQ(out, c.answer ? QStringList{QStringLiteral("materialInfo")} : QStringList());
    }
    run(QStringLiteral("delete from mtrlManageCfg"));
    QStringList in{QStringLiteral("materialInfoId")}, out;
    EXPECT_EQ(line.CommonProc(KpHookCmd::ctmFKInfo, in, out), 1);
    CDHFrwdPrcasListDetDq dq;
    EXPECT_EQ(dq.CommonProc(KpHookCmd::canDelDQRec, in, out), 1);
    EXPECT_EQ(dq.CommonProc(KpHookCmd::afterAutoLoad, in, out), 0);
    CDHMtrlPurCont c;
    out = {QStringLiteral("x")};
    EXPECT_EQ(c.CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
    EXPECT_TRUE(out.isEmpty());
}

KP_POST_ENGINES(PurchaseTest);

}  // namespace purchase_test
