// Grid control: data, stores and the operations on them.
#include "kpCtrl/KpGridCtrl.h"
#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <limits>

// One hook for all grids of the process; while it is empty a real message box is shown.
CKpGridCtrl::MessageBoxHook CKpGridCtrl::s_msgBoxHook;

void CKpGridCtrl::SetMessageBoxHook(MessageBoxHook hook)
{
    s_msgBoxHook = std::move(hook);
}

// With a hook set, its answer is returned and no window opens. nType reaches the hook alone: the
// Qt box has a fixed icon and an OK button, and gives 1 for OK and 2 otherwise.
int CKpGridCtrl::ShowMessageBox(const QString &strText, const QString &strCaption, unsigned nType)
{
    if (s_msgBoxHook)
        return s_msgBoxHook(this, strText, strCaption, nType);
    QMessageBox box(QMessageBox::Information, strCaption, strText, QMessageBox::Ok, this);
    return box.exec() == QMessageBox::Ok ? 1 : 2;
}

CKpGridCtrl::CKpGridCtrl(QWidget *pParent) : QAbstractScrollArea(pParent)
{
    // The sizes here are a starting stock and no limits: rows, texts and attributes are appended
    // once no free entry is left. Columns get 100 records whatever m_nColCount says, so the array
    // may be longer than the count.
    m_arrRows.resize(500);
    for (int i = 0; i < 100; ++i)
        m_arrCols.append(MakeDefaultCol());
    m_arrTexts.resize(5000);
    m_arrAttrs.resize(1000);
    // A cell of row r lives in bucket r % m_nBucketCount. The bucket count must therefore stay as
    // it is while cells are stored, or lookups would search the wrong bucket.
    m_arrBuckets.resize(int(m_nBucketCount));

    m_fontBody = KP_MakePixelFont(QStringLiteral(u"宋体"), 12, 400);
    // 10 points "幼圆", semi-bold.
    m_fontHead = KP_MakePixelFont(QStringLiteral(u"幼圆"), 13, 600);
    m_fontInPlace = KP_MakePointFont(QStringLiteral(u"宋体"), 90);

    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background with this attribute, so painting has to cover the whole
    // viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);
    // The built-in bars are switched off above, yet their actions are still passed on to the
    // grid's own scrolling.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int a) { OnScrollAction(Qt::Vertical, a); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int a) { OnScrollAction(Qt::Horizontal, a); });
    RegisterWindowClass();
}

CKpGridCtrl::~CKpGridCtrl()
{
    for (CKpGridCol &col : m_arrCols)
        DeleteColRecord(col);
}

int CKpGridCtrl::RegisterWindowClass()
{
    setObjectName(QStringLiteral("flKpGridCtrl"));
    return 1;
}

int CKpGridCtrl::Create(const QRect &rect, QWidget *pParent, unsigned nID, unsigned nStyle)
{
    Q_UNUSED(nStyle);
    setParent(pParent);
    setGeometry(rect);
    m_nCtrlID = nID;
    show();
    return 1;
}

CKpGridCol CKpGridCtrl::MakeDefaultCol() const
{
    CKpGridCol col;
    // Each column record owns its string list, and later its combo box, through plain pointers.
    // Code that drops a record calls DeleteColRecord before taking it out of m_arrCols.
    col.pArrComboStr = new QStringList;
    return col;
}

void CKpGridCtrl::DeleteColRecord(CKpGridCol &col)
{
    delete col.pArrComboStr;
    // The pointers are nulled, so a second call on the same record deletes nothing.
    col.pArrComboStr = nullptr;
    delete col.pComboBox;
    col.pComboBox = nullptr;
}

// ---- virtual operations ----

void CKpGridCtrl::SetOrderColTextByUser()
{
    m_bOrderTextByUser = 1;
}

// Gives the text of the first column for a row: the row number itself, or the text stored in
// column 0 once SetOrderColTextByUser was called. In that mode a row without a stored cell gives
// an empty text.
void CKpGridCtrl::GetOrderColText(unsigned long nNumber, QString &strText)
{
    if (!m_bOrderTextByUser)
        strText = QString::number(nNumber);
    else
        GetCellText(nNumber, 0, strText);
}

int CKpGridCtrl::OnDrawCell(QPainter *, unsigned long, unsigned long, QRect &)
{
    return 1;
}

void CKpGridCtrl::OnClickCell(unsigned long, unsigned long) {}
void CKpGridCtrl::OnDblClickCell(unsigned long, unsigned long) {}
void CKpGridCtrl::OnRClickCell(unsigned long, unsigned long) {}
void CKpGridCtrl::OnCellEditChange(unsigned long, unsigned long, QString &) {}
void CKpGridCtrl::OnCellSelChange(unsigned long, unsigned long, int) {}

int CKpGridCtrl::OnInpErrOption(unsigned long nRow, unsigned long nCol, QString strText)
{
    Q_UNUSED(strText);
    ShowMessageBox(QStringLiteral(u"没有该选项，请重新填写或选择！"), QStringLiteral(u"错误提示"), 0x40);
    // Set after the message box has closed, so the cell with the wrong entry is the current one
    // even if the position changed while the box was open.
    m_nCurrRow = nRow;
    m_nCurrCol = nCol;
    return 0;
}

int CKpGridCtrl::OnCellBlur(unsigned long, unsigned long, QString)
{
    return 1;
}

// ---- stores ----

CKpGridRow *CKpGridCtrl::FindRow(unsigned long nRow) const
{
    // Null is normal inside the grid as well: a row gets a record when one of its properties is
    // set, and the getters use the defaults without one. The search is linear over the records,
    // not indexed by row.
    if (nRow >= m_nRowCount)
        return nullptr;
    for (const CKpGridRow &r : m_arrRows)
        if (r.bInUse && r.nRowIdx == nRow)
            return const_cast<CKpGridRow *>(&r);
    return nullptr;
}

// Returns the row's record, making one in the first free entry or at the end. Null means a row
// outside the grid. The pointer holds until m_arrRows grows, so it must not be kept across another
// call.
CKpGridRow *CKpGridCtrl::FindOrCreateRow(unsigned long nRow)
{
    if (nRow >= m_nRowCount)
        return nullptr;
    int nFree = -1;
    for (int i = 0; i < m_arrRows.size(); ++i) {
        CKpGridRow &r = m_arrRows[i];
        if (r.bInUse && r.nRowIdx == nRow)
            return &r;
        if (!r.bInUse && nFree < 0)
            nFree = i;
    }
    if (nFree < 0) {
        m_arrRows.append(CKpGridRow());
        nFree = int(m_arrRows.size() - 1);
    }
    CKpGridRow &r = m_arrRows[nFree];
    // A reused entry is cleared first, so the new row does not inherit height, colour or font of
    // the one before.
    r = CKpGridRow();
    r.nRowIdx = nRow;
    r.bInUse = 1;
    return &r;
}

void CKpGridCtrl::ReleaseRowRecord(CKpGridRow &row)
{
    row = CKpGridRow();
}

// Finds a cell's place in its bucket, and with bCreate takes the first free entry or appends one.
// Rows a multiple of m_nBucketCount apart share a bucket, so row and column are both compared. A
// miss without bCreate gives 0 and nIdx -1.
int CKpGridCtrl::GetCellPos(unsigned long &nBucket, int &nIdx, unsigned long nRow, unsigned long nCol,
                            int bCreate)
{
    nBucket = nRow % m_nBucketCount;
    QVector<CKpGridCell> &bucket = m_arrBuckets[int(nBucket)];
    int nFree = -1;
    for (int i = 0; i < bucket.size(); ++i) {
        const CKpGridCell &c = bucket[i];
        if (c.bInUse && c.nRow == nRow && c.nCol == nCol) {
            nIdx = i;
            return 1;
        }
        if (!c.bInUse && nFree < 0)
            nFree = i;
    }
    if (!bCreate) {
        nIdx = -1;
        return 0;
    }
    if (nFree < 0) {
        bucket.append(CKpGridCell());
        nFree = int(bucket.size() - 1);
    }
    CKpGridCell &c = bucket[nFree];
    c = CKpGridCell();
    c.nRow = nRow;
    c.nCol = nCol;
    c.bInUse = 1;
    nIdx = nFree;
    return 1;
}

// Looks up without creating, which const callers need; null means that nothing was stored for the
// cell.
CKpGridCell *CKpGridCtrl::FindCell(unsigned long nRow, unsigned long nCol) const
{
    const QVector<CKpGridCell> &bucket = m_arrBuckets[int(nRow % m_nBucketCount)];
    for (const CKpGridCell &c : bucket)
        if (c.bInUse && c.nRow == nRow && c.nCol == nCol)
            return const_cast<CKpGridCell *>(&c);
    return nullptr;
}

// Creates the cell when it is missing, so the result is not null. It does not check the range:
// callers compare with the row and column counts first. The pointer is good until the bucket gains
// or loses an entry.
CKpGridCell *CKpGridCtrl::GetCell(unsigned long nRow, unsigned long nCol)
{
    unsigned long nBucket = 0;
    int nIdx = -1;
    GetCellPos(nBucket, nIdx, nRow, nCol, 1);
    return &m_arrBuckets[int(nBucket)][nIdx];
}

// A text of up to kMaxSlotText characters goes into a shared slot of m_arrTexts, a longer one into
// the cell itself. Slot index and long flag are not in use together.
void CKpGridCtrl::StoreCellText(CKpGridCell &cell, const QString &strText)
{
    if (strText.size() > kMaxSlotText) {
        if (cell.nTextIdx >= 0) {
            // The slot goes back to the pool before the cell turns to its own storage; otherwise
            // it would stay taken with no cell pointing to it.
            m_arrTexts[cell.nTextIdx] = CKpGridCellText();
            cell.nTextIdx = -1;
        }
        cell.bHasLong = 1;
        cell.strLong = strText;
        return;
    }
    // A cell that once held a long text stays with its own storage, for short texts too, until it
    // is released.
    if (cell.bHasLong) {
        cell.strLong = strText;
        return;
    }
    if (cell.nTextIdx < 0) {
        if (strText.isEmpty())
            return; // reads as empty already
        // The search for the first free slot is linear. Clearing a text later keeps the slot with
        // the cell; ReleaseCell is what returns it.
        int nFree = -1;
        for (int i = 0; i < m_arrTexts.size(); ++i)
            if (!m_arrTexts[i].bInUse) {
                nFree = i;
                break;
            }
        if (nFree < 0) {
            m_arrTexts.append(CKpGridCellText());
            nFree = int(m_arrTexts.size() - 1);
        }
        cell.nTextIdx = nFree;
        m_arrTexts[nFree].bInUse = 1;
    }
    m_arrTexts[cell.nTextIdx].strText = strText;
}

QString CKpGridCtrl::CellText(const CKpGridCell &cell) const
{
    if (cell.bHasLong)
        return cell.strLong;
    if (cell.nTextIdx >= 0)
        return m_arrTexts[cell.nTextIdx].strText;
    return QString();
}

// Returns an index and not a pointer, because the array may be moved when it grows. Entries are
// reused in place, so an index held by a cell stays right.
int CKpGridCtrl::AddAttrSlot()
{
    for (int i = 0; i < m_arrAttrs.size(); ++i)
        if (!m_arrAttrs[i].bInUse) {
            m_arrAttrs[i] = CKpGridCellAttr();
            m_arrAttrs[i].bInUse = 1;
            return i;
        }
    m_arrAttrs.append(CKpGridCellAttr());
    m_arrAttrs.last().bInUse = 1;
    return int(m_arrAttrs.size() - 1);
}

// Gives the text and attribute slots back but leaves row, column and the in-use flag alone: the
// caller has to remove the entry from its bucket, or the cell would still be found, empty.
void CKpGridCtrl::ReleaseCell(CKpGridCell &cell)
{
    if (cell.nTextIdx >= 0)
        m_arrTexts[cell.nTextIdx] = CKpGridCellText();
    if (cell.nAttrIdx >= 0)
        m_arrAttrs[cell.nAttrIdx] = CKpGridCellAttr();
    cell.nTextIdx = -1;
    cell.nAttrIdx = -1;
    cell.bHasLong = 0;
    cell.strLong.clear();
}

void CKpGridCtrl::MoveCellToRow(unsigned long nBucket, int nIdx, unsigned long nNewRow)
{
    // Copied out before the removal, which shifts the entries behind it. Slot indices travel with
    // the copy, so no text is moved. The new row must hold no cell in this column yet: duplicates
    // are not merged, and lookups would stop at the first.
    CKpGridCell cell = m_arrBuckets[int(nBucket)][nIdx];
    m_arrBuckets[int(nBucket)].remove(nIdx);
    cell.nRow = nNewRow;
    m_arrBuckets[int(nNewRow % m_nBucketCount)].append(cell);
}

// Both ends of a range are included. Where ranges overlap, the one added first wins.
const CKpGridCombine *CKpGridCtrl::FindCombine(unsigned long nRow, unsigned long nCol) const
{
    for (const CKpGridCombine &m : m_arrCombines)
        if (long(nRow) >= m.nFirstRow && long(nRow) <= m.nLastRow && long(nCol) >= m.nFirstCol &&
            long(nCol) <= m.nLastCol)
            return &m;
    return nullptr;
}

KGC_EN_IT CKpGridCtrl::GetEffStyle(unsigned long nCol) const
{
    // The order column and columns outside the grid count as plain edit columns whatever default
    // is set. For others, KGC_IT_NONE means not set and falls back to the grid's default style.
    if (nCol == 0 || nCol >= m_nColCount)
        return KGC_IT_EDIT;
    KGC_EN_IT st = m_arrCols[int(nCol)].enInputStyle;
    return st != KGC_IT_NONE ? st : m_enDefInputStyle;
}

void CKpGridCtrl::RecalcHeadHeight()
{
    // The head height is kept as a sum, so it is taken again after the number of head rows, the
    // height of one of them or the row records change.
    m_nHeadHeight = GetHeightFromTo(0, m_nHeadRowCount, this);
}

void CKpGridCtrl::RecalcHeadWidth()
{
    m_nHeadWidth = m_nHeadColCount ? GetWidthFromTo(0, m_nHeadColCount, this) : 0;
}

void CKpGridCtrl::ReDraw(const QRect *pRect, int bUpdate)
{
    Q_UNUSED(bUpdate);
    // The shown rows and columns follow at once; the pixels at the next paint.
    OnDraw(nullptr, viewport()->rect());
    if (pRect)
        viewport()->update(*pRect);
    else
        viewport()->update();
}

// ---- counts and head ----

void CKpGridCtrl::RemoveExtraRow(unsigned long nFrom)
{
    // Row records turn into free entries for FindOrCreateRow, while cells are taken out of their
    // buckets altogether.
    for (CKpGridRow &r : m_arrRows)
        if (r.bInUse && r.nRowIdx >= nFrom)
            ReleaseRowRecord(r);
    for (QVector<CKpGridCell> &bucket : m_arrBuckets)
        for (int i = int(bucket.size()) - 1; i >= 0; --i)
            if (bucket[i].nRow >= nFrom) {
                // Slots first, then the entry: after the removal their indices would be lost. The
                // loop runs backwards so that a removal does not shift entries still to be
                // visited.
                ReleaseCell(bucket[i]);
                bucket.remove(i);
            }
}

// Touches cells alone; the column records are trimmed by SetColCount, which owns that step.
void CKpGridCtrl::RemoveExtraCol(unsigned long nFrom)
{
    for (QVector<CKpGridCell> &bucket : m_arrBuckets)
        for (int i = int(bucket.size()) - 1; i >= 0; --i)
            if (bucket[i].nCol >= nFrom) {
                ReleaseCell(bucket[i]);
                bucket.remove(i);
            }
}

// Clears the current cell and scrolls back to the first body row. Shrinking from 10 to 6 rows
// drops rows 6 to 9 with their cells, so growing again shows them blank. Growing itself stores
// nothing: rows exist by count and get records on demand.
int CKpGridCtrl::SetRowCount(unsigned long nCount, int bReset, int bFullReset, int bRedraw)
{
    HideInputCtrl();
    m_nCurrRow = m_nCurrCol = 0;
    m_nFirstRow = m_nLastRow = m_nHeadRowCount;
    m_nFirstCol = m_nLastCol = m_nHeadColCount;
    // Reset walks the rows by the old count, so it has to run before m_nRowCount changes. A count
    // of 0 resets even when bReset is not set.
    if (bReset == 1 || nCount == 0)
        Reset(1, 0, bFullReset, bRedraw);
    else if (nCount < m_nRowCount)
        RemoveExtraRow(nCount); // every row outside the grid goes, cells included
    m_nRowCount = nCount;
    m_nVPos = 1;
    if (bRedraw)
        ReDraw();
    return 1;
}

int CKpGridCtrl::SetColCount(unsigned long nCount, int bReset)
{
    HideInputCtrl();
    m_nCurrRow = m_nCurrCol = 0;
    m_nFirstRow = m_nLastRow = m_nHeadRowCount;
    m_nFirstCol = m_nLastCol = m_nHeadColCount;
    if (bReset == 1 || nCount == 0)
        Reset(0, 1, 1, 1);
    else if (nCount < m_nColCount)
        RemoveExtraCol(nCount);
    // Accessors check a column against m_nColCount and then index m_arrCols, so the array must
    // hold at least that many records. The loops below restore this before ReDraw reads the
    // columns.
    m_nColCount = nCount;
    while (m_arrCols.size() > qsizetype(nCount)) {
        DeleteColRecord(m_arrCols.last());
        m_arrCols.removeLast();
    }
    while (m_arrCols.size() < qsizetype(nCount))
        m_arrCols.append(MakeDefaultCol());
    m_nHPos = 1;
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetHeadRowCount(long nCount)
{
    // A negative count is taken as 0. The first shown row is moved to the first row under the new
    // head, and the scroll position to its start.
    m_nHeadRowCount = nCount > 0 ? unsigned(nCount) : 0;
    RecalcHeadHeight();
    m_nFirstRow = m_nLastRow = m_nHeadRowCount;
    m_nVPos = 1;
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetHeadColCount(long nCount)
{
    m_nHeadColCount = nCount > 0 ? unsigned(nCount) : 0;
    RecalcHeadWidth();
    m_nFirstCol = m_nLastCol = m_nHeadColCount;
    m_nHPos = 1;
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetHeadFont(const QFont &font)
{
    m_fontHead = font;
    return 1;
}

// bRows and bCols choose which records go back to their defaults; without bFull the head part of
// them is kept. The combined ranges and the cells of the body rows go in each case.
void CKpGridCtrl::Reset(int bRows, int bCols, int bFull, int bRedraw)
{
    m_arrCombines.clear();
    // Empty texts for the affected area; the rows released below need no clearing first.
    const unsigned long nRelease = bFull ? 0 : m_nHeadRowCount;
    // With bFull nRelease is 0, so the loop does nothing and RemoveExtraRow below releases all
    // cells. Without it, head texts are emptied: for rows alone and 2 head rows, r starts at 1, so
    // row 1 is cleared in all columns, row 0 keeps its captions, and rows from 2 on are released.
    for (unsigned long r = bCols ? 0 : 1; r < m_nRowCount && r < nRelease; ++r)
        for (unsigned long c = bRows ? 0 : 1; c < m_nColCount; ++c)
            StoreCellText(*GetCell(r, c), QString());
    if (bRows) {
        for (CKpGridRow &r : m_arrRows)
            if (bFull || r.nRowIdx >= m_nHeadRowCount)
                ReleaseRowRecord(r);
        RecalcHeadHeight();
    }
    if (bCols) {
        for (int i = 0; i < m_arrCols.size(); ++i) {
            if (!bFull && unsigned(i) < m_nHeadColCount)
                continue;
            CKpGridCol &col = m_arrCols[i];
            col.nWidth = -1;
            col.bHasBkClr = col.bHasFont = col.bWidthSet = 0;
            // 255 marks an alignment as not set. Captions, choice strings and the combo box of the
            // column survive the reset.
            col.cHAlign = col.cVAlign = char(255);
            col.enInputStyle = KGC_IT_NONE;
        }
        RecalcHeadWidth();
    }
    RemoveExtraRow(nRelease);
    if (bRedraw)
        ReDraw();
}

// ---- rows ----

int CKpGridCtrl::AppentRow(unsigned long nCount)
{
    // Tested by subtraction because the sum itself would wrap around; on overflow nothing has been
    // changed yet.
    if (nCount > std::numeric_limits<unsigned long>::max() - m_nRowCount)
        return 0;
    HideInputCtrl();
    m_nRowCount += nCount;
    // The last new row becomes current at the first body column. A grid with head rows or head
    // columns alone has no body cell to take the focus.
    if (m_nRowCount > m_nHeadRowCount && m_nColCount > m_nHeadColCount) {
        m_nCurrRow = m_nRowCount - 1;
        m_nCurrCol = m_nHeadColCount;
        CellGetFocus(m_nCurrRow, m_nCurrCol, 0);
    }
    ReDraw();
    return 1;
}

// Inserts in front of the current row. With row 3 current and 2 new rows, the old row 3 becomes
// row 5 and the current index stays 3, now the first blank row. Without a current body row the
// rows are appended.
int CKpGridCtrl::InsertRow(unsigned long nCount)
{
    if (nCount > std::numeric_limits<unsigned long>::max() - m_nRowCount)
        return 0;
    if (m_nCurrRow < m_nHeadRowCount)
        return AppentRow(nCount);
    HideInputCtrl();
    AjustRowIdx(nCount, 1);
    m_nRowCount += nCount;
    CellGetFocus(m_nCurrRow, m_nCurrCol, 0);
    ReDraw();
    return 1;
}

int CKpGridCtrl::DeleteRow(unsigned long nCount)
{
    if (m_nRowCount <= m_nHeadRowCount)
        return 0;
    if (m_nCurrRow < m_nHeadRowCount || m_nCurrRow >= m_nRowCount)
        return 0; // rows are deleted from a current body row only
    // No more rows go than there are from the current one on: with 10 rows, row 8 current and 5
    // asked for, rows 8 and 9 are deleted.
    nCount = qMin(nCount, m_nRowCount - m_nCurrRow);
    HideInputCtrl();
    AjustRowIdx(nCount, 0);
    m_nRowCount -= nCount;
    // If the deletion reached the end, the current row moves to the new last row; in the example 8
    // becomes 7. The test for a count above 0 comes first because the unsigned count minus 1 would
    // wrap.
    if (m_nRowCount > 0 && m_nCurrRow >= m_nRowCount - 1 && m_nCurrRow >= m_nHeadRowCount)
        m_nCurrRow = m_nRowCount - 1;
    if (m_nCurrRow >= m_nHeadRowCount && m_nCurrRow < m_nRowCount)
        CellGetFocus(m_nCurrRow, m_nCurrCol, 0);
    else
        HideInputCtrl();
    // With 1 head row and its single body row deleted, the step above has moved the current row
    // onto the head, so it is set to none here.
    if (m_nRowCount <= m_nHeadRowCount)
        m_nCurrRow = m_nCurrCol = 0;
    ReDraw();
    return 1;
}

// Opens or closes a gap of nCount rows at m_nCurrRow in the cells and row records. It neither
// checks the range nor changes m_nRowCount; the callers do both.
void CKpGridCtrl::AjustRowIdx(unsigned long nCount, int bInsert)
{
    const unsigned long r = m_nCurrRow;
    if (!nCount)
        return;
    // Cells to move, taken out of their buckets first, then appended to their new ones.
    QVector<CKpGridCell> moved;
    // A new row number can mean another bucket. If moved cells were appended at once, a bucket
    // visited later could hold them again and shift them twice, so they are collected first.
    for (QVector<CKpGridCell> &bucket : m_arrBuckets)
        for (int i = int(bucket.size()) - 1; i >= 0; --i) {
            CKpGridCell &c = bucket[i];
            if (c.nRow < r)
                continue;
            if (!bInsert && c.nRow < r + nCount) {
                // Cells of the deleted rows give back their slots; the ones that move keep theirs,
                // as the copy carries the indices.
                ReleaseCell(c);
            } else {
                moved.append(c);
                moved.last().nRow = bInsert ? c.nRow + nCount : c.nRow - nCount;
            }
            bucket.remove(i);
        }
    std::stable_sort(moved.begin(), moved.end(),
                     [](const CKpGridCell &a, const CKpGridCell &b) { return a.nRow > b.nRow; });
    for (const CKpGridCell &c : moved)
        m_arrBuckets[int(c.nRow % m_nBucketCount)].append(c);
    // Row records are not kept by bucket, so they are renumbered in place. Deleting 2 rows at row
    // 3 frees the records of rows 3 and 4 and turns row 5 into row 3.
    for (CKpGridRow &rec : m_arrRows) {
        if (!rec.bInUse || rec.nRowIdx < r)
            continue;
        if (bInsert)
            rec.nRowIdx += nCount;
        else if (rec.nRowIdx < r + nCount)
            ReleaseRowRecord(rec);
        else
            rec.nRowIdx -= nCount;
    }
}

int CKpGridCtrl::SetRowHeight(unsigned long nRow, long nHeight, int bRedraw)
{
    CKpGridRow *p = FindOrCreateRow(nRow);
    if (!p)
        return 0;
    // A height of -1 puts the row back to the default, because GetRowHeight reads it as not set.
    p->nHeight = nHeight;
    if (nRow < m_nHeadRowCount)
        RecalcHeadHeight();
    if (bRedraw)
        ReDraw();
    return 1;
}

int CKpGridCtrl::SetDefaultRowHeight(long nHeight)
{
    m_nDefRowHeight = nHeight;
    ReDraw();
    return 1;
}

long CKpGridCtrl::GetRowHeight(unsigned long nRow) const
{
    const CKpGridRow *p = FindRow(nRow);
    return p && p->nHeight != -1 ? p->nHeight : m_nDefRowHeight;
}

int CKpGridCtrl::SetRowBkClr(unsigned long nRow, const unsigned long *pClr)
{
    if (!pClr)
        return 0;
    // Row 0 stands for the default colour here, so it sets what rows without a colour of their own
    // show; GetRowBkClr treats row 0 the same way.
    if (nRow == 0) {
        m_clrDefRowBk = *pClr;
    } else {
        CKpGridRow *p = FindOrCreateRow(nRow);
        if (!p)
            return 0;
        p->clrBk = *pClr;
        p->bHasBkClr = 1;
    }
    ReDraw();
    return 1;
}

int CKpGridCtrl::GetRowBkClr(unsigned long nRow, unsigned long *pClr) const
{
    if (!pClr)
        return 0;
    const CKpGridRow *p = nRow ? FindRow(nRow) : nullptr;
    *pClr = p && p->bHasBkClr ? p->clrBk : m_clrDefRowBk;
    return 1;
}

int CKpGridCtrl::SetRowFont(unsigned long nRow, const QFont *pFont)
{
    if (!pFont)
        return 0;
    // As with the colour, row 0 sets the font of the whole body and not of one row.
    if (nRow == 0) {
        m_fontBody = *pFont;
    } else {
        CKpGridRow *p = FindOrCreateRow(nRow);
        if (!p)
            return 0;
        p->font = *pFont;
        p->bHasFont = 1;
    }
    ReDraw();
    return 1;
}

int CKpGridCtrl::GetRowFont(unsigned long nRow, QFont *pFont) const
{
    if (!pFont)
        return 0;
    const CKpGridRow *p = nRow ? FindRow(nRow) : nullptr;
    *pFont = p && p->bHasFont ? p->font : m_fontBody;
    return 1;
}

int CKpGridCtrl::SetRowReadonly(unsigned long nRow, int bReadonly, int bRedraw)
{
    CKpGridRow *p = FindOrCreateRow(nRow);
    if (!p)
        return 0;
    p->bReadonly = bReadonly;
    if (bRedraw)
        ReDraw();
    return 1;
}

int CKpGridCtrl::IsRowReadonly(unsigned long nRow) const
{
    const CKpGridRow *p = FindRow(nRow);
    // A row without a record, or outside the grid, counts as editable.
    return p ? p->bReadonly : 0;
}

// ---- columns ----

int CKpGridCtrl::AppentCol(unsigned long nCount)
{
    // Spare records past the count, such as those the constructor makes, are removed first.
    // Otherwise the new records would land behind them, and index m_nColCount would name a spare
    // one.
    while (m_arrCols.size() > qsizetype(m_nColCount)) {
        DeleteColRecord(m_arrCols.last());
        m_arrCols.removeLast();
    }
    for (unsigned long i = 0; i < nCount; ++i)
        m_arrCols.append(MakeDefaultCol());
    m_nColCount += nCount;
    ReDraw();
    return 1;
}

int CKpGridCtrl::AppentCol(const wchar_t *pText1, const wchar_t *pText2)
{
    AppentCol(1);
    // The captions are set after the redraw inside AppentCol(1) and still show, since that call
    // puts off the painting to the next paint event.
    CKpGridCol &col = m_arrCols[int(m_nColCount - 1)];
    col.strText1 = pText1 ? QString::fromWCharArray(pText1) : QString();
    col.strText2 = pText2 ? QString::fromWCharArray(pText2) : QString();
    return 1;
}

// Cells are hashed by row, so a new column number leaves them in their bucket and they are changed
// in place, unlike in AjustRowIdx. Deleting 2 columns at column 2 releases the cells of columns 2
// and 3 and turns column 5 into 3.
void CKpGridCtrl::AjustColIdx(unsigned long nPos, unsigned long nCount, int bInsert)
{
    if (!nCount)
        return;
    for (QVector<CKpGridCell> &bucket : m_arrBuckets)
        for (int i = int(bucket.size()) - 1; i >= 0; --i) {
            CKpGridCell &c = bucket[i];
            if (c.nCol < nPos)
                continue;
            if (bInsert) {
                c.nCol += nCount;
            } else if (c.nCol < nPos + nCount) {
                ReleaseCell(c);
                bucket.remove(i);
            } else {
                c.nCol -= nCount;
            }
        }
}

// Columns nPos.. (nPos at least 1: the order column stays first) move right by nCount; cells follow.
int CKpGridCtrl::InsertCol(unsigned long nPos, unsigned long nCount)
{
    // A position equal to the count is allowed and adds the columns at the end.
    if (nPos < 1 || nPos > m_nColCount || !nCount)
        return 0;
    HideInputCtrl();
    m_nCurrRow = m_nCurrCol = 0;
    while (m_arrCols.size() > qsizetype(m_nColCount)) {
        DeleteColRecord(m_arrCols.last());
        m_arrCols.removeLast();
    }
    for (unsigned long i = 0; i < nCount; ++i)
        m_arrCols.insert(int(nPos), MakeDefaultCol());
    AjustColIdx(nPos, nCount, 1);
    m_nColCount += nCount;
    if (nPos < m_nHeadColCount)
        RecalcHeadWidth();
    ReDraw();
    return 1;
}

// Columns nPos to nPos + nCount - 1 go with their cells; the columns after them move left.
int CKpGridCtrl::DeleteCol(unsigned long nPos, unsigned long nCount)
{
    if (nPos < 1 || !nCount || nPos + nCount > m_nColCount)
        return 0;
    HideInputCtrl();
    m_nCurrRow = m_nCurrCol = 0;
    for (unsigned long i = 0; i < nCount; ++i) {
        // The index stays at nPos because each removal moves the next column there. The record's
        // list and combo box are freed before it leaves the array.
        DeleteColRecord(m_arrCols[int(nPos)]);
        m_arrCols.remove(int(nPos));
    }
    AjustColIdx(nPos, nCount, 0);
    m_nColCount -= nCount;
    // The first shown column may be past the new end; the view then goes back to the first body
    // column.
    if (m_nFirstCol >= m_nColCount)
        m_nFirstCol = m_nLastCol = m_nHeadColCount;
    if (nPos < m_nHeadColCount)
        RecalcHeadWidth();
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetColWidth(unsigned long nCol, long nWidth, int bRedraw)
{
    if (nCol >= m_nColCount)
        return 0;
    CKpGridCol &col = m_arrCols[int(nCol)];
    col.nWidth = nWidth;
    col.bWidthSet = 1;
    RecalcHeadWidth();
    // The editor is hidden and then placed anew, since a new width can move or resize the current
    // cell. It comes back only for a body cell whose row and cell are both editable.
    HideInputCtrl();
    if (m_nCurrRow >= m_nHeadRowCount && m_nCurrRow < m_nRowCount && m_nCurrCol >= m_nHeadColCount &&
        m_nCurrCol < m_nColCount && !IsRowReadonly(m_nCurrRow) && !IsCellReadonly(m_nCurrRow, m_nCurrCol))
        FocusCellWindowMove(m_nCurrRow, m_nCurrCol, m_nFirstRow, m_nFirstCol);
    if (bRedraw)
        ReDraw();
    return 1;
}

long CKpGridCtrl::GetColWidth(unsigned long nCol) const
{
    if (nCol >= m_nColCount)
        return -1;
    const CKpGridCol &col = m_arrCols[int(nCol)];
    // A width counts when it was set and is not -1, so setting -1 gives the default width again. A
    // column outside the grid answers -1 instead of the default.
    return col.nWidth != -1 && col.bWidthSet == 1 ? col.nWidth : m_nDefColWidth;
}

int CKpGridCtrl::SetDefaultColWidth(long nWidth)
{
    m_nDefColWidth = nWidth;
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetColHAlign(unsigned long nCol, char cAlign, int bRedraw)
{
    if (nCol < 1 || nCol >= m_nColCount)
        return 0;
    m_arrCols[int(nCol)].cHAlign = cAlign;
    if (bRedraw)
        ReDraw();
    return 1;
}

int CKpGridCtrl::SetColVAlign(unsigned long nCol, char cAlign)
{
    if (nCol < 1 || nCol >= m_nColCount)
        return 0;
    m_arrCols[int(nCol)].cVAlign = cAlign;
    ReDraw();
    return 1;
}

int CKpGridCtrl::GetColHAlign(unsigned long nCol, char &cAlign) const
{
    if (nCol >= m_nColCount)
        return 0;
    char c = m_arrCols[int(nCol)].cHAlign;
    // The mark 255 is compared as a char, which works whether char is signed or not. An alignment
    // not set is reported as 0 here and as 1 by GetColVAlign.
    cAlign = c == char(255) ? 0 : c;
    return 1;
}

int CKpGridCtrl::GetColVAlign(unsigned long nCol, char &cAlign) const
{
    if (nCol >= m_nColCount)
        return 0;
    char c = m_arrCols[int(nCol)].cVAlign;
    cAlign = c == char(255) ? 1 : c;
    return 1;
}

int CKpGridCtrl::SetColInputStyle(unsigned long nCol, KGC_EN_IT enStyle)
{
    if (nCol >= m_nColCount)
        return 0;
    m_arrCols[int(nCol)].enInputStyle = enStyle;
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetDefaultInputStyle(KGC_EN_IT enStyle)
{
    m_enDefInputStyle = enStyle;
    return 1;
}

int CKpGridCtrl::SetComboDFString(unsigned long nCol, const QStringList &arrStr)
{
    if (nCol < 1 || nCol >= m_nColCount)
        return 0;
    // An empty choice is put in front, so entry i of arrStr stands at index i + 1 and the user can
    // clear the cell. The list is kept in the column, and a combo box that already exists is
    // refilled from it.
    CKpGridCol &col = m_arrCols[int(nCol)];
    *col.pArrComboStr = QStringList{QString()} + arrStr;
    if (col.pComboBox) {
        col.pComboBox->RemoveAll();
        col.pComboBox->addItems(*col.pArrComboStr);
    }
    return 1;
}

int CKpGridCtrl::SetColBkClr(unsigned long nCol, const unsigned long *pClr, int bClear)
{
    if (nCol < 1 || nCol >= m_nColCount)
        return 0;
    CKpGridCol &col = m_arrCols[int(nCol)];
    // Clearing drops the flag alone and ignores pClr; setting needs a colour, and null is refused.
    if (bClear == 1) {
        col.bHasBkClr = 0;
    } else {
        if (!pClr)
            return 0;
        col.clrBk = *pClr;
        col.bHasBkClr = 1;
    }
    ReDraw();
    return 1;
}

int CKpGridCtrl::SetColFont(unsigned long nCol, const QFont *pFont, int bClear)
{
    if (nCol >= m_nColCount)
        return 0;
    CKpGridCol &col = m_arrCols[int(nCol)];
    if (bClear == 1) {
        col.bHasFont = 0;
    } else {
        if (!pFont)
            return 0;
        col.font = *pFont;
        col.bHasFont = 1;
    }
    ReDraw();
    return 1;
}

CAdvComboBox *CKpGridCtrl::GetColComboBox(unsigned long nCol) const
{
    return nCol < unsigned(m_arrCols.size()) ? m_arrCols[int(nCol)].pComboBox : nullptr;
}

// ---- cells ----

int CKpGridCtrl::SetCellText(unsigned long nRow, unsigned long nCol, const wchar_t *pText, int bRedraw)
{
    return SetCellText(nRow, nCol, pText ? QString::fromWCharArray(pText) : QString(), bRedraw);
}

int CKpGridCtrl::SetCellText(unsigned long nRow, unsigned long nCol, const QString &strText, int bRedraw)
{
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return 0;
    StoreCellText(*GetCell(nRow, nCol), strText);
    // The current cell may be open in the editor, which would go on showing the old text without
    // this.
    if (nRow == m_nCurrRow && nCol == m_nCurrCol)
        ShowCellTextInEditor(nRow, nCol);
    if (bRedraw)
        ReDraw();
    return 1;
}

int CKpGridCtrl::SetCellData(unsigned long nRow, unsigned long nCol, int nData)
{
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return 0;
    GetCell(nRow, nCol)->nData = nData;
    return 1;
}

// Gives -1 outside the grid, which a caller cannot tell from a stored -1. Reading goes through
// GetCell and so creates an entry for a cell that had none.
int CKpGridCtrl::GetCellData(unsigned long nRow, unsigned long nCol)
{
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return -1;
    return GetCell(nRow, nCol)->nData;
}

int CKpGridCtrl::SetCellReadonly(unsigned long nRow, unsigned long nCol, int bReadonly)
{
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return 0;
    CKpGridCell *c = GetCell(nRow, nCol);
    // A cell takes an attribute slot the first time the property is set and keeps it afterwards;
    // cells without one are editable.
    if (c->nAttrIdx < 0) {
        int n = AddAttrSlot();
        c = GetCell(nRow, nCol);
        c->nAttrIdx = n;
    }
    m_arrAttrs[c->nAttrIdx].bReadonly = bReadonly;
    return 1;
}

int CKpGridCtrl::IsCellReadonly(unsigned long nRow, unsigned long nCol)
{
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return 0;
    const CKpGridCell *c = GetCell(nRow, nCol);
    return c->nAttrIdx >= 0 ? m_arrAttrs[c->nAttrIdx].bReadonly : 0;
}

// strText is emptied first, so it is defined on failure too. 0 is returned outside the grid and
// also for a cell in which nothing was ever stored.
int CKpGridCtrl::GetCellText(unsigned long nRow, unsigned long nCol, QString &strText) const
{
    strText.clear();
    if (nRow >= m_nRowCount || nCol >= m_nColCount)
        return 0;
    const CKpGridCell *c = FindCell(nRow, nCol);
    if (!c)
        return 0;
    strText = CellText(*c);
    return 1;
}

int CKpGridCtrl::GetCurrCellText(QString &strText) const
{
    // Row 0 or column 0 as the current position means that no cell is current.
    if (m_nCurrRow && m_nCurrCol)
        return GetCellText(m_nCurrRow, m_nCurrCol, strText);
    strText.clear();
    return 0;
}

void CKpGridCtrl::ClearAllCellText(unsigned long nFirstRow, unsigned long nFirstCol, int bRedraw)
{
    // Texts alone are emptied; the number kept with a cell and its read-only mark remain. Cells
    // not stored yet get an entry on the way.
    for (unsigned long r = nFirstRow; r < m_nRowCount; ++r)
        for (unsigned long c = nFirstCol; c < m_nColCount; ++c)
            StoreCellText(*GetCell(r, c), QString());
    if (bRedraw)
        ReDraw();
}

int CKpGridCtrl::SetCombine(int nFirstRow, int nLastRow, int nFirstCol, int nLastCol)
{
    // The range is added as given and shows at the next redraw; ResetCombine redraws by itself.
    m_arrCombines.append(CKpGridCombine{nFirstRow, nLastRow, nFirstCol, nLastCol});
    return 1;
}

void CKpGridCtrl::ResetCombine()
{
    m_arrCombines.clear();
    ReDraw();
}

// ---- measures ----

long CKpGridCtrl::GetHeightFromTo(unsigned long nFirst, unsigned long nEnd, const CKpGridCtrl *pGrid) const
{
    // Null means this grid; another grid may be given to sum its heights instead. nEnd itself is
    // not counted, so 2 to 5 adds rows 2, 3 and 4.
    const CKpGridCtrl *g = pGrid ? pGrid : this;
    long n = 0;
    for (unsigned long r = nFirst; r < nEnd; ++r)
        n += g->GetRowHeight(r);
    return n;
}

long CKpGridCtrl::GetHeightBetweenAnd(unsigned long nFirst, unsigned long nLast, const CKpGridCtrl *pGrid) const
{
    // Here nLast is counted: 2 and 4 add rows 2, 3 and 4. The largest value, which an unsigned 0 -
    // 1 gives, would wrap to 0 when raised by one, so it is answered with 0 directly.
    return nLast == std::numeric_limits<unsigned long>::max() ? 0 : GetHeightFromTo(nFirst, nLast + 1, pGrid);
}

long CKpGridCtrl::GetWidthFromTo(unsigned long nFirst, unsigned long nEnd, const CKpGridCtrl *pGrid) const
{
    const CKpGridCtrl *g = pGrid ? pGrid : this;
    long n = 0;
    for (unsigned long c = nFirst; c < nEnd; ++c)
        n += g->GetColWidth(c);
    return n;
}

long CKpGridCtrl::GetWidthBetweenAnd(unsigned long nFirst, unsigned long nLast, const CKpGridCtrl *pGrid) const
{
    return nLast == std::numeric_limits<unsigned long>::max() ? 0 : GetWidthFromTo(nFirst, nLast + 1, pGrid);
}

int CKpGridCtrl::UpdateCurrCell(unsigned long nRow, unsigned long nCol)
{
    // Choosing the cell that is current already costs no redraw.
    if (nRow == m_nCurrRow && nCol == m_nCurrCol)
        return 1;
    m_nCurrRow = nRow;
    m_nCurrCol = nCol;
    ReDraw();
    return 1;
}

int CKpGridCtrl::EnableTip(int bEnable)
{
    m_bTip = bEnable;
    return 1;
}
