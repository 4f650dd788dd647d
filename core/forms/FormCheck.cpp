/*
 * Checks the values on a page against the definitions and attributes of a data object and stops at
 * the first failure; the check functions return 1 to go on and 0 to stop. CheckRequiredFields
 * walks the fields, tests numbers and duplicates on the way and ends with CheckUniqueFields,
 * handing on the condition that leaves the edited record out. CheckFieldRelations is a separate
 * entry that compares fields with one another. A row suffix addresses one detail row, an empty
 * suffix the main record.
 */
#include "core/forms/FormCheck.h"

#include "core/base/KpCatalog.h"
#include "core/base/FieldKinds.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FKCheck.h"
#include "core/forms/FormEnv.h"
#include "core/forms/ModCfgReader.h"
#include "platform/win/MessageBoxService.h"
#include "platform/db/dialect/DateFormat.h"
#include "platform/win/MessageBoxService.h"

#include <QStringList>

namespace {

// The value after key in the attribute text, up to the next "|"; found tells whether the key is there.
QString formCheckAttrValue(const QString &attrs, const QString &key, bool &found)
{
    // The key is looked for as plain text and its first occurrence counts. From "lt=a,b|x" the key
    // "lt=" gives "a,b"; without a closing bar the rest of the text is taken.
    const int at = attrs.indexOf(key);
    found = at >= 0;
    if (!found)
        return QString();
    const int from = at + key.size();
    const int end = attrs.indexOf(u'|', from);
    return attrs.mid(from, end < 0 ? -1 : end - from);
}

// Field "price" in row "3" is the control "price_3"; the main record uses the bare field name.
QString formCheckElemName(const QString &field, const QString &rowSuffix)
{
    return rowSuffix.isEmpty() ? field : field + u'_' + rowSuffix;
}

QString formCheckValue(HtmlDocument *pDoc, const QString &field, const QString &rowSuffix)
{
    return GetHtmlElemAttr(formCheckElemName(field, rowSuffix), pDoc, QStringLiteral("value"));
}

// "month" is not among these types, so months are compared as text.
bool formCheckIsDateType(const QString &type)
{
    return type.startsWith(QLatin1String("date"), Qt::CaseInsensitive) ||
           type.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive) ||
           type.startsWith(QLatin1String("time"), Qt::CaseInsensitive);
}

// -1, 0 or 1 as a (of field fa) is less than, equal to or greater than b (of fb): dates when fb is
// date-like, texts ignoring case when fa is a text or month, else numbers.
int formCheckCompare(const _st_adbdd_field_ *fa, const _st_adbdd_field_ *fb, const QString &a, const QString &b)
{
    if (formCheckIsDateType(fb->dataType)) {
        const QDateTime da = DbJet::parseDate(a), db = DbJet::parseDate(b);
        return da < db ? -1 : (db < da ? 1 : 0);
    }
    if (fa->dataType.startsWith(QLatin1String("char"), Qt::CaseInsensitive) ||
        fa->dataType.startsWith(QLatin1String("varchar"), Qt::CaseInsensitive) ||
        fa->dataType.startsWith(QLatin1String("month"), Qt::CaseInsensitive)) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (y < x ? 1 : 0);
}

// One "lt=" (orEqual false) or "let=" relation: B must be greater than (or not less than) A.
int formCheckOrder(HtmlDocument *pDoc, quint32 doIdx, _st_adbdd_field_ *fields, const QString &list,
                   const QString &rowSuffix, const QString &rowLabel, bool orEqual)
{
    const QStringList names = list.split(u',');
    if (names.size() < 2) {
        KP_FormInfoBox(QStringLiteral("字段大小关系配置错误"));
        return 0;
    }
    // The first name is A, the smaller side, and the second is B; further names are ignored.
    _st_adbdd_field_ *fa = FindField(fields, names[0].trimmed());
    _st_adbdd_field_ *fb = FindField(fields, names[1].trimmed());
    if (!fa || !fb) {
        KP_FormInfoBox(QStringLiteral("字段大小关系配置错误，指定的字段不存在"));
        return 0;
    }
    const QString a = formCheckValue(pDoc, fa->fldName, rowSuffix);
    const QString b = formCheckValue(pDoc, fb->fldName, rowSuffix);
    // A missing value passes, since a relation needs two values; whether a field may be empty is
    // for CheckRequiredFields to judge.
    if (a.isEmpty() || b.isEmpty())
        return 1;
    if (formCheckIsDateType(fb->dataType) && !formCheckIsDateType(fa->dataType)) {
        KP_FormInfoBox(QStringLiteral("字段大小关系配置错误，日期型与非日期型不能比较"));
        return 0;
    }
    // With A = 5 and B = 3 the comparison gives 1 and c is -1, which fails both relations. Equal
    // values give 0, which passes "let=" but not "lt=".
    const int c = -formCheckCompare(fa, fb, a, b);   // B against A
    if (orEqual ? c >= 0 : c > 0)
        return 1;
    QString msg;
    if (!rowSuffix.isEmpty()) {
        // In a detail row the message also names the detail, but only when the main object has at
        // least two, as one alone needs no telling apart. The main object is the one named by the
        // detail's data source.
        const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
        const int mainIdx = blk ? KP_FindDOByName(blk->dataSource) : -1;
        const _VIEW_ATTR_ *mainVa = mainIdx > 0 ? KP_GetViewAttr(quint32(mainIdx)) : nullptr;
        if (mainVa && mainVa->detailDO[0] && mainVa->detailDO[1])
            msg = (orEqual ? QStringLiteral(" 【%1】 第 %2 行的 “%3” 必须大于等于 “%4”")
                           : QStringLiteral(" 【%1】 第 %2 行的 “%3” 必须大于 “%4”"))
                      .arg(GetCtmDetailName(int(doIdx), mainIdx), rowLabel, fb->fldCNName, fa->fldCNName);
        else
            msg = (orEqual ? QStringLiteral(" 第 %1 行的 “%2” 必须大于等于“%3”")
                           : QStringLiteral(" 第 %1 行的 “%2” 必须大于 “%3”"))
                      .arg(rowLabel, fb->fldCNName, fa->fldCNName);
    } else {
        msg = (orEqual ? QStringLiteral("“%1” 必须大于等于 “%2”") : QStringLiteral("“%1” 必须大于 “%2”"))
                  .arg(fb->fldCNName, fa->fldCNName);
    }
    KP_FormInfoBox(msg);
    FocusHtmlElem(formCheckElemName(fb->fldName, rowSuffix), pDoc);
    return 0;
}

} // namespace

// Reads up to three attributes in turn, "notEqual=", "lt=" and "let=". Without a definition block
// or a page there is nothing to check, which counts as passed.
int CheckFieldRelations(HtmlDocument *pDoc, quint32 doIdx, const QString &rowSuffix, const QString &rowLabel)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    if (!blk || !pDoc)
        return 1;
    const QString &attrs = blk->doAttrs;
    bool found = false;
    const QString notEqual = formCheckAttrValue(attrs, QStringLiteral("notEqual="), found);
    if (found) {
        QString ref;
        bool haveRef = false;
        const _st_adbdd_field_ *prev = nullptr;
        for (const QString &raw : notEqual.split(u',')) {
            const QString name = raw.trimmed();
            if (name.isEmpty())
                continue;
            const _st_adbdd_field_ *f = FindField(fields, name);
            if (!f) {
                KP_FormInfoBox(QStringLiteral("字段相等关系配置错误"));
                return 0;
            }
            const QString v = formCheckValue(pDoc, name, rowSuffix);
            // For the values empty, 5 and 5, the second replaces the empty reference and the third
            // equals it and fails. Two empty values therefore do not count as equal.
            if (!haveRef || ref.isEmpty()) {
                // an empty reference is replaced by the next value
                ref = v;
                haveRef = true;
            } else if (v == ref) {
                const QString msg = rowSuffix.isEmpty()
                                        ? QStringLiteral("“%1” 不能与 “%2” 相同").arg(prev->fldCNName, f->fldCNName)
                                        : QStringLiteral(" 第 %1 行的 “%2” 不能与 “%3” 相同")
                                              .arg(rowLabel, prev->fldCNName, f->fldCNName);
                KP_FormInfoBox(msg);
                FocusHtmlElem(formCheckElemName(name, rowSuffix), pDoc);
                return 0;
            }
            prev = f;
        }
    }
    // found is set anew by each lookup, so it has to be tested before the next one.
    const QString lt = formCheckAttrValue(attrs, QStringLiteral("lt="), found);
    if (found && !formCheckOrder(pDoc, doIdx, fields, lt, rowSuffix, rowLabel, false))
        return 0;
    const QString let = formCheckAttrValue(attrs, QStringLiteral("let="), found);
    if (found && !formCheckOrder(pDoc, doIdx, fields, let, rowSuffix, rowLabel, true))
        return 0;
    return 1;
}

namespace {

int formCheckNumberOk(HtmlDocument *pDoc, const _st_adbdd_field_ *fld, const QString &value,
                      const QString &rowSuffix)
{
    return KP_PageNumberOk(pDoc, fld, value, formCheckElemName(fld->fldName, rowSuffix), QString());
}

} // namespace

// Returns 1 when the field is not listed for the check, when there is no data agent, or when the
// agent finds no duplicate. extra is passed on to the search; CheckRequiredFields uses it to leave
// the edited record out.
int CheckDupField(quint32 doIdx, const _st_adbdd_field_ *fld, const QString &value, const QString &extra)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    // The comma added to the list lets its last name be found in the same way as the others.
    if (!blk || !fld || !(blk->dupCheckCfg + u',').contains(fld->fldName + u','))
        return 1;
    if (!g_pDataAgent || !g_pDataAgent->IsDup(blk->tableName, fld, value, extra))
        return 1;
    KP_FormInfoBox(QStringLiteral("%1=“%2” 的记录已存在!").arg(fld->fldCNName, value));
    return 0;
}

// Each group between semicolons is a set of fields whose combined values may occur once:
// "a,b;c|confirm|" tests a with b, then c alone. |confirm| turns the refusal into a question.
// extra, when given, joins each group's condition.
int CheckUniqueFields(quint32 doIdx, HtmlDocument *pDoc, const QString &rowSuffix, const QString &extra)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    if (!blk)
        return 1;
    const QString cfg = blk->uniqueCfg.trimmed();
    if (cfg.isEmpty())
        return 1;
    _st_adbdd_field_ *fields = GetDOFields(doIdx);
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIdx);
    const QString doCap = va ? va->caption : QString();
    const QString base = QStringLiteral("select top 1 * from [%1] where ").arg(blk->tableName);
    for (QString group : cfg.split(u';')) {
        if (group.trimmed().isEmpty())
            continue;
        QString cdtn = extra.isEmpty() ? QString() : extra + QStringLiteral(" and ");
        QString text;
        bool allEmpty = true;
        const bool confirm = group.contains(QLatin1String("|confirm|"));
        group.remove(QLatin1String("|confirm|"));
        for (const QString &raw : group.split(u',')) {
            const QString name = raw.trimmed();
            if (name.isEmpty())
                continue;
            const _st_adbdd_field_ *f = FindField(fields, name);
            // A name that is unknown, or differs in length from the field found, ends the check as
            // failed without a message here.
            if (!f || f->fldName.size() != name.size())
                return 0;
            const QString v = formCheckValue(pDoc, f->fldName, rowSuffix).trimmed();
            // The number check comes first, because the value goes into the SQL condition next.
            if (!formCheckNumberOk(pDoc, f, v, rowSuffix))
                return 0;
            if (!v.isEmpty())
                allEmpty = false;
            text += f->fldCNName + QStringLiteral("=“") + v + QStringLiteral("”，");
            QString part;
            CKpString::GetCdtnExpr(part, f, QString(), QStringLiteral("="), v, QStringLiteral(" and "));
            cdtn += part;
        }
        // A group left entirely blank is not searched for. If just some of its fields are blank,
        // it is.
        if (allEmpty)
            continue;
        // Cuts the joiner " and " asked for above, and the comma at the end of the readable text.
        cdtn.chop(5);
        text.chop(1);
        CKpRs rs;
        // A failed query counts as a failed check, so a duplicate that could not be ruled out does
        // not pass.
        if (!rs.GetRs(base + cdtn))
            return 0;
        if (rs.IsEOF())
            continue;
        if (confirm) {
            // The second button, No, is the default, so going on takes a deliberate Yes. The
            // remaining groups are then still checked.
            if (KP_AfxMessageBox(QStringLiteral("%1 的 【%2】 已经存在，是否要继续录入当前信息？").arg(text, doCap),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return 0;
            continue;
        }
        KP_FormInfoBox(QStringLiteral("%1 的 【%2】 已经存在").arg(text, doCap));
        return 0;
    }
    return 1;
}

// Walks the fields in the order of the definitions. Filled fields and those of a detail row are
// tested for number and duplicate; empty fields of the main record must have a reason to be empty.
// Empty cells of a detail row are thus not reported as missing here.
int CheckRequiredFields(quint32 doIdx, HtmlDocument *pDoc, const QString &rowSuffix, int modify)
{
    QString exclusion;
    bool excluded = false;
    for (const _st_adbdd_field_ *f = GetDOFields(doIdx); f; f = f->next) {
        // On a new record, fields with key type 1 are left out.
        if (!modify && f->keyType == u'1')
            continue;
        if (f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
            f->inputCtrl.contains(QLatin1String("|printonly|")))
            continue;
        if (f->dataType.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
            f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive))
            continue;
        QString value = formCheckValue(pDoc, f->fldName, rowSuffix).trimmed();
        if (!rowSuffix.isEmpty() || !value.isEmpty()) {
            if (!formCheckNumberOk(pDoc, f, value, rowSuffix))
                return 0;
            // When modifying, the first field to get here identifies the record. Its "<>"
            // condition keeps the record from counting as its own duplicate, so that field must
            // come before the ones it protects. It gets no duplicate check itself.
            if (modify && !excluded) {
                CKpString::GetCdtnExpr(exclusion, f, QString(), QStringLiteral("<>"), value, QString());
                excluded = true;
                continue;
            }
            if (f->inputCtrl.startsWith(QLatin1String("checkbox"), Qt::CaseInsensitive) && value == QLatin1String(".."))
                value = QStringLiteral(".");
            if (!CheckDupField(doIdx, f, value, exclusion))
                return 0;
            continue;
        }
        // The user could not fill in a hidden control, so an empty one is let through.
        if (f->inputCtrl.contains(QLatin1String("hidden")) || f->inputCtrl.contains(QLatin1String("inpHdn")))
            continue;
        // the modify page writes password controls empty: empty means unchanged
        if (modify && f->inputCtrl.startsWith(QLatin1String("password"), Qt::CaseInsensitive))
            continue;
        // The page can overrule the definition: an optional field whose control carries
        // optional=false must be filled in after all.
        if (f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            QString ext;
            GetHtmlElemExtAttr(pDoc, f->fldName, QStringLiteral("optional"), ext);
            if (ext != QLatin1String("false"))
                continue;
        }
        // the caption cell, unless a detail's column of the same name holds one too: then the field's caption
        const QString cell = QStringLiteral("tdfn_") + f->fldName;
        QString caption = HtmlElemExists(cell, pDoc) ? GetHtmlElemAttr(cell, pDoc, QStringLiteral("innerTEXT")) : f->fldCNName;
        // The caption on the page may carry a check mark in front and an asterisk behind, which do
        // not belong in the message.
        if (caption.startsWith(u'√'))
            caption.remove(0, 1);
        if (caption.endsWith(u'*'))
            caption.chop(1);
        KP_FormInfoBox(QStringLiteral(" “%1” 不能为空 ！").arg(caption));
        FocusHtmlElem(f->fldName, pDoc);
        return 0;
    }
    // The groups come last: by now the exclusion condition is complete and the single fields have
    // passed.
    return CheckUniqueFields(doIdx, pDoc, rowSuffix, exclusion);
}
