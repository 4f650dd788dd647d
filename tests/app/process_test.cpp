// Processing contracts, requisitions and finished-goods deliveries in value-map mode, and the
// material management configuration with its stored material queries, on SQLite and PostgreSQL:
// the ledgers after every step, the controls against the contract and the cost plan, the cost-way
// lock, and the queries' rows for each cost way.
#include "app/material/DHProcess.h"
#include "app/material/DHPurchase.h"
#include "app/material/MtrlQueries.h"
#include "core/data/DataDefineFile.h"
#include "tests/app/BillPostFixture.h"

#include <QFile>

namespace process_test {

using kp::test::MessageBoxScript;
using namespace kpbt;

// Works on the hook classes without a page: a map of values is bound to a hook, and saveNew,
// modify and remove then take a bill through its life. They answer 1 when accepted and 0 when
// refused, with the reason in msg. Tests that call VerifyIns or TrgForIns themselves read m_strMsg
// instead.
class ProcessTest : public BillPostTest
{
protected:
    void SetUp() override
    {
        BillPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Leftover rows here would appear in the stored queries or count against the cost plan,
        // and an old consumption would lock the cost way.
        for (const char *t : {"processOrgMtrlDet", "mtrlLoss", "mtrlLossDetail", "mtrlReturnInstock", "mtrlReturnInstockDetail", "mtrlConsume",
                              "mtrlConsumeDetail", "projMtrlInfo", "processCostPlan"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        // The three sites cover both text forms: 11 has two part names and reads 一层/客厅, while 12
        // and 21 have one and read just that. Site 21 belongs to P2, the receiving side of the
        // material move. Both materials share type 1, whose MTId and name come back in the query
        // rows.
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,MTId,materialType,MT1) values (1,'001000000','主材','主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'HRB400','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','张三');"
            "insert into project (projectId,projectName,operator) values ('P2','金沙小区','李四');"
            "insert into projPartDet (projDetId,projectId,PPId,PP1,PP2) values (11,'P1','001','一层','客厅');"
            "insert into projPartDet (projDetId,projectId,PPId,PP1) values (12,'P1','002','二层');"
            "insert into projPartDet (projDetId,projectId,PPId,PP1) values (21,'P2','003','地下室');"
            "insert into mtrlManageCfg (costWay,stockNumUse) values ('采购时计入','否')"));
        processFee = true;
    }
    void TearDown() override
    {
        // the shared server database keeps the template's purchase-way queries
        if (agent && GetParam() == DbEngine::Postgres) {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            // A test that stopped halfway may have left its dependent view behind.
            run(QStringLiteral("drop view if exists v_mtrlDep"));
            // That test also moves v_ps_mtrl away for a while, and the configuration hook refuses
            // to work without it. When the view is not there, its purchase form is created first,
            // so that the rebuild below finds something to replace.
            if (one(QStringLiteral("select count(*) from information_schema.views where table_schema=current_schema() and table_name='v_ps_mtrl'")) == u"0")
                run(kpmq::psMtrlSql(true));
            EXPECT_EQ(kpmq::rebuildMtrlQueries(hooker.get(), true), 1);
        }
        BillPostTest::TearDown();
    }
    // Changes the configuration row and nothing else. That is enough for bill postings; the stored
    // queries keep their earlier form, so tests that read those go through saveCfg.
    void requisitionWay() { run(QStringLiteral("update mtrlManageCfg set costWay='领料时计入'")); }

    // The configuration saved without a page: its VerifyIns with the values given.
    int saveCfg(const QString &way, QString *message = nullptr)
    {
        // VerifyIns does more than check: when the way is new and allowed, it also rebuilds the
        // stored queries.
        CDHMtrlManageCfg cfg;
        Values v{{QStringLiteral("costWay"), way}};
        bind(cfg, &v);
        const int ok = cfg.VerifyIns();
        if (message)
            *message = cfg.m_strMsg;
        // Stands in for the page's own save. The row is written after the hook has agreed, so a
        // refused way leaves both the row and the queries as they were.
        if (ok)
            run(QStringLiteral("update mtrlManageCfg set costWay='%1'").arg(way));
        return ok;
    }
    // One bill of each kind, written straight into the tables.
    void billOfEachKind()
    {
        // No hook runs on these rows, so nothing is posted and the site texts stay blank until the
        // caller fills them. Each amount is price x quantity, M1 costs 20 and M2 10, and the
        // differing quantities (10 bought, 4 consumed, 3 moved, 2 sent to processing) make a wrong
        // source easy to spot. M2 has no stock name, which makes it material that goes straight to
        // a site. Opening stock is priced 18 to stand apart from the purchase.
        run(QStringLiteral(
            "insert into mtrlInstock (instockId,inStockDate,projectId,projectName,totalAmount) values ('CG1',#2024-05-01#,'P1','蓝湾花园',250);"
            "insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount,projDetId) "
            "values ('CG1','M1','水泥','P.O42.5','吨','一号仓库',20,10,200,11);"
            "insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,quantity,amount,projDetId) "
            "values ('CG1','M2','钢筋','HRB400','吨','',10,5,50,12);"
            "insert into mtrlConsume (consumeId,consumeDate,projectId,projectName,totalAmount) values ('LL1',#2024-05-02#,'P1','蓝湾花园',80);"
            "insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,stockName,preInPrice,quantity,amount,projDetId) "
            "values ('LL1','M1','水泥','一号仓库',20,4,80,11);"
            "insert into orgMtrlDelivery (orgMtrlDeliveryId,deliveryDate,projectId,projectName) values ('JGLL1',#2024-05-03#,'P1','蓝湾花园');"
            "insert into orgMtrlDeliveryDet (orgMtrlDeliveryId,orgMaterialInfoId,orgMaterialName,stockName,price,quantity,amount,projDetId) "
            "values ('JGLL1','M1','水泥','一号仓库',20,2,40,11);"
            "insert into orgMtrlDeliveryDet (orgMtrlDeliveryId,orgMaterialInfoId,orgMaterialName,stockName,price,quantity,amount,projDetId) "
            "values ('JGLL1','M2','钢筋','',10,1,10,12);"
            "insert into mtrlMove (moveId,moveDate,srcProjId,srcProjName,srcStockName,srcProjDetId,desProjId,desProjName,desProjDetId,totalAmount) "
            "values ('DB1',#2024-05-04#,'P1','蓝湾花园','一号仓库',11,'P2','金沙小区',21,60);"
            "insert into mtrlMoveDetail (moveId,materialInfoId,materialName,preInPrice,quantity,amount) values ('DB1','M1','水泥',20,3,60);"
            "insert into mtrlReturnInstock (returnInstockId,mtrlReturnDate,projectId,projectName,totalAmount) values ('TL1',#2024-05-05#,'P1','蓝湾花园',20);"
            "insert into mtrlReturnInstockDetail (returnInstockId,materialInfoId,materialName,stockName,preInPrice,quantity,amount,projDetId) "
            "values ('TL1','M1','水泥','一号仓库',20,1,20,11);"
            "insert into mtrlLoss (lossId,lossDate,projectId,projectName,totalAmount) values ('BS1',#2024-05-06#,'P1','蓝湾花园',20);"
            "insert into mtrlLossDetail (lossId,materialInfoId,materialName,stockName,preInPrice,quantity,amount,projDetId) "
            "values ('BS1','M1','水泥','一号仓库',20,1,20,11);"
            "insert into mtrlRefund (refundId,refundDate,projectId,projectName,totalAmount) values ('TH1',#2024-05-07#,'P1','蓝湾花园',20);"
            "insert into mtrlRefundDetail (refundId,materialInfoId,materialName,stockName,price,quantity,amount,projDetId) "
            "values ('TH1','M1','水泥','一号仓库',20,1,20,11);"
            "insert into initMtrlStock (projectId,stockName,materialInfoId,materialName,buyPrice,initQuantity,amount) "
            "values ('P1','一号仓库','M1','水泥',18,5,90)"));
    }
    // The rows of a stored query, numbers in their shortest form, sorted.
    QStringList queryRows(const QString &view, bool part)
    {
        QStringList out;
        // The order matters to the callers: price to addAmt are fields 8 to 16, and useQtty is
        // field 13, which later tests cut out by number. The site columns are asked for separately
        // because they are compared for v_mtrlProjPart alone.
        const QString cols = QStringLiteral("tblName,billType,billId,projectId,projectName,materialInfoId,MTId,materialType,price,inQtty,inAmt,outQtty,"
                                            "outAmt,useQtty,useAmt,addQtty,addAmt")
                             + (part ? QStringLiteral(",PPId,consSite,stockName") : QString());
        for (const QString &r : rows(QStringLiteral("select %1 from %2").arg(cols, view))) {
            QStringList c = r.split(u'|');
            // The engines may write the same number differently, so fields 8 to 16 go through n()
            // before they are compared.
            for (int i = 8; i <= 16; ++i)
                c[i] = n(c[i]);
            // The opening stock is inserted without an id of its own, so its bill id cannot be
            // predicted; a fixed mark replaces it.
            if (c[0] == u"initMtrlStock")
                c[2] = QStringLiteral("#");
            out << c.join(u'|');
        }
        // The select has no order of its own. The expected lists are therefore written in sorted
        // order too.
        out.sort();
        return out;
    }
    // One string with a row per line makes a failed comparison readable and keeps the Chinese text
    // as UTF-8.
    static std::string joined(const QStringList &l) { return l.join(u'\n').toStdString(); }

    Values deliveryHead(const QString &id, const QString &total, const QString &cont = QString())
    {
        // With cont left empty the delivery has no contract, and its amount is then held against
        // the cost plan instead.
        return {{"finisDeliveryId", id}, {"finisDeliveryDate", "2024-06-01"}, {"processContId", cont}, {"projectId", "P1"},
                {"projectName", "蓝湾花园"}, {"providerId", "JGS-1"}, {"totalAmount", total}};
    }
    Values requisitionHead(const QString &id)
    {
        // Here the sub-project stands in the head and applies to all lines, whereas a delivery
        // names one on each line.
        return {{"orgMtrlDeliveryId", id}, {"deliveryDate", "2024-06-02"}, {"projectId", "P1"}, {"projectName", "蓝湾花园"}, {"subProjectId", "ZX1"}};
    }
};

// A processing requisition in each cost way: the stock line leaves the stock; in the requisition
// way the line without stock is daily and site cost. Modified, then deleted.
TEST_P(ProcessTest, RequisitionPostsByCostWay)
{
    // The fields are material, stock, price, quantity, amount and site. M1 comes out of a stock,
    // 10 x 20 = 200; M2 names no stock, 10 x 10 = 100.
    const QList<Line> lines = {{"M1", "一号仓库", "20", "10", "200", "11"}, {"M2", "", "10", "10", "100", "12"}};
    struct Case
    {
        bool requisition;
        QStringList expect;
    };
    // The stock row is the same in both ways: 10 out, balance -10, worth 200. M2's 100 is added in
    // the requisition way as site, daily and sub-project cost; in the purchase way it posts
    // nothing. The stocked M1 gives no cost row in either case.
    const Case cases[] = {
        {false, {"S|P1|一号仓库|M1||10|-10|20|200"}},
        {true, {"C|1|P1|12|100|100|", "D|P1|100|100||", "S|P1|一号仓库|M1||10|-10|20|200", "U|P1|ZX1|100|100|"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requisition ? "requisition way" : "purchase way");
        // The switch is not taken back, so the purchase case has to come first.
        if (c.requisition)
            requisitionWay();
        const QString id = c.requisition ? QStringLiteral("JGLL2") : QStringLiteral("JGLL1");
        CDHOrgMtrlDelivery head;
        CDHOrgMtrlDeliveryDet line;
        QStringList keys;
        ASSERT_EQ(saveNew(head, line, 230, requisitionHead(id), lines, &keys), 1) << qPrintable(msg);
        EXPECT_EQ(joined(ledgers("orgMtrlDelivery", id, keys)), joined(c.expect));
        // The lines were given site ids without a text; saving filled it in, with a slash where
        // there are two parts.
        EXPECT_EQ(rows(QStringLiteral("select consSite from orgMtrlDeliveryDet where orgMtrlDeliveryId='%1' order by orgMtrlDeliveryDetId").arg(id)),
                  QStringList({"一层/客厅", "二层"}));
        // No value changes, but both lines are sent again. Postings that were added rather than
        // replaced would show up doubled in the comparison below.
        ASSERT_EQ(modify(head, line, 230, id, {}, keys), 1) << qPrintable(msg);
        EXPECT_EQ(joined(ledgers("orgMtrlDelivery", id, keys)), joined(c.expect));
        // With the bill gone all its ledger rows must be gone too, which also clears the ground
        // for the next case.
        ASSERT_EQ(remove(head, line, 230, id), 1);
        EXPECT_EQ(joined(ledgers("orgMtrlDelivery", id, keys)), "");
    }
}

// A finished-goods delivery of 300 with lines of 100 and 200 for two sub-projects: the project's
// processing fee, actual cost and payable value, the sub-projects' fees, the payable to the
// processor; a modify leaves one site row per line; an approval delays the postings.
TEST_P(ProcessTest, FinishedDeliveryPostsItsProcessingFee)
{
    // 50 x 2 = 100 for site 11 and sub-project ZX1, 100 x 2 = 200 for ZX2 without a site. The
    // missing site is why the expected list has one C row but two U rows.
    const QList<Line> lines = {{"", "", "50", "2", "100", "11", "ZX1"}, {"", "", "100", "2", "200", "", "ZX2"}};
    // The project's D row and the payable P carry the head's total of 300; C and U carry the
    // amounts of the lines. The empty field before the fees is the material fee.
    const QStringList posted = {"C|0|P1|11||100|100", "D|P1||300|300|300", "P|P1|JGS-1|300|0|300", "U|P1|ZX1||100|100", "U|P1|ZX2||200|200"};
    CDHFinishedDelivery head;
    CDHFinishedDeliveryDet line;
    QStringList keys;
    ASSERT_EQ(saveNew(head, line, 234, deliveryHead("JH1", "300"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH1", keys)), joined(posted));
    EXPECT_EQ(rows(QStringLiteral("select consSite from finishedDeliveryDet where projDetId=11")), QStringList{QStringLiteral("一层/客厅")});
    ASSERT_EQ(modify(head, line, 234, "JH1", {}, keys), 1) << qPrintable(msg);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH1", keys)), joined(posted));
    // a line removed, the total lowered
    ASSERT_EQ(modify(head, line, 234, "JH1", {{"totalAmount", "100"}}, {keys[0]}, {}, {keys[1]}), 1) << qPrintable(msg);
    // Dropping the second line takes ZX2's row away entirely instead of leaving it at zero. No
    // page adds up the lines here, so the new total of 100 had to be passed with the change.
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH1", keys)),
              joined({"C|0|P1|11||100|100", "D|P1||100|100|100", "P|P1|JGS-1|100|0|100", "U|P1|ZX1||100|100"}));
    ASSERT_EQ(remove(head, line, 234, "JH1"), 1);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH1", keys)), "");

    // with approval in force: nothing at save, posted once when it finishes, removed when withdrawn
    approval("finishedDelivery");
    // A new bill under approval: the save succeeds, yet the ledgers stay empty until
    // finishApproval.
    ASSERT_EQ(saveNew(head, line, 234, deliveryHead("JH2", "300"), lines, &keys), 1) << qPrintable(msg);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH2", keys)), "");
    ASSERT_EQ(finishApproval(head, "JH2"), 1);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH2", keys)), joined(posted));
    ASSERT_EQ(withdrawApproval(head, line, "JH2"), 1);
    EXPECT_EQ(joined(ledgers("finishedDelivery", "JH2", keys)), "");
}

// The delivery's fee against the processing contract (with a contract number) or the processing
// cost plan (without), amounts above the source refused, also while an approval is in force.
TEST_P(ProcessTest, FinishedDeliveryControlledByContractOrCostPlan)
{
    // The contract allows 150 (75 x 2) and the plan 120 (60 x 2), both for ZX1. Quantities are set
    // to forbid the save and prices to no limit.
    run(QStringLiteral(
        "insert into costPlanCfg (processUse,processPrice,processQtty,finishUse,finishPrice,finishQtty) values ('是','不做限制','禁止保存','是','不做限制','禁止保存');"
        "insert into mtrlProcessCont (processContId,contDate,projectId,providerId,contAmount) values ('JGHT-1',#2024-05-01#,'P1','JGS-1',150);"
        "insert into processSubProjDet (processContId,projectId,subProjectId,subProjectName,price,quantity,amount) values ('JGHT-1','P1','ZX1','门窗',75,2,150);"
        "insert into processCostPlan (processCPId,planDate,projectId,totalAmount) values ('JGCB-1',#2024-04-01#,'P1',120);"
        "insert into processCostPlanDet (processCPId,projectId,subProjectId,subProjectName,price,quantity,amount) values ('JGCB-1','P1','ZX1','门窗',60,2,120)"));
    struct Case
    {
        const char *cont, *amount, *source;
        bool saved;
    };
    // The amounts also show which source was used: 140 passes the contract's 150 but would fail
    // the plan's 120, and 130 fails the plan but would pass the contract.
    const Case cases[] = {
        {"JGHT-1", "200", "材料加工合同", false},
        {"JGHT-1", "140", "材料加工合同", true},
        {"", "130", "加工成本计划", false},
        {"", "110", "加工成本计划", true},
    };
    // Approval is switched on for the second round and stays on, so the round without it has to
    // run first. The outcomes are the same in both: a bill over the limit is refused at save, not
    // left for the approver.
    for (bool audit : {false, true}) {
        if (audit)
            approval("finishedDelivery");
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.source) + " " + c.amount + (audit ? " approval" : ""));
            // The flag prints as 0 or 1, giving ids such as JH-0-200 and JH-1-200, so that the
            // rounds do not share a bill.
            const QString id = QStringLiteral("JH-%1-%2").arg(audit).arg(QLatin1String(c.amount));
            CDHFinishedDelivery head;
            CDHFinishedDeliveryDet line;
            QStringList keys;
            // A single line of quantity 1 whose price is the whole amount, for the sub-project
            // that both sources cover.
            EXPECT_EQ(saveNew(head, line, 234, deliveryHead(id, QLatin1String(c.amount), QString::fromUtf8(c.cont)),
                              {{"", "", QLatin1String(c.amount), "1", QLatin1String(c.amount), "", "ZX1"}}, &keys),
                      c.saved ? 1 : 0);
            if (!c.saved) {
                EXPECT_TRUE(msg.contains(QStringLiteral("超过了【%1】").arg(QString::fromUtf8(c.source)))) << qPrintable(msg);
                // A refusal must leave no head behind, even if the check ran after the insert.
                EXPECT_EQ(one(QStringLiteral("select count(*) from finishedDelivery where finisDeliveryId='%1'").arg(id)), QStringLiteral("0"));
            }
            // The three rows are the project's daily cost, the payable and the sub-project's cost;
            // the line has no site, so there is no site row. Refused bills and bills under
            // approval have posted nothing.
            EXPECT_EQ(ledgers("finishedDelivery", id, keys).size(), c.saved && !audit ? 3 : 0);
            // the saved one is removed again, so that the next case counts from nothing
            if (c.saved)
                ASSERT_EQ(remove(head, line, 234, id), 1);
        }
    }
}

// The processing contract: the payment-limit ratio and the amount checked as numbers, the control
// against the processing cost plan after the insert, the rename answer, the site text of its rows.
TEST_P(ProcessTest, ProcessingContract)
{
    struct Case
    {
        const char *ratio, *amount, *message;
    };
    // The limit itself, 100, is allowed and anything above it is not. An empty ratio passes its
    // own check, which is why the last case gets as far as the malformed amount.
    const Case cases[] = {
        {"100", "150", ""},
        {"100.5", "150", "合同的付款限额比例不能大于100！"},
        {"abc", "150", "付款限额比例必须是数字！"},
        {"", "15x", "金额格式不正确 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ratio);
        CDHMtrlProcessCont h;
        Values v{{"processContId", "JGHT-1"}, {"projectId", "P1"}, {"payCtnRat", QLatin1String(c.ratio)}, {"contAmount", QLatin1String(c.amount)}};
        bind(h, &v);
        // An empty expected text stands for an accepted contract.
        EXPECT_EQ(h.VerifyIns(), *c.message ? 0 : 1);
        EXPECT_EQ(h.m_strMsg, QString::fromUtf8(c.message));
    }
    CDHMtrlProcessCont h;
    // The list starts filled so that finding it empty proves the hook cleared it.
    QStringList in, out{QStringLiteral("x")};
    EXPECT_EQ(h.CommonProc(KpHookCmd::OnFKUpd, in, out), 1);
    EXPECT_TRUE(out.isEmpty());
    // Another command gets 0, unlike the rename question above.
    EXPECT_EQ(h.CommonProc(KpHookCmd::afterAutoLoad, in, out), 0);

    // a contract row above the processing cost plan is refused after the insert
    run(QStringLiteral(
        "insert into costPlanCfg (processUse,processPrice,processQtty) values ('是','不做限制','禁止保存');"
        "insert into processCostPlan (processCPId,planDate,projectId,totalAmount) values ('JGCB-1',#2024-04-01#,'P1',120);"
        "insert into processCostPlanDet (processCPId,projectId,subProjectId,subProjectName,price,quantity,amount) values ('JGCB-1','P1','ZX1','门窗',60,2,120);"
        "insert into mtrlProcessCont (processContId,contDate,projectId,providerId) values ('JGHT-1',#2024-05-01#,'P1','JGS-1');"
        "insert into processSubProjDet (processContId,projectId,subProjectId,subProjectName,price,quantity,amount,projDetId) values ('JGHT-1','P1','ZX1','门窗',75,2,150,11)"));
    Values v{{"processContId", "JGHT-1"}, {"projectId", "P1"}};
    bind(h, &v);
    // The contract was written by plain SQL, so its id is handed to the hook here before TrgForIns
    // is called.
    h.m_strRowID = QStringLiteral("JGHT-1");
    // The stored row's 150 exceeds the plan's 120.
    EXPECT_EQ(h.TrgForIns(), 0);
    EXPECT_TRUE(h.m_strMsg.contains(QStringLiteral("超过了【加工成本计划】"))) << qPrintable(h.m_strMsg);
    // Lowering the stored row to 100 is enough to turn the answer, with the bound values
    // unchanged: the control reads the amounts from the tables.
    run(QStringLiteral("update processSubProjDet set amount=100"));
    bind(h, &v);
    EXPECT_EQ(h.TrgForIns(), 1) << qPrintable(h.m_strMsg);
    // the contract's processed-goods rows keep their construction-site text
    CDHProcessSubProjDet row;
    // The row hook receives just the site id and has to add the text to the bound values; the
    // stored row must carry it as well.
    Values rv{{"projDetId", "11"}};
    bind(row, &rv);
    EXPECT_EQ(row.TrgForIns(), 1);
    EXPECT_EQ(rv.value(QStringLiteral("consSite")), QStringLiteral("一层/客厅"));
    EXPECT_EQ(rows(QStringLiteral("select consSite from processSubProjDet")), QStringList{QStringLiteral("一层/客厅")});
}

// For each cost way, saved on an empty module, one bill of each kind gives exactly these rows.
TEST_P(ProcessTest, StoredQueriesByCostWay)
{
    // tblName|billType|billId|projectId|projectName|material|MTId|materialType|price|in|inAmt|out|outAmt|use|useAmt|add|addAmt
    const QString M1 = QStringLiteral("M1|001000000|主材|20");
    // Puts the material's fields between the bill's fields and the quantities, in the column order
    // given above.
    auto row = [&](const char *head, const QString &m, const char *rest) { return QString::fromUtf8(head) + u'|' + m + u'|' + QString::fromUtf8(rest); };
    const QString M2 = QStringLiteral("M2|001000000|主材|10");
    struct Case
    {
        const char *way;
        // ps holds the rows expected from v_ps_mtrl, part those from v_mtrlProjPart, which end
        // with part id, site text and stock.
        QStringList ps, part;
    };
    // In the purchase way buying into stock is the use (10), reduced by goods moved out (-3) or
    // refunded (-1), and consumption counts 0. In the requisition way consumption (4), loss (1)
    // and processing (2) are the use, reduced by returns (-1). Both give 6 for M1 in P1, as these
    // bills use up the purchase exactly. M2, bought without a stock, is used at once in both ways:
    // 5, with no stock change. Its processing line appears in the site query of the requisition
    // way alone.
    const Case cases[] = {
        {"采购时计入",
         {row("initMtrlStock|期初工程材料库存|#|P1|蓝湾花园", QStringLiteral("M1|001000000|主材|18"), "0|0|0|0|0|0|5|90"),
          row("mtrlConsume|领料出库|LL1|P1|蓝湾花园", M1, "0|0|4|80|0|0|-4|-80"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M1, "10|200|0|0|10|200|10|200"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M2, "0|0|0|0|5|50|0|0"),
          row("mtrlLoss|材料报损|BS1|P1|蓝湾花园", M1, "0|0|1|20|0|0|-1|-20"),
          row("mtrlMove|材料调入|DB1|P2|金沙小区", M1, "0|0|0|0|3|60|0|0"),
          row("mtrlMove|材料调出|DB1|P1|蓝湾花园", M1, "0|0|3|60|-3|-60|-3|-60"),
          row("mtrlRefund|材料退货|TH1|P1|蓝湾花园", M1, "0|0|1|20|-1|-20|-1|-20"),
          row("mtrlReturnInstock|退料入库|TL1|P1|蓝湾花园", M1, "1|20|0|0|0|0|1|20"),
          row("orgMtrlDelivery|加工领料|JGLL1|P1|蓝湾花园", M1, "0|0|2|40|0|0|-2|-40")},
         {row("mtrlConsume|领料出库|LL1|P1|蓝湾花园", M1, "0|0|4|80|0|0|-4|-80|001|一层/客厅|一号仓库"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M1, "10|200|0|0|10|200|10|200|001|一层/客厅|一号仓库"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M2, "0|0|0|0|5|50|0|0|002|二层|"),
          row("mtrlLoss|材料报损|BS1|P1|蓝湾花园", M1, "0|0|1|20|0|0|-1|-20|001|一层/客厅|一号仓库"),
          row("mtrlMove|材料调入|DB1|P2|金沙小区", M1, "0|0|0|0|3|60|0|0|003|地下室|"),
          row("mtrlMove|材料调出|DB1|P1|蓝湾花园", M1, "0|0|3|60|-3|-60|-3|-60|001|一层/客厅|一号仓库"),
          row("mtrlRefund|材料退货|TH1|P1|蓝湾花园", M1, "0|0|1|20|-1|-20|-1|-20|001|一层/客厅|一号仓库"),
          row("mtrlReturnInstock|退料入库|TL1|P1|蓝湾花园", M1, "1|20|0|0|0|0|1|20|001|一层/客厅|一号仓库")}},
        {"领料时计入",
         {row("initMtrlStock|期初工程材料库存|#|P1|蓝湾花园", QStringLiteral("M1|001000000|主材|18"), "0|0|0|0|0|0|5|90"),
          row("mtrlConsume|领料出库|LL1|P1|蓝湾花园", M1, "0|0|4|80|4|80|-4|-80"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M1, "10|200|0|0|0|0|10|200"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M2, "0|0|0|0|5|50|0|0"),
          row("mtrlLoss|材料报损|BS1|P1|蓝湾花园", M1, "0|0|1|20|1|20|-1|-20"),
          row("mtrlMove|材料调入|DB1|P2|金沙小区", M1, "0|0|0|0|3|60|0|0"),
          row("mtrlMove|材料调出|DB1|P1|蓝湾花园", M1, "0|0|3|60|0|0|-3|-60"),
          row("mtrlRefund|材料退货|TH1|P1|蓝湾花园", M1, "0|0|1|20|0|0|-1|-20"),
          row("mtrlReturnInstock|退料入库|TL1|P1|蓝湾花园", M1, "1|20|0|0|-1|-20|1|20"),
          row("orgMtrlDelivery|加工领料|JGLL1|P1|蓝湾花园", M1, "0|0|2|40|2|40|-2|-40")},
         {row("mtrlConsume|领料出库|LL1|P1|蓝湾花园", M1, "0|0|4|80|4|80|-4|-80|001|一层/客厅|一号仓库"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M1, "10|200|0|0|0|0|10|200|001|一层/客厅|一号仓库"),
          row("mtrlInstock|材料采购|CG1|P1|蓝湾花园", M2, "0|0|0|0|5|50|0|0|002|二层|"),
          row("mtrlLoss|材料报损|BS1|P1|蓝湾花园", M1, "0|0|1|20|1|20|-1|-20|001|一层/客厅|一号仓库"),
          row("mtrlMove|材料调入|DB1|P2|金沙小区", M1, "0|0|0|0|3|60|0|0|003|地下室|"),
          row("mtrlMove|材料调出|DB1|P1|蓝湾花园", M1, "0|0|3|60|0|0|-3|-60|001|一层/客厅|一号仓库"),
          row("mtrlRefund|材料退货|TH1|P1|蓝湾花园", M1, "0|0|1|20|0|0|-1|-20|001|一层/客厅|一号仓库"),
          row("mtrlReturnInstock|退料入库|TL1|P1|蓝湾花园", M1, "1|20|0|0|-1|-20|1|20|001|一层/客厅|一号仓库"),
          row("orgMtrlDelivery|加工领料|JGLL1|P1|蓝湾花园", M1, "0|0|2|40|2|40|-2|-40|001|一层/客厅|一号仓库"),
          row("orgMtrlDelivery|加工领料|JGLL1|P1|蓝湾花园", M2, "0|0|0|0|1|10|0|0|002|二层|")}},
    };
    // the site texts the rows read
    run(QStringLiteral("update mtrlMove set srcConsSite='一层/客厅',desConsSite='地下室'"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        // The tables are emptied before saveCfg, since a bill of the previous case would make it
        // refuse the other way. The bills are written after it for the same reason.
        for (const char *t : {"mtrlInstock", "mtrlInstockDetail", "mtrlInPriceSum", "mtrlConsume", "mtrlConsumeDetail", "orgMtrlDelivery", "orgMtrlDeliveryDet", "mtrlMove",
                              "mtrlMoveDetail", "mtrlReturnInstock", "mtrlReturnInstockDetail", "mtrlLoss", "mtrlLossDetail", "mtrlRefund",
                              "mtrlRefundDetail", "initMtrlStock"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        QString message;
        ASSERT_EQ(saveCfg(QString::fromUtf8(c.way), &message), 1) << qPrintable(message);
        billOfEachKind();
        // Plain inserts ran no hook, so the site texts that the second query reads are set here. A
        // move keeps two of them on its head, one for each side.
        run(QStringLiteral("update mtrlInstockDetail set consSite='一层/客厅' where projDetId=11;update mtrlInstockDetail set consSite='二层' where projDetId=12;"
                           "update mtrlConsumeDetail set consSite='一层/客厅';update mtrlReturnInstockDetail set consSite='一层/客厅';"
                           "update mtrlLossDetail set consSite='一层/客厅';update mtrlRefundDetail set consSite='一层/客厅';"
                           "update orgMtrlDeliveryDet set consSite='一层/客厅' where projDetId=11;update orgMtrlDeliveryDet set consSite='二层' where projDetId=12;"
                           "update mtrlMove set srcConsSite='一层/客厅',desConsSite='地下室'"));
        EXPECT_EQ(joined(queryRows(QStringLiteral("v_ps_mtrl"), false)), joined(c.ps));
        EXPECT_EQ(joined(queryRows(QStringLiteral("v_mtrlProjPart"), true)), joined(c.part));
        // a line waiting for its approval is left out
        run(QStringLiteral("update mtrlConsume set isAudited=0"));
        EXPECT_EQ(queryRows(QStringLiteral("v_ps_mtrl"), false).filter(QStringLiteral("领料出库")), QStringList());
    }
}

// The shipped template holds the purchase-way queries exactly as the code builds them.
TEST_P(ProcessTest, TemplateShipsThePurchaseWayQueries)
{
    // The path comes from the environment, so KP_SOURCE_DIR has to point at the source tree when
    // the tests run.
    QFile f(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/data/views/52_mtrlqueries.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The shipped script writes the keywords in capitals and ends with a semicolon; the rest must
    // match to the letter. Whoever changes the SQL in the code has to change the script with it.
    auto statement = [](const QString &sql) { return QString(sql).replace(QStringLiteral("create view"), QStringLiteral("CREATE VIEW")) + u';'; };
    EXPECT_TRUE(text.contains(statement(kpmq::psMtrlSql(true)))) << qPrintable(statement(kpmq::psMtrlSql(true)));
    EXPECT_TRUE(text.contains(statement(kpmq::projPartSql(true)))) << qPrintable(statement(kpmq::projPartSql(true)));
}

// Once a material bill exists the cost-way cell is a grey read-only input with the value escaped,
// and saving the record leaves the queries alone; another way sent is refused. A way that is none
// of the two is refused too, while no bill exists.
TEST_P(ProcessTest, CostWayLockedOnceABillExists)
{
    CDHMtrlManageCfg cfg;
    _st_adbdd_field_ field{};
    field.fldName = QStringLiteral("costWay");
    // A quote and angle brackets in the value show whether the cell escapes it.
    QString html, value = QStringLiteral("采购时计入\"<x>"), a, b;
    // 0 means that the hook has drawn nothing and the usual cell is used; 1, as below, means that
    // html holds the cell.
    EXPECT_EQ(cfg.GetFVTdHtml(html, &field, value, a, b, 0, 0), 0);
    QString message;
    EXPECT_EQ(saveCfg(QStringLiteral("按月计入"), &message), 0);
    EXPECT_EQ(message, QStringLiteral("计入成本方式只能是“采购时计入”或“领料时计入”！"));
    EXPECT_EQ(one(QStringLiteral("select costWay from mtrlManageCfg")), QStringLiteral("采购时计入"));

    run(QStringLiteral("insert into mtrlConsume (consumeId,consumeDate,projectId) values ('LL1',#2024-05-02#,'P1');"
                       "insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,stockName,preInPrice,quantity,amount) "
                       "values ('LL1','M1','水泥','一号仓库',20,4,80)"));
    // The same hook object answered 0 before the bill was inserted, so it looks for bills at each
    // call and does not remember the answer.
    EXPECT_EQ(cfg.GetFVTdHtml(html, &field, value, a, b, 0, 0), 1);
    // Both value and oldValue must be escaped, as a bare quote in either would end the attribute
    // early.
    EXPECT_EQ(html, QStringLiteral("<input type=text name=costWay maxLength=20 value=\"采购时计入&quot;&lt;x&gt;\" oldValue=\"采购时计入&quot;&lt;x&gt;\"  "
                                   "doid='189' rowIdx='0'  colIdx='7' style=\"color: #686868\" readonly>"));
    // The lock covers the cost way; the other setting of the same record stays editable.
    field.fldName = QStringLiteral("stockNumUse");
    EXPECT_EQ(cfg.GetFVTdHtml(html, &field, value, a, b, 0, 0), 0);
    // the same way saved: no statement runs (the queries keep the purchase form)
    EXPECT_EQ(saveCfg(QStringLiteral("采购时计入"), &message), 1) << qPrintable(message);
    // Field 13 is the use quantity. The line has 4, so 0 shows the purchase form.
    EXPECT_EQ(queryRows(QStringLiteral("v_ps_mtrl"), false).filter(QStringLiteral("领料出库")).value(0).section(u'|', 13, 13), QStringLiteral("0"));
    // A valid way this time, refused because of the bill. The checks below make sure that the
    // refusal came before any rebuild.
    EXPECT_EQ(saveCfg(QStringLiteral("领料时计入"), &message), 0);
    EXPECT_EQ(message, QStringLiteral("已有材料单据，计入成本方式不能再修改！"));
    EXPECT_EQ(queryRows(QStringLiteral("v_ps_mtrl"), false).filter(QStringLiteral("领料出库")).value(0).section(u'|', 13, 13), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select costWay from mtrlManageCfg")), QStringLiteral("采购时计入"));
}

// A create that fails leaves the previous queries; a database without v_ps_mtrl cannot save; a
// view built over v_ps_mtrl survives a save and follows the new way.
TEST_P(ProcessTest, RebuildFailuresAndDependentViews)
{
    // The line is stored without its head. Such a line does not lock the cost way, so the saves
    // further down still go through.
    run(QStringLiteral("insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,stockName,preInPrice,quantity,amount) "
                       "values ('LL1','M1','水泥','一号仓库',20,4,80)"));
    // Adds the head just long enough to read the use of 4, then deletes it, as a head left in
    // place would block the next change of way. The result is 0 in the purchase form and 4 in the
    // requisition form.
    auto consumeUse = [&] {
        run(QStringLiteral("insert into mtrlConsume (consumeId,consumeDate,projectId) values ('LL1',#2024-05-02#,'P1')"));
        const QString use = queryRows(QStringLiteral("v_ps_mtrl"), false).filter(QStringLiteral("领料出库")).value(0).section(u'|', 13, 13);
        run(QStringLiteral("delete from mtrlConsume"));
        return use;
    };
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // PostgreSQL can replace a view in place; SQLite has no such form and needs a plain
        // create.
        const QString verb = GetParam() == DbEngine::Postgres ? QStringLiteral("or replace view") : QStringLiteral("view");
        // The first statement is valid and would switch v_ps_mtrl to the requisition way; the
        // second fails because its table does not exist. The pair must therefore fail as a whole.
        EXPECT_EQ(kpmq::rebuildMtrlQueries(hooker.get(), kpmq::psMtrlSql(false, verb), QStringLiteral("create %1 v_mtrlProjPart as select nothing from nowhere").arg(verb)), 0);
    }
    // 4 here would mean that the first statement had survived the failure of the second.
    EXPECT_EQ(consumeUse(), QStringLiteral("0"));
    // A count of 0 also shows that the view still exists, since selecting from a dropped one gives
    // an error and not a number.
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_mtrlProjPart")), QStringLiteral("0"));

    // a view over v_ps_mtrl
    run(QStringLiteral("create view v_mtrlDep as select projectId,sum(useQtty) as useQtty from v_ps_mtrl group by projectId"));
    QString message;
    // The rebuild has to replace v_ps_mtrl although another view now reads it.
    ASSERT_EQ(saveCfg(QStringLiteral("领料时计入"), &message), 1) << qPrintable(message);
    EXPECT_EQ(consumeUse(), QStringLiteral("4"));
    // The head stays this time, because the dependent view is read directly and needs the complete
    // bill.
    run(QStringLiteral("insert into mtrlConsume (consumeId,consumeDate,projectId) values ('LL1',#2024-05-02#,'P1')"));
    EXPECT_EQ(n(one(QStringLiteral("select useQtty from v_mtrlDep where projectId='P1'"))), QStringLiteral("4"));
    // The bill has to go before the next save, which would otherwise be refused by the lock and
    // prove nothing about the absent view.
    run(QStringLiteral("delete from mtrlConsume;drop view v_mtrlDep"));

    // without v_ps_mtrl nothing is saved (the server refuses to drop a view that the statistics'
    // views read: it is moved out of the way and back)
    const bool pg = GetParam() == DbEngine::Postgres;
    run(pg ? QStringLiteral("alter view v_ps_mtrl rename to v_ps_mtrl_away") : QStringLiteral("drop view v_ps_mtrl"));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // Both engines refuse, but they are checked differently: PostgreSQL by the exact message,
        // SQLite by at least one box having been shown.
        EXPECT_EQ(saveCfg(QStringLiteral("采购时计入"), &message), 0);
        if (GetParam() == DbEngine::Postgres)
            EXPECT_EQ(message, QStringLiteral("数据库中没有查询 v_ps_mtrl，不能保存！"));
        else
            EXPECT_GE(boxes.count(), 1);
    }
    // The way from the last successful save is still stored.
    EXPECT_EQ(one(QStringLiteral("select costWay from mtrlManageCfg")), QStringLiteral("领料时计入"));
    // Views that read v_ps_mtrl follow it through both renames on PostgreSQL, so they work again
    // at once.
    if (pg)
        run(QStringLiteral("alter view v_ps_mtrl_away rename to v_ps_mtrl"));
}

KP_POST_ENGINES(ProcessTest);

}  // namespace process_test
