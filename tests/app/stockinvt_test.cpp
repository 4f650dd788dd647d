// The stocktaking in value-map mode on SQLite and PostgreSQL: book stock and differences, the ledger
// row per line, the current stock, the seals of the project's bills, the date refusals, the latest
// stocktaking alone editable, and the removal unsealing only what no remaining stocktaking covers.
#include "app/material/DHStockBills.h"
#include "tests/app/BillPostFixture.h"

namespace stockinvt_test {

using kp::test::MessageBoxScript;
using namespace kpbt;

class StockInvtTest : public BillPostTest
{
protected:
    void SetUp() override
    {
        BillPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"mtrlStockInvtDet", "mtrlLoss", "mtrlReturnInstock"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        run(QStringLiteral(
            "insert into materialType (mtrlTypeId,MT1) values (1,'主材');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M1','水泥',1,'P.O42.5','吨');"
            "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,spec,unit) values ('M2','钢筋',1,'HRB400','吨');"
            "insert into project (projectId,projectName,operator) values ('P1','蓝湾花园','张三');"
            "insert into mtrlManageCfg (costWay,stockNumUse,stockBy) values ('采购时计入','是','按公司库存数量');"
            // book stock: 10 of M1 at 5 in stock A, 4 of M2 in stock A, 7 of M1 in stock B
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
            "values ('mtrlInstock','2024-05-01','材料采购','CG1',10,10,'M1','P1','A库',5,50);"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
            "values ('mtrlInstock','2024-05-01','材料采购','CG1',4,4,'M2','P1','A库',3,12);"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
            "values ('mtrlInstock','2024-05-02','材料采购','CG2',7,7,'M1','P1','B库',5,35);"
            // a later row does not count
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
            "values ('mtrlInstock','2024-06-20','材料采购','CG9',100,100,'M1','P1','A库',5,500);"
            // another kind of bill with the stocktaking's key
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,addQtty,materialInfoId,projectId,stockName,price,amount) "
            "values ('mtrlConsume','2024-05-03','领料出库','PD1',0,0,'M2','P1','C库',3,0);"
            "insert into mtrlInstock (instockId,inStockDate,projectId,isInvt) values ('CG1',#2024-05-01#,'P1','否');"
            "insert into mtrlInstock (instockId,inStockDate,projectId,isInvt) values ('CG2',#2024-05-10#,'P1','否');"
            "insert into mtrlInstock (instockId,inStockDate,projectId,isInvt) values ('CG3',#2024-05-20#,'P1','否');"
            "insert into mtrlRentIn (rentInId,rentInDate,projectId,isInvt) values ('ZR1',#2024-05-10#,'P1','否')"));
    }
    // A stocktaking stored as the framework stores it, then its insert trigger. Its lines: material,
    // price, counted quantity, counted amount.
    int take(const QString &id, const QString &date, const QString &stock, const QList<QStringList> &lines)
    {
        Values v{{"invtId", id}, {"invtDate", date}, {"projectId", "P1"}, {"stockName", stock}};
        bind(invt, &v);
        invt.m_strRowID = id;
        invt.m_bInAudit = 0;
        EXPECT_TRUE(agent->BeginTrans());
        bool ok = agent->Execute(QStringLiteral("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('%1',#%2#,'P1','%3')")
                                     .arg(id, date, stock), 1);
        for (const QStringList &l : lines)
            ok = ok && agent->Execute(QStringLiteral("insert into mtrlStockInvtDet (invtId,materialInfoId,materialName,preInPrice,realQtty,realAmt) "
                                                     "values ('%1','%2','材料','%3','%4','%5')").arg(id, l[0], l[1], l[2], l[3]), 1);
        ok = ok && invt.TrgForIns();
        msg = invt.m_strMsg;
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok ? 1 : 0;
    }
    int drop(const QString &id)
    {
        Values none;
        bind(invt, &none);
        invt.m_strRowID = id;
        if (!invt.VerifyDel())
            return 0;
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        invt.TrgInsteadDel(&ok);
        ok = ok && agent->Execute(QStringLiteral("delete from mtrlStockInvtDet where invtId='%1'").arg(id), 1)
             && agent->Execute(QStringLiteral("delete from mtrlStockInvt where invtId='%1'").arg(id), 1);
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok;
    }
    QStringList lineFigures(const QString &id)
    {
        QStringList out;
        for (const QString &r : rows(QStringLiteral("select materialInfoId,actQtty,actAmt,PLQtty,PLAmt from mtrlStockInvtDet where invtId='%1' order by materialInfoId").arg(id))) {
            QStringList c = r.split(u'|');
            for (int i = 1; i < c.size(); ++i)
                c[i] = n(c[i]);
            out << c.join(u'|');
        }
        return out;
    }
    QStringList seals() { return rows(QStringLiteral("select instockId,isInvt from mtrlInstock order by instockId")) << rows(QStringLiteral("select rentInId,isInvt from mtrlRentIn")); }
    CDHMtrlInvt invt;
};

// Book 10 at price 5 counted as 8 for 40; book 4 counted as 6 (a gain); the ledger rows, the totals,
// the current stock and the seals; another bill's ledger row with the same key survives the removal.
TEST_P(StockInvtTest, BookStockDifferencesLedgerAndSeals)
{
    ASSERT_EQ(take(QStringLiteral("PD1"), QStringLiteral("2024-05-10"), QStringLiteral("A库"), {{"M1", "5", "8", "40"}, {"M2", "3", "6", "18"}}), 1)
        << qPrintable(msg);
    EXPECT_EQ(lineFigures(QStringLiteral("PD1")), QStringList({"M1|10|50|-2|-10", "M2|4|12|2|6"}));
    QStringList ledger;
    for (const QString &r : rows(QStringLiteral("select materialInfoId,stockName,inQtty,outQtty,addQtty,price,amount from v_mtrlBill where tblName='mtrlStockInvt' "
                                                "order by materialInfoId"))) {
        QStringList c = r.split(u'|');
        for (int i = 2; i < c.size(); ++i)
            c[i] = n(c[i]);
        ledger << c.join(u'|');
    }
    EXPECT_EQ(ledger, QStringList({"M1|A库|0|2|-2|5|-10", "M2|A库|2|0|2|3|6"}));
    EXPECT_EQ(rows(QStringLiteral("select actTtlAmt,PLTtlAmt from mtrlStockInvt")).value(0).split(u'|').replaceInStrings(QStringLiteral(".000"), QString()),
              QStringList({"62", "-4"}));
    // the stocktaking keeps the current stock as the other postings do (M1: 10 + 7 + 100 - 2)
    EXPECT_EQ(n(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'"))), QStringLiteral("115"));
    EXPECT_EQ(seals(), QStringList({"CG1|是", "CG2|是", "CG3|否", "ZR1|是"}));
    // a sealed stock-in is read-only, with the head text
    CDHMtrlInstock instock;
    instock.m_strRowID = QStringLiteral("CG2");
    EXPECT_EQ(instock.IsUpdRO(), 1);

    ASSERT_EQ(drop(QStringLiteral("PD1")), 1);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from v_mtrlBill where tblName='mtrlStockInvt'")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("select count(*) from v_mtrlBill where billId='PD1'")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(n(one(QStringLiteral("select currStock from materialInfo where materialInfoId='M1'"))), QStringLiteral("117"));
    EXPECT_EQ(seals(), QStringList({"CG1|否", "CG2|否", "CG3|否", "ZR1|否"}));
}

// A second stocktaking of the project and stock on the same date is refused, another stock's is
// taken; only the latest of a project and stock is editable; the book stock counts the earlier
// stocktaking's rows; unsealing keeps what a remaining stocktaking, of any stock, covers.
TEST_P(StockInvtTest, DatesLatestAndUnsealing)
{
    ASSERT_EQ(take(QStringLiteral("PD1"), QStringLiteral("2024-05-05"), QStringLiteral("A库"), {{"M1", "5", "8", "40"}}), 1) << qPrintable(msg);
    EXPECT_EQ(take(QStringLiteral("PD2"), QStringLiteral("2024-05-05"), QStringLiteral("A库"), {{"M1", "5", "8", "40"}}), 0);
    EXPECT_EQ(msg, QStringLiteral("本次库存盘点日期必须大于上次库存盘点日期，请重新填写盘点日期！"));
    EXPECT_EQ(one(QStringLiteral("select count(*) from mtrlStockInvt where invtId='PD2'")), QStringLiteral("0"));
    ASSERT_EQ(take(QStringLiteral("PB1"), QStringLiteral("2024-05-05"), QStringLiteral("B库"), {{"M1", "5", "7", "35"}}), 1) << qPrintable(msg);
    // a later stocktaking of stock A: its book stock starts from the first one's count
    ASSERT_EQ(take(QStringLiteral("PD3"), QStringLiteral("2024-05-15"), QStringLiteral("A库"), {{"M1", "5", "8", "40"}}), 1) << qPrintable(msg);
    EXPECT_EQ(lineFigures(QStringLiteral("PD3")), QStringList({"M1|8|40|0|0"}));
    invt.m_strRowID = QStringLiteral("PD1");
    EXPECT_EQ(invt.IsUpdRO(), 1);
    invt.m_strRowID = QStringLiteral("PD3");
    EXPECT_EQ(invt.IsUpdRO(), 0);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(drop(QStringLiteral("PD1")), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("本单业务之后已经进行了对应工程的库存盘点，不能删除该记录！"));
    }
    EXPECT_EQ(seals(), QStringList({"CG1|是", "CG2|是", "CG3|否", "ZR1|是"}));
    // PD3 goes: the bills after 05-05 (the latest remaining, PB1 of stock B) and up to 05-15 are free again
    ASSERT_EQ(drop(QStringLiteral("PD3")), 1);
    EXPECT_EQ(seals(), QStringList({"CG1|是", "CG2|否", "CG3|否", "ZR1|否"}));
    // stock B's only stocktaking goes while A's PD1 of the same day remains: nothing is unsealed
    ASSERT_EQ(drop(QStringLiteral("PB1")), 1);
    EXPECT_EQ(seals(), QStringList({"CG1|是", "CG2|否", "CG3|否", "ZR1|否"}));
    // the last one: all free
    ASSERT_EQ(drop(QStringLiteral("PD1")), 1);
    EXPECT_EQ(seals(), QStringList({"CG1|否", "CG2|否", "CG3|否", "ZR1|否"}));
    // a counted quantity that is no number is refused, nothing is stored
    {
        // (PostgreSQL's column refuses the text itself)
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_EQ(take(QStringLiteral("PD4"), QStringLiteral("2024-05-25"), QStringLiteral("A库"), {{"M1", "5", "8x", "40"}}), 0);
    }
    EXPECT_EQ(one(QStringLiteral("select count(*) from mtrlStockInvt")), QStringLiteral("0"));
    EXPECT_EQ(seals(), QStringList({"CG1|否", "CG2|否", "CG3|否", "ZR1|否"}));
}

// The statistics of the stocktakings, level by level: each stocktaking with its lines' totals (one
// without lines too), per material type (a material without a type under the empty one), the lines.
TEST_P(StockInvtTest, StatisticsByStocktakingTypeAndLine)
{
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,unit) values ('M3','砂','方')"));
    ASSERT_EQ(take(QStringLiteral("PD1"), QStringLiteral("2024-05-10"), QStringLiteral("A库"),
                   {{"M1", "5", "8", "40"}, {"M2", "3", "6", "18"}, {"M3", "2", "1", "2"}}),
              1)
        << qPrintable(msg);
    ASSERT_EQ(take(QStringLiteral("PB1"), QStringLiteral("2024-05-10"), QStringLiteral("B库"), {}), 1) << qPrintable(msg);
    auto figures = [&](const QString &sql, int from) {
        QStringList out;
        for (const QString &r : rows(sql)) {
            QStringList c = r.split(u'|');
            for (int i = from; i < c.size(); ++i)
                c[i] = n(c[i]);
            out << c.join(u'|');
        }
        return out;
    };
    EXPECT_EQ(figures(QStringLiteral("select invtId,projectName,stockName,mtrlCount,realTtlAmt,actTtlAmt,PLTtlAmt,gainAmt,lossAmt "
                                     "from v_mtrlStockInvt order by invtId"), 3),
              QStringList({"PB1||B库|0|||||", "PD1||A库|3|60|62|-2|8|10"}));
    EXPECT_EQ(figures(QStringLiteral("select invtId,MT1,mtrlCount,realAmt,actAmt,PLAmt,gainAmt,lossAmt from v_stockInvtByType order by invtId,MT1"), 2),
              QStringList({"PD1||1|2|0|2|2|0", "PD1|主材|2|58|62|-4|6|10"}));
    EXPECT_EQ(figures(QStringLiteral("select materialInfoId,unit,realQtty,actQtty,PLQtty,PLAmt from v_stockInvtBill where invtId='PD1' and MT1='主材' "
                                     "order by materialInfoId"), 2),
              QStringList({"M1||8|10|-2|-10", "M2||6|4|2|6"}));
    EXPECT_EQ(rows(QStringLiteral("select materialInfoId from v_stockInvtBill where invtId='PD1' and MT1=''")), QStringList{QStringLiteral("M3")});
}

KP_POST_ENGINES(StockInvtTest);

}  // namespace stockinvt_test
