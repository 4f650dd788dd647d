// The module attribute page of the module configuration sheet: the numbering rule, the save-and-
// print button, the attachment switch and, for bills, the detail tables' captions and row counts.
#pragma once

#include "core/data/KpRs.h"
#include "core/maint/ModCfgPage.h"

class CAdvListCtrl;
class QAbstractButton;

class CPageModAttr : public CModCfgPage
{
    Q_OBJECT
public:
    enum {
        IDD = 436, IDD_ATTACH = 452, IDC_GRID = 1057, IDC_AUTO_NO = 1051, IDC_MANUAL_NO = 1052, IDC_SV_PRINT = 1266,
        IDC_PRINT_ST = 1053, IDC_PRINT_NORMAL = 1054, IDC_ATTACH = 1293, IDC_UP = 508, IDC_DOWN = 509, IDC_SAVE = 519,
    };
    enum { COL_DT_NAME = 1, COL_CTM_NAME, COL_SHOW, COL_ROWS };

    // The template with the attachment group while attachments are switched on.
    explicit CPageModAttr(CDlgModCfg *sheet);

    void LoadModAttr(int doid) { Load(doid); }
    void OnSvAndPrint();
    void OnMoveUp();
    void OnMoveDown();
    void UpdateMoveBtns();
    void SaveModAttr();

    CAdvListCtrl *Grid() const { return m_pList; }
    QAbstractButton *Button(int id) const;
    // The values as the controls show them.
    int GetNoWay() const;
    int UseSvAndPrint() const;
    int DefPrintST() const;
    int EnableAttach() const;

protected:
    void OnInitPage() override;
    void Reload() override;

private:
    void showValues();
    void readControls();

    CKpRs m_rs;
    int m_nGetNoWay = 0;
    int m_nUseSvAndPrint = 0;
    int m_nDefPrintST = 1;
    int m_nEnableAttach = 0;
    bool m_bMainDetail = false;
    bool m_bRowExists = false;
    bool m_bLoaded = false;
    QChar m_keyType;
    CAdvListCtrl *m_pList = nullptr;
};
