// Grid control: painting and scroll bars.
#include "kpCtrl/KpGridCtrl.h"
#include "kpCtrl/PrtUtil.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace {
// Lays out and paints the grid, with the same code serving both jobs. DrawRowHeads and
// DrawColHeads walk from the first shown row and column and record the last ones that fit, the
// column edges and the overflow flags; given a painter, they draw on the way. DrawCells and
// DrawCombines rely on those results and must come after them, with combined cells painted last.
// AjustScrollBars then turns the overflow flags into scroll bars, and a bar that appears or goes
// resizes the viewport, which brings a new layout through resizeEvent.
const QColor kReadonlyBk(252, 248, 231);

// The right and bottom edges are exclusive, so l = 0 and r = 40 fill 40 pixels. A null painter
// draws nothing, which lets the layout-only pass share this code.
void fillRectLR(QPainter *p, int l, int t, int r, int b, const QColor &c)
{
    if (p && r > l && b > t)
        p->fillRect(QRect(l, t, r - l, b - t), c);
}

void line(QPainter *p, const QColor &c, int x1, int y1, int x2, int y2)
{
    if (!p)
        return;
    p->setPen(QPen(c, 1));
    p->drawLine(x1, y1, x2, y2);
}
} // namespace

// Wraps the text to the width of rc and draws as many whole lines as fit; the rest are dropped.
// The painter's current font is used, so the caller must set it first.
void CKpGridCtrl::DrawTextLayout(QPainter *pDC, const QRect &rc, const QString &strText, int nHAlign,
                                 int nVAlign)
{
    if (!pDC || strText.isEmpty())
        return;
    const QRect rcText = rc.adjusted(4, 0, -4, 0);
    // The character-cell height of the font, as the old text metrics gave it.
    const int nLineH = pDC->fontInfo().pixelSize() + 4;
    // Four pixels of height are held back before the lines are counted. With a 12-pixel font
    // nLineH is 16, so a 44-pixel cell fits (44 - 4) / 16 = 2 lines, while a 19-pixel cell fits
    // none and stays blank.
    const int nFit = (rc.height() - 4) / nLineH;
    QStringList arrLines;
    const int nLines = CPrtUtil::GetRowsNeeded(QFontMetricsF(pDC->font(), pDC->device()), rcText.width(),
                                               strText, &arrLines);
    const int nDraw = qMin(nLines, nFit);
    if (nDraw <= 0)
        return;
    int y;
    // Two 16-pixel lines centred in 44 pixels start (44 - 32) / 2 = 6 below the top. Code 1 leaves
    // a gap of 4 pixels above the text; unlisted codes leave none.
    switch (nVAlign) {
    case 1: y = rc.top() + 4; break;
    case 2: y = rc.top() + (rc.height() - nLineH * nDraw) / 2; break;
    case 3: y = rc.top() + rc.height() - nLineH * nDraw; break;
    default: y = rc.top(); break;
    }
    int nFlags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (nHAlign == 0 || nHAlign == 255)
        nFlags |= Qt::AlignLeft;
    else if (nHAlign == 2)
        nFlags |= Qt::AlignHCenter;
    else
        nFlags |= Qt::AlignRight;
    pDC->setPen(Qt::black);
    for (int i = 0; i < nDraw; ++i)
        pDC->drawText(QRect(rcText.left(), y + i * nLineH, rcText.width(), nLineH), nFlags, arrLines[i]);
}

void CKpGridCtrl::DrawRowHeads(QPainter *pDC, const QRect &rcClient)
{
    const int W = rcClient.width(), H = rcClient.height();
    const int hh = int(m_nHeadHeight), hw = int(m_nHeadWidth);
    // Rows scrolled off above count as overflow even if the remaining ones fit; otherwise the bar
    // would vanish and leave no way to drag back.
    m_bRowsOverflow = m_nHeadRowCount < m_nFirstRow ? 1 : 0;
    if (hh >= H) {
        m_bRowsOverflow = 1;
        return;
    }
    fillRectLR(pDC, 0, hh + 1, hw - 1, H, m_clrHeadBk);
    line(pDC, m_clrHeadLine, hw - 1, 0, hw - 1, H);
    int y = 0;
    for (unsigned long r = 0; r < m_nHeadRowCount; ++r) {
        y += int(GetRowHeight(r));
        line(pDC, m_clrHeadLine, 0, y, W, y);
    }
    y = hh;
    unsigned long r = m_nFirstRow;
    for (; r < m_nRowCount; ++r) {
        const int h = int(GetRowHeight(r));
        if (h <= 0)
            continue;
        if (pDC) {
            const CKpGridRow *rec = FindRow(r);
            if (rec && rec->bReadonly)
                fillRectLR(pDC, hw + 1, y, W, y + h, kReadonlyBk);
            if (r == m_nCurrRow && !FindCombine(r, 0))
                fillRectLR(pDC, 0, y, hw, y + h, m_clrCurrHead);
            QString strNum;
            GetOrderColText(r - m_nHeadRowCount + 1, strNum);
            DrawTextLayout(pDC, QRect(0, y, hw, h), strNum, 2, 2);
        }
        // Touching the bottom edge is enough. With H = 100, a head of 20 and rows of 20, the
        // fourth row ends at 100, so the flag is set and r stays on that row as the last one
        // shown.
        if (y + h >= H) {
            m_bRowsOverflow = 1;
            break;
        }
        if (hw < W) {
            line(pDC, m_clrHeadLine, 0, y + h - 1, hw, y + h - 1);
            line(pDC, m_clrBodyLine, hw, y + h - 1, W, y + h - 1);
        }
        y += h;
    }
    // When the walk runs out of rows, r equals m_nRowCount, hence the clamp. The test for zero
    // keeps the unsigned subtraction from wrapping.
    if (m_nRowCount)
        m_nLastRow = qMin(m_nRowCount - 1, r);
}

void CKpGridCtrl::DrawColHeads(QPainter *pDC, const QRect &rcClient)
{
    const int W = rcClient.width(), H = rcClient.height();
    const int hh = int(m_nHeadHeight), hw = int(m_nHeadWidth);
    m_bColsOverflow = m_nHeadColCount < m_nFirstCol ? 1 : 0;
    fillRectLR(pDC, 0, 0, W, qMin(H, hh), m_clrHeadBk);
    // Edges from an earlier scroll position are cleared first, because DrawCells takes a negative
    // nLeftX to mean that the column isn't shown.
    for (int i = 0; i < m_arrCols.size(); ++i)
        m_arrCols[i].nLeftX = m_arrCols[i].nRightX = -1;
    if (!m_arrCols.isEmpty()) {
        m_arrCols[0].nLeftX = 0;
        m_arrCols[0].nRightX = hw;
    }
    if (W < hw) {
        m_bColsOverflow = 1;
        return;
    }
    const long nLastHeadH = m_nHeadRowCount ? GetRowHeight(m_nHeadRowCount - 1) : 0;
    int x = hw;
    unsigned long c = m_nFirstCol;
    for (; c < m_nColCount; ++c) {
        CKpGridCol &col = m_arrCols[int(c)];
        col.nLeftX = x;
        x += int(GetColWidth(c));
        col.nRightX = x;
        // The highlight covers just the lowest head row: with a head of 50 and a last head row of
        // 20 it runs from 30 to 50. A combine there gets its highlight in DrawCombines.
        if (c == m_nCurrCol && (!m_nHeadRowCount || !FindCombine(m_nHeadRowCount - 1, c)))
            fillRectLR(pDC, col.nLeftX, hh - int(nLastHeadH), x, hh, m_clrCurrHead);
        if (hh < H) {
            line(pDC, m_clrHeadLine, col.nLeftX - 1, 1, col.nLeftX - 1, hh);
            line(pDC, m_clrBodyLine, col.nLeftX - 1, hh, col.nLeftX - 1, H);
        }
        if (x >= W) {
            m_bColsOverflow = 1;
            break;
        }
    }
    // Each column draws the line on its left, so the last column needs one more on its right when
    // the columns end before the client does.
    if (hh < H && x < W) {
        line(pDC, m_clrHeadLine, x - 1, 1, x - 1, hh);
        line(pDC, m_clrBodyLine, x - 1, hh, x - 1, H);
    }
    if (m_nColCount)
        m_nLastCol = qMin(m_nColCount - 1, c);
}

// Paints the head rows from the top and then the scrolled body rows. Column 0 is left out, since
// DrawRowHeads has put the row numbers there, and combined cells are left to DrawCombines.
void CKpGridCtrl::DrawCells(QPainter *pDC, const QRect &)
{
    if (!pDC || !m_nRowCount || !m_nColCount)
        return;
    const QFont fontBody = pDC->font();
    const unsigned long nFirstCol = qMax(1UL, m_nFirstCol);
    auto drawRow = [&](unsigned long r, int y, int h) {
        const bool bHeadRow = r < m_nHeadRowCount;
        for (unsigned long c = nFirstCol; c <= m_nLastCol && c < m_nColCount; ++c) {
            const CKpGridCol &col = m_arrCols[int(c)];
            if (col.nLeftX < 0 || FindCombine(r, c))
                continue;
            const QRect rc(col.nLeftX, y, col.nRightX - col.nLeftX, h);
            const bool bHeadCol = c < m_nHeadColCount;
            // The frame goes down before the text, because its white fill would cover it.
            if (r == m_nCurrRow && c == m_nCurrCol && !bHeadRow && !bHeadCol) {
                pDC->setPen(QPen(Qt::black, 3));
                pDC->setBrush(Qt::white);
                pDC->drawRect(rc.adjusted(1, 1, -2, -2));
                pDC->setBrush(Qt::NoBrush);
            }
            const CKpGridCell *cell = FindCell(r, c);
            if (!cell)
                continue;
            if (cell->nAttrIdx >= 0 && m_arrAttrs[cell->nAttrIdx].bReadonly)
                pDC->fillRect(rc.adjusted(2, 2, -2, -2), kReadonlyBk);
            const QString strText = CellText(*cell);
            if (strText.isEmpty())
                continue;
            if (bHeadRow || bHeadCol) {
                pDC->setFont(bHeadRow ? m_fontHead : fontBody);
                DrawTextLayout(pDC, rc, strText, 2, 2);
                pDC->setFont(fontBody);
            } else {
                // The cast makes 255 match a stored -1 as well; either selects the grid's default
                // alignment.
                const int hA = uchar(col.cHAlign) == 255 ? m_cDefHAlign : col.cHAlign;
                const int vA = uchar(col.cVAlign) == 255 ? m_cDefVAlign : col.cVAlign;
                DrawTextLayout(pDC, rc, strText, hA, vA);
            }
        }
    };
    int y = 0;
    for (unsigned long r = 0; r < m_nHeadRowCount && r <= m_nLastRow && r < m_nRowCount; ++r) {
        const int h = int(GetRowHeight(r));
        if (h > 0) {
            drawRow(r, y, h);
            y += h;
        }
    }
    y = int(m_nHeadHeight);
    for (unsigned long r = qMax(m_nFirstRow, m_nHeadRowCount); r <= m_nLastRow && r < m_nRowCount; ++r) {
        const int h = int(GetRowHeight(r));
        if (h > 0) {
            drawRow(r, y, h);
            y += h;
        }
    }
}

// Paints each combine as one filled box with the text of its top-left cell. On an axis where it
// lies wholly in the head it is placed from 0; otherwise it is placed from the first shown row or
// column, which cuts off the part scrolled away.
void CKpGridCtrl::DrawCombines(QPainter *pDC, const QRect &)
{
    if (!pDC)
        return;
    const QFont fontBody = pDC->font();
    const long nHeadRows = long(m_nHeadRowCount), nHeadCols = long(m_nHeadColCount);
    for (const CKpGridCombine &m : m_arrCombines) {
        if (!((m.nFirstCol < nHeadCols || m.nLastCol >= long(m_nFirstCol)) &&
              (m.nFirstRow < nHeadRows || m.nLastRow >= long(m_nFirstRow))))
            continue;
        const bool bInHeadCols = m.nLastCol < nHeadCols;
        const bool bInHeadRows = m.nLastRow < nHeadRows;
        long l, w, t, h;
        if (bInHeadCols) {
            l = GetWidthFromTo(0, m.nFirstCol, this);
            w = GetWidthBetweenAnd(m.nFirstCol, m.nLastCol, this);
        } else {
            // For columns 2 to 5 with m_nFirstCol = 4, c0 is 4, so the box starts at m_nHeadWidth
            // and is as wide as columns 4 and 5.
            const unsigned long c0 = qMax<unsigned long>(m.nFirstCol, m_nFirstCol);
            l = m_nHeadWidth + GetWidthFromTo(m_nFirstCol, c0, this);
            w = GetWidthBetweenAnd(c0, m.nLastCol, this);
        }
        if (bInHeadRows) {
            t = GetHeightFromTo(0, m.nFirstRow, this);
            h = GetHeightBetweenAnd(m.nFirstRow, m.nLastRow, this);
        } else {
            const unsigned long r0 = qMax<unsigned long>(m.nFirstRow, m_nFirstRow);
            t = m_nHeadHeight + GetHeightFromTo(m_nFirstRow, r0, this);
            h = GetHeightBetweenAnd(r0, m.nLastRow, this);
        }
        QRect rc{int(l), int(t), int(w), int(h)};
        if (bInHeadCols)
            rc.adjust(0, 1, -1, -1);
        else
            rc.adjust(1, 0, -1, -1);
        if (!bInHeadRows && !bInHeadCols)
            rc.adjust(0, 1, 0, 0);
        const bool bHot = (bInHeadRows && long(m_nCurrCol) >= m.nFirstCol && long(m_nCurrCol) <= m.nLastCol) ||
                          (bInHeadCols && long(m_nCurrRow) >= m.nFirstRow && long(m_nCurrRow) <= m.nLastRow);
        pDC->fillRect(rc, bHot ? m_clrCurrHead : m_clrHeadBk);
        pDC->setFont(bInHeadRows || bInHeadCols ? m_fontHead : fontBody);
        QString strText;
        if (m.nFirstRow >= 0 && m.nFirstCol >= 0)
            GetCellText(unsigned(m.nFirstRow), unsigned(m.nFirstCol), strText);
        DrawTextLayout(pDC, rc, strText, 2, 2);
        pDC->setFont(fontBody);
    }
}

void CKpGridCtrl::OnDraw(QPainter *pDC, const QRect &rcClient)
{
    if (rcClient.isEmpty())
        return;
    if (!pDC) {
        // Layout only: the shown rows and columns and the overflow flags.
        DrawRowHeads(nullptr, rcClient);
        DrawColHeads(nullptr, rcClient);
        AjustScrollBars();
        return;
    }
    if (m_imgBack.size() != rcClient.size())
        m_imgBack = QImage(rcClient.size(), QImage::Format_RGB32);
    if (m_imgBack.isNull())
        return;
    m_imgBack.fill(Qt::white);
    {
        // The inner block ends this painter before the image is drawn to the screen. The font is
        // set twice because the head passes and DrawCells take theirs from the painter.
        QPainter mem(&m_imgBack);
        mem.setBackgroundMode(Qt::TransparentMode);
        mem.setFont(m_fontHead);
        DrawRowHeads(&mem, rcClient);
        DrawColHeads(&mem, rcClient);
        mem.setFont(m_fontBody);
        DrawCells(&mem, rcClient);
        DrawCombines(&mem, rcClient);
    }
    AjustScrollBars();
    pDC->drawImage(0, 0, m_imgBack);
}

void CKpGridCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    OnDraw(&p, viewport()->rect());
    // Inverting the pixels shows the drag line on light and dark cells alike. It isn't drawn into
    // m_imgBack, so the next paint removes it.
    if (!m_rcDragLine.isEmpty()) {
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(m_rcDragLine, Qt::black);
    }
}

// m_bInSize drops a resize that arrives while another is being handled. The layout-only OnDraw
// updates the last shown row and column before the next paint.
void CKpGridCtrl::resizeEvent(QResizeEvent *e)
{
    if (m_bInSize)
        return;
    m_bInSize = 1;
    QAbstractScrollArea::resizeEvent(e);
    OnDraw(nullptr, viewport()->rect());
    m_bInSize = 0;
}

// nBar 0 is the horizontal bar, other values the vertical one; bits 1 and 2 of m_nForceSB ask for
// them without overflow. The size test uses the outer control, which a bar doesn't change when it
// appears.
int CKpGridCtrl::IsSBVis(int nBar) const
{
    const int nFrame = 2 * frameWidth();
    if (nBar == 0) {
        const int nSB = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return ((m_nForceSB & 1) || m_bColsOverflow) && height() > nFrame + nSB;
    }
    const int nSB = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return ((m_nForceSB & 2) || m_bRowsOverflow) && width() > nFrame + nSB;
}

void CKpGridCtrl::AjustScrollBars()
{
    const bool bH = IsSBVis(0) && GetWidthFromTo(0, m_nColCount, this) > viewport()->width();
    const bool bV = IsSBVis(1);
    const Qt::ScrollBarPolicy pH = bH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy pV = bV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (bH) {
        QScrollBar *sb = horizontalScrollBar();
        const QSignalBlocker block(sb);
        // Positions are 1-based over the body: 10 columns with 2 head columns give 1 to 8. The
        // inner qMin keeps the unsigned subtraction from wrapping when the head count exceeds the
        // total.
        sb->setRange(1, int(qMax(1UL, m_nColCount - qMin(m_nColCount, m_nHeadColCount))));
        sb->setPageStep(1);
        sb->setSingleStep(1);
        sb->setValue(m_nHPos);
    }
    if (bV) {
        QScrollBar *sb = verticalScrollBar();
        const QSignalBlocker block(sb);
        sb->setRange(1, int(qMax(1UL, m_nRowCount - qMin(m_nRowCount, m_nHeadRowCount))));
        sb->setPageStep(1);
        sb->setSingleStep(1);
        sb->setValue(m_nVPos);
    }
    // Showing a bar resizes the client; do it outside the paint that asked for it.
    if (horizontalScrollBarPolicy() != pH || verticalScrollBarPolicy() != pV) {
        QMetaObject::invokeMethod(
            this,
            [this, pH, pV] {
                // Compared again because several paints may queue this before it runs. Qt drops
                // the call if the grid is destroyed first.
                if (horizontalScrollBarPolicy() != pH)
                    setHorizontalScrollBarPolicy(pH);
                if (verticalScrollBarPolicy() != pV)
                    setVerticalScrollBarPolicy(pV);
            },
            Qt::QueuedConnection);
    }
}

void CKpGridCtrl::SetForceSB(int nForce)
{
    nForce &= 3;
    if (nForce == m_nForceSB)
        return;
    m_nForceSB = nForce;
    ReDraw();
}
