/*
 * Keeps a pointer to the newest application object; destroying that one restores its predecessor.
 */
#include "core/base/KpAppBase.h"

namespace {
CKpAppBase *g_kpAppBase = nullptr;
} // namespace

CKpAppBase::CKpAppBase() : m_pPrevBase(g_kpAppBase)
{
    g_kpAppBase = this;
}

CKpAppBase::~CKpAppBase()
{
    if (g_kpAppBase == this)
        g_kpAppBase = m_pPrevBase;
}

CKpAppBase *CKpAppBase::instance()
{
    return g_kpAppBase;
}
