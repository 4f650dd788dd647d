// SQL from form pages: the INSERT and UPDATE of a saved input or modify page.
#pragma once

#include "core/forms/HtmlUtil.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The INSERT of the page's record; empty when the save must not go on (the refusing side has said
// why). billNo is the value of a bill-number key; statements go to the hooker only.
QString CreateInsertSql(QStringList &statements, const QString &billNo, int doIdx, HtmlDocument *pDoc);
// The two halves of CreateInsertSql: the page's checks (the hooker's, required fields, linked values,
// relations; 0 after the message) and the statement of a checked page, whose values are still checked
// one by one. A save that takes a formal number takes it between them, inside its transaction.
int KP_CheckInsertFields(int doIdx, HtmlDocument *pDoc);
QString KP_BuildInsertSql(QStringList &statements, const QString &billNo, int doIdx, HtmlDocument *pDoc);
// The UPDATE of the record recordKey (the view's key of the record shown): the first field of the
// data object is the key, whatever the page holds. display receives the list texts of the fields set.
QString CreateUpdateSql(QStringList &statements, QHash<QString, QString> *display, int doIdx, HtmlDocument *pDoc,
                        const QString &recordKey);

// A plain decimal number: an optional sign, digits, an optional point with digits.
bool KP_IsPlainNumber(const QString &text);
// Types written in quotes: char, varchar, month, datetime, date, endDate, time (prefixes).
bool KP_IsQuotedSqlType(const QString &dataType);
