#include "core/app/KpCoreServices.h"

#include "core/forms/DataDefine.h"

KpCoreServices &KP_Services()
{
    static KpCoreServices services;
    return services;
}

int KP_CoreEnsureDOLoaded(quint32 doid)
{
    if (const auto &f = KP_Services().ensureDOLoaded)
        return f(doid);
    if (GetDOFields(doid))
        return 1;
    _st_adbdd_field_ *head = nullptr;
    if (!LoadDataDefineFile(int(doid), head, true))
        return 0;
    KP_SetDOFields(doid, head);
    return 1;
}
