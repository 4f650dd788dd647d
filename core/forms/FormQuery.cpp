// The query form's conditions and the list SELECT built around them.
#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FieldSql.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormSql.h"
#include "core/base/FieldKinds.h"
#include "core/forms/QryCdtn.h"
#include "platform/db/DbConnection.h"

namespace {

bool fqryStarts(const QString &t, const char *p) { return t.startsWith(QLatin1String(p), Qt::CaseInsensitive); }

// The field of the queried object with that name (same length, case ignored); the user and role
// objects end at their first separator.
const _st_adbdd_field_ *fqryQueriedField(quint32 qryDO, bool userOrRole, const QString &name)
{
    // The separator test comes before the name test, so for the user and role objects nothing
    // behind the first separator can be found.
    for (const _st_adbdd_field_ *g = GetDOFields(qryDO); g; g = g->next) {
        if (userOrRole && KP_IsSeparator(g))
            return nullptr;
        if (g->fldName.size() == name.size() && g->fldName.compare(name, Qt::CaseInsensitive) == 0)
            return g;
    }
    return nullptr;
}

// The dataType "printonly" and the leading "password" ignore case, while the contains tests are
// case-sensitive and match anywhere in the text.
bool fqrySkipped(const _st_adbdd_field_ *f)
{
    // a password (stored as a digest) is never a condition
    return f->keyType == u'1' || KP_IsSeparator(f) || f->inputCtrl.startsWith(QLatin1String("password"), Qt::CaseInsensitive) || f->dataType.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
           f->inputCtrl.contains(QLatin1String("|printonly|")) || f->inputCtrl.contains(QLatin1String("hidden")) ||
           f->inputCtrl.contains(QLatin1String("inpHdn")) || f->dataType.contains(QLatin1String("image")) ||
           f->dataType.contains(QLatin1String("attach"));
}

// A range yields two of these, any other value one.
struct FqryTerm {
    QString op, value, word;  // operator for the condition builder, value, match-way caption
};

}  // namespace

// Walks the page object's fields and turns each filled one that the queried object also has into
// SQL in terms, readable text in text and, when cdtns is set, a record. The three are built from
// the same parts and must stay in step. Each term ends with a joint, which the caller has to cut
// off after the last one. A refused value ends the walk with an empty result.
QString _stQryCfgParam::CreateQueryCondition(kp::html::HtmlDocument *doc, quint32 pageDO, quint32 qryDO,
                                             int detailRow, int exact)
{
    QString terms, text;
    // cdtns may already hold records of the caller; a refusal cuts the list back to this size and
    // leaves those alone.
    const qsizetype recordsBefore = cdtns ? cdtns->size() : 0;
    auto refuse = [&](const QString &message, const _st_adbdd_field_ *f) {
        KP_FormInfoBox(message);
        if (f)
            KP_PageFocus(doc, detailRow ? f->fldName + QStringLiteral("_0") : f->fldName);
        // Nothing of a refused form stays: the list is queried without its conditions.
        if (cdtns)
            cdtns->resize(recordsBefore);
        if (cdtnText)
            cdtnText->clear();
        return QString();
    };
    const _st_adbdd_do_ *blk = GetDOBlock(pageDO);
    const QString list = blk ? (g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql) : QString();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(pageDO);
    CKpDOHooker *hooker = va ? va->hooker : nullptr;
    const bool userOrRole = qryDO && (qryDO == g_nUserDOID || qryDO == g_nRoleDOID);
    const QString joint = QStringLiteral(" <b>并且</b> ");

    for (_st_adbdd_field_ *f = GetDOFields(pageDO); f; f = f->next) {
        // The hooker sees the field before any test below, so it can also handle fields that would
        // be skipped. Its answer 1 means the field is done, with whatever it added to terms and
        // text.
        if (hooker && hooker->ProcQryCdtnField(terms, text, f, qryDO) == 1)
            continue;
        if (userOrRole && KP_IsSeparator(f))
            break;
        if (!fqryQueriedField(qryDO, userOrRole, f->fldName) || fqrySkipped(f))
            continue;
        // On a detail page the conditions are read from the first row, whose elements carry the
        // suffix "_0".
        const QString elem = detailRow ? f->fldName + QStringLiteral("_0") : f->fldName;
        QString value = KP_PageValue(doc, elem);
        if (value.isEmpty())
            continue;
        if (value.size() > kQryValueMax)
            return refuse(QStringLiteral("查询条件“%1”过长\n\n条件内容不能超过 %2 个字符！").arg(value).arg(kQryValueMax), f);
        if (!DbIsStorableText(value))
            return refuse(QryUnstorableMessage(f), f);
        if (fqryStarts(f->inputCtrl, "checkbox")) {
            // "." means the box sets no condition. ".." asks for the stored value "." and is
            // translated before the term is built.
            if (value == QLatin1String("."))
                continue;
            if (value == QLatin1String(".."))
                value = QStringLiteral(".");
        }

        const QString &t = f->dataType;
        QList<FqryTerm> parts;
        // Condition class used for the match-way lookup below: 1 for text and months, 2 for
        // numbers, 3 for dates and times, 6 for an end date. Class 2 also switches the value to
        // number formatting.
        int cls = 1;
        QString colExpr;
        // A date, month or time: blanks around it go; a value longer than the type's form is a range
        // ("至") or the type's form with more (a time after a date), else it is refused.
        bool badDate = false;
        auto dateForm = [&](QString &v, int longer) {
            v = v.trimmed();
            QString norm;
            if (v.size() <= longer)
                return true;
            if (!kpsave::NormalizeFormDate(t, v, norm))
                return false;
            v = norm;
            return true;
        };
        auto range = [&](int longer) {
            // Anything within the type's own length is left to the caller, which chooses between
            // "=" and "like".
            if (value.size() <= longer)
                return false;
            // For a date, "2024-01-01至2024-01-31" has 21 characters, more than 10, and becomes >=
            // "2024-01-01" and <= "2024-01-31". The separator is one character, hence at + 1.
            const qsizetype at = value.indexOf(QStringLiteral("至"));
            if (at >= 0) {
                QString from = value.left(at), to = value.mid(at + 1);
                badDate = !dateForm(from, longer) || !dateForm(to, longer);
                parts = {{QStringLiteral(">="), from, QStringLiteral("大于等于")},
                         {QStringLiteral("<="), to, QStringLiteral("小于等于")}};
                return true;
            }
            // The value is normalized in place, so the caller's length test after a false return
            // sees the new form. A failure is only flagged, because a lambda cannot leave the
            // method.
            badDate = !dateForm(value, longer);
            return false;
        };
        const bool dateKind = fqryStarts(t, "month") || fqryStarts(t, "date") || fqryStarts(t, "time");
        if (dateKind && !fqryStarts(t, "endDate")) {
            value = value.trimmed();
            // A value of blanks alone counts as not filled.
            if (value.isEmpty())
                continue;
        }
        if (fqryStarts(t, "month")) {
            // "2024-03" has 7 characters and is compared with "="; a shorter "2024" searches with
            // "like".
            if (!range(7))
                parts = {value.size() == 7 ? FqryTerm{QStringLiteral("="), value, QStringLiteral("等于")}
                                           : FqryTerm{QStringLiteral("like"), value, QStringLiteral("包含")}};
        } else if (fqryStarts(t, "char") || fqryStarts(t, "varchar")) {
            parts = {exact ? FqryTerm{QStringLiteral("="), value, QStringLiteral("等于")}
                           : FqryTerm{QStringLiteral("like"), value, QStringLiteral("包含")}};
        } else if (fqryStarts(t, "endDate")) {
            // Takes the value as the upper limit of a period and never splits it into a range.
            cls = 6;
            parts = {{QStringLiteral("<="), value, QStringLiteral("截止到")}};
        } else if (fqryStarts(t, "datetime")) {
            // Must be tested before "date", which is a prefix of "datetime" and would take these
            // fields with the shorter length.
            cls = 3;
            if (!range(19))
                parts = {value.size() == 18 ? FqryTerm{QStringLiteral("="), value, QStringLiteral("等于")}
                                            : FqryTerm{QStringLiteral("like"), value, QStringLiteral("包含")}};
        } else if (fqryStarts(t, "date") || fqryStarts(t, "time")) {
            cls = 3;
            // A full "2024-01-05" is matched with "=", a part such as "2024-01" with "like".
            if (!range(10))
                parts = {value.size() == 10 ? FqryTerm{QStringLiteral("="), value, QStringLiteral("等于")}
                                            : FqryTerm{QStringLiteral("like"), value, QStringLiteral("包含")}};
        } else {
            cls = 2;
            // A number that is none would be "(1=0)" and list nothing without a word.
            if (!KP_IsPlainNumber(value.trimmed()))
                return refuse(QStringLiteral("“%1”的格式不正确，请重新填写！").arg(f->fldCNName), f);
            QString item;
            // The condition needs the expression behind the column, since the list may compute it
            // under the field's name. When the list has no such item, the field name stands in; a
            // plain column is put in brackets.
            CKpString::ParseSelectClause(list, nullptr, f->fldName, item);
            if (item.isEmpty())
                item = f->fldName;
            CKpString::GetFldPart(item, colExpr);
            if (colExpr.compare(f->fldName, Qt::CaseInsensitive) == 0)
                colExpr = QStringLiteral("[%1]").arg(f->fldName);
            parts = {{QStringLiteral("="), value, QStringLiteral("等于")}};
        }

        // Checked before the loop below, so no half of a bad range reaches terms.
        if (badDate)
            return refuse(QStringLiteral("“%1”的格式不正确，请重新填写！").arg(f->fldCNName), f);
        for (const FqryTerm &p : std::as_const(parts)) {
            // The SQL gets six decimals, "12.5" becoming "12.500000", while the readable text and
            // the record keep what the user typed.
            const QString sqlValue = cls == 2 ? QString::number(p.value.trimmed().toDouble(), 'f', 6) : p.value;
            QString term;
            CKpString::GetCdtnExpr(term, f, cls == 2 ? colExpr : QString(), p.op, sqlValue, QStringLiteral(" and "));
            terms += term;
            // The readable text is written into the page as it stands.
            text += f->fldCNName.toHtmlEscaped() + u' ' + p.word + u' ' + p.value.toHtmlEscaped() + joint;
            if (cdtns) {
                _st_QryCdtn rec;
                rec.field = f;
                rec.matchIdx = GetMatchWayIdx(_st_MatchWay{cls, p.word, QString()}, 1);
                rec.matchObj = p.value.left(kQryValueMax);
                rec.combinWay = 1;
                cdtns->append(rec);
            }
        }
    }
    if (cdtnText)
        *cdtnText = text;
    // Added after the walk, even when no field was filled, and without an entry in the readable
    // text.
    terms += GetValueListCdtn(nullptr, qryDO, false, 2);
    terms += GetOperatorFilter(pageDO, false, 2, nullptr);
    return terms;
}

// Rebuilds *sql around its old column list: the text before " from " is kept, table and conditions
// are written anew, and the old grouping and ordering are put back. With "select a from x where
// b=1 order by a" and table T, the result begins "select a from T" and ends " order by a"; the old
// condition is dropped. Without sql or the object's block nothing changes.
void _stQryCfgParam::CreateListQuerySql(kp::html::HtmlDocument *doc, quint32 doIdx, int exact, int fromPage)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doIdx);
    if (!sql || !blk)
        return;
    const QString old = *sql;
    const qsizetype from = old.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
    QString text = (from < 0 ? old : old.left(from)) + QStringLiteral(" from ") + blk->tableName + QStringLiteral(" where ");
    if (fromPage)
        text += CreateQueryCondition(doc, doIdx, doIdx, 0, exact);
    else if (navCdtn)
        text += *navCdtn;
    if (!blk->fixedCdtn.isEmpty())
        text += blk->fixedCdtn + QStringLiteral("  and  ");
    // Takes off the unused end. With no condition at all, " where " has 7 characters and one blank
    // remains, so the statement has no where; after a fixed condition the same holds for "  and
    // ".
    text.chop(6);
    // " group by " is looked for first because it stands before " order by "; cutting there
    // carries both over.
    qsizetype tail = old.indexOf(QLatin1String(" group by "), 0, Qt::CaseInsensitive);
    if (tail < 0)
        tail = old.indexOf(QLatin1String(" order by "), 0, Qt::CaseInsensitive);
    if (tail >= 0)
        text += old.mid(tail);
    if (cdtnText) {
        if (cdtnText->isEmpty())
            *cdtnText = QStringLiteral("全部");
        else
            cdtnText->chop(11);
    }
    *sql = text;
}
