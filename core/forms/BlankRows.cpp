/*
 * Decides whether a row of a detail table on a page still holds nothing but defaults. The
 * constructor walks the table's fields once and keeps those a user can fill in, each with its
 * default; IsBlank compares a page row with them, and a single typed value is enough to make the
 * row count.
 */
#include "core/forms/BlankRows.h"

#include "core/base/FieldKinds.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FieldSql.h"
#include "platform/html/HtmlDocument.h"

namespace {

bool blankRowCtrlHas(const _st_adbdd_field_ *f, const char *word) { return f->inputCtrl.contains(QLatin1String(word)); }

}  // namespace

bool KP_IsUnstoredDetailField(const _st_adbdd_field_ *f)
{
    const QString &t = f->dataType;
    return t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0
           || f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive) || t.contains(QLatin1String("image"))
           || t.contains(QLatin1String("attach")) || t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0
           || blankRowCtrlHas(f, "|printonly|");
}

bool KP_IsEditableDetailField(const _st_adbdd_field_ *f)
{
    return !blankRowCtrlHas(f, "hidden") && !blankRowCtrlHas(f, "inpHdn") && !blankRowCtrlHas(f, "|readonly|");
}

bool KP_IsEnteredDetailValue(const _st_adbdd_field_ *f, const QString &value, const QString &def)
{
    if (value.isEmpty() || !KP_IsEditableDetailField(f) || value == def)
        return false;
    // A clock default (now, to the second) was written when the page was built, seconds or minutes
    // before this read: the same day counts as the default.
    const bool clock = f->dataType.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive) && def.size() > 10;
    // The first 10 characters are the day. With a default of the 1st at 09:00:10, a value of the
    // 1st at 09:02:00 counts as the default and one of the 2nd as typed.
    return !(clock && value.size() > 10 && value.left(10) == def.left(10));
}

KpBlankRowTest::KpBlankRowTest(quint32 detailDO)
{
    const _st_adbdd_do_ *blk = GetDOBlock(detailDO);
    m_key = GetDOFields(detailDO);
    for (const _st_adbdd_field_ *f = m_key; f; f = f->next) {
        // The key, numbers and the bill link are the system's; the operator is the user's name.
        if (f == m_key || f->keyType == u'1' || f->keyType == u'2' || KP_IsUnstoredDetailField(f)
            || !KP_IsEditableDetailField(f) || kpsave::IsOperatorField(f)
            || (blk && !f->fkCfg.isEmpty() && f->fkCfg == blk->dataSource))
            continue;
        // The entry points into the loaded definition, so the test must not outlive it.
        m_fields.append({f, GetFieldDefVal(f)});
    }
}

bool KpBlankRowTest::IsStored(kp::html::HtmlDocument *doc, int r) const
{
    if (!doc || !m_key)
        return false;
    const kp::html::HtmlElem e = doc->element(kpdt::RowCtrl(m_key->fldName, r));
    return e && doc->attribute(e, kpdt::IsIDField) == QLatin1String("1") && !doc->attribute(e, QStringLiteral("value")).trimmed().isEmpty();
}

bool KpBlankRowTest::IsBlank(kp::html::HtmlDocument *doc, int r) const
{
    // Without a page the answer is false, so an unread row is not taken for blank.
    if (!doc || IsStored(doc, r))
        return false;
    for (const Field &x : m_fields) {
        QString value = KP_PageValue(doc, kpdt::RowCtrl(x.fld->fldName, r)).trimmed();
        if (value.isEmpty())
            continue;
        // The comparison with the default is one of text, so a date is first brought to its stored
        // form; the same day written differently would otherwise look typed.
        if (kpsave::IsFormDateType(x.fld->dataType)) {
            QString out;
            if (!kpsave::NormalizeFormDate(x.fld->dataType, value, out))
                return false;
            value = out;
        }
        if (KP_IsEnteredDetailValue(x.fld, value, x.def))
            return false;
    }
    // A table without any field to compare also ends here: each of its unstored rows is blank.
    return true;
}
