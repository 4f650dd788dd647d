/*
 * Converts between UTF-16 and code page 936 with iconv, and counts bytes. Each thread opens its
 * own pair of handles on first use and closes them when it ends. In both directions iconv runs
 * until it meets a character it cannot convert; the code then writes "?", steps over it, resets
 * the handle and goes on. If a handle cannot be opened, the result is empty.
 */
#include "platform/sys/Gbk.h"

#include <cerrno>
#include <iconv.h>

namespace kp::sys {
namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is spelled out because plain "UTF-16" can make iconv write a byte-order mark.
constexpr const char *kUtf16 = "UTF-16LE";
#else
constexpr const char *kUtf16 = "UTF-16BE";
#endif

// One pair of conversion handles per thread: iconv handles are not shareable.
struct Converters {
    iconv_t toGbk = iconv_open("CP936", kUtf16);
    iconv_t fromGbk = iconv_open(kUtf16, "CP936");
    ~Converters()
    {
        if (toGbk != iconv_t(-1))
            iconv_close(toGbk);
        if (fromGbk != iconv_t(-1))
            iconv_close(fromGbk);
    }
};

Converters &converters()
{
    thread_local Converters c;
    return c;
}

} // namespace

QByteArray toGbk(const QString &text, GbkUnmappable mode)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    iconv_t cd = converters().toGbk;
    if (cd == iconv_t(-1))
        return out;
    // Clears any state that an earlier, broken-off conversion left in the thread's handle.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(text.size() * 2 + 8);
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    size_t inLeft = size_t(text.size()) * 2;
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            // resize may move the buffer, so dst is rebuilt from its offset.
            qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL (lone surrogate): one unmappable character
        if (mode == GbkUnmappable::Stop)
            break;
        if (dstLeft < 1) {
            qsizetype used = dst - out.data();
            out.resize(out.size() + 16);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        *dst++ = '?';
        --dstLeft;
        const QChar *c = reinterpret_cast<const QChar *>(in);
        // A surrogate pair is one character of two units, so 4 bytes go for a single "?"; a lone
        // surrogate takes 2.
        size_t skip = (inLeft >= 4 && c[0].isHighSurrogate() && c[1].isLowSurrogate()) ? 4 : 2;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(dst - out.data());
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    iconv_t cd = converters().fromGbk;
    if (cd == iconv_t(-1))
        return out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(bytes.size() + 1); // never more code units than bytes
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = reinterpret_cast<char *>(out.data());
    size_t dstLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: output is sized for the worst case
        // invalid or truncated sequence: one byte becomes "?"
        *reinterpret_cast<QChar *>(dst) = QLatin1Char('?');
        dst += 2;
        dstLeft -= 2;
        // Only the first byte is given up and the next is tried anew: 81 20 gives "?" and a space.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((dst - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

bool isGbkEncodable(const QString &text)
{
    // Stop cuts the bytes at the first character without a GBK form, so the text read back is
    // shorter and differs.
    QByteArray b = toGbk(text, GbkUnmappable::Stop);
    return fromGbk(b) == text;
}

// Counts UTF-16 units without converting, so it can differ from gbkByteLen: U+00E9 counts 1 here
// but has a two-byte GBK form, and a surrogate pair counts 4 here but 1 there.
int gbByteLen(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        n += c.unicode() >= 0x100 ? 2 : 1;
    return n;
}

int gbkByteLen(const QString &text) { return int(toGbk(text).size()); }

} // namespace kp::sys
