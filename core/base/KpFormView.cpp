/*
 * Builds the program's view bases and the print preview, a toolbar above Qt's preview widget. The
 * preview draws nothing itself: it passes paintRequested on to its owner and reports Close through
 * closeRequested, leaving the removal to the frame. Its actions are kept by id, which lets
 * RenameButtons replace their first captions each time the preview is shown.
 */
#include "core/base/KpFormView.h"

#include <QAction>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

CKpFormView::CKpFormView(QWidget *parent) : QWidget(parent) {}

CKpCustomView::CKpCustomView(const QString &templateName, QWidget *parent)
    : QWidget(parent), m_strTemplateName(templateName)
{
}

// Leaves the template name empty, as the other constructor leaves the id at 0.
CKpCustomView::CKpCustomView(unsigned templateId, QWidget *parent) : QWidget(parent), m_nTemplateId(templateId) {}

void CKpCustomView::OnActivateView(bool activate, QWidget *activated, QWidget *deactivated)
{
    Q_UNUSED(deactivated);
    if (!activate)
        return;
    if (activated)
        activated->setFocus();
}

CKpPreviewView::CKpPreviewView(QWidget *previewed, QPrinter *printer, QWidget *parent)
    : QWidget(parent), m_pPreviewed(previewed)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pToolBar = new QToolBar(this);
    // Without a printer, Qt's widget creates and owns a default one.
    m_pPreview = printer ? new QPrintPreviewWidget(printer, this) : new QPrintPreviewWidget(this);
    layout->addWidget(m_pToolBar);
    layout->addWidget(m_pPreview, 1);
    connect(m_pPreview, &QPrintPreviewWidget::paintRequested, this, &CKpPreviewView::paintRequested);

    auto add = [this](int id, const QString &text, auto slot) {
        QAction *a = m_pToolBar->addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, slot);
        m_buttons.insert(id, a);
    };
    // The handler is looked up at the click, so SetPrintHandler may be called after construction.
    add(AFX_ID_PREVIEW_PRINT, QStringLiteral("Print"), [this] {
        if (m_print)
            m_print();
        else
            m_pPreview->print();
    });
    add(AFX_ID_PREVIEW_NEXT, QStringLiteral("Next Page"),
        [this] { m_pPreview->setCurrentPage(m_pPreview->currentPage() + 1); });
    // Pages count from 1; on the first page this asks for page 0, which Qt's widget ignores.
    add(AFX_ID_PREVIEW_PREV, QStringLiteral("Prev Page"),
        [this] { m_pPreview->setCurrentPage(m_pPreview->currentPage() - 1); });
    add(AFX_ID_PREVIEW_ZOOMIN, QStringLiteral("Zoom In"), [this] { m_pPreview->zoomIn(); });
    add(AFX_ID_PREVIEW_ZOOMOUT, QStringLiteral("Zoom Out"), [this] { m_pPreview->zoomOut(); });
    add(AFX_ID_PREVIEW_CLOSE, QStringLiteral("Close"), [this] { emit closeRequested(); });
}

CKpPreviewView::~CKpPreviewView() = default;

void CKpPreviewView::RenameButtons()
{
    if (!m_buttons.contains(AFX_ID_PREVIEW_PRINT))
        return;
    // The ampersand marks the shortcut letter, so &P answers to Alt+P. AFX_ID_PREVIEW_NUMPAGE has
    // no entry because no button is made for it.
    static const struct { int id; const char16_t *text; } names[] = {
        {AFX_ID_PREVIEW_PRINT, u"打印(&P)"},  {AFX_ID_PREVIEW_NEXT, u"下一页(&N)"},
        {AFX_ID_PREVIEW_PREV, u"前一页(&V)"}, {AFX_ID_PREVIEW_ZOOMIN, u"放大(&I)"},
        {AFX_ID_PREVIEW_ZOOMOUT, u"缩小(&O)"}, {AFX_ID_PREVIEW_CLOSE, u"关闭(&C)"},
    };
    for (const auto &n : names) {
        // An id without a button yields null and is skipped.
        if (QAction *a = m_buttons.value(n.id))
            a->setText(QString::fromUtf16(n.text));
    }
}

void CKpPreviewView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    RenameButtons();
}
