// The tender budget: its in-memory model (the three grids, the fee fields and the collections) and
// every calculation, with the edit hooks of the grids.
#pragma once

#include "core/lists/AdvListCtrl.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class CAdvComboBox;
class QLineEdit;
class QPushButton;

// A grid column of the budget's dialogs: name, title, width, data kind (1 text, 5 number), alignment.
struct _st_BudgetCol
{
    const char16_t *name;
    const char16_t *title;
    quint16 width;
    quint16 kind;
    const char *align;
};
// Builds the grid of the control id from its columns (row height 16).
void BudgetInitGrid(CAdvListCtrl *list, int id, const QList<_st_BudgetCol> &specs);
// The quota grids' four cost columns (material, labour, equipment, other), of the data kind.
QList<_st_BudgetCol> BudgetCostCols(quint16 kind);
// The column's editor: 0 none, 1 an edit box, 2 a drop-down list of the "|"-separated options.
void BudgetEditable(CAdvListCtrl *list, int col, int kind, const QString &options = QString());

// A quota used in a sub-budget.
struct _st_BudgetQuota
{
    QString subPrjId;      // the number of its sub-budget row
    QString subBudgetName;
    QString quotaId;
    QString quotaLevel;
    double price = 0;
    double quantity = 0;
    double amount = 0;
    double profitRate = 0; // percent
    double mtrlDeduct = 0; // change of the material cost by excluded materials (0 or negative)
};

// A quota of the catalogue, or one created in the budget.
struct _st_QuotaInfo
{
    QString quotaId;
    QString quotaName;
    QString quotaType;
    QString levelName;
    QString unit;
    QString process;
    double price = 0;
    double mtrlCost = 0;
    double laborCost = 0;
    double equipCost = 0;
    double otherCost = 0;
    double profitRate = 0;
};

// A material taken out of the valuation of a quota in a sub-budget (state 0), or included again / the
// spare entry (state 1).
struct _st_MtrlNoValuate
{
    QString subBudgetName;
    QString quotaId;
    QString mtrlId;
    int state = 1;
};

struct _st_LevelManage
{
    QString levelName;
    double manageRate = 0;
};

// The sub-budget grid: header clicks do not sort it.
class CMyListCtrl : public CAdvListCtrl
{
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget *parent = nullptr) : CAdvListCtrl(parent) { SetSortAttr(0); }
};

class CBudget : public QDialog
{
    Q_OBJECT
public:
    enum {
        IDC_SUB_LIST = 3127, IDC_QUOTA_LIST = 3128, IDC_MTRL_LIST = 3129,
        IDC_MTRL_TTL = 3116, IDC_LABOR_TTL = 3117, IDC_EQUIP_TTL = 3131, IDC_OTHER_TTL = 3121,
        IDC_DESIGN_FEE = 3118, IDC_MANAGE_FEE = 3119, IDC_TAX = 3120, IDC_DISCOUNT = 2508,
        IDC_TOTAL = 3122, IDC_TRIGGER = 3142
    };

    enum {
        IDC_PROJ_ID = 3111, IDC_PROJ_NAME = 3112, IDC_CUSTOMER = 3113, IDC_DESIGNER = 3114, IDC_CHARGER = 3115,
        IDC_NEW_QUOTA = 3130, IDC_DEL_QUOTA = 3124, IDC_ADD_QUOTA = 3123, IDC_HELP = 3208, IDC_DELETE = 3126,
        IDC_SAVE = 3125, IDC_CLOSE = 2
    };

    explicit CBudget(QWidget *parent = nullptr);
    ~CBudget() override;

    // The dialog's opening: the combos, the grids, the last new-quota number, the catalogue, the
    // levels and the types.
    void OnInitDialog();
    // kind 1: the project id chosen, 2: its name, 3: the customer.
    void OnProjectChange(int kind);
    void LoadBudget(const QString &projectId);
    void OnClickSubList();
    void OnClickQuotaList();
    void OnClickMtrlList();
    void OnGridKillFocus();
    void OnAddQuota();
    void OnNewQuota();
    void OnDelQuota();
    // 1 when saved.
    int OnSave();
    // Removes the project's budget; within a save the caller's transaction holds it. 1 when done.
    int DeleteBudget(const QString &projectId, bool withinSave);
    void OnDelete();
    // The catalogue again from v_quotaInfo; 1 when read.
    int LoadCatalogue();
    // The largest number among the stored new-quota ids, 0 without one.
    static int LastNewQuotaNo();
    // A new quota id of the number.
    static QString NewQuotaId(int no);

    CAdvComboBox *Combo(int id) const { return m_combos.value(id); }
    QPushButton *Button(int id) const { return m_buttons.value(id); }
    QString m_strCustId; // of the customer last chosen

    void EnsureBlankSubRow();
    void FillQuotaList(const QString &name, int force);
    void RecalcQuick();
    void RecalcAll();
    void RecalcTotals();
    void CalcManageRate();
    void ApplyMtrlValuation(const QString &mtrlId, int include);
    void DeductMtrlOnLoad(const QString &subBudgetName, const QString &quotaId, const QString &mtrlId);
    // The management levels and the quota types from the database. 1 when read.
    int LoadLevels();
    int LoadQuotaTypes();
    // The quota's entry in the current sub-budget; null when it has none.
    _st_BudgetQuota *CurrentQuota(const QString &quotaId);
    // The quota taken into the current sub-budget at its price, quantity 1.
    void AddQuota(const QString &quotaId, const QString &level, double price);

    // The field of the control id (one of the IDC_ fields); null for another id.
    QLineEdit *Field(int id) const { return m_fields.value(id); }
    // Writes the trigger field: every text written starts the quick recalculation.
    void SetTrigger(const QString &text);
    // The leading decimal number of a text, 0 when there is none (the C library's rule).
    static double Num(const QString &text);
    static QString Fmt(double v, int decimals);

    CMyListCtrl *m_lstSub = nullptr;
    CAdvListCtrl *m_lstQuota = nullptr;
    CAdvListCtrl *m_lstMtrl = nullptr;

    QList<_st_BudgetQuota> m_arrBudgetQuota;
    QList<_st_QuotaInfo> m_arrQuotaInfo;
    QList<_st_QuotaInfo> m_arrNewQuota;
    QList<_st_MtrlNoValuate> m_arrMtrlNoValuate;
    QList<_st_LevelManage> m_arrLevel;
    QString m_strLevelOptions;     // each level name followed by "|"
    QString m_strQuotaTypeOptions; // each quota type followed by "|"
    QString m_strRemovedNewQuota;  // each id followed by "','"

    QString m_strCurrSubPrjId;
    QString m_strCurrSubPrjName;
    QString m_strCurrQuotaId;
    int m_nCurrSubRow = -1;
    double m_dQuotaQtyCache = 0;
    double m_dSubQtyCache = 0;
    double m_dSubtotal = 0;
    double m_dManageRate = 0;
    int m_nSubRowCount = 0;
    int m_nQuotaRowCount = 0;
    int m_nQuotaCountAtFill = -1;
    int m_nLastQuickRow = -2; // none
    int m_nRestoreRow = -1;
    QString m_strRestoreName;
    int m_nEnteringRow = -1;
    QString m_strEnteringName;
    int m_nLastNewQuotaNo = 0;
    int m_bLoading = 0;

    class CSubHooker : public CALCHooker
    {
    public:
        explicit CSubHooker(CBudget *b) : m_pBudget(b) {}
        int OnEditCellValChg(int row, int col, QString &text) override;
        int OnEditCellBlur(int row, int col, QString &text) override;
        CBudget *m_pBudget;
    };
    class CQuotaHooker : public CALCHooker
    {
    public:
        explicit CQuotaHooker(CBudget *b) : m_pBudget(b) {}
        int OnEditCellValChg(int row, int col, QString &text) override;
        int OnEditCellBlur(int row, int col, QString &text) override;
        CBudget *m_pBudget;
    };
    class CMtrlHooker : public CALCHooker
    {
    public:
        explicit CMtrlHooker(CBudget *b) : m_pBudget(b) {}
        int OnEditCellValChg(int row, int col, QString &text) override;
        CBudget *m_pBudget;
    };
    CSubHooker m_subHooker{this};
    CQuotaHooker m_quotaHooker{this};
    CMtrlHooker m_mtrlHooker{this};

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The value of a number cell after the check ("请填写数字!" and "1.0" for a text ending otherwise).
    double CheckedNumber(CAdvListCtrl *list, int row, int col, const QString &text);
    // The four totals over the sub-budget rows (the blank last row left out); quick: the selected
    // row's multiple from the cache.
    void SumSubRows(bool quick);
    double CurrentSubAmount() const;
    // mtrlAmount of the quota's material; found tells whether the row exists.
    double MtrlAmount(const QString &quotaId, const QString &mtrlId, bool *found) const;

    void BuildLayout();
    // Clears the three grids and the budget for a project without one.
    void ClearBudget();
    void FillCombo(int id, const QString &sql);
    // The custId of the first customer of that name; empty when there is none.
    static QString CustomerId(const QString &name, bool *found = nullptr);

    QHash<int, QLineEdit *> m_fields;
    QHash<int, CAdvComboBox *> m_combos;
    QHash<int, QPushButton *> m_buttons;
};

// Command 65 of the main frame runs the dialog, the frame as parent.
void KP_InstallBudgetDialog();
