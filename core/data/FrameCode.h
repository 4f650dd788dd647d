// The scrambled form of the navigation definition file datadefine\frame: the XML text as
// UTF-16LE units, each mixed with a key stream of our own. The same call scrambles and unscrambles.
// Qt Core only: the build tool compiles this file too.
#pragma once

#include <QByteArray>
#include <QString>

namespace kpnav {

// Scrambles or unscrambles n 16-bit units in place.
void ScrambleUnits(quint16 *units, qsizetype n);

// The file's bytes for an XML text, and the XML text of a file's bytes (an odd last byte is ignored).
QByteArray ScrambleFrameText(const QString &xml);
QString UnscrambleFrameBytes(const QByteArray &bytes);

}  // namespace kpnav
