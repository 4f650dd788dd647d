#include "core/base/KpCoreServices.h"

#include "core/data/DataAgent.h"
#include "core/data/KpEdition.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"

KpCoreServices &KP_Services()
{
    static KpCoreServices services;
    return services;
}

int KP_CheckDatabase(int create)
{
    if (!g_pDataAgent)
        return 0;
    // On a database server the database is the one its settings name (made from the template when missing).
    const bool server = g_nDbKind != 0 && g_nRunMode != 0;
    QString name = server && !g_stDbEnv.sqlCfg.field[4].isEmpty() ? g_stDbEnv.sqlCfg.field[4] : g_stDbEnv.strDbName;
    int exists = 0, created = 0;
    if (!g_pDataAgent->CheckIfDbExist(name, create, &exists, &created) || !(exists || created))
        return 0;
    return server ? KP_CheckServerSchema() : 1;
}

int KP_CoreEnsureDOLoaded(quint32 doid)
{
    if (const auto &f = KP_Services().ensureDOLoaded)
        return f(doid);
    return KP_LoadDOFields(doid);
}

int KP_LoadDOFields(quint32 doid)
{
    if (GetDOFields(doid))
        return 1;
    // an entry without a table of its own loads its source object's definitions
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
        va && va->doName.isEmpty() && va->viewKind != 4 && va->statDO && va->statDO != doid)
        return KP_LoadDOFields(va->statDO) && GetDOFields(doid) ? 1 : 0;
    // an object whose field definitions are not provided yet says so in the user's words
    QString missing;
    if (!KP_DODefinitionsPresent(doid, &missing)) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
        KP_NotProvided(QStringLiteral("数据对象 %1【%2】没有数据定义文件 %3").arg(doid).arg(va ? va->caption : QString(), missing));
        return 0;
    }
    // With a database the module configuration applies, and the detail objects come along. Through
    // the login server the database is known only once the server has named it.
    const bool database = g_pDataAgent && (g_nRunMode != 2 || !g_stDbEnv.sqlCfg.field[1].isEmpty());
    if (database && GetDOBlock(doid)) {
        CKpRs rs;
        return EnsureDOLoaded(int(doid), rs) ? 1 : 0;
    }
    _st_adbdd_field_ *head = nullptr;
    if (!LoadDataDefineFile(int(doid), head, true))
        return 0;
    KP_SetDOFields(doid, head);
    return 1;
}

void KP_InstallDataServices()
{
    KpCoreServices &s = KP_Services();
    s.checkDatabase = [](int create) { return KP_CheckDatabase(create); };
    s.ensureDOLoaded = [](quint32 doid) { return KP_LoadDOFields(doid); };
}
