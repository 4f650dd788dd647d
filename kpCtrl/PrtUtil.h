// Breaking a text into the lines that fit a width on a device.
#pragma once
#include "platform/print/PrtTextMeasurer.h"

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

// Measures with the metrics of a font on its device (screen, printer).
class CPrtFontMeasurer : public CPrtTextMeasurer
{
public:
    explicit CPrtFontMeasurer(const QFontMetricsF &fm) : m_fm(fm) {}
    int GetFitCount(const QString &strText, long nMaxExtent) const override;

private:
    QFontMetricsF m_fm;
};

class CPrtUtil
{
public:
    // Lines of strText that fit nWidth on pDC; appended to pArrLines (not cleared) when given.
    static int GetRowsNeeded(const CPrtTextMeasurer *pDC, long nWidth, const QString &strText,
                             QStringList *pArrLines);
    static int GetRowsNeeded(const QFontMetricsF &fm, long nWidth, const QString &strText,
                             QStringList *pArrLines);
};
