// The settlement sheet page ("结算明细"): draws the rows of RentSettleCalc on screen (its own client
// area with a vertical scroll bar) and on the printer (twips, y downwards as negative values), with
// the same line counting and pagination for both; the figures come from the one computation.
#pragma once
#include "app/material/RentSettleCalc.h"
#include "core/query/AdvPrintSetup.h"
#include "platform/print/KpDC.h"

#include <QWidget>

#include <algorithm>
#include <functional>

class QPrinter;
class QScrollBar;

// A printed page of the setup in twips (y downwards as negative values): the table's edges, the
// first row's top, the row height, the rows a page holds and the page height.
struct RentPrintMetrics
{
    long left = 0, right = 0, top = 0, rowH = 0, rows = 1, pageH = 0;
};
RentPrintMetrics KP_RentPrintMetrics(const _stAdvPrintSetup &setup);
// Prints `pages` pages on printer with the setup's paper ("自定义" in tenths of a millimetre) and
// orientation, the whole sheet as the page; draw(dc, page) draws page `page` (from 1) in twips.
// False when the job cannot start or a page cannot open.
bool KP_RentPrintDoc(QPrinter *printer, const _stAdvPrintSetup &setup, int pages, const std::function<void(CDC &, int)> &draw);

class CPageMtrlSetl : public QWidget
{
    Q_OBJECT
public:
    explicit CPageMtrlSetl(QWidget *parent = nullptr);

    // The view's inputs; the page repaints. An empty day-count mode keeps the mode of the last pass.
    void SetInput(const RentSettleInput &in);
    const RentSettleInput &Input() const { return m_in; }
    // The view's print setup (the page keeps a copy; the screen ignores it).
    void SetPrintSetup(const _stAdvPrintSetup &setup) { m_setup = setup; }
    const _stAdvPrintSetup &PrintSetup() const { return m_setup; }
    // The setup the view starts with: A4 landscape, row height 18 points, margins 1.4/0.4/1.0/1.0 cm.
    static _stAdvPrintSetup DefaultPrintSetup();

    // The last pass: its rows and four totals, the lines it drew, and whether it drew no data row.
    const RentSettleSheet &Sheet() const { return m_sheet; }
    int LineCount() const { return m_nLines; }
    bool IsEmptyList() const { return m_bEmptyList; }
    int ScrollExtent() const { return m_nScrollExtent; }
    QScrollBar *ScrollBar() const { return m_pScroll; }
    void ScrollBy(int delta);

    // Computes the sheet again and draws it on dc. Printing: the print title, the sheet and the
    // bottom text in twips, page `page` (from 1) shifted to the device's top. Returns the line count.
    int DrawSheet(CDC &dc, const QRect &rc, bool printing, int page = 1);
    // Pages of the printed sheet: h × (n + 5) / H + 1, n the lines of the last pass.
    int PrintPageCount() const;
    // Prints every page to printer with the setup's paper, orientation and margins; false when
    // the job cannot start or the sheet has no data row (nothing printed).
    bool PrintSheet(QPrinter *printer);

    // The previous end date: lower bound of the stops (the view sets it); "1945-10-01" for none.
    QString m_strPrevEndDate = QStringLiteral("1945-10-01");

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    struct Layout : RentPrintMetrics
    {
        bool printing = false;
        long rowTop(int line) const; // the top edge of the row at a line count
        long down(long y, int n = 1) const { return printing ? y - n * rowH : y + n * rowH; }
        // how far a left-aligned line of a full-width row stays off the frame (10 pixels on screen)
        long textInset() const { return std::max(10L, rowH / 5); }
    };
    Layout LayoutPage(CDC &dc, const QRect &rc, const _stAdvPrintSetup &setup, bool printing, int fontChoice);
    void DrawGridLine(CDC &dc, const KpDCPen &pen, long x1, long y1, long x2, long y2);
    int DrawSheetHeader(CDC &dc, const Layout &l, int method, int base);
    long DrawPrintTitle(CDC &dc, const Layout &l);
    void DrawRowFrame(CDC &dc, const Layout &l, long y, const QList<long> &edges);
    void DrawCell(CDC &dc, const Layout &l, long y, long x1, long x2, const QString &text, int align);
    // Counts one line and, when printing, closes the table at the top of a new page.
    void NextLine(CDC &dc, const Layout &l, int &line);
    void UpdateScroll(int lines, int height);

    RentSettleInput m_in;
    RentSettleSheet m_sheet;
    QString m_strLastMode;
    _stAdvPrintSetup m_setup;
    int m_nLines = 0;
    bool m_bEmptyList = true;
    int m_nScrollExtent = 100;
    QScrollBar *m_pScroll = nullptr;
    KpDCFont m_titleFont, m_bodyFont, m_headFont;
    KpDCPen m_thickPen, m_thinPen;
};
