// The list control in which the system shows records: row-number column, row IDs, check boxes,
// stripes, totals and sub-total lines, background loading, sorting and in-place editing.
#pragma once
#include "core/base/KpFrameMessages.h"   // WM_ALC_ITEMCHANGED
#include "kpCtrl/AdvComboBox.h"
#include "core/data/DataAgent.h"   // KpHeldConn

#include <QColor>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <atomic>
#include <memory>

struct _st_adbdd_field_;
struct AlcPendingRow;
class AlcStore;
class AlcTextList;
class CAdvListCtrl;
class CAdvListModel;
struct CAdvListLoadJob;
class CKpRs;
class QThread;

inline constexpr int IDC_ALC_EDIT = 1222;
inline constexpr int IDC_ALC_DROPCOMBO = 1223;
inline constexpr int IDC_ALC_DROPLIST = 1224;

// One column: callers fill the first five fields for Init from a table.
struct _st_AdvLCColsInfo
{
    quint16 width = 0;
    quint16 dataKind = 0;   // 0 row number, 1 text, 2 date, 3 date and time, 4 time, 5 number, 6 money
    QString align;          // "left", "right" or "center"
    QString name;
    QString title;
    int printOnly = 0;
    int checkMark = 0;
    int summed = 0;
    int numeric = 0;
    int money = 0;
    int nullForZero = 0;
    int isDateTime = 0;
    int isDate = 0;
    int isTime = 0;
    int isMonth = 0;
    int password = 0;
    short groupIdx = 0;
    short subTotalIdx = 0;
    int decimals = -1;      // a decimal column's places from its field's precision, -1 when none is given
    _st_adbdd_field_ *fieldDef = nullptr;
    int editKind = 0;       // 0 none, 1 edit box, 2 drop-down list, 3 drop-down combo, 4 stored only
    QString editOptions;    // items separated by "|"
};

struct _st_ALCInitParam
{
    int doIdx = 0;
    int option = 0;
    int checkBoxes = 0;
    QStringList *fields = nullptr;   // captions of the fields to show, in column order
    QStringList *sorts = nullptr;    // pairs (caption, direction); "↑" ascending
};

struct _st_AdvLCEditAttr
{
    int editKind = 0;
    QString options;   // items separated by "|", at most 1,023 characters
};

// Hook of an owner that reacts to editing. Not owned by the list.
class CALCHooker
{
public:
    CALCHooker() = default;
    CALCHooker(const CALCHooker &other) = default;
    CALCHooker &operator=(const CALCHooker &other) = default;
    virtual ~CALCHooker() = default;

    virtual int OnEditCellValChg(int row, int col, QString &text);
    // The cell's edit ends with that text (Enter, another cell, another row): 0 keeps it from being
    // taken (the hooker has put the cell back and opened its editor again).
    virtual int OnEditCellEnd(int row, int col, QString &text);
    // 0 keeps the editor open.
    virtual int OnEditCellBlur(int row, int col, QString &text);
    virtual int OnBeforeAddRow(int row);
    virtual int OnAfterAddRow(int row);
    virtual int OnBeforeDelRow(int row);
    virtual int OnAfterDelRow(int row);

    CAdvListCtrl *m_pList = nullptr;
};

// The record save engine as the list needs it for a new record (prepare the save parameter of
// doIdx with the field names, then insert with its own transaction and verification).
class CALCRecordSaver
{
public:
    virtual ~CALCRecordSaver() = default;
    // 1 and the new record's ID; 0 with the reason (may be empty) and the field in error (may be empty).
    virtual int InsertDORecord(quint32 doIdx, const QStringList &fieldNames, QHash<QString, QString> &values,
                               QString &newID, QString &errText, QString &errField) = 0;
};
// The saver every list uses; null until the save engine registers itself (a save then fails).
void KP_SetALCRecordSaver(CALCRecordSaver *saver);
CALCRecordSaver *KP_GetALCRecordSaver();

// Header whose sections the list draws (caption centred, sort mark after it).
class CAdvHeaderCtrl : public QHeaderView
{
public:
    explicit CAdvHeaderCtrl(CAdvListCtrl *pList);
    static const char *GetRuntimeClassName() { return "CAdvHeaderCtrl"; }
    QFont windowFont;    // "宋体" 13 points
    QFont captionFont;   // "MS Sans Serif" 8 points

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    CAdvListCtrl *m_pList;
};

class CAdvListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CAdvListCtrl(QWidget *pParent = nullptr);
    ~CAdvListCtrl() override;

    static const char *GetRuntimeClassName() { return "CAdvListCtrl"; }
    static CAdvListCtrl *CreateObject(QWidget *pParent = nullptr) { return new CAdvListCtrl(pParent); }

    void SetDlgCtrlID(int id) { m_nCtrlID = id; }
    int GetDlgCtrlID() const { return m_nCtrlID; }

    // Set-up
    int SetRowHeight(quint32 height);
    void Init(_st_ALCInitParam *param);
    void Init(const _st_AdvLCColsInfo *cols, quint16 count, int checkBoxes);
    void SubclassHeader();
    int SetColumnTitle(const QStringList &titles, const QStringList *aligns, const QStringList *names);
    int SetColumnWidth(const quint16 *widths, quint16 count, const quint16 *kinds);
    void SetColumnWidth(int col, int width);
    void SetColumnTitle(int col, const QString &text);
    void SetColumnFormat(int col, int format);
    int GetColumnWidth(int col) const;
    int GetColumnAlign(int col) const;
    QString GetColumnTitle(int col) const;
    short GetColumnCount() const { return short(colCount); }
    quint16 GetTblWidth();
    const _st_AdvLCColsInfo *GetColInfo(int col) const;
    void SetColEditAttr(int col, const _st_AdvLCEditAttr &attr);
    void SetAutoAddRow(int on) { autoAddRow = on; }
    void RegHooker(CALCHooker *pHooker);
    void SetSortAttr(int on) { sortEnabled = on; }
    int GetDOIdx() const { return doIdx; }
    quint32 GetRowHeight() const { return rowHeight; }

    // Rows
    int AddRow(const QStringList &cells, const QString &rowID = QString());
    int AddRow(const QString &text, QChar delimiter);
    int AddRows(const QStringList &lines, QChar delimiter);
    int SetRow(int row, const QStringList &cells, const QString &rowID = QString());
    void DeleteRow(quint32 row);
    void DeleteAllRows();
    void UpdateRow(quint32 row, const QHash<QString, QString> *values);
    void SwapTwoRow(int row1, int row2, int rowToSelect);
    QString GetRowID(int row) const;
    long GetLParamByRowIdx(quint32 row) const;
    int GetItemByLParam(long data, quint32 *row) const;
    void ResetLParam();
    int GetItemCount() const;
    QString GetItemText(int row, int col) const;
    int SetItemText(int row, int col, const QString &text);

    // Selection
    int GetSelectedItem() const;
    int GetSelectedItem(quint32 *row) const;
    int GetSelectedItemID(QString &id) const;
    void SetSelectedItem(quint32 row, int select);
    void SelectNextItem(quint32 row, int select);
    void SelectPrevItem(quint32 row, int select);

    // Check boxes
    int IsItemChecked(quint32 row) const;
    void CheckItem(quint32 row, int check);
    void CheckItems(quint16 col, const QString &values, int check);
    int GetRowIDByCheckIdx(int i, QString &id, int &row) const;
    const QStringList &GetCheckList() const { return checkList; }
    int HasCheckBoxes() const { return m_bCheckBoxes; }

    // Loading and sorting. rs: rows already read (the list reads them on); null: the list runs sql
    // itself, the first rows at once and the rest on a worker with a connection of its own.
    void LoadContentFromRs(const QString &sql, CKpRs *rs);
    // The same with the list running sql: 0 when the statement failed before any row came (with
    // keepOnFail the rows and the statement of the last load stay then).
    int LoadContentFromSql(const QString &sql, int keepOnFail);
    void WaitLoadFinish();
    void StopLoadContent();
    // Stops a running load and waits for its worker without delivering events to any window (a list
    // that closes or is destroyed): the rows not yet shown are dropped, the list is idle after.
    void StopLoadAndWait();
    short GetLoadState() const;
    void SetLoadState(short state);
    int CanDestroy() const;
    int IsColSortByAsc(quint16 col) const;
    static int SortCBFunc(long a, long b, qintptr list);
    // A column click (with Ctrl: adds a further key).
    void OnColumnClick(int col, bool ctrl);
    const QString &GetLoadSql() const { return loadSql; }
    // The sort keys up to the end marker: (column, ascending).
    QList<QPair<int, int>> GetSortKeys() const;

    // Totals
    void AddSumLine();
    void AdjustSumVal(quint32 row, int subtract);
    void AddComputeLine(QStringList &cells, int final);
    // 1 when the last row is the total row.
    int HasSumRow() const;
    // The running total of a summed column (kept per list).
    double GetColSum(int col) const { return colSums.value(col); }

    // Editing
    int AddNewRec(const QStringList &cells, int col);
    int AddNewRec(const QStringList &cells);
    int OnFinishAdd();
    int ProcOrgEditCell(int targetRow, int targetCol);
    int ProcTargetEditCell();
    int CreateEditCtrl(int kind);
    void AdjustEditCtrlPos(int setFocus, int scrollIntoView);
    void SetCellFocus(int row, int col);
    void CellHitTest(const QPoint &point, int &row, int &col) const;
    int IsAddingNewRec() const { return addingNewRec; }
    int IsEditingCell() const { return editingCell; }
    int IsLastEditableCol(int col) const;
    int IsLastRow(int row) const;
    int GetFirstEditableCol() const;
    void OnTraverse(int down);
    int GetEditRow() const { return editRow; }
    int GetEditCol() const { return editCol; }
    // The open editor (null when none is shown).
    QWidget *GetActiveEditor() const;
    QLineEdit *GetCellEdit() const { return cellEdit; }
    CAdvComboBox *GetCellDropList() const { return cellDropList; }
    CAdvComboBox *GetCellDropCombo() const { return cellDropCombo; }
    // Handlers that the editors' events reach.
    void OnEditKillFocus();
    void OnEditChg();
    int OnClick();
    void OnHeaderBeginResize();
    // Keyboard while editing; true when the key was consumed.
    bool PreTranslateKey(QKeyEvent *e, QObject *target);

    // 0: a drop-down editor opens without its list shown.
    void SetDropOnOpen(int on) { m_bDropOnOpen = on; }
    // Owners that fill a list themselves give the totals of its summed columns.
    void SetColSum(int col, double v) { if (col >= 0 && col < colSums.size()) colSums[col] = v; }

    // The money text: "%.2f" with a "," after every third digit.
    static QString MoneyText(double value);

    // Colours and the header, for owners and painting.
    QColor evenRowColour = QColor(255, 255, 255);
    QColor oddRowColour = QColor(244, 244, 244);
    CAdvHeaderCtrl *header = nullptr;

signals:
    // WM_ALC_ITEMCHANGED: a row's check box changed.
    void itemChanged(int ctrlId, int row);
    // The click notification the parent sees (a click on a row, or a row move by keys).
    void clickNotify(int ctrlId);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;

private:
    friend class CAdvListModel;
    friend class CAdvListDelegate;
    friend class CAdvHeaderCtrl;
    friend struct CAdvListLoadJob;

    struct SortKey { short col; int ascending; };

    void onCheckChanged(int row, int oldState, int newState);
    _st_adbdd_field_ *fieldOfCol(int col) const;
    bool hasSumDO() const;
    int lastDataRow() const;
    void renumberRows();
    void sortLocal();
    int compareRows(int ra, int rb) const;
    QString numberText(const _st_adbdd_field_ *fld, double v) const;
    // Places of a decimal field (neither integer nor money) as its precision gives them; -1 without one.
    static int decimalPlaces(const _st_adbdd_field_ *fld);
    // A number cell written with the places (-1: unchanged; a text that is no number stays).
    static QString decimalCellText(int places, const QString &text);
    // Loading
    bool prepareDisplayAttrs();
    // cells: a buffer for the row's texts (kept from row to row by the caller)
    void convertRow(QStringList &raw, QStringList &cells, AlcStore &store, QList<AlcPendingRow> &out, int &rowCount,
                    int &fieldError);
    void computeLine(const QStringList &cells, int final, AlcStore &store, QList<AlcPendingRow> &out, int &rowCount);
    void appendPending(QList<AlcPendingRow> &rows);
    void workerLoop(std::shared_ptr<CAdvListLoadJob> job);
    void postDrain(CAdvListLoadJob &job);
    void drainLoad();
    void finishLoad();
    void startWorker();
    int loadFromSql(const QString &sql, int keepOnFail);
    void clearRows();
    QString sortSql() const;
    void openEditor();

    int m_nCtrlID = 0;
    int m_bCheckBoxes = 0;
    CAdvListModel *m_model;
    quint32 rowHeight = 18;
    quint16 rowsPerPage = 0;
    QLineEdit *cellEdit = nullptr;
    CAdvComboBox *cellDropList = nullptr;
    CAdvComboBox *cellDropCombo = nullptr;
    QString loadSql;
    int sortEnabled = 1;
    int autoAddRow = 0;
    int addingNewRec = 0;
    int editingCell = 0;
    int editCol = -1;
    int editRow = -1;
    int subTotalLabelCol = -1;
    QStringList subTotalCells;
    QStringList groupValues;
    CALCHooker *hooker = nullptr;
    int doIdx = 0;
    quint16 colCount = 0;
    int initOption = 0;
    std::unique_ptr<AlcTextList> rowIDs;   // by item data
    QStringList checkList;
    QVector<_st_AdvLCColsInfo> colInfo;
    QVector<SortKey> sortKeys;
    QVector<double> colSums;
    std::atomic<short> loadState{1};   // 0 loading, 1 idle, 2 stop asked, 3 ended
    std::shared_ptr<CAdvListLoadJob> m_job;
    QThread *m_worker = nullptr;
    std::unique_ptr<KpHeldConn> m_heldConn;   // the load worker's connection between loads
    class QEventLoop *m_pWaitLoop = nullptr;
    int m_bInOrgEdit = 0;
    int m_bInEndCheck = 0;   // the hooker checks the ended edit (its message box takes the focus)
    int m_bDropOnOpen = 1;
    int m_bFirstPhase = 0;
    int m_nClickCol = -1;
    int m_bDestroying = 0;
};
