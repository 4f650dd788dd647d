/*
 * Converts text between the forms needed for SQL, display, the clipboard and lists: quoted values,
 * numeric prefixes, amounts in capital numerals, NUL-joined lists, GUID texts and pinyin codes.
 * The members work on their arguments and constant tables, keep no state of their own between
 * calls and need no call order. Both quoting members share one helper that differs by a flag. The
 * pinyin code builds on the GBK conversion: it takes the byte copy, walks it in pairs through the
 * level-1 ranges or the level-2 table, frees the copy and decodes the collected bytes.
 */
#include "core/data/KpString.h"
#include "platform/sys/Gbk.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <new>

extern const char g_kpPYLevel2[3009];

CKpString::CKpString() = default;
CKpString::~CKpString() = default;

// One pass into a buffer sized once: QString::replace grows the text in batches of matches and moves
// its tail each time, which turns a long run of quotes into quadratic work.
static QString kpStringDoubleQuotes(const QString &value, bool enclose)
{
    // The count fixes the exact length: it's, when enclosed, takes 4 + 1 + 2 = 7 characters. The
    // buffer starts uninitialized, so the writes below must fill exactly that many.
    const qsizetype quotes = value.count(u'\'');
    if (quotes == 0 && !enclose)
        return value;
    QString v(value.size() + quotes + (enclose ? 2 : 0), Qt::Uninitialized);
    QChar *out = v.data();
    if (enclose)
        *out++ = u'\'';
    for (const QChar c : value) {
        *out++ = c;
        if (c == u'\'')
            *out++ = c;
    }
    if (enclose)
        *out = u'\'';
    return v;
}

QString CKpString::QuoteValue(const QString &value)
{
    return kpStringDoubleQuotes(value, false);
}

QString CKpString::QuotedLiteral(const QString &value)
{
    return kpStringDoubleQuotes(value, true);
}

// Copies characters until the first that is neither digit nor point: "12ab" leaves "12" in out and
// returns 0. For an empty text or a lone "-" out keeps what it held before.
int CKpString::GetValidNumPart(const QString &text, QString &out, int normalize)
{
    if (text.isEmpty())
        return 0;
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('-')) {
        if (text.size() == 1)
            return 0;
        out = QStringLiteral("-");
        i = 1;
    } else {
        out.clear();
    }
    int whole = 1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            out += c;
        } else {
            whole = 0;
            break;
        }
    }
    // Runs on a partial number too. ".5" becomes "0.5", "5." becomes "5.0" and "-.5" becomes
    // "-0.5".
    if (normalize) {
        if (!out.isEmpty() && out.startsWith(QLatin1Char('.')))
            out.prepend(QLatin1Char('0'));
        if (!out.isEmpty() && out.endsWith(QLatin1Char('.')))
            out.append(QLatin1Char('0'));
        if (out.size() >= 2 && out.startsWith(QStringLiteral("-.")))
            out = QStringLiteral("-0") + out.mid(1);
    }
    return whole;
}

void CKpString::PadStrToStr(QString &text, const QString &pad, quint32 length, int)
{
    // An empty pad would never lengthen text and the loop would not end. The pad goes in whole, so
    // the result can pass length: "x" padded with "ab" to 4 becomes "ababx".
    if (pad.isEmpty())
        return;
    while (quint32(text.size()) < length)
        text.prepend(pad);
}

int CKpString::WriteStrToClipboard(const QString &text)
{
    // The clipboard belongs to the GUI application object; under a plain QCoreApplication the cast
    // gives null.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    QClipboard *cb = QGuiApplication::clipboard();
    if (!cb)
        return 0;
    cb->setText(text);
    // setText reports nothing, so success is judged by reading the text back.
    return cb->text() == text ? 1 : 0;
}

QString CKpString::ReadStrFromClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QString();
    QClipboard *cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}

QString CKpString::ConvertMoney(double amount)
{
    if (amount == 0)
        return QString();
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString places[4] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
    static const QString groups[3] = {QString(), QStringLiteral("万"), QStringLiteral("亿")};
    QString res;
    if (amount < 0)
        res = QStringLiteral("负");
    char buf[512];
    // The digits are taken from the printed text, whose rounding to six places hides binary error.
    // Two decimals are then cut off, not rounded: 1.999 gives 99.
    std::snprintf(buf, sizeof buf, "%f", amount);
    const char *txt = buf[0] == '-' ? buf + 1 : buf;
    // This limit keeps the integer part to nine digits, so g below stays at 2 or less, the last
    // index of groups.
    if (std::strtod(txt, nullptr) > 999999999.99)
        return QString();
    const char *dot = std::strchr(txt, '.');
    const QByteArray intDigits = dot ? QByteArray(txt, int(dot - txt)) : QByteArray(txt);
    const long long intPart = intDigits.toLongLong();
    int frac = 0;
    if (dot) {
        const QByteArray f = QByteArray(dot + 1).left(2);
        frac = f.toInt();
    }
    QString mark;
    const bool intWritten = intPart > 0;
    if (intWritten) {
        const QByteArray digits = QByteArray::number(intPart);
        int zeros = 0;
        const int n = int(digits.size());
        // p is the place counted from the right, q the place within its group of four, g the
        // group. A run of zeros becomes one 零 before the next other digit: 10050 gives 壹万零伍拾.
        for (int k = 0; k < n; ++k) {
            const int p = n - 1 - k;
            const int g = p / 4, q = p % 4;
            const int d = digits.at(k) - '0';
            if (d == 0) {
                ++zeros;
                // An integer part ending in 0 puts 零 before the 角: 10.50 gives 壹拾元零伍角整.
                if (p == 0)
                    mark = QStringLiteral("零");
            } else {
                if (zeros > 0)
                    res += QStringLiteral("零");
                zeros = 0;
                res += numerals.at(d);
                res += places[q];
            }
            // Four zeros at a group's end mean the group is empty and its word is left out:
            // 100000000 gives 壹亿 without 万.
            if (q == 0 && zeros < 4)
                res += groups[g];
        }
        res += QStringLiteral("元");
    }
    if (frac == 0) {
        res += QStringLiteral("整");
    } else if (frac < 10) {
        if (intWritten)
            res += QStringLiteral("零");
        res += numerals.at(frac);
        res += QStringLiteral("分");
    } else {
        if (!mark.isEmpty() && intWritten)
            res += mark;
        const int d1 = frac / 10, d2 = frac % 10;
        res += numerals.at(d1);
        res += QStringLiteral("角");
        if (d2 != 0) {
            res += numerals.at(d2);
            res += QStringLiteral("分");
        } else {
            res += QStringLiteral("整");
        }
    }
    return QStringLiteral("人民币:") + res;
}

void CKpString::BSTR2Arr(const QString &list, QStringList &out)
{
    out.clear();
    qsizetype pos = 0;
    const qsizetype len = list.size();
    // Two separators in a row give an empty item, but one at the very end opens no further item.
    while (pos < len) {
        qsizetype end = list.indexOf(QChar(0), pos);
        if (end < 0)
            end = len;
        out.append(list.mid(pos, end - pos));
        pos = end + 1;
    }
}

void CKpString::Arr2BSTR(QString &out, const QStringList &list)
{
    out = QString();
    if (list.isEmpty())
        return;
    out = list.join(QChar(0));
    if (out.isNull())
        out = QStringLiteral("");   // a list of one empty text is an empty text, not none
}

int CKpString::GetNewGUID(QString &out, int withDashes)
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) {
        out.clear();
        return 0;
    }
    char buf[64];
    const uchar *d4 = id.data4;
    std::snprintf(buf, sizeof buf,
                  withDashes ? "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X"
                             : "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X",
                  unsigned(id.data1), unsigned(id.data2), unsigned(id.data3), d4[0], d4[1], d4[2], d4[3], d4[4],
                  d4[5], d4[6], d4[7]);
    out = QString::fromLatin1(buf);
    return 1;
}

int CKpString::TransWSToMBS(char **out, const QString &text)
{
    if (!out)
        return 0;
    const size_t size = size_t(text.size()) * 2 + 1;
    char *buf = new (std::nothrow) char[size];
    if (!buf) {
        *out = nullptr;
        return 0;
    }
    std::memset(buf, 0, size);
    const QByteArray gbk = kp::sys::toGbk(text, kp::sys::GbkUnmappable::Stop);
    // The copy stops one byte short of the buffer, so the last zeroed byte remains as terminator.
    std::memcpy(buf, gbk.constData(), std::min(size - 1, size_t(gbk.size())));
    *out = buf;
    return 1;
}

namespace {
// First position code (zone * 100 + position) of the level-1 characters of each initial.
const struct {
    // Entries must stay in ascending order, as the lookup keeps the last one not above the code:
    // 1900 passes 1601, 1637 and 1833 and ends at C.
    int from;
    char letter;
} kPYLevel1[] = {{1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'},
                 {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'},
                 {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'},
                 {4925, 'Y'}, {5249, 'Z'}};
} // namespace

void CKpString::GetPYHelperCode(const QString &text, QString &out)
{
    char *mb = nullptr;
    out.clear();
    if (!TransWSToMBS(&mb, text))
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(mb);
    const size_t len = std::strlen(mb);
    QByteArray res; // grows as needed
    for (size_t i = 0; i < len;) {
        const unsigned char b1 = p[i];
        if (b1 < 0x81 || i + 1 >= len) {
            res += char(b1);
            ++i;
            continue;
        }
        const unsigned char b2 = p[i + 1];
        if (b1 < 0xA1 || b2 < 0xA1) { // a GBK character outside GB2312: both bytes stay
            res += char(b1);
            res += char(b2);
            i += 2;
            continue;
        }
        // Bytes 0xB0 0xA1 give 16 * 100 + 1 = 1601, the first code of A.
        const int d = (b1 - 0xA0) * 100 + (b2 - 0xA0);
        if (d >= 1601 && d <= 5589) {
            char letter = 'A';
            for (const auto &e : kPYLevel1)
                if (e.from <= d)
                    letter = e.letter;
            res += letter;
        } else {
            // Zones from 0xD8 on hold 94 characters, so 0xD8 0xA2 has index 1. The unassigned end
            // of zone 0xD7 gives a negative index and its bytes are kept.
            const int idx = (b1 - 0xD8) * 94 + (b2 - 0xA1);
            if (idx >= 0 && idx <= 3007) {
                res += g_kpPYLevel2[idx];
            } else {
                res += char(b1);
                res += char(b2);
            }
        }
        i += 2;
    }
    delete[] mb;
    // Lower-casing after decoding also covers Latin letters that were in the text.
    out = kp::sys::fromGbk(res).toLower();
}
