// A fixture catalogue for the navigation tests: set while the object lives, the one before put back after.
#pragma once

#include "core/base/KpCatalog.h"

class NavTestCatalogue
{
public:
    template <std::size_t D, std::size_t M>
    NavTestCatalogue(_VIEW_ATTR_ (&dos)[D], _st_kpModule_ (&mods)[M])
        : m_doCount(KP_GetDOCount()), m_modCount(KP_GetModuleCount()), m_va(KP_GetViewAttrArray()),
          m_sa(KP_GetSpecialAttrArray()), m_mods(KP_GetModuleArray())
    {
        KP_SetCatalog(quint32(D), quint32(M), dos, nullptr, mods);
    }
    ~NavTestCatalogue() { KP_SetCatalog(m_doCount, m_modCount, m_va, m_sa, m_mods); }
    NavTestCatalogue(const NavTestCatalogue &) = delete;
    NavTestCatalogue &operator=(const NavTestCatalogue &) = delete;

private:
    quint32 m_doCount, m_modCount;
    _VIEW_ATTR_ *m_va;
    _VIEW_SPECIAL_ATTR_ *m_sa;
    _st_kpModule_ *m_mods;
};
