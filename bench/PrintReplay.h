// The print benchmarks' baselines: an engine's draw calls recorded once (the recording output of the
// print layer), then drawn again bare, either through the print layer's device context or straight
// with a QPainter, on a PDF printer of the same resolution.
#pragma once

#include "platform/print/KpDC.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cmath>

struct KpBenchDraw
{
    enum Kind { Text, Box, Line, Rect } kind = Text;
    long a = 0, b = 0, c = 0, d = 0;   // logical units: x y (Text), l t r b, x1 y1 x2 y2
    int flags = 0;                      // DrawText flags
    QString text;
};
using KpBenchPage = QList<KpBenchDraw>;

// The draw calls of one page of a recording (pictures left out).
inline KpBenchPage KpBenchParse(const QStringList &rec)
{
    KpBenchPage out;
    for (const QString &l : rec) {
        const QStringList p = l.split(u' ');
        const QString &k = p.value(0);
        if (k == QLatin1String("TextOut") && p.size() >= 3)
            out.append({KpBenchDraw::Text, p[1].toLong(), p[2].toLong(), 0, 0, 0, l.section(u' ', 3)});
        else if (k == QLatin1String("DrawText") && p.size() >= 6)
            out.append({KpBenchDraw::Box, p[1].toLong(), p[2].toLong(), p[3].toLong(), p[4].toLong(), p[5].toInt(), l.section(u' ', 6)});
        else if ((k == QLatin1String("Line") || k == QLatin1String("Rectangle")) && p.size() >= 5)
            out.append({k == QLatin1String("Line") ? KpBenchDraw::Line : KpBenchDraw::Rect, p[1].toLong(), p[2].toLong(), p[3].toLong(),
                        p[4].toLong(), 0, QString()});
    }
    return out;
}

inline int KpBenchTextCount(const QList<KpBenchPage> &pages)
{
    int n = 0;
    for (const KpBenchPage &pg : pages)
        for (const KpBenchDraw &d : pg)
            n += d.kind == KpBenchDraw::Text || d.kind == KpBenchDraw::Box;
    return n;
}

// A PDF printer without unprintable edges, so that the recording's geometry is the device's.
inline void KpBenchPdfPrinter(QPrinter &pr, const QString &file)
{
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(file);
    pr.setResolution(600);
    pr.setPageSize(QPageSize(QPageSize::A4));
    pr.setFullPage(true);
}

// The pages drawn again through the print layer in twips, in one font.
inline void KpBenchReplayDC(QPrinter &pr, const QList<KpBenchPage> &pages, const KpDCFont &font)
{
    CDC dc;
    dc.StartDoc(&pr, QStringLiteral("bare"));
    for (const KpBenchPage &calls : pages) {
        dc.StartPage();
        dc.SetMapMode(KP_MM_TWIPS);
        dc.SelectFont(font);
        for (const KpBenchDraw &k : calls) {
            switch (k.kind) {
            case KpBenchDraw::Text: dc.TextOut(k.a, k.b, k.text); break;
            case KpBenchDraw::Box: dc.DrawText(k.text, k.a, k.b, k.c, k.d, k.flags); break;
            case KpBenchDraw::Line:
                dc.MoveTo(k.a, k.b);
                dc.LineTo(k.c, k.d);
                break;
            case KpBenchDraw::Rect: dc.Rectangle(k.a, k.b, k.c, k.d); break;
            }
        }
        dc.EndPage();
    }
    dc.EndDoc();
}

// The same calls in device dots for a bare QPainter: text at its baseline, boxes and lines mapped.
struct KpBenchDevDraw
{
    KpBenchDraw::Kind kind;
    QPointF at;
    QRectF box;
    QLineF line;
    int align = 0;
    QString text;
};
using KpBenchDevPage = QList<KpBenchDevDraw>;

// The font of the bare painter: the print face at the height of the layer's font.
inline QFont KpBenchDeviceFont(const KpDCFont &font, int dpi)
{
    QFont f(font.face.isEmpty() ? CDC::PrintFace(false) : font.face);
    f.setFamilies({f.family(), QStringLiteral("Noto Sans CJK SC")});
    f.setWeight(font.weight >= 600 ? QFont::Bold : QFont::Normal);
    const int h = font.height == 0 ? -12 : font.height;
    f.setPixelSize(std::max(1, int(std::lround(std::abs(h) * double(dpi) / 1440.0))));
    f.setKerning(false);
    return f;
}

inline QList<KpBenchDevPage> KpBenchToDevice(const QList<KpBenchPage> &pages, QPrinter &pr, const QFont &font)
{
    QStringList none;
    CDC map(&none, pr.resolution());
    map.SetMapMode(KP_MM_TWIPS);
    const double ascent = QFontMetricsF(font, &pr).ascent();
    QList<KpBenchDevPage> out;
    for (const KpBenchPage &pg : pages) {
        KpBenchDevPage dp;
        dp.reserve(pg.size());
        for (const KpBenchDraw &k : pg) {
            KpBenchDevDraw d{k.kind, {}, {}, {}, 0, k.text};
            if (k.kind == KpBenchDraw::Text) {
                d.at = map.LPtoDP(k.a, k.b) + QPointF(0, ascent);
            } else if (k.kind == KpBenchDraw::Line) {
                d.line = QLineF(map.LPtoDP(k.a, k.b), map.LPtoDP(k.c, k.d));
            } else {
                d.box = QRectF(map.LPtoDP(k.a, k.b), map.LPtoDP(k.c, k.d)).normalized();
                d.align = Qt::TextSingleLine | ((k.flags & KP_DT_RIGHT) ? Qt::AlignRight : (k.flags & KP_DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft)
                          | ((k.flags & KP_DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
            }
            dp.append(d);
        }
        out.append(dp);
    }
    return out;
}

inline void KpBenchReplayPainter(QPrinter &pr, const QList<KpBenchDevPage> &pages, const QFont &font)
{
    QPainter p(&pr);
    p.setFont(font);
    p.setPen(QPen(Qt::black, 0));
    bool first = true;
    for (const KpBenchDevPage &calls : pages) {
        if (!first)
            pr.newPage();
        first = false;
        for (const KpBenchDevDraw &k : calls) {
            switch (k.kind) {
            case KpBenchDraw::Text: p.drawText(k.at, k.text); break;
            case KpBenchDraw::Box: p.drawText(k.box, k.align, k.text); break;
            case KpBenchDraw::Line: p.drawLine(k.line); break;
            case KpBenchDraw::Rect: p.drawRect(k.box); break;
            }
        }
    }
    p.end();
}
