// The catalogue tables the program hands over at start-up, and lookups on them.
#pragma once

#include "core/base/KpCatalogTypes.h"

#include <QString>

// Keeps the addresses (the tables stay the program's; nothing is copied or freed).
// doCount counts records 0..doCount-1; moduleCount the module records.
void KP_SetCatalog(quint32 doCount, quint32 moduleCount, _VIEW_ATTR_ *viewAttr,
                   _VIEW_SPECIAL_ATTR_ *specialAttr, _st_kpModule_ *modules);

quint32 KP_GetDOCount();
quint32 KP_GetModuleCount();
_VIEW_ATTR_ *KP_GetViewAttrArray();
_VIEW_SPECIAL_ATTR_ *KP_GetSpecialAttrArray();
_st_kpModule_ *KP_GetModuleArray();

// Record of a data object; null before the hand-over or when doid is out of range.
_VIEW_ATTR_ *KP_GetViewAttr(quint32 doid);
// The data object's name (its table or view); empty for an unknown object.
QString KP_GetDOName(quint32 doid);

// Index of the data object (from 1) whose name, or caption with byCaption, equals text without regard
// to case; 0 when none does.
quint32 KP_FindDO(const QString &text, bool byCaption = false);

// Index of the module that holds doid (in its range or among its added records), or -1.
int KP_GetDOModule(const _st_kpModule_ *modules, quint32 moduleCount, quint32 doid);
int KP_GetDOModule(quint32 doid);
// Whether the module holds doid.
bool KP_ModuleHasDO(const _st_kpModule_ &module, quint32 doid);
// The module's data objects in the order it lists them: its range, then its added records.
QList<quint32> KP_ModuleDOs(const _st_kpModule_ &module);

// A data object may be opened when none of its rights is controlled or one is granted.
int KP_CanOpenDO(const _VIEW_ATTR_ &va);

// The single-bit form: the right is held when the object does not control the bit or the user
// holds it. An object missing from the catalogue controls nothing; found (when given) tells.
int KP_HasDORight(const _VIEW_ATTR_ &va, quint32 bit);
int KP_HasDORight(const QString &doName, quint32 bit, int *found = nullptr);
// The right of data object doid; false for an unknown object.
bool KP_HasDORightOf(quint32 doid, quint32 bit);

// Value of key in the data object's special attributes: the text after "|key=" up to the
// next "|" or the end. Empty when the object has no record or the key is absent.
QString GetDOSpecialAttr(const _VIEW_SPECIAL_ATTR_ *table, quint32 doid, const QString &key);
QString GetDOSpecialAttr(quint32 doid, const QString &key);

// Deletes every hooker of the table once (one object may serve several records) and
// clears the pointers.
void KP_DeleteDOHookers(_VIEW_ATTR_ *viewAttr, quint32 count);
