// Save engine of records that do not come from a page: the list's in-place rows, the rows of an
// imported workbook and the append steps of the bill save.
#pragma once

#include "core/base/FieldKinds.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QDate;
struct _st_adbdd_field_;
class CKpDOHooker;
namespace kp::html {
class HtmlDocument;
}

// What the engine reads of an import run (the import fills it).
struct _stImpRunCtx {
    int resBillID = 0;                       // keep the file's bill numbers
    QStringList saSheetNames;                // sheet names of the workbook
    QList<QStringList> saSheetCols;          // column names of each sheet
    QHash<QString, QString> mapAppend;       // main key -> "1" when the bill exists already
    QHash<QString, QString> mapKey;          // file key -> key given to the bill
    QString strTransName;                    // the import's named transaction
    // The main sheet's row of a main key: the first `count` columns of `cols` (a select list) as a
    // query of the sheet by that key reads them. 1 found, 0 no such row, -1 not known (query it).
    std::function<int(const QString &cols, int count, const QString &key, QStringList &values)> mainRow;
};

constexpr int kDOSaveMaxFields = 512;

struct _stDOSaveParam {
    _stDOSaveParam();
    ~_stDOSaveParam();

    int nFieldCnt;
    int nNumberingMode;
    quint32 dwDOIdx;
    quint32 dwMainDOIdx;
    _st_adbdd_field_ *pFields[kDOSaveMaxFields];
    QStringList saFieldNames;
    QStringList saMainFldNames;
    QStringList saMainFldCaps;
    QString strMainColList;
    QHash<QString, QString> mapValues;
    QString strMainKey;
    int bMainRec;
    int bTotalRow;
    int bAppend;
    int bKeyGiven;
    _stImpRunCtx *pImpCtx;
    QString strErr;
    _st_adbdd_field_ *pErrField;
};

using KpValueMap = QHash<QString, QString>;

int PrepareDOSaveParam(_stImpRunCtx *impCtx, quint32 doIdx, _stDOSaveParam &rec, quint32 mainDOIdx,
                       const QStringList &fieldNames);
int VerifyDORecord(_stDOSaveParam &rec, const KpValueMap &values);
int InsertDORecord(_stDOSaveParam &rec, QString &key, const KpValueMap &values, int ownTrans, int verify);

// Steps, usable one by one.
int NormalizeRecordValues(_stDOSaveParam &rec, const KpValueMap &values);
int PrepareRecordKey(_stDOSaveParam &rec);
int CheckRequiredValues(_stDOSaveParam &rec);
int CheckFieldValues(_stDOSaveParam &rec);
int CheckNoDupField(_stDOSaveParam &rec, _st_adbdd_field_ *fld, const QString &value);
int CheckUniqueGroups(_stDOSaveParam &rec);
int MoveImportedDetailRows(_stDOSaveParam &rec, const QString &newKey, const QString &oldKey);

// append: detail rows appended to an existing bill, the main row of an imported detail row, and
// the temporary bill ids of the login-server mode (billIDMap keeps temporary id -> formal number).
// The caller's value of a field (names compared without case), trimmed.
QString CallerValue(const KpValueMap &values, const QString &name);
int CanAppendDetailRows(quint32 doIdx);
int CheckAppendDetailRec(_stDOSaveParam &rec, int *append, QString &key, quint32 doIdx, kp::html::HtmlDocument *page);
int CheckDupAfterAppend(_stDOSaveParam &rec, quint32 mainDOIdx, const QString &mainKey);
// Moves the bill's new detail rows under key, checks them and tells the hooker.
int AppendDetailRows(_stDOSaveParam &rec, CKpDOHooker *hooker, const QString &key, const KpValueMap &values);
// Key of an imported detail row: the main row is read from the main sheet's table.
int PrepareDetailRecordKey(_stDOSaveParam &rec);
int UsesTempBillIDs();
// 0 when the key field is too short for a unique temporary id.
int NewTempBillID(const _st_adbdd_field_ *keyFld, QString &id);
// Replaces the map row of tmpID (none when formalID is empty).
int MapTempBillID(const QString &table, const QString &tmpID, const QString &formalID, int keep);
int ReadFormalBillID(const QString &tmpID, QString &formalID);

// link: completion from linked records (run by CheckRequiredValues), hidden linked keys, drop-down
// values and the existence of linked records (approved ones where the target is approved).
int FillFromLinkedRecords(_stDOSaveParam &rec);
int ResolveHiddenFKFields(_stDOSaveParam &rec);
int ResolveHiddenFKValue(_stDOSaveParam &rec, _st_adbdd_field_ *fld);
int CheckRecordFKs(_stDOSaveParam &rec);


// Formulas: import rules ("impForm") and calculated fields ("impCalc"). Field values enter an
// expression only as checked numbers or quoted texts; a divisor that is empty or 0 refuses the save.
int TokenizeFormula(const QString &expr, QStringList &shownTokens, QStringList &valueTokens, QStringList &kinds);
int EvalFormula(_stDOSaveParam &rec, double &result, quint32 doIdx, QString &shown, QString &expr, int fromWorkbook,
                const QString &key);
int CheckImpForm(_stDOSaveParam &rec);
int CheckNotNullFormula(_stDOSaveParam &rec, QString &formula, QString &left);
int EvalFormulaCdtn(_stDOSaveParam &rec, int *holds, QString &shown, QString &cdtn);
int ApplyImpCalc(_stDOSaveParam &rec, quint32 doIdx, const QString &key, int writeToDb, KpValueMap *values);
int CompareTextByOp(const QString &value, const QString &op, const QString &operand);
int CompareNumByOp(const QString &value, const QString &op, const QString &operand);
int CompareDateByOp(const QString &value, const QString &op, const QString &operand);
namespace kpsave {
// A number written with the field's number format.
QString FormatFieldNumber(const _st_adbdd_field_ *f, double value);
// A float or double value that is a number is rewritten with the field's number format.
void RewriteFloatValue(const _st_adbdd_field_ *f, QString &value);
}  // namespace kpsave
