// Inside of the list control: the rows model and the state of a load shared with its worker.
#pragma once
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvListRows.h"
#include "core/data/KpRs.h"

#include <QAbstractTableModel>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>

struct AlcRow
{
    AlcCells cells;
    qint32 lparam = 0;
    quint8 state = 0;   // state image: 0 none, 1 unchecked, 2 checked
};

// A row made by a load, not yet in the list; with an ID kept behind its cells (AlcStore::idOf).
struct AlcPendingRow
{
    AlcCells cells;
    bool data = true;   // false: a sub-total line
    bool hasId = false;
};

class CAdvListModel : public QAbstractTableModel
{
public:
    explicit CAdvListModel(CAdvListCtrl *pList) : QAbstractTableModel(pList), m_pList(pList) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(titles.size()); }
    QVariant data(const QModelIndex &idx, int role) const override;
    bool setData(const QModelIndex &idx, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &idx) const override;

    void resetAll();
    void insertColumn(int col, const QString &title, int format);
    void removeAllColumns();
    void insertRowAt(int pos, AlcRow &&row);
    void appendRows(QVector<AlcRow> &&add);
    void removeRowAt(int row);
    // Rows written anew into fresh blocks (the texts of changed rows are let go).
    void compactRows();
    // Cell texts (empty past a row's cells) and their change.
    QString cellText(int row, int col) const { return rows[row].cells.value(col); }
    void setCell(int row, int col, QStringView text);
    void setCells(int row, const QStringList &cells);
    void cellChanged(int row, int col) { emit dataChanged(index(row, col), index(row, col)); }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void allChanged()
    {
        if (!rows.isEmpty() && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rows.size() - 1, columnCount() - 1));
    }
    void titleChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }

    CAdvListCtrl *m_pList;
    QVector<AlcRow> rows;
    AlcStore store;   // texts of rows made or changed on the interface thread
    QStringList titles;
    QVector<int> formats;   // 0 left, 1 right, 2 centre (other bits kept)
};

// One load: the rows the worker has made ready, in order, and its end.
struct CAdvListLoadJob
{
    QMutex mutex;
    QWaitCondition cond;
    QList<AlcPendingRow> queue;   // made ready by the worker, not yet in the list
    int dataRowsMade = 0;                      // data rows the worker has read so far
    bool ended = false;                        // the worker has left its loop
    bool notifyPosted = false;
    bool failed = false;
    DbError error;
    QString sql;
    CKpRs rs;            // rows handed in by the caller (read on by the worker)
    bool fromRs = false;
    int rowCount = 0;          // rows of the list once the made rows are in (numbers the lines)
    int fieldError = 0;        // a field could not be read (told once a load)
    // the worker's connection while its statement runs: a stop interrupts it there
    std::shared_ptr<DbInterrupter> interrupter;
};
