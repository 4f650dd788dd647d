// The advanced query dialog: condition rows, display and sort columns, query templates, and the
// SELECT statement built from them into the caller's _stQryCfgParam.
#pragma once

#include "core/forms/QryCdtn.h"

#include <QDialog>
#include <QHash>
#include <QList>

class CAdvListBox;
class CAdvListCtrl;
class CPubDlgUtil;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// Control ids of template 415.
enum : int {
    IDC_QRY_OK = 1,
    IDC_QRY_CANCEL = 2,
    IDC_QRY_ADD = 502,
    IDC_QRY_DEL = 503,
    IDC_QRY_DIS_ADD = 504,
    IDC_QRY_DIS_DEL = 505,
    IDC_QRY_DIS_ADDALL = 506,
    IDC_QRY_DIS_DELALL = 507,
    IDC_QRY_DIS_UP = 508,
    IDC_QRY_DIS_DOWN = 509,
    IDC_QRY_SORT_ADD = 510,
    IDC_QRY_SORT_DEL = 511,
    IDC_QRY_SORT_DELALL = 513,
    IDC_QRY_SORT_DESC = 514,
    IDC_QRY_SORT_ASC = 515,
    IDC_QRY_SORT_DOWN = 516,
    IDC_QRY_SORT_UP = 517,
    IDC_QRY_LOADTMPL = 518,
    IDC_QRY_SAVETMPL = 519,
    IDC_QRY_HELP = 520,
    IDC_QRY_OR = 1051,
    IDC_QRY_LIST = 1056,
    IDC_QRY_DIS_SRC = 1057,
    IDC_QRY_DIS_DES = 1058,
    IDC_QRY_SORT_SRC = 1059,
    IDC_QRY_SORT_DES = 1060,
    IDC_QRY_FIELD = 1108,
    IDC_QRY_WAY = 1109,
    IDC_QRY_VALUE = 1110,
    IDC_QRY_LEFTBR = 1111,
    IDC_QRY_RIGHTBR = 1112,
    IDC_QRY_AND = 1113,
    IDC_QRY_AUTOLOAD = 1115,
    IDC_QRY_GROUP = 1165,
};

inline constexpr int KP_QRY_HELP_TOPIC = 10002;

class CDlgQryConfig : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 415 };
    // The dialog is complete after construction, shown or not; param is the caller's.
    explicit CDlgQryConfig(_stQryCfgParam *param, QWidget *parent = nullptr);
    ~CDlgQryConfig() override;

    // Builds the statement and the readable text into the parameter; 1 when built.
    int BuildQuerySql();

    // The control of a template id, or null.
    QWidget *Item(int id) const { return m_items.value(id); }
    CAdvListCtrl *CdtnList() const { return m_list; }
    const QList<_st_QryCdtn> &Conditions() const { return m_cdtns; }
    // The file of a data object's template, without extension.
    QString TemplatePath(quint32 doid) const;
    // 1 when the field definitions of both data objects loaded.
    int IsReady() const { return m_pUtil != nullptr; }

    // The commands of the buttons.
    void OnOK();
    void OnAddCdtn();
    void OnDelCdtn();
    void OnLoadTemplate();
    void OnSaveTemplate();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    template <typename W>
    W *AddItem(W *w, int id);
    QPushButton *AddButton(int id, const QString &text);
    void BuildControls();
    void InitDialog();
    void FillCdtnFields();
    void FillDisCandidates();
    void ApplyOrderTail();
    void ApplyKept();

    // Conditions
    const _st_adbdd_field_ *CurrentField() const;
    int CurrentWay() const;
    void FillMatchWays(const _st_adbdd_field_ *f);
    int AddCdtn(const _st_adbdd_field_ *f, int matchIdx, const QString &value);
    QStringList RowCells(const _st_QryCdtn &c) const;
    int SelectedCdtn() const;   // index into m_cdtns, or -1
    void OnFieldChanged();
    void OnEditChanged();
    void OnListClick();
    int CheckRows();
    void ClearCdtns();

    // Columns
    void MoveItems(QListWidget *from, QListWidget *to, bool all);
    void OnDisColsChanged();
    void SyncSortLists();
    void SortAdd();
    void SortDel(bool all);
    void MoveDisCaption(const QString &caption);
    void MoveSortEntry(const QString &caption, const QString &arrow);
    QStringList Entries(const QListWidget *lb) const;

    _stQryCfgParam *m_pParam;
    CPubDlgUtil *m_pUtil = nullptr;
    QString m_strSuffix;
    QList<_st_QryCdtn> m_cdtns;
    int m_nNextRowId = 0;
    int m_nWayClass = -1;
    int m_bFilling = 0;
    QList<const _st_adbdd_field_ *> m_cdtnFields;   // item i of the field box

    QHash<int, QWidget *> m_items;
    QGroupBox *m_grpCdtn = nullptr;
    QComboBox *m_cbField = nullptr;
    QComboBox *m_cbWay = nullptr;
    QLineEdit *m_edtValue = nullptr;
    QRadioButton *m_rbAnd = nullptr;
    QRadioButton *m_rbOr = nullptr;
    QCheckBox *m_chkLeft = nullptr;
    QCheckBox *m_chkRight = nullptr;
    QCheckBox *m_chkAutoLoad = nullptr;
    CAdvListCtrl *m_list = nullptr;
    CAdvListBox *m_lbDisSrc = nullptr;
    CAdvListBox *m_lbDisDes = nullptr;
    CAdvListBox *m_lbSortSrc = nullptr;
    CAdvListBox *m_lbSortDes = nullptr;
};

// Runs the dialog modally on param; 1 when confirmed.
int KP_DoQueryDialog(_stQryCfgParam *param, QWidget *parent);
// Builds param's statement from its kept setting without showing the dialog; 1 when built.
int KP_BuildQueryFromKept(_stQryCfgParam *param, QWidget *parent);
