/*
 * Reads and checks the run mode and database kind of an application folder, hands server settings
 * to the database layer and compares the connected database with the creation script.
 * KP_ReadEdition changes nothing global; its result takes effect for the direct mode when
 * KP_UseEdition copies it into g_stDbEnv. KP_CheckServerSchema works on the connection of
 * g_pDataAgent and takes the database name for its message from g_stDbEnv.
 */
#include "core/data/KpEdition.h"

#include <QFile>
#include "core/data/KpCoreFuncs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/db/DbSite.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

using kp::sys::AppPaths;

QString KP_EditionFile(const QString &appFolder)
{
    return appFolder + QStringLiteral("\\config\\sys\\edition");
}

QString KP_PgPassFile(const QString &appFolder)
{
    return AppPaths::nativePath(AppPaths::systemPath(appFolder) + QStringLiteral("\\config\\sys\\db\\pgpass"));
}

KpEdition KP_ReadEdition(const QString &appFolder)
{
    KpEdition e;
    const QString file = KP_EditionFile(appFolder);
    const int runMode = CKpConfig::GetConfigInt(file, QStringLiteral("main"), QStringLiteral("runMode"), 0);
    const int dbKind = CKpConfig::GetConfigInt(file, QStringLiteral("main"), QStringLiteral("dbKind"), 0);
    const bool single = runMode == 0 && dbKind == 0;
    // Run mode and kind must fit together: 1 with 3 or 2 with 4 pass, while 0 with 3 or 1 with 0
    // end with the problem text.
    const bool server = (runMode == 1 || runMode == 2) && (dbKind == 3 || dbKind == 4);
    if (!single && !server) {
        e.problem = QStringLiteral("版本设置 config\\sys\\edition 中的 runMode=%1、dbKind=%2 不是可用的组合"
                                   "（单机版 0 与 0，直连数据库服务器 1 与 3，经登录服务器 2 与 3）。")
                        .arg(runMode)
                        .arg(dbKind);
        return e;
    }
    if (runMode == 1) {
        _stConnCfg cfg;
        // Blank-only fields count as missing, but the trimming serves the test alone; the settings
        // are kept as read.
        if (!CKpConfig::TransCfg(cfg, appFolder, 0) || cfg.field[1].trimmed().isEmpty() || cfg.field[2].trimmed().isEmpty()
            || cfg.field[4].trimmed().isEmpty()) {
            e.problem = QStringLiteral("直连数据库服务器需要连接配置 config\\sys\\db\\kp_dbcfg（服务器、用户和数据库），"
                                       "但没有找到或不完整。\n\n可用 kpdb setup 写入该配置。");
            return e;
        }
        e.server = cfg;
        if (QFile::exists(KP_PgPassFile(appFolder)))
            e.passFile = KP_PgPassFile(appFolder);
    }
    // Set only after the checks have passed. A failed reading therefore also shows 0 and 0, and
    // callers must look at problem to tell it from the single-workstation edition.
    e.runMode = runMode;
    e.dbKind = dbKind;
    return e;
}

void KP_UseEdition(const KpEdition &e)
{
    // Other run modes carry no server settings, so g_stDbEnv keeps what it has.
    if (e.runMode != 1)
        return;
    g_stDbEnv.sqlCfg = e.server;
    g_stDbEnv.strPassFile = e.passFile;
}

int KP_CheckServerSchema()
{
    if (!g_pDataAgent || g_pDataAgent->GetEngine() != DbEngine::Postgres)
        return 1;
    const QString script = AppPaths::nativePath(AppPaths::systemPath(g_strAppPath) + QStringLiteral("\\data\\template\\pgcreate.sql"));
    const QString expected = DbScriptSchemaStamp(script);
    DbConnection *c = g_pDataAgent->GetConn();
    // Without a stamp in the script or without a connection there is nothing to compare, and the
    // check passes.
    if (expected.isEmpty() || !c)
        return 1;
    if (DbSchemaStamp(*c) == expected)
        return 1;
    KP_AfxMessageBox(QStringLiteral("数据库服务器上的数据库“%1”不是由本程序的这一版本建立的，其表结构与本程序不符。\n\n"
                                    "请用 kpdb create 建立新的数据库，原有数据可用 kpdb copy 复制过去。")
                         .arg(g_stDbEnv.sqlCfg.field[4]),
                     MB_OK | MB_ICONINFORMATION);
    return 0;
}
