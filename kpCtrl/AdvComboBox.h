// Combo box painting its own items in a fixed font, selecting an item by its exact text.
// One source, built into both kpCore and kpCtrl.
#pragma once
#include <QComboBox>
#include <QFont>
#include <QRect>

class QPainter;

class CAdvComboBox : public QComboBox
{
public:
    explicit CAdvComboBox(QWidget *pParent = nullptr);
    ~CAdvComboBox() override;

    static const char *GetRuntimeClassName() { return "CAdvComboBox"; }

    // Owner-drawn items with the item font; run by the constructor, harmless when run again.
    virtual void PreSubclassWindow();
    // Paints item nItem into rcItem.
    virtual void DrawItem(QPainter *pDC, int nItem, const QRect &rcItem, bool bSelected);

    // First item from nStart on whose text equals strText exactly (case counts); selects it.
    // -1 and no selection when none does.
    int SelectString(int nStart, const QString &strText);
    // Deletes every item.
    void RemoveAll();

    const QFont &GetItemFont() const { return m_font; }

private:
    QFont m_font;
};
