// Price statistics of the stock-in bills: the latest, highest, lowest and average price of each
// material over all stock-ins (materialInfo) and within each project (projMtrlInfoDet).
#pragma once

#include <QString>

class CKpDOHooker;

// Rewrites the prices of the materials of a bill's lines, all of them or those of lineIds (keys
// joined by ","): after posting (add) from every stock-in line, on a removal from the lines that
// stay (without lineIds, or without the whole bill when lineIds is empty). A material without a
// line left has its prices cleared, in the project likewise. The statements run once per bill
// for all its materials. 0 when a statement fails.
int InstockPriceStatistics(CKpDOHooker *h, bool add, const QString &billId, const QString &lineIds);
