// Hookers: project material in/out/stock statistics.
#pragma once

#include "core/base/KpDOHooker.h"

// The row source over v_ps_mtrl with the identifying columns idCols followed by beginQtty, beginAmt,
// inQtty, inAmt, outQtty, outAmt, useQtty, useAmt, addQtty, addAmt: the movements of the period,
// the opening balance before it and the closing balance at its end ("yyyy-mm-dd" dates; without
// them all movements, no opening and the closing over all rows), as the derived table a.
QString KP_ProjMtrlRowSource(const QString &idCols, const QString &beginDate, const QString &endDate);
// The "from" answer from the period of the statistic's billDate value; writeBack puts the period
// used (or an empty one) back into the value map.
int KP_ProjMtrlFrom(CKpDOHooker *h, const QString &idCols, bool writeBack, QString &clause, int *handled);

class CDHProjMtrlTypeStat : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;
};

class CDHProjMtrlTypeDetStat : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;
};

class CDHProjMtrlIdStat : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;
};

class CDHProjMtrlNameStat : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;
};
