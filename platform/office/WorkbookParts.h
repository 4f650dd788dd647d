// The readers of the sheet parts of an .xlsx file (a sheet, the shared strings): one pass over the
// bytes for what those parts hold, and the stream reader for whatever that pass does not know.
#pragma once

#include "platform/office/Workbook.h"

#include <QByteArray>

namespace kp::office::parts {

struct Styles
{
    QList<CellKind> kinds;   // of each cell style
    double dateShift = 0;    // 1462 in the 1904 date system
};

// False when the part holds a construct the pass does not know (comments, CDATA, prefixed
// elements, other entities, damaged XML, ...): then the stream reader reads the part.
bool SharedStringsFast(const QByteArray &xml, QStringList &out);
bool SheetFast(const QByteArray &xml, const QStringList &strings, const Styles &styles, Sheet &sheet);

// The stream reader. False with xmlError when the part is no sound XML.
bool SharedStringsStream(const QByteArray &xml, QStringList &out, QString &xmlError);
enum class SheetRead { Done, Damaged, BadXml };
SheetRead SheetStream(const QByteArray &xml, const QStringList &strings, const Styles &styles, Sheet &sheet,
                      QString &xmlError);

}  // namespace kp::office::parts
