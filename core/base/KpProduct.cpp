/*
 * Holds the program-wide product record and shortens version strings for display.
 */
#include "core/base/KpProduct.h"

namespace {
_stProduct &productAttr()
{
    static _stProduct p;
    return p;
}
} // namespace

int g_bTitleFlag = 0;
quint32 g_nSysInfoDOID = 0;
quint32 g_nIdInfoDOID = 0;
quint32 g_nModCfgDOID = 0;
QString g_strSONoun;

const _stProduct &KP_GetProduct()
{
    // The reference stays valid and shows whatever a later KP_SetProduct copies in.
    return productAttr();
}

void KP_SetProduct(const _stProduct &product)
{
    productAttr() = product;
}

QString KP_VersionForTitle(const QString &version)
{
    const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? version : version.left(dot);
}

QString KP_VersionShort(const QString &version)
{
    const qsizetype first = version.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : version.indexOf(QLatin1Char('.'), first + 1);
    return second < 0 ? version : version.left(second);
}
