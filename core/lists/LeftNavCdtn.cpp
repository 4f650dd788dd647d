// The list condition of a clicked navigation node: the node's and its ancestors' byField and addCdtn
// terms as SQL (where and having), readable text, query-condition records and the custom-view text.
#include "core/lists/LeftNavBar.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreApi.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpClock.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/forms/FieldSql.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/HtmlDocument.h"
#include "platform/win/MessageBoxService.h"

#include <QDomElement>
#include <QRegularExpression>

using kp::html::escapeHtmlText;

namespace {

// A null node and a missing attribute both read as an empty string, so callers can test isEmpty()
// without checking the node first.
QString cdtnAttr(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

// Terms end in their connector, so they can be appended one after another and the reader of the
// finished text cuts the last one. LoadDynaNodes does so with chop(6), the length of this string,
// so the two must change together.
const QString kJoin = QStringLiteral(" and  ");

// 3 dates and times, 1 texts and months, 2 the others.
int cdtnTypeClass(const QString &type)
{
    // The prefix is compared without case, so "varchar(20)" gives 1, "DateTime" gives 3, and "int"
    // or an empty type gives 2.
    auto starts = [&type](const char *p) { return type.startsWith(QLatin1String(p), Qt::CaseInsensitive); };
    if (starts("datetime") || starts("date") || starts("endDate") || starts("time"))
        return 3;
    if (starts("month") || starts("char") || starts("varchar"))
        return 1;
    return 2;
}

int matchWayByCaption(int typeClass, const QString &caption)
{
    return GetMatchWayIdx(_st_MatchWay{typeClass, caption, QString()}, 1);
}

// "12.50" and "-3" pass; an empty text, ".5", "+3" and "1e3" do not.
bool isPlainNumber(const QString &v)
{
    static const QRegularExpression re(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    return re.match(v).hasMatch();
}

void cdtnMessage(const char *text)
{
    KP_AfxMessageBox(QString::fromUtf8(text), MB_ICONINFORMATION);
}

// The text between the first "(" and the following ")"; false without a ")".
bool insideParens(const QString &text, QString &out)
{
    const qsizetype open = text.indexOf(u'(');
    // Without a "(" open is -1 and this search starts at 0; the check below covers both cases. The
    // first ")" ends the text, so "sum(abs(x))" yields "abs(x". On failure out keeps its old
    // value.
    const qsizetype close = text.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return false;
    out = text.mid(open + 1, close - open - 1);
    return true;
}

} // namespace

void CLeftNavBar::SetToday(const QDate &today)
{
    kp::SetClock(today.isValid() ? QDateTime(today, QTime(12, 0)) : QDateTime());
}

QDate CLeftNavBar::Today()
{
    return kp::Today();
}

// A document set in m_pPageDoc goes before GetHtmlDoc(). The result can be null, which ElemAttr
// turns into an empty text.
kp::html::HtmlDocument *CLeftNavBar::PageDoc() const
{
    return m_pPageDoc ? m_pPageDoc : GetHtmlDoc();
}

QString CLeftNavBar::ElemAttr(const QString &elementId, const char *name) const
{
    kp::html::HtmlDocument *doc = PageDoc();
    return doc ? GetHtmlElemAttr(elementId, doc, QLatin1String(name)) : QString();
}

bool CLeftNavBar::IsCustomDO(quint32 doid) const
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va && va->viewKind != KP_VK_NONE && (va->flags & KP_DOF_CUSTOM);
}

// An id without "_" is looked up directly. "3_5" first finds the top node "3" and then searches
// from it for the whole "3_5". "-1_5" tries "0_5", "1_5" and so on through the modules and takes
// the first hit. An empty id or a definition without a document returns 0 with a null node.
int CLeftNavBar::FindDefNode(const QString &nodeIdText, QDomNode &node)
{
    node = QDomNode();
    if (nodeIdText.isEmpty() || !m_navDef.m_pDoc)
        return 0;
    const qsizetype u = nodeIdText.indexOf(u'_');
    if (u < 0)
        return m_navDef.FindNodeByAttr(QDomNode(), QStringLiteral("id"), nodeIdText, 0, node);
    const QString first = nodeIdText.left(u);
    if (first == QLatin1String("-1")) {
        for (quint32 m = 0; m < KP_GetModuleCount(); ++m)
            if (m_navDef.FindNodeByAttr(QDomNode(), QStringLiteral("id"), QString::number(m) + nodeIdText.mid(u), 1, node))
                return 1;
        return 0;
    }
    QDomNode top;
    if (!m_navDef.FindNodeByAttr(QDomNode(), QStringLiteral("id"), first, 0, top))
        return 0;
    return m_navDef.FindNodeByAttr(top, QStringLiteral("id"), nodeIdText, 1, node);
}

// Moves the page element id and the definition node up together. elementId changes even when no
// definition node is found, and BuildNodeCdtn relies on that to recognise the top id "-1".
int CLeftNavBar::GoToParentNode(QString &elementId, QDomNode &node)
{
    // A month( definition yields two page levels, years (1) and months (2), from one definition
    // node. From the month "2024-03" the year element is stepped over, because its term "begins
    // with 2024" is already implied.
    if (cdtnAttr(node, "KPChildBeDyna") == QLatin1String("1")
        && cdtnAttr(node, "byField").startsWith(QLatin1String("month("), Qt::CaseInsensitive)
        && ElemAttr(elementId, "KPIsDynaCtnt") == QLatin1String("1") && ElemAttr(elementId, "KPXMLNodeLevel") == QLatin1String("2"))
        elementId = ElemAttr(elementId, "KPParentNodeId");
    elementId = ElemAttr(elementId, "KPParentNodeId");
    return FindDefNode(ElemAttr(elementId, "KPNodeId"), node);
}

// Collects the terms from the given node upwards. childMode 1 builds the SQL that selects
// generated child nodes and reads m_nChildDOToLoad, which must be set before the call; childMode 0
// builds the condition of the list to open, with its records and texts. After a return of 0 the
// members can hold a half-built condition and must not be used.
int CLeftNavBar::BuildNodeCdtn(const QDomNode &node, const QString &elementId, int childMode)
{
    m_strWhere.clear();
    m_strHaving.clear();
    if (!childMode) {
        m_arrCdtn.clear();
        m_strCdtnText.clear();
        m_szCustomCdtn.clear();
    }
    if (!AddNodeByFieldCdtn(node, elementId, childMode))
        return 0;
    QString id = elementId;
    QDomNode n = node;
    // A failed step is accepted when it ended at "-1": the walk is at the top there, and the
    // node's own terms are enough.
    if (!GoToParentNode(id, n) && id != QLatin1String("-1"))
        return 0;
    // An id without "_" is a top node and adds no terms. A node with KPBeDONode adds its terms and
    // then ends the walk, so nothing above it counts.
    while (id.contains(u'_')) {
        if (!AddNodeByFieldCdtn(n, id, childMode))
            return 0;
        if (cdtnAttr(n, "KPBeDONode") == QLatin1String("1"))
            break;
        if (!GoToParentNode(id, n))
            return 0;
    }
    const quint32 doid = childMode ? m_nChildDOToLoad : m_nDOToLoad;
    m_strWhere += GetValueListCdtn(nullptr, doid, false, 2) + GetOperatorFilter(doid, false, 2, nullptr);
    return 1;
}

// Returns 1 also when no byField term is added: there is none, the element just hosts generated
// nodes, or the data object lacks the field. 0 stops the whole condition, for a malformed byField
// or a value that does not fit a number field.
int CLeftNavBar::AddNodeByFieldCdtn(const QDomNode &node, const QString &elementId, int childMode)
{
    if (!AddNodeAddCdtn(node, elementId, childMode))
        return 0;
    const QString byField = cdtnAttr(node, "byField");
    if (byField.isEmpty())
        return 1;
    // The definition's own element stands for the group and not for one value; the nodes generated
    // beneath it have KPIsDynaCtnt='1' and carry their value in KPRecID.
    if (cdtnAttr(node, "KPChildBeDyna") == QLatin1String("1") && ElemAttr(elementId, "KPIsDynaCtnt") != QLatin1String("1"))
        return 1;
    QString value = ElemAttr(elementId, "KPRecID");
    QString way = QStringLiteral("等于");
    QString field;
    bool lastN = false;   // "lastN(field,n,unit)"; without "(" the whole text is the field
    const qsizetype bar = byField.indexOf(u'|');
    if (bar < 0) {
        if (!byField.contains(u'(')) {
            field = byField;
        } else {
            if (!insideParens(byField, field)) {
                cdtnMessage("错误的 byField 属性值！");
                return 0;
            }
            // "lastN(billDate,7,d)" gives the field "billDate"; count and unit are read again
            // further down.
            if (byField.left(5) == QLatin1String("lastN")) {
                const QStringList items = field.split(u',');
                if (items.size() < 3) {
                    cdtnMessage("错误的 byField->lastN 属性值！");
                    return 0;
                }
                field = items.at(0).trimmed();
                lastN = true;
            }
            // A year, month or day is the start of the date's text: "2024-03" has to find
            // "2024-03-15", which equality would miss. An empty value keeps the equality way.
            if (!value.isEmpty()
                && (byField.startsWith(QLatin1String("year("), Qt::CaseInsensitive)
                    || byField.startsWith(QLatin1String("month("), Qt::CaseInsensitive)
                    || byField.startsWith(QLatin1String("date("), Qt::CaseInsensitive)))
                way = QStringLiteral("开头是");
        }
    } else {
        if (bar == byField.size() - 1) {
            cdtnMessage("错误的 byField 属性值！");
            return 0;
        }
        // For "custId|custName" the term is on custId, the part whose value LoadDynaNodes stores
        // in KPRecID.
        field = byField.left(bar);
    }
    const bool custom = IsCustomDO(m_nDOToLoad);
    _st_adbdd_field_ *fld = nullptr;
    if (!custom) {
        fld = FindField(GetDOFields(childMode ? m_nChildDOToLoad : m_nDOToLoad), field);
        if (!fld)
            return 1;
    }

    const QDate today = Today();
    auto is = [&byField](const char *p) { return byField.startsWith(QLatin1String(p), Qt::CaseInsensitive); };
    if (is("currUser(")) {
        value = g_strCurrUserName;
    } else if (is("currDate(") || is("prevDate(") || is("nextDate(")) {
        value = today.addDays(is("prevDate(") ? -1 : is("nextDate(") ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
        way = QStringLiteral("开头是");
    } else if (is("currMonth(") || is("prevMonth(") || is("nextMonth(")) {
        // addMonths clamps the day to the end of the target month, so prevMonth( on 2024-03-31
        // still gives "2024-02".
        value = today.addMonths(is("prevMonth(") ? -1 : is("nextMonth(") ? 1 : 0).toString(QStringLiteral("yyyy-MM"));
        way = QStringLiteral("开头是");
    } else {
        // kind is the case number in AddPeriodCdtn: 0 week, 1 season, 2 year; the lastN units
        // below use 3 to 6. n is the offset from the current period, -1 for the previous one.
        struct Period { const char *prefix; int n; int kind; };
        static const Period periods[] = {{"currWeek(", 0, 0},   {"prevWeek(", -1, 0},   {"nextWeek(", 1, 0},
                                         {"currSeason(", 0, 1}, {"prevSeason(", -1, 1}, {"nextSeason(", 1, 1},
                                         {"currYear(", 0, 2},   {"prevYear(", -1, 2},   {"nextYear(", 1, 2}};
        for (const Period &p : periods)
            if (is(p.prefix))
                return AddPeriodCdtn(p.n, field, today, p.kind, childMode);
        if (lastN) {
            QString inner;
            // The result needs no check: lastN is set after the same byField has passed this call
            // and shown at least three items.
            insideParens(byField, inner);
            const QStringList items = inner.split(u',');
            const int n = items.at(1).trimmed().toInt();
            const QString unit = items.at(2).trimmed();
            const int kind = unit == QLatin1String("d") ? 3 : unit == QLatin1String("m") ? 4 : unit == QLatin1String("y") ? 5
                           : unit == QLatin1String("w") ? 6 : -1;
            if (kind < 0) {
                cdtnMessage("错误的 byField->lastN 属性值！");
                return 0;
            }
            return AddPeriodCdtn(n, field, today, kind, childMode);
        }
    }

    if (custom) {
        const bool begins = way == QStringLiteral("开头是");
        // The child query needs SQL, while a custom view to be opened gets triples such as
        // "billDate|begin like|2024-03|" in m_szCustomCdtn.
        if (childMode) {
            const QString v = CKpString::QuoteValue(value);
            // An empty value stands for null and '' alike, so equality tests both. For the
            // begins-with way the date is first turned into yyyy-mm-dd text, with a function that
            // depends on the database kind.
            if (!begins)
                m_strWhere += value.isEmpty() ? QStringLiteral(" ([%1] is null or [%1]='')  and  ").arg(field)
                                              : QStringLiteral(" ([%1]='%2')  and  ").arg(field, v);
            else if (value.isEmpty())
                m_strWhere += QStringLiteral(" ([%1] is null)  and  ").arg(field);
            else if (g_nDbKind == 0)
                m_strWhere += QStringLiteral(" (format([%1],'yyyy-mm-dd') like '%2%')  and  ").arg(field, v);
            else
                m_strWhere += QStringLiteral(" (convert(varchar(10),[%1],120) like '%2%')  and  ").arg(field, v);
        } else {
            m_szCustomCdtn += QStringLiteral("%1|%2|%3|").arg(field, begins ? QStringLiteral("begin like") : QStringLiteral("="), value);
        }
        return 1;
    }
    const int tc = cdtnTypeClass(fld->dataType);
    // "期初" is no date, so a date field compares with 1900-01-01 and a month field with 1900-01 in
    // its place.
    if (value == QStringLiteral("期初"))
        value = tc == 3 ? QStringLiteral("1900-01-01") : fld->dataType.startsWith(QLatin1String("month")) ? QStringLiteral("1900-01") : value;
    // a number term takes a plain number only: a value of the page that is none opens no list
    if (tc == 2 && !isPlainNumber(value))
        return 0;
    const int idx = matchWayByCaption(tc, way);
    // Record, text and SQL describe the same term, so a change to one has to be carried to the
    // others. The text is HTML, hence the escaped name and value.
    if (!childMode) {
        _st_QryCdtn c;
        c.field = fld;
        c.matchIdx = idx;
        c.matchObj = value;
        m_arrCdtn.append(c);
        m_strCdtnText += QStringLiteral("%1 %2 %3 <b>并且</b> ")
                             .arg(escapeHtmlText(fld->fldCNName), GetMatchWay(idx).caption, escapeHtmlText(value));
    }
    QString expr;
    CKpString::GetCdtnExpr(expr, fld, QString(), GetMatchWay(idx).op, value, kJoin);
    m_strWhere += expr;
    return 1;
}

// Adds a range with both ends included. Like AddNodeByFieldCdtn it returns 1 without a term when
// the data object lacks the field.
int CLeftNavBar::AddPeriodCdtn(int n, const QString &field, const QDate &today, int kind, int childMode)
{
    QDate from, to;
    const QDateTime now(today, QTime(12, 0));
    QDateTime a, b;
    switch (kind) {
    case 0:
        CKpCoreApi().GetWeekBound(now.addDays(7 * n), a, b);
        from = a.date();
        to = b.date();
        break;
    case 1:
        CKpCoreApi().OffsetSeason(now, n, a, b);
        from = a.date();
        to = b.date();
        break;
    case 2:
        from = QDate(today.year() + n, 1, 1);
        to = QDate(today.year() + n, 12, 31);
        break;
    case 3:
        // Today is one of the n days: n = 7 on 2024-03-10 gives 2024-03-04 to 2024-03-10.
        from = today.addDays(-(n - 1));
        to = today;
        break;
    case 4:
        // A day the earlier month lacks is clamped: n = 1 on 2024-03-31 starts at 2024-02-29.
        from = today.addMonths(-n);
        to = today;
        break;
    case 5:
        from = today.addYears(-n);
        to = today;
        break;
    default:
        from = today.addDays(-7 * n);
        to = today;
        break;
    }
    const QString d1 = from.toString(QStringLiteral("yyyy-MM-dd")), d2 = to.toString(QStringLiteral("yyyy-MM-dd"));
    if (IsCustomDO(m_nDOToLoad)) {
        // Outside childMode each bound is a triple of its own:
        // "billDate|>=|2024-01-01|billDate|<=|2024-12-31|".
        if (childMode)
            m_strWhere += QStringLiteral(" ([%1]>='%2' and [%1]<='%3')  and  ").arg(field, d1, d2);
        else
            m_szCustomCdtn += QStringLiteral("%1|>=|%2|%1|<=|%3|").arg(field, d1, d2);
        return 1;
    }
    _st_adbdd_field_ *fld = FindField(GetDOFields(childMode ? m_nChildDOToLoad : m_nDOToLoad), field);
    if (!fld)
        return 1;
    // A month field is compared as "yyyy-MM" text, so the bounds lose their day: 2024-03-04 to
    // 2024-03-10 becomes "2024-03" to "2024-03", the whole month.
    const bool month = fld->dataType.startsWith(QLatin1String("month"), Qt::CaseInsensitive);
    const QString s1 = month ? from.toString(QStringLiteral("yyyy-MM")) : d1;
    const QString s2 = month ? to.toString(QStringLiteral("yyyy-MM")) : d2;
    if (childMode) {
        // Date fields take #...# literals on database kind 0; a month field is text and keeps the
        // quotes there too.
        if (month || g_nDbKind != 0)
            m_strWhere += QStringLiteral(" ([%1]>='%2' and [%1]<='%3')  and  ").arg(field, s1, s2);
        else
            m_strWhere += QStringLiteral(" ([%1]>=#%2# and [%1]<=#%3#)  and  ").arg(field, s1, s2);
        return 1;
    }
    const int tc = month ? 1 : 3;
    const int ge = matchWayByCaption(tc, QStringLiteral("大于等于")), le = matchWayByCaption(tc, QStringLiteral("小于等于"));
    for (const auto &[idx, v] : {std::pair{ge, s1}, std::pair{le, s2}}) {
        _st_QryCdtn c;
        c.field = fld;
        c.matchIdx = idx;
        c.matchObj = v;
        m_arrCdtn.append(c);
    }
    QString e1, e2;
    CKpString::GetCdtnExpr(e1, fld, QString(), QStringLiteral(">="), s1, kJoin);
    CKpString::GetCdtnExpr(e2, fld, QString(), QStringLiteral("<="), s2, kJoin);
    m_strWhere += e1 + e2;
    const QString cap = escapeHtmlText(fld->fldCNName);
    m_strCdtnText += QStringLiteral("%1 大于等于 %2 <b>并且</b> %1 小于等于 %3 <b>并且</b> ").arg(cap, s1, s2);
    return 1;
}

// addCdtn is split at "|" into field, operator, value and an optional "and" or "or", with brackets
// as items of their own, as in "(|state|=|1|or|state|=|2|)". Fewer than three items left for a
// term end the reading.
int CLeftNavBar::AddNodeAddCdtn(const QDomNode &node, const QString &elementId, int childMode)
{
    const QString addCdtn = cdtnAttr(node, "addCdtn").trimmed();
    if (addCdtn.isEmpty())
        return 1;
    // A titled node adds its terms for an element without KPXMLNodeLevel, an untitled one for a
    // generated element of level 1. Other elements, such as months of level 2, add nothing here.
    const bool titled = !cdtnAttr(node, "nodeTitle").isEmpty();
    const QString xmlLevel = ElemAttr(elementId, "KPXMLNodeLevel");
    if (!((titled && xmlLevel.isEmpty()) || (!titled && xmlLevel == QLatin1String("1"))))
        return 1;
    const QStringList items = addCdtn.split(u'|');
    // "&get;" and "&let;" are no XML entities, so the parser does not resolve them and they are
    // translated here.
    auto opOf = [](QString op) {
        op.replace(QStringLiteral("&get;"), QStringLiteral(">=")).replace(QStringLiteral("&let;"), QStringLiteral("<="));
        return op.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    };
    auto valueOf = [](const QString &v, const QString &op) {
        if (v != QLatin1String("[currUser]"))
            return v;
        // With like the name is wrapped in commas to match one whole entry of a comma-separated
        // list: ",user1," is not found in ",user12,".
        return op.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0 ? u',' + g_strCurrUserName + u',' : g_strCurrUserName;
    };
    auto isConn = [](const QString &t) { return t == QLatin1String("(") || t == QLatin1String(")") || t == QLatin1String("or") || t == QLatin1String("and"); };

    if (IsCustomDO(m_nDOToLoad)) {
        // Brackets and connectors are copied to the custom text but not to the SQL, where a term
        // brings its own connector. The step of 3 lets a following "or" be met again as an item.
        for (qsizetype i = 0; i < items.size();) {
            const QString it = items.at(i);
            if (isConn(it)) {
                if (!childMode)
                    m_szCustomCdtn += it + u'|';
                ++i;
                continue;
            }
            if (items.size() - i < 3)
                break;
            const QString op = opOf(items.at(i + 1));
            const QString value = valueOf(items.at(i + 2), op);
            // the item after the group joins only as "or"; anything else ("(", ")", a field) is no connector
            const QString conn = i + 3 < items.size() && items.at(i + 3) == QLatin1String("or") ? QStringLiteral("or")
                                                                                               : QStringLiteral("and");
            QString expr;
            // A name with "(" is an expression such as "sum(amount)" and goes to having, because
            // SQL allows no aggregate in where.
            CKpString::GetCdtnExpr(expr, it, it.contains(u'(') ? it : QString(), op, value, QStringLiteral("   %1  ").arg(conn));
            (it.contains(u'(') ? m_strHaving : m_strWhere) += expr;
            if (!childMode)
                m_szCustomCdtn += QStringLiteral("%1|%2|%3|").arg(it, items.at(i + 1), value);
            i += 3;
        }
        return 1;
    }

    // Both parts start with one bracket, so size() > 1 later tells whether a term was added.
    QString where = QStringLiteral("("), having = QStringLiteral("(");
    const qsizetype textStart = m_strCdtnText.size();
    if (!childMode)
        m_strCdtnText += u'(';
    int open = 0, close = 0;
    bool added = false;
    for (qsizetype i = 0; i < items.size();) {
        const QString it = items.at(i);
        if (it == QLatin1String("(")) {
            ++open;
            ++i;
            continue;
        }
        if (it == QLatin1String(")")) {
            ++close;
            ++i;
            continue;
        }
        if (items.size() - i < 3)
            break;
        QString name = it;
        // For "sum(amount)" the field is looked up as "amount" while the whole text stays the
        // expression. A computed number goes to having, other computed terms to where.
        const bool computed = it.contains(u'(');
        if (computed)
            insideParens(it, name);
        const QString next = i + 3 < items.size() ? items.at(i + 3) : QString();
        const bool joined = next == QLatin1String("or") || next == QLatin1String("and");
        _st_adbdd_field_ *fld = FindField(GetDOFields(m_nDOToLoad), name.trimmed());
        if (!fld) {
            open = close = 0;
            i += joined ? 4 : 3;
            continue;
        }
        const int tc = cdtnTypeClass(fld->dataType);
        const QString op = opOf(items.at(i + 1));
        const QString value = valueOf(items.at(i + 2), op);
        const bool orNext = next == QLatin1String("or");
        QString expr;
        CKpString::GetCdtnExpr(expr, fld, computed ? it : QString(), op, value,
                               QStringLiteral("   %1  ").arg(orNext ? QStringLiteral("or") : QStringLiteral("and")));
        QString &part = computed && tc == 2 ? having : where;
        part += QString(open, u'(') + QString(close, u')') + expr;
        if (!childMode) {
            _st_QryCdtn c;
            c.field = fld;
            c.matchIdx = GetMatchWayIdx(_st_MatchWay{tc, QString(), op}, 0);
            c.matchObj = value;
            c.leftBracket = open;
            c.rightBracket = close;
            // combinWay ties the record to the next one: 0 is or, 1 is and.
            c.combinWay = orNext ? 0 : 1;
            m_arrCdtn.append(c);
            m_strCdtnText += QStringLiteral("%1%2 %3 %4%5 <b>%6</b> ")
                                 .arg(QString(open, u'('), escapeHtmlText(fld->fldCNName), GetMatchWay(c.matchIdx).caption,
                                      escapeHtmlText(value), QString(close, u')'),
                                      orNext ? QStringLiteral("或者") : QStringLiteral("并且"));
        }
        added = true;
        open = close = 0;
        // The connector is already part of this term and is stepped over; left in place it would
        // be read as a field name.
        i += joined ? 4 : 3;
    }
    // Closing brackets after the last term have no later record to go to. In
    // "(|state|=|1|or|state|=|2|)" the second record therefore gets rightBracket 1.
    if (added && !childMode && !m_arrCdtn.isEmpty())
        m_arrCdtn.last().rightBracket += close;
    // the last connector ("   and  " or "   or  ") of each part is cut
    auto cutConn = [](QString &part) {
        static const QRegularExpression last(QStringLiteral("   (and|or)  $"));
        part.remove(last);
    };
    if (where.size() > 1) {
        cutConn(where);
        // Two terms t1 and t2 joined by or inside brackets end as "((t1   or  t2))  and  ": the
        // outer pair keeps the node's terms together beside those of its ancestors.
        m_strWhere += where + QStringLiteral("%1)  and  ").arg(QString(close, u')'));
    }
    if (having.size() > 1) {
        cutConn(having);
        m_strHaving += having + QStringLiteral("%1)  and  ").arg(QString(close, u')'));
    }
    if (!childMode) {
        if (added) {
            // 11 is the length of " <b>并且</b> ", 1 + 3 + 2 + 4 + 1; "或者" also has two characters,
            // so either connector is cut whole.
            m_strCdtnText.chop(11);
            m_strCdtnText += QStringLiteral("%1)  <b>并且</b>  ").arg(QString(close, u')'));
        } else {
            m_strCdtnText.truncate(textStart);   // nothing to show for a group that added no term
        }
    }
    return 1;
}
