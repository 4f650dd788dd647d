// Script blocks that the views write with a form: the add-row function of a detail or batch table,
// the checks run before a save or a query, and the command functions of the page's buttons.
#pragma once

#include <QString>
#include <QtGlobal>

// Page types the views pass to the two generators below.
enum KpScriptPage : int {
    KP_SP_INPUT = 0,
    KP_SP_BATCH = 1,
    KP_SP_QUERY = 2,
    KP_SP_DETAIL_QUERY = 3,
    KP_SP_MODIFY = 4,
    KP_SP_STAT_CDTN = 5,
    KP_SP_STAT_RESULT = 6,
};

// onAddRow_<n>: appends a row of input controls to table n. forInput 1 on input and batch pages, 0 on
// modify pages; batch 1 on the batch-input page.
QString GetAddRowJs(quint32 n, int forInput, int batch);
// The check and save functions of the data object and its shown detail tables, followed by
// GetCommonPageJs; "" when the detail-table configuration cannot be read.
QString GetSaveVerifyJs(quint32 doid, int pageType, int stat);
// The command functions of the page's buttons.
QString GetCommonPageJs(int pageType, quint32 doid, int stat);

// The values of the form's controls the user fills (hidden controls and buttons left out), as a script
// expression; the pages keep it in window.kpFormSnap once their start-up script ran.
QString KP_FormSnapshotJs();
// The statement of the start-up scripts that keeps that snapshot.
QString KP_KeepFormSnapshotJs();
// A script answering '1' when the form differs from its kept snapshot (a new control counts once filled).
// On a modify page that the query-all has just emptied, the form as it was before counts.
QString KP_FormChangedJs();
// A script that puts back the modify page's controls the query-all emptied (restore) or forgets them.
QString KP_FormUnclearJs(bool restore);
