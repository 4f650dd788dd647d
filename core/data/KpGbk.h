// GBK (code page 936) conversions of the data layer.
#pragma once
#include <QByteArray>
#include <QString>

// GBK bytes of text. stopAtBad: a character GBK cannot hold ends the conversion (the bytes before
// it stay); otherwise it becomes "?".
QByteArray KpToGbk(const QString &text, bool stopAtBad = false);
QString KpFromGbk(const QByteArray &bytes);
