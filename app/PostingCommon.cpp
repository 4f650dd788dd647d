/*
 * Runs SQL for the posting code, shows its refusals and questions, and checks and writes the date
 * and number texts used in the statements. A null hooker is accepted throughout: statements then
 * go to the global data agent, and control calls do nothing or return empty text. Date reading
 * goes through parseDateParts, which tries the fixed database form before the slower pattern;
 * parseDate, parseDateTime and dateOnly build on it.
 */
#include "app/PostingCommon.h"
#include "core/data/KpString.h"

#include "core/data/KpCoreFuncs.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/win/MessageBoxService.h"

#include <QRegularExpression>

namespace kppost {

QString q(const QString &value)
{
    return CKpString::QuoteValue(value);
}

int exec(CKpDOHooker *h, const QString &sql)
{
    if (h)
        return h->Execute(sql, 1);
    // With neither a hooker nor a global agent the result is 0, which callers chaining statements
    // with && take as a failure.
    return g_pDataAgent ? g_pDataAgent->Execute(sql, 1) : 0;
}

int first(const QString &sql, QString *value)
{
    CKpRs rs;
    if (!rs.GetFirstRow(sql))
        return -1;
    if (rs.IsEOF())
        return 0;
    // Only a found row writes the value, so on -1 or 0 the caller's string keeps what it held.
    if (value)
        rs.GetFldVal(short(0), *value);
    return 1;
}

int refuse(CKpDOHooker *h, const QString &text)
{
    if (h && h->m_bUseValMap)
        h->m_strMsg = text;
    else
        KP_AfxMessageBox(text, MB_ICONINFORMATION);
    // The constant 0 lets a caller refuse and fail in one return statement.
    return 0;
}

int ask(CKpDOHooker *h, const QString &question, const QString &noText)
{
    // The box appears in both modes; the mode only decides whether noText is kept after a No.
    if (KP_AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES)
        return 1;
    if (h && h->m_bUseValMap)
        h->m_strMsg = noText;
    return 0;
}

QString getCtrl(CKpDOHooker *h, const QString &name) { return h ? h->GetCtrlAttr(name, QString()) : QString(); }
void setCtrl(CKpDOHooker *h, const QString &name, const QString &value)
{
    if (h)
        h->SetCtrlAttr(name, QStringLiteral("value"), value);
}
void focus(CKpDOHooker *h, const QString &name)
{
    if (h && !h->m_bUseValMap)
        h->SetFocus(name);
}
bool useValMap(const CKpDOHooker *h) { return h && h->m_bUseValMap; }
QString realRowIdx(const CKpDOHooker *h) { return h ? h->m_strRealRowIdx : QString(); }
QString rowId(const CKpDOHooker *h) { return h ? h->m_strRowID : QString(); }

QString isoText(const QDate &d, const QTime *t)
{
    // The buffer below has room for exactly four year digits, so other years go through toString.
    // An invalid date has year 0 and also lands here.
    if (d.year() < 1 || d.year() > 9999 || (t && !t->isValid()))
        return t ? d.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + t->toString(QStringLiteral("HH:mm:ss")) : d.toString(QStringLiteral("yyyy-MM-dd"));
    // There is no terminating zero, so fromLatin1 must be given the length, 10 or 19.
    char b[19];
    auto two = [](char *p, int v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    const int y = d.year();
    // 2024 is written as 20 and then 24.
    two(b, y / 100);
    two(b + 2, y % 100);
    b[4] = '-';
    two(b + 5, d.month());
    b[7] = '-';
    two(b + 8, d.day());
    if (!t)
        return QString::fromLatin1(b, 10);
    b[10] = ' ';
    two(b + 11, t->hour());
    b[13] = ':';
    two(b + 14, t->minute());
    b[16] = ':';
    two(b + 17, t->second());
    return QString::fromLatin1(b, 19);
}

bool isIntText(const QString &text)
{
    // blanks (ASCII white space), a sign, 1 to 18 digits, blanks
    auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && blank(text[i]))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digits = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // Eighteen digits always fit a qint64, so callers can use toLongLong without overflow. Leading
    // zeros count towards the limit.
    if (i == digits || i - digits > 18)
        return false;
    while (i < n && blank(text[i]))
        ++i;
    return i == n;
}

bool isIntList(const QString &text)
{
    const QStringList parts = text.split(u',');
    // Empty parts are kept by split and fail the check, so both "1,,2" and an empty text give
    // false.
    for (const QString &p : parts)
        if (!isIntText(p))
            return false;
    return !parts.isEmpty();
}

namespace {

// "yyyy-MM-dd" with an optional " HH:mm" or " HH:mm:ss", the forms the database gives, read without
// the pattern; false for any other text.
bool parseIsoParts(QStringView t, QDate *date, QTime *time)
{
    auto digits = [&](qsizetype at, qsizetype n, int *v) {
        *v = 0;
        for (qsizetype k = at; k < at + n; ++k) {
            const char16_t c = t[k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            *v = *v * 10 + (c - u'0');
        }
        return true;
    };
    const qsizetype n = t.size();
    int y, mo, d, h = 0, mi = 0, sec = 0;
    // The length test must come first: it keeps the fixed positions read after it inside the text.
    if ((n != 10 && n != 16 && n != 19) || t[4] != u'-' || t[7] != u'-' || !digits(0, 4, &y) || !digits(5, 2, &mo)
        || !digits(8, 2, &d))
        return false;
    if (n > 10 && (t[10] != u' ' || t[13] != u':' || !digits(11, 2, &h) || !digits(14, 2, &mi)
                   || (n == 19 && (t[16] != u':' || !digits(17, 2, &sec)))))
        return false;
    *date = QDate(y, mo, d);
    *time = QTime(h, mi, sec);
    // The outputs are already written when this fails, as for 2023-02-30, so they mean something
    // only on true.
    return date->isValid() && time->isValid();
}

}  // namespace

bool parseDateParts(const QString &text, QDate *date, QTime *time)
{
    if (parseIsoParts(text, date, time))
        return true;
    // Each separator is matched on its own, so 2024年3月5日 9:05 gives 2024-03-05 and 09:05:00. Being
    // static, the pattern is built once.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*([0-9]{4})[-/.年]([0-9]{1,2})[-/.月]([0-9]{1,2})日?(?:[ T]+([0-9]{1,2})[:：]([0-9]{1,2})(?:[:：]([0-9]{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    QTime t(0, 0, 0);
    // An empty hour group means the text had no time part, and midnight stands.
    if (!m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!t.isValid())
            return false;
    }
    *date = d;
    *time = t;
    return true;
}

bool parseDate(const QString &text, QDate *out)
{
    QDate d;
    QTime t;
    if (!parseDateParts(text, &d, &t))
        return false;
    // Parsing into locals leaves the caller's date untouched on failure; a null out makes this a
    // pure check.
    if (out)
        *out = d;
    return true;
}

QString dateOnly(const QString &value)
{
    QDate d;
    return parseDate(value, &d) ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString col(CKpRs &rs, int i)
{
    QString v;
    rs.GetFldVal(short(i), v);
    return v;
}

bool parseDateTime(const QString &text, QDateTime *out)
{
    QDate d;
    QTime t;
    if (!parseDateParts(text, &d, &t))
        return false;
    if (out)
        *out = QDateTime(d, t);
    return true;
}

// Text that is no number also gives 0, so callers cannot tell it from a real zero.
double num(const QString &text) { return text.trimmed().toDouble(); }

QString fix(double v, int decimals)
{
    QString s = QString::number(v, 'f', decimals);
    // no "-0.00"
    bool allZero = true;
    for (QChar c : s)
        if (c.isDigit() && c != u'0')
            allZero = false;
    // With two decimals -0.001 prints as "-0.00" and loses its sign, while -0.01 has a nonzero
    // digit and keeps it.
    if (allZero && s.startsWith(u'-'))
        s.remove(0, 1);
    return s;
}

}  // namespace kppost
