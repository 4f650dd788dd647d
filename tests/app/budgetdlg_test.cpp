// The tender budget dialog on SQLite and PostgreSQL offscreen: opening, choosing a project, the save
// with its checks and its rollback, the round trip, deleting, the quota picker and new quotas.
#include "tests/app/PostFixture.h"

#include "app/project/Budget.h"
#include "app/project/QuotaDlgs.h"
#include "kpCtrl/AdvComboBox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

// Runs the whole dialog against a real database, from opening through save and reopening to
// delete. The helpers stand in for the user: they open the dialog, choose a project, name and
// click a sub-budget, and pick a quota. That order matters, because a click into the sub-budgets
// is refused without a project and a pick without a current sub-budget. Picked and new quotas
// collect in the budget's arrays until a save writes them, so the tests compare the arrays, the
// stored rows and the message boxes.
class BudgetDlgTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp only leaves that function, so this one has
        // to ask and stop before it touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // P2 is closed, P3 names a customer that the customer table lacks, and S3 has left. Q1's
        // costs add up to its price of 100, Q2's to 50, and Q3 has none. The profit rates are 0,
        // so prices and cost columns agree here without a factor.
        run(u"delete from prjBudget;delete from prjBudgetDet1;delete from prjBudgetDet2;delete from mtrlNoValuate;"
            "delete from newQuotaInfo;delete from quotaInfo;delete from quotaInfoDet;delete from quotaType;delete from levelManage;"
            "delete from customer;delete from staff;"
            "insert into project (projectId,projectName,custId,custName,alStaffName,isEnable) values ('P1','滨江花园','C1','王先生','李工','是');"
            "insert into project (projectId,projectName,isEnable) values ('P2','城南学校','否');"
            "insert into project (projectId,projectName,custName,isEnable) values ('P3','东湖别墅','无名氏','是');"
            "insert into customer (custId,custName) values ('C1','王先生');"
            "insert into customer (custId,custName) values ('C2','O''Neil');"
            "insert into staff (staffId,staffName,isInUse,isIncumbency) values ('S1','李工','是','是');"
            "insert into staff (staffId,staffName,isInUse,isIncumbency) values ('S2','张设计','是','是');"
            "insert into staff (staffId,staffName,isInUse,isIncumbency) values ('S3','离职者','是','否');"
            "insert into quotaType (quotaType) values ('土建');insert into quotaType (quotaType) values ('装饰');"
            "insert into levelManage (levelName,manageRate) values ('普通',5);"
            "insert into quotaInfo (quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,"
            "profitRate,processSpecif) values ('Q1','砌砖墙','m2',100,'土建','普通',40,30,20,10,0,'先湿砖');"
            "insert into quotaInfo (quotaId,quotaName,unit,quotaPrice,quotaType,levelName,mtrlCost,laborCost,equipCost,otherCost,"
            "profitRate) values ('Q2','墙面刷漆','m2',50,'装饰','普通',20,10,10,10,0);"
            "insert into quotaInfo (quotaId,quotaName,unit,quotaPrice,quotaType,levelName,profitRate) values ('Q3','O''Neil''s 刷漆','m2',5,'装饰','普通',0);"
            "insert into quotaInfoDet (quotaId,materialInfoId,materialName,price,quantity,mtrlAmount) values ('Q1','M1','红砖',1,10,10)"_s);
    }
    std::unique_ptr<CBudget> dialog()
    {
        // The opening code is called directly, with no event loop of the dialog's own. Each new
        // dialog loads from the database again, which the tests that reopen a budget or count new
        // quotas rely on.
        auto b = std::make_unique<CBudget>();
        b->OnInitDialog();
        return b;
    }
    static QStringList items(const QComboBox *cb)
    {
        QStringList out;
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
        return out;
    }
    static void chooseProject(CBudget &b, const QString &id)
    {
        // findText gives -1 for an id that is not offered, and that would clear the combo, so the
        // id must be one of an open project.
        b.Combo(CBudget::IDC_PROJ_ID)->setCurrentIndex(b.Combo(CBudget::IDC_PROJ_ID)->findText(id));
        b.OnProjectChange(1);
    }
    // Names sub-budget row r and makes it the current one as a click does.
    static void subBudget(CBudget &b, int r, const QString &name)
    {
        // Written straight into the cell, so the hooks that check a renamed sub-budget and carry
        // its name to the quotas do not run.
        b.m_lstSub->SetItemText(r, 2, name);
        b.m_lstSub->clearSelection();
        b.m_lstSub->SetSelectedItem(quint32(r), 1);
        // Clicking the only row also appends the next blank one. Row 1 can therefore be named only
        // after row 0 has been clicked.
        b.OnClickSubList();
    }
    // Picks the quota of the id with the picker, as a double click does.
    static void pick(CBudget &b, const QString &id)
    {
        // The picker fills its list on construction and adds the chosen quota to the budget it was
        // given.
        CQuota q(&b);
        for (int r = 0; r < q.List()->GetItemCount(); ++r)
            if (q.List()->GetItemText(r, 1) == id) {
                q.List()->SetSelectedItem(quint32(r), 1);
                q.OnDblClkList();
            }
        // Shows the current sub-budget's quotas again after the picker has changed the array;
        // after a refused pick the contents stay as they were.
        b.FillQuotaList(b.m_strCurrSubPrjName, 0);
    }
    // The stored budget, numbers written shortest ("90.000" as "90").
    QStringList budget()
    {
        // Head, sub-budgets and quotas follow each other in one list. The expected order is by
        // code point: 卧室 (U+5367) comes before 客厅 (U+5BA2), whichever was entered first.
        QStringList out = rows(u"select projectId,custId,custName,designer,charger,mtrlAmont,totalAmont from prjBudget"_s)
                          + rows(u"select subBudgetName,subPrice,subQuantity from prjBudgetDet1 order by subBudgetName"_s)
                          + rows(u"select quotaId,subBudgetName,quotaPrice,quotaQuantity from prjBudgetDet2 order by subBudgetName,quotaId"_s);
        for (QString &row : out) {
            QStringList cells = row.split(u'|');
            for (QString &c : cells) {
                bool ok = false;
                // Any cell that parses as a number is rewritten, a name or id included, so test
                // names and ids need a letter in them to come through unchanged.
                const double v = c.toDouble(&ok);
                if (ok)
                    c = QString::number(v);
            }
            row = cells.join(u'|');
        }
        return out;
    }
};
KP_POST_ENGINES(BudgetDlgTest);

TEST_P(BudgetDlgTest, OpeningOffersOpenProjectsAndWorkingStaff)
{
    auto b = dialog();
    // P2 is missing because its isEnable is 否. P3 is offered although its customer is unknown.
    EXPECT_EQ(items(b->Combo(CBudget::IDC_PROJ_ID)), (QStringList{u"P1"_s, u"P3"_s}));
    EXPECT_EQ(items(b->Combo(CBudget::IDC_PROJ_NAME)), (QStringList{u"滨江花园"_s, u"东湖别墅"_s}));
    // 离职者 is in use but no longer employed, so isIncumbency alone keeps that name out.
    EXPECT_EQ(items(b->Combo(CBudget::IDC_DESIGNER)), (QStringList{u"李工"_s, u"张设计"_s}));
    EXPECT_EQ(items(b->Combo(CBudget::IDC_CUSTOMER)), (QStringList{u"王先生"_s, u"O'Neil"_s}));
    EXPECT_EQ(b->m_arrQuotaInfo.size(), 3);
    // Every type is followed by the separator, the last one too.
    EXPECT_EQ(b->m_strQuotaTypeOptions, u"土建|装饰|"_s);
    EXPECT_EQ(b->m_lstSub->GetItemCount(), 1);
    // a click into the sub-budgets before a project
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        b->m_lstSub->SetSelectedItem(0, 1);
        b->OnClickSubList();
        EXPECT_EQ(boxes.texts(), QStringList{u"请先选择工程！"_s});
    }
    chooseProject(*b, u"P1"_s);
    EXPECT_EQ(b->Combo(CBudget::IDC_PROJ_NAME)->currentText(), u"滨江花园"_s);
    EXPECT_EQ(b->Combo(CBudget::IDC_CUSTOMER)->currentText(), u"王先生"_s);
    // The charger comes from the project's alStaffName, not from a choice made in the dialog.
    EXPECT_EQ(b->Combo(CBudget::IDC_CHARGER)->currentText(), u"李工"_s);
    EXPECT_EQ(b->m_strCustId, u"C1"_s);
    EXPECT_EQ(b->m_lstSub->GetItemCount(), 1);
    // P1 has no stored budget yet, so the fee stays empty and the sub-budget grid holds just its
    // blank row.
    EXPECT_EQ(b->Field(CBudget::IDC_DESIGN_FEE)->text(), QString());
}

TEST_P(BudgetDlgTest, SaveRoundTripWithAnExcludedMaterialAndReopen)
{
    auto b = dialog();
    chooseProject(*b, u"P1"_s);
    // Index 1 is 张设计, while the charger is 李工. With two different people, swapped columns would
    // show in the saved row.
    b->Combo(CBudget::IDC_DESIGNER)->setCurrentIndex(1);
    subBudget(*b, 0, u"客厅"_s);
    pick(*b, u"Q1"_s);
    pick(*b, u"Q2"_s);
    ASSERT_EQ(b->m_lstQuota->GetItemCount(), 2);
    // red bricks of Q1 left out: 10 less
    b->m_lstQuota->SetSelectedItem(0, 1);
    // The materials are listed only once their quota has been clicked.
    b->OnClickQuotaList();
    ASSERT_EQ(b->m_lstMtrl->GetItemCount(), 1);
    EXPECT_EQ(b->m_lstMtrl->GetItemText(0, 6), u"是"_s);
    b->m_lstMtrl->SetSelectedItem(0, 1);
    b->OnClickMtrlList();
    QString no = u"否"_s;
    // With a profit rate of 0 exactly the brick's amount of 10 goes, so Q1 falls from 100 to 90
    // and the sub-budget to 90 + 50 = 140.
    b->m_mtrlHooker.OnEditCellValChg(0, 6, no);
    subBudget(*b, 0, u"客厅"_s); // clicked again: its price without the brick
    EXPECT_EQ(b->m_lstSub->GetItemText(0, 3), u"140.000"_s);
    b->Field(CBudget::IDC_DESIGN_FEE)->setText(u"200"_s);
    subBudget(*b, 1, u"卧室"_s);
    // The same quota keeps its full price of 100 here, because an exclusion belongs to one quota
    // in one sub-budget.
    pick(*b, u"Q1"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // The stored material sum is 90: 30 + 20 in 客厅, where the brick is out, and 40 in 卧室. The
        // total is 440 * 1.05 = 462.
        ASSERT_EQ(b->OnSave(), 1);
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
    }
    // 140 + 100 + 200 design, 5% management
    EXPECT_EQ(budget(), (QStringList{u"P1|C1|王先生|张设计|李工|90|462"_s, u"卧室|100|1"_s, u"客厅|140|1"_s, u"Q1|卧室|100|1"_s, u"Q1|客厅|90|1"_s,
                                     u"Q2|客厅|50|1"_s}));
    // The excluded material is stored apart from the prices; without this row a reopened budget
    // could not tell why Q1 costs 90.
    EXPECT_EQ(rows(u"select subBudgetName,quotaId,materialInfoId from mtrlNoValuate"_s), QStringList{u"客厅|Q1|M1"_s});

    // opened again: the sub-budgets 1, 2 and the blank 3, the excluded brick, the fee
    auto again = dialog();
    chooseProject(*again, u"P1"_s);
    ASSERT_EQ(again->m_lstSub->GetItemCount(), 3);
    // 客厅 was entered first, so 卧室 comes back second, although it sorts first in the stored lists
    // compared above.
    EXPECT_EQ(again->m_lstSub->GetItemText(1, 2), u"卧室"_s);
    EXPECT_EQ(again->m_lstSub->GetItemText(2, 1), u"3"_s);
    EXPECT_EQ(again->Field(CBudget::IDC_DESIGN_FEE)->text(), u"200"_s);
    EXPECT_EQ(again->Combo(CBudget::IDC_DESIGNER)->currentText(), u"张设计"_s);
    again->m_lstSub->SetSelectedItem(0, 1);
    again->OnClickSubList();
    ASSERT_EQ(again->m_lstQuota->GetItemCount(), 2);
    // The profit factor is 1 here, so the deduction is the plain amount. It is rebuilt on loading,
    // not read from a stored cost.
    EXPECT_EQ(again->m_lstQuota->GetItemText(0, 9), u"30.0000"_s); // 40 less the brick's 10
    again->m_lstQuota->SetSelectedItem(0, 1);
    again->OnClickQuotaList();
    EXPECT_EQ(again->m_lstMtrl->GetItemText(0, 6), u"否"_s);
}

TEST_P(BudgetDlgTest, SaveChecksFailuresAndRollback)
{
    struct Case { const char16_t *project, *customer, *subName; bool quota; const char16_t *message; };
    const QString n25(25, u'名'), n26(26, u'名');
    const Case cases[] = {
        {u"", u"王先生", u"客厅", true, u"工程编号没填，不能保存！"},
        {u"P1", u"", u"客厅", true, u"该工程的客户不存在，不能保存！"},
        {u"P1", u"王先生", u"客厅", false, u"没有做任何预算，不需保存！"},
        {u"P3", u"无名氏", u"客厅", true, u"保存失败！"},
    };
    for (const Case &c : cases) {
        auto b = dialog();
        if (*c.project)
            chooseProject(*b, QString::fromUtf16(c.project));
        else {
            chooseProject(*b, u"P1"_s);
            // Clearing the combo after choosing P1 leaves the rest of the project loaded, so the
            // missing id is what stops the save.
            b->Combo(CBudget::IDC_PROJ_ID)->setCurrentIndex(-1);
        }
        // An editable combo takes any text, so a case can also leave the customer empty.
        b->Combo(CBudget::IDC_CUSTOMER)->setEditable(true);
        b->Combo(CBudget::IDC_CUSTOMER)->setEditText(QString::fromUtf16(c.customer));
        b->m_lstSub->SetSelectedItem(0, 1);
        // Without a project id the click would bring up a message of its own, so that case goes
        // without it.
        if (*c.project)
            subBudget(*b, 0, QString::fromUtf16(c.subName));
        if (c.quota) {
            // The quota goes straight into the array, past picker and grid. The case without it is
            // the one that must be told there is no budget to save.
            _st_BudgetQuota q;
            q.subPrjId = u"1"_s;
            q.subBudgetName = QString::fromUtf16(c.subName);
            q.quotaId = u"Q1"_s;
            q.price = q.amount = 100;
            q.quantity = 1;
            b->m_arrBudgetQuota << q;
        }
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // P3 gets the general failure message, not the one for a missing customer: its customer
        // field is filled, but the customer table has no such name.
        EXPECT_EQ(b->OnSave(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf16(c.message)}) << QString::fromUtf16(c.message).toStdString();
    }
    // Checked after all the cases, P3 included, so a save that fails leaves no head row behind.
    EXPECT_EQ(rows(u"select count(*) from prjBudget"_s), QStringList{u"0"_s});

    // names of 25 and 26 characters; the failure keeps the new quota unsaved and writes nothing
    for (const QString &name : {n26, n25}) {
        // The name of 26 characters runs first, while the tables are still empty, so its counts of
        // 0 mean something. A name of exactly 25 is accepted.
        auto b = dialog();
        chooseProject(*b, u"P1"_s);
        subBudget(*b, 0, name);
        // The new quota dialog works on the budget behind this pointer. Declared after the budget,
        // it is also destroyed before it.
        CDlgNewQuota d(b.get());
        // The apostrophe must arrive in the database unchanged, as the query after the successful
        // save shows. Name, unit, type and level are enough for a new quota; the costs may stay
        // empty.
        d.Grid()->SetItemText(0, 1, u"新'定额"_s);
        d.Grid()->SetItemText(0, 2, u"项"_s);
        d.Grid()->SetItemText(0, 4, u"土建"_s);
        d.Grid()->SetItemText(0, 5, u"普通"_s);
        ASSERT_EQ(d.OnAdd(), 1);
        b->FillQuotaList(name, 0);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const int saved = b->OnSave();
        if (name == n26) {
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(boxes.texts(), QStringList{u"子项目："_s + n26 + u" 名称长度大于25个字请修改后再保存！"_s});
            // The new quota stays in memory after the refusal, so shortening the name and saving
            // again would not lose it.
            EXPECT_EQ(b->m_arrNewQuota.size(), 1);
            EXPECT_EQ(rows(u"select count(*) from prjBudget"_s) + rows(u"select count(*) from newQuotaInfo"_s),
                      (QStringList{u"0"_s, u"0"_s}));
        } else {
            EXPECT_EQ(saved, 1);
            // The refused round used up no number: its id was never stored, so the next dialog
            // starts at 0001 again.
            EXPECT_EQ(rows(u"select newQuotaId,newQuotaName from newQuotaInfo"_s), QStringList{u"XDEXX-0001|新'定额"_s});
        }
    }
}

TEST_P(BudgetDlgTest, DeleteRemovesTheBudgetAndExactlyItsNewQuotas)
{
    // This new quota belongs to none of the budgets here, so it must outlive each delete. It also
    // sets the starting number for new ids.
    run(u"insert into newQuotaInfo (newQuotaId,newQuotaName) values ('XDEXX-0007','别人的')"_s);
    struct Case { bool withNew; QStringList left; };
    const Case cases[] = {{false, {u"XDEXX-0007"_s}}, {true, {u"XDEXX-0007"_s}}};
    for (const Case &c : cases) {
        auto b = dialog();
        // Still 7 in the second round, because the first one stored no new quota.
        EXPECT_EQ(b->m_nLastNewQuotaNo, 7);
        chooseProject(*b, u"P1"_s);
        subBudget(*b, 0, u"客厅"_s);
        pick(*b, u"Q1"_s);
        if (c.withNew) {
            CDlgNewQuota d(b.get());
            d.Grid()->SetItemText(0, 1, u"吊顶"_s);
            d.Grid()->SetItemText(0, 2, u"m2"_s);
            d.Grid()->SetItemText(0, 4, u"装饰"_s);
            d.Grid()->SetItemText(0, 5, u"普通"_s);
            ASSERT_EQ(d.OnAdd(), 1);
            b->FillQuotaList(u"客厅"_s, 0);
        }
        {
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            ASSERT_EQ(b->OnSave(), 1);
        }
        // A picked catalogue quota adds nothing to newQuotaInfo; only a quota made in the new
        // quota dialog does.
        EXPECT_EQ(rows(u"select count(*) from newQuotaInfo"_s), QStringList{c.withNew ? u"2"_s : u"1"_s});
        {
            MessageBoxScript boxes;
            // Cancelling comes first and must leave the head row in place; otherwise the confirmed
            // delete below would prove nothing.
            boxes.answer(IDCANCEL);
            b->OnDelete();
            EXPECT_EQ(rows(u"select count(*) from prjBudget"_s), QStringList{u"1"_s});
        }
        MessageBoxScript boxes;
        boxes.answer(IDOK).answerRest(IDOK);
        b->OnDelete();
        EXPECT_EQ(boxes.texts(), (QStringList{u"真的要删除吗？"_s, u"删除成功！"_s}));
        // The question opens with its second button as the default, so pressing Enter at once does
        // not confirm it.
        EXPECT_EQ(boxes.shown().first().type & 0xF00, MB_DEFBUTTON2);
        EXPECT_EQ(rows(u"select count(*) from prjBudget"_s) + rows(u"select count(*) from prjBudgetDet1"_s)
                      + rows(u"select count(*) from prjBudgetDet2"_s),
                  (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        EXPECT_EQ(rows(u"select newQuotaId from newQuotaInfo"_s), c.left);
        // After the delete the dialog is back to a single blank sub-budget row.
        EXPECT_EQ(b->m_lstSub->GetItemCount(), 1);
    }
}

TEST_P(BudgetDlgTest, RemovedNewQuotasSavedAreDeletedUnsavedOnlyDropped)
{
    auto b = dialog();
    chooseProject(*b, u"P1"_s);
    subBudget(*b, 0, u"客厅"_s);
    auto newQuota = [&](const QString &name) {
        CDlgNewQuota d(b.get());
        d.Grid()->SetItemText(0, 1, name);
        d.Grid()->SetItemText(0, 2, u"m"_s);
        d.Grid()->SetItemText(0, 4, u"装饰"_s);
        d.Grid()->SetItemText(0, 5, u"普通"_s);
        // Inside a lambda a failed ASSERT leaves only the lambda; the test goes on, and its later
        // checks fail as well.
        ASSERT_EQ(d.OnAdd(), 1);
        b->FillQuotaList(u"客厅"_s, 0);
    };
    auto removeQuota = [&](const QString &id) {
        for (int r = 0; r < b->m_lstQuota->GetItemCount(); ++r)
            if (b->m_lstQuota->GetItemText(r, 1) == id) {
                // Leaves the loop right after the delete, as the rows of the grid have changed
                // under it. The failure below is reached only when no row has the id.
                b->m_lstQuota->SetSelectedItem(quint32(r), 1);
                b->OnDelQuota();
                return;
            }
        ADD_FAILURE() << "no row of " << id.toStdString();
    };
    MessageBoxScript boxes;
    // One script covers the whole test, so the boxes of both saves are answered with OK.
    boxes.answerRest(IDOK);
    pick(*b, u"Q1"_s);
    newQuota(u"保存的"_s);
    ASSERT_EQ(b->OnSave(), 1);
    // Reads the catalogue again, so that the new quota just saved counts as a stored one from here
    // on.
    b->LoadCatalogue();
    newQuota(u"未保存"_s);
    // The number goes on from the stored 0001, and the new quota becomes the last entry of the
    // budget at once.
    EXPECT_EQ(b->m_arrBudgetQuota.last().quotaId, u"XDEXX-0002"_s);
    removeQuota(u"XDEXX-0002"_s);
    // 0002 was never stored, so dropping it from memory is enough. The list of removed ids below
    // accordingly holds 0001 alone.
    EXPECT_TRUE(b->m_arrNewQuota.isEmpty());
    removeQuota(u"XDEXX-0001"_s);
    // Each removed id is followed by a closing quote, a comma and an opening quote, so the text
    // can go inside a quoted SQL list. The stored row itself goes with the next save.
    EXPECT_EQ(b->m_strRemovedNewQuota, u"XDEXX-0001','"_s);
    ASSERT_EQ(b->OnSave(), 1);
    EXPECT_EQ(rows(u"select count(*) from newQuotaInfo"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select quotaId from prjBudgetDet2"_s), QStringList{u"Q1"_s});
}

TEST_P(BudgetDlgTest, PickerSearchesFiltersAndRefuses)
{
    auto b = dialog();
    chooseProject(*b, u"P1"_s);
    {
        CQuota q(b.get());
        EXPECT_EQ(q.List()->GetItemCount(), 3);
        EXPECT_EQ(q.TypeCount(), 2);
        struct Case { const char16_t *id, *name; QStringList ids; };
        // Id and name are alternatives: Q1 together with 'Neil finds Q1 and Q3. The name may match
        // anywhere in the text, two empty fields find everything, and quotes are plain characters,
        // so the last case finds nothing.
        const Case cases[] = {
            {u"Q2", u"", {u"Q2"_s}},
            {u"", u"刷漆", {u"Q2"_s, u"Q3"_s}},
            {u"Q1", u"'Neil", {u"Q1"_s, u"Q3"_s}},
            {u"", u"", {u"Q1"_s, u"Q2"_s, u"Q3"_s}},
            {u"x' or '1'='1", u"", {}},
        };
        for (const Case &c : cases) {
            q.FindId()->setText(QString::fromUtf16(c.id));
            q.FindName()->setText(QString::fromUtf16(c.name));
            q.OnSearch();
            QStringList ids;
            for (int r = 0; r < q.List()->GetItemCount(); ++r)
                ids << q.List()->GetItemText(r, 1);
            // Sorted, since the order of the hits is not what these cases check.
            ids.sort();
            EXPECT_EQ(ids, c.ids) << QString::fromUtf16(c.name).toStdString();
        }
        // one type, every type
        q.Types()->item(1)->setSelected(true); // 装饰 (sorted)
        // The last search left the list empty, yet both 装饰 quotas appear: the filter builds the
        // list anew and does not narrow the earlier hits.
        q.OnFilter();
        EXPECT_EQ(q.List()->GetItemCount(), 2);
        // The first type stays selected, so now both are and nothing is filtered out.
        q.Types()->item(0)->setSelected(true);
        q.OnFilter();
        EXPECT_EQ(q.List()->GetItemCount(), 3);
        // the process description of the clicked quota
        q.List()->SetSelectedItem(0, 1);
        q.OnClickList();
        // Only Q1 has a process text in the fixture, so row 0 must be Q1 after the filter.
        EXPECT_EQ(q.Process()->toPlainText(), u"先湿砖"_s);
    }
    // no current sub-budget, then a duplicate
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    b->m_strCurrSubPrjName.clear();
    pick(*b, u"Q1"_s);
    EXPECT_TRUE(b->m_arrBudgetQuota.isEmpty());
    subBudget(*b, 0, u"客厅"_s);
    pick(*b, u"Q1"_s);
    // A quota may appear once per sub-budget, not once per budget: this second pick is refused,
    // while the same id in 卧室 below is accepted.
    pick(*b, u"Q1"_s);
    EXPECT_EQ(boxes.texts(), (QStringList{u"没有子项目信息，请先行填写！"_s, u"此定额在本子项目中已存在，请修改其“数量”！"_s}));
    EXPECT_EQ(b->m_arrBudgetQuota.size(), 1);
    subBudget(*b, 1, u"卧室"_s);
    pick(*b, u"Q1"_s);
    EXPECT_EQ(b->m_arrBudgetQuota.size(), 2);
}

TEST_P(BudgetDlgTest, NewQuotasChecksPricesAndIds)
{
    // The higher number is inserted first, so the counter has to take the largest number and not
    // that of the newest row.
    run(u"insert into newQuotaInfo (newQuotaId,newQuotaName) values ('XDEXX-9999','旧')"_s);
    run(u"insert into newQuotaInfo (newQuotaId,newQuotaName) values ('XDEXX-0120','旧')"_s);
    auto b = dialog();
    EXPECT_EQ(b->m_nLastNewQuotaNo, 9999);
    chooseProject(*b, u"P1"_s);
    subBudget(*b, 0, u"客厅"_s);
    CDlgNewQuota d(b.get());
    CAdvListCtrl *g = d.Grid();
    ASSERT_EQ(g->GetItemCount(), 10);
    // the price follows the four costs; erased costs leave "0.000", which counts as empty
    const char16_t *costs[] = {u"10", u"20", u"0", u"5"};
    for (int c = 6; c <= 9; ++c) {
        QString t = QString::fromUtf16(costs[c - 6]);
        g->SetItemText(1, c, t);
        // Each change of a cost cell, columns 6 to 9, recomputes the price in column 3: 10 + 20 +
        // 0 + 5 = 35.
        d.Hooker().OnEditCellValChg(1, c, t);
    }
    EXPECT_EQ(g->GetItemText(1, 3), u"35.000"_s);
    for (int c = 6; c <= 9; ++c) {
        QString t;
        g->SetItemText(1, c, t);
        d.Hooker().OnEditCellValChg(1, c, t);
    }
    EXPECT_EQ(g->GetItemText(1, 3), u"0.000"_s);
    // An unused row passes the check. It stays between two filled rows below, so adding has to
    // skip it.
    EXPECT_EQ(d.CheckRow(1), 1);
    // a name without a unit: row 1, value 2, nothing added
    g->SetItemText(0, 1, u"吊顶"_s);
    // Row 2 is completed while row 0 still lacks its unit, so it would show if the add took the
    // good row and refused only the bad one.
    g->SetItemText(2, 1, u"地台"_s);
    for (int c : {2, 4, 5})
        g->SetItemText(2, c, c == 2 ? u"m2"_s : c == 4 ? u"装饰"_s : u"普通"_s);
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // The rows are checked before anything is added, and one incomplete row stops them all.
        EXPECT_EQ(d.OnAdd(), 0);
        EXPECT_EQ(boxes.texts(), QStringList{u"第1行第2个值没有填！"_s});
        EXPECT_TRUE(b->m_arrNewQuota.isEmpty());
    }
    struct Case { int col; QString text; const char16_t *message; };
    const Case cases[] = {{1, QString(26, u'名'), u"定额名称要小于25个字，请修改"}, {10, QString(101, u'工'), u"工艺要小于100个字，请修改"}};
    for (const Case &c : cases) {
        // The valid text is put back after each case, as the add further down needs row 2
        // complete.
        const QString kept = g->GetItemText(2, c.col);
        g->SetItemText(2, c.col, c.text);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // Each text is one character over the longest allowed: 26 for the name and 101 for the
        // process in column 10.
        EXPECT_EQ(d.CheckRow(2), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf16(c.message)});
        g->SetItemText(2, c.col, kept);
    }
    for (int c : {2, 4, 5})
        g->SetItemText(0, c, c == 2 ? u"m2"_s : c == 4 ? u"装饰"_s : u"普通"_s);
    ASSERT_EQ(d.OnAdd(), 1);
    ASSERT_EQ(b->m_arrNewQuota.size(), 2);
    // Four digits are the least width, not a limit, so 10000 follows 9999. The blank row 1 takes
    // no number and row 2 gets 10001.
    EXPECT_EQ(b->m_arrNewQuota.at(0).quotaId, u"XDEXX-10000"_s);
    EXPECT_EQ(b->m_arrNewQuota.at(1).quotaId, u"XDEXX-10001"_s);
    // Adding also puts both new quotas into the current sub-budget, without a pick.
    EXPECT_EQ(b->m_arrBudgetQuota.size(), 2);
    // Three quotas from quotaInfo and the two stored new ones were loaded; the two just added join
    // them, so they can be picked at once.
    EXPECT_EQ(b->m_arrQuotaInfo.size(), 5 + 2);
    // a click into the grid without a current sub-budget closes it
    b->m_strCurrSubPrjName.clear();
    // The dialog may still be created without a current sub-budget; it is the click into its grid
    // that is refused.
    CDlgNewQuota closed(b.get());
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    closed.OnClickGrid();
    EXPECT_EQ(boxes.texts(), QStringList{u"子项目信息没有填！"_s});
    EXPECT_EQ(closed.result(), int(QDialog::Rejected));
}
