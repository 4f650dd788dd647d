// SQL pieces that depend on a data object's definition: the table to write, the row key and its
// condition, the branch and own-record conditions, and the linked-record configuration.
#pragma once

#include "core/forms/FormEnv.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct _st_adbdd_field_;
namespace kp::html {
class HtmlDocument;
}

QString GetDOUpdTable(quint32 doid);
// Points the data layer's lookups of a data object (table to write, key field, data source) at the
// loaded definitions; the ones already set stay.
void KP_BindDataEnvToDefinitions();
QString GetDOSelectClause(quint32 doid, bool convert);
bool GetIDColsCdtn(const QString &keyExpr, quint32 doid, const QString &values, QString &cdtn);
// Joiner mode 2 ends a non-empty condition with " and  ", any other with " and ".
QString GetValueListCdtn(const QString *prefix, quint32 doid, bool includeSODO, int joinerMode);
QString GetOperatorFilter(quint32 doid, bool skipSODO, int joinerMode, const QString *prefix);
void GetFKCondition(quint32 doid, const QString &fldName, QString &cdtn);
bool GetMLSortCols(QStringList &cols, const _st_adbdd_field_ *fld, QString *optText);
void StripFKOptions(QString &cfg);
// A linked-field configuration as ParseFKConfig gives it.
struct KpFKConfigParsed
{
    QString linkedDO, cdtn, readable;
    int multiSelect = 0;
};
// While a scope lives on the thread (the outermost counts), a configuration that reads no control of the
// page is parsed once per field and text (the hooker is still asked for the text): for work during which
// the catalogue and the user's rights stay as they are.
using KpFKConfigsOnce = KpThreadMemoScope<struct KpFKConfigsTag, QHash<QString, KpFKConfigParsed>>;
bool ParseFKConfig(quint32 doid, kp::html::HtmlDocument *doc, const QString &fldName, QString &linkedDO,
                   QString &cdtn, int &multiSelect, QString &readable, const QString *suffix,
                   const QHash<QString, QString> *values);
// The same for a field of the data object's definitions.
bool ParseFKConfig(quint32 doid, kp::html::HtmlDocument *doc, const _st_adbdd_field_ *fld, QString &linkedDO,
                   QString &cdtn, int &multiSelect, QString &readable, const QString *suffix,
                   const QHash<QString, QString> *values);

// Page reads of the helpers: the "value" of a named control, its focus, one kpExtAttr pair.
QString KP_PageValue(kp::html::HtmlDocument *doc, const QString &name);
void KP_PageFocus(kp::html::HtmlDocument *doc, const QString &name);
bool KP_PageExtAttr(kp::html::HtmlDocument *doc, const QString &name, const QString &key, QString &value);
