// The print setup record and the print parameter records that carry it (value records, copied whole).
#pragma once

#include "core/forms/PrintStyle.h"

#include <QList>
#include <QString>

class CDC;
class CAdvListCtrl;
class QWidget;
namespace kp::html {
class HtmlDocument;
}

// A text of at most N - 1 characters (the room of an N-unit buffer with its terminator).
template <int N>
class KpBoundedText
{
public:
    static constexpr int kMax = N - 1;
    KpBoundedText() = default;
    KpBoundedText(const QString &s) : m_text(s.left(kMax)) {}
    KpBoundedText &operator=(const QString &s)
    {
        m_text = s.left(kMax);
        return *this;
    }
    const QString &str() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    void clear() { m_text.clear(); }
    bool operator==(const KpBoundedText &) const = default;

private:
    QString m_text;
};

struct _stAdvPrintSetup
{
    int forBill = 0;          // 1 a bill (form or receipt), 0 a list or statistics table
    int forReceipt = 0;       // 1 the bill's receipt (small-ticket printer)
    int forAttSlip = 0;       // 1 an attendance slip (overrides the two above for the files)
    int doIndex = 0;
    double topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;   // cm
    double paperWidth = 0, paperHeight = 0;                                     // cm
    double logoTopMargin = 0, logoLeftMargin = 0;                               // cm from the page's edges
    int rowHeight = 0;        // points
    int direction = 0;        // 0 portrait, 1 landscape
    int titleAlign = 1;       // 0 left, 1 centre, 2 right
    int bottomAlign = 2;
    int defCount = 1;
    int printHeadFirstPage = 0;
    int notPrintGridLine = 0;
    int printLogo = 0;
    int autoLoadTemplate = 0; // 1 once saved
    KpBoundedText<16> paperType;
    KpBoundedText<1024> titleCtnt;
    KpBoundedText<1024> btmCtnt;
    KpBoundedText<256> defPrinter;

    bool operator==(const _stAdvPrintSetup &) const = default;
};

// Content bits of _stBillPrintParam::printFlag.
enum : quint16 {
    KP_PF_MAIN = 0x0001,        // the main record; bits 1..5: detail-table entries 0..4
    KP_PF_AUDIT = 0x8000,       // the approval records
};

struct _stBillPrintParam
{
    int doIndex = 0;
    int preview = 0;
    int notPrompt = 0;
    CDC *printDC = nullptr;
    int **pageStarts = nullptr;
    qint16 currPage = 0;
    qint16 pageCount = 0;
    quint16 printFlag = 0;
    kp::html::HtmlDocument *htmlDoc = nullptr;
    _stAdvPrintSetup setup;
    _stPrintStyle printStyle;
};

struct _stStatPrintParam
{
    int firstTable = 0, lastTable = 0;   // from 1
    int preview = 0;
    int singleTable = 0;
    int doIndex = 0;
    int recFrom = 0, recTo = 0;
    int pageFrom = 0, pageTo = 0;
    int currPage = 0;
    int pageCount = 0;
    int titleOverflow = 0;   // pages the title fills beyond the first
    int lastRowPage = 0;
    int **pageStarts = nullptr;           // three integers per page
    CDC *printDC = nullptr;
    CAdvListCtrl **lists = nullptr;       // one list per table
    QWidget *statView = nullptr;
    _stAdvPrintSetup setup;
    _stPrintStyle printStyle;
    // The column widths (twips) the counting laid the page table out with; the pages draw with them.
    QList<qint32> colWidths, upperColWidths;
};
