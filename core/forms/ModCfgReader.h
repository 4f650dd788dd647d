// Readers of the module configuration of a data object (numbering, detail tables, receipt print).
// Each returns fixed defaults when the table has no row for the data object.
#pragma once

#include <QString>
#include <QStringList>

// Module attributes of a data object.
struct ModAttrInfo {
    int getNoWay = 0;       // 0 numbered by the system, 1 typed by the user
    int reserved = 0;       // not set
    int useSvAndPrint = 0;  // 1: the bill page offers save-and-print
    int defPrintST = 0;     // 0: printing defaults to the receipt print, 1: to the normal print
    int enableAttach = 0;   // 1: bills take attachments
};

// One detail table of a master/detail bill.
struct DetailTableCfg {
    int dtDOIndex = 0;      // 0: slot not used
    QString dtCNName;       // at most 63 characters
    QString ctmDtCNName;    // caption to show
    int isShow = 0;
    int defRowCount = 0;    // 1..100
};

// Receipt-print settings.
struct STPrintCfg {
    int enableSTPrint = 0;
    int printWhenSave = 0;
    int dtRowPerRec = 0;
    int reserved = 0;
};

bool ReadModAttr(int doIdx, ModAttrInfo &out);
bool ReadDetailTableCfg(int doIdx, DetailTableCfg out[5], int &shownCount, int &lastShownDO);
QString GetCtmDetailName(int detailDOIdx, int mainDOIdx);
bool ReadSTPrintCfg(int doIdx, STPrintCfg &out);
bool ReadSTPrintFlds(int doIdx, QStringList &fldNames);

// The rules the readers apply to the stored texts (numbers read as the C run time's atoi does).
namespace kpmodcfg {
int ToInt(const QString &text);
int Clamp01(const QString &text);  // below 1 gives 0, above gives 1
// No row of _tq_sysModCfg: the defaults from the key kind and the catalogue flags.
ModAttrInfo DefaultModAttr(QChar keyType, int catalogueFlags);
// A row (getNoWay, useSvAndPrint, defPrintST, enableAttach as stored).
ModAttrInfo RowModAttr(QChar keyType, const QString &getNoWay, const QString &useSvAndPrint,
                       const QString &defPrintST, const QString &enableAttach);
// Starting rows of a detail table: the stored count when within 1..100, else 3 or 5.
int DetailRowCount(const QString &stored, bool twoOrMoreDetails);
}  // namespace kpmodcfg
