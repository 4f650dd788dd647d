/*
 * Keeps the templates that open data-object views and carries out the opening. OpenDOView gets a
 * view factory from the template, builds document, frame and view, puts the frame in the main
 * window's MDI area and then has the template bind the view to its data object. The templates
 * belong to this code: setting or adding one hands over ownership, and KP_FreeTemplates deletes
 * them all.
 */
#include "core/shell/KpDocTemplate.h"

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpFormView.h"
#include "core/shell/KpMainFrame.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QCloseEvent>
#include <QHash>
#include <QMdiArea>
#include <QUrl>

namespace {
CKpCoreMDTemplate *g_coreTemplates[6] = {};

// A function-local static, so the list is built on first use, whatever the start-up order.
QList<CKpCoreMDTemplate *> &customTemplates()
{
    static QList<CKpCoreMDTemplate *> list;
    return list;
}
} // namespace

CKpCoreMDTemplate *KP_GetCoreTemplate(int viewKind)
{
    return viewKind >= 0 && viewKind < 6 ? g_coreTemplates[viewKind] : nullptr;
}

const QList<CKpCoreMDTemplate *> &KP_GetCustomTemplates()
{
    return customTemplates();
}

void KP_SetCoreTemplate(int viewKind, CKpCoreMDTemplate *t)
{
    // A template with a kind outside 0-5 is not taken over, so it stays the caller's.
    if (viewKind < 0 || viewKind >= 6)
        return;
    // Setting the same template again must not delete it, or the slot would keep a dangling
    // pointer.
    if (g_coreTemplates[viewKind] != t)
        delete g_coreTemplates[viewKind];
    g_coreTemplates[viewKind] = t;
}

void KP_AddCustomTemplate(CKpCoreMDTemplate *t)
{
    customTemplates().append(t);
    // The global list only refers to the template; customTemplates() owns it, so it must be
    // deleted through that list alone.
    g_arrDocTemplate.append(t);
}

void KP_FreeTemplates()
{
    for (auto &t : g_coreTemplates) {
        delete t;
        t = nullptr;
    }
    qDeleteAll(customTemplates());
    customTemplates().clear();
    // Its custom entries were deleted just above, so the list is emptied without deleting
    // anything.
    g_arrDocTemplate.clear();
}

// ---------------------------------------------------------------------------------------------

CKpCoreMDTemplate::CKpCoreMDTemplate(int kind, QString viewClass, KpViewFactory factory)
    : m_nKind(kind), m_strViewClass(std::move(viewClass)), m_factory(std::move(factory))
{
}

KpViewFactory CKpCoreMDTemplate::Factory() const
{
    // The registered class is looked up at each call, so one registered after the template was
    // made is still found. The result can be empty; OpenDOView checks for that.
    return m_factory ? m_factory : KP_FindViewClass(m_strViewClass);
}

namespace {
QString plainPageUrl(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    if (!blk)
        return QString();
    // The text keeps its case: file names and web paths are case-sensitive here.
    const QString text = (g_nDbKind != 0 ? blk->selectListSql : blk->selectListJet).trimmed();
    if (text.contains(QLatin1String("http://"), Qt::CaseInsensitive))
        return text;
    // Other text is taken as a path below the application folder: with g_strAppPath C:\app, the
    // text help\a.htm gives C:\app\help\a.htm before the conversion to a file URL.
    return QUrl::fromLocalFile(kp::sys::AppPaths::nativePath(g_strAppPath + u'\\' + text)).toString();
}
} // namespace

void CKpCoreMDTemplate::InitialUpdateFrame(quint32 doid, CKpChildFrame *frame, CKpDoc *doc, bool makeVisible,
                                           const _stViewOpenParam *param)
{
    Q_UNUSED(doc);
    if (!frame)
        return;
    QWidget *view = frame->GetView();
    CKpDOView *dv = KP_DOViewOf(view);
    if (dv) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
        // The view gets its own copy, with defaults when the caller passes null.
        const _stViewOpenParam copy = param ? *param : _stViewOpenParam();
        switch (dv->ViewFamily()) {
        case KP_VF_PAGE:
            dv->m_nDOID = doid;
            // Only the low eight bits are kept: 0x181 becomes 0x81.
            dv->m_nDOFlags = va ? (va->flags & 0xFF) : 0;
            dv->m_stOpenParam = copy;
            break;
        case KP_VF_STAT:
            dv->m_nDOID = doid;
            dv->m_nStatDO = va ? va->statDO : 0;
            dv->m_nStatKind = va ? va->statKind : 0;
            dv->m_stOpenParam = copy;
            break;
        case KP_VF_FORM:
            dv->m_nDOID = doid;
            dv->m_stOpenParam = copy;
            break;
        case KP_VF_NORMAL_HTML:
            dv->m_nDOID = doid;
            dv->m_strPageUrl = plainPageUrl(doid);
            break;
        default:
            break;
        }
        // Comes after the switch because the view must already know its data object and parameters
        // when it first updates.
        dv->OnInitialUpdate();
    }
    if (makeVisible) {
        frame->ActivateFrame(-1);
        if (dv)
            dv->OnActivateView(true);
    }
}

CKpDoc *OpenDOView(CKpCoreMDTemplate *tmpl, quint32 doid, const _stViewOpenParam *param)
{
    CKpMainFrame *main = CKpMainFrame::instance();
    if (!tmpl || !main)
        return nullptr;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    KpViewFactory factory = tmpl->Factory();
    if (!factory) {
        // A data object without view attributes is shown by its number instead of a caption.
        const QString caption = va ? va->caption : QString::number(doid);
        WriteDiagLog(g_pDiagnose, QStringLiteral("“%1”（%2）无法打开：视图类 %3 尚未提供").arg(caption).arg(doid).arg(tmpl->ViewClass()));
        KP_AfxMessageBox(QStringLiteral("“%1”在本版本中还不能打开。").arg(caption), MB_ICONINFORMATION);
        return nullptr;
    }
    auto *doc = new CKpDoc;
    auto *frame = new CKpChildFrame(doc);
    QWidget *view = factory(frame);
    if (!view) {
        KP_AfxMessageBox(QStringLiteral("创建空文档失败。"), MB_ICONERROR);
        // The view's parent is the frame, so from here on a failure is cleaned up by deleting the
        // frame.
        delete frame;
        return nullptr;
    }
    frame->SetView(view);
    ++tmpl->m_nUntitledCount;
    doc->SetTitle(va ? va->caption : QString());
    if (!doc->OnNewDocument()) {
        delete frame;
        return nullptr;
    }
    // A title set by the view itself wins over the document's caption.
    frame->setWindowTitle(view->windowTitle().isEmpty() ? doc->GetTitle() : view->windowTitle());
    // The frame joins the MDI area before the next call activates it.
    main->GetClientWnd()->addSubWindow(frame);
    tmpl->InitialUpdateFrame(doid, frame, doc, true, param);
    return doc;
}
