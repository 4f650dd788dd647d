// The commands of kpdb, callable from the tests: each returns 0 on success, else 1 with the reason.
#pragma once
#include <QString>
#include <QStringList>
#include "platform/db/DbConnection.h"

// Runs one command line (without the program name); what it reports goes to out, a failure to err.
int KpDbRun(const QStringList &args, QString *out, QString *err);

// The creation script of the build: `given`, else data/template/pgcreate.sql of the application
// folder or of the build beside the tool.
QString KpDbTemplate(const QString &given, const QString &appFolder);
// Makes the database when it is missing; refuses one that another build made.
bool KpDbCreate(const DbConnectParams &p, const QString &script, QString *report, QString *why);
// Points the application folder at the database: directly, or through the login server at
// "host:port" when loginServer is not empty. The password (when the address has one) goes into the
// folder's password file.
bool KpDbSetup(const QString &appFolder, const DbConnectParams &p, const QString &loginServer, QString *why);
// Points the application folder back at its SQLite database.
bool KpDbSingle(const QString &appFolder, QString *why);
// Copies every table of the SQLite file into the database (emptied first), then compares the row
// counts of every table.
bool KpDbCopy(const QString &sqliteFile, const DbConnectParams &p, QString *report, QString *why);
