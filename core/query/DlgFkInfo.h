// The linked-record picker: candidates of a data object filtered by its classification tree, a
// one-field search or an advanced query; the chosen record's values or a record set go back.
#pragma once

#include "core/base/FkInfoParam.h"
#include "core/forms/QryCdtn.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class CAdvListCtrl;
class CKpRs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
struct _st_adbdd_field_;


// Control ids of template 432.
enum : int {
    IDC_FK_OK = 1011,
    IDC_FK_CANCEL = 1012,
    IDC_FK_QUERY = 1021,
    IDC_FK_FINDLABEL = 1022,
    IDC_FK_ADVANCED = 1036,
    IDC_FK_ADD = 1037,
    IDC_FK_LIST = 1056,
    IDC_FK_CHOSEN = 1057,
    IDC_FK_FIELD = 1108,
    IDC_FK_WAY = 1109,
    IDC_FK_VALUE = 1110,
    IDC_FK_HINT = 1139,
    IDC_FK_SELALL = 1182,
    IDC_FK_CLEARALL = 1183,
    IDC_FK_SCHEME = 1216,
    IDC_FK_TREE = 1217,
    IDC_FK_SCHEMELABEL = 1263,
};

inline constexpr int KP_FK_HELP_TOPIC = 10006;

class CDlgFkInfo : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 432 };
    CDlgFkInfo(QWidget *parent, _stDlgFkInfoParam *param);
    ~CDlgFkInfo() override;

    QWidget *Item(int id) const { return m_items.value(id); }
    CAdvListCtrl *CandList() const { return m_list; }
    CAdvListCtrl *ChosenList() const { return m_chosen; }
    QTreeWidget *Tree() const { return m_tree; }
    const QString &TreeFilter() const { return m_strTreeFilter; }
    const QHash<QString, QString> &TreeValues() const { return m_treeValues; }
    const QString &BaseCdtn() const { return m_strBaseCdtn; }
    const QString &LoadSql() const { return m_strLoadSql; }
    int TreeWidth() const;

    // The commands.
    void OnOK();
    void OnQuery();
    void OnAdvanced();
    // Loads the statement the advanced query built, narrowed by the tree filter.
    void ApplyAdvanced();
    _stQryCfgParam &QryParam() { return m_qry; }
    int IsAdvInForce() const { return m_bAdvInForce; }
    void OnAdd();
    void OnSelectAll();
    void OnClearAll();
    // Loads the candidates from the tree filter or the search boxes; 0 when a value was refused.
    int LoadCandidates();
    // Adds candidate row `row` to the chosen list.
    void AddChosen(int row);

    // The value stored for a field read from the database.
    static QString FormatValue(const _st_adbdd_field_ *fld, const QString &raw);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    template <typename W>
    W *AddItem(W *w, int id);
    void BuildControls();
    void InitDialog();
    void InitLists();
    void FillSearchFields();
    void FillMatchWays();
    void BuildBaseCdtn();
    void SetupTree();
    void OnSchemeChanged();
    void OnTreeSelChanged();
    void OnCandChecked(int row);
    void RemoveChosen(const QString &id);
    void UpdateAddButton();
    int AddTarget(quint32 &target) const;
    QString RereadSql(const QString &idCdtn) const;
    bool ReadRecord(const QString &rowID, QHash<QString, QString> &out);
    bool MultiMode() const;

    _stDlgFkInfoParam *m_pParam;
    quint32 m_nDO;
    _stQryCfgParam m_qry;
    QStringList m_disCols, m_sortCols;
    QList<_st_QryCdtn> m_cdtns;
    QString m_strQrySql, m_strQryText;
    int m_nAutoLoad = 0;
    int m_bAdvInForce = 0;
    QString m_strBaseCdtn;
    QString m_strTreeFilter;
    QHash<QString, QString> m_treeValues;
    QString m_strLoadSql;
    int m_nWayClass = -1;
    int m_bBuilding = 0;
    QList<const _st_adbdd_field_ *> m_searchFields;   // entry i of the field box (entry 0 is empty)

    QHash<int, QWidget *> m_items;
    QLabel *m_lblScheme = nullptr;
    QComboBox *m_cbScheme = nullptr;
    QTreeWidget *m_tree = nullptr;
    QSplitter *m_splitter = nullptr;
    CAdvListCtrl *m_list = nullptr;
    CAdvListCtrl *m_chosen = nullptr;
    QLabel *m_lblHint = nullptr;
    QComboBox *m_cbField = nullptr;
    QComboBox *m_cbWay = nullptr;
    QLineEdit *m_edtValue = nullptr;
    QPushButton *m_btnAdd = nullptr;
};

// Runs the picker modally; 1 when it closed with OK.
int KP_OpenFkPicker(_stDlgFkInfoParam *param, QWidget *parent);
