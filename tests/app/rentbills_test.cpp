// The rent contract and the checks of the rent-in and return bills in value-map mode: settled
// periods, the project's stocktaking, read-only settled bills, the contract's price list.
#include "app/Catalogue.h"
#include "app/material/DHRent.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "tests/app/PostFixture.h"

namespace rentbills_test {

using kp::test::MessageBoxScript;
using Values = QHash<QString, QString>;

// Calls the rent hookers directly, without a page, and reads back their return codes and messages.
// Set-up leaves two limits for bill dates: a settlement of contract HT1 up to 2024-05-31 and a
// stocktaking of project P2 on 2024-06-10. One test compares dates with both, one asks which
// stored bills may still be changed or deleted, and one follows a contract's prices through
// insert, modify and delete. The verifying calls need no transaction, while the triggers that
// write price rows run between BeginTrans and CommitTrans.
class RentBillTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"riContract", "RIPriceDet", "v_riDayPrice", "RISettle", "mtrlStockInvt", "mtrlRentIn", "RIReturn", "v_RISettle"})
            run(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The two limits are kept apart: P1 has no stocktaking and HT2 has no settlement, so a
        // refused case has just one possible cause.
        run(QStringLiteral("insert into riContract (riContractId,projectId,providerId) values ('HT1','P1','GYS-1');"
                           "insert into RISettle (RISettleId,riContractId,endDate) values ('JS1','HT1','2024-05-31');"
                           "insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1','2024-06-10','P2','一号仓库')"));
    }
    // The page's values of a bill.
    static void bind(CKpDOHooker &h, Values *v)
    {
        h.m_bUseValMap = 1;
        // The hooker keeps the address and not a copy, so the map must live as long as the calls
        // that follow.
        h.m_pValMap = v;
        h.m_strMsg.clear();
    }
};

TEST_P(RentBillTest, BillsAreCheckedAgainstSettlementsAndStocktakings)
{
    struct Case
    {
        int kind;  // 0 rent-in, 1 return
        const char *date, *project, *contract;
        int rc;
        const char *msg;
    };
    // The two boundaries differ. A bill on the settlement's own end date, 05-31, is refused and
    // 06-01 passes; a bill on the stocktaking day itself, 06-10, passes and 06-09 is refused. The
    // contract with a quote in its id matches no settlement and must pass without breaking the
    // query.
    const Case cases[] = {
        {0, "2024-05-31", "P1", "HT1", 0, "租入日期不能早于或等于最后一次租赁结算日期！"},
        {0, "2024-06-01", "P1", "HT1", 1, ""},
        {1, "2024-05-31", "P1", "HT1", 0, "还租日期不能早于或等于最后一次租赁结算的日期！"},
        {1, "2024-06-01", "P1", "HT1", 1, ""},
        {0, "2024-06-09", "P2", "HT2", 0, "租入日期不能早于最后一次材料库存盘点日期！"},
        {1, "2024-06-09", "P2", "HT2", 0, "还租日期不能早于最后一次材料库存盘点日期！"},
        {0, "2024-06-10", "P2", "HT2", 1, ""},
        {0, "2024-02-30", "P1", "HT1", 0, "日期格式不正确 "},
        {0, "2024-06-01", "P1", "H'T", 1, ""},
    };
    CDHMtrlRentIn rentIn;
    CDHRIReturn ret;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.date << " " << c.project);
        // The conditional operator needs a common type for two sibling classes; casting one side
        // to the base lets the other convert to it.
        CDHRentBillBase &h = c.kind ? static_cast<CDHRentBillBase &>(ret) : rentIn;
        Values v{{c.kind ? "RIReturnDate" : "rentInDate", QString::fromUtf8(c.date)}, {"projectId", QString::fromUtf8(c.project)},
                 {"riContractId", QString::fromUtf8(c.contract)}};
        bind(h, &v);
        EXPECT_EQ(h.VerifyIns(), c.rc);
        EXPECT_EQ(h.m_strMsg, QString::fromUtf8(c.msg));
        // a modified bill is checked again, the return bill as well
        h.m_strMsg.clear();
        EXPECT_EQ(h.VerifyUpd(), c.rc);
    }
}

TEST_P(RentBillTest, SettledOrStocktakenBillsAreReadOnly)
{
    run(QStringLiteral("insert into mtrlRentIn (rentInId,riContractId,rentInDate) values ('ZR1','HT1','2024-05-02');"
                       "insert into mtrlRentIn (rentInId,riContractId,rentInDate,isInvt) values ('ZR2','HT1','2024-06-02','是');"
                       "insert into mtrlRentIn (rentInId,riContractId,rentInDate) values ('ZR3','HT1','2024-06-03');"
                       "insert into v_RISettle (tblName,billId,contractId,forSettle) values ('mtrlRentIn','ZR1','HT1','JS1')"));
    CDHMtrlRentIn h;
    Values none;
    bind(h, &none);
    // ZR1 is locked by its settled ledger row and ZR2 by isInvt, while ZR3 has neither. The last
    // id belongs to no bill and only proves that the quote does not upset the lookup.
    for (const auto &[id, ro] : {std::pair{"ZR1", 1}, {"ZR2", 1}, {"ZR3", 0}, {"x'y", 0}}) {
        SCOPED_TRACE(id);
        h.m_strRowID = QString::fromUtf8(id);
        EXPECT_EQ(h.IsUpdRO(), ro);
        _st_dhAddInfoParam p;
        EXPECT_EQ(h.SetBillUpdHead(&p), 1);
        EXPECT_EQ(p.bWrap, 1);
        // The hint above the bill appears exactly when it is read-only, and VerifyDel below gives
        // the opposite number: read-only 1 means deletable 0, with a message.
        EXPECT_EQ(p.strText.isEmpty(), ro == 0);
        h.m_strMsg.clear();
        EXPECT_EQ(h.VerifyDel(), 1 - ro);
        EXPECT_EQ(h.m_strMsg.isEmpty(), ro == 0);
    }
    // the input page's foot: empty for the rent-in bill, the two notes for the return bill
    _st_dhAddInfoParam foot;
    EXPECT_EQ(h.SetBillInpFoot(&foot), 1);
    EXPECT_TRUE(foot.strText.isEmpty());
    CDHRIReturn r;
    EXPECT_EQ(r.SetBillInpFoot(&foot), 1);
    EXPECT_TRUE(foot.strText.startsWith(QStringLiteral("　说明：1、如果材料在租入时发生入库")));
}

TEST_P(RentBillTest, TheContractsPriceListIsTheNextSettlementsPrices)
{
    // Two price rows exist beforehand to show what must stay: 0.4 under the past settlement JS0,
    // and 顶托 under 'new', a material the contract does not list.
    run(QStringLiteral("insert into riContract (riContractId) values ('HT2');"
                       "insert into RIPriceDet (riContractId,materialName,rentPriceUnit,rentPrice,planQtty) values ('HT2','钢管','天',0.5,100);"
                       "insert into RIPriceDet (riContractId,materialName,rentPriceUnit,rentPrice,planQtty) values ('HT2','扣件','天',0.1,300);"
                       "insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('JS0','HT2','钢管',0.4);"
                       "insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice) values ('new','HT2','顶托',0.2)"));
    CDHRIContract h;
    Values none;
    bind(h, &none);
    h.m_strRowID = QStringLiteral("HT2");
    h.m_bInAudit = 1;  // as inside an approval step: no approval question without the catalogue
    auto prices = [&] {
        QStringList out;
        for (QString r : rows(QStringLiteral("select RISettleId,materialName,rentPrice from v_riDayPrice where riContractId='HT2' order by RISettleId,materialName"))) {
            QStringList c = r.split(u'|');
            // The price goes through a number and back, so the engines' different spellings of one
            // value, such as 0.50 and 0.5, compare equal.
            c[2] = QString::number(c[2].toDouble());
            out << c.join(u'|');
        }
        return out;
    };
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(h.TrgForIns(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(prices(), QStringList({"JS0|钢管|0.4", "new|扣件|0.1", "new|钢管|0.5", "new|顶托|0.2"}));
    // a modify replaces the prices of the listed materials, others stay
    run(QStringLiteral("update RIPriceDet set rentPrice=0.6 where materialName='钢管'"));
    int ok = 0;
    ASSERT_TRUE(agent->BeginTrans());
    // A modify takes both triggers in this order. The first is expected to return 0 with ok set to
    // 1, so success is read from ok and not from the return value; TrgForUpd then writes the new
    // prices.
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h.TrgForUpd(), 1);
    ASSERT_TRUE(agent->CommitTrans());
    EXPECT_EQ(prices(), QStringList({"JS0|钢管|0.4", "new|扣件|0.1", "new|钢管|0.6", "new|顶托|0.2"}));
    EXPECT_EQ(h.IsUpdRO(), 0);
    EXPECT_EQ(h.VerifyDel(), 1);
    // deleting the contract removes its price rows
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(h.TrgInsteadDel(&ok), 0);
    EXPECT_EQ(ok, 1);
    ASSERT_TRUE(agent->CommitTrans());
    // The list is empty, so the JS0 row goes with the contract too, although a modify left it
    // alone.
    EXPECT_EQ(prices(), QStringList());
    // a contract with a settlement is read-only and kept
    h.m_strRowID = QStringLiteral("HT1");
    EXPECT_EQ(h.IsUpdRO(), 1);
    _st_dhAddInfoParam p;
    EXPECT_EQ(h.SetBillUpdHead(&p), 1);
    EXPECT_EQ(p.strText, QStringLiteral("<b>提示：</b>如果在本单业务日期之后对应的“租赁合同”已经进行了租赁结算，则不能再修改该单据！"));
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(h.m_strMsg, QStringLiteral("该租赁合同已经进行了租赁结算，不能删除！"));
}

KP_POST_ENGINES(RentBillTest);

}  // namespace rentbills_test
