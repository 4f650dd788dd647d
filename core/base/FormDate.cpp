// Typed dates of form pages in the form they are stored in.
#include "core/base/FieldKinds.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

bool formDateStarts(const QString &t, const char *p) { return t.trimmed().startsWith(QLatin1String(p), Qt::CaseInsensitive); }

}  // namespace

namespace kpsave {

bool IsFormDateType(const QString &t)
{
    // "date" covers "datetime" too.
    return formDateStarts(t, "date") || formDateStarts(t, "endDate") || formDateStarts(t, "time") ||
           formDateStarts(t, "month");
}

bool NormalizeFormDate(const QString &dataType, const QString &value, QString &out)
{
    enum Kind { Date, DateTime, Time, Month } kind;
    // "datetime" goes first because it begins with "date" as well.
    if (formDateStarts(dataType, "datetime"))
        kind = DateTime;
    else if (formDateStarts(dataType, "date") || formDateStarts(dataType, "endDate"))
        kind = Date;
    else if (formDateStarts(dataType, "time"))
        kind = Time;
    else if (formDateStarts(dataType, "month"))
        kind = Month;
    else
        return false;
    const QString v = value.trimmed();
    if (v == QStringLiteral("期初")) {
        switch (kind) {
        case Date: out = QStringLiteral("1900-01-01"); return true;
        case DateTime: out = QStringLiteral("1900-01-01 00:00:00"); return true;
        case Month: out = QStringLiteral("1900-01"); return true;
        case Time: return false;
        }
    }
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    // Groups 1 to 3 are year, month and an optional day, 4 to 6 an optional hour, minute and
    // second; the code below goes by these numbers.
    static const QRegularExpression dated(QStringLiteral(
        "^(\\d{4})[-/](\\d{1,2})(?:[-/](\\d{1,2}))?(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    // first is the group of the hour. With no hour the time is midnight, without seconds they are
    // 0; QTime refuses values such as 25:00.
    auto timeOf = [](const QRegularExpressionMatch &m, int first, QTime &t) {
        if (!m.hasCaptured(first)) {
            t = QTime(0, 0, 0);
            return true;
        }
        t = QTime(m.captured(first).toInt(), m.captured(first + 1).toInt(),
                  m.hasCaptured(first + 2) ? m.captured(first + 2).toInt() : 0);
        return t.isValid();
    };
    // A time field also takes a full date and time, whose date must exist but is then dropped:
    // "2024/5/6 7:08" gives "07:08:00".
    if (kind == Time) {
        QRegularExpressionMatch m = timeOnly.match(v);
        QTime t;
        if (m.hasMatch()) {
            if (!timeOf(m, 1, t))
                return false;
        } else {
            m = dated.match(v);
            if (!m.hasMatch() || !m.hasCaptured(3) || !m.hasCaptured(4) ||
                !QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid() || !timeOf(m, 4, t))
                return false;
        }
        out = t.toString(QStringLiteral("HH:mm:ss"));
        return true;
    }
    const QRegularExpressionMatch m = dated.match(v);
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt();
    // A month may come with a day, if that day exists, but not with a time: "2024/5" and
    // "2024-5-31" both give "2024-05".
    if (kind == Month) {
        if (mo < 1 || mo > 12 || m.hasCaptured(4))
            return false;
        if (m.hasCaptured(3) && !QDate(y, mo, m.captured(3).toInt()).isValid())
            return false;
        out = QDate(y, mo, 1).toString(QStringLiteral("yyyy-MM"));
        return true;
    }
    if (!m.hasCaptured(3))
        return false;
    const QDate d(y, mo, m.captured(3).toInt());
    QTime t;
    if (!d.isValid() || !timeOf(m, 4, t))
        return false;
    // A time typed into a date field had to be valid but is left out here: "2024/5/6 7:08" gives
    // "2024-05-06", and "2024-05-06 07:08:00" for a date-time field. As on the other paths, out is
    // set just on success.
    out = kind == Date ? d.toString(QStringLiteral("yyyy-MM-dd"))
                       : d.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss"));
    return true;
}

}  // namespace kpsave
