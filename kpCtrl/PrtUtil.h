// Breaking a text into the lines that fit a width on a device.
#pragma once
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

// What a device context offers for measuring: how many leading characters of a text fit an extent.
class CPrtTextMeasurer
{
public:
    virtual ~CPrtTextMeasurer() = default;
    // Number of leading UTF-16 units of strText whose extent is at most nMaxExtent (logical units).
    virtual int GetFitCount(const QString &strText, long nMaxExtent) const = 0;
};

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
