/*
 * Turns a field's data type into the comparisons offered for it, and checks the values typed into
 * query conditions. The type gives a class, the class picks rows of one fixed table, and a
 * condition keeps the index of its row. CheckQryRows passes each condition through
 * CheckQryCdtnValue and stores the normalised value; a refusal is turned into text by
 * QryAddValueMessage or QryRowValueMessage. Brackets are a separate check, so a caller that wants
 * both has to run both.
 */
#include "QryCdtn.h"

#include "core/base/FieldKinds.h"
#include "core/data/KpString.h"
#include "core/data/DataDefineFile.h"
#include "platform/db/DbConnection.h"

#include <QDate>

namespace {

// Stored conditions refer to rows by position, so inserting or reordering rows would change what
// they mean. Text takes 0 to 9, date and time 10 to 19, the end date 20 and numbers 21 to 26.
const _st_MatchWay kQryCdtnWays[kMatchWayCount] = {
    {1, QStringLiteral("等于"), QStringLiteral("=")},
    {1, QStringLiteral("不等于"), QStringLiteral("<>")},
    {1, QStringLiteral("包含"), QStringLiteral("like")},
    {1, QStringLiteral("不包含"), QStringLiteral("not like")},
    {1, QStringLiteral("大于"), QStringLiteral(">")},
    {1, QStringLiteral("大于等于"), QStringLiteral(">=")},
    {1, QStringLiteral("小于"), QStringLiteral("<")},
    {1, QStringLiteral("小于等于"), QStringLiteral("<=")},
    {1, QStringLiteral("开头是"), QStringLiteral("begin like")},
    {1, QStringLiteral("末尾是"), QStringLiteral("end like")},
    {3, QStringLiteral("等于"), QStringLiteral("=")},
    {3, QStringLiteral("不等于"), QStringLiteral("<>")},
    {3, QStringLiteral("包含"), QStringLiteral("like")},
    {3, QStringLiteral("不包含"), QStringLiteral("not like")},
    {3, QStringLiteral("大于"), QStringLiteral(">")},
    {3, QStringLiteral("大于等于"), QStringLiteral(">=")},
    {3, QStringLiteral("小于"), QStringLiteral("<")},
    {3, QStringLiteral("小于等于"), QStringLiteral("<=")},
    {3, QStringLiteral("开头是"), QStringLiteral("begin like")},
    {3, QStringLiteral("末尾是"), QStringLiteral("end like")},
    {6, QStringLiteral("截止到"), QStringLiteral("<=")},
    {2, QStringLiteral("等于"), QStringLiteral("=")},
    {2, QStringLiteral("不等于"), QStringLiteral("<>")},
    {2, QStringLiteral("大于"), QStringLiteral(">")},
    {2, QStringLiteral("大于等于"), QStringLiteral(">=")},
    {2, QStringLiteral("小于"), QStringLiteral("<")},
    {2, QStringLiteral("小于等于"), QStringLiteral("<=")},
};

// Only the start is compared, so a type with a length such as "varchar(50)" still counts as
// "varchar".
bool qryCdtnStarts(const QString &type, const char *prefix)
{
    return type.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The comparing ways on which a plain date field must hold a date.
bool qryCdtnIsCompareWay(const QString &caption)
{
    static const QStringList ways = {QStringLiteral("等于"),   QStringLiteral("不等于"), QStringLiteral("大于"),
                                     QStringLiteral("大于等于"), QStringLiteral("小于"),   QStringLiteral("小于等于")};
    return ways.contains(caption);
}

}  // namespace

const char *const kQryBracketMessage = "左右括号不对应";

const _st_MatchWay &GetMatchWay(int idx)
{
    // An index outside the table falls back to row 0, the text "=", so the returned reference is
    // valid for whatever a stored condition holds.
    if (idx < 0 || idx >= kMatchWayCount)
        idx = 0;
    return kQryCdtnWays[idx];
}

int GetQryTypeClass(const QString &t)
{
    if (qryCdtnStarts(t, "char") || qryCdtnStarts(t, "varchar") || qryCdtnStarts(t, "month"))
        return 1;
    if (qryCdtnStarts(t, "endDate"))
        return 6;
    if (qryCdtnStarts(t, "datetime") || qryCdtnStarts(t, "date") || qryCdtnStarts(t, "time"))
        return 3;
    // Types not recognised above are treated as numbers here, which is wider than IsQryNumberType
    // with its five prefixes.
    return 2;
}

int GetQryTypeClass(const _st_adbdd_field_ *fld) { return fld ? GetQryTypeClass(fld->dataType) : 2; }

QList<int> GetMatchWaysOfClass(int typeClass)
{
    QList<int> out;
    for (int i = 0; i < kMatchWayCount; ++i)
        if (kQryCdtnWays[i].typeClass == typeClass)
            out.append(i);
    return out;
}

int GetMatchWayIdx(const _st_MatchWay &probe, int byCaption)
{
    for (int i = 0; i < kMatchWayCount; ++i) {
        const _st_MatchWay &w = kQryCdtnWays[i];
        // The same operator occurs in several classes, so the class must match first: class 3 with
        // ">=" gives 15, class 2 with ">=" gives 25.
        if (w.typeClass != probe.typeClass)
            continue;
        const QString &a = byCaption ? w.caption : w.op;
        const QString &b = byCaption ? probe.caption : probe.op;
        if (a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

bool IsQryNumberType(const QString &t)
{
    return qryCdtnStarts(t, "int") || qryCdtnStarts(t, "long") || qryCdtnStarts(t, "float") ||
           qryCdtnStarts(t, "double") || qryCdtnStarts(t, "money");
}

QryValueCheck CheckQryCdtnValue(const _st_adbdd_field_ *fld, int matchIdx, QString &value, bool normalizeNumber)
{
    // Runs before the field is looked at, so unstorable text is refused even for a condition
    // without a field.
    if (!DbIsStorableText(value))
        return QryValueCheck::Unstorable;
    if (!fld)
        return QryValueCheck::Ok;
    const QString &t = fld->dataType;
    const bool endDate = qryCdtnStarts(t, "endDate");
    // "datetime" also begins with "date" and has to be excluded; such fields skip the date check
    // and keep their text as typed.
    const bool plainDate = qryCdtnStarts(t, "date") && !qryCdtnStarts(t, "datetime");
    // An end date is checked on every match way, a plain date only on the six comparisons. A "包含"
    // search on a plain date may therefore hold a fragment such as "2024-0".
    if (endDate || (plainDate && qryCdtnIsCompareWay(GetMatchWay(matchIdx).caption))) {
        // A time part is ignored.
        const QString text = value.trimmed().section(QLatin1Char(' '), 0, 0);
        QDate d;
        if (text.isEmpty() || !kpsave::ParseDateText(text, d))
            return QryValueCheck::BadDate;
        value = d.toString(QStringLiteral("yyyy-MM-dd"));
        return QryValueCheck::Ok;
    }
    if (IsQryNumberType(t)) {
        if (value.isEmpty()) {
            value = QStringLiteral("0");
            return QryValueCheck::Ok;
        }
        QString num;
        // The number is checked in both modes, but without normalizeNumber the typed text is kept
        // and num is dropped.
        if (!CKpString::GetValidNumPart(value, num, normalizeNumber ? 1 : 0))
            return QryValueCheck::BadNumber;
        if (normalizeNumber)
            value = num;
    }
    return QryValueCheck::Ok;
}

QString QryUnstorableMessage(const _st_adbdd_field_ *fld)
{
    return QStringLiteral("查询条件“%1”中含有无法查询的字符（空字符或不成对的代理项）！").arg(fld ? fld->fldCNName : QString());
}

QString QryAddValueMessage(QryValueCheck res, const _st_adbdd_field_ *fld)
{
    if (res == QryValueCheck::Unstorable)
        return QryUnstorableMessage(fld);
    if (res == QryValueCheck::BadDate)
        return QStringLiteral("日期格式不正确，正确的格式为“YYYY-MM-DD”");
    if (res == QryValueCheck::BadNumber)
        return (fld ? fld->fldCNName : QString()) + QStringLiteral("必须是数值！");
    return QString();
}

// CheckQryRows reports a 0-based index, so a caller adds 1 before passing it here as row.
QString QryRowValueMessage(QryValueCheck res, int row, const _st_adbdd_field_ *fld)
{
    if (res == QryValueCheck::Unstorable)
        return QStringLiteral("第 %1 行的").arg(row) + QryUnstorableMessage(fld);
    if (res == QryValueCheck::BadDate)
        return QStringLiteral("第 %1 行的日期格式不正确，正确的格式为“YYYY-MM-DD”").arg(row);
    if (res == QryValueCheck::BadNumber)
        return QStringLiteral("第 %1 行的 %2 必须是数值！").arg(row).arg(fld ? fld->fldCNName : QString());
    return QString();
}

bool CheckQryBrackets(const QList<_st_QryCdtn> &cdtns)
{
    int depth = 0;
    // A row counts as at most one bracket of each kind, whatever the stored number. The left one
    // is counted first, so a row with both leaves the depth unchanged. A right bracket on row 1
    // and a left one on row 2 would sum to 0, but are refused at row 1, where the depth is -1.
    for (const _st_QryCdtn &c : cdtns) {
        if (c.leftBracket > 0)
            ++depth;
        if (c.rightBracket > 0)
            --depth;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

QryValueCheck CheckQryRows(QList<_st_QryCdtn> &cdtns, int *failRow)
{
    if (failRow)
        *failRow = -1;
    for (int i = 0; i < cdtns.size(); ++i) {
        // Works on a copy, so the failing row keeps its text. Rows before it have already been
        // normalised by then, and rows after it are untouched.
        QString v = cdtns[i].matchObj;
        const QryValueCheck r = CheckQryCdtnValue(cdtns[i].field, cdtns[i].matchIdx, v, false);
        if (r != QryValueCheck::Ok) {
            if (failRow)
                *failRow = i;
            return r;
        }
        cdtns[i].matchObj = v;
    }
    return QryValueCheck::Ok;
}

int GetDefCdtnValue(const _st_adbdd_field_ *fld, const QList<_st_QryCdtn> *cdtns, QString &out)
{
    if (cdtns) {
        for (const _st_QryCdtn &c : *cdtns) {
            // Compares field pointers, not names: a condition counts only when it refers to the
            // same field record. The first match wins and later conditions on that field are
            // ignored.
            if (c.field == fld) {
                // Quotes doubled so a typed quote cannot end the literal.
                out = u'\'' + CKpString::QuoteValue(c.matchObj) + u'\'';
                return 1;
            }
        }
    }
    const QString t = fld ? fld->dataType : QString();
    // Without a usable condition the type decides: an end date gives today, a number an empty text
    // without quotes, and other types, or no field, a pair of quotes.
    if (qryCdtnStarts(t, "endDate"))
        out = u'\'' + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    else if (IsQryNumberType(t))
        out.clear();
    else
        out = QStringLiteral("''");
    return 0;
}
