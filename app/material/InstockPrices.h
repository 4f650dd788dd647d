// Price statistics of the stock-in bills: the latest, highest, lowest and average price of each
// material over all stock-ins (materialInfo) and within each project (projMtrlInfoDet).
#pragma once

#include <QString>

class CKpDOHooker;

// Rewrites the prices of the materials of a bill's lines, all of them or those of lineIds (keys
// joined by ","): after posting (add) from every stock-in line, on a removal from the lines that
// stay (without lineIds, or without the whole bill when lineIds is empty). A material without a
// line left has its prices cleared, in the project likewise. The statements run once per bill
// for all its materials; the averages come from the counts and sums kept per material and per
// project and material (mtrlInPriceSum), the other figures from look-ups in the lines' indexes.
// A removal takes its lines off the kept sums; linesStay: the lines are not deleted after it
// (a withdrawn approval, an update). 0 when a statement fails.
int InstockPriceStatistics(CKpDOHooker *h, bool add, const QString &billId, const QString &lineIds, bool linesStay = true);

// The kept sums without the bill's lines (those of lineIds, or all), for a removal or an update
// that runs no statistics (approval in force).
int InstockPriceSumsDrop(CKpDOHooker *h, const QString &billId, const QString &lineIds, bool linesStay);
