#include "platform/db/dialect/LiftLiterals.h"

#include <QRegularExpression>

#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace DbDialect {

namespace {

// The scanner's character classes: blank, digit, start of a name (a letter, "_", "@"), part of a name
// (a letter or number, "_", "@", "$"). ASCII from a table, other characters as QChar classes them.
enum : uchar { kLiftSpace = 1, kLiftDigit = 2, kLiftIdentStart = 4, kLiftIdentChar = 8 };
constexpr std::array<uchar, 128> kLiftAscii = [] {
    std::array<uchar, 128> t{};
    for (int c = 0; c < 128; ++c) {
        if (c == ' ' || (c >= 9 && c <= 13))
            t[c] = kLiftSpace;
        else if (c >= '0' && c <= '9')
            t[c] = kLiftDigit | kLiftIdentChar;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@')
            t[c] = kLiftIdentStart | kLiftIdentChar;
        else if (c == '$')
            t[c] = kLiftIdentChar;
    }
    return t;
}();

inline uchar liftClass(char16_t c)
{
    if (c < 128)
        return kLiftAscii[c];
    return (QChar::isSpace(c) ? kLiftSpace : 0) | (QChar::isDigit(c) ? kLiftDigit : 0)
           | (QChar::isLetter(c) ? kLiftIdentStart : 0) | (QChar::isLetterOrNumber(c) ? kLiftIdentChar : 0);
}

inline bool liftIs(QChar c, uchar cls) { return liftClass(c.unicode()) & cls; }

// A word of up to 8 ASCII characters in lower case, packed into one integer (0 for longer or other
// words): the keywords compare as integers.
struct LiftWord
{
    quint64 key = 0;
    explicit LiftWord(QStringView w = {})
    {
        const qsizetype n = w.size();
        if (n > 8)
            return;
        quint64 k = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = w[i].unicode();
            if (u >= 0x80)
                return;
            k |= quint64(u >= u'A' && u <= u'Z' ? u + 32 : u) << (8 * i);
        }
        key = k;
    }
    template <size_t N>
    static constexpr quint64 keyOf(const char (&word)[N])
    {
        static_assert(N <= 9, "keywords of up to 8 characters");
        quint64 k = 0;
        for (size_t i = 0; i + 1 < N; ++i)
            k |= quint64(uchar(word[i])) << (8 * i);
        return k;
    }
    template <size_t N>
    bool is(const char (&word)[N]) const { return key == keyOf(word); }
    bool empty() const { return key == 0; }
    template <size_t N>
    bool startsWith(const char (&word)[N]) const
    {
        constexpr quint64 mask = (quint64(1) << (8 * (N - 1))) - 1;
        return (key & mask) == keyOf(word);
    }
};

template <size_t N>
bool liftWordIs(const LiftWord &w, const char (&word)[N]) { return w.is(word); }

// A word before "(" that opens no function call: its literals are plain values.
bool liftOpensValues(const LiftWord &w)
{
    switch (w.key) {
    case LiftWord::keyOf("values"): case LiftWord::keyOf("in"): case LiftWord::keyOf("exists"):
    case LiftWord::keyOf("and"): case LiftWord::keyOf("or"): case LiftWord::keyOf("not"): case LiftWord::keyOf("on"):
    case LiftWord::keyOf("where"): case LiftWord::keyOf("select"): case LiftWord::keyOf("when"):
    case LiftWord::keyOf("then"): case LiftWord::keyOf("else"): case LiftWord::keyOf("set"): case LiftWord::keyOf("from"):
    case LiftWord::keyOf("join"): case LiftWord::keyOf("union"): case LiftWord::keyOf("all"): case LiftWord::keyOf("any"):
    case LiftWord::keyOf("some"): case LiftWord::keyOf("like"): case LiftWord::keyOf("between"): case LiftWord::keyOf("is"):
    case LiftWord::keyOf("case"): case LiftWord::keyOf("having"): case LiftWord::keyOf("distinct"):
        return true;
    default:
        return false;
    }
}

// A number literal's value as the engine reads it (kind 'i' or 'd'); false for forms left in the text
// (exponents, hexadecimal, integers beyond 18 digits, decimals beyond 15 significant digits).
bool liftNumber(QStringView t, LiftedValue *v)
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
        v->kind = 'i';
        v->integer = mantissa;
        return true;
    }
    if (dots == 1 && digits <= 15) {
        // both below 2^53 and exact as doubles: one correctly rounded division, as the engine's own
        // reading of the literal gives
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        v->kind = 'd';
        v->decimal = double(mantissa) / kPow10[decimals];
        return true;
    }
    return false;
}

// A date literal's text ("2024-1-5", "1/5/2024", with a time or not) as "yyyy-MM-dd[ hh:mm:ss]";
// false for anything else. `out` stays null when the text is already of that form.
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
        *out = QString();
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

bool liftNumberLiteral(QStringView digits, LiftedValue *v)
{
    // where the statement's scan starts a number: a digit, or a dot before one
    const auto digit = [&](qsizetype i) { return i < digits.size() && digits[i] >= u'0' && digits[i] <= u'9'; };
    return (digit(0) || (digits.startsWith(u'.') && digit(1))) && liftNumber(digits, v);
}

bool liftLiterals(const QString &sql, LiftedStatement *lifted)
{
    const qsizetype n = sql.size();
    const QChar *s = sql.constData();
    lifted->sql = sql;
    // the shape is never longer than the statement: written in place, cut to its length at the end
    QString &out = lifted->shape;
    if (!out.isDetached())
        out = QString();   // a copy kept elsewhere stays as it is
    out.resize(n);         // keeps its buffer when it is large enough
    QChar *const o = out.data();
    qsizetype used = 0;
    std::vector<LiftedValue> &vals = lifted->values;
    vals.clear();
    // the open parentheses: true for a function call
    QVarLengthArray<bool, 32> parens;
    int calls = 0;
    bool first = true, numbersStay = false, lastWasOrderOrGroup = false;
    qsizetype staysDepth = 0;   // the parentheses open at that ORDER BY or GROUP BY: its numbers end with them
    bool inSelectList = false;  // unnamed result columns are named after their text: those literals stay
    LiftWord prevWord;          // the last word, when it is the token just before (lower case)
    bool hasPrevWord = false;
    QChar prevOp;               // the last operator character, when it is the token just before
    bool prevWordTouches = false;  // no blank between that word and the next token
    qsizetype i = 0;
    qsizetype copied = 0;   // the text before this is in `out`
    // the text from `copied` up to `at`, then "?" for the literal there
    auto liftAt = [&](qsizetype at) {
        memcpy(o + used, s + copied, size_t(at - copied) * sizeof(QChar));
        used += at - copied;
        o[used++] = u'?';
    };
    auto resetPrev = [&] { hasPrevWord = false; prevOp = QChar(); };
    while (i < n) {
        const char16_t c = s[i].unicode();
        const uchar cls = liftClass(c);
        if (cls & kLiftSpace) {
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
            while (k < n && liftIs(s[k], kLiftSpace))
                ++k;
            const bool plusNext = k < n && s[k] == u'+';
            const bool stays = calls > 0 || inSelectList || prevOp == u'+' || plusNext
                               || (hasPrevWord && prevWordTouches && liftWordIs(prevWord, "n"))
                               || (hasPrevWord && (liftWordIs(prevWord, "as") || liftWordIs(prevWord, "escape")))
                               // the rewriter reads a like pattern's backslashes (an escape on PostgreSQL)
                               || (hasPrevWord && liftWordIs(prevWord, "like") && QStringView(s + i, j - i).contains(u'\\'));
            if (!stays) {
                liftAt(i);
                copied = j + 1;
                LiftedValue &v = vals.emplace_back();
                v.kind = 't';
                v.doubled = doubled;
                v.pos = i + 1;
                v.len = j - i - 1;
            }
            i = j + 1;
            resetPrev();
            continue;
        }
        if ((cls & kLiftDigit) || (c == u'.' && i + 1 < n && liftIs(s[i + 1], kLiftDigit))) {
            qsizetype j = i;
            while (j < n && (liftIs(s[j], kLiftDigit) || s[j] == u'.'))
                ++j;
            const bool exponent = j < n && (s[j] == u'e' || s[j] == u'E');
            const bool glued = j < n && liftIs(s[j], kLiftIdentChar);
            LiftedValue v;
            const bool stays = calls > 0 || inSelectList || numbersStay || exponent || glued
                               || (hasPrevWord && liftWordIs(prevWord, "top"))
                               || !liftNumber(QStringView(s + i, j - i), &v);
            if (stays) {
                while (j < n && liftIs(s[j], kLiftIdentChar))
                    ++j;
            } else {
                liftAt(i);
                copied = j;
                v.pos = i;
                v.len = j - i;
                vals.push_back(std::move(v));
            }
            i = j;
            resetPrev();
            continue;
        }
        if (cls & kLiftIdentStart) {
            // the word, packed as it is read
            qsizetype j = i;
            quint64 key = 0;
            bool wide = false;
            for (; j < n; ++j) {
                const char16_t u = s[j].unicode();
                if (!(liftClass(u) & kLiftIdentChar))
                    break;
                wide |= u >= 0x80;
                if (j - i < 8)
                    key |= quint64(u >= u'A' && u <= u'Z' ? u + 32 : u & 0xFF) << (8 * (j - i));
            }
            const QStringView w(s + i, j - i);
            LiftWord lw;
            lw.key = wide || j - i > 8 ? 0 : key;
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
            if (lw.is("by") && lastWasOrderOrGroup && !numbersStay) {
                numbersStay = true;
                staysDepth = parens.size();
            }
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
        switch (c) {
        case '?': case ';':
            return false;   // own parameters, several statements: the old way
        case '#': {
            // a date literal goes as the day (and time) the rewriter would write, unless the rewriter
            // reads it (a call's argument, a result column, date arithmetic)
            const qsizetype j = sql.indexOf(u'#', i + 1);
            QString day;
            const QStringView written = j < 0 ? QStringView() : QStringView(s + i + 1, j - i - 1).trimmed();
            if (j < 0 || j - i >= 32 || !liftDateText(written, &day))
                return false;
            qsizetype k = j + 1;
            while (k < n && liftIs(s[k], kLiftSpace))
                ++k;
            const bool arithmetic = prevOp == u'+' || prevOp == u'-' || (k < n && (s[k] == u'+' || s[k] == u'-'));
            if (!(calls > 0 || inSelectList || arithmetic)) {
                liftAt(i);
                copied = j + 1;
                LiftedValue &v = vals.emplace_back();
                v.kind = 'D';
                v.pos = written.data() - s;
                v.len = written.size();
                v.day = std::move(day);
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
            // a sub-query's ORDER BY ends with it: the numbers after it are values again
            if (numbersStay && parens.size() < staysDepth)
                numbersStay = false;
            break;
        default:
            break;
        }
        ++i;
        hasPrevWord = false;
        prevOp = QChar(c);
        prevWordTouches = false;
    }
    if (vals.empty() || !parens.isEmpty())
        return false;
    memcpy(o + used, s + copied, size_t(n - copied) * sizeof(QChar));
    out.resize(used + n - copied);
    return true;
}

QString LiftedStatement::text(const LiftedValue &v) const
{
    if (v.kind == 'D' && !v.day.isNull())
        return v.day;
    if (!v.doubled)
        return sql.sliced(v.pos, v.len).toString();
    // each doubled quote once, in one pass (a replace moves the rest once per batch of matches)
    QString text(v.len, Qt::Uninitialized);
    QChar *d = text.data();
    const QChar *s = sql.data();
    for (qsizetype k = v.pos; k < v.pos + v.len; ++k) {
        *d++ = s[k];
        if (s[k] == u'\'')
            ++k;
    }
    text.truncate(d - text.constData());
    return text;
}

void LiftedStatement::variants(QVariantList *out, QByteArray *kinds) const
{
    out->clear();
    out->reserve(qsizetype(values.size()));
    if (kinds)
        kinds->clear();
    for (const LiftedValue &v : values) {
        if (kinds)
            *kinds += v.kind;
        if (v.kind == 'i')
            out->append(QVariant(qlonglong(v.integer)));
        else if (v.kind == 'd')
            // engines that read "12.50" as an exact number of its own scale get the literal's text
            out->append(kinds ? QVariant(sql.sliced(v.pos, v.len).toString()) : QVariant(v.decimal));
        else
            out->append(QVariant(text(v)));
    }
}

bool liftLiterals(const QString &sql, QString *shape, QVariantList *values, QByteArray *kinds)
{
    LiftedStatement lifted;
    if (!liftLiterals(sql, &lifted))
        return false;
    lifted.variants(values, kinds);
    *shape = std::move(lifted.shape);
    return true;
}

} // namespace DbDialect
