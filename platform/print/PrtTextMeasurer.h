// What a device context offers for measuring text (the print device context implements it; the
// line-breaking helper of kpCtrl measures through it).
#pragma once

#include <QString>

// What a device context offers for measuring: how many leading characters of a text fit an extent.
class CPrtTextMeasurer
{
public:
    virtual ~CPrtTextMeasurer() = default;
    // Number of leading UTF-16 units of strText whose extent is at most nMaxExtent (logical units).
    virtual int GetFitCount(const QString &strText, long nMaxExtent) const = 0;
};
