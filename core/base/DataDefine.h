// Field definitions of the data objects: the per-object blocks and field lists, the loader of the
// data-definition files and the overlay of the module configuration (_tq_sysModCfgFlds).
#pragma once

#include "core/data/DataDefineFile.h"

#include <QList>
#include <QString>
#include <QStringList>

class CKpRs;

// One block and one field-list head per data-object index; null heads are not loaded.
// A list is one array of records chained in order; its head is the array's first record.
extern _st_adbdd_do_ *g_pDOBlock;
extern _st_adbdd_field_ **g_ppDOFields;
extern quint32 g_nDODefCount;

// Allocates doCount zeroed blocks and null heads (frees what was there).
void KP_AllocDODefines(quint32 doCount);
// Frees every field list; the heads become null, the blocks stay.
void KP_FreeDOFields();
// Frees the lists and the arrays.
void KP_FreeDODefines();
// Frees one list made by the loader (one array).
void KP_FreeFieldList(_st_adbdd_field_ *head);
// Replaces the head of doIdx, freeing the previous list.
void KP_SetDOFields(quint32 doIdx, _st_adbdd_field_ *head);

// Block and list of a data object; null when doIdx is out of range (or the list not loaded).
_st_adbdd_do_ *GetDOBlock(quint32 doIdx);
// The table the object's definition names, else the object's own name.
QString GetDOTableName(quint32 doIdx);
_st_adbdd_field_ *GetDOFields(quint32 doIdx);
// Number of records in a list.
int GetFieldCount(const _st_adbdd_field_ *head);

// A separator line of a form ("separater" type or a "separater_" name); false for null.
bool KP_IsSeparatorField(const _st_adbdd_field_ *f);
// Field of the list by name: without regard to case (or exactly).
_st_adbdd_field_ *FindField(_st_adbdd_field_ *head, const QString &name, bool caseSensitive = false);

// Reads the data object's file <app>\datadefine\<doName>. On success pOut holds a new list owned
// by the caller; on failure it is null and a message box has been shown.
bool LoadDataDefineFile(int doIdx, _st_adbdd_field_ *&pOut, bool withBlock);
// Whether the field definitions a view of the data object needs are there (loaded, or their files in
// <app>\datadefine: the object's, its statistics base's and their detail objects'); the first object
// found without them goes to missing.
bool KP_DODefinitionsPresent(quint32 doIdx, QString *missing = nullptr);
// A function that is not provided yet: the user is told so in words ("该功能尚未提供。"), the run log
// gets the detail.
inline constexpr char16_t kNotProvidedText[] = u"该功能尚未提供。";
void KP_NotProvided(const QString &detail);

// Loads the list and applies the customisation (first load, or a reload after the configuration
// changed); the record set is lent by the caller.
bool LoadDOFields(int doIdx, CKpRs &rs, bool reload);
// Loads what a view needs (the object, its statistics base and the base's detail objects);
// nothing when the list is already loaded.
bool EnsureDOLoaded(int doIdx, CKpRs &rs);
// Copies custom captions into a detail-query object's list.
bool SyncDetailQueryNames(int doIdx);

// Writes the default value named by the field page's caption into the field's attrText.
void GetDefValAttr(const QString &defCaption, _st_adbdd_field_ &fld);

// Splits the object's dataSource into the table or function name and a function's arguments.
int ParseDOSource(quint32 doid, QString &name, QStringList *args, int &isFunction);
int ParseDOSourceText(const QString &text, QString &name, QStringList *args, int &isFunction);

// Direction 0: caption of the field's type; direction 1: type word of a caption.
QString MapDataType(const _st_adbdd_field_ *fld, const QString &caption, int direction);
// SQL type of a custom column for a type caption and length ("varchar" on SQL Server, "text" on Jet).
QString GetColumnSqlType(const QString &caption, const QString &length, int dbKind);

// One row of _tq_sysModCfgFlds, the columns the overlay reads.
struct _stModCfgFldRow {
    QString fldName, defFldCNName, ctmFldCNName, dataType, length, width, align, isMandatory, isShow,
        selectVals, defVal, isInpRO, isUpdRO, defFldCol, ctmFldCol, defFldRow, ctmFldRow, trigAutoLoad;
};

// The list that the rows make from the file's list (the rows decide the fields and their order).
// Null when rows is empty or the memory cannot be had.
_st_adbdd_field_ *BuildModCfgFields(const _st_adbdd_field_ *fileList, const QList<_stModCfgFldRow> &rows);

// True for "v_..._dq" names longer than 5 characters.
bool IsDetailQueryName(const QString &tableName);
// Captions of a detail query's fields from (fldName, defFldCNName, ctmFldCNName) rows.
void ApplyDetailQueryCaptions(_st_adbdd_field_ *head, const QList<QStringList> &rows);
