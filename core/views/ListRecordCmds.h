// The list page's import and export commands ("importData", "expQryData").
#pragma once
#include "core/forms/QryCdtn.h"

#include <QList>

class CCtrlAndWBView;

// Opens the import dialog on the view's data object. Only where the list offers the command: the
// object allows import, is no log, and the user holds the import right; else nothing (0).
int OnImportData(CCtrlAndWBView *view);
// Opens the export dialog on the view's list. Only with the export right (else 0). cdtns: the
// conditions of the list (null: the view's own); a bill list (not the detail-query list) passes
// their text on.
int OnExportList(CCtrlAndWBView *view, const QList<_st_QryCdtn> *cdtns = nullptr);
