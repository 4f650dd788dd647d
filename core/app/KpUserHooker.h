// The framework's hooker on the user and role data objects.
#pragma once

#include "core/app/KpDOHooker.h"

class CKpUserHooker : public CKpDOHooker
{
public:
    explicit CKpUserHooker(int userMode) : m_bUserMode(userMode) {}

    int m_bUserMode;   // 1 serves the users, 0 the roles
};
