// Hookers: stage cash and bank statistics. Both books share one implementation; the bank book
// groups by account as well.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHSoStageStat : public CKpDOHooker
{
public:
    int SetStatClause(const QString &kind, QString &clause, int *handled) override;

protected:
    explicit CDHSoStageStat(bool bank) : m_bBank(bank) {}

private:
    bool m_bBank;
};

class CDHSoStageCash : public CDHSoStageStat
{
public:
    CDHSoStageCash() : CDHSoStageStat(false) {}
};

class CDHSoStageDep : public CDHSoStageStat
{
public:
    CDHSoStageDep() : CDHSoStageStat(true) {}
};

// The derived table "c" of a stage: per project (and account) the sums within the stage and the
// balance at its end. begin and end: the stage's dates, both empty for the whole book.
QString KpStageStatSource(bool bank, const QString &begin, const QString &end);
