// The field configuration page of the module configuration sheet: the fields of one table in an
// editable grid, custom fields added and deleted, rows moved, the defaults restored.
#pragma once

#include "core/data/KpRs.h"
#include "core/lists/AdvListCtrl.h"
#include "core/maint/ModCfgPage.h"

#include <QStringList>

struct _st_adbdd_field_;
class CPageFields;

// Fills in the length and alignment that a newly chosen data type implies.
class CPageFieldsHooker : public CALCHooker
{
public:
    int OnEditCellValChg(int row, int col, QString &text) override;
};

class CPageFields : public CModCfgPage
{
    Q_OBJECT
public:
    enum {
        IDD = 435, IDC_GRID = 1056, IDC_ADD = 1037, IDC_DEL = 1038, IDC_UP = 508, IDC_DOWN = 509, IDC_SAVE = 519,
        IDC_RESTORE = 1117,
    };
    // Grid columns (0 is the row number).
    enum {
        COL_DEF_NAME = 1, COL_CTM_NAME, COL_TYPE, COL_LENGTH, COL_WIDTH, COL_ALIGN, COL_MANDATORY, COL_SHOW,
        COL_SELECT, COL_DEFVAL, COL_INP_RO, COL_UPD_RO, COL_DEF_COL, COL_CTM_COL, COL_DEF_ROW, COL_CTM_ROW,
        COL_AUTOLOAD, COL_COUNT
    };

    explicit CPageFields(CDlgModCfg *sheet);

    // Records the table's data object; fills the grid when the page exists.
    void LoadFieldCfg(int doid);
    void Load(int doid) override { LoadFieldCfg(doid); }

    void OnAddFld();
    void OnDelFld();
    void OnMoveUp();
    void OnMoveDown();
    void OnRestoreDefCfg();
    void OnSaveFieldCfg();
    // 1 when the custom captions pass; else 0 after the message, the editor on the caption.
    int CheckCtmNames();
    // The custom column name after last ("" gives the first); 0 when last is no such name.
    static int GetNextCtmFldName(int doid, QString &last);
    void UpdateMoveBtns();

    // The key row stays first: a main data object whose key is not an automatic number.
    bool IsKeyRowPinned() const;
    // The grid shows the recorded data object (its definitions could be loaded).
    bool IsLoaded() const { return m_bLoaded; }
    CAdvListCtrl *Grid() const { return m_pList; }
    const QStringList &DeletedCustomFields() const { return m_arrDeledCtmFld; }

    // The column names and titles of the grid, from column 1.
    static const QStringList &ColumnNames();

protected:
    void OnInitPage() override;
    void Reload() override { LoadFieldCfg(m_nDOID); }
    bool eventFilter(QObject *watched, QEvent *event) override;

    CKpRs m_rs;
    CPageFieldsHooker m_hooker;
    CAdvListCtrl *m_pList = nullptr;
    QStringList m_arrDeledCtmFld;
    bool m_bLoaded = false;

private:
    // The message (none when empty), then the editor on the cell.
    void RefuseCell(int row, int col, const QString &text);
    void enableEditing(bool on);
    void listDefinition(const _st_adbdd_field_ *fields);
    void listStoredRows(const _st_adbdd_field_ *fields);
};

class CDataAgent;

// The statement that adds (add) or alters a custom column of the table.
QString KP_CtmColumnSql(const QString &table, const QString &fldName, const QString &sqlType, bool add);
// The statements that add every custom column the stored field configuration of agent describes
// (a new account set made from the template gets the system's custom columns).
QStringList KP_CtmColumnsOfConfig(CDataAgent *agent);
// The detail-query data objects that take their captions from doid's configuration.
QList<int> KP_DetailQueryDOsOf(int doid);

// A field's name begins with the custom-field prefix (any case).
bool KP_IsCtmFldName(const QString &name);
// The custom-field prefix.
inline constexpr char16_t KP_CTM_FLD_PREFIX[] = u"KPCTMFLD";
