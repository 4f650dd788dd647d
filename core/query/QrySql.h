// Condition texts from kept condition arrays.
#pragma once
#include "core/query/QryCdtn.h"

// Closes open brackets of text at its end; a negative depth gets one "(" per missing bracket right
// after keyword (" where ", " having ") when text starts with it, else in front of text.
void BalanceQryBrackets(QString &text, int depth, const QString &keyword = QString());
// The column a condition on fld tests in select list `list`: the item's expression part, lower-cased,
// or "[name]" when that is the field name itself; the lower-cased select item into *item.
QString GetQryCdtnColumn(const QString &list, const _st_adbdd_field_ *fld, QString *item);
// The condition text (no keyword) of cdtns on data object doIdx; withSelect takes the columns from its
// SELECT text (number and aggregated fields skipped), else "a.[name]". Empty when nothing contributes.
QString BuildStatCdtn(const QList<_st_QryCdtn> *cdtns, quint32 doIdx, int withSelect);
