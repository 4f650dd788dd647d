// A server database as a site names it: the address form postgresql://user[:password]@host[:port]/name,
// and libpq's password file, where the password lives instead of the settings (readable by its owner only).
#pragma once
#include <QString>
#include "platform/db/DbConnection.h"

// Reads the address into params (engine PostgreSQL). False with the reason in why when it is no
// such address, or its database name is not a plain lower-case name (letters, digits, "_").
bool DbParseServerUri(const QString &uri, DbConnectParams *params, QString *why);
// The address without its password.
QString DbServerUri(const DbConnectParams &params);

// The password of the first line of the file for host, port, database and user ("*" matches
// anything). False when there is none, the file cannot be read, or others than its owner may read it.
bool DbPgPassLookup(const QString &file, const DbConnectParams &params, QString *password, QString *why);
// Puts the line of host, port and user, for every database, (replacing an earlier one) into the
// file, which only its owner may read and write.
bool DbPgPassStore(const QString &file, const DbConnectParams &params, QString *why);

// The stamp a creation script gives the databases it makes (a digest of its statements, written by
// the build as the comment of _tq_kpSys); empty when the file has none.
QString DbScriptSchemaStamp(const QString &scriptFile);
// The stamp of the connected server database; empty when it has none.
QString DbSchemaStamp(DbConnection &c);
// The statement that stamps a database with the digest.
QString DbSchemaStampStatement(const QString &digest);

// Makes a database of the system on the server when there is none: the engine's functions, then
// the creation script of the build (pgcreate.sql). created tells whether it was made now.
bool DbCreateServerDatabase(const DbConnectParams &params, const QString &scriptFile, bool *created, DbError *err);
