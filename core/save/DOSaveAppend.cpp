// Save engine: detail rows appended to an existing bill, the main row of an imported detail row
// and the temporary bill ids of the login-server mode.
#include "core/save/DOSave.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "platform/win/MessageBoxService.h"

using namespace kpsave;

namespace {

QString appendText(const char *s) { return QString::fromUtf8(s); }

QString appendQuoted(const QString &v) { return u'\'' + CKpString::QuoteValue(v) + u'\''; }

// A GUID text keeps about four random bits per digit; below this many digits a temporary id is
// no longer safe to tell apart from the others kept in billIDMap.
constexpr int kMinTempIDLen = 20;

}  // namespace

// Scans the whole map because the caller's spelling of a field name may differ in case from the
// catalog's, so "billid" finds "BillID". The first match in map order wins. A missing name and a
// blank value both come back empty, so callers can't tell them apart.
QString CallerValue(const KpValueMap &values, const QString &name)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (it.key().size() == name.size() && it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().trimmed();
    return QString();
}

// The hook gets two empty lists, so its return value alone is the answer. A DO that is no bill, or
// has no hooker, takes no appended rows.
int CanAppendDetailRows(quint32 doIdx)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    if (!va || va->viewKind != KP_VK_BILL || !va->hooker)
        return 0;
    QStringList in, out;
    return va->hooker->CommonProc(KpHookCmd::canAppendDTRec, in, out) ? 1 : 0;
}

// A return of 1 with *append 0 means an ordinary save, 1 with *append 1 means the rows belong to
// the existing bill in key, and 0 means stop. Test the return value first: *append and key count
// only together with 1.
int CheckAppendDetailRec(_stDOSaveParam &rec, int *append, QString &key, quint32 doIdx, kp::html::HtmlDocument *page)
{
    *append = 0;
    key.clear();
    if (!CanAppendDetailRows(doIdx))
        return 1;
    _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *head = GetDOFields(doIdx);
    if (!blk || !head)
        return 1;
    const QString caption = GetCtmDetailName(int(doIdx), int(doIdx));
    // The listed fields are tested one by one, not as a combination: "a,b" runs two queries, and a
    // match on either is enough to offer the append.
    for (const QString &raw : blk->dupCheckCfg.split(u',', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        _st_adbdd_field_ *f = FindField(head, name);
        // With a page the value is read from the element that has the configured name; otherwise
        // the record is asked under the catalog's spelling of the field. A blank value or an
        // unknown field is skipped, as it can't identify a bill.
        QString value = page ? GetHtmlElemAttr(name, page, QStringLiteral("value"))
                             : rec.mapValues.value(f ? f->fldName : name);
        value = value.trimmed();
        if (value.isEmpty() || !f)
            continue;
        QString cdtn;
        CKpString::GetCdtnExpr(cdtn, f, QString(), QStringLiteral("="), value, QString());
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select [%1] from [%2] where %3").arg(head->fldName, blk->tableName, cdtn))) {
            rec.strErr = appendText("判断主表记录是否与现有记录冲突时发生异常！");
            return 0;
        }
        if (rs.IsEOF())
            continue;
        const QString what = appendText("%1=“%2” 的【%3】已经存在").arg(f->fldCNName, value, caption);
        // MB_DEFBUTTON2 preselects No, so pressing Enter out of habit doesn't merge rows into an
        // existing bill.
        if (KP_AfxMessageBox(what + appendText("，请问是要追加细表记录吗？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            rec.strErr = what + appendText("，用户选择了不再导入该记录。");
            return 0;
        }
        QString existing;
        rs.GetFldVal(short(0), existing);
        // Two fields may hit two bills: if the first finds A1 and the second B2, there is no
        // single target and the append is refused. Hitting A1 twice is fine. The user has already
        // been told by the box, so strErr is not set here.
        if (!key.isEmpty() && key != existing) {
            KP_AfxMessageBox(appendText("根据现有条件找到多条不同的【%1】记录，无法追加细表记录。").arg(caption),
                             MB_ICONINFORMATION);
            *append = 0;
            key.clear();
            return 0;
        }
        key = existing;
        *append = 1;
    }
    return 1;
}

// Counts duplicates among the rows stored under mainKey, so it has to run after AppendDetailRows
// has moved the new rows there; before that, old and new rows would not meet in one group.
int CheckDupAfterAppend(_stDOSaveParam &rec, quint32 mainDOIdx, const QString &mainKey)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(mainDOIdx);
    _st_adbdd_field_ *mk = GetDOFields(mainDOIdx);
    if (!va || !mk)
        return 1;
    QString cdtn;
    CKpString::GetCdtnExpr(cdtn, mk, QString(), QStringLiteral("="), mainKey, QString());
    for (quint32 dt : va->detailDO) {
        // The first 0 in detailDO ends the list, whereas a DO lacking a block or fields is just
        // passed over.
        if (!dt)
            break;
        _st_adbdd_do_ *dblk = GetDOBlock(dt);
        _st_adbdd_field_ *dhead = GetDOFields(dt);
        if (!dblk || !dhead)
            continue;
        const QString name = GetCtmDetailName(int(dt), int(mainDOIdx));
        for (const QString &raw : dblk->dupCheckCfg.split(u',', Qt::SkipEmptyParts)) {
            _st_adbdd_field_ *f = FindField(dhead, raw.trimmed());
            if (!f)
                continue;
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select [%1],count(1) from [%2] where %3 group by [%1] having count(1)>1")
                              .arg(f->fldName, dblk->tableName, cdtn))) {
                rec.strErr = appendText("判断新追加【%1】记录是否与现有【%1】记录冲突时发生异常！").arg(name);
                return 0;
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString v;
                rs.GetFldVal(short(0), v);
                if (v.isEmpty())
                    continue;  // rows left empty are no duplicates
                rec.strErr = appendText("新追加的【%1】记录与现有【%1】记录冲突，产生了多条“%2”=%3的记录！").arg(name, f->fldCNName, v);
                return 0;
            }
        }
        // Groups are parted by ";" and their columns by ",". With "a,b;|confirm|c" the pair a and
        // b must be unique together, while a repeated c is put to the user.
        for (QString group : dblk->uniqueCfg.split(u';', Qt::SkipEmptyParts)) {
            const bool confirm = group.contains(QLatin1String("|confirm|"));
            group.remove(QLatin1String("|confirm|"));
            QList<_st_adbdd_field_ *> kept;
            QStringList cols;
            // An unknown name drops out of its group, and the check goes on with the remaining
            // columns. A group left with no column is skipped, since the statement would have
            // nothing to group by.
            for (const QString &raw : group.split(u',', Qt::SkipEmptyParts))
                if (_st_adbdd_field_ *f = FindField(dhead, raw.trimmed())) {
                    kept << f;
                    cols << u'[' + f->fldName + u']';
                }
            if (kept.isEmpty())
                continue;
            const QString list = cols.join(u',');
            CKpRs rs;
            if (!rs.GetRs(QStringLiteral("select %1,count(1) from [%2] where %3  group by %1 having count(1)>1")
                              .arg(list, dblk->tableName, cdtn))) {
                rec.strErr = appendText("判断新追加【%1】记录是否与现有【%1】记录是否冲突时发生异常！").arg(name);
                return 0;
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList parts;
                bool any = false;
                // Column i of the answer is kept[i], because both lists were filled in the same
                // pass; the count comes last and isn't read. One filled column makes the
                // combination count, and rows with all of them empty are ignored.
                for (int i = 0; i < kept.size(); ++i) {
                    QString v;
                    rs.GetFldVal(short(i), v);
                    any = any || !v.isEmpty();
                    parts << appendText("%1=“%2”").arg(kept[i]->fldCNName, v);
                }
                if (!any)
                    continue;
                const QString desc = parts.join(appendText("，"));
                const QString err = appendText("新追加的【%1】记录与现有【%1】记录冲突，产生了多条%2的记录！").arg(name, desc);
                // Without the marker the first duplicate refuses the append. With it the user is
                // asked for each repeated combination, and a single No refuses.
                if (!confirm) {
                    rec.strErr = err;
                    return 0;
                }
                if (KP_AfxMessageBox(appendText("在本次追加【%1】记录后，将产生有多条 %2的记录，是否继续？").arg(name, desc),
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
                    IDYES) {
                    rec.strErr = err;
                    return 0;
                }
            }
        }
    }
    return 1;
}

// Works on detail rows that are already stored under the record's own key and rekeys them to the
// existing bill. The steps build on each other: move, check duplicates, recalculate, then call the
// hook. A 0 from a later step comes after the update has run, and nothing here reverses it.
int AppendDetailRows(_stDOSaveParam &rec, CKpDOHooker *hooker, const QString &key, const KpValueMap &values)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(rec.dwDOIdx);
    _st_adbdd_field_ *mk = GetDOFields(rec.dwDOIdx);
    if (!va || !mk || !g_pDataAgent)
        return 0;
    const QString own = CallerValue(values, mk->fldName);
    const bool supplied = rec.pImpCtx ? rec.pImpCtx->resBillID != 0 : rec.nNumberingMode == 1;
    // Finds the key the rows were stored under. In an import with resBillID 0 the sheet's key was
    // replaced, so mapKey translates it: own "7" mapped to "B100" moves the rows of B100. A key
    // that isn't in the map gives an empty text and moves nothing. In the other cases the record's
    // own value is used.
    const QString stored = supplied || !rec.pImpCtx ? own : rec.pImpCtx->mapKey.value(own);
    // without a key of its own the save stored no rows to move (an empty key would take strays)
    for (quint32 dt : va->detailDO) {
        if (!dt || stored.isEmpty())
            break;
        _st_adbdd_do_ *dblk = GetDOBlock(dt);
        if (!dblk || dblk->tableName.isEmpty())
            continue;
        const QString stmt = QStringLiteral("update [%1] set [%2]=%3 where [%2]=%4 ")
                                 .arg(dblk->tableName, mk->fldName, appendQuoted(key), appendQuoted(stored));
        if (!g_pDataAgent->Execute(stmt, 1)) {
            rec.strErr = appendText("未能修改所追加细表记录的主表编号！");
            return 0;
        }
    }
    // The calculation comes after the move so that its aggregates cover old and new rows together.
    // It writes straight to the table, hence no value map.
    if (!CheckDupAfterAppend(rec, rec.dwDOIdx, key) || !ApplyImpCalc(rec, rec.dwDOIdx, key, 1, nullptr))
        return 0;
    if (hooker) {
        hooker->SetRowID(key);
        if (!hooker->TrgForAppendDTRec()) {
            rec.strErr = hooker->m_strMsg;
            return 0;
        }
    }
    return 1;
}

// Sets strMainKey for an imported detail row and copies the main row's columns into the record.
// Outside an import the record's own key value is all that is needed.
int PrepareDetailRecordKey(_stDOSaveParam &rec)
{
    _st_adbdd_field_ *mk = GetDOFields(rec.dwMainDOIdx);
    if (!mk)
        return 0;
    rec.strMainKey = rec.mapValues.value(mk->fldName);
    _stImpRunCtx *ctx = rec.pImpCtx;
    if (!ctx)
        return 1;
    const QString mainCap = GetCtmDetailName(int(rec.dwMainDOIdx), int(rec.dwMainDOIdx));
    const QString missing = appendText("【%1】中没有 %2=“%3”的记录！").arg(mainCap, mk->fldCNName, rec.strMainKey);
    if (!ctx->saSheetNames.contains(mainCap)) {
        rec.strErr = missing;
        return 0;
    }
    // the sheet is a table of the import's connection named after the sheet
    const QString cols = rec.strMainColList.isEmpty() ? u'[' + mk->fldCNName + u']' : rec.strMainColList;
    const int count = int(rec.saMainFldNames.size());
    QStringList row;
    // A negative answer from mainRow, or no mainRow at all, leads to the query below; 0 means
    // there is no such main row. A positive answer must still bring count values, because the copy
    // loop indexes row up to count.
    const int kept = ctx->mainRow ? ctx->mainRow(cols, count, rec.strMainKey, row) : -1;
    if (kept < 0) {
        CKpRs rs;
        if (!rs.GetRs(QStringLiteral("select %1 from [%2] where [%3]=%4 ")
                          .arg(cols, mainCap, mk->fldCNName, appendQuoted(rec.strMainKey))) ||
            rs.IsEOF()) {
            rec.strErr = missing;
            return 0;
        }
        for (int i = 0; i < count; ++i) {
            QString v;
            rs.GetFldVal(short(i), v);
            row << v;
        }
    } else if (kept == 0 || row.size() < count) {
        rec.strErr = missing;
        return 0;
    }
    for (int i = 0; i < count; ++i)
        rec.mapValues.insert(rec.saMainFldNames[i], row[i]);
    // The sheet's key was needed up to here to find the main row, so it is translated only now.
    // Inserting it after the copy loop also lets the new key win over a key column among the
    // copied values.
    if (!ctx->resBillID) {
        auto it = ctx->mapKey.constFind(rec.strMainKey);
        if (it != ctx->mapKey.constEnd())
            rec.strMainKey = it.value();
        rec.mapValues.insert(mk->fldName, rec.strMainKey);
    }
    return 1;
}

int UsesTempBillIDs() { return g_nRunMode != 0 ? 1 : 0; }

// A key length that is empty or not a number leaves the GUID uncut. Length 24 shortens a longer
// GUID to 24 characters, while length 16 returns 0 with id empty.
int NewTempBillID(const _st_adbdd_field_ *keyFld, QString &id)
{
    id.clear();
    QString guid;
    if (!CKpString::GetNewGUID(guid, 0))
        return 0;
    const int len = keyFld ? keyFld->length.trimmed().toInt() : 0;
    if (len > 0 && len < guid.size()) {
        if (len < kMinTempIDLen)
            return 0;  // a shorter id would no longer be unique
        guid.truncate(len);
    }
    id = guid;
    return 1;
}

// Deleting first means a tmpID mapped before is replaced instead of doubled. An empty formalID
// therefore just removes the mapping. The insert names no columns, so its values depend on the
// column order of billIDMap.
int MapTempBillID(const QString &table, const QString &tmpID, const QString &formalID, int keep)
{
    if (!g_pDataAgent)
        return 0;
    if (!g_pDataAgent->Execute(QStringLiteral("delete from [billIDMap] where [tmpID]=%1").arg(appendQuoted(tmpID)), 0))
        return 0;
    if (formalID.isEmpty())
        return 1;
    return g_pDataAgent->Execute(QStringLiteral("insert into [billIDMap] values (%1,%2,%3,%4)")
                                     .arg(appendQuoted(tmpID), appendQuoted(formalID), appendQuoted(table))
                                     .arg(keep ? 1 : 0),
                                 0);
}

// Returns 0 alike for a failed query, an unknown temporary id and an empty formal id.
int ReadFormalBillID(const QString &tmpID, QString &formalID)
{
    formalID.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select formalID from billIDMap where tmpID=%1 ").arg(appendQuoted(tmpID))) || rs.IsEOF())
        return 0;
    return rs.GetFldVal(short(0), formalID) && !formalID.isEmpty() ? 1 : 0;
}
