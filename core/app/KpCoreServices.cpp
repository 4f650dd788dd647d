#include "core/app/KpCoreServices.h"

#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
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
    // With a database the module configuration applies, and the detail objects come along.
    if (g_pDataAgent && GetDOBlock(doid)) {
        CKpRs rs;
        return EnsureDOLoaded(int(doid), rs) ? 1 : 0;
    }
    _st_adbdd_field_ *head = nullptr;
    if (!LoadDataDefineFile(int(doid), head, true))
        return 0;
    KP_SetDOFields(doid, head);
    return 1;
}
