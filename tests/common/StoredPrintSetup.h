// Writes a stored print setup as the advanced print setup keeps it, for tests of the print paths.
#pragma once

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
