// Checks of linked values shared by the form pages and the record save engine.
#pragma once

#include <QString>
#include <QtGlobal>

struct _st_adbdd_field_;

// 0 when a branch key or name lies outside the branches the user manages since logging in; with
// quiet 0 the refusal is shown first. A multi-select value is checked part by part; the first part
// that fails goes into badPart when given.
int CheckInManagedList(const _st_adbdd_field_ *fld, quint32 doid, const QString &value, int multiSelect,
                       int quiet = 0, QString *badPart = nullptr);
