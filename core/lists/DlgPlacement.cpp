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
        QWidget *parent = d->parentWidget();
        // the window the dialog opens over: its parent's window (a view's is the main window), else
        // the main window
        QWidget *over = parent ? parent->window() : main;
        if (over == d || (over && !over->isVisible()))
            over = nullptr;
        QScreen *screen = over ? over->screen() : d->screen();
        if (!screen)
            return;
        const QRect avail = screen->availableGeometry();
        // the window system's frame around the dialog (none before it is mapped the first time)
        const QSize frame = d->frameGeometry().size() - d->geometry().size();
        const QSize inner = (d->size() + frame).boundedTo(avail.size()) - frame;
        if (inner != d->size())
            d->resize(inner);
        // one that placed itself keeps its place, one over another dialog is centred on it by its own
        // show handling; the rest are centred on their window
        if (d->testAttribute(Qt::WA_Moved) || !over || qobject_cast<QDialog *>(over))
            return;
        d->move(KP_PlaceDialogRect(avail, over->frameGeometry(), d->size() + frame, false, QPoint()).topLeft());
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
