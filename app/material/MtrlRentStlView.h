// The rent settlement window: a contract and its next period, the settlement sheet, the daily
// price standard and the saved settlements on three tabs; saves a settlement (record, prices,
// project cost, payable, ledger rows), deletes the latest one, prints the active tab and exports
// its list.
#pragma once
#include "app/material/PageMtrlSetl.h"
#include "core/base/KpFormView.h"
#include "core/lists/AdvListCtrl.h"
#include "core/query/AdvPrintSetup.h"

#include <QDate>
#include <QPointer>

class CDC;
class CMtrlRentStlView;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;

// Checks what is typed into the price list: the daily rent takes a leading "-", one "." , "," and
// digits; the memo at most 50 characters.
class CDayPriceHooker : public CALCHooker
{
public:
    CAdvListCtrl *m_pList = nullptr;
    int OnEditCellValChg(int row, int col, QString &text) override;
};

// Columns of one printed list: caption, right edge as a part of the table width, alignment of the
// rows, and the characters of a two-line caption's upper line (0: one line over the caption row).
struct RentStlPrintCol
{
    const char *caption;
    double edge;
    int align;
    int split = 0;
};

// A tab of one list control on the page colour, the list 7 units inside the edges.
class CRentStlListPage : public QWidget
{
    Q_OBJECT
public:
    CRentStlListPage(CMtrlRentStlView *view, int listId, const QString &name, int bottomGap, QWidget *parent);
    CAdvListCtrl *List() const { return m_pList; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

    CMtrlRentStlView *m_pView;
    CAdvListCtrl *m_pList;
    int m_nBottomGap;
};

// Tab "资费标准": the settlement's daily prices, rent and memo editable.
class CPageMtrlSetl2 : public CRentStlListPage
{
    Q_OBJECT
public:
    explicit CPageMtrlSetl2(CMtrlRentStlView *view, QWidget *parent = nullptr);
    void LoadDayPrices();
    // Prints the price standard from line `line` on; returns the line count.
    int DrawPriceList(CDC &dc, const _stAdvPrintSetup &setup, bool printing, int line);

private:
    CDayPriceHooker m_hooker;
};

// Tab "结算记录": the saved settlements of the contract or of the view's query.
class CPageMtrlSetl4 : public CRentStlListPage
{
    Q_OBJECT
public:
    explicit CPageMtrlSetl4(CMtrlRentStlView *view, QWidget *parent = nullptr);
    void LoadSettleList();
    // Opens the row's settlement in the view; -2: the record the extra condition selects.
    void OpenSettlement(int row);
    int DrawSettleList(CDC &dc, const _stAdvPrintSetup &setup, bool printing, int line);

    QString m_strExtraCdtn;  // a where clause, or a complete select (OpenSettlement(-2))
    QString m_strListSql;
};

class CMtrlRentStlView : public CKpFormView
{
    Q_OBJECT
public:
    enum {
        IDC_CONTRACT = 3213, IDC_PICK = 3215, IDC_PROVIDER = 3214, IDC_DAYCOUNT = 3222, IDC_SETTLEDATE = 3216,
        IDC_BEGIN = 3217, IDC_END = 3218, IDC_METHOD = 3219, IDC_HIDENEG = 3243, IDC_SHOWNEG = 3244,
        IDC_HIDESOL = 3238, IDC_SHOWSOL = 3239, IDC_HIDESUR = 3236, IDC_SHOWSUR = 3237, IDC_HIDESUB = 3233,
        IDC_SHOWSUB = 3234, IDC_PRNCFG = 3220, IDC_PREVIEW = 3231, IDC_PRINT = 3235, IDC_EXPORT = 3246,
        IDC_DELLAST = 3232, IDC_EXIT = 3203, IDC_HELP = 3208, IDC_SAVE = 3221, IDC_TAB0 = 3240, IDC_TAB1 = 3241,
        IDC_TAB2 = 3242, IDC_SEPARATOR = 3206,
    };
    static constexpr quint32 kDOID = 316, kContractDO = 295;

    explicit CMtrlRentStlView(QWidget *parent = nullptr);
    ~CMtrlRentStlView() override;

    void OnInitialUpdate();
    void OnNav() override { OnOpenParam(); }
    // Applies the open parameter's condition text (the list's filter or a project's contracts).
    void OnOpenParam();

    // Takes over a contract as the picker gives it (riContractId, projectName, provider, dayCountType).
    void SetContract(const QHash<QString, QString> &values);
    void OnPickContract();
    // Begin and end of the next period of the contract; the end picker follows the method.
    void PreparePeriod();
    void OnMethodChange(int index);
    void OnEndDateChange();
    void SetSwitch(int button);
    void ShowTab(int tab);
    int ActiveTab() const { return m_nTab; }

    int OnSave();
    int OnDeleteLast();
    void OnExport();
    void OnPrintSetup();
    // Prints the active tab to the setup's printer (a named PDF printer writes a file); false when
    // nothing was printed.
    bool OnPrint();
    void OnPreview();
    // The active tab's pages on printer; false when nothing was printed.
    bool PrintTab(QPrinter *printer);
    // Whether the active tab shows no data row (the sheet: of its current inputs).
    bool TabIsEmpty();
    // Draws the active tab for printing; the line count.
    int DrawForPrint(CDC &dc, bool printing, int page);
    int PrintPageCount() const;

    // The inputs of the sheet computation from the members.
    RentSettleInput Input() const;
    // Where clause of an open parameter's condition text, from checked parts only; a project's
    // contracts become the list filter "where riContractId in (…)" (projectQuery set). Empty when
    // nothing usable was given.
    static QString OpenCondition(const QString &text, int family, bool *projectQuery, QString *message);

    int m_nFamily = 0;
    QString m_strContract, m_strProject, m_strProvider, m_strDayCount;
    QString m_strBegin, m_strEnd, m_strSettleId = QStringLiteral("new"), m_strSettleDate;
    int m_nMethod = 0;
    bool m_bSubtotals = true, m_bSurcharges = true, m_bSolatium = true, m_bNegatives = false;
    bool m_bQuery = false, m_bEmptyList = true, m_bPreview = false;
    _stAdvPrintSetup m_printSetup;

    CPageMtrlSetl *m_pSheet = nullptr;
    CPageMtrlSetl2 *m_pPrices = nullptr;
    CPageMtrlSetl4 *m_pSettles = nullptr;
    QLineEdit *m_pContract = nullptr, *m_pProvider = nullptr, *m_pDayCount = nullptr;
    QDateEdit *m_pSettleDate = nullptr, *m_pBegin = nullptr, *m_pEnd = nullptr;
    QComboBox *m_pMethod = nullptr;
    QStackedWidget *m_pTabs = nullptr;
    QPushButton *Button(int id) const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void FillControls();
    void UpdateButtons();
    void LayoutTabs();
    QDate LastLedgerDate() const;
    bool HasRight(quint32 bit) const;
    QHash<int, QPushButton *> m_buttons;
    int m_nTab = 0;
    bool m_bInited = false;
};

// Custom view 0: the rent-in family.
class CMtrlRiStlView : public CMtrlRentStlView
{
    Q_OBJECT
public:
    explicit CMtrlRiStlView(QWidget *parent = nullptr) : CMtrlRentStlView(parent) { m_nFamily = 0; }
};

// Registers the view class of custom template 0.
void KP_InstallRentSettleView();
