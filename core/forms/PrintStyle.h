// A data object's print style (fonts and pen widths of printed pages) and the loading of one
// stored record into a name-to-value map.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The eight values at the end of the print parameter records, in this order.
struct _stPrintStyle
{
    qint16 tlfHeight = -350;   // title font height
    qint16 tlfWeight = 500;    // title font weight
    qint16 fnfHeight = -200;   // field-name font height
    qint16 fnfWeight = 300;    // field-name font weight
    qint16 fvfHeight = -180;   // field-value font height
    qint16 fvfWeight = 200;    // field-value font weight
    qint16 grdWidth = 10;      // grid pen width
    qint16 bdrWidth = 17;      // border pen width

    bool operator==(const _stPrintStyle &o) const = default;
};

// Fills the style from the data object's special attributes "FNFHeight", "FNFWeight", "FVFHeight",
// "FVFWeight", "TLFHeight", "TLFWeight", "BdrWidth", "GrdWidth" (absent: the default). 1.
int LoadPrintStyle(_stPrintStyle &style, quint32 doid);

// Reads the record of the data object whose key (the first field) is key into map: the key field and
// every stored field (no separators, print-only, picture or attachment fields), null columns as empty
// texts. A text key is quoted; any other key must be a number. 1 when the record was read; 0 when the
// key is no number for a numeric key, the statement fails or no record has that key.
int LoadRecordByKey(const QString &key, quint32 doid, QHash<QString, QString> &map);
