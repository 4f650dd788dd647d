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
        QWidget *anchor = d->parentWidget() ? d->parentWidget()->window() : overMain ? main : nullptr;
        QScreen *screen = anchor ? anchor->screen() : d->screen();
        if (!screen)
            return;
        const QRect avail = screen->availableGeometry();
        // the window system's frame around the dialog (none before it is mapped the first time)
        const QSize frame = d->frameGeometry().size() - d->geometry().size();
        const QSize inner = (d->size() + frame).boundedTo(avail.size()) - frame;
        if (inner != d->size())
            d->resize(inner);
        // a dialog with a parent is centred on the parent's window by its own show handling, one that
        // placed itself keeps its place; one without either opens over the main window
        if (d->parentWidget() || d->testAttribute(Qt::WA_Moved) || !overMain)
            return;
        d->move(KP_PlaceDialogRect(avail, main->frameGeometry(), d->size() + frame, false, QPoint()).topLeft());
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
