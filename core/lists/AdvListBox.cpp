/*
 * Draws a list's rows itself and moves items between this list and a partner list. Painting runs
 * from the view to the delegate and back into the virtual DrawItem, while moves go through
 * CPubDlgUtil. The partners are plain pointers set from outside, and a double click on an item
 * uses whichever of them are set.
 */
#include "core/lists/AdvListBox.h"
#include "core/lists/PubDlgUtil.h"
#include "kpCtrl/KpFonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
class CAdvListBoxDelegate : public QStyledItemDelegate
{
public:
    explicit CAdvListBoxDelegate(CAdvListBox *pLB) : QStyledItemDelegate(pLB), m_pLB(pLB) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        // DrawItem changes pen, brush and font on a painter shared with the view's other rows, so
        // the state is put back afterwards.
        p->save();
        p->setFont(m_pLB->GetItemFont());
        m_pLB->DrawItem(p, idx.row(), opt.rect, (opt.state & QStyle::State_Selected) != 0,
                        (opt.state & QStyle::State_HasFocus) != 0);
        p->restore();
    }

    // Zero width means that long texts do not widen the list; the height is the same for each row,
    // as setUniformItemSizes requires.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(0, 16); }

private:
    CAdvListBox *m_pLB;
};
} // namespace

CAdvListBox::CAdvListBox(QWidget *pParent) : QListWidget(pParent), m_pUtil(new CPubDlgUtil)
{
    m_font = KP_MakePointFont(QStringLiteral(u"宋体"), 90);
    // Needs m_font to be set already. Called from a constructor, it runs this class's version even
    // if a derived class overrides it.
    PreSubclassWindow();
}

CAdvListBox::~CAdvListBox() { delete m_pUtil; }

void CAdvListBox::PreSubclassWindow()
{
    // setItemDelegate does not delete the delegate it replaces, so a repeated call keeps the one
    // already installed.
    if (!dynamic_cast<CAdvListBoxDelegate *>(itemDelegate()))
        setItemDelegate(new CAdvListBoxDelegate(this));
    setFont(m_font);
    setUniformItemSizes(true);
    update();
}

void CAdvListBox::DrawItem(QPainter *pDC, int nItem, const QRect &rcItem, bool bSelected, bool bFocus)
{
    if (nItem < 0 || nItem >= count())
        return;
    const QString strText = item(nItem)->text();
    const QPalette &pal = palette();
    QColor clrText = pal.color(QPalette::Text);
    if (bSelected) {
        pDC->fillRect(rcItem, pal.color(QPalette::Highlight));
        clrText = pal.color(QPalette::HighlightedText);
    } else {
        pDC->fillRect(rcItem, pal.color(QPalette::Base));
    }
    if (bFocus) {
        pDC->setPen(QPen(Qt::black, 1));
        pDC->setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so both
        // are pulled in to keep it inside the row.
        pDC->drawRect(rcItem.adjusted(0, 0, -1, -1));
    }
    pDC->setPen(clrText);
    pDC->drawText(rcItem.translated(4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, strText);
}

void CAdvListBox::OnAdd() { m_pUtil->LBMoveSelectItems(this, m_pDesLB, 0); }
void CAdvListBox::OnDel() { m_pUtil->LBMoveSelectItems(m_pDesLB, this, 0); }
void CAdvListBox::OnAddAll() { m_pUtil->LBMoveAllItems(this, m_pDesLB, 0); }
void CAdvListBox::OnDelAll() { m_pUtil->LBMoveAllItems(m_pDesLB, this, 0); }

void CAdvListBox::OnLbnDblclk()
{
    if (m_pDesLB)
        m_pUtil->LBMoveSelectItems(this, m_pDesLB, 0);
    if (m_pSrcLB)
        m_pUtil->LBMoveSelectItems(this, m_pSrcLB, 0);
}

void CAdvListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    QListWidget::mouseDoubleClickEvent(e);
    // A double click on the empty area below the items must not move the current selection.
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
        OnLbnDblclk();
}
