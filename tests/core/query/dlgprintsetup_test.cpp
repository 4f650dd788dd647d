// The print options of lists and statistics, offscreen on the program's catalogue.
#include "core/query/DlgPrintSetup.h"

#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/ListPrint.h"
#include "tests/core/views/ViewFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace dlgprintsetup_test {

using namespace kpvt;

// Positions in the view catalogue. The department object serves as a plain list; the other three
// are opened as statistics views, and the fixture replaces their definitions.
enum : quint32 { DO_DEPT = 1, DO_ATT_STAT = 14, DO_SLRY_STAT = 27, DO_COST_CMP = 126 };

// Builds a list with two titled columns and numbered rows. For rows = 4 and prefix "t1_" the
// titles are t1_0 and t1_1, and the first row is "1", "t1_r1", "x". The caller owns the list and
// must keep it alive while a dialog uses it.
std::unique_ptr<CAdvListCtrl> rowsList(int rows, const QString &prefix)
{
    auto l = std::make_unique<CAdvListCtrl>();
    _st_AdvLCColsInfo cols[2];
    for (int i = 0; i < 2; ++i) {
        cols[i].title = QStringLiteral("%1%2").arg(prefix).arg(i);
        cols[i].width = 80;
        cols[i].dataKind = 1;
    }
    l->Init(cols, 2, 0);
    for (int r = 0; r < rows; ++r)
        l->AddRow({QString::number(r + 1), QStringLiteral("%1r%2").arg(prefix).arg(r + 1), QStringLiteral("x")}, QString());
    return l;
}

// Fixture that opens the print options dialog over lists made in memory. open() builds one list
// per level, points the parameter block prm at them and shows the dialog; the tests then work its
// controls and read the outcome from prm. While a test runs, the program uses a changed copy of
// the catalogue and a replaced loader for lower-level lists, and TearDown removes both.
class DlgPrintSetupTest : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The statistics objects borrow the customer's field definitions (their own files are not
        // shipped with this build's data).
        catalogue.assign(g_arrViewAttr, g_arrViewAttr + KP_DO_COUNT + 1);
        for (quint32 d : {DO_ATT_STAT, DO_SLRY_STAT, DO_COST_CMP}) {
            catalogue[d].doName = KP_GetDOName(DO_CUSTOMER);
            // Detail objects need the borrowed name too; a zero marks an unused slot and is
            // skipped.
            for (quint32 det : catalogue[d].detailDO)
                if (det)
                    catalogue[det].doName = KP_GetDOName(DO_CUSTOMER);
        }
        // The program now works on this vector's storage, so it must not be resized or destroyed
        // before TearDown sets the global array again.
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, catalogue.data(), g_arrViewSpecialAttr, g_arrKpModule);
        savedLoad = KP_HookerServices().loadStatLevelList;
        // Stands in for loading the rows below a chosen upper row. It refills the list at index
        // level + 1, so level 0 fills the second list, with 3 + row rows: row 0 gives 3 and row 2
        // gives 5. The differing lengths keep the lower lists apart. A level with no list below it
        // changes nothing and still reports 1.
        KP_HookerServices().loadStatLevelList = [this](QWidget *, int level, int row) {
            CAdvListCtrl *l = size_t(level + 1) < owned.size() ? owned[size_t(level + 1)].get() : nullptr;
            if (l) {
                l->DeleteAllRows();
                for (int r = 0; r < 3 + row; ++r)
                    l->AddRow({QString::number(r + 1), QStringLiteral("low%1").arg(r), QStringLiteral("y")}, QString());
            }
            return 1;
        };
    }
    void TearDown() override
    {
        // The replacement captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        KP_HookerServices().loadStatLevelList = savedLoad;
        // The page start array is handed back through prm.pageStarts and is freed here. If no
        // pages were counted, starts is still null and the delete does nothing.
        delete[] starts;
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        ViewDbTest::TearDown();
    }

    // A dialog for doid with `levels` lists of `rows` rows each; stat: a statistics view.
    std::unique_ptr<CDlgPrintSetup> open(quint32 doid, int levels, int rows, bool stat)
    {
        // Destroys the lists of the previous call, so a dialog opened earlier must be gone by now.
        // The tests ensure this by holding the dialog in a variable local to each pass.
        owned.clear();
        for (int k = 0; k < levels; ++k) {
            owned.push_back(rowsList(rows, QStringLiteral("t%1_").arg(k + 1)));
            // lists has four slots, so levels may be at most 4. It holds plain pointers; ownership
            // stays with owned.
            lists[k] = owned.back().get();
        }
        // Starts from a fresh block, so ranges and flags from an earlier dialog can't leak into
        // the next one.
        prm = _stStatPrintParam();
        prm.doIndex = int(doid);
        prm.setup.doIndex = int(doid);
        prm.printDC = &dc;
        prm.pageStarts = &starts;
        prm.lists = lists;
        // A non-null statView marks a statistics view; the widget itself is just a placeholder.
        prm.statView = stat ? &view : nullptr;
        auto d = std::make_unique<CDlgPrintSetup>(nullptr, &prm);
        d->show();
        return d;
    }

    std::vector<_VIEW_ATTR_> catalogue;
    std::vector<std::unique_ptr<CAdvListCtrl>> owned;
    CAdvListCtrl *lists[4] = {};
    QWidget view;
    QStringList rec;
    // Takes the address of rec, which is declared before it and therefore outlives it.
    CDC dc{&rec, 1440};
    int *starts = nullptr;
    _stStatPrintParam prm;
    std::function<int(QWidget *, int, int)> savedLoad;
};

TEST_P(DlgPrintSetupTest, PlainListPrintsAllRecordsAndPages)
{
    auto d = open(DO_DEPT, 1, 25, false);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("【部门信息】打印设置"));
    EXPECT_EQ(d->TableCount(), 1);
    EXPECT_TRUE(d->TableBox(1)->isVisibleTo(d.get()));
    // isVisibleTo asks whether the box would show if the dialog did, so the check does not depend
    // on the window really being on screen.
    for (int k = 2; k <= 4; ++k)
        EXPECT_FALSE(d->TableBox(k)->isVisibleTo(d.get())) << k;
    // With a single table there is nothing to choose, so the group is locked and single mode is
    // preset.
    EXPECT_FALSE(d->TableGroup()->isEnabled());
    EXPECT_TRUE(d->SingleButton()->isChecked());
    EXPECT_EQ(d->RecordGroup()->title(), QStringLiteral("表 1 的记录范围（ 1-25 ）"));
    EXPECT_FALSE(d->RecFromBox()->isEnabled());
    EXPECT_FALSE(d->PageCountCurrent());
    d->OkButton()->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(prm.preview, 0);
    EXPECT_EQ(prm.singleTable, 1);
    EXPECT_EQ(prm.lastTable, 1);
    EXPECT_EQ(prm.recFrom, 1);
    EXPECT_EQ(prm.recTo, 25);
    EXPECT_TRUE(d->PageCountCurrent()) << "the pages are counted at OK";
    EXPECT_GE(prm.pageCount, 1);
    EXPECT_EQ(prm.pageFrom, 1);
    EXPECT_EQ(prm.pageTo, prm.pageCount);
    // The entry list is one longer than the page count: 3 pages give 4 entries.
    EXPECT_EQ(ListPageEntries(&prm).size(), prm.pageCount + 1);
}

TEST_P(DlgPrintSetupTest, ThreeLevelsAndTheAdjacencyRule)
{
    struct Case {
        quint32 doid;
        bool refused;   // tables 1 and 3 together
    };
    for (const Case &k : {Case{DO_ATT_STAT, true}, Case{DO_COST_CMP, false}}) {
        SCOPED_TRACE(k.doid);
        // Checks the premise of the case: the pairing of tables 1 and 3 is refused for an object
        // whose statKind is not zero.
        ASSERT_EQ(KP_GetViewAttr(k.doid)->statKind != 0, k.refused);
        auto d = open(k.doid, 3, 4, true);
        ASSERT_EQ(d->TableCount(), 3);
        const QString shots = binDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        EXPECT_TRUE(d->grab().save(shots + QStringLiteral("/dlg_print_setup_%1.png").arg(k.doid)));
        for (int t = 1; t <= 3; ++t)
            EXPECT_TRUE(d->TableBox(t)->isVisibleTo(d.get()));
        EXPECT_FALSE(d->TableBox(4)->isVisibleTo(d.get()));
        EXPECT_TRUE(d->ComboButton()->isEnabled());
        // Single mode: clicking a table makes it the only one.
        d->TableBox(2)->click();
        EXPECT_FALSE(d->TableBox(1)->isChecked());
        EXPECT_TRUE(d->TableBox(2)->isChecked());
        EXPECT_EQ(d->RecordGroup()->title(), QStringLiteral("表 2 的记录范围（ 1-4 ）"));
        // Table 2 is still ticked from single mode, so adding 1 and 3 makes three tables, one more
        // than a combination allows.
        d->ComboButton()->click();
        d->TableBox(1)->click();
        d->TableBox(3)->click();
        {
            kp::test::MessageBoxScript mb;
            mb.answer(IDOK);
            d->OkButton()->click();
            EXPECT_EQ(mb.last().text, QStringLiteral("最多只能选择两个表格"));
        }
        // Unticks table 2 and leaves 1 and 3, the pair that is not adjacent. What happens next
        // depends on the object.
        d->TableBox(2)->click();
        if (k.refused) {
            kp::test::MessageBoxScript mb;
            mb.answer(IDOK);
            d->OkButton()->click();
            EXPECT_EQ(mb.last().text,
                      QStringLiteral("当前统计每层数据都与上一层相关联\n\n因此，打印表格组合时必须选择两个相邻的表格"));
            EXPECT_NE(d->result(), QDialog::Accepted);
        } else {
            d->PreviewButton()->click();
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_EQ(prm.preview, 1);
            EXPECT_EQ(prm.singleTable, 0);
            EXPECT_EQ(prm.firstTable, 1);
            EXPECT_EQ(prm.lastTable, 3);
            EXPECT_EQ(prm.recTo, 4);
            // Table 1 has 4 rows and each starts its own run of pages for the rows of table 3,
            // hence at least 4 pages.
            EXPECT_GE(prm.pageCount, 4) << "a page run per upper row";
        }
    }
}

TEST_P(DlgPrintSetupTest, TwoLevelsLockBothBoxesAndTheSumRowIsNotCounted)
{
    KP_CoreEnsureDOLoaded(DO_SLRY_STAT);
    _st_adbdd_do_ *blk = GetDOBlock(DO_SLRY_STAT);
    ASSERT_NE(blk, nullptr);
    // The block is shared program data, so the value changed in the loop is written back at the
    // end.
    const QString savedSum = blk->hasSum;
    for (const char *sum : {"0", "1"}) {
        SCOPED_TRACE(sum);
        blk->hasSum = QString::fromLatin1(sum);
        auto d = open(DO_SLRY_STAT, 2, 10, true);
        ASSERT_EQ(d->TableCount(), 2);
        EXPECT_EQ(d->RecordGroup()->title(), QStringLiteral("表 1 的记录范围（ 1-10 ）")) << "one table counts every row";
        d->ComboButton()->click();
        // With two tables there is one possible combination, so both boxes are ticked and locked
        // until single mode returns.
        EXPECT_TRUE(d->TableBox(1)->isChecked() && d->TableBox(2)->isChecked());
        EXPECT_FALSE(d->TableBox(1)->isEnabled());
        EXPECT_FALSE(d->TableBox(2)->isEnabled());
        // With hasSum "1" the last of the 10 rows is a total and a combination leaves it out,
        // giving 9. Single mode still counts 10.
        const int n = sum[0] == '1' ? 9 : 10;
        EXPECT_EQ(d->RecordCount(), n);
        EXPECT_EQ(d->RecordGroup()->title(), QStringLiteral("表 1 的记录范围（ 1-%1 ）").arg(n));
        d->SingleButton()->click();
        EXPECT_TRUE(d->TableBox(1)->isEnabled());
        EXPECT_TRUE(d->TableBox(2)->isEnabled());
        EXPECT_EQ(d->RecordCount(), 10);
    }
    blk->hasSum = savedSum;
}

TEST_P(DlgPrintSetupTest, RangesCountsAndTheirMessages)
{
    auto d = open(DO_DEPT, 1, 120, false);
    // Counting on demand, and a typed record range making the count stale.
    d->CountButton()->click();
    EXPECT_TRUE(d->PageCountCurrent());
    EXPECT_EQ(d->PageGroup()->title(), QStringLiteral("页面范围（ 1-%1 ）").arg(prm.pageCount));
    const int allPages = prm.pageCount;
    // The cases below need pages 2 and 3 to exist.
    ASSERT_GE(allPages, 3);
    d->SomeRecordsButton()->click();
    EXPECT_TRUE(d->RecFromBox()->isEnabled());
    d->RecToBox()->setFocus();
    d->RecToBox()->selectAll();
    QTest::keyClicks(d->RecToBox(), QStringLiteral("5x"));   // only digits are taken
    EXPECT_EQ(d->RecToBox()->text(), QStringLiteral("5"));
    // The typed 5 changed the record range, so the count made for 120 records no longer holds.
    EXPECT_FALSE(d->PageCountCurrent());

    struct Case {
        QString recFrom, recTo, pageFrom, pageTo;
        bool somePages;
        QString message;   // empty: accepted
    };
    // The cases share one dialog, which stays open after a refusal; the accepted case comes last
    // because it closes the dialog. Empty boxes are refused even when all pages are chosen. The
    // pair 1 and 0 reports the bounds rather than the order, while 6 and 5 are both within 1-120
    // and so reach the order check. Page 9 must lie outside the count, so 120 rows have to fill
    // between 3 and 8 pages.
    const QList<Case> cases = {
        {"", "5", "1", "1", false, QStringLiteral("请填写起始记录")},
        {"1", "", "1", "1", false, QStringLiteral("请填写结束记录")},
        {"1", "5", "", "1", false, QStringLiteral("请填写起始页面")},
        {"1", "5", "1", "", false, QStringLiteral("请填写结束页面")},
        {"0", "5", "1", "1", false, QStringLiteral("起始记录必须介于 1-120 之间")},
        {"1", "0", "1", "1", false, QStringLiteral("结束记录必须介于 1-120 之间")},
        {"1", "121", "1", "1", false, QStringLiteral("结束记录必须介于 1-120 之间")},
        {"6", "5", "1", "1", false, QStringLiteral("起始记录不能大于结束记录")},
        {"1", "120", "9", "9", true, QStringLiteral("起始页面必须介于 1-%1 之间").arg(allPages)},
        {"1", "120", "1", "99", true, QStringLiteral("结束页面必须介于 1-%1 之间").arg(allPages)},
        {"1", "120", "3", "2", true, QStringLiteral("起始页面不能大于结束页面")},
        {"1", "120", "2", "3", true, QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.message.toStdString());
        d->RecFromBox()->setText(k.recFrom);
        d->RecToBox()->setText(k.recTo);
        (k.somePages ? d->SomePagesButton() : d->AllPagesButton())->click();
        // Set after the mode button is clicked, so the case's own texts are what OK reads.
        d->PageFromBox()->setText(k.pageFrom);
        d->PageToBox()->setText(k.pageTo);
        kp::test::MessageBoxScript mb;
        // An answer is queued only where a message is expected; the accepted case must show none.
        if (!k.message.isEmpty())
            mb.answer(IDOK);
        d->OkButton()->click();
        if (k.message.isEmpty()) {
            EXPECT_EQ(mb.count(), 0);
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_EQ(prm.pageFrom, 2);
            EXPECT_EQ(prm.pageTo, 3);
            EXPECT_EQ(prm.pageCount, allPages);
        } else {
            EXPECT_EQ(mb.last().text, k.message);
            EXPECT_EQ(mb.last().type & 0xF0, 0x40u);
        }
    }
    // Five records on all pages: the count follows the range.
    d->RecFromBox()->setText(QStringLiteral("1"));
    d->RecToBox()->setText(QStringLiteral("5"));
    d->CountButton()->click();
    EXPECT_EQ(prm.pageCount, 1);
    // The page range was left at 2-3, which no longer fits a single page. Choosing all pages lets
    // pageTo follow the new count.
    d->AllPagesButton()->click();
    d->OkButton()->click();
    EXPECT_EQ(prm.pageTo, 1);
}

// The lists are built in memory, and the suite is instantiated for SQLite alone.
INSTANTIATE_TEST_SUITE_P(Sqlite, DlgPrintSetupTest, ::testing::Values(DbEngine::Sqlite), kpvt::engineName);

}  // namespace dlgprintsetup_test
