// Hookers: take-off lists.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHFrwdPrcasList : public CKpDOHooker
{
public:
    explicit CDHFrwdPrcasList(int kind) : m_nKind(kind) {}

    int m_nKind;   // the head data object of the list's kind
};

class CDHFrwdPrcasListDet : public CKpDOHooker
{
};

class CDHFrwdPrcasListDetDq : public CKpDOHooker
{
};
