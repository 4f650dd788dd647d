/*
 * Lays out a bill on a device context, as numbered pages or as one continuous receipt strip. For
 * pages, BillWalk runs one sequence (title, main grid, detail tables, approval records, bottom
 * text) in two modes: CountBillPages only measures and stores the index of the first item of each
 * page, and PrintBillPage repeats the walk and draws the items between two stored indices. The
 * count therefore has to run first, with the same context, setup and document, and item order and
 * heights must agree in both modes. PrintBillReceipt is a separate walk without pages that
 * measures or draws the strip and returns its height.
 */
#include "core/query/BillPrint.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/forms/BlankRows.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/ModCfgReader.h"
#include "kpCtrl/PrtUtil.h"

#include <QMap>

#include <climits>
#include <memory>
#include <optional>

namespace {

// Twips, 1440 to the inch, like the other lengths of the walk: 600 is about 1.06 cm. The field
// columns share what is left of the table's width after this column.
constexpr int kSerialCol = 600;      // serial column of the detail tables
constexpr int kWrapLine = 280;       // line pitch of wrapped table cells
constexpr int kTitleGap = 260;       // below the title lines
constexpr int kBottomGap = 80;       // above the bottom text

// The cast drops the fraction, so a length is never rounded up: 21 cm gives 11905.5 and becomes
// 11905.
int cmToTwips(double cm) { return int(cm * 1440 / 2.54); }

// The flag is looked for as plain text in both strings. Callers pass it with its leading bar, and
// a closing bar where it must not match a longer flag.
bool hasFlag(const _st_adbdd_field_ *f, const char *flag)
{
    return f->inputCtrl.contains(QLatin1String(flag)) || f->dataType.contains(QLatin1String(flag));
}

// Two spellings count: a data type that is exactly "printonly" in any case, or the barred flag in
// inputCtrl, which is matched with case.
bool isPrintOnly(const _st_adbdd_field_ *f)
{
    return f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
           || f->inputCtrl.contains(QLatin1String("|printonly|"));
}

// Fields of a grid or table, in definition order.
QList<_st_adbdd_field_ *> printableFields(quint32 doid, bool mainGrid)
{
    QList<_st_adbdd_field_ *> out;
    for (_st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        if (!IsFieldPrinted(f, doid))
            continue;
        // Only the main grid leaves these fields out; table() passes false and keeps them.
        if (mainGrid && hasFlag(f, "|printAfterDetail|"))
            continue;
        out.append(f);
    }
    return out;
}

// A caption as the page shows it: the caption cell's text without the mark of a checked or
// required field; a print-only field has no cell and gives its own caption, and so does a field whose
// caption cell's name the page holds more than once (a detail's column of the same name).
QString pageCaption(const _st_adbdd_field_ *f, HtmlDocument *doc)
{
    if (isPrintOnly(f) || !HtmlElemExists(kpdt::TitleCell(f->fldName), doc))
        return f->fldCNName;
    QString text;
    StripHtmlTags(GetHtmlElemInnerHtml(kpdt::TitleCell(f->fldName), doc), text);
    text = text.trimmed();
    // One mark comes off each end, after the trim, because the mark has to be the outermost
    // character to be found: "√金额*" gives "金额".
    if (text.startsWith(u'√'))
        text.remove(0, 1);
    if (text.endsWith(u'*'))
        text.chop(1);
    return text;
}

// The budget is the usable width divided by the font's average character width, so 1100 twips at
// an average of 100 allow 11 units to a line. It is an estimate from the font, not a measurement
// of the text.
QStringList cutLines(const QString &text, int byteBudget) { return KP_CutPrintLines(text, byteBudget, false); }

// The walk over the printable items of a bill. Counting places every item and records where pages
// start; drawing places the same items with the same geometry and draws those of one page.
class BillWalk
{
public:
    // Nothing is copied or owned here: the context and the parameters are held by reference, so
    // both must outlive the walk and both are changed by it. The callers check ctx, p and printDC
    // for null; cfg may be null, which run() takes as no detail tables.
    BillWalk(CPrintCtx *ctx, _stBillPrintParam *p, const DetailTableCfg *cfg, bool draw)
        : c(*ctx), p(*p), cfg(cfg), drawing(draw), dc(p->printDC), doc(p->htmlDoc)
    {
    }

    void run();

    // It starts with item 0, so even a bill with no items counts as one page.
    QList<int> starts{0};   // counting: the first item of each page

private:
    // Before an item of height h (the break test uses hTest): false when the walk is over.
    bool place(int hTest);
    // The range is half open: with starts 0, 14 and 30, page 2 draws items 14 to 29. While
    // counting this is false for every item, which keeps the drawing blocks from running.
    bool onPage() const { return drawing && c.itemCounter >= pageStart && c.itemCounter < pageEnd; }
    // Ask this before next() moves the counter on, while itemCounter still names the item being
    // drawn. On the last page pageEnd is INT_MAX, so there the closing border depends on the
    // caller's own last-row test.
    bool lastOnPage() const { return drawing ? c.itemCounter + 1 == pageEnd : false; }
    // Has to follow each successful place(), whether the item was drawn or not; a skipped call
    // would shift the index of each later item and put the page starts out of step. Heights are
    // subtracted because y falls towards the bottom of the page.
    void next(int h)
    {
        c.curY -= h;
        ++c.itemCounter;
        ++itemsOnPage;
    }
    // A text band (title or bottom text) whose lines are items; false when the walk is over.
    bool band(const QString &text, int lineHeight, qint16 align, int gapAfter);

    void text(const KpDCFont &font, long x, long y, const QString &s)
    {
        dc->SelectFont(font);
        dc->TextOut(x, y, s);
    }
    void line(const KpDCPen &pen, long x1, long y1, long x2, long y2)
    {
        dc->SelectPen(pen);
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    }
    int widthOf(const KpDCFont &font, const QString &s)
    {
        dc->SelectFont(font);
        return int(dc->GetTextExtent(s));
    }
    // Centres a font of this height in a row: a row of 370 and a font of 270 give 50. A font
    // taller than the row gives 0, so text does not start above the row.
    int inset(const KpTextMetrics &tm) const { return qMax(0, (c.rowHeight - tm.height) / 2); }

    bool mainGrid();
    bool table(quint32 ddo, const QString &title, bool audit);

    CPrintCtx &c;
    _stBillPrintParam &p;
    const DetailTableCfg *cfg;
    bool drawing;
    CDC *dc;
    HtmlDocument *doc;
    bool grid = true;
    int top = 0, bottom = 0, right = 0;
    // With these defaults a drawing walk without stored page starts takes the whole bill as one
    // page.
    int pageStart = 0, pageEnd = INT_MAX;
    // Tells whether an item opens its page, which decides the page break test and the top border
    // of rows.
    int itemsOnPage = 0;
    bool done = false;
    KpTextMetrics fnTm, fvTm;
};

// Counting decides here where pages break, from the height; drawing ignores the height and follows
// the stored indices. Once it has returned false each caller passes the false up, and run() leaves
// out everything that follows.
bool BillWalk::place(int hTest)
{
    if (done)
        return false;
    if (drawing) {
        if (c.itemCounter >= pageEnd) {
            done = true;
            return false;
        }
        // Up to this item curY has only summed up the items of earlier pages, so it is set back to
        // the top margin. Page 1 needs no reset because run() has already placed curY there.
        if (c.itemCounter == pageStart && pageStart > 0) {
            c.curY = top;
            itemsOnPage = 0;
        }
        return true;
    }
    // With bottom at -15000 and curY at -14800, an item of 370 would end at -15170 and opens a new
    // page. The itemsOnPage test lets an item taller than a page stay on the empty page it already
    // has, instead of recording a second start with the same index.
    if (c.curY - hTest < bottom && itemsOnPage > 0) {
        starts.append(c.itemCounter);
        c.curY = top;
        itemsOnPage = 0;
    }
    return true;
}

// Each wrapped line is an item of its own, so a long title or bottom text can run over several
// pages. The font is whichever one is selected on the device context when it is called.
bool BillWalk::band(const QString &bandText, int lineHeight, qint16 align, int gapAfter)
{
    if (bandText.isEmpty())
        return true;
    _stPrintTextBlock b;
    b.pDC = dc;
    b.left = c.leftMargin;
    b.right = c.pageWidth - c.rightMargin;
    b.lineHeight = lineHeight;
    b.align = align;
    b.text = bandText;
    // Its number of lines.
    b.bottom = INT_MIN / 2;
    b.y = 0;
    // A first pass with a bottom far out of reach finds the total number of lines, which both
    // modes need to keep the item indices right. Halving INT_MIN leaves room to subtract from it
    // without overflow.
    PrintTextBlock(&b);
    const int lines = b.lineCount;
    const int first = c.itemCounter;
    b.bottom = bottom;
    int placedHere = 0;
    if (drawing) {
        // The band lies wholly on earlier pages: only the counter moves, since curY is reset when
        // the page's first item comes up.
        if (first + lines <= pageStart) {
            c.itemCounter += lines;
            return true;
        }
        if (first >= pageEnd) {
            done = true;
            return false;
        }
        // Lines already printed on earlier pages are skipped. With the band's first item at 3 and
        // the page starting at 5, from is 2 and the third line goes to the top of the page.
        const int from = qMax(0, pageStart - first);
        if (first + from == pageStart && pageStart > 0)
            c.curY = top;
        b.skip = from;
        b.lineCount = 0;
        b.printed = 0;
        b.draw = 1;
        b.y = c.curY;
        PrintTextBlock(&b);
        placedHere = b.printed;
        c.curY = b.y;
        // lineCount includes the skipped lines, so it is added to the band's first index and not
        // to the lines printed here.
        c.itemCounter = first + b.lineCount;
        itemsOnPage += placedHere;
        if (c.itemCounter < first + lines) {   // the rest is on the next page
            done = true;
            return false;
        }
    } else {
        int doneLines = 0;
        // Each turn fills the rest of one page. If lines are left over, the next page starts at
        // the first one not yet placed, and the following turn skips those before it.
        for (;;) {
            b.skip = doneLines;
            b.lineCount = 0;
            b.printed = 0;
            b.y = c.curY;
            const int fit = PrintTextBlock(&b);
            doneLines = b.lineCount;
            placedHere = b.printed;
            itemsOnPage += b.printed;
            c.curY = b.y;
            if (fit == 1 || doneLines >= lines)
                break;
            if (b.printed == 0 && itemsOnPage == 0)
                break;   // a line higher than a page: the rest is dropped
            starts.append(first + doneLines);
            c.curY = top;
            itemsOnPage = 0;
        }
        // Counts all lines, dropped ones too, so that the items after the band keep the same index
        // in both modes.
        c.itemCounter = first + lines;
    }
    // The gap belongs to the page that holds the band's last lines; a page that starts with the
    // item after the band gets none.
    if (placedHere > 0)
        c.curY -= gapAfter;
    return true;
}

// Fields fill grid rows from left to right in units of columns, and a row is placed as one item
// when it is full or the next field does not fit. False means the walk has passed its page and
// must stop.
bool BillWalk::mainGrid()
{
    const quint32 doid = quint32(p.doIndex);
    const QList<_st_adbdd_field_ *> fields = printableFields(doid, true);
    if (fields.isEmpty())
        return true;
    const int cols = c.colsPerRow;
    const int colW = c.gridColWidth;
    const int left = c.leftMargin;
    const int gridRight = left + cols * colW;
    QMap<int, int> reserved;   // grid row -> columns an image holds at the row's right end
    struct ImageBlock { int firstRow, rows, cols; QString src; };
    QList<ImageBlock> images;
    // align is 0 left, 1 centre, 2 right. Only kind 2, the check box, is drawn differently;
    // checked has a meaning for that kind alone.
    struct Cell { int x, w; QStringList lines; const KpDCFont *font; int align; int kind; bool checked; };
    QList<Cell> cells;
    QList<int> cellStarts;
    int used = 0;
    int gridRow = 0;
    bool firstRow = true;

    // Settles the collected cells as one item. The tallest cell sets the height, so a cell of
    // three lines makes the row three row heights tall. The cells are cleared and gridRow advanced
    // even for rows of other pages, because the reserved columns are looked up by gridRow.
    auto closeRow = [&](bool lastRow) -> bool {
        int lines = 1;
        for (const Cell &cell : cells)
            lines = qMax(lines, int(cell.lines.size()));
        const int h = lines * c.rowHeight;
        if (!place(h))
            return false;
        if (onPage()) {
            const int y = c.curY;
            for (const Cell &cell : cells) {
                const KpTextMetrics &tm = cell.font == &c.fnFont ? fnTm : fvTm;
                const int in = inset(tm);
                if (cell.kind == 2) {   // check box
                    // Box and mark are placed from the top of the row by the font's height, and
                    // the caption starts 400 twips in, clear of the box that ends at 300.
                    const int boxTop = y - (c.rowHeight - tm.height) / 2;
                    dc->SelectPen(c.gridPen);
                    dc->Rectangle(cell.x + 100, boxTop, cell.x + 300, boxTop - tm.height);
                    if (cell.checked)
                        text(c.fvFont, cell.x + 140, boxTop - 40, QStringLiteral("√"));
                    text(c.fnFont, cell.x + 400, y - in, cell.lines.value(0));
                    continue;
                }
                for (int k = 0; k < cell.lines.size(); ++k) {
                    const QString &s = cell.lines.at(k);
                    long x = cell.x + 100;
                    if (cell.align == 1)
                        x = cell.x + (cell.w - widthOf(*cell.font, s)) / 2;
                    else if (cell.align == 2)
                        x = cell.x + cell.w - 100 - widthOf(*cell.font, s);
                    text(*cell.font, x, y - k * c.rowHeight - in, s);
                }
            }
            if (grid) {
                const int res = reserved.value(gridRow);
                const int rowRight = gridRight - res * colW;
                // A row that opens a page draws its own top edge, since the bottom line of the row
                // before it is on the previous page.
                if (firstRow || itemsOnPage == 0)
                    line(c.borderPen, left, y, gridRight, y);
                line(c.borderPen, left, y, left, y - h);
                line(c.borderPen, gridRight, y, gridRight, y - h);
                for (int start : cellStarts)
                    if (start > 1)
                        line(c.gridPen, left + (start - 1) * colW, y, left + (start - 1) * colW, y - h);
                if (res > 0) {
                    line(c.gridPen, rowRight, y, rowRight, y - h);
                    // The reserved columns are left open between the rows of one picture, and the
                    // line under them is drawn only in the last row that reserves any.
                    if (!reserved.contains(gridRow + 1))
                        line(lastRow ? c.borderPen : c.gridPen, rowRight, y - h, gridRight, y - h);
                }
                line(lastRow || lastOnPage() ? c.borderPen : c.gridPen, left, y - h, rowRight, y - h);
            }
            for (const ImageBlock &img : images) {
                if (img.firstRow != gridRow)
                    continue;
                // The picture is drawn once, with the first of its rows, in the columns held at
                // the right end. Its negative height makes it extend downwards over the reserved
                // rows.
                const int bx = gridRight - img.cols * colW;
                std::unique_ptr<QImage> pic(LoadImageFromPath(img.src, 1));
                if (pic && !pic->isNull())
                    DrawImageFit(dc, bx + 20, y - 20, img.cols * colW - 20, -(img.rows * c.rowHeight - 20), pic.get());
            }
        }
        next(h);
        cells.clear();
        cellStarts.clear();
        used = 0;
        ++gridRow;
        firstRow = false;
        return true;
    };

    const int capAlign = g_strFldNameAlign == QLatin1String("left") ? 0 : g_strFldNameAlign == QLatin1String("center") ? 1 : 2;
    for (int i = 0; i < fields.size(); ++i) {
        _st_adbdd_field_ *f = fields.at(i);
        int free = cols - used - reserved.value(gridRow);
        // A picture from an earlier row can hold all the columns left here, so the row may be full
        // even though the previous field did not close it.
        if (free <= 0) {
            if (!closeRow(false))
                return false;
            free = cols - reserved.value(gridRow);
        }
        int lab = 1, val = 1;
        GetPrintCellSpan(f, doid, free, lab, val);
        const bool sep = KP_IsSeparatorField(f);
        const bool check = f->inputCtrl.startsWith(QLatin1String("checkbox"));
        const bool image = f->dataType.contains(QLatin1String("image"));
        const int need = sep ? lab : check ? val : lab + val;
        // The field moves to a fresh row, and its spans are asked for again because they depend on
        // the free columns. With used at 0 the row is not closed, as that would only add an empty
        // one; the field is squeezed by the bounds below.
        if (need > free && used > 0) {
            if (!closeRow(false))
                return false;
            free = cols - reserved.value(gridRow);
            GetPrintCellSpan(f, doid, free, lab, val);
        }
        // Neither part drops below one column, and the value gets what the caption leaves: with 4
        // free columns, a caption of 1 and a value of 6, the value is cut to 3. A check box has
        // its caption inside its value cell, so nothing is taken off for it.
        lab = qBound(1, lab, qMax(1, free));
        val = qBound(1, val, qMax(1, free - (check ? 0 : lab)));
        const int x = left + used * colW;
        QString caption = pageCaption(f, doc);
        if (!grid)
            caption += QStringLiteral("：");
        const int ave = qMax(1, fnTm.aveCharWidth);
        if (sep) {
            cellStarts.append(used + 1);
            cells.append({x, lab * colW, {caption}, &c.fnFont, 0, 1, false});
            used = lab;
        } else if (check) {
            cellStarts.append(used + 1);
            // A value of "." means unchecked; every other value, the empty one included, prints
            // the mark.
            const bool checked = GetHtmlElemAttr(f->fldName, doc, QStringLiteral("value")) != QLatin1String(".");
            cells.append({x, val * colW, {caption}, &c.fnFont, 0, 2, checked});
            used += val;
        } else if (image) {
            int rows = 1;
            QString sizeText;
            GetImageCtrlSize(f, sizeText, &rows);
            rows = qMax(1, rows);
            // the caption goes right before the columns the picture holds at the row's end
            const int at = qMax(used, cols - reserved.value(gridRow) - val - lab);
            const int capX = left + at * colW;
            cellStarts.append(at + 1);
            cells.append({capX, lab * colW, cutLines(caption, (lab * colW - 100) / ave), &c.fnFont, capAlign, 0, false});
            used = at + lab;
            // In a grid of 8 columns, a picture with a caption of 1, a value of 2 and 3 rows puts
            // its caption in the sixth column and takes the last two columns of this row and the
            // two below. Fields that follow then have 6 columns to fill until the picture ends.
            for (int r = 0; r < rows; ++r)
                reserved[gridRow + r] += val;
            QString src = GetHtmlElemAttr(f->fldName, doc, QStringLiteral("src"));
            images.append({gridRow, rows, val, src});
        } else {
            const int capW = lab * colW;
            const QStringList capLines = cutLines(caption, (capW - 100) / ave);
            cellStarts.append(used + 1);
            cells.append({x, capW, capLines, &c.fnFont, capAlign, 0, false});
            int vx = x + capW;
            const int vEnd = x + capW + val * colW;
            if (!grid) {
                // Without grid lines the value follows its caption closely instead of starting at
                // the column edge. capEnd is the right end of the widest caption line.
                int capEnd = x + 100;
                for (const QString &s : capLines) {
                    const int w = widthOf(c.fnFont, s);
                    const int end = capAlign == 0 ? x + 100 + w : capAlign == 1 ? x + (capW + w) / 2 : x + capW - 100;
                    capEnd = qMax(capEnd, end);
                }
                // Cell texts are drawn 100 twips inside their cell, so the 100 taken off here
                // cancels that inset and the value starts two average characters before capEnd.
                vx = capEnd - 2 * ave - 100;
            } else {
                cellStarts.append(used + lab + 1);
            }
            // The value printed is what the page's element holds now. A password field prints six
            // asterisks whatever its length, so neither the text nor its length reaches the paper.
            QString value = GetHtmlElemAttr(f->fldName, doc, QStringLiteral("value"));
            if (f->inputCtrl.startsWith(QLatin1String("password")))
                value = QStringLiteral("******");
            const int vAve = qMax(1, fvTm.aveCharWidth);
            cells.append({vx, vEnd - vx, cutLines(value, (vEnd - vx - 100) / vAve), &c.fvFont, 0, 0, false});
            used += lab + val;
        }
        if (used + reserved.value(gridRow) >= cols && !closeRow(i + 1 == fields.size()))
            return false;
    }
    if (!cells.isEmpty() && !closeRow(true))
        return false;
    // Rows an image still reserves below the last fields.
    while (reserved.contains(gridRow)) {
        // These rows have no cells and are one row height each; they carry the frame down to the
        // end of the picture.
        if (!closeRow(!reserved.contains(gridRow + 1)))
            return false;
    }
    return true;
}

// Column widths are settled first, from all the rows to be printed, and then the title, header,
// rows and totals are placed as one item each. The widths decide how texts wrap and so how tall
// the rows are, which is why the walk that draws a later page still goes through the whole
// calculation.
bool BillWalk::table(quint32 ddo, const QString &title, bool audit)
{
    QList<_st_adbdd_field_ *> fields = printableFields(ddo, false);
    if (fields.isEmpty())
        return true;
    const int left = c.leftMargin;
    const int tableRight = c.pageWidth - c.rightMargin;
    // Columns.
    double widthSum = 0;
    for (const _st_adbdd_field_ *f : fields)
        widthSum += f->width.toDouble();
    const double unit = widthSum > 0 ? double(tableRight - left - kSerialCol) / widthSum : 0;
    QList<int> xs, ws;
    int x = left + kSerialCol;
    for (int i = 0; i < fields.size(); ++i) {
        // The last column takes what remains, so rounding leaves no gap at the right edge. With
        // 9000 twips to share and widths of 10, 20 and 30 the unit is 150 and the columns get
        // 1500, 3000 and 4500.
        const int w = i + 1 == fields.size() ? tableRight - x : int(fields.at(i)->width.toDouble() * unit + 0.5);
        xs.append(x);
        ws.append(w);
        x += w;
    }
    const int fvIn = inset(fvTm), fnIn = inset(fnTm);
    const int fnAve = qMax(1, fnTm.aveCharWidth), fvAve = qMax(1, fvTm.aveCharWidth);
    // A date, time or month keeps its whole value on one line: its column widens and the other
    // columns give up the room in proportion.
    {
        int need = 0, flexible = 0;
        QList<int> least(fields.size(), 0);
        for (int i = 0; i < fields.size(); ++i) {
            // Zero characters marks an ordinary column, which can give up room. Ten characters at
            // an average of 100 need 1200 twips, the 200 being for both insets.
            if (const int chars = kprow::FixedValueChars(fields.at(i)))
                least[i] = chars * fvAve + 200;
            if (least.at(i))
                need += qMax(0, least.at(i) - ws.at(i));
            else
                flexible += ws.at(i);
        }
        // Room is moved only when the ordinary columns together have more than twice what is
        // needed, so none of them loses half its width. With 300 needed out of 3000, a column of
        // 1000 gives up 100.
        if (need > 0 && flexible > 2 * need) {
            int at = left + kSerialCol;
            for (int i = 0; i < fields.size(); ++i) {
                int w = least.at(i) ? qMax(ws.at(i), least.at(i)) : ws.at(i) - int(qint64(need) * ws.at(i) / flexible);
                if (i + 1 == fields.size())
                    w = tableRight - at;
                xs[i] = at;
                ws[i] = w;
                at += w;
            }
        }
    }

    // The rows.
    const quint32 n = audit ? quint32(KP_FindDOByName(QStringLiteral("billAudit"))) : ddo;
    // Used as an exclusive limit: a value of 5 means rows 0 to 4 are looked at. Empty or
    // non-numeric text gives 0, and the table is printed without rows.
    const int rowCount = GetHtmlElemAttr(kpdt::MaxRowIdx(n), doc, QStringLiteral("value")).toInt();
    const _st_adbdd_do_ *blk = GetDOBlock(ddo);
    const bool hasSum = !audit && blk && blk->hasSum == QLatin1String("1");
    // The rows to print: not deleted on the page, and not one of the blank rows the page keeps
    // for typing.
    QList<int> printed;
    {
        std::optional<KpBlankRowTest> blank;
        if (!audit)
            blank.emplace(ddo);
        for (int r = 0; r < rowCount; ++r) {
            // Approval records are numbered without gaps, so the first empty id ends them. Detail
            // rows can have gaps where a row was deleted, so those are passed over and the loop
            // goes on.
            if (audit) {
                if (GetHtmlElemAttr(QStringLiteral("auditRecId_%1").arg(r), doc, QStringLiteral("value")).isEmpty())
                    break;
            } else if (!HtmlElemExists(kpdt::RowCtrl(fields.first()->fldName, r), doc) || blank->IsBlank(doc, r)) {
                continue;
            }
            printed.append(r);
        }
    }
    // The captions and the values of the rows to print. Where the widths above would break a
    // caption or a short value that the table has room for, the columns follow their texts.
    QStringList caps;
    for (const _st_adbdd_field_ *f : fields)
        caps.append(audit ? f->fldCNName : pageCaption(f, doc));
    QList<QStringList> values;
    for (const int r : printed) {
        QStringList v;
        for (const _st_adbdd_field_ *f : fields)
            v.append(GetHtmlElemAttr(kpdt::RowCtrl(f->fldName, r), doc, QStringLiteral("value")));
        values.append(v);
    }
    {
        const int cols = int(fields.size());
        QList<qint64> need(cols), least(cols);
        for (int i = 0; i < cols; ++i) {
            KpColumnTexts t;
            t.AddCaption(caps.at(i));
            for (const QStringList &v : values)
                t.AddValue(v.at(i));
            t.Widths(fnAve, fvAve, KP_PRINT_CELL_INSET, 200, need[i], least[i]);
        }
        const qint64 usable = tableRight - left - kSerialCol;
        // ws is replaced only when it would break texts that could fit; otherwise the configured
        // proportions stay. xs holds the running sums of ws and has to be rebuilt with it, or
        // texts and grid lines would part.
        if (KP_ColumnWidthsCutTexts(need, least, usable, ws)) {
            KP_FitColumnWidths(need, least, usable, 200, ws);
            int at = left + kSerialCol;
            for (int i = 0; i < cols; ++i) {
                xs[i] = at;
                at += ws.at(i);
            }
        }
    }

    // Draws one row's box from its top edge y. The top line is left to the caller because rows
    // share it with the row above; the bottom line is heavy at the end of the table and at the end
    // of a page.
    auto frame = [&](int y, int h, bool topEdge, bool lastRow, int fromCol) {
        if (!grid)
            return;
        if (topEdge)
            line(c.borderPen, left, y, tableRight, y);
        line(c.borderPen, left, y, left, y - h);
        line(c.borderPen, tableRight, y, tableRight, y - h);
        for (int i = qMax(0, fromCol); i < xs.size(); ++i)
            line(c.gridPen, xs.at(i), y, xs.at(i), y - h);
        if (fromCol <= 0)
            line(c.gridPen, left + kSerialCol, y, left + kSerialCol, y - h);
        line(lastRow || lastOnPage() ? c.borderPen : c.gridPen, left, y - h, tableRight, y - h);
    };
    bool firstLine = true;

    // Title row.
    if (!title.isEmpty()) {
        if (!place(c.rowHeight))
            return false;
        if (onPage()) {
            // An empty attribute or "left" aligns left, "center" and "middle" centre the title on
            // the page's width, and any other text aligns it right.
            const QString a = GetDOSpecialAttr(ddo, QStringLiteral("printTitleAlign"));
            const int w = widthOf(c.fnFont, title);
            long tx = left + 100;
            if (a == QLatin1String("center") || a == QLatin1String("middle"))
                tx = (c.pageWidth - w) / 2;
            else if (!a.isEmpty() && a != QLatin1String("left"))
                tx = c.pageWidth - c.rightMargin - 100 - w;
            text(c.fnFont, tx, c.curY - fnIn, title);
        }
        next(c.rowHeight);
    }
    // Header row.
    {
        QList<QStringList> heads;
        int lines = 1;
        for (int i = 0; i < fields.size(); ++i) {
            heads.append(KP_CutPrintLines(caps.at(i), (ws.at(i) - 100) / fnAve, true));
            lines = qMax(lines, int(heads.last().size()));
        }
        // Wrapped lines use the closer pitch of 280 in place of the row height: three lines with
        // an inset of 50 make 890 twips. A single line keeps the full row height.
        const int h = lines > 1 ? lines * kWrapLine + fnIn : c.rowHeight;
        // The 10 extra twips count only in the page break test; next() advances by h alone.
        if (!place(h + 10))
            return false;
        if (onPage()) {
            const int y = c.curY;
            QString serial = GetDOSpecialAttr(ddo, QStringLiteral("printOrderColTitle"));
            if (serial.isEmpty())
                serial = QStringLiteral("序号");
            text(c.fnFont, left + (kSerialCol - widthOf(c.fnFont, serial)) / 2, y - fnIn, serial);
            for (int i = 0; i < fields.size(); ++i) {
                const QStringList &hl = heads.at(i);
                if (hl.size() == 1)
                    text(c.fnFont, xs.at(i) + (ws.at(i) - widthOf(c.fnFont, hl.at(0))) / 2, y - fnIn, hl.at(0));
                else
                    for (int k = 0; k < hl.size(); ++k)
                        text(c.fnFont, xs.at(i) + 100, y - fnIn - k * kWrapLine, hl.at(k));
            }
            frame(y, h, true, false, 0);
        }
        next(h);
        // The header is an item placed once, so a table that goes on to another page continues
        // there with plain rows, whose top edge comes from the itemsOnPage test.
        firstLine = false;
    }
    int serialNo = 0;
    for (int k = 0; k < printed.size(); ++k) {
        const int r = printed.at(k);
        // Numbers the rows that are printed, not their position on the page: rows 0, 1 and 3 print
        // as 1, 2 and 3.
        ++serialNo;
        QList<QStringList> vals;
        int lines = 1;
        for (int i = 0; i < fields.size(); ++i) {
            vals.append(KP_CutPrintLines(values.at(k).at(i), (ws.at(i) - 100) / fvAve, true));
            lines = qMax(lines, int(vals.last().size()));
        }
        const int h = lines > 1 ? lines * kWrapLine + fvIn : c.rowHeight;
        if (!place(h))
            return false;
        if (onPage()) {
            const int y = c.curY;
            const QString no = QString::number(serialNo);
            text(c.fvFont, left + (kSerialCol - widthOf(c.fvFont, no)) / 2, y - fvIn, no);
            for (int i = 0; i < fields.size(); ++i) {
                const QStringList &vl = vals.at(i);
                if (vl.size() == 1) {
                    const QString &a = fields.at(i)->align;
                    const int w = widthOf(c.fvFont, vl.at(0));
                    // Right alignment is the default, for an empty align as well. Values of more
                    // than one line are set left whatever the field says.
                    long vx = xs.at(i) + ws.at(i) - 100 - w;
                    if (a == QLatin1String("left"))
                        vx = xs.at(i) + 100;
                    else if (a == QLatin1String("center"))
                        vx = xs.at(i) + (ws.at(i) - w) / 2;
                    text(c.fvFont, vx, y - fvIn, vl.at(0));
                } else {
                    for (int k = 0; k < vl.size(); ++k)
                        text(c.fvFont, xs.at(i) + 100, y - fvIn - k * kWrapLine, vl.at(k));
                }
            }
            // With a totals row to come, the last data row gets a thin line, because the totals
            // row draws the heavy one.
            frame(y, h, firstLine || itemsOnPage == 0, !hasSum && r == printed.last(), 0);
        }
        next(h);
    }
    // Totals.
    if (hasSum) {
        int firstSum = -1, capsCol = -1;
        for (int i = 0; i < fields.size(); ++i) {
            const QString &t = fields.at(i)->dataType;
            if (t.contains(QLatin1String("|sum")) || t.contains(QLatin1String("|capsSum"))) {
                if (firstSum < 0)
                    firstSum = i;
                if (capsCol < 0 && t.contains(QLatin1String("|capsSum")))
                    capsCol = i;
            }
        }
        if (!place(c.rowHeight))
            return false;
        if (onPage()) {
            const int y = c.curY;
            // The amount in words replaces the plain label and starts at the first field column;
            // it needs both the setting and a capsSum field. The figures of the summed columns are
            // printed in either case.
            const bool words = KP_FormEnv().showCapsSum == 1 && capsCol >= 0;
            if (words) {
                const QString label = QStringLiteral("合计");
                text(c.fnFont, left + (kSerialCol - widthOf(c.fnFont, label)) / 2, y - fnIn, label);
                const QString caps = GetHtmlElemAttr(fields.at(capsCol)->fldName + QStringLiteral("_capsSum"), doc,
                                                     QStringLiteral("value"));
                text(c.fvFont, left + kSerialCol + 100, y - fvIn, caps);
            } else if (firstSum >= 0) {
                const QString label = QStringLiteral("合    计");
                text(c.fnFont, xs.at(firstSum) - 100 - widthOf(c.fnFont, label), y - fnIn, label);
            }
            for (int i = qMax(0, firstSum); firstSum >= 0 && i < fields.size(); ++i) {
                const QString &t = fields.at(i)->dataType;
                if (!t.contains(QLatin1String("|sum")) && !t.contains(QLatin1String("|capsSum")))
                    continue;
                // The totals are taken from the page's own _sum elements and not added up here,
                // unlike on the receipt.
                const QString v = GetHtmlElemAttr(fields.at(i)->fldName + QStringLiteral("_sum"), doc, QStringLiteral("value"));
                text(c.fvFont, xs.at(i) + ws.at(i) - 100 - widthOf(c.fvFont, v), y - fvIn, v);
            }
            if (grid) {
                line(c.borderPen, left, c.curY, left, c.curY - c.rowHeight);
                line(c.borderPen, tableRight, c.curY, tableRight, c.curY - c.rowHeight);
                for (int i = qMax(0, firstSum); firstSum >= 0 && i < xs.size(); ++i)
                    line(c.gridPen, xs.at(i), c.curY, xs.at(i), c.curY - c.rowHeight);
                line(c.borderPen, left, c.curY - c.rowHeight, tableRight, c.curY - c.rowHeight);
            }
        }
        next(c.rowHeight);
    }
    return true;
}

// Works out the geometry, finds the item range of the page when drawing, and then runs the parts
// in a fixed order, each one only if the part before it did not end the walk. Both modes must come
// through here with the same setup, or the stored indices no longer fit the items.
void BillWalk::run()
{
    const _stAdvPrintSetup &s = p.setup;
    // A point is 20 twips and 10 are added as clearance: a setting of 18 gives 370.
    c.rowHeight = s.rowHeight * 20 + 10;
    c.topMargin = cmToTwips(s.topMargin);
    c.bottomMargin = cmToTwips(s.bottomMargin);
    c.leftMargin = cmToTwips(s.leftMargin);
    c.rightMargin = cmToTwips(s.rightMargin);
    double wCm = s.paperWidth, hCm = s.paperHeight;
    GetPrintableSize(dc, wCm, hCm);
    c.pageWidth = cmToTwips(wCm);
    c.pageHeight = cmToTwips(hCm);
    // Has to come before the column width and the bottom limit are derived from the page size. A
    // page of 21 by 29.7 cm becomes 16837 wide and 11905 high.
    if (s.direction == 1)
        std::swap(c.pageWidth, c.pageHeight);
    c.colsPerRow = qMax(1, GetFormColsPerRow(quint32(p.doIndex)));
    c.gridColWidth = (c.pageWidth - c.leftMargin - c.rightMargin) / c.colsPerRow;
    top = -c.topMargin;
    bottom = -(c.pageHeight - c.bottomMargin);
    right = c.pageWidth - c.rightMargin;
    grid = s.notPrintGridLine == 0;
    c.curY = top;
    c.itemCounter = 0;
    itemsOnPage = 0;
    // With starts 0, 14 and 30, page 2 covers items 14 to 29, and page 3 runs from 30 without an
    // upper limit. currPage counts from 1.
    if (drawing && p.pageStarts && *p.pageStarts && p.currPage >= 1 && p.currPage <= p.pageCount) {
        pageStart = (*p.pageStarts)[p.currPage - 1];
        pageEnd = p.currPage < p.pageCount ? (*p.pageStarts)[p.currPage] : INT_MAX;
    } else if (drawing && p.currPage > 1) {
        // Leaves before the device context is touched, so there is nothing to restore.
        return;   // no count for that page
    }

    // The map mode is set before the metrics are read, because text metrics come in the units of
    // the mode in force.
    const int oldMap = dc->SetMapMode(KP_MM_TWIPS);
    const KpDCPen oldPen = dc->SelectPen(c.borderPen);
    const KpDCFont oldFont = dc->SelectFont(c.fnFont);
    fnTm = dc->GetTextMetrics();
    dc->SelectFont(c.fvFont);
    fvTm = dc->GetTextMetrics();
    dc->SelectFont(c.titleFont);
    const int titleLine = dc->GetTextMetrics().height + 100;

    bool go = band(ExpandPrintText(s.titleCtnt, p.doIndex, doc), titleLine, qint16(s.titleAlign), kTitleGap);
    if (go && (p.printFlag & KP_PF_MAIN))
        go = mainGrid();
    if (go && cfg) {
        // Counts the configured tables, shown or not: a table gets a title only when the bill has
        // more than one, even if just one of them is printed.
        int tables = 0;
        for (int i = 0; i < 5; ++i)
            if (cfg[i].dtDOIndex != 0)
                ++tables;
        for (int i = 0; go && i < 5; ++i) {
            const DetailTableCfg &t = cfg[i];
            // Entry 0 is controlled by bit 1 (0x0002) and entry 4 by bit 5, since bit 0 stands for
            // the main record. An unused entry is skipped and the later ones are still looked at.
            if (t.dtDOIndex == 0 || t.isShow != 1 || !(p.printFlag & (1u << (i + 1))))
                continue;
            QString title;
            if (tables > 1) {
                title = GetCtmDetailName(t.dtDOIndex, p.doIndex);
                const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(t.dtDOIndex));
                QString memo;
                int prn = 0;
                // The memo joins the title only if the hooker both returns 1 and sets prn. Markup
                // is stripped after that, so it goes from the memo too.
                if (va && va->hooker && va->hooker->GetSpeparatorMemo(memo, nullptr, nullptr, &prn) == 1 && prn == 1)
                    title += memo;
                QString plain;
                StripHtmlTags(title, plain);
                title = plain;
            }
            go = table(quint32(t.dtDOIndex), title, false);
        }
    }
    if (go && (p.printFlag & KP_PF_AUDIT)) {
        const int auditDO = KP_FindDOByName(QStringLiteral("billAudit"));
        if (auditDO > 0)
            go = table(quint32(auditDO), QStringLiteral("审批记录"), true);
    }
    if (go) {
        // If the gap pushes the text over the bottom limit, band() opens a new page for it and the
        // gap is lost there.
        c.curY -= kBottomGap;
        dc->SelectFont(c.fnFont);
        band(ExpandPrintText(QStringLiteral("  %1  ").arg(s.btmCtnt.str()), p.doIndex, doc), c.rowHeight, qint16(s.bottomAlign), 0);
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
    dc->SetMapMode(oldMap);
}

}  // namespace

// Walks the bill without drawing and leaves the page starts and the page count in param for
// PrintBillPage. The device context is still needed for measuring. 0 means a missing argument; a
// completed count is at least 1.
qint16 CountBillPages(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg)
{
    if (!pCtx || !param || !param->printDC)
        return 0;
    BillWalk walk(pCtx, param, cfg, false);
    walk.run();
    if (param->pageStarts) {
        // Rounded up to blocks of 128 with at least one spare place: 3 starts give 128 places and
        // 128 starts give 256. The unused places are zero.
        const int capacity = (int(walk.starts.size()) / 128 + 1) * 128;
        int *arr = new int[capacity]();
        std::copy(walk.starts.begin(), walk.starts.end(), arr);
        // The previous array is released here, so the pointer has to be null or come from new[].
        // The new array passes to the owner of that pointer.
        delete[] *param->pageStarts;
        *param->pageStarts = arr;
        pCtx->pageStartCount = int(walk.starts.size());
        pCtx->pageStartCapacity = capacity;
    }
    param->pageCount = qint16(walk.starts.size());
    return param->pageCount;
}

// Draws the page named by param->currPage, using the starts left by CountBillPages. The result is
// 1 on every path, also when an argument is missing and nothing is drawn.
int PrintBillPage(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg)
{
    if (!pCtx || !param || !param->printDC)
        return 1;
    BillWalk walk(pCtx, param, cfg, true);
    walk.run();
    return 1;
}

namespace {

// The receipt strip: lines of the value font, measured and drawn by the same walk.
class ReceiptWalk
{
public:
    ReceiptWalk(CPrintCtx &ctx, CDC *dc, bool draw) : c(ctx), dc(dc), drawing(draw) {}

    // Lines of text over [left, right), the running height grown by them.
    int lines(const QString &text, int left, int right, QStringList *out = nullptr)
    {
        // Only breaks the text and returns the number of lines; the running height is moved by
        // line() and by the row code in PrintBillReceipt. The width is kept at 1 or more for
        // columns that have no room.
        QStringList ls;
        CPrtUtil::GetRowsNeeded(dc, qMax(1, right - left), text, &ls);
        if (out)
            *out = ls;
        return int(ls.size());
    }
    void put(const QStringList &ls, int left, int right, int align, int y)
    {
        if (!drawing)
            return;
        const int flags = KP_DT_SINGLELINE | KP_DT_VCENTER | (align == 0 ? KP_DT_LEFT : align == 1 ? KP_DT_CENTER : KP_DT_RIGHT);
        for (int k = 0; k < ls.size(); ++k)
            dc->DrawText(ls.at(k), left, y - k * c.rowHeight, right, y - (k + 1) * c.rowHeight, flags);
    }
    // A full-width paragraph. The height grows in the measuring walk as well, since only put()
    // depends on the drawing mode.
    void line(const QString &text, int align)
    {
        QStringList ls;
        lines(text, c.leftMargin, c.leftMargin + c.usableWidth, &ls);
        put(ls, c.leftMargin, c.leftMargin + c.usableWidth, align, -c.curY);
        c.curY += c.rowHeight * int(ls.size());
    }

    CPrintCtx &c;
    CDC *dc;
    bool drawing;
};

int alignOf(const QString &a) { return a == QLatin1String("left") ? 0 : a == QLatin1String("center") ? 1 : 2; }

// The receipt fields of a data object that exist and print on a receipt, in their configured order.
QList<_st_adbdd_field_ *> receiptFields(int doid)
{
    QList<_st_adbdd_field_ *> out;
    QStringList names;
    // If no field list can be read the result is empty, and the caller prints no fields for that
    // object. Names that match no field are passed over, as are pictures and separators.
    if (!ReadSTPrintFlds(doid, names))
        return out;
    for (const QString &n : names) {
        _st_adbdd_field_ *f = FindField(GetDOFields(quint32(doid)), n);
        if (!f || f->dataType.contains(QLatin1String("image")) || KP_IsSeparatorField(f))
            continue;
        out.append(f);
    }
    return out;
}

bool isSummed(const _st_adbdd_field_ *f)
{
    return f->dataType.contains(QLatin1String("|sum")) || f->dataType.contains(QLatin1String("|capsSum"));
}

}  // namespace

// Measures the strip, and draws it too when bDraw is 1; both go through the same steps, so the
// height is the same. Returns the height in centimetres, or -1 when an argument or the receipt
// configuration is missing or the margins leave no width. Those exits come before the device
// context is changed.
double PrintBillReceipt(CPrintCtx *pCtx, _stBillPrintParam *param, const DetailTableCfg *cfg, int bDraw)
{
    if (!pCtx || !param || !param->printDC)
        return -1;
    STPrintCfg st;
    if (!ReadSTPrintCfg(param->doIndex, st))
        return -1;
    CPrintCtx &c = *pCtx;
    const _stAdvPrintSetup &s = param->setup;
    CDC *dc = param->printDC;
    HtmlDocument *doc = param->htmlDoc;
    c.rowHeight = s.rowHeight * 20;
    c.leftMargin = cmToTwips(s.leftMargin);
    c.topMargin = cmToTwips(s.topMargin);
    c.rightMargin = cmToTwips(s.rightMargin);
    c.usableWidth = cmToTwips(s.paperWidth) - c.leftMargin - c.rightMargin;
    if (c.usableWidth <= 0)
        return -1;
    c.serialColWidth = 400;
    // Unlike in the bill walk this is a positive height that grows downwards, so drawing calls
    // pass its negative as y.
    c.curY = c.topMargin;   // the running height from the strip's top edge
    const int oldMap = dc->SetMapMode(KP_MM_TWIPS);
    const KpDCFont oldFont = dc->SelectFont(c.fvFont);
    ReceiptWalk w(c, dc, bDraw == 1);
    const int left = c.leftMargin, right = c.leftMargin + c.usableWidth;

    const QString title = ExpandPrintText(s.titleCtnt, param->doIndex, doc);
    if (!title.isEmpty())
        w.line(title, s.titleAlign);
    if (param->printFlag & KP_PF_MAIN) {
        for (const _st_adbdd_field_ *f : receiptFields(param->doIndex))
            w.line(QStringLiteral("%1：%2").arg(f->fldCNName, GetHtmlElemAttr(f->fldName, doc, QStringLiteral("value"))), 0);
    }
    // An entry with index 0 ends the list here, whereas the bill walk goes on past it.
    for (int i = 0; cfg && i < 5 && cfg[i].dtDOIndex != 0; ++i) {
        const DetailTableCfg &t = cfg[i];
        if (t.isShow != 1 || !(param->printFlag & (1u << (i + 1))))
            continue;
        const QList<_st_adbdd_field_ *> fields = receiptFields(t.dtDOIndex);
        if (fields.isEmpty())
            continue;
        bool summed = false;
        double widthSum = 0;
        for (const _st_adbdd_field_ *f : fields) {
            summed = summed || isSummed(f);
            widthSum += f->width.toDouble();
        }
        c.detailRows = GetHtmlElemAttr(kpdt::MaxRowIdx(quint32(t.dtDOIndex)), doc, QStringLiteral("value")).toInt();
        c.curY += c.rowHeight;
        // The rows to print.
        QList<QStringList> rowsVals;
        const KpBlankRowTest blank(quint32(t.dtDOIndex));
        for (int r = 0; r < c.detailRows; ++r) {
            QStringList vals;
            bool any = false, missing = false;
            for (const _st_adbdd_field_ *f : fields) {
                const QString v = GetHtmlElemAttr(kpdt::RowCtrl(f->fldName, r), doc, QStringLiteral("value"));
                vals.append(v);
                any = any || !v.isEmpty();
                // One empty field that is not marked optional drops the whole row, and so does a
                // row with no value at all. Dropped rows get no serial number and add nothing to
                // the totals.
                missing = missing || (v.isEmpty() && f->optional != QLatin1String("true"));
            }
            if (any && !missing && !blank.IsBlank(doc, r))
                rowsVals.append(vals);
        }
        // Table mode columns.
        c.colWidths.clear();
        // With 3600 usable twips, 400 go to the serial column; widths of 10 and 30 then share 3200
        // at a unit of 80 and get 800 and 2400.
        const double unit = widthSum > 0 ? (c.usableWidth - c.serialColWidth) / widthSum : 0;
        QList<int> xs;
        int x = left + c.serialColWidth;
        for (const _st_adbdd_field_ *f : fields) {
            xs.append(x);
            c.colWidths.append(qint32(f->width.toDouble() * unit));
            x += c.colWidths.last();
        }
        // Where those widths would break a caption or a short value the strip has room for, the
        // columns follow their texts.
        if (st.dtRowPerRec != 1) {
            const int cols = int(fields.size());
            const int ave = dc->GetTextMetrics().aveCharWidth;
            QList<qint64> need(cols), least(cols);
            for (int k = 0; k < cols; ++k) {
                KpColumnTexts texts;
                texts.AddCaption(fields.at(k)->fldCNName);
                for (const QStringList &vals : rowsVals)
                    texts.AddValue(vals.at(k));
                texts.Widths(ave, ave, KP_PRINT_CELL_INSET, 2 * KP_PRINT_CELL_INSET, need[k], least[k]);
            }
            const qint64 usable = c.usableWidth - c.serialColWidth;
            if (KP_ColumnWidthsCutTexts(need, least, usable, c.colWidths)) {
                KP_FitColumnWidths(need, least, usable, 2 * KP_PRINT_CELL_INSET, c.colWidths);
                for (int k = 0, at = left + c.serialColWidth; k < cols; at += c.colWidths.at(k), ++k)
                    xs[k] = at;
            }
        }
        // The band a column's texts wrap and align in: inside its edges by the cell inset, so that
        // neighbouring texts never touch.
        auto bandOf = [&](int k) {
            // The inset shrinks in narrow columns so that a band at least 1 twip wide remains: a
            // column of 11 twips allows an inset of at most 5.
            const int in = qMax(0, qMin(KP_PRINT_CELL_INSET, (c.colWidths.at(k) - 1) / 2));
            return std::pair<int, int>(xs.at(k) + in, xs.at(k) + c.colWidths.at(k) - in);
        };
        // One row of cells: the tallest cell gives its height.
        auto row = [&](const QString &serial, const QStringList &cells, bool header) {
            QList<QStringList> ls;
            int n = 1;
            QStringList sl;
            w.lines(serial, left, left + c.serialColWidth, &sl);
            n = qMax(n, int(sl.size()));
            for (int k = 0; k < cells.size(); ++k) {
                QStringList cl;
                const auto [bl, br] = bandOf(k);
                w.lines(cells.at(k), bl, br, &cl);
                if (header && cl.size() > 1) {
                    // A wrapped caption takes the narrowest band that keeps its number of lines,
                    // so its lines come out even ("回访|内容", not "回访内|容").
                    int lo = (br - bl) / int(cl.size()), hi = br - bl;
                    // A binary search, which relies on a narrower band never needing fewer lines.
                    // Four characters of 200 twips in a band of 700 break as three and one; the
                    // search runs from 350 to 700 and ends at 400, giving two and two. put() still
                    // centres the lines over the full band.
                    while (lo < hi) {
                        const int mid = (lo + hi) / 2;
                        if (w.lines(cells.at(k), bl, bl + mid) <= int(cl.size()))
                            hi = mid;
                        else
                            lo = mid + 1;
                    }
                    w.lines(cells.at(k), bl, bl + hi, &cl);
                }
                ls.append(cl);
                n = qMax(n, int(cl.size()));
            }
            // Drawing waits until all cells are wrapped and n is known. Each cell starts at the
            // same top edge, and the height moves once for the whole row.
            w.put(sl, left, left + c.serialColWidth, 1, -c.curY);
            for (int k = 0; k < cells.size(); ++k) {
                const auto [bl, br] = bandOf(k);
                w.put(ls.at(k), bl, br, header ? 1 : alignOf(fields.at(k)->align), -c.curY);
            }
            c.curY += n * c.rowHeight;
        };
        QList<double> sums(fields.size(), 0.0);
        if (st.dtRowPerRec != 1) {
            QStringList caps;
            for (const _st_adbdd_field_ *f : fields)
                caps.append(f->fldCNName);
            row(QStringLiteral("序号"), caps, true);
        }
        int serial = 0;
        for (const QStringList &vals : rowsVals) {
            ++serial;
            if (st.dtRowPerRec == 1) {
                c.curY += c.rowHeight / 2;
                for (int k = 0; k < fields.size(); ++k)
                    w.line(QStringLiteral("%1：%2").arg(fields.at(k)->fldCNName, vals.at(k)), 0);
                continue;
            }
            row(QString::number(serial), vals, false);
            for (int k = 0; k < fields.size(); ++k)
                if (isSummed(fields.at(k)))
                    sums[k] += vals.at(k).toDouble();
        }
        if (summed && st.dtRowPerRec != 1) {
            // The rule is centred on the border between the last row and the totals, 20 twips to
            // each side, and adds nothing to the height.
            if (w.drawing)
                dc->DrawText(QString(63, u'-'), left, -c.curY + 20, right, -c.curY - 20,
                             KP_DT_CENTER | KP_DT_SINGLELINE | KP_DT_VCENTER);
            QStringList totals;
            for (int k = 0; k < fields.size(); ++k)
                totals.append(isSummed(fields.at(k))
                                  ? QString::asprintf(GetNumberFormat(fields.at(k), 2).toLatin1().constData(), sums.at(k))
                                  : QString());
            QStringList sl{QStringLiteral("合计")};
            w.put(sl, left, left + c.serialColWidth, 1, -c.curY);
            for (int k = 0; k < fields.size(); ++k)
                if (!totals.at(k).isEmpty()) {
                    const auto [bl, br] = bandOf(k);
                    // Totals are set right, whatever the column's own alignment, and are not
                    // wrapped.
                    w.put({totals.at(k)}, bl, br, 2, -c.curY);
                }
            c.curY += c.rowHeight;
        }
    }
    const QString bottomText = ExpandPrintText(s.btmCtnt, param->doIndex, doc);
    if (!bottomText.isEmpty())
        w.line(bottomText, s.bottomAlign);
    // The strip changes only the font and the map mode of the device context, and both go back to
    // what the caller had.
    dc->SelectFont(oldFont);
    dc->SetMapMode(oldMap);
    // Twips back to centimetres, top margin included and no bottom margin added: a running height
    // of 2880 gives 5.08.
    return c.curY / 1440.0 * 2.54;
}
