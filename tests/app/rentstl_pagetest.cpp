// The rent settlement window in the program's main frame with its custom templates and catalogue, on
// SQLite and PostgreSQL: opened by its navigation node, a contract taken over, the sheet by each
// method, a settlement saved by the window's button and listed, opened again from the list, the
// latest one deleted. Screenshots of the three tabs are kept.
#include "app/MainFrame.h"
#include "app/material/MtrlRentStlView.h"
#include "app/material/RentLedger.h"
#include "app/project/ConstructLog.h"
#include "core/base/KpDOHooker.h"
#include "core/base/KpDOView.h"
#include "core/query/DlgFkInfo.h"
#include "tests/app/FramePageTest.h"

#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace rentstl_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

constexpr quint32 DO_RISETTLE = 316, DO_RICONTRACT = 295;

class RentStlPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"rentstlpage"_s,
                   {u"delete from v_RISettle"_s, u"delete from v_RISettle_copy"_s, u"delete from RISettle"_s, u"delete from mtrlRentIn"_s,
                    u"delete from mtrlRentInDet"_s, u"delete from v_riDayPrice"_s, u"delete from riContract"_s,
                    u"delete from v_dayProjCost"_s, u"delete from v_spoBill"_s, u"delete from costPlanCfg"_s},
                   {DO_RISETTLE, DO_RICONTRACT});
        if (IsSkipped() || HasFatalFailure())
            return;
        KP_AddCustomTemplate(new CKpCoreMDTemplate(0, u"CMtrlRiStlView"_s));
        KP_AddCustomTemplate(new CKpCoreMDTemplate(1, u"CConstructLog"_s));
        KP_InstallRentSettleView();
        run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
            "values ('HT1','P1','滨江花园','S1','宏达租赁站','算头不算尾','否')"_s);
        run(u"insert into v_riDayPrice (RISettleId,riContractId,materialName,rentPrice,rentPriceUnit,planQtty) "
            "values ('new','HT1','钢管',0.5,'米/天',1000)"_s);
        for (const auto &[id, date, qty] : {std::tuple{"R1", "2024-03-01", 600}, std::tuple{"R2", "2024-03-11", 400}}) {
            run(u"insert into mtrlRentIn (rentInId,riContractId,rentInDate,projectId) values ('%1','HT1',#%2#,'P1')"_s.arg(QLatin1String(id),
                                                                                                                            QLatin1String(date)));
            run(u"insert into mtrlRentInDet (rentInId,materialInfoId,materialName,spec,inQtty) values ('%1','M-1','钢管','Φ48',%2)"_s
                    .arg(QLatin1String(id))
                    .arg(qty));
            CKpDOHooker h;
            ASSERT_TRUE(g_pDataAgent->BeginTrans());
            ASSERT_EQ(PostRentBill(0, u"mtrlRentIn"_s, u"材料租入"_s, QLatin1String(id), QString(), QLatin1String(date), QString(), QString(),
                                   u"ins"_s, &h),
                      1);
            ASSERT_TRUE(g_pDataAgent->CommitTrans());
        }
    }
    void TearDown() override
    {
        FramePageTest::TearDown();
        KP_FreeTemplates();
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }
    static void click(CMtrlRentStlView *v, int id)
    {
        QPushButton *b = v->Button(id);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, RentStlPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(RentStlPage, OpenedSettledListedReopenedAndDeletedInTheFrame)
{
    const QString engine = TestDb::engineName(GetParam());
    frame->OnNav(1, DO_RISETTLE);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CMtrlRentStlView *>(child->GetView());
    ASSERT_TRUE(v) << "316 did not open its view";
    EXPECT_EQ(child->windowTitle(), u"材料租赁结算"_s);
    ASSERT_EQ(v->m_pMethod->count(), 4);
    EXPECT_EQ(v->m_pMethod->itemText(3), u"直接计算法"_s);

    // the contract picked in the linked-record picker ("..."): contracts not ended
    run(u"insert into riContract (riContractId,projectId,projectName,providerId,provider,dayCountType,isEnd) "
        "values ('HT0','P1','滨江花园','S1','宏达租赁站','算头算尾','是')"_s);
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<CDlgFkInfo *>(QApplication::activeModalWidget());
        if (picked || !d || !d->isVisible() || d->CandList()->GetItemCount() < 1)
            return;
        picked = true;
        poll.stop();
        // the ended contract is not offered
        EXPECT_EQ(d->CandList()->GetItemCount(), 1);
        kp::test::SaveScreenshot(d, u"rentstl_frame_picker_"_s + engine);
        d->CandList()->SetSelectedItem(0, 1);
        d->OnOK();
    });
    poll.start();
    QTimer::singleShot(0, v, [v] { QTest::mouseClick(v->Button(CMtrlRentStlView::IDC_PICK), Qt::LeftButton); });
    ASSERT_TRUE(pumpUntil([&] { return !v->m_strContract.isEmpty(); }, 15000)) << "no contract taken over";
    EXPECT_TRUE(picked);
    EXPECT_EQ(v->m_strContract, u"HT1"_s);
    EXPECT_EQ(v->m_pProvider->text(), u"宏达租赁站"_s);
    EXPECT_EQ(v->m_strDayCount, u"算头不算尾"_s);
    EXPECT_EQ(v->m_pBegin->date(), QDate(2024, 2, 29));
    v->m_pEnd->setDate(QDate(2024, 3, 20));
    v->m_pSettleDate->setDate(QDate(2024, 3, 20));
    // every method gives the same rent: 600 × 20 days + 400 × 10 days at 0.5 (the period's last day counts)
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        v->m_pMethod->setCurrentIndex(m);
        if (m == 3) {
            // the direct method fixes the end at today or the last movement
            EXPECT_FALSE(v->m_pEnd->isEnabled());
            continue;
        }
        kp::test::SettlePage(30);
        v->m_pSheet->repaint();
        EXPECT_DOUBLE_EQ(v->m_pSheet->Sheet().rent.toDouble(), 8000.0);
        kp::test::SaveScreenshot(v, u"rentstl_frame_method%1_%2"_s.arg(m).arg(engine));
    }
    v->m_pMethod->setCurrentIndex(0);
    v->m_pEnd->setDate(QDate(2024, 3, 20));
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, CMtrlRentStlView::IDC_SAVE);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    EXPECT_EQ(v->ActiveTab(), 2);
    ASSERT_EQ(v->m_pSettles->List()->GetItemCount(), 1);
    EXPECT_EQ(v->m_pSettles->List()->GetItemText(0, 1), u"ZRJS-240320-001"_s);
    kp::test::SaveScreenshot(v, u"rentstl_frame_list_"_s + engine);

    // the price tab, then the settlement opened again from its list
    click(v, CMtrlRentStlView::IDC_TAB1);
    EXPECT_EQ(v->m_pPrices->List()->GetItemCount(), 1);
    kp::test::SaveScreenshot(v, u"rentstl_frame_prices_"_s + engine);
    click(v, CMtrlRentStlView::IDC_TAB2);
    v->m_pSettles->OpenSettlement(0);
    EXPECT_EQ(v->ActiveTab(), 0);
    EXPECT_EQ(v->m_strSettleId, u"ZRJS-240320-001"_s);
    v->m_pSheet->repaint();
    EXPECT_DOUBLE_EQ(v->m_pSheet->Sheet().rent.toDouble(), 8000.0);
    kp::test::SaveScreenshot(v, u"rentstl_frame_reopened_"_s + engine);

    // the latest one deleted from the list tab
    click(v, CMtrlRentStlView::IDC_TAB2);
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES).answerRest(IDOK);
        click(v, CMtrlRentStlView::IDC_DELLAST);
        EXPECT_EQ(boxes.texts(), (QStringList{u"真的要删除吗？"_s, u"删除成功！"_s}));
    }
    EXPECT_EQ(v->m_pSettles->List()->GetItemCount(), 0);
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(u"select count(*) from RISettle"_s));
    QString n;
    rs.GetFldVal(short(0), n);
    EXPECT_EQ(n, u"0"_s);
    child->close();
}

}  // namespace rentstl_pagetest
