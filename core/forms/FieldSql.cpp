/*
 * Builds SQL text from the loaded definitions of a data object, addressed by its catalogue index:
 * the table to write, the row key, the condition that finds a row by its key, and the filters set
 * by the user's rights. GetDOSelectClause and GetIDColsCdtn share one format, key columns joined
 * by "|", so a change to one needs the other. parseFKConfig turns a field's configuration text
 * into a linked data object and a condition, then adds the filters of GetValueListCdtn and
 * GetOperatorFilter for that object. Both filters end in a joiner, which the combining code must
 * cut.
 */
#include "core/forms/FieldSql.h"

#include "core/base/FieldKinds.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/base/DataDefine.h"
#include "core/forms/FormEnv.h"
#include "platform/win/MessageBoxService.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringBuilder>

namespace {

// Marker for 1900 dates. GetIDColsCdtn first maps such a date or month to it, then to one fixed
// form, "1900-01-01" or "1900-01".
const QString kInitial = QStringLiteral("期初");

// Mode 2 gives six characters, other modes five. Code that cuts a joiner by length must know which
// one it asked for.
QString joiner(int mode)
{
    return mode == 2 ? QStringLiteral(" and  ") : QStringLiteral(" and ");
}

// Tests the start of the type, so options behind the name do no harm. "datetime" also begins with
// "date" and has to be ruled out, or GetIDColsCdtn would format it without its time.
bool isDateOnly(const QString &t)
{
    return (t.startsWith(QLatin1String("date"), Qt::CaseInsensitive) && !t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive))
           || t.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive);
}

// Wider than isDateOnly: types that carry a time count too.
bool isDateLike(const QString &t)
{
    return t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("date"), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("endDate"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("time"), Qt::CaseInsensitive);
}

// "month" counts as text. The answer decides whether an empty string, besides null, stands for a
// missing value.
bool isTextType(const QString &t)
{
    return t.startsWith(QLatin1String("char"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("varchar"), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("month"), Qt::CaseInsensitive);
}

// A displayed date (and time): year first, "-" or "/" between the parts.
bool parseDisplayed(const QString &text, QDateTime &out)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that took no part give empty text, which toInt turns into 0, so "2024/3/5" becomes
    // 2024-03-05 00:00:00.
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern limits the digits, not the ranges: "2024-13-01" matches it and is refused here.
    // out keeps its old value on failure.
    if (!d.isValid() || !t.isValid())
        return false;
    out = QDateTime(d, t);
    return true;
}

// Takes a bare time, or a displayed date whose time part is used: "2024-03-05 9:05" gives
// 09:05:00. A bare "25:00" fits the pattern but fails isValid, and out is then an invalid time.
bool fieldParseTime(const QString &text, QTime &out)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        QDateTime dt;
        if (!parseDisplayed(text, dt))
            return false;
        out = dt.time();
        return true;
    }
    out = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return out.isValid();
}

// A zero global means that object is not set, so index 0 is not taken for the user or role object.
bool fieldIsUserOrRole(quint32 doid)
{
    return (g_nUserDOID && doid == g_nUserDOID) || (g_nRoleDOID && doid == g_nRoleDOID);
}

// The "|"-separated parts: an empty part between two "|" counts, a leading or trailing "|" adds none.
QStringList barParts(QString text)
{
    // One bar is cut at each end: "|a||b|" gives a, an empty part and b.
    if (text.startsWith(u'|'))
        text.remove(0, 1);
    if (text.endsWith(u'|'))
        text.chop(1);
    // Splitting an empty string would give one empty part, and the caller decides by the number of
    // parts.
    if (text.isEmpty())
        return {};
    return text.split(u'|');
}

// Index of the catalogue entry whose doName equals name; -1 when none. Loads its field list.
int loadedDO(const QString &name)
{
    const int idx = KP_FindDOByName(name);
    // The sign is tested before the cast, which would turn -1 into a huge index. The result of the
    // load is not passed on: an index of 0 or more says that the name is known, not that there are
    // fields.
    if (idx >= 0 && !GetDOFields(quint32(idx))) {
        CKpRs rs;
        EnsureDOLoaded(idx, rs);
    }
    return idx;
}

// Unlike loadedDO this reports a failed load; true means that GetDOFields has a list to give.
bool ensureFieldDOLoaded(quint32 idx)
{
    if (GetDOFields(idx))
        return true;
    CKpRs rs;
    return EnsureDOLoaded(int(idx), rs) && GetDOFields(idx);
}

} // namespace

// For a view the table behind it is written: "v_order" with a data source that names "order" gives
// "order". The view's own name stays when the source yields no name or carries |notChgDSTbl|. An
// unknown index gives an empty string.
QString GetDOUpdTable(quint32 doid)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    if (!blk)
        return QString();
    QString name;
    int isFn = 0;
    ParseDOSource(doid, name, nullptr, isFn);
    if (name.isEmpty() || !blk->tableName.startsWith(QLatin1String("v_"), Qt::CaseInsensitive)
        || blk->dataSource.contains(QLatin1String("|notChgDSTbl|")))
        return blk->tableName;
    return name;
}

void KP_BindDataEnvToDefinitions()
{
    if (!g_stDbEnv.doTable)
        g_stDbEnv.doTable = [](int d) {
            const QString t = GetDOUpdTable(quint32(d));
            return t.isEmpty() ? GetDOTableName(quint32(d)) : t;
        };
    // The head of the field list serves as the key field, so the order of the definitions matters,
    // as it does in GetDOSelectClause without idCols.
    if (!g_stDbEnv.doKeyField)
        g_stDbEnv.doKeyField = [](int d) -> const _st_adbdd_field_ * { return GetDOFields(quint32(d)); };
    if (!g_stDbEnv.doSource)
        g_stDbEnv.doSource = [](int d) {
            const _st_adbdd_do_ *blk = GetDOBlock(quint32(d));
            return blk ? blk->dataSource : QString();
        };
}

// Without convert the columns come back as "a+'|'+b", the text GetIDColsCdtn takes apart again.
// With convert, column names are replaced by their select-list expressions, wrapped for dates or
// nulls as the database needs.
QString GetDOSelectClause(quint32 doid, bool convert)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const _st_adbdd_field_ *head = GetDOFields(doid);
    if (!blk)
        return QString();
    const qsizetype at = blk->doAttrs.indexOf(QLatin1String("idCols=|"));
    // Without listed key columns the first field is the row key.
    if (at < 0)
        return head ? QStringLiteral("%1 as kpRowID").arg(head->fldName) : QString();
    // 8 is the length of "idCols=|". From "idCols=|a,b|" the list is "a,b"; without a closing bar
    // it runs to the end of the text.
    const qsizetype from = at + 8;
    const qsizetype stop = blk->doAttrs.indexOf(u'|', from);
    const QStringList cols = (stop < 0 ? blk->doAttrs.mid(from) : blk->doAttrs.mid(from, stop - from)).split(u',', Qt::SkipEmptyParts);
    if (!convert)
        return cols.join(QLatin1String("+'|'+"));
    // The select list follows g_nDbKind alone, while the convert/isnull syntax also needs a
    // nonzero g_nRunMode.
    const bool server = g_nDbKind != 0 && g_nRunMode != 0;
    const QString list = g_nDbKind == 0 ? blk->selectListJet : blk->selectListSql;
    QStringList out;
    for (const QString &raw : cols) {
        const QString col = raw.trimmed();
        QString expr;
        CKpString::ParseSelectClause(list, nullptr, col, expr);
        // With no expression found, the column name stands for itself.
        if (expr.isEmpty())
            expr = col;
        // An aliased expression is taken whole, since a function around "x as y" would not be
        // valid SQL.
        if (expr.contains(QLatin1String(" as "), Qt::CaseInsensitive)) {
            out << expr;
            continue;
        }
        const _st_adbdd_field_ *f = FindField(const_cast<_st_adbdd_field_ *>(head), col);
        // One unknown column drops the whole clause: a key with a column left out could fit
        // several rows.
        if (!f) {
            KP_FormInfoBox(QStringLiteral("DO %1 的select 子句必须包含 ID 字段 %2！").arg(blk->tableName, col));
            return QString();
        }
        // A null operand makes the whole concatenation null under SQL Server's default settings,
        // hence the isnull. Style 120 writes dates year first, such as "2024-03-05 00:00:00",
        // which parseDisplayed can read.
        if (server) {
            out << (isDateOnly(f->dataType) ? QStringLiteral("convert(varchar(20),%1,120)").arg(expr)
                                            : QStringLiteral("isnull(%1,'')").arg(expr));
        } else {
            // In Access syntax isnull takes one argument and only tests, so iif supplies the empty
            // string.
            out << (isDateLike(f->dataType) ? QStringLiteral("CStr(%1)").arg(expr)
                                            : QStringLiteral("iif(isnull(%1),'',%1)").arg(expr));
        }
    }
    return out.join(QLatin1String("+'|'+"));
}

// Pairs key columns with their values by position: "id+'|'+day" with "7|2024/3/5" gives a
// condition on id for 7 and one on day for 2024-03-05. When it returns false, cdtn is empty.
bool GetIDColsCdtn(const QString &keyExpr, quint32 doid, const QString &values, QString &cdtn)
{
    cdtn.clear();
    // Empty column names are skipped but empty values are kept, so "7|" counts as two values. A
    // value that itself contains "|" upsets the count and is refused below.
    const QStringList cols = QString(keyExpr).replace(QLatin1String("+'|'+"), QLatin1String("|")).split(u'|', Qt::SkipEmptyParts);
    const QStringList vals = values.split(u'|');
    if (cols.isEmpty() || cols.size() != vals.size()) {
        KP_FormInfoBox(QStringLiteral("ID 列的列数必须大于 0 ，并且列名与列值的数量必须相等"));
        return false;
    }
    _st_adbdd_field_ *head = GetDOFields(doid);
    QString out;
    for (qsizetype i = 0; i < cols.size(); ++i) {
        QString col = cols.at(i);
        // A single key may arrive as "id as kpRowID"; the alias has to go before the field lookup.
        const qsizetype as = col.indexOf(QLatin1String(" as "), 0, Qt::CaseInsensitive);
        if (as >= 0)
            col.truncate(as);
        col = col.trimmed();
        const _st_adbdd_field_ *f = FindField(head, col);
        if (!f)
            return false;
        QString v = vals.at(i);
        const QString &t = f->dataType;
        if (KP_IsNumberType(t)) {
            // ".5" becomes "0.5", and "-.5" becomes "-0" followed by ".5".
            if (v.startsWith(u'.'))
                v.prepend(u'0');
            else if (v.startsWith(QLatin1String("-.")))
                v = QStringLiteral("-0") + v.mid(1);
            // Text that is no number is refused before it can get into the condition; an empty
            // value passes.
            if (!v.trimmed().isEmpty() && !KP_IsNumberText(v)) {
                WriteDiagLog(g_pDiagnose, QStringLiteral("ID 列 %1 的值不是数字：%2").arg(col, v));
                return false;
            }
            // With this option zero counts as no value, so "0.00" is looked up as empty.
            if (t.contains(QLatin1String("|nullForZero")) && !v.trimmed().isEmpty() && v.toDouble() == 0)
                v.clear();
        } else if (isDateOnly(t) || t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive)) {
            const bool dateOnly = isDateOnly(t);
            // Whatever day of 1900 is given, the value ends as 1900-01-01: the marker here, the
            // date further down.
            if (v.startsWith(QLatin1String("1900"))) {
                v = kInitial;
            } else if (!v.isEmpty()) {
                QDateTime dt;
                if (!parseDisplayed(v, dt))
                    return false;
                // "2024/3/5" becomes "2024-03-05" for a date and "2024-03-05 00:00:00" for a
                // datetime.
                v = dt.toString(dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            }
        } else if (t.startsWith(QLatin1String("time"), Qt::CaseInsensitive)) {
            if (!v.isEmpty()) {
                QTime tm;
                if (!fieldParseTime(v, tm))
                    return false;
                // "9:5" becomes "09:05:00".
                v = QString::asprintf("%02d:%02d:%02d", tm.hour(), tm.minute(), tm.second());
            }
        } else if (t.startsWith(QLatin1String("month"), Qt::CaseInsensitive)) {
            // Slashes are replaced first so that the prefixes need testing in one form. The dash
            // that ends "1900-1-" keeps "1900-10" to "1900-12" from passing as January.
            v.replace(u'/', u'-');
            if (v.startsWith(QLatin1String("1900-01")) || v.startsWith(QLatin1String("1900-1-")))
                v = kInitial;
        }
        v = v.trimmed();
        if (v == kInitial) {
            if (t.startsWith(QLatin1String("month"), Qt::CaseInsensitive))
                v = QStringLiteral("1900-01");
            else if (isDateOnly(t) || t.startsWith(QLatin1String("datetime"), Qt::CaseInsensitive))
                v = QStringLiteral("1900-01-01");
        }
        QString one;
        CKpString::GetCdtnExpr(one, f, QString(), QStringLiteral("="), v, QStringLiteral(" and "));
        out += one;
    }
    // The last condition still carries its joiner; "and " goes and the space before it stays.
    if (out.endsWith(QLatin1String("and ")))
        out.chop(4);
    cdtn = out;
    return true;
}

// Limits the rows to the entries of the soDOID object that the user is permitted. An empty result
// means no limit; a user with no permitted entries gets a condition instead, (1=0) for a field
// that is not optional.
QString GetValueListCdtn(const QString *prefix, quint32 doid, bool includeSODO, int joinerMode)
{
    const KpFormEnv env = KP_FormEnv();
    if (!env.soDOID || env.singleSO || fieldIsUserOrRole(doid) || (doid == env.soDOID && !includeSODO))
        return QString();
    const _st_adbdd_field_ *so = GetDOFields(env.soDOID);
    _st_adbdd_field_ *head = GetDOFields(doid);
    if (!so || !head)
        return QString();
    const QString pre = prefix ? *prefix : QString();
    // The link is found by field name: first a field named like the first field of the soDOID
    // object, compared with the permitted keys, else one named like its second field, compared
    // with the permitted names.
    const _st_adbdd_field_ *f = FindField(head, so->fldName);
    QStringList allowed = KP_PermittedSOKeys();
    if (!f && so->next) {
        f = FindField(head, so->next->fldName);
        allowed = KP_PermittedSONames();
    }
    if (!f)
        return QString();
    const bool optional = f->optional == QLatin1String("true");
    QString c;
    // An empty "in ()" would not be valid SQL, so a false condition takes its place. An optional
    // field still lets rows with null through.
    if (allowed.isEmpty()) {
        c = optional ? QStringLiteral(" (%1[%2] is null) ").arg(pre, f->fldName) : QStringLiteral(" (1=0) ");
    } else {
        if (!f->fkCfg.contains(QLatin1String("|multiSelect|"))) {
            c = QStringLiteral(" (%1[%2] in (%3)) ").arg(pre, f->fldName, KP_QuotedList(allowed));
        } else {
            // The field holds a comma-separated list. Commas around both the list and the key make
            // whole entries match: key 3 is found in "1,3" but not in "13".
            c = QStringLiteral("(");
            for (const QString &k : allowed)
                c += QStringLiteral(" ','+%1[%2]+',' like '%,%3,%' or ").arg(pre, f->fldName, CKpString::QuoteValue(k));
            // Cuts the last " or ".
            c.chop(4);
            c += u')';
        }
        if (optional)
            c = QStringLiteral(" ( %1[%2] is null or %3 ) ").arg(pre, f->fldName, c);
    }
    return c + joiner(joinerMode);
}

// Limits the rows to those whose operator field holds the current user. It looks for that field,
// then for the object whose rights govern this one, then reads those rights. An empty result means
// no limit.
QString GetOperatorFilter(quint32 doid, bool skipSODO, int joinerMode, const QString *prefix)
{
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    if (!blk)
        return QString();
    const bool userRole = fieldIsUserOrRole(doid);
    const _st_adbdd_field_ *oper = nullptr;
    for (const _st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        // In the user and role objects, a field named operator behind the first separator does not
        // count.
        if (userRole && KP_IsSeparator(f))
            break;
        if (f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0) {
            oper = f;
            break;
        }
    }
    if (!oper)
        return QString();
    quint32 rightsDO = doid;
    const QString &tn = blk->tableName;
    // "v_sale_dq" loses two characters in front and three behind, leaving "sale" as the name of
    // the detail object. The size test makes sure that at least one character remains.
    if (tn.endsWith(QLatin1String("_dq")) && tn.size() > 5) {
        const int detail = KP_FindDOByName(tn.mid(2, tn.size() - 5));
        if (detail < 0) {
            KP_FormInfoBox(QStringLiteral("DO “%1” 的命名不正确，没有对应的细表DO！").arg(tn));
        } else {
            // The view that lists the detail object governs the rights. detailDO has up to five
            // entries ended by a zero, and the scan stops once rightsDO has changed, so the lowest
            // index wins.
            const quint32 n = KP_GetDOCount();
            for (quint32 i = 0; i < n && rightsDO == doid; ++i) {
                const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
                for (int k = 0; va && k < 5 && va->detailDO[k]; ++k)
                    if (va->detailDO[k] == quint32(detail)) {
                        rightsDO = i;
                        break;
                    }
            }
        }
    } else if (tn.startsWith(QLatin1String("v_"), Qt::CaseInsensitive)) {
        QString name;
        int isFn = 0;
        ParseDOSource(doid, name, nullptr, isFn);
        // A view takes the rights of the object its data source names. If there is none, the
        // message is shown and the view's own rights are used.
        const int found = KP_FindDOByName(name);
        if (found < 0)
            KP_FormInfoBox(QStringLiteral("为“%1”指定的主表属性“%2”没有对应的DO ！").arg(tn, blk->dataSource));
        else
            rightsDO = quint32(found);
    }
    if (skipSODO && KP_FormEnv().soDOID && doid == KP_FormEnv().soDOID)
        return QString();
    const _VIEW_ATTR_ *va = KP_GetViewAttr(rightsDO);
    if (!va)
        return QString();
    const QString pre = prefix ? *prefix : QString();
    const QString user = CKpString::QuoteValue(g_strCurrUserName);
    const QString tail = joinerMode == 2 ? QStringLiteral(" and  ") : QStringLiteral(" and ");
    const QString plain = QStringLiteral(" (%1[operator]='%2')").arg(pre, user) + tail;
    const bool hasShare = FindField(GetDOFields(doid), QStringLiteral("isShare")) != nullptr;
    // -1 has every bit set and would pass the flag test, so it is excluded first.
    if (va->flags != -1 && (va->flags & KP_DOF_PERSONAL) && va->viewKind != KP_VK_NONE && !hasShare)
        return plain;
    // Both rights are controlled and neither is granted: own records, even where isShare exists,
    // since this test stands before the shared case.
    const quint32 both = KP_RIGHT_QRY_OTHER | KP_RIGHT_UPD_OTHER;
    if ((va->controlled & both) == both && !(va->granted & both) && va->viewKind >= 0 && va->viewKind <= 2)
        return plain;
    // The parentheses keep the "or" together once further conditions are joined with "and".
    if (hasShare)
        return QStringLiteral(" (%1[operator]='%2' or isShare='是')").arg(pre, user) + tail;
    return QString();
}

// Gives the first control part of a configuration with a comma behind it:
// "condition|where|dept|kind,canEmpty|" gives "kind,canEmpty,". It reads the stored text and does
// not ask the hooker, as parseFKConfig does.
void GetFKCondition(quint32 doid, const QString &fldName, QString &cdtn)
{
    cdtn.clear();
    const _st_adbdd_field_ *f = FindField(GetDOFields(doid), fldName);
    if (!f)
        return;
    const QString &c = f->fkCfg;
    auto partFrom = [&](qsizetype pos) {
        const qsizetype a = c.indexOf(u'|', pos);
        if (a < 0)
            return;
        const qsizetype b = c.indexOf(u'|', a + 1);
        cdtn = (b < 0 ? c.mid(a + 1) : c.mid(a + 1, b - a - 1)) + u',';
    };
    // This form names no control, so cdtn stays empty. The test must precede the general
    // "condition" one, which would match too.
    if (c.startsWith(QLatin1String("condition|fixCdtn"), Qt::CaseInsensitive))
        return;
    // partFrom returns what follows the next bar. 16 lies just past "condition|where|", on the
    // linked object's name, and 10 just past "condition|", on the word for the form, so both reach
    // the first control part.
    if (c.startsWith(QLatin1String("condition|where"), Qt::CaseInsensitive))
        partFrom(16);
    else if (c.startsWith(QLatin1String("condition"), Qt::CaseInsensitive))
        partFrom(10);
}

// "dept|MLSort,a.b|canAdd|" gives the columns a and b, and "|MLSort,a.b|" with both bars as
// optText. True says that the option is there; its column list may still be empty.
bool GetMLSortCols(QStringList &cols, const _st_adbdd_field_ *fld, QString *optText)
{
    cols.clear();
    if (!fld)
        return false;
    const qsizetype at = fld->fkCfg.indexOf(QLatin1String("|MLSort,"));
    if (at < 0)
        return false;
    const qsizetype from = at + 8;
    const qsizetype stop = fld->fkCfg.indexOf(u'|', from);
    const QString list = stop < 0 ? fld->fkCfg.mid(from) : fld->fkCfg.mid(from, stop - from);
    cols = list.split(u'.', Qt::SkipEmptyParts);
    if (optText)
        *optText = stop < 0 ? fld->fkCfg.mid(at) : fld->fkCfg.mid(at, stop - at + 1);
    return true;
}

// Removes the bar and the word but leaves the next bar for the option that follows:
// "dept|multiSelect|canAdd|" ends as "dept|". Tests for these options have to run before this.
void StripFKOptions(QString &cfg)
{
    cfg.remove(QLatin1String("|multiSelect"));
    cfg.remove(QLatin1String("|optional"));
    cfg.remove(QLatin1String("|canAdd"));
    cfg.remove(QLatin1String("|canMR"));
}

namespace {

struct ControlRef {
    int doIdx = -1;       // data object of the control
    QString field;        // field name
    QString control;      // page control name
    // canEmpty lets the parse go on without a value, limitCtnt makes the "table" form filter the
    // linked object by the value too, and nullIsValid makes the "where" form accept rows with null
    // in the field.
    bool canEmpty = false, limitCtnt = false, nullIsValid = false;
    QString op = QStringLiteral("=");
};

// "do.field,canEmpty,..." -> the control; false (after the message) for an unknown data object.
bool readRef(const QString &text, quint32 doid, const QString &suffix, ControlRef &r, const QString &cfg,
             const _st_adbdd_field_ *fld)
{
    const QStringList words = text.split(u',');
    QString ref = words.value(0).trimmed();
    r.doIdx = int(doid);
    const qsizetype dot = ref.indexOf(u'.');
    // "order.kind" means field kind of object order; without a dot the field belongs to doid.
    if (dot >= 0) {
        const QString name = ref.left(dot);
        r.doIdx = KP_FindDOByName(name);
        if (r.doIdx < 0) {
            const _st_adbdd_do_ *blk = GetDOBlock(doid);
            KP_FormInfoBox(QStringLiteral("为 %1 的 %2 字段指定的外键配置 %3 不正确，名为 %4 的 DO 不存在")
                               .arg(blk ? blk->tableName : QString(), fld->fldName, cfg, name));
            return false;
        }
        ref = ref.mid(dot + 1);
    }
    r.field = ref;
    // The suffix applies to controls of doid itself, "kind" with "_2" giving "kind_2"; a control
    // of another object is named by its field alone.
    r.control = ref + (quint32(r.doIdx) == doid ? suffix : QString());
    static const QList<QPair<QString, QString>> ops = {{QStringLiteral("lt"), QStringLiteral("<")},
                                                       {QStringLiteral("let"), QStringLiteral("<=")},
                                                       {QStringLiteral("gt"), QStringLiteral(">")},
                                                       {QStringLiteral("get"), QStringLiteral(">=")},
                                                       {QStringLiteral("ne"), QStringLiteral("<>")},
                                                       {QStringLiteral("like"), QStringLiteral("like")}};
    // Words are matched exactly and unknown ones are ignored; of two operators the last one
    // counts.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString w = words.at(i).trimmed();
        if (w == QLatin1String("canEmpty"))
            r.canEmpty = true;
        else if (w == QLatin1String("limitCtnt"))
            r.limitCtnt = true;
        else if (w == QLatin1String("nullIsValid"))
            r.nullIsValid = true;
        else
            for (const auto &o : ops)
                if (w == o.first)
                    r.op = o.second;
    }
    return true;
}

// A page takes precedence over the map. With neither, the value is empty, which the callers treat
// as no input.
QString controlValue(kp::html::HtmlDocument *doc, const QHash<QString, QString> *values, const QString &name)
{
    if (doc)
        return KP_PageValue(doc, name);
    return values ? values->value(name) : QString();
}

// One rule of the "table" form: data object, operator and value.
bool ruleMatches(const QString &rule, const QString &value, QString &target)
{
    // "!=" has to come before "=", which it contains, or "a!=1" would be split with "a!" as the
    // target.
    static const char *const ops[] = {"!=", "=", "<", ">"};
    for (const char *op : ops) {
        const qsizetype at = rule.indexOf(QLatin1String(op));
        if (at < 0)
            continue;
        // The target stands first: "customer=1" links customer when the value is 1. It is written
        // before the test, so it counts only when the result is true.
        target = rule.left(at).trimmed();
        const QString v = rule.mid(at + qsizetype(qstrlen(op))).trimmed();
        const QString o = QLatin1String(op);
        if (o == QLatin1String("!="))
            return value != v;
        if (o == QLatin1String("="))
            return value == v;
        int cmp;
        // Two numbers are compared by value: 9 is less than 10, while the text "9" sorts after
        // "10".
        if (KP_IsNumberText(value) && KP_IsNumberText(v)) {
            const double a = value.toDouble(), b = v.toDouble();
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else {
            cmp = value.compare(v);
        }
        return o == QLatin1String("<") ? cmp < 0 : cmp > 0;
    }
    return false;
}

// The field's configuration; fldName as the caller named it (the hooker is asked by that name).
bool parseFKConfig(quint32 doid, kp::html::HtmlDocument *doc, const _st_adbdd_field_ *fld, const QString &fldName,
                   QString &linkedDO, QString &cdtn, int &multiSelect, QString &readable, const QString *suffixIn,
                   const QHash<QString, QString> *values)
{
    // The outputs may be partly filled when false is returned, so they count on true. The
    // exception is readable, which holds the reason when the "where" form lacks a value and there
    // is no page.
    linkedDO.clear();
    cdtn.clear();
    multiSelect = 0;
    readable.clear();
    const QString suffix = suffixIn ? *suffixIn : QString();
    const _st_adbdd_do_ *blk = GetDOBlock(doid);
    const QString tableName = blk ? blk->tableName : QString();
    QString cfg = fld->fkCfg;
    // The hooker may replace the stored text. It is asked before the memo lookup, so the key holds
    // the text in force.
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(doid); va && va->hooker) {
        QStringList in{fldName}, out;
        if (va->hooker->CommonProc(KpHookCmd::ctmFKInfo, in, out) && !out.isEmpty())
            cfg = out.first();
    }
    const QString whole = cfg;
    auto *configs = KpFKConfigsOnce::memo();
    QString memoKey;
    if (configs) {
        // The field's address keeps equal texts of different fields apart, as messages and the
        // hooker depend on the field.
        memoKey = QString::number(quintptr(fld)) % u'\x1f' % whole;
        if (const auto it = configs->constFind(memoKey); it != configs->cend()) {
            linkedDO = it->linkedDO;
            cdtn = it->cdtn;
            readable = it->readable;
            multiSelect = it->multiSelect;
            return true;
        }
    }
    // the forms that read no control are kept
    bool readsPage = false;
    // The successful ends of a fresh parse pass through here. A result that depends on a control
    // is not stored, since its value can change between two calls.
    const auto parsed = [&]() {
        if (configs && !readsPage)
            configs->insert(memoKey, KpFKConfigParsed{linkedDO, cdtn, readable, multiSelect});
        return true;
    };
    // Must be read before StripFKOptions removes the word.
    multiSelect = cfg.contains(QLatin1String("|multiSelect|")) ? 1 : 0;
    StripFKOptions(cfg);
    const qsizetype ml = cfg.indexOf(QLatin1String("|MLSort,"));
    if (ml >= 0) {
        const qsizetype stop = cfg.indexOf(u'|', ml + 8);
        // The closing bar stays, since the next option or the split below needs it.
        cfg.remove(ml, stop < 0 ? cfg.size() - ml : stop - ml);
    }
    const QStringList parts = barParts(cfg);
    if (parts.isEmpty()) {
        // A field without a linked object is a success with an empty linkedDO.
        multiSelect = 0;
        return parsed();
    }
    // A plain link names the object in its first part. The forms below read parts.at(2), so
    // shorter texts have to be handled here.
    if (parts.size() <= 2) {
        linkedDO = parts.at(0);
    } else if (parts.at(1) == QLatin1String("table")) {
        // In "condition|table|kind|Kind|customer=1|vendor=2|" the control is kind, its caption
        // Kind, and the rules start at part 4. Value 2 links vendor; the first rule that matches
        // wins.
        readsPage = true;
        ControlRef r;
        if (!readRef(parts.at(2), doid, suffix, r, whole, fld))
            return false;
        const QString caption = parts.value(3);
        const QString value = controlValue(doc, values, r.control);
        if (value.isEmpty() && !r.canEmpty) {
            kp::win::MessageBoxService::show(QStringLiteral("请首先输入 “") + caption + QStringLiteral("” "),
                                             g_strProductTitle, MB_OK | MB_ICONINFORMATION);
            if (doc)
                KP_PageFocus(doc, r.control);
            return false;
        }
        bool matched = false;
        for (qsizetype i = 4; i < parts.size() && !matched; ++i) {
            QString target;
            if (ruleMatches(parts.at(i), value, target)) {
                linkedDO = target;
                matched = true;
            }
        }
        if (!matched)
            return false;
        // The linked object must have a field named like the control's, since the value also
        // becomes a condition on it.
        if (r.limitCtnt) {
            const int li = loadedDO(linkedDO);
            if (li < 0) {
                KP_FormInfoBox(QStringLiteral("为 %1 的 %2 字段指定的外键配置 %3 不正确，名为 %4 的 DO 不存在")
                                   .arg(tableName, fld->fldName, whole, linkedDO));
                return false;
            }
            const _st_adbdd_field_ *lf = FindField(GetDOFields(quint32(li)), r.field);
            if (!lf) {
                const _st_adbdd_do_ *lb = GetDOBlock(quint32(li));
                KP_FormInfoBox(QStringLiteral("为 %1 的 %2 字段指定的外键配置 %3 不正确，DO %4 不包含 %5 字段")
                                   .arg(tableName, fld->fldName, whole, lb ? lb->tableName : linkedDO, r.field));
                return false;
            }
            CKpString::GetCdtnExpr(cdtn, lf, QString(),
                                   KP_IsNumberType(lf->dataType) ? QStringLiteral("=") : QStringLiteral("like"), value,
                                   QString());
        }
    } else if (parts.at(1) == QLatin1String("where")) {
        // Part 2 is the linked object; the parts from 3 on are controls, whose conditions are
        // joined with "and".
        readsPage = true;
        linkedDO = parts.at(2);
        for (qsizetype i = 3; i < parts.size(); ++i) {
            ControlRef r;
            if (!readRef(parts.at(i), doid, suffix, r, whole, fld))
                return false;
            // The control may belong to an object not loaded yet, whose field gives the type and
            // caption used below.
            if (!ensureFieldDOLoaded(quint32(r.doIdx)))
                return false;
            const _st_adbdd_field_ *itf = FindField(GetDOFields(quint32(r.doIdx)), r.field);
            if (!itf) {
                const _VIEW_ATTR_ *iva = KP_GetViewAttr(quint32(r.doIdx));
                KP_FormInfoBox(QStringLiteral("指定的限定条件字段 %1 在 DO %2 中不存在！").arg(r.field, iva ? iva->caption : QString()));
                return false;
            }
            const QString value = controlValue(doc, values, r.control);
            readable += itf->fldCNName + r.op + QStringLiteral(" “") + value + QStringLiteral("”，");
            if (!value.isEmpty()) {
                QString e;
                CKpString::GetCdtnExpr(e, itf, QString(), r.op, value, QString());
                // For text types an empty string is accepted like null. The parentheses keep the
                // "or" inside the joined condition.
                if (r.nullIsValid)
                    e = isTextType(itf->dataType) ? QStringLiteral(" ([%1] is null or [%1]='' or %2) ").arg(itf->fldName, e)
                                                  : QStringLiteral(" ([%1] is null or %2) ").arg(itf->fldName, e);
                if (!cdtn.isEmpty())
                    cdtn += QStringLiteral(" and ");
                cdtn += e;
            } else if (!r.canEmpty) {
                // With a page the user is told and taken to the control. Without one the reason
                // replaces the text gathered in readable.
                if (doc) {
                    kp::win::MessageBoxService::show(QStringLiteral("请首先输入 “") + itf->fldCNName + QStringLiteral("” "),
                                                     g_strProductTitle, MB_OK | MB_ICONINFORMATION);
                    KP_PageFocus(doc, r.control);
                } else {
                    readable = QStringLiteral("“%1”的值不能为空！").arg(itf->fldCNName);
                }
                return false;
            }
        }
    } else if (parts.at(1) == QLatin1String("fixCdtn")) {
        // The condition is taken as configured. No control is read, so the result can be stored.
        linkedDO = parts.at(2);
        cdtn = QStringLiteral(" %1 ").arg(parts.value(3));
    } else {
        kp::win::MessageBoxService::show(QStringLiteral("指定的外键方式 %1 不正确！").arg(whole), g_strProductTitle,
                                         MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // For fields of the user and role objects the condition stays as configured: no rights filter
    // is added and the linked object is not looked up.
    if (fieldIsUserOrRole(doid))
        return parsed();
    const int li = loadedDO(linkedDO);
    if (li < 0) {
        KP_FormInfoBox(QStringLiteral("为 %1 的 %2 字段指定的外键配置 %3 不正确，名为 %4 的 DO 不存在")
                           .arg(tableName, fld->fldName, whole, linkedDO));
        return false;
    }
    QString c = cdtn;
    if (!c.isEmpty())
        c += QStringLiteral(" and ");
    // With both flags true, a link to the soDOID object itself is limited by the permitted entries
    // and not by the operator.
    c += GetValueListCdtn(nullptr, quint32(li), true, 1);
    c += GetOperatorFilter(quint32(li), true, 1, nullptr);
    // Each piece ends in the five characters " and ", which is why joiner mode 1 is asked for
    // above. "[kind]=1 and " becomes "([kind]=1)"; with no pieces there is no condition.
    cdtn = c.size() > 5 ? u'(' + c.left(c.size() - 5) + u')' : QString();
    return parsed();
}

} // namespace

bool ParseFKConfig(quint32 doid, kp::html::HtmlDocument *doc, const QString &fldName, QString &linkedDO,
                   QString &cdtn, int &multiSelect, QString &readable, const QString *suffixIn,
                   const QHash<QString, QString> *values)
{
    const _st_adbdd_field_ *fld = FindField(GetDOFields(doid), fldName);
    if (!fld) {
        linkedDO.clear();
        cdtn.clear();
        multiSelect = 0;
        readable.clear();
        return false;
    }
    return parseFKConfig(doid, doc, fld, fldName, linkedDO, cdtn, multiSelect, readable, suffixIn, values);
}

bool ParseFKConfig(quint32 doid, kp::html::HtmlDocument *doc, const _st_adbdd_field_ *fld, QString &linkedDO,
                   QString &cdtn, int &multiSelect, QString &readable, const QString *suffixIn,
                   const QHash<QString, QString> *values)
{
    // fld must not be null, as its name is read here without a test.
    return parseFKConfig(doid, doc, fld, fld->fldName, linkedDO, cdtn, multiSelect, readable, suffixIn, values);
}
