// Child nodes of the navigation page made when a node opens: one per distinct value of a field of a data
// object (generated levels), or the node's children of the definition.
#include "core/lists/LeftNavBar.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/forms/FieldSql.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/HtmlDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QDomElement>

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;

namespace {

QString dynaAttr(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

void dynaMessage(const char *text)
{
    KP_AfxMessageBox(QString::fromUtf8(text), MB_ICONINFORMATION);
}

// The table a data object's definition names (its own name when the definition names none).
QString dynaTableOf(quint32 idx)
{
    return GetDOTableName(idx);
}

bool dynaLoad(quint32 idx)
{
    CKpRs rs;
    return EnsureDOLoaded(int(idx), rs);
}

bool dynaIsText(const _st_adbdd_field_ *f)
{
    // A month field counts as text, so left() can cut it like the others. A null field, as with
    // custom views, is not text.
    return f && (f->dataType.startsWith(QLatin1String("char"), Qt::CaseInsensitive)
                 || f->dataType.startsWith(QLatin1String("varchar"), Qt::CaseInsensitive)
                 || f->dataType.startsWith(QLatin1String("month"), Qt::CaseInsensitive));
}

} // namespace

QString CLeftNavBar::ScriptIdAttr(const QString &id)
{
    QString s = id;
    // The browser decodes the attribute first and reads the script string second, so the escaping
    // runs the other way round. Backslashes go before quotes: a"b becomes a\"b, whereas the
    // reverse order would give a\\"b and end the string early.
    s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return escapeHtmlAttr(s);
}

// Fills the element's list with one node per distinct value of tmpl's field, then builds the
// condition of the element itself. It returns 0 when something needed is missing or the element
// has no list to open; built is 1 when the condition members are ready to be posted. m_nDOToLoad
// is settled first because both steps read it.
int CLeftNavBar::LoadDynaNodes(const QString &elementId, const QDomNode &node, const QString &nodeId, quint32 doIndex,
                               int &built, const QDomNode &tmpl, const QString &templateId, int refresh)
{
    Q_UNUSED(nodeId);   // the element's node id is read from the page where it matters
    built = 0;
    m_strWhere.clear();
    kp::html::HtmlDocument *doc = PageDoc();
    const QString listId = elementId + QStringLiteral("Ctnt");
    const kp::html::HtmlElem list = doc ? doc->element(listId) : 0;
    if (!list)
        return 0;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIndex);
    const bool custom = IsCustomDO(doIndex);
    QString table;
    const QString load = dynaAttr(tmpl, "KPDOToLoad");
    if (!load.isEmpty()) {
        // For a custom view the attribute is used as the table name itself and m_nDOToLoad stays
        // the view. Otherwise it names a data object, which is looked up and supplies its table.
        if (custom) {
            m_nDOToLoad = doIndex;
            table = load;
        } else {
            const quint32 idx = KP_FindDO(load);
            if (!idx) {
                dynaMessage("错误的 KPDOToLoad 属性值！");
                return 0;
            }
            m_nDOToLoad = idx;
            table = dynaTableOf(idx);
        }
    } else if (custom) {
        dynaMessage("定制视图模块的动态节点必须指定KPDOToLoad 属性值！");
        return 0;
    } else if (va && va->viewKind == KP_VK_STAT) {
        m_nDOToLoad = va->statDO;
        table = GetDOUpdTable(va->statDO);
    } else {
        m_nDOToLoad = doIndex;
        table = dynaTableOf(doIndex);
    }
    // The definition has to be loaded before the field lookups below and in BuildNodeCdtn.
    if (!custom && !dynaLoad(m_nDOToLoad))
        return 0;
    if (!custom && table.isEmpty())
        table = dynaTableOf(m_nDOToLoad);

    // A click builds the children anew; a refresh does so when g_nExpandWhenOpenMod is 1.
    // Otherwise the nodes in the page stay and the method goes straight to the condition.
    if (!(refresh && g_nExpandWhenOpenMod != 1)) {
        const QString byField = dynaAttr(tmpl, "byField");
        if (byField.isEmpty()) {
            dynaMessage("没有为动态节点指定 byField 属性！");
            return 0;
        }
        QString order = dynaAttr(tmpl, "orderBy");
        const int level = ElemAttr(elementId, "KPNodeLevel").toInt() + 1;
        bool kids = !tmpl.firstChildElement().isNull();
        // The attribute ends up on the generated nodes, where NodeCommand reads it to know that
        // they open a further generated level.
        QString childDyna = HasOnlyUntitledChild(tmpl) ? QStringLiteral(" KPChildBeDyna='1' ") : QString();
        QString levelText = QStringLiteral(" KPXMLNodeLevel='1' ");
        auto is = [&byField](const char *p) { return byField.startsWith(QLatin1String(p), Qt::CaseInsensitive); };
        QString field, select, orderExpr, defDir;
        QString titleField;
        const bool jet = g_nDbKind == 0;
        if (byField.contains(u'(')) {
            // Without a ")" the rest of the text is the field: "year(billDate" still gives
            // "billDate".
            const qsizetype open = byField.indexOf(u'('), close = byField.indexOf(u')', open);
            field = byField.mid(open + 1, (close < 0 ? byField.size() : close) - open - 1);
        } else if (byField.contains(u'|')) {
            const qsizetype bar = byField.indexOf(u'|');
            if (bar == byField.size() - 1) {
                dynaMessage("错误的 byField 属性值！");
                return 0;
            }
            field = byField.left(bar);
            titleField = byField.mid(bar + 1);
        } else {
            field = byField;
        }
        const _st_adbdd_field_ *fld = nullptr;
        if (!custom) {
            fld = FindField(GetDOFields(m_nDOToLoad), field);
            if (!fld || (!titleField.isEmpty() && !FindField(GetDOFields(m_nDOToLoad), titleField)))
                return 0;
        }
        const bool text = dynaIsText(fld);
        // The three forms yield the same kind of text, such as "2024-03". orderExpr keeps %1 and
        // %2 until field and direction are filled in below. It repeats the selected expression,
        // because databases such as SQL Server let select distinct sort by selected expressions
        // alone.
        auto monthLevel = [&]() {
            if (text) {
                select = QStringLiteral(" distinct left([%1],7) ").arg(field);
                orderExpr = QStringLiteral(" left([%1],7) %2 ");
            } else if (!jet) {
                select = QStringLiteral(" distinct convert(varchar(7),[%1],120) ").arg(field);
                orderExpr = QStringLiteral(" convert(varchar(7),[%1],120) %2");
            } else {
                select = QStringLiteral(" distinct format([%1],'yyyy-mm') ").arg(field);
                orderExpr = QStringLiteral(" format([%1],'yyyy-mm') %2 ");
            }
        };
        auto yearLevel = [&]() {
            if (text && !custom) {
                select = QStringLiteral(" distinct left([%1],4) ").arg(field);
                orderExpr = QStringLiteral(" left([%1],4) %2 ");
            } else {
                select = QStringLiteral(" distinct year([%1]) ").arg(field);
                orderExpr = QStringLiteral(" year([%1]) %2 ");
            }
            defDir = QStringLiteral("desc");
        };
        if (is("month(")) {
            // An element that was not generated from this template gets the years. The year "2024"
            // has a KPNodeId equal to templateId and a level, so it gets months; BuildNodeCdtn
            // then adds "begins with 2024" from its KPRecID, which limits them to that year.
            if (templateId != ElemAttr(elementId, "KPNodeId") || ElemAttr(elementId, "KPXMLNodeLevel").isEmpty()) {
                yearLevel();
                kids = true;
                childDyna = QStringLiteral(" KPChildBeDyna='1' ");
            } else {
                monthLevel();
                defDir = QStringLiteral("asc");
                // GoToParentNode tests for this "2" to step over the year when it walks up from a
                // month.
                levelText = QStringLiteral(" KPXMLNodeLevel='2' ");
            }
        } else if (is("monthNoYear(")) {
            monthLevel();
            defDir = text ? QStringLiteral("asc") : QStringLiteral("desc");
        } else if (is("year(")) {
            yearLevel();
        } else if (is("date(")) {
            select = jet ? QStringLiteral(" distinct format([%1],'yyyy-mm-dd') ").arg(field)
                         : QStringLiteral(" distinct convert(varchar(10),[%1],120) ").arg(field);
            orderExpr = jet ? QStringLiteral(" format([%1],'yyyy-mm-dd') %2 ") : QStringLiteral(" convert(varchar(10),[%1],120) %2 ");
            defDir = QStringLiteral("desc");
        } else if (!titleField.isEmpty()) {
            select = QStringLiteral(" distinct [%1],[%2] ").arg(titleField, field);
            orderExpr = QStringLiteral(" [%1] %2 ");
            defDir = QStringLiteral("asc");
        } else {
            select = QStringLiteral(" distinct [%1] ").arg(field);
            orderExpr = QStringLiteral(" [%1] %2 ");
            defDir = QStringLiteral("asc");
        }
        // orderBy is put into the SQL as text, so a value other than asc or desc is replaced by
        // the default of the level.
        if (order.compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0 && order.compare(QLatin1String("desc"), Qt::CaseInsensitive) != 0)
            order = defDir;
        const QString orderBy = orderExpr.arg(field, order);

        QString icon;
        int customIcon = 0;
        GetNodeIcon(tmpl, 0, m_nDOToLoad, !kids, icon, customIcon);
        const QString nullIcon = dynaAttr(tmpl, "iconFile").isEmpty()
                                     ? QStringLiteral("%1\\interface\\image\\leaf.gif").arg(g_strAppPath) : icon;

        const QString childName = dynaAttr(tmpl, "KPDOToLoadChild");
        if (!childName.isEmpty()) {
            // This must be set before BuildNodeCdtn runs with childMode 1, which looks up the
            // ancestors' fields in it. Without KPDOToLoadChild the values come from the same
            // object as the list.
            m_nChildDOToLoad = KP_FindDO(childName);
            if (!m_nChildDOToLoad) {
                dynaMessage("错误的KPDOToLoadChild 属性值");
                return 0;
            }
            if (!dynaLoad(m_nChildDOToLoad))
                return 0;
        } else {
            m_nChildDOToLoad = m_nDOToLoad;
        }
        if (!BuildNodeCdtn(node, elementId, 1))
            return 0;
        // With noDisNull the query itself leaves out the empty values, so no node for them
        // appears.
        const bool noNull = dynaAttr(tmpl, "noDisNull") == QLatin1String("1");
        // the empty-value test compares with '' only on a text field (PostgreSQL refuses it on others)
        const bool textTest = custom || text;
        const QString notNull = textTest ? QStringLiteral("([%1] is not null and [%1]<>'')").arg(field)
                                         : QStringLiteral("([%1] is not null)").arg(field);
        // DCAddCdtn, or else the not-empty test, replaces the condition built from the nodes, and
        // with it the filters of the object, which are therefore appended again.
        if (!childName.isEmpty()) {
            table = childName;
            const QString dc = dynaAttr(tmpl, "DCAddCdtn");
            if (!dc.isEmpty())
                m_strWhere = noNull ? QStringLiteral("%1 and (%2)  and  ").arg(notNull, dc) : QStringLiteral("%1  and  ").arg(dc);
            else if (noNull)
                m_strWhere = notNull + QStringLiteral("  and  ");
            m_strWhere += GetValueListCdtn(nullptr, m_nChildDOToLoad, false, 2) + GetOperatorFilter(m_nChildDOToLoad, false, 2, nullptr);
        } else if (noNull) {
            m_strWhere += notNull + QStringLiteral("  and  ");
        }
        // Cuts the closing " and  ", 6 characters; left in, the statement would end in a
        // connector. When nothing remains, the word where is left out below.
        if (!m_strWhere.isEmpty())
            m_strWhere.chop(6);

        CKpRs rs;
        QString html, nullRow;
        if (rs.GetRs(QStringLiteral("select %1 from [%2] %3 %4 order by %5")
                         .arg(select, table, m_strWhere.isEmpty() ? QString() : QStringLiteral("where"), m_strWhere, orderBy))) {
            const QString titleForNull = dynaAttr(tmpl, "titleForNull").isEmpty() ? QStringLiteral("未指定") : dynaAttr(tmpl, "titleForNull");
            // the parts every row shares
            const QString rowHead = QStringLiteral("' KPParentNodeId='%1' KPNodeId='%2' KPNodeLevel='%3' %4 KPNodeBeLeaf='")
                                        .arg(escapeHtmlAttr(elementId), escapeHtmlAttr(templateId), QString::number(level), levelText);
            // Level 2 starts at 0 px and level 3 at 16 px.
            const QString rowImg = QStringLiteral("\");'>\t\t\t<span><img style='margin-left:%1px'  src='").arg((level - 2) * 16);
            html.reserve(rs.GetRecordCount() > 0 ? int(rs.GetRecordCount()) * 480 : 4096);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString first, value, title;
                rs.GetFldVal(short(0), first);
                value = first;
                title = first;
                // With "custId|custName" the select yields the name first and the id second:
                // "Paper" and "12" show as "Paper(12)", and KPRecID gets "12".
                if (!titleField.isEmpty()) {
                    rs.GetFldVal(short(1), value);
                    title = QStringLiteral("%1(%2)").arg(first, value);
                }
                // the value decides (for value|title the second column): a title alone opens nothing
                const bool empty = value.isEmpty();
                // With a title column distinct can return several rows with an empty value; the
                // first one supplies the node.
                if (empty && !nullRow.isEmpty())
                    continue;   // one node for the empty value
                if (empty) {
                    title = titleForNull;
                    value.clear();
                }
                // "_" separates the levels of an id, and BuildNodeCdtn keeps walking while the id
                // contains one, so "a_b" becomes "a|b" here. KPRecID keeps the value unchanged for
                // the condition.
                const QString childId = elementId + u'_' + QString(value).replace(u'_', u'|');
                const QString childIdA = escapeHtmlAttr(childId);
                QString &row = empty ? nullRow : html;
                row += QStringLiteral("<li class='subNode'><a id='");
                row += childIdA;
                row += rowHead;
                // The node of the empty value is a leaf and gets no list below, even where the
                // other values have children.
                row += kids && !empty ? u'0' : u'1';
                row += customIcon ? QStringLiteral("' KPCTMIcon='1' ") : QStringLiteral("' KPCTMIcon='0' ");
                if (!empty)
                    row += childDyna;
                row += QStringLiteral(" KPRecID='");
                row += escapeHtmlAttr(value);
                row += QStringLiteral("' KPIsDynaCtnt='1' onclick='OnClickNode(this);' href='javascript:OnClickSN(\"");
                row += ScriptIdAttr(childId);
                row += rowImg;
                row += empty ? nullIcon : icon;
                row += QStringLiteral("'  >");
                row += escapeHtmlText(title);
                row += QStringLiteral("</span></a> </li>");
                // This hidden list is where the children go when the node is opened; without it
                // LoadDynaNodes returns 0.
                if (kids && !empty) {
                    row += QStringLiteral("<ul style='display: none' id='");
                    row += childIdA;
                    row += QStringLiteral("Ctnt' class='U1' KPNodeOpened='0'></ul>");
                }
            }
        }
        // The node of the empty value comes last, whatever the sort order.
        html += nullRow;
        doc->setAttribute(list, QStringLiteral("innerHTML"), html);
        // An empty display value takes back the "none" the list was created with; a list without
        // nodes is not shown.
        if (!html.isEmpty())
            doc->setStyle(list, QStringLiteral("display"), QString());
    }
    // Such an element just groups the generated nodes and has no term of its own, so the 0 keeps
    // NodeCommand from opening a list for it. The nodes are already in the page by then.
    if (dynaAttr(node, "KPChildBeDyna") == QLatin1String("1") && ElemAttr(elementId, "KPIsDynaCtnt") != QLatin1String("1")
        && dynaAttr(node, "addCdtn").isEmpty())
        return 0;
    // childMode 0 starts over and overwrites m_strWhere, which held the child query until here, so
    // this call has to come after the select.
    built = BuildNodeCdtn(node, elementId, 0);
    return 1;
}

// Shows the children a node has in the definition and, on a refresh, prepares its condition. The 1
// it returns does not mean that children were drawn; built tells whether a list can be opened.
int CLeftNavBar::RefreshStaticNode(const QString &elementId, const QDomNode &node, quint32 doIndex, int &built, int refresh)
{
    built = 0;
    kp::html::HtmlDocument *doc = PageDoc();
    const bool hasKids = !node.firstChildElement().isNull();
    if (doc && hasKids && doc->hasAttribute(doc->element(elementId), QStringLiteral("KPRecID"))
        && (!refresh || g_nExpandWhenOpenMod == 1)) {
        const kp::html::HtmlElem list = doc->element(elementId + QStringLiteral("Ctnt"));
        if (list) {
            // A closed node is just hidden and keeps its children in the page. They are made when
            // the list is open and still empty, so opening it again costs nothing.
            if (doc->attribute(list, QStringLiteral("KPNodeOpened")) != QLatin1String("1")) {
                doc->setStyle(list, QStringLiteral("display"), QStringLiteral("none"));
            } else if (doc->attribute(list, QStringLiteral("innerHTML")).trimmed().isEmpty()) {
                const int level = ElemAttr(elementId, "KPNodeLevel").toInt() + 1;
                QString html;
                // When disCdtn does not hold the list stays empty, so the condition is tested
                // again at the next opening.
                if (DisCdtnHolds(dynaAttr(node, "disCdtn"))) {
                    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                        const QString cid = c.attribute(QStringLiteral("id"));
                        // Just the last part of the definition id is added: under the generated
                        // "0_3_2024" the child "0_3_7" becomes "0_3_2024_7". One definition node
                        // can thus stand under several values with different ids, while KPNodeId
                        // keeps "0_3_7" for FindDefNode.
                        const QString newId = elementId + u'_' + cid.mid(cid.lastIndexOf(u'_') + 1);
                        const QString leaf = c.attribute(QStringLiteral("KPNodeBeLeaf"));
                        QString icon;
                        int customIcon = 0;
                        GetNodeIcon(c, 0, doIndex, leaf == QLatin1String("1"), icon, customIcon);
                        const bool dyna = c.attribute(QStringLiteral("KPChildBeDyna")) == QLatin1String("1") || HasOnlyUntitledChild(c);
                        const QString title = c.attribute(QStringLiteral("nodeTitle"));
                        // The title is stored as KPRecID, so a static node with a byField compares
                        // the field with its own title: byField "state" and title "open" give
                        // state equal to "open".
                        html += QStringLiteral("<li class='subNode'><a id='%1' KPParentNodeId='%2' KPNodeId='%3' KPNodeLevel='%4' "
                                               "KPNodeBeLeaf='%5' KPCTMIcon='%6' %7 KPRecID='%8'  onclick='OnClickNode(this);' ")
                                    .arg(escapeHtmlAttr(newId), escapeHtmlAttr(elementId), escapeHtmlAttr(cid), QString::number(level),
                                         escapeHtmlAttr(leaf), customIcon ? QStringLiteral("1") : QStringLiteral("0"),
                                         dyna ? QStringLiteral("KPChildBeDyna='1'") : QString(), escapeHtmlAttr(title));
                        html += QStringLiteral("href='javascript:OnClickSN(\"%1\");'>\t\t\t\t\t\t<span><img style='margin-left:%2px'  "
                                               "src='%3'  >%4</span></a> </li>")
                                    .arg(ScriptIdAttr(newId), QString::number((level - 2) * 16), icon, escapeHtmlText(title));
                        if (leaf == QLatin1String("0"))
                            html += QStringLiteral("<ul style='display: none' id='%1Ctnt' class='U1' KPNodeOpened='0'></ul>")
                                        .arg(escapeHtmlAttr(newId));
                    }
                }
                doc->setAttribute(list, QStringLiteral("innerHTML"), html);
            }
            if (!doc->attribute(list, QStringLiteral("innerHTML")).trimmed().isEmpty()
                && doc->attribute(list, QStringLiteral("KPNodeOpened")) == QLatin1String("1"))
                doc->setStyle(list, QStringLiteral("display"), QString());
        }
    }
    if (refresh) {
        if (IsCustomDO(doIndex)) {
            m_nDOToLoad = doIndex;
        } else {
            const QString load = dynaAttr(node, "KPDOToLoad");
            // KPDOToLoad lets the node open another data object than the one it belongs to; for a
            // custom view the attribute is not read here.
            m_nDOToLoad = load.isEmpty() ? doIndex : KP_FindDO(load);
            if (!m_nDOToLoad) {
                dynaMessage("错误的 KPDOToLoad 属性值！");
                return 0;
            }
            // Loaded before BuildNodeCdtn, which drops a term without a message when it cannot
            // find the field.
            if (!dynaLoad(m_nDOToLoad))
                return 0;
        }
        built = BuildNodeCdtn(node, elementId, 0);
    }
    return 1;
}
