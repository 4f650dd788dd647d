// The program's catalogue: data objects, special attributes and modules, handed to the
// framework at start-up.
#pragma once

#include "core/base/KpCatalogTypes.h"

inline constexpr quint32 KP_DO_COUNT = 448;            // records 0..447 handed over
inline constexpr quint32 KP_SPECIAL_ATTR_COUNT = 96;   // records before the terminator
inline constexpr quint32 KP_MODULE_COUNT = 13;

// The tables are built at static initialisation of the program; read them from main on.
// 449 records: 0 and 448 carry no data object.
extern _VIEW_ATTR_ g_arrViewAttr[KP_DO_COUNT + 1];
extern _VIEW_SPECIAL_ATTR_ g_arrViewSpecialAttr[KP_SPECIAL_ATTR_COUNT + 1];
extern _st_kpModule_ g_arrKpModule[KP_MODULE_COUNT + 1];

// Number of data objects that the program gives a hooker.
extern const quint32 KP_HOOKED_DO_COUNT;

// Builds the program's hookers into the catalogue, once. Runs at static initialisation,
// right after the table is built; calling it again does nothing.
void KpConstructHookers();
