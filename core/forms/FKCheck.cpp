/*
 * Checks that the linked values on a form page point at existing records before a save, and
 * refuses the save with a message box when they do not. CheckFKValid walks the fields of one data
 * object, first letting SyncHiddenFKValue bring hidden links into line with the visible ones, then
 * testing values against the managed list and gathering single-value fields into one group per
 * linked object. Each group becomes one query through KP_FindLinkedRow, which can answer repeats
 * from a memo while one is active. On an update, a link that no longer resolves may still pass if
 * the stored record holds it, and CheckFKCdtnRows has a say in that. The int functions that check
 * return 1 to go on and 0 to stop, but CheckFKCdtnRows uses 1 and 0 differently.
 */
#include "core/forms/FKCheck.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreAuditApi.h"
#include "core/base/KpDOHooker.h"
#include "core/base/FieldKinds.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/ModCfgReader.h"
#include "core/data/Diagnose.h"

#include <QHash>
#include <QStringBuilder>
#include <QMap>
#include <QStringList>

// Returns 1 when the value may be used and 0 when a part of it is outside the permitted list. The
// test applies only to the first two fields of env.soDOID, on that object or on one whose source
// function lists its records; everything else passes, as does an empty value.
int CheckInManagedList(const _st_adbdd_field_ *fld, quint32 doid, const QString &value, int multiSelect,
                       int quiet, QString *badPart)
{
    if (badPart)
        badPart->clear();
    const KpFormEnv env = KP_FormEnv();
    if (!fld || value.isEmpty() || env.singleSO || !env.soDOID)
        return 1;
    // The user and role objects are exempt. The extra test of each global keeps an id of 0,
    // meaning not set, from matching a doid of 0.
    if ((g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID))
        return 1;
    const _st_adbdd_do_ *soBlk = GetDOBlock(env.soDOID);
    const _st_adbdd_field_ *soKey = GetDOFields(env.soDOID);
    if (!soBlk || !soKey)
        return 1;
    if (doid != env.soDOID) {
        QString fn;
        int isFn = 0;
        ParseDOSource(doid, fn, nullptr, isFn);
        // a data source "fn_<branch table>..." lists the branches' records
        if (!isFn || soBlk->tableName.isEmpty() || !fn.mid(3).startsWith(soBlk->tableName, Qt::CaseInsensitive))
            return 1;
    }
    // A hidden first field is not held against the key list, so only what the user can see there
    // is refused. The second field is tested by name whether it is hidden or not.
    const bool visible = !fld->inputCtrl.contains(QLatin1String("hidden"), Qt::CaseInsensitive) &&
                         !fld->inputCtrl.contains(QLatin1String("inpHdn"), Qt::CaseInsensitive);
    QStringList allowed;
    if (visible && fld->fldName.compare(soKey->fldName, Qt::CaseInsensitive) == 0)
        allowed = KP_PermittedSOKeys();
    else if (soKey->next && fld->fldName.compare(soKey->next->fldName, Qt::CaseInsensitive) == 0)
        allowed = KP_PermittedSONames();
    else
        return 1;
    // Parts are compared exactly as split, with no trimming: a multi-select value "A,B" tests "A"
    // and then "B", while without multiSelect the whole text "A,B" is one entry.
    const QStringList parts = multiSelect ? value.split(u',') : QStringList{value};
    for (const QString &p : parts) {
        if (allowed.contains(p))
            continue;
        // Filled before the quiet test, so a caller that suppresses the message box still learns
        // which part failed. Only the first refused part is reported.
        if (badPart)
            *badPart = p;
        if (!quiet) {
            const _VIEW_ATTR_ *va = KP_GetViewAttr(env.soDOID);
            KP_FormInfoBox(QStringLiteral("“%1”不在当前要管理的【%2】列表中，不能使用！").arg(p, va ? va->caption : QString()));
        }
        return 0;
    }
    return 1;
}

// The object's hooker may supply its own wording: it must return true with at least two strings,
// the caption and then the hint. Otherwise the general text is built from the view caption, and a
// nonzero audited adds that the record must be approved as well as entered.
QString KP_InvalidFKText(quint32 target, const QString &desc, int audited)
{
    const _VIEW_ATTR_ *va = KP_GetViewAttr(target);
    const QString cap = va ? va->caption : QString();
    QStringList in, out;
    if (va && va->hooker && va->hooker->CommonProc(KpHookCmd::msgForInvalidFK, in, out) && out.size() >= 2)
        return QStringLiteral("%1 的 【%2】 无效！\n\n 提示：%3").arg(desc, out.at(0), out.at(1));
    return QStringLiteral("%1 的 【%2】 无效！\n\n 提示：应该首先录入%3要用到的【%4】，然后这里再调用。 ")
        .arg(desc, cap, audited ? QStringLiteral("和审批") : QString(), cap);
}

// The return value says whether the question could be answered, and found says whether a row
// exists, so callers must test both. When first is given it receives the first column of the first
// row, and is left untouched if there is no row.
int KP_FindLinkedRow(quint32 target, const QString &fields, const QString &where, bool &found, int &audited,
                     QString *first)
{
    QString sql;
    audited = 0;
    found = false;
    // the statement is made from the target, the fields and the condition alone: asked again, it is
    // answered before it is made
    auto *memo = KpLinkedRowsOnce::Memo::memo();
    QString key;
    if (memo) {
        // The 0x1f separators keep the three parts apart, so that different splits of the same
        // characters do not share a key.
        key = QString::number(target) % u'\x1f' % fields % u'\x1f' % where;
        const auto it = memo->constFind(key);
        // An entry stored without a first value cannot serve a caller that wants one, unless it
        // records that no row was found. In that case the query runs again and the fuller answer
        // replaces the entry.
        if (it != memo->cend() && (!first || !it->found || it->hasFirst)) {
            found = it->found;
            audited = it->audited;
            if (found && first)
                *first = it->first;
            return 1;
        }
    }
    // a linked object no page has opened yet (the user's projects) is loaded first
    if (!GetDOFields(target)) {
        CKpRs load;
        if (!EnsureDOLoaded(int(target), load) || !GetDOFields(target))
            return 0;
    }
    if (!CKpCoreAuditApi().CombinSqlWithAudit(target, fields, GetDOUpdTable(target), where, sql, audited))
        return 0;
    CKpRs rs;
    if (!rs.GetRs(sql))
        return 0;
    found = !rs.IsEOF();
    QString value;
    if (found && first && !rs.GetFldVal(short(0), value))
        return 0;
    if (found && first)
        *first = value;
    // Reached only after every step succeeded, so a failed load or query is not remembered and the
    // next call tries again.
    if (memo)
        memo->insert(key, KpLinkedRowAnswer{found, found && first, value, audited});
    return 1;
}

// Finds a field of the linked object by name, ignoring case. For the user and role objects the
// search ends at the first separator, so fields behind it count as absent; the result points into
// the loaded field list and is not the caller's to free.
const _st_adbdd_field_ *KP_LinkedDOField(quint32 target, const QString &name)
{
    const bool userOrRole = (g_nUserDOID && target == g_nUserDOID) || (g_nRoleDOID && target == g_nRoleDOID);
    for (const _st_adbdd_field_ *f = GetDOFields(target); f; f = f->next) {
        if (userOrRole && KP_IsSeparator(f))
            break;
        if (f->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

// Passes blank text, a missing field and non-numeric field types; only text in a number field that
// does not read as a number is refused. It runs before the value goes into a condition, so bad
// text gives a message with the focus on the element instead of a failing query.
int KP_PageNumberOk(kp::html::HtmlDocument *pDoc, const _st_adbdd_field_ *fld, const QString &value,
                    const QString &elemName, const QString &rowLabel)
{
    QString v = value.trimmed();
    if (v.isEmpty() || !fld || !KP_IsNumberType(fld->dataType) || IsNumText(v))
        return 1;
    KP_FormInfoBox(rowLabel.isEmpty()
                       ? QStringLiteral("“%1”的格式不正确，请重新填写！").arg(fld->fldCNName)
                       : QStringLiteral("第 %1 行的“%2”格式不正确，请重新填写！").arg(rowLabel, fld->fldCNName));
    if (pDoc)
        FocusHtmlElem(elemName, pDoc);
    return 0;
}

namespace {

bool fkcMarked(const _st_adbdd_field_ *f, const char *a, const char *b)
{
    return f->inputCtrl.contains(QLatin1String(a)) || f->inputCtrl.contains(QLatin1String(b));
}

// Fields that hold no value of their own: auto numbers, print-only fields, separators.
bool fkcNoValue(const _st_adbdd_field_ *f)
{
    return f->keyType == u'1' || f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
           f->inputCtrl.contains(QLatin1String("|printonly|")) ||
           f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
           f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive);
}

QString fkcValue(kp::html::HtmlDocument *pDoc, const QString &name)
{
    return GetHtmlElemAttr(name, pDoc, QStringLiteral("value"));
}

// The linked data object's catalogue index for the field's configuration; -1 when none.
int fkcTarget(quint32 doIdx, kp::html::HtmlDocument *pDoc, const _st_adbdd_field_ *f, const QString &tail,
              QString &target, QString &cdtn, int &multi, QString &text, bool &ok)
{
    // Two failures are kept apart: ok is false when the configuration cannot be parsed, while -1
    // with ok true means the named object is not in the catalogue.
    ok = ParseFKConfig(doIdx, pDoc, f, target, cdtn, multi, text, &tail, nullptr);
    return ok ? KP_FindDOByName(target) : -1;
}

bool fkcOpen(const QString &sql, bool &found)
{
    CKpRs rs;
    if (!rs.GetRs(sql))
        return false;
    found = !rs.IsEOF();
    return true;
}

// CKpString::GetFKCdtnExpr, each field's value formed once while the rows' look-ups are kept.
QString fkcCdtn(const _st_adbdd_field_ *f, const QString &value)
{
    auto *memo = KpLinkedRowsOnce::Cdtns::memo();
    if (!memo)
        return CKpString::GetFKCdtnExpr(f, value);
    // The field's address is part of the key, so same-named fields of different objects do not
    // mix. Entries therefore hold only as long as the field lists stay loaded at the same
    // addresses.
    const QString key = QString::number(quintptr(f)) % u'\x1f' % value;
    auto it = memo->constFind(key);
    if (it == memo->cend())
        it = memo->insert(key, CKpString::GetFKCdtnExpr(f, value));
    return *it;
}

// Collects the fields that link to one target so they are tested together as one row. The open
// text is the link's own condition, taken from the first field met; cdtn joins the field
// conditions, unchanged is what the stored record is asked for on an update, and desc is the text
// for the message. The texts open, cdtn and unchanged keep a trailing " and " when filled, so more
// can be appended.
struct FkcGroup {
    QString name, open, first, cdtn, unchanged, desc;
    int idx = -1;
    bool allEmpty = true;
};

} // namespace

// Returns 1 when all links hold and 0 after a refusal or a failed look-up. The first loop reads
// the page, checks multi-value fields at once and fills the groups; the second queries the groups,
// which must wait until all fields of a target have been collected. A rowSuffix of "3" reads
// elements named like field_3.
int CheckFKValid(kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix, int insert,
                 const QString &rowLabel, int hiddenKind)
{
    const QString tail = rowSuffix.isEmpty() ? QString() : u'_' + rowSuffix;
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    if (!blk || !pDoc)
        return 1;
    const KpFormEnv env = KP_FormEnv();
    const _st_adbdd_field_ *so = env.singleSO && env.soDOID ? GetDOFields(env.soDOID) : nullptr;
    auto isSOField = [&](const _st_adbdd_field_ *f) {
        return so && (f->fldName.compare(so->fldName, Qt::CaseInsensitive) == 0 ||
                      (so->next && f->fldName.compare(so->next->fldName, Qt::CaseInsensitive) == 0));
    };
    QList<FkcGroup> groups;
    for (const _st_adbdd_field_ *f = fields; f; f = f->next) {
        // The hidden value is synchronised before it is read below, so the group is built from the
        // corrected value. This comes ahead of the skip test, so hidden links marked |optional are
        // synchronised too. With a row suffix no synchronising happens here.
        if (rowSuffix.isEmpty() && fkcMarked(f, "hidden", "inpHdn") && !f->fkCfg.isEmpty() && !isSOField(f) &&
            !SyncHiddenFKValue(QString(), pDoc, doIdx, f, 0, insert))
            return 0;
        // most fields link nothing: that is asked first
        if (f->fkCfg.isEmpty() || fkcNoValue(f) || f->fkCfg == blk->dataSource || f->fkCfg.contains(QLatin1String("|optional")))
            continue;
        const QString elem = f->fldName % tail;
        const QString value = fkcValue(pDoc, elem);
        QString target, cdtn, text;
        int multi = 0;
        bool ok = false;
        const int idx = fkcTarget(doIdx, pDoc, f, tail, target, cdtn, multi, text, ok);
        if (!ok || idx < 0)
            return 0;
        if (!CheckInManagedList(f, doIdx, value, multi))
            return 0;
        const QString open = cdtn.isEmpty() ? QString() : cdtn + QStringLiteral(" and ");
        FkcGroup *g = nullptr;
        for (FkcGroup &e : groups)
            if (e.name == target)
                g = &e;
        if (!g) {
            groups.append(FkcGroup{target, open, f->fldName, QString(), QString(), text, idx, true});
            // The pointer is taken after the append, since growing the list may move its elements.
            // It is used only until the end of this pass, before another append can happen.
            g = &groups.last();
        }
        if (multi) {
            if (fkcMarked(f, "hidden", "inpHdn"))
                continue;
            // Each entry must exist by itself, so each gets its own query: "A, ,B" looks up A and
            // B and drops the blank. Nothing is added to the group's cdtn, so the second loop
            // passes over a group made only of such fields.
            for (const QString &raw : value.split(u',')) {
                const QString part = raw.trimmed();
                if (part.isEmpty())
                    continue;
                if (!KP_PageNumberOk(pDoc, f, part, elem, rowLabel))
                    return 0;
                QString one;
                CKpString::GetCdtnExpr(one, f, QString(), QStringLiteral("="), part, QString());
                bool found = false;
                int audited = 0;
                if (!KP_FindLinkedRow(quint32(idx), QStringLiteral("*"), QStringLiteral(" where ") + open + one, found,
                                      audited))
                    return 0;
                if (!found) {
                    const QString desc = (rowLabel.isEmpty() ? QString() : QStringLiteral("第 ") + rowLabel + QStringLiteral(" 行中")) +
                                         text + f->fldCNName + QStringLiteral("=“") + part + QStringLiteral("”");
                    KP_FormInfoBox(KP_InvalidFKText(quint32(idx), desc, audited));
                    return 0;
                }
            }
            continue;
        }
        if (!KP_PageNumberOk(pDoc, f, value, elem, rowLabel))
            return 0;
        // One filled field is enough to have the whole group tested, and its blank fields then
        // take part in the condition too. A group whose fields are all blank is an unset link and
        // passes.
        if (!value.isEmpty())
            g->allEmpty = false;
        g->cdtn += fkcCdtn(f, value);
        if (!insert) {
            // Fields marked |MLSort, are compared with the stored record by plain equality instead
            // of the expression used for the linked object. For other fields the copy takes over
            // everything gathered in cdtn so far, not just this field's term.
            if (f->fkCfg.contains(QLatin1String("|MLSort,"))) {
                QString one;
                CKpString::GetCdtnExpr(one, f, QString(), QStringLiteral("="), value, QStringLiteral(" and "));
                g->unchanged += one;
            } else {
                g->unchanged = g->cdtn;
            }
        }
        // Hidden fields still take part in the condition but are not named to the user. A group
        // with no visible field thus has an empty desc and is not queried below. A nonzero
        // hiddenKind makes qryHdn count as hidden in place of inpHdn.
        if (!(hiddenKind ? fkcMarked(f, "hidden", "qryHdn") : fkcMarked(f, "hidden", "inpHdn")))
            g->desc += f->fldCNName % QStringLiteral("=“") % value % QStringLiteral("”，");
    }
    const _st_adbdd_field_ *key = fields;
    for (const FkcGroup &g : groups) {
        if (g.cdtn.isEmpty() || g.allEmpty || g.desc.isEmpty())
            continue;
        bool found = false;
        int audited = 0;
        // The last four characters, "and ", are cut from the final " and ", so "x=1 and " becomes
        // "x=1 " and the statement ends properly.
        if (!KP_FindLinkedRow(quint32(g.idx), QStringLiteral("*"),
                              QStringLiteral(" where ") % g.open % QStringView(g.cdtn).first(g.cdtn.size() >= 4 ? g.cdtn.size() - 4 : g.cdtn.size()),
                              found, audited))
            return 0;
        if (found)
            continue;
        // The stored record is consulted only on an update. If the link has its own condition and
        // CheckFKCdtnRows returns 1, the values behind that condition differ from the stored ones,
        // so the old link gets no such allowance.
        if (!insert && !(!g.open.isEmpty() && CheckFKCdtnRows(g.first, pDoc, doIdx, rowSuffix) == 1) && key) {
            // the stored record may hold these values already: a link that no longer resolves stays
            const QString keyVal = fkcValue(pDoc, key->fldName + tail).trimmed();
            if (!keyVal.isEmpty()) {
                if (!KP_PageNumberOk(pDoc, key, keyVal, key->fldName + tail, rowLabel))
                    return 0;
                QString keyCdtn;
                CKpString::GetCdtnExpr(keyCdtn, key, QString(), QStringLiteral("="), keyVal, QString());
                // Asks for the row with this key that also holds the unchanged values. The terms
                // in unchanged end in " and ", so the key condition must come last and carry no
                // trailer.
                if (!fkcOpen(QStringLiteral("select * from [%1] where %2").arg(blk->tableName, g.unchanged + keyCdtn),
                             found))
                    return 0;
                if (found)
                    continue;
            }
        }
        QString desc = g.desc;
        // Each described field ends in a full-width comma, which is one QChar, so chopping one
        // removes the last separator.
        desc.chop(1);
        const QString prefix = rowLabel.isEmpty() ? QString() : QStringLiteral("第 %1 行中 ").arg(rowLabel);
        KP_FormInfoBox(prefix + u' ' + KP_InvalidFKText(quint32(g.idx), desc, audited));
        return 0;
    }
    return 1;
}

// Makes a hidden link value agree with the visible fields beside it. It builds a condition from
// the visible fields that the linked object shares, keeps the current hidden value if a row
// matches both, and otherwise takes the value of the first matching row. Returns 0 only when the
// configuration or a query fails; finding no row still returns 1.
int SyncHiddenFKValue(const QString &rowSuffix, kp::html::HtmlDocument *pDoc, quint32 doIdx,
                      const _st_adbdd_field_ *hid, int coFieldFlag, int insert)
{
    const QString tail = rowSuffix.isEmpty() ? QString() : u'_' + rowSuffix;
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    if (!hid || !blk || !pDoc)
        return 0;
    QString target, linkCdtn, text;
    int multi = 0;
    bool ok = false;
    const int s = fkcTarget(doIdx, pDoc, hid, tail, target, linkCdtn, multi, text, ok);
    if (!ok || s < 0)
        return 0;
    // True when a field links to the same object as the hidden one. As s is not negative here, an
    // unknown target, which gives -1, cannot match.
    auto linksS = [&](const _st_adbdd_field_ *f) {
        QString t, c, x;
        int m = 0;
        bool fine = false;
        return !f->fkCfg.isEmpty() && fkcTarget(doIdx, pDoc, f, tail, t, c, m, x, fine) == s && fine;
    };
    QString cdtn;
    bool counted = false, linkedFilled = false;
    for (const _st_adbdd_field_ *f = GetDOFields(doIdx); f; f = f->next) {
        if (f == hid || fkcMarked(f, "hidden", "inpHdn") || !kpsave::HasData(f) || kpsave::IsOperatorField(f) ||
            kpsave::IsNumericField(f) || (coFieldFlag && fkcMarked(f, "hidden", "qryHdn")))
            continue;
        const bool mlSort = f->fkCfg.contains(QLatin1String("|MLSort,"));
        // A field marked |MLSort, counts by where it links, any other by whether the linked object
        // has a field of the same name. Without this test the query could name columns the linked
        // object lacks.
        if (mlSort ? !linksS(f) : !KP_LinkedDOField(quint32(s), f->fldName))
            continue;
        counted = true;
        const QString v = fkcValue(pDoc, f->fldName + tail).trimmed();
        if (!linkedFilled && !v.isEmpty() && (mlSort || linksS(f)))
            linkedFilled = true;
        cdtn += CKpString::GetFKCdtnExpr(f, v);
    }
    // With no visible field to compare, there is nothing to derive the value from, so the hidden
    // element stays as it is.
    if (!counted)
        return 1;
    if (!linkCdtn.isEmpty())
        cdtn += linkCdtn + QStringLiteral(" and ");
    const QString hidElem = hid->fldName + tail;
    // All visible fields that link to this object are blank, so the user has cleared the link. The
    // hidden value is cleared with them, even if other shared fields are filled.
    if (!linkedFilled) {
        SetHtmlElemAttr(hidElem, pDoc, QStringLiteral("value"), QString());
        return 1;
    }
    QString own;
    CKpString::GetCdtnExpr(own, hid, QString(), QStringLiteral("="), fkcValue(pDoc, hidElem), QString());
    if (!insert) {
        const _st_adbdd_field_ *key = GetDOFields(doIdx);
        const QString keyVal = key ? fkcValue(pDoc, key->fldName + tail).trimmed() : QString();
        if (!keyVal.isEmpty()) {
            QString keyCdtn;
            CKpString::GetCdtnExpr(keyCdtn, key, QString(), QStringLiteral("="), keyVal, QString());
            bool found = false;
            if (!fkcOpen(QStringLiteral("select [%1] from [%2] where %3").arg(hid->fldName, blk->tableName, keyCdtn),
                         found))
                return 0;
            if (found)
                return 1;
        }
    }
    const QString col = u'[' + hid->fldName + u']';
    bool found = false;
    int audited = 0;
    // The current hidden value is tried first, because several rows may share the same visible
    // values. Taking the first row straight away could move the link to a different record.
    if (!KP_FindLinkedRow(quint32(s), col, QStringLiteral(" where ") + cdtn + own, found, audited))
        return 0;
    if (found)
        return 1;
    QString first;
    // Without the hidden value's own term, the condition would end in " and "; those five
    // characters are cut, so "x=1 and " becomes "x=1".
    if (!KP_FindLinkedRow(quint32(s), col, QStringLiteral(" where ") + cdtn.left(cdtn.size() - 5), found, audited,
                          &first))
        return 0;
    if (found)
        SetHtmlElemAttr(hidElem, pDoc, QStringLiteral("value"), first);
    else if (hid->fkCfg.contains(QLatin1String("|optional")))
        SetHtmlElemAttr(hidElem, pDoc, QStringLiteral("value"), QString());
    return 1;
}

// Turns one condition term into an equality against the value on the page. A term "obj.fld" names
// a field of another catalogued object, while a plain "fld" belongs to doIdx; doName tells the
// caller whose condition it is. Returns 0 when the object or the field is unknown.
int ParseFKCdtnTerm(kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &term, const QString &rowSuffix,
                    QString &doName, QString &cdtn)
{
    QString t = term;
    t.remove(QLatin1String(",canEmpty"));
    t.remove(QLatin1String(",nullIsValid"));
    int termDO = int(doIdx);
    QString field = t.trimmed();
    const qsizetype dot = field.indexOf(u'.');
    if (dot >= 0) {
        termDO = KP_FindDOByName(field.left(dot));
        if (termDO < 0)
            return 0;
        const _VIEW_ATTR_ *va = KP_GetViewAttr(quint32(termDO));
        doName = va ? va->doName : field.left(dot);
        field = field.mid(dot + 1);
    } else {
        const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
        doName = blk ? blk->tableName : QString();
    }
    const _st_adbdd_field_ *f = FindField(GetDOFields(quint32(termDO)), field);
    if (!f)
        return 0;
    // Only fields of the form's own object repeat per row: with suffix "3" they are read from
    // fld_3, while another object's field is read from its plain name.
    const QString elem = quint32(termDO) == doIdx && !rowSuffix.isEmpty() ? f->fldName + u'_' + rowSuffix : f->fldName;
    CKpString::GetCdtnExpr(cdtn, f, QString(), QStringLiteral("="), fkcValue(pDoc, elem), QStringLiteral(" and "));
    return 1;
}

// Returns 1 when, for some object named in the condition, no stored row has both the page's key
// and the page's condition values. Returns 0 when all rows match, and also for a fixCdtn link, a
// configuration with fewer than three parts, an unknown term or a failed query.
int CheckFKCdtnRows(const QString &fldName, kp::html::HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix)
{
    const _st_adbdd_field_ *f = FindField(GetDOFields(doIdx), fldName);
    if (!f)
        return 0;
    QString cfg = f->fkCfg;
    StripFKOptions(cfg);
    // A leading bar would give an empty first part and shift the positions read below.
    if (cfg.startsWith(u'|'))
        cfg.remove(0, 1);
    const QStringList parts = cfg.split(u'|');
    if (cfg.isEmpty() || parts.size() < 3)
        return 0;
    if (parts.at(0) != QLatin1String("condition"))
        return 1;
    if (parts.at(1) == QLatin1String("fixCdtn"))
        return 0;
    // The where form takes every part from the fourth on, the other forms just the third:
    // "condition|where|p|a|b" gives a and b, while "condition|p|a|b" gives only a.
    const QStringList terms = parts.at(1) == QLatin1String("where") ? parts.mid(3) : parts.mid(2, 1);
    QMap<QString, QString> byDO;
    for (const QString &term : terms) {
        if (term.trimmed().isEmpty())
            continue;
        QString name, c;
        if (!ParseFKCdtnTerm(pDoc, doIdx, term, rowSuffix, name, c)) {
            WriteDiagLog(g_pDiagnose, QStringLiteral("字段 %1 的外键条件 %2 中的 %3 不存在").arg(fldName, f->fkCfg, term));
            return 0;
        }
        // Terms of the same object are joined, so each object is queried once and a single row
        // must satisfy all of its terms.
        byDO[name] += c;
    }
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    for (auto it = byDO.cbegin(); it != byDO.cend(); ++it) {
        const bool own = blk && it.key() == blk->tableName;
        const int idx = own ? int(doIdx) : KP_FindDOByName(it.key());
        const _st_adbdd_field_ *key = idx >= 0 ? GetDOFields(quint32(idx)) : nullptr;
        if (!key)
            return 0;
        const QString elem = own && !rowSuffix.isEmpty() ? key->fldName + u'_' + rowSuffix : key->fldName;
        QString keyCdtn;
        CKpString::GetCdtnExpr(keyCdtn, key, QString(), QStringLiteral("="), fkcValue(pDoc, elem), QStringLiteral(" and "));
        const QString &entry = it.value();
        bool found = false;
        // The key condition ends in " and " to lead into the terms, whose own last five characters
        // are cut. One object without a matching row settles the answer, and the rest are not
        // queried.
        if (!fkcOpen(QStringLiteral("select * from %1 where %2").arg(it.key(), keyCdtn + entry.left(entry.size() - 5)),
                     found))
            return 0;
        if (!found)
            return 1;
    }
    return 0;
}
