// View bases of the program's own views and the print preview of the system.
#pragma once

#include "core/base/KpDOView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

// Base of the program's custom views: carries the data-object binding and the open parameter.
class CKpFormView : public QWidget, public CKpDOView
{
    Q_OBJECT
public:
    explicit CKpFormView(QWidget *parent = nullptr);
    int ViewFamily() const override { return KP_VF_FORM; }
    // Called after the main frame copied a new open parameter into this view.
    void OnNav() override {}
};

// A further form-view base with a template name or id.
class CKpCustomView : public QWidget
{
    Q_OBJECT
public:
    explicit CKpCustomView(const QString &templateName, QWidget *parent = nullptr);
    explicit CKpCustomView(unsigned templateId, QWidget *parent = nullptr);
    // On activation the focus goes to the view itself; deactivation records nothing.
    virtual void OnActivateView(bool activate, QWidget *activated, QWidget *deactivated);

    QString m_strTemplateName;
    unsigned m_nTemplateId = 0;
};

// Preview button ids.
enum : int {
    AFX_ID_PREVIEW_CLOSE = 0xE300,
    AFX_ID_PREVIEW_NUMPAGE,
    AFX_ID_PREVIEW_NEXT,
    AFX_ID_PREVIEW_PREV,
    AFX_ID_PREVIEW_PRINT,
    AFX_ID_PREVIEW_ZOOMIN,
    AFX_ID_PREVIEW_ZOOMOUT,
};

// The print preview: a toolbar (print, next, previous, zoom in, zoom out, close) over the pages.
class CKpPreviewView : public QWidget
{
    Q_OBJECT
public:
    // The preview of view, printed through printer; paint draws the pages.
    CKpPreviewView(QWidget *previewed, QPrinter *printer, QWidget *parent = nullptr);
    ~CKpPreviewView() override;

    QWidget *PreviewedView() const { return m_pPreviewed; }
    QToolBar *ToolBar() const { return m_pToolBar; }
    QAction *Button(int id) const { return m_buttons.value(id); }
    QPrintPreviewWidget *PreviewWidget() const { return m_pPreview; }
    // What the print button does: the owner's print job on the chosen printer (without one, the
    // preview's own printer prints).
    void SetPrintHandler(std::function<void()> print) { m_print = std::move(print); }

signals:
    void paintRequested(QPrinter *printer);
    void closeRequested();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void RenameButtons();

    QPointer<QWidget> m_pPreviewed;
    QToolBar *m_pToolBar;
    QPrintPreviewWidget *m_pPreview;
    QHash<int, QAction *> m_buttons;
    std::function<void()> m_print;
};
