// Display and input helpers over a field record: formula chains and their scripts, precision and
// number formats, form and print cell spans, drop-down inputs, sizes, tool tips and defaults.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct _st_adbdd_field_;

// Context of a formula request.
struct FormulaCtx {
    int mode = 0;               // 1: the detail table's sum row
    int loadOnLoad = 0;         // 1: emit the automatic-loading items marked "|loadOnLoad"
    const QString *suffix = nullptr;  // appended to the field name in control references
};

QString GetFormulaJs(QString &calcChain, quint32 doid, const _st_adbdd_field_ *fld, QString &precisions,
                     QString &script, const FormulaCtx &ctx);
QString GetFieldPrecision(const _st_adbdd_field_ *fld);
QString GetFieldPrecisionByName(quint32 doid, const QString &fldName);
QString GetNumberFormat(const _st_adbdd_field_ *fld, int defDecimals);

int GetFieldLabelSpan(const _st_adbdd_field_ *fld);
int GetFieldValueSpan(const _st_adbdd_field_ *fld);
void GetPrintCellSpan(const _st_adbdd_field_ *fld, quint32 doid, int colsPerRow, int &labelSpan, int &valueSpan);
// Whether a field appears on prints.
bool IsFieldPrinted(const _st_adbdd_field_ *fld, quint32 doid);

QString GetSelectCtrlHtml(const _st_adbdd_field_ *fld, quint32 doid, const QString &currValue, const QString &style,
                          const QString &suffix, const QString &attrA, const QString &attrB);
bool GetSelectValues(const _st_adbdd_field_ *fld, QStringList &values, QString &joined, int &isLiteral);

QString GetTextareaCols(const _st_adbdd_field_ *fld, int &cols);
void GetImageCtrlSize(const _st_adbdd_field_ *fld, QString &sizeText, int *size);
QString GetFieldExtAttr(const _st_adbdd_field_ *fld);
QString GetFieldTipText(quint32 doid, const _st_adbdd_field_ *fld);
QString GetFieldDefVal(const _st_adbdd_field_ *fld);
QString GetDefValCaption(const _st_adbdd_field_ *fld);
int GetFormWidth(quint32 doid);
int GetBatInpTableWidth(quint32 doid);

// Escaping of texts written into single-quoted attributes and element text.
QString KP_HtmlAttr(const QString &text);
QString KP_HtmlText(const QString &text);
