// Moves, copies, reorders and marks the items of list boxes, with or without their item data.
#pragma once
#include <QString>

class QListWidget;

class CPubDlgUtil
{
public:
    CPubDlgUtil();
    virtual ~CPubDlgUtil();

    // The selected items of pSrc to the end of pDes.
    void LBMoveSelectItems(QListWidget *pSrc, QListWidget *pDes, int bWithData);
    // Every item of pSrc, in order, to the end of pDes.
    void LBMoveAllItems(QListWidget *pSrc, QListWidget *pDes, int bWithData);
    // Copies of the selected (or all) items of pSrc that pDes does not hold yet.
    void LBAddSelectItems(QListWidget *pSrc, QListWidget *pDes, int bWithData);
    void LBAddAllItems(QListWidget *pSrc, QListWidget *pDes, int bWithData);
    // The selected items one place up (bUp non-zero) or down.
    void LBMoveSelectItemsUpDown(QListWidget &lb, int bUp, int bWithData);
    // Puts strFix at the end (or start) of each selected item, replacing strOtherFix there.
    void LBAddFixToSelItems(QListWidget &lb, const QString &strFix, const QString &strOtherFix, int bAtEnd);
    // Takes strFix off the end (or start) of each selected item.
    void LBDelFixOfSelItems(QListWidget &lb, const QString &strFix, int bAtEnd);
    // 1 when an item's text equals strText exactly.
    int CheckIfItemExist(QListWidget &lb, const QString &strText);

    // Item data as the list boxes keep it (Qt::UserRole).
    static quint32 GetItemData(QListWidget *pLB, int nItem);
    static void SetItemData(QListWidget *pLB, int nItem, quint32 nData);
    // 1 for a list box that selects several items.
    static int IsMultiSel(QListWidget *pLB);
};
