// Statics the form pages' views share for linked records and picture fields; one instance lives
// for the program (g_pPubViewUtil), made at start-up and destroyed at exit.
#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>
#include <QtGlobal>

struct _st_adbdd_field_;

class CPubViewUtil
{
public:
    virtual ~CPubViewUtil() = default;

    // Shows the picture stored in field fld of srcDO's record with key `key` in the main form of
    // formDO: a null value hides it, else it is written to <app>/temp and the page's picture set to
    // it, fitted to its cell. False after the message when the record cannot be read or written.
    static bool LoadImageField(quint32 srcDO, kp::html::HtmlDocument *doc, quint32 formDO,
                               const _st_adbdd_field_ *fld, const QString &key);
    // The temp file of a picture field: "<table>_<field>" with the stored extension when it is 1 to 8
    // ASCII letters or digits, else none.
    static QString ImageTempPath(const QString &formTable, const QString &fldName, const QString &ext);
};

extern CPubViewUtil *g_pPubViewUtil;
