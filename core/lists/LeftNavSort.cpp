// Navigation nodes whose children come from classification tables: the classes of a data-object node
// (with the list condition of a class) and the category trees the user edits in place.
#include "core/lists/LeftNavBar.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/HtmlDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QDomElement>
#include <QSet>

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;

namespace {

// A node that is not an element yields an empty text here, so callers test the text they get and
// not the node.
QString sortAttr(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

// A key cut from a page element id or attribute: digits only, else none (false).
bool sortKey(const QString &text, qint64 &key)
{
    // Eighteen digits always fit a qint64, while nineteen can exceed its maximum, so longer text
    // is refused before the conversion.
    if (text.isEmpty() || text.size() > 18)
        return false;
    // isDigit also accepts the digits of other scripts; the 127 bound leaves 0 to 9. A sign fails
    // too, so a key is never negative.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    key = text.toLongLong();
    return true;
}

// A level of the page (KPSTLevel, KPNodeLevel): an integer with its sign, else none.
bool sortLevel(const QString &text, int &level)
{
    bool ok = false;
    // toInt leaves 0 in level when the text is no number, so callers must go by the returned flag:
    // "-1" and "0" are real levels, an empty text is none.
    level = text.toInt(&ok);
    return ok;
}

// The node id is what follows the first question mark: "x?5_12" gives "5_12". Without a mark the
// result is empty, which callers take as no node.
QString sortCmdId(const QString &cmd)
{
    const qsizetype q = cmd.indexOf(u'?');
    return q < 0 ? QString() : cmd.mid(q + 1);
}

// Writes 5 and 7 as "5,7" for an SQL in-list. Callers must pass at least one key, since an empty
// list would leave "in ()".
QString joinKeys(const QList<qint64> &keys)
{
    QStringList out;
    out.reserve(keys.size());
    for (qint64 k : keys)
        out << QString::number(k);
    return out.join(u',');
}

} // namespace

// Gathers a key and its descendants, one query per generation. The parts of s used are table (0),
// key column (1) and parent column (4), so the caller checks its size first. On false, keys may be
// incomplete and must not be used.
bool CLeftNavBar::CollectSortKeys(const QStringList &s, qint64 key, QList<qint64> &keys)
{
    keys = {key};
    // A class may come back under several parents or lie on a loop in the tree table; letting each
    // key in once keeps the list free of duplicates and makes the loop end.
    QSet<qint64> seen{key};
    QList<qint64> level{key};
    while (!level.isEmpty()) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select a.[%1] from [%2] a inner join [%2Tree] b on a.[%1]=b.[%1] where b.[%3] in (%4)")
                          .arg(s[1], s[0], s[4], joinKeys(level))))
            return false;
        // Cleared only after the query text has used it; it then takes the newly found keys, and a
        // generation that adds none ends the search.
        level.clear();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            qint64 k = 0;
            if (sortKey(v, k) && !seen.contains(k)) {
                seen.insert(k);
                level << k;
                keys << k;
            }
        }
    }
    return true;
}

// Fills the child list of a node and, when refresh is set, also makes that node the current
// condition for data object doIndex. With refresh 0 the condition members stay untouched, which
// RefreshSortNodes relies on. Returns 0 when the list, the definition or a query fails.
int CLeftNavBar::LoadSortInfoNodes(const QString &nodeIdText, const QString &elementId, const QDomNode &node,
                                   quint32 doIndex, int refresh)
{
    kp::html::HtmlDocument *doc = PageDoc();
    const kp::html::HtmlElem list = doc ? doc->element(elementId + QStringLiteral("Ctnt")) : 0;
    if (!list)
        return 0;
    // The parts are table, key column, name column, order column and parent column, in that order.
    const QStringList s = sortAttr(node, "sortInfo").split(u'|');
    if (s.size() < 5)
        return 0;
    // a class node carries its key; the data-object node's KPRecID is its title
    qint64 key = 0;
    // If any of these tests fails, the node counts as the data-object node: its children are the
    // classes without a parent and its condition covers all records.
    const bool isClass = ElemAttr(elementId, "KPIsDynaCtnt") == QLatin1String("1") && sortKey(ElemAttr(elementId, "KPRecID"), key)
                         && key > 0;

    bool loadChildren = true;
    if (refresh) {
        const bool filled = !doc->attribute(list, QStringLiteral("innerHTML")).trimmed().isEmpty();
        // Clearing the inline display undoes the "display: none" that child lists are created
        // with, so a list marked open becomes visible again.
        if (g_nExpandWhenOpenMod == 1 && filled && doc->attribute(list, QStringLiteral("KPNodeOpened")) == QLatin1String("1"))
            doc->setStyle(list, QStringLiteral("display"), QString());
        // the children stay; the condition is the class's all the same (the view opens after this)
        loadChildren = !filled && g_nExpandWhenOpenMod == 1;
    }

    if (loadChildren) {
        QString icon;
        int customIcon = 0;
        GetNodeIcon(node, 0, doIndex, 0, icon, customIcon);
        const int level = ElemAttr(elementId, "KPNodeLevel").toInt();
        CKpRs rs;
        // Both queries join the table to its Tree table; they differ in the parent test, a given
        // key or null. The order column is therefore %6 in the first and %5 in the second.
        const QString sql = isClass
            ? QStringLiteral("select a.[%1],a.[%2] from [%3] a inner join [%3Tree] b on a.[%1]=b.[%1] where b.[%4]=%5 order by a.[%6]")
                  .arg(s[1], s[2], s[0], s[4], QString::number(key), s[3])
            : QStringLiteral("select a.[%1],a.[%2] from [%3] a inner join [%3Tree] b on a.[%1]=b.[%1] where b.[%4] is null order by a.[%5]")
                  .arg(s[1], s[2], s[0], s[4], s[3]);
        if (!rs.GetRs(sql))
            return 0;
        QString html;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString k, name;
            rs.GetFldVal(short(0), k);
            rs.GetFldVal(short(1), name);
            // The id grows by one key per generation: class 14 below "5_2" becomes "5_2_14". A
            // class listed under two parents thus gets two different ids.
            const QString childId = elementId + u'_' + k;
            // KPIsDynaCtnt and KPRecID are what this method reads when the child itself is opened;
            // without them it would be taken for the data-object node.
            html += QStringLiteral("<li class='subNode'><a id='%1' KPParentNodeId='%2' KPNodeId='%3' KPNodeLevel='%4' KPNodeBeLeaf='0' "
                                   "KPCTMIcon='%5' KPChildBeDyna='1'  KPRecID='%6' KPIsDynaCtnt='1' onclick='OnClickNode(this);' ")
                        .arg(escapeHtmlAttr(childId), escapeHtmlAttr(elementId), escapeHtmlAttr(nodeIdText), QString::number(level + 1),
                             customIcon ? QStringLiteral("1") : QStringLiteral("0"), escapeHtmlAttr(k));
            // level is that of the parent, so children of a level 3 node are indented by 32px.
            html += QStringLiteral("href='javascript:OnClickSN(\"%1\");'>\t\t\t<span><img style='margin-left:%2px'  src='%3'  >%4</span></a> </li>")
                        .arg(ScriptIdAttr(childId), QString::number((level - 1) * 16), icon, escapeHtmlText(name));
            // An empty, hidden list goes with each child; its id ending in Ctnt is how a later
            // call finds it to load the next generation.
            html += QStringLiteral("<ul style='display: none' id='%1Ctnt' class='U1' KPNodeOpened='0'></ul>").arg(escapeHtmlAttr(childId));
        }
        doc->setAttribute(list, QStringLiteral("innerHTML"), html);
    }

    if (!refresh)
        return 1;
    // The condition parts left by the previously chosen node are dropped before the new ones are
    // built.
    m_nDOToLoad = doIndex;
    m_arrCdtn.clear();
    m_szCustomCdtn.clear();
    m_strHaving.clear();
    if (isClass) {
        QList<qint64> keys;
        if (!CollectSortKeys(s, key, keys))
            return 0;
        // Records of the descendants belong to the class too: key 3 with descendants 8 and 9 gives
        // "in (3,8,9)". The text ends in "and" because the further filters are appended straight
        // after it below.
        m_strWhere = QStringLiteral(" ( [%1] in (%2) )  and  ").arg(s[1], joinKeys(keys));
        m_strCdtnText.clear();
        CKpRs dors;
        // Without a matching field in the data object, the condition text and m_arrCdtn stay
        // empty, but the key filter in m_strWhere still applies.
        _st_adbdd_field_ *fld = EnsureDOLoaded(int(doIndex), dors) ? FindField(GetDOFields(doIndex), s[2]) : nullptr;
        CKpRs rs;
        if (fld && rs.GetRs(QStringLiteral("select [%1] from [%2] where [%3]=%4").arg(s[2], s[0], s[1], QString::number(key)))
            && !rs.IsEOF()) {
            QString name;
            rs.GetFldVal(short(0), name);
            // The text contains markup, so both names are escaped before they go in. It names the
            // chosen class alone, although the filter covers its descendants as well.
            m_strCdtnText = QStringLiteral("%1 等于 %2 <b>并且</b> ").arg(escapeHtmlText(fld->fldCNName), escapeHtmlText(name));
            _st_QryCdtn c;
            c.field = fld;
            c.matchIdx = GetMatchWayIdx(_st_MatchWay{1, QStringLiteral("等于"), QString()}, 1);
            c.matchObj = name.left(kQryValueMax);
            m_arrCdtn.append(c);
        }
    } else {
        m_strWhere.clear();
        m_strCdtnText = QStringLiteral("全部");
    }
    // Added in both cases; for the data-object node this is the whole filter.
    m_strWhere += GetValueListCdtn(nullptr, doIndex, false, 2) + GetOperatorFilter(doIndex, false, 2, nullptr);
    return 1;
}

int CLeftNavBar::LoadSTNodes(int refresh)
{
    return LoadSTNodesOf(sortCmdId(m_strCmd), refresh);
}

// Loads the direct children of a category tree node into its list; with refresh set it also
// navigates to the node's data object. The id is a parameter so that RefreshSortNodes can reload
// lists without a command.
int CLeftNavBar::LoadSTNodesOf(const QString &id, int refresh)
{
    kp::html::HtmlDocument *doc = PageDoc();
    if (id.isEmpty() || !doc)
        return 0;
    const kp::html::HtmlElem list = doc->element(id + QStringLiteral("Ctnt"));
    if (!list)
        return 0;
    QDomNode node;
    // Children are written with the KPNodeId of their parent, so a node at any depth leads to the
    // same definition, and with it to the same table and data object.
    if (!FindDefNode(ElemAttr(id, "KPNodeId"), node))
        return 0;
    const QString table = sortAttr(node, "sortInfo");
    const qintptr doid = sortAttr(node, "doid").toInt();
    // When nodes are not expanded on opening, the view alone changes and the list is left as it
    // is.
    if (refresh && g_nExpandWhenOpenMod != 1) {
        PostNav(0, doid);
        return 1;
    }
    const QString nodeLevelText = ElemAttr(id, "KPNodeLevel");
    const QString root = ElemAttr(id, "KPSTRootId");
    int level = 0, stLevel = 0;
    // A missing level must stop here: read as 0 it would pass for a top sort, while the tree root
    // has -1.
    if (!sortLevel(ElemAttr(id, "KPSTLevel"), stLevel))
        return 0;
    level = nodeLevelText.toInt();
    QString icon;
    int customIcon = 0;
    GetNodeIcon(node, 0, 0, 0, icon, customIcon);
    QString sql;
    if (stLevel == -1) {
        // a sort saved without a level is a top sort
        sql = QStringLiteral("select [sortId],[sortName] from [%1] where ([sortLevel]=0 or [sortLevel] is null) order by [sortOrder]")
                  .arg(table);
    } else {
        // Ids here are root, underscore, key: with root "7_2" the id "7_2_15" gives key 15. The
        // root's own id leaves an empty text, which sortKey refuses.
        qint64 key = 0;
        if (root.isEmpty() || !id.startsWith(root) || !sortKey(id.mid(root.size() + 1), key))
            return 0;
        // The Tree table holds a row for every ancestor, as CreateSTSort writes them, so the
        // parent test alone would also return grandchildren; the level test keeps the direct
        // children.
        sql = QStringLiteral("select a.[sortId],a.[sortName] from [%1] a inner join [%1Tree] b on a.[sortId]=b.[sortId] "
                             "where b.[parentSortId]=%2 and a.[sortLevel]=%3 order by a.[sortOrder]")
                  .arg(table, QString::number(key), QString::number(stLevel + 1));
    }
    CKpRs rs;
    if (!rs.GetRs(sql))
        return 0;
    QString html;
    const QString rootA = escapeHtmlAttr(root);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString k, name;
        rs.GetFldVal(short(0), k);
        rs.GetFldVal(short(1), name);
        const QString kA = escapeHtmlAttr(k);
        // The id is built from the root and not from the parent, so the key can be cut out the
        // same way at any depth. The parent is kept in KPParentNodeId, where CreateSTSort reads
        // it.
        html += QStringLiteral("<li class='subNode'><a id='%1_%2' oncontextmenu='DisplaySTMenu(this)' KPParentNodeId='%3' KPNodeId='%4' "
                               "KPNodeLevel='%5' KPNodeBeLeaf='0' KPCTMIcon='%6' KPChildBeDyna='1' KPSTRootId='%1' KPSTLevel='%7' ")
                    .arg(rootA, kA, escapeHtmlAttr(id), escapeHtmlAttr(ElemAttr(id, "KPNodeId")), QString::number(level + 1),
                         customIcon ? QStringLiteral("1") : QStringLiteral("0"), QString::number(stLevel + 1));
        html += QStringLiteral("onclick='OnClickSTNode(this);' href='javascript:'>\t\t\t<span><img style='margin-left:%1px'  src='%2' >%3"
                               "</span></a> </li>\n")
                    .arg(QString::number((level - 1) * 16), icon, escapeHtmlText(name));
        html += QStringLiteral("\t<ul style='display: none' id='%1_%2Ctnt' KPNodeOpened='0'>\n\t</ul>\n").arg(rootA, kA);
    }
    doc->setAttribute(list, QStringLiteral("innerHTML"), html);
    // A list without rows is filled with nothing and its display is left alone.
    if (!html.isEmpty())
        doc->setStyle(list, QStringLiteral("display"), QString());
    if (refresh)
        PostNav(0, doid);
    return 1;
}

// Saves a node that is already on the page as a new sort named "文档", then gives the page elements
// ids with the new key. The row, its journal entry and its ancestor rows are stored in one
// transaction.
int CLeftNavBar::CreateSTSort()
{
    const QString id = sortCmdId(m_strCmd);
    kp::html::HtmlDocument *doc = PageDoc();
    if (id.isEmpty() || !doc)
        return 0;
    QDomNode node;
    if (!FindDefNode(ElemAttr(id, "KPNodeId"), node))
        return 1;
    const QString table = sortAttr(node, "sortInfo");
    const QString parentId = ElemAttr(id, "KPParentNodeId");
    const QString root = ElemAttr(id, "KPSTRootId");
    int level = 0;
    // Level -1 is the tree root, which is not a sort and cannot be saved as one.
    if (!sortLevel(ElemAttr(id, "KPSTLevel"), level) || level < 0)
        return 0;
    QString order;
    QStringList ancestors;
    CKpRs rs;
    // The number of existing siblings becomes the sortOrder: the first sort gets 0, one created
    // beside three others gets 3.
    if (level == 0) {
        if (!rs.GetRs(QStringLiteral("select count(1) from [%1] where ([sortLevel]=0 or [sortLevel] is null)").arg(table)))
            return 0;
    } else {
        qint64 parent = 0;
        if (root.isEmpty() || !parentId.startsWith(root) || !sortKey(parentId.mid(root.size() + 1), parent))
            return 0;
        if (!rs.GetRs(QStringLiteral("select count(1) from [%1] a inner join [%1Tree] b on a.[sortId]=b.[sortId] "
                                     "where b.[parentSortId]=%2 and a.[sortLevel]=%3")
                          .arg(table, QString::number(parent), QString::number(level))))
            return 0;
        // A new sort needs a row for its parent and for each ancestor of the parent. If parent 12
        // lies under 4, new sort 20 gets the rows (20,12) and (20,4).
        ancestors << QString::number(parent);
        CKpRs up;
        if (!up.GetRs(QStringLiteral("select [parentSortId] from [%1Tree] where [sortId]=%2").arg(table, QString::number(parent))))
            return 0;
        for (; !up.IsEOF(); up.MoveNext()) {
            QString v;
            qint64 k = 0;
            up.GetFldVal(short(0), v);
            if (sortKey(v, k))
                ancestors << QString::number(k);
        }
    }
    if (!rs.IsEOF())
        rs.GetFldVal(short(0), order);
    if (order.isEmpty())
        order = QStringLiteral("0");

    CDataAgent *agent = g_pDataAgent;
    if (!agent || !agent->BeginTrans()) {
        KP_AfxMessageBox(QStringLiteral("由于启动事务失败，未能保存新创建的分类！"), MB_ICONINFORMATION);
        return 0;
    }
    // Once the transaction has begun, a failed step must leave through this, so that no half-saved
    // sort remains and the transaction is closed.
    auto fail = [agent] {
        agent->RollbackTrans();
        return 0;
    };
    // the key of this connection's insert (another user's new sort can be the newest one), read before
    // the journal row is written, which has a key of its own
    const QString insert = QStringLiteral("insert into [%1] ([sortName],[sortLevel],[sortOrder]) values ('文档',%2,%3)")
                               .arg(table, QString::number(level), order);
    if (!agent->Execute(insert))
        return fail();
    const qint64 newKey = agent->GetLastInsertId();
    // Without a usable key the ancestor rows and the page id could not be built, so this counts as
    // a failure too.
    if (newKey <= 0 || !agent->InsSynStmt(insert))
        return fail();
    // A top sort has no ancestors and gets no tree rows; it is found by its level alone.
    for (const QString &a : ancestors)
        if (!agent->Execute(QStringLiteral("insert into [%1Tree] ([sortId],[parentSortId]) values (%2,%3)")
                                .arg(table, QString::number(newKey), a),
                            1))
            return fail();
    if (!agent->CommitTrans()) {
        agent->RollbackTrans();
        KP_AfxMessageBox(QStringLiteral("由于提交事务失败，未能保存新创建的分类！"), MB_ICONINFORMATION);
        return 0;
    }
    // The page changes only after the commit, so a failed save leaves the old ids. The new id has
    // the form LoadSTNodesOf writes, which loading and renaming need to cut out the key.
    const QString newId = root + u'_' + QString::number(newKey);
    // the node's children list and a rename box open on it follow the new id
    SetHtmlElemAttr(id + QStringLiteral("Ctnt"), doc, QStringLiteral("id"), newId + QStringLiteral("Ctnt"));
    if (GetHtmlElemAttr(QStringLiteral("KPSTTextBox"), doc, QStringLiteral("KPAttachNodeId")) == id)
        SetHtmlElemAttr(QStringLiteral("KPSTTextBox"), doc, QStringLiteral("KPAttachNodeId"), newId);
    SetHtmlElemAttr(id, doc, QStringLiteral("id"), newId);
    return 1;
}

// Writes the text of the rename box to the sort's row. The id must already end in a key, so a
// newly added node has to go through CreateSTSort first.
int CLeftNavBar::RenameSTSort()
{
    const QString id = sortCmdId(m_strCmd);
    kp::html::HtmlDocument *doc = PageDoc();
    if (id.isEmpty() || !doc)
        return 0;
    const QString root = ElemAttr(id, "KPSTRootId");
    QDomNode node;
    if (!FindDefNode(ElemAttr(id, "KPNodeId"), node))
        return 1;
    const QString table = sortAttr(node, "sortInfo");
    // The typed name is placed between single quotes in the update, hence QuoteValue before it is
    // used.
    const QString name = CKpString::QuoteValue(GetHtmlElemAttr(QStringLiteral("KPSTTextBox"), doc, QStringLiteral("value")));
    qint64 key = 0;
    // The length test demands at least one character after the separator, so the tree root itself
    // is refused.
    if (id.size() <= root.size() + 1 || !id.startsWith(root) || !sortKey(id.mid(root.size() + 1), key))
        return 0;
    return g_pDataAgent && g_pDataAgent->Execute(QStringLiteral("update [%1] set [sortName]='%2' where [sortId]=%3")
                                                     .arg(table, name, QString::number(key)),
                                                 1);
}

// Reloads the lists on the page that show classes of the given table or of its "v_" view. It
// passes refresh 0, so neither the current condition nor the open view changes.
void CLeftNavBar::RefreshSortNodes(const QString &table)
{
    kp::html::HtmlDocument *doc = PageDoc();
    const QDomElement root = m_navDef.m_pDoc ? m_navDef.m_pDoc->documentElement() : QDomElement();
    if (table.isEmpty() || !doc || root.isNull())
        return;
    const QString view = QStringLiteral("v_") + table;
    QList<QDomElement> todo{root};
    while (!todo.isEmpty()) {
        const QDomElement n = todo.takeLast();
        // The children are queued before the node is tested, so skipping a node that does not
        // match still visits everything below it.
        for (QDomElement c = n.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            todo << c;
        // The table is the first part of sortInfo; a category tree has the table name alone there,
        // and section returns it whole.
        const QString sorts = n.attribute(QStringLiteral("sortInfo")).section(u'|', 0, 0);
        if (sorts.compare(table, Qt::CaseInsensitive) != 0 && sorts.compare(view, Qt::CaseInsensitive) != 0)
            continue;
        const QString nodeId = n.attribute(QStringLiteral("id"));
        QStringList ids{nodeId};
        // A node "3_12" is also looked up as "-1_12".
        if (const qsizetype u = nodeId.indexOf(u'_'); u >= 0)
            ids << QStringLiteral("-1") + nodeId.mid(u);   // its copy under my desktop
        for (const QString &id : ids) {
            const kp::html::HtmlElem list = doc->element(id + QStringLiteral("Ctnt"));
            // a list neither opened nor loaded yet loads when it opens
            const bool opened = list && doc->attribute(list, QStringLiteral("KPNodeOpened")) == QLatin1String("1");
            if (!list || (!opened && doc->attribute(list, QStringLiteral("innerHTML")).trimmed().isEmpty()))
                continue;
            // Kept because LoadSTNodesOf makes a list visible as soon as it has rows, which would
            // open a closed one.
            QString display = doc->style(list, QStringLiteral("display"));
            // The reload replaces the whole content, so deeper lists come back empty and closed
            // and load again when opened.
            if (n.attribute(QStringLiteral("beSortTreeRoot")) == QLatin1String("1"))
                LoadSTNodesOf(id, 0);
            else if (n.attribute(QStringLiteral("beKPSortTree")) == QLatin1String("1"))
                LoadSortInfoNodes(ElemAttr(id, "KPNodeId"), id, n, n.attribute(QStringLiteral("doid")).toUInt(), 0);
            // an open list shows what it holds now; a closed one stays closed
            if (opened && !doc->attribute(list, QStringLiteral("innerHTML")).trimmed().isEmpty())
                display.clear();
            doc->setStyle(list, QStringLiteral("display"), display);
        }
    }
}

// Does nothing while there is no navigation bar, so it can be called at any time after a table has
// changed.
void KP_NavTableChanged(const QString &table)
{
    if (CLeftNavBar *bar = KP_FrameNavBar())
        bar->RefreshSortNodes(table);
}
