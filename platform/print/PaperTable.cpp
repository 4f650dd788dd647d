/*
 * Holds the paper sizes as a constant table and looks them up by index or by name; both lookups
 * fall back to entry 0.
 */
#include "platform/print/PaperTable.h"

namespace {
constexpr double paperTwips(double cm) { return cm / 2.54 * 1440; }
constexpr KpPaperEntry paperEntry(const char16_t *name, double w, double h, int code)
{
    return {w, h, paperTwips(w), paperTwips(h), code, name};
}

// The position is the index that GetPaperIdx returns. A4 stands at 0 and 2, so a search by name
// gives 0, not 2.
const KpPaperEntry kPaperTable[KP_PAPER_COUNT] = {
    paperEntry(u"A4", 21.0, 29.7, 9),
    paperEntry(u"A3", 29.7, 42.0, 8),
    paperEntry(u"A4", 21.0, 29.7, 9),
    paperEntry(u"B4", 25.0, 35.4, 12),
    paperEntry(u"B5", 18.2, 25.7, 13),
    paperEntry(u"241", 21.8, 27.9, 256),
    paperEntry(u"241二等分", 21.8, 13.95, 256),
    paperEntry(u"241三等分", 21.8, 9.3, 256),
    paperEntry(u"自定义", 0, 0, 256),
    paperEntry(u"", 0, 0, 0),
};
} // namespace

const KpPaperEntry &KP_PaperEntry(int idx)
{
    return kPaperTable[(idx >= 0 && idx < KP_PAPER_COUNT) ? idx : 0];
}

int GetPaperIdx(const QString &strName)
{
    for (int i = 0; i < KP_PAPER_COUNT; ++i)
        if (strName.compare(QString::fromUtf16(kPaperTable[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}
