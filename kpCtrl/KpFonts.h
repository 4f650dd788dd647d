// Font faces named by the system's texts, mapped to the installed CJK fonts.
#pragma once
#include <QFont>
#include <QString>

// The installed family standing in for a face name ("宋体", "黑体", "幼圆"); other names unchanged.
QString KP_MapFontFace(const QString &strFace);
// The family printed for a face: every face prints in the monospaced CJK family, so a line's width
// is its GB2312 byte count times half an ideograph.
QString KP_MapPrintFace(const QString &strFace);

// A font of the given face with a character-cell height in pixels and a weight (400 normal, 700 bold).
QFont KP_MakePixelFont(const QString &strFace, int nPixelHeight, int nWeight = 400);

// A font of the given face and size in tenths of a point, at 96 pixels an inch.
QFont KP_MakePointFont(const QString &strFace, int nPointSize10);
