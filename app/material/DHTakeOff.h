// Hookers: take-off lists, the first documents of the purchase chain, of seven kinds: held against
// the material cost plan on quantity when they are saved; their lines look materials up in the
// material master or where the configuration says.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHFrwdPrcasList : public CKpDOHooker
{
public:
    explicit CDHFrwdPrcasList(int kind) : m_nKind(kind) {}
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }

    int m_nKind;   // the head data object of the list's kind
};

class CDHFrwdPrcasListDet : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

class CDHFrwdPrcasListDetDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
