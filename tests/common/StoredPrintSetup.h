// Writes a stored print setup as the advanced print setup keeps it, for tests of the print paths.
#pragma once

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreHookers.h"
#include "core/data/KpConfig.h"
#include "core/query/DlgAdvPrintSetup.h"
#include "platform/sys/AppPaths.h"

#include <QFile>
#include <QString>

// The settings file of the setup's kind and data object: "[main]", autoLoadTemplate=1 and the
// given "key=value" lines. False when the file cannot be written.
inline bool KP_TestStoreSetup(const _stAdvPrintSetup &kind, const QString &lines)
{
    QFile f(kp::sys::AppPaths::absolutePath(CDlgAdvPrintSetup::SettingsFile(kind)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write((QStringLiteral("[main]\nautoLoadTemplate=1\n") + lines).toUtf8()) > 0;
}

// The stored content choice of a data object's bill print: asked or not, and the content flags.
inline void KP_TestStoreChoice(quint32 doid, int notPrompt, int flags)
{
    const QString file = CBillPrintCfgHooker::CfgFile(KP_GetDOName(doid));
    CKpConfig::EnsureFile(file, 1);
    CKpConfig::SetConfigInt(file, QStringLiteral("main"), QStringLiteral("notPrompt"), notPrompt);
    CKpConfig::SetConfigInt(file, QStringLiteral("main"), QStringLiteral("printFlag"), flags);
}
