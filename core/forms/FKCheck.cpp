#include "core/forms/FKCheck.h"

#include "core/app/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/forms/DataDefine.h"
#include "core/forms/FormEnv.h"

#include <QStringList>

int CheckInManagedList(const _st_adbdd_field_ *fld, quint32 doid, const QString &value, int multiSelect,
                       int quiet, QString *badPart)
{
    if (badPart)
        badPart->clear();
    const KpFormEnv env = KP_FormEnv();
    if (!fld || value.isEmpty() || env.singleSO || !env.soDOID)
        return 1;
    if ((g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID))
        return 1;
    const _st_adbdd_do_ *soBlk = GetDOBlock(env.soDOID);
    const _st_adbdd_field_ *soKey = GetDOFields(env.soDOID);
    if (!soBlk || !soKey)
        return 1;
    if (doid != env.soDOID) {
        QString fn;
        int isFn = 0;
        ParseDOSource(doid, fn, nullptr, isFn);
        // a data source "fn_<branch table>..." lists the branches' records
        if (!isFn || soBlk->tableName.isEmpty() || !fn.mid(3).startsWith(soBlk->tableName, Qt::CaseInsensitive))
            return 1;
    }
    const bool visible = !fld->inputCtrl.contains(QLatin1String("hidden"), Qt::CaseInsensitive) &&
                         !fld->inputCtrl.contains(QLatin1String("inpHdn"), Qt::CaseInsensitive);
    QStringList allowed;
    if (visible && fld->fldName.compare(soKey->fldName, Qt::CaseInsensitive) == 0)
        allowed = KP_PermittedSOKeys();
    else if (soKey->next && fld->fldName.compare(soKey->next->fldName, Qt::CaseInsensitive) == 0)
        allowed = KP_PermittedSONames();
    else
        return 1;
    const QStringList parts = multiSelect ? value.split(u',') : QStringList{value};
    for (const QString &p : parts) {
        if (allowed.contains(p))
            continue;
        if (badPart)
            *badPart = p;
        if (!quiet) {
            const _VIEW_ATTR_ *va = KP_GetViewAttr(env.soDOID);
            KP_FormInfoBox(QStringLiteral("“%1”不在当前要管理的【%2】列表中，不能使用！").arg(p, va ? va->caption : QString()));
        }
        return 0;
    }
    return 1;
}
