// Saving a modified bill. The write-back needs the detail statement builder of the detail save
// (CMainDetailUtil::CreateDetailUpdateSql), which is not in this tree yet: until it is, "svmdfy"
// writes nothing and the page stays as typed.
#include "core/views/MainDetailView.h"

int CMainDetailView::OnSaveModify()
{
    return 0;
}
