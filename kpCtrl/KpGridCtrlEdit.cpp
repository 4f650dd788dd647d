// Grid control: scrolling, mouse, keyboard and the in-place editors.
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpGridCtrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {
// Turns mouse, wheel, keyboard and scroll-bar input into changes of the first shown cell, the
// current cell and the in-place editor. One text box serves the whole grid, while combo boxes are
// made per column. Moves by key or click hide the editor, commit its text with CellBlur, let
// CellGetFocus scroll and place the next editor, and then record the new current cell. CellBlur
// has cleared the current cell by then, so the scrolling on the way doesn't commit it again.
// Editor events come back through eventFilter into the same key and wheel handling.
constexpr int kEditID = 1;
}

// ---- scrolling ----

void CKpGridCtrl::OnVScroll(unsigned nSBCode, unsigned nPos, QScrollBar *)
{
    // Page codes move by one row, just like line codes.
    const long p = m_nVPos;
    switch (nSBCode) {
    case KGC_SB_LINEUP:
    case KGC_SB_PAGEUP:
        if (p > 1)
            --m_nFirstRow;
        break;
    case KGC_SB_THUMBPOSITION:
    case KGC_SB_THUMBTRACK:
        // nPos is an absolute 1-based position, so the row moves by the difference from the old
        // one: with 2 head rows, p = 3 and m_nFirstRow = 4, nPos = 7 gives row 8.
        m_nFirstRow = (unsigned long)(long(m_nFirstRow) + (long(nPos) - p));
        break;
    case KGC_SB_TOP:
        m_nFirstRow = m_nHeadRowCount;
        break;
    case KGC_SB_BOTTOM:
        m_nFirstRow = m_nRowCount ? m_nRowCount - 1 : 0;
        break;
    case KGC_SB_LINEDOWN:
    case KGC_SB_PAGEDOWN:
        if (p < long(m_nRowCount) - long(m_nHeadRowCount))
            ++m_nFirstRow;
        break;
    default:
        return;
    }
    if (m_nFirstRow < m_nHeadRowCount)
        m_nFirstRow = m_nHeadRowCount;
    // Commits the text and moves the editor to where the cell now lies, which needs the new
    // m_nFirstRow. Passing bKeep = 1 keeps the current cell and makes CellGetFocus skip its own
    // scrolling, which would call back into this method.
    if (m_nCurrRow || m_nCurrCol) {
        CellBlur(m_nCurrRow, m_nCurrCol, 1);
        CellGetFocus(m_nCurrRow, m_nCurrCol, 1);
    }
    // CellGetFocus may just have shown the editor, so a cell scrolled above the body is handled
    // after it; otherwise the editor would lie over the head.
    if (m_nCurrRow < m_nFirstRow) {
        if (m_pEdit)
            m_pEdit->hide();
        if (CAdvComboBox *cb = GetColComboBox(m_nCurrCol))
            cb->hide();
    }
    m_nVPos = int(m_nFirstRow - m_nHeadRowCount + 1);
    UpdateScrollPos(Qt::Vertical);
    ReDraw();
}

// Takes the same steps as OnVScroll with columns, so LINEUP means one column to the left.
void CKpGridCtrl::OnHScroll(unsigned nSBCode, unsigned nPos, QScrollBar *)
{
    const long p = m_nHPos;
    switch (nSBCode) {
    case KGC_SB_LINEUP:
    case KGC_SB_PAGEUP:
        if (p > 1)
            --m_nFirstCol;
        break;
    case KGC_SB_THUMBPOSITION:
    case KGC_SB_THUMBTRACK:
        m_nFirstCol = (unsigned long)(long(m_nFirstCol) + (long(nPos) - p));
        break;
    case KGC_SB_TOP:
        m_nFirstCol = m_nHeadColCount;
        break;
    case KGC_SB_BOTTOM:
        m_nFirstCol = m_nColCount ? m_nColCount - 1 : 0;
        break;
    case KGC_SB_LINEDOWN:
    case KGC_SB_PAGEDOWN:
        if (p < long(m_nColCount) - long(m_nHeadColCount))
            ++m_nFirstCol;
        break;
    default:
        return;
    }
    if (m_nFirstCol < m_nHeadColCount)
        m_nFirstCol = m_nHeadColCount;
    if (m_nCurrRow || m_nCurrCol) {
        CellBlur(m_nCurrRow, m_nCurrCol, 1);
        CellGetFocus(m_nCurrRow, m_nCurrCol, 1);
    }
    if (m_nCurrCol < m_nFirstCol) {
        if (m_pEdit)
            m_pEdit->hide();
        if (CAdvComboBox *cb = GetColComboBox(m_nCurrCol))
            cb->hide();
    }
    m_nHPos = int(m_nFirstCol - m_nHeadColCount + 1);
    UpdateScrollPos(Qt::Horizontal);
    ReDraw();
}

// During a slider action Qt takes the final value from the slider position once the handler
// returns, so there the position is corrected and the value left to Qt. The kpInAction property,
// set by OnScrollAction, marks that phase.
void CKpGridCtrl::UpdateScrollPos(Qt::Orientation o)
{
    QScrollBar *sb = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const int v = o == Qt::Vertical ? m_nVPos : m_nHPos;
    const QSignalBlocker block(sb);
    if (sb->isSliderDown() || property("kpInAction").toBool())
        sb->setSliderPosition(v);
    else
        sb->setValue(v);
}

void CKpGridCtrl::OnScrollAction(Qt::Orientation o, int nAction)
{
    QScrollBar *sb = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    unsigned nCode;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd: nCode = KGC_SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: nCode = KGC_SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: nCode = KGC_SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: nCode = KGC_SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: nCode = KGC_SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: nCode = KGC_SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: nCode = KGC_SB_THUMBTRACK; break;
    default: return;
    }
    const unsigned nPos = unsigned(qMax(0, sb->sliderPosition()));
    setProperty("kpInAction", true);
    if (o == Qt::Vertical)
        OnVScroll(nCode, nPos, sb);
    else
        OnHScroll(nCode, nPos, sb);
    setProperty("kpInAction", false);
}

// Finds the first row to show so that nRow still fits whole. With 100 pixels below the head, rows
// of 30, m_nFirstRow = 2 and nRow = 9, rows 8 and 7 fit (90) but row 6 would make 120, so the
// result is 7. A row taller than the space gives nRow itself.
unsigned long CKpGridCtrl::GetFirstRowToDisLast(unsigned long nRow) const
{
    const long nAvail = viewport()->height() - m_nHeadHeight;
    unsigned long f = nRow;
    long nSum = GetRowHeight(nRow);
    while (f > m_nFirstRow && nSum + GetRowHeight(f - 1) <= nAvail) {
        --f;
        nSum += GetRowHeight(f);
    }
    return qMax(f, m_nFirstRow);
}

unsigned long CKpGridCtrl::GetFirstColToDisLast(unsigned long nCol) const
{
    const long nAvail = viewport()->width() - m_nHeadWidth;
    unsigned long f = nCol;
    long nSum = GetColWidth(nCol);
    while (f > m_nFirstCol && nSum + GetColWidth(f - 1) <= nAvail) {
        --f;
        nSum += GetColWidth(f);
    }
    return qMax(f, m_nFirstCol);
}

// A wheel notch is 120 units and scrolls one row: 240 gives two calls, while a delta below 120
// does nothing because remainders aren't kept.
void CKpGridCtrl::OnMouseWheel(int nDelta)
{
    const int nNotches = qAbs(nDelta) / 120;
    for (int i = 0; i < nNotches; ++i)
        OnVScroll(nDelta > 0 ? KGC_SB_LINEUP : KGC_SB_LINEDOWN, 0, nullptr);
}

// ---- editors ----

void CKpGridCtrl::EnsureEditBox()
{
    if (m_pEdit)
        return;
    m_pEdit = new QPlainTextEdit(viewport());
    m_pEdit->setObjectName(QStringLiteral("kpGridEdit"));
    m_pEdit->setFrameShape(QFrame::Box);
    m_pEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pEdit->setTabChangesFocus(true);
    m_pEdit->setFont(m_fontBody);
    m_pEdit->document()->setDocumentMargin(1);
    m_pEdit->viewport()->setCursor(Qt::IBeamCursor);
    m_pEdit->setProperty("kpCtrlID", kEditID);
    // The filter sits on both objects because in a QPlainTextEdit keys go to the widget, while
    // wheel events arrive at its inner viewport.
    m_pEdit->installEventFilter(this);
    m_pEdit->viewport()->installEventFilter(this);
    // setPlainText emits this too, so OnChgEdit also runs when the grid loads a cell's text.
    connect(m_pEdit, &QPlainTextEdit::textChanged, this, [this] { OnChgEdit(); });
    m_pEdit->show();
}

// Returns the column's combo box, made on first use and shared by the rows of that column, or null
// if nCol is past the last column. pArrComboStr must be set by then, as the items come from it.
CAdvComboBox *CKpGridCtrl::EnsureColComboBox(unsigned long nCol)
{
    if (nCol >= unsigned(m_arrCols.size()))
        return nullptr;
    CKpGridCol &col = m_arrCols[int(nCol)];
    if (col.pComboBox)
        return col.pComboBox;
    auto *cb = new CAdvComboBox(viewport());
    cb->setEditable(true);
    cb->setInsertPolicy(QComboBox::NoInsert);
    cb->setMaxVisibleItems(20);
    cb->setFont(m_fontInPlace);
    cb->setCursor(Qt::ArrowCursor);
    cb->setProperty("kpCtrlID", int(nCol));
    cb->addItems(*col.pArrComboStr);
    cb->installEventFilter(this);
    if (cb->lineEdit())
        cb->lineEdit()->installEventFilter(this);
    const unsigned nID = unsigned(nCol);
    connect(cb, &QComboBox::activated, this, [this, nID](int) { OnChgCBSel(nID); });
    cb->show();
    col.pComboBox = cb;
    return cb;
}

void CKpGridCtrl::ShowCellTextInEditor(unsigned long nRow, unsigned long nCol)
{
    QString strText;
    GetCellText(nRow, nCol, strText);
    const KGC_EN_IT st = GetEffStyle(nCol);
    if (st == KGC_IT_COMBO) {
        if (CAdvComboBox *cb = GetColComboBox(nCol))
            cb->setEditText(strText);
    } else if (st == KGC_IT_EDIT && m_pEdit) {
        m_pEdit->setPlainText(strText);
        m_pEdit->moveCursor(QTextCursor::End);
        m_pEdit->ensureCursorVisible();
    }
}

// Places the cell's editor and gives it the focus without loading text, so unsaved typing survives
// a mere move. A body column without an editor gives the focus to the grid instead.
int CKpGridCtrl::FocusCellWindowMove(unsigned long nRow, unsigned long nCol, unsigned long nFirstRow,
                                     unsigned long nFirstCol)
{
    const KGC_EN_IT st = GetEffStyle(nCol);
    if (nCol >= m_nHeadColCount && st == KGC_IT_NONE) {
        setFocus();
        return 1;
    }
    // With a head of 40, columns of 50 and nFirstCol = 2, column 4 starts at 40 + 100 = 140. The
    // editor is set one pixel inside the cell on each side, which leaves the grid lines visible.
    const int x = int(m_nHeadWidth + GetWidthFromTo(nFirstCol, nCol, this));
    const int y = int(m_nHeadHeight + GetHeightFromTo(nFirstRow, nRow, this));
    const int w = int(GetColWidth(nCol));
    const int h = int(GetRowHeight(nRow));
    if (st == KGC_IT_COMBO) {
        CAdvComboBox *cb = EnsureColComboBox(nCol);
        if (!cb)
            return 0;
        if (cb->count() == 0)
            cb->addItems(*m_arrCols[int(nCol)].pArrComboStr);
        cb->setGeometry(x + 1, y + 1, qMax(1, w - 2), qMax(1, h - 2));
        if (cb->lineEdit())
            cb->lineEdit()->deselect();
        cb->show();
        cb->raise();
        cb->setFocus();
        if (cb->lineEdit())
            cb->lineEdit()->deselect();
    } else {
        EnsureEditBox();
        m_pEdit->setGeometry(x + 1, y + 1, qMax(1, w - 2), qMax(1, h - 2));
        m_pEdit->setVisible(nRow || nCol);
        m_pEdit->raise();
        m_pEdit->setFocus();
    }
    return 1;
}

// Scrolls the cell into view unless bKeep is set, then opens its editor. Head cells and indexes
// out of range give 0; a read-only cell gives 1 but gets no editor. Recording the cell as current
// is left to the caller.
int CKpGridCtrl::CellGetFocus(unsigned long nRow, unsigned long nCol, int bKeep)
{
    if (nRow < m_nHeadRowCount || nRow >= m_nRowCount || nCol < m_nHeadColCount || nCol >= m_nColCount)
        return 0;
    if (!bKeep) {
        if (nRow <= m_nFirstRow) {
            for (unsigned long i = nRow; i < m_nFirstRow;)
                if (m_nVPos > 1) {
                    OnVScroll(KGC_SB_LINEUP, 0, nullptr);
                } else {
                    break;
                }
        } else if (nRow >= m_nLastRow) {
            // The last shown row may be cut off, so it is treated like one further down. The step
            // count is fixed before scrolling changes m_nFirstRow.
            const long n = long(GetFirstRowToDisLast(nRow)) - long(m_nFirstRow);
            for (long i = 0; i < n; ++i)
                if (m_nVPos < long(m_nRowCount) - long(m_nHeadRowCount))
                    OnVScroll(KGC_SB_LINEDOWN, 0, nullptr);
        }
        if (nCol <= m_nFirstCol) {
            for (unsigned long i = nCol; i < m_nFirstCol;)
                if (m_nHPos > 1) {
                    OnHScroll(KGC_SB_LINEUP, 0, nullptr);
                } else {
                    break;
                }
        } else if (nCol >= m_nLastCol) {
            const long n = long(GetFirstColToDisLast(nCol)) - long(m_nFirstCol);
            for (long i = 0; i < n; ++i)
                if (m_nHPos < long(m_nColCount) - long(m_nHeadColCount))
                    OnHScroll(KGC_SB_LINEDOWN, 0, nullptr);
        }
    }
    if (IsRowReadonly(nRow) || IsCellReadonly(nRow, nCol))
        return 1;
    FocusCellWindowMove(nRow, nCol, m_nFirstRow, m_nFirstCol);
    ShowCellTextInEditor(nRow, nCol);
    return 1;
}

// Stores the editor's text without writing it back into the editor.
void CKpGridCtrl::StoreText(unsigned long nRow, unsigned long nCol, const QString &strText)
{
    StoreCellText(*GetCell(nRow, nCol), strText);
    ReDraw();
}

// Commits the editor of the current cell; nRow and nCol serve just the read-only test and
// OnInpErrOption. A result of 0 means that a callback refused, and the current cell then stays.
// Where text is stored, that happens before OnCellBlur is asked, so a refusal there doesn't undo
// it.
int CKpGridCtrl::CellBlur(unsigned long nRow, unsigned long nCol, int bKeep)
{
    const unsigned long r = m_nCurrRow, c = m_nCurrCol;
    const bool bBodyCell = r >= m_nHeadRowCount && r < m_nRowCount && c >= m_nHeadColCount && c < m_nColCount;
    const KGC_EN_IT st = GetEffStyle(c);
    if (bBodyCell && !IsRowReadonly(nRow) && !IsCellReadonly(nRow, nCol) && st != KGC_IT_NONE) {
        if (st == KGC_IT_COMBO) {
            CAdvComboBox *cb = GetColComboBox(c);
            if (cb) {
                const QString strText = cb->currentText();
                bool bCommitted = false;
                if (strText.isEmpty()) {
                    StoreText(r, c, strText);
                    if (!OnCellBlur(r, c, strText))
                        return 0;
                    bCommitted = true;
                } else {
                    // Case is ignored in the match, but the text is stored as typed: with an item
                    // Yes, an entry of yes is stored as yes.
                    int nFound = -1;
                    for (int i = 0; i < cb->count() && nFound < 0; ++i)
                        if (cb->itemText(i).compare(strText, Qt::CaseInsensitive) == 0)
                            nFound = i;
                    if (nFound < 0) {
                        // Text outside the list goes to OnInpErrOption. If that accepts it, the
                        // cell keeps its old text, OnCellBlur still runs, and bCommitted prevents
                        // a second call below.
                        if (!OnInpErrOption(nRow, nCol, strText))
                            return 0;
                        if (!OnCellBlur(r, c, strText))
                            return 0;
                        bCommitted = true; // accepted without storing
                    } else {
                        StoreText(r, c, strText);
                    }
                }
                if (!bCommitted && !OnCellBlur(r, c, strText))
                    return 0;
            }
        } else if (m_pEdit) {
            const QString strText = m_pEdit->toPlainText();
            StoreText(r, c, strText);
            if (!OnCellBlur(r, c, strText))
                return 0;
        }
    }
    if (!bKeep)
        m_nCurrRow = m_nCurrCol = 0;
    return 1;
}

// Hides the editor without losing its text, which CellBlur can still read afterwards. The result
// is 0 if the current cell isn't in the body.
int CKpGridCtrl::HideInputCtrl()
{
    const unsigned long r = m_nCurrRow, c = m_nCurrCol;
    if (r < m_nHeadRowCount || r >= m_nRowCount || c < m_nHeadColCount || c >= m_nColCount)
        return 0;
    const KGC_EN_IT st = GetEffStyle(c);
    if (st == KGC_IT_COMBO) {
        if (CAdvComboBox *cb = GetColComboBox(c))
            cb->hide();
    } else if (st == KGC_IT_EDIT && m_pEdit) {
        m_pEdit->hide();
    }
    return 1;
}

// Moves whatever CellBlur answers, unlike OnKeyDown and the mouse button handlers, which stop on a
// refusal.
int CKpGridCtrl::SetCellFocus(unsigned long nRow, unsigned long nCol, int bKeep)
{
    // Hidden before the blur: the blur forgets the current cell whose editor is to go.
    HideInputCtrl();
    CellBlur(m_nCurrRow, m_nCurrCol, 0);
    CellGetFocus(nRow, nCol, bKeep);
    m_nCurrRow = nRow;
    m_nCurrCol = nCol;
    ReDraw();
    return 1;
}

void CKpGridCtrl::OnChgEdit()
{
    if (!m_pEdit)
        return;
    QString strText = m_pEdit->toPlainText();
    OnCellEditChange(m_nCurrRow, m_nCurrCol, strText);
}

void CKpGridCtrl::OnChgCBSel(unsigned nID)
{
    CAdvComboBox *cb = GetColComboBox(nID);
    if (!cb)
        return;
    OnCellSelChange(m_nCurrRow, nID, cb->currentIndex());
}

// ---- moves ----

void CKpGridCtrl::OnKeyDown(KGC_EN_VK enVK)
{
    // Without a body cell there is no target, and rN or cN could wrap below zero.
    if (enVK == KGC_VK_NONE || m_nRowCount <= m_nHeadRowCount || m_nColCount <= m_nHeadColCount)
        return;
    const unsigned long r0 = m_nHeadRowCount, c0 = m_nHeadColCount;
    const unsigned long rN = m_nRowCount - 1, cN = m_nColCount - 1;
    unsigned long r = m_nCurrRow, c = m_nCurrCol;
    const bool bBody = r >= r0 && r <= rN && c >= c0 && c <= cN;
    if (!bBody) {
        r = r0;
        c = c0;
    } else {
        // With one head row and column, 4 rows and 3 columns, NEXT goes from (2, 2) to (3, 1) and
        // from (3, 2) back to (1, 1). PREV and UP stay put at the first body cell, while NEXT and
        // DOWN wrap around at the last.
        switch (enVK) {
        case KGC_VK_PREV:
            if (c > c0)
                --c;
            else if (r > r0)
                --r, c = cN;
            break;
        case KGC_VK_NEXT:
        case KGC_VK_NEXT2:
            if (c < cN)
                ++c;
            else if (r < rN)
                ++r, c = c0;
            else
                r = r0, c = c0;
            break;
        case KGC_VK_UP:
            if (r > r0)
                --r;
            else if (c > c0)
                r = rN, --c;
            break;
        case KGC_VK_DOWN:
            if (r < rN)
                ++r;
            else if (c < cN)
                r = r0, ++c;
            else
                r = r0, c = c0;
            break;
        default:
            return;
        }
    }
    HideInputCtrl();
    if (!CellBlur(m_nCurrRow, m_nCurrCol, 0))
        return;
    CellGetFocus(r, c, 0);
    UpdateCurrCell(r, c);
}

// Returns true when the key was used up and must not reach the editor. Return is among them, so it
// adds no line break in the text box.
bool CKpGridCtrl::PreTranslateKey(int nKey)
{
    const KGC_EN_IT st = GetEffStyle(m_nCurrCol);
    switch (nKey) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnKeyDown(KGC_VK_NEXT);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and right stay with the text box while it has text, to move the caret; in an empty
        // box or another kind of cell they change the cell.
        if (st != KGC_IT_EDIT || !m_pEdit || m_pEdit->toPlainText().isEmpty()) {
            OnKeyDown(nKey == Qt::Key_Left ? KGC_VK_PREV : KGC_VK_NEXT);
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (st == KGC_IT_COMBO)
            return false;
        OnKeyDown(nKey == Qt::Key_Up ? KGC_VK_UP : KGC_VK_DOWN);
        return true;
    default:
        return false;
    }
}

// ---- mouse ----

CKpGridCell *CKpGridCtrl::GetCellByPoint(const QPoint &pt, unsigned long &nRow, unsigned long &nCol)
{
    // Heads don't scroll, so a point there is counted from 0, elsewhere from the first shown
    // index. With a head of 20, m_nFirstRow = 5 and rows of 20, y = 45 passes row 5 and lands in
    // row 6. Null can mean a cell without a record as well as a miss; past the end nRow or nCol
    // equals the count.
    long y;
    unsigned long r;
    if (pt.y() < m_nHeadHeight) {
        r = 0;
        y = 0;
        while (r < m_nHeadRowCount && y + GetRowHeight(r) <= pt.y())
            y += GetRowHeight(r++);
    } else {
        r = m_nFirstRow;
        y = m_nHeadHeight;
        while (r < m_nRowCount && y + GetRowHeight(r) <= pt.y())
            y += GetRowHeight(r++);
    }
    long x;
    unsigned long c;
    if (pt.x() < m_nHeadWidth) {
        c = 0;
        x = 0;
        while (c < m_nHeadColCount && x + GetColWidth(c) <= pt.x())
            x += GetColWidth(c++);
    } else {
        c = m_nFirstCol;
        x = m_nHeadWidth;
        while (c < m_nColCount && x + GetColWidth(c) <= pt.x())
            x += GetColWidth(c++);
    }
    nRow = r;
    nCol = c;
    if (r >= m_nRowCount || c >= m_nColCount)
        return nullptr;
    return FindCell(r, c);
}

// Finds the row whose lower border lies near the point, from 3 pixels above the border to 1 below:
// a border at 60 takes 57 to 61. For a point in the head just head rows are tried. On a miss *pRow
// is left alone.
int CKpGridCtrl::PtInRowBdry(const QPoint &pt, unsigned long *pRow) const
{
    const int W = viewport()->width(), H = viewport()->height();
    if (m_nHeadHeight >= H || pt.x() < 0 || pt.x() >= W)
        return 0;
    unsigned long r, nEnd;
    long y;
    if (pt.y() >= m_nHeadHeight) {
        r = m_nFirstRow, nEnd = m_nRowCount, y = m_nHeadHeight;
    } else {
        r = 0, nEnd = qMin(m_nHeadRowCount, m_nRowCount), y = 0;
    }
    for (; r < nEnd && y <= H + 2; ++r) {
        y += GetRowHeight(r);
        if (y - 3 <= pt.y() && pt.y() < y + 2) {
            if (pRow)
                *pRow = r;
            return 1;
        }
    }
    return 0;
}

int CKpGridCtrl::PtInColBdry(const QPoint &pt, unsigned long *pCol) const
{
    const int W = viewport()->width(), H = viewport()->height();
    if (m_nHeadWidth >= W || pt.y() < 0 || pt.y() >= H)
        return 0;
    unsigned long c, nEnd;
    long x;
    if (pt.x() >= m_nHeadWidth) {
        c = m_nFirstCol, nEnd = m_nColCount, x = m_nHeadWidth;
    } else {
        c = 0, nEnd = qMin(m_nHeadColCount, m_nColCount), x = 0;
    }
    for (; c < nEnd && x <= W + 2; ++c) {
        x += GetColWidth(c);
        if (x - 3 <= pt.x() && pt.x() < x + 2) {
            if (pCol)
                *pCol = c;
            return 1;
        }
    }
    return 0;
}

void CKpGridCtrl::OnMouseMove(const QPoint &pt, bool bButtonDown)
{
    unsigned long r = 0, c = 0;
    const CKpGridCell *cell = GetCellByPoint(pt, r, c);
    if (cell && m_bTip) {
        // The cell's whole text as a tip; no border detection meanwhile.
        const QString strTip = CellText(*cell);
        if (strTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(viewport()->mapToGlobal(pt), strTip, viewport());
        m_ptLast = pt;
        return;
    }
    const CKpGridCombine *comb = FindCombine(r, c);
    // States 6 and 7 belong to row borders, 8 and 9 to column borders; the even one is hovering,
    // the odd one dragging. A drag state lasts until the button is released, however far the
    // pointer strays. Where both borders meet, the column wins because it is tested first. Inside
    // a combine, just its last column or row can be sized.
    if (m_nMouseState != 7 && m_nMouseState != 9) {
        unsigned long b = 0;
        if (PtInColBdry(pt, &b) && (!comb || unsigned(comb->nLastCol) == b))
            m_nMouseState = m_bButtonDown ? 9 : 8;
        else if (PtInRowBdry(pt, &b) && (!comb || unsigned(comb->nLastRow) == b))
            m_nMouseState = m_bButtonDown ? 7 : 6;
        else
            m_nMouseState = 0;
    }
    if (bButtonDown && m_bButtonDown && (m_nMouseState == 7 || m_nMouseState == 9)) {
        const QRect rcOld = m_rcDragLine;
        if (m_nMouseState == 7)
            m_rcDragLine = QRect(0, pt.y(), viewport()->width(), 1);
        else
            m_rcDragLine = QRect(pt.x(), 0, 1, viewport()->height());
        viewport()->update(rcOld);
        viewport()->update(m_rcDragLine);
    }
    m_ptLast = pt;
    OnSetCursor();
}

void CKpGridCtrl::OnSetCursor()
{
    if (m_nMouseState == 6)
        viewport()->setCursor(Qt::SizeVerCursor);
    else if (m_nMouseState == 8)
        viewport()->setCursor(Qt::SizeHorCursor);
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

// The state left by the last mouse move decides whether this press starts a drag. The grid takes
// the focus before the editor is hidden, since hiding a focused widget makes Qt pass the focus on
// to another one.
void CKpGridCtrl::OnLButtonDown(const QPoint &pt)
{
    setFocus();
    HideInputCtrl();
    m_bButtonDown = 1;
    m_ptPress = m_ptLast = pt;
    if (m_nMouseState == 8 || m_nMouseState == 6) {
        m_nMouseState = m_nMouseState == 8 ? 9 : 7;
        if (m_nMouseState == 7)
            m_rcDragLine = QRect(0, pt.y(), viewport()->width(), 1);
        else
            m_rcDragLine = QRect(pt.x(), 0, 1, viewport()->height());
        viewport()->update(m_rcDragLine);
    } else {
        m_nMouseState = 0;
    }
}

void CKpGridCtrl::OnLButtonUp(const QPoint &pt)
{
    m_bButtonDown = 0;
    if (!m_rcDragLine.isEmpty()) {
        viewport()->update(m_rcDragLine);
        m_rcDragLine = QRect();
    }
    unsigned long r = 0, c = 0;
    // The cell is the one under the press, not the release, and a point past the end is pulled
    // back to the last shown row or column.
    GetCellByPoint(m_ptPress, r, c);
    r = qMin(r, m_nLastRow);
    c = qMin(c, m_nLastCol);
    // Puts back the editor that the press hid. Its text isn't reloaded, so unsaved typing remains.
    auto returnEditor = [this] {
        if (m_nCurrRow >= m_nHeadRowCount && m_nCurrRow < m_nRowCount && m_nCurrCol >= m_nHeadColCount &&
            m_nCurrCol < m_nColCount && !IsRowReadonly(m_nCurrRow) && !IsCellReadonly(m_nCurrRow, m_nCurrCol))
            FocusCellWindowMove(m_nCurrRow, m_nCurrCol, m_nFirstRow, m_nFirstCol);
    };
    if (m_nMouseState == 9) {
        // The column whose border was pressed, also from the pixel just right of the border.
        PtInColBdry(m_ptPress, &c);
        // The width changes by the distance dragged: from 80, a press at 120 and a release at 150
        // give 110. Dragging left past zero is turned positive, so 80 - 100 becomes 20.
        const long w = qAbs(GetColWidth(c) + pt.x() - m_ptPress.x());
        if (SetColWidth(c, w, 1)) {
            HideInputCtrl();
            ReDraw();
            returnEditor();
        }
        m_nMouseState = 8;
    } else if (m_nMouseState == 7) {
        PtInRowBdry(m_ptPress, &r);
        const long h = qAbs(GetRowHeight(r) + pt.y() - m_ptPress.y());
        SetRowHeight(r, h, 1);
        returnEditor();
        m_nMouseState = 6;
    } else {
        if (r != m_nCurrRow || c != m_nCurrCol) {
            if (!CellBlur(m_nCurrRow, m_nCurrCol, 0)) {
                returnEditor();
                ReDraw();
                return;
            }
            CellGetFocus(r, c, 0);
            UpdateCurrCell(r, c);
        } else {
            returnEditor();
        }
        m_nMouseState = 0;
    }
    ReDraw();
}

void CKpGridCtrl::OnRButtonUp(const QPoint &pt)
{
    unsigned long r = 0, c = 0;
    GetCellByPoint(pt, r, c);
    if (r != m_nCurrRow || c != m_nCurrCol) {
        HideInputCtrl();
        const unsigned long r0 = m_nCurrRow, c0 = m_nCurrCol;
        if (!CellBlur(r0, c0, 0)) {
            if (m_nCurrRow >= m_nHeadRowCount && m_nCurrRow < m_nRowCount && m_nCurrCol >= m_nHeadColCount &&
                m_nCurrCol < m_nColCount)
                FocusCellWindowMove(m_nCurrRow, m_nCurrCol, m_nFirstRow, m_nFirstCol);
            return;
        }
        CellGetFocus(r, c, 0);
        m_nCurrRow = r;
        m_nCurrCol = c;
        ReDraw();
    }
    OnRClickCell(r, c);
}

// Qt delivers press, release and then the double click, so OnLButtonUp has normally dealt with the
// first click already. OnDblClickCell runs before the signal is sent.
void CKpGridCtrl::ProcDblclk(const QPoint &pt)
{
    if (!hasFocus())
        m_nMouseState = 0;
    unsigned long r = 0, c = 0;
    GetCellByPoint(pt, r, c);
    m_nCurrRow = r;
    m_nCurrCol = c;
    OnDblClickCell(r, c);
    emit KpNotify(this, m_nCtrlID, KGC_NM_DBLCLK);
}

// ---- Qt events ----

void CKpGridCtrl::mouseMoveEvent(QMouseEvent *e)
{
    OnMouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void CKpGridCtrl::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
}

void CKpGridCtrl::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonUp(e->position().toPoint());
}

void CKpGridCtrl::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        ProcDblclk(e->position().toPoint());
}

void CKpGridCtrl::wheelEvent(QWheelEvent *e)
{
    setFocus();
    OnMouseWheel(e->angleDelta().y());
    e->accept();
}

void CKpGridCtrl::keyPressEvent(QKeyEvent *e)
{
    if (PreTranslateKey(e->key()))
        e->accept();
    else
        QAbstractScrollArea::keyPressEvent(e);
}

// QWidget::event uses Tab to change the focus before keyPressEvent would see it, so Tab has to be
// caught here.
bool CKpGridCtrl::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab && PreTranslateKey(k->key())) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

bool CKpGridCtrl::eventFilter(QObject *pObj, QEvent *e)
{
    // The third test finds the combo boxes, the last one their line edits, whose parent carries
    // the property. What counts is that kpCtrlID exists, not its value.
    const bool bEditor = pObj == m_pEdit || (m_pEdit && pObj == m_pEdit->viewport()) ||
                         pObj->property("kpCtrlID").isValid() ||
                         (pObj->parent() && pObj->parent()->property("kpCtrlID").isValid());
    if (!bEditor)
        return QAbstractScrollArea::eventFilter(pObj, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // Keys with Ctrl or Alt are left to the editor, so shortcuts such as copy keep working.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            break;
        if (PreTranslateKey(k->key()))
            return true;
        break;
    }
    case QEvent::Wheel: {
        // An open list keeps the wheel for itself; otherwise the grid scrolls and the combo box
        // doesn't change its selection.
        auto *cb = qobject_cast<QComboBox *>(pObj);
        if (cb && cb->view() && cb->view()->isVisible())
            break;
        setFocus();
        OnMouseWheel(static_cast<QWheelEvent *>(e)->angleDelta().y());
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(pObj, e);
}
