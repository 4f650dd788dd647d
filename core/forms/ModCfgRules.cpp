/*
 * Reads stored settings as numbers and applies the ranges and defaults of the module
 * configuration; stored text goes through ToInt, so blank or non-numeric text counts as 0.
 */
#include "core/forms/ModCfgReader.h"

namespace kpmodcfg {

int ToInt(const QString &text)
{
    // leading blanks, a sign, then digits; anything else ends the number
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool neg = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        neg = text[i++] == u'-';
    qint64 v = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10 + (text[i++].unicode() - u'0');
        // Holds the number one past the int maximum, so further digits cannot overflow qint64:
        // 3000000000 ends as 2147483647, with a minus sign as -2147483648.
        if (v > 0x7FFFFFFFLL)
            v = 0x80000000LL;
    }
    v = neg ? -v : v;
    return int(std::clamp<qint64>(v, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
}

int Clamp01(const QString &text)
{
    return ToInt(text) < 1 ? 0 : 1;
}

ModAttrInfo DefaultModAttr(QChar keyType, int catalogueFlags)
{
    ModAttrInfo m;
    m.getNoWay = (keyType == u'1' || keyType == u'2') ? 0 : 1;
    m.useSvAndPrint = 0;
    m.defPrintST = (catalogueFlags & 0x80) ? 0 : 1;
    m.enableAttach = 0;
    return m;
}

ModAttrInfo RowModAttr(QChar keyType, const QString &getNoWay, const QString &useSvAndPrint,
                       const QString &defPrintST, const QString &enableAttach)
{
    ModAttrInfo m;
    // Key kind 1 gives 0 whatever the row says; kind 2 follows the row, although DefaultModAttr
    // gives it 0 as well.
    m.getNoWay = keyType == u'1' ? 0 : Clamp01(getNoWay);
    m.useSvAndPrint = Clamp01(useSvAndPrint);
    m.defPrintST = ToInt(defPrintST);
    m.enableAttach = Clamp01(enableAttach);
    return m;
}

int DetailRowCount(const QString &stored, bool twoOrMoreDetails)
{
    const int v = ToInt(stored);
    if (v >= 1 && v <= 100)
        return v;
    return twoOrMoreDetails ? 3 : 5;
}

}  // namespace kpmodcfg
