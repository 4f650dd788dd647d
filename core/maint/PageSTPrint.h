// The receipt print page of the module configuration sheet: the bill's receipt settings and, per
// table of the bill, the fields the receipt prints in their order.
#pragma once

#include "core/lists/PubDlgUtil.h"
#include "core/maint/ModCfgPage.h"

class CAdvListBox;
class QAbstractButton;

class CPageSTPrint : public CModCfgPage
{
    Q_OBJECT
public:
    enum {
        IDD = 443, IDC_ENABLE = 1051, IDC_DISABLE = 1052, IDC_PRINT_SAVE = 1265, IDC_ROW_PER_REC = 1053, IDC_ROW_PER_FLD = 1054,
        IDC_AVAILABLE = 1057, IDC_CHOSEN = 1058, IDC_ADD = 504, IDC_DEL = 505, IDC_ADD_ALL = 506, IDC_DEL_ALL = 507,
        IDC_UP = 508, IDC_DOWN = 509, IDC_SAVE = 519,
    };

    explicit CPageSTPrint(CDlgModCfg *sheet);

    // The bill whose settings the page keeps (the table shown may be one of its details).
    void SetMainDO(int doid) { m_nMainDO = doid; }
    int MainDO() const { return m_nMainDO; }
    void LoadSTPrintCfg(int doid) { Load(doid); }
    void SaveSTPrintCfg();

    void OnAdd();
    void OnDel();
    void OnAddAll();
    void OnDelAll();
    void OnMoveUp();
    void OnMoveDown();

    CAdvListBox *Available() const { return m_lbAvailable; }
    CAdvListBox *Chosen() const { return m_lbChosen; }
    QAbstractButton *Button(int id) const;

protected:
    void OnInitPage() override;
    void Reload() override;

private:
    CPubDlgUtil m_util;
    int m_nMainDO = 0;
    CAdvListBox *m_lbAvailable = nullptr;
    CAdvListBox *m_lbChosen = nullptr;
};
