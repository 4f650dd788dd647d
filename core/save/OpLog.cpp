/*
 * Writes one row to the operation log or the login log through the shared data agent, with the
 * statement coming from kplog and the user from the current-user globals.
 */
#include "core/save/OpLog.h"

#include "core/base/KpCatalog.h"
#include "core/data/BoundStmt.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"

int WriteOpLog(const quint32 *doIdx, const QString &operation, const QString &billId, int)
{
    // A null doIdx, or one without view attributes, logs an empty caption.
    const _VIEW_ATTR_ *va = doIdx ? KP_GetViewAttr(*doIdx) : nullptr;
    if (!g_pDataAgent)
        return 0;
    thread_local CKpBoundStmt stmt;  // its buffers kept from one row to the next
    kplog::OpLogStmt(stmt, g_strCurrUserID, g_strCurrUserName, operation, va ? va->caption : QString(), billId);
    return g_pDataAgent->ExecuteBound(stmt, 0) ? 1 : 0;
}

int WriteUserLog(const QString &operation, const QString &result, const QString &description, int)
{
    // The run mode is tested before the agent, so other modes succeed even without one.
    if (g_nRunMode != 0)
        return 1;
    if (!g_pDataAgent)
        return 0;
    return g_pDataAgent->Execute(kplog::UserLogSql(g_strCurrUserID, g_strCurrUserName, kplog::LocalAddress(),
                                                   operation, result, description), 0) ? 1 : 0;
}
