// Schema version check and the upgrade scripts of dbUpd.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class CDataAgent;

// "a.b.c.d" with four numbers 0..255 -> a<<24 | b<<16 | c<<8 | d; 0 when it does not parse.
int PackDbVer(const QString &ver, quint32 *packed);
QString UnpackDbVer(quint32 packed);

// The agent is the global one unless given (start-up before the global exists, tests).
int GetDbVer(QString &out, CDataAgent *agent = nullptr);
int CheckAndUpgradeDB(CDataAgent *agent = nullptr);
int RunUpgradeScripts(quint32 dbVer, quint32 progVer, CDataAgent *agent = nullptr);
int RunUpgradeScript(quint32 step, const QString &file, CDataAgent *agent = nullptr);

// The script folder of the database kind (native path, no trailing separator).
QString UpgradeScriptFolder();

// A string array in the class library's archive form (count, then each string with its length).
bool ReadStringArchive(const QByteArray &data, QStringList &out);
QByteArray WriteStringArchive(const QStringList &strings);
