// The print context: the fonts and pens of a print style and the working state of the page being
// laid out, with the helpers every print engine shares (printable size, title texts, text bands,
// the printer device).
#pragma once

#include "core/forms/HtmlUtil.h"
#include "core/forms/PrintStyle.h"
#include "platform/print/KpDC.h"
#include "platform/print/PaperTable.h"

#include <QList>
#include <QString>

struct _st_adbdd_field_;
struct _stAdvPrintSetup;
class QPrinter;

// A band of wrapped text for PrintTextBlock (twips; y at or below 0).
struct _stPrintTextBlock
{
    CDC *pDC = nullptr;
    int left = 0;
    int right = 0;
    int y = 0;             // top of the next line; moves down as lines are placed
    int bottom = 0;        // lowest y a line may reach
    int lineHeight = 0;
    int usedWidth = 0;     // result
    int draw = 0;          // 0: only measure and count
    qint16 align = 0;      // 0 left, 1 centred, 2 right
    int skip = 0;          // lines only counted, from the start
    int lineCount = 0;     // lines dealt with (skipped and placed)
    int printed = 0;       // lines placed
    QString text;
    int wordWrap = 0;      // 1: a line ends at a line-break opportunity (between words, around CJK
                           // characters) when one lies within the budget, trailing blanks dropped
};

// The colour of the print style's pens (a 0x00BBGGRR value).
constexpr unsigned KP_PRINT_PEN_COLOR = 0x400040;

class CPrintCtx
{
public:
    CPrintCtx();
    ~CPrintCtx() = default;

    // Fonts and pens.
    KpDCFont titleFont, fnFont, fvFont;
    KpDCPen gridPen, borderPen;

    // Layout state, in twips unless said otherwise.
    int curY = 0, curX = 0;
    int lastCaptionX = 0;
    int pageWidth = 0, pageHeight = 0;
    int oldMapMode = 0;
    int upperHeadHeight = 0, lowerHeadHeight = 0;
    int usableWidth = 0, usableHeight = 0;
    int aveCharWidth = 0, charHeight = 0;
    int pageStartCount = 0, pageStartCapacity = 0;
    int itemCounter = 0;      // bill walk's item counter, or the list's first row still to print
    int spareCounter = 0;
    int detailDOIdx = 0;
    int colWidthSum = 0;
    int usedCols = 0;
    int captionCols = 0, valueCols = 0;
    int colsPerRow = 0;
    int detailRows = 0;
    int serialColWidth = 0;
    int gridColWidth = 0;
    int captionCellWidth = 0, valueCellWidth = 0;
    int gridRowSpan = 0;
    int rowHeightHead = 0;
    int cellByteBudget = 0;
    int textInset = 0;
    int rowHeight = 0;
    int leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    double twipsPerWidthUnit = 0;
    KpDCFont oldFont;
    KpDCPen oldPen;
    int leftX = 0, topY = 0;

    QString scratch;                    // element names ("%s_%d" and the like)
    KpTextMetrics tm;                   // of the font last measured
    _st_adbdd_field_ *field = nullptr;  // the field being printed
    _stPrintTextBlock block;

    // Column widths of the printed list and of the upper list of a two-table print.
    QList<qint32> colWidths;
    QList<qint32> upperColWidths;
    // Sizes both arrays to the lists' column counts, zero-filled.
    void SizeColumns(int cols, int upperCols);
};

QColor KP_ColorFromRef(unsigned colorRef);

// Sets the context's fonts and pens from the style (null: the defaults). 1.
int SetPrintStyle(const _stPrintStyle *pStyle, CPrintCtx *pCtx);
// Subtracts the device's unprintable edges (both sides) from a paper size in centimetres.
void GetPrintableSize(const CDC *pDC, double &widthCm, double &heightCm);
// Title and bottom texts: tabs and "\t" expanded; with a data object, "|caption|" replaced by the
// field's value on the page (the user's name for the field "operator").
QString ExpandPrintText(const QString &text, int doIdx, HtmlDocument *pDoc);
// Places the band's lines (drawn when draw is set); 1 when all fitted above bottom, 0 at a full page.
int PrintTextBlock(_stPrintTextBlock *pBlock);
// End (exclusive) of the line that starts at start within byteBudget GB2312 bytes: at least one
// character, never over the budget otherwise.
int KP_CutPrintLine(const QString &text, int start, int byteBudget);
// The same with word wrapping: the end moves back to the last line-break opportunity within the
// budget, if there is one after start; breaks are the Unicode line-break positions of text.
int KP_CutPrintLineAtBreak(const QString &text, const QList<int> &breaks, int start, int byteBudget);
// The line-break opportunities of a text (positions after which a line may end), ascending.
QList<int> KP_LineBreaks(const QString &text);
// GB2312 bytes of the widest line of a text (lines split at line feeds) and of its widest piece
// between two line-break opportunities (trailing blanks not counted): what a cell needs to show the
// text unwrapped, and at least to wrap it at its breaks only.
void KP_PrintTextBytes(const QString &text, int &lineBytes, int &pieceBytes);
// The lines of a text cut to byteBudget GB2312 bytes each (at least one, empty for no text); with
// wordWrap a line ends at the last line-break opportunity within the budget.
QStringList KP_CutPrintLines(const QString &text, int byteBudget, bool wordWrap);

// What the texts of a printed column ask of its width, gathered text by text (GB2312 bytes).
struct KpColumnTexts
{
    int captionLine = 0, captionPiece = 0;
    int valueLine = 0, valuePiece = 0;
    void AddCaption(const QString &text);
    void AddValue(const QString &text);
    // Twips: need shows every text on one line; least breaks texts only at line-break
    // opportunities, a caption in at most two lines. Both with inset on each side, at least minWidth.
    void Widths(int captionAve, int valueAve, int inset, int minWidth, qint64 &need, qint64 &least) const;
};
// Column widths for a table usable twips wide. w holds the widths the table shares its room by and
// receives the widths. When all needs fit, each column gets its need and the rest is shared as w
// shares it; otherwise the columns narrower than the average share keep their need and the widest
// are cut to one level, never below their least; if even the least widths do not fit, the widest
// least widths are cut to one level.
void KP_FitColumnWidths(const QList<qint64> &need, const QList<qint64> &least, qint64 usable, int minWidth, QList<qint32> &w);
// Whether widths w cut a column's texts where KP_FitColumnWidths would not: below its least, or
// below its need for a column narrower than the average share.
bool KP_ColumnWidthsCutTexts(const QList<qint64> &need, const QList<qint64> &least, qint64 usable, const QList<qint32> &w);

// The printer's description and device mode, each a new record owned by the caller (KpDevNames,
// KpDevMode); 1, or 0 after a message.
int GetPrinterDevice(const QString &printer, void **phDevNames, void **phDevMode);

// A strip printer's geometry for a setup (receipts and slips), from the device: the left margin
// reduced by the unprintable strip but not below 0, the paper's full width, the right margin at
// least twice that strip. Centimetres, and twips as the strip is laid out.
struct KpStripGeometry
{
    double offsetCm = 0, leftCm = 0, rightCm = 0, paperWidthCm = 0;
    int lineHeight = 0, leftX = 0, top = 0, width = 0;   // twips
};
KpStripGeometry KP_StripGeometry(const QPrinter &printer, const _stAdvPrintSetup &setup);
