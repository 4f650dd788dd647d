/*
 * Draws the classes of a scheme as a tree, with queries run as nodes are selected, and turns the
 * selected path into an SQL filter and a set of field values. A scheme is a flat list in which
 * level k takes four entries from 4*k: first field, second field, code field, table.
 * KP_BuildFkTree either rebuilds the root and first level and calls itself to evaluate the first
 * class, or evaluates the current node and loads its children. The node texts carry the path:
 * evaluate parses names and codes back out of them, so the format KP_LoadFkTreeChildren writes and
 * the parsing must change together.
 */
#include "core/query/FkInfoTree.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/forms/DOHelpers.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Label of the node that stands for empty values. The two-field branch of KP_LoadFkTreeChildren
// spells the same text out with a code behind it, and evaluate tests for it as a prefix, so all
// three must agree.
const QString kUnspecified = QStringLiteral("未指定");

bool isTwoField(const QStringList &levels, int k)
{
    // Differing first and second entries mean a name field paired with a code field; equal ones
    // mean a single field. A k of -1 or past the list gives false, so callers may ask for k - 1 at
    // the top level.
    return k >= 0 && 4 * k + 3 < levels.size() && levels.at(4 * k) != levels.at(4 * k + 1);
}

// The text inside the last parentheses of a node.
QString nodeCode(const QString &text)
{
    // The last parenthesis counts because a name may hold some itself: "Parts (old)(0102)" yields
    // "0102".
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0)
        return QString();
    const qsizetype close = text.lastIndexOf(u')');
    return close > open ? text.mid(open + 1, close - open - 1) : text.mid(open + 1);
}

int depthOf(const QTreeWidgetItem *it)
{
    int d = 0;
    for (const QTreeWidgetItem *p = it ? it->parent() : nullptr; p; p = p->parent())
        ++d;
    return d;
}

QIcon treeIcon()
{
    // Image 0 for a node, image 1 while it is selected.
    QIcon icon;
    QStyle *st = QApplication::style();
    icon.addPixmap(st->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16), QIcon::Normal);
    icon.addPixmap(st->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    return icon;
}

QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int isClass)
{
    auto *it = new QTreeWidgetItem(parent, QStringList(text));
    it->setIcon(0, treeIcon());
    // The role lets evaluate tell the unspecified node from a real class whose name happens to
    // begin with the same text.
    it->setData(0, KP_FKTREE_ROLE, isClass);
    return it;
}

// The condition children of level k load with.
QString childCdtn(const QStringList &levels, int k, quint32 doid, const QString &base, const QString &filter)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const QString table = levels.value(4 * k + 3);
    // The base condition joins in only where the level names the object's own table; any other
    // table gets the path's filter alone. The base is put straight before the filter, so it must
    // bring its own trailing " and "; with no filter to follow, those 5 characters are cut off.
    if (blk && table.compare(blk->tableName, Qt::CaseInsensitive) == 0) {
        if (!filter.isEmpty())
            return QStringLiteral(" %1 %2 ").arg(base, filter);
        return base.endsWith(QLatin1String(" and ")) ? base.left(base.size() - 5) : base;
    }
    return filter;
}

// The scheme field: the field whose caption is the scheme.
const _st_adbdd_field_ *schemeField(quint32 doid, const QString &scheme)
{
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        if (f->fldCNName.compare(scheme, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

// Walks the selected path into filter and values; true when an unspecified node was met.
bool evaluate(QTreeWidgetItem *sel, const QStringList &levels, quint32 doid, QString &filter,
              QHash<QString, QString> &values)
{
    bool unspecified = false;
    bool twoFieldDone = false;
    _st_adbdd_field_ *head = GetDOFields(doid);
    // Climbs from the selection and stops below the root, so the deepest condition stands first in
    // filter. When two levels use the same field, the upper one is inserted later and its value
    // stays.
    for (QTreeWidgetItem *n = sel; n && n->parent(); n = n->parent()) {
        const int k = depthOf(n) - 1;
        if (4 * k + 3 >= levels.size())
            break;
        const QString fFld = levels.at(4 * k), sFld = levels.at(4 * k + 1), cFld = levels.at(4 * k + 2);
        const QString text = n->text(0);
        const bool isUnspec = text.startsWith(kUnspecified) && n->data(0, KP_FKTREE_ROLE).toInt() == 0;
        if (isTwoField(levels, k)) {
            const QString code = nodeCode(text);
            if (isUnspec) {
                unspecified = true;
                values.insert(fFld, QString());
                values.insert(sFld, QString());
            } else {
                values.insert(fFld, text.left(text.lastIndexOf(u'(')));
                // Node texts show the full code while the field holds its own part: under
                // "Tools(01)" the node "Saws(0102)" has code 0102, and 02 is what goes into
                // values.
                QString own = code;
                if (isTwoField(levels, k - 1) && n->parent()->parent()) {
                    const QString pc = nodeCode(n->parent()->text(0));
                    if (own.startsWith(pc))
                        own = own.mid(pc.size());
                }
                values.insert(sFld, own);
            }
            // Just the deepest two-field level adds a prefix condition. Where such levels follow
            // each other its code contains the upper ones: like '0102%' already implies '01%'.
            if (!twoFieldDone) {
                filter += KP_FkCodePrefixCdtn(cFld, code) + QStringLiteral(" and ");
                twoFieldDone = true;
            }
            continue;
        }
        if (!FindField(head, fFld))
            break;
        QString c;
        if (isUnspec) {
            unspecified = true;
            CKpString::GetCdtnExpr(c, fFld, QString(), QStringLiteral("="), QString(), QStringLiteral(" and "));
            values.insert(fFld, QString());
        } else {
            CKpString::GetCdtnExpr(c, fFld, QString(), QStringLiteral("="), text, QStringLiteral(" and "));
            values.insert(fFld, text);
        }
        filter += c;
    }
    // Removes the last " and ", 5 characters; an empty filter is left alone.
    if (filter.size() >= 5)
        filter.chop(5);
    return unspecified;
}

} // namespace

QString KP_FkCodePrefixCdtn(const QString &col, const QString &code)
{
    QString pat;
    for (const QChar ch : code) {
        // The escape sign itself is escaped too, or a code holding '!' would change the meaning of
        // the character after it. Code 1_0 becomes the pattern 1!_0%, which matches 1_05 but not
        // 1a05.
        if (ch == u'%' || ch == u'_' || ch == u'!' || ch == u'[')
            pat += u'!';
        pat += ch;
    }
    return QStringLiteral(" [%1] like '%2%' escape '!' ").arg(col, CKpString::QuoteValue(pat));
}

bool KP_FillFkSchemeList(QComboBox *list, quint32 doid, int *paneWidth)
{
    QStringList captions;
    QString def;
    int width = 200;
    if (!ParseSortByCfg(captions, def, doid, &width))
        return false;
    list->clear();
    list->addItems(captions);
    list->setCurrentIndex(qMax(0, captions.indexOf(def)));
    if (paneWidth)
        *paneWidth = width;
    return true;
}

int KP_GetFkTreeDepth(QTreeWidget *tree)
{
    QTreeWidgetItem *sel = tree->currentItem();
    return sel ? depthOf(sel) : -1;
}

// Adds one node per distinct value and, last, one node for all empty values. Children already
// there are not removed, so callers pass a node that has none. A null node or a level outside the
// list does nothing.
void KP_LoadFkTreeChildren(int level, const QString &cdtn, QTreeWidget *tree, QTreeWidgetItem *node,
                           const QString &doTable, const QStringList &levels)
{
    Q_UNUSED(tree);
    if (level < 0 || 4 * level + 3 >= levels.size() || !node)
        return;
    const QString fFld = levels.at(4 * level), sFld = levels.at(4 * level + 1);
    const QString cFld = levels.at(4 * level + 2), table = levels.at(4 * level + 3);
    const QString where = cdtn.trimmed().isEmpty() ? QString() : QStringLiteral("where");
    const bool two = isTwoField(levels, level);
    // The level's rows hold only their own part of the code, so the parent's is put in front: row
    // "Saws", 02 below "Tools(01)" becomes "Saws(0102)". evaluate takes it off again.
    QString parentCode;
    if (two && isTwoField(levels, level - 1) && node->parent())
        parentCode = nodeCode(node->text(0));
    const QString sql = two ? QStringLiteral("select distinct [%1],[%2] from [%3] %4 %5 order by [%2]")
                                  .arg(fFld, sFld, table, where, cdtn)
                            : QStringLiteral("select distinct [%1]  from [%2] %3 %4 order by [%1]")
                                  .arg(fFld, doTable, where, cdtn);
    CKpRs rs;
    if (!rs.GetRs(sql))
        return;
    bool empty = false;
    bool added = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString v;
        rs.GetFldVal(short(0), v);
        if (v.isEmpty()) {
            empty = true;
            continue;
        }
        if (two) {
            QString code;
            rs.GetFldVal(short(1), code);
            addNode(node, QStringLiteral("%1(%2%3)").arg(v, parentCode, code), 1);
        } else {
            addNode(node, v, 1);
        }
        added = true;
    }
    rs.Close();
    if (empty) {
        if (two) {
            CKpRs crs;
            QString code;
            // The node for empty names still needs a code for the prefix condition, so it is
            // looked up in a second query; the first row found supplies it.
            const QString q = QStringLiteral("select [%1] from [%2] where %3 %4 ([%5] is null or [%5]='')")
                                  .arg(cFld, table, cdtn, cdtn.trimmed().isEmpty() ? QString() : QStringLiteral("and"), fFld);
            if (crs.GetRs(q) && !crs.IsEOF())
                crs.GetFldVal(short(0), code);
            addNode(node, QStringLiteral("未指定(%1)").arg(code), 0);
        } else {
            addNode(node, kUnspecified, 0);
        }
        added = true;
    }
    if (added)
        node->setExpanded(true);
}

bool KP_BuildFkTree(QString &filter, QHash<QString, QString> &values, QTreeWidget *tree, quint32 doid,
                    const QString &scheme, const QString &baseCdtn, bool rebuild)
{
    filter.clear();
    values.clear();
    QStringList levels;
    if (!LoadMLSortInfo(scheme, levels, doid) || levels.size() < 4)
        return false;
    const QString doTable = GetDOUpdTable(doid);
    if (rebuild) {
        tree->clear();
        tree->setIconSize(QSize(16, 16));
        const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
        auto *root = new QTreeWidgetItem(tree, QStringList(va ? va->caption : QString()));
        root->setIcon(0, treeIcon());
        root->setData(0, KP_FKTREE_ROLE, 1);
        KP_LoadFkTreeChildren(0, childCdtn(levels, 0, doid, baseCdtn, QString()), tree, root, doTable, levels);
        root->setExpanded(true);
        tree->setCurrentItem(root);
        if (root->childCount() > 0) {
            QTreeWidgetItem *first = root->child(0);
            tree->setCurrentItem(first);
            // Evaluating the first class also loads its children, which expands it. That is why it
            // is collapsed afterwards unless the scheme's field asks for defExpand.
            KP_BuildFkTree(filter, values, tree, doid, scheme, baseCdtn, false);
            const _st_adbdd_field_ *sf = schemeField(doid, scheme);
            if (!sf || !sf->attrText.contains(QLatin1String("defExpand")))
                first->setExpanded(false);
        }
        return true;
    }
    QTreeWidgetItem *sel = tree->currentItem();
    if (!sel || !sel->parent())
        return true;
    const bool unspecified = evaluate(sel, levels, doid, filter, values);
    const int depth = depthOf(sel);
    // A node's depth equals the level of its children: a first-level class has depth 1 and loads
    // level 1. A node that got no children is queried again the next time it is evaluated.
    if (!unspecified && sel->childCount() == 0 && 4 * depth + 3 < levels.size())
        KP_LoadFkTreeChildren(depth, childCdtn(levels, depth, doid, baseCdtn, filter), tree, sel, doTable, levels);
    return true;
}
