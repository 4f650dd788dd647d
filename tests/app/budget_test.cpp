// The tender budget's model with its grids offscreen and a small SQLite fixture of quota materials
// and levels: totals, the management rate, the blank row, the number check through the real editor,
// renaming, the material valuation and the fill of the quota grid.
#include "app/project/Budget.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "tests/common/MessageBoxScript.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;

namespace {

// Drives the budget model by calling its methods and grid hooks directly, without running the
// dialog's opening code. Every test gets its own copy of the template database, reached through
// the global data agent, and two quotas placed in the catalogue array in memory. A typical test
// adds sub-budget rows, appends budget quotas, selects a row so that the quota grid fills, and
// only then edits cells or recalculates. Budget, grids and agent pointer are shared state, so the
// order of these calls decides the expected numbers.
class BudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("b.db"));
        // KP_BINARY_DIR must name the directory above appdata. QFile::copy does not overwrite, so
        // the target has to be a fresh path.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/decoration.db"), db));
        // The copy takes over the permissions of its source, and a read-only file would make the
        // deletes and inserts below fail.
        QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        saved = g_pDataAgent;
        agent = std::make_unique<CDataAgent>();
        ASSERT_EQ(agent->SetDbFile(db, 1), 1);
        g_pDataAgent = agent.get();
        // The template's own rows go first, so the material amounts 10 and 4 and the rates 5, 8
        // and 8 are the ones the expected values rest on. Two levels share the rate 8, which the
        // case of equal rates needs.
        for (const char *sql : {"delete from quotaInfoDet", "delete from levelManage",
                                "insert into quotaInfoDet (quotaId,materialInfoId,mtrlAmount) values ('Q1','M1',10)",
                                "insert into quotaInfoDet (quotaId,materialInfoId,mtrlAmount) values ('Q1','M2',4)",
                                "insert into levelManage (levelName,manageRate) values ('普通',5)",
                                "insert into levelManage (levelName,manageRate) values ('高档',8)",
                                "insert into levelManage (levelName,manageRate) values ('豪华',8)"})
            ASSERT_TRUE(agent->Execute(QString::fromUtf8(sql)));
        b = std::make_unique<CBudget>();
        b->resize(900, 700);
        // Has to follow the inserts, because the levels and their rates come from the rows just
        // written.
        ASSERT_EQ(b->LoadLevels(), 1);
        // In each quota the four costs add up to the price: 40 + 30 + 20 + 10 = 100 and 20 + 10 +
        // 10 + 10 = 50. The profit rate is not part of the price, so the cost columns of Q1 sum to
        // 110 while its price stays 100.
        b->m_arrQuotaInfo = {quota("Q1", 100, 40, 30, 20, 10, 10, "普通"), quota("Q2", 50, 20, 10, 10, 10, 0, "高档")};
    }
    void TearDown() override
    {
        // The budget goes while its agent is still the global one; only then is the previous agent
        // put back.
        b.reset();
        g_pDataAgent = saved;
    }
    static _st_QuotaInfo quota(const char *id, double price, double m, double l, double e, double o, double p, const char *level)
    {
        _st_QuotaInfo q;
        q.quotaId = QString::fromLatin1(id);
        q.quotaName = QStringLiteral("定额") + q.quotaId;
        q.unit = QStringLiteral("m2");
        q.quotaType = QStringLiteral("土建");
        q.levelName = QString::fromUtf8(level);
        q.process = QStringLiteral("工艺");
        q.price = price;
        q.mtrlCost = m;
        q.laborCost = l;
        q.equipCost = e;
        q.otherCost = o;
        q.profitRate = p;
        return q;
    }
    void budgetQuota(const char *sub, const char *subId, const char *id, double price, double qty, const char *level)
    {
        // The profit rate is left unset here. FillQuotaList copies it from the catalogue entry
        // with the same quota id, so tests that need it must fill the grid first.
        _st_BudgetQuota q;
        q.subBudgetName = QString::fromUtf8(sub);
        q.subPrjId = QString::fromLatin1(subId);
        q.quotaId = QString::fromLatin1(id);
        q.quotaLevel = QString::fromUtf8(level);
        q.price = price;
        q.quantity = qty;
        q.amount = price * qty;
        b->m_arrBudgetQuota << q;
    }
    // Sub-budget rows by name, then the blank row; row 0 selected and shown in the quota grid.
    void subRows(const QStringList &names)
    {
        int n = 0;
        for (const QString &name : names) {
            ++n;
            // The id in column 1 equals the row number, which is why budgetQuota gets "1" for the
            // first name. The price in column 3 starts empty and the quantity in column 4 starts
            // at 1.
            b->m_lstSub->AddRow(QStringLiteral("%1|%1|%2||1|||||").arg(n).arg(name), QLatin1Char('|'));
        }
        b->m_lstSub->AddRow(QStringLiteral("%1|%1|||1|||||").arg(n + 1), QLatin1Char('|'));
    }
    void selectSub(int row)
    {
        // No click handler runs here, so the current row and id are set by hand before the fill.
        b->m_lstSub->SetSelectedItem(quint32(row), 1);
        b->m_nCurrSubRow = row;
        b->m_strCurrSubPrjId = b->m_lstSub->GetItemText(row, 1);
        b->FillQuotaList(b->m_lstSub->GetItemText(row, 2), 1);
    }
    QString field(int id) { return b->Field(id)->text(); }

    // Members are destroyed in reverse order: budget, agent, directory. With the directory
    // declared after the agent, it would be removed while the agent still has the database.
    QTemporaryDir dir;
    CDataAgent *saved = nullptr;
    std::unique_ptr<CDataAgent> agent;
    std::unique_ptr<CBudget> b;
};

TEST_F(BudgetTest, TotalsWithTheDiscountCases)
{
    // Subtotal and rate are set directly, as this test has no sub-budget rows to compute them
    // from.
    b->m_dSubtotal = 1000;
    b->m_dManageRate = 10;
    b->Field(CBudget::IDC_DESIGN_FEE)->setText(QStringLiteral("100"));
    b->Field(CBudget::IDC_TAX)->setText(QStringLiteral("50"));
    struct Case
    {
        QString discount;
        QString total;
        bool message;
        QString after;
    };
    // (1000 + 100) * 1.1 + 50 = 1260: the design fee under the rate, the tax not
    const Case cases[] = {
        {QStringLiteral("0"), QStringLiteral("1260.000"), false, QStringLiteral("0")},
        {QString(), QStringLiteral("1260.000"), false, QStringLiteral("0")},
        {QStringLiteral("10"), QStringLiteral("1134.000"), false, QStringLiteral("10")},
        {QStringLiteral("100"), QStringLiteral("0.000"), false, QStringLiteral("100")},
        {QStringLiteral("101"), QStringLiteral("1260.000"), true, QStringLiteral("0")},
        {QStringLiteral("-1"), QStringLiteral("1260.000"), true, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.discount.toStdString());
        MessageBoxScript boxes;
        if (c.message)
            boxes.answer(IDOK);
        // An accepted discount is a percentage off the whole sum, tax included: 1260 * 0.9 = 1134.
        // Outside 0 to 100 a message appears and the field goes back to "0", so 101 ends at the
        // undiscounted 1260. An empty field also becomes "0", but without a message.
        b->Field(CBudget::IDC_DISCOUNT)->setText(c.discount); // its change runs the totals
        EXPECT_EQ(field(CBudget::IDC_TOTAL), c.total);
        // 10 percent of 1000 + 100; the discount does not reduce it.
        EXPECT_EQ(field(CBudget::IDC_MANAGE_FEE), QStringLiteral("110.000"));
        EXPECT_EQ(field(CBudget::IDC_DISCOUNT), c.after);
        EXPECT_EQ(boxes.texts(), c.message ? QStringList{QStringLiteral("请在0~100之间填写!")} : QStringList());
    }
}

TEST_F(BudgetTest, ManagementRateByCountThenRateThenOrder)
{
    struct Case
    {
        QStringList levels;
        double rate;
    };
    const Case cases[] = {
        {{QStringLiteral("普通"), QStringLiteral("普通"), QStringLiteral("高档")}, 5}, // the count decides
        {{QStringLiteral("普通"), QStringLiteral("高档")}, 8},                      // then the higher rate
        {{QStringLiteral("豪华"), QStringLiteral("高档")}, 8},                      // equal rates: the earlier
        {{QStringLiteral("无")}, 0},                                                // no match
    };
    for (const Case &c : cases) {
        b->m_arrBudgetQuota.clear();
        for (const QString &l : c.levels)
            budgetQuota("A", "1", "Q1", 1, 1, l.toUtf8().constData());
        // No level has the rate 3, so a result of 5, 8 or 0 shows that the call really set it.
        b->m_dManageRate = 3;
        b->CalcManageRate();
        EXPECT_EQ(b->m_dManageRate, c.rate) << c.levels.join(u',').toStdString();
    }
    b->m_arrBudgetQuota.clear();
    b->m_dManageRate = 3;
    b->CalcManageRate();
    EXPECT_EQ(b->m_dManageRate, 3); // no budget quota keeps the rate
}

TEST_F(BudgetTest, BlankSubRowCases)
{
    CMyListCtrl *l = b->m_lstSub;
    // Clearing first leaves one selected row, and the outcome below depends on which row that is.
    const auto click = [l](int row) {
        l->clearSelection();
        l->SetSelectedItem(quint32(row), 1);
    };
    // On an empty grid the call creates the first row, with id 1 and quantity 1.
    b->EnsureBlankSubRow();
    ASSERT_EQ(l->GetItemCount(), 1);
    EXPECT_EQ(l->GetItemText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(l->GetItemText(0, 4), QStringLiteral("1"));
    // one row: clicking it adds the next blank row
    click(0);
    b->EnsureBlankSubRow();
    ASSERT_EQ(l->GetItemCount(), 2);
    EXPECT_EQ(b->m_nSubRowCount, 2);
    // the row above still unnamed, clicked on it: nothing
    click(0);
    b->EnsureBlankSubRow();
    EXPECT_EQ(l->GetItemCount(), 2);
    // clicked on the blank row while the one above is unnamed: the surplus row goes
    click(1);
    b->EnsureBlankSubRow();
    EXPECT_EQ(l->GetItemCount(), 1);
    // named, the blank row clicked: a new blank row
    l->AddRow(QStringLiteral("2|2|||1|||||"), QLatin1Char('|'));
    // With row 0 named, the same click on row 1 that removed a row above now appends one, and the
    // new id continues at 3.
    l->SetItemText(0, 2, QStringLiteral("客厅"));
    click(1);
    b->EnsureBlankSubRow();
    ASSERT_EQ(l->GetItemCount(), 3);
    EXPECT_EQ(l->GetItemText(2, 1), QStringLiteral("3"));
}

TEST_F(BudgetTest, FillCopiesProfitRatesAndComputesTheCostColumns)
{
    subRows({QStringLiteral("客厅"), QStringLiteral("卧室")});
    budgetQuota("客厅", "1", "Q1", 100, 2, "普通");
    budgetQuota("客厅", "1", "QX", 10, 1, "普通"); // not in the catalogue: no row
    budgetQuota("卧室", "2", "Q2", 50, 4, "高档");
    // The deduction is stored per unit and already negative, so the fill adds it to the material
    // cost.
    b->m_arrBudgetQuota[0].mtrlDeduct = -11;
    selectSub(0);
    CAdvListCtrl *q = b->m_lstQuota;
    ASSERT_EQ(q->GetItemCount(), 1);
    EXPECT_EQ(b->m_nQuotaRowCount, 1);
    EXPECT_EQ(b->m_arrBudgetQuota[0].profitRate, 10);
    EXPECT_EQ(q->GetItemText(0, 4), QStringLiteral("100.000"));
    EXPECT_EQ(q->GetItemText(0, 5), QStringLiteral("2.00"));
    EXPECT_EQ(q->GetItemText(0, 6), QStringLiteral("200.000"));
    // The cost columns are per unit and include the 10 percent profit. The quantity 2 enters only
    // in the sub-budget row, where column 6 is 33 * 2 = 66.
    EXPECT_EQ(q->GetItemText(0, 9), QStringLiteral("33.0000")); // 1.1 * 40 - 11
    EXPECT_EQ(q->GetItemText(0, 10), QStringLiteral("33.0000"));
    EXPECT_EQ(q->GetItemText(0, 12), QStringLiteral("11.0000"));
    // the full recalculation: column 3 is the sum of the quotas' amounts (QX counts too)
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), QStringLiteral("210.000"));
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 6), QStringLiteral("66.0000"));
    // Two 普通 quotas stand against one 高档, so the lower rate wins by count.
    EXPECT_EQ(b->m_dManageRate, 5);
    // the blank row never counts
    b->m_lstSub->SetItemText(2, 5, QStringLiteral("999"));
    b->RecalcAll();
    // 卧室 has quotas worth 50 * 4 = 200, but its row was never selected or filled, so they are not
    // in the 210 either.
    EXPECT_EQ(b->m_dSubtotal, 210);
    EXPECT_EQ(field(CBudget::IDC_MTRL_TTL), QStringLiteral("66.000"));
}

TEST_F(BudgetTest, TheNumberCheckThroughTheEditor)
{
    subRows({QStringLiteral("客厅")});
    budgetQuota("客厅", "1", "Q1", 100, 2, "普通");
    // A child widget counts as visible only when its window is shown, and the check of the editor
    // below asks for that.
    b->show();
    selectSub(0);
    CAdvListCtrl *q = b->m_lstQuota;
    struct Case
    {
        QString typed;
        QString cell;
        bool message;
        double qty;
    };
    const Case cases[] = {
        {QStringLiteral("12a"), QStringLiteral("1.0"), true, 1.0},
        {QStringLiteral("1.5"), QStringLiteral("1.5"), false, 1.5},
        {QStringLiteral("-2"), QStringLiteral("-2"), false, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        MessageBoxScript boxes;
        if (c.message)
            boxes.answer(IDOK);
        q->SetSelectedItem(0, 1);
        q->SetCellFocus(0, 5);
        QLineEdit *ed = q->GetCellEdit();
        ASSERT_NE(ed, nullptr);
        ASSERT_TRUE(ed->isVisible());
        // Selecting everything lets the typed text replace the old quantity instead of extending
        // it.
        ed->selectAll();
        // The keys arrive one by one, so unfinished texts pass through the check too. For "-2"
        // that includes a lone "-", which must not bring up a message, as the expected count is 0.
        QTest::keyClicks(ed, c.typed);
        // In the rejected case the cell already holds "1.0" while the editor is still open.
        EXPECT_EQ(q->GetItemText(0, 5), c.message ? c.cell : q->GetItemText(0, 5));
        q->ProcOrgEditCell(-1, -1); // the editor closes
        EXPECT_EQ(q->GetItemText(0, 5), c.cell);
        EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].quantity, c.qty);
        b->RecalcAll();
        // The full recalculation follows the stored quantity even when it is negative: 100 * -2
        // gives -200.
        EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), CBudget::Fmt(100 * c.qty, 3));
        EXPECT_EQ(boxes.count(), c.message ? 1 : 0);
    }
}

TEST_F(BudgetTest, ColumnThreeAfterAQuantityEditAndAfterAFullRecalculation)
{
    subRows({QStringLiteral("客厅")});
    budgetQuota("客厅", "1", "Q1", 100, 2, "普通");
    selectSub(0);
    b->m_lstQuota->SetSelectedItem(0, 1);
    // Two keystrokes: the first quick recalculation after the click only remembers the row.
    QString t = QStringLiteral("3");
    b->m_quotaHooker.OnEditCellValChg(0, 5, t);
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), QStringLiteral("300.000"));
    b->m_quotaHooker.OnEditCellValChg(0, 5, t);
    // quick: the sum of its four cost columns at quantity 3: 3 * (44 + 33 + 22 + 11)
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), QStringLiteral("330.000"));
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 6), QStringLiteral("132.0000"));
    // This column goes by the price, 100 * 3, without profit, so it differs from column 3 by the
    // 10 percent.
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 5), QStringLiteral("300.000"));
    // The hook was called without an editor, so the test writes the quantity into the cell itself
    // before the full recalculation.
    b->m_lstQuota->SetItemText(0, 5, QStringLiteral("3"));
    b->RecalcAll();
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), QStringLiteral("300.000")); // the quotas' amounts
}

TEST_F(BudgetTest, RenamingChecksDuplicatesAndCarriesAUniqueName)
{
    subRows({QStringLiteral("客厅"), QStringLiteral("卧室")});
    budgetQuota("卧室", "2", "Q2", 50, 1, "高档");
    budgetQuota("卧室", "2", "Q1", 100, 1, "普通");
    b->m_lstSub->SetSelectedItem(1, 1);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        QString typed = QStringLiteral("客厅");
        // An edit arrives in three steps: the cell text, the change hook with the new text, the
        // blur hook with the old one. The message counts rows from 1, so row 1 is its second.
        b->m_lstSub->SetItemText(1, 2, typed);
        b->m_subHooker.OnEditCellValChg(1, 2, typed);
        QString before = QStringLiteral("卧室");
        b->m_subHooker.OnEditCellBlur(1, 2, before);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第2行这个名称与第1行相同请修改！")});
    }
    EXPECT_EQ(b->m_lstSub->GetItemText(1, 2), QStringLiteral("客厅")); // stays until the next fill
    // Quotas are tied to their sub-budget by name. If a refused name reached them, they would be
    // mixed with those of 客厅.
    EXPECT_EQ(b->m_arrBudgetQuota[0].subBudgetName, QStringLiteral("卧室"));
    b->FillQuotaList(QStringLiteral("卧室"), 1);
    EXPECT_EQ(b->m_lstSub->GetItemText(1, 2), QStringLiteral("卧室"));
    QString typed = QStringLiteral("书房");
    // Here only the argument of the hook carries the new name; the test does not write the cell.
    // Both quotas of the sub-budget must follow, not just the first.
    b->m_subHooker.OnEditCellValChg(1, 2, typed);
    QString before = QStringLiteral("卧室");
    b->m_subHooker.OnEditCellBlur(1, 2, before);
    EXPECT_EQ(b->m_arrBudgetQuota[0].subBudgetName, QStringLiteral("书房"));
    EXPECT_EQ(b->m_arrBudgetQuota[1].subBudgetName, QStringLiteral("书房"));
}

TEST_F(BudgetTest, ExcludingAndIncludingAMaterial)
{
    subRows({QStringLiteral("客厅")});
    budgetQuota("客厅", "1", "Q1", 100, 2, "普通");
    selectSub(0);
    b->m_lstQuota->SetSelectedItem(0, 1);
    // The quota row is selected without its click handler, so the current quota id is set by hand
    // for the material hook.
    b->m_strCurrQuotaId = QStringLiteral("Q1");
    // Column 6 tells whether the material is valued, 是 or 否. M1 has the amount 10 in quotaInfoDet,
    // while M9 has no row there.
    b->m_lstMtrl->AddRow(QStringLiteral("1|M1|钢材|10|1|0|是"), QLatin1Char('|'));
    b->m_lstMtrl->AddRow(QStringLiteral("2|M9|无此料|1|1|0|是"), QLatin1Char('|'));
    const QString price = b->m_lstQuota->GetItemText(0, 4), mtrl = b->m_lstQuota->GetItemText(0, 9);
    QString no = QStringLiteral("否");
    b->m_mtrlHooker.OnEditCellValChg(0, 6, no);
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].price, 89); // 100 - 1.1 * 10
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].mtrlDeduct, -11);
    // 1.1 * 40 - 11 = 33 per unit, and column 6 below is the new price times the quantity: 89 * 2
    // = 178.
    EXPECT_EQ(b->m_lstQuota->GetItemText(0, 9), QStringLiteral("33.0000"));
    EXPECT_EQ(b->m_lstQuota->GetItemText(0, 6), QStringLiteral("178.0000"));
    b->m_mtrlHooker.OnEditCellValChg(0, 6, no); // already excluded: nothing
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].price, 89);
    QString yes = QStringLiteral("是");
    b->m_mtrlHooker.OnEditCellValChg(0, 6, yes);
    // Including the material again adds the same 11 back, so price, deduction and amount all
    // return to their starting values.
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].price, 100);
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].mtrlDeduct, 0);
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].amount, 200);
    // Compared as numbers, because an edit may write other decimals than a fill: column 6 shows
    // 178.0000 above, where a fill writes three places.
    EXPECT_EQ(CBudget::Num(b->m_lstQuota->GetItemText(0, 4)), CBudget::Num(price));
    EXPECT_EQ(CBudget::Num(b->m_lstQuota->GetItemText(0, 9)), CBudget::Num(mtrl));
    // a material missing from quotaInfoDet changes nothing
    b->m_mtrlHooker.OnEditCellValChg(1, 6, no);
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].price, 100);
    // after loading: the deduction falls, the price stays
    b->DeductMtrlOnLoad(QStringLiteral("客厅"), QStringLiteral("Q1"), QStringLiteral("M2"));
    // M2 has the amount 4, so the deduction is -(1.1 * 4) = -4.4. A stored price already lacks its
    // excluded materials; lowering it here would subtract them twice.
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].mtrlDeduct, -4.4);
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].price, 100);
    b->DeductMtrlOnLoad(QStringLiteral("客厅"), QStringLiteral("Q1"), QStringLiteral("M9"));
    EXPECT_DOUBLE_EQ(b->m_arrBudgetQuota[0].mtrlDeduct, -4.4);
}

TEST_F(BudgetTest, TheLeadingNumberRule)
{
    // These cases agree with C's atof: leading spaces are skipped, "1e2x" is read with its
    // exponent as 100, and a text without a number gives 0. The quantity editor is stricter and
    // rejects the "12a" that counts as 12 here.
    const std::pair<const char *, double> cases[] = {
        {"", 0}, {"abc", 0}, {"12a", 12}, {" 1.5", 1.5}, {"-2", -2}, {"1e2x", 100}, {".5", 0.5}, {"-", 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CBudget::Num(QString::fromLatin1(c.first)), c.second) << c.first;
}

} // namespace
