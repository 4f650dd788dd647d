// "设置子项目施工状态" (2510): the construction status of the sub-projects of the lines selected in a
// contract's, change's, subcontract's or subcontract change's detail query.
#pragma once

#include "core/base/KpDOHooker.h"

#include <QDialog>

class CAdvListCtrl;
class QRadioButton;

class CDlgSubProjStatusCfg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 2510, IDC_NOT_STARTED = 3249, IDC_IN_PROGRESS = 3250, IDC_FINISHED = 3251, IDC_SAVE = 3248, IDC_QUIT = 2 };
    // doIndex: 95 v_projContDet_dq, 100 v_projContChgDet_dq, 164 v_subletContSubProjDet_dq, 170 v_slCtSubProjChgDet_dq.
    CDlgSubProjStatusCfg(CKpDOHooker *pHooker, int doIndex, CAdvListCtrl *pList, QWidget *parent = nullptr);

    virtual int OnInitDialog();
    int DoModal();
    // 保存: every line of the chosen sub-projects and sites takes the status, in one transaction.
    void OnSave();
    QRadioButton *Radio(int id) const;

private:
    CKpDOHooker *Hooker() { return m_pHooker ? m_pHooker : &m_ownHooker; }

    CKpDOHooker *m_pHooker;
    CKpDOHooker m_ownHooker;
    int m_nDOIdx;
    CAdvListCtrl *m_pList;
};

// The custom button 288 of the detail query pages (before the default "import" button).
int KP_SubProjStatusButton(const QString &button, const QString &page, quint32 &id, QString &image, QString &text);
// Its click: the dialog for the selected lines, or "请选择要进行状态设置的明细记录！" without any.
void KP_OpenSubProjStatusDlg(CKpDOHooker *pHooker, int doIndex, CAdvListCtrl *pList, QWidget *view);
