/*
 * Does calendar arithmetic on QDateTime values and turns dates and numbers into text by a pattern.
 * Dates held as text go through parseDate first, and an invalid QDateTime is the sign that the
 * text was no date. dateAdd, dateDiff and datePart branch on the same unit strings and treat a
 * unit they do not list as days. format looks at the pattern to choose between the date and the
 * number path, and hands back the value's own text when neither fits. The functions keep no state
 * between calls.
 */
#include "platform/db/dialect/DateFormat.h"
#include <cmath>

namespace DbJet {

// A third part of four characters selects month-first order, so 3/4/2024 is read as month 3, day
// 4, while 2024-3-4 is read year first. A failure returns an invalid QDateTime with hasTime left
// false.
QDateTime parseDate(const QString &text, bool *hasTime)
{
    QString t = text.trimmed();
    t.replace(u'/', u'-');
    t.replace(u'T', u' ');
    if (hasTime) *hasTime = false;
    QStringList parts = t.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QDateTime();
    QStringList d = parts[0].split(u'-');
    if (d.size() != 3)
        return QDateTime();
    bool ok1, ok2, ok3;
    int y, m, dd;
    if (d[2].size() == 4) {   // M-d-yyyy
        m = d[0].toInt(&ok1); dd = d[1].toInt(&ok2); y = d[2].toInt(&ok3);
    } else {
        y = d[0].toInt(&ok1); m = d[1].toInt(&ok2); dd = d[2].toInt(&ok3);
    }
    if (!(ok1 && ok2 && ok3))
        return QDateTime();
    QDate date(y, m, dd);
    if (!date.isValid())
        return QDateTime();
    QTime time(0, 0, 0);
    if (parts.size() > 1) {
        QStringList tm = parts[1].split(u':');
        // Missing parts of the time count as 0 and a fraction of a second is cut off, so 9:05:07.9
        // becomes 09:05:07.
        double sec = tm.value(2).toDouble();
        time = QTime(tm.value(0).toInt(), tm.value(1).toInt(), int(sec));
        if (!time.isValid())
            return QDateTime();
        if (hasTime) *hasTime = true;
    }
    return QDateTime(date, time);
}

QString dateText(const QDateTime &dt, bool withTime)
{
    return dt.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
}

QDateTime dateAdd(const QString &unit, double n, const QDateTime &dt)
{
    // The count loses its fraction towards zero, so 1.7 adds 1 and -1.7 adds -1.
    const qint64 k = qint64(std::trunc(n));
    if (unit == u"yyyy") return dt.addYears(int(k));
    if (unit == u"q") return dt.addMonths(int(k * 3));
    if (unit == u"m") return dt.addMonths(int(k));
    if (unit == u"ww") return dt.addDays(k * 7);
    if (unit == u"h") return dt.addSecs(k * 3600);
    if (unit == u"n") return dt.addSecs(k * 60);
    if (unit == u"s") return dt.addSecs(k);
    return dt.addDays(k);   // d, y, w
}

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero:
// floorDiv(-1, 3600) is -1, not 0. Without it the hours on both sides of the epoch would fall into
// one.
static qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Counts the boundaries crossed, not the time elapsed: from 2023-12-31 to 2024-01-01 is one yyyy,
// one q and one m. The unit w differs and counts full spans of seven days.
qint64 dateDiff(const QString &unit, const QDateTime &a, const QDateTime &b)
{
    if (unit == u"yyyy") return b.date().year() - a.date().year();
    if (unit == u"q") return (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    if (unit == u"m") return (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    const qint64 days = a.date().daysTo(b.date());
    if (unit == u"w") return days / 7;
    if (unit == u"ww") {
        // Sundays passed
        qint64 ja = a.date().toJulianDay(), jb = b.date().toJulianDay();
        // A Julian day number divisible by 7 is a Monday, so adding 1 moves the step of the
        // division to Sunday; Saturday to Sunday gives 1.
        return floorDiv(jb + 1, 7) - floorDiv(ja + 1, 7);
    }
    // Adding the UTC offset gives seconds of the local clock, so hours and minutes change where
    // the clock shows it: 9:59 to 10:00 is one h.
    const qint64 sa = a.toSecsSinceEpoch() + a.offsetFromUtc(), sb = b.toSecsSinceEpoch() + b.offsetFromUtc();
    if (unit == u"h") return floorDiv(sb, 3600) - floorDiv(sa, 3600);
    if (unit == u"n") return floorDiv(sb, 60) - floorDiv(sa, 60);
    if (unit == u"s") return sb - sa;
    return days;
}

int datePart(const QString &unit, const QDateTime &dt)
{
    const QDate d = dt.date();
    if (unit == u"yyyy") return d.year();
    if (unit == u"q") return (d.month() - 1) / 3 + 1;
    if (unit == u"m") return d.month();
    if (unit == u"y") return d.dayOfYear();
    if (unit == u"w") return d.dayOfWeek() % 7 + 1;   // Sunday 1
    // Week 1 holds January 1 and a new week starts on Sunday. In 2024 January 1 is a Monday, so
    // January 6 gives (6+1-1)/7+1 = 1 and January 7 gives 2.
    if (unit == u"ww") return (d.dayOfYear() + (QDate(d.year(), 1, 1).dayOfWeek() % 7) - 1) / 7 + 1;
    if (unit == u"h") return dt.time().hour();
    if (unit == u"n") return dt.time().minute();
    if (unit == u"s") return dt.time().second();
    return d.day();
}

static bool isDatePattern(const QString &p)
{
    // A digit placeholder settles it as a number pattern before the letters are looked at.
    QString l = p.toLower();
    if (l.contains(u'0') || l.contains(u'#'))
        return false;
    for (QChar c : l)
        if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u'n' || c == u's')
            return true;
    return false;
}

static QString formatDate(const QDateTime &dt, const QString &pattern)
{
    QString l = pattern.toLower();
    if (l == u"general date") return dateText(dt, dt.time() != QTime(0, 0));
    if (l == u"short date" || l == u"long date" || l == u"medium date") return dateText(dt, false);
    if (l == u"short time") return dt.toString(QStringLiteral("HH:mm"));
    if (l == u"long time" || l == u"medium time") return dt.toString(QStringLiteral("HH:mm:ss"));
    QString out;
    // An m after an hour means minutes, otherwise the month; separators leave the flag alone, so
    // hh:mm works.
    bool lastHour = false;
    for (int i = 0; i < l.size();) {
        QChar c = l[i];
        int run = 1;
        while (i + run < l.size() && l[i + run] == c) ++run;
        auto num = [&](int v, int width) { out += QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
        if (c == u'y') { if (run >= 3) num(dt.date().year(), 4); else num(dt.date().year() % 100, 2); lastHour = false; }
        else if (c == u'm') {
            int v = lastHour ? dt.time().minute() : dt.date().month();
            if (run >= 2) num(v, 2); else num(v, 1);
        }
        else if (c == u'd') { num(dt.date().day(), run >= 2 ? 2 : 1); lastHour = false; }
        else if (c == u'h') { num(dt.time().hour(), run >= 2 ? 2 : 1); lastHour = true; }
        else if (c == u'n') { num(dt.time().minute(), run >= 2 ? 2 : 1); }
        else if (c == u's') { num(dt.time().second(), run >= 2 ? 2 : 1); lastHour = false; }
        else { out += pattern.mid(i, run); i += run; continue; }
        i += run;
    }
    return out;
}

static QString formatNumber(double v, const QString &pattern)
{
    bool percent = pattern.contains(u'%');
    if (percent) v *= 100;
    int dot = int(pattern.indexOf(u'.'));
    int minDec = 0, maxDec = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < pattern.size(); ++i) {
            if (pattern[i] == u'0') { ++minDec; ++maxDec; }
            else if (pattern[i] == u'#') ++maxDec;
            else break;
        }
    QString s = QString::number(v, 'f', maxDec);
    if (maxDec > minDec && s.contains(u'.')) {
        int keep = int(s.size());
        // Zeros from optional places are dropped down to this length: 2.5 under 0.0# goes from
        // 2.50 to 2.5, and 3 under 0.## loses its point too.
        int minLen = int(s.indexOf(u'.')) + 1 + minDec;
        while (keep > minLen && s[keep - 1] == u'0') --keep;
        if (keep > 0 && s[keep - 1] == u'.') --keep;
        s = s.left(keep);
    }
    if (pattern.contains(u',')) {
        int start = s.startsWith(u'-') ? 1 : 0;
        int end = s.contains(u'.') ? int(s.indexOf(u'.')) : int(s.size());
        // Works from right to left so that the commas already inserted do not shift the places
        // still to come.
        for (int i = end - 3; i > start; i -= 3)
            s.insert(i, u',');
    }
    return percent ? s + u'%' : s;
}

QString format(const QVariant &value, const QString &pattern)
{
    if (value.isNull())
        return QString();
    if (isDatePattern(pattern)) {
        QDateTime dt = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : parseDate(value.toString());
        return dt.isValid() ? formatDate(dt, pattern) : value.toString();
    }
    if (pattern.contains(u'0') || pattern.contains(u'#')) {
        bool ok = false;
        double d = value.toString().trimmed().toDouble(&ok);
        return ok ? formatNumber(d, pattern) : value.toString();
    }
    return value.toString();
}

// Reads a sign, digits and one point but no exponent, so 12.5 kg gives 12.5 and 1e3 gives 1.
double val(const QString &text)
{
    QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    while (i < t.size() && t[i].isDigit()) ++i;
    if (i < t.size() && t[i] == u'.') { ++i; while (i < t.size() && t[i].isDigit()) ++i; }
    return t.left(i).toDouble();
}

} // namespace DbJet
