/*
 * Converts money between text and a whole number of units, kUnit to the currency unit, so that
 * amounts are not held as binary fractions. Parsing tries a direct digit scan first and falls back
 * to a regular expression for exponent forms; fromDb adds a last attempt through double. The two
 * output methods work on the magnitude and put the sign in front at the end. toString drops
 * trailing zeros, while toFixed rounds to a given number of decimals.
 */
#include "app/KpMoney.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// A plain decimal ("-12.50", "300", ".25": sign, up to 14 digits, a point, digits) read directly,
// digits beyond four decimals rounded half away from zero; false for any other form.
bool plainDecimal(QStringView t, qint64 *units)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    const bool neg = n > 0 && t[0] == u'-';
    if (n > 0 && (t[0] == u'-' || t[0] == u'+'))
        ++i;
    qint64 whole = 0;
    int significant = 0, digits = 0;
    for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++digits) {
        if (significant == 0 && t[i] == u'0')
            continue;
        // Leading zeros are not counted. Fourteen digits times kUnit still fit in a qint64; longer
        // input is left to parse, which refuses it too.
        if (++significant > 14)
            return false;
        whole = whole * 10 + (t[i].unicode() - u'0');
    }
    qint64 frac = 0;
    int taken = 0, fracDigits = 0;
    bool up = false;
    if (i < n && t[i] == u'.') {
        for (++i; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i, ++fracDigits) {
            if (taken < KpMoney::kScale) {
                frac = frac * 10 + (t[i].unicode() - u'0');
                ++taken;
            } else if (fracDigits == KpMoney::kScale) {
                // Only the fifth decimal decides: "12.34565" gives 123456 units plus one, and
                // later digits are skipped.
                up = t[i] >= u'5';
            }
        }
    }
    // Rejects leftover characters and a lone sign or point. The result is written only on success,
    // so parse can go on with its zero value.
    if (i != n || (digits == 0 && fracDigits == 0))
        return false;
    for (; taken < KpMoney::kScale; ++taken)
        frac *= 10;
    const qint64 u = whole * KpMoney::kUnit + frac + (up ? 1 : 0);
    *units = neg ? -u : u;
    return true;
}

}  // namespace

bool KpMoney::parse(const QString &text, KpMoney *out)
{
    KpMoney m;
    const QStringView tv = QStringView(text).trimmed();
    // Empty or blank text counts as zero and succeeds. On failure parse leaves *out untouched.
    if (tv.isEmpty() || plainDecimal(tv, &m.m_units)) {
        if (out)
            *out = m;
        return true;
    }
    const QString t = tv.toString();
    static const QRegularExpression re(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,3}))?$"));
    const auto mt = re.match(t);
    if (!mt.hasMatch() || (mt.captured(2).isEmpty() && mt.captured(3).isEmpty()))
        return false;
    QString intPart = mt.captured(2);
    QString frac = mt.captured(3);
    int exp = mt.captured(4).isEmpty() ? 0 : mt.captured(4).toInt();
    // move the decimal point by the exponent
    QString digits = intPart + frac;
    // "1.5e3" has digits "15" and point 4, so it is padded to "1500". "25e-4" has point -2 and
    // becomes "0025" with point 0, which is 0.0025.
    int point = int(intPart.size()) + exp;
    if (point < 0) {
        digits = QString(-point, u'0') + digits;
        point = 0;
    }
    if (point > digits.size())
        digits += QString(point - digits.size(), u'0');
    intPart = digits.left(point);
    frac = digits.mid(point);
    // Stripped so that the length test below counts significant digits only.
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
        // Excludes infinity and NaN, and keeps the product with kUnit inside the qint64 range. If
        // this fails as well, the result is zero and only ok tells it from a real zero.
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
    char buf[32];
    char *const end = buf + sizeof buf;
    char *p = end;
    // Unsigned subtraction also gives the right magnitude for the lowest qint64, where plain
    // negation would overflow.
    const quint64 a = m_units < 0 ? 0 - quint64(m_units) : quint64(m_units);
    quint64 whole = a / quint64(kUnit), f = a % quint64(kUnit);
    if (f) {
        int places = kScale;
        // For 1.05 the fraction 500 shrinks to 5 with two places left, and the next loop then
        // writes "05", keeping the inner zero.
        for (; f % 10 == 0; f /= 10)
            --places;
        for (; places > 0; --places, f /= 10)
            *--p = char('0' + f % 10);
        *--p = '.';
    }
    // Runs at least once, so an amount below one still gets its leading "0".
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (m_units < 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

QString KpMoney::toFixed(int decimals) const
{
    decimals = qBound(0, decimals, kScale);
    qint64 div = 1;
    for (int i = decimals; i < kScale; ++i)
        div *= 10;
    const bool neg = m_units < 0;
    qint64 a = neg ? -m_units : m_units;
    // 1.005 at two decimals: (10050 + 50) / 100 = 101, shown as "1.01".
    a = (a + div / 2) / div;  // half away from zero
    qint64 p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    QString s = QString::number(a / p);
    if (decimals)
        s += u'.' + QStringLiteral("%1").arg(a % p, decimals, 10, QLatin1Char('0'));
    // No sign when rounding leaves nothing: -0.004 at two decimals gives "0.00".
    return neg && a ? u'-' + s : s;
}
