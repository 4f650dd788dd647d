/*
 * Helpers for forms whose tables are described by numbered definitions: layout, record ownership,
 * foreign-key checks, sort settings, attachments and the synchronisation journal. They work from
 * the loaded block, field list and view attributes, load a linked definition on demand and build
 * their SQL from these. The largest part rewrites _tq_waitSyn, which holds the statements of a
 * transaction per site: FixWaitSynQueue decides whether anything has to change, GetBillBranchIDs
 * names the receiving branches, and rewriteJournal readdresses or copies the rows inside one local
 * transaction.
 */
#include "core/forms/DOHelpers.h"

#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>

namespace {

QString helperQuote(const QString &v)
{
    return CKpString::QuoteValue(v);
}

QString keyCdtn(quint32 doid, const QString &key)
{
    // The first field of the definition's list serves as the key, so the order of that list
    // matters here.
    QString c;
    CKpString::GetCdtnExpr(c, GetDOFields(doid), QString(), QStringLiteral("="), key, QString());
    return c;
}

bool helperIsUserOrRole(quint32 doid)
{
    // An ID of 0 means that none is set; without the first test a doid of 0 would match it.
    return (g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID);
}

bool ensureHelperDOLoaded(quint32 idx)
{
    if (GetDOFields(idx))
        return true;
    CKpRs rs;
    // Loading counts as done only when the field list can be found afterwards.
    return EnsureDOLoaded(int(idx), rs) && GetDOFields(idx);
}

void sortMsg(quint32 doid, const _st_adbdd_field_ *f)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    KP_FormInfoBox(QStringLiteral("为“%1”的“%2”字段指定的分类显示配置不正确！").arg(va ? va->caption : QString(), f->fldCNName));
}

// "2m", "500k", "3兆", "300": bytes; 0 when not a positive size.
qint64 sizeBytes(QString t)
{
    t = t.trimmed();
    // A number without a unit is in kilobytes: "300" gives 307200 bytes, "500k" 512000 and "2m"
    // 2097152.
    qint64 unit = 1024;
    if (t.endsWith(u'k', Qt::CaseInsensitive)) {
        t.chop(1);
    } else if (t.endsWith(u'm', Qt::CaseInsensitive) || t.endsWith(QStringLiteral("兆"))) {
        t.chop(1);
        unit = 1024 * 1024;
    }
    static const QRegularExpression num(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const auto m = num.match(t);
    const double v = m.hasMatch() ? m.captured(0).toDouble() : 0;
    return v > 0 ? qint64(v * double(unit)) : 0;
}

} // namespace

int GetFormColsPerRow(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    // A column count of 0, like a missing block, leaves the choice to the form environment.
    if (blk && blk->colsPerRow > 0)
        return blk->colsPerRow;
    return KP_FormEnv().formColumns;
}

int IsNotOwnRecord(quint32 doid, const QString &key)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    // A result of 0 here means that ownership does not restrict this kind of record. The flags
    // value -1 has to be ruled out before the bit test, because it has all bits set and would pass
    // as personal.
    if (!va || !blk || va->flags == -1 || !(va->flags & KP_DOF_PERSONAL)
        || !FindField(GetDOFields(doid), QStringLiteral("isShare")))
        return 0;
    CKpRs rs;
    QString op;
    // A failed query or a missing record counts as not the user's own.
    if (!rs.GetRs(QStringLiteral("select operator from %1 where %2").arg(blk->tableName, keyCdtn(doid, key)), 0, 1, 1, 1)
        || rs.IsEOF() || !rs.GetFldVal(short(0), op))
        return 1;
    return op == g_strCurrUserName ? 0 : 1;
}

bool CheckFKSourceRecord(kp::html::HtmlDocument *doc, quint32 doid, const QString &fldName, const QString &rowSuffix)
{
    const _st_adbdd_field_ *f = FindField(GetDOFields(doid), fldName);
    if (!f)
        return false;
    // A field without a foreign key has nothing to look up and passes.
    if (f->fkCfg.isEmpty())
        return true;
    const QString control = fldName + rowSuffix;
    QString hasFK;
    // The page can switch the check off for a single control by setting its hasFK attribute to
    // "false".
    if (KP_PageExtAttr(doc, control, QStringLiteral("hasFK"), hasFK) && hasFK == QLatin1String("false"))
        return true;
    QString linked, cdtn, readable;
    int multi = 0;
    if (!ParseFKConfig(doid, doc, fldName, linked, cdtn, multi, readable, &rowSuffix, nullptr))
        return false;
    const int li = KP_FindDOByName(linked);
    if (li < 0) {
        KP_FormInfoBox(QStringLiteral("无法根据字段“%1”的外键所指定的表名 “%2” 得到对应的 DOID ，请检查外键配置信息").arg(fldName, linked));
        return false;
    }
    // The linked definition may not be loaded yet, and its field and block are needed below.
    if (!ensureHelperDOLoaded(quint32(li)))
        return false;
    const QString value = KP_PageValue(doc, control).trimmed();
    const _st_adbdd_field_ *lf = FindField(GetDOFields(quint32(li)), fldName);
    const _st_adbdd_do_ *lb = GetDOBlock(quint32(li));
    if (!lf || !lb)
        return false;
    QString list = g_nDbKind != 0 ? lb->selectListSql : lb->selectListJet;
    // Any column list will do, as only the presence of a row is tested.
    if (list.trimmed().isEmpty())
        list = QStringLiteral("*");
    if (!cdtn.isEmpty())
        cdtn += QStringLiteral(" and ");
    const QString &t = lf->dataType;
    QString sql;
    if (t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("date"), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("time"), Qt::CaseInsensitive)) {
        // Dates are compared as text. On the convert branch, style 120 cut to 10 characters leaves
        // year, month and day, so the time of day plays no part and the value must be written in
        // that form.
        sql = (g_nDbKind != 0 ? QStringLiteral(" select %1 from [%2] where %3 convert(varchar(10),[%4],120)='%5' ")
                              : QStringLiteral(" select %1 from [%2] where %3 CStr([%4])='%5' "))
                  .arg(list, linked, cdtn, lf->fldName, helperQuote(value));
    } else {
        QString e = CKpString::GetFKCdtnExpr(lf, value);
        // Cuts off five characters, the length of a trailing " and ". The cut is made blindly, so
        // it depends on how GetFKCdtnExpr ends its expression.
        e.chop(5);
        sql = QStringLiteral(" select %1 from %2 where %3 %4 ").arg(list, linked, cdtn, e);
    }
    CKpRs rs;
    return rs.GetRs(sql, 0, 1, 1, 1) && !rs.IsEOF();
}

bool GetBillBranchIDs(quint32 doid, kp::html::HtmlDocument *doc, const QString &key, QStringList &ids)
{
    ids.clear();
    const quint32 so = KP_FormEnv().soDOID;
    const _st_adbdd_field_ *soKey = so ? GetDOFields(so) : nullptr;
    // Without a branch definition there are no branches to name: the call succeeds with an empty
    // list.
    if (!so)
        return true;
    // Outside the main site the only ID is the site's own, whatever the bill says.
    if (!g_bMainSite) {
        ids << g_strSiteId;
        return true;
    }
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    CKpRs rs;
    // The stored record is read only when there is no page to take the values from.
    if (!doc) {
        if (!blk || !rs.GetRs(QStringLiteral("select * from %1 where %2").arg(blk->tableName, keyCdtn(doid, key)))
            || rs.IsEOF()) {
            KP_FormInfoBox(QStringLiteral("取得单据所涉及分部的ID 失败，未能打开结果集或结果集为空"));
            return false;
        }
    }
    if (soKey) {
        for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
            // The name is matched by its ending, so a bill can name several branches: if the key
            // were soID, the fields soID and outSoID would both count.
            if (!f->fldName.endsWith(soKey->fldName, Qt::CaseInsensitive))
                continue;
            QString v;
            if (doc)
                v = KP_PageValue(doc, f->fldName);
            else
                rs.GetFldVal(f->fldName, v);
            if (!v.isEmpty())
                ids << v;
        }
    }
    // A bill that names no branch concerns all of them. The global list holds two strings per
    // branch with the ID first, hence the step of 2.
    if (ids.isEmpty())
        for (qsizetype i = 0; i < g_arrSOList.size(); i += 2)
            ids << g_arrSOList.at(i);
    return true;
}

namespace {

bool rewriteJournal(KpLocalTrans &lt, const QStringList *soIDs, const QString *tempKey, const QString &T, quint32 doid,
                    kp::html::HtmlDocument *doc, const QString &K)
{
    // The key stands in opStmt as a quoted literal, and the search text is itself placed in a
    // literal, so it is quoted twice. Searching with the quotes included keeps 'K1' from matching
    // inside 'K12'.
    if (tempKey && !tempKey->isEmpty() && *tempKey != K) {
        // Each quoted temporary key, wherever it stands, becomes the formal key.
        const QString from = helperQuote(u'\'' + helperQuote(*tempKey) + u'\'');
        const QString to = helperQuote(u'\'' + helperQuote(K) + u'\'');
        if (!lt.exec(QStringLiteral("update _tq_waitSyn set opStmt=replace(opStmt, '%1', '%2') where transId='%3'")
                         .arg(from, to, helperQuote(T))))
            return false;
    }
    // Only the main site hands the rows on to branches; elsewhere the key replacement is the whole
    // job.
    if (!g_bMainSite)
        return true;
    QStringList list;
    if (soIDs)
        list = *soIDs;
    else if (!GetBillBranchIDs(doid, doc, K, list))
        return false;
    // Marks the border in the list: entries before c are the bill's branches, entries added after
    // it come from the journal itself.
    const qsizetype c = list.size();
    QStringList quoted{u'\'' + helperQuote(g_strSiteId) + u'\''};
    for (const QString &id : list)
        quoted << u'\'' + helperQuote(id) + u'\'';
    DbRows rows;
    DbError err;
    // Finds sites that already have rows of their own in this transaction but are not on the list.
    // This site is left out, because its rows are the common ones to be handed on.
    if (!lt.conn()->query(QStringLiteral("select distinct soID from _tq_waitSyn where transId='%1' and soID not in (%2)")
                              .arg(helperQuote(T), quoted.join(u',')),
                          &rows, &err))
        return false;
    for (rows.moveFirst(); !rows.isEOF(); rows.moveNext())
        list << rows.value(0).toString();
    // With a single receiver no copies are needed: the rows under this site's ID are readdressed
    // and the transaction keeps its ID.
    if (list.size() == 1)
        return lt.exec(QStringLiteral("update _tq_waitSyn set soID='%1' where transID='%2' and soID='%3' ")
                           .arg(helperQuote(list.at(0)), helperQuote(T), helperQuote(g_strSiteId)));
    // With several receivers each gets a copy under a new transaction ID. For A and B from the
    // bill and C from the journal (c = 2), A and B receive this site's rows together with any
    // already theirs, while C receives only its own.
    for (qsizetype i = 0; i < list.size(); ++i) {
        QString N;
        if (!CKpString::GetNewGUID(N, 1))
            return false;
        const QString sel = i < c ? QStringLiteral("select orderInTrans,opStmt,synStatus,opTime from _tq_waitSyn where transID='%1' and (soID='%2' or soID='%3') ")
                                        .arg(helperQuote(T), helperQuote(g_strSiteId), helperQuote(list.at(i)))
                                  : QStringLiteral("select orderInTrans,opStmt,synStatus,opTime from _tq_waitSyn where transID='%1' and soID='%2'  ")
                                        .arg(helperQuote(T), helperQuote(list.at(i)));
        DbRows r;
        if (!lt.conn()->query(sel, &r, &err))
            return false;
        // The statements are collected first and run after the result has been read through, so
        // the table is not changed during the reading.
        QStringList inserts;
        auto num = [](const QVariant &v) {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            return v.isNull() || !ok ? QStringLiteral("null") : QString::number(n);
        };
        for (r.moveFirst(); !r.isEOF(); r.moveNext()) {
            const QVariant t = r.value(3);
            const QString opTime = t.isNull() ? QStringLiteral("null")
                                              : u'\'' + helperQuote(CKpRs::ValueText(t, r.valueType(3))) + u'\'';
            inserts << QStringLiteral("insert into _tq_waitSyn (transId,soID,orderInTrans,opStmt,synStatus,opTime) values ('%1','%2',%3,'%4',%5,%6)")
                           .arg(helperQuote(N), helperQuote(list.at(i)), num(r.value(0)), helperQuote(r.value(1).toString()), num(r.value(2)), opTime);
        }
        for (const QString &s : inserts)
            if (!lt.exec(s))
                return false;
    }
    // The source rows may go only after the last copy, since each copy is selected from them. With
    // no receiver at all the loop does nothing and the transaction's rows are simply dropped.
    return lt.exec(QStringLiteral("delete from _tq_waitSyn where transID='%1'").arg(helperQuote(T)));
}

} // namespace

bool FixWaitSynQueue(const QStringList *soIDs, const QString *tempKey, const QString &transId, quint32 doid,
                     kp::html::HtmlDocument *doc, const QString &formalKey)
{
    // Without synchronisation there is no journal to correct, which counts as success.
    if (!g_pDataAgent || !g_pDataAgent->IsSynData())
        return true;
    // Changes to user and role records are not passed on: their journal rows are deleted.
    if (helperIsUserOrRole(doid))
        return g_pDataAgent->Execute(QStringLiteral("delete from  _tq_waitSyn where transID='%1'").arg(helperQuote(transId))) != 0;
    // a record whose key stayed, outside the head office: nothing of the journal changes
    if (!g_bMainSite && (!tempKey || tempKey->isEmpty() || *tempKey == formalKey))
        return true;
    KpLocalTrans lt(QStringLiteral("kpFixSyn"));
    if (!lt.ok())
        return false;
    // A failure returns before the commit, so no half-rewritten journal is committed.
    if (!rewriteJournal(lt, soIDs, tempKey, transId, doid, doc, formalKey))
        return false;
    return lt.commit();
}

bool ParseSortByCfg(QStringList &captions, QString &defCaption, quint32 doid, int *defWidth)
{
    captions.clear();
    defCaption.clear();
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        const QString &t = f->attrText;
        const qsizetype at = t.indexOf(QLatin1String("sortBy="));
        if (at < 0)
            continue;
        // Skips the 7 characters of "sortBy=". In "sortBy=def,defWidth:150,|name;" the options run
        // up to the bar: they make this field the default and give the width 150. Without defWidth
        // the width is 200.
        const qsizetype a = at + 7;
        const qsizetype semi = t.indexOf(u';', a);
        // e is the last character of the setting; the bar must stand before it, so at least one
        // character follows the bar.
        const qsizetype e = semi < 0 ? t.size() - 1 : semi - 1;
        const qsizetype b = t.indexOf(u'|', a);
        if (a >= e || b < 0 || b >= e) {
            sortMsg(doid, f);
            return false;
        }
        captions << f->fldCNName;
        const QString opts = t.mid(a, b - a);
        if (opts.contains(QLatin1String("def,")))
            defCaption = f->fldCNName;
        if (defWidth) {
            const qsizetype w = opts.indexOf(QLatin1String("defWidth:"));
            if (w < 0) {
                *defWidth = 200;
            } else {
                const qsizetype from = w + 9;
                const qsizetype comma = opts.indexOf(u',', from);
                *defWidth = KP_Atoi(comma < 0 ? opts.mid(from) : opts.mid(from, comma - from));
                // A width that reads as 0 is reported but does not end the parsing.
                if (*defWidth == 0)
                    sortMsg(doid, f);
            }
        }
    }
    // When no field is marked as default, the first sortable one takes its place.
    if (defCaption.isEmpty() && !captions.isEmpty())
        defCaption = captions.first();
    return true;
}

// Turns the sort setting of the field with this caption into levels of four strings: three field
// names and the table they belong to. An entry without a dot is a field of this table and is
// repeated three times; a dotted one must have four parts, as in a.b.c.T, where a, b and c are
// fields of T. On each failure cols is left empty.
bool LoadMLSortInfo(const QString &caption, QStringList &cols, quint32 doid)
{
    cols.clear();
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    _st_adbdd_field_ *head = GetDOFields(doid);
    const _st_adbdd_field_ *f = head;
    for (; f; f = f->next)
        if (f->fldCNName.compare(caption, Qt::CaseInsensitive) == 0)
            break;
    if (!f || !blk)
        return false;
    const qsizetype at = f->attrText.indexOf(QLatin1String("sortBy="));
    if (at < 0)
        return false;
    const qsizetype a = at + 7;
    const qsizetype semi = f->attrText.indexOf(u';', a);
    const QString setting = semi < 0 ? f->attrText.mid(a) : f->attrText.mid(a, semi - a);
    const qsizetype bar = setting.indexOf(u'|');
    if (bar < 0 || bar >= setting.size() - 1) {
        sortMsg(doid, f);
        return false;
    }
    // The captioned field itself forms the first level unless the options contain "MLSort,".
    if (!setting.left(bar).contains(QLatin1String("MLSort,")))
        cols << f->fldName << f->fldName << f->fldName << blk->tableName;
    for (const QString &entry : setting.mid(bar + 1).split(u'|', Qt::SkipEmptyParts)) {
        if (!entry.contains(u'.')) {
            if (!FindField(head, entry)) {
                sortMsg(doid, f);
                cols.clear();
                return false;
            }
            cols << entry << entry << entry << blk->tableName;
            continue;
        }
        const QStringList p = entry.split(u'.', Qt::SkipEmptyParts);
        if (p.size() != 4) {
            cols.clear();
            return false;
        }
        const int li = KP_FindDOByName(p.at(3));
        if (li < 0) {
            cols.clear();
            return false;
        }
        if (!ensureHelperDOLoaded(quint32(li))) {
            KP_FormInfoBox(QStringLiteral("加载分类信息失败！"));
            cols.clear();
            return false;
        }
        for (int k = 0; k < 3; ++k)
            if (!FindField(GetDOFields(quint32(li)), p.at(k))) {
                sortMsg(doid, f);
                cols.clear();
                return false;
            }
        cols << p;
    }
    return true;
}

bool GetAttachSizeLimit(const _st_adbdd_field_ *fld, qint64 &hardLimit, qint64 &recLimit)
{
    // The length setting holds both limits, split by a bar: "2m|500k" gives 2097152 and 512000
    // bytes. A first part that is no positive size falls back to 1048576.
    const QStringList p = fld ? fld->length.split(u'|', Qt::SkipEmptyParts) : QStringList();
    if (p.isEmpty()) {
        hardLimit = 1048576;
        recLimit = 61440;
        return true;
    }
    hardLimit = sizeBytes(p.at(0));
    if (hardLimit <= 0)
        hardLimit = 1048576;
    recLimit = p.size() > 1 ? sizeBytes(p.at(1)) : 0;
    if (recLimit <= 0)
        recLimit = 614400;
    return true;
}

bool AddBillAttachDetail(quint32 doid)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!g_bAttachFunc || !va || va->doName.isEmpty())
        return false;
    // The index is kept between calls but its name is compared each time, since the definition at
    // that index may have changed. A failed search resets it to -1, so the next call searches
    // again.
    static int s_attachDO = -1;
    const _VIEW_ATTR_ *cached = s_attachDO >= 0 ? KP_GetViewAttr(quint32(s_attachDO)) : nullptr;
    if (!cached || cached->doName.compare(QLatin1String("billAttach"), Qt::CaseInsensitive) != 0) {
        s_attachDO = KP_FindDOByName(QStringLiteral("billAttach"));
        if (s_attachDO < 0 || !ensureHelperDOLoaded(quint32(s_attachDO))) {
            s_attachDO = -1;
            return false;
        }
    }
    int freeSlot = -1;
    // The loop looks at all five slots even after finding a free one, because billAttach may stand
    // in a later slot and must not be entered twice.
    for (int k = 0; k < 5; ++k) {
        if (va->detailDO[k] == quint32(s_attachDO))
            return true;
        if (va->detailDO[k] == 0 && freeSlot < 0)
            freeSlot = k;
    }
    if (freeSlot < 0)
        return false;
    ModAttrInfo m;
    // The module's own setting is read only when the table would really be added; one already
    // present was accepted above without it.
    if (!ReadModAttr(int(doid), m) || m.enableAttach <= 0)
        return false;
    va->detailDO[freeSlot] = quint32(s_attachDO);
    // Once it has this detail table, the view is handled as a bill, whatever kind it was before.
    va->viewKind = KP_VK_BILL;
    return true;
}
