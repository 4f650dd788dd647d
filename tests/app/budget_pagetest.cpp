// The tender budget in the program's main frame with its catalogue, on SQLite and PostgreSQL: command 65
// from its navigation node (refused without the right), a project chosen, a sub-budget typed into the
// grid, a quota picked and a new one made through their dialogs, saved, closed and opened again showing
// the budget, deleted. Keeps screenshots of the three dialogs.
#include "app/MainFrame.h"
#include "app/project/Budget.h"
#include "app/project/QuotaDlgs.h"
#include "kpCtrl/AdvComboBox.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/TypeKeys.h"
#include "tests/common/ModalDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace budget_pagetest {

using kp::test::MessageBoxScript;
using kp::test::onModal;
using namespace Qt::StringLiterals;

// The same number serves twice: as the command passed to OnNav and as the index of its right in
// g_arrViewAttr.
constexpr quint32 CMD_BUDGET = 65;

// Fixture for the budget dialog. The dialog is modal, so a test passes onModal two lambdas: one
// that opens it through OnNav, and one that works on it while that call is still waiting. Each
// working lambda has to end by closing its dialog, and the database is compared only afterwards.
class BudgetPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // The tables are emptied before the test, not after it, so rows left by an earlier test do
        // no harm. A project with the id 00 is spared.
        SetUpFrame(u"budgetpage"_s,
                   {u"delete from prjBudget"_s, u"delete from prjBudgetDet1"_s, u"delete from prjBudgetDet2"_s,
                    u"delete from mtrlNoValuate"_s, u"delete from newQuotaInfo"_s, u"delete from quotaInfo"_s,
                    u"delete from quotaInfoDet"_s, u"delete from customer"_s, u"delete from project where projectId<>'00'"_s},
                   {});
        // A fatal failure or a skip inside SetUpFrame returns only from that function, so it is
        // checked here before any SQL is run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // One project and one quota, so the tests can use index 0 and row 0. The price of Q1 is
        // the sum of its costs: 40 + 30 + 20 + 10 = 100, with a profit rate of 0.
        run(u"insert into project (projectId,projectName,custId,custName,alStaffName,isEnable) values ('P1','滨江花园','C1','王先生','','是');"
            "insert into customer (custId,custName) values ('C1','王先生');"
            "insert into quotaInfo (quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,"
            "profitRate,processSpecif) values ('Q1','砌砖墙','m2',100,'土建','普通',40,30,20,10,0,'先湿砖')"_s);
        // The tests start without the right and grant it themselves, which lets the first one see
        // the refusal.
        g_arrViewAttr[CMD_BUDGET].granted = 0;
    }
    void TearDown() override
    {
        // The rights array is global and outlives the fixture, so the grant is taken back before
        // the frame goes.
        g_arrViewAttr[CMD_BUDGET].granted = 0;
        FramePageTest::TearDown();
    }
    // The program's own frame is needed because the tests reach the dialog through its OnNav.
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    // Clicks the grid's cell and types the text into its editor, ended by Return.
    static void typeCell(CAdvListCtrl *l, int row, int col, const QString &text)
    {
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // list itself. The cell must be scrolled into view.
        const QRect r = l->visualRect(l->model()->index(row, col));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        // The editor is asked for only after the events of the click have been handled.
        kp::test::SettlePage();
        QWidget *ed = l->GetActiveEditor();
        // A failed ASSERT leaves only this helper. The caller goes on, and its own checks on the
        // cell then fail as well.
        ASSERT_TRUE(ed) << "no editor at " << row << "," << col;
        if (auto *e = qobject_cast<QLineEdit *>(ed)) {
            // Selecting everything first makes the typed text replace the old content instead of
            // adding to it.
            e->selectAll();
            kp::test::typeKeys(e, text);
            QTest::keyClick(e, Qt::Key_Return);
        } else if (auto *c = qobject_cast<QComboBox *>(ed); c && c->isEditable()) {
            c->lineEdit()->selectAll();
            kp::test::typeKeys(c->lineEdit(), text);
            QTest::keyClick(c->lineEdit(), Qt::Key_Return);
        } else if (c) {
            // A fixed list cannot be typed into, so the entry is chosen by its text. For a text
            // not in the list findText gives -1, which clears the choice without a failure here.
            c->setCurrentIndex(c->findText(text));
            QTest::keyClick(c, Qt::Key_Return);
        }
        // Lets the grid take over the value and recalculate before the caller reads other cells.
        kp::test::SettlePage();
    }
    static void clickRow(CAdvListCtrl *l, int row, int col = 1)
    {
        const QRect r = l->visualRect(l->model()->index(row, col));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        kp::test::SettlePage();
    }
    QStringList stored()
    {
        // The four results are joined in a fixed order: project, sub-budget, quota ids, new quota
        // name. An empty list therefore means that all four tables are empty.
        return rows(u"select projectId from prjBudget"_s) + rows(u"select subBudgetName from prjBudgetDet1"_s)
               + rows(u"select quotaId from prjBudgetDet2 order by quotaId"_s) + rows(u"select newQuotaName from newQuotaInfo"_s);
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, BudgetPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &info) { return std::string(TestDb::engineName(info.param)); });

TEST_P(BudgetPage, BuiltSavedReopenedAndDeletedFromTheNavigationNode)
{
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // Called without onModal, because without the right no dialog opens and the refusal box is
        // all that appears.
        frame->OnNav(1, CMD_BUDGET);
        EXPECT_EQ(boxes.texts(), QStringList{u"您没有执行该操作的权限。"_s});
    }
    g_arrViewAttr[CMD_BUDGET].granted = KP_RIGHT_MASK;

    // Set inside the nested dialogs and checked after the budget is closed, so a dialog that never
    // got as far as its screenshot is noticed too.
    bool quotaShot = false, newShot = false;
    const bool ran = onModal<CBudget>([&] { frame->OnNav(1, CMD_BUDGET); }, [&](CBudget *b) {
        EXPECT_EQ(b->parentWidget(), frame);
        CAdvComboBox *proj = b->Combo(CBudget::IDC_PROJ_ID);
        ASSERT_EQ(proj->count(), 1);
        proj->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user. It is
        // emitted by hand so that the dialog loads the project and its customer.
        emit proj->activated(0);
        EXPECT_EQ(b->Combo(CBudget::IDC_CUSTOMER)->currentText(), u"王先生"_s);
        typeCell(b->m_lstSub, 0, 2, u"客厅"_s);
        // The click makes the sub-budget the current one, which the quotas added next belong to.
        clickRow(b->m_lstSub, 0);
        EXPECT_EQ(b->m_strCurrSubPrjName, u"客厅"_s);
        // the picker: Q1 double-clicked
        EXPECT_TRUE(onModal<CQuota>([&] { QTest::mouseClick(b->Button(CBudget::IDC_ADD_QUOTA), Qt::LeftButton); }, [&](CQuota *q) {
            ASSERT_EQ(q->List()->GetItemCount(), 1);
            clickRow(q->List(), 0);
            EXPECT_EQ(q->Process()->toPlainText(), u"先湿砖"_s);
            quotaShot = kp::test::SaveScreenshot(q, shot(u"budget_quota"_s));
            const QRect r = q->List()->visualRect(q->List()->model()->index(0, 1));
            // The double click both chooses the quota and ends the picker, so no button is
            // pressed.
            QTest::mouseDClick(q->List()->viewport(), Qt::LeftButton, {}, r.center());
        }));
        // a new quota typed into its grid
        EXPECT_TRUE(onModal<CDlgNewQuota>([&] { QTest::mouseClick(b->Button(CBudget::IDC_NEW_QUOTA), Qt::LeftButton); },
                                          [&](CDlgNewQuota *d) {
                                              typeCell(d->Grid(), 0, 1, u"吊顶"_s);
                                              typeCell(d->Grid(), 0, 2, u"m2"_s);
                                              typeCell(d->Grid(), 0, 6, u"30"_s);
                                              typeCell(d->Grid(), 0, 7, u"15"_s);
                                              // The price is not typed but follows from the two
                                              // costs: 30 + 15 = 45.000.
                                              EXPECT_EQ(d->Grid()->GetItemText(0, 3), u"45.000"_s);
                                              // Type and level are set directly in the grid here;
                                              // typing them is covered by the next test.
                                              d->Grid()->SetItemText(0, 4, u"土建"_s);
                                              d->Grid()->SetItemText(0, 5, u"普通"_s);
                                              newShot = kp::test::SaveScreenshot(d, shot(u"budget_newquota"_s));
                                              QTest::mouseClick(d->AddButton(), Qt::LeftButton);
                                          }));
        ASSERT_EQ(b->m_lstQuota->GetItemCount(), 2);
        // The number is given by the program. It is the first one because SetUp emptied
        // newQuotaInfo.
        EXPECT_EQ(b->m_lstQuota->GetItemText(1, 1), u"XDEXX-0001"_s);
        typeCell(b->m_lstQuota, 0, 5, u"2"_s);
        // Quantity 2 times the price 100 of Q1.
        EXPECT_EQ(b->m_lstQuota->GetItemText(0, 6), u"200.000"_s);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        QTest::mouseClick(b->Button(CBudget::IDC_SAVE), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
        EXPECT_TRUE(kp::test::SaveScreenshot(b, shot(u"budget_dialog"_s)));
        QTest::mouseClick(b->Button(CBudget::IDC_CLOSE), Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(quotaShot && newShot);
    EXPECT_EQ(stored(), (QStringList{u"P1"_s, u"客厅"_s, u"Q1"_s, u"XDEXX-0001"_s, u"吊顶"_s}));
    // Compared as a number, so the way an engine writes decimals does not matter.
    EXPECT_EQ(rows(u"select quotaQuantity from prjBudgetDet2 where quotaId='Q1'"_s).value(0).toDouble(), 2.0);

    // opened again: the stored budget, then deleted
    const bool again = onModal<CBudget>([&] { frame->OnNav(1, CMD_BUDGET); }, [&](CBudget *b) {
        CAdvComboBox *proj = b->Combo(CBudget::IDC_PROJ_ID);
        proj->setCurrentIndex(0);
        emit proj->activated(0);
        // The stored sub-budget and the blank row for the next entry.
        ASSERT_EQ(b->m_lstSub->GetItemCount(), 2);
        EXPECT_EQ(b->m_lstSub->GetItemText(0, 2), u"客厅"_s);
        clickRow(b->m_lstSub, 0);
        EXPECT_EQ(b->m_lstQuota->GetItemCount(), 2);
        // Q1 gives 2 x 100 = 200 and the new quota 1 x 45, together 245.
        EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), u"245.000"_s);
        MessageBoxScript boxes;
        // The first answer confirms the deletion, the rest covers the message that follows.
        boxes.answer(IDOK).answerRest(IDOK);
        QTest::mouseClick(b->Button(CBudget::IDC_DELETE), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), (QStringList{u"真的要删除吗？"_s, u"删除成功！"_s}));
        // Only the blank entry row is left.
        EXPECT_EQ(b->m_lstSub->GetItemCount(), 1);
        QTest::mouseClick(b->Button(CBudget::IDC_CLOSE), Qt::LeftButton);
    });
    ASSERT_TRUE(again);
    // The deletion also takes the new quota made for this budget out of newQuotaInfo.
    EXPECT_EQ(stored(), QStringList{});
}

// A new database has no quotas, quota types or levels: the picker says where quotas are entered, the
// new-quota dialog takes a typed type and level, and the budget saves and opens again with its quota.
TEST_P(BudgetPage, AnEmptyCatalogueSaysWhereQuotasComeFromAndTakesTypedOnes)
{
    // SetUp has just inserted Q1, and it does not empty quotaType and levelManage, so all three
    // are cleared here.
    run(u"delete from quotaInfo;delete from quotaType;delete from levelManage"_s);
    g_arrViewAttr[CMD_BUDGET].granted = KP_RIGHT_MASK;
    bool pickerShot = false, newShot = false;
    const bool ran = onModal<CBudget>([&] { frame->OnNav(1, CMD_BUDGET); }, [&](CBudget *b) {
        CAdvComboBox *proj = b->Combo(CBudget::IDC_PROJ_ID);
        ASSERT_EQ(proj->count(), 1);
        proj->setCurrentIndex(0);
        emit proj->activated(0);
        typeCell(b->m_lstSub, 0, 2, u"厨房"_s);
        clickRow(b->m_lstSub, 0);
        EXPECT_TRUE(onModal<CQuota>([&] { QTest::mouseClick(b->Button(CBudget::IDC_ADD_QUOTA), Qt::LeftButton); }, [&](CQuota *q) {
            EXPECT_EQ(q->List()->GetItemCount(), 0);
            // Fatal, because the next lines use the pointer.
            ASSERT_TRUE(q->EmptyNote());
            EXPECT_TRUE(q->EmptyNote()->isVisible());
            EXPECT_TRUE(q->EmptyNote()->text().contains(u"“定额类别”和“定额信息”"_s)) << qPrintable(q->EmptyNote()->text());
            pickerShot = kp::test::SaveScreenshot(q, shot(u"budget_quota_empty"_s));
            // The picker is left without a choice, so the quota grid later holds only the typed
            // quota.
            QTest::mouseClick(q->Button(1), Qt::LeftButton);
        }));
        EXPECT_TRUE(onModal<CDlgNewQuota>([&] { QTest::mouseClick(b->Button(CBudget::IDC_NEW_QUOTA), Qt::LeftButton); },
                                          [&](CDlgNewQuota *d) {
                                              ASSERT_TRUE(d->BaseDataNote());
                                              EXPECT_TRUE(d->BaseDataNote()->text().contains(u"“定额类别”和“档次管理”"_s))
                                                  << qPrintable(d->BaseDataNote()->text());
                                              typeCell(d->Grid(), 0, 1, u"橱柜安装"_s);
                                              typeCell(d->Grid(), 0, 2, u"m"_s);
                                              typeCell(d->Grid(), 0, 6, u"80"_s);
                                              typeCell(d->Grid(), 0, 7, u"20"_s);
                                              // With both base tables empty there is nothing to
                                              // pick from, so type and level are typed. The cells
                                              // are read back to show that the grid kept texts
                                              // unknown to the catalogue.
                                              typeCell(d->Grid(), 0, 4, u"安装"_s);
                                              typeCell(d->Grid(), 0, 5, u"中档"_s);
                                              EXPECT_EQ(d->Grid()->GetItemText(0, 4), u"安装"_s);
                                              EXPECT_EQ(d->Grid()->GetItemText(0, 5), u"中档"_s);
                                              newShot = kp::test::SaveScreenshot(d, shot(u"budget_newquota_typed"_s));
                                              MessageBoxScript boxes;
                                              // No box is expected, but an unexpected one is
                                              // answered so that it cannot block the test, and the
                                              // list of texts then reports it.
                                              boxes.answerRest(IDOK);
                                              QTest::mouseClick(d->AddButton(), Qt::LeftButton);
                                              EXPECT_EQ(boxes.texts(), QStringList{});
                                              // If the dialog refused the quota it is still open.
                                              // Rejecting it ends its modal loop, so the test
                                              // fails instead of hanging.
                                              if (d->isVisible())
                                                  d->reject();
                                          }));
        ASSERT_EQ(b->m_lstQuota->GetItemCount(), 1);
        EXPECT_EQ(b->m_lstQuota->GetItemText(0, 7), u"安装"_s);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        QTest::mouseClick(b->Button(CBudget::IDC_SAVE), Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
        QTest::mouseClick(b->Button(CBudget::IDC_CLOSE), Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(pickerShot && newShot);
    // The columns of a row are joined with a bar. The price is 80 + 20 = 100.
    EXPECT_EQ(table(u"select newQuotaName,newQuotaType,levelName,quotaPrice from newQuotaInfo"_s), QStringList{u"橱柜安装|安装|中档|100"_s});

    const bool again = onModal<CBudget>([&] { frame->OnNav(1, CMD_BUDGET); }, [&](CBudget *b) {
        CAdvComboBox *proj = b->Combo(CBudget::IDC_PROJ_ID);
        proj->setCurrentIndex(0);
        emit proj->activated(0);
        ASSERT_EQ(b->m_lstSub->GetItemCount(), 2);
        clickRow(b->m_lstSub, 0);
        // The quota has to come back from the stored budget alone, since quotaInfo is still empty.
        ASSERT_EQ(b->m_lstQuota->GetItemCount(), 1);
        EXPECT_EQ(b->m_lstQuota->GetItemText(0, 2), u"橱柜安装"_s);
        EXPECT_EQ(b->m_lstQuota->GetItemText(0, 4), u"100.000"_s);
        QTest::mouseClick(b->Button(CBudget::IDC_CLOSE), Qt::LeftButton);
    });
    ASSERT_TRUE(again);
}

} // namespace budget_pagetest
