// List box painting its own items, one half of a pair of offered and chosen items.
#pragma once
#include <QFont>
#include <QListWidget>
#include <QRect>

class CPubDlgUtil;
class QPainter;

class CAdvListBox : public QListWidget
{
public:
    explicit CAdvListBox(QWidget *pParent = nullptr);
    ~CAdvListBox() override;

    static const char *GetRuntimeClassName() { return "CAdvListBox"; }

    void SetSrcLB(QListWidget *pLB) { m_pSrcLB = pLB; }
    void SetDesLB(QListWidget *pLB) { m_pDesLB = pLB; }
    QListWidget *GetSrcLB() const { return m_pSrcLB; }
    QListWidget *GetDesLB() const { return m_pDesLB; }

    // Owner-drawn items of 16 pixels in the item font; run by the constructor.
    virtual void PreSubclassWindow();
    virtual void DrawItem(QPainter *pDC, int nItem, const QRect &rcItem, bool bSelected, bool bFocus);

    // Button commands of the list box that holds the destination.
    void OnAdd();
    void OnDel();
    void OnAddAll();
    void OnDelAll();
    // A double click: the selected items to the destination, then to the source.
    void OnLbnDblclk();

    const QFont &GetItemFont() const { return m_font; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    CPubDlgUtil *m_pUtil;
    QListWidget *m_pDesLB = nullptr;
    QListWidget *m_pSrcLB = nullptr;
    QFont m_font;
};
