// What the pages of the single-table view share: rights, the page head and body start, the print
// menu and links, the start-up script.
#pragma once

#include <QString>
#include <QtGlobal>

class CCtrlAndWBView;
class CKpDOHooker;

namespace kpstv {

// One of qry, del, upd, prn_stat, export.
bool AnyQueryRight(quint32 doid);
// The table is a database view ("v_").
bool IsDbView(quint32 doid);
bool NeedsPinyin(quint32 doid);
// "<html><head>" with the caption, the style sheet and the scripts, "</head>".
QString PageHead(quint32 doid, const QString &hookerJs, bool checkScripts);
// The body, the tool-tip layer and the linked-record button; a line break and "<br>" after it, or
// "<br>" alone.
QString BodyStart(bool lineBreak);
// The form with its mode input and the formula-chain inputs.
QString FormStart(const QString &mode);
// Receipts can be printed (catalogue flag 0x80 and receipt printing enabled); ok 0 when the receipt
// settings cannot be read.
bool ReceiptsAvailable(quint32 doid, int &ok);
QString PrintMenu(CKpDOHooker *hooker, quint32 doid, bool receipts, int customPrint);
// The print link: the pop-up menu's or the direct normal print.
QString PrintLink(bool popUp);
QString ClearLink();
QString ImportLink();
// The script that runs once the page is ready: the formula set-up, the presets, the "inited" mark.
QString StartupScript(const QString &formulas, const QString &presets, bool modify);

} // namespace kpstv
