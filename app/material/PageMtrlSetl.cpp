// The settlement sheet page: layout, header, rows, pagination, screen and printer.
#include "app/material/PageMtrlSetl.h"

#include "app/material/RentLedger.h"
#include "kpCtrl/KpFonts.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

QString pmsL(const char *s) { return QString::fromUtf8(s); }
// Converts centimetres to twips, 1440 to the inch, rounded to the nearest: 21.0 cm gives 11906 and
// 29.7 cm gives 16838.
long pmsTwips(double cm) { return long(std::lround(cm * 1440 / 2.54)); }

// A column header entry: a caption over `span` columns, with the captions under it (none: the
// caption spans both header rows).
struct PmsHead
{
    const char *caption;
    // The number of captions here is the number of columns the entry takes; an empty list still
    // takes one column.
    QList<const char *> under;
};

// One method's columns: shares of the table width, header, centred data columns, the material
// row's span, the subtotal's label span and the edges its values end at.
struct PmsMethod
{
    // The shares add up to 1, and there must be as many of them as columns covered by head. Method
    // 0 has ten shares, and its header spans are 1+1+1+1+3+1+1+1 = 10.
    QList<double> shares;
    QList<PmsHead> head;
    // Data columns not listed here are right-aligned.
    QList<int> centred;
    int materialSpan;
    // An edge index, like materialSpan: the label runs from the left edge to edge labelSpan, and
    // the first value starts there.
    int labelSpan;
    QList<int> valueEdges; // edge indexes; the last value ends at the table's right edge
};

const PmsMethod &pmsMethod(int m)
{
    // Built once on first use; the static list lives on, so the returned reference stays valid.
    static const QList<PmsMethod> methods = [] {
        const double u = 1.0 / 11;
        QList<PmsMethod> v;
        v << PmsMethod{{0.08, 0.12, 0.08, 0.12, 0.1, 0.1, 0.1, 0.08, 0.1, 0.12},
                       {{"材 料", {}}, {"规 格", {}}, {"类 型", {}}, {"日 期", {}}, {"数 量", {"租 入", "归 还", "在 租"}},
                        {"天 数", {}}, {"单 位", {"日租金"}}, {"金 额", {}}},
                       {0, 1, 2, 3}, 2, 3, {5, 6, 7}};
        v << PmsMethod{QList<double>(11, u),
                       {{"日 期", {}}, {"单据号", {"租 入", "归 还"}}, {"日租赁费", {"增 加", "减 少", "日租累计"}},
                        {"租赁天数", {"起 始", "终 止", "天 数"}}, {"租赁费", {}}, {"备注", {}}},
                       {0, 1, 2}, 3, 3, {}};
        v << PmsMethod{{u, 0.8 * u, 1.2 * u, u, u, u, u, u, u, u, u},
                       {{"材 料", {}}, {"单 位", {}}, {"单 号", {}}, {"租 入", {"日 期", "数 量"}}, {"归 还", {"日 期", "数 量"}},
                        {"单 位", {"日租金"}}, {"天 数", {}}, {"金额", {}}, {"累计在租", {}}},
                       {0, 1, 2, 3, 5}, 0, 3, {5, 7, 10}};
        v << PmsMethod{{4 * u / 3, u, u, u, u, u, u, u, 5 * u / 6, 5 * u / 6, u},
                       {{"材 料", {}}, {"规 格", {}}, {"租 入", {"租入日期", "数 量"}}, {"归 还", {"归还日期", "数 量"}},
                        {"在 租", {"结算日期", "数 量"}}, {"天 数", {}}, {"单 位", {"日租金"}}, {"金 额", {}}},
                       {0, 1, 2, 4, 6}, 0, 2, {4, 6, 8}};
        return v;
    }();
    // The index is clamped because the header and edge code use the result unchecked; DrawSheet
    // has already turned away methods outside 0 to 3.
    return methods[qBound(0, m, 3)];
}

// The column edges of a method between left and right (the last edge is right).
QList<long> pmsEdges(const PmsMethod &m, long left, long right)
{
    QList<long> e{left};
    double x = left;
    for (int i = 0; i < m.shares.size(); ++i) {
        // The running sum stays unrounded, so rounding errors do not pile up. Eleven equal shares
        // of a width of 1000 starting at 0 give edges at 91, 182, 273 and so on.
        x += m.shares[i] * double(right - left);
        e << (i + 1 == m.shares.size() ? right : long(std::lround(x)));
    }
    return e;
}

// The family's caption for the batch columns: "租 入" reads "租 出", "租入日期" "租出日期".
QString pmsFamilyText(const char *caption, int family)
{
    QString s = pmsL(caption);
    // Both replacements are needed: the short caption is written with a space and the date caption
    // without one, so neither pattern matches the other. Family 0 keeps the captions as they stand
    // in the table.
    if (family)
        s.replace(pmsL("租 入"), pmsL("租 出")).replace(pmsL("租入日期"), pmsL("租出日期"));
    return s;
}

} // namespace

long CPageMtrlSetl::Layout::rowTop(int line) const
{
    if (!printing)
        return top + long(line) * rowH;
    const long r = std::max<long>(1, rows);
    return top - (line / r) * pageH - (line % r) * rowH;
}

CPageMtrlSetl::CPageMtrlSetl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageMtrlSetl"));
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_setup = DefaultPrintSetup();
    const QString face = KP_MapPrintFace(pmsL("黑体"));
    // The fonts and pens set here are for print, with sizes in twips: 240 is 12 points. On screen
    // paintEvent picks its own font, and the drawing code uses pens 1 or 2 units wide.
    m_titleFont = {face, 240, 600};
    m_bodyFont = {face, 200, 400};
    m_headFont = {face, 280, 700};
    m_thickPen = {16, Qt::black};
    m_thinPen = {8, Qt::black};
    m_pScroll = new QScrollBar(Qt::Vertical, this);
    m_pScroll->setObjectName(QStringLiteral("pageMtrlSetlScroll"));
    m_pScroll->setRange(0, 0);
    m_pScroll->setSingleStep(10);
    // Qt emits actionTriggered after moving the slider position but before changing the value.
    // value() is therefore still the old position, and setting the slider position here replaces
    // the page step.
    connect(m_pScroll, &QScrollBar::actionTriggered, this, [this](int action) {
        // page up and down move 40 units; the thumb's size is the page size
        if (action == QAbstractSlider::SliderPageStepAdd)
            m_pScroll->setSliderPosition(m_pScroll->value() + 40);
        else if (action == QAbstractSlider::SliderPageStepSub)
            m_pScroll->setSliderPosition(m_pScroll->value() - 40);
    });
    connect(m_pScroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

_stAdvPrintSetup CPageMtrlSetl::DefaultPrintSetup()
{
    // Paper size and margins are in centimetres, the row height in points. The paper size is given
    // upright; direction 1 makes KP_RentPrintMetrics swap the two sides.
    _stAdvPrintSetup s;
    s.forBill = 1;
    s.paperWidth = 21.0;
    s.paperHeight = 29.7;
    s.direction = 1;
    s.rowHeight = 18;
    s.topMargin = 1.4;
    s.bottomMargin = 0.4;
    s.leftMargin = 1.0;
    s.rightMargin = 1.0;
    s.titleAlign = 1;
    s.bottomAlign = 2;
    s.paperType = QStringLiteral("A4");
    return s;
}

void CPageMtrlSetl::SetInput(const RentSettleInput &in)
{
    // Only stores the input; the sheet is computed by DrawSheet on the next paint.
    m_in = in;
    update();
}

void CPageMtrlSetl::ScrollBy(int delta)
{
    m_pScroll->setValue(qBound(m_pScroll->minimum(), m_pScroll->value() + delta, m_pScroll->maximum()));
}

RentPrintMetrics KP_RentPrintMetrics(const _stAdvPrintSetup &setup)
{
    // Turns a setup into twips. The default one gives a landscape page 16838 wide and 11906 high,
    // left 567, right 16271 and top -794, negative because y falls down the page in this mapping.
    RentPrintMetrics m;
    const bool landscape = setup.direction != 0;
    const long pageW = pmsTwips(landscape ? setup.paperHeight : setup.paperWidth);
    m.pageH = pmsTwips(landscape ? setup.paperWidth : setup.paperHeight);
    m.top = -pmsTwips(setup.topMargin);
    m.left = pmsTwips(setup.leftMargin);
    m.right = pageW - pmsTwips(setup.rightMargin);
    // Points to twips; a row height of 0 or less counts as 1 point, which keeps the division below
    // from failing.
    m.rowH = std::max(1, setup.rowHeight) * 20L;
    // Whole rows between the margins, at least one: (11906 - 794 - 227) / 360 gives 30 by default.
    m.rows = std::max<long>(1, (m.pageH - pmsTwips(setup.topMargin) - pmsTwips(setup.bottomMargin)) / m.rowH);
    return m;
}

CPageMtrlSetl::Layout CPageMtrlSetl::LayoutPage(CDC &dc, const QRect &rc, const _stAdvPrintSetup &setup, bool printing,
                                                  int fontChoice)
{
    Layout l;
    l.printing = printing;
    // Screen layout: 50 units of margin inside rc and rows of 25. The space above top is needed
    // for the first title line, which DrawSheetHeader puts one row higher.
    if (!printing) {
        l.left = rc.left() + 50;
        l.top = rc.top() + 50;
        l.right = rc.right() - 50;
        l.rowH = 25;
        l.rows = 1;
        return l;
    }
    // Assigns only the base part of l, so the printing flag set above is kept. A fontChoice other
    // than 0 or 1 leaves the current font alone, for callers that want just the measures.
    static_cast<RentPrintMetrics &>(l) = KP_RentPrintMetrics(setup);
    if (fontChoice == 0)
        dc.SelectFont(m_titleFont);
    else if (fontChoice == 1)
        dc.SelectFont(m_bodyFont);
    return l;
}

void CPageMtrlSetl::DrawGridLine(CDC &dc, const KpDCPen &pen, long x1, long y1, long x2, long y2)
{
    const KpDCPen old = dc.SelectPen(pen);
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    dc.SelectPen(old);
}

void CPageMtrlSetl::DrawCell(CDC &dc, const Layout &l, long y, long x1, long x2, const QString &text, int align)
{
    // Blank cells draw no text; their borders come from DrawRowFrame.
    if (text.isEmpty())
        return;
    const long inset = l.rowH / 5;
    dc.DrawText(text, x1 + inset, y, x2 - inset, l.down(y), align | KP_DT_VCENTER | KP_DT_SINGLELINE);
}

void CPageMtrlSetl::DrawRowFrame(CDC &dc, const Layout &l, long y, const QList<long> &edges)
{
    // Draws the uprights at the given edges and the line below the row, but none above it: that
    // one is the previous row's bottom line, the header's lower line or, at a page start, the line
    // from NextLine. The edges must include left and right for a closed row.
    const KpDCPen &pen = l.printing ? m_thinPen : KpDCPen{1, Qt::black};
    for (long x : edges)
        DrawGridLine(dc, pen, x, y, x, l.down(y));
    DrawGridLine(dc, pen, l.left, l.down(y), l.right, l.down(y));
}

void CPageMtrlSetl::NextLine(CDC &dc, const Layout &l, int &line)
{
    ++line;
    if (l.printing && line % l.rows == 0) {
        const long y = l.rowTop(line);
        DrawGridLine(dc, m_thinPen, l.left, y, l.right, y);
    }
}

long CPageMtrlSetl::DrawPrintTitle(CDC &dc, const Layout &l)
{
    const long y = l.rowTop(0);
    const int align = m_setup.titleAlign == 0 ? KP_DT_LEFT : m_setup.titleAlign == 2 ? KP_DT_RIGHT : KP_DT_CENTER;
    dc.DrawText(m_setup.titleCtnt.str(), l.left, y, l.right, l.down(y), align | KP_DT_VCENTER | KP_DT_SINGLELINE);
    return l.down(y);
}

int CPageMtrlSetl::DrawSheetHeader(CDC &dc, const Layout &l, int method, int base)
{
    const long w = l.right - l.left;
    const int vc = KP_DT_VCENTER | KP_DT_SINGLELINE;
    // title line 1 above the sheet's top, line 2 in its first row
    long y = l.rowTop(base - 1);
    // On screen base is 0, so this line lies in the margin above the sheet's top.
    if (!l.printing)
        y = l.top - l.rowH;
    dc.DrawText(pmsL("合同：%1").arg(m_in.contract), l.left, y, l.right, l.down(y), KP_DT_LEFT | vc);
    const QString no = m_in.settleId == QLatin1String("new") ? pmsL("未结算") : m_in.settleId;
    dc.DrawText(pmsL("单号：%1").arg(no), l.left + w / 2, y, l.right, l.down(y), KP_DT_RIGHT | vc);
    y = l.rowTop(base);
    dc.DrawText(pmsL("供应商：%1").arg(m_in.provider), l.left, y, l.right, l.down(y), KP_DT_LEFT | vc);
    dc.DrawText(pmsL("工程：%1").arg(m_in.project), l.left + w / 3, y, l.right, l.down(y), KP_DT_LEFT | vc);
    // left(10) keeps the date part of a date with time, as in "2024-05-01 00:00:00".
    dc.DrawText(pmsL("结算日期：%1/%2").arg(m_in.beginDate.left(10), m_in.endDate.left(10)), l.left + 2 * w / 3, y, l.right,
                l.down(y), KP_DT_RIGHT | vc);

    // the column header in the next two rows
    const PmsMethod &m = pmsMethod(method);
    const QList<long> e = pmsEdges(m, l.left, l.right);
    const long y1 = l.rowTop(base + 1), y2 = l.down(y1), y3 = l.down(y2);
    const KpDCPen &pen = l.printing ? m_thickPen : KpDCPen{2, Qt::black};
    const KpDCPen &thin = l.printing ? m_thinPen : KpDCPen{1, Qt::black};
    DrawGridLine(dc, pen, l.left, y1, l.right, y1);
    DrawGridLine(dc, pen, l.left, y3, l.right, y3);
    int col = 0;
    for (const PmsHead &h : m.head) {
        const int span = std::max<int>(1, int(h.under.size()));
        // Stays inside e only while the spans of head add up to the number of shares.
        const long x1 = e[col], x2 = e[col + span];
        DrawGridLine(dc, thin, x1, y1, x1, y3);
        if (h.under.isEmpty()) {
            // the caption spans both rows
            const long inset = l.rowH / 5;
            // DrawCell is one row high, so a caption over both rows is drawn directly with the
            // same inset.
            dc.DrawText(pmsFamilyText(h.caption, m_in.family), x1 + inset, y1, x2 - inset, y3, KP_DT_CENTER | vc);
        } else {
            DrawCell(dc, l, y1, x1, x2, pmsFamilyText(h.caption, m_in.family), KP_DT_CENTER);
            DrawGridLine(dc, thin, x1, y2, x2, y2);
            for (int i = 0; i < h.under.size(); ++i) {
                if (i > 0)
                    DrawGridLine(dc, thin, e[col + i], y2, e[col + i], y3);
                DrawCell(dc, l, y2, e[col + i], e[col + i + 1], pmsFamilyText(h.under[i], m_in.family), KP_DT_CENTER);
            }
        }
        col += span;
    }
    DrawGridLine(dc, thin, l.right, y1, l.right, y3);
    return base + 3;
}

// Computes the sheet from the current input and draws all of it, on screen, to a printer page or
// just to count lines. Returns the line count and leaves it in m_nLines, with m_bEmptyList telling
// whether a data row came up; PrintSheet relies on both.
int CPageMtrlSetl::DrawSheet(CDC &dc, const QRect &rc, bool printing, int page)
{
    RentSettleInput in = m_in;
    // An input without a day count type takes the last one used, and one that has it becomes the
    // new last one.
    if (in.dayCountType.isEmpty())
        in.dayCountType = m_strLastMode;
    else
        m_strLastMode = in.dayCountType;
    in.prevEndDate = m_strPrevEndDate;
    // Set before the early return, so a sheet without a contract counts as empty too; only a Data
    // row clears it.
    m_bEmptyList = true;
    m_sheet = RentSettleSheet();
    if (in.contract.isEmpty() || in.method < 0 || in.method > 3) {
        m_nLines = 0;
        return 0;
    }
    m_sheet = RentSettleCalc::compute(in);

    const _stAdvPrintSetup setup = m_setup;
    if (printing && dc.Painter() && page > 1) {
        const Layout l0 = LayoutPage(dc, rc, setup, true, 2);
        dc.Painter()->translate(0, -dc.LenToDP(double(l0.pageH) * (page - 1)));
    }
    Layout l = LayoutPage(dc, rc, setup, printing, 0);
    int line = 0;
    if (printing)
        DrawPrintTitle(dc, l);
    line = DrawSheetHeader(dc, l, in.method, printing ? 1 : 0);
    if (printing)
        dc.SelectFont(m_bodyFont);

    const PmsMethod &m = pmsMethod(in.method);
    const QList<long> e = pmsEdges(m, l.left, l.right);
    const KpDCPen &pen = printing ? m_thickPen : KpDCPen{2, Qt::black};
    const int vc = KP_DT_VCENTER | KP_DT_SINGLELINE;
    // Kept outside the loop because the DetailRow lines reuse the columns set by the DetailHead
    // before them.
    QList<long> detailEdges;
    for (const RentSheetRow &r : std::as_const(m_sheet.rows)) {
        const long y = l.rowTop(line);
        switch (r.kind) {
        case RentSheetRowKind::Material:
            DrawRowFrame(dc, l, y, {l.left, e[m.materialSpan], l.right});
            DrawCell(dc, l, y, l.left, e[m.materialSpan], r.cells.value(0), KP_DT_CENTER);
            break;
        case RentSheetRowKind::Data:
            m_bEmptyList = false;
            DrawRowFrame(dc, l, y, e);
            // value(i) yields an empty text when the row has fewer cells than columns, and
            // DrawCell skips it.
            for (int i = 0; i + 1 < e.size(); ++i)
                DrawCell(dc, l, y, e[i], e[i + 1], r.cells.value(i), m.centred.contains(i) ? KP_DT_CENTER : KP_DT_RIGHT);
            break;
        case RentSheetRowKind::Subtotal: {
            QList<long> ends;
            for (int i : m.valueEdges)
                ends << e[i];
            // Cell 0 is the label, the rest are values, and the last value ends at the right edge.
            // Edges are dropped until the count fits: in method 0, two values reduce edges 5, 6, 7
            // to 5, so the first value runs from edge 3 to 5 and the second from 5 to the right.
            while (ends.size() + 1 > r.cells.size() - 1 && !ends.isEmpty())
                ends.removeLast();
            ends << l.right;
            QList<long> frame{l.left, e[m.labelSpan]};
            frame << ends;
            DrawRowFrame(dc, l, y, frame);
            DrawCell(dc, l, y, l.left, e[m.labelSpan], r.cells.value(0), KP_DT_CENTER);
            long x = e[m.labelSpan];
            for (int i = 1; i < r.cells.size() && i - 1 < ends.size(); ++i) {
                DrawCell(dc, l, y, x, ends[i - 1], r.cells[i], KP_DT_RIGHT);
                x = ends[i - 1];
            }
            break;
        }
        case RentSheetRowKind::Total:
            DrawRowFrame(dc, l, y, {l.left, l.right});
            dc.DrawText(r.cells.value(0), l.left + l.textInset(), y, l.right, l.down(y), KP_DT_LEFT | vc);
            break;
        case RentSheetRowKind::Blank:
            // Draws nothing; the NextLine after the switch leaves the gap.
            break;
        case RentSheetRowKind::DetailHead: {
            if (printing)
                dc.SelectFont(m_titleFont);
            detailEdges.clear();
            // The detail table has equal columns of its own, as many as the head has cells. At
            // least one is taken, so that both a left and a right edge exist.
            const int n = std::max<int>(1, int(r.cells.size()));
            for (int i = 0; i <= n; ++i)
                detailEdges << (i == n ? l.right : l.left + (l.right - l.left) * i / n);
            // The thick line closes the head at the top, since DrawRowFrame draws no upper line.
            DrawGridLine(dc, pen, l.left, y, l.right, y);
            DrawRowFrame(dc, l, y, detailEdges);
            for (int i = 0; i < n; ++i)
                DrawCell(dc, l, y, detailEdges[i], detailEdges[i + 1], r.cells.value(i), KP_DT_CENTER);
            if (printing)
                dc.SelectFont(m_bodyFont);
            break;
        }
        case RentSheetRowKind::DetailRow:
            DrawRowFrame(dc, l, y, detailEdges);
            for (int i = 0; i + 1 < detailEdges.size(); ++i)
                DrawCell(dc, l, y, detailEdges[i], detailEdges[i + 1], r.cells.value(i), KP_DT_CENTER);
            break;
        case RentSheetRowKind::Final: {
            // after three more lines, a framed box two rows high
            for (int i = 0; i < 3; ++i)
                NextLine(dc, l, line);
            const long top = l.rowTop(line), bottom = l.down(top, 2);
            DrawGridLine(dc, pen, l.left, top, l.right, top);
            DrawGridLine(dc, pen, l.left, bottom, l.right, bottom);
            DrawGridLine(dc, pen, l.left, top, l.left, bottom);
            DrawGridLine(dc, pen, l.right, top, l.right, bottom);
            dc.DrawText(r.cells.value(0), l.left + l.textInset(), top, l.right, bottom, KP_DT_LEFT | vc);
            NextLine(dc, l, line);
            break;
        }
        }
        NextLine(dc, l, line);
    }
    if (printing && !m_setup.btmCtnt.isEmpty()) {
        const long y = l.rowTop(line);
        // Other codes than for the title: here 1 is centred and anything but 0 and 1 goes right,
        // while titleAlign uses 2 for right and centres the rest.
        const int align = m_setup.bottomAlign == 0 ? KP_DT_LEFT : m_setup.bottomAlign == 1 ? KP_DT_CENTER : KP_DT_RIGHT;
        dc.DrawText(m_setup.btmCtnt.str(), l.left, y, l.right, l.down(y), align | vc);
        NextLine(dc, l, line);
    }
    m_nLines = line;
    return line;
}

int CPageMtrlSetl::PrintPageCount() const
{
    const bool landscape = m_setup.direction != 0;
    const long h = std::max(1, m_setup.rowHeight) * 20L;
    const long H = pmsTwips(landscape ? m_setup.paperWidth : m_setup.paperHeight) - pmsTwips(m_setup.topMargin)
                 - pmsTwips(m_setup.bottomMargin);
    // Uses m_nLines of the last DrawSheet, which must have been a printing pass because a screen
    // pass starts one line higher. Five lines are added as reserve: with rows of 360 and a usable
    // height of 10885, 25 lines give 10800 / 10885 + 1 = 1 page and 40 lines give 16200 / 10885 +
    // 1 = 2.
    return H > 0 ? int(h * (m_nLines + 5) / H + 1) : 1;
}

bool KP_RentPrintDoc(QPrinter *printer, const _stAdvPrintSetup &setup, int pages, const std::function<void(CDC &, int)> &draw)
{
    if (!printer)
        return false;
    CDC dc;
    // A setup without a paper size skips the reset. Otherwise the size is passed in tenths of a
    // millimetre, 21.0 cm as 2100, still upright, with the orientation given separately.
    if (setup.paperWidth * setup.paperHeight != 0) {
        KpDevMode dm;
        dm.paperCode = 256;
        dm.formName = pmsL("自定义");
        dm.paperWidth = int(std::lround(setup.paperWidth * 100));
        dm.paperLength = int(std::lround(setup.paperHeight * 100));
        dm.orientation = setup.direction ? KP_DMORIENT_LANDSCAPE : KP_DMORIENT_PORTRAIT;
        dc.ResetDC(dm);
    }
    // Puts the origin at the paper's corner instead of the printable area's; the margins in
    // KP_RentPrintMetrics are measured from the paper edge.
    printer->setFullPage(true);
    if (!dc.StartDoc(printer, pmsL("材料租赁结算")))
        return false;
    for (int p = 1; p <= pages; ++p) {
        if (!dc.StartPage()) {
            dc.AbortDoc();
            return false;
        }
        // draw may shift the painter, as DrawSheet does from page 2 on. Without save and restore
        // the shifts of successive pages would add up.
        dc.Painter()->save();
        dc.SetMapMode(KP_MM_TWIPS);
        draw(dc, p);
        dc.Painter()->restore();
        dc.EndPage();
    }
    return dc.EndDoc();
}

bool CPageMtrlSetl::PrintSheet(QPrinter *printer)
{
    if (!printer)
        return false;
    // the line count of this pass decides the pages
    {
        // Draws into a string list at 1440 units to the inch, with no printer involved. This has
        // to come first, as m_nLines and m_bEmptyList may still be those of a screen paint.
        QStringList scratch;
        CDC count(&scratch, 1440);
        count.SetMapMode(KP_MM_TWIPS);
        DrawSheet(count, QRect(), true);
    }
    if (m_bEmptyList)
        return false;
    return KP_RentPrintDoc(printer, m_setup, PrintPageCount(), [this](CDC &dc, int page) { DrawSheet(dc, QRect(), true, page); });
}

void CPageMtrlSetl::UpdateScroll(int lines, int height)
{
    const int n = lines + 4;
    // paintEvent calls this, and update() below asks for another paint; returning on an unchanged
    // extent ends that cycle.
    if (30 * n == m_nScrollExtent)
        return;
    const int ext = 30 * n;
    // The page size comes out smaller than both the extent and the height. For 20 lines the extent
    // is 30 * 24 = 720; at a height of 720 the page is 1 + 360 = 361 and the range ends at 359.
    const int pageSize = 1 + int(std::floor(double(ext) * height / double(ext + height)));
    m_nScrollExtent = ext;
    // Narrowing the range can move the value; the signals are held back because update() follows
    // anyway.
    m_pScroll->blockSignals(true);
    m_pScroll->setPageStep(pageSize);
    m_pScroll->setRange(0, std::max(0, ext - pageSize));
    m_pScroll->blockSignals(false);
    update();
}

void CPageMtrlSetl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area(0, 0, width() - (m_pScroll->isVisible() ? m_pScroll->width() : 0), height());
    p.fillRect(rect(), Qt::white);
    const int pos = m_pScroll->value();
    const QRect scrolled = area.translated(0, -pos);
    // Leaves a coloured band 5 units high at the top of the sheet, which scrolls away with it.
    p.fillRect(scrolled, QColor(191, 219, 255));
    p.fillRect(scrolled.adjusted(0, 5, 0, 0), Qt::white);
    // Only after the fills, whose rectangles already contain the scroll offset.
    p.translate(0, -pos);
    CDC dc(&p);
    dc.SetMapMode(KP_MM_TEXT);
    dc.SelectFont({QStringLiteral("Arial"), 16, 400});
    const int lines = DrawSheet(dc, area, false);
    p.end();
    // Without a contract DrawSheet returns 0 lines, and the scroll range is left as it was.
    if (!m_in.contract.isEmpty())
        UpdateScroll(lines, area.bottom());
}

void CPageMtrlSetl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The bar is placed by hand at the right edge, over the page; paintEvent takes its width off
    // the drawing area.
    const int w = m_pScroll->sizeHint().width();
    m_pScroll->setGeometry(width() - w, 0, w, height());
}

void CPageMtrlSetl::wheelEvent(QWheelEvent *e)
{
    // A usual wheel notch of 120 moves 30 units; the sign is turned because rolling away from the
    // user is positive and must scroll up.
    ScrollBy(-e->angleDelta().y() / 4);
    e->accept();
}
