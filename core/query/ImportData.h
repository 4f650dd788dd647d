// The import worker: reads a workbook through the office layer, loads its sheets into temporary
// tables of the worker's own connection and runs their rows through the record save engine.
#pragma once
#include "core/save/DOSave.h"
#include "core/data/KpEvent.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace kp::html { class HtmlDocument; }

// Owned by the dialog; the worker only reads it, except the flags said.
struct _stImpThreadParam
{
    _stImpThreadParam() : hIdleEvent(false, true) {}

    std::atomic<int> bCancel{0};
    int bResBillID = 1;
    int nOption = 1;          // mode 0-4
    quint32 dwDOIdx = 0;
    QString strFile;
    kp::html::HtmlDocument *pDoc = nullptr;
    int nStatusCtrlID = 1106;
    int bPassesApart = 0;     // mode 1: every row validated before any is imported, even where one pass would do
    // Status texts and, at the end, the whole log; the dialog delivers them by queued calls.
    std::function<void(const QString &)> status;
    std::function<void(const QString &log)> finished;
    mutable CKpEvent hIdleEvent;   // automatic reset; set when no worker runs
};

// One run: what the save engine reads (run) and the worker's own state.
struct _stImpContext
{
    explicit _stImpContext(_stImpThreadParam *p) : pParam(p) {}

    int bImportPass = 0;
    int bChecksOnce = 0;                    // mode 1 in one pass: each row checked in full and written
    quint32 dwCurrDOIdx = 0;
    quint32 dwMainDOIdx = 0;
    QString strCurrSheet;
    QString strLog;
    QString strImportLog;                   // one pass: the import's texts, after the validation's
    _stImpThreadParam *pParam;
    _stImpRunCtx run;                       // sheet names, their columns, key map, append set
    QList<QStringList> saNumCols;           // per accepted sheet: the columns held as numbers
    QList<QPair<QString, QString>> matched; // current sheet: (field name, caption)
    QHash<QString, QString> mapSeenKey;     // workbook key -> key of the saved record ("" until saved)
};

unsigned ImportDataThread(_stImpThreadParam *p);
int ImportSheet(_stImpContext &ctx);
int CheckSheetDuplicates(_stImpContext &ctx);
void MapColumnsToFields(QList<QPair<QString, QString>> &out, const QStringList &captions, quint32 doIdx);
int DeleteImportedDetails(const QString &key, _stImpContext &ctx);
int FindStringInArray(const QString &text, const QStringList &array);

// The sheet tables (also for benchmarks and tests): loads a workbook's sheet into a temporary table
// named after it on the calling thread's connection; cols receives the column captions ("F<n>" for a
// blank one), numCols those held as numbers. 0 with err on failure.
namespace kp::office { struct Sheet; }
int LoadSheetTable(const kp::office::Sheet &sheet, QStringList &cols, QStringList &numCols, QString &err);
void DropSheetTable(const QString &name);
