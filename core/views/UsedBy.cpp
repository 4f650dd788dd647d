/*
 * Keeps the references between records in step with the "usedBy" setting of a data object, which
 * lists the tables that hold its values. GetUsedByList cuts the setting into entries and
 * ParseUsedByEntry turns one entry into column and field pairs. CheckIfInfoUsed searches with
 * those pairs for a row that still refers to a record, and UpdateLinkedValues writes changed form
 * values into the referring rows. Both let the object's hooker answer first, and both treat a
 * failed lookup or statement as a refusal. UpdateLinkedValues has to run while the stored record
 * still holds its old values, because it compares them with the form.
 */
#include "core/views/UsedBy.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/save/DOSave.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/forms/PrintStyle.h"

namespace {

// Compares prefixes without regard to case, so a type with a length such as "VARCHAR(50)" still
// matches "varchar".
bool usedByStartsAny(const QString &type, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (type.startsWith(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

bool usedByIsText(const QString &type) { return usedByStartsAny(type, {"char", "varchar", "month"}); }
bool usedByIsNumber(const QString &type) { return usedByStartsAny(type, {"int", "long", "float", "double", "money"}); }

// Fields that hold no copyable value: separators, print-only, pictures and attachments.
bool usedByNoValue(const _st_adbdd_field_ *f) { return !kpsave::HasData(f); }

CKpDOHooker *usedByHooker(quint32 doIdx)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    return va ? va->hooker : nullptr;
}

QString usedByCaption(int doIdx)
{
    const _VIEW_ATTR_ *va = doIdx >= 0 ? KP_GetViewAttr(quint32(doIdx)) : nullptr;
    return va ? va->caption : QString();
}

// The data object that shows doIdx: itself when it has a view, else the one whose table its data
// source names; -1 when none.
int usedByOwner(quint32 doIdx)
{
    // An object without view attributes is also returned as itself; only one whose view kind is
    // KP_VK_NONE is traced through its data source.
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    if (!va || va->viewKind != KP_VK_NONE)
        return int(doIdx);
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    return blk ? KP_FindDOByName(blk->dataSource.trimmed()) : -1;
}

// The key condition of the record; false (with a run-log line) for a numeric key that is no number.
bool usedByKeyCdtn(const _st_adbdd_field_ *key, const QString &value, QString &cdtn)
{
    QString v = value;
    if (usedByIsNumber(key->dataType) && !IsNumText(v)) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("记录编号 %1 不是数字（字段 %2）").arg(value, key->fldName));
        return false;
    }
    CKpString::GetCdtnExpr(cdtn, key, QString(), QStringLiteral("="), value, QString());
    return true;
}

// value as an SQL literal of a column of the type: quoted text, or a checked number.
bool usedByLiteral(const QString &type, const QString &value, QString &lit)
{
    if (usedByIsText(type)) {
        lit = u'\'' + CKpString::QuoteValue(value) + u'\'';
        return true;
    }
    QString v = value.trimmed();
    if (!IsNumText(v)) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("引用检查中的值 %1 不是数字").arg(value));
        return false;
    }
    lit = v;
    return true;
}

// Returns the hooker's result, where nonzero means it has dealt with the command; without a hooker
// the result is 0 and the default handling goes on. The output is cleared first because callers
// reuse one list for several commands and must not read an earlier answer.
int usedByHookAnswer(CKpDOHooker *h, const QString &cmd, QStringList &in, QStringList &out)
{
    out.clear();
    return h ? h->CommonProc(cmd, in, out) : 0;
}

} // namespace

// Leaves the list empty when the object is unknown or has no usedBy setting, which callers take as
// "nothing refers to this". A setting that is present but empty is also reported in a message box.
void GetUsedByList(quint32 doIdx, QStringList &entries)
{
    entries.clear();
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    if (!blk)
        return;
    const QString key = QStringLiteral("usedBy=|");
    const qsizetype at = blk->doAttrs.indexOf(key);
    if (at < 0)
        return;
    // The value runs to the next bar, or to the end of the attributes if there is none. For
    // example "usedBy=|orders.custNo(no),bills|" gives the entries "orders.custNo(no)" and
    // "bills".
    const qsizetype from = at + key.size();
    const qsizetype end = blk->doAttrs.indexOf(u'|', from);
    const QString cfg = blk->doAttrs.mid(from, end < 0 ? -1 : end - from);
    if (cfg.isEmpty()) {
        KP_FormInfoBox(QStringLiteral("DO %1 的usedby配置 %2 不正确").arg(blk->tableName, blk->doAttrs));
        return;
    }
    entries = cfg.split(u',');
}

// Fills pairs with alternating items: the column in the referring table at even positions, the
// field of doIdx at odd ones. "orders.custNo(no).memo" gives custNo, no, memo, memo and the table
// "orders". Returns 0 after a message box if the entry is malformed; callers then give up the
// whole operation and do not use the pairs.
int ParseUsedByEntry(QStringList &pairs, quint32 doIdx, const QString &entry, QString &table)
{
    pairs.clear();
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    const qsizetype dot = entry.indexOf(u'.');
    // A bare table name, or one with nothing after the dot, means that the referring column has
    // the same name as this object's key, the first field in its list.
    if (dot < 0 || dot == entry.size() - 1) {
        table = dot < 0 ? entry : entry.left(dot);
        const QString key = fields ? fields->fldName : QString();
        pairs << key << key;
        return 1;
    }
    table = entry.left(dot);
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    for (const QString &item : entry.mid(dot + 1).split(u'.')) {
        const qsizetype open = item.indexOf(u'(');
        if (open < 0) {
            pairs << item << item;
            continue;
        }
        const qsizetype close = item.indexOf(u')', open + 1);
        if (close < 0) {
            KP_FormInfoBox(QStringLiteral("%1 的usedBy配置项“%2”语法错误，缺少对应的右括号！")
                               .arg(blk ? blk->tableName : QString(), entry));
            return 0;
        }
        pairs << item.left(open) << item.mid(open + 1, close - open - 1);
    }
    // Only the odd positions are checked, since they name fields of this object; the columns of
    // the referring table are not looked up here. The length comparison makes sure the configured
    // name is the field's whole name.
    for (qsizetype i = 1; i < pairs.size(); i += 2) {
        const _st_adbdd_field_ *f = FindField(fields, pairs.at(i));
        if (!f || f->fldName.size() != pairs.at(i).size()) {
            KP_FormInfoBox(QStringLiteral("【%1】中没有名为“%2”的字段！usedBy配置错误！")
                               .arg(usedByCaption(int(doIdx)), pairs.at(i)));
            pairs.clear();
            return 0;
        }
    }
    return 1;
}

// Returns 0 when nothing blocks the deletion and 1 when it must not go ahead. A 1 with an empty
// msg means the check itself failed, so callers cannot take an empty message as permission.
int CheckIfInfoUsed(quint32 doIdx, const QString &key, QString &msg)
{
    msg.clear();
    QStringList entries;
    GetUsedByList(doIdx, entries);
    if (entries.isEmpty())
        return 0;
    CKpDOHooker *hooker = usedByHooker(doIdx);
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    if (!KP_CoreEnsureDOLoaded(doIdx) || !blk || !GetDOFields(doIdx))
        return 1;
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    const _st_adbdd_field_ *keyFld = fields;
    {
        // A nonzero answer here ends the check with "not used", before any entry is examined.
        QStringList in{QString(), keyFld->fldName, key}, out;
        if (usedByHookAnswer(hooker, KpHookCmd::CtmCheckIfInfoUsed, in, out))
            return 0;
    }
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        QStringList pairs;
        QString table;
        if (!ParseUsedByEntry(pairs, doIdx, entry, table))
            return 1;
        const int r = KP_FindDOByName(table);
        // A table that is no known data object is skipped here, whereas UpdateLinkedValues still
        // updates it by its plain name.
        if (r < 0)
            continue;
        if (!KP_CoreEnsureDOLoaded(quint32(r)))
            return 1;
        // These inputs serve two commands: a nonzero answer to the first passes over this entry,
        // and AdjustFldValForUsedBy below receives the same list to replace the key value.
        QStringList in{QString::number(r), keyFld->fldName, key}, out;
        if (usedByHookAnswer(hooker, KpHookCmd::CtmCheckIfInfoUsedByDO, in, out))
            continue;
        const _st_adbdd_do_ *rBlk = GetDOBlock(quint32(r));
        const QString rTable = rBlk ? rBlk->tableName : table;
        QString joins, sql;
        bool byKey = false;
        // A pair that names the key settles the search alone, so the loop stops there and the
        // joins gathered so far go unused. Without such a pair, all pairs become join terms. The
        // null test in each term is needed because null = null is not true in SQL, and two empty
        // values count as a match here.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
            const QString &col = pairs.at(i), &fld = pairs.at(i + 1);
            if (fld.compare(keyFld->fldName, Qt::CaseInsensitive) != 0) {
                joins += QStringLiteral(" and ( (a.[%1]=b.[%2]) or (a.[%1] is null and b.[%2] is null) ) ").arg(fld, col);
                continue;
            }
            QString value = key;
            if (usedByHookAnswer(hooker, KpHookCmd::AdjustFldValForUsedBy, in, out) && !out.isEmpty())
                value = out.first();
            // The literal follows the type of the referring column, which may differ from the
            // key's type; the key's type serves only when the column is not found.
            const _st_adbdd_field_ *rf = FindField(GetDOFields(quint32(r)), col);
            QString lit;
            if (!usedByLiteral((rf ? rf : keyFld)->dataType, value, lit))
                return 1;
            sql = QStringLiteral("select top 1 * from [%1]  where [%2]=%3").arg(rTable, col, lit);
            byKey = true;
            break;
        }
        if (!byKey) {
            QString lit;
            if (!usedByLiteral(keyFld->dataType, key, lit))
                return 1;
            // Alias a is the record itself, pinned by its key, and b the referring table. For the
            // pair custName, name the added term compares a.[name] with b.[custName].
            sql = QStringLiteral("select top 1 * from [%1] a,[%2] b where a.[%3]=%4 %5")
                      .arg(blk->tableName, rTable, keyFld->fldName, lit, joins);
        }
        CKpRs rs;
        if (!rs.GetRs(sql))
            return 1;
        // One row is enough to refuse, so the statements ask for "top 1" and the first entry that
        // finds a row ends the loop with its message.
        if (rs.IsEOF())
            continue;
        QString keyCdtn;
        if (!usedByKeyCdtn(keyFld, key, keyCdtn))
            return 1;
        CKpRs rec;
        if (!rec.GetRs(QStringLiteral("select * from [%1] where %2").arg(blk->tableName, keyCdtn)))
            return 1;
        // Chooses the values that identify the record in the message. If the match was by key and
        // the key has type '1', the visible fields that hold data are listed instead of that key;
        // otherwise the fields named in the entry are listed.
        QList<const _st_adbdd_field_ *> shown;
        if (byKey && keyFld->keyType == u'1') {
            for (const _st_adbdd_field_ *f = fields; f; f = f->next)
                if (f->keyType != u'1' && !usedByNoValue(f) && !f->inputCtrl.contains(QLatin1String("hidden")) &&
                    !f->inputCtrl.contains(QLatin1String("inpHdn")))
                    shown << f;
        } else {
            for (qsizetype i = 1; i < pairs.size(); i += 2)
                shown << FindField(fields, pairs.at(i));
        }
        QString list;
        for (const _st_adbdd_field_ *f : shown) {
            QString v;
            if (!rec.IsEOF())
                rec.GetFldVal(f->fldName, v);
            list += QStringLiteral("%1=“%2”，").arg(f->fldCNName, v);
        }
        // Removes the separator left after the last value.
        list.chop(1);
        const int owner = usedByOwner(doIdx);
        const QString dName = owner >= 0 ? GetCtmDetailName(int(doIdx), owner) : QString();
        const _VIEW_ATTR_ *rVa = KP_GetViewAttr(quint32(r));
        // A referring object without a view of its own is named through the object that shows it,
        // with its detail name added; if no such object is found, m is -1 and the shorter message
        // is used.
        const int m = rVa && rVa->viewKind == KP_VK_NONE ? usedByOwner(quint32(r)) : -1;
        if (m >= 0)
            msg = QStringLiteral("【%1】的【%2】已使用 %3 的【%4】记录，不能删除该记录！")
                      .arg(usedByCaption(m), GetCtmDetailName(r, m), list, dName);
        else
            msg = QStringLiteral("【%1】已使用 %2 的【%3】记录，不能删除该记录！").arg(usedByCaption(r), list, dName);
        return 1;
    }
    return 0;
}

// Returns an empty text when the object has no "operator" field, the key is not valid, the query
// fails or no record matches; callers cannot tell these cases apart.
QString GetRecordOperator(quint32 doIdx, const QString &key)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    if (!blk || !fields || !FindField(fields, QStringLiteral("operator")))
        return QString();
    QString cdtn;
    if (!usedByKeyCdtn(fields, key, cdtn))
        return QString();
    CKpRs rs;
    QString v;
    if (rs.GetRs(QStringLiteral("select [operator] from [%1] where %2").arg(blk->tableName, cdtn)) && !rs.IsEOF())
        rs.GetFldVal(short(0), v);
    return v;
}

namespace {

// An answer refuses when its first output text exists and is not "0".
bool usedByRefuses(const QStringList &out) { return !out.isEmpty() && out.first() != QLatin1String("0"); }

// The WHERE condition of one pair on the stored value.
bool usedByPairCdtn(const QString &col, const QString &type, const QString &stored, QString &cdtn)
{
    // Each condition ends with " and ", five characters that UpdateLinkedValues chops from the
    // finished text, so a new branch must keep this ending. An empty stored value matches null,
    // and for text columns the empty string too.
    if (stored.isEmpty()) {
        cdtn = usedByIsText(type) ? QStringLiteral(" ([%1] is null or [%1]='') and ").arg(col)
                                  : QStringLiteral(" [%1] is null and ").arg(col);
        return true;
    }
    if (usedByIsNumber(type)) {
        QString v = stored.trimmed();
        if (!IsNumText(v)) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("更新引用值：%1 的原值 %2 不是数字").arg(col, stored));
            return false;
        }
        cdtn = QStringLiteral(" [%1]=%2 and ").arg(col, v);
    } else if (usedByStartsAny(type, {"datetime", "date", "endDate", "time"}) && g_nRunMode == 0) {
        // In run mode 0 a date is delimited by # signs, so any # within the value is removed to
        // keep it from ending the literal early.
        cdtn = QStringLiteral(" [%1]=#%2# and ").arg(col, CKpString::QuoteValue(stored).remove(u'#'));
    } else {
        cdtn = QStringLiteral(" [%1]='%2' and ").arg(col, CKpString::QuoteValue(stored));
    }
    return true;
}

} // namespace

// Returns 1 when the referring rows are up to date or nothing had to be done, and 0 when the
// hooker refuses or a step fails. Each entry runs its own update and no transaction is opened
// here, so after a 0 the updates of earlier entries may already have been executed.
int UpdateLinkedValues(quint32 doIdx, const QString &key, kp::html::HtmlDocument *pDoc, CKpDOHooker *hooker,
                       const QString *rowSuffix)
{
    // The user and role objects are passed over with success; an id of 0 counts as not set and
    // excludes nothing.
    if ((g_nUserDOID && doIdx == g_nUserDOID) || (g_nRoleDOID && doIdx == g_nRoleDOID))
        return 1;
    QStringList entries;
    GetUsedByList(doIdx, entries);
    if (entries.isEmpty() && !hooker)
        return 1;
    QHash<QString, QString> stored;
    // These values serve twice: they find the referring rows and they show which form values have
    // changed.
    if (!LoadRecordByKey(key, doIdx, stored))
        return 0;
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    if (!blk || !fields)
        return 0;
    QStringList out;
    // the hooker sees the stored values while it is asked, never after
    struct OldValsScope {
        CKpDOHooker *h;
        ~OldValsScope()
        {
            if (h)
                h->m_pOldVals = nullptr;
        }
    } oldValsScope{hooker};
    if (hooker) {
        // Points at a local map, which is why the scope object above clears the pointer on every
        // way out of the function.
        hooker->m_pOldVals = &stored;
        QStringList none;
        // An answer to OnFKUpd replaces the whole default update: either it refuses or the work
        // counts as done, and no entry is processed.
        if (usedByHookAnswer(hooker, KpHookCmd::OnFKUpd, none, out))
            return usedByRefuses(out) ? 0 : 1;
    }
    QStringList in{QString(), QString(), QString()};
    for (const QString &raw : entries) {
        QStringList pairs;
        QString table;
        if (!ParseUsedByEntry(pairs, doIdx, raw.trimmed(), table))
            return 0;
        const int r = KP_FindDOByName(table);
        // For a table that is no data object, this object's own fields stand in as the source of
        // column types.
        _st_adbdd_field_ *rFields = fields;
        const _st_adbdd_do_ *rBlk = nullptr;
        if (r >= 0) {
            if (!KP_CoreEnsureDOLoaded(quint32(r)))
                return 0;
            rFields = GetDOFields(quint32(r));
            rBlk = GetDOBlock(quint32(r));
            in[0] = QString::number(r);
            if (usedByHookAnswer(hooker, KpHookCmd::OnFKUpdForDO, in, out)) {
                if (usedByRefuses(out))
                    return 0;
                continue;
            }
        }
        QString where, set;
        bool closed = false;
        // Builds one update from the fields. With the entry "orders.custNo(no).custName(name)", a
        // numeric key no of 17 and a name changed from A to B, the where text becomes [custNo]=17
        // and the set text [custName]='B'. If only custName(name) is configured, rows are found by
        // the old value instead: [custName]='A'.
        for (const _st_adbdd_field_ *v = fields; v; v = v->next) {
            if (usedByNoValue(v) || v->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0)
                continue;
            const bool isKey = v == fields;
            QString old = stored.value(v->fldName);
            in[1] = v->fldName;
            in[2] = old;
            // The adjusted value is used only in the condition; the later test for a change reads
            // the stored value again.
            if (usedByHookAnswer(hooker, KpHookCmd::AdjustFldValForUsedBy, in, out) && !out.isEmpty())
                old = out.first();
            QStringList targets;
            QList<const _st_adbdd_field_ *> targetTypes;
            for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
                if (pairs.at(i + 1).compare(v->fldName, Qt::CaseInsensitive) != 0)
                    continue;
                const _st_adbdd_field_ *rf = FindField(rFields, pairs.at(i));
                targets << pairs.at(i);
                targetTypes << (rf ? rf : v);
                if (closed)
                    continue;
                QString c;
                if (!usedByPairCdtn(pairs.at(i), (rf ? rf : v)->dataType, old, c))
                    return 0;
                // The key is the first field, so its condition comes before those of other fields.
                // It identifies the row alone, and closed keeps later pairs from narrowing the
                // search by values that may differ in the referring row.
                if (isKey) {
                    where = c;
                    closed = true;
                } else {
                    where += c;
                }
            }
            // Without a configured pair, a column of the same name in a known data object may
            // still hold a copy of the value. It counts as one if it has a foreign key setting
            // different from its table's data source or, with no such setting, a selection type
            // containing "table|".
            if (targets.isEmpty() && r >= 0) {
                for (const _st_adbdd_field_ *rf = rFields; rf; rf = rf->next) {
                    if (usedByNoValue(rf) || rf->fldName.compare(v->fldName, Qt::CaseInsensitive) != 0)
                        continue;
                    const bool copy = rf->fkCfg.isEmpty() ? rf->selType.contains(QLatin1String("table|"))
                                                          : (!rBlk || rf->fkCfg != rBlk->dataSource);
                    if (!copy)
                        continue;
                    // A nonzero answer that does not refuse means the hooker has handled this
                    // column, so it is not added to the targets.
                    if (usedByHookAnswer(hooker, KpHookCmd::OnFKUpdForFld, in, out)) {
                        if (usedByRefuses(out))
                            return 0;
                    } else {
                        targets << rf->fldName;
                        targetTypes << rf;
                    }
                    break;
                }
            }
            // The key only locates rows; its own value is not carried over to the referring table.
            if (targets.isEmpty() || isKey)
                continue;
            const QString oldVal = stored.value(v->fldName);
            // In a row of a detail form the element name carries the row's suffix, so "price" with
            // suffix "3" is read from "price_3". Fields whose foreign key setting equals the
            // object's data source keep their plain name.
            const QString elem = rowSuffix && !rowSuffix->isEmpty() && v->fkCfg != blk->dataSource
                                     ? v->fldName + u'_' + *rowSuffix
                                     : v->fldName;
            QString now = GetHtmlElemAttr(elem, pDoc, QStringLiteral("value")).trimmed();
            if (hooker)
                hooker->AdjustFldVal(v->fldName, now);
            if (now == oldVal)
                continue;
            for (qsizetype t = 0; t < targets.size(); ++t) {
                const QString &col = targets.at(t);
                // A cleared value is written as null for every column type, which matches the null
                // test usedByPairCdtn makes for empty values.
                if (now.isEmpty()) {
                    set += QStringLiteral("[%1]=null,").arg(col);
                } else if (usedByIsNumber(targetTypes.at(t)->dataType)) {
                    QString n = now;
                    if (!IsNumText(n)) {
                        WriteDiagLog(g_pDiagnose, QStringLiteral("更新引用值：%1 的新值 %2 不是数字").arg(v->fldName, now));
                        return 0;
                    }
                    bool ok = false;
                    // Numbers are compared by value, so a change from "1.50" to "1.5" writes
                    // nothing. An old value that is not a number, such as an empty one, counts as
                    // changed.
                    const double before = oldVal.trimmed().toDouble(&ok);
                    if (!ok || before != n.toDouble())
                        set += QStringLiteral("[%1]=%2,").arg(col, n);
                } else {
                    set += QStringLiteral("[%1]='%2',").arg(col, CKpString::QuoteValue(now));
                }
            }
        }
        if (set.isEmpty())
            continue;
        // An update without a condition would change every row of the table, so an entry that
        // yields none stops the operation.
        if (where.isEmpty()) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("更新引用值：%1 的usedBy配置 %2 没有查找条件").arg(blk->tableName, raw));
            return 0;
        }
        // Drops the last comma of the set list, then the closing " and " of the condition.
        set.chop(1);
        where.chop(5);
        if (!g_pDataAgent ||
            !g_pDataAgent->Execute(QStringLiteral("update [%1] set %2 where %3").arg(rBlk ? rBlk->tableName : table, set, where), 1))
            return 0;
    }
    return 1;
}
