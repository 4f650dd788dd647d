/*
 * Sorts form fields by words in their definition texts and tests typed values before they are
 * stored. The comparers at the top, which fold ASCII letters themselves and leave other texts to
 * Qt, carry the field class tests. FieldValueKindOf condenses those tests into one struct, and
 * CheckFieldValue reads that struct to pass, adjust or refuse a value. IsNumText and
 * CheckFieldValue may rewrite the text they are given.
 */
#include "core/base/FieldKinds.h"

#include "core/base/DataDefine.h"
#include "core/data/KpString.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kpsave {
// Definition texts compared without case: for a text of ASCII characters only (the usual definition)
// by ASCII letters, which is what the case-insensitive compare gives there; else by that compare.
static char16_t fieldKindsLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
// The caller must make sure that at + n stays within t, because no bounds are tested here. Both
// sides are folded, so the word may be written in mixed case, as in "endDate".
static bool fieldKindsAt(const QString &t, qsizetype at, const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (fieldKindsLower(t.at(at + i).unicode()) != fieldKindsLower(char16_t(uchar(p[i]))))
            return false;
    return true;
}
// whether the first n characters are ASCII
static bool fieldKindsAscii(const QString &t, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (t.at(i).unicode() >= 0x80)
            return false;
    return true;
}
// only the first characters decide, one by one
static bool fieldKindsStarts(const QString &t, const char *p)
{
    const qsizetype n = qsizetype(qstrlen(p));
    if (t.size() < n)
        return false;
    if (!fieldKindsAscii(t, n))
        return t.startsWith(QLatin1String(p), Qt::CaseInsensitive);
    return fieldKindsAt(t, 0, p, n);
}
static bool fieldKindsIs(const QString &t, const char *p)
{
    const qsizetype n = qsizetype(qstrlen(p));
    if (t.size() != n)
        return false;
    if (!fieldKindsAscii(t, n))
        return t.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
    return fieldKindsAt(t, 0, p, n);
}
static bool fieldKindsHas(const QString &t, const char *p)
{
    // A match may begin at any position, so here the whole text must be ASCII, not only its
    // beginning.
    if (!fieldKindsAscii(t, t.size()))
        return t.contains(QLatin1String(p), Qt::CaseInsensitive);
    const qsizetype n = qsizetype(qstrlen(p));
    for (qsizetype at = 0; at + n <= t.size(); ++at)
        if (fieldKindsAt(t, at, p, n))
            return true;
    return false;
}
static bool fieldKindsStartsAny(const QString &t, std::initializer_list<const char *> ps)
{
    for (const char *p : ps)
        if (fieldKindsStarts(t, p))
            return true;
    return false;
}
// The kinds go by how the type begins, so "int64" is an integer too. The list is the integer and
// the decimal one together and must grow with them.
bool IsNumericField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"int", "long", "float", "double", "money"}); }
bool IsIntegerField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"int", "long"}); }
bool IsDecimalField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"float", "double", "money"}); }
bool IsDateField(const _st_adbdd_field_ *f)
{
    // "datetime" also begins with "date" and has to be taken out again; "endDate" needs a prefix
    // of its own.
    return (fieldKindsStartsAny(f->dataType, {"date"}) && !fieldKindsStartsAny(f->dataType, {"datetime"})) || fieldKindsStartsAny(f->dataType, {"endDate"});
}
bool IsDateTimeField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"datetime"}); }
bool IsFloatField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"float", "double"}); }
bool IsTextField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"char", "varchar", "month"}); }
bool HasData(const _st_adbdd_field_ *f)
{
    const QString &t = f->dataType;
    if (fieldKindsHas(t, "image") || fieldKindsHas(t, "attach"))
        return false;
    if (fieldKindsIs(t, "separater") || fieldKindsStarts(f->fldName, "separater_"))
        return false;
    if (fieldKindsIs(t, "printonly") || fieldKindsHas(f->inputCtrl, "|printonly|"))
        return false;
    return true;
}
bool IsHiddenField(const _st_adbdd_field_ *f)
{
    return fieldKindsHas(f->inputCtrl, "hidden") || fieldKindsHas(f->inputCtrl, "inpHdn");
}
bool IsOperatorField(const _st_adbdd_field_ *f) { return fieldKindsIs(f->fldName, "operator"); }
bool IsOptionalField(const _st_adbdd_field_ *f) { return fieldKindsIs(f->optional, "true"); }
bool CanBeNegative(const _st_adbdd_field_ *f) { return fieldKindsHas(f->dataType, "|canBeNega"); }
int GbByteLength(const QString &text)
{
    int n = 0;
    // Counted per UTF-16 unit: "ab中" gives 1 + 1 + 2 = 4, and a character stored as a surrogate
    // pair gives 4.
    for (QChar c : text)
        n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 2 : 2);
    return n;
}
double NumTextValue(const QString &text)
{
    // digits, a sign and a dot: their ASCII read by std::from_chars, which rounds to the nearest double
    // as Qt does; a text beyond the double's range (or of other characters) as Qt reads it
    char buf[64];
    const qsizetype n = text.size();
    if (n > 0 && n < qsizetype(sizeof buf)) {
        bool ascii = true;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            // A character beyond ASCII may be cut when it goes into buf, but ascii is false by
            // then and buf is not parsed.
            ascii = ascii && (c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'));
            buf[i] = char(c);
        }
        double x = 0;
        const auto r = ascii ? std::from_chars(buf, buf + n, x) : std::from_chars_result{buf, std::errc::invalid_argument};
        // The whole text has to be used up: from_chars stops in "1.2.3" after "1.2" and reports no
        // error.
        if (r.ec == std::errc() && r.ptr == buf + n)
            return x;
    }
    return text.toDouble();
}
}  // namespace kpsave

int IsIntText(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // No "+", blank or exponent is taken, and the count of digits is not limited; CheckFieldValue
    // tests the range itself.
    int i = text.startsWith(u'-') ? 1 : 0;
    if (i >= text.size())
        return 0;  // a lone "-" is no number
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
    return 1;
}

int IsNumText(QString &text)
{
    if (text.isEmpty())
        return 0;
    int i = text.startsWith(u'-') ? 1 : 0;
    int dots = 0, digits = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == u'.') {
            if (++dots > 1)
                return 0;
        } else if (text[i] < u'0' || text[i] > u'9') {
            return 0;
        } else {
            ++digits;
        }
    }
    if (!digits)
        return 0;  // "-", "." and "-." are no numbers
    // Reached after all refusals, so a refused text stays as it was. ".5" becomes "0.5", "-.5"
    // becomes "-0.5" and "5." becomes "5.0".
    if (dots) {
        if (text.startsWith(u'.'))
            text.prepend(u'0');
        else if (text.startsWith(QLatin1String("-.")))
            text.insert(1, u'0');
        if (text.endsWith(u'.'))
            text.append(u'0');
    }
    return 1;
}

// A date, optionally followed by a time, and nothing else.
static bool fieldKindsParseDate(const QString &v, QDate &d)
{
    const QString t = v.trimmed();
    // The user's own short format goes first, so where a text could be read in two ways the locale
    // decides.
    d = QLocale().toDate(t, QLocale::ShortFormat);
    if (d.isValid())
        return true;
    const qsizetype sep = KP_IndexOfAnyAscii(t, " T");
    const QString datePart = sep < 0 ? t : t.left(sep);
    for (const char *f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        d = QDate::fromString(datePart, QLatin1String(f));
        if (d.isValid())
            break;
    }
    if (!d.isValid() || sep < 0)
        return d.isValid();
    // The time is tested but not handed back; text behind the date that is no time makes the whole
    // value invalid.
    const QString timePart = t.mid(sep + 1).trimmed();
    for (const char *f : {"H:mm:ss", "H:mm", "H:mm:ss.zzz", "H:mm:ss.z"})
        if (QTime::fromString(timePart, QLatin1String(f)).isValid())
            return true;
    // The date part did read, so d must be cleared or the caller would find a valid date beside
    // the false.
    d = QDate();
    return false;
}

bool kpsave::ParseDateText(const QString &text, QDate &date) { return fieldKindsParseDate(text, date); }

// The kinds from the type's first characters in ASCII lower case; false (nothing set) where one of
// them is no ASCII, which the general tests read.
static bool fieldKindsOfAscii(const _st_adbdd_field_ *f, kpsave::FieldValueKind &k)
{
    const QString &t = f->dataType;
    char lo[16];
    const qsizetype n = qMin<qsizetype>(t.size(), sizeof lo);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c >= 0x80)
            return false;
        lo[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    // lo is in lower case, so the words must be too ("enddate"). The part of lo behind n is not
    // set, which is why the length is compared before memcmp.
    const auto starts = [&](const char *p) {
        const size_t m = qstrlen(p);
        return qsizetype(m) <= n && memcmp(lo, p, m) == 0;
    };
    k.integer = starts("int") || starts("long");
    k.wide = starts("int64");
    // The kinds shut each other out in this order, integer, decimal, date, so CheckFieldValue can
    // run one branch per field.
    k.decimal = !k.integer && (starts("float") || starts("double") || starts("money"));
    k.money = starts("money");
    k.date = !k.integer && !k.decimal && ((starts("date") && !starts("datetime")) || starts("enddate"));
    // the mark holds a "|": a type without one has none
    k.negative = t.contains(u'|') && kpsave::CanBeNegative(f);
    const QString &len = f->length;
    // Up to nine digits fit an int and are taken as they are. Blanks, signs and the rest go to
    // toInt, which gives 0 for what it cannot read, and 0 means no limit in CheckFieldValue.
    bool digits = !len.isEmpty() && len.size() <= 9;
    int v = 0;
    for (QChar c : len) {
        digits = digits && c.unicode() >= u'0' && c.unicode() <= u'9';
        v = v * 10 + (c.unicode() - u'0');
    }
    k.length = digits ? v : len.trimmed().toInt();
    return true;
}

kpsave::FieldValueKind kpsave::FieldValueKindOf(const _st_adbdd_field_ *f)
{
    FieldValueKind k;
    if (fieldKindsOfAscii(f, k))
        return k;
    // Same rules as in fieldKindsOfAscii by the general tests; a change to one has to be made in
    // the other.
    k.integer = IsIntegerField(f);
    k.wide = fieldKindsStarts(f->dataType, "int64");
    k.decimal = !k.integer && IsDecimalField(f);
    k.money = fieldKindsStarts(f->dataType, "money");
    k.date = !k.integer && !k.decimal && IsDateField(f);
    k.negative = CanBeNegative(f);
    k.length = f->length.trimmed().toInt();
    return k;
}

QString kpsave::CheckFieldValue(const _st_adbdd_field_ *f, QString &v, bool *unstorable)
{
    if (unstorable)
        *unstorable = false;
    if (!f || v.isEmpty())
        return QString();
    return CheckFieldValue(f, FieldValueKindOf(f), v, unstorable);
}

QString kpsave::CheckFieldValue(const _st_adbdd_field_ *f, const FieldValueKind &k, QString &v, bool *unstorable)
{
    if (unstorable)
        *unstorable = false;
    if (!f || v.isEmpty())
        return QString();
    const QString &cap = f->fldCNName;
    auto text = [&cap](const char *s) { return QString::fromUtf8(s).arg(cap); };
    if (!DbIsStorableText(v)) {
        if (unstorable)
            *unstorable = true;
        return text("“%1” 中含有无法保存的字符（空字符或不成对的代理项）");
    }
    if (k.integer) {
        if (!IsIntText(v))
            return text("“%1” 必须是整数");
        // A minus is refused only when a digit other than 0 follows it: "-0" passes and "-10" does
        // not.
        if (!k.negative && v.startsWith(u'-') && KP_IndexOfAnyAscii(QStringView(v).mid(1), "123456789") >= 0)
            return text("“%1” 必须是大于等于0的整数");
        // the column is a 32-bit integer on every engine, an "int64" field's a 64-bit one
        bool ok = false;
        // IsIntText sets no limit on the digits. 2147483648 is refused here unless the field is
        // wide, and what exceeds 64 bits clears ok and is refused for both.
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || (!k.wide && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())))
            return text("“%1” 必须是整数");
    } else if (k.decimal) {
        // Zeros are cut only behind a dot, so "100" keeps them: "12.500" becomes "12.5", and
        // "3.00" becomes "3." and then "3".
        if (v.contains(u'.')) {
            while (v.endsWith(u'0'))
                v.chop(1);
            if (v.endsWith(u'.'))
                v.chop(1);
        }
        if (!IsNumText(v))
            return text("“%1” 必须是数值");
        const double x = NumTextValue(v);
        if (!k.negative && x < 0)
            return text("“%1” 必须是大于等于0的数值");
        // money is a fixed-point column of 15 integer digits; other numbers must stay finite
        if (!std::isfinite(x) || (k.money && std::fabs(x) >= 1e15))
            return text("“%1” 必须是数值");
    } else if (k.date) {
        QDate d;
        if (!fieldKindsParseDate(v, d))
            return text("“%1” 必须是日期，正确格式是“YYYY-MM-DD”");
    }
    // With a length of 10, five Chinese characters (10 bytes) pass and six (12) do not. Caption
    // and length are put in by one arg call, so a "%2" inside the caption is left alone.
    if (k.length > 0 && k.length < GbByteLength(v))
        return QString::fromUtf8("“%1” 的长度不能超过 %2 个字节\n\n说明：每个汉字占两个字节").arg(cap, f->length.trimmed());
    return QString();
}
