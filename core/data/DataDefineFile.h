// Data-definition files: the data-object block, the field records, their byte coding
// (UTF-16LE slots, little-endian numbers) and the authored text form compiled by mkdatadefine.
// Qt Core only: the build tool compiles this file too.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// One data object's settings as a whole.
struct _st_adbdd_do_ {
    QString tableName;      // w128
    QString dataSource;     // w128
    QString doAttrs;        // w2048
    QString formWidthCfg;   // w16
    QString hasSum;         // w8
    QString selectListJet;  // w1024
    QString selectListSql;  // w1024
    QString fixedCdtn;      // w1024
    QString sqlTail;        // w1024
    QString dupCheckCfg;    // w256
    QString uniqueCfg;      // w256
    qint32 colsPerRow = 0;
};

// One field of a data object; the records of one object are chained through next.
struct _st_adbdd_field_ {
    QString fldName;        // w128
    QString fldCNName;      // w128
    QString fkCfg;          // w128
    QChar keyType;          // w1, no terminator: '0', '1' or '2'
    QString dataType;       // w64
    QString length;         // w16
    QString optional;       // w6
    QString span;           // w16
    QString width;          // w16
    QString align;          // w16
    QString attrText;       // w1024
    QString selType;        // w64
    QString inputCtrl;      // w64
    double sumVal = 0;
    _st_adbdd_field_ *next = nullptr;
};

namespace kpdd {

constexpr int kDOBlockSize = 13876;
constexpr int kFieldRecSize = 3360;

// Slot widths in UTF-16 units (terminator included).
struct SlotInfo {
    const char *name;
    int offset;
    int width;
};
const QList<SlotInfo> &doSlots();     // the text slots of the block, in file order
const QList<SlotInfo> &fieldSlots();  // the text slots of a field record, in file order (keyType included)

QByteArray EncodeDOBlock(const _st_adbdd_do_ &blk);
void DecodeDOBlock(const char *data, _st_adbdd_do_ &blk);     // data holds kDOBlockSize bytes
QByteArray EncodeFieldRec(const _st_adbdd_field_ &fld);
void DecodeFieldRec(const char *data, _st_adbdd_field_ &fld);  // data holds kFieldRecSize bytes; next is left null

// A whole file: the block and N >= 1 records. Decode fails on any other length.
QByteArray EncodeFile(const _st_adbdd_do_ &blk, const QList<_st_adbdd_field_> &flds);
bool DecodeFile(const QByteArray &bytes, _st_adbdd_do_ &blk, QList<_st_adbdd_field_> &flds);

// Authored text form (see docs/data.md). Parse reports the first fault with its line number.
struct DefineText {
    QString doName;  // the data object's file name; taken from the source file's name
    _st_adbdd_do_ blk;
    QList<_st_adbdd_field_> flds;
};
bool ParseDefineText(const QString &text, DefineText &out, QString *err);
QString FormatDefineText(const DefineText &def);

// The texts that do not fit their slots (name and length), empty when all fit.
QStringList CheckSlotWidths(const DefineText &def);

// Access to a field's slot by its name (the names of fieldSlots()).
QString FieldSlot(const _st_adbdd_field_ &fld, const char *name);

}  // namespace kpdd
