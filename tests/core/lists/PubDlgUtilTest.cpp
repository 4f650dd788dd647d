/*
 * Checks helpers that move, copy, reorder, mark and look up list box items, then a list box class
 * that works in linked pairs and draws its own rows. The lists are filled by fill, which gives
 * each item the number 100 plus its index. A test can thus tell by the number whether an item's
 * data travelled along with its text. The results are compared as whole lists, so a wrong order
 * fails as well as a wrong item.
 */
#include "core/lists/AdvListBox.h"
#include "core/lists/PubDlgUtil.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
QStringList texts(const QListWidget &lb)
{
    QStringList out;
    for (int i = 0; i < lb.count(); ++i)
        out << lb.item(i)->text();
    return out;
}

// The selection mode matters to the tests: with multi they mark items by their selected flag,
// otherwise by the current row.
void fill(QListWidget &lb, const QStringList &items, bool multi)
{
    lb.setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    for (int i = 0; i < items.size(); ++i) {
        lb.addItem(items[i]);
        CPubDlgUtil::SetItemData(&lb, i, 100 + i);
    }
}
} // namespace

TEST(PubDlgUtil, MovesSelectedItemsOfAMultipleSelectionList)
{
    QListWidget src, des;
    fill(src, {"a", "b", "c", "d", "e"}, true);
    fill(des, {"x"}, true);
    src.item(1)->setSelected(true);
    src.item(3)->setSelected(true);
    CPubDlgUtil u;
    // The last argument 1 takes the item data along. The marked items are added behind x in the
    // order they had in the source, and what stays behind closes up.
    u.LBMoveSelectItems(&src, &des, 1);
    EXPECT_EQ(texts(src), QStringList({"a", "c", "e"}));
    EXPECT_EQ(texts(des), QStringList({"x", "b", "d"}));
    EXPECT_EQ(CPubDlgUtil::GetItemData(&des, 1), 101u);
    EXPECT_EQ(CPubDlgUtil::GetItemData(&des, 2), 103u);
}

TEST(PubDlgUtil, MovesTheOneSelectionWithItsDataAndEveryItemInOrder)
{
    QListWidget src, des;
    fill(src, {"a", "b", "c"}, false);
    src.setCurrentRow(1);
    CPubDlgUtil u;
    u.LBMoveSelectItems(&src, &des, 1);
    EXPECT_EQ(texts(des), QStringList({"b"}));
    EXPECT_EQ(CPubDlgUtil::GetItemData(&des, 0), 101u);
    src.clearSelection();
    u.LBMoveSelectItems(&src, &des, 1); // nothing selected: nothing happens
    EXPECT_EQ(src.count(), 2);
    u.LBMoveAllItems(&src, &des, 0);
    EXPECT_EQ(src.count(), 0);
    EXPECT_EQ(texts(des), QStringList({"b", "a", "c"}));
    EXPECT_EQ(CPubDlgUtil::GetItemData(&des, 2), 0u); // without data
}

TEST(PubDlgUtil, CopiesSkipItemsAlreadyThere)
{
    QListWidget src, des;
    fill(src, {"Name", "Age"}, true);
    des.addItem("name2");
    src.item(0)->setSelected(true);
    src.item(1)->setSelected(true);
    CPubDlgUtil u;
    // With 0 the texts are compared: "Name" is the beginning of "name2" when case is ignored, so
    // it counts as present, while "Age" is added.
    u.LBAddSelectItems(&src, &des, 0); // prefix match, case ignored, skips Name
    EXPECT_EQ(texts(des), QStringList({"name2", "Age"}));
    EXPECT_EQ(src.count(), 2);

    QListWidget des2;
    des2.addItem("Name");
    CPubDlgUtil::SetItemData(&des2, 0, 101); // equal data skips Age (data 101), not Name (100)
    // With 1 the data decides and the text does not, so a second "Name" is added because its
    // number 100 is new to the list.
    u.LBAddAllItems(&src, &des2, 1);
    EXPECT_EQ(texts(des2), QStringList({"Name", "Name"}));
    EXPECT_EQ(CPubDlgUtil::GetItemData(&des2, 1), 100u);
}

TEST(PubDlgUtil, ReordersSelectedItems)
{
    QListWidget lb;
    fill(lb, {"a", "b", "c", "d"}, true);
    lb.item(0)->setSelected(true);
    lb.item(2)->setSelected(true);
    CPubDlgUtil u;
    // The second argument 1 moves up and 0 moves down. The first item is already at the top and
    // stays, while "c" changes places with "b" and keeps its number 102 and its selection.
    u.LBMoveSelectItemsUpDown(lb, 1, 1);
    EXPECT_EQ(texts(lb), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(CPubDlgUtil::GetItemData(&lb, 1), 102u);
    EXPECT_TRUE(lb.item(1)->isSelected());
    lb.clearSelection();
    lb.item(3)->setSelected(true);
    lb.item(1)->setSelected(true);
    u.LBMoveSelectItemsUpDown(lb, 0, 0); // the last one stays, c goes down
    EXPECT_EQ(texts(lb), QStringList({"a", "b", "c", "d"}));

    QListWidget one;
    fill(one, {"a", "b"}, false);
    one.setCurrentRow(1);
    u.LBMoveSelectItemsUpDown(one, 1, 1);
    EXPECT_EQ(texts(one), QStringList({"b", "a"}));
    EXPECT_EQ(one.currentRow(), 0);
    u.LBMoveSelectItemsUpDown(one, 1, 1); // first item does not move up
    EXPECT_EQ(texts(one), QStringList({"b", "a"}));
}

TEST(PubDlgUtil, MarkersAndExactSearch)
{
    const QString up = QStringLiteral(u"↑"), down = QStringLiteral(u"↓");
    struct Case {
        QString text, fix, other;
        int atEnd;
        bool add;
        QString want;
    } cases[] = {
        {QStringLiteral("Amount") + up, down, up, 1, true, QStringLiteral("Amount") + down},
        {QStringLiteral("Amount") + down, down, up, 1, true, QStringLiteral("Amount") + down},
        {down, down, up, 1, true, down + down},
        {"Amount", down, up, 0, true, down + "Amount"},
        {QStringLiteral("Amount") + up, up, "", 1, false, "Amount"},
        {up, up, "", 1, false, up},
        {up + "x", up, "", 0, false, "x"},
    };
    CPubDlgUtil u;
    for (const Case &c : cases) {
        QListWidget lb;
        lb.setSelectionMode(QAbstractItemView::SingleSelection);
        lb.addItems({"first", c.text});
        lb.setCurrentRow(1);
        if (c.add)
            u.LBAddFixToSelItems(lb, c.fix, c.other, c.atEnd);
        else
            u.LBDelFixOfSelItems(lb, c.fix, c.atEnd);
        EXPECT_EQ(lb.item(1)->text(), c.want) << qPrintable(c.text);
        EXPECT_EQ(lb.item(0)->text(), "first");
        EXPECT_EQ(lb.currentRow(), 1);
    }
    QListWidget lb;
    lb.addItem("Amount");
    // Case counts here, unlike in the prefix comparison used when copying.
    EXPECT_EQ(u.CheckIfItemExist(lb, "amount"), 0);
    EXPECT_EQ(u.CheckIfItemExist(lb, "Amount"), 1);
}

TEST(AdvListBox, PairMovesItemsByCommandsAndDoubleClick)
{
    // The left list knows its target and the right one its source. A double-click therefore sends
    // an item over from the left and back again from the right.
    CAdvListBox left, right;
    left.SetDesLB(&right);
    right.SetSrcLB(&left);
    left.addItems({"a", "b", "c"});
    left.setCurrentRow(1);
    left.OnLbnDblclk();
    EXPECT_EQ(texts(left), QStringList({"a", "c"}));
    EXPECT_EQ(texts(right), QStringList({"b"}));
    right.setCurrentRow(0);
    right.OnLbnDblclk(); // back to the source
    EXPECT_EQ(texts(left), QStringList({"a", "c", "b"}));
    EXPECT_EQ(right.count(), 0);
    left.OnAddAll();
    EXPECT_EQ(texts(right), QStringList({"a", "c", "b"}));
    right.setCurrentRow(2);
    // The delete commands are given to the left list but act on the right one: its selected item
    // comes back and is added at the end.
    left.OnDel();
    EXPECT_EQ(texts(left), QStringList({"b"}));
    left.OnDelAll();
    EXPECT_EQ(texts(left), QStringList({"b", "a", "c"}));
    left.setCurrentRow(0);
    left.OnAdd();
    EXPECT_EQ(texts(right), QStringList({"b"}));
}

TEST(AdvListBox, DrawsHighlightAndABlackFocusFrame)
{
    CAdvListBox lb;
    lb.addItems({"one", "two"});
    QImage img(100, 32, QImage::Format_RGB32);
    img.fill(Qt::green);
    {
        QPainter p(&img);
        // The two flags are selected and focused, in this order. Row 0 gets only the first and row
        // 1 only the second, so each look is tested alone.
        lb.DrawItem(&p, 0, QRect(0, 0, 100, 16), true, false);
        lb.DrawItem(&p, 1, QRect(0, 16, 100, 16), false, true);
        lb.DrawItem(&p, 2, QRect(0, 0, 100, 32), false, true); // outside: nothing
    }
    // Column 95 lies to the right of the short texts, so the pixel shows the row's background and
    // no letter.
    EXPECT_EQ(QColor(img.pixel(95, 8)), lb.palette().color(QPalette::Highlight));
    EXPECT_EQ(QColor(img.pixel(95, 24)), lb.palette().color(QPalette::Base));
    // One point on the left edge and one on the top edge of row 1, which starts at y 16, both
    // belong to the focus frame.
    EXPECT_EQ(QColor(img.pixel(0, 20)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(50, 16)), QColor(Qt::black));
    EXPECT_EQ(lb.sizeHintForRow(0), 16);
}
