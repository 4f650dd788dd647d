// Formal bill numbers: prefix, date part and running number of a new record.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kp::html {
class HtmlDocument;
}

// 1 when a number was made, 0 on failure (after its message); the hooker's own result when it
// made the number. Running numbers are reserved in _tq_billIdSeq on the caller's connection, so
// two connections never receive the same number.
int GetFormalID(quint32 doid, kp::html::HtmlDocument *doc, QString &id, const QString &rowSuffix,
                QStringList *batchIDs, const QHash<QString, QString> *values);

// The running number after max(floor, the last one reserved under key) in _tq_billIdSeq, inside the
// caller's transaction when one is open; false when it cannot be reserved. GetFormalID reserves under
// "<table>|<prefix>".
bool KP_ReserveNumber(const QString &key, qint64 floor, qint64 &number);

// The form builder's services on the hooker table (the bill-number generator without a page).
void KP_InstallFormServices();
