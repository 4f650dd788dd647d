// Rows, IDs, check boxes, totals, money texts and the local sort of the list control (no database).
#include "tests/core/lists/alc_fixture.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/QtPrint.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace alc;

namespace {
// Columns from a table: text, number, money, date-time.
void initTable(CAdvListCtrl &l, int checks = 0)
{
    // Names c1 to c4 land at column indexes 1 to 4, since the list puts its row number column at
    // 0. UpdateRow finds cells by these names, and the kinds decide how a local sort compares
    // them.
    _st_AdvLCColsInfo cols[4];
    const char *titles[] = {"名称", "数量", "金额", "时间"};
    const quint16 kinds[] = {1, 5, 6, 3};
    for (int i = 0; i < 4; ++i) {
        cols[i].title = QString::fromUtf8(titles[i]);
        cols[i].name = QStringLiteral("c%1").arg(i + 1);
        cols[i].align = QStringLiteral("left");
        cols[i].width = 60;
        cols[i].dataKind = kinds[i];
    }
    l.Init(cols, 4, checks);
}
} // namespace

TEST(AdvListModel, MoneyTexts)
{
    // The values sit around the points where grouping changes: 999 has no comma and 1000 has one.
    // With a minus sign no comma may follow the sign directly, as in -123,456.00. 123.456 is
    // rounded to two places, not cut.
    const struct { double v; const char *want; } cases[] = {
        {1234567.5, "1,234,567.50"}, {-123456, "-123,456.00"}, {123.456, "123.46"}, {0, "0.00"},
        {-1234.5, "-1,234.50"}, {999, "999.00"}, {1000, "1,000.00"}, {-999.5, "-999.50"}, {100000, "100,000.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CAdvListCtrl::MoneyText(c.v), QString::fromUtf8(c.want)) << c.v;
}

TEST(AdvListModel, ColumnsFromATableAndRowHeights)
{
    CAdvListCtrl l;
    initTable(l, 1);
    EXPECT_EQ(l.GetColumnCount(), 5);
    EXPECT_EQ(l.GetColumnTitle(0), QStringLiteral(u"序号"));
    // The number column is 50 wide with check boxes and 35 without, as the plain list at the end
    // shows.
    EXPECT_EQ(l.GetColumnWidth(0), 50);
    EXPECT_EQ(l.GetColumnAlign(0), 2);
    EXPECT_EQ(l.GetColumnTitle(3), QStringLiteral(u"金额"));
    EXPECT_EQ(l.GetColInfo(3)->dataKind, 6);
    // The table's width includes the number column: 50 + 240 = 290.
    EXPECT_EQ(l.GetTblWidth(), 50 + 4 * 60);
    l.SetColumnFormat(2, 1);
    EXPECT_EQ(l.GetColumnAlign(2), 1);

    // The return value does not tell whether the rows changed. 20 gives 0 and the height stays 18;
    // 10 gives 1, yet the header's section size is still 18; 16 gives 1 and takes effect.
    EXPECT_EQ(l.SetRowHeight(20), 0);
    EXPECT_EQ(l.GetRowHeight(), 18u);
    EXPECT_EQ(l.SetRowHeight(10), 1);
    EXPECT_EQ(l.verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(l.SetRowHeight(16), 1);
    EXPECT_EQ(l.verticalHeader()->defaultSectionSize(), 16);

    CAdvListCtrl plain;
    initTable(plain);
    EXPECT_EQ(plain.GetColumnWidth(0), 35);
}

TEST(AdvListModel, RowIDsSurviveDeletesAndSwaps)
{
    CAdvListCtrl l;
    initTable(l);
    for (int i = 0; i < 5; ++i)
        l.AddRow({QString::number(i + 1), QStringLiteral("n%1").arg(i), "1", "2", ""}, QStringLiteral("id%1").arg(i));
    l.AddRow(QStringLiteral("6|n5|3|4|"), u'|');   // no ID: cell 1 becomes it
    EXPECT_EQ(ids(l), QStringList({"id0", "id1", "id2", "id3", "id4", "n5"}));
    l.DeleteRow(2);
    l.DeleteRow(99);   // outside: ignored
    EXPECT_EQ(ids(l), QStringList({"id0", "id1", "id3", "id4", "n5"}));
    // IDs and cells move together, but column 0 stays in place. The numbers still show the gap
    // left by the deleted row 3, since neither a deletion nor a swap renumbers.
    l.SwapTwoRow(0, 1, 0);
    EXPECT_EQ(ids(l), QStringList({"id1", "id0", "id3", "id4", "n5"}));
    EXPECT_EQ(column(l, 1), QStringList({"n1", "n0", "n3", "n4", "n5"}));
    EXPECT_EQ(column(l, 0), QStringList({"1", "2", "4", "5", "6"}));   // row numbers stay
    EXPECT_EQ(l.GetSelectedItem(), 0);
    // Five rows are left, so 5 is the first index past the end; it and -1 give an empty ID.
    EXPECT_EQ(l.GetRowID(5), QString());
    EXPECT_EQ(l.GetRowID(-1), QString());
    quint32 row = 0;
    // The value from GetLParamByRowIdx identifies a row and must lead back to the index it was
    // taken from.
    ASSERT_TRUE(l.GetItemByLParam(l.GetLParamByRowIdx(3), &row));
    EXPECT_EQ(row, 3u);
    QString id;
    ASSERT_TRUE(l.GetSelectedItemID(id));
    // Row 0 is selected, and after the swap it holds the record id1.
    EXPECT_EQ(id, "id1");
    QHash<QString, QString> upd{{"c1", "renamed"}};
    l.UpdateRow(4, &upd);
    EXPECT_EQ(l.GetItemText(4, 1), "renamed");
    // The return value is the number of rows added, here 2. Neither line names an ID, so cell 1
    // serves as one.
    EXPECT_EQ(l.AddRows({"7|a", "8|b"}, u'|'), 2);
    EXPECT_EQ(l.GetItemCount(), 7);
    // Refused with 0: a single cell without an ID leaves no cell 1 to take it from. A row without
    // cells is refused even when it has an ID.
    EXPECT_EQ(l.AddRow(QStringList{"x"}, QString()), 0);
    EXPECT_EQ(l.AddRow(QStringList(), QStringLiteral("id")), 0);
    l.DeleteAllRows();
    EXPECT_EQ(l.GetItemCount(), 0);
    // A cleared list must take rows again and derive the ID from cell 1 as before.
    l.AddRow({"1", "again"}, QString());
    EXPECT_EQ(l.GetRowID(0), "again");
}

TEST(AdvListModel, CheckListFollowsChecksAndSwaps)
{
    // Declared before the list, so the list is destroyed first and leaves its parent. In the other
    // order the parent would delete an object that lives on the stack.
    QWidget parent;
    CAdvListCtrl l;
    l.setParent(&parent);
    l.SetDlgCtrlID(1001);
    initTable(l, 1);
    for (int i = 0; i < 5; ++i)
        l.AddRow({QString::number(i + 1), QStringLiteral("k%1").arg(i)}, QStringLiteral("id%1").arg(i));
    // Attached after the rows are added, so only the check changes below are counted: row 3 on,
    // row 1 on, row 3 off. The repeated call for row 1 adds nothing.
    QSignalSpy spy(&l, &CAdvListCtrl::itemChanged);
    l.CheckItem(3, 1);
    l.CheckItem(1, 1);
    l.CheckItem(1, 1);   // no change: no notice
    l.CheckItem(3, 0);
    ASSERT_EQ(spy.count(), 3);
    // The notice carries the control ID first and the row second.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1001);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 3);
    // The check list holds the rows' identifying values as text, not their indexes, which is why
    // it survives the swap below.
    EXPECT_EQ(l.GetCheckList(), QStringList({QString::number(l.GetLParamByRowIdx(1))}));
    EXPECT_TRUE(l.IsItemChecked(1));
    EXPECT_FALSE(l.IsItemChecked(3));

    l.SwapTwoRow(1, 2, 2);   // the checked record moves down with its check
    EXPECT_TRUE(l.IsItemChecked(2));
    EXPECT_FALSE(l.IsItemChecked(1));
    QString id;
    int row = -1;
    // Looks up by position in the check list and gives the record's ID with its present row, 2
    // after the swap. With one entry in the list, position 1 fails.
    ASSERT_TRUE(l.GetRowIDByCheckIdx(0, id, row));
    EXPECT_EQ(id, "id1");
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(l.GetRowIDByCheckIdx(1, id, row));

    // Checks the rows whose text in column 1 is in the comma-separated list. The earlier check of
    // id1 stays, which makes three.
    l.CheckItems(1, "k0,k4", 1);
    EXPECT_TRUE(l.IsItemChecked(0));
    EXPECT_TRUE(l.IsItemChecked(4));
    EXPECT_EQ(l.GetCheckList().size(), 3);
    // Row 0 was checked as k0, so its entry leaves the check list with it, and id1 moves up to row
    // 1.
    l.DeleteRow(0);
    EXPECT_EQ(l.GetCheckList().size(), 2);
    // the check box is the model's check state of column 0
    EXPECT_EQ(l.model()->data(l.model()->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The way back: a change made through the model, as a click in the view does, must reach
    // IsItemChecked too.
    l.model()->setData(l.model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(l.IsItemChecked(1));
}

TEST(AdvListModel, TotalRowFollowsDeletesAndUpdates)
{
    Catalog cat;
    cat.add(2, "付款单", {F("id", "varchar", "编号"), F("amt", "money|sum", "金额"), F("qty", "int|sum", "数量"),
                       F("note", "varchar", "备注")}, true);
    CAdvListCtrl l;
    initList(l, 2, {"编号", "金额", "数量", "备注"});
    ASSERT_EQ(l.GetColumnCount(), 5);
    l.AddRow({"1", "A1", CAdvListCtrl::MoneyText(1000), "12", ""}, "A1");
    l.AddRow({"2", "A2", CAdvListCtrl::MoneyText(234.5), "3", ""}, "A2");
    // AddRow does not feed the totals here: the test sets the column sums itself, 1000 + 234.5 and
    // 12 + 3, and AddSumLine then shows them.
    l.SetColSum(2, 1234.5);
    l.SetColSum(3, 15);
    l.AddSumLine();
    ASSERT_EQ(l.GetItemCount(), 3);
    EXPECT_TRUE(l.HasSumRow());
    EXPECT_EQ(l.GetItemText(2, 0), QStringLiteral(u"合计"));
    EXPECT_EQ(l.GetItemText(2, 2), "1,234.50");
    EXPECT_EQ(l.GetItemText(2, 3), "15");
    // The note field has no sum mark, so its cell in the total row is empty.
    EXPECT_EQ(l.GetItemText(2, 4), "");
    EXPECT_EQ(l.GetRowID(2), QString());   // the total row has no ID
    EXPECT_EQ(l.GetRowID(1), "A2");
    // The last data row counts as the last one, although the total row stands below it.
    EXPECT_TRUE(l.IsLastRow(1));

    l.DeleteRow(1);
    // The deleted row's cells are taken off the sums: 1,234.50 - 234.50 and 15 - 3.
    EXPECT_EQ(l.GetItemText(1, 2), "1,000.00");
    EXPECT_EQ(l.GetItemText(1, 3), "12");
    QHash<QString, QString> upd{{"amt", "1500"}};
    // The new amount comes as a plain number, is shown as money, and moves the total by the
    // difference of 500.
    l.UpdateRow(0, &upd);
    EXPECT_EQ(l.GetItemText(0, 2), "1,500.00");
    EXPECT_EQ(l.GetItemText(1, 2), "1,500.00");
    l.DeleteRow(0);   // only the total row was left: it goes too
    EXPECT_EQ(l.GetItemCount(), 0);
    // The sum itself returns to 0 with the last row, so it cannot leak into later rows.
    EXPECT_EQ(l.GetColSum(2), 0);
}

TEST(AdvListModel, LocalSortKeepsTheTotalRowLastAndComparesByKind)
{
    CAdvListCtrl l;
    initTable(l);
    // Chosen so that a plain text comparison goes wrong: as texts, 1,000 sorts before 20 and 999,
    // and 10:00:00 before 9:00:00.
    const QStringList rows[] = {
        {"1", "b", "1,000", "5.00", "2024-01-05 9:00:00"},
        {"2", "a", "999", "12.00", "2024-01-05 10:00:00"},
        {"3", "c", "20", "1,000.00", "2023-12-31 23:00:00"},
    };
    for (const QStringList &r : rows)
        l.AddRow(r, QString());
    l.OnColumnClick(2, false);   // the first click on a column after no key sorts descending? no key: ascending flag was 0
    const QList<QPair<int, int>> keys = l.GetSortKeys();
    ASSERT_EQ(keys.size(), 1);
    // The direction is read from the key and not assumed; the check after the next click expects
    // the reverse of it.
    const bool asc = keys[0].second;
    EXPECT_EQ(column(l, 2), asc ? QStringList({"20", "999", "1,000"}) : QStringList({"1,000", "999", "20"}));
    l.OnColumnClick(2, false);   // a second click reverses
    EXPECT_EQ(column(l, 2), !asc ? QStringList({"20", "999", "1,000"}) : QStringList({"1,000", "999", "20"}));
    // Unlike a swap, a sort renumbers, so column 0 counts 1 to 3 in the new order.
    EXPECT_EQ(column(l, 0), QStringList({"1", "2", "3"}));

    // date-times compare as moments: 9 o'clock before 10 o'clock
    l.OnColumnClick(4, false);
    // Clicks once more if the first click sorted descending, so the order checked next is the
    // ascending one.
    if (!l.GetSortKeys()[0].second)
        l.OnColumnClick(4, false);
    EXPECT_EQ(column(l, 1), QStringList({"c", "b", "a"}));
    // Ctrl adds a second ascending key and keeps the first
    l.OnColumnClick(1, true);
    ASSERT_EQ(l.GetSortKeys().size(), 2);
    // A key is a pair of column index and direction, with 1 for ascending.
    EXPECT_EQ(l.GetSortKeys()[1], qMakePair(1, 1));
    EXPECT_EQ(l.IsColSortByAsc(1), 1);
    EXPECT_EQ(l.IsColSortByAsc(4), 1);
    l.OnColumnClick(1, true);   // again: its direction turns
    EXPECT_EQ(l.IsColSortByAsc(1), 0);

    // With the sort attribute at 0 a click on a header leaves the rows as they are.
    l.SetSortAttr(0);
    const QStringList before = column(l, 1);
    l.OnColumnClick(3, false);
    EXPECT_EQ(column(l, 1), before);

    // a list with a total row keeps it last, numbered 合计
    Catalog cat;
    cat.add(3, "单", {F("id", "varchar", "编号"), F("amt", "money|sum", "金额")}, true);
    CAdvListCtrl t;
    initList(t, 3, {"编号", "金额"});
    t.AddRow({"1", "x", "5.00"}, "x");
    t.AddRow({"2", "y", "300.00"}, "y");
    t.AddRow({"3", "z", "20.00"}, "z");
    t.SetColSum(2, 325);
    t.AddSumLine();
    t.OnColumnClick(2, false);
    t.OnColumnClick(2, false);
    EXPECT_EQ(column(t, 0), QStringList({"1", "2", "3", QStringLiteral(u"合计")}));
    EXPECT_EQ(t.GetItemText(3, 2), "325.00");
    const QStringList amounts = column(t, 2).mid(0, 3);
    // Either direction is accepted; what counts is that 5, 20 and 300 are ordered as numbers, with
    // the total outside the order.
    EXPECT_TRUE(amounts == QStringList({"5.00", "20.00", "300.00"}) || amounts == QStringList({"300.00", "20.00", "5.00"}));
    // The callback takes two row identifiers and the list's address as an integer. The total row
    // compares as greater on either side, here 1 and then -1, which keeps it last.
    EXPECT_EQ(CAdvListCtrl::SortCBFunc(t.GetLParamByRowIdx(3), t.GetLParamByRowIdx(0), qintptr(&t)), 1);
    EXPECT_EQ(CAdvListCtrl::SortCBFunc(t.GetLParamByRowIdx(0), t.GetLParamByRowIdx(3), qintptr(&t)), -1);
}

TEST(AdvListModel, ColumnsFromADataObjectAndAMissingCaption)
{
    Catalog cat;
    cat.add(4, "客户", {F("id", "varchar", "编号"), F("d", "datetime", "日期"), F("m", "money", "金额"),
                      F("n", "int", "数量"), F("s", "varchar", "名称")}, false);
    CAdvListCtrl l;
    QStringList sorts{QStringLiteral(u"金额"), QStringLiteral(u"↑"), QStringLiteral(u"名称"), QStringLiteral(u"↓")};
    // Columns follow the order of these captions, not that of the object's fields: 名称 comes first,
    // so column 1 is the field s, declared last.
    initList(l, 4, {"名称", "日期", "金额", "数量"}, 0, &sorts);
    ASSERT_EQ(l.GetColumnCount(), 5);
    EXPECT_EQ(l.GetColInfo(1)->dataKind, 1);
    EXPECT_EQ(l.GetColInfo(2)->dataKind, 2);
    EXPECT_EQ(l.GetColInfo(3)->dataKind, 6);
    EXPECT_EQ(l.GetColInfo(4)->dataKind, 5);
    EXPECT_EQ(l.GetColInfo(1)->name, "s");
    EXPECT_EQ(l.GetColumnWidth(0), 40);
    // Captions are turned into column indexes and arrows into flags, in the given order: 金额
    // ascending is {3, 1} and 名称 descending is {1, 0}.
    EXPECT_EQ(l.GetSortKeys(), (QList<QPair<int, int>>{{3, 1}, {1, 0}}));
    EXPECT_EQ(l.GetRowID(0), QString());

    kp::test::MessageBoxScript box;
    box.answer(IDOK);
    CAdvListCtrl bad;
    initList(bad, 4, {"名称", "电话"});
    EXPECT_EQ(box.last().text, QStringLiteral(u"客户 不包含字段 电话 "));
    // One unknown caption drops the whole set-up: neither the valid 名称 nor the number column is
    // left.
    EXPECT_EQ(bad.GetColumnCount(), 0);
}

// Owner rows after a local sort: rows added, cells changed (a long one, an emptied one), rows swapped
// and removed keep their own texts, and the row numbers follow the order.
TEST(AdvListModel, RowsAddedAndChangedAfterASort)
{
    CAdvListCtrl l;
    initTable(l);
    // A second copy of the rows, changed by hand in step with the list and compared cell by cell
    // at the end.
    QList<QStringList> want;
    for (int i = 0; i < 700; ++i) {
        // The numbers repeat every 37 rows, so the sort meets many equal keys, and the names run
        // against the order of adding.
        const QStringList r{QString::number(i + 1), QStringLiteral(u"名%1").arg(699 - i), QString::number(i % 37), "", ""};
        l.AddRow(r, QStringLiteral("id%1").arg(i));
        want << r;
    }
    l.OnColumnClick(2, false);
    if (!l.GetSortKeys()[0].second)
        l.OnColumnClick(2, false);
    // Stable on purpose: rows with equal numbers must keep the order they were added in, and the
    // list has to do the same.
    std::stable_sort(want.begin(), want.end(), [](const QStringList &a, const QStringList &b) { return a[2].toInt() < b[2].toInt(); });
    for (int i = 0; i < want.size(); ++i)
        want[i][0] = QString::number(i + 1);
    // A row added after a sort goes to the end and is not sorted in, though its 5 would belong
    // further up.
    l.AddRow({"701", "added", "5", "1.00", ""}, QStringLiteral("id700"));
    want << QStringList{"701", "added", "5", "1.00", ""};
    const QString longText(50000, u'长');
    ASSERT_EQ(l.SetItemText(3, 4, longText), 1);
    want[3][4] = longText;
    ASSERT_EQ(l.SetItemText(10, 1, QString()), 1);
    want[10][1] = QString();
    ASSERT_EQ(l.SetItemText(700, 2, QStringLiteral("6")), 1);
    want[700][2] = "6";
    l.SwapTwoRow(0, 699, 0);
    // Starts at 1 because a swap leaves the row numbers in place.
    for (int c = 1; c < 5; ++c)
        std::swap(want[0][c], want[699][c]);
    l.DeleteRow(5);
    want.removeAt(5);
    ASSERT_EQ(l.GetItemCount(), want.size());
    for (int r = 0; r < want.size(); ++r)
        for (int c = 0; c < 5; ++c)
            ASSERT_EQ(l.GetItemText(r, c), want[r][c]) << r << "," << c;
    // The added row stood at index 700 and moved up by one with the deletion, keeping its ID.
    EXPECT_EQ(l.GetRowID(l.GetItemCount() - 1), "id700");
    // a sort after the changes sees the changed texts
    l.OnColumnClick(1, false);
    if (!l.GetSortKeys()[0].second)
        l.OnColumnClick(1, false);
    // The emptied name sorts first, and the Latin text added comes before the names that begin
    // with 名.
    EXPECT_EQ(l.GetItemText(0, 1), QString());
    EXPECT_EQ(l.GetItemText(1, 1), "added");
    EXPECT_EQ(column(l, 0).mid(0, 3), QStringList({"1", "2", "3"}));

    // a first cell that only looks like a row number stays as given
    CAdvListCtrl m;
    initTable(m);
    // Kept as a number, 007 would come back as 7 and the empty cell as some digit.
    for (const char *first : {"007", "1234567890", "12", "-3", ""})
        m.AddRow({QString::fromLatin1(first), "x"}, QString());
    EXPECT_EQ(column(m, 0), QStringList({"007", "1234567890", "12", "-3", ""}));
}
