/*
 * Checks the searching, clearing and drawing of the combo box, and the message a grid gives for a
 * text outside its options. The box is used without being shown: drawing goes into an image whose
 * pixels are then compared with the palette. The grid test puts its own responder into the shared
 * message box service, leaves a cell with a wrong text, and puts the earlier responder back before
 * it looks at the collected requests.
 */
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpGridCtrl.h"
#include "platform/win/MessageBoxService.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(AdvComboBox, SelectStringFindsTheExactTextFromTheStart)
{
    // The items differ in case or length only. Searching "AB" from 0 passes over "ab" and "ABC"
    // and stops at 2, so the whole text and its case must match. A negative start counts as 0, and
    // the start item itself is searched too.
    CAdvComboBox cb;
    cb.addItems({"ab", "ABC", "AB"});
    EXPECT_EQ(cb.SelectString(0, "AB"), 2);
    EXPECT_EQ(cb.currentIndex(), 2);
    EXPECT_EQ(cb.SelectString(-5, "ab"), 0);
    EXPECT_EQ(cb.SelectString(1, "ab"), -1); // no wrapping back to item 0
    EXPECT_EQ(cb.currentIndex(), -1);
    EXPECT_EQ(cb.SelectString(2, "AB"), 2);
    EXPECT_EQ(cb.SelectString(3, "AB"), -1);

    CAdvComboBox two;
    two.addItems({"ab", "ABC"});
    // Something is selected first, so the -1 afterwards shows that a failed search clears the
    // selection instead of keeping it.
    two.setCurrentIndex(1);
    EXPECT_EQ(two.SelectString(0, "AB"), -1);
    EXPECT_EQ(two.currentIndex(), -1);
}

TEST(AdvComboBox, RemoveAllEmptiesAndIsHarmlessWhenEmpty)
{
    CAdvComboBox cb;
    cb.RemoveAll();
    EXPECT_EQ(cb.count(), 0);
    cb.addItems({"a", "b", "c"});
    cb.RemoveAll();
    EXPECT_EQ(cb.count(), 0);
}

TEST(AdvComboBox, DrawsItemsInTheItemFontWithHighlightWhenSelected)
{
    CAdvComboBox cb;
    cb.addItems({QStringLiteral(u"宋体"), QStringLiteral("b")});
    EXPECT_EQ(cb.font().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(cb.GetItemFont()).family().contains("CJK"));

    QImage img(120, 40, QImage::Format_RGB32);
    // Green marks what was not painted, as the rows are expected in the palette's highlight and
    // base colours.
    img.fill(Qt::green);
    const QPalette pal = cb.view()->palette();
    {
        QPainter p(&img);
        cb.DrawItem(&p, 0, QRect(0, 0, 120, 20), true);
        cb.DrawItem(&p, 1, QRect(0, 20, 120, 20), false);
        // The rectangle covers both rows, so anything drawn for a wrong index would spoil the
        // pixels checked below.
        cb.DrawItem(&p, 5, QRect(0, 0, 120, 40), false); // outside the list: nothing
        cb.DrawItem(&p, -1, QRect(0, 0, 120, 40), false);
    }
    // x = 110 lies right of the short texts, and y = 10 and 30 are the middles of the two 20 pixel
    // rows, so these pixels show the background.
    EXPECT_EQ(QColor(img.pixel(110, 10)), pal.color(QPalette::Highlight));
    EXPECT_EQ(QColor(img.pixel(110, 30)), pal.color(QPalette::Base));
    bool highlightText = false;
    for (int x = 2; x < 40; ++x)
        for (int y = 2; y < 18; ++y)
            if (QColor(img.pixel(x, y)) != pal.color(QPalette::Highlight))
                highlightText = true;
    EXPECT_TRUE(highlightText); // the text was drawn

    QImage empty(40, 20, QImage::Format_RGB32);
    empty.fill(Qt::green);
    CAdvComboBox none;
    {
        QPainter p(&empty);
        none.DrawItem(&p, 0, QRect(0, 0, 40, 20), true);
    }
    EXPECT_EQ(QColor(empty.pixel(20, 10)), QColor(Qt::green));
}

TEST(GridCtrlBoxes, GridMessagesGoThroughTheMessageBoxService)
{
    QList<kp::win::MessageBoxRequest> seen;
    // The new responder refers to the local list seen, so it must not stay registered after the
    // test ends.
    const auto saved = kp::win::MessageBoxService::responder();
    kp::win::MessageBoxService::setResponder([&](const kp::win::MessageBoxRequest &r) {
        seen.append(r);
        return IDOK;
    });
    CKpGridCtrl g;
    g.resize(600, 300);
    g.show();
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    g.SetColInputStyle(2, KGC_IT_COMBO);
    g.SetComboDFString(2, {QStringLiteral(u"甲")});
    g.SetCellFocus(1, 2);
    ASSERT_TRUE(g.GetColComboBox(2));
    // The column's only option is another text, so leaving the cell is refused with 0 and the
    // current cell stays at row 1, column 2.
    g.GetColComboBox(2)->setEditText(QStringLiteral(u"乙"));
    EXPECT_EQ(g.CellBlur(1, 2, 0), 0);
    kp::win::MessageBoxService::setResponder(saved);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, QStringLiteral(u"没有该选项，请重新填写或选择！"));
    EXPECT_EQ(seen[0].caption, QStringLiteral(u"错误提示"));
    EXPECT_EQ(seen[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(g.GetCurrRowIdx(), 1u);
    EXPECT_EQ(g.GetCurrColIdx(), 2u);
}
