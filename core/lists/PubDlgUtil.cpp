/*
 * Works on list rows by number: an operation first turns the selection into a list of rows, then
 * handles those rows one after another. The order matters, because taking an item out shifts the
 * rows below it. Items moved or copied between lists are made anew from their text plus, if asked
 * for, a 32-bit value under Qt::UserRole, so icons, flags or other roles stay behind. The class
 * keeps no state of its own; the lists hold everything, and the helpers in the unnamed namespace
 * do the shared work.
 */
#include "core/lists/PubDlgUtil.h"

#include <QListWidget>
#include <algorithm>

namespace {

// Walks from the top, so the rows come out ascending. The callers rely on that order and reverse
// it where they need to start from the bottom.
QList<int> selectedRows(QListWidget *pLB)
{
    QList<int> rows;
    for (int i = 0; i < pLB->count(); ++i)
        if (pLB->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// The one selected item of a single-selection list, -1 when none.
int curSel(QListWidget *pLB)
{
    const QList<int> rows = selectedRows(pLB);
    return rows.isEmpty() ? -1 : rows.first();
}

// Without bData the new item gets no value at all, and GetItemData then reads 0 for it. The value
// is set on the last row, which is where addItem puts the item as long as the list is not sorted.
void append(QListWidget *pDes, const QString &strText, bool bData, quint32 nData)
{
    pDes->addItem(strText);
    if (bData)
        CPubDlgUtil::SetItemData(pDes, pDes->count() - 1, nData);
}

void selectItem(QListWidget *pLB, int nItem, bool bMulti)
{
    // In a multi-selection list this adds the row to whatever is already selected; in the other
    // modes setting the current row replaces the old selection.
    if (bMulti)
        pLB->item(nItem)->setSelected(true);
    else
        pLB->setCurrentRow(nItem);
}

void rewrite(QListWidget *pLB, int nItem, const QString &strText, bool bMulti)
{
    // takeItem hands ownership to the caller, hence the delete. The replacement goes in at the
    // same row, so row numbers collected earlier stay valid, but only the text carries over: the
    // new item has no item data and has to be selected again.
    delete pLB->takeItem(nItem);
    pLB->insertItem(nItem, strText);
    selectItem(pLB, nItem, bMulti);
}

// The selected items (ascending), or the current selection of a single-selection list.
QList<int> targets(QListWidget *pLB)
{
    if (CPubDlgUtil::IsMultiSel(pLB))
        return selectedRows(pLB);
    const int n = curSel(pLB);
    return n < 0 ? QList<int>() : QList<int>{n};
}

bool hasFix(const QString &strText, const QString &strFix, int bAtEnd)
{
    // The text must be longer than the fix, so a text that consists of the fix alone does not
    // count and stripping can never leave an empty item. With "_A" at the end, "x_A" matches and
    // "_A" does not.
    if (strText.size() <= strFix.size())
        return false;
    return bAtEnd ? strText.endsWith(strFix) : strText.startsWith(strFix);
}

} // namespace

CPubDlgUtil::CPubDlgUtil() = default;
CPubDlgUtil::~CPubDlgUtil() = default;

quint32 CPubDlgUtil::GetItemData(QListWidget *pLB, int nItem)
{
    // A null list or a row outside the list yields 0, so a caller cannot tell that case from a
    // stored 0 or from an item without data.
    QListWidgetItem *it = pLB ? pLB->item(nItem) : nullptr;
    return it ? it->data(Qt::UserRole).toUInt() : 0;
}

void CPubDlgUtil::SetItemData(QListWidget *pLB, int nItem, quint32 nData)
{
    if (QListWidgetItem *it = pLB ? pLB->item(nItem) : nullptr)
        it->setData(Qt::UserRole, nData);
}

int CPubDlgUtil::IsMultiSel(QListWidget *pLB)
{
    // Contiguous selection counts as single here, so targets() then yields just the first selected
    // row.
    const auto m = pLB->selectionMode();
    return m == QAbstractItemView::MultiSelection || m == QAbstractItemView::ExtendedSelection ? 1 : 0;
}

void CPubDlgUtil::LBMoveSelectItems(QListWidget *pSrc, QListWidget *pDes, int bWithData)
{
    if (!pSrc || !pDes)
        return;
    if (IsMultiSel(pSrc)) {
        // The items are copied first, while the row numbers still fit, and deleted afterwards from
        // the bottom up. With rows 1 and 3, deleting 3 first leaves row 1 where it was; the other
        // way round, the old row 3 would already have become row 2.
        const QList<int> rows = selectedRows(pSrc);
        for (int i : rows)
            append(pDes, pSrc->item(i)->text(), bWithData, bWithData ? GetItemData(pSrc, i) : 0);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            delete pSrc->takeItem(*it);
        return;
    }
    const int n = curSel(pSrc);
    if (n < 0)
        return;
    // Value and text are read before the delete, since the item is gone after it.
    const quint32 nData = bWithData ? GetItemData(pSrc, n) : 0;
    const QString strText = pSrc->item(n)->text();
    delete pSrc->takeItem(n);
    append(pDes, strText, bWithData, nData);
}

void CPubDlgUtil::LBMoveAllItems(QListWidget *pSrc, QListWidget *pDes, int bWithData)
{
    if (!pSrc || !pDes)
        return;
    // The count is fixed before the loop and row 0 is taken each time, as the rest moves up. If
    // both pointers name the same list, the loop still ends after one round per original item.
    const int nCount = pSrc->count();
    for (int i = 0; i < nCount; ++i) {
        const quint32 nData = bWithData ? GetItemData(pSrc, 0) : 0;
        const QString strText = pSrc->item(0)->text();
        delete pSrc->takeItem(0);
        append(pDes, strText, bWithData, nData);
    }
}

static void addItems(QListWidget *pSrc, QListWidget *pDes, int bWithData, const QList<int> &rows)
{
    // With data, two items are the same when their values match, whatever their texts. Because
    // pDes is searched afresh for each row, duplicates within pSrc are dropped too: values 5, 5, 7
    // add two items. Without data, an existing "Apple pie" blocks "apple", while an existing
    // "apple" does not block "Apple pie".
    for (int i : rows) {
        const QString strText = pSrc->item(i)->text();
        quint32 nData = 0;
        bool bSkip = false;
        if (bWithData) {
            nData = CPubDlgUtil::GetItemData(pSrc, i);
            for (int j = 0; j < pDes->count() && !bSkip; ++j)
                bSkip = CPubDlgUtil::GetItemData(pDes, j) == nData;
        } else {
            // the list box's own search: an item beginning with the text, case ignored
            for (int j = 0; j < pDes->count() && !bSkip; ++j)
                bSkip = pDes->item(j)->text().startsWith(strText, Qt::CaseInsensitive);
        }
        if (!bSkip)
            append(pDes, strText, bWithData, nData);
    }
}

void CPubDlgUtil::LBAddSelectItems(QListWidget *pSrc, QListWidget *pDes, int bWithData)
{
    if (pSrc && pDes)
        addItems(pSrc, pDes, bWithData, targets(pSrc));
}

void CPubDlgUtil::LBAddAllItems(QListWidget *pSrc, QListWidget *pDes, int bWithData)
{
    if (!pSrc || !pDes)
        return;
    QList<int> rows;
    for (int i = 0; i < pSrc->count(); ++i)
        rows.append(i);
    addItems(pSrc, pDes, bWithData, rows);
}

void CPubDlgUtil::LBMoveSelectItemsUpDown(QListWidget &lb, int bUp, int bWithData)
{
    const int nCount = lb.count();
    const bool bMulti = IsMultiSel(&lb);
    QList<int> rows = targets(&lb);
    // Moves the item object itself, so its other properties survive. The item value is cleared on
    // the way and put back only with bWithData. Taking an item out drops its selection, so it is
    // selected again at its new row.
    auto moveTo = [&](int from, int to) {
        const quint32 nData = bWithData ? GetItemData(&lb, from) : 0;
        QListWidgetItem *it = lb.takeItem(from);
        it->setData(Qt::UserRole, QVariant());
        lb.insertItem(to, it);
        selectItem(&lb, to, bMulti);
        if (bWithData)
            SetItemData(&lb, to, nData);
    };
    if (bUp) {
        for (int i : rows)
            if (i > 0)
                moveTo(i, i - 1);
    } else {
        // Moving down has to start at the bottom. For rows 1 and 2, 2 goes to 3 and then 1 to 2;
        // starting with 1 would push the other selected item up to row 1, and the second step
        // would move the first item again.
        std::reverse(rows.begin(), rows.end());
        for (int i : rows)
            if (i < nCount - 1)
                moveTo(i, i + 1);
    }
}

void CPubDlgUtil::LBAddFixToSelItems(QListWidget &lb, const QString &strFix, const QString &strOtherFix, int bAtEnd)
{
    const bool bMulti = IsMultiSel(&lb);
    for (int i : targets(&lb)) {
        QString strText = lb.item(i)->text();
        // An item that already carries strFix is left alone, so a repeated call does not stack it.
        if (hasFix(strText, strFix, bAtEnd))
            continue;
        // With "_A" replacing "_B" at the end, "x_B" becomes "x" and then "x_A", and a plain "x"
        // becomes "x_A".
        if (!strOtherFix.isEmpty() && hasFix(strText, strOtherFix, bAtEnd))
            strText = bAtEnd ? strText.left(strText.size() - strOtherFix.size()) : strText.mid(strOtherFix.size());
        strText = bAtEnd ? strText + strFix : strFix + strText;
        rewrite(&lb, i, strText, bMulti);
    }
}

void CPubDlgUtil::LBDelFixOfSelItems(QListWidget &lb, const QString &strFix, int bAtEnd)
{
    // An empty fix matches any non-empty text, so without this return the selected items would be
    // rebuilt with the same text and lose their item data.
    if (strFix.isEmpty())
        return;
    const bool bMulti = IsMultiSel(&lb);
    QList<int> rows = targets(&lb);
    std::reverse(rows.begin(), rows.end());
    for (int i : rows) {
        const QString strText = lb.item(i)->text();
        if (!hasFix(strText, strFix, bAtEnd))
            continue;
        // One occurrence goes per call: "x_A_A" becomes "x_A".
        rewrite(&lb, i, bAtEnd ? strText.left(strText.size() - strFix.size()) : strText.mid(strFix.size()), bMulti);
    }
}

int CPubDlgUtil::CheckIfItemExist(QListWidget &lb, const QString &strText)
{
    for (int i = 0; i < lb.count(); ++i)
        if (lb.item(i)->text() == strText)
            return 1;
    return 0;
}
