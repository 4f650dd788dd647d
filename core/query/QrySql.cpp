/*
 * Turns condition rows, column captions and sort entries into SQL text. A row's field becomes a
 * column expression, CKpString::GetCdtnExpr makes the test, and the tests are joined:
 * BuildStatCdtn gives one bare condition, while BuildQrySelectSql sorts them into WHERE and HAVING
 * and builds the whole statement plus a readable HTML text. Both append a connective of fixed
 * length after a test and chop the last one, so connectives and chop counts must change together.
 * Bracket depth is counted on the way and evened out at the end by BalanceQryBrackets.
 */
#include "QrySql.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/data/DataDefineFile.h"
#include "core/forms/FieldSql.h"

void BalanceQryBrackets(QString &text, int depth, const QString &keyword)
{
    for (; depth > 0; --depth)
        text += u')';
    if (depth >= 0)
        return;
    // With keyword " where " and depth -1, " where (a=1)" becomes " where ((a=1)", and the caller
    // adds the closing bracket. In front of the keyword the bracket would break the statement.
    const qsizetype at = (!keyword.isEmpty() && text.startsWith(keyword)) ? keyword.size() : 0;
    text.insert(at, QString(-depth, u'('));
}

QString GetQryCdtnColumn(const QString &list, const _st_adbdd_field_ *fld, QString *item)
{
    QString it;
    CKpString::ParseSelectClause(list, nullptr, fld->fldName, it);
    // A field the select list does not mention is tested by its own name.
    if (it.isEmpty())
        it = fld->fldName;
    QString col;
    CKpString::GetFldPart(it, col);
    col = col.toLower();
    if (item)
        *item = it.toLower();
    // A plain column is bracketed so that a name with blanks or a reserved word still parses; a
    // computed expression goes back as it is.
    if (col.compare(fld->fldName, Qt::CaseInsensitive) == 0)
        col = QStringLiteral("[%1]").arg(fld->fldName);
    return col;
}

QString BuildStatCdtn(const QList<_st_QryCdtn> *cdtns, quint32 doIdx, int withSelect)
{
    QString text;
    if (!cdtns)
        return text;
    _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    const QString list = !blk ? QString() : (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql);
    int depth = 0;
    for (const _st_QryCdtn &c : *cdtns) {
        if (!c.field)
            continue;
        const _st_adbdd_field_ *f = FindField(head, c.field->fldName);
        if (!f || f->fldName.size() != c.field->fldName.size())
            continue;
        QString col;
        if (!withSelect) {
            col = QStringLiteral("a.[%1]").arg(f->fldName);
        } else {
            if (IsQryNumberType(f->dataType))
                continue;
            QString raw;
            CKpString::ParseSelectClause(list, nullptr, f->fldName, raw);
            // SQL allows no aggregate in a WHERE condition, so such fields are left out here;
            // BuildQrySelectSql moves them to HAVING instead.
            if (raw.contains(QLatin1String("sum(")) || raw.contains(QLatin1String("avg(")))
                continue;
            col = GetQryCdtnColumn(list, f, nullptr);
        }
        QString expr;
        CKpString::GetCdtnExpr(expr, f, col, GetMatchWay(c.matchIdx).op, c.matchObj, QString());
        if (expr.isEmpty())
            continue;
        // Brackets count only together with a test. A row skipped above loses its own, which is
        // one way the depth can end unequal to 0.
        if (c.leftBracket > 0) {
            text += u'(';
            ++depth;
        }
        text += expr;
        if (c.rightBracket > 0) {
            text += u')';
            --depth;
        }
        text += c.combinWay == 1 ? QStringLiteral(" and ") : QStringLiteral("  or ");
    }
    // Both connectives are five characters long, "  or " thanks to its second leading blank, so
    // one chop removes whichever came last.
    if (text.size() >= 5)
        text.chop(5);
    BalanceQryBrackets(text, depth);
    return text;
}

bool IsQryRecordColumn(quint32 doid, const _st_adbdd_field_ *f)
{
    if (!f || f->inputCtrl.startsWith(QLatin1String("password"), Qt::CaseInsensitive))
        return false;
    // Data object 0 has no view to ask, and without a hooker the field counts as a column.
    const _VIEW_ATTR_ *va = doid ? KP_GetViewAttr(doid) : nullptr;
    return !va || !va->hooker || va->hooker->IsAddRsFieldIdx(const_cast<_st_adbdd_field_ *>(f)) != 0;
}

bool IsQryPrintOnlyField(const _st_adbdd_field_ *f)
{
    return f && (f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
                 f->inputCtrl.contains(QLatin1String("|printonly|"), Qt::CaseInsensitive));
}

const _st_adbdd_field_ *FindQryFieldByCaption(const _st_adbdd_field_ *head, const QString &caption)
{
    for (const _st_adbdd_field_ *f = head; f; f = f->next)
        if (f->fldCNName.size() == caption.size() && f->fldCNName.compare(caption, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

namespace {

const _st_adbdd_field_ *qrySqlFieldByName(const _st_adbdd_field_ *head, const QString &name)
{
    // Comparing lengths first skips the case-folding compare for names that cannot match.
    for (const _st_adbdd_field_ *f = head; f; f = f->next)
        if (f->fldName.size() == name.size() && f->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

QString qrySqlSelectItem(const QString &list, const _st_adbdd_field_ *f)
{
    QString item;
    CKpString::ParseSelectClause(list, nullptr, f->fldName, item);
    return item.isEmpty() ? f->fldName : item;
}

}  // namespace

int BuildQrySelectSql(_stQryCfgParam *p, const QList<_st_QryCdtn> &rows, const QStringList &disCols,
                      const QStringList &sortEntries, int autoLoad)
{
    if (!p)
        return 0;
    if (disCols.isEmpty()) {
        KP_AfxMessageBox(QStringLiteral("请至少选择一个显示列"));
        return 0;
    }
    const quint32 doid = quint32(p->colsDO);
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!blk)
        return 0;
    const QString list = g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql;
    // The output lists are cleared before the inputs are read, so rows, disCols and sortEntries
    // must not be the very lists p points to.
    if (p->cdtns)
        p->cdtns->clear();
    QString text;
    if (p->cdtnText)
        p->cdtnText->clear();

    // The opening bracket encloses all row tests, so that an "or" among them cannot bypass the
    // filters joined with "and" further down.
    const QString whereHead = QStringLiteral(" where ("), havingHead = QStringLiteral(" having ");
    QString where = whereHead, having = havingHead;
    int whereDepth = 0, havingDepth = 0;
    for (const _st_QryCdtn &r : rows) {
        // Rows that add no test are kept too; GetDefCdtnValue gets this list below to find
        // function arguments.
        if (p->cdtns)
            p->cdtns->append(r);
        if (!r.field)
            continue;
        QString item;
        const QString col = GetQryCdtnColumn(list, r.field, &item);
        // The item is lower-cased already, so SUM( is found as well. An aggregate can be tested
        // only after grouping, hence HAVING.
        const bool aggregated = item.contains(QLatin1String("sum(")) || item.contains(QLatin1String("avg("));
        QString &target = aggregated ? having : where;
        int &depth = aggregated ? havingDepth : whereDepth;
        const _st_MatchWay &way = GetMatchWay(r.matchIdx);
        QString expr;
        CKpString::GetCdtnExpr(expr, r.field, col, way.op, r.matchObj, QString());
        if (expr.isEmpty())
            continue;
        if (r.leftBracket > 0) {
            target += u'(';
            ++depth;
            text += u'(';
        }
        target += expr;
        // The readable text goes into the list page as HTML.
        text += QStringLiteral("%1 %2 %3 ").arg(r.field->fldCNName.toHtmlEscaped(), way.caption,
                                                 r.matchObj.toHtmlEscaped());
        if (r.rightBracket > 0) {
            target += u')';
            --depth;
            text += u')';
        }
        if (r.combinWay == 1) {
            target += QStringLiteral(" and  ");
            text += QStringLiteral(" <b>并且</b> ");
        } else {
            target += QStringLiteral("  or  ");
            text += QStringLiteral(" <b>或者</b> ");
        }
    }
    if (p->cdtnText)
        *p->cdtnText = text;

    // One test leaves " where ([a]=1 and  "; chopping 6 and closing gives " where ([a]=1) and  ".
    // Without tests only the "(" goes. Either way another term can follow directly.
    if (where != whereHead) {
        where.chop(6);
        BalanceQryBrackets(where, whereDepth, QStringLiteral(" where "));
        where += QStringLiteral(") and  ");
    } else {
        where.chop(1);
    }
    const bool picker = p->fkMode != 0;
    where += GetValueListCdtn(nullptr, doid, picker, 2);
    where += GetOperatorFilter(doid, picker, 2, nullptr);
    // Both places are filled in one arg call, so a "%2" inside a typed value is not replaced.
    if (!blk->fixedCdtn.isEmpty())
        where = QStringLiteral(" %1 (%2) and  ").arg(where, blk->fixedCdtn);
    if (having != havingHead) {
        having.chop(6);
        BalanceQryBrackets(having, havingDepth, havingHead);
    }

    if (p->disCols)
        p->disCols->clear();
    QString select = GetDOSelectClause(doid, true) + u',';
    for (const QString &cap : disCols) {
        if (p->disCols)
            p->disCols->append(cap);
        const _st_adbdd_field_ *f = FindQryFieldByCaption(head, cap);
        if (f && !IsQryPrintOnlyField(f) && IsQryRecordColumn(doid, f))
            select += qrySqlSelectItem(list, f) + u',';
    }
    // Drops the last comma, and from where the last six-character connective. With no condition at
    // all where is still " where ", seven characters, and shrinks to one blank, so the statement
    // gets no WHERE.
    select.chop(1);
    where.chop(6);

    if (p->sortCols)
        p->sortCols->clear();
    QString order;
    for (QString cap : sortEntries) {
        // The arrow must go before the caption lookup. An entry without one sorts ascending, and
        // sortCols gets caption and arrow as two entries.
        const bool desc = cap.endsWith(QStringLiteral("↓"));
        if (desc || cap.endsWith(QStringLiteral("↑")))
            cap.chop(1);
        if (p->sortCols)
            *p->sortCols << cap << (desc ? QStringLiteral("↓") : QStringLiteral("↑"));
        const _st_adbdd_field_ *f = FindQryFieldByCaption(head, cap);
        if (!f || !IsQryRecordColumn(doid, f))
            continue;
        QString item = qrySqlSelectItem(list, f).toLower(), col;
        if (g_nDbKind != 0 && item.contains(u'('))
            col = f->fldName;
        else
            CKpString::GetFldPart(item, col);
        order += col + (desc ? QStringLiteral(" desc,") : QStringLiteral(" asc,"));
    }
    order.chop(1);

    QString sql;
    if (!p->statMode) {
        if (CKpCoreAuditApi().IsDOSupportAudit(doid) && !select.contains(QLatin1String(",isAudited")))
            select += QStringLiteral(",isAudited");
        sql = QStringLiteral("select ") + select + QStringLiteral(" from ") + blk->tableName;
    } else {
        QString source;
        QStringList args;
        int kind = 0;
        ParseDOSource(doid, source, &args, kind);
        if (source.isEmpty())
            source = blk->tableName;
        sql = QStringLiteral("select ") + select + QStringLiteral(" from ") + source;
        // Such a source is called like a function: two arguments with the values 'x' and nothing
        // give "('x',NULL)".
        if (kind == 1) {
            if (args.size() == 1 && args.first().trimmed().isEmpty())
                args.clear();   // "fn_x()" takes no argument
            sql += u'(';
            for (const QString &a : args) {
                const _st_adbdd_field_ *f = qrySqlFieldByName(head, a.trimmed());
                // Leaving here keeps sql and autoLoad as they were, although the lists and
                // cdtnText are already written.
                if (!f)
                    return 0;
                QString v;
                GetDefCdtnValue(f, p->cdtns, v);
                // An empty number argument would leave "fn('a',)", which no engine takes.
                sql += (v.isEmpty() ? QStringLiteral("NULL") : v) + u',';
            }
            if (!args.isEmpty())
                sql.chop(1);
            sql += u')';
        }
    }
    // The tail's own "order by" is cut off, since the sort entries supply that clause. HAVING must
    // follow any GROUP BY, so it is added behind the tail.
    QString tail = blk->sqlTail;
    const qsizetype at = tail.indexOf(QLatin1String("order by"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        tail.truncate(at);
    sql += where + u' ' + tail;
    if (having != havingHead)
        sql += having;
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    if (p->sql)
        *p->sql = sql;

    // The markup around 并且 or 或者 makes 1 + 3 + 2 + 4 + 1 = 11 characters.
    if (!text.isEmpty())
        text.chop(11);
    else
        text = QStringLiteral(" 全部 ");
    if (p->cdtnText)
        *p->cdtnText = text;
    if (p->autoLoad)
        *p->autoLoad = autoLoad ? 1 : 0;
    return 1;
}
