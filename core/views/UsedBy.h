// The tables that use a data object's records (its "usedBy=|" configuration): the reference check
// before a record goes, the record's operator, and the update of the copies a changed record left in
// those tables.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class CKpDOHooker;
namespace kp::html {
class HtmlDocument;
}

// The usedBy entries of the data object (empty without the key; an empty list is reported).
void GetUsedByList(quint32 doIdx, QStringList &entries);
// One entry: the referencing table and the pairs (referencing column, field of this data object) in
// turn. 0 after its message on a syntax error or a field the data object lacks.
int ParseUsedByEntry(QStringList &pairs, quint32 doIdx, const QString &entry, QString &table);
// 0 when no referencing record exists (msg empty); 1 when one does (msg says which) or when the check
// could not complete (msg may be empty). Callers refuse the deletion on 1.
int CheckIfInfoUsed(quint32 doIdx, const QString &key, QString &msg);
// The record's "operator" column, or empty.
QString GetRecordOperator(quint32 doIdx, const QString &key);
// Carries the changed page values of the record (rowSuffix: a detail row's, or null) into the copies
// held by the referencing tables, inside the caller's transaction and before the record's own update.
// 0 on failure (reported by the data layer, the parser or the hooker); the caller rolls back.
int UpdateLinkedValues(quint32 doIdx, const QString &key, kp::html::HtmlDocument *pDoc, CKpDOHooker *hooker,
                       const QString *rowSuffix);
