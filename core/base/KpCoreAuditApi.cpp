/*
 * Decides whether a bill needs approval, works out who approves it next, and keeps the row in
 * [billAuditState] that tracks its progress. The steps come from [_tq_auditCfg], matched by the
 * data object's table name. CreateAuditInfoForNewRec clears the bill's audited flag and inserts
 * its row at step 1; the state queries then compare that row's current step with 1 or with the
 * configured number of steps. GetNextAuditor turns a step's approver type into names and serves
 * the creation, state and notice paths alike. Reads go through CKpRs and writes through
 * g_pDataAgent, and the int results are 1 for success or yes and 0 for failure or no.
 */
#include "core/base/KpCoreAuditApi.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpProduct.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "platform/html/HtmlDocument.h"

#include <QDate>
#include <QMutexLocker>

namespace {

// These three texts are compared verbatim with the auditorType read from the tables. Changing one
// without the stored rows would send that type to the "getNextAuditor" hook in GetNextAuditor.
const QString kPersons = QStringLiteral("指定人员之一");
const QString kManager = QStringLiteral("指定部门的经理");
const QString kViceManager = QStringLiteral("指定部门的副经理");

QString auditQuote(const QString &v) { return CKpString::QuoteValue(v); }

QString auditTableOf(quint32 doid) { return KP_GetDOName(doid); }

// The data object of a name: the one found last while the catalogue handed over is the same and still
// names it so (a posting asks at every save), else a search of the catalogue.
quint32 auditFindDO(const QString &name)
{
    // One remembered lookup per thread, so no lock is needed. Catalogue pointer and count together
    // show whether the catalogue is still the one that was searched.
    struct Found
    {
        QString name;
        const _VIEW_ATTR_ *catalogue = nullptr;
        quint32 count = 0, doid = 0;
    };
    thread_local Found last;
    const _VIEW_ATTR_ *catalogue = KP_GetViewAttrArray();
    const quint32 count = KP_GetDOCount();
    // A doid of 0 fails the first test, so a name that was not found is searched again on the next
    // call. The name is also checked against the catalogue entry, in case the entry was renamed in
    // place.
    if (last.doid && last.catalogue == catalogue && last.count == count && last.name == name) {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(last.doid);
        if (va && va->doName.compare(name, Qt::CaseInsensitive) == 0)
            return last.doid;
    }
    const quint32 doid = KP_FindDO(name);
    last = {name, catalogue, count, doid};
    return doid;
}

// The first field in the object's list is taken as its key. The object is loaded first because the
// list is read straight afterwards; callers must handle a null result.
_st_adbdd_field_ *keyField(quint32 doid)
{
    KP_CoreEnsureDOLoaded(doid);
    return GetDOFields(doid);
}

// Decides whether a key value is written bare or in quotes. Only these exact type names count, in
// any case; any other type is treated as text.
bool isNumericType(const QString &type)
{
    static const char *const kinds[] = {"int", "long", "float", "double", "money"};
    for (const char *k : kinds) {
        if (type.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Hooker of the system information object, which answers the approver and mobile number queries by
// command name. Null when that object is not set or has no catalogue entry, so callers test it.
CKpDOHooker *sysInfoHooker()
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(g_nSysInfoDOID);
    return g_nSysInfoDOID && va ? va->hooker : nullptr;
}

// The first of the named columns the rows carry, -1 when none.
int columnOf(const CKpRs &rs, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        for (int i = 0; i < rs.GetFldCount(); ++i) {
            if (rs.GetFldName(i).compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

// A missing column gives an empty string, the same as an empty value, so callers cannot tell the
// two apart.
QString auditFld(CKpRs &rs, const char *name)
{
    QString v;
    const int c = columnOf(rs, {name});
    if (c >= 0)
        rs.GetFldVal(short(c), v);
    return v;
}

} // namespace

// Builds the condition that selects one bill by its key, without the word "where". For a numeric
// key, "12" gives [id]=12 and "abc" gives [id]=null, which is true for no row in SQL; a text key
// is quoted.
QString CKpCoreAuditApi::KeyCdtn(quint32 doid, const QString &billId)
{
    const _st_adbdd_field_ *k = keyField(doid);
    const QString name = k ? k->fldName : QString();
    if (k && isNumericType(k->dataType)) {
        bool ok = false;
        billId.trimmed().toDouble(&ok);
        // A key that is not a number matches nothing rather than reaching the statement.
        return QStringLiteral("[%1]=%2").arg(name, ok ? billId.trimmed() : QStringLiteral("null"));
    }
    return QStringLiteral("[%1]='%2'").arg(name, auditQuote(billId));
}

// A bill needs approval when the billAudit object is found, g_bAuditFunc is set and [_tq_auditCfg]
// has at least one row for its table. A failed query also answers 0.
int CKpCoreAuditApi::IsDOSupportAudit(quint32 doid)
{
    // Looked up each time: the catalogue handed over can change (the message is shown once).
    static bool told = false;
    const quint32 billAuditDO = auditFindDO(QStringLiteral("billAudit"));
    if (!billAuditDO) {
        if (!told)
            KP_AfxMessageBox(QStringLiteral("未能加载审批信息DO，判断单据是否支持审批失败！"), 0x40);
        told = true;
        return 0;
    }
    KP_CoreEnsureDOLoaded(doid);
    KP_CoreEnsureDOLoaded(billAuditDO);
    if (!g_bAuditFunc)
        return 0;
    const QString table = auditTableOf(doid);
    if (table.isEmpty())
        return 0;
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_auditCfg] where [doname]='%1'").arg(auditQuote(table))))
        return 0;
    return rs.IsEOF() ? 0 : 1;
}

// Finds the object whose approval governs this one. Objects whose table does not start with "v_",
// or that have no "assAuditDO=" attribute, stand for themselves; a name that cannot be found
// returns 0 and leaves assDO unchanged.
int CKpCoreAuditApi::GetAssAuditDO(quint32 doid, quint32 &assDO)
{
    const QString table = auditTableOf(doid);
    if (!g_bAuditFunc || !table.startsWith(QLatin1String("v_"))) {
        assDO = doid;
        return 1;
    }
    KP_CoreEnsureDOLoaded(doid);
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const QString attrs = blk ? blk->doAttrs : QString();
    const int at = attrs.indexOf(QLatin1String("assAuditDO="));
    if (at < 0) {
        assDO = doid;
        return 1;
    }
    // 11 is the length of "assAuditDO=". From "assAuditDO=orders;x=1" the cut at the semicolon
    // leaves "orders".
    QString name = attrs.mid(at + 11);
    const int end = name.indexOf(u';');
    if (end >= 0)
        name.truncate(end);
    const quint32 found = auditFindDO(name.trimmed());
    if (!found)
        return 0;
    assDO = found;
    return 1;
}

// Builds a select that returns only approved bills when the governing object uses approval. A
// non-empty where must bring its own "where" keyword, since the extra condition is appended with
// "and".
int CKpCoreAuditApi::CombinSqlWithAudit(quint32 doid, const QString &fields, const QString &table,
                                        const QString &where, QString &sql, int &audited)
{
    // An id outside the catalogue has no audit settings to look up, so the plain query is built
    // and audited keeps the value the caller gave it.
    if (doid >= KP_GetDOCount()) {
        sql = QStringLiteral("select %1 from [%2] %3").arg(fields, table, where);
        return 1;
    }
    quint32 ass = doid;
    if (!GetAssAuditDO(doid, ass))
        return 0;
    // The global switch is tested first, which spares the lookup and its possible message box when
    // auditing is off.
    audited = g_bAuditFunc && IsDOSupportAudit(ass) ? 1 : 0;
    if (audited) {
        const QString cdtn = where.isEmpty() ? QStringLiteral(" where [isAudited]=1")
                                             : QStringLiteral(" %1 and [isAudited]=1").arg(where);
        // The rows come from the governing object's table, not from the table passed in, so the
        // requested fields must exist there.
        sql = QStringLiteral("select %1 from [%2] %3 ").arg(fields, auditTableOf(ass), cdtn);
    } else {
        sql = QStringLiteral("select %1 from [%2] %3").arg(fields, table, where);
    }
    return 1;
}

// Resolves a step's approver type into names. For the fixed list of persons, auditor is an input
// that must already hold the names; for the other types it is overwritten, and on failure it is
// left as it was.
int CKpCoreAuditApi::GetNextAuditor(quint32 doid, const QString &billId, QString &auditorType, QString &dept,
                                    int wrap, QString &auditor)
{
    if (auditorType == kPersons) {
        // the step's list of names stays
    } else if (auditorType == kManager || auditorType == kViceManager) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select * from [biDept] where [deptName]='%1' ").arg(auditQuote(dept))))
            return 0;
        QString who;
        // An unknown department and a missing manager column both leave who empty, so they reach
        // the same check below.
        if (!rs.IsEOF()) {
            const int c = auditorType == kManager ? columnOf(rs, {"manager"})
                                                  : columnOf(rs, {"viceManager"});
            if (c >= 0)
                rs.GetFldVal(short(c), who);
        }
        // A bill must not wait for nobody: an unknown department or one without that manager
        // leaves no approver.
        if (who.trimmed().isEmpty()) {
            KP_AfxMessageBox(rs.IsEOF() ? QStringLiteral("审批部门“%1”不存在，无法确定%2，请检查审批流程设置！").arg(dept, auditorType.mid(4))
                                        : QStringLiteral("部门“%1”没有设置%2，无法确定审批人！").arg(dept, auditorType.mid(4)),
                             0x40);
            return 0;
        }
        auditor = who;
    } else {
        // Any other approver type is answered by the system information hooker. The order of the
        // seven strings is its calling convention, and the first output string is taken as the
        // approver.
        CKpDOHooker *h = sysInfoHooker();
        const _st_adbdd_field_ *k = keyField(doid);
        if (!h || !k)
            return 0;
        QStringList in{QString::number(doid), k->fldName, billId, KeyCdtn(doid, billId), auditorType, dept,
                       QString()};
        QStringList out;
        if (!h->CommonProc(QStringLiteral("getNextAuditor"), in, out))
            return 0;
        auditor = out.value(0);
    }
    // With wrap, "a,b" becomes ",a,b,", so each name has a comma on both sides and can be searched
    // for as a whole.
    if (wrap)
        auditor = u',' + auditor + u',';
    return 1;
}

// Reports the step a bill is at and who has to approve it. isAudited and begun are optional, and
// isAudited costs an extra query on the bill's own table.
int CKpCoreAuditApi::GetBillCurrAuditState(quint32 doid, const QString &billId, int &step, QString &auditorType,
                                           QString &dept, QString &auditor, int *isAudited, int *begun)
{
    if (begun)
        *begun = 0;
    const QString table = auditTableOf(doid);
    if (isAudited) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select [isAudited] from [%1] where %2").arg(table, KeyCdtn(doid, billId))))
            return 0;
        QString v;
        if (!rs.IsEOF())
            rs.GetFldVal(short(0), v);
        *isAudited = v == QLatin1String("1") ? 1 : 0;
    }
    // Set before the state query, so that its failure leaves step at -1 and no approver.
    step = -1;
    auditor.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [billId]='%2' ")
                      .arg(auditQuote(table), auditQuote(billId))))
        return 0;
    // Without a state row the bill is treated as waiting at the first configured step. The
    // approver must be resolved here, because the configuration may hold only a type, while a
    // state row already stores the resolved names.
    if (rs.IsEOF()) {
        CKpRs cfg;
        if (!cfg.GetRs(QStringLiteral("select * from [_tq_auditCfg] where [doName]='%1' order by [auditStep] ")
                           .arg(auditQuote(table)))
            || cfg.IsEOF())
            return 0;
        step = 1;
        auditorType = auditFld(cfg, "auditorType");
        dept = auditFld(cfg, "dept");
        auditor = auditFld(cfg, "auditor");
        return GetNextAuditor(doid, billId, auditorType, dept, 0, auditor) ? 1 : 0;
    }
    step = auditFld(rs, "currAuditStep").toInt();
    auditorType = auditFld(rs, "currAuditorType");
    dept = auditFld(rs, "currDept");
    auditor = auditFld(rs, "currAuditor");
    if (begun)
        *begun = step > 1 ? 1 : 0;
    return 1;
}

// New rows start at step 1, so a larger step means that at least one approval was passed. A failed
// query answers 0, like a bill that has not begun.
int CKpCoreAuditApi::IsBillBeginAudit(quint32 doid, const QString &billId)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [billId]='%2' and [currAuditStep]>1")
                      .arg(auditQuote(auditTableOf(doid)), auditQuote(billId))))
        return 0;
    return rs.IsEOF() ? 0 : 1;
}

// The current step goes one past the last when approval is complete: with 3 configured steps, 3 is
// still waiting and 4 is done.
int CKpCoreAuditApi::IsBillAudited(quint32 doid, const QString &billId)
{
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select * from [billAuditState] where [doName]='%1' and [billId]='%2' and [currAuditStep]>[auditStepCfged]")
                      .arg(auditQuote(auditTableOf(doid)), auditQuote(billId))))
        return 0;
    return rs.IsEOF() ? 0 : 1;
}

// Turns a year, a month or a full date into yyyy-MM-dd, and gives an empty string for anything
// that is not a real date. "2024" becomes 2024-01-01, "2024/5" becomes 2024-05-01, and "2024/5/3
// 10:20" loses its time and becomes 2024-05-03.
QString CKpCoreAuditApi::NormBillDate(const QString &value)
{
    QString v = value.trimmed();
    // Length alone tells the forms apart: under 5 characters is a year, 5 to 7 a year and month,
    // since the shortest full date, such as "2024-5-3", has 8. Empty input becomes "-01-01" and
    // fails at the year.
    if (v.size() < 5)
        v += QStringLiteral("-01-01");
    else if (v.size() < 8)
        v += QStringLiteral("-01");
    QString datePart = v.section(u' ', 0, 0);
    datePart.replace(u'/', u'-');
    const QStringList p = datePart.split(u'-');
    if (p.size() != 3)
        return QString();
    bool ok1 = false, ok2 = false, ok3 = false;
    const QDate d(p.at(0).toInt(&ok1), p.at(1).toInt(&ok2), p.at(2).toInt(&ok3));
    if (!ok1 || !ok2 || !ok3 || !d.isValid())
        return QString();
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Starts the approval of a bill at step 1; an object without approval returns 1 with nothing
// written. The old state row is deleted only when reset is set, so a caller restarting an approval
// must pass it. The approver is resolved before the insert, so no state row is added for a step
// without one.
int CKpCoreAuditApi::CreateAuditInfoForNewRec(quint32 doid, const QString &billId, QHash<QString, QString> *values,
                                              kp::html::HtmlDocument *page, const QString &suffix, int reset)
{
    if (!IsDOSupportAudit(doid))
        return 1;
    if (!g_pDataAgent)
        return 0;
    const QString table = auditTableOf(doid);
    if (reset
        && !g_pDataAgent->Execute(QStringLiteral("delete from [billAuditState]  where [doName]='%1' and [billId]='%2' ")
                                      .arg(auditQuote(table), auditQuote(billId)),
                                  1))
        return 0;
    const _st_adbdd_field_ *k = keyField(doid);
    const QString keyName = k ? k->fldName : QString();
    const QString resetSql = k && isNumericType(k->dataType)
        ? QStringLiteral("update [%1] set [isAudited]=0 where %2").arg(table, KeyCdtn(doid, billId))
        : QStringLiteral("update [%1] set [isAudited]=0 where [%2]='%3' ").arg(table, keyName, auditQuote(billId));
    if (!g_pDataAgent->Execute(resetSql, 1))
        return 0;

    CKpRs rs;
    // max() returns a row even when nothing matches, so the number check below, not IsEOF, catches
    // an object without steps. It matters also because steps goes into the insert unquoted.
    if (!rs.GetRs(QStringLiteral("select max(auditStep) from [_tq_auditCfg] where [doname]='%1' ").arg(auditQuote(table)))
        || rs.IsEOF())
        return 0;
    QString steps;
    rs.GetFldVal(short(0), steps);
    bool numOk = false;
    steps.toInt(&numOk);
    if (!numOk)
        return 0;
    if (!rs.GetRs(QStringLiteral("select * from [_tq_auditCfg] where [doname]='%1' and [auditStep]=1").arg(auditQuote(table)))
        || rs.IsEOF())
        return 0;
    QString type = auditFld(rs, "auditorType"), dept = auditFld(rs, "dept"), auditor = auditFld(rs, "auditor");
    if (!GetNextAuditor(doid, billId, type, dept, 0, auditor))
        return 0;

    QString date;
    // The first field marked "|beBillDate" supplies the bill date. The page wins over values when
    // both are given, and its element is found by field name plus suffix.
    if (values || page) {
        for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
            if (!f->attrText.contains(QLatin1String("|beBillDate")))
                continue;
            QString raw;
            if (page) {
                if (const kp::html::HtmlElem e = page->element(f->fldName + suffix))
                    raw = page->attribute(e, QStringLiteral("value"));
            } else {
                raw = values->value(f->fldName);
            }
            date = NormBillDate(raw);
            break;
        }
    }
    // A missing or unreadable date is stored as null, written without quotes, and does not stop
    // the insert.
    const QString dateSql = date.isEmpty() ? QStringLiteral("null") : u'\'' + date + u'\'';
    // All seven values go into a single arg() call, so a "%1" inside a bill number or name is not
    // taken for a placeholder.
    return g_pDataAgent->Execute(
        QStringLiteral("insert into [billAuditState] ([doName],[billId],[billDate],[auditStepCfged],[currAuditStep],"
                       "[currAuditorType],[currDept],[currAuditor]) values ('%1','%2',%3,%4,1,'%5','%6','%7') ")
            .arg(auditQuote(table), auditQuote(billId), dateSql, steps.trimmed(), auditQuote(type), auditQuote(dept), auditQuote(auditor)),
        1);
}

// Queues a text message to each approver of the bill's current step if the object's
// [autoSMSToNextAuditor] is 1. An empty auditors is filled in for the caller. Returning 1 does not
// mean a message was queued; 0 means the approver could not be determined.
int CKpCoreAuditApi::SendAuditNoticeSM(quint32 doid, const QString &billId, QString &auditors)
{
    if (!IsDOSupportAudit(doid))
        return 1;
    const QString table = auditTableOf(doid);
    {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select [autoSMSToNextAuditor] from  [_tq_sysModCfg]  where [doName]='%1' ").arg(auditQuote(table)))
            || rs.IsEOF())
            return 1;
        QString v;
        rs.GetFldVal(short(0), v);
        if (v != QLatin1String("1"))
            return 1;
    }
    if (auditors.isEmpty()) {
        int step = 0;
        QString type, dept, who;
        if (!GetBillCurrAuditState(doid, billId, step, type, dept, who))
            return 0;
        if (!GetNextAuditor(doid, billId, type, dept, 0, who))
            return 0;
        auditors = who;
    }
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    const QString caption = va ? va->caption : QString();
    const _st_adbdd_field_ *k = keyField(doid);
    CKpDOHooker *h = sysInfoHooker();
    if (!h)
        return 1;
    // Empty parts are skipped, so a list wrapped in commas such as ",a,b," yields just a and b. An
    // approver without a mobile number is passed over and the others still get theirs.
    for (const QString &name : auditors.split(u',')) {
        if (name.isEmpty())
            continue;
        QStringList in{name}, out;
        if (!h->CommonProc(QStringLiteral("getMobileOfUser"), in, out) || out.isEmpty())
            continue;
        QString text;
        // A visible key identifies the bill for the reader. If the key is hidden, the message
        // names the bill by the caption and stored value of the second field instead.
        if (k && !k->attrText.contains(QLatin1String("hidden")) && !k->attrText.contains(QLatin1String("qryHdn"))) {
            text = QStringLiteral("编号为“%1”的【%2】已提交到您这里，请审批").arg(billId, caption);
        } else {
            const _st_adbdd_field_ *second = k ? k->next : nullptr;
            // With no second field, or no row for the bill below, there is nothing to name the
            // bill by, so the whole notice ends quietly with 1.
            if (!second)
                return 1;
            CKpRs rs;
            const QString sql = isNumericType(k->dataType)
                ? QStringLiteral("select [%1] from  [%2]  where %3 ").arg(second->fldName, table, KeyCdtn(doid, billId))
                : QStringLiteral("select [%1] from  [%2]  where [%3]='%4' ").arg(second->fldName, table, k->fldName, auditQuote(billId));
            if (!rs.GetRs(sql) || rs.IsEOF())
                return 1;
            QString v;
            rs.GetFldVal(short(0), v);
            text = QStringLiteral("%1为“%2”的【%3】已提交到您这里，请审批").arg(second->fldCNName, v, caption);
        }
        // The SMS service is optional, and without one the text is dropped. out.at(0) is valid
        // because an empty reply was skipped above.
        if (const auto &enqueue = KP_Services().enqueueSms)
            enqueue({text, name, out.at(0)});
    }
    return 1;
}
