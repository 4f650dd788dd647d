/*
 * Two list-page commands that check the user's right on the view's data object, fill a parameter
 * struct from the view and run a dialog on it. A null view or an unknown object ends in 0. A 1
 * says only that the dialog was shown, since the result of exec() is dropped.
 */
#include "core/views/ListRecordCmds.h"

#include "core/base/KpCatalog.h"
#include "core/query/DlgExportQryData.h"
#include "core/query/DlgImportData.h"
#include "core/query/QrySql.h"
#include "core/views/CtrlAndWBView.h"

int OnImportData(CCtrlAndWBView *view)
{
    const _VIEW_ATTR_ *va = view ? KP_GetViewAttr(view->m_nDOID) : nullptr;
    // The command is drawn only under these conditions; a page command does not bypass them.
    if (!va || !(va->flags & KP_DOF_IMPORT) || (va->flags & KP_DOF_LOG) || !KP_HasDORight(*va, KP_RIGHT_IMPORT))
        return 0;
    _stImpParam param;
    param.dwDOIdx = view->m_nDOID;
    param.pDoc = view->GetHtmlDocument();
    CDlgImportData dlg(&param, view);
    dlg.exec();
    return 1;
}

int OnExportList(CCtrlAndWBView *view, const QList<_st_QryCdtn> *cdtns)
{
    const _VIEW_ATTR_ *va = view ? KP_GetViewAttr(view->m_nDOID) : nullptr;
    if (!va || !KP_HasDORight(*va, KP_RIGHT_EXPORT))
        return 0;
    const bool detailList = view->m_nCurrMode == KP_PM_DETAILQUERY && view->m_nDetailDOID;
    if (!cdtns)
        cdtns = &view->m_arrCdtn;
    CExpQDParam param;
    param.nFileDOIdx = int(detailList ? view->m_nDetailDOID : view->m_nDOID);
    param.nDOIdx = param.nFileDOIdx;
    if (!detailList && va->viewKind == KP_VK_BILL && !cdtns->isEmpty())
        param.strCdtn = BuildStatCdtn(cdtns, view->m_nDOID, 0);
    // Only the first of the four slots is filled. The array and param live on this stack frame,
    // which works because exec() returns only once the dialog has closed.
    CAdvListCtrl *lists[4] = {view->GetList(), nullptr, nullptr, nullptr};
    param.pLists = lists;
    CDlgExportQryData dlg(&param, view);   // opens centred on the view's window
    dlg.exec();
    return 1;
}
