/*
 * Supplies the measuring and drawing steps that printing builds on: fonts and pens from a style,
 * text cut into lines, column widths fitted to texts, and blocks of text placed on a device. Text
 * width is estimated throughout as GetGBByteLen() bytes times a font's average character width, so
 * fitting, cutting and aligning agree with each other. KpColumnTexts gathers the widest texts of a
 * column, its Widths() feed KP_FitColumnWidths(), and PrintTextBlock() later wraps the texts at
 * the same breaks that were measured. Printer lookup and the geometry of strip printing stand
 * apart from this.
 */
#include "core/query/PrintCtx.h"

#include "core/query/AdvPrintSetup.h"

#include "core/data/KpCoreFuncs.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "kpCtrl/KpFonts.h"
#include "platform/print/KpPrinters.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBoundaryFinder>

#include <numeric>

namespace {
int stripTwips(double cm) { return int(cm * 1440 / 2.54); }
}  // namespace

CPrintCtx::CPrintCtx()
{
    SetPrintStyle(nullptr, this);
}

void CPrintCtx::SizeColumns(int cols, int upperCols)
{
    colWidths = QList<qint32>(qMax(0, cols), 0);
    upperColWidths = QList<qint32>(qMax(0, upperCols), 0);
}

// Red sits in the lowest byte: 0x0000FF gives pure red.
QColor KP_ColorFromRef(unsigned colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

// A null style gives the defaults, which is how the constructor fills a fresh context.
int SetPrintStyle(const _stPrintStyle *pStyle, CPrintCtx *pCtx)
{
    if (!pCtx)
        return 1;
    const _stPrintStyle s = pStyle ? *pStyle : _stPrintStyle();
    const QString sans = KP_MapPrintFace(QStringLiteral("黑体"));
    const QString serif = KP_MapPrintFace(QStringLiteral("宋体"));
    pCtx->titleFont = {sans, s.tlfHeight, s.tlfWeight};
    pCtx->fnFont = {sans, s.fnfHeight, s.fnfWeight};
    pCtx->fvFont = {serif, s.fvfHeight, s.fvfWeight};
    const QColor c = KP_ColorFromRef(KP_PRINT_PEN_COLOR);
    pCtx->gridPen = {s.grdWidth, c};
    pCtx->borderPen = {s.bdrWidth, c};
    return 1;
}

// Takes the unprintable edge off twice, as if both sides had the same: 150 pixels at 600 dpi
// remove 1.27 cm. A resolution of 0 leaves that size unchanged.
void GetPrintableSize(const CDC *pDC, double &widthCm, double &heightCm)
{
    if (!pDC)
        return;
    const int dpiX = pDC->GetDeviceCaps(KP_LOGPIXELSX);
    const int dpiY = pDC->GetDeviceCaps(KP_LOGPIXELSY);
    if (dpiX > 0)
        widthCm -= 2.0 * pDC->GetDeviceCaps(KP_PHYSICALOFFSETX) / dpiX * 2.54;
    if (dpiY > 0)
        heightCm -= 2.0 * pDC->GetDeviceCaps(KP_PHYSICALOFFSETY) / dpiY * 2.54;
}

// Replaces names between bars with field values, unless doIdx is 0. Names are compared with
// fldCNName regardless of case; an unknown one stays in the text with its bars, and a bar without
// a partner takes the rest of the text as its name.
QString ExpandPrintText(const QString &text, int doIdx, HtmlDocument *pDoc)
{
    QString out = text;
    out.replace(u'\t', QStringLiteral("    "));
    out.replace(QStringLiteral("\\t"), QString(4, QChar(0x3000)));
    if (doIdx == 0)
        return out;
    _st_adbdd_field_ *head = GetDOFields(quint32(doIdx));
    int pos = 0;
    while (pos < out.size()) {
        const int open = out.indexOf(u'|', pos);
        if (open < 0)
            break;
        const int close = out.indexOf(u'|', open + 1);
        const QString name = close < 0 ? out.mid(open + 1) : out.mid(open + 1, close - open - 1);
        _st_adbdd_field_ *f = head;
        while (f && f->fldCNName.compare(name, Qt::CaseInsensitive) != 0)
            f = f->next;
        if (!f) {
            if (close < 0)
                break;
            pos = close + 1;
            continue;
        }
        const QString value = f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0
                                  ? g_strCurrUserName
                                  : GetHtmlElemAttr(f->fldName, pDoc, QStringLiteral("value"));
        out.replace(open, close < 0 ? out.size() - open : close - open + 1, value);
        if (close < 0)
            break;
        // Going on behind the inserted value keeps a bar inside it from being read as the start of
        // a name.
        pos = open + int(value.size());
    }
    return out;
}

// For a start inside the text the result lies beyond start, whatever the budget; the callers'
// loops rely on this to end.
int KP_CutPrintLine(const QString &text, int start, int byteBudget)
{
    const int n = int(text.size());
    if (start >= n)
        return n;
    int end = qMin(n, GetCharIdxForByteLen(text, start, byteBudget));
    if (end <= start || GetGBByteLen(text.mid(start, end - start)) > byteBudget) {
        // Not even one character fits: the line takes one.
        end = start + ((text.at(start).isHighSurrogate() && start + 1 < n) ? 2 : 1);
    } else if (end < n && text.at(end).isLowSurrogate() && end - 1 > start) {
        --end;   // never split a surrogate pair
    }
    return end;
}

// Gives the offsets where a new line may begin, ascending and with the text's end included: "ab
// cd" gives 3 and 5.
QList<int> KP_LineBreaks(const QString &text)
{
    QList<int> out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Line, text);
    for (qsizetype at = f.toNextBoundary(); at > 0; at = f.toNextBoundary()) {
        // A number keeps its group and decimal separators: "1,091,499.50" is one piece.
        if (at >= 2 && at < text.size() && (text.at(at - 1) == u',' || text.at(at - 1) == u'.') && text.at(at - 2).isDigit()
            && text.at(at).isDigit())
            continue;
        out.append(int(at));
    }
    return out;
}

// With "ab cd ef", breaks 3, 6, 8 and budget 5, the plain cut is 5. Break 3 is noted first, then 6
// wins because only a blank lies between 5 and 6. Without a usable break the word is cut. The
// breaks must ascend, since the loop stops at the first one past the cut.
int KP_CutPrintLineAtBreak(const QString &text, const QList<int> &breaks, int start, int byteBudget)
{
    const int end = KP_CutPrintLine(text, start, byteBudget);
    if (end >= text.size())
        return end;
    // The last break after start and at or before end; a blank run after end still fits as trailing space.
    int best = -1;
    for (int b : breaks) {
        if (b > start && b <= end)
            best = b;
        else if (b > end) {
            int t = end;
            while (t < b && text.at(t).isSpace())
                ++t;
            if (t == b)
                best = b;
            break;
        }
    }
    return best > start ? best : end;
}

// Finds the widest paragraph and the widest piece that cannot be broken, trailing blanks left out:
// "ab cdef\nxyz" gives 7 and 4.
void KP_PrintTextBytes(const QString &text, int &lineBytes, int &pieceBytes)
{
    lineBytes = pieceBytes = 0;
    for (QString para : text.split(u'\n')) {
        para.remove(u'\r');
        lineBytes = qMax(lineBytes, GetGBByteLen(para));
        if (para.isEmpty())
            continue;
        int from = 0;
        const QList<int> breaks = KP_LineBreaks(para);
        for (int b : breaks) {
            int to = b;
            while (to > from && para.at(to - 1).isSpace())
                --to;
            pieceBytes = qMax(pieceBytes, GetGBByteLen(para.mid(from, to - from)));
            from = b;
        }
    }
}

// Line feeds are not treated as paragraph ends here. The result has at least one line, an empty
// one for empty text.
QStringList KP_CutPrintLines(const QString &text, int byteBudget, bool wordWrap)
{
    QStringList lines;
    const int budget = qMax(1, byteBudget);
    const QList<int> breaks = wordWrap ? KP_LineBreaks(text) : QList<int>();
    for (int start = 0; start < text.size();) {
        const int end = wordWrap ? KP_CutPrintLineAtBreak(text, breaks, start, budget) : KP_CutPrintLine(text, start, budget);
        QString line = text.mid(start, end - start);
        if (wordWrap && end < text.size())
            while (line.size() > 1 && line.back().isSpace())
                line.chop(1);
        lines.append(line);
        start = end;
    }
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

void KpColumnTexts::AddCaption(const QString &text)
{
    int line = 0, piece = 0;
    KP_PrintTextBytes(text, line, piece);
    captionLine = qMax(captionLine, line);
    captionPiece = qMax(captionPiece, piece);
}

// Keeps running maxima. The bytes of the whole text are at least those of its widest line or
// piece, so a short text is dismissed without the break search.
void KpColumnTexts::AddValue(const QString &text)
{
    const int bytes = GetGBByteLen(text);
    if (bytes <= valuePiece && bytes <= valueLine)
        return;   // neither wider nor holding a wider piece
    int line = 0, piece = 0;
    KP_PrintTextBytes(text, line, piece);
    valueLine = qMax(valueLine, line);
    valuePiece = qMax(valuePiece, piece);
}

// need holds the widest text on one line, least is the narrowest width that keeps pieces whole,
// and least never exceeds need.
void KpColumnTexts::Widths(int captionAve, int valueAve, int inset, int minWidth, qint64 &need, qint64 &least) const
{
    const qint64 fnAve = qMax(1, captionAve), fvAve = qMax(1, valueAve);
    const qint64 full = qMax(qint64(captionLine) * fnAve, qint64(valueLine) * fvAve);
    // A caption may wrap to half its bytes, rounded up to an even count: 10 bytes give 13 / 4 * 2
    // = 6, unless its widest piece is longer.
    const qint64 low = qMax(qint64(qMax(captionPiece, (captionLine + 3) / 4 * 2)) * fnAve, qint64(valuePiece) * fvAve);
    need = qMax<qint64>(minWidth, full + 2 * inset);
    least = qMin(need, qMax<qint64>(minWidth, low + 2 * inset));
}

// On entry w holds the base widths that set the shares of spare room; on return it holds the
// result, summing to usable. Lists of differing sizes leave w as it was.
void KP_FitColumnWidths(const QList<qint64> &need, const QList<qint64> &least, qint64 usable, int minWidth, QList<qint32> &w)
{
    const int n = int(w.size());
    if (n == 0 || need.size() != n || least.size() != n)
        return;
    auto sumOf = [](const QList<qint64> &v) { return std::accumulate(v.begin(), v.end(), qint64(0)); };
    const qint64 sumNeed = sumOf(need), sumLeast = sumOf(least);
    qint64 sumBase = 0;
    for (qint32 x : w)
        sumBase += x;
    // Widths between lo and hi of each column, cut down to one level from the widest: the highest
    // level whose widths fit the room.
    auto levelled = [n, usable, &sumOf](const QList<qint64> &lo, const QList<qint64> &hi) {
        auto at = [&](qint64 level) {
            QList<qint64> v(n);
            for (int col = 0; col < n; ++col)
                v[col] = qBound(lo.at(col), level, qMax(lo.at(col), hi.at(col)));
            return v;
        };
        // The sum grows with the level, so the range can be halved. Rounding mid up lets a advance
        // when b is a + 1; otherwise the loop would not end.
        qint64 a = 0, b = usable;
        while (a < b) {
            const qint64 mid = (a + b + 1) / 2;
            if (sumOf(at(mid)) <= usable)
                a = mid;
            else
                b = mid - 1;
        }
        return at(a);
    };
    QList<qint64> out(n);
    // Needs of 200 and 300 in 1000 twips with equal bases leave 500 to share, giving 450 and 550.
    if (sumNeed <= usable) {
        // Everything fits on one line: the room left goes to the columns as the base shares it.
        for (int col = 0; col < n; ++col)
            out[col] = need.at(col) + (sumBase > 0 ? (usable - sumNeed) * w.at(col) / sumBase : 0);
    } else if (sumLeast <= usable) {
        // The widest texts wrap, at their breaks; the columns that can keep their texts on one line
        // do, a column narrower than the average share first of all.
        QList<qint64> keep = least;
        for (int col = 0; col < n; ++col)
            if (need.at(col) * n <= usable)
                keep[col] = need.at(col);
        // Needs of 100, 600 and 900 with least widths of 100 in 1000 twips: the first column keeps
        // its 100, and the other two are levelled at 450.
        out = levelled(sumOf(keep) <= usable ? keep : least, need);
    } else {
        // Too many columns for the room: the widest least widths are cut to one level too, so only
        // the texts of those columns wrap inside words.
        out = levelled(QList<qint64>(n, qMin<qint64>(minWidth, usable / n)), least);
    }
    // Rounding leaves a few twips: the widest column takes them (or gives them up).
    int widestCol = 0;
    for (int col = 1; col < n; ++col)
        if (out.at(col) > out.at(widestCol))
            widestCol = col;
    out[widestCol] += usable - sumOf(out);
    for (int col = 0; col < n; ++col)
        w[col] = qint32(out.at(col));
}

// Tells whether a column is narrower than its least width, or wraps although its need is within
// the average share: need 240 of 1000 twips in four columns, width 200.
bool KP_ColumnWidthsCutTexts(const QList<qint64> &need, const QList<qint64> &least, qint64 usable, const QList<qint32> &w)
{
    const int n = int(w.size());
    for (int col = 0; col < n && col < need.size() && col < least.size(); ++col)
        if (w.at(col) < least.at(col) || (w.at(col) < need.at(col) && need.at(col) * n <= usable))
            return true;
    return false;
}

// Places the lines from b->y downwards and returns 1 when the text is finished, 0 when the next
// line would pass b->bottom. y, lineCount and printed keep the progress, so a caller can pass
// lineCount as skip on the next page. With draw off the same steps run without output, which makes
// counting match drawing.
int PrintTextBlock(_stPrintTextBlock *b)
{
    if (!b || !b->pDC)
        return 0;
    CDC *dc = b->pDC;
    const KpTextMetrics tm = dc->GetTextMetrics();
    const int ave = qMax(1, tm.aveCharWidth);
    const int budget = (b->right - b->left) / ave;
    const int inset = b->lineHeight < tm.height ? 0 : (b->lineHeight - tm.height) / 2;
    QStringList lines;
    for (QString para : b->text.split(u'\n')) {
        para.remove(u'\r');
        // Break positions only for a line that wraps.
        const QList<int> breaks = b->wordWrap && GetGBByteLen(para) > budget ? KP_LineBreaks(para) : QList<int>();
        // An empty paragraph yields no line, so blank lines in the text take no room.
        for (int start = 0; start < para.size();) {
            if (!b->wordWrap) {
                const int end = KP_CutPrintLine(para, start, budget);
                lines.append(para.mid(start, end - start));
                start = end;
                continue;
            }
            const int end = KP_CutPrintLineAtBreak(para, breaks, start, budget);
            QString line = para.mid(start, end - start);
            if (end < para.size())
                while (line.size() > 1 && line.back().isSpace())
                    line.chop(1);
            lines.append(line);
            start = end;
        }
    }
    int lastBytes = 0;
    for (const QString &line : lines) {
        if (b->y - b->lineHeight < b->bottom)
            return 0;
        // Skipped lines count but do not move y, so the rest starts at the top of the block.
        if (b->lineCount < b->skip) {
            ++b->lineCount;
            continue;
        }
        lastBytes = GetGBByteLen(line);
        int x = b->left;
        if (b->align == 1)
            x = b->left + (b->right - b->left - lastBytes * ave) / 2;
        else if (b->align == 2)
            x = b->right - lastBytes * ave;
        if (b->draw)
            dc->TextOut(x, b->y - inset, line);
        // The halved inset can lose a twip: line height 400 with font height 245 gives inset 77
        // and a step of 399.
        b->y -= tm.height + 2 * inset;
        ++b->lineCount;
        ++b->printed;
    }
    b->usedWidth = lines.size() == 1 ? lastBytes * ave : b->right;
    return 1;
}

// Both outputs are set only on success, to new objects the caller must free as KpDevNames and
// KpDevMode. What they pointed to before is not freed.
int GetPrinterDevice(const QString &printer, void **phDevNames, void **phDevMode)
{
    if (!phDevNames || !phDevMode) {
        KP_AfxMessageBox(QStringLiteral("GetPrinterDevice:需要提供phDevNames 和phDevMode！"), 0x40);
        return 0;
    }
    KpPrinterInfo info;
    if (!KpPrinters::Find(printer, info)) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("GetPrinterDevice: 找不到打印机 \"%1\"").arg(printer));
        KP_AfxMessageBox(QStringLiteral("GetPrinterDevice:OpenPrinter 失败！"), 0x40);
        return 0;
    }
    // The PDF entry is exempt from the system printer lookup.
    if (!info.isPdf && QPrinterInfo::printerInfo(info.name).isNull()) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("GetPrinterDevice: 读不到打印机 \"%1\" 的信息").arg(info.name));
        KP_AfxMessageBox(QStringLiteral("GetPrinterDevice:GetPrinter 失败！"), 0x40);
        return 0;
    }
    auto *names = new KpDevNames;
    names->driver = info.isPdf ? QStringLiteral("PDF") : QStringLiteral("CUPS");
    names->device = info.name;
    names->port = info.isPdf ? info.outputFolder : info.port;
    *phDevNames = names;
    *phDevMode = new KpDevMode(info.devMode);
    return 1;
}

// The left margin is reduced by the strip the printer cannot reach, but not below 0: margin 1.5 cm
// with offset 0.5 cm leaves 1.0. The right margin is at least twice that offset. On 21 cm paper
// with 1.0 cm left on both sides the width is 11905 - 566 - 566 = 10773 twips.
KpStripGeometry KP_StripGeometry(const QPrinter &printer, const _stAdvPrintSetup &s)
{
    KpStripGeometry g;
    const int dpi = qMax(1, printer.resolution());
    const QRect full = printer.pageLayout().fullRectPixels(dpi);
    const QRect paint = printer.pageLayout().paintRectPixels(dpi);
    g.offsetCm = paint.left() * 2.54 / dpi;
    g.leftCm = qMax(0.0, s.leftMargin - g.offsetCm);
    g.paperWidthCm = full.width() * 2.54 / dpi;
    g.rightCm = qMax(s.rightMargin, 2 * g.offsetCm);
    g.lineHeight = s.rowHeight * 20;
    g.leftX = stripTwips(g.leftCm);
    g.top = stripTwips(s.topMargin);
    g.width = stripTwips(g.paperWidthCm) - stripTwips(g.rightCm) - stripTwips(g.leftCm);
    return g;
}
