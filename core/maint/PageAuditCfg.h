// The approval workflow page of the module configuration sheet: the steps of a bill's approval,
// who approves at each, and the short message to the next approver.
#pragma once

#include "core/data/KpRs.h"
#include "core/maint/ModCfgPage.h"

class CAdvListCtrl;
class QAbstractButton;

class CPageAuditCfg : public CModCfgPage
{
    Q_OBJECT
public:
    enum {
        IDD = 451, IDC_GRID = 1056, IDC_SMS = 1289, IDC_ADD = 1037, IDC_DEL = 1038, IDC_UP = 508, IDC_DOWN = 509,
        IDC_SAVE = 519,
    };
    enum { COL_TYPE = 1, COL_DEPT, COL_AUDITOR };

    explicit CPageAuditCfg(CDlgModCfg *sheet);

    void LoadAuditCfg(int doid) { Load(doid); }
    void OnAddStep();
    void OnDelStep();
    void OnMoveUp();
    void OnMoveDown();
    // A click on the grid (col: the column clicked).
    void OnClickList(int col);
    void PickAuditors(int row);
    void SaveAuditCfg();
    // 1 when the data object's approval record table exists or was made.
    int EnsureAuditRecTable();

    CAdvListCtrl *Grid() const { return m_pList; }
    QAbstractButton *SmsBox() const;
    // The approver types and departments the drop-downs offer ("|"-separated).
    QString TypeOptions() const { return m_strTypes; }
    QString DeptOptions() const { return m_strDepts; }

protected:
    void OnInitPage() override;
    void Reload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildColumns();
    void updateMoveBtns();

    CKpRs m_rs;
    CAdvListCtrl *m_pList = nullptr;
    QString m_strTypes;
    QString m_strDepts;
};

// The system-information data object's hooker (the approval page asks it), or null.
class CKpDOHooker;
CKpDOHooker *KP_SysInfoHooker();
