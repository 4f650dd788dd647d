// The product attributes the program hands over once, and the indexes and names of the core's own
// data objects that the core information fills.
#pragma once

#include <QString>
#include <QtGlobal>

// Product attributes handed over once by the program.
struct _stProduct
{
    int showCapsSum = 0;
    int saveTrace = 0;
    int soInBillId = 0;
    quint16 formColumns = 4;
    int productNo = 0;
    int productSubNo = 0;
    int runMode = 0;         // 0 single workstation, 2 through the login server
    int dbKind = 0;          // 0 the single-file database, 3/4 the server database
    quint32 soDOID = 0;      // branch data object; 0 none
    QString title;
    QString productCode;
    QString edition;
    QString version;         // four dot-separated numbers
    QString systemName;
    int singleSO = 0;
};

// The product attributes as copied by SetProductAttr.
const _stProduct &KP_GetProduct();
// 1: the window title shows product title, edition and version.
extern int g_bTitleFlag;
// Indexes remembered by LoadDOInfo.
extern quint32 g_nSysInfoDOID;
extern quint32 g_nIdInfoDOID;
extern quint32 g_nModCfgDOID;
// Branch noun taken from the branch data object's caption ("工程").
extern QString g_strSONoun;

// The version without its last dot and what follows ("2.5.0.0" -> "2.5.0").
QString KP_VersionForTitle(const QString &version);
// The version up to its second dot ("2.5.0.0" -> "2.5").
QString KP_VersionShort(const QString &version);

// Copies the product attributes (the application object's SetProductAttr does, with the rest of
// what they set).
void KP_SetProduct(const _stProduct &product);
