// The export worker: writes the rows a list or grid shows, and the detail rows of the bills among
// them, into an .xlsx workbook. The dialog fills the shared block, copies the rows on the UI thread
// and polls the flags; the worker never touches a widget.
#pragma once
#include "core/data/KpEvent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class CAdvListCtrl;
class CKpGridCtrl;

// One exported column as the worker sees it.
struct _stExpQDColumn
{
    QString title;
    int number = 0;   // 1: number cells (list columns of kinds other than text, date and time)
    int date = 0;     // date cells: 1 date, 2 time, 3 date and time (list columns of those kinds)
    int width = 0;    // pixels
    int align = 0;    // 0 left, 1 centre, 2 right
};

struct _stExpQDThreadParam
{
    _stExpQDThreadParam() : hEndEvent(false, true) {}

    std::atomic<int> bCancel{0};
    std::atomic<int> bSuccess{0};
    std::atomic<int> bDone{0};
    int bAllRec = 1;
    int nKind = 1;
    int nFirstRec = 0;   // 1-based, inclusive; 0 with nLastRec 0: nothing
    int nLastRec = 0;
    int nDOIdx = 0;
    CAdvListCtrl *pList = nullptr;   // UI thread only: read by CopyExportSource
    CKpGridCtrl *pGrid = nullptr;
    QString strFile;
    QString strCdtn;
    QString strSheetTitle;
    int nStatusCtrlID = 1106;
    // Status texts; the dialog delivers them to its status control by a queued call.
    std::function<void(const QString &)> status;
    CKpEvent hEndEvent;   // automatic reset

    // The copy the worker reads, made on the UI thread.
    QList<_stExpQDColumn> cols;
    QList<QStringList> rows;   // the records first..last, one text per column
    QStringList rowIDs;        // the rows' keys (lists)
    int bLastIsSum = 0;        // the list's last row is its total row and is among the rows
};

// The field types a workbook holds as numbers: beginning "int", "long", "float", "double" or "money".
bool KP_IsSheetNumberType(const QString &dataType);

// Copies the chosen rows and the columns of the block's list or grid (UI thread).
void CopyExportSource(_stExpQDThreadParam &p);

// The worker's body; returns 0. Sets the done flag and the end event last.
unsigned ExportQryDataThread(_stExpQDThreadParam *p);
