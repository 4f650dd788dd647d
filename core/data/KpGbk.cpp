/*
 * Converts between QString and GBK through iconv, with UTF-8 as the form on the Unicode side. Both
 * directions share one loop that resumes behind each unusable sequence.
 */
#include "core/data/KpGbk.h"
#include <cerrno>
#include <iconv.h>

namespace {
QByteArray convert(const QByteArray &in, const char *to, const char *from, bool stopAtBad, int badLen)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return QByteArray();
    QByteArray out;
    // Room for the worst growth: 100 GBK bytes can be 50 characters of 3 UTF-8 bytes, 150 in all,
    // and the buffer has 208.
    out.resize(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // iconv moves the pointers even when it fails, so src then stands on the bad sequence and
        // the output before it is kept.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1)
            break;
        if ((errno != EILSEQ && errno != EINVAL) || stopAtBad)
            break;
        size_t len = 1;
        if (badLen == 0) { // UTF-8 input: skip one sequence
            const unsigned char c = (unsigned char)*src;
            // The lead byte gives the length, so a 4-byte character becomes one question mark, not
            // four.
            len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        } else if ((unsigned char)*src >= 0x81 && srcLeft >= 2) {
            // The second byte goes with its lead byte; left behind, it would be read as the start
            // of another character.
            len = 2;
        }
        // A sequence cut off at the end may claim more bytes than remain, and the unsigned srcLeft
        // would wrap around.
        len = std::min(len, srcLeft);
        src += len;
        srcLeft -= len;
        if (dstLeft > 0) {
            *dst++ = '?';
            --dstLeft;
        }
    }
    out.resize(out.size() - qsizetype(dstLeft));
    iconv_close(cd);
    return out;
}
} // namespace

QByteArray KpToGbk(const QString &text, bool stopAtBad)
{
    return convert(text.toUtf8(), "GBK", "UTF-8", stopAtBad, 0);
}

QString KpFromGbk(const QByteArray &bytes)
{
    return QString::fromUtf8(convert(bytes, "UTF-8", "GBK", false, 1));
}
