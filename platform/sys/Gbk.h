// GBK (code page 936) <-> UTF-16 through iconv, and the GB byte counts of texts.
#pragma once
#include <QByteArray>
#include <QString>

namespace kp::sys {

enum class GbkUnmappable {
    Replace, // each character GBK cannot hold becomes "?"
    Stop     // conversion ends before the first such character
};

// UTF-16 -> GBK bytes (no terminator).
QByteArray toGbk(const QString &text, GbkUnmappable mode = GbkUnmappable::Replace);
// GBK bytes -> UTF-16; an invalid byte becomes "?".
QString fromGbk(const QByteArray &bytes);
inline QString fromGbk(const char *bytes, qsizetype len) { return fromGbk(QByteArray(bytes, len)); }
// True when every character of text has a GBK form.
bool isGbkEncodable(const QString &text);

// Length in GB2312 bytes as the system counts it: 2 for each character from U+0100 on, 1 for others.
int gbByteLen(const QString &text);
// Length of the real GBK form (unmappable characters count 1, as their "?").
int gbkByteLen(const QString &text);

} // namespace kp::sys
