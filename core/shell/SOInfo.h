// Branches (the data object named by soDOID) and the ID map of idInfo. The operations themselves
// are static members of CKpCoreApp: LoadSOInfo, AddNewSO, UpdSO, DelSO, LoadIdInfo.
#pragma once

#include <QString>
#include <QStringList>

// The selected branches as SQL lists 'a','b' (quotes inside doubled); empty when none is selected.
extern QString g_strSOSelIdList;
extern QString g_strSOSelNameList;

// Table, key field and name field of the branch data object (empty when there is none).
QString KP_SOTable();
QString KP_SONameField();
// Rebuilds both quoted lists from g_arrSOSelList.
void KP_RebuildSOSelLists();
// 1 when name is one of the comma-separated names of list (whole names only).
int KP_SOListHasName(const QString &list, const QString &name);
