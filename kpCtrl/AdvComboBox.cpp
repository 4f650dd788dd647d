#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// Hands the painting of every item of the drop-down list to the combo box's DrawItem.
class CAdvComboDelegate : public QStyledItemDelegate
{
public:
    CAdvComboDelegate(CAdvComboBox *pCombo) : QStyledItemDelegate(pCombo), m_pCombo(pCombo) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        p->save();
        p->setFont(m_pCombo->GetItemFont());
        m_pCombo->DrawItem(p, idx.row(), opt.rect, (opt.state & QStyle::State_Selected) != 0);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(0, QFontMetrics(m_pCombo->GetItemFont()).height() + 4);
    }

private:
    CAdvComboBox *m_pCombo;
};
} // namespace

CAdvComboBox::CAdvComboBox(QWidget *pParent) : QComboBox(pParent)
{
    m_font = KP_MakePointFont(QStringLiteral(u"宋体"), 90);
    PreSubclassWindow();
}

CAdvComboBox::~CAdvComboBox() = default;

void CAdvComboBox::PreSubclassWindow()
{
    if (!dynamic_cast<CAdvComboDelegate *>(itemDelegate()))
        setItemDelegate(new CAdvComboDelegate(this));
    setFont(m_font);
    update();
}

void CAdvComboBox::DrawItem(QPainter *pDC, int nItem, const QRect &rcItem, bool bSelected)
{
    if (count() <= 0 || nItem < 0 || nItem >= count())
        return;
    const QString strText = itemText(nItem);
    const QPalette &pal = view() ? view()->palette() : palette();
    QColor clrText = pal.color(QPalette::Text);
    if (bSelected) {
        pDC->fillRect(rcItem, pal.color(QPalette::Highlight));
        clrText = pal.color(QPalette::HighlightedText);
    } else {
        pDC->fillRect(rcItem, pal.color(QPalette::Base));
    }
    pDC->setPen(clrText);
    pDC->drawText(rcItem.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, strText);
}

int CAdvComboBox::SelectString(int nStart, const QString &strText)
{
    for (int i = qMax(0, nStart); i < count(); ++i) {
        if (itemText(i) == strText) {
            setCurrentIndex(i);
            return i;
        }
    }
    setCurrentIndex(-1);
    return -1;
}

void CAdvComboBox::RemoveAll()
{
    while (count() > 0)
        removeItem(0);
}
