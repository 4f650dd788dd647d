// Save engine: completion of a record from its linked records, hidden linked keys, drop-down values
// and the existence of linked records.
#include "core/save/DOSave.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FKCheck.h"
#include "core/forms/FieldHelpers.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"

using namespace kpsave;

namespace {

QString linkText(const char *s) { return QString::fromUtf8(s); }

// A field whose configuration is the object's own data source is no link.
bool isLinked(const _st_adbdd_field_ *f, const _st_adbdd_do_ *blk)
{
    return !f->fkCfg.isEmpty() && (!blk || f->fkCfg != blk->dataSource);
}

// What one link configuration splits into. After a failed parse, text holds the error message;
// after a successful one it is used as the opening of a refusal's description.
struct FKParse {
    QString target, cdtn, text;
    int multi = 0;
};

// Hands the parser the record's current values along with the configuration. A result of 0 means
// the configuration could not be used, and p.text then says why.
int parseFK(_stDOSaveParam &rec, const _st_adbdd_field_ *f, FKParse &p)
{
    return ParseFKConfig(rec.dwDOIdx, nullptr, f->fldName, p.target, p.cdtn, p.multi, p.text, nullptr,
                         &rec.mapValues) ? 1 : 0;
}

// The refusal for a linked value without record; the target's hooker may word it.
void invalidFKMessage(_stDOSaveParam &rec, int target, const QString &desc, int audited)
{
    // A group's condition can rest on several fields, so no single field is reported; the
    // description names them instead.
    rec.strErr = KP_InvalidFKText(quint32(target), desc, audited);
    rec.pErrField = nullptr;
}

// Returns 0 only when the query itself fails. A missing row is a normal result of 1 with found
// false, so callers must test both. The optional first receives a value from the row that was
// found.
int auditedProbe(int target, const QString &fields, const QString &where, bool &found, int &audited,
                 QString *first = nullptr)
{
    return KP_FindLinkedRow(quint32(target), fields, where, found, audited, first);
}

// The catalogue index of a link's target; -1, with the refusal text, when no data object has that name.
int linkTarget(_stDOSaveParam &rec, const _st_adbdd_do_ *blk, const _st_adbdd_field_ *f, const QString &target)
{
    const int idx = KP_FindDOByName(target);
    if (idx < 0)
        rec.strErr = linkText("为DO %1 的 %2 字段指定的外键配置不正确，名为 %3 的DO 不存在")
                         .arg(blk ? blk->tableName : QString(), f->fldCNName, target);
    return idx;
}

}  // namespace

// Copies values from linked records into the record's blank fields, in two passes. The first
// gathers all filled links by target, so that several fields linking to one data object select a
// single row together; the second queries each target and copies fields of the same name. Values
// already present are never replaced, and with no filled link nothing happens and the result is 1.
int FillFromLinkedRecords(_stDOSaveParam &rec)
{
    const _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    // One target's query: open is the link's own condition, already closed with " and ", and cdtn
    // collects one comparison for each linking field.
    struct Group {
        QString name, open, cdtn;
        int idx = -1;
    };
    QList<Group> groups;
    for (const _st_adbdd_field_ *f = GetDOFields(rec.dwDOIdx); f; f = f->next) {
        if (f->keyType == u'1' || !isLinked(f, blk) || !HasData(f))
            continue;
        const QString v = rec.mapValues.value(f->fldName).trimmed();
        if (v.isEmpty())
            continue;
        FKParse p;
        if (!parseFK(rec, f, p)) {
            rec.strErr = p.text;
            return 0;
        }
        // A list of values names no single record to copy from, so multi-value links take no part
        // here.
        if (p.multi || p.target.isEmpty())
            continue;
        const int idx = linkTarget(rec, blk, f, p.target);
        if (idx < 0)
            return 0;
        Group *g = nullptr;
        for (Group &e : groups)
            if (e.name == p.target)
                g = &e;
        // The pointer into the list is taken only after the append, because appending can move the
        // elements. The opening condition comes from the first field that links to this target.
        if (!g) {
            groups.append(Group{p.target, p.cdtn.isEmpty() ? QString() : p.cdtn + QStringLiteral(" and "), QString(), idx});
            g = &groups.last();
        }
        g->cdtn += CKpString::GetFKCdtnExpr(f, v);
    }
    for (const Group &g : groups) {
        const _st_adbdd_do_ *tb = GetDOBlock(quint32(g.idx));
        // Each collected comparison ends with "and ", so the last four characters are cut before
        // the target's own SQL tail is added.
        const QString sql = QStringLiteral("select * from [%1] where %2 %3")
                                .arg(GetDOUpdTable(quint32(g.idx)), g.open + g.cdtn.left(g.cdtn.size() - 4),
                                     tb ? tb->sqlTail : QString());
        CKpRs rs;
        if (!rs.GetRs(sql))
            return 0;
        // No matching row is no error at this point; CheckRecordFKs is the one that refuses a
        // value without a record.
        if (rs.IsEOF())
            continue;
        for (const _st_adbdd_field_ *f = GetDOFields(rec.dwDOIdx); f; f = f->next) {
            // The value is looked up afresh for each group, so a field filled from an earlier
            // target counts as filled and the first target with a value wins.
            if (!rec.mapValues.value(f->fldName).trimmed().isEmpty() || f->keyType == u'1' || !HasData(f) ||
                (!f->fkCfg.isEmpty() && blk && f->fkCfg == blk->dataSource))
                continue;
            const _st_adbdd_field_ *tf = FindField(GetDOFields(quint32(g.idx)), f->fldName);
            if (!tf)
                continue;
            QString col;
            if (rs.GetFldVal(tf->fldName, col) && !col.isEmpty())
                rec.mapValues.insert(f->fldName, col);
        }
    }
    return 1;
}

// Brings a hidden linked key into line with the visible fields that describe the same record.
// Example: the hidden key holds 7 and the visible name was changed to B. The query for name B with
// key 7 finds nothing, the query for name B alone finds key 9, and 9 is stored. If the second
// query finds nothing either, the key stays 7 and the result is still 1.
int ResolveHiddenFKValue(_stDOSaveParam &rec, _st_adbdd_field_ *hid)
{
    FKParse hp;
    if (!parseFK(rec, hid, hp))
        return 0;
    const int target = KP_FindDOByName(hp.target);
    if (target < 0)
        return 0;
    QString cdtn;
    bool siblingFilled = false;
    // pFields runs parallel to saFieldNames, so one index serves both.
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        if (!f || f == hid || IsHiddenField(f) || !HasData(f) || IsNumericField(f) || IsOperatorField(f))
            continue;
        const QString v = rec.mapValues.value(f->fldName);
        // a sibling's own link is parsed only where it matters (the parser may ask for missing values)
        auto linksTarget = [&] {
            FKParse p;
            return !f->fkCfg.isEmpty() && parseFK(rec, f, p) && p.target.compare(hp.target, Qt::CaseInsensitive) == 0;
        };
        const bool mlSort = f->fkCfg.contains(QLatin1String("|MLSort,"));
        const bool links = mlSort && linksTarget();
        // A field marked MLSort counts only if its own link leads to the same target; other fields
        // count when the target has a linked field of their name.
        if (mlSort ? !links : !KP_LinkedDOField(quint32(target), f->fldName))
            continue;
        // Blank siblings add their comparison too, but only a filled sibling that itself links to
        // the target sets siblingFilled.
        cdtn += CKpString::GetFKCdtnExpr(f, v);
        if (!siblingFilled && !v.trimmed().isEmpty() && (mlSort ? links : linksTarget()))
            siblingFilled = true;
    }
    // No visible field speaks for the target, so there is nothing to compare and the key is left
    // alone.
    if (cdtn.isEmpty())
        return 1;
    if (!hp.cdtn.isEmpty())
        cdtn += hp.cdtn + QStringLiteral(" and ");
    // With the visible links all blank, a key left behind would still point to a record nobody
    // sees on the form, so it is emptied.
    if (!siblingFilled) {
        rec.mapValues.insert(hid->fldName, QString());
        return 1;
    }
    const QString col = u'[' + hid->fldName + u']';
    QString own;
    CKpString::GetCdtnExpr(own, hid, QString(), QStringLiteral("="), rec.mapValues.value(hid->fldName), QString());
    bool found = false;
    int audited = 0;
    // The first query asks whether the present key still fits the visible values. Keeping it
    // matters when several records share those values, since the second query would simply take
    // the first of them.
    if (!auditedProbe(target, col, QStringLiteral(" where ") + cdtn + own, found, audited))
        return 0;
    if (found)
        return 1;
    QString first;
    // Without the key's own comparison the condition ends in " and ", and these five characters
    // must go.
    if (!auditedProbe(target, col, QStringLiteral(" where ") + cdtn.left(cdtn.size() - 5), found, audited, &first))
        return 0;
    if (found)
        rec.mapValues.insert(hid->fldName, first);
    return 1;
}

// Applies ResolveHiddenFKValue to each hidden link and stops at the first failure, with that field
// named in the record. Keys changed before the failure keep their new values.
int ResolveHiddenFKFields(_stDOSaveParam &rec)
{
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *so = env.singleSO && env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    const _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        // The field that ties a detail row to its bill (the block's data source) links no record.
        if (!f || !isLinked(f, blk) || !IsHiddenField(f))
            continue;
        // With a single branch in force, the first two fields of the branch data object are
        // skipped by name, so their values are not worked out from visible fields.
        if (so && (f->fldName.compare(so->fldName, Qt::CaseInsensitive) == 0 ||
                   (so->next && f->fldName.compare(so->next->fldName, Qt::CaseInsensitive) == 0)))
            continue;
        if (!ResolveHiddenFKValue(rec, f)) {
            rec.strErr = linkText("设置 “%1” 的值失败！").arg(f->fldCNName);
            rec.pErrField = f;
            return 0;
        }
    }
    return 1;
}

namespace {
// The record's caption reads the module configuration: read when a message needs it.
struct LazyCaption {
    const _stDOSaveParam &rec;
    QString text;
    // A flag of its own, rather than a test for empty text, keeps an empty caption from being read
    // again and again.
    bool read = false;
    const QString &operator()()
    {
        if (!read) {
            text = GetCtmDetailName(int(rec.dwDOIdx), int(rec.dwMainDOIdx));
            read = true;
        }
        return text;
    }
};
}  // namespace

// Gives 1 for a field without a fixed or table list, and otherwise only if the value is among the
// list's items.
static int checkDropDown(_stDOSaveParam &rec, _st_adbdd_field_ *f, const QString &v, LazyCaption &doCap)
{
    if (!f->selType.contains(QLatin1String("given|")) && !f->selType.contains(QLatin1String("table|")))
        return 1;
    QStringList list;
    QString joined;
    int literal = 0;
    if (!GetSelectValues(f, list, joined, literal)) {
        rec.strErr = linkText("验证【%1】中“%2”字段的有效性失败！").arg(doCap(), f->fldCNName);
        return 0;
    }
    for (const QString &item : list) {
        // Numbers are compared by value, so "1.50" matches the item "1.5". Other fields need the
        // exact text, including case and blanks.
        if (IsNumericField(f)) {
            bool a = false, b = false;
            const double x = item.trimmed().toDouble(&a), y = v.toDouble(&b);
            if (a && b && x == y)
                return 1;
        } else if (item == v) {
            return 1;
        }
    }
    rec.strErr = linkText("%1=“%2” 的【%3】无效！").arg(f->fldCNName, v, doCap());
    rec.pErrField = f;
    return 0;
}

// Checks every non-empty value of the record: first against its drop-down list, then for access to
// the linked value, then for the linked record's existence. Values of a multi-value link are
// looked up one by one inside the loop. Single links are gathered by target and looked up after
// it, so two fields that link to one target must match the same row, not merely one row each.
int CheckRecordFKs(_stDOSaveParam &rec)
{
    LazyCaption doCap{rec};
    const _st_adbdd_do_ *blk = GetDOBlock(rec.dwDOIdx);
    struct Group {
        QString name, open, cdtn, desc;
        int idx = -1;
        bool multiOnly = true;
    };
    QList<Group> groups;
    for (int i = 0; i < rec.saFieldNames.size(); ++i) {
        _st_adbdd_field_ *f = rec.pFields[i];
        const QString v = rec.mapValues.value(f->fldName);
        // An empty value passes all checks here.
        if (v.isEmpty())
            continue;
        if (!checkDropDown(rec, f, v, doCap))
            return 0;
        if (f->keyType == u'1' || !isLinked(f, blk) || !HasData(f) || f->fkCfg.contains(QLatin1String("|optional")))
            continue;
        FKParse p;
        if (!parseFK(rec, f, p)) {
            rec.strErr = p.text;
            return 0;
        }
        if (p.target.isEmpty())
            continue;  // options only, no target
        if (!CheckInManagedList(f, rec.dwDOIdx, v, p.multi, 1)) {
            rec.strErr = linkText("没有访问 “%1” 的权限").arg(v);
            rec.pErrField = f;
            return 0;
        }
        const int idx = linkTarget(rec, blk, f, p.target);
        if (idx < 0)
            return 0;
        Group *g = nullptr;
        for (Group &e : groups)
            if (e.name == p.target)
                g = &e;
        if (!g) {
            groups.append(Group{p.target, p.cdtn.isEmpty() ? QString() : p.cdtn + QStringLiteral(" and "), QString(),
                                p.text, idx, true});
            g = &groups.last();
        }
        if (p.multi) {
            // Blank parts are dropped: "3, 5,,8" is checked as 3, 5 and 8, and the first part
            // without a record refuses the whole value.
            for (const QString &raw : v.split(u',')) {
                const QString part = raw.trimmed();
                if (part.isEmpty())
                    continue;
                QString one;
                CKpString::GetCdtnExpr(one, f, QString(), QStringLiteral("="), part, QString());
                bool found = false;
                int audited = 0;
                const QString own = p.cdtn.isEmpty() ? QString() : p.cdtn + QStringLiteral(" and ");
                if (!auditedProbe(idx, QStringLiteral("*"), QStringLiteral("where ") + own + one, found, audited))
                    return 0;
                if (!found) {
                    invalidFKMessage(rec, idx, p.text + f->fldCNName + linkText("=“") + part + linkText("”"), audited);
                    return 0;
                }
            }
            continue;
        }
        g->multiOnly = false;
        g->cdtn += CKpString::GetFKCdtnExpr(f, v);
        g->desc += f->fldCNName + linkText("=“") + v + linkText("”，");
    }
    for (const Group &g : groups) {
        // A group with only multi-value links has no condition of its own; its values were checked
        // above.
        if (g.cdtn.isEmpty() || g.multiOnly)
            continue;
        bool found = false;
        int audited = 0;
        if (!auditedProbe(g.idx, QStringLiteral("*"), QStringLiteral("where ") + g.open + g.cdtn.left(g.cdtn.size() - 4),
                          found, audited))
            return 0;
        if (!found) {
            QString desc = g.desc;
            // Each description ends with a full-width comma, one character, which is removed
            // before the message is built.
            if (desc.endsWith(linkText("，")))
                desc.chop(1);
            invalidFKMessage(rec, g.idx, desc, audited);
            return 0;
        }
    }
    return 1;
}
