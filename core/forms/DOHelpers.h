// Data-object data helpers: form columns, the own-record test, linked-record checks, the branches
// of a bill, the rewrite of the sync journal, classification settings and attachment limits.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

int GetFormColsPerRow(quint32 doid);
int IsNotOwnRecord(quint32 doid, const QString &key);
bool CheckFKSourceRecord(kp::html::HtmlDocument *doc, quint32 doid, const QString &fldName, const QString &rowSuffix);
bool GetBillBranchIDs(quint32 doid, kp::html::HtmlDocument *doc, const QString &key, QStringList &ids);
// Runs on the caller's connection; a failure leaves the journal as it was.
bool FixWaitSynQueue(const QStringList *soIDs, const QString *tempKey, const QString &transId, quint32 doid,
                     kp::html::HtmlDocument *doc, const QString &formalKey);
bool ParseSortByCfg(QStringList &captions, QString &defCaption, quint32 doid, int *defWidth);
bool LoadMLSortInfo(const QString &caption, QStringList &cols, quint32 doid);
bool GetAttachSizeLimit(const _st_adbdd_field_ *fld, qint64 &hardLimit, qint64 &recLimit);
bool AddBillAttachDetail(quint32 doid);
