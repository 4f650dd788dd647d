/*
 * Computes an MD5 digest over input that may arrive in pieces. Update gathers bytes in m_buffer
 * and passes full 64-byte blocks to Transform, which folds them into m_state; Final pads the
 * message, appends its bit length and prints the state as hex. The fill of the buffer is not
 * stored but derived from m_count, so the two must stay in step. The static helpers use a new
 * object for each digest.
 */
#include "core/data/MD5Checksum.h"
#include <cstring>

namespace {
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
} // namespace

CMD5Checksum::CMD5Checksum()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_count[0] = m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
}

CMD5Checksum::~CMD5Checksum() = default;

void CMD5Checksum::Transform(const unsigned char block[64])
{
    uint32_t x[16];
    // Joining low byte first keeps the result independent of the machine's byte order: 01 02 03 04
    // becomes 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16
               | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // The mask is modulo 16, so this round reads all 16 words in another order: i = 16
            // gives 81 & 15 = 1, then 6, 11, 0.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kT[i] + x[g], kS[i]);
        a = t;
    }
    // Adding instead of assigning chains this block to the ones before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5Checksum::Update(const unsigned char *data, unsigned length)
{
    unsigned index = (m_count[0] >> 3) & 0x3F;
    const uint32_t bits = uint32_t(length) << 3;
    // A sum smaller than its addend means the low word wrapped, so one is carried. The three bits
    // that length << 3 pushes out are added to the high word by length >> 29.
    if ((m_count[0] += bits) < bits)
        ++m_count[1];
    m_count[1] += uint32_t(length) >> 29;
    unsigned i = 0;
    const unsigned partLen = 64 - index;
    if (length >= partLen) {
        std::memcpy(m_buffer + index, data, partLen);
        Transform(m_buffer);
        // With 10 bytes pending and length 200, the first 54 complete the buffer, one block is
        // read directly at 54, and the 18 bytes from 118 + 64 = 182 wait in m_buffer.
        for (i = partLen; i + 63 < length; i += 64)
            Transform(data + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(m_buffer + index, data + i, length - i);
}

QString CMD5Checksum::Final()
{
    // Captured before padding, because Update counts the padding bytes too.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = (unsigned char)(m_count[0] >> (8 * i));
        bits[i + 4] = (unsigned char)(m_count[1] >> (8 * i));
    }
    const unsigned index = (m_count[0] >> 3) & 0x3F;
    // Padding stops 8 bytes short of a block end, leaving room for the length: index 10 gives 46,
    // while index 60 gives 60 and spills into a second block. The maximum is 64, at index 56.
    const unsigned padLen = index < 56 ? 56 - index : 120 - index;
    static const unsigned char padding[64] = {0x80};
    Update(padding, padLen);
    Update(bits, 8);
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(32);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const unsigned char byte = (unsigned char)(m_state[i] >> (8 * k));
            out += QChar(hex[byte >> 4]);
            out += QChar(hex[byte & 15]);
        }
    return out;
}

QString CMD5Checksum::DigestHex(const unsigned char *data, unsigned length)
{
    CMD5Checksum md5;
    if (data && length)
        md5.Update(data, length);
    return md5.Final();
}

QString CMD5Checksum::DigestHexOfText(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
    return DigestHex(reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size()));
}
