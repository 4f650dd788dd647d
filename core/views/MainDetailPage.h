// Pieces that the bill view's input and modify pages share.
#pragma once

#include "core/forms/ModCfgReader.h"

#include <QString>
#include <QtGlobal>

struct _st_dhAddInfoParam;
struct KpPageTextOptions;

namespace kpbill {

// Catalogue flag: the data object prints receipts.
inline constexpr int kReceiptFlag = 0x80;
extern const QString kBillSixSpaces;

// A picture of the application's image folder.
QString Img(const char *path);
// The table name begins with "v_" (any case).
bool IsViewTable(quint32 doid);
// The definition's attributes say "readonly|".
bool IsReadOnlyDetail(quint32 doid);
// One of qry, del, upd, prn_stat, export.
bool HasQueryRight(quint32 doid);
bool NeedsPinyin(quint32 doid);
void ResetSums(quint32 doid);
// The head element of a form page with its style and scripts.
QString HeadText(const QString &caption, const KpPageTextOptions &opt);
// The body start to the form's hidden mode inputs.
QString BodyStart(const char *mode);
// Head and body start of a bill page (the pinyin script when a field of the bill uses it).
QString PageStart(quint32 doid, const DetailTableCfg cfg[5], const QString &caption, const QString &hookerJs,
                  bool checkScripts, const char *mode);
// The hooker's head or foot text; used tells whether it replaces the default.
QString AddInfo(int rc, const _st_dhAddInfoParam &p, bool &used);
// The bill table's start to its title cell.
QString TableStart(quint32 doid, int dtCount);
QString Title(const QString &text);
// rowCount_d, maxRowIdx_d and currRowIdx_d.
QString DetailInputs(quint32 d, int n);
// The closing script that runs the set-up statements once the page is ready.
QString StartScript(const QString &setup);
// Receipt printing applies to the data object and is switched on.
bool ReceiptOn(quint32 doid, const STPrintCfg &st);

}  // namespace kpbill
