/*
 * Checks CMD5Checksum against published digests and against itself. DigestHex hashes bytes in one
 * call, Update and Final do the same in pieces, and DigestHexOfText hashes a text by its UTF-16LE
 * bytes, so its digests differ from those of the same letters as single bytes.
 */
#include "core/data/MD5Checksum.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(MD5Checksum, Rfc1321Vectors)
{
    // The 62-character input fits one 64-byte block but leaves no room for the padding, and the 80
    // digits fill more than one block.
    const struct {
        const char *in;
        const char *hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CMD5Checksum::DigestHex(reinterpret_cast<const unsigned char *>(c.in), unsigned(strlen(c.in))),
                  QString::fromLatin1(c.hex))
            << c.in;
}

TEST(MD5Checksum, BlockBoundariesAndIncrementalUpdate)
{
    // 55, 56, 63, 64 and 65 bytes straddle the padding boundary.
    for (int n : {55, 56, 63, 64, 65, 127, 128, 1000}) {
        // Padding takes at least 9 bytes, a marker and the 8-byte length: 55 + 9 = 64 still fits
        // one block, while 56 needs a second.
        QByteArray data(n, 'x');
        for (int i = 0; i < n; ++i)
            data[i] = char(i * 7 + 3);
        const QString whole =
            CMD5Checksum::DigestHex(reinterpret_cast<const unsigned char *>(data.constData()), unsigned(n));
        CMD5Checksum inc;
        // Pieces of 13 never line up with a block of 64, so some cross its edge. The last is
        // shorter: for 55 bytes it starts at 52 and has 3.
        for (int i = 0; i < n; i += 13)
            inc.Update(reinterpret_cast<const unsigned char *>(data.constData()) + i, unsigned(std::min(13, n - i)));
        EXPECT_EQ(inc.Final(), whole) << n;
        EXPECT_EQ(whole.size(), 32);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(whole).hasMatch());
    }
}

TEST(MD5Checksum, TextIsHashedAsUtf16le)
{
    // Low byte first, with no byte order mark and no terminator, so three letters are 6 bytes.
    const unsigned char wide[] = {0x61, 0, 0x62, 0, 0x63, 0};
    EXPECT_EQ(CMD5Checksum::DigestHexOfText("abc"), CMD5Checksum::DigestHex(wide, 6));
    EXPECT_NE(CMD5Checksum::DigestHexOfText("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CMD5Checksum::DigestHexOfText(""), "d41d8cd98f00b204e9800998ecf8427e");
    const unsigned char zh[] = {0x2D, 0x4E, 0x87, 0x65}; // 中文 in UTF-16LE
    EXPECT_EQ(CMD5Checksum::DigestHexOfText(QStringLiteral("中文")), CMD5Checksum::DigestHex(zh, 4));
    // A fixed digest also catches an error that both functions share, which the comparisons above
    // would miss.
    EXPECT_EQ(CMD5Checksum::DigestHexOfText("abc"), "ce1473cf80c6b3fda8e3dfc006adc315");
}
