#include "platform/db/dialect/LiftLiterals.h"

#include <QRegularExpression>

#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace DbDialect {

namespace {

bool liftIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
bool liftIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

// A word in ASCII lower case (empty for longer or other words): the keywords compare as bytes.
struct LiftWord
{
    char text[12] = {};
    int size = 0;
    explicit LiftWord(QStringView w = {})
    {
        if (w.size() >= qsizetype(sizeof text))
            return;
        for (qsizetype k = 0; k < w.size(); ++k) {
            const char16_t u = w[k].unicode();
            if (u >= 0x80)
                return;
            text[k] = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
        }
        size = int(w.size());
    }
    template <size_t N>
    bool is(const char (&word)[N]) const
    {
        return size == int(N - 1) && memcmp(text, word, N - 1) == 0;
    }
    bool is(const char *word, int n) const { return size == n && memcmp(text, word, size_t(n)) == 0; }
    bool empty() const { return size == 0; }
    template <size_t N>
    bool startsWith(const char (&word)[N]) const
    {
        return size >= int(N - 1) && memcmp(text, word, N - 1) == 0;
    }
};

template <size_t N>
bool liftWordIs(const LiftWord &w, const char (&word)[N]) { return w.is(word); }

// A word before "(" that opens no function call: its literals are plain values.
bool liftOpensValues(const LiftWord &w)
{
    static const char *const words[] = {"values", "in", "exists", "and", "or", "not", "on", "where", "select",
                                        "when", "then", "else", "set", "from", "join", "union", "all", "any",
                                        "some", "like", "between", "is", "case", "having", "distinct"};
    static const auto sizes = [] {
        std::array<int, std::size(words)> n{};
        for (size_t k = 0; k < n.size(); ++k)
            n[k] = int(strlen(words[k]));
        return n;
    }();
    for (size_t k = 0; k < sizes.size(); ++k)
        if (w.is(words[k], sizes[k]))
            return true;
    return false;
}

// A number literal's value as the engine reads it; false for forms left in the text (exponents,
// hexadecimal, integers beyond 18 digits, decimals beyond 15 significant digits).
bool liftNumber(QStringView t, QVariant *v)
{
    int digits = 0, dots = 0, decimals = 0;
    qint64 mantissa = 0;
    for (QChar c : t) {
        if (c == u'.') {
            ++dots;
        } else if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            ++digits;
            decimals += dots;
            if (digits <= 18)
                mantissa = mantissa * 10 + (c.unicode() - u'0');
        } else {
            return false;
        }
    }
    if (dots == 0 && digits <= 18) {
        *v = QVariant(qlonglong(mantissa));
        return true;
    }
    if (dots == 1 && digits <= 15) {
        // both below 2^53 and exact as doubles: one correctly rounded division, as the engine's own
        // reading of the literal gives
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        *v = QVariant(double(mantissa) / kPow10[decimals]);
        return true;
    }
    return false;
}

// A date literal's text ("2024-1-5", "1/5/2024", with a time or not) as "yyyy-MM-dd[ hh:mm:ss]";
// false for anything else.
bool liftDateText(QStringView t, QString *out)
{
    // the forms the system writes ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss") are the text itself
    auto digits = [&](std::initializer_list<int> at) {
        for (int k : at)
            if (t[k] < u'0' || t[k] > u'9')
                return false;
        return true;
    };
    if ((t.size() == 10 || t.size() == 19) && t[4] == u'-' && t[7] == u'-' && digits({0, 1, 2, 3, 5, 6, 8, 9})
        && (t.size() == 10 || (t[10] == u' ' && t[13] == u':' && t[16] == u':' && digits({11, 12, 14, 15, 17, 18})))) {
        *out = t.toString();
        return true;
    }
    static const QRegularExpression dateRe(QStringLiteral("^[0-9]{1,4}[-/][0-9]{1,2}[-/][0-9]{1,4}( +[0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2})?)?$"));
    if (!dateRe.match(t.toString()).hasMatch())
        return false;
    QString text = t.toString();
    text.replace(u'/', u'-');
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    const QStringList d = parts.value(0).split(u'-');
    int y, m, dd;
    if (d.value(0).size() == 4) { y = d.value(0).toInt(); m = d.value(1).toInt(); dd = d.value(2).toInt(); }
    else { m = d.value(0).toInt(); dd = d.value(1).toInt(); y = d.value(2).toInt(); }
    *out = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(dd, 2, 10, QLatin1Char('0'));
    if (parts.size() > 1) {
        const QStringList tm = parts[1].split(u':');
        *out += QStringLiteral(" %1:%2:%3").arg(tm.value(0).toInt(), 2, 10, QLatin1Char('0'))
                    .arg(tm.value(1).toInt(), 2, 10, QLatin1Char('0')).arg(tm.value(2).toInt(), 2, 10, QLatin1Char('0'));
    }
    return true;
}

} // namespace

bool liftLiterals(const QString &sql, QString *shape, QVariantList *values, QByteArray *kinds)
{
    const qsizetype n = sql.size();
    const QChar *s = sql.constData();
    QString out;
    out.reserve(n);
    QVariantList vals;
    vals.reserve(16);
    QByteArray kindsOut;
    // the open parentheses: true for a function call
    QVarLengthArray<bool, 32> parens;
    int calls = 0;
    bool first = true, numbersStay = false, lastWasOrderOrGroup = false;
    bool inSelectList = false;  // unnamed result columns are named after their text: those literals stay
    LiftWord prevWord;          // the last word, when it is the token just before (lower case)
    bool hasPrevWord = false;
    QChar prevOp;               // the last operator character, when it is the token just before
    bool prevWordTouches = false;  // no blank between that word and the next token
    qsizetype i = 0;
    qsizetype copied = 0;   // the text before this is in `out`
    auto resetPrev = [&] { hasPrevWord = false; prevOp = QChar(); };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            prevWordTouches = false;
            continue;
        }
        if (c == u'\'') {
            qsizetype j = i + 1;
            bool doubled = false;
            while (j < n) {
                if (s[j] == u'\'') {
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        doubled = true;
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            if (j >= n)
                return false;   // unterminated
            qsizetype k = j + 1;
            while (k < n && s[k].isSpace())
                ++k;
            const bool plusNext = k < n && s[k] == u'+';
            const bool stays = calls > 0 || inSelectList || prevOp == u'+' || plusNext
                               || (hasPrevWord && prevWordTouches && liftWordIs(prevWord, "n"))
                               || (hasPrevWord && (liftWordIs(prevWord, "as") || liftWordIs(prevWord, "escape")))
                               // the rewriter reads a like pattern's backslashes (an escape on PostgreSQL)
                               || (hasPrevWord && liftWordIs(prevWord, "like") && QStringView(s + i, j - i).contains(u'\\'));
            if (!stays) {
                out += QStringView(s + copied, i - copied);
                copied = j + 1;
                out += u'?';
                QString text;
                if (doubled) {
                    // each doubled quote once, in one pass (a replace moves the rest once per batch of matches)
                    text.resize(j - i - 1);
                    QChar *d = text.data();
                    for (qsizetype k = i + 1; k < j; ++k) {
                        *d++ = s[k];
                        if (s[k] == u'\'')
                            ++k;
                    }
                    text.truncate(d - text.constData());
                } else {
                    text = QString(s + i + 1, j - i - 1);
                }
                vals.append(QVariant(std::move(text)));
                if (kinds)
                    kindsOut += 't';
            }
            i = j + 1;
            resetPrev();
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            const bool exponent = j < n && (s[j] == u'e' || s[j] == u'E');
            const bool glued = j < n && liftIdentChar(s[j]);
            QVariant v;
            const bool stays = calls > 0 || inSelectList || numbersStay || exponent || glued
                               || (hasPrevWord && liftWordIs(prevWord, "top"))
                               || !liftNumber(QStringView(s + i, j - i), &v);
            if (stays) {
                while (j < n && liftIdentChar(s[j]))
                    ++j;
            } else {
                out += QStringView(s + copied, i - copied);
                copied = j;
                out += u'?';
                const bool integer = v.typeId() == QMetaType::LongLong;
                if (kinds)
                    kindsOut += integer ? 'i' : 'd';
                vals.append(integer || !kinds ? v : QVariant(QStringView(s + i, j - i).toString()));
            }
            i = j;
            resetPrev();
            continue;
        }
        if (liftIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && liftIdentChar(s[j]))
                ++j;
            const QStringView w(s + i, j - i);
            const LiftWord lw(w);
            if (first) {
                if (!lw.is("select") && !lw.is("insert") && !lw.is("update") && !lw.is("delete"))
                    return false;
                first = false;
            }
            // the catalogue queries are recognised by their whole text
            if ((lw.empty() ? w.startsWith(QLatin1String("sys"), Qt::CaseInsensitive) || w.startsWith(QLatin1String("msys"), Qt::CaseInsensitive)
                            : lw.startsWith("sys") || lw.startsWith("msys"))
                || lw.is("dbo") || lw.is("master"))
                return false;
            if (lw.is("select"))
                inSelectList = true;
            else if (lw.is("from"))
                inSelectList = false;
            if (lw.is("by") && lastWasOrderOrGroup)
                numbersStay = true;
            lastWasOrderOrGroup = lw.is("order") || lw.is("group");
            i = j;
            prevWord = lw;
            hasPrevWord = true;
            prevOp = QChar();
            prevWordTouches = true;
            continue;
        }
        if (first)
            return false;
        lastWasOrderOrGroup = false;
        switch (c.unicode()) {
        case '?': case ';':
            return false;   // own parameters, several statements: the old way
        case '#': {
            // a date literal goes as the day (and time) the rewriter would write, unless the rewriter
            // reads it (a call's argument, a result column, date arithmetic)
            const qsizetype j = sql.indexOf(u'#', i + 1);
            QString day;
            if (j < 0 || j - i >= 32 || !liftDateText(QStringView(s + i + 1, j - i - 1).trimmed(), &day))
                return false;
            qsizetype k = j + 1;
            while (k < n && s[k].isSpace())
                ++k;
            const bool arithmetic = prevOp == u'+' || prevOp == u'-' || (k < n && (s[k] == u'+' || s[k] == u'-'));
            if (!(calls > 0 || inSelectList || arithmetic)) {
                out += QStringView(s + copied, i - copied);
                copied = j + 1;
                out += u'?';
                vals.append(QVariant(std::move(day)));
                if (kinds)
                    kindsOut += 'D';
            }
            i = j + 1;
            resetPrev();
            continue;
        }
        case '-':
            if (i + 1 < n && s[i + 1] == u'-')
                return false;
            break;
        case '/':
            if (i + 1 < n && s[i + 1] == u'*')
                return false;
            break;
        case '[': case '"': {
            const qsizetype j = sql.indexOf(c == u'[' ? u']' : u'"', i + 1);
            if (j < 0)
                return false;
            i = j + 1;
            // a bracketed name before "(" reads like a word before a call
            prevWord = LiftWord(u"name");
            hasPrevWord = true;
            prevOp = QChar();
            prevWordTouches = true;
            continue;
        }
        case '(': {
            const bool call = hasPrevWord && !liftOpensValues(prevWord);
            parens.append(call);
            calls += call;
            break;
        }
        case ')':
            if (parens.isEmpty())
                return false;
            calls -= parens.back();
            parens.removeLast();
            break;
        default:
            break;
        }
        ++i;
        hasPrevWord = false;
        prevOp = c;
        prevWordTouches = false;
    }
    if (vals.isEmpty() || !parens.isEmpty())
        return false;
    out += QStringView(s + copied, n - copied);
    *shape = std::move(out);
    *values = std::move(vals);
    if (kinds)
        *kinds = std::move(kindsOut);
    return true;
}

} // namespace DbDialect
