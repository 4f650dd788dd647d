#include "core/base/FieldKinds.h"

#include "core/base/DataDefine.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace kpsave {
static bool fieldKindsStartsAny(const QString &t, std::initializer_list<const char *> ps)
{
    for (const char *p : ps)
        if (t.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}
bool IsNumericField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"int", "long", "float", "double", "money"}); }
bool IsIntegerField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"int", "long"}); }
bool IsDecimalField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"float", "double", "money"}); }
bool IsDateField(const _st_adbdd_field_ *f)
{
    return (fieldKindsStartsAny(f->dataType, {"date"}) && !fieldKindsStartsAny(f->dataType, {"datetime"})) || fieldKindsStartsAny(f->dataType, {"endDate"});
}
bool IsDateTimeField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"datetime"}); }
bool IsTextField(const _st_adbdd_field_ *f) { return fieldKindsStartsAny(f->dataType, {"char", "varchar", "month"}); }
bool HasData(const _st_adbdd_field_ *f)
{
    const QString &t = f->dataType;
    if (t.contains(QLatin1String("image"), Qt::CaseInsensitive) || t.contains(QLatin1String("attach"), Qt::CaseInsensitive))
        return false;
    if (t.compare(QLatin1String("separater"), Qt::CaseInsensitive) == 0 ||
        f->fldName.startsWith(QLatin1String("separater_"), Qt::CaseInsensitive))
        return false;
    if (t.compare(QLatin1String("printonly"), Qt::CaseInsensitive) == 0 ||
        f->inputCtrl.contains(QLatin1String("|printonly|"), Qt::CaseInsensitive))
        return false;
    return true;
}
bool IsHiddenField(const _st_adbdd_field_ *f)
{
    return f->inputCtrl.contains(QLatin1String("hidden"), Qt::CaseInsensitive) ||
           f->inputCtrl.contains(QLatin1String("inpHdn"), Qt::CaseInsensitive);
}
bool IsOperatorField(const _st_adbdd_field_ *f) { return f->fldName.compare(QLatin1String("operator"), Qt::CaseInsensitive) == 0; }
bool IsOptionalField(const _st_adbdd_field_ *f) { return f->optional.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }
bool CanBeNegative(const _st_adbdd_field_ *f) { return f->dataType.contains(QLatin1String("|canBeNega"), Qt::CaseInsensitive); }
int GbByteLength(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 2 : 2);
    return n;
}
}  // namespace kpsave

int IsIntText(const QString &text)
{
    if (text.isEmpty())
        return 0;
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
    d = QLocale().toDate(t, QLocale::ShortFormat);
    if (d.isValid())
        return true;
    const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    const QString datePart = sep < 0 ? t : t.left(sep);
    for (const char *f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
        d = QDate::fromString(datePart, QLatin1String(f));
        if (d.isValid())
            break;
    }
    if (!d.isValid() || sep < 0)
        return d.isValid();
    const QString timePart = t.mid(sep + 1).trimmed();
    for (const char *f : {"H:mm:ss", "H:mm", "H:mm:ss.zzz", "H:mm:ss.z"})
        if (QTime::fromString(timePart, QLatin1String(f)).isValid())
            return true;
    d = QDate();
    return false;
}

bool kpsave::ParseDateText(const QString &text, QDate &date) { return fieldKindsParseDate(text, date); }

QString kpsave::CheckFieldValue(const _st_adbdd_field_ *f, QString &v, bool *unstorable)
{
    if (unstorable)
        *unstorable = false;
    if (!f || v.isEmpty())
        return QString();
    const QString cap = f->fldCNName;
    auto text = [&cap](const char *s) { return QString::fromUtf8(s).arg(cap); };
    if (!DbIsStorableText(v)) {
        if (unstorable)
            *unstorable = true;
        return text("“%1” 中含有无法保存的字符（空字符或不成对的代理项）");
    }
    if (IsIntegerField(f)) {
        if (!IsIntText(v))
            return text("“%1” 必须是整数");
        if (!CanBeNegative(f) && v.startsWith(u'-') && v.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]"))))
            return text("“%1” 必须是大于等于0的整数");
        // the column is a 32-bit integer on every engine, an "int64" field's a 64-bit one
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        const bool wide = f->dataType.startsWith(QLatin1String("int64"), Qt::CaseInsensitive);
        if (!ok || (!wide && (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())))
            return text("“%1” 必须是整数");
    } else if (IsDecimalField(f)) {
        if (v.contains(u'.')) {
            while (v.endsWith(u'0'))
                v.chop(1);
            if (v.endsWith(u'.'))
                v.chop(1);
        }
        if (!IsNumText(v))
            return text("“%1” 必须是数值");
        if (!CanBeNegative(f) && v.toDouble() < 0)
            return text("“%1” 必须是大于等于0的数值");
        // money is a fixed-point column of 15 integer digits; other numbers must stay finite
        const double x = v.toDouble();
        if (!std::isfinite(x) || (f->dataType.startsWith(QLatin1String("money"), Qt::CaseInsensitive) && std::fabs(x) >= 1e15))
            return text("“%1” 必须是数值");
    } else if (IsDateField(f)) {
        QDate d;
        if (!fieldKindsParseDate(v, d))
            return text("“%1” 必须是日期，正确格式是“YYYY-MM-DD”");
    }
    const int len = f->length.trimmed().toInt();
    if (len > 0 && len < GbByteLength(v))
        return QString::fromUtf8("“%1” 的长度不能超过 %2 个字节\n\n说明：每个汉字占两个字节").arg(cap, f->length.trimmed());
    return QString();
}
