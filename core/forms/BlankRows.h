// Blank rows of a bill's detail tables: the empty rows the input and modify pages add after the
// stored ones hold only the fields' defaults (today's date and the like) until a user types into
// them. The saves skip such a row; the bill prints leave it out.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

// Fields that never reach a detail row's statement: separators, pictures, attachments, print-only fields.
bool KP_IsUnstoredDetailField(const _st_adbdd_field_ *f);
// Whether the user can type into the field's control on a page (not hidden, not read-only).
bool KP_IsEditableDetailField(const _st_adbdd_field_ *f);
// Whether a row value (trimmed, in its stored form) counts as typed: not empty, in an editable
// control, and not the field's default (def, the field's GetFieldDefVal; for a date-time whose
// default is the clock, not of the default's day).
bool KP_IsEnteredDetailValue(const _st_adbdd_field_ *f, const QString &value, const QString &def);

// The blank-row test of one detail table on a page; the fields' defaults are read once.
class KpBlankRowTest
{
public:
    explicit KpBlankRowTest(quint32 detailDO);
    // Row r carries a stored record: its key input (KPIsIDField) holds a key.
    bool IsStored(kp::html::HtmlDocument *doc, int r) const;
    // Row r is no stored record and none of its values was typed; a value that is no date in a date
    // field counts as typed.
    bool IsBlank(kp::html::HtmlDocument *doc, int r) const;

private:
    struct Field
    {
        const _st_adbdd_field_ *fld;
        QString def;
    };
    const _st_adbdd_field_ *m_key = nullptr;
    QList<Field> m_fields;
};
