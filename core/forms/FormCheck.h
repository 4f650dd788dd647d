// Checks of a form page's values before its record is saved; 1 passes, 0 refuses (shown where stated).
#pragma once

#include "core/forms/HtmlUtil.h"

#include <QString>
#include <QtGlobal>

// The field relations of the data object's attributes: "notEqual=", then "lt=", then "let=". Values are
// read from the page (element named after the field, with "_" and the row suffix on a detail row).
int CheckFieldRelations(HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix, const QString &rowLabel);

struct _st_adbdd_field_;

// One field against the data object's duplicate-check configuration: 0 (shown) when a stored record
// holds the value (and matches extra, when given).
int CheckDupField(quint32 doIdx, const _st_adbdd_field_ *fld, const QString &value, const QString &extra);
// Every unique group of the data object's configuration against the stored records (and extra, when
// given); a group marked "|confirm|" only asks, with No the default answer.
int CheckUniqueFields(quint32 doIdx, HtmlDocument *pDoc, const QString &rowSuffix, const QString &extra);
// Required fields of the main form (rowSuffix empty), then each filled field's duplicate check and the unique groups. On the
// modify page (modify 1) the first filled field, the key, excludes the record itself from the lookups
// and an empty password means unchanged.
int CheckRequiredFields(quint32 doIdx, HtmlDocument *pDoc, const QString &rowSuffix, int modify);
