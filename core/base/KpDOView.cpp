/*
 * Registers view factories by class name and runs the child frame that holds a view, its document
 * and, for a time, a print preview. The frame shows one widget at once: ShowPreview moves the view
 * into the preview and ClosePreview must move it back before the preview dies. Closing by the user
 * goes through closeEvent, which may refuse; DestroyWindow goes ahead without asking the view.
 */
#include "core/base/KpDOView.h"

#include "core/base/KpFormView.h"
#include "core/base/KpFrame.h"

#include <QCloseEvent>
#include <QHash>
#include <QMdiArea>

namespace {
QHash<QString, KpViewFactory> &viewClasses()
{
    // Built on the first call, so a registration made during static initialisation of another
    // source file still finds a live table.
    static QHash<QString, KpViewFactory> classes;
    return classes;
}
} // namespace

CKpDOView *KP_DOViewOf(QWidget *w)
{
    // CKpDOView is not a QObject, so this casts across from the widget base to its sibling base;
    // qobject_cast could not do it.
    return dynamic_cast<CKpDOView *>(w);
}

void KP_SetViewTitle(QWidget *view, const QString &title)
{
    if (!view)
        return;
    view->setWindowTitle(title);
    // Climbing, rather than asking the direct parent, still finds the frame while the view sits
    // inside a preview.
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            sub->setWindowTitle(title);
            return;
        }
}

void KP_RegisterViewClass(const QString &className, KpViewFactory factory)
{
    viewClasses().insert(className, std::move(factory));
}

KpViewFactory KP_FindViewClass(const QString &className)
{
    // An unknown name gives an empty function, which must be tested before it is called.
    return viewClasses().value(className);
}

CKpChildFrame::CKpChildFrame(CKpDoc *doc, QWidget *parent) : QMdiSubWindow(parent), m_pDoc(doc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // No system menu: the tab is the frame's only handle.
    setSystemMenu(nullptr);
    setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint);
    // From here the frame owns the document, which is deleted with it.
    if (m_pDoc)
        m_pDoc->setParent(this);
}

CKpChildFrame::~CKpChildFrame() = default;

void CKpChildFrame::SetView(QWidget *view)
{
    m_pView = view;
    setWidget(view);
    if (view)
        connect(view, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}

CKpPreviewView *CKpChildFrame::GetPreview() const
{
    return static_cast<CKpPreviewView *>(m_pPreview.data());
}

QWidget *CKpChildFrame::GetActiveView() const
{
    if (m_pPreview)
        return m_pPreview;
    return m_pView;
}

void CKpChildFrame::ShowPreview(CKpPreviewView *preview)
{
    ClosePreview();
    if (!preview || !m_pView)
        return;
    m_pPreview = preview;
    // The view stays, hidden inside the preview, until the preview closes.
    const QString title = windowTitle();
    QWidget *view = m_pView;
    // Taking the widget out can clear the frame's title, hence the copy put back below.
    setWidget(nullptr);
    view->hide();
    view->setParent(preview);
    setWidget(preview);
    setWindowTitle(title);
    connect(preview, &CKpPreviewView::closeRequested, this, &CKpChildFrame::ClosePreview);
    preview->show();
}

void CKpChildFrame::ClosePreview()
{
    if (!m_pPreview)
        return;
    QWidget *preview = m_pPreview;
    // Cleared first, so GetActiveView already answers with the view during the swap.
    m_pPreview = nullptr;
    const QString title = windowTitle();
    setWidget(nullptr);
    if (m_pView) {
        // This takes the view out of the preview, its parent until now; otherwise deleting the
        // preview would delete the view too.
        setWidget(m_pView);
        m_pView->show();
    }
    setWindowTitle(title);
    preview->hide();
    // Deferred because the call can come from the preview's own closeRequested signal.
    preview->deleteLater();
}

void CKpChildFrame::ActivateFrame(int cmdShow)
{
    Q_UNUSED(cmdShow);
    showMaximized();
    raise();
    if (QMdiArea *area = mdiArea())
        area->setActiveSubWindow(this);
}

int CKpChildFrame::DestroyWindow()
{
    CKpFrame *main = CKpFrame::instance();
    if (main)
        main->m_bLayoutEnabled = 0;
    // Fetched before the removal, after which the frame no longer knows its area.
    QMdiArea *area = mdiArea();
    if (area)
        area->removeSubWindow(this);
    hide();
    deleteLater();
    if (main) {
        main->m_bLayoutEnabled = 1;
        main->RecalcLayout();
        if (area) {
            if (auto *next = qobject_cast<CKpChildFrame *>(area->currentSubWindow())) {
                next->showMaximized();
                next->update();
            }
        }
    }
    return 1;
}

void CKpChildFrame::closeEvent(QCloseEvent *e)
{
    // the tab's close asks about input not saved yet
    if (CKpDOView *v = KP_DOViewOf(GetView()); v && !v->QueryLeavePage()) {
        e->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(e);
}
