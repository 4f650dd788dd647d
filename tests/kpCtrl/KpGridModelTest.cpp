/*
 * Checks the grid's stored state without painting: sizes, sparse cells, row and column attributes,
 * and how they move when rows or columns come and go. Each test builds its own TestGrid, which
 * starts with 7 rows and 8 columns, index 0 being the header, so tests share no state and may run
 * in any order. Within a test the steps build on each other, and expected indices follow from the
 * earlier insertions and deletions. Setters are expected to return 1 when they apply and 0 when
 * the index is outside the grid.
 */
#include "TestGrid.h"

#include <gtest/gtest.h>

TEST(KpGridModel, NewGridDefaults)
{
    TestGrid g;
    EXPECT_EQ(g.GetRowCount(), 7u);
    EXPECT_EQ(g.GetColCount(), 8u);
    EXPECT_EQ(g.GetHeadRowCount(), 1u);
    EXPECT_EQ(g.GetHeadColCount(), 1u);
    EXPECT_EQ(g.GetRowHeight(3), 25);
    EXPECT_EQ(g.GetColWidth(3), 72);
    // Column 8 is one past the last, and its width reads as -1 rather than 0; width sums below
    // count that -1 too.
    EXPECT_EQ(g.GetColWidth(8), -1);
    EXPECT_EQ(g.GetHeadHeight(), 45); // until recomputed
    EXPECT_EQ(g.GetHeadWidth(), 90);
    // Setting the header counts recomputes the sizes: one row of 25, and two columns of 72 make
    // 144.
    g.SetHeadRowCount(1);
    g.SetHeadColCount(2);
    EXPECT_EQ(g.GetHeadHeight(), 25);
    EXPECT_EQ(g.GetHeadWidth(), 144);
    EXPECT_EQ(g.GetFirstShownRow(), 1u);
    EXPECT_EQ(g.GetFirstShownCol(), 2u);
}

TEST(KpGridModel, TextSlotsAndLongTexts)
{
    TestGrid g;
    // The two sides of the limit: 31 characters still fit a text slot, 32 go to the long text.
    const QString s31(31, QChar(u'字')), s32(32, QChar(u'字'));
    ASSERT_EQ(g.SetCellText(1, 1, s31), 1);
    const CKpGridCell *c = g.FindCell(1, 1);
    ASSERT_TRUE(c);
    EXPECT_GE(c->nTextIdx, 0);
    EXPECT_FALSE(c->bHasLong);

    g.SetCellText(1, 1, s32);
    c = g.FindCell(1, 1);
    EXPECT_EQ(c->nTextIdx, -1);
    EXPECT_TRUE(c->bHasLong);
    EXPECT_EQ(g.text(1, 1), s32);

    g.SetCellText(1, 1, QStringLiteral("ab"));
    c = g.FindCell(1, 1);
    EXPECT_TRUE(c->bHasLong); // once long, always the long text
    EXPECT_EQ(c->nTextIdx, -1);
    EXPECT_EQ(g.text(1, 1), "ab");

    // Row 7 and column 8 equal the counts, so each is the first index outside.
    EXPECT_EQ(g.SetCellText(7, 1, QStringLiteral("x")), 0);
    EXPECT_EQ(g.SetCellText(1, 8, QStringLiteral("x")), 0);
}

TEST(KpGridModel, LookupsCreateOnlyWhereTheyShould)
{
    TestGrid g;
    // Filled beforehand to show that a failed lookup empties the caller's string.
    QString s = "stale";
    EXPECT_EQ(g.GetCellText(2, 2, s), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(g.GetCellData(2, 2), -1); // creates the cell
    EXPECT_EQ(g.GetCellText(2, 2, s), 1);
    // Outside the grid gives the same -1 as a cell without data, so the result alone cannot tell
    // them apart.
    EXPECT_EQ(g.GetCellData(7, 2), -1);
    g.SetCellData(2, 2, 42);
    EXPECT_EQ(g.GetCellData(2, 2), 42);

    g.SetCellReadonly(2, 3, 1);
    EXPECT_EQ(g.IsCellReadonly(2, 3), 1);
    EXPECT_EQ(g.IsCellReadonly(2, 4), 0);
    EXPECT_EQ(g.IsCellReadonly(2, 2), 0);
}

TEST(KpGridModel, CellsShareBucketsButStayDistinct)
{
    TestGrid g;
    g.SetRowCount(600);
    g.SetCellText(3, 2, QStringLiteral("three"));
    g.SetCellText(503, 2, QStringLiteral("five hundred three"));
    unsigned long b1 = 0, b2 = 0;
    int i1 = -1, i2 = -1;
    ASSERT_EQ(g.GetCellPos(b1, i1, 3, 2, 0), 1);
    ASSERT_EQ(g.GetCellPos(b2, i2, 503, 2, 0), 1);
    // Rows 3 and 503 fall into the same bucket, so a lookup must compare the cell's own row and
    // column, not just take the bucket's first entry.
    EXPECT_EQ(b1, 3u);
    EXPECT_EQ(b2, 3u);
    EXPECT_NE(i1, i2);
    EXPECT_EQ(g.text(3, 2), "three");
    EXPECT_EQ(g.text(503, 2), "five hundred three");
}

TEST(KpGridModel, RowAttributes)
{
    TestGrid g;
    unsigned long clr = 0;
    g.GetRowBkClr(3, &clr);
    EXPECT_EQ(clr, 0xFFFFFFu);
    const unsigned long grey = 0x808080, red = 0x0000FF;
    // The header row's colour serves as the default: row 3, with none of its own, turns grey,
    // while row 2 keeps its red.
    EXPECT_EQ(g.SetRowBkClr(0, &grey), 1);
    EXPECT_EQ(g.SetRowBkClr(2, &red), 1);
    EXPECT_EQ(g.SetRowBkClr(7, &red), 0);
    g.GetRowBkClr(3, &clr);
    EXPECT_EQ(clr, grey);
    g.GetRowBkClr(2, &clr);
    EXPECT_EQ(clr, red);

    EXPECT_EQ(g.SetRowHeight(7, 40), 0);
    EXPECT_EQ(g.SetRowHeight(2, 40), 1);
    EXPECT_EQ(g.GetRowHeight(2), 40);
    // A header row's height reaches the header total at once, without another SetHeadRowCount.
    EXPECT_EQ(g.SetRowHeight(0, 30), 1);
    EXPECT_EQ(g.GetHeadHeight(), 30);

    EXPECT_EQ(g.SetRowReadonly(4, 1), 1);
    EXPECT_EQ(g.IsRowReadonly(4), 1);
    EXPECT_EQ(g.IsRowReadonly(5), 0);
    EXPECT_EQ(g.SetRowReadonly(9, 1), 0);
    EXPECT_EQ(g.IsRowReadonly(9), 0);

    QFont f;
    f.setPixelSize(20);
    EXPECT_EQ(g.SetRowFont(3, &f), 1);
    QFont out;
    g.GetRowFont(3, &out);
    EXPECT_EQ(out.pixelSize(), 20);
    g.GetRowFont(4, &out);
    EXPECT_EQ(out.pixelSize(), 12); // the body font
}

TEST(KpGridModel, ColumnAttributes)
{
    TestGrid g;
    char a = 9;
    // Alignment is refused for column 0 as well as past the end, though column 0 does accept a
    // width below.
    EXPECT_EQ(g.SetColHAlign(0, 2), 0);
    EXPECT_EQ(g.SetColHAlign(8, 2), 0);
    EXPECT_EQ(g.SetColVAlign(0, 2), 0);
    EXPECT_EQ(g.SetColVAlign(8, 2), 0);
    EXPECT_EQ(g.GetColVAlign(3, a), 1);
    EXPECT_EQ(a, 1); // unset reads as top, while painting centres
    EXPECT_EQ(g.GetColHAlign(3, a), 1);
    EXPECT_EQ(a, 0);
    g.SetColHAlign(3, 2);
    g.GetColHAlign(3, a);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(g.GetColHAlign(8, a), 0);

    EXPECT_EQ(g.SetColWidth(8, 100), 0);
    EXPECT_EQ(g.SetColWidth(3, 100), 1);
    EXPECT_EQ(g.GetColWidth(3), 100);
    EXPECT_EQ(g.SetColWidth(0, 50), 1);
    EXPECT_EQ(g.GetHeadWidth(), 50);
    // FromTo leaves out the last column, 72 + 100 = 172; BetweenAnd includes it, 72 + 100 + 72 =
    // 244.
    EXPECT_EQ(g.GetWidthFromTo(2, 4, &g), 172);
    EXPECT_EQ(g.GetWidthBetweenAnd(2, 4, &g), 244);
    EXPECT_EQ(g.GetWidthFromTo(7, 10, &g), 70); // 72 and two columns beyond the count at -1
    EXPECT_EQ(g.GetHeightBetweenAnd(1, 3, &g), 75);

    EXPECT_EQ(g.SetComboDFString(0, {"a"}), 0);
    EXPECT_EQ(g.SetComboDFString(2, {"甲", "乙"}), 1);
    // An empty choice is put before the given ones.
    EXPECT_EQ(*g.m_arrCols[2].pArrComboStr, (QStringList{"", "甲", "乙"}));
    EXPECT_EQ(g.SetColInputStyle(8, KGC_IT_COMBO), 0);
}

TEST(KpGridModel, InsertAndDeleteRowsMoveContent)
{
    TestGrid g;
    g.SetRowCount(12);
    g.SetHeadRowCount(1);
    for (unsigned long r = 1; r < 12; ++r)
        g.SetCellText(r, 2, QString("r%1").arg(r), 0);
    g.SetRowHeight(6, 50);
    // InsertRow and DeleteRow take only a count and work at the current row, so this must be set
    // first.
    g.UpdateCurrCell(5, 2);
    // Two blank rows go in at row 5: r5 moves to 7 and r11 to 13, while the current index stays 5
    // and so now names a blank row.
    ASSERT_EQ(g.InsertRow(2), 1);
    EXPECT_EQ(g.GetRowCount(), 14u);
    EXPECT_EQ(g.GetCurrRowIdx(), 5u);
    EXPECT_EQ(g.text(4, 2), "r4");
    EXPECT_EQ(g.text(5, 2), "");
    EXPECT_EQ(g.text(6, 2), "");
    EXPECT_EQ(g.text(7, 2), "r5");
    EXPECT_EQ(g.text(13, 2), "r11");
    EXPECT_EQ(g.GetRowHeight(8), 50); // the row record moved with its row

    // Still at row 5, this removes just the two blanks, so texts and the height of row 6 return to
    // where they began.
    ASSERT_EQ(g.DeleteRow(2), 1);
    EXPECT_EQ(g.GetRowCount(), 12u);
    for (unsigned long r = 1; r < 12; ++r)
        EXPECT_EQ(g.text(r, 2), QString("r%1").arg(r)) << r;
    EXPECT_EQ(g.GetRowHeight(6), 50);

    g.UpdateCurrCell(11, 2);
    ASSERT_EQ(g.DeleteRow(1), 1);
    EXPECT_EQ(g.GetCurrRowIdx(), 10u); // back on the new last row

    // 11 rows and 3 more make 14; the current cell jumps to the last one, row 13, column 1.
    ASSERT_EQ(g.AppentRow(3), 1);
    EXPECT_EQ(g.GetRowCount(), 14u);
    EXPECT_EQ(g.GetCurrRowIdx(), 13u);
    EXPECT_EQ(g.GetCurrColIdx(), 1u);

    TestGrid empty;
    empty.SetRowCount(1);
    EXPECT_EQ(empty.DeleteRow(1), 0);
}

TEST(KpGridModel, ShrinkingRemovesCellsOutsideTheGrid)
{
    TestGrid g;
    g.SetRowCount(10);
    for (unsigned long r = 1; r < 10; ++r)
        g.SetCellText(r, 1, QString("r%1").arg(r));
    g.SetRowHeight(3, 60);
    // Shrinking and growing again shows that rows 3 to 9 were really removed, not merely hidden by
    // the smaller count.
    g.SetRowCount(3);
    g.SetRowCount(10);
    QString s;
    EXPECT_EQ(g.GetCellText(2, 1, s), 1);
    EXPECT_EQ(s, "r2");
    for (unsigned long r = 3; r < 10; ++r)
        EXPECT_EQ(g.GetCellText(r, 1, s), 0) << r;
    EXPECT_EQ(g.GetRowHeight(3), 25);

    g.SetCellText(2, 7, QStringLiteral("col seven"));
    g.SetColCount(5);
    g.SetColCount(8);
    EXPECT_EQ(g.GetCellText(2, 7, s), 0);
    EXPECT_EQ(g.text(2, 1), "r2");
    // Looks into the storage itself, as a lookup could miss a leftover cell. The count is 8 again,
    // but columns 5 to 7 must have stayed empty.
    for (const auto &bucket : g.m_arrBuckets)
        for (const CKpGridCell &c : bucket)
            EXPECT_LT(c.nCol, 5u);
}

TEST(KpGridModel, ResetAndClear)
{
    TestGrid g;
    g.SetCellText(0, 1, QStringLiteral("head"));
    g.SetCellText(2, 1, QStringLiteral("body"));
    g.SetCombine(0, 0, 1, 2);
    // The row count does not change, yet the body cell goes and the header text stays.
    g.SetRowCount(7, 1, 0, 1);
    EXPECT_EQ(g.text(0, 1), "head");
    QString s;
    EXPECT_EQ(g.GetCellText(2, 1, s), 0);

    g.SetCellText(2, 1, QStringLiteral("body"));
    // Unlike the reset above, clearing keeps the cells: the lookup succeeds with an empty text
    // instead of failing.
    g.ClearAllCellText(1, 1, 0);
    EXPECT_EQ(g.GetCellText(2, 1, s), 1);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(g.GetCellText(3, 3, s), 1); // every cleared cell now exists

    g.SetRowCount(0);
    EXPECT_EQ(g.GetRowCount(), 0u);
    EXPECT_EQ(g.GetCellText(0, 1, s), 0);
}

TEST(KpGridModel, ColumnsInsertAndDeleteWithTheirCells)
{
    TestGrid g;
    g.SetCellText(1, 2, QStringLiteral("b"));
    g.SetCellText(1, 3, QStringLiteral("c"));
    g.SetColWidth(3, 99);
    // Two columns go in at 2, so b moves from 2 to 4 and c from 3 to 5, taking its width of 99
    // along; the new column has the default 72.
    ASSERT_EQ(g.InsertCol(2, 2), 1);
    EXPECT_EQ(g.GetColCount(), 10u);
    EXPECT_EQ(g.text(1, 4), "b");
    EXPECT_EQ(g.text(1, 5), "c");
    EXPECT_EQ(g.GetColWidth(5), 99);
    EXPECT_EQ(g.GetColWidth(2), 72);
    ASSERT_EQ(g.DeleteCol(4, 1), 1);
    EXPECT_EQ(g.text(1, 4), "c");
    EXPECT_EQ(g.GetColWidth(4), 99);
    // Nine columns are left, and 5 + 5 runs past them: the call is refused whole, not cut down to
    // the columns that exist.
    EXPECT_EQ(g.DeleteCol(5, 5), 0);
    EXPECT_EQ(g.InsertCol(0, 1), 0);

    ASSERT_EQ(g.AppentCol(L"名称", L"name"), 1);
    EXPECT_EQ(g.GetColCount(), 10u);
    EXPECT_EQ(g.m_arrCols[9].strText1, QStringLiteral(u"名称"));
}

TEST(KpGridModel, OrderColumnText)
{
    TestGrid g;
    QString s;
    // Until the user's texts are switched on, the order column shows the row's own number.
    g.GetOrderColText(3, s);
    EXPECT_EQ(s, "3");
    g.SetCellText(3, 0, QStringLiteral(u"三"));
    g.SetOrderColTextByUser();
    g.GetOrderColText(3, s);
    EXPECT_EQ(s, QStringLiteral(u"三"));
}
