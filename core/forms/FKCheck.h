// Checks of linked values shared by the form pages and the record save engine.
#pragma once

#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"

#include <QString>
#include <QtGlobal>

struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

// 0 when a branch key or name lies outside the branches the user manages since logging in; with
// quiet 0 the refusal is shown first. A multi-select value is checked part by part; the first part
// that fails goes into badPart when given.
int CheckInManagedList(const _st_adbdd_field_ *fld, quint32 doid, const QString &value, int multiSelect,
                       int quiet = 0, QString *badPart = nullptr);

// Every linked value of the page's form (rowSuffix empty) or detail row names a record of its linked
// data object; hidden linked keys of the main form are first brought into line with their visible
// fields. insert 1 on the input page, 0 on the modify page, where a link that no longer resolves
// passes while the stored record still holds it. hiddenKind 1 (rows of the batch-input page) leaves
// fields marked "hidden" or "qryHdn" out of the messages. 0 after a message, or silently on a
// configuration or database problem.
int CheckFKValid(kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix, int insert,
                 const QString &rowLabel, int hiddenKind);
// Brings one hidden linked key into line with the visible fields it shares with its linked data
// object; may write the hidden element. coFieldFlag 1 leaves out co-fields marked "hidden" or "qryHdn".
int SyncHiddenFKValue(const QString &rowSuffix, kp::html::HtmlDocument *pDoc, quint32 doIdx,
                      const _st_adbdd_field_ *hidFld, int coFieldFlag, int insert);
// 1 when the records the field's linked condition names are missing (or its form is not supported);
// 0 when they exist, when there is nothing to check, or on a configuration or database problem.
int CheckFKCdtnRows(const QString &fldName, kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix);
// One term "do.field" or "field" of a linked condition: the data object's name and the field's
// condition on the page value (ending in " and "); 0 for a data object or field that does not exist.
int ParseFKCdtnTerm(kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &term, const QString &rowSuffix,
                    QString &doName, QString &cdtn);

// The refusal of a linked value without record ("desc 的 【...】 无效！..."); the linked data object's
// hooker may word it; audited tells that only approved records counted.
QString KP_InvalidFKText(quint32 target, const QString &desc, int audited);
// Looks for a row of the linked data object, approved ones only where its approval is in force:
// 1 with found set (and the first column in *first), 0 when the statement cannot be built or opened.
// While a KpLinkedRowsOnce lives on the thread, a look-up asked before is answered as it was then.
int KP_FindLinkedRow(quint32 target, const QString &fields, const QString &where, bool &found, int &audited,
                     QString *first = nullptr);
// A look-up of linked rows as it was answered.
struct KpLinkedRowAnswer
{
    bool found = false;
    bool hasFirst = false;
    QString first;
    int audited = 0;
};
// The look-ups of linked rows, each statement run once while the scope lives (the outermost scope of
// the thread counts): for the rows of a table formed before any of them is written, whose checks all
// see the database as it stands.
class KpLinkedRowsOnce
{
public:
    using Memo = KpThreadMemoScope<KpLinkedRowsOnce, QHash<QString, KpLinkedRowAnswer>>;
    // The condition of a linked field's value, by field and value (the field's definition stays).
    using Cdtns = KpThreadMemoScope<struct KpLinkedCdtnsTag, QHash<QString, QString>>;

private:
    Memo m_rows;
    KpDONamesOnce m_names;
    Cdtns m_cdtns;
    KpFKConfigsOnce m_configs;
};

// The linked data object's field of that name (ignoring case); for the user and role objects only
// before their first separator.
const _st_adbdd_field_ *KP_LinkedDOField(quint32 target, const QString &name);
// A page value of a numeric field must be a number before it enters a condition: 0 after the format
// message (with the row label when given) and focus on the element.
int KP_PageNumberOk(kp::html::HtmlDocument *pDoc, const _st_adbdd_field_ *fld, const QString &value,
                    const QString &elemName, const QString &rowLabel);
