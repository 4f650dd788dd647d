#include "kpCtrl/AdvComboBox.h"
#include "kpCtrl/KpFonts.h"

#include <QAbstractItemView>
#include <QMouseEvent>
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

// The release of the press that opened the list never closes it. The list lets that release pass
// only within a short grace after it opens; on a loaded machine the release comes later and, over
// the box, closed the list at once (the click seemed to do nothing, the next one landed beside it).
class CAdvComboOpeningRelease : public QObject
{
public:
    explicit CAdvComboOpeningRelease(CAdvComboBox *pCombo) : QObject(pCombo), m_pCombo(pCombo)
    {
        pCombo->installEventFilter(this);
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_pCombo) {
            if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
                m_bArmed = true;
                watchList();
            } else if (e->type() == QEvent::MouseButtonRelease) {
                // the opening release came to the box itself: the list's next release is a choice
                m_bArmed = false;
            }
            return false;
        }
        if (e->type() == QEvent::Hide && o == m_pList) {
            m_bArmed = false;
        } else if (e->type() == QEvent::MouseButtonPress) {
            // a press on the list begins a click of its own
            m_bArmed = false;
        } else if (e->type() == QEvent::MouseButtonRelease && m_bArmed) {
            m_bArmed = false;
            const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
            if (m_pCombo->rect().contains(m_pCombo->mapFromGlobal(at)))
                return true;
        }
        return false;
    }

private:
    void watchList()
    {
        QAbstractItemView *v = m_pCombo->view();
        if (!v || v->parentWidget() == m_pList)
            return;
        m_pList = v->parentWidget();
        for (QObject *w : {static_cast<QObject *>(m_pList), static_cast<QObject *>(v->viewport())}) {
            w->removeEventFilter(this);
            w->installEventFilter(this);
        }
    }

    CAdvComboBox *m_pCombo;
    QWidget *m_pList = nullptr;
    bool m_bArmed = false;
};
} // namespace

CAdvComboBox::CAdvComboBox(QWidget *pParent) : QComboBox(pParent)
{
    m_font = KP_MakePointFont(QStringLiteral(u"宋体"), 90);
    PreSubclassWindow();
    new CAdvComboOpeningRelease(this);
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
