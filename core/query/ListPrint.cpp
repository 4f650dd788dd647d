/*
 * Lays out and draws list controls as ruled tables with one walker class that runs in two modes.
 * Counting places title, rows and bottom text without drawing and records where each page starts;
 * drawing reads two neighbouring entries of that page table to learn what one page holds. So
 * CountListPages() must run before PrintListPage(), and both modes must use the same widths and
 * heights, or rows would be lost or repeated at page breaks. Positions are in twips and y falls
 * down the page, so the lowest point has the smallest y.
 */
#include "core/query/ListPrint.h"

#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"

#include <climits>
#include <QDebug>

namespace {

constexpr int kListTitleGap = 300;     // between the title and the table
constexpr int kListBottomGap = 80;     // above the bottom text
constexpr int kPageNoGap = 100;    // above the page number
constexpr int kMinColWidth = 100;
constexpr int kEntryStep = 128;

int listCmToTwips(double cm) { return int(cm * 1440 / 2.54); }

// Print alignment (0 left, 1 centred, 2 right) of a list column (0 left, 1 right, 2 centre).
qint16 cellAlign(const CAdvListCtrl *list, int col)
{
    const int a = list->GetColumnAlign(col);
    return a == 2 ? 1 : a == 1 ? 2 : 0;
}

// What placing one row came to; countRows() decides from it whether the row is done, goes on
// overleaf or cannot be placed.
struct RowPlaced
{
    int bottom = 0;       // lowest line of the row
    int lines = 0;        // most lines dealt with by any cell (skipped ones included)
    bool complete = true; // every cell placed to its end
    bool progressed = false;
};

// One walk over the print: counting appends the page entries, drawing draws one page.
class ListWalk
{
public:
    ListWalk(CPrintCtx &ctx, _stStatPrintParam &prm, bool draw) : c(ctx), p(prm), drawing(draw), dc(prm.printDC) {}

    bool begin();
    void end();
    void count();
    void drawPage(const QList<KpListPageEntry> &e);

    QList<KpListPageEntry> entries;

private:
    CAdvListCtrl *list(int table) const
    {
        return p.lists && table >= 1 && table <= 4 ? p.lists[table - 1] : nullptr;
    }
    CAdvListCtrl *printed() const { return list(p.lastTable); }
    CAdvListCtrl *upper() const { return p.singleTable ? nullptr : list(p.firstTable); }
    // Has the view fill the lower list for one upper row, counted from 1 here and from 0 by the
    // callback. Without a callback or view the list keeps the rows it has.
    void loadLower(int upperRow) const
    {
        const auto &load = KP_HookerServices().loadStatLevelList;
        if (load && p.statView && upperRow >= 1)
            load(p.statView, p.firstTable - 1, upperRow - 1);
    }

    int titleBand(int y, int skip, bool draw, _stPrintTextBlock &b);
    int bottomBand(int y, int skip, bool draw, _stPrintTextBlock &b);
    // Header row of the list at y: its height.
    int header(CAdvListCtrl *l, const QList<qint32> &w, int y, bool draw);
    RowPlaced row(CAdvListCtrl *l, const QList<qint32> &w, int r, int y, int skip, bool draw);
    void rules(const QList<qint32> &w, int top, int bottom, bool topLine, bool borderTop, bool borderBottom);
    void line(const KpDCPen &pen, int x1, int y1, int x2, int y2)
    {
        dc->SelectPen(pen);
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    }
    // Fits the column widths w (the list's proportions) to the caption and the texts of rows from
    // to to (none when to < from).
    void fitColumns(CAdvListCtrl *l, QList<qint32> &w, int from, int to);
    // Counting: a new page for the rows after a break.
    int newRowPage();
    // Counting: the rows of one table run; false when the walk must stop.
    void countRows(CAdvListCtrl *l, int upperRow, int from, int to, int &y);

    CPrintCtx &c;
    _stStatPrintParam &p;
    // Read by begin() alone, to choose between stored and newly fitted widths; whether a helper
    // draws is decided by its own draw argument.
    bool drawing;
    CDC *dc;
    int top = 0, bottomLimit = 0, left = 0, lineH = 0, titleH = 0;
    QString title, bottomText;
    KpDCFont oldFont;
    KpDCPen oldPen;
    int oldMap = 0;
};

// Prepares the device and the measurements both modes share. A missing device or list gives false
// before the device is touched, so end() belongs only after a true result, where it puts back the
// font, pen and map mode saved here.
bool ListWalk::begin()
{
    if (!dc || !printed() || (!p.singleTable && !upper()))
        return false;
    const _stAdvPrintSetup &s = p.setup;
    SetPrintStyle(&p.printStyle, &c);
    oldFont = dc->SelectFont(c.fvFont);
    oldPen = dc->SelectPen(c.borderPen);
    oldMap = dc->SetMapMode(KP_MM_TWIPS);
    c.tm = dc->GetTextMetrics();
    c.charHeight = c.tm.height;
    c.topMargin = listCmToTwips(s.topMargin);
    c.bottomMargin = listCmToTwips(s.bottomMargin);
    c.leftMargin = listCmToTwips(s.leftMargin);
    c.rightMargin = listCmToTwips(s.rightMargin);
    const int idx = GetPaperIdx(s.paperType);
    // Paper index 8 takes its size from the setup, the others from the paper table. The
    // unprintable edges come off before the sides are swapped for direction 1.
    double wCm = idx == 8 ? s.paperWidth : KP_PaperEntry(idx).widthCm;
    double hCm = idx == 8 ? s.paperHeight : KP_PaperEntry(idx).heightCm;
    GetPrintableSize(dc, wCm, hCm);
    c.pageWidth = listCmToTwips(wCm);
    c.pageHeight = listCmToTwips(hCm);
    if (s.direction == 1)
        std::swap(c.pageWidth, c.pageHeight);
    c.usableWidth = c.pageWidth - c.leftMargin - c.rightMargin;
    // The lowest text line leaves room for the page number below it.
    c.usableHeight = c.pageHeight - c.bottomMargin - c.charHeight - kPageNoGap;
    bottomLimit = -c.usableHeight;
    top = -c.topMargin;
    left = c.leftMargin;
    c.rowHeight = lineH = s.rowHeight * 20;
    dc->SelectFont(c.titleFont);
    titleH = dc->GetTextMetrics().height + 100;
    dc->SelectFont(c.fvFont);
    title = ExpandPrintText(s.titleCtnt, 0, nullptr);
    bottomText = ExpandPrintText(s.btmCtnt, 0, nullptr);
    CAdvListCtrl *up = upper();
    c.SizeColumns(printed()->GetColumnCount(), up ? up->GetColumnCount() : 0);
    // These proportional widths are a starting point: fitColumns() uses them to share out spare
    // room, and a drawing run can replace them with the stored ones.
    CalcListColWidths(&c, printed(), 0, c.usableWidth);
    if (up)
        CalcListColWidths(&c, up, 1, c.usableWidth);
    // The widths follow the printed texts: measured by the counting, kept with the page table. A
    // lower table is reloaded for each upper row: its captions and the rows it holds when the print
    // begins (the chosen upper row's, as the view shows them) give its widths, the same on every page.
    if (drawing && p.colWidths.size() == c.colWidths.size() && p.upperColWidths.size() == c.upperColWidths.size()) {
        c.colWidths = p.colWidths;
        c.upperColWidths = p.upperColWidths;
        return true;
    }
    if (up) {
        fitColumns(up, c.upperColWidths, p.recFrom, p.recTo);
        fitColumns(printed(), c.colWidths, 1, printed()->GetItemCount());
    } else {
        fitColumns(printed(), c.colWidths, p.recFrom, p.recTo);
    }
    if (!drawing) {
        p.colWidths = c.colWidths;
        p.upperColWidths = c.upperColWidths;
    }
    return true;
}

// Estimates widths as the bytes of a text times the average character width of its font, captions
// in one font and values in the other. The range is clipped to the list's rows; when it holds
// none, the captions alone decide.
void ListWalk::fitColumns(CAdvListCtrl *l, QList<qint32> &w, int from, int to)
{
    const int n = int(w.size());
    if (n == 0)
        return;
    dc->SelectFont(c.fnFont);
    const int fnAve = dc->GetTextMetrics().aveCharWidth;
    dc->SelectFont(c.fvFont);
    const int fvAve = dc->GetTextMetrics().aveCharWidth;
    QList<qint64> need(n), least(n);
    const int rows = l->GetItemCount();
    for (int col = 0; col < n; ++col) {
        KpColumnTexts t;
        t.AddCaption(l->GetColumnTitle(col));
        for (int r = qMax(1, from); r <= qMin(to, rows); ++r)
            t.AddValue(l->GetItemText(r - 1, col));
        t.Widths(fnAve, fvAve, KP_PRINT_CELL_INSET, kMinColWidth, need[col], least[col]);
    }
    KP_FitColumnWidths(need, least, c.usableWidth, kMinColWidth, w);
}

void ListWalk::end()
{
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
    dc->SetMapMode(oldMap);
}

// Places the title from line skip on and returns 1 when it ends on this page, 0 when the page is
// full; b then tells how far it came. The value font is selected again at the end because row()
// measures with whatever font is current.
int ListWalk::titleBand(int y, int skip, bool draw, _stPrintTextBlock &b)
{
    dc->SelectFont(c.titleFont);
    b = _stPrintTextBlock();
    b.pDC = dc;
    b.left = left;
    b.right = left + c.usableWidth;
    b.y = y;
    b.bottom = bottomLimit;
    b.lineHeight = titleH;
    b.align = qint16(p.setup.titleAlign);
    b.skip = skip;
    b.draw = draw;
    b.text = title;
    const int fit = PrintTextBlock(&b);
    dc->SelectFont(c.fvFont);
    return fit;
}

// Works like titleBand() but leaves the caption font selected, which is harmless while it runs
// after the last row.
int ListWalk::bottomBand(int y, int skip, bool draw, _stPrintTextBlock &b)
{
    dc->SelectFont(c.fnFont);
    b = _stPrintTextBlock();
    b.pDC = dc;
    b.left = left;
    b.right = left + c.usableWidth;
    b.y = y;
    b.bottom = bottomLimit;
    b.lineHeight = lineH;
    b.align = qint16(p.setup.bottomAlign);
    b.skip = skip;
    b.draw = draw;
    b.text = bottomText;
    return PrintTextBlock(&b);
}

int ListWalk::header(CAdvListCtrl *l, const QList<qint32> &w, int y, bool draw)
{
    dc->SelectFont(c.fnFont);
    int lowest = y;
    int x = left;
    for (int col = 0; col < w.size(); ++col) {
        _stPrintTextBlock b;
        b.pDC = dc;
        b.left = x + KP_PRINT_CELL_INSET;
        b.right = x + w.at(col) - KP_PRINT_CELL_INSET;
        b.y = y;
        // A heading is placed whole, without a page limit; its tallest caption sets the height.
        b.bottom = INT_MIN / 2;
        b.lineHeight = lineH;
        b.align = 1;
        b.draw = draw;
        b.wordWrap = 1;
        b.text = l->GetColumnTitle(col);
        PrintTextBlock(&b);
        lowest = qMin(lowest, b.y);
        x += w.at(col);
    }
    dc->SelectFont(c.fvFont);
    if (lowest == y)
        lowest = y - lineH;
    if (draw)
        rules(w, y, lowest, true, true, false);
    return y - lowest;
}

// Places the cells side by side from the same y, each passing over the lines that earlier pages
// took; the cell reaching lowest sets the bottom. The value font must be current. A cell that
// ended on an earlier page adds nothing while another cell of the row goes on.
RowPlaced ListWalk::row(CAdvListCtrl *l, const QList<qint32> &w, int r, int y, int skip, bool draw)
{
    RowPlaced out;
    out.bottom = y;
    int x = left;
    for (int col = 0; col < w.size(); ++col) {
        _stPrintTextBlock b;
        b.pDC = dc;
        b.left = x + KP_PRINT_CELL_INSET;
        b.right = x + w.at(col) - KP_PRINT_CELL_INSET;
        b.y = y;
        b.bottom = bottomLimit;
        b.lineHeight = lineH;
        b.align = cellAlign(l, col);
        b.skip = skip;
        b.draw = draw;
        b.wordWrap = 1;
        b.text = l->GetItemText(r - 1, col);
        if (!PrintTextBlock(&b))
            out.complete = false;
        out.bottom = qMin(out.bottom, b.y);
        out.lines = qMax(out.lines, b.lineCount);
        if (b.printed > 0)
            out.progressed = true;
        x += w.at(col);
    }
    // A row of empty cells still takes a line.
    if (out.bottom == y && skip == 0 && y - lineH >= bottomLimit) {
        out.bottom = y - lineH;
        out.progressed = true;
    }
    return out;
}

// The last column gets no inner line because the right border stands there; that fits since the
// widths add up to the usable width.
void ListWalk::rules(const QList<qint32> &w, int yTop, int yBottom, bool topLine, bool borderTop, bool borderBottom)
{
    if (p.setup.notPrintGridLine == 1 || w.isEmpty())
        return;
    const int right = left + c.usableWidth;
    if (topLine)
        line(borderTop ? c.borderPen : c.gridPen, left, yTop, right, yTop);
    int x = left;
    for (int col = 0; col + 1 < w.size(); ++col) {
        x += w.at(col);
        line(c.gridPen, x, yTop, x, yBottom);
    }
    line(c.borderPen, left, yTop, left, yBottom);
    line(c.borderPen, right, yTop, right, yBottom);
    line(borderBottom ? c.borderPen : c.gridPen, left, yBottom, right, yBottom);
}

// drawPage() must begin a continued page the same way: heading repeated when printHeadFirstPage is
// 0, otherwise rows straight from the top.
int ListWalk::newRowPage()
{
    int y = top;
    if (p.setup.printHeadFirstPage == 0)
        y -= header(printed(), c.colWidths, y, false);
    return y;
}

// Opens a new page in two cases. A finished row that leaves less than one line of room sends row r
// + 1 to the next page with skip 0. A row cut off is entered again with the lines done so far: if
// 3 lines of row 12 fitted, the entry is row 12, skip 3, and the loop places row 12 again from its
// fourth line. y is handed back for what follows the table.
void ListWalk::countRows(CAdvListCtrl *l, int upperRow, int from, int to, int &y)
{
    for (int r = from; r <= to; ++r) {
        int skip = 0;
        bool freshPage = false;
        for (;;) {
            const RowPlaced rr = row(l, c.colWidths, r, y, skip, false);
            y = rr.bottom;
            if (rr.complete && y - lineH >= bottomLimit)
                break;
            if (rr.complete) {
                // Without this test the last row could open a page with no rows.
                if (r < to) {
                    entries.append({upperRow, r + 1, 0});
                    y = newRowPage();
                }
                break;
            }
            // A row that cannot show a single line even on a page of its own is left as it is.
            if (freshPage && !rr.progressed)
                break;
            entries.append({upperRow, r, rr.lines});
            skip = rr.lines;
            y = newRowPage();
            freshPage = true;
        }
    }
}

// Builds the page table: entry k tells where page k + 1 starts, and a closing entry tells where
// the rows end, so there is one entry more than there are pages.
void ListWalk::count()
{
    const bool single = p.singleTable != 0;
    const KpListPageEntry first = single ? KpListPageEntry{0, p.recFrom, 0} : KpListPageEntry{p.recFrom, 1, 0};
    entries = {first};
    p.titleOverflow = 0;
    int y = top;
    if (!title.isEmpty()) {
        int skip = 0;
        for (;;) {
            _stPrintTextBlock b;
            if (titleBand(y, skip, false, b)) {
                y = b.y - kListTitleGap;
                break;
            }
            // Without this exit the loop would add entries forever.
            if (b.printed == 0 && y == top) {   // no line of the title fits on any page
                y = b.y;
                break;
            }
            skip = b.lineCount;
            // On title pages skip counts title lines, not row lines; drawPage() tells them apart
            // by titleOverflow.
            entries.append({first.upper, first.row, skip});
            ++p.titleOverflow;
            y = top;
        }
    }
    CAdvListCtrl *l = printed();
    int lowerRows = 0;
    if (single) {
        y -= header(l, c.colWidths, y, false);
        countRows(l, 0, p.recFrom, p.recTo, y);
    } else {
        CAdvListCtrl *up = upper();
        // The walk reloads the lower list for each upper row, so the selected row is noted here
        // and its rows are loaded back at the end.
        const int selected = up->GetSelectedItem();
        for (int u = p.recFrom; u <= p.recTo; ++u) {
            loadLower(u);
            y -= header(up, c.upperColWidths, y, false);
            y = row(up, c.upperColWidths, u, y, 0, false).bottom - lineH;
            y -= header(l, c.colWidths, y, false);
            lowerRows = l->GetItemCount();
            countRows(l, u, 1, lowerRows, y);
            if (u < p.recTo) {
                entries.append({u + 1, 1, 0});
                y = top;
            }
        }
        if (selected >= 0)
            loadLower(selected + 1);
    }
    // Taken before the closing entry is added, so it is the number of the page with the last row:
    // 3 entries so far mean page 3.
    p.lastRowPage = int(entries.size());
    entries.append(single ? KpListPageEntry{0, p.recTo, 0} : KpListPageEntry{p.recTo, lowerRows, 0});
    if (!bottomText.isEmpty()) {
        const KpListPageEntry endEntry = entries.last();
        y -= kListBottomGap;
        int skip = 0;
        bool freshPage = false;
        for (;;) {
            _stPrintTextBlock b;
            if (bottomBand(y, skip, false, b))
                break;
            if (freshPage && b.printed == 0)
                break;
            skip = b.lineCount;
            // For the bottom text, skip sits in the entry that ends a page, not in the one that
            // starts it. A page that goes on after 5 printed lines finds skip 5 in the following
            // entry, which is why drawPage() passes nx.skip.
            entries.append({endEntry.upper, endEntry.row, skip});
            y = top;
            freshPage = true;
        }
    }
    p.pageCount = qMax(1, int(entries.size()) - 1);
}

// Draws what lies between entry k and the next one, then the page number below the lowest content.
// It repeats the steps of count() with drawing on, so a change of spacing or order has to be made
// in both.
void ListWalk::drawPage(const QList<KpListPageEntry> &e)
{
    const int k = p.currPage - 1;
    if (k < 0 || k + 1 >= e.size())
        return;
    const KpListPageEntry cur = e.at(k), nx = e.at(k + 1);
    int y = top;
    int lowest = y;
    bool titleEnds = true;
    if (k <= p.titleOverflow && !title.isEmpty()) {
        _stPrintTextBlock b;
        titleBand(y, cur.skip, true, b);
        lowest = b.y;
        y = b.y - kListTitleGap;
        titleEnds = k == p.titleOverflow;
    }
    if (titleEnds && k < p.lastRowPage) {
        CAdvListCtrl *l = printed();
        const bool firstTablePage = k == p.titleOverflow;
        // On the first table page cur.skip counts title lines, so it must not be applied to the
        // row.
        int from = cur.row, skip = firstTablePage ? 0 : cur.skip;
        // A skip in the next entry means its row begins here and ends there: row 12 with skip 3
        // draws up to row 12, row 12 with skip 0 up to row 11. On the last row page the closing
        // entry names the last row itself.
        int to = (k + 1 == p.lastRowPage || nx.skip != 0) ? nx.row : nx.row - 1;
        bool headed = firstTablePage;
        if (!p.singleTable) {
            CAdvListCtrl *up = upper();
            // When the first test fails, k is above 0, so the entry before it exists.
            const bool begins = firstTablePage || cur.upper > e.at(k - 1).upper;
            loadLower(cur.upper);
            if (begins) {
                y -= header(up, c.upperColWidths, y, true);
                const RowPlaced ur = row(up, c.upperColWidths, cur.upper, y, 0, true);
                rules(c.upperColWidths, y, ur.bottom, false, false, true);
                y = ur.bottom - lineH;
                from = 1;
                skip = 0;
                headed = true;
            }
            // The next entry then counts rows of another upper row's list, so the end is taken
            // from the list just loaded.
            if (nx.upper != cur.upper)
                to = l->GetItemCount();
        }
        if (headed || p.setup.printHeadFirstPage == 0)
            y -= header(l, c.colWidths, y, true);
        else if (p.setup.notPrintGridLine != 1)
            line(c.borderPen, left, y, left + c.usableWidth, y);
        for (int r = from; r <= to; ++r) {
            const RowPlaced rr = row(l, c.colWidths, r, y, r == from ? skip : 0, true);
            // The page's last row, or one cut off here, is closed with the border pen, so the
            // table has a full frame on each page.
            rules(c.colWidths, y, rr.bottom, false, false, r == to || !rr.complete);
            y = rr.bottom;
            if (!rr.complete)
                break;
        }
        lowest = qMin(lowest, y);
    }
    if (k + 1 >= p.lastRowPage && !bottomText.isEmpty() && (titleEnds || k + 1 > p.lastRowPage)) {
        // The page with the last rows puts the text below them; later pages hold only this text
        // and start at the top.
        const int by = k + 1 == p.lastRowPage ? y - kListBottomGap : top;
        if (by - lineH >= bottomLimit) {
            _stPrintTextBlock b;
            bottomBand(by, nx.skip, true, b);
            if (b.printed > 0)
                lowest = qMin(lowest, b.y);
        }
    }
    const QString no = QStringLiteral("第%1页").arg(p.currPage);
    dc->TextOut(left + c.usableWidth - dc->GetTextExtent(no), lowest - kPageNoGap, no);
}

}  // namespace

// Scales each column by usableWidth / total and gives the last one the remainder, so rounding
// loses nothing. List widths 100, 200 and 300 with a total of 600 become 1500, 3000 and 4500 over
// 9000 twips.
void CalcListColWidths(CPrintCtx *pCtx, CAdvListCtrl *list, int which, int usableWidth)
{
    if (!pCtx || !list)
        return;
    QList<qint32> &w = which ? pCtx->upperColWidths : pCtx->colWidths;
    const int n = list->GetColumnCount();
    w = QList<qint32>(n, 0);
    if (n == 0)
        return;
    const int total = list->GetTblWidth();
    qint64 sum = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 wi = total > 0 ? qint64(list->GetColumnWidth(i)) * usableWidth / total : 0;
        w[i] = qint32(qMax<qint64>(kMinColWidth, wi));
        if (i + 1 < n)
            sum += w[i];
    }
    if (usableWidth - sum >= kMinColWidth) {
        w[n - 1] = qint32(usableWidth - sum);
        return;
    }
    // The minimum widths left the last column too narrow: all shrink in proportion.
    const qint64 all = sum + w[n - 1];
    // Three columns of 100 in 250 twips: all is 300, the first two become 83 and the last takes
    // 84. Widths can thus end below the minimum.
    qint64 used = 0;
    for (int i = 0; i + 1 < n; ++i) {
        w[i] = qint32(qint64(w[i]) * usableWidth / all);
        used += w[i];
    }
    w[n - 1] = qint32(usableWidth - used);
}

int CountListPages(CPrintCtx *pCtx, _stStatPrintParam *param)
{
    if (!pCtx || !param)
        return 1;
    ListWalk walk(*pCtx, *param, false);
    if (!walk.begin()) {
        param->pageCount = 1;
        return 1;
    }
    walk.count();
    walk.end();
    if (param->pageStarts) {
        const int n = int(walk.entries.size());
        // 5 entries get room for 128, and 128 entries get room for 256.
        const int capacity = (n / kEntryStep + 1) * kEntryStep;
        int *arr = new int[size_t(capacity) * 3]();
        for (int i = 0; i < n; ++i) {
            arr[3 * i] = walk.entries.at(i).upper;
            arr[3 * i + 1] = walk.entries.at(i).row;
            arr[3 * i + 2] = walk.entries.at(i).skip;
        }
        // The old table is freed here, so *pageStarts must be null or come from new[]; the new
        // array passes to whoever holds the pointer.
        delete[] *param->pageStarts;
        *param->pageStarts = arr;
        pCtx->pageStartCount = n;
        pCtx->pageStartCapacity = capacity;
    }
    return param->pageCount;
}

// The array carries no length of its own, so pageCount must come from the same counting that
// filled it.
QList<KpListPageEntry> ListPageEntries(const _stStatPrintParam *param)
{
    QList<KpListPageEntry> out;
    if (!param || !param->pageStarts || !*param->pageStarts)
        return out;
    const int *a = *param->pageStarts;
    for (int i = 0; i <= param->pageCount; ++i)
        out.append({a[3 * i], a[3 * i + 1], a[3 * i + 2]});
    return out;
}

int PrintListPage(CPrintCtx *pCtx, _stStatPrintParam *param)
{
    if (!pCtx || !param)
        return 1;
    const QList<KpListPageEntry> e = ListPageEntries(param);
    ListWalk walk(*pCtx, *param, true);
    // The size test comes first so that begin() leaves the device alone when there is nothing to
    // draw; a false begin() changes nothing either, so this exit needs no end().
    if (e.size() < 2 || !walk.begin())
        return 1;
    walk.drawPage(e);
    walk.end();
    return 1;
}
