// The fixed paper table of the print setups.
#pragma once
#include <QString>

struct KpPaperEntry
{
    double widthCm = 0;
    double heightCm = 0;
    double widthTwips = 0;    // cm / 2.54 * 1440
    double heightTwips = 0;
    int devCode = 0;          // device-mode paper code
    const char16_t *name = u"";
};

constexpr int KP_PAPER_COUNT = 10;
// Entry 0 is the default; 8 means the setup's own paper size; 9 is the empty name.
const KpPaperEntry &KP_PaperEntry(int idx);

// Index of the first entry named strName (case ignored); 0 when none is.
int GetPaperIdx(const QString &strName);
