// Hookers: stock statistics. The six classes share one implementation; a row of the table in
// DHStockStat.cpp gives each its group keys, level and own key.
#pragma once

#include "core/base/KpDOHooker.h"

struct KpStockStatKind;

class CDHStockStatBase : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;

protected:
    explicit CDHStockStatBase(quint32 doid);

private:
    const KpStockStatKind *m_pKind = nullptr;
};

class CDHMtrlStockByIdStat : public CDHStockStatBase
{
public:
    CDHMtrlStockByIdStat() : CDHStockStatBase(269) {}
};

class CDHStockByIdStat : public CDHStockStatBase
{
public:
    CDHStockByIdStat() : CDHStockStatBase(270) {}
};

class CDHMtrlStockByNameStat : public CDHStockStatBase
{
public:
    CDHMtrlStockByNameStat() : CDHStockStatBase(272) {}
};

class CDHStockByNameStat : public CDHStockStatBase
{
public:
    CDHStockByNameStat() : CDHStockStatBase(273) {}
};

class CDHMtrlStockByTypeStat : public CDHStockStatBase
{
public:
    CDHMtrlStockByTypeStat() : CDHStockStatBase(275) {}
};

class CDHStockByTypeStat : public CDHStockStatBase
{
public:
    CDHStockByTypeStat() : CDHStockStatBase(276) {}
};

// The derived table of the statistic of data object doid for the period text: the movements of
// the period, the opening balance before it and the closing balance at its end, per group key.
// begin and end get the period's dates (both empty when the text does not parse).
QString KpStockStatSource(quint32 doid, const QString &period, QString *begin = nullptr, QString *end = nullptr);
