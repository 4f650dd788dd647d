// Spreadsheet-like grid window: head bands, merged cells, cell attributes, in-place editing.
#pragma once
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Declares a Qt grid widget that keeps its own data model instead of using Qt's item views. Cells
// live in buckets and refer by index to shared text and attribute slots, while row and column
// records carry sizes, colours, fonts and input styles. The setters change that model, and the
// drawing methods turn it into pixels starting at the first shown row and column. Mouse, key and
// scroll events move the current cell or the shown area, and one text editor or a column's combo
// box is laid over the cell being edited. Subclasses step in through the virtual methods, and the
// owner hears of events through a signal.
class CAdvComboBox;
class QPlainTextEdit;
class QPainter;
class QScrollBar;

// Input style of a column.
enum KGC_EN_IT { KGC_IT_EDIT = 0, KGC_IT_COMBO = 1, KGC_IT_NONE = 2 };
// Moves of the current cell.
enum KGC_EN_VK { KGC_VK_PREV = 0, KGC_VK_NEXT = 1, KGC_VK_UP = 2, KGC_VK_DOWN = 3, KGC_VK_NEXT2 = 4,
                 KGC_VK_NONE = 5 };

// Scroll-bar codes of OnHScroll and OnVScroll.
enum { KGC_SB_LINEUP = 0, KGC_SB_LINEDOWN = 1, KGC_SB_PAGEUP = 2, KGC_SB_PAGEDOWN = 3,
       // One set of codes serves both bars, so in OnHScroll the UP and TOP codes mean left and the
       // DOWN and BOTTOM codes mean right. The numbers equal the Win32 SB_ constants, so keep them
       // if a code is added.
       KGC_SB_THUMBPOSITION = 4, KGC_SB_THUMBTRACK = 5, KGC_SB_TOP = 6, KGC_SB_BOTTOM = 7,
       KGC_SB_ENDSCROLL = 8 };

// Notification code sent to the owner on a double click.
constexpr int KGC_NM_DBLCLK = -3;

struct CKpGridRow
{
    // The record carries its own row number because its position in m_arrRows need not match it.
    // Inserting or deleting rows therefore means renumbering records as well as changing the
    // count.
    unsigned long nRowIdx = 0;
    // -1 marks a row without a height of its own. Zero could not serve as the mark, since it is a
    // possible height.
    long nHeight = -1;
    int bInUse = 0;
    // Separate flag because clrBk has no spare value: 0 is a real colour, black, and must not be
    // read as "not set".
    int bHasBkClr = 0;
    int bHasFont = 0;
    int bReadonly = 0;
    unsigned long clrBk = 0;
    QFont font;
};

// Column settings, held by position: unlike a row record it stores no index, so its place in
// m_arrCols is the column number. Copying a record copies the two raw pointers in it, leaving both
// copies pointing at the same string list and combo box.
struct CKpGridCol
{
    // -1 means that no width has been given, in the same way as nHeight of a row.
    long nWidth = -1;
    // Horizontal pixel edges of the column; -1 in both stands for a column that has not been
    // placed yet.
    int nLeftX = -1;
    int nRightX = -1;
    QString strText1;
    QString strText2;
    // char(255) lies outside the default codes 0 and 2 and marks an alignment not set. Compare
    // with char(255), not with 255: where char is signed the stored value is -1, and a test
    // against the int 255 would never match.
    char cHAlign = char(255);
    char cVAlign = char(255);
    KGC_EN_IT enInputStyle = KGC_IT_NONE;
    // A raw pointer in a struct without a destructor: erasing the record from its vector does not
    // free the list, so it has to be released first. Null means the column has no list of its own.
    QStringList *pArrComboStr = nullptr;
    int bHasBkClr = 0;
    int bHasFont = 0;
    int bWidthSet = 0;
    unsigned long clrBk = 0;
    QFont font;
    CAdvComboBox *pComboBox = nullptr; // widget made on first use
};

// One stored cell. It keeps its row and column because a bucket can hold several cells, and its
// position there does not tell which cell it is.
struct CKpGridCell
{
    int nData = -1;
    // Index of an attribute slot, -1 for none. Indices are used rather than pointers because a
    // growing QVector moves its elements; an index survives that and a pointer does not.
    int nAttrIdx = -1;
    // Index of a short-text slot, -1 for none. With kMaxSlotText at 31, a text of 31 characters
    // still fits a slot and one of 32 belongs in strLong.
    int nTextIdx = -1;
    int bHasLong = 0;  // long text in use (a heap text in the old layout)
    QString strLong;
    // Marks a live entry. A released cell can stay in its bucket with this at 0, so a search must
    // test the flag as well as row and column.
    int bInUse = 0;
    unsigned long nRow = 0;
    unsigned long nCol = 0;
};

struct CKpGridCellText
{
    // Zero marks a free slot. Slots are addressed by index from cells, so removing one from the
    // middle of the vector would shift the others and break those references.
    int bInUse = 0;
    QString strText; // up to 31 characters
};

struct CKpGridCellAttr
{
    int bInUse = 0;
    int bReadonly = 0;
};

// A merged block, from first to last row and column. The bounds are int while cell positions are
// unsigned long, so in a mixed comparison a negative bound turns into a huge number.
struct CKpGridCombine
{
    int nFirstRow = 0;
    int nLastRow = 0;
    int nFirstCol = 0;
    int nLastCol = 0;
};

class CKpGridCtrl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Longest text kept in a text slot.
    static constexpr int kMaxSlotText = 31;

    explicit CKpGridCtrl(QWidget *pParent = nullptr);
    ~CKpGridCtrl() override;

    // The grid is made without a parent, so the caller owns it until it is given one.
    static CKpGridCtrl *CreateObject() { return new CKpGridCtrl; }
    static const char *GetRuntimeClassName() { return "CKpGridCtrl"; }

    // Message boxes of the grid (text, caption, icon flags; returns the answer). Defaults to a Qt box.
    using MessageBoxHook = std::function<int(QWidget *, const QString &, const QString &, unsigned)>;
    // The hook is static and so shared by all grids in the process; setting it for one changes the
    // message boxes of the others too.
    static void SetMessageBoxHook(MessageBoxHook hook);
    static MessageBoxHook GetMessageBoxHook() { return s_msgBoxHook; }

    int RegisterWindowClass();
    int Create(const QRect &rect, QWidget *pParent, unsigned nID, unsigned nStyle = 0);
    unsigned GetDlgCtrlID() const { return m_nCtrlID; }
    // Stores the pointer and nothing else: it neither reparents the grid nor connects KpNotify. Qt
    // does not clear a plain pointer, so pass null before destroying the owner.
    void SetOwner(QObject *pOwner) { m_pOwner = pOwner; }

    // Virtual operations for subclasses.
    virtual void SetOrderColTextByUser();
    virtual void GetOrderColText(unsigned long nNumber, QString &strText);
    virtual int OnDrawCell(QPainter *pDC, unsigned long nRow, unsigned long nCol, QRect &rc);
    virtual void OnClickCell(unsigned long nRow, unsigned long nCol);
    virtual void OnDblClickCell(unsigned long nRow, unsigned long nCol);
    virtual void OnRClickCell(unsigned long nRow, unsigned long nCol);
    virtual void AjustScrollBars();
    virtual void OnHScroll(unsigned nSBCode, unsigned nPos, QScrollBar *pScrollBar);
    virtual void OnVScroll(unsigned nSBCode, unsigned nPos, QScrollBar *pScrollBar);
    // The text comes by non-const reference, so an override can change it for the caller.
    // OnInpErrOption and OnCellBlur get a copy, and changes made there are lost.
    virtual void OnCellEditChange(unsigned long nRow, unsigned long nCol, QString &strText);
    virtual void OnCellSelChange(unsigned long nRow, unsigned long nCol, int nSel);
    virtual int OnInpErrOption(unsigned long nRow, unsigned long nCol, QString strText);
    virtual int OnCellBlur(unsigned long nRow, unsigned long nCol, QString strText);

    // Counts and head.
    unsigned long GetRowCount() const { return m_nRowCount; }
    unsigned long GetColCount() const { return m_nColCount; }
    unsigned long GetHeadRowCount() const { return m_nHeadRowCount; }
    unsigned long GetHeadColCount() const { return m_nHeadColCount; }
    unsigned long GetCurrRowIdx() const { return m_nCurrRow; }
    unsigned long GetCurrColIdx() const { return m_nCurrCol; }
    int SetRowCount(unsigned long nCount, int bReset = 0, int bFullReset = 0, int bRedraw = 1);
    int SetColCount(unsigned long nCount, int bReset = 0);
    int SetHeadRowCount(long nCount);
    int SetHeadColCount(long nCount);
    int SetHeadFont(const QFont &font);

    // Rows.
    int AppentRow(unsigned long nCount = 1);
    int InsertRow(unsigned long nCount = 1);
    int DeleteRow(unsigned long nCount = 1);
    int SetRowHeight(unsigned long nRow, long nHeight, int bRedraw = 1);
    int SetDefaultRowHeight(long nHeight);
    long GetRowHeight(unsigned long nRow) const;
    int SetRowBkClr(unsigned long nRow, const unsigned long *pClr);
    int GetRowBkClr(unsigned long nRow, unsigned long *pClr) const;
    int SetRowFont(unsigned long nRow, const QFont *pFont);
    int GetRowFont(unsigned long nRow, QFont *pFont) const;
    int SetRowReadonly(unsigned long nRow, int bReadonly, int bRedraw = 1);
    int IsRowReadonly(unsigned long nRow) const;

    // Columns.
    int AppentCol(unsigned long nCount = 1);
    // Adds a column from two wide texts, matching strText1 and strText2 of the record. The
    // overload is picked by argument count: one argument is a number of columns, two are texts.
    int AppentCol(const wchar_t *pText1, const wchar_t *pText2);
    int InsertCol(unsigned long nPos, unsigned long nCount = 1);
    int DeleteCol(unsigned long nPos, unsigned long nCount = 1);
    int SetColWidth(unsigned long nCol, long nWidth, int bRedraw = 1);
    long GetColWidth(unsigned long nCol) const;
    int SetDefaultColWidth(long nWidth);
    int SetColHAlign(unsigned long nCol, char cAlign, int bRedraw = 1);
    int SetColVAlign(unsigned long nCol, char cAlign);
    int GetColHAlign(unsigned long nCol, char &cAlign) const;
    int GetColVAlign(unsigned long nCol, char &cAlign) const;
    int SetColInputStyle(unsigned long nCol, KGC_EN_IT enStyle);
    int SetDefaultInputStyle(KGC_EN_IT enStyle);
    int SetComboDFString(unsigned long nCol, const QStringList &arrStr);
    int SetColBkClr(unsigned long nCol, const unsigned long *pClr, int bClear = 0);
    int SetColFont(unsigned long nCol, const QFont *pFont, int bClear = 0);

    // Cells.
    int GetCellPos(unsigned long &nBucket, int &nIdx, unsigned long nRow, unsigned long nCol, int bCreate);
    // Wide literals and null pick this overload; narrow literals and QString values go to the next
    // one.
    int SetCellText(unsigned long nRow, unsigned long nCol, const wchar_t *pText, int bRedraw = 1);
    int SetCellText(unsigned long nRow, unsigned long nCol, const QString &strText, int bRedraw = 1);
    int SetCellData(unsigned long nRow, unsigned long nCol, int nData);
    int GetCellData(unsigned long nRow, unsigned long nCol);
    int SetCellReadonly(unsigned long nRow, unsigned long nCol, int bReadonly);
    int IsCellReadonly(unsigned long nRow, unsigned long nCol);
    int GetCellText(unsigned long nRow, unsigned long nCol, QString &strText) const;
    int GetCurrCellText(QString &strText) const;
    void ClearAllCellText(unsigned long nFirstRow, unsigned long nFirstCol, int bRedraw = 1);
    int SetCombine(int nFirstRow, int nLastRow, int nFirstCol, int nLastCol);
    void ResetCombine();

    // Measures.
    long GetHeightFromTo(unsigned long nFirst, unsigned long nEnd, const CKpGridCtrl *pGrid) const;
    long GetHeightBetweenAnd(unsigned long nFirst, unsigned long nLast, const CKpGridCtrl *pGrid) const;
    long GetWidthFromTo(unsigned long nFirst, unsigned long nEnd, const CKpGridCtrl *pGrid) const;
    long GetWidthBetweenAnd(unsigned long nFirst, unsigned long nLast, const CKpGridCtrl *pGrid) const;

    int UpdateCurrCell(unsigned long nRow, unsigned long nCol);
    int EnableTip(int bEnable);

    // Editing.
    int SetCellFocus(unsigned long nRow, unsigned long nCol, int bKeep = 0);
    int CellBlur(unsigned long nRow, unsigned long nCol, int bKeep = 0);
    int CellGetFocus(unsigned long nRow, unsigned long nCol, int bKeep = 0);
    int HideInputCtrl();
    int FocusCellWindowMove(unsigned long nRow, unsigned long nCol, unsigned long nFirstRow,
                            unsigned long nFirstCol);

    // Shown area, as set by scrolling and painting.
    unsigned long GetFirstShownRow() const { return m_nFirstRow; }
    unsigned long GetFirstShownCol() const { return m_nFirstCol; }
    unsigned long GetLastShownRow() const { return m_nLastRow; }
    unsigned long GetLastShownCol() const { return m_nLastCol; }
    long GetHeadHeight() const { return m_nHeadHeight; }
    long GetHeadWidth() const { return m_nHeadWidth; }
    int GetMouseState() const { return m_nMouseState; }
    QPlainTextEdit *GetEditBox() const { return m_pEdit; }
    CAdvComboBox *GetColComboBox(unsigned long nCol) const;
    int IsSBVis(int nBar) const;
    void SetForceSB(int nForce);
    void ReDraw(const QRect *pRect = nullptr, int bUpdate = 1);

    // Paints the client area onto pDC (as the window's paint does).
    void OnDraw(QPainter *pDC, const QRect &rcClient);

signals:
    // WM_NOTIFY to the owner: the grid, its control id and the notification code.
    void KpNotify(CKpGridCtrl *pGrid, unsigned nCtrlID, int nCode);

protected:
    // Model helpers for subclasses.
    void Reset(int bRows, int bCols, int bFull, int bRedraw);
    void RemoveExtraRow(unsigned long nFrom);
    void RemoveExtraCol(unsigned long nFrom);
    void AjustRowIdx(unsigned long nCount, int bInsert);
    void AjustColIdx(unsigned long nPos, unsigned long nCount, int bInsert);

    // Interaction.
    void OnKeyDown(KGC_EN_VK enVK);
    int PtInRowBdry(const QPoint &pt, unsigned long *pRow = nullptr) const;
    int PtInColBdry(const QPoint &pt, unsigned long *pCol = nullptr) const;
    CKpGridCell *GetCellByPoint(const QPoint &pt, unsigned long &nRow, unsigned long &nCol);
    unsigned long GetFirstRowToDisLast(unsigned long nRow) const;
    unsigned long GetFirstColToDisLast(unsigned long nCol) const;
    void OnMouseMove(const QPoint &pt, bool bButtonDown);
    void OnMouseWheel(int nDelta);
    void OnLButtonDown(const QPoint &pt);
    void OnLButtonUp(const QPoint &pt);
    void OnRButtonUp(const QPoint &pt);
    void OnSetCursor();
    void ProcDblclk(const QPoint &pt);
    void OnChgEdit();
    void OnChgCBSel(unsigned nID);
    // Keys and wheel before the focused child sees them; true when consumed.
    bool PreTranslateKey(int nKey);

    // Qt events.
    bool event(QEvent *e) override;
    bool eventFilter(QObject *pObj, QEvent *e) override;
    // QAbstractScrollArea passes on the viewport's paint, mouse and wheel events here. A painter
    // for the screen must therefore be opened on viewport(), not on the grid itself.
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // Left empty on purpose: the shown area follows the first row and column kept by the grid, so
    // a bar's movement must not shift the viewport by pixels.
    void scrollContentsBy(int, int) override {}

    // Store access.
    CKpGridRow *FindRow(unsigned long nRow) const;
    // May add a record, and growth of m_arrRows invalidates pointers to records obtained earlier.
    // Look such pointers up again after calling this.
    CKpGridRow *FindOrCreateRow(unsigned long nRow);
    CKpGridCell *FindCell(unsigned long nRow, unsigned long nCol) const;
    CKpGridCell *GetCell(unsigned long nRow, unsigned long nCol); // created when missing
    void StoreCellText(CKpGridCell &cell, const QString &strText);
    QString CellText(const CKpGridCell &cell) const;
    void StoreText(unsigned long nRow, unsigned long nCol, const QString &strText);
    void ReleaseCell(CKpGridCell &cell);
    void ReleaseRowRecord(CKpGridRow &row);
    // The bucket and index name the cell's old place. Entries after it in that bucket may shift,
    // so take care when calling this from a loop over the bucket.
    void MoveCellToRow(unsigned long nBucket, int nIdx, unsigned long nNewRow);
    int AddAttrSlot();
    const CKpGridCombine *FindCombine(unsigned long nRow, unsigned long nCol) const;
    KGC_EN_IT GetEffStyle(unsigned long nCol) const;
    void RecalcHeadHeight();
    void RecalcHeadWidth();
    CKpGridCol MakeDefaultCol() const;
    void DeleteColRecord(CKpGridCol &col);
    void ShowCellTextInEditor(unsigned long nRow, unsigned long nCol);
    CAdvComboBox *EnsureColComboBox(unsigned long nCol);
    void EnsureEditBox();
    int ShowMessageBox(const QString &strText, const QString &strCaption, unsigned nType);
    void DrawTextLayout(QPainter *pDC, const QRect &rc, const QString &strText, int nHAlign, int nVAlign);
    void DrawRowHeads(QPainter *pDC, const QRect &rcClient);
    void DrawColHeads(QPainter *pDC, const QRect &rcClient);
    void DrawCells(QPainter *pDC, const QRect &rcClient);
    void DrawCombines(QPainter *pDC, const QRect &rcClient);
    void OnScrollAction(Qt::Orientation o, int nAction);
    void UpdateScrollPos(Qt::Orientation o);

    // Data, with the constructor's defaults.
    unsigned long m_nRowCount = 7;
    unsigned long m_nCurrRow = 0;
    // Starts at 1 because the default single head row takes row 0, which makes row 1 the first
    // body row. m_nLastRow starts at 0, below it, so the shown range is empty at first.
    unsigned long m_nFirstRow = 1;
    unsigned long m_nLastRow = 0;
    unsigned long m_nBucketCount = 500;
    long m_nDefRowHeight = 25;
    unsigned long m_nColCount = 8;
    unsigned long m_nCurrCol = 0;
    unsigned long m_nFirstCol = 1;
    unsigned long m_nLastCol = 0;
    long m_nDefColWidth = 72;
    KGC_EN_IT m_enDefInputStyle = KGC_IT_NONE;
    unsigned long m_nHeadColCount = 1;
    unsigned long m_nHeadRowCount = 1;
    // Not a product of the defaults: one head row of 25 would give 25, not 45, just as one head
    // column of 72 is not the 90 of m_nHeadWidth. Keep these separate from the body sizes.
    long m_nHeadHeight = 45;
    long m_nHeadWidth = 90;

    QVector<CKpGridRow> m_arrRows;
    QVector<CKpGridCol> m_arrCols;
    QVector<CKpGridCellText> m_arrTexts;
    QVector<CKpGridCellAttr> m_arrAttrs;
    // The outer index is the bucket and the inner one the entry, the pair that GetCellPos returns.
    // Adding or removing entries can make a stored pair or cell pointer stale.
    QVector<QVector<CKpGridCell>> m_arrBuckets;
    QVector<CKpGridCombine> m_arrCombines;

    unsigned long m_clrDefRowBk = 0xFFFFFF;
    QColor m_clrHeadBk{228, 236, 247};
    QColor m_clrCurrHead{255, 192, 111};
    QColor m_clrHeadLine{158, 182, 206};
    QColor m_clrBodyLine{208, 215, 229};
    QFont m_fontBody;
    QFont m_fontHead;
    QFont m_fontInPlace;
    char m_cDefHAlign = 0;
    char m_cDefVAlign = 2;

    int m_bColsOverflow = 0;
    int m_bRowsOverflow = 0;
    int m_bTip = 0;
    int m_bOrderTextByUser = 0;
    int m_nForceSB = 0;
    int m_bInSize = 0;
    int m_bButtonDown = 0;
    int m_nMouseState = 0;
    QPoint m_ptLast;
    QPoint m_ptPress;
    QImage m_imgBack;
    QRect m_rcDragLine; // the inverted drag line, empty when none
    // Kept in step with the first shown row and column, which also start at 1. They are int while
    // those are unsigned long, so convert with care.
    int m_nVPos = 1;    // scroll positions as the bars keep them
    int m_nHPos = 1;

    QPlainTextEdit *m_pEdit = nullptr;
    unsigned m_nCtrlID = 0;
    QObject *m_pOwner = nullptr;
    // QPlainTextEdit emits textChanged for text set by the program as well as for typing. This
    // flag tells the two apart, so it must be reset once the program has finished setting the
    // text.
    bool m_bSettingEditText = false;

    static MessageBoxHook s_msgBoxHook;
};
