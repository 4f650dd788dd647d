/*
 * Settles rental contracts: the user picks a contract, a period and a method, sees the computed
 * sheet, and can save, print, export or delete settlements. CMtrlRentStlView holds the shared
 * state and passes it as a RentSettleInput to the sheet on the first tab, while the price and
 * settlement lists on the other tabs read it through their view pointer. Opening a saved
 * settlement fills that state and returns to the first tab. PreparePeriod has to run before a new
 * settlement is computed and written, since its begin date comes from the last saved settlement or
 * the ledger. The lists are drawn by one set of line-based helpers, which also serve to count the
 * printed pages.
 */
#include "app/material/MtrlRentStlView.h"

#include "app/KpMoney.h"
#include "app/PostingCommon.h"
#include "app/material/RentLedger.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCatalogTypes.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/base/FkInfoParam.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/FormalID.h"
#include "core/forms/PubViewInfo.h"
#include "core/query/DlgExportQryData.h"
#include "kpCtrl/KpFonts.h"
#include "kpCtrl/PrtUtil.h"
#include "platform/print/KpDC.h"
#include "platform/print/KpPrinters.h"
#include "platform/win/MessageBoxService.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

using namespace kp::win;

namespace {

QString rsL(const char *s) { return QString::fromUtf8(s); }
// Zero gives the first family and any other number the second, so an unexpected value cannot index
// past the table.
const RlFamily &rsFam(int n) { return kRlFamilies[n ? 1 : 0]; }
QString rsN(const char *s) { return QString::fromLatin1(s); }
int rsBox(const QString &text) { return KP_AfxMessageBox(text, MB_ICONINFORMATION); }
QString rsQ(const QString &v) { return CKpString::QuoteValue(v); }

const QColor kViewBack(191, 218, 255), kPageBack(191, 219, 255);
// Dialog units in pixels, as the painted captions' rectangles expect them.
constexpr double kDluX = 1.5, kDluY = 1.625;
// Each product is cut to whole pixels: dlu(59, 4, 65, 13) gives x 88, y 6, width 97 and height 21.
QRect dlu(int x, int y, int w, int h)
{
    return QRect(int(x * kDluX), int(y * kDluY), int(w * kDluX), int(h * kDluY));
}

// A typed amount: thousands separators removed, empty as 0; false when it is no number.
bool rsNumber(const QString &text, QString *out)
{
    // The cleaned text is handed on, not the parsed number, so "1,200.50" reaches the statement as
    // 1200.50 with the digits as typed.
    QString t = text.trimmed();
    t.remove(u',');
    if (t.isEmpty()) {
        *out = QStringLiteral("0");
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = t;
    return true;
}

// An unreadable text gives an invalid date, and toString of that is an empty text.
QDate rsDate(const QString &text)
{
    QDate d;
    return kppost::parseDate(text, &d) ? d : QDate();
}

// The first value of the first row. A missing row and a failed query both give an empty text; a
// caller that must tell them apart passes failed, which becomes true for the failed query only.
QString rsFirst(const QString &sql, bool *failed = nullptr)
{
    QString v;
    const int r = kppost::first(sql, &v);
    if (failed)
        *failed = r < 0;
    return r > 0 ? v : QString();
}

// The columns of the two printed lists.
const RentStlPrintCol kPriceCols[] = {
    {"材料名称", 5.0 / 16, KP_DT_LEFT}, {"日租金单价", 13.0 / 32, KP_DT_RIGHT}, {"单位", 0.5, KP_DT_CENTER},
    {"预计租入数量", 5.0 / 8, KP_DT_RIGHT}, {"备注", 1.0, KP_DT_LEFT}};
// The numbers are the columns' right edges, rising from left to right, on a scale whose full width
// is 17.1 here and 1.0 in the price list. A last number splits the caption: 3 breaks "结算单日期" into
// "结算单" and "日期".
const RentStlPrintCol kSettleCols[] = {
    {"结算单号", 1.5, KP_DT_CENTER}, {"结算单日期", 2.5, KP_DT_CENTER, 3}, {"合同编号", 4, KP_DT_CENTER},
    {"工程名称", 6, KP_DT_LEFT},     {"供应商", 8, KP_DT_LEFT},              {"日期计算方式", 9, KP_DT_CENTER, 3},
    {"开始日期", 10, KP_DT_CENTER},  {"截止日期", 11, KP_DT_CENTER},      {"结算方式", 12, KP_DT_CENTER},
    {"租金", 13, KP_DT_RIGHT},       {"附加费", 14, KP_DT_RIGHT},         {"赔偿费", 15, KP_DT_RIGHT},
    {"报停金额", 16, KP_DT_RIGHT},   {"合计金额", 17.1, KP_DT_RIGHT}};

// Page metrics of a printed list (twips, y downwards as negative values) or of the screen.
struct RsLayout : RentPrintMetrics
{
    bool printing = false;
    // the top of the row at a line count; printed rows go page by page
    long y(int line) const { return printing ? top - (line / rows) * pageH - (line % rows) * rowH : top + line * rowH; }
};

// On screen the page fields are not filled in here, so rows and pageH may be read only when
// printing is set; y and rsPageBreak test that first.
RsLayout rsLayout(const _stAdvPrintSetup &s, bool printing)
{
    RsLayout l;
    l.printing = printing;
    if (!printing) {
        l.left = 50;
        l.right = 1400;
        l.top = 50;
        l.rowH = 25;
        return l;
    }
    // Assigns the base part only, so the printing flag set above stays.
    static_cast<RentPrintMetrics &>(l) = KP_RentPrintMetrics(s);
    return l;
}

void rsLine(CDC &dc, long x1, long y1, long x2, long y2)
{
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// The y that lies n rows further down, on paper or on screen. Row offsets must go through here,
// since a plain + would move upwards in print.
long rsDown(const RsLayout &l, long y, int n = 1) { return l.printing ? y - n * l.rowH : y + n * l.rowH; }

// The frame of a row from top to bottom with the columns' edges.
void rsFrame(CDC &dc, const RsLayout &l, long top, long bottom, const QList<long> &edges)
{
    rsLine(dc, l.left, top, l.right, top);
    rsLine(dc, l.left, bottom, l.right, bottom);
    // No right border is drawn by itself: the last edge serves as one, which works because the
    // column tables end at the full width.
    rsLine(dc, l.left, top, l.left, bottom);
    for (long x : edges)
        rsLine(dc, x, top, x, bottom);
}

// A framed row of `height` lines at line `line`; cells hold their lines.
void rsFramedRow(CDC &dc, const RsLayout &l, int line, const QList<long> &edges, const QList<QStringList> &cells,
                 const QList<int> &aligns, int height, long inset)
{
    const long top = l.y(line);
    rsFrame(dc, l, top, rsDown(l, top, height), edges);
    long x = l.left;
    // Each column begins at the edge of the one before. value() gives an empty cell or an
    // alignment of 0 where the lists are shorter than the edges, instead of failing.
    for (int c = 0; c < edges.size(); ++c) {
        const long x2 = edges[c];
        const QStringList &ls = cells.value(c);
        // The lines fill the cell from the top; a cell with fewer lines than the row's height
        // leaves the rest of its box blank.
        for (int i = 0; i < ls.size(); ++i) {
            const long ty = rsDown(l, top, i);
            dc.DrawText(ls[i], x + inset, ty, x2 - inset, rsDown(l, ty), aligns.value(c) | KP_DT_VCENTER | KP_DT_SINGLELINE);
        }
        x = x2;
    }
}

// Scales the columns' right edges to the space between left and right. Each is rounded from the
// left margin and not from its neighbour, so rounding errors do not add up and the last edge meets
// l.right. On screen, from 50 to 1400, the edge 5/16 lies at 50 + 422 = 472.
template <size_t N>
QList<long> rsEdges(const RsLayout &l, const RentStlPrintCol (&cols)[N], double whole)
{
    QList<long> e;
    for (const RentStlPrintCol &c : cols)
        e << l.left + long(std::lround((l.right - l.left) * c.edge / whole));
    return e;
}

// The framed caption row of a printed list, `height` lines high: a split caption's two parts one per
// line, the others centred over the whole row. The row's alignments.
template <size_t N>
QList<int> rsCaptionRow(CDC &dc, const RsLayout &l, int line, const QList<long> &edges, const RentStlPrintCol (&cols)[N], int height)
{
    const long top = l.y(line), bottom = rsDown(l, top, height);
    rsFrame(dc, l, top, bottom, edges);
    const int centred = KP_DT_CENTER | KP_DT_VCENTER | KP_DT_SINGLELINE;
    QList<int> aligns;
    long x = l.left;
    for (size_t c = 0; c < N; ++c) {
        const QString t = rsL(cols[c].caption);
        const long x2 = edges[qsizetype(c)];
        // A split needs two lines: at height 1 the caption is drawn whole. The second part gets
        // all the room from the second line to the bottom.
        if (cols[c].split > 0 && height > 1) {
            dc.DrawText(t.left(cols[c].split), x, top, x2, rsDown(l, top), centred);
            dc.DrawText(t.mid(cols[c].split), x, rsDown(l, top), x2, bottom, centred);
        } else {
            dc.DrawText(t, x, top, x2, bottom, centred);
        }
        aligns << cols[c].align;
        x = x2;
    }
    return aligns;
}

// The print title row; the next line.
int rsTitle(CDC &dc, const RsLayout &l, const _stAdvPrintSetup &s)
{
    const long y = l.y(0);
    const int align = s.titleAlign == 0 ? KP_DT_LEFT : s.titleAlign == 2 ? KP_DT_RIGHT : KP_DT_CENTER;
    dc.DrawText(s.titleCtnt.str(), l.left, y, l.right, rsDown(l, y), align | KP_DT_VCENTER | KP_DT_SINGLELINE);
    return 1;
}

// Draws the closing text but reports no line used. DrawPriceList and DrawSettleList add the line
// themselves under the same condition; if the two conditions differed, the page count could be one
// line short.
void rsBottom(CDC &dc, const RsLayout &l, const _stAdvPrintSetup &s, int line)
{
    if (!l.printing || s.btmCtnt.isEmpty())
        return;
    const long y = l.y(line);
    // The numbers differ from the title's: here 1 is centred and any value other than 0 and 1 is
    // right, while the title takes 2 for right and centres the rest.
    const int align = s.bottomAlign == 0 ? KP_DT_LEFT : s.bottomAlign == 1 ? KP_DT_CENTER : KP_DT_RIGHT;
    dc.DrawText(s.btmCtnt.str(), l.left, y, l.right, rsDown(l, y), align | KP_DT_VCENTER | KP_DT_SINGLELINE);
}

// Moves the next record to a new page when it would cross the page's last row.
int rsPageBreak(const RsLayout &l, int line, int height)
{
    // A record as high as a page or higher stays where it is, since it would not fit on a new page
    // with room to spare.
    if (!l.printing || height >= l.rows)
        return line;
    const int used = line % l.rows;
    return used + height > l.rows ? line + (l.rows - used) : line;
}

// Columns are counted from 1, as the statements deliver the row id before them. Each column first
// gets the default edit attribute; a page that wants a cell edited sets its own afterwards.
void rsSetupList(CAdvListCtrl *list, const QList<_st_AdvLCColsInfo> &cols)
{
    list->Init(cols.constData(), quint16(cols.size()), 1);
    list->SetRowHeight(16);
    _st_AdvLCEditAttr ro;
    for (int c = 1; c <= cols.size(); ++c)
        list->SetColEditAttr(c, ro);
}

_st_AdvLCColsInfo rsCol(quint16 width, quint16 kind, const char *align, const char *name, const char *title)
{
    _st_AdvLCColsInfo c;
    c.width = width;
    c.dataKind = kind;
    c.align = rsN(align);
    c.name = rsN(name);
    c.title = rsL(title);
    return c;
}

} // namespace

// ---- the price list's checks ------------------------------------------------------------------------

int CDayPriceHooker::OnEditCellValChg(int row, int col, QString &text)
{
    // Checks the price (column 2) and the memo (column 5) and accepts an empty text, which
    // rsNumber later saves as price 0. The result is 1 on every path: a bad entry is answered with
    // a message and a changed cell, not with a refused edit.
    if ((col != 2 && col != 5) || text.isEmpty())
        return 1;
    if (col == 5) {
        // text is the caller's own, so it is cut together with the cell and both hold the same 50
        // characters.
        if (text.size() > 50) {
            rsBox(rsL("请不要超过50个字!"));
            text = text.left(50);
            if (m_pList)
                m_pList->SetItemText(row, 5, text);
        }
        return 1;
    }
    // A minus is accepted in first place only, a point once, and commas anywhere, as rsNumber
    // removes them before saving.
    bool point = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit is also true for the digits of other scripts; the bound of 128 leaves 0 to 9.
        bool ok = c.isDigit() && c.unicode() < 128;
        if (c == u'-')
            ok = i == 0;
        else if (c == u'.') {
            ok = !point;
            point = true;
        } else if (c == u',')
            ok = true;
        if (!ok) {
            rsBox(rsL("请填写数字!"));
            if (m_pList)
                m_pList->SetItemText(row, 2, QString());
        }
    }
    return 1;
}

// ---- tab 1: the daily prices ------------------------------------------------------------------------

CRentStlListPage::CRentStlListPage(CMtrlRentStlView *view, int listId, const QString &name, int bottomGap, QWidget *parent)
    : QWidget(parent), m_pView(view), m_nBottomGap(bottomGap)
{
    setObjectName(name);
    m_pList = new CAdvListCtrl(this);
    m_pList->SetDlgCtrlID(listId);
}

void CRentStlListPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), kPageBack);
}

void CRentStlListPage::resizeEvent(QResizeEvent *)
{
    // Seven pixels stay free on either side and m_nBottomGap below; max keeps a very small page
    // from giving a negative size.
    m_pList->setGeometry(7, 0, std::max(0, width() - 14), std::max(0, height() - m_nBottomGap));
}

CPageMtrlSetl2::CPageMtrlSetl2(CMtrlRentStlView *view, QWidget *parent)
    : CRentStlListPage(view, 3226, QStringLiteral("pageMtrlSetl2"), 25, parent)
{
    // The order follows the select of LoadDayPrices after its row id, and OnSave reads the cells
    // by these numbers: 1 name, 2 price, 3 unit, 4 quantity, 5 memo. A column moved here must be
    // moved there too.
    rsSetupList(m_pList, {rsCol(200, 1, "left", "materialName", "材料名称"),
                          rsCol(100, 5, "right", "rentPrice", "日租金单价"), rsCol(60, 1, "center", "rentPriceUnit", "单位"),
                          rsCol(100, 5, "right", "planQtty", "预计租入数量"), rsCol(300, 1, "left", "riPriceMemo", "备注")});
    _st_AdvLCEditAttr edit;
    edit.editKind = 1;
    m_pList->SetColEditAttr(2, edit);
    m_pList->SetColEditAttr(5, edit);
    // Without the list the hooker would still show its messages but could not write the corrected
    // text back into the cell.
    m_hooker.m_pList = m_pList;
    m_pList->RegHooker(&m_hooker);
}

void CPageMtrlSetl2::LoadDayPrices()
{
    // A load still under way is ended before the rows are deleted, so that it cannot add rows of
    // the former contract to the cleared list.
    m_pList->StopLoadAndWait();
    m_pList->DeleteAllRows();
    const RlFamily &f = rsFam(m_pView->m_nFamily);
    // With the id "new" this gives the contract's working prices, with a settlement number the
    // copy that OnSave stored along with that settlement.
    const QString sql = QStringLiteral("select %1 as rowId,materialName,rentPrice,rentPriceUnit,planQtty,riPriceMemo from %2 where %1 = '%3' and %4 = '%5'")
                            .arg(rsN(f.settleKey), rsN(f.dayPrice), rsQ(m_pView->m_strSettleId), rsN(f.contractCol), rsQ(m_pView->m_strContract));
    CKpRs rs;
    if (!rs.GetRs(sql))
        return;
    // TabIsEmpty answers from this flag for the list tabs, so printing and preview depend on it. A
    // failed read leaves it as it was.
    m_pView->m_bEmptyList = rs.IsEOF();
    m_pList->LoadContentFromRs(sql, &rs);
    m_pList->WaitLoadFinish();
}

// Returns the line after the last one used, which PrintPageCount turns into pages. The rows are
// read from the database and not from the list, so price edits have to be saved before they show
// in print.
int CPageMtrlSetl2::DrawPriceList(CDC &dc, const _stAdvPrintSetup &setup, bool printing, int line)
{
    const RsLayout l = rsLayout(setup, printing);
    const QList<long> e = rsEdges(l, kPriceCols, 1.0);
    const QList<int> aligns = rsCaptionRow(dc, l, line, e, kPriceCols, 1);
    ++line;
    const RlFamily &f = rsFam(m_pView->m_nFamily);
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select materialName,rentPrice,rentPriceUnit,planQtty,riPriceMemo from %1 where %2 = '%3' and %4 = '%5'")
                      .arg(rsN(f.dayPrice), rsN(f.settleKey), rsQ(m_pView->m_strSettleId), rsN(f.contractCol), rsQ(m_pView->m_strContract))))
        return line;
    // The gap between a cell's text and its borders, 1/150 of the width: 9 on the screen layout,
    // where the width is 1350.
    const long inset = (l.right - l.left) / 150;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        line = rsPageBreak(l, line, 1);
        QList<QStringList> cells;
        for (int c = 0; c < 5; ++c)
            cells << QStringList{kppost::col(rs, c)};
        rsFramedRow(dc, l, line, e, cells, aligns, 1, inset);
        ++line;
    }
    rsBottom(dc, l, setup, line);
    return line + (printing && !setup.btmCtnt.isEmpty() ? 1 : 0);
}

// ---- tab 2: the saved settlements -------------------------------------------------------------------

CPageMtrlSetl4::CPageMtrlSetl4(CMtrlRentStlView *view, QWidget *parent)
    : CRentStlListPage(view, 3230, QStringLiteral("pageMtrlSetl4"), 0, parent)
{
    // The order follows the select of LoadSettleList after its row id; OpenSettlement takes
    // columns 1 to 8 by their number.
    rsSetupList(m_pList, {rsCol(110, 1, "center", "RISettleId", "结算单号"),
                          rsCol(73, 2, "center", "rentSettleDate", "结算单日期"), rsCol(120, 1, "center", "riContractId", "合同编号"),
                          rsCol(180, 1, "left", "projectName", "工程名称"), rsCol(160, 1, "left", "provider", "供应商"),
                          rsCol(90, 1, "center", "dayCountType", "日期计算方式"), rsCol(80, 2, "center", "beginDate", "开始日期"),
                          rsCol(80, 2, "center", "endDate", "截止日期"), rsCol(85, 1, "center", "rentSettleType", "结算方式"),
                          rsCol(80, 6, "right", "settleAmount", "租金"), rsCol(80, 6, "right", "surchargeAmount", "附加费"),
                          rsCol(80, 6, "right", "solatiumAmount", "赔偿费"), rsCol(80, 6, "right", "stopAmount", "报停金额"),
                          rsCol(80, 6, "right", "settleTotalAmount", "合计金额"), rsCol(100, 6, "right", "payRat", "已付款比例（%）")});
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            OpenSettlement(i.row());
    });
}

void CPageMtrlSetl4::LoadSettleList()
{
    m_pList->StopLoadAndWait();
    m_pList->DeleteAllRows();
    const RlFamily &f = rsFam(m_pView->m_nFamily);
    QString cdtn;
    // m_strExtraCdtn has two uses: a where clause for this list, or a whole select for
    // OpenSettlement(-2). A chosen contract overrides and clears it, and a text that does not
    // start with "where" is dropped because it could not follow the table name. With neither, the
    // settlements of all contracts are listed.
    if (!m_pView->m_strContract.isEmpty()) {
        cdtn = QStringLiteral("where %1 = '%2'").arg(rsN(f.contractCol), rsQ(m_pView->m_strContract));
        m_strExtraCdtn.clear();
    } else if (!m_strExtraCdtn.startsWith(QLatin1String("where"))) {
        m_strExtraCdtn.clear();
    }
    // Kept without its order clause for DrawSettleList, which runs it again and so prints with the
    // filter the list was last loaded with.
    m_strListSql = QStringLiteral("select %1 as rowId,%1,rentSettleDate,%2,projectName,provider,dayCountType,beginDate,endDate,rentSettleType,"
                                  "settleAmount,surchargeAmount,solatiumAmount,stopAmount,settleTotalAmount,payRat from %3 %4 %5")
                       .arg(rsN(f.settleKey), rsN(f.contractCol), rsN(f.settleTbl), cdtn, m_strExtraCdtn);
    CKpRs rs;
    if (!rs.GetRs(m_strListSql + QStringLiteral(" order by endDate")))
        return;
    m_pView->m_bEmptyList = rs.IsEOF();
    m_pList->LoadContentFromRs(m_strListSql, &rs);
    m_pList->WaitLoadFinish();
}

// Makes a saved settlement the view's current one and shows its sheet. row is a row of the list,
// or -2 for the first row of the select in m_strExtraCdtn. A row out of range, a failed read or an
// empty settlement number leaves the view as it was, since the members are set only after the last
// query.
void CPageMtrlSetl4::OpenSettlement(int row)
{
    QStringList v;
    if (row != -2) {
        if (row < 0 || row >= m_pList->GetItemCount())
            return;
        for (int c = 1; c <= 8; ++c)
            v << m_pList->GetItemText(row, c);
    } else {
        CKpRs rs;
        if (!rs.GetRs(m_strExtraCdtn))
            return;
        if (rs.IsEOF())
            return;
        // RISettleId, riContractId, provider, projectName, dayCountType, rentSettleDate, beginDate, endDate
        QStringList r;
        for (int c = 0; c < 8; ++c)
            r << kppost::col(rs, c);
        // Brings the select's order into that of the list, on which the rest relies: number,
        // settlement date, contract, project, provider, day count, begin, end.
        v = {r[0], r[5], r[1], r[3], r[2], r[4], r[6], r[7]};
    }
    if (v.value(0).trimmed().isEmpty())
        return;
    const RlFamily &f = rsFam(m_pView->m_nFamily);
    const QDate end = rsDate(v[7]);
    // The end of the contract's settlement before this one. The strict "<" below leaves out the
    // settlement itself; for the contract's first settlement the fixed early date stays.
    QString prev = QStringLiteral("1945-10-01");
    if (end.isValid()) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select top 1 %1,endDate from %2 where %3 = '%4' and endDate < #%5# order by endDate desc")
                          .arg(rsN(f.settleKey), rsN(f.settleTbl), rsN(f.contractCol), rsQ(v[2]), end.toString(u"yyyy-MM-dd"))))
            return;
        if (!rs.IsEOF()) {
            const QDate d = rsDate(kppost::col(rs, 1));
            if (d.isValid())
                prev = d.toString(u"yyyy-MM-dd");
        }
    }
    CMtrlRentStlView *w = m_pView;
    w->m_strSettleId = v[0];
    w->m_strSettleDate = rsDate(v[1]).toString(u"yyyy-MM-dd");
    w->m_strContract = v[2];
    w->m_strProject = v[3];
    w->m_strProvider = v[4];
    w->m_strDayCount = v[5];
    w->m_strBegin = rsDate(v[6]).toString(u"yyyy-MM-dd");
    w->m_strEnd = end.toString(u"yyyy-MM-dd");
    // Must be set before ShowTab(0), whose Input() reads the previous end date back from the
    // sheet.
    w->m_pSheet->m_strPrevEndDate = prev;
    w->m_pContract->setText(w->m_strContract);
    w->m_pProvider->setText(w->m_strProvider);
    w->m_pDayCount->setText(w->m_strDayCount);
    w->m_pSettleDate->setDate(rsDate(v[1]));
    w->m_pBegin->setDate(rsDate(v[6]));
    // A date change would run OnEndDateChange and feed the sheet at once; with the signal blocked,
    // ShowTab(0) does it when everything is in place. The box is then disabled, as the end of a
    // saved settlement is not to be changed.
    w->m_pEnd->blockSignals(true);
    w->m_pEnd->setDate(end);
    w->m_pEnd->blockSignals(false);
    w->m_pEnd->setEnabled(false);
    w->m_bQuery = false;
    w->ShowTab(0);
    w->m_pSheet->ScrollBar()->setValue(0);
}

int CPageMtrlSetl4::DrawSettleList(CDC &dc, const _stAdvPrintSetup &setup, bool printing, int line)
{
    const RsLayout l = rsLayout(setup, printing);
    // 17.1 is the last edge of kSettleCols; a change there has to be repeated here, or the table
    // no longer ends at the right margin.
    const QList<long> e = rsEdges(l, kSettleCols, 17.1);
    const QList<int> aligns = rsCaptionRow(dc, l, line, e, kSettleCols, 2);
    line += 2;
    CKpRs rs;
    if (m_strListSql.isEmpty() || !rs.GetRs(m_strListSql + QStringLiteral(" order by endDate")))
        return line;
    // each text is broken to the width it is drawn in: its column less the inset on both sides
    const long w = l.right - l.left, inset = w / 300;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QList<QStringList> cells;
        int height = 1;
        long x = l.left;
        // Column 0 of the statement is the row id, so printed column c is read at c + 1. payRat,
        // at 15, is in the list but not in the print.
        for (int c = 0; c < 14; ++c) {
            QString t = kppost::col(rs, c + 1);
            // Dates are brought to one form, an unreadable one printing as empty. An empty amount
            // stays empty and does not turn into a zero.
            if (c == 1 || c == 6 || c == 7)
                t = rsDate(t).toString(u"yyyy-MM-dd");
            else if (c >= 9)
                t = t.isEmpty() ? t : CAdvListCtrl::MoneyText(kppost::num(t));
            QStringList lines;
            CPrtUtil::GetRowsNeeded(&dc, e[c] - x - 2 * inset, t, &lines);
            if (lines.isEmpty())
                lines << QString();
            // The cell with the most lines sets the height of the row; an empty cell counts as one
            // line.
            height = std::max(height, int(lines.size()));
            cells << lines;
            x = e[c];
        }
        // The page break depends on the height, so all cells have to be broken into lines before
        // the first is drawn.
        line = rsPageBreak(l, line, height);
        rsFramedRow(dc, l, line, e, cells, aligns, height, inset);
        line += height;
    }
    rsBottom(dc, l, setup, line);
    return line + (printing && !setup.btmCtnt.isEmpty() ? 1 : 0);
}

// ---- the view ------------------------------------------------------------------------------------

CMtrlRentStlView::CMtrlRentStlView(QWidget *parent) : CKpFormView(parent)
{
    setObjectName(QStringLiteral("mtrlRentStlView"));
    // paintEvent fills the whole area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto edit = [this](int id, QRect r) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ctl%1").arg(id));
        e->setReadOnly(true);
        e->setGeometry(r);
        return e;
    };
    auto date = [this](int id, QRect r) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QStringLiteral("ctl%1").arg(id));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The same date that PreparePeriod falls back on for a contract without any ledger line. A
        // later minimum would make the box raise that date while m_strBegin keeps it.
        d->setMinimumDate(QDate(1899, 12, 30));
        d->setGeometry(r);
        return d;
    };
    m_pContract = edit(IDC_CONTRACT, dlu(59, 4, 65, 13));
    m_pProvider = edit(IDC_PROVIDER, dlu(185, 4, 163, 13));
    // a long number or name shows whole: its text gets smaller until it fits the box
    for (QLineEdit *e : {m_pContract, m_pProvider})
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString &text) {
            // Starts from the view's font each time, so that the text grows back when a shorter
            // one follows. It shrinks in half points and stops at 6 even if the text is still too
            // long.
            QFont f = font();
            const int room = e->contentsRect().width() - 8;
            while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text) > room)
                f.setPointSizeF(f.pointSizeF() - 0.5);
            e->setFont(f);
        });
    m_pDayCount = edit(IDC_DAYCOUNT, dlu(415, 4, 70, 13));
    m_pSettleDate = date(IDC_SETTLEDATE, dlu(59, 19, 76, 13));
    // the begin date is shown only (no calendar button), so the whole date fits
    m_pBegin = date(IDC_BEGIN, dlu(185, 19, 61, 13));
    m_pBegin->setEnabled(false);
    m_pBegin->setCalendarPopup(false);
    m_pBegin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pEnd = date(IDC_END, dlu(293, 19, 66, 13));
    m_pMethod = new QComboBox(this);
    m_pMethod->setObjectName(QStringLiteral("ctl%1").arg(int(IDC_METHOD)));
    m_pMethod->setGeometry(dlu(415, 19, 70, 13));
    // The hide and show buttons of a switch share one place, so only one of them may be visible at
    // a time; OnInitialUpdate sets the start and SetSwitch swaps them. A width of 0 marks the tab
    // buttons, which LayoutTabs places.
    const struct { int id; int x, y, w; const char *caption; } buttons[] = {
        {IDC_PICK, 123, 4, 16, "..."},          {IDC_HIDENEG, 10, 34, 50, "隐藏负值"},    {IDC_SHOWNEG, 10, 34, 50, "计算负值"},
        {IDC_HIDESOL, 62, 34, 50, "隐藏赔偿费"}, {IDC_SHOWSOL, 62, 34, 50, "显示赔偿费"}, {IDC_HIDESUR, 114, 34, 50, "隐藏附加费"},
        {IDC_SHOWSUR, 114, 34, 50, "显示附加费"}, {IDC_HIDESUB, 166, 34, 50, "隐藏小计"},  {IDC_SHOWSUB, 166, 34, 50, "显示小计"},
        {IDC_PRNCFG, 231, 34, 50, "打印设置"},   {IDC_PREVIEW, 283, 34, 50, "打印预览"},   {IDC_PRINT, 335, 34, 30, "打印"},
        {IDC_EXPORT, 367, 34, 30, "导出"},       {IDC_DELLAST, 415, 34, 70, "删除最后结算"}, {IDC_EXIT, 492, 4, 45, "退出"},
        {IDC_HELP, 492, 19, 45, "帮助"},         {IDC_SAVE, 492, 34, 45, "保存"},
        {IDC_TAB0, 0, 0, 0, "结算明细"},         {IDC_TAB1, 0, 0, 0, "资费标准"},           {IDC_TAB2, 0, 0, 0, "结算记录"}};
    for (const auto &b : buttons) {
        auto *p = new QPushButton(rsL(b.caption), this);
        p->setObjectName(QStringLiteral("ctl%1").arg(b.id));
        if (b.w)
            p->setGeometry(dlu(b.x, b.y, b.w, 13));
        m_buttons.insert(b.id, p);
        const int id = b.id;
        connect(p, &QPushButton::clicked, this, [this, id] {
            switch (id) {
            case IDC_PICK: OnPickContract(); break;
            case IDC_SAVE: OnSave(); break;
            case IDC_DELLAST: OnDeleteLast(); break;
            case IDC_EXPORT: OnExport(); break;
            case IDC_PRNCFG: OnPrintSetup(); break;
            case IDC_PREVIEW: OnPreview(); break;
            case IDC_PRINT: OnPrint(); break;
            case IDC_HELP: KP_Help(kDOID, 15); break;
            case IDC_EXIT:
                // The close is queued, so this handler has returned before the view can go away.
                // It goes to the parent where there is one; a view that is its own window ignores
                // the button.
                if (QWidget *w = window(); w && w != this)
                    QMetaObject::invokeMethod(parentWidget() ? parentWidget() : this, "close", Qt::QueuedConnection);
                break;
            case IDC_TAB0: m_bQuery = false; ShowTab(0); m_pSheet->ScrollBar()->setValue(0); break;
            case IDC_TAB1: m_bQuery = false; ShowTab(1); break;
            case IDC_TAB2: ShowTab(2); break;
            // The ids left over are the eight hide and show buttons.
            default: SetSwitch(id); break;
            }
        });
    }
    m_pTabs = new QStackedWidget(this);
    m_pTabs->setObjectName(QStringLiteral("rentStlTabs"));
    // The sheet gets no view pointer: it knows only what SetInput hands it, whereas the two lists
    // read the view's members directly.
    m_pSheet = new CPageMtrlSetl(m_pTabs);
    m_pPrices = new CPageMtrlSetl2(this, m_pTabs);
    m_pSettles = new CPageMtrlSetl4(this, m_pTabs);
    // The order of the three pages is the tab number that ShowTab uses.
    m_pTabs->addWidget(m_pSheet);
    m_pTabs->addWidget(m_pPrices);
    m_pTabs->addWidget(m_pSettles);
    // From here on a change of method or end date feeds the sheet again. Code that sets these two
    // controls itself therefore blocks their signals first.
    connect(m_pMethod, &QComboBox::currentIndexChanged, this, &CMtrlRentStlView::OnMethodChange);
    connect(m_pEnd, &QDateEdit::dateChanged, this, &CMtrlRentStlView::OnEndDateChange);
}

CMtrlRentStlView::~CMtrlRentStlView() = default;

// Null for an unknown id. The callers use the result unchecked, so the ids they pass must be in
// the constructor's table.
QPushButton *CMtrlRentStlView::Button(int id) const { return m_buttons.value(id); }

// Tells the user itself when the right is missing, so a caller only has to return.
bool CMtrlRentStlView::HasRight(quint32 bit) const
{
    if (KP_HasDORightOf(kDOID, bit))
        return true;
    rsBox(rsL("您没有执行该操作的权限。"));
    return false;
}

void CMtrlRentStlView::OnInitialUpdate()
{
    // once: the frame and the view class's factory may both ask
    if (m_bInited)
        return;
    m_bInited = true;
    // The order matters: first the defaults, then GetPrinterCfg on the same setup, then the sheet.
    // Defaults set after that call would overwrite what it fetched.
    m_printSetup = CPageMtrlSetl::DefaultPrintSetup();
    m_printSetup.forBill = 1;
    m_printSetup.doIndex = int(kDOID);
    m_printSetup.topMargin = 1.4;
    m_printSetup.bottomMargin = 0.4;
    m_printSetup.leftMargin = 1.0;
    m_printSetup.rightMargin = 1.0;
    m_printSetup.paperWidth = 21.0;
    m_printSetup.paperHeight = 29.7;
    CKpCoreApi().GetPrinterCfg(&m_printSetup, kDOID);
    m_pSheet->SetPrintSetup(m_printSetup);
    // The buttons that stay visible say that subtotals, surcharges and compensation are on and
    // negative values off; the starting values of the four flags have to match this.
    for (int id : {IDC_SHOWSUB, IDC_SHOWSUR, IDC_SHOWSOL, IDC_HIDENEG})
        Button(id)->hide();
    if (QWidget *w = parentWidget())
        w->setWindowTitle(m_nFamily ? rsL("租出结算") : rsL("材料租赁结算"));
    // "new" marks a settlement that is not saved yet. The same word is the key of the contract's
    // working prices, so the price tab finds them with it.
    m_strSettleId = QStringLiteral("new");
    m_pSettleDate->setDate(QDate::currentDate());
    // With the signals blocked OnEndDateChange does not run, so m_strEnd has to be set by hand
    // afterwards.
    m_pEnd->blockSignals(true);
    m_pEnd->setDate(QDate::currentDate());
    m_pEnd->blockSignals(false);
    m_strEnd = m_pEnd->date().toString(u"yyyy-MM-dd");
    m_pMethod->blockSignals(true);
    m_pMethod->addItems(RentSettleCalc::methods());  // kept in index order
    m_pMethod->setCurrentIndex(0);
    m_pMethod->blockSignals(false);
    m_nMethod = 0;
    // Comes after the defaults because it may fill in a saved settlement or switch to the list,
    // which they would otherwise overwrite. The tab it leaves in m_nTab is shown last.
    OnOpenParam();
    FillControls();
    ShowTab(m_nTab);
}

// A snapshot of the members. The previous end date is the exception: it is kept in the sheet,
// where PreparePeriod and OpenSettlement put it.
RentSettleInput CMtrlRentStlView::Input() const
{
    RentSettleInput in;
    in.family = m_nFamily;
    in.contract = m_strContract;
    in.project = m_strProject;
    in.provider = m_strProvider;
    in.dayCountType = m_strDayCount;
    in.beginDate = m_strBegin;
    in.endDate = m_strEnd;
    in.settleId = m_strSettleId;
    in.method = m_nMethod;
    in.subtotals = m_bSubtotals;
    in.surcharges = m_bSurcharges;
    in.solatium = m_bSolatium;
    in.negatives = m_bNegatives;
    in.prevEndDate = m_pSheet->m_strPrevEndDate;
    return in;
}

// Goes from the members to the screen: the contract's texts are shown again and the sheet gets a
// new input. A changed member has no effect on the sheet until this or ShowTab(0) has run. The
// date boxes are set where the dates change, not here.
void CMtrlRentStlView::FillControls()
{
    m_pContract->setText(m_strContract);
    m_pProvider->setText(m_strProvider);
    m_pDayCount->setText(m_strDayCount);
    m_pSheet->SetInput(Input());
    UpdateButtons();
}

void CMtrlRentStlView::SetContract(const QHash<QString, QString> &values)
{
    const RlFamily &f = rsFam(m_nFamily);
    // Without a contract number nothing is changed, and the former contract stays.
    const QString id = values.value(rsN(f.contractCol)).trimmed();
    if (id.isEmpty())
        return;
    m_strContract = id;
    m_strProject = values.value(QStringLiteral("projectName"));
    m_strProvider = values.value(QStringLiteral("provider"));
    m_strDayCount = values.value(QStringLiteral("dayCountType"));
    // The sheet is right only after FillControls: ShowTab(0) still passes on the former period,
    // and PreparePeriod, which needs the contract set above, replaces it.
    ShowTab(0);
    m_pSheet->ScrollBar()->setValue(0);
    PreparePeriod();
    FillControls();
}

void CMtrlRentStlView::OnPickContract()
{
    QString field, value, cdtn = QStringLiteral("isEnd<>'是'");
    QHash<QString, QString> values;
    // the picker lists the contracts by their definitions, which load with their first use
    if (!KP_CoreEnsureDOLoaded(kContractDO))
        return;
    // The picker writes through these pointers into the locals, which live until it returns. Any
    // result other than 1 keeps the current contract; otherwise SetContract reads the chosen
    // contract's columns from fkValues by name.
    _stDlgFkInfoParam p;
    p.fkDO = int(kContractDO);
    p.srcDO = int(kDOID);
    p.fldName = &field;
    p.fldValue = &value;
    p.addiCdtn = &cdtn;
    p.fkValues = &values;
    if (CKpCoreApi().OpenAndGetFKInfo(&p, this) != 1)
        return;
    SetContract(values);
}

// The date of the contract's latest ledger line; invalid when it has none or the read fails. The
// ledger calls its contract column contractId in both families, unlike the settlement table with
// f.contractCol.
QDate CMtrlRentStlView::LastLedgerDate() const
{
    const RlFamily &f = rsFam(m_nFamily);
    return rsDate(rsFirst(QStringLiteral("select top 1 thisDate from %1 where %2='%3' order by thisDate desc,billOrder desc")
                              .arg(rsN(f.ledger), QStringLiteral("contractId"), rsQ(m_strContract))));
}

// Sets up the contract's next settlement as "new". It begins on the end date of the last one and
// ends today, or on the last ledger date if that is later. With a last end of 2024-03-31, ledger
// lines up to 2024-04-20 and today 2024-04-10, the period is 2024-03-31 to 2024-04-20.
void CMtrlRentStlView::PreparePeriod()
{
    const RlFamily &f = rsFam(m_nFamily);
    m_strSettleId = QStringLiteral("new");
    QDate begin = rsDate(rsFirst(QStringLiteral("select top 1 endDate from %1 where %2 = '%3' order by endDate desc")
                                     .arg(rsN(f.settleTbl), rsN(f.contractCol), rsQ(m_strContract))));
    // Without a settlement the day before the first ledger line takes the place of an earlier end:
    // a first line on 2024-03-05 gives 2024-03-04. A contract without ledger lines gets the fixed
    // date.
    if (!begin.isValid()) {
        const QDate first = rsDate(rsFirst(QStringLiteral("select top 1 thisDate from %1 where %2='%3' order by thisDate,billOrder")
                                               .arg(rsN(f.ledger), QStringLiteral("contractId"), rsQ(m_strContract))));
        begin = first.isValid() ? first.addDays(-1) : QDate(1899, 12, 30);
    }
    const QDate today = QDate::currentDate(), last = LastLedgerDate();
    const QDate end = last.isValid() && last > today ? last : today;
    m_pBegin->setDate(begin);
    m_pEnd->blockSignals(true);
    m_pEnd->setDate(end);
    m_pEnd->blockSignals(false);
    // Method 3 leaves no choice of the end; OnMethodChange sets the same date for it and locks the
    // box too.
    m_pEnd->setEnabled(m_nMethod != 3);
    m_strBegin = begin.toString(u"yyyy-MM-dd");
    m_pSheet->m_strPrevEndDate = m_strBegin;
    m_strEnd = end.toString(u"yyyy-MM-dd");
}

void CMtrlRentStlView::OnMethodChange(int index)
{
    // An index of -1, which a combo box gives when nothing is selected, becomes 0.
    m_nMethod = qBound(0, index, 3);
    // The dates of a saved settlement stay as they are; for it only the method changes, which
    // OnSave can then store.
    if (m_strSettleId == QLatin1String("new")) {
        if (m_nMethod == 3) {
            const QDate today = QDate::currentDate(), last = LastLedgerDate();
            const QDate end = last.isValid() && last > today ? last : today;
            m_pEnd->blockSignals(true);
            m_pEnd->setDate(end);
            m_pEnd->blockSignals(false);
            m_pEnd->setEnabled(false);
            m_strEnd = end.toString(u"yyyy-MM-dd");
        } else {
            m_pEnd->setEnabled(true);
        }
    }
    ShowTab(0);
    m_pSheet->ScrollBar()->setValue(0);
    FillControls();
}

void CMtrlRentStlView::OnEndDateChange()
{
    m_strEnd = m_pEnd->date().toString(u"yyyy-MM-dd");
    m_pSheet->ScrollBar()->setValue(0);
    FillControls();
}

void CMtrlRentStlView::SetSwitch(int id)
{
    // Each switch is its two buttons and the flag they set, so one loop serves all four.
    struct Pair { int hide, show; bool *flag; };
    const Pair pairs[] = {{IDC_HIDESUB, IDC_SHOWSUB, &m_bSubtotals}, {IDC_HIDESUR, IDC_SHOWSUR, &m_bSurcharges},
                          {IDC_HIDESOL, IDC_SHOWSOL, &m_bSolatium}, {IDC_HIDENEG, IDC_SHOWNEG, &m_bNegatives}};
    for (const Pair &p : pairs) {
        if (id != p.hide && id != p.show)
            continue;
        // "显示…" and "计算负值" set the switch; the pair swaps
        const bool on = id == p.show;
        *p.flag = on;
        const int shown = on ? p.hide : p.show;
        // The partner stands in the same place and takes the focus, so a second press of the key
        // switches back instead of reaching another control.
        Button(id)->hide();
        Button(shown)->show();
        Button(shown)->setFocus();
    }
    m_pSheet->ScrollBar()->setValue(0);
    FillControls();
}

// A tab is loaded afresh each time it is shown, even when it is already the current one. Changed
// prices therefore have to be saved before the tab is left, as a return reads them from the
// database again.
void CMtrlRentStlView::ShowTab(int tab)
{
    m_nTab = qBound(0, tab, 2);
    m_pTabs->setCurrentIndex(m_nTab);
    if (m_nTab == 1)
        m_pPrices->LoadDayPrices();
    else if (m_nTab == 2)
        m_pSettles->LoadSettleList();
    else
        m_pSheet->SetInput(Input());
    LayoutTabs();
    UpdateButtons();
    update();
}

// Export needs one of the lists, deletion belongs to the settlement list, and saving applies to
// the sheet or the prices.
void CMtrlRentStlView::UpdateButtons()
{
    Button(IDC_EXPORT)->setEnabled(m_nTab != 0);
    Button(IDC_DELLAST)->setEnabled(m_nTab == 2);
    Button(IDC_SAVE)->setEnabled(m_nTab != 2);
}

void CMtrlRentStlView::LayoutTabs()
{
    for (int i = 0; i < 3; ++i) {
        QPushButton *b = Button(IDC_TAB0 + i);
        // A QRect made of two points includes both. The current tab is one pixel wider on either
        // side and starts two pixels higher: tab 1 spans x 109 to 211 when chosen, otherwise 110
        // to 210. raise() puts it over its neighbours.
        b->setGeometry(i == m_nTab ? QRect(QPoint(100 * i + 9, 76), QPoint(100 * i + 111, 98)) : QRect(QPoint(10 + 100 * i, 78), QPoint(110 + 100 * i, 98)));
        if (i == m_nTab)
            b->raise();
    }
    m_pTabs->setGeometry(0, 100, width(), std::max(0, height() - 100));
}

void CMtrlRentStlView::resizeEvent(QResizeEvent *)
{
    LayoutTabs();
}

void CMtrlRentStlView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kViewBack);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    p.setFont(f);
    const struct { const char *text; int l, t, r, b; } captions[] = {
        {"合同编号：", 7, 8, 80, 30},      {"供应商：", 214, 8, 270, 30}, {"日期计算方式：", 530, 8, 620, 30},
        {"结算单日期：", 7, 30, 80, 50},   {"开始日期：", 210, 30, 270, 50}, {"截止日期：", 370, 30, 430, 50},
        {"结算方式：", 540, 30, 620, 50}};
    // each caption ends at the control it names; where a face is wider than its rectangle, all of
    // them take the size at which every one fits, so that they stay alike
    auto fits = [&captions](const QFont &font) {
        const QFontMetrics fm(font);
        for (const auto &c : captions)
            if (fm.horizontalAdvance(rsL(c.text)) > c.r - c.l)
                return false;
        return true;
    };
    // Stops at 9 pixels even if a caption is still too wide.
    while (f.pixelSize() > 9 && !fits(f))
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    for (const auto &c : captions)
        p.drawText(QRect(QPoint(c.l, c.t), QPoint(c.r, c.b)), Qt::AlignRight | Qt::AlignVCenter, rsL(c.text));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 98, width(), 98);
}

void CMtrlRentStlView::wheelEvent(QWheelEvent *e)
{
    // The sheet's geometry is relative to the tab stack, so it is moved by the stack's position
    // before the comparison with the mouse, which is in the view's coordinates. One usual wheel
    // step of 120 scrolls by 30, turning forward moves towards the top.
    if (m_nTab == 0 && m_pSheet->geometry().translated(m_pTabs->pos()).contains(e->position().toPoint())) {
        m_pSheet->ScrollBy(-e->angleDelta().y() / 4);
        e->accept();
        return;
    }
    CKpFormView::wheelEvent(e);
}

// ---- save and delete -------------------------------------------------------------------------------

int CMtrlRentStlView::OnSave()
{
    // One transaction covers whichever of three cases applies: the price tab replaces the
    // contract's working prices, a saved settlement gets its date and method updated, and a new
    // one is computed, numbered, checked against the cost plan and written with its related rows.
    // 1 on success.
    if (!HasRight(KP_RIGHT_ADD))
        return 0;
    const QDate settleDate = m_pSettleDate->date(), begin = m_pBegin->date();
    if (m_strContract.isEmpty()) {
        rsBox(rsL("没有要保存的内容！"));
        return 0;
    }
    // Checked before the cases part, so the prices too can be saved only while the period is
    // valid.
    if (!rsDate(m_strEnd).isValid() || rsDate(m_strEnd) <= begin) {
        rsBox(rsL("截止日期应大于开始日期！"));
        return 0;
    }
    if (m_nTab == 0 && m_strSettleId == QLatin1String("new") && m_strEnd == m_pSheet->m_strPrevEndDate) {
        rsBox(rsL("本日已有结算！"));
        return 0;
    }
    const RlFamily &f = rsFam(m_nFamily);
    CDataAgent *agent = g_pDataAgent;
    CKpDOHooker hooker;  // the view's own, for the statements of the command
    if (!agent || !agent->BeginTrans())
        return 0;
    // Each way out after BeginTrans has to go through fail or done or roll back itself; a bare
    // return would leave the transaction open.
    auto fail = [agent] {
        agent->RollbackTrans();
        rsBox(rsL("保存失败"));
        return 0;
    };
    auto done = [agent] {
        if (!agent->CommitTrans()) {
            rsBox(rsL("保存失败"));
            return 0;
        }
        rsBox(rsL("保存成功！"));
        return 1;
    };
    const QString key = rsN(f.settleKey), cont = rsN(f.contractCol), prices = rsN(f.dayPrice), contract = rsQ(m_strContract);

    if (m_nTab == 1) {
        // The working prices are deleted and written again from the list. A price or quantity that
        // is no number rolls back the delete as well, so the former rows stay. Prices copied to
        // saved settlements have their own number as key and are not touched.
        if (!kppost::exec(&hooker, QStringLiteral("delete from %1 where %2 = 'new' and %3 = '%4'").arg(prices, key, cont, contract)))
            return fail();
        CAdvListCtrl *list = m_pPrices->List();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            QString rent, plan;
            if (!rsNumber(list->GetItemText(r, 2), &rent) || !rsNumber(list->GetItemText(r, 4), &plan))
                return fail();
            // rent and plan stand in the statement without quotes, which is possible because
            // rsNumber let only numbers through and turned empty cells into 0.
            if (!kppost::exec(&hooker, QStringLiteral("insert into %1 ( %2,%3,materialName,rentPrice,rentPriceUnit,planQtty,riPriceMemo) "
                                                      "values ('new','%4','%5',%6,'%7',%8,'%9')")
                                           .arg(prices, key, cont, contract, rsQ(list->GetItemText(r, 1)), rent,
                                                rsQ(list->GetItemText(r, 3)), plan, rsQ(list->GetItemText(r, 5)))))
                return fail();
        }
        return done();
    }
    const QString method = RentSettleCalc::methods().value(m_nMethod);
    // The amounts and the period of a saved settlement stay as they were written; only its
    // settlement date and method are updated.
    if (m_strSettleId != QLatin1String("new")) {
        if (!kppost::exec(&hooker, QStringLiteral("update %1 set rentSettleDate=#%2#,rentSettleType='%3' where %4='%5'")
                                       .arg(rsN(f.settleTbl), settleDate.toString(u"yyyy-MM-dd"), rsQ(method), key, rsQ(m_strSettleId))))
            return fail();
        return done();
    }

    // a new settlement: the period from the ledger with the end the user chose
    const QString end = m_strEnd;
    // Reads the last settlement again, as one may have been added since the contract was opened.
    // It also resets the end date, so the user's choice is kept aside and put back before the
    // calculation reads the members.
    PreparePeriod();
    m_strEnd = end;
    const RentSettleSheet sheet = RentSettleCalc::compute(Input());
    if (!sheet.validMode) {
        agent->RollbackTrans();
        rsBox(rsL("该合同的日期计算方式不正确，不能结算！"));
        return 0;
    }
    // A first-family settlement dated 2024-04-10 gets the prefix ZRJS-240410- and a number of
    // three digits, such as ZRJS-240410-007. The three "_" below match just such numbers, so the
    // highest text is also the highest number of the day.
    const QString prefix = QStringLiteral("%1-%2-").arg(m_nFamily ? QStringLiteral("ZCJS") : QStringLiteral("ZRJS"), settleDate.toString(u"yyMMdd"));
    bool failed = false;
    const QString last = rsFirst(QStringLiteral("select top 1 %1 from %2 where %1 like '%3___' order by %1 desc").arg(key, rsN(f.settleTbl), prefix), &failed);
    if (failed)
        return fail();
    qint64 number = 0;
    // Without a settlement on that day the text is empty and counts as 0. A number above 999 would
    // need a fourth digit and no longer match the pattern, so the save fails instead.
    if (!KP_ReserveNumber(rsN(f.settleTbl) + u'|' + prefix, last.right(3).toLongLong(), number) || number > 999)
        return fail();
    const QString id = prefix + QString::asprintf("%03lld", number);

    // A contract missing in riContract is not an error here: the project is then "00" and the
    // provider's id and the project's name are empty.
    QString project = QStringLiteral("00"), providerId, projectName;
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select projectId,providerId,projectName from riContract where riContractId='%1'").arg(contract)))
            return fail();
        if (!rs.IsEOF()) {
            project = kppost::col(rs, 0);
            providerId = kppost::col(rs, 1);
            projectName = kppost::col(rs, 2);
        }
    }
    // Each part is rounded to two places before the sum, so the stored total agrees with the
    // stored parts: 10.004 and 10.004 give 20.00, where rounding the sum would give 20.01.
    const double rent = std::round(sheet.rent.toDouble() * 100) / 100, sur = std::round(sheet.surcharge.toDouble() * 100) / 100;
    const double sol = std::round(sheet.solatium.toDouble() * 100) / 100, stop = std::round(sheet.stop * 100) / 100;
    // The stop amount is deducted from both figures, but the cost leaves out surcharge and
    // compensation. Rent 1000, surcharge 50, compensation 30 and stop 100 give a total of 980 and
    // a cost of 900.
    const double total = rent + sur + sol - stop, cost = rent - stop;

    // the measure costs of the project against its plan
    {
        CKpRs cfg;
        if (!cfg.GetRs(QStringLiteral("select measureUse,measureAmt from costPlanCfg")))
            return fail();
        const QString use = cfg.IsEOF() ? QString() : kppost::col(cfg, 0).trimmed();
        const QString amt = cfg.IsEOF() ? QString() : kppost::col(cfg, 1).trimmed();
        // The plan is checked only with this setting. The sum starts with the settlement at hand,
        // which is not in RISettle yet, and adds the project's amounts from four tables. A read
        // that fails ends the save, since a missing amount could hide an excess.
        if (use == rsL("是")) {
            const QString p = rsQ(project);
            double sum = total;
            for (const QString &sql : {QStringLiteral("select sum(ttlPrgAmt) from measureSubletPrg where projectId='%1'"),
                                       QStringLiteral("select sum(debtTtlAmt) from mesuSbltSettle where projectId='%1'"),
                                       QStringLiteral("select sum(payValue) from otherPayOut where projectId='%1' and titleName='措施费'"),
                                       QStringLiteral("select sum(settleTotalAmount) from RISettle where projectId='%1'")}) {
                const QString v = rsFirst(sql.arg(p), &failed);
                if (failed)
                    return fail();
                sum += kppost::num(v);
            }
            const double plan = kppost::num(rsFirst(QStringLiteral("select sum(totalAmount) from measureCostPlan where projectId='%1'").arg(p), &failed));
            if (failed)
                return fail();
            // A sum equal to the plan passes. Above it, "禁止保存" refuses, "可以保存" asks the user, and
            // any other setting lets the save go on without a word.
            if (sum > plan) {
                const QString text = rsL("工程：%1的措施费合计为：%2，超出了措施费成本计划金额：%3，").arg(projectName, kppost::fix(sum, 2), kppost::fix(plan, 2));
                if (amt == rsL("禁止保存")) {
                    rsBox(text + rsL("当前配置为禁止保存！"));
                    return fail();
                }
                if (amt == rsL("可以保存") && KP_AfxMessageBox(text + rsL("是否继续保存？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return fail();
            }
        }
    }

    const QString d = settleDate.toString(u"yyyy-MM-dd");
    // Four rows or groups of rows belong to a settlement: the settlement, the project's cost of
    // the day, the open bill with nothing settled and the whole cost as balance, and a copy of the
    // working prices under the new number. The parts of the first statement are filled before they
    // are joined, so a percent sign in a name is not taken for a place of the next part.
    const QStringList sqls = {
        QStringLiteral("insert into %1 ( %2,%3,providerId,provider,projectId,projectName,dayCountType,rentSettleDate,beginDate,endDate,rentSettleType,"
                       "settleAmount,surchargeAmount,solatiumAmount,stopAmount,settleTotalAmount) values ('%4','%5','%6','%7','%8','%9',")
                .arg(rsN(f.settleTbl), key, cont, id, contract, rsQ(providerId), rsQ(m_strProvider), rsQ(project), rsQ(projectName))
            + QStringLiteral("'%1',#%2#,#%3#,#%4#,'%5',%6,%7,%8,%9,")
                  .arg(rsQ(m_strDayCount), d, m_strBegin, m_strEnd, rsQ(method), kppost::fix(rent, 2), kppost::fix(sur, 2),
                       kppost::fix(sol, 2), kppost::fix(stop, 2))
            + kppost::fix(total, 2) + u')',
        QStringLiteral("insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,measureCost,actCost,SPOValue)values "
                       "('%1',#%2#,'%3','%4','%5',%6,%6,%6)")
            .arg(rsN(f.settleTbl), d, rsL("材料租赁结算"), id, rsQ(project), kppost::fix(cost, 2)),
        QStringLiteral("insert into v_spoBill (tblName,billDate,billType,billId,totalAmount,settleAmt,balanceAmt,busOrgId,projectId) "
                       "values ('%1',#%2#,'%3','%4',%5,0,%5,'%6','%7')")
            .arg(rsN(f.settleTbl), d, rsL("材料租赁结算"), id, kppost::fix(cost, 2), rsQ(providerId), rsQ(project)),
        QStringLiteral("insert into %1( %2,%3,materialName,rentPrice,rentPriceUnit,planQtty,riPriceMemo) select '%4' as %2,%3,materialName,"
                       "rentPrice,rentPriceUnit,planQtty,riPriceMemo from %1 where %2 = 'new' and %3 = '%5'")
            .arg(prices, key, cont, id, contract)};
    for (const QString &sql : sqls)
        if (!kppost::exec(&hooker, sql))
            return fail();
    // Posted before the commit, so that a posting that fails takes the rows above back with it.
    if (!PostRentBill(m_nFamily, rsN(f.settleTbl), rsL(f.settleType), id, QString(), m_strEnd, QString(), QString(), QStringLiteral("ins"), &hooker))
        return fail();
    if (!done())
        return 0;
    m_pSheet->m_strPrevEndDate = m_strEnd;
    // Reads the settlement just saved, so the next period begins at its end and the view stands on
    // "new" again.
    PreparePeriod();
    FillControls();
    ShowTab(2);
    return 1;
}

int CMtrlRentStlView::OnDeleteLast()
{
    if (!HasRight(KP_RIGHT_DEL))
        return 0;
    if (m_strContract.isEmpty()) {
        rsBox(rsL("请选择合同！"));
        return 0;
    }
    const RlFamily &f = rsFam(m_nFamily);
    bool failed = false;
    // The last settlement is the contract's one with the latest end date, whichever row is
    // selected in the list. Since each period begins where the one before ended, removing one from
    // the middle would leave a gap.
    const QString id = rsFirst(QStringLiteral("select top 1 %1 from %2 where %3 = '%4' order by endDate Desc")
                                   .arg(rsN(f.settleKey), rsN(f.settleTbl), rsN(f.contractCol), rsQ(m_strContract)),
                               &failed);
    if (failed) {
        rsBox(QStringLiteral("read RSettleId from RSettle error !"));
        return 0;
    }
    if (id.isEmpty()) {
        rsBox(rsL("没有结算记录！"));
        return 0;
    }
    // Asked before BeginTrans, so that no transaction stays open while the user decides.
    if (KP_AfxMessageBox(rsL("真的要删除吗？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    CDataAgent *agent = g_pDataAgent;
    CKpDOHooker hooker;  // the view's own, for the statements of the command
    if (!agent || !agent->BeginTrans())
        return 0;
    auto fail = [agent](const char *text) {
        agent->RollbackTrans();
        rsBox(rsL(text));
        return 0;
    };
    const QString q = rsQ(id), tbl = rsN(f.settleTbl);
    // Undoes what OnSave wrote: the ledger posting, the settlement, its copy of the prices, then
    // the cost and bill rows. A failure at any step brings all of it back. The working prices
    // under "new" are left for the next settlement.
    if (!PostRentBill(m_nFamily, tbl, rsL(f.settleType), id, QString(), QString(), QString(), QString(), QStringLiteral("del"), &hooker))
        return fail("删除中间表失败！");
    if (!kppost::exec(&hooker, QStringLiteral("delete from %1 where %2 = '%3'").arg(tbl, rsN(f.settleKey), q)))
        return fail("删除结算表记录失败！");
    if (!kppost::exec(&hooker, QStringLiteral("delete from %1 where %2 = '%3'").arg(rsN(f.dayPrice), rsN(f.settleKey), q)))
        return fail("删除日租金标准失败！");
    if (!kppost::exec(&hooker, QStringLiteral("delete from v_dayProjCost where  tblName='%1' and billId='%2'").arg(tbl, q))
        || !kppost::exec(&hooker, QStringLiteral("delete from v_spoBill where  tblName='%1'and billId='%2'").arg(tbl, q)))
        return fail("删除中间表失败！");
    if (!agent->CommitTrans())
        return fail("删除中间表失败！");
    rsBox(rsL("删除成功！"));
    m_pSettles->LoadSettleList();
    // With the last settlement gone, the period begins again at the end of the one before it, or
    // before the first ledger line if there is none.
    PreparePeriod();
    FillControls();
    return 1;
}

// ---- open parameters ------------------------------------------------------------------------------

QString CMtrlRentStlView::OpenCondition(const QString &text, int family, bool *projectQuery, QString *message)
{
    // Turns a text such as RISettle|provider|=|Abc|and|endDate|>=|2024-01-01 into where provider =
    // 'Abc' and endDate >= #2024-01-01#. A condition that cannot be used is logged and left out
    // while the others stay; the result is empty when none is left.
    const RlFamily &f = rsFam(family);
    *projectQuery = false;
    const QStringList t = text.split(u'|');
    // Compared with the operator in lower case. "begin like" is no SQL operator: it becomes like
    // with a % after the value.
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral(">"),       QStringLiteral("<"),
                                    QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("like"),    QStringLiteral("not like"),
                                    QStringLiteral("begin like")};
    // The column names that may go into the statement. A name cannot be quoted like a value, so
    // anything outside this list is dropped; the comparison is case-sensitive.
    static const QStringList cols = {QStringLiteral("RISettleId"),   QStringLiteral("riContractId"), QStringLiteral("providerId"),
                                     QStringLiteral("provider"),     QStringLiteral("projectName"),  QStringLiteral("dayCountType"),
                                     QStringLiteral("rentSettleDate"), QStringLiteral("beginDate"),  QStringLiteral("endDate"),
                                     QStringLiteral("rentSettleType"), QStringLiteral("settleAmount"), QStringLiteral("surchargeAmount"),
                                     QStringLiteral("solatiumAmount"), QStringLiteral("stopAmount"), QStringLiteral("settleTotalAmount"),
                                     QStringLiteral("payRat")};
    auto drop = [](const QString &what) { WriteDiagLog(g_pDiagnose, QStringLiteral("租赁结算: 忽略查询条件 \"%1\"").arg(what)); };
    QStringList parts;
    QString joiner;
    int i = 0;
    if (!t.isEmpty() && t.first() == QLatin1String("RISettle"))
        i = 1;
    // Each round takes either a joiner or three parts: column, operator and value.
    while (i < t.size()) {
        const QString tok = t[i].trimmed();
        if (tok.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0 || tok.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0) {
            joiner = tok.toLower();
            ++i;
            continue;
        }
        // A last condition that is cut short is logged and ends the loop; an empty last part, as
        // after a trailing "|", ends it silently.
        if (i + 2 >= t.size() + (tok.isEmpty() ? 1 : 0)) {
            if (!tok.isEmpty())
                drop(tok);
            break;
        }
        const QString col = tok, op = t.value(i + 1).trimmed().toLower(), value = t.value(i + 2);
        i += 3;
        // A project ends the reading: the conditions before and after it are ignored, and the
        // result covers the settlements of all the project's contracts. If no contract is found,
        // the message is set and the condition stays empty.
        if (col == QLatin1String("projectId")) {
            CKpRs rs;
            QStringList ids;
            if (rs.GetRs(QStringLiteral("select %1 from %2 where projectId='%3'").arg(rsN(f.contractCol), family ? QStringLiteral("roContract") : QStringLiteral("riContract"), rsQ(value))))
                for (; !rs.IsEOF(); rs.MoveNext())
                    ids << rsQ(kppost::col(rs, 0));
            if (ids.isEmpty()) {
                *message = rsL("本工程还没有签订租赁合同！");
                return QString();
            }
            *projectQuery = true;
            return QStringLiteral("where %1 in ('%2')").arg(rsN(f.contractCol), ids.join(QStringLiteral("','")));
        }
        QString cond;
        // billID is another name for RISettleId; with "begin like" and ZRJS it gives RISettleId
        // like 'ZRJS%'.
        if (col == QLatin1String("billID") && ops.contains(op)) {
            cond = QStringLiteral("RISettleId %1 '%2'").arg(op == QLatin1String("begin like") ? QStringLiteral("like") : op,
                                                            rsQ(op == QLatin1String("begin like") ? value + u'%' : value));
        } else if (!cols.contains(col) || !ops.contains(op)) {
            drop(col + u' ' + op + u' ' + value);
            continue;
        } else if (col == QLatin1String("rentSettleDate") && op == QLatin1String("begin like")) {
            // A month is taken from the first four and the last two characters: 2024-03 gives
            // 202403 and so year 2024, month 3. A text that does not yield six digits is dropped.
            const QString v = value.trimmed();
            static const QRegularExpression month(QStringLiteral("^(\\d{4})\\D?(\\d{2})$"));
            const auto m = month.match(v.left(4) + v.right(2));
            if (!m.hasMatch()) {
                drop(value);
                continue;
            }
            cond = QStringLiteral("year(rentSettleDate) = %1 and month(rentSettleDate) = %2").arg(m.captured(1).toInt()).arg(m.captured(2).toInt());
        } else if (col.endsWith(QLatin1String("Date"))) {
            const QDate d = rsDate(value);
            // The date is written between # signs in one fixed form, for which a like comparison
            // makes no sense, so such a condition is dropped.
            if (!d.isValid() || op.contains(QLatin1String("like"))) {
                drop(value);
                continue;
            }
            cond = QStringLiteral("%1 %2 #%3#").arg(col, op, d.toString(u"yyyy-MM-dd"));
        } else if (col == QLatin1String("payRat") || col.endsWith(QLatin1String("Amount"))) {
            // "=" with an empty value asks for rows without an amount. Otherwise the number is
            // written anew from v, so the typed text itself does not get into the statement.
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            if (value.trimmed().isEmpty() && (op == QLatin1String("=")))
                cond = col + QStringLiteral(" is null");
            else if (!ok || op.contains(QLatin1String("like"))) {
                drop(value);
                continue;
            } else
                cond = QStringLiteral("%1 %2 %3").arg(col, op, QString::number(v, 'g', 15));
        } else {
            const QString v = op == QLatin1String("begin like") ? value + u'%' : value;
            cond = QStringLiteral("%1 %2 '%3'").arg(col, op == QLatin1String("begin like") ? QStringLiteral("like") : op, rsQ(v));
        }
        // A joiner belongs to the condition after it. The first condition that is kept takes none,
        // and a later one without a joiner is added with "and".
        parts << (parts.isEmpty() ? cond : (joiner.isEmpty() ? QStringLiteral("and") : joiner) + u' ' + cond);
        joiner.clear();
    }
    return parts.isEmpty() ? QString() : QStringLiteral("where ") + parts.join(u' ');
}

void CMtrlRentStlView::OnOpenParam()
{
    const QString text = m_stOpenParam.navCondition;
    if (text.trimmed().isEmpty())
        return;
    bool project = false;
    QString message;
    const QString cdtn = OpenCondition(text, m_nFamily, &project, &message);
    if (!message.isEmpty()) {
        rsBox(message);
        return;
    }
    if (cdtn.isEmpty())
        return;
    // A project query, or a text without the prefix, opens the list with the condition as its
    // filter. The contract must be empty for that, since LoadSettleList lets a contract override
    // the extra condition.
    if (project || !text.startsWith(QLatin1String("RISettle|"))) {
        m_strContract.clear();
        m_pSettles->m_strExtraCdtn = cdtn;
        ShowTab(2);
        m_bQuery = true;
        return;
    }
    const RlFamily &f = rsFam(m_nFamily);
    // Otherwise the text is taken to name one settlement. The member now holds a whole select,
    // whose column order OpenSettlement(-2) relies on.
    m_pSettles->m_strExtraCdtn = QStringLiteral("select %1,%2,provider,projectName,dayCountType,rentSettleDate,beginDate,endDate from %3 %4")
                                     .arg(rsN(f.settleKey), rsN(f.contractCol), rsN(f.settleTbl), cdtn);
    m_pSettles->OpenSettlement(-2);
}

// ---- export and printing --------------------------------------------------------------------------

void CMtrlRentStlView::OnExport()
{
    if (m_nTab == 0 || !HasRight(KP_RIGHT_EXPORT))
        return;
    // The array and the parameters are locals that the dialog uses through pointers; exec returns
    // only after it has closed, so they live long enough.
    CAdvListCtrl *lists[4] = {m_nTab == 1 ? m_pPrices->List() : m_pSettles->List(), nullptr, nullptr, nullptr};
    CExpQDParam p;
    p.nKind = 1;
    p.nFileDOIdx = int(kDOID);
    p.nDOIdx = int(kDOID);
    p.strTitle = m_nTab == 1 ? rsL("日租金标准") : rsL("材料租赁结算");
    p.pLists = lists;
    CDlgExportQryData dlg(&p, this);
    dlg.exec();
}

void CMtrlRentStlView::OnPrintSetup()
{
    // Only the sheet has to be told of a new setup; the lists get m_printSetup with each drawing.
    if (CKpCoreApi().OpenAndGetAdvPrintCfg(&m_printSetup, this) == 1)
        m_pSheet->SetPrintSetup(m_printSetup);
}

// For each page a list is drawn whole and moved up, so page 3 shows what lies two page heights
// down. The line count returned for a list is therefore the same for every page. The sheet picks
// out its page itself.
int CMtrlRentStlView::DrawForPrint(CDC &dc, bool printing, int page)
{
    const RsLayout l = rsLayout(m_printSetup, printing);
    if (m_nTab == 0)
        return m_pSheet->DrawSheet(dc, QRect(), printing, page);
    // the pages after the first: the drawing moves up by whole pages
    if (printing && page > 1 && dc.Painter())
        dc.Painter()->translate(0, -dc.LenToDP(double(l.pageH) * (page - 1)));
    if (printing)
        dc.SelectFont(KpDCFont{KP_MapPrintFace(rsL("黑体")), 200, 400});
    const int base = printing ? rsTitle(dc, l, m_printSetup) : 0;
    const int lines = m_nTab == 1 ? m_pPrices->DrawPriceList(dc, m_printSetup, printing, base) : m_pSettles->DrawSettleList(dc, m_printSetup, printing, base);
    return lines;
}

int CMtrlRentStlView::PrintPageCount() const
{
    if (m_nTab == 0)
        return m_pSheet->PrintPageCount();
    // A trial run of the print with no painter behind it. Wrapped cells and page breaks come out
    // as in the real print because the code is the same. With 40 rows to a page, 41 lines give (41
    // + 39) / 40 = 2 pages, and an empty result still gives 1.
    QStringList scratch;
    CDC count(&scratch, 1440);
    count.SetMapMode(KP_MM_TWIPS);
    const int n = const_cast<CMtrlRentStlView *>(this)->DrawForPrint(count, true, 1);
    const RsLayout l = rsLayout(m_printSetup, true);
    return std::max(1, int((n + l.rows - 1) / l.rows));
}

bool CMtrlRentStlView::TabIsEmpty()
{
    // The lists answer from their last load, without another query.
    if (m_nTab != 0)
        return m_bEmptyList;
    // the sheet: a counting pass of the current inputs
    QStringList scratch;
    CDC count(&scratch, 1440);
    count.SetMapMode(KP_MM_TWIPS);
    m_pSheet->SetPrintSetup(m_printSetup);
    m_pSheet->DrawSheet(count, QRect(), true);
    // Depends on the drawing pass just made, so the setup and DrawSheet have to come first.
    return m_pSheet->IsEmptyList();
}

bool CMtrlRentStlView::OnPrint()
{
    // With nothing to print it returns false without a message.
    if (!HasRight(KP_RIGHT_PRN_BILL) || TabIsEmpty())
        return false;
    void *names = nullptr, *mode = nullptr;
    if (!CKpCoreApi().GetPrinterDevice(m_printSetup.defPrinter.str(), &names, &mode)) {
        rsBox(rsL("获取指定打印设备的相关信息失败\n"));
        return false;
    }
    auto *dn = static_cast<KpDevNames *>(names);
    auto *dm = static_cast<KpDevMode *>(mode);
    // The paper is changed in a copy, and the block that was handed over stays as it came.
    KpDevMode paper = *dm;
    // The setup's paper size counts only when both sides are set; otherwise the printer's own
    // paper stays. 21.0 by 29.7 becomes 2100 by 2970, rounded so that a product just below a whole
    // number does not lose one.
    if (m_printSetup.paperWidth * m_printSetup.paperHeight != 0) {
        paper.paperCode = 256;
        paper.formName = rsL("自定义");
        paper.paperWidth = int(std::lround(m_printSetup.paperWidth * 100));
        paper.paperLength = int(std::lround(m_printSetup.paperHeight * 100));
        paper.orientation = m_printSetup.direction ? KP_DMORIENT_LANDSCAPE : KP_DMORIENT_PORTRAIT;
    }
    QPrinter printer(QPrinter::HighResolution);
    const bool opened = KpPrinters::Open(printer, dn->device, paper, rsL("材料租赁结算"));
    // Both blocks belong to this method once handed over. They are freed before the result is
    // tested, so that a printer that did not open leaves nothing behind.
    delete dn;
    delete dm;
    if (!opened) {
        rsBox(rsL("获取指定打印设备的相关信息失败\n"));
        return false;
    }
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!PrintTab(&printer))
        return false;
    // a print to a file says where it went, as the bills' printing does
    if (!file.isEmpty() && QFileInfo::exists(file))
        CPubViewInfo::TellPrintedFiles({file});
    return true;
}

// Shared by OnPrint and the preview, so both show the same pages. For a list the pages are counted
// first and then drawn one by one.
bool CMtrlRentStlView::PrintTab(QPrinter *printer)
{
    if (m_nTab == 0) {
        m_pSheet->SetPrintSetup(m_printSetup);
        return m_pSheet->PrintSheet(printer);
    }
    return KP_RentPrintDoc(printer, m_printSetup, PrintPageCount(), [this](CDC &dc, int page) { DrawForPrint(dc, true, page); });
}

void CMtrlRentStlView::OnPreview()
{
    if (!HasRight(KP_RIGHT_PRN_BILL) || TabIsEmpty())
        return;
    m_bPreview = true;
    // The first callback draws the pages. The second prints from the preview through OnPrint,
    // which checks the right and the content again.
    CPubViewInfo::ShowPrintPreview(
        this,
        [this](QPrinter *printer) { PrintTab(printer); },
        [this] { OnPrint(); });
    m_bPreview = false;
}

// Makes the view available under its class name, so it has to run before a frame asks for that
// name. The factory only constructs the view; contract and controls stay unset until
// OnInitialUpdate.
void KP_InstallRentSettleView()
{
    // the frame runs the initial update once the open parameter is in place
    KP_RegisterViewClass(QStringLiteral("CMtrlRiStlView"), [](QWidget *parent) { return new CMtrlRiStlView(parent); });
}
