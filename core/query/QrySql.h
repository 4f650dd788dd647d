// Condition texts from kept condition arrays.
#pragma once
#include "core/forms/QryCdtn.h"

// Closes open brackets of text at its end; a negative depth gets one "(" per missing bracket right
// after keyword (" where ", " having ") when text starts with it, else in front of text.
void BalanceQryBrackets(QString &text, int depth, const QString &keyword = QString());
// The column a condition on fld tests in select list `list`: the item's expression part, lower-cased,
// or "[name]" when that is the field name itself; the lower-cased select item into *item.
QString GetQryCdtnColumn(const QString &list, const _st_adbdd_field_ *fld, QString *item);
// The condition text (no keyword) of cdtns on data object doIdx; withSelect takes the columns from its
// SELECT text (number and aggregated fields skipped), else "a.[name]". Empty when nothing contributes.
QString BuildStatCdtn(const QList<_st_QryCdtn> *cdtns, quint32 doIdx, int withSelect);

// The SELECT statement of an advanced query on p->colsDO from condition rows (already checked), the
// display captions and the sort entries (caption, "↑"/"↓" behind it or none): writes p's cdtns,
// disCols, sortCols, sql, cdtnText and autoLoad. 0 after the message when no display column is
// given, or silently when a statistics source names an argument that is no field.
int BuildQrySelectSql(_stQryCfgParam *p, const QList<_st_QryCdtn> &rows, const QStringList &disCols,
                      const QStringList &sortEntries, int autoLoad);
// Whether a list or query of doid may show, sort or test the field: not the password (nor its
// digest), not a field its hooker says is no column of the record (the user's rights boxes).
bool IsQryRecordColumn(quint32 doid, const _st_adbdd_field_ *f);
// Print-only field: type "printonly" or "|printonly|" in its input control.
bool IsQryPrintOnlyField(const _st_adbdd_field_ *f);
// The field of the list whose caption equals caption (case ignored).
const _st_adbdd_field_ *FindQryFieldByCaption(const _st_adbdd_field_ *head, const QString &caption);
