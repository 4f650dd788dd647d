// The stock ledger with its limits and currStock, and the purchase control against the level above.
#include "app/PostingHelpers.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace {

// Checks posting and purchase control by writing bills as plain rows, calling the posting or
// checking function directly and comparing the result as text joined with bars. The fixture seeds
// materials and one settings row. Its insert helpers only store a bill, and nothing reaches the
// ledger until a post helper runs, so a test decides when a limit is met. The functions return 1
// when the bill may stand and 0 when it is refused. Answers for message boxes must be queued
// before the call that opens them. A derived fixture adds a project and a contract, and checks
// bills without posting them.
class StockTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        // A skip or fatal failure inside the base SetUp leaves only that function, so without this
        // test the inserts below would still run on a database that may not be ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Later tests lean on these rows: M1 and M4 share a name but differ in spec, which
        // separates checks by name from checks by number, and M3 alone has type 2. No material has
        // stock limits yet, and stockNumUse starts as 否, so a test that wants limits must switch
        // them on with cfg().
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialType (mtrlTypeId,MT1) values (2,'零星辅材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'HRB400','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M3','钉子',2,'2寸','盒');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M4','水泥',1,'P.O32.5','吨');"
            "insert into mtrlManageCfg (stockNumUse) values ('否')"));
    }
    // The text is a raw SQL assignment list. There is no where clause, which is enough because
    // SetUp inserts exactly one settings row.
    void cfg(const QString &set) { run(QStringLiteral("update mtrlManageCfg set ") + set); }
    // Stores a stock-in bill without posting it. Each line copies name, spec and unit from
    // materialInfo, so a material number that is not registered there would add no line and raise
    // no error. Price and quantity go in unquoted and must be numeric text. preInPrice is fixed at
    // 1, so a ledger row that took it instead of price would show up in the amount.
    void instock(const QString &id, const QString &date, const QList<QStringList> &lines, const QString &purCont = QString(),
                 const QString &proj = QStringLiteral("P1"))
    {
        run(QStringLiteral("insert into mtrlInstock (instockId,instockDate,projectId,purContId) values ('%1','%2','%3','%4')").arg(id, date, proj, purCont));
        for (const QStringList &l : lines)  // material, store, price, quantity
            run(QStringLiteral("insert into mtrlInstockDetail (instockId,materialInfoId,materialName,spec,unit,stockName,price,preInPrice,quantity) "
                               "select '%1',materialInfoId,materialName,spec,unit,'%2',%3,1,%4 from materialInfo where materialInfoId='%5'")
                    .arg(id, l[1], l[2], l[3], l[0]));
    }
    // The empty argument after the bill number is the line filter, and empty means all lines of
    // the bill. Mode "ins" posts and "del" takes the rows out again.
    int postInstock(const QString &id, const QString &mode = QStringLiteral("ins"))
    {
        return PostMtrlStockLedger(QStringLiteral("mtrlInstock"), QStringLiteral("材料入库"), id, QString(), QStringLiteral("instockDate"),
                                   QStringLiteral("instockId"), QStringLiteral("instockDetailId"), mode, 0, hooker.get());
    }
    int postConsume(const QString &id, const QString &mode = QStringLiteral("ins"))
    {
        return PostMtrlStockLedger(QStringLiteral("mtrlConsume"), QStringLiteral("材料消耗"), id, QString(), QStringLiteral("consumeDate"),
                                   QStringLiteral("consumeId"), QStringLiteral("consumeDetailId"), mode, 0, hooker.get());
    }
    // The line carries the name 名 instead of the registered one, and the fixed price 2. A ledger
    // row or message showing 名 therefore got it from the bill line, not from materialInfo.
    void consume(const QString &id, const QString &mtrl, const QString &qty, const QString &proj = QStringLiteral("P1"))
    {
        run(QStringLiteral("insert into mtrlConsume (consumeId,consumeDate,projectId) values ('%1','2024-04-02','%2');"
                           "insert into mtrlConsumeDetail (consumeId,materialInfoId,materialName,stockName,preInPrice,quantity) values ('%1','%3','名','主库',2,%4)")
                .arg(id, proj, mtrl, qty));
    }
    // PostgreSQL needs to_char so that both engines give the date as the same text. Ordering by
    // mtrlBillId lets the tests read last() as the row posted most recently.
    QStringList ledger()
    {
        return rows(QStringLiteral("select tblName,%1,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,price,amount from v_mtrlBill order by mtrlBillId")
                        .arg(pg() ? QStringLiteral("to_char(stockDate,'YYYY-MM-DD')") : QStringLiteral("stockDate")));
    }
};

TEST_P(StockTest, PostsInAndOutRowsAndSkipsSiteStores)
{
    // Of the four lines, the ones in 项目现场 and 加工厂 must not reach the ledger. The blanks around 二库
    // check that the store name is trimmed before it is written.
    instock(QStringLiteral("IN1"), QStringLiteral("2024-04-01"),
            {{"M1", "主库", "300.5", "2"}, {"M2", "项目现场", "10", "5"}, {"M2", "加工厂", "10", "5"}, {"M2", " 二库 ", "4.25", "3"}});
    ASSERT_EQ(postInstock(QStringLiteral("IN1")), 1);
    // The fields after the bill number are in, out and net quantity. The out field is empty for a
    // stock-in, not 0. The amounts are 2 × 300.5 = 601 and 3 × 4.25 = 12.75.
    EXPECT_EQ(ledger(), QStringList({QStringLiteral("mtrlInstock|2024-04-01|材料入库|IN1|2||2|M1|P1|主库|水泥|300.5|601"),
                                     QStringLiteral("mtrlInstock|2024-04-01|材料入库|IN1|3||3|M2|P1|二库|钢筋|4.25|12.75")}));
    consume(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("1.5"));
    ASSERT_EQ(postConsume(QStringLiteral("C1")), 1);
    // A consumption fills the out field and makes the net quantity negative. It is valued at
    // preInPrice: 1.5 × 2 = 3.
    EXPECT_EQ(ledger().last(), QStringLiteral("mtrlConsume|2024-04-02|材料消耗|C1||1.5|-1.5|M1|P1|主库|名|2|3"));
    // a line filter takes only the named lines; ids must be numbers
    run(QStringLiteral("delete from v_mtrlBill"));
    // The lowest detail key belongs to the M1 line, which was inserted first and lies in a real
    // store, so filtering on it must give one row.
    const QString firstLine = one(QStringLiteral("select min(instockDetailId) from mtrlInstockDetail"));
    ASSERT_EQ(PostMtrlStockLedger(QStringLiteral("mtrlInstock"), QStringLiteral("材料入库"), QStringLiteral("IN1"), firstLine, QStringLiteral("instockDate"),
                                  QStringLiteral("instockId"), QStringLiteral("instockDetailId"), QStringLiteral("ins"), 0, hooker.get()), 1);
    EXPECT_EQ(ledger().size(), 1);
    EXPECT_EQ(PostMtrlStockLedger(QStringLiteral("mtrlInstock"), QString(), QStringLiteral("IN1"), QStringLiteral("1) or (1=1"), QStringLiteral("instockDate"),
                                  QStringLiteral("instockId"), QStringLiteral("instockDetailId"), QStringLiteral("ins"), 0, hooker.get()), 0);
    // opening stock, dated 1900-01-01, by its numeric key
    run(QStringLiteral("insert into initMtrlStock (projectId,stockName,materialInfoId,materialName,buyPrice,initQuantity) values ('P2','主库','M1','水泥',3,10)"));
    // The database assigns this key, so it is read back instead of assumed. It then serves as the
    // bill number in the ledger row.
    const QString key = one(QStringLiteral("select initMtrlStockId from initMtrlStock"));
    // Opening stock is posted straight from its own table, so the date field and the detail key
    // are passed empty. The row is valued at buyPrice: 10 × 3 = 30.
    ASSERT_EQ(PostMtrlStockLedger(QStringLiteral("initMtrlStock"), QStringLiteral("期初库存"), key, QString(), QString(),
                                  QStringLiteral("initMtrlStockId"), QString(), QStringLiteral("ins"), 0, hooker.get()), 1);
    EXPECT_EQ(ledger().last(), QStringLiteral("initMtrlStock|1900-01-01|期初库存|%1|10||10|M1|P2|主库|水泥|3|30").arg(key));
    EXPECT_EQ(PostMtrlStockLedger(QStringLiteral("initMtrlStock"), QString(), QStringLiteral("1 or 1=1"), QString(), QString(),
                                  QStringLiteral("initMtrlStockId"), QString(), QStringLiteral("ins"), 0, hooker.get()), 0);
}

TEST_P(StockTest, TransferPostsBothSidesAndRemovalTakesBoth)
{
    run(QStringLiteral("insert into mtrlMove (moveId,moveDate,srcProjId,srcStockName,desProjId,desStockName) values ('MV1','2024-04-03','P1','主库','P2','二库');"
                       "insert into mtrlMoveDetail (moveId,materialInfoId,materialName,preInPrice,quantity) values ('MV1','M1','水泥',2,4)"));
    // A transfer needs two calls. Side 0 takes the 4 out of the source project and store, and side
    // 1 adds them to the destination. With only one call the quantity would vanish or appear from
    // nowhere.
    for (int side : {0, 1})
        ASSERT_EQ(PostMtrlStockLedger(QStringLiteral("mtrlMove"), QStringLiteral("材料调拨"), QStringLiteral("MV1"), QString(), QStringLiteral("moveDate"),
                                      QStringLiteral("moveId"), QStringLiteral("moveDetailId"), QStringLiteral("ins"), side, hooker.get()), 1);
    EXPECT_EQ(rows(QStringLiteral("select projectId,stockName,addQtty from v_mtrlBill order by mtrlBillId")),
              QStringList({QStringLiteral("P1|主库|-4"), QStringLiteral("P2|二库|4")}));
    // One removal call clears both sides, although it names side 1 only. It also shows that the
    // mode is accepted in capitals and that removal works without the date and key field names.
    ASSERT_EQ(PostMtrlStockLedger(QStringLiteral("mtrlMove"), QString(), QStringLiteral("MV1"), QString(), QString(), QString(), QString(),
                                  QStringLiteral("DEL"), 1, hooker.get()), 1);
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_mtrlBill")), QStringLiteral("0"));
}

TEST_P(StockTest, LimitsRefuseOrAskAndKeepCurrentStock)
{
    // Stock is counted for the whole company here. Falling below the lower limit refuses, while
    // going above the upper limit asks.
    cfg(QStringLiteral("stockNumUse='是',stockBy='按公司库存数量',lessStLower='禁止保存',overStUpper='可以保存'"));
    // Only M2 gets limits. M1 keeps none, so both cases can be tested in one run.
    run(QStringLiteral("update materialInfo set stockLower=1,stockUpper=10 where materialInfoId='M2'"));
    instock(QStringLiteral("IN1"), QStringLiteral("2024-04-01"), {{"M1", "主库", "1", "3"}});
    ASSERT_EQ(postInstock(QStringLiteral("IN1")), 1);  // no upper limit: never limited
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'")), QStringLiteral("3"));
    // a material without limits: refused as soon as its stock would become negative
    consume(QStringLiteral("C1"), QStringLiteral("M1"), QStringLiteral("3.5"));
    {
        MessageBoxScript box;
        // A refusal is a plain notice, so OK is the answer and does not let the bill through. The
        // stock would be 3 - 3.5 = -0.5, and the missing lower limit counts as 0.
        box.answer(IDOK);
        EXPECT_EQ(postConsume(QStringLiteral("C1")), 0);
        EXPECT_EQ(box.last().text, QStringLiteral("材料编号：“M1” 材料名称：“名” 出库后的库存数量：-0.50 低于当前的库存下限：0.00 ！\n\n不能保存！"));
        EXPECT_EQ(box.last().icon(), kp::win::MsgIcon::Information);
    }
    // Taking exactly 3 leaves 0, which is not below the limit of 0 and so passes. It also shows
    // that the refused C1 no longer counts, since otherwise the result would be negative.
    consume(QStringLiteral("C2"), QStringLiteral("M1"), QStringLiteral("3"));
    ASSERT_EQ(postConsume(QStringLiteral("C2")), 1);
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'")), QStringLiteral("0"));

    // two lines of one material: the second sees the first; above the upper limit asks
    instock(QStringLiteral("IN2"), QStringLiteral("2024-04-05"), {{"M2", "主库", "1", "6"}, {"M2", "主库", "1", "6"}});
    {
        MessageBoxScript box;
        box.answer(IDYES);
        ASSERT_EQ(postInstock(QStringLiteral("IN2")), 1);
        // Exactly one question is expected. The first line brings the stock to 6, within the limit
        // of 10, and the second to 12, which asks. Checked separately against the old stock,
        // neither line would have asked.
        EXPECT_EQ(box.texts(), QStringList({QStringLiteral("材料编号：“M2” 材料名称：“钢筋” 入库后的库存数量：12.00 高于当前的库存上限：10.00 ！\n\n是否继续保存！")}));
        EXPECT_EQ(box.last().icon(), kp::win::MsgIcon::Question);
    }
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M2'")), QStringLiteral("12"));
    // "No" under the save engine leaves the text for the caller
    instock(QStringLiteral("IN3"), QStringLiteral("2024-04-06"), {{"M2", "主库", "1", "1"}});
    // The hooker keeps a bare pointer to this map, so it is declared in the test's own scope: the
    // removals further down still use the same hooker.
    QHash<QString, QString> map;
    hooker->m_bUseValMap = 1;
    hooker->m_pValMap = &map;
    {
        MessageBoxScript box;
        // Stock stands at 12, so one more makes 13 against the limit of 10 and the question comes
        // up again.
        box.answer(IDNO);
        EXPECT_EQ(postInstock(QStringLiteral("IN3")), 0);
        EXPECT_EQ(hooker->m_strMsg, QStringLiteral("用户选择不保存材料编号：“M2”材料名称：“钢筋” 的记录！"));
    }
    // removing a bill's rows puts the current stock back from the ledger
    run(QStringLiteral("update materialInfo set currStock=999"));
    // The planted 999 shows how the figure is restored. Subtracting the bill's 12 would give 987,
    // but M2 ends at 0, the sum of its remaining ledger rows. M1 is not on this bill and keeps 999
    // until the removal of C2 recounts it to the 3 from IN1.
    ASSERT_EQ(postInstock(QStringLiteral("IN2"), QStringLiteral("del")), 1);
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M2'")), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'")), QStringLiteral("999"));
    ASSERT_EQ(postConsume(QStringLiteral("C2"), QStringLiteral("del")), 1);
    EXPECT_EQ(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'")), QStringLiteral("3"));
}

TEST_P(StockTest, LimitsPerProject)
{
    cfg(QStringLiteral("stockNumUse='是',stockBy='按工程库存数量',lessStLower='可以保存',overStUpper='禁止保存'"));
    // In this mode the limits come from the project's own row for the material, not from
    // materialInfo. The same material may reach 5 in P1 and 100 in P2.
    run(QStringLiteral("insert into projMtrlInfoDet (projectId,materialInfoId,stockLower,stockUpper) values ('P1','M1',0,5);"
                       "insert into projMtrlInfoDet (projectId,materialInfoId,stockLower,stockUpper) values ('P2','M1',0,100)"));
    instock(QStringLiteral("IN1"), QStringLiteral("2024-04-01"), {{"M1", "主库", "1", "4"}}, QString(), QStringLiteral("P2"));
    instock(QStringLiteral("IN2"), QStringLiteral("2024-04-01"), {{"M1", "主库", "1", "4"}}, QString(), QStringLiteral("P1"));
    instock(QStringLiteral("IN3"), QStringLiteral("2024-04-01"), {{"M1", "主库", "1", "2"}}, QString(), QStringLiteral("P1"));
    ASSERT_EQ(postInstock(QStringLiteral("IN1")), 1);
    // P1 holds 4 after this bill, within its limit of 5. Counted for the company it would be 8 and
    // refused.
    ASSERT_EQ(postInstock(QStringLiteral("IN2")), 1);  // the other project's stock does not count
    MessageBoxScript box;
    box.answer(IDOK);
    // P1 would go from 4 to 6, above its limit of 5, and this time the upper rule forbids saving
    // instead of asking.
    EXPECT_EQ(postInstock(QStringLiteral("IN3")), 0);
    EXPECT_EQ(box.last().text, QStringLiteral("材料编号：“M1” 材料名称：“水泥” 入库后的库存数量：6.00 高于当前的库存上限：5.00 ！\n\n不能保存！"));
    EXPECT_EQ(rows(QStringLiteral("select projectId,currStock from projMtrlInfoDet order by projectId")),
              QStringList({QStringLiteral("P1|6"), QStringLiteral("P2|4")}));  // the refused bill is rolled back by its caller
}

TEST_P(StockTest, PurchaseControlLevel)
{
    // Control is on for P1 and off for P2. P9, used below, has no project row at all.
    run(QStringLiteral("insert into project (projectId,projectName,useMtrlCtrl) values ('P1','一','是');"
                       "insert into project (projectId,projectName,useMtrlCtrl) values ('P2','二','否')"));
    // The letters a, b and c are markers, not real rules: they show in the output which setting a
    // value was read from. The purchase contract level is off, so a and b must never come out.
    cfg(QStringLiteral("instockUse='是',instockPrice='禁止保存',instockQtty='可以保存',purContUse='否',purContPrice='a',purContQtty='b',"
                       "purPlanUse='是',purPlanPrice='可以保存',purPlanQtty='禁止保存',prcasListUse='否',prcasListQtty='c',costWay='按材料',unplanned='不做限制'"));
    struct Case { int levels; const char *proj, *cont; QString expect; };
    // Each expected text joins the nine outputs: key field, key value, source view, caption,
    // whether control applies, price rule, quantity rule, cost way and the rule for unplanned
    // material. The search starts at the given level and goes down to the next one that is
    // switched on. For a project without control, or an unknown one, only the fifth output is
    // filled, with 否.
    const QList<Case> cases = {
        {4, "P1", "PC1", QStringLiteral("purContId|PC1|v_mtrlPurContDet_dq|【材料采购合同】|是|禁止保存|可以保存|按材料|不做限制")},
        // without a contract the instock level is skipped; the next level on is the purchase plan's
        {4, "P1", "", QStringLiteral("projectId|P1|v_mtrlFrwdPrcasDetInfo|【材料提料单】|是|可以保存|禁止保存|按材料|不做限制")},
        {3, "P1", "PC1", QStringLiteral("projectId|P1|v_mtrlFrwdPrcasDetInfo|【材料提料单】|是|可以保存|禁止保存|按材料|不做限制")},
        // nothing switched on: the last level's values
        {1, "P1", "", QStringLiteral("projectId|P1|v_mtrlCostPlan|【材料成本计划】|否|可以保存|c|按材料|不做限制")},
        {4, "P2", "PC1", QStringLiteral("||||否||||")},
        {4, "P9", "PC1", QStringLiteral("||||否||||")},
    };
    for (const Case &c : cases) {
        // Fresh strings for each case, so an output the function leaves alone shows as empty
        // instead of keeping the previous case's value.
        QString o[9];
        // The return value is 1 even when no control applies. A caller has to read the fifth
        // output to know whether there is anything to check.
        ASSERT_EQ(CheckMtrlPurchaseCtrl(c.levels, QString::fromLatin1(c.proj), QString::fromLatin1(c.cont), o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]), 1);
        QStringList got;
        for (const QString &s : o)
            got << s;
        EXPECT_EQ(got.join(u'|'), c.expect) << c.levels << c.proj << c.cont;
    }
}

// Adds a contract with two M1 lines, 10 at 300 and 5 at 320, which makes 15 in total with 300 as
// the lowest price. The rules are passed straight to the check, so the settings row plays no part
// in these tests.
class PurchaseCheckTest : public StockTest
{
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("insert into project (projectId,projectName,useMtrlCtrl,useAuxMtrlCtrl) values ('P1','一','是','否');"
                           "insert into mtrlPurCont (purContId,signDate,projectId) values ('PC1','2024-03-01','P1');"
                           "insert into mtrlPurContDet (purContId,materialInfoId,materialName,price,quantity) values ('PC1','M1','水泥',300,10);"
                           "insert into mtrlPurContDet (purContId,materialInfoId,materialName,price,quantity) values ('PC1','M1','水泥',320,5);"
                           "insert into mtrlPurContDet (purContId,materialInfoId,materialName,price,quantity) values ('PC1','M2','钢筋',4000,2)"));
    }
    // The project is fixed at P1 and the bill's lines are read through v_mtrlInstockDetail_dq. The
    // key field and value pick the source rows to compare with, and the caption is the source's
    // name as it appears in the messages. By default unplanned material is not limited.
    int check(const QString &bill, const QString &keyField, const QString &keyValue, const QString &srcView, const QString &caption,
              const QString &priceRule, const QString &qttyRule, const QString &unplanned = QStringLiteral("不做限制"),
              const QString &date = QStringLiteral("2024-04-01"))
    {
        return CheckMtrlAgainstSource(date, QStringLiteral("P1"), QStringLiteral("v_mtrlInstockDetail_dq"), keyField, keyValue,
                                      QStringLiteral("instockId"), bill, srcView, caption, priceRule, qttyRule, unplanned, hooker.get());
    }
    int vsContract(const QString &bill, const QString &priceRule, const QString &qttyRule)
    {
        return check(bill, QStringLiteral("purContId"), QStringLiteral("PC1"), QStringLiteral("v_mtrlPurContDet_dq"),
                     QStringLiteral("【材料采购合同】"), priceRule, qttyRule);
    }
};

TEST_P(PurchaseCheckTest, AgainstThePurchaseContract)
{
    const QString refuse = QStringLiteral("禁止保存"), askRule = QStringLiteral("可以保存"), none = QStringLiteral("不做限制");
    instock(QStringLiteral("I1"), QStringLiteral("2024-04-01"), {{"M1", "主库", "300", "8"}, {"M3", "主库", "1", "100"}}, QStringLiteral("PC1"));
    // The price equals the lowest contract price, and equal is allowed. If the bill line were
    // counted once for each of the two contract lines, 8 would become 16 and be refused against
    // 15.
    EXPECT_EQ(vsContract(QStringLiteral("I1"), refuse, refuse), 1);  // sundry material left out, 8 <= 15 (not doubled by two lines)
    instock(QStringLiteral("I2"), QStringLiteral("2024-04-02"), {{"M1", "主库", "301", "8"}}, QStringLiteral("PC1"));
    {
        MessageBoxScript box;
        // The answers are used in order: OK to the price refusal of the first call, Yes to the
        // price question of the second, and OK to its quantity refusal. The price is checked
        // before the quantity.
        box.answer(IDOK).answer(IDYES).answer(IDOK);
        // the price above the lowest contract price
        EXPECT_EQ(vsContract(QStringLiteral("I2"), refuse, none), 0);
        // The second contract line, at 320, would have allowed 301. The lowest price decides.
        EXPECT_EQ(box.last().text, QStringLiteral(" 当前单据中 材料编号：“M1” 材料名称：“水泥” 的单价：301.00 \n\n 超过了 合同编号：“PC1”的 【材料采购合同】 中该材料的单价：300.00！\n\n 当前配置是禁止保存！"));
        // price asked and accepted; then the running total 16 of the contract's 15 refused
        EXPECT_EQ(vsContract(QStringLiteral("I2"), askRule, refuse), 0);
        // The 16 is I1's 8 plus I2's 8: the quantity is summed over the bills under the contract,
        // although the message speaks of the current bill.
        EXPECT_EQ(box.texts().last(), QStringLiteral(" 当前单据中 材料编号：“M1” 材料名称：“水泥” 的总数量：16.00 \n\n 超过了 合同编号：“PC1”的 【材料采购合同】 中该材料的总数量：15.00！\n\n 当前配置是禁止保存！"));
        EXPECT_EQ(box.count(), 3);
    }
    // a material the contract does not have
    instock(QStringLiteral("I3"), QStringLiteral("2024-04-02"), {{"M4", "主库", "1", "1"}}, QStringLiteral("PC1"));
    QHash<QString, QString> map;
    hooker->m_bUseValMap = 1;
    hooker->m_pValMap = &map;
    // Neither rule forbids saving, yet the missing material is refused. No answer is queued
    // because the text goes to the hooker instead of a box.
    EXPECT_EQ(vsContract(QStringLiteral("I3"), none, askRule), 0);
    EXPECT_EQ(hooker->m_strMsg, QStringLiteral(" 当前单据中 材料编号：“M4” 材料名称：“水泥”\n\n 在 合同编号：“PC1”的 【材料采购合同】 中不存在，\n\n 当前配置是禁止保存！"));
    {
        MessageBoxScript box;
        box.answer(IDNO);
        // With both rules set to 可以保存 the same bill leads to a question, and it is the No that
        // returns 0.
        EXPECT_EQ(vsContract(QStringLiteral("I3"), askRule, askRule), 0);
        EXPECT_EQ(hooker->m_strMsg, QStringLiteral("用户选择不保存材料编号：“M4” 材料名称：“水泥” 的记录！"));
    }
}

TEST_P(PurchaseCheckTest, AgainstTheCostPlanBySpecAndByName)
{
    // the planned-material register as the cost plan's posting leaves it
    run(QStringLiteral("insert into v_mtrlCostPlan (billId,billDate,projectId,ctrlType,materialInfoId,materialName,price,quantity) values ('CP1','2024-01-01','P1','按规格型号','M2','钢筋',4000,3);"
                       "insert into v_mtrlCostPlan (billId,billDate,projectId,ctrlType,materialInfoId,materialName,price,quantity) values ('CP1','2024-01-01','P1','按材料名称','M1','水泥',310,20)"));
    // The two plan rows differ in control type: M2 is matched by its number, M1 by name. M4 has no
    // plan row of its own and is covered by the row named 水泥.
    const QString cp = QStringLiteral("v_mtrlCostPlan"), cap = QStringLiteral("【材料成本计划】"), refuse = QStringLiteral("禁止保存");
    // M1 and M4 are both 水泥: by name they sum to 21 of the plan's 20
    instock(QStringLiteral("I1"), QStringLiteral("2024-04-01"), {{"M1", "主库", "300", "15"}, {"M4", "主库", "305", "6"}, {"M2", "主库", "3900", "3"}});
    MessageBoxScript box;
    box.answer(IDOK).answer(IDOK);
    // Every price is within the plan, 300 and 305 against 310 and 3900 against 4000, and M2's 3
    // equals its planned 3. Only the summed 水泥, 15 + 6 = 21, breaks a limit.
    EXPECT_EQ(check(QStringLiteral("I1"), QStringLiteral("projectId"), QStringLiteral("P1"), cp, cap, refuse, refuse), 0);
    // A check by name leaves the material number out of the message, since the sum covers several
    // numbers, and shows quantities with three decimals.
    EXPECT_EQ(box.last().text, QStringLiteral(" 当前单据中 材料名称：“水泥” 的总数量：21.000 \n\n 超过了 工程编号：“P1”的 【材料成本计划】中该材料的总数量：20.000 ！\n\n 当前配置是禁止保存！"));
    // a material with no plan row at all is unplanned
    run(QStringLiteral("delete from v_mtrlCostPlan where ctrlType='按材料名称'"));
    // Only the last argument differs from the call further down: it forbids unplanned material, so
    // the lack of a plan row is enough to refuse.
    EXPECT_EQ(check(QStringLiteral("I1"), QStringLiteral("projectId"), QStringLiteral("P1"), cp, cap, refuse, refuse, refuse), 0);
    EXPECT_EQ(box.last().text, QStringLiteral(" 在工程编号：“P1”的 【材料成本计划】中没有材料编号：“M4”材料名称：“水泥”的成本计划，\n\n 当前配置是禁止保存！"));
    EXPECT_EQ(check(QStringLiteral("I1"), QStringLiteral("projectId"), QStringLiteral("P1"), cp, cap, refuse, refuse), 1);  // unplanned: no limit
    // plans declared after the bill date do not give prices to a non-plan source
    EXPECT_EQ(box.count(), 2);
}

// TEST_P bodies run only for an instantiated suite, and the derived fixture does not inherit this
// one's instantiation, so each needs its own line.
KP_POST_ENGINES(StockTest);
KP_POST_ENGINES(PurchaseCheckTest);

}  // namespace
