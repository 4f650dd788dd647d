// In-place editing of the list control under the offscreen platform: key moves, new records, hooks.
#include "tests/core/lists/alc_fixture.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace alc;

namespace {

// Columns 1 (edit box), 2 (not editable), 3 (drop-down list).
void initEditList(CAdvListCtrl &l, int rows)
{
    // The three entries describe columns 1 to 3. Column 0 is extra and holds the row number, which
    // is why each row below is added with four texts for three described columns.
    _st_AdvLCColsInfo cols[3];
    for (int i = 0; i < 3; ++i) {
        cols[i].title = QStringLiteral("c%1").arg(i + 1);
        cols[i].name = cols[i].title;
        cols[i].width = 80;
        cols[i].dataKind = 1;
    }
    l.Init(cols, 3, 0);
    l.SetRowHeight(18);
    l.SetDropOnOpen(0);
    for (int r = 0; r < rows; ++r)
        l.AddRow({QString::number(r + 1), QStringLiteral("a%1").arg(r), QStringLiteral("b%1").arg(r), "two"}, QString());
    // The first value is the kind of editor, the second its options, parted by a bar. Column 2
    // gets no such call and so stays without an editor.
    l.SetColEditAttr(1, {1, QString()});
    l.SetColEditAttr(3, {2, QStringLiteral("one|two||three")});
}

void key(CAdvListCtrl &l, Qt::Key k)
{
    // The editor is looked up for each key, since the key before may have closed it or opened
    // another. The list sees the key first, and the widget gets it only if PreTranslateKey leaves
    // it unhandled. All this happens within the call, so a test can check the result right after
    // it.
    QWidget *ed = l.GetActiveEditor();
    QWidget *target = ed ? ed : static_cast<QWidget *>(&l);
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    if (!l.PreTranslateKey(&e, target))
        QCoreApplication::sendEvent(target, &e);
}

// Takes the place of the real saving: it keeps the arguments of the last call for the tests and
// accepts or refuses the record according to refuse.
class Saver : public CALCRecordSaver
{
public:
    int InsertDORecord(quint32 doIdx, const QStringList &names, QHash<QString, QString> &values, QString &newID,
                       QString &errText, QString &errField) override
    {
        // Refused calls count too, and the new ID is made from this count: a first call that is
        // accepted gives "N1". A refusal leaves newID untouched and hands back the reason and the
        // field at fault.
        calls++;
        lastDO = doIdx;
        lastNames = names;
        lastValues = values;
        if (refuse) {
            errText = refuseText;
            errField = refuseField;
            return 0;
        }
        newID = QStringLiteral("N%1").arg(calls);
        return 1;
    }
    int calls = 0;
    quint32 lastDO = 0;
    bool refuse = false;
    QString refuseText, refuseField;
    QStringList lastNames;
    QHash<QString, QString> lastValues;
};

struct BlurHook : CALCHooker
{
    // The answer decides whether the cell may be left: with 0 the editor stays open and its text
    // is not stored.
    int OnEditCellBlur(int, int, QString &) override { return allow; }
    int OnEditCellValChg(int row, int col, QString &text) override
    {
        // Kept as row, column and text, for example "0,1:a0z" for a z typed behind a0 in row 0,
        // column 1.
        changes << QStringLiteral("%1,%2:%3").arg(row).arg(col).arg(text);
        return 1;
    }
    int allow = 1;
    QStringList changes;
};

} // namespace

TEST(AdvListEdit, KeyMovesBetweenEditableCells)
{
    CAdvListCtrl l;
    l.resize(400, 200);
    initEditList(l, 2);
    l.show();
    l.SetCellFocus(0, 1);
    ASSERT_EQ(l.GetActiveEditor(), l.GetCellEdit());
    EXPECT_EQ(l.GetCellEdit()->text(), "a0");
    // The text is set in the editor only; the Return that follows stores it in the cell and moves
    // on.
    l.GetCellEdit()->setText("typed");
    key(l, Qt::Key_Return);   // column 2 is skipped
    EXPECT_EQ(l.GetItemText(0, 1), "typed");
    EXPECT_EQ(l.GetEditCol(), 3);
    ASSERT_EQ(l.GetActiveEditor(), l.GetCellDropList());
    CAdvComboBox *cb = l.GetCellDropList();
    ASSERT_EQ(cb->count(), 4);   // an empty first item, then the options without empty pieces
    EXPECT_EQ(cb->itemText(0), "");
    EXPECT_EQ(cb->itemText(3), "three");
    EXPECT_EQ(cb->currentText(), "two");
    key(l, Qt::Key_Left);   // back to column 1
    EXPECT_EQ(l.GetEditCol(), 1);
    EXPECT_EQ(l.GetActiveEditor(), l.GetCellEdit());
    key(l, Qt::Key_Return);
    l.GetCellDropList()->setCurrentIndex(3);
    key(l, Qt::Key_Return);   // last editable column: column 1 of the next row
    EXPECT_EQ(l.GetItemText(0, 3), "three");
    EXPECT_EQ(l.GetEditRow(), 1);
    EXPECT_EQ(l.GetEditCol(), 1);
    EXPECT_EQ(l.GetActiveEditor(), l.GetCellEdit());

    // the last editable cell of the last row: without auto-add the editor closes and stays
    key(l, Qt::Key_Return);
    // The first Return went from column 1 to column 3 of row 1, this one leaves column 3, and
    // there is no further row.
    key(l, Qt::Key_Return);
    EXPECT_EQ(l.GetActiveEditor(), nullptr);
    EXPECT_EQ(l.GetItemCount(), 2);
    EXPECT_FALSE(l.IsEditingCell());

    // The same Return at the end of row 1 now adds a third row and opens its column 1.
    l.SetAutoAddRow(1);
    l.SetCellFocus(1, 3);
    key(l, Qt::Key_Return);
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetEditRow(), 2);
    EXPECT_EQ(l.GetEditCol(), 1);
    EXPECT_EQ(l.GetActiveEditor(), l.GetCellEdit());

    // Down leaves the cell and moves the selection, wrapping at the end
    l.SetSelectedItem(2, 1);
    // The editor of the added row is still open here. Row 2 is the last of three, so one step down
    // leads to row 0.
    key(l, Qt::Key_Down);
    EXPECT_EQ(l.GetActiveEditor(), nullptr);
    EXPECT_EQ(l.GetSelectedItem(), 0);
}

TEST(AdvListEdit, BlurHookKeepsTheEditorOpenAndSeesTyping)
{
    CAdvListCtrl l;
    l.resize(400, 200);
    initEditList(l, 2);
    BlurHook hook;
    l.RegHooker(&hook);
    // Registering also gives the hook a pointer back to its list.
    EXPECT_EQ(hook.m_pList, &l);
    l.show();
    l.SetSelectedItem(0, 1);
    l.SetCellFocus(0, 1);
    QTest::keyClicks(l.GetCellEdit(), "z");
    ASSERT_FALSE(hook.changes.isEmpty());
    EXPECT_EQ(hook.changes.last(), "0,1:a0z");
    // The two calls of OnEditKillFocus differ only in the hook's answer. The refused one keeps
    // "a0z" in the editor and "a0" in the cell, and the allowed one then stores the text and
    // closes the editor.
    hook.allow = 0;
    l.OnEditKillFocus();
    EXPECT_EQ(l.GetActiveEditor(), l.GetCellEdit());
    EXPECT_EQ(l.GetItemText(0, 1), "a0");
    hook.allow = 1;
    l.OnEditKillFocus();
    EXPECT_EQ(l.GetActiveEditor(), nullptr);
    EXPECT_EQ(l.GetItemText(0, 1), "a0z");
    // The hook is declared after the list and so is destroyed before it; the list must not keep a
    // pointer to it.
    l.RegHooker(nullptr);
}

// A list of two records with a total row below them, ready for a third record. The saver and the
// user name are set globally, so TearDown has to take both back.
class AdvListNewRec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KP_SetALCRecordSaver(&saver);
        g_strCurrUserName = QStringLiteral(u"张三");
        // Has to come before Init, which refers to this object by its number, 2. The picture field
        // is left out of the captions, so the list gets columns for the other three fields only.
        cat.add(2, "付款单", {F("id", "varchar", "编号"), F("amt", "money|sum", "金额"), F("operator", "varchar", "经办人"),
                           F("pic", "image", "图片")}, true);
        _st_ALCInitParam p;
        QStringList caps{QStringLiteral(u"编号"), QStringLiteral(u"金额"), QStringLiteral(u"经办人")};
        p.doIdx = 2;
        p.fields = &caps;
        l.Init(&p);
        l.SetDropOnOpen(0);
        l.resize(500, 200);
        l.AddRow({"1", "A1", "100.00", "x"}, "A1");
        l.AddRow({"2", "A2", "20.00", "y"}, "A2");
        // The sum of the two amounts above, 100.00 + 20.00, is given by hand; the total row built
        // from it becomes row 2.
        l.SetColSum(2, 120);
        l.AddSumLine();
        for (int c = 1; c <= 3; ++c)
            l.SetColEditAttr(c, {1, QString()});
        l.show();
    }
    void TearDown() override
    {
        // The saver is a member of the fixture and goes away with it, so the global pointer is
        // cleared first.
        KP_SetALCRecordSaver(nullptr);
        g_strCurrUserName.clear();
    }
    // Starts a record above the total row and types its cells.
    void enter(const QString &id, const QString &amt)
    {
        // The new record takes row 2 and pushes the total row to 3. A failing ASSERT in this
        // helper leaves only the helper, not the test that called it.
        ASSERT_EQ(l.AddNewRec(QStringList{"", "", "", ""}), 1);
        ASSERT_TRUE(l.IsAddingNewRec());
        ASSERT_EQ(l.GetEditRow(), 2);
        ASSERT_EQ(l.GetEditCol(), 1);
        l.GetCellEdit()->setText(id);
        key(l, Qt::Key_Return);
        l.GetCellEdit()->setText(amt);
        // Return has now moved the editor from column 1 over 2 to 3. The record is not saved yet,
        // because its last cell is still open.
        key(l, Qt::Key_Return);
        ASSERT_EQ(l.GetEditCol(), 3);
    }

    // Members are destroyed in reverse order, so the list goes before the saver and the catalog it
    // works with.
    Catalog cat;
    Saver saver;
    CAdvListCtrl l;
};

TEST_F(AdvListNewRec, NewRowGoesAboveTheTotalRowAndIsSavedOnLeavingIt)
{
    enter("B7", "55");
    EXPECT_EQ(l.GetItemText(2, 0), "3");
    EXPECT_EQ(l.GetItemText(3, 0), QStringLiteral(u"合计"));
    key(l, Qt::Key_Return);   // the end of the row: leaving it saves
    EXPECT_EQ(saver.calls, 1);
    EXPECT_EQ(saver.lastDO, 2u);
    EXPECT_EQ(saver.lastNames, QStringList({"id", "amt", "operator"}));   // no picture field
    EXPECT_EQ(saver.lastValues.value("amt"), "55");
    EXPECT_FALSE(l.IsAddingNewRec());
    // The ID handed back by the saver becomes the ID of the row, in place of the typed "B7".
    EXPECT_EQ(l.GetRowID(2), "N1");
    // Nothing was typed in this column; the name is the current user's, set in SetUp.
    EXPECT_EQ(l.GetItemText(2, 3), QStringLiteral(u"张三"));
    EXPECT_EQ(l.GetColInfo(1)->editKind, 0);   // read-only again
    EXPECT_EQ(l.GetRowID(0), "A1");
    EXPECT_EQ(l.GetItemText(3, 2), "175.00");   // the saved record counts in the total
}

TEST_F(AdvListNewRec, RefusedSaveReopensTheNamedFieldOrGivesUp)
{
    saver.refuse = true;
    saver.refuseText = QStringLiteral(u"金额不能为空");
    saver.refuseField = QStringLiteral("amt");
    enter("B8", "");
    {
        kp::test::MessageBoxScript box;
        // No means that the record is not given up: it stays in the list as the fourth row, and
        // the editor goes back from column 3 to column 2, the field named by the saver.
        box.answer(IDNO);
        key(l, Qt::Key_Return);
        EXPECT_EQ(box.last().text, QStringLiteral(u"保存新增记录失败\n\n原因是：金额不能为空\n\n是否放弃保存该新增记录？"));
        EXPECT_EQ(box.last().type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    EXPECT_TRUE(l.IsAddingNewRec());
    EXPECT_EQ(l.GetEditCol(), 2);
    EXPECT_EQ(l.GetActiveEditor(), l.GetCellEdit());
    EXPECT_EQ(l.GetItemCount(), 4);

    // Without a reason from the saver the message falls back to a general one.
    saver.refuseText.clear();
    {
        kp::test::MessageBoxScript box;
        box.answer(IDYES);
        l.GetCellEdit()->setText("9");
        // No next cell is given, so the record is left and the save is tried again. It is refused
        // once more, and the Yes removes the row with its typed 9: the total row returns to row 2
        // and still shows 120.00.
        l.ProcOrgEditCell(-1, -1);
        EXPECT_EQ(box.last().text, QStringLiteral(u"保存新增记录失败\n\n原因是：新增数据未经过有效性验证\n\n是否放弃保存该新增记录？"));
    }
    EXPECT_FALSE(l.IsAddingNewRec());
    EXPECT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(l.GetItemText(2, 0), QStringLiteral(u"合计"));
    EXPECT_EQ(l.GetItemText(2, 2), "120.00");
}

TEST_F(AdvListNewRec, RenderedListWithATotalRow)
{
    l.SetSelectedItem(1, 1);
    QImage img(l.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    l.render(&img);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/advlist_total_row.png");
    ASSERT_TRUE(img.save(path));
    // row 0 on white, the selected row 1 in the selection blue, the total row (row 2) white again
    auto at = [&](int row) {
        // The point lies 4 pixels from the right edge of column 3 and 9 below the top of the row,
        // clear of the short text. It is mapped from the viewport to the list, since the image
        // shows the whole list with its header.
        const QPoint p = l.viewport()->mapTo(&l, QPoint(l.columnViewportPosition(3) + l.columnWidth(3) - 4,
                                                          l.rowViewportPosition(row) + 9));
        return QColor(img.pixel(p));
    };
    EXPECT_EQ(at(0), QColor(255, 255, 255));
    EXPECT_EQ(at(1), QColor(49, 106, 197));
    EXPECT_EQ(at(2), QColor(255, 255, 255));
    // The same row is drawn again with the selection taken off. The lambda reads the image by
    // reference, so it sees the new drawing.
    l.SetSelectedItem(1, 0);
    img.fill(Qt::white);
    l.render(&img);
    EXPECT_EQ(at(1), QColor(244, 244, 244));
    // the total row's texts are drawn: some dark pixels in its number cell
    const QPoint o = l.viewport()->mapTo(&l, QPoint(0, l.rowViewportPosition(2)));
    // The search keeps off the borders of the cell, so that a dark line there is not taken for
    // text, and ends at the first dark pixel.
    bool dark = false;
    for (int px = o.x() + 2; px < o.x() + l.columnWidth(0) - 2 && !dark; ++px)
        for (int py = o.y() + 1; py < o.y() + 17 && !dark; ++py)
            dark = qGray(img.pixel(px, py)) < 100;
    EXPECT_TRUE(dark);
}

// A drop-down combo column without options takes typed text: clicked after an edit box, its editor
// opens as an edit box (the first time too) and the typed text stays in the cell.
TEST(AdvListEdit, ClickedComboWithoutOptionsTakesTypedText)
{
    CAdvListCtrl l;
    l.resize(400, 200);
    initEditList(l, 2);
    // Kind 3 with an empty option string replaces the drop-down list that initEditList gave this
    // column.
    l.SetColEditAttr(3, {3, QString()});
    // Lists are set to drop when an editor opens, yet the view must stay hidden below, as there
    // are no options to show.
    l.SetDropOnOpen(1);
    l.show();
    l.activateWindow();
    QApplication::setActiveWindow(&l);
    const auto clickCell = [&l](int row, int col) {
        // The click goes to the viewport, which receives an item view's mouse events and whose
        // coordinates visualRect uses.
        QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualRect(l.model()->index(row, col)).center());
    };
    clickCell(0, 1);
    ASSERT_EQ(l.GetActiveEditor(), l.GetCellEdit());
    QTest::keyClicks(l.GetCellEdit(), "x");
    // This one click both leaves the edit box with its typed text and opens the combo for the
    // first time.
    clickCell(0, 3);
    ASSERT_TRUE(l.GetCellDropCombo());
    ASSERT_EQ(l.GetActiveEditor(), l.GetCellDropCombo());
    EXPECT_FALSE(l.GetCellDropCombo()->view()->isVisible());
    QLineEdit *e = l.GetCellDropCombo()->lineEdit();
    ASSERT_TRUE(e);
    // The cell already holds "two", so it is selected for the typing to replace it.
    e->selectAll();
    QTest::keyClicks(e, "typed");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(l.GetItemText(0, 3), "typed");
}
