/*
 * Builds the SQL of the statistics view, for the top level and for the detail levels under it.
 * KP_StatBuildQuery splits the given select, works the conditions in according to the query's
 * kind, lets the object's hooker change single clauses and puts the text together again; it also
 * prepares one condition per detail level. KP_StatLevelSql later joins such a condition with the
 * chosen row's key. Conditions travel as fragments with an "and" at one end, which later steps cut
 * off by a fixed character count, so the joiners' exact spacing must not change.
 */
#include "core/views/StatQuery.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/query/QrySql.h"

namespace {
QString statText(const char *utf8) { return QString::fromUtf8(utf8); }

bool statDateLike(const _st_adbdd_field_ *f)
{
    // Only the beginning of the type is compared, so "datetime" counts as well.
    // KP_StatFillValueMap uses this to recognise a range.
    return f && (f->dataType.startsWith(QLatin1String("date"), Qt::CaseInsensitive) ||
                 f->dataType.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive) ||
                 f->dataType.startsWith(QLatin1String("time"), Qt::CaseInsensitive));
}

// Field of the object by name, case ignored.
const _st_adbdd_field_ *statField(quint32 doid, const QString &name)
{
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next)
        if (f->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

QString statFixedCdtn(quint32 doid)
{
    // Trimmed, so a fixed condition of blanks only counts as none and adds no stray "and".
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    return blk ? blk->fixedCdtn.trimmed() : QString();
}

CKpDOHooker *statHooker(quint32 doid)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    return va ? va->hooker : nullptr;
}

// One clause of the hooker; false when it gives none.
bool statClause(CKpDOHooker *h, const char *name, QString &clause, int &handled)
{
    // Both outputs are cleared first, so nothing from an earlier clause survives when there is no
    // hooker. Afterwards a nonzero handled means the clause replaces the existing one, and 0 means
    // it is added to it.
    clause.clear();
    handled = 0;
    return h && h->SetStatClause(QString::fromLatin1(name), clause, &handled) != 0;
}

// n has to match the joiner at the end of s. An empty string, to which no joiner was added, is
// left alone.
void statChop(QString &s, int n)
{
    if (!s.isEmpty())
        s.chop(n);
}
} // namespace

QString KP_StatComposeSql(const QString &select, const QString &from, const QString &where,
                          const QString &groupBy, const QString &having, const QString &orderBy)
{
    // The parts arrive without their keywords. A keyword is written only for a part that has text,
    // so an empty where leaves blanks instead of a dangling "where".
    auto kw = [](const QString &part, const char *word) {
        return part.isEmpty() ? QString() : QString::fromLatin1(word);
    };
    return QStringLiteral("select %1 from %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(select, from, kw(where, "where"), where, kw(groupBy, "group by"), groupBy, kw(having, "having"),
             having, kw(orderBy, "order by"))
        .arg(orderBy);
}

void KP_StatFillValueMap(const QList<_st_QryCdtn> &cdtns, QHash<QString, QString> &map)
{
    const _st_adbdd_field_ *prev = nullptr;
    QString prevValue;
    for (const _st_QryCdtn &c : cdtns) {
        if (!c.field)
            continue;
        // Two neighbouring conditions on one date-like field are the ends of a range and become a
        // single text, "A至B". For other fields a repeated name simply overwrites the earlier
        // value.
        if (prev && prev->fldName == c.field->fldName && statDateLike(c.field))
            map.insert(c.field->fldName, statText("%1至%2").arg(prevValue, c.matchObj));
        else
            map.insert(c.field->fldName, c.matchObj);
        prev = c.field;
        prevValue = c.matchObj;
    }
}

QList<QPair<QString, QString>> KP_StatSplitPairs(const QString &text)
{
    // "a|1|b|2" gives (a,1) and (b,2). Empty parts are dropped before pairing, so a value must not
    // be empty or the later pairs shift; a last name without a value is ignored.
    const QStringList items = text.split(u'|', Qt::SkipEmptyParts);
    QList<QPair<QString, QString>> out;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        out.append({items[i], items[i + 1]});
    return out;
}

void KP_StatPrepareHooker(CKpDOHooker *h, kp::html::HtmlDocument *doc, QWidget *view,
                          QHash<QString, QString> *map)
{
    if (!h)
        return;
    // A map binds the hooker to the page and starts statistics mode. A null map only ends that
    // mode, without another Init.
    if (map) {
        _st_kpDOHook hook;
        hook.nPageKind = KP_PK_STAT;
        hook.pDocInter = doc;
        hook.pView = view;
        h->Init(&hook);
    }
    h->m_bForStat = map ? 1 : 0;
    // The hooker holds a pointer to the caller's map, so it must be unbound before that map goes
    // away.
    h->m_pStatVal = map;
}

int KP_StatBuildQuery(KpStatQuery &q)
{
    CKpDOHooker *h = statHooker(q.doid);
    KP_StatPrepareHooker(h, q.doc, q.view, &q.statVal);
    // Unbinds the hooker on every way out, including the early return when the select cannot be
    // parsed.
    struct Unbind {
        CKpDOHooker *h;
        ~Unbind() { KP_StatPrepareHooker(h, nullptr, nullptr, nullptr); }
    } unbind{h};

    if (q.qryType == KP_STAT_DIALOG && h)
        KP_StatFillValueMap(q.qryCdtn, q.statVal);

    // The parsed where is kept only if neither of the two branches below runs; both of them build
    // it afresh.
    QString select, from, where, groupBy, having, orderBy;
    if (!CKpString::ParseSelectSqlClause(q.sql, select, from, where, groupBy, having, orderBy, 0))
        return 0;

    if (q.qryType == KP_STAT_PAGE) {
        // Emptied first, because cfg points at the query's own list and text, and the condition
        // built from the page is recorded there.
        q.qryCdtn.clear();
        _stQryCfgParam cfg;
        cfg.cdtns = &q.qryCdtn;
        cfg.cdtnText = &q.cdtnText;
        where = cfg.CreateQueryCondition(q.doc, q.doid, q.srcDoid, 0, 0);
        const QString fixed = statFixedCdtn(q.srcDoid);
        if (!fixed.isEmpty())
            where += fixed + QStringLiteral("  and  ");
        statChop(where, 6);
        // Fields hidden in general or on input pages are skipped, as the user has no value to give
        // there.
        for (const _st_adbdd_field_ *f = GetDOFields(q.doid); f; f = f->next)
            if (!f->inputCtrl.contains(QLatin1String("hidden")) && !f->inputCtrl.contains(QLatin1String("inpHdn")))
                q.statVal.insert(f->fldName, KP_PageValue(q.doc, f->fldName));
    } else if (q.qryType >= KP_STAT_HANDED) {
        q.qryCdtn.clear();
        where.clear();
        q.cdtnText.clear();
        // Name and value pairs handed over by the opener take precedence over the query bar.
        if (!q.openCdtn.isEmpty()) {
            _st_MatchWay eq{0, statText("等于"), QString()};
            for (const auto &[name, value] : KP_StatSplitPairs(q.openCdtn)) {
                const _st_adbdd_field_ *f = statField(q.doid, name);
                // A name the object does not have is passed over: it neither filters nor appears
                // in the readable text.
                if (!f)
                    continue;
                q.statVal.insert(name, value);
                eq.typeClass = GetQryTypeClass(f);
                _st_QryCdtn c;
                c.field = f;
                // The index depends on the field's type class, so it is looked up again for each
                // pair.
                c.matchIdx = GetMatchWayIdx(eq, 1);
                c.matchObj = value;
                q.qryCdtn.append(c);
                QString term;
                CKpString::GetCdtnExpr(term, name, QString(), QStringLiteral("="), value, QStringLiteral(" and  "));
                where += term;
                q.cdtnText += statText(" %1 等于 %2 <b>并且</b> ").arg(f->fldCNName.toHtmlEscaped(), value.toHtmlEscaped());
            }
        } else {
            q.qryCdtn = q.bar.cdtns;
            KP_StatFillValueMap(q.bar.cdtns, q.statVal);
            where += q.bar.where;
            having += q.bar.having;
            q.cdtnText = q.bar.readable;
        }
        const QString fixed = statFixedCdtn(q.srcDoid);
        if (!fixed.isEmpty())
            where += fixed + QStringLiteral("  and  ");
        where += GetValueListCdtn(nullptr, q.doid, false, 2);
        // The joiner after the fixed condition, "  and  ", has seven characters; cutting six
        // leaves one harmless blank.
        statChop(where, 6);
        statChop(having, 6);
    }

    // Copied after the values are filled in and before the hooker is asked for clauses, so that
    // the hooker's own changes to the map can be told apart below.
    const QHash<QString, QString> given = q.statVal;
    QString clause;
    int handled = 0;
    if (statClause(h, "where", clause, handled)) {
        // When the hooker replaces the whole condition, the value-list restriction goes with it
        // and is added again.
        if (handled)
            where = clause + GetValueListCdtn(nullptr, q.srcDoid, false, 2);
        else
            where += QStringLiteral("  and  ") + clause;
        statChop(where, 5);
    }

    const _VIEW_ATTR_ *va = KP_GetViewAttr(q.doid);
    if (g_bAuditFunc && va && va->doName.compare(QLatin1String("v_billAuditStateInfo"), Qt::CaseInsensitive) == 0) {
        // The joiner is needed only when another condition stands before it. In the test itself
        // the commas around the user name make it match whole list entries: "ann" is not found in
        // ",joann,".
        if (!where.isEmpty())
            where += QStringLiteral(" and ");
        where += QStringLiteral(" (operator like '%,%1,%'  and  currAuditStep<=auditStepCfged )")
                     .arg(CKpString::QuoteValue(g_strCurrUserName));
    }

    // A handled clause takes the place of the table list; otherwise it is appended after a comma.
    // The group-by clause follows the same rule.
    if (statClause(h, "from", clause, handled))
        from = handled ? clause : from + u',' + clause;
    if (statClause(h, "group by", clause, handled))
        groupBy = handled ? clause : groupBy + u',' + clause;

    q.sql = KP_StatComposeSql(select, from, where, groupBy, having, orderBy);

    // Reset because the check further down reads it: a nonzero value there means the hooker's
    // readable text is final and must not be trimmed.
    handled = 0;
    if (statClause(h, "userCdtn", clause, handled))
        q.cdtnText = clause;
    // Holds just what the hooker added or changed, by comparison with the copy taken earlier.
    q.statBack.clear();
    for (auto it = q.statVal.cbegin(); it != q.statVal.cend(); ++it)
        if (!given.contains(it.key()) || given.value(it.key()) != it.value())
            q.statBack.insert(it.key(), it.value());
    if (!handled) {
        // The 11 characters cut below are the tail " <b>并且</b> " that the handed-over branch puts
        // after each condition: 1 + 3 + 2 + 4 + 1.
        if (q.cdtnText.isEmpty())
            q.cdtnText = statText("全部");
        else if (q.qryType != KP_STAT_DIALOG)
            q.cdtnText.chop(11);
    }

    // The level conditions still read openCdtn, so it is cleared only after they are built. It
    // thus serves a single run, and the next one can use the query bar.
    KP_StatBuildLevelCdtns(q);
    q.openCdtn.clear();
    return 1;
}

void KP_StatBuildLevelCdtns(KpStatQuery &q)
{
    q.levelCdtn.clear();
    const _VIEW_ATTR_ *src = KP_GetViewAttr(q.srcDoid);
    if (!src)
        return;
    const auto pairs = KP_StatSplitPairs(q.openCdtn);
    const bool handedOver = q.qryType >= KP_STAT_HANDED && !q.openCdtn.isEmpty();
    for (int k = 0; k < 5; ++k) {
        const quint32 d = src->detailDO[k];
        // The first empty slot ends the detail levels, so levelCdtn[k] belongs to detailDO[k].
        if (!d)
            break;
        CKpDOHooker *hd = statHooker(d);
        KP_StatPrepareHooker(hd, q.doc, q.view, &q.statVal);
        QString c, w, clause;
        int handled = 0;
        // The hooker's clause is kept apart in w, because it goes in front of whichever condition
        // is built below; with handled set, no condition is derived from the page, the pairs or
        // the stored list.
        if (statClause(hd, "where", clause, handled) && !clause.isEmpty())
            w = QStringLiteral(" and (%1) ").arg(clause);
        if (q.qryType == KP_STAT_PAGE || handedOver) {
            if (!handled) {
                if (q.qryType == KP_STAT_PAGE) {
                    QList<_st_QryCdtn> fresh;
                    QString text;
                    _stQryCfgParam cfg;
                    cfg.cdtns = &fresh;
                    cfg.cdtnText = &text;
                    c = cfg.CreateQueryCondition(q.doc, q.doid, d, 0, 0);
                    if (!c.isEmpty())
                        c = QStringLiteral(" and (") + c.chopped(qMin<qsizetype>(5, c.size())) + u')';
                } else {
                    // Only pairs whose field the detail object has can filter it; the others are
                    // left out for this level.
                    for (const auto &[name, value] : pairs)
                        if (statField(d, name))
                            c += QStringLiteral(" [%1]='%2' and ").arg(name, CKpString::QuoteValue(value));
                    // The pair "dept|3" gives " and ( [dept]='3') and ". Without a matching pair
                    // the lone " and " is there for the value-list condition to follow, and the
                    // cut below removes it again if nothing does.
                    c = c.isEmpty() ? QStringLiteral(" and ")
                                    : QStringLiteral(" and (") + c.chopped(5) + QStringLiteral(") and ");
                    c += GetValueListCdtn(nullptr, d, false, 1);
                    statChop(c, 5);
                }
            }
            c = w + c;
        } else {
            if (!handled) {
                c = BuildStatCdtn(&q.qryCdtn, d, 1);
                if (!c.isEmpty())
                    c = QStringLiteral(" and (") + c + u')';
            }
            // The " and " is added unconditionally; if the value-list text is empty, the cut of
            // five characters takes away exactly this joiner.
            c = w + c + QStringLiteral(" and ") + GetValueListCdtn(nullptr, d, false, 1);
            c.chop(5);
        }
        const QString fixed = statFixedCdtn(d);
        if (!fixed.isEmpty())
            c += QStringLiteral(" and (") + fixed + u')';
        // An entry is either empty or begins with " and ". KP_StatLevelSql relies on this when it
        // appends the entry to a key condition or drops its first five characters.
        q.levelCdtn.append(c);
        KP_StatPrepareHooker(hd, nullptr, nullptr, nullptr);
    }
}

void KP_StatCutKeyChain(KpStatChain &c, quint32 dc)
{
    const _VIEW_ATTR_ *src = KP_GetViewAttr(c.srcDoid);
    if (!src)
        return;
    for (int j = 0; j < 5; ++j) {
        if (src->detailDO[j] == dc) {
            // Forgets the keys chosen below level dc. With dc in slot 1 and four keys in the
            // chain, the first two stay. An object that is no detail level leaves the chain alone.
            if (c.keyCdtn.size() > j + 1)
                c.keyCdtn = c.keyCdtn.mid(0, j + 1);
            return;
        }
    }
}

QString KP_StatLevelSql(KpStatChain &c, int i, quint32 n, quint32 keyDO, const QString &key, bool noKey,
                        QWidget *view)
{
    CKpDOHooker *h = statHooker(n);
    KP_StatPrepareHooker(h, nullptr, view, &c.statVal);
    QString from, clause;
    int handled = 0;
    if (statClause(h, "from", clause, handled))
        from = clause;
    // The table name is joined on directly, so a hooker clause that is to be added must end in its
    // own comma.
    if (!handled)
        from += GetDOUpdTable(n);
    KP_StatPrepareHooker(h, nullptr, nullptr, nullptr);

    const _st_adbdd_do_ *blk = GetDOBlock(n);
    const QString selectText = blk ? (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql) : QString();
    // The trailing comma lets the chosen columns be appended alike; the last one is chopped after
    // the loop.
    QString select = GetDOSelectClause(n, true) + u',';
    const _st_adbdd_field_ *head = GetDOFields(n);
    if (i + 1 < 6) {
        for (const QString &caption : c.cols[i + 1]) {
            const _st_adbdd_field_ *f = FindQryFieldByCaption(head, caption);
            // Captions that match no field, and print-only fields, are not selected.
            if (!f || IsQryPrintOnlyField(f))
                continue;
            QString expr = f->fldName;
            // Unless the object selects "*", the column's expression is taken from its select
            // text, so a computed column is not asked for by its bare name.
            if (selectText != QLatin1String("*"))
                CKpString::ParseSelectClause(selectText, nullptr, f->fldName, expr);
            select += expr + u',';
        }
    }
    select.chop(1);

    const QString level = i < c.levelCdtn.size() ? c.levelCdtn[i] : QString();
    QString cond;
    QString keyCdtn;
    if (c.statKind == 0) {
        // With no key condition in front, the leading " and " of the level's condition has to go.
        if (noKey)
            cond = level.mid(5);
        else {
            GetIDColsCdtn(GetDOSelectClause(c.srcDoid, false), c.srcDoid, key, keyCdtn);
            cond = QStringLiteral(" %1 %2 ").arg(keyCdtn, level);
        }
    } else if (c.statKind == 1) {
        if (noKey)
            cond = level.mid(5);
        else {
            GetIDColsCdtn(GetDOSelectClause(keyDO, false), keyDO, key, keyCdtn);
            cond = QStringLiteral(" %1 %2 ").arg(keyCdtn, level);
        }
    } else {
        if (!noKey)
            GetIDColsCdtn(GetDOSelectClause(keyDO, false), keyDO, key, keyCdtn);
        // Appended even when empty, so that positions in the chain keep matching the levels;
        // KP_StatCutKeyChain cuts by position.
        c.keyCdtn.append(keyCdtn);
        QString joined;
        for (const QString &k : c.keyCdtn)
            if (!k.isEmpty())
                joined += k + QStringLiteral(" and ");
        // The keys "a=1" and "b=2" are joined to "a=1 and b=2 and ", and the cut removes the last
        // joiner.
        statChop(joined, 5);
        cond = joined.isEmpty() ? level.mid(5) : QStringLiteral(" %1 %2 ").arg(joined, level);
    }
    return QStringLiteral("select %1 from %2 %3 %4 %5")
        .arg(select, from, cond.isEmpty() ? QString() : QStringLiteral("where"), cond,
             blk ? blk->sqlTail : QString());
}

QString KP_StatSourceArgs(quint32 srcDoid, const QList<_st_QryCdtn> &cdtns, const QString &sql)
{
    QString name;
    QStringList args;
    int isFunction = 0;
    ParseDOSource(srcDoid, name, &args, isFunction);
    // Only a source that is a function takes arguments; for a plain table the SQL is returned
    // unchanged.
    if (!isFunction || name.isEmpty())
        return sql;
    const qsizetype at = sql.indexOf(QStringLiteral(" from ") + name + u'(', 0, Qt::CaseInsensitive);
    if (at < 0)
        return sql;
    // Index of the opening bracket, 6 being the length of " from ". In "select a from f(x)" the
    // match is at 8 and the bracket at 15.
    const qsizetype open = at + 6 + name.size();
    int depth = 0;
    qsizetype close = -1;
    bool quoted = false;
    for (qsizetype i = open; i < sql.size() && close < 0; ++i) {
        const QChar c = sql.at(i);
        // Brackets inside quoted text are not counted. A doubled quote toggles twice and so leaves
        // the state as it was.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')' && --depth == 0)
            close = i;
    }
    if (close < 0)
        return sql;
    QStringList values;
    for (const QString &a : args) {
        const _st_adbdd_field_ *f = statField(srcDoid, a.trimmed());
        // One argument that names no field of the source leaves the whole SQL as it was, so a
        // partly filled list is never produced.
        if (!f)
            return sql;
        QString v;
        GetDefCdtnValue(f, &cdtns, v);
        // Arguments are passed by position, so a missing value must still fill its place.
        values << (v.isEmpty() ? QStringLiteral("NULL") : v);
    }
    // Both brackets are kept, and everything between them is replaced by the new values.
    return sql.left(open + 1) + values.join(u',') + sql.mid(close);
}
