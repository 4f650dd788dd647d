#include "app/KpMoney.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// The common forms ("-12.5", "+3", ".25", "7.") read without the pattern: 1 with *units set, 0
// for no number, -1 for a form with an exponent (read by the pattern).
int kmPlain(QStringView t, qint64 *units)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (n == 0) {
        *units = 0;
        return 1;
    }
    const bool neg = n > 0 && t[0] == u'-';
    if (n > 0 && (t[0] == u'-' || t[0] == u'+'))
        ++i;
    auto digit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    const qsizetype intBegin = i;
    while (digit(i))
        ++i;
    const qsizetype intEnd = i;
    qsizetype fracBegin = i, fracEnd = i;
    if (i < n && t[i] == u'.') {
        fracBegin = ++i;
        while (digit(i))
            ++i;
        fracEnd = i;
    }
    if (i < n)
        return t[i] == u'e' || t[i] == u'E' ? -1 : 0;
    if (intEnd == intBegin && fracEnd == fracBegin)
        return 0;
    qsizetype k = intBegin;
    while (intEnd - k > 1 && t[k] == u'0')
        ++k;
    if (intEnd - k > 14)
        return 0;  // beyond what the money columns hold
    qint64 u = 0;
    for (; k < intEnd; ++k)
        u = u * 10 + (t[k].unicode() - u'0');
    for (qsizetype f = 0; f < KpMoney::kScale; ++f)
        u = u * 10 + (fracBegin + f < fracEnd ? t[fracBegin + f].unicode() - u'0' : 0);
    if (fracEnd - fracBegin > KpMoney::kScale && t[fracBegin + KpMoney::kScale] >= u'5')
        ++u;
    *units = neg ? -u : u;
    return 1;
}

}  // namespace

bool KpMoney::parse(const QString &text, KpMoney *out)
{
    qint64 plainUnits = 0;
    const int plain = kmPlain(QStringView(text).trimmed(), &plainUnits);
    if (plain >= 0) {
        if (plain && out)
            *out = fromUnits(plainUnits);
        return plain == 1;
    }
    const QString t = text.trimmed();
    KpMoney m;
    if (t.isEmpty()) {
        if (out)
            *out = m;
        return true;
    }
    static const QRegularExpression re(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,3}))?$"));
    const auto mt = re.match(t);
    if (!mt.hasMatch() || (mt.captured(2).isEmpty() && mt.captured(3).isEmpty()))
        return false;
    QString intPart = mt.captured(2);
    QString frac = mt.captured(3);
    int exp = mt.captured(4).isEmpty() ? 0 : mt.captured(4).toInt();
    // move the decimal point by the exponent
    QString digits = intPart + frac;
    int point = int(intPart.size()) + exp;
    if (point < 0) {
        digits = QString(-point, u'0') + digits;
        point = 0;
    }
    if (point > digits.size())
        digits += QString(point - digits.size(), u'0');
    intPart = digits.left(point);
    frac = digits.mid(point);
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.size() > 14)
        return false;  // beyond what the money columns hold
    qint64 units = intPart.toLongLong() * kUnit;
    const QString f4 = (frac + QStringLiteral("0000")).left(kScale);
    units += f4.toLongLong();
    if (frac.size() > kScale && frac.at(kScale) >= u'5')
        ++units;
    m.m_units = mt.captured(1) == QLatin1String("-") ? -units : units;
    if (out)
        *out = m;
    return true;
}

KpMoney KpMoney::fromDb(const QString &text, bool *ok)
{
    KpMoney m;
    bool good = parse(text, &m);
    if (!good) {
        // a value in a form the parser does not take (should not come from the database)
        bool dok = false;
        const double d = text.trimmed().toDouble(&dok);
        if (dok && std::isfinite(d) && std::fabs(d) < 1e14) {
            m.m_units = qint64(std::llround(d * double(kUnit)));
            good = true;
        }
    }
    if (ok)
        *ok = good;
    return m;
}

QString KpMoney::toString() const
{
    const qint64 a = m_units < 0 ? -m_units : m_units;
    QString s = QString::number(a / kUnit);
    qint64 f = a % kUnit;
    if (f) {
        QString fs = QStringLiteral("%1").arg(f, kScale, 10, QLatin1Char('0'));
        while (fs.endsWith(u'0'))
            fs.chop(1);
        s += u'.' + fs;
    }
    return m_units < 0 ? u'-' + s : s;
}

QString KpMoney::toFixed(int decimals) const
{
    decimals = qBound(0, decimals, kScale);
    qint64 div = 1;
    for (int i = decimals; i < kScale; ++i)
        div *= 10;
    const bool neg = m_units < 0;
    qint64 a = neg ? -m_units : m_units;
    a = (a + div / 2) / div;  // half away from zero
    qint64 p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    QString s = QString::number(a / p);
    if (decimals)
        s += u'.' + QStringLiteral("%1").arg(a % p, decimals, 10, QLatin1Char('0'));
    return neg && a ? u'-' + s : s;
}
