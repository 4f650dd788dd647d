#include "core/lists/DlgPlacement.h"

#include "core/data/KpCoreFuncs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>

namespace {

class DlgPlacementFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // before the dialog's own show handling, which centres a dialog without a position on its parent
        if (e->type() == QEvent::Show && !e->spontaneous())
            if (auto *d = qobject_cast<QDialog *>(o); d && d->isWindow())
                place(d);
        return QObject::eventFilter(o, e);
    }

private:
    static void place(QDialog *d)
    {
        QWidget *main = KP_GetMainWnd();
        const bool overMain = main && main != d && main->isVisible();
        QWidget *anchor = overMain ? main : (d->parentWidget() ? d->parentWidget()->window() : nullptr);
        QScreen *screen = anchor ? anchor->screen() : d->screen();
        if (!screen)
            return;
        const QRect avail = screen->availableGeometry();
        // the window system's frame around the dialog (none before it is mapped the first time)
        const QSize frame = d->frameGeometry().size() - d->geometry().size();
        const bool keep = d->testAttribute(Qt::WA_Moved);
        const QRect over = anchor ? anchor->frameGeometry() : avail;
        const QRect r = KP_PlaceDialogRect(avail, over, d->size() + frame, keep, d->frameGeometry().topLeft());
        const QSize inner = r.size() - frame;
        if (inner != d->size())
            d->resize(inner.expandedTo(d->minimumSize().boundedTo(inner)));
        if (!keep || r.topLeft() != d->frameGeometry().topLeft())
            d->move(r.topLeft());
    }
};

} // namespace

QRect KP_PlaceDialogRect(const QRect &avail, const QRect &over, const QSize &size, bool keep, const QPoint &at)
{
    const QSize s = size.boundedTo(avail.size());
    QRect r(keep ? at : over.center() - QPoint(s.width() / 2, s.height() / 2), s);
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    if (r.bottom() > avail.bottom())
        r.moveBottom(avail.bottom());
    if (r.left() < avail.left())
        r.moveLeft(avail.left());
    if (r.top() < avail.top())
        r.moveTop(avail.top());
    return r;
}

void KP_InstallDialogPlacement()
{
    static QPointer<DlgPlacementFilter> installed;
    if (installed || !qApp)
        return;
    installed = new DlgPlacementFilter(qApp);
    qApp->installEventFilter(installed);
}
