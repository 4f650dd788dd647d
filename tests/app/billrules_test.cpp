// The rules the posting bills share: the approval gate (bill approval switched on in the program's
// catalogue), the wiring of the update and approval triggers, and the stocktaking lock.
#include "app/BillRules.h"
#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/DataDefine.h"
#include "tests/app/PostFixture.h"
#include "tests/app/ProgramFolder.h"

namespace billrules_test {

using kp::test::MessageBoxScript;

class BillRulesTest : public CataloguePostTest
{
};

TEST_P(BillRulesTest, PostingsWaitForTheApprovalOfTheBillsDataObject)
{
    // any bill with definitions serves: the consultation (45) and the staff record (3)
    CKpDOHooker h;
    EXPECT_TRUE(kpbill::postsNow(&h, 45));
    approval("custConsul");
    EXPECT_TRUE(kpbill::auditInForce(&h, 45));
    EXPECT_FALSE(kpbill::postsNow(&h, 45));
    // another data object keeps posting at save
    EXPECT_TRUE(kpbill::postsNow(&h, 3));
    // inside an approval step the postings are made
    h.m_bInAudit = 1;
    EXPECT_TRUE(kpbill::postsNow(&h, 45));
    // with the switch off no data object waits
    h.m_bInAudit = 0;
    g_bAuditFunc = 0;
    EXPECT_TRUE(kpbill::postsNow(&h, 45));
    EXPECT_FALSE(kpbill::auditInForce(&h, 45));
}

// A head that records which of its operations ran.
class RecordingHead : public CKpPostingHead
{
public:
    int VerifyIns() override { ran << QStringLiteral("verify"); return verifyRc; }
    int TrgForIns() override { ran << QStringLiteral("post"); return 1; }
    int TrgInsteadDel(int *ok) override
    {
        ran << QStringLiteral("unpost");
        *ok = unpostOk;
        return 0;
    }
    QStringList ran;
    int verifyRc = 1, unpostOk = 1;
};

TEST_P(BillRulesTest, UpdateAndApprovalTriggersRunTheInsertAndDeleteOnes)
{
    RecordingHead h;
    EXPECT_EQ(h.TrgForUpd(), 1);
    EXPECT_EQ(h.TrgForFinishAudit(), 1);
    int ok = 7;
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);  // the framework still runs its own update
    EXPECT_EQ(ok, 1);
    h.verifyRc = 0;
    EXPECT_EQ(h.VerifyUpd(), 0);
    h.unpostOk = 0;
    EXPECT_EQ(h.TrgCancelFinishAudit(), 0);
    EXPECT_EQ(h.TrgInsteadUpd(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(h.ran, QStringList({"post", "post", "unpost", "verify", "unpost", "unpost"}));
}

TEST_P(BillRulesTest, StocktakingLockOnAndBeforeTheLatestStocktaking)
{
    run(QStringLiteral("insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD1','2024-05-01','P1','一号仓库');"
                       "insert into mtrlStockInvt (invtId,invtDate,projectId,stockName) values ('PD2','2024-05-10','P1','二号仓库')"));
    const QString msg = QStringLiteral("材料采购日期不能早于最后一次材料库存盘点日期！");
    struct Case
    {
        const char *date, *project;
        int rc;
        const char *msg;
    };
    const Case cases[] = {
        {"2024-05-10", "P1", 1, ""},
        {"2024-05-10 09:30:00", "P1", 1, ""},
        {"2024-05-11", "P1", 1, ""},
        {"2024-05-09", "P1", 0, "材料采购日期不能早于最后一次材料库存盘点日期！"},
        {"2024-01-01", "P2", 1, ""},
        {"2024-02-30", "P1", 0, "日期格式不正确 "},
        {"2024-05-09", "P1' or '1'='1", 1, ""},
    };
    CKpDOHooker h;
    QHash<QString, QString> values;
    h.m_bUseValMap = 1;
    h.m_pValMap = &values;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        h.m_strMsg.clear();
        EXPECT_EQ(kpbill::checkStockLock(&h, QString::fromUtf8(c.date), QString::fromUtf8(c.project), msg), c.rc);
        EXPECT_EQ(h.m_strMsg, QString::fromUtf8(c.msg));
    }
    // asked to, the refusal is a box even without a page
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    h.m_strMsg.clear();
    EXPECT_EQ(kpbill::checkStockLock(&h, QStringLiteral("2024-05-01"), QStringLiteral("P1"), msg, true), 0);
    EXPECT_EQ(boxes.texts(), QStringList{msg});
    EXPECT_TRUE(h.m_strMsg.isEmpty());
}

TEST_P(BillRulesTest, SealedBillsAreReadOnlyAndKeptFromDeletion)
{
    run(QStringLiteral("insert into mtrlInstock (instockId,isInvt) values ('CG1','是');insert into mtrlInstock (instockId,isInvt) values ('CG2','否');"
                       "insert into mtrlInstock (instockId) values ('CG3')"));
    CKpDOHooker h;
    EXPECT_EQ(kpbill::isStockSealed(&h, QStringLiteral("mtrlInstock"), QStringLiteral("instockId"), QStringLiteral("CG1")), 1);
    EXPECT_EQ(kpbill::isStockSealed(&h, QStringLiteral("mtrlInstock"), QStringLiteral("instockId"), QStringLiteral("CG2")), 0);
    EXPECT_EQ(kpbill::isStockSealed(&h, QStringLiteral("mtrlInstock"), QStringLiteral("instockId"), QStringLiteral("CG3")), 0);
    EXPECT_EQ(kpbill::isStockSealed(&h, QStringLiteral("mtrlInstock"), QStringLiteral("instockId"), QStringLiteral("none")), 0);
    EXPECT_EQ(kpbill::isStockSealed(&h, QStringLiteral("mtrlInstock"), QStringLiteral("instockId"), QStringLiteral("x'y")), 0);

    // the head of a stock bill
    class Head : public CKpStockHead
    {
    public:
        Head() : CKpStockHead({221, "mtrlInstock", "instockId", "inStockDate", QStringLiteral("锁定")}) {}
    } head;
    head.m_strRowID = QStringLiteral("CG1");
    EXPECT_EQ(head.IsUpdRO(), 1);
    _st_dhAddInfoParam p;
    EXPECT_EQ(head.SetBillUpdHead(&p), 1);
    EXPECT_EQ(p.bWrap, 1);
    EXPECT_EQ(p.strText, QStringLiteral("<b>提示：</b>由于本单业务之后对应的工程已经进行了“材料库存盘点”，所以不能再修改该单据！"));
    {
        // always a box, also without a page
        QHash<QString, QString> values;
        head.m_bUseValMap = 1;
        head.m_pValMap = &values;
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(head.VerifyDel(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("本单业务之后已经进行了对应工程的库存盘点，不能删除该记录！")});
        head.m_bUseValMap = 0;
        head.m_pValMap = nullptr;
    }
    head.m_strRowID = QStringLiteral("CG2");
    _st_dhAddInfoParam q;
    EXPECT_EQ(head.SetBillUpdHead(&q), 1);
    EXPECT_TRUE(q.strText.isEmpty());
    EXPECT_EQ(head.VerifyDel(), 1);
}

KP_POST_ENGINES(BillRulesTest);

}  // namespace billrules_test
