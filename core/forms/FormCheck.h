// Checks of a form page's values before its record is saved; 1 passes, 0 refuses (shown where stated).
#pragma once

#include "core/forms/HtmlUtil.h"

#include <QString>
#include <QtGlobal>

// The field relations of the data object's attributes: "notEqual=", then "lt=", then "let=". Values are
// read from the page (element named after the field, with "_" and the row suffix on a detail row).
int CheckFieldRelations(HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix, const QString &rowLabel);
