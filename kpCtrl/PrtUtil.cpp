/*
 * Breaks text into rows that fit a width and counts them. The text is split on newlines, then each
 * line is consumed greedily: the measurer says how many characters fit, that prefix becomes a row,
 * and the rest is measured again. Rows break between characters, without regard to words.
 */
#include "kpCtrl/PrtUtil.h"
#include "platform/sys/StringTokenizer.h"

int CPrtFontMeasurer::GetFitCount(const QString &strText, long nMaxExtent) const
{
    // Largest prefix whose advance fits, by bisection over the prefix length.
    int lo = 0, hi = int(strText.size());
    while (lo < hi) {
        // Rounds up so that lo = mid always advances: with lo 3 and hi 4, mid is 4, while rounding
        // down would give 3 again and never end.
        int mid = lo + (hi - lo + 1) / 2;
        if (m_fm.horizontalAdvance(strText.left(mid)) <= qreal(nMaxExtent))
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never end a prefix inside a surrogate pair.
    if (lo > 0 && lo < strText.size() && strText.at(lo - 1).isHighSurrogate())
        --lo;
    return lo;
}

int CPrtUtil::GetRowsNeeded(const CPrtTextMeasurer *pDC, long nWidth, const QString &strText,
                            QStringList *pArrLines)
{
    if (!pDC)
        return 0;
    QStringList arrSrc;
    QString strSrc = strText;
    CStringTokenizer tok;
    tok.GetStringArray(&arrSrc, strSrc, QChar(u'\n'), 1);
    int nRows = 0;
    for (const QString &strLine : arrSrc) {
        if (strLine.isEmpty()) {
            ++nRows;
            if (pArrLines)
                pArrLines->append(QString());
            continue;
        }
        qsizetype nStart = 0;
        const qsizetype nLen = strLine.size();
        while (nStart < nLen) {
            const QString strRest = strLine.mid(nStart);
            int nFit = pDC->GetFitCount(strRest, nWidth);
            // When not even the first character fits, one is taken anyway, or a whole surrogate
            // pair, so that nStart moves on and the loop ends.
            if (nFit < 1) {
                nFit = 1;
                if (strRest.size() > 1 && strRest.at(0).isHighSurrogate() && strRest.at(1).isLowSurrogate())
                    nFit = 2;
            }
            if (pArrLines)
                pArrLines->append(strRest.left(nFit));
            ++nRows;
            nStart += nFit;
        }
    }
    return nRows;
}

int CPrtUtil::GetRowsNeeded(const QFontMetricsF &fm, long nWidth, const QString &strText,
                            QStringList *pArrLines)
{
    CPrtFontMeasurer dc(fm);
    return GetRowsNeeded(&dc, nWidth, strText, pArrLines);
}
