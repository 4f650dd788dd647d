// The edition an application folder runs, from its settings: config\sys\edition (section main:
// runMode 0 single workstation, 1 directly on a database server, 2 through the login server; dbKind
// 0 the SQLite file, 3 a database server) and, for the direct run mode, the server settings of
// config\sys\db\kp_dbcfg, whose password lives in the password file config\sys\db\pgpass.
#pragma once
#include <QString>
#include "core/data/KpConfig.h"

struct KpEdition
{
    int runMode = 0;
    int dbKind = 0;
    _stConnCfg server;    // direct run mode: field[1] "host,port", [2] user, [4] database
    QString passFile;     // the password file, when the folder has one
    QString problem;      // why the settings cannot be followed (runMode and dbKind are then 0)
};

QString KP_EditionFile(const QString &appFolder);
QString KP_PgPassFile(const QString &appFolder);
// Reads the settings of the folder (nothing set: the single-workstation edition).
KpEdition KP_ReadEdition(const QString &appFolder);
// The edition's server settings and password file go to the database layer (direct run mode).
void KP_UseEdition(const KpEdition &e);
// Whether the connected server database was made by this build: the stamp its creation script gave
// it against the stamp of the application folder's script. 1 when it was (or there is no server
// database or no script to compare with); else 0 after the message that says so.
int KP_CheckServerSchema();
