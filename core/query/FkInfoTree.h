// The classification tree of the linked-record picker: the schemes of a data object ("sortBy="), the
// classes of one scheme drawn from the database on demand, and the filter and field values of a path.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// Item data of a node: 1 a class, 0 an unspecified node.
inline constexpr int KP_FKTREE_ROLE = 0x0100 + 7;   // Qt::UserRole + 7

// Empties the list and adds the scheme captions with the default selected; paneWidth gets the
// tree width of the setting. Nothing changes on a malformed setting (false).
bool KP_FillFkSchemeList(QComboBox *list, quint32 doid, int *paneWidth);

// rebuild: builds the tree of the scheme (selecting and evaluating its first class); else evaluates
// the selected node. Both first empty filter and values.
bool KP_BuildFkTree(QString &filter, QHash<QString, QString> &values, QTreeWidget *tree, quint32 doid,
                    const QString &scheme, const QString &baseCdtn, bool rebuild);

// Ancestors of the selected node (the root has 0); -1 without selection.
int KP_GetFkTreeDepth(QTreeWidget *tree);

// Appends the classes of level `level` below node.
void KP_LoadFkTreeChildren(int level, const QString &cdtn, QTreeWidget *tree, QTreeWidgetItem *node,
                           const QString &doTable, const QStringList &levels);

// The prefix condition " [col] like 'code%' escape '!' ": quotes doubled and the wildcards of code
// escaped, so the code matches as a prefix only.
QString KP_FkCodePrefixCdtn(const QString &col, const QString &code);
