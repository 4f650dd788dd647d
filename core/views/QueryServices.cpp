#include "core/views/QueryServices.h"

#include "core/base/KpHookerServices.h"
#include "core/query/DlgFkInfo.h"
#include "core/views/CtrlAndWBView.h"

void KP_InstallQueryServices()
{
    // The statement of the view's last list query; callers take the part after " where ".
    KP_HookerServices().viewQueryCondition = [](QWidget *view) {
        auto *v = qobject_cast<CCtrlAndWBView *>(view);
        return v ? v->m_strListSql : QString();
    };
    KP_HookerServices().fkPicker = KP_OpenFkPicker;
}
