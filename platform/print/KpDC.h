// Device context for printing: logical units mapped onto a QPainter by the layer.
#pragma once
#include "platform/print/PrtTextMeasurer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QPaintDevice;
class QPainter;
class QPrinter;

// Mapping modes: pixels (y down), twips and 0.1 mm (y up; page positions at or below 0).
enum KpMapMode { KP_MM_TEXT = 1, KP_MM_LOMETRIC = 2, KP_MM_TWIPS = 6 };

// Text-in-rectangle flags.
enum KpDrawTextFlags {
    KP_DT_LEFT = 0x0,
    KP_DT_CENTER = 0x1,
    KP_DT_RIGHT = 0x2,
    KP_DT_VCENTER = 0x4,
    KP_DT_SINGLELINE = 0x20,
};

// Device capabilities.
enum KpDeviceCap {
    KP_HORZRES = 8,
    KP_VERTRES = 10,
    KP_LOGPIXELSX = 88,
    KP_LOGPIXELSY = 90,
    KP_PHYSICALWIDTH = 110,
    KP_PHYSICALHEIGHT = 111,
    KP_PHYSICALOFFSETX = 112,
    KP_PHYSICALOFFSETY = 113,
};

// A font selection: face, height in logical units (negative: the character height), weight (400 normal, 700 bold).
struct KpDCFont
{
    QString face;
    int height = 0;
    int weight = 400;
};

struct KpDCPen
{
    int width = 0;     // logical units; 0 draws one device pixel
    QColor color = Qt::black;
};

// Text metrics in logical units.
struct KpTextMetrics
{
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
    int aveCharWidth = 0; // half a CJK ideograph's advance
};

// The printer's device mode: paper, orientation and copies, applied before a page.
enum { KP_DMORIENT_PORTRAIT = 1, KP_DMORIENT_LANDSCAPE = 2 };
struct KpDevMode
{
    int paperCode = 9;    // 9 A4, 8 A3, 12 B4, 13 B5; 256 the width and length below
    int paperWidth = 0;   // 0.1 mm
    int paperLength = 0;  // 0.1 mm
    QString formName;
    int orientation = KP_DMORIENT_PORTRAIT;
    int copies = 1;
};

// Sets the paper, orientation and copies of printer (for the next page when a job is open).
void KP_ApplyDevMode(QPrinter &printer, const KpDevMode &dm);

class CDC : public CPrtTextMeasurer
{
public:
    CDC();
    // Draws on painter (not owned), whose device is dev.
    explicit CDC(QPainter *painter);
    // A recording output: no device; each draw call appends one line to record ("TextOut x y text",
    // "DrawText l t r b flags text", "Line x1 y1 x2 y2", "Rectangle l t r b", "Image l t r b"); metrics
    // as on a device of dpi dots per inch.
    CDC(QStringList *record, int dpi);
    ~CDC() override;
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    // The print faces (monospaced CJK, so GB2312 bytes times the average width holds).
    static QString PrintFace(bool bold);

    int SetMapMode(int mode);
    int GetMapMode() const { return m_mapMode; }

    KpDCFont SelectFont(const KpDCFont &font);
    KpDCPen SelectPen(const KpDCPen &pen);
    QColor SetTextColor(const QColor &c);
    const KpDCFont &GetFont() const { return m_font; }

    KpTextMetrics GetTextMetrics() const;
    long GetTextExtent(const QString &text) const;
    int GetFitCount(const QString &strText, long nMaxExtent) const override;

    void TextOut(long x, long y, const QString &text);
    // Rectangle in logical units (left, top, right, bottom), as the print code passes it.
    void DrawText(const QString &text, long left, long top, long right, long bottom, int flags);
    void MoveTo(long x, long y);
    void LineTo(long x, long y);
    void Rectangle(long left, long top, long right, long bottom);
    void DrawImage(const QImage &img, long left, long top, long right, long bottom);

    int GetDeviceCaps(int cap) const;

    // Jobs on a printer (QPrinter set to PDF, CUPS or a preview's printer). A failed start holds nothing.
    bool StartDoc(QPrinter *printer, const QString &docName);
    bool StartPage();
    bool EndPage();
    bool EndDoc();
    void AbortDoc();
    bool IsPrinting() const { return m_painter != nullptr || m_record != nullptr; }
    // The device mode used from the next page on (before StartDoc: from the first).
    void ResetDC(const KpDevMode &dm);
    QPainter *Painter() const { return m_painter; }

    // Logical to device mapping.
    QPointF LPtoDP(double x, double y) const;
    double LenToDP(double len) const;
    double DPtoLen(double dev) const;

private:
    // The selected font on the device (or at the recording's resolution) and its metrics, made
    // again only when the font, the mapping or the device changed.
    struct FontCache
    {
        KpDCFont font;
        int mapMode = 0;
        const QPaintDevice *device = nullptr;
        int dpi = 0;
        bool valid = false;
        QFont qfont;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    const FontCache &deviceFontCache() const;
    const QFont &deviceFont() const { return deviceFontCache().qfont; }
    const QFontMetricsF &deviceMetrics() const { return *deviceFontCache().metrics; }
    int dpiX() const;
    int dpiY() const;
    void record(const QString &line);
    void applyPen();

    QPainter *m_painter = nullptr;
    std::unique_ptr<QPainter> m_owned;
    QPrinter *m_printer = nullptr;
    bool m_pageOpen = false;
    bool m_firstPage = true;
    int m_mapMode = KP_MM_TEXT;
    KpDCFont m_font;
    KpDCPen m_pen;
    QColor m_textColor = Qt::black;
    QPointF m_cur;
    QPoint m_curL;
    QStringList *m_record = nullptr;
    int m_recDpi = 0;
    KpDevMode m_devMode;
    bool m_devModePending = false;
    mutable FontCache m_fontCache;
};
