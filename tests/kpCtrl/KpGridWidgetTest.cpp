// Painting and interaction of the grid, shown under the offscreen platform.
#include "TestGrid.h"
#include "kpCtrl/AdvComboBox.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
// Expected fill colours, compared exactly with pixels of the grabbed image. The sample points must
// therefore miss text and grid lines.
const QColor kHeadBk(228, 236, 247), kCurrHead(255, 192, 111), kReadonly(252, 248, 231);

// One intercepted message box, with its arguments kept as the hook received them.
struct Box {
    QString text, caption;
    unsigned type = 0;
};

// Each test gets its own shown 700 x 300 grid, and message boxes are recorded in boxes instead of
// waiting for a user. The helpers send events straight to a widget, so handlers have finished by
// the time the next expectation runs.
class GridFixture : public ::testing::Test
{
protected:
    TestGrid g;
    QList<Box> boxes;

    // The hook is set through the class and not through g, so it outlives a test; TearDown puts
    // the earlier one back.
    CKpGridCtrl::MessageBoxHook savedHook;

    void SetUp() override
    {
        savedHook = CKpGridCtrl::GetMessageBoxHook();
        // The lambda captures this, so it must not stay installed once the fixture is gone. It
        // answers 1 to the caller.
        CKpGridCtrl::SetMessageBoxHook([this](QWidget *, const QString &t, const QString &c, unsigned type) {
            boxes.append({t, c, type});
            return 1;
        });
        g.resize(700, 300);
        g.show();
        settle();
    }
    void TearDown() override { CKpGridCtrl::SetMessageBoxHook(savedHook); }

    static void settle()
    {
        // Several rounds, because handling one event may post another that a single pass could
        // leave waiting.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Centre of a body cell with the default sizes (head band 45 x 90, cells 72 x 25).
    static QPoint cellCentre(unsigned long r, unsigned long c)
    {
        // Indexes start at 1. Cell (4, 4) gives x = 90 + 3 * 72 + 36 = 342 and y = 45 + 3 * 25 +
        // 12 = 132. The result holds only while the grid is unscrolled and no size before the cell
        // has changed.
        return QPoint(90 + int(c - 1) * 72 + 36, 45 + int(r - 1) * 25 + 12);
    }
    void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs)
    {
        // b is the button that caused the event and bs the buttons held after it. A drag move
        // therefore passes NoButton with the left button in bs, and a release passes NoButton as
        // bs.
        QWidget *vp = g.viewport();
        QMouseEvent e(t, QPointF(p), vp->mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, p, b, b);
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    static void key(QWidget *w, int k)
    {
        // Sends a press without text or release, directly to w whether or not it has the focus.
        // That lets a test choose between the editor and the grid as the receiver.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void wheel(int delta)
    {
        // The delta goes in as the angle, where 120 is one notch and negative turns towards the
        // user; the pixel delta stays null.
        QWidget *vp = g.viewport();
        QWheelEvent e(QPointF(200, 100), vp->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
    QImage shot()
    {
        // Pending layout and scroll bar changes must be handled first, or the image and the shown
        // row numbers could be from before them.
        settle();
        return g.viewport()->grab().toImage();
    }
    std::pair<unsigned long, unsigned long> curr() const { return {g.GetCurrRowIdx(), g.GetCurrColIdx()}; }
    using RC = std::pair<unsigned long, unsigned long>;
};
} // namespace

TEST_F(GridFixture, PaintsHeadsCellsAndMergedRangesAndSavesTheImage)
{
    g.SetRowCount(12);
    g.SetCellText(0, 1, QStringLiteral(u"材料名称"));
    g.SetCombine(0, 0, 1, 3);
    g.SetCellText(0, 4, QStringLiteral(u"数量"));
    g.SetCellText(0, 5, QStringLiteral(u"单价"));
    g.SetColHAlign(5, 1);
    // From here on the rows below row 3 lie 35 pixels lower than cellCentre computes.
    g.SetRowHeight(3, 60);
    g.SetCellText(1, 1, QStringLiteral(u"水泥"));
    g.SetCellText(1, 4, QStringLiteral("12"));
    g.SetCellText(1, 5, QStringLiteral("35.50"));
    g.SetCellText(3, 1, QStringLiteral(u"一段很长的说明文字，在窄列里会折成好几行，放不下的行不画"));
    g.SetCellText(2, 2, QStringLiteral(u"只读"));
    g.SetCellReadonly(2, 2, 1);
    g.SetRowReadonly(5, 1);
    g.UpdateCurrCell(2, 2);
    QImage img = shot();
    ASSERT_FALSE(img.isNull());
    const QString out = QDir(qEnvironmentVariable("KP_BINARY_DIR", QDir::tempPath())).filePath("kpCtrl_grid.png");
    EXPECT_TRUE(img.save(out)) << out.toStdString();

    // x = 300 lies in column 3 (234 to 305) while the current cell is in column 2. The highlight
    // there shows that the merged box is painted as one.
    EXPECT_EQ(QColor(img.pixel(300, 20)), kCurrHead); // the merged head box, current column inside it
    EXPECT_EQ(QColor(img.pixel(3, cellCentre(2, 1).y())), kCurrHead); // current row in the order column
    // With row 3 at 60 high, y = 132 falls inside row 3 (95 to 154). It is not the current row, so
    // its order cell has the plain head colour.
    EXPECT_EQ(QColor(img.pixel(3, cellCentre(4, 1).y())), kHeadBk);
    // 30 pixels right of the centre is x = 228, still inside column 2 (162 to 233) but beyond the
    // short centred text.
    EXPECT_EQ(QColor(img.pixel(cellCentre(2, 2).x() + 30, cellCentre(2, 2).y())), kReadonly);
    // The y is built from the head band, rows 1 and 2, the tall row 3, row 4 and half of row 5: 45
    // + 50 + 60 + 25 + 12 = 192.
    EXPECT_EQ(QColor(img.pixel(500, 45 + 25 * 2 + 60 + 25 + 12)), kReadonly); // read-only row 5
    EXPECT_EQ(QColor(img.pixel(cellCentre(2, 2).x() - 35, cellCentre(2, 2).y())), QColor(Qt::black)); // outline
    // Row 9 starts at 45 + 50 + 60 + 5 * 25 = 280 and would end at 305, past the 300 high widget,
    // so a partly visible row counts as shown.
    EXPECT_EQ(g.GetLastShownRow(), 9u); // row 3 is 60 high
    EXPECT_EQ(g.GetLastShownCol(), 7u);

    g.UpdateCurrCell(2, 5);
    img = shot();
    // Column 5 is outside the merged columns, so the box has to lose its highlight when the
    // current cell moves there.
    EXPECT_EQ(QColor(img.pixel(300, 20)), kHeadBk);
    EXPECT_EQ(QColor(img.pixel(cellCentre(1, 5).x() - 30, 40)), kCurrHead); // head cell of the current column
}

TEST_F(GridFixture, WrappedTextDrawsOnlyTheLinesThatFit)
{
    const QString longText = QStringLiteral(u"一二三四五六七八九十一二三四五六七八九十");
    g.SetCellText(1, 1, longText);
    QImage img = shot();
    // Counts pixel lines between top and bottom that hold at least one dark pixel. The x range
    // stays inside column 1 (90 to 161) so that its borders are not taken for text, and the break
    // counts a line once however much ink it has.
    auto inkRows = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 91; x < 160; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    ++n;
                    break;
                }
        return n;
    };
    // Row 1 spans y 45 to 69 at its default height, which leaves room for one line of text; this
    // is the yardstick for the taller row.
    const int oneRow = inkRows(46, 69);
    EXPECT_GT(oneRow, 5);
    g.SetRowHeight(1, 100);
    img = shot();
    EXPECT_GT(inkRows(46, 144), 2 * oneRow); // several lines now
    EXPECT_EQ(inkRows(46, 49), 0);          // centred, not from the top
}

TEST_F(GridFixture, ScrollBarsFollowTheOverflow)
{
    g.resize(400, 200);
    g.SetRowCount(30);
    settle();
    shot();
    EXPECT_TRUE(g.verticalScrollBar()->isVisible());
    // The bar's value is the number of the first shown row, so it starts at 1. Its maximum for 30
    // rows is 29, which still leaves the last two rows in view.
    EXPECT_EQ(g.verticalScrollBar()->minimum(), 1);
    EXPECT_EQ(g.verticalScrollBar()->maximum(), 29);
    EXPECT_EQ(g.IsSBVis(1), 1);

    // 80 pixels are less than the 90 of the order column, so no body column has room. Column 1
    // then carries -1 as its left edge.
    g.resize(80, 200);
    shot();
    EXPECT_EQ(g.m_bColsOverflow, 1);
    EXPECT_EQ(g.m_arrCols[1].nLeftX, -1);
}

TEST_F(GridFixture, WheelScrollsWholeRows)
{
    g.SetRowCount(30);
    shot();
    // Two notches down move the first row from 1 to 3.
    wheel(-240);
    EXPECT_EQ(g.GetFirstShownRow(), 3u);
    // Less than a notch does nothing and is not saved up. If the -100 were kept, the next +120
    // would leave only 20 and the grid would stay at row 3.
    wheel(-100);
    EXPECT_EQ(g.GetFirstShownRow(), 3u);
    wheel(120);
    EXPECT_EQ(g.GetFirstShownRow(), 2u);
    EXPECT_EQ(g.verticalScrollBar()->value(), 2);
    // Ten notches up from row 2 stop at row 1.
    wheel(1200);
    EXPECT_EQ(g.GetFirstShownRow(), 1u);
}

TEST_F(GridFixture, DraggingAColumnBorderResizes)
{
    shot();
    const int y = 60, border = 90 + 72;
    // The hover comes first: it puts the grid into state 8 with the resize cursor, and the press
    // then turns 8 into 9, the drag itself.
    mouse(QEvent::MouseMove, QPoint(border - 1, y), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g.GetMouseState(), 8);
    EXPECT_EQ(g.viewport()->cursor().shape(), Qt::SizeHorCursor);
    mouse(QEvent::MouseButtonPress, QPoint(border - 1, y), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(g.GetMouseState(), 9);
    // The pointer goes from x = 161 to 191, so the width grows by 30, from 72 to 102.
    mouse(QEvent::MouseMove, QPoint(border + 29, y), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(border + 29, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.GetColWidth(1), 102);
    // The pointer still rests on the moved border, so the state falls back to hovering and not to
    // 0.
    EXPECT_EQ(g.GetMouseState(), 8);

    // Pressed on the pixel right of the border: still the column left of it.
    EXPECT_EQ(g.GetHeadWidth(), 72); // recomputed from the order column's width
    // The order column is now 72 wide instead of 90, so column 1 ends at 72 + 102 = 174 and not at
    // 192.
    const int b2 = 72 + 102;
    mouse(QEvent::MouseMove, QPoint(b2 + 1, y), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g.GetMouseState(), 8);
    mouse(QEvent::MouseButtonPress, QPoint(b2 + 1, y), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(g.GetMouseState(), 9);
    // There is no move between press and release, so the new width comes from the release point:
    // 175 to 25 is -150, and the absolute value of 102 - 150 is kept.
    mouse(QEvent::MouseButtonRelease, QPoint(b2 + 1 - 150, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.GetColWidth(1), 48); // |102 - 150|
    EXPECT_EQ(g.GetColWidth(2), 72);

    // A row border.
    const int rb = 45 + 25;
    // Row borders use state 6 for hovering. Row 1 ends at y = 70, and the drag from 69 to 79 adds
    // 10 to its 25.
    mouse(QEvent::MouseMove, QPoint(300, rb - 1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g.GetMouseState(), 6);
    mouse(QEvent::MouseButtonPress, QPoint(300, rb - 1), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(300, rb + 9), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.GetRowHeight(1), 35);
}

TEST_F(GridFixture, KeysMoveTheCurrentCell)
{
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    // Row 6, column 7 is the last cell of a grid with default counts, which is why Tab has nowhere
    // to go but the start.
    g.SetCellFocus(6, 7);
    ASSERT_EQ(curr(), RC(6, 7));
    // The grid reuses one text editor for the cells it visits, so ed stays valid through the moves
    // below.
    QPlainTextEdit *ed = g.GetEditBox();
    ASSERT_TRUE(ed);
    EXPECT_TRUE(ed->isVisible());
    key(ed, Qt::Key_Tab);
    EXPECT_EQ(curr(), RC(1, 1)); // wraps to the first body cell

    g.SetCellText(2, 3, QStringLiteral("abc"));
    g.SetCellFocus(2, 3);
    EXPECT_EQ(ed->toPlainText(), "abc");
    // The caret starts behind "abc" at 3, so Left has room inside the text and the editor keeps
    // the key.
    key(ed, Qt::Key_Left);
    EXPECT_EQ(curr(), RC(2, 3));
    EXPECT_EQ(ed->textCursor().position(), 2); // the caret moved
    // In an empty editor the caret cannot move left, so the same key now leaves the cell.
    ed->setPlainText(QString());
    key(ed, Qt::Key_Left);
    EXPECT_EQ(curr(), RC(2, 2));
    key(ed, Qt::Key_Down);
    EXPECT_EQ(curr(), RC(3, 2));
    // Return goes one cell to the right, as Tab does, and not down.
    key(ed, Qt::Key_Return);
    EXPECT_EQ(curr(), RC(3, 3));
    g.SetCellFocus(1, 1);
    key(ed, Qt::Key_Left);
    EXPECT_EQ(curr(), RC(1, 1)); // nothing before the first body cell
    key(ed, Qt::Key_Up);
    EXPECT_EQ(curr(), RC(1, 1));
    // Sent to the grid itself: the move does not depend on the editor receiving the key.
    key(&g, Qt::Key_Tab);
    EXPECT_EQ(curr(), RC(1, 2));
}

TEST_F(GridFixture, EditorsStoreTextOnBlurAndEmptyCellsShowEmpty)
{
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    g.SetCellText(2, 1, QStringLiteral("written"));
    g.SetCellFocus(2, 1);
    QPlainTextEdit *ed = g.GetEditBox();
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->toPlainText(), "written");
    ed->setPlainText(QStringLiteral(u"改过"));
    // Leaving the cell passes the editor's text to OnCellBlur and stores it; the answer 1 permits
    // the move.
    key(ed, Qt::Key_Tab);
    EXPECT_EQ(g.text(2, 1), QStringLiteral(u"改过"));
    EXPECT_TRUE(g.calls.contains(QStringLiteral(u"blur 2,1 改过")));
    EXPECT_EQ(ed->toPlainText(), ""); // (2, 2) was never written
    key(ed, Qt::Key_Tab);
    // Starts as "x" so that the empty string can only have come from GetCellText.
    QString s = "x";
    EXPECT_EQ(g.GetCellText(2, 2, s), 1);
    EXPECT_EQ(s, "");

    // A vetoed blur keeps the cell; the keyboard leaves the editor hidden.
    g.blurAnswer = 0;
    ed->setPlainText(QStringLiteral("bad"));
    key(ed, Qt::Key_Tab);
    EXPECT_EQ(curr(), RC(2, 3));
    EXPECT_FALSE(ed->isVisible());
    // A click elsewhere brings the editor back to the cell.
    click(cellCentre(4, 4));
    EXPECT_EQ(curr(), RC(2, 3));
    EXPECT_TRUE(ed->isVisible());
    // Once the blur is accepted, the same click stores "bad" in the cell being left and moves on.
    g.blurAnswer = 1;
    click(cellCentre(4, 4));
    EXPECT_EQ(curr(), RC(4, 4));
    EXPECT_EQ(g.text(2, 3), "bad");

    // Read-only cells get no editor.
    g.SetCellReadonly(5, 2, 1);
    click(cellCentre(5, 2));
    EXPECT_EQ(curr(), RC(5, 2));
    EXPECT_FALSE(ed->isVisible());
}

TEST_F(GridFixture, ComboColumnsSelectAndValidate)
{
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    g.SetColInputStyle(3, KGC_IT_COMBO);
    g.SetComboDFString(3, {QStringLiteral(u"甲"), QStringLiteral(u"乙"), QStringLiteral("Ab")});
    g.SetCellFocus(2, 3);
    CAdvComboBox *cb = g.GetColComboBox(3);
    ASSERT_TRUE(cb);
    EXPECT_TRUE(cb->isVisible());
    // Three strings give four items: one stands before them at index 0, so 甲 is 1 and 乙 is 2.
    EXPECT_EQ(cb->count(), 4);
    settle();
    const QString out =
        QDir(qEnvironmentVariable("KP_BINARY_DIR", QDir::tempPath())).filePath("kpCtrl_grid_combo.png");
    EXPECT_TRUE(g.grab().save(out)) << out.toStdString();
    cb->setCurrentIndex(1);
    key(cb, Qt::Key_Down);
    EXPECT_EQ(curr(), RC(2, 3)); // the selection moves, not the cell
    EXPECT_EQ(cb->currentIndex(), 2);
    EXPECT_TRUE(g.calls.contains("sel 2,3 2"));
    // Leaving the cell stores the text of the chosen item, not its index.
    key(cb, Qt::Key_Tab);
    EXPECT_EQ(g.text(2, 3), QStringLiteral(u"乙"));
    EXPECT_EQ(curr(), RC(2, 4));

    g.SetCellFocus(3, 3);
    // Text that matches no item is refused: one message appears, the current cell stays and the
    // text is not stored.
    cb->setEditText(QStringLiteral(u"丁"));
    key(cb, Qt::Key_Tab);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral(u"没有该选项，请重新填写或选择！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral(u"错误提示"));
    EXPECT_EQ(boxes[0].type, 0x40u);
    EXPECT_EQ(curr(), RC(3, 3));
    QString s;
    g.GetCellText(3, 3, s);
    EXPECT_NE(s, QStringLiteral(u"丁"));

    cb->setEditText(QStringLiteral("ab")); // items match without regard to case
    key(cb, Qt::Key_Return);
    EXPECT_EQ(boxes.size(), 1);
    // The text is stored as typed, not in the spelling of the matching item "Ab". The box count of
    // 1 shows that no second message came.
    EXPECT_EQ(g.text(3, 3), "ab");
    EXPECT_EQ(curr(), RC(3, 4));
}

TEST_F(GridFixture, MouseClicksAndDoubleClickNotice)
{
    QStringList order;
    // Signals go into the same list as the virtual calls, so their order can be compared.
    QObject::connect(&g, &CKpGridCtrl::KpNotify, [&](CKpGridCtrl *p, unsigned, int code) {
        EXPECT_EQ(p, &g);
        g.calls << QString("notify %1").arg(code);
    });
    click(cellCentre(3, 2));
    EXPECT_EQ(curr(), RC(3, 2));
    mouse(QEvent::MouseButtonDblClick, cellCentre(4, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(curr(), RC(4, 5));
    const qsizetype i = g.calls.indexOf("dbl 4,5");
    // Both assertions guard the index used below; without the entry, indexOf gives -1.
    ASSERT_GE(i, 0);
    ASSERT_LT(i + 1, g.calls.size());
    EXPECT_EQ(g.calls[i + 1], "notify -3");

    // A right click moves the current cell as well, and only then reports the click.
    click(cellCentre(5, 6), Qt::RightButton);
    EXPECT_EQ(curr(), RC(5, 6));
    EXPECT_EQ(g.calls.last(), "rclick 5,6");
}

TEST_F(GridFixture, MovingBelowTheShownRowsScrolls)
{
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    g.SetRowCount(40);
    // The shown range has to be up to date for the new row count before it is read.
    shot();
    const unsigned long last = g.GetLastShownRow();
    g.SetCellFocus(last + 3, 2);
    EXPECT_GT(g.GetFirstShownRow(), 1u);
    EXPECT_GE(g.GetLastShownRow(), last + 3);
    QPlainTextEdit *ed = g.GetEditBox();
    ASSERT_TRUE(ed);
    // Scrolling until the row is partly visible would not do: the editor over it must end inside
    // the viewport.
    EXPECT_LE(ed->geometry().bottom(), g.viewport()->height());
    g.SetCellFocus(1, 2);
    EXPECT_EQ(g.GetFirstShownRow(), 1u);
}

TEST_F(GridFixture, ScrollBarActionsScrollByRows)
{
    g.resize(400, 200);
    g.SetRowCount(30);
    shot();
    QScrollBar *sb = g.verticalScrollBar();
    ASSERT_TRUE(sb->isVisible());
    // Both ways of driving the bar lead to whole rows: a single step is one row, and a slider
    // position is the number of the first row.
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g.GetFirstShownRow(), 2u);
    EXPECT_EQ(sb->value(), 2);
    sb->setSliderPosition(10); // thumb track
    EXPECT_EQ(g.GetFirstShownRow(), 10u);
    EXPECT_EQ(sb->value(), 10);
    sb->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(g.GetFirstShownRow(), 1u);
    // Steps beyond either end leave the first row at 1 or 29.
    sb->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(g.GetFirstShownRow(), 1u);
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(g.GetFirstShownRow(), 29u);
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g.GetFirstShownRow(), 29u);
}

namespace {
// Records edit changes, which TestGrid leaves out, so the call lists of the other tests have no
// such entries.
class EditWatchGrid : public TestGrid
{
public:
    void OnCellEditChange(unsigned long r, unsigned long c, QString &text) override
    {
        calls << QString("edit %1,%2 %3").arg(r).arg(c).arg(text);
    }
};
} // namespace

TEST(KpGridEditor, EditChangesAreReported)
{
    EditWatchGrid g;
    g.resize(600, 300);
    g.show();
    g.SetDefaultInputStyle(KGC_IT_EDIT);
    g.SetCellFocus(2, 2);
    ASSERT_TRUE(g.GetEditBox());
    // Replacing the text from code is reported too, without any key press.
    g.GetEditBox()->setPlainText(QStringLiteral("x1"));
    EXPECT_EQ(g.calls.last(), "edit 2,2 x1");
}

TEST_F(GridFixture, TipFlagStopsBorderDetectionOverWrittenCells)
{
    g.SetCellText(1, 1, QStringLiteral(u"提示文字"));
    shot();
    const QPoint onBorder(90 + 72 - 1, 50); // inside cell (1, 1), on its right border
    // The same move to x = 161 is made twice with only the flag changed. With tips on, the written
    // cell wins over its border and the state is 0; with tips off, the border is found.
    g.EnableTip(1);
    mouse(QEvent::MouseMove, onBorder, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g.GetMouseState(), 0);
    g.EnableTip(0);
    mouse(QEvent::MouseMove, onBorder, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(g.GetMouseState(), 8);
}
