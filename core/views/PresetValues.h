// The start-up statements that put an open parameter's preset values into a new record's form.
#pragma once

#include <QString>
#include <QtGlobal>

// The statements for the preset text "name|value|name|value|...": nothing when the text begins
// with "0"; an odd last item is dropped. Only names of fields of the data object that have a
// control on a new record's form (no separator, auto-number key or print-only field) are written,
// in the field's own spelling; values go in as script strings, so no value becomes script. Each
// pair sets the control's value, runs its onblur (else its onchange) and sets oldValue.
QString KP_PresetValuesJs(quint32 doIdx, const QString &presets);
