#include "platform/print/KpDC.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <QPageLayout>
#include <QPageSize>

#include <cmath>

namespace {
// Logical units per inch of each mapping mode (pixels map one to one).
double kpdcUnitsPerInch(int mode)
{
    switch (mode) {
    case KP_MM_TWIPS: return 1440.0;
    case KP_MM_LOMETRIC: return 254.0;
    default: return 0.0;
    }
}
} // namespace

CDC::CDC() { m_font.face = PrintFace(false); }

CDC::CDC(QPainter *painter) : m_painter(painter) { m_font.face = PrintFace(false); }

CDC::CDC(QStringList *record, int dpi) : m_record(record), m_recDpi(dpi) { m_font.face = PrintFace(false); }

CDC::~CDC()
{
    if (m_owned)
        AbortDoc();
}

QString CDC::PrintFace(bool bold)
{
    Q_UNUSED(bold);
    return QStringLiteral("Noto Sans Mono CJK SC");
}

int CDC::SetMapMode(int mode)
{
    const int old = m_mapMode;
    m_mapMode = mode;
    return old;
}

KpDCFont CDC::SelectFont(const KpDCFont &font)
{
    KpDCFont old = m_font;
    m_font = font;
    if (m_font.face.isEmpty())
        m_font.face = PrintFace(m_font.weight >= 600);
    return old;
}

KpDCPen CDC::SelectPen(const KpDCPen &pen)
{
    KpDCPen old = m_pen;
    m_pen = pen;
    return old;
}

QColor CDC::SetTextColor(const QColor &c)
{
    QColor old = m_textColor;
    m_textColor = c;
    return old;
}

int CDC::dpiX() const
{
    return (m_painter && m_painter->device()) ? m_painter->device()->logicalDpiX() : m_recDpi;
}

int CDC::dpiY() const
{
    return (m_painter && m_painter->device()) ? m_painter->device()->logicalDpiY() : m_recDpi;
}

QPointF CDC::LPtoDP(double x, double y) const
{
    const double upi = kpdcUnitsPerInch(m_mapMode);
    if (upi <= 0 || dpiX() <= 0)
        return {x, y};
    return {x * dpiX() / upi, -y * dpiY() / upi};
}

double CDC::LenToDP(double len) const
{
    const double upi = kpdcUnitsPerInch(m_mapMode);
    if (upi <= 0 || dpiY() <= 0)
        return len;
    return len * dpiY() / upi;
}

double CDC::DPtoLen(double dev) const
{
    const double upi = kpdcUnitsPerInch(m_mapMode);
    if (upi <= 0 || dpiY() <= 0)
        return dev;
    return dev * upi / dpiY();
}

void CDC::record(const QString &line)
{
    if (m_record)
        m_record->append(line);
}

const CDC::FontCache &CDC::deviceFontCache() const
{
    FontCache &c = m_fontCache;
    const QPaintDevice *dev = m_painter ? m_painter->device() : nullptr;
    const int dpi = dpiY();
    if (c.valid && c.mapMode == m_mapMode && c.device == dev && c.dpi == dpi && c.font.height == m_font.height
        && c.font.weight == m_font.weight && c.font.face == m_font.face)
        return c;
    QFont f(m_font.face.isEmpty() ? PrintFace(false) : m_font.face);
    f.setFamilies({f.family(), QStringLiteral("Noto Sans CJK SC")});
    f.setWeight(m_font.weight >= 600 ? QFont::Bold : QFont::Normal);
    const int h = m_font.height == 0 ? -12 : m_font.height;
    double px = LenToDP(std::abs(h));
    if (h > 0) {
        // A positive height is the cell height: scale the character height to fit it.
        QFont probe = f;
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0)
            px = px * 100.0 / cell;
    }
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setKerning(false);
    c.font = m_font;
    c.mapMode = m_mapMode;
    c.device = dev;
    c.dpi = dpi;
    c.qfont = f;
    // QFontMetricsF has no assignment from another device: made anew.
    c.metrics = std::make_unique<QFontMetricsF>(f, dev);
    c.valid = true;
    return c;
}

KpTextMetrics CDC::GetTextMetrics() const
{
    const QFontMetricsF &fm = deviceMetrics();
    KpTextMetrics tm;
    tm.ascent = int(std::lround(DPtoLen(fm.ascent())));
    tm.descent = int(std::lround(DPtoLen(fm.descent())));
    tm.height = tm.ascent + tm.descent;
    tm.externalLeading = int(std::lround(DPtoLen(std::max(0.0, fm.leading()))));
    tm.aveCharWidth = int(std::lround(DPtoLen(fm.horizontalAdvance(QChar(0x4E2D)) / 2.0)));
    return tm;
}

long CDC::GetTextExtent(const QString &text) const
{
    return long(std::lround(DPtoLen(deviceMetrics().horizontalAdvance(text))));
}

int CDC::GetFitCount(const QString &strText, long nMaxExtent) const
{
    const QFontMetricsF &fm = deviceMetrics();
    const double limit = LenToDP(nMaxExtent) + 0.01;
    double w = 0;
    int i = 0;
    while (i < strText.size()) {
        const int n = (strText.at(i).isHighSurrogate() && i + 1 < strText.size()) ? 2 : 1;
        // the character measured in place, without a copy
        w += fm.horizontalAdvance(QString::fromRawData(strText.constData() + i, n));
        if (w > limit)
            break;
        i += n;
    }
    return i;
}

void CDC::applyPen()
{
    const double w = m_pen.width <= 0 ? 0.0 : LenToDP(m_pen.width);
    QPen pen(m_pen.color);
    pen.setWidthF(w);
    pen.setCosmetic(m_pen.width <= 0);
    m_painter->setPen(pen);
}

void CDC::TextOut(long x, long y, const QString &text)
{
    if (m_record)
        record(QStringLiteral("TextOut %1 %2 %3").arg(x).arg(y).arg(text));
    if (!m_painter)
        return;
    const FontCache &fc = deviceFontCache();
    m_painter->setFont(fc.qfont);
    m_painter->setPen(m_textColor);
    // (x, y) is the top left of the text cell.
    const QPointF p = LPtoDP(x, y);
    m_painter->drawText(QPointF(p.x(), p.y() + fc.metrics->ascent()), text);
}

void CDC::DrawText(const QString &text, long left, long top, long right, long bottom, int flags)
{
    if (m_record)
        record(QStringLiteral("DrawText %1 %2 %3 %4 %5 %6").arg(left).arg(top).arg(right).arg(bottom).arg(flags).arg(text));
    if (!m_painter)
        return;
    m_painter->setFont(deviceFont());
    m_painter->setPen(m_textColor);
    const QRectF r = QRectF(LPtoDP(left, top), LPtoDP(right, bottom)).normalized();
    int qf = Qt::TextSingleLine;
    qf |= (flags & KP_DT_RIGHT) ? Qt::AlignRight : (flags & KP_DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    qf |= (flags & KP_DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    m_painter->drawText(r, qf, text);
}

void CDC::MoveTo(long x, long y)
{
    m_cur = LPtoDP(x, y);
    m_curL = QPoint(int(x), int(y));
}

void CDC::LineTo(long x, long y)
{
    if (m_record)
        record(QStringLiteral("Line %1 %2 %3 %4").arg(m_curL.x()).arg(m_curL.y()).arg(x).arg(y));
    m_curL = QPoint(int(x), int(y));
    const QPointF to = LPtoDP(x, y);
    if (m_painter) {
        applyPen();
        m_painter->drawLine(m_cur, to);
    }
    m_cur = to;
}

void CDC::Rectangle(long left, long top, long right, long bottom)
{
    if (m_record)
        record(QStringLiteral("Rectangle %1 %2 %3 %4").arg(left).arg(top).arg(right).arg(bottom));
    if (!m_painter)
        return;
    applyPen();
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRectF(LPtoDP(left, top), LPtoDP(right, bottom)).normalized());
}

void CDC::DrawImage(const QImage &img, long left, long top, long right, long bottom)
{
    if (m_record)
        record(QStringLiteral("Image %1 %2 %3 %4").arg(left).arg(top).arg(right).arg(bottom));
    if (!m_painter || img.isNull())
        return;
    // Mapped corners keep the picture upright whatever the mapping's y direction.
    m_painter->drawImage(QRectF(LPtoDP(left, top), LPtoDP(right, bottom)).normalized(), img);
}

int CDC::GetDeviceCaps(int cap) const
{
    const QPaintDevice *dev = m_painter ? m_painter->device() : nullptr;
    if (!dev)
        return (cap == KP_LOGPIXELSX || cap == KP_LOGPIXELSY) ? m_recDpi : 0;
    const auto *pr = dynamic_cast<const QPrinter *>(dev);
    const int dpiX = dev->logicalDpiX();
    const int dpiY = dev->logicalDpiY();
    QRect paper(0, 0, dev->width(), dev->height());
    QRect paint = paper;
    if (pr) {
        paper = pr->pageLayout().fullRectPixels(pr->resolution());
        paint = pr->pageLayout().paintRectPixels(pr->resolution());
    }
    switch (cap) {
    case KP_HORZRES: return paint.width();
    case KP_VERTRES: return paint.height();
    case KP_LOGPIXELSX: return dpiX;
    case KP_LOGPIXELSY: return dpiY;
    case KP_PHYSICALWIDTH: return paper.width();
    case KP_PHYSICALHEIGHT: return paper.height();
    case KP_PHYSICALOFFSETX: return paint.left();
    case KP_PHYSICALOFFSETY: return paint.top();
    default: return 0;
    }
}

bool CDC::StartDoc(QPrinter *printer, const QString &docName)
{
    if (!printer || m_painter)
        return false;
    printer->setDocName(docName);
    if (m_devModePending) {
        KP_ApplyDevMode(*printer, m_devMode);
        m_devModePending = false;
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer))
        return false; // nothing held: the painter goes with this scope
    m_owned = std::move(painter);
    m_painter = m_owned.get();
    m_printer = printer;
    m_firstPage = true;
    m_pageOpen = false;
    return true;
}

bool CDC::StartPage()
{
    if (!m_printer || m_pageOpen)
        return false;
    if (m_devModePending && !m_firstPage) {
        // Takes effect on the page the next newPage() opens.
        KP_ApplyDevMode(*m_printer, m_devMode);
        m_devModePending = false;
    }
    if (!m_firstPage && !m_printer->newPage())
        return false;
    m_firstPage = false;
    m_pageOpen = true;
    return true;
}

void CDC::ResetDC(const KpDevMode &dm)
{
    m_devMode = dm;
    m_devModePending = true;
}

bool CDC::EndPage()
{
    if (!m_pageOpen)
        return false;
    m_pageOpen = false;
    return true;
}

bool CDC::EndDoc()
{
    if (!m_owned)
        return false;
    const bool ok = m_owned->end();
    m_owned.reset();
    m_painter = nullptr;
    m_printer = nullptr;
    m_pageOpen = false;
    return ok;
}

void CDC::AbortDoc()
{
    if (m_printer)
        m_printer->abort();
    if (m_owned && m_owned->isActive())
        m_owned->end();
    m_owned.reset();
    m_painter = nullptr;
    m_printer = nullptr;
    m_pageOpen = false;
}

void KP_ApplyDevMode(QPrinter &printer, const KpDevMode &dm)
{
    QPageSize size;
    switch (dm.paperCode) {
    case 8: size = QPageSize(QPageSize::A3); break;
    case 9: size = QPageSize(QPageSize::A4); break;
    case 12: size = QPageSize(QSizeF(250, 354), QPageSize::Millimeter, QStringLiteral("B4")); break;
    case 13: size = QPageSize(QPageSize::JisB5); break;
    default: break;
    }
    if (!size.isValid() && dm.paperWidth > 0 && dm.paperLength > 0)
        size = QPageSize(QSizeF(dm.paperWidth / 10.0, dm.paperLength / 10.0), QPageSize::Millimeter, dm.formName,
                         QPageSize::ExactMatch);
    if (size.isValid())
        printer.setPageSize(size);
    printer.setPageOrientation(dm.orientation == KP_DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait);
    if (printer.printerState() != QPrinter::Active)   // copies belong to the whole job
        printer.setCopyCount(std::max(1, dm.copies));
}
