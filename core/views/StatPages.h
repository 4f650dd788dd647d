// The two pages of the statistics view: the input page (conditions and the statistics menu) and
// the result strip under the lists (readable condition and buttons).
#pragma once

#include <QString>
#include <QtGlobal>

// "统计" shows when one of the query, print-statistics and export rights is held.
bool KP_StatCanRun(quint32 doid);
// The input page of doid; verifyJs is its query form's check script.
QString KP_StatInputPageHtml(quint32 doid, const QString &verifyJs);
// The result page with the readable condition (HTML as it is) and the page command script.
QString KP_StatResultPageHtml(quint32 doid, const QString &cdtnText, const QString &pageJs);

// The command of a completed navigation: "about:blank" + text gives the text, another "about:"
// address loses its first six characters, "about:blank" itself gives the empty text; other
// addresses are returned as they are.
QString KP_StatNavCommand(const QString &url);
// Which page a command writes: 1 the input page, 5 the result page, 0 none of the view's own.
int KP_StatNavPage(const QString &command);
