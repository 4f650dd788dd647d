/*
 * Prints a form's data by an XML layout and counts the pages with the same code. LoadLayout has to
 * succeed first, because it fills the margins, defaults and paper size that PrintPage relies on.
 * PrintPage walks the root's children in order: a line is measured without drawing, moved to a new
 * page if it does not fit, and then laid out item by item. The position, line height and page
 * number are members shared by these steps, so their order matters. Lengths in the layout pass are
 * in twips, 1440 to the inch.
 */
#include "core/query/CustPrint.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/XMLFile.h"
#include "core/forms/BlankRows.h"
#include "core/forms/FormEnv.h"
#include "kpCtrl/KpFonts.h"
#include "platform/print/KpPrinters.h"
#include "platform/print/PaperTable.h"
#include "platform/sys/AppPaths.h"

#include <QDomDocument>

namespace {

// The fraction is cut off, so "1" gives 566 (from 566.93). Text that is not a number gives 0.
int cmTwips(const QString &cm) { return int(cm.toDouble() * 1440 / 2.54); }

// An attribute as a number; fallback when absent, empty or negative.
int numAttr(const QDomElement &e, const char *name, int fallback, bool cm)
{
    const QString t = e.attribute(QLatin1String(name));
    if (t.isEmpty())
        return fallback;
    // Text that is present but not numeric converts to 0, so the result is 0 and not the fallback.
    const int v = cm ? cmTwips(t) : t.toInt();
    return v < 0 ? fallback : v;
}

QString textAttr(const QDomElement &e, const char *name, const QString &fallback)
{
    const QString t = e.attribute(QLatin1String(name));
    return t.isEmpty() ? fallback : t;
}

}  // namespace

CCustPrint::CCustPrint() = default;
CCustPrint::~CCustPrint() = default;

// A path with a leading slash is used as it stands. Others lose their leading backslashes and are
// resolved through AppPaths; backslashes further inside are left for it to handle.
QString CCustPrint::LayoutFilePath(const QString &path)
{
    if (path.startsWith(u'/'))
        return path;
    QString rel = path;
    while (rel.startsWith(u'\\'))
        rel.remove(0, 1);
    return kp::sys::AppPaths::appPath(rel);
}

// Returns 1 once the settings are complete, or 0 after showing a message.
int CCustPrint::LoadLayout(const _stCustPrintParam *param)
{
    if (!param || param->layoutPath.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("定制打印必须提供需要的参数！"), 0x40);
        return 0;
    }
    m_xml = std::make_unique<CXMLFile>();
    if (!LoadXmlDocFile(LayoutFilePath(param->layoutPath), &m_xml->m_pDoc) || !m_xml->m_pDoc) {
        // With m_xml empty, PrintPage returns 0 instead of working on a document that did not
        // load.
        m_xml.reset();
        KP_AfxMessageBox(QStringLiteral("加载定制打印配置文件失败，请确认该文件有效！"), 0x40);
        return 0;
    }
    // The copy keeps the caller's pointers, so the form document and the device context must still
    // exist when PrintPage runs.
    m_param = *param;
    const QDomElement root = m_xml->m_pDoc->documentElement();
    if (root.isNull()) {
        KP_AfxMessageBox(QStringLiteral("获取全局打印属性失败！"), 0x40);
        return 0;
    }
    // Only the exact text "false" gives 0; a missing attribute gives 1.
    preview = root.attribute(QStringLiteral("forPriview")) == QLatin1String("false") ? 0 : 1;
    pageLeft = numAttr(root, "pageLeftMargin", 0, true);
    pageTop = numAttr(root, "pageTopMargin", 0, true);
    pageRight = numAttr(root, "pageRightMargin", 0, true);
    pageBottom = numAttr(root, "pageBottomMargin", 0, true);
    defLeft = numAttr(root, "defLeftMargin", 0, true);
    defTop = numAttr(root, "defTopMargin", 0, true);
    defRight = numAttr(root, "defRightMargin", 0, true);
    defBottom = numAttr(root, "defBottomMargin", 0, true);
    defAlign = textAttr(root, "defAlign", QStringLiteral("left"));
    defValign = textAttr(root, "defValign", QStringLiteral("top"));
    defFace = textAttr(root, "defFN", QStringLiteral("宋体"));
    defWeight = root.attribute(QStringLiteral("defFW")).toInt();
    // A missing or unreadable weight arrives here as 0, so this range check also supplies the
    // default.
    if (defWeight < 1 || defWeight > 2000)
        defWeight = 300;
    defHeight = root.attribute(QStringLiteral("defFH")).toInt();
    if (defHeight < 1 || defHeight > 2000)
        defHeight = 200;
    QString printer = root.attribute(QStringLiteral("printerName"));
    if (printer.isEmpty())
        printer = KpPrinters::DefaultPrinter();
    if (printer.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("无法取得要使用的打印机，请确定当前计算机已经正确安装了打印机！"), 0x40);
        return 0;
    }
    QString paper = textAttr(root, "paperType", QStringLiteral("A4"));
    double wCm = 0, hCm = 0;
    if (paper == QStringLiteral("自定义")) {
        wCm = root.attribute(QStringLiteral("paperWidth")).toDouble();
        hCm = root.attribute(QStringLiteral("paperHeight")).toDouble();
    } else {
        // A named paper takes its size from the paper table, and its name is replaced by the
        // table's own spelling before it reaches the setup.
        const int idx = GetPaperIdx(paper);
        const KpPaperEntry &e = KP_PaperEntry(idx);
        paper = QString::fromUtf16(e.name);
        wCm = e.widthCm;
        hCm = e.heightCm;
    }
    paperWidth = int(wCm * 1440 / 2.54);
    paperHeight = int(hCm * 1440 / 2.54);
    // The setup is optional. It receives the size in centimetres, while paperWidth and paperHeight
    // hold twips.
    if (m_param.pSetup) {
        m_param.pSetup->paperType = paper;
        m_param.pSetup->paperWidth = wCm;
        m_param.pSetup->paperHeight = hCm;
        m_param.pSetup->defPrinter = printer;
        m_param.pSetup->direction = root.attribute(QStringLiteral("printDirect")) == QLatin1String("landscape") ? 1 : 0;
    }
    return 1;
}

// Returns 0 when a required attribute is missing, which stops the whole print. Sources other than
// literal text and fields succeed with empty content, and the callers then decide by it.src.
int CCustPrint::readContent(const QDomElement &e, const QString &suffix, Item &it)
{
    it.content.clear();
    if (e.isNull() || !e.hasAttribute(QStringLiteral("dataSrc")))
        return 0;
    it.src = e.attribute(QStringLiteral("dataSrc"));
    if (it.src == QLatin1String("literalText")) {
        if (!e.hasAttribute(QStringLiteral("textCtnt")))
            return 0;
        it.content = e.attribute(QStringLiteral("textCtnt"));
    } else if (it.src == QLatin1String("doField")) {
        if (!e.hasAttribute(QStringLiteral("name")))
            return 0;
        // Detail rows pass a suffix such as "_2", so the field "qty" is read from the element
        // "qty_2"; items outside a detail pass an empty one.
        it.content = GetHtmlElemAttr(e.attribute(QStringLiteral("name")) + suffix, m_param.pDoc, QStringLiteral("value"));
    }
    return 1;
}

void CCustPrint::readLayout(const QDomElement &e, Item &it)
{
    it.top = numAttr(e, "topMargin", defTop, true);
    it.bottom = numAttr(e, "bottomMargin", defBottom, true);
    it.left = numAttr(e, "leftMargin", defLeft, true);
    it.right = numAttr(e, "rightMargin", defRight, true);
    it.weight = numAttr(e, "FW", defWeight, false);
    it.height = numAttr(e, "FH", defHeight, false);
    it.face = textAttr(e, "FN", defFace);
    it.align = textAttr(e, "align", defAlign);
    const QString cw = e.attribute(QStringLiteral("colWidth"));
    // -1 means no column width. Unlike the margins, the number is not converted from centimetres.
    it.colWidth = cw.isEmpty() ? -1 : cw.toInt();
}

// Used for both measuring and drawing, so the two passes break text alike. On success x moves past
// the item and height receives the height of its printed lines. An item without text takes no
// space.
int CCustPrint::layoutItem(const QDomElement &e, const QString &suffix, int &height, int &x, bool draw)
{
    height = 0;
    Item it;
    if (!readContent(e, suffix, it))
        return 0;
    if (it.src == QLatin1String("line") || it.content.isEmpty())
        return 1;
    readLayout(e, it);
    // Without a column width the text may run to the right page margin: with paperWidth 11905,
    // pageRight and x both 566 and no item margins, the width is 10773.
    const int width = it.colWidth >= 0 ? it.colWidth - 2 * it.right - it.left
                                       : paperWidth - pageRight - it.left - x - it.right;
    CDC *dc = m_param.pDC;
    // The negative height asks for character height without internal leading, as in GDI. In this
    // map mode the default 200 is 10 points.
    const KpDCFont old = dc->SelectFont({KP_MapPrintFace(it.face), -it.height, it.weight});
    const KpTextMetrics tm = dc->GetTextMetrics();
    _stPrintTextBlock &b = m_block;
    b = _stPrintTextBlock();
    b.pDC = dc;
    b.left = x + it.left;
    b.right = b.left + width;
    // In the twips map mode y grows upwards, so positions down the page are negative while m_y
    // itself counts down as a positive number.
    b.y = -m_y;
    b.bottom = it.bottom - paperHeight;
    b.lineHeight = it.bottom + it.top + tm.height;
    b.text = it.content;
    b.align = it.align == QLatin1String("center") ? 1 : it.align == QLatin1String("right") ? 2 : 0;
    b.draw = draw ? 1 : 0;
    if (PrintTextBlock(&b) == 1) {
        // An item with a column width takes its column, so that the lines' columns align.
        x += it.colWidth >= 0 ? it.colWidth : b.usedWidth + it.left + it.right;
        height = b.printed * b.lineHeight;
    } else {
        // measureLine passes this -1 on so that breakTest starts a new page. x has not moved.
        height = -1;
    }
    dc->SelectFont(old);
    return 1;
}

// Finds the height of the line starting at first. Returns 0 only for unreadable content; text that
// could not be placed returns 1 with lineHeight -1.
int CCustPrint::measureLine(const QDomElement &first, const QString &suffix, int &lineHeight)
{
    lineHeight = 0;
    // A local copy, so that measuring leaves the drawing position alone.
    int x = m_x;
    for (QDomElement e = first; !e.isNull();) {
        int h = 0;
        if (!layoutItem(e, suffix, h, x, false))
            return 0;
        if (h == -1) {
            lineHeight = -1;
            break;
        }
        // The tallest item sets the line's height: 240, 480 and 240 give 480.
        lineHeight = qMax(lineHeight, h);
        e = e.nextSiblingElement();
        // Tested after stepping on, so a first item that itself has inNewLine does not end its own
        // line.
        if (!e.isNull() && e.attribute(QStringLiteral("inNewLine")) == QLatin1String("true"))
            break;
    }
    return 1;
}

void CCustPrint::breakTest()
{
    // A line ending exactly at the bottom margin still fits. With paperHeight 16837 and pageBottom
    // 566 the limit is 16271, so a line of 300 at m_y 16000 moves to the next page.
    if (paperHeight - pageBottom < m_lineHeight + m_y || m_lineHeight == -1) {
        m_y = pageTop;
        ++m_page;
        if (m_lineHeight == -1)
            m_lineHeight = 0;   // a line higher than the page is placed from the top
    }
}

// lineStarted is true when the caller has already measured the line and tested for a page break;
// doing it again here would advance m_y twice.
int CCustPrint::printItem(const QDomElement &e, const QString &suffix, bool lineStarted)
{
    Item it;
    if (!readContent(e, suffix, it))
        return 0;
    if (it.src == QLatin1String("detailDO")) {
        m_y += m_lineHeight;   // the rows start on a line of their own, at the left margin
        m_lineHeight = 0;
        m_x = pageLeft;
        return printDetailItem(e);
    }
    if (it.src == QLatin1String("line"))
        return 1;
    if (!lineStarted && e.attribute(QStringLiteral("inNewLine")) == QLatin1String("true")) {
        // The finished line's height has to be added before measureLine overwrites it.
        m_y += m_lineHeight;
        if (!measureLine(e, suffix, m_lineHeight))
            return 0;
        breakTest();
        m_x = pageLeft;
    }
    ++m_item;
    int h = 0;
    // Items on other pages are laid out too, only not drawn, because m_x must advance the same way
    // on every page.
    return layoutItem(e, suffix, h, m_x, m_page == m_drawPage);
}

// Prints the child items once per row, starting each line at the x where the detail began. An
// unknown name stops the print, while a count that is missing or not numeric prints no rows.
int CCustPrint::printDetailItem(const QDomElement &e)
{
    const QString name = e.attribute(QStringLiteral("name"));
    if (name.isEmpty())
        return 0;
    const int ddo = KP_FindDOByName(name);
    if (ddo < 0) {
        KP_AfxMessageBox(QStringLiteral("指定的明细DO名称 %1 不存在！").arg(name), 0x40);
        return 0;
    }
    // The value is used as a count: 3 gives the suffixes _0, _1 and _2.
    const int rows = GetHtmlElemAttr(QStringLiteral("maxRowIdx_%1").arg(ddo), m_param.pDoc, QStringLiteral("value")).toInt();
    const int x0 = m_x;
    const KpBlankRowTest blank{quint32(ddo)};   // the page's empty rows for typing are left out
    for (int r = 0; r < rows; ++r) {
        const QString suffix = QStringLiteral("_%1").arg(r);
        // A row deleted on the page has none of its fields there.
        bool exists = false;
        for (QDomElement c = e.firstChildElement(); !c.isNull() && !exists; c = c.nextSiblingElement())
            exists = c.attribute(QStringLiteral("dataSrc")) == QLatin1String("doField")
                     && HtmlElemExists(c.attribute(QStringLiteral("name")) + suffix, m_param.pDoc);
        if (!exists || blank.IsBlank(m_param.pDoc, r))
            continue;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            m_x = x0;
            // Measuring and the break test come before any item of the line is drawn, so a line is
            // not split between two pages.
            if (!measureLine(c, suffix, m_lineHeight))
                return 0;
            breakTest();
            m_x = x0;
            if (!printItem(c, suffix, true))
                return 0;
            // The line's other items follow on it.
            while (!c.nextSiblingElement().isNull()
                   && c.nextSiblingElement().attribute(QStringLiteral("inNewLine")) != QLatin1String("true")) {
                c = c.nextSiblingElement();
                if (!printItem(c, suffix, true))
                    return 0;
            }
            // Zeroed once added, so that an item following the detail does not add the same height
            // again.
            m_y += m_lineHeight;
            m_lineHeight = 0;
        }
    }
    return 1;
}

// Returns 1 on success, with result set to the last page reached. Each call lays out the document
// from page 1, so pages can be requested in any order.
int CCustPrint::PrintPage(int nPage, int &result)
{
    if (!m_xml || !m_xml->m_pDoc || !m_param.pDC)
        return 0;
    CDC *dc = m_param.pDC;
    m_x = pageLeft;
    m_y = pageTop;
    m_page = 1;
    m_item = 0;
    m_lineHeight = 0;
    // Pages count from 1, so 0 matches none and the run only counts pages.
    m_drawPage = dc->IsPrinting() ? nPage : 0;
    const QDomElement root = m_xml->m_pDoc->documentElement();
    if (root.isNull()) {
        KP_AfxMessageBox(QStringLiteral("读取打印配置文件 的概节点失败！"), 0x40);
        return 0;
    }
    const QDomElement first = root.firstChildElement();
    if (first.isNull()) {
        KP_AfxMessageBox(QStringLiteral("没有要打印的内容！"), 0x40);
        return 0;
    }
    const int oldMap = dc->SetMapMode(KP_MM_TWIPS);
    // The first line is measured here because printItem measures only at items that open a new
    // line.
    int ok = measureLine(first, QString(), m_lineHeight);
    if (ok)
        breakTest();
    for (QDomElement e = first; ok && !e.isNull(); e = e.nextSiblingElement())
        ok = printItem(e, QString());
    // Reached after a failed item as well, so the caller gets its map mode back.
    dc->SetMapMode(oldMap);
    result = m_page;
    return ok;
}
