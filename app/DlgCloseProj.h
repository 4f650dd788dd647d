// "工程完结" (2503): the projects to close are moved from the left list into the right one.
#pragma once

#include "app/DlgCF.h"

class CDlgCloseProj : public CDlgProjWork
{
    Q_OBJECT
public:
    enum { IDD = 2503, IDC_LB_SEL = 3101, IDC_BAK_PATH = 3006, IDC_BAK_CHOOSE = 3007, IDC_BAK_CHECK = 3008 };
    explicit CDlgCloseProj(QWidget *parent = nullptr);
};
