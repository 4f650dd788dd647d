// Saving a modified bill.
#include "core/views/MainDetailView.h"

int CMainDetailView::OnSaveModify()
{
    return 0;
}
