// What the framework binds and calls on a data-object view, the registry of view classes, the
// document and the maximised tabbed child frame that holds a view.
#pragma once

#include "core/base/KpViewOpenParam.h"

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class CKpPreviewView;

// View families the main frame finds and re-activates.
enum KpViewFamily : int {
    KP_VF_OTHER = 0,
    KP_VF_PAGE = 1,        // browser-hosted data-object views: bill, single table, configuration
    KP_VF_STAT = 2,        // statistics list
    KP_VF_FORM = 3,        // the program's custom views (CKpFormView)
    KP_VF_NORMAL_HTML = 4, // plain page
};

// What the framework binds and calls on a data-object view. View classes derive from a widget
// and from this.
class CKpDOView
{
public:
    virtual ~CKpDOView() = default;
    virtual int ViewFamily() const = 0;
    // After the binding, before the view is shown (the first page is chosen from the parameter).
    virtual void OnInitialUpdate() {}
    // Browser-hosted views and statistics lists: go to a page address.
    virtual void NavigateTo(const QString &address) { Q_UNUSED(address); }
    // Form views: a new open parameter was copied in.
    virtual void OnNav() {}
    virtual void OnActivateView(bool activate) { Q_UNUSED(activate); }
    // Browser-hosted views: the browser goes back one page / reloads; 1 when the view has a browser.
    virtual int WebGoBack() { return 0; }
    virtual int WebRefresh() { return 0; }
    // The frame's save command (Ctrl+S) reaching the active view.
    virtual void OnFileSave() {}
    // Before the page with the user's input goes (its tab closed): false keeps it (the user chose to
    // save it or to stay).
    virtual bool QueryLeavePage() { return true; }

    quint32 m_nDOID = 0;
    int m_nDOFlags = 0;              // low byte of the catalogue flags (page views)
    _stViewOpenParam m_stOpenParam;
    quint16 m_nStatDO = 0;           // statistics lists
    quint16 m_nStatKind = 0;
    QString m_strPageUrl;            // plain pages
};

// The data-object view of a widget, or null.
CKpDOView *KP_DOViewOf(QWidget *w);

// The view's title, and its child frame's (the first frame among its parents), become the text.
void KP_SetViewTitle(QWidget *view, const QString &title);

// Makes a view of a class for its frame.
using KpViewFactory = std::function<QWidget *(QWidget *parent)>;
// View classes register themselves by name ("CSingleTableView", "CMainDetailView", "CConfigView",
// "CLVStatView", "CNormalHtmlView" and the program's custom views).
void KP_RegisterViewClass(const QString &className, KpViewFactory factory);
KpViewFactory KP_FindViewClass(const QString &className);

class CKpDoc : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    virtual bool OnNewDocument() { return true; }
    QString GetTitle() const { return m_strTitle; }
    void SetTitle(const QString &t) { m_strTitle = t; }

private:
    bool m_bModified = false;
    QString m_strTitle;
};

// A maximised child frame without system menu, holding one view (and, while previewing, the
// print preview in its place).
class CKpChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit CKpChildFrame(CKpDoc *doc, QWidget *parent = nullptr);
    ~CKpChildFrame() override;

    CKpDoc *GetDocument() const { return m_pDoc; }
    // The view the frame was made with.
    QWidget *GetView() const { return m_pView; }
    void SetView(QWidget *view);
    // The active view: the print preview while one is shown, else the view.
    QWidget *GetActiveView() const;
    CKpPreviewView *GetPreview() const;
    void ShowPreview(CKpPreviewView *preview);
    void ClosePreview();

    // Always maximised and brought to the top, whatever show state is asked for.
    void ActivateFrame(int cmdShow = -1);
    // Destroys the frame with the main frame's layout switched off, then lays out once.
    int DestroyWindow();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    CKpDoc *m_pDoc;
    QPointer<QWidget> m_pView;
    QPointer<QWidget> m_pPreview;
};
