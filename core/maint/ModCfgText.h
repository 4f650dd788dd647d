// Small helpers the module configuration pages share: texts, quoting, the field kinds they test.
#pragma once

#include "core/base/DataDefine.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpString.h"
#include "platform/win/MessageBoxService.h"

#include <QString>

namespace kpmodcfgui {

inline constexpr int kReceiptFlag = 0x80;
inline constexpr int kCustomViewFlag = 0x04;

inline QString S(const char16_t *s) { return QString::fromUtf16(s); }
// A value inside single quotes, its quotes doubled.
inline QString q(const QString &t) { return CKpString::QuoteValue(t); }
// The information box; the answer.
inline int box(const QString &text, unsigned type = MB_ICONINFORMATION) { return KP_AfxMessageBox(text, type); }
// The detail-link field: its linked-record text is the data object's data source.
inline bool isDetailLink(const _st_adbdd_field_ *f, const _st_adbdd_do_ *blk)
{
    return f && blk && !f->fkCfg.isEmpty() && f->fkCfg == blk->dataSource;
}

}  // namespace kpmodcfgui
