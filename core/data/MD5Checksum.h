// MD5 digest (RFC 1321) as 32 lowercase hexadecimal digits.
#pragma once
#include <QString>
#include <cstdint>

class CMD5Checksum
{
public:
    // Digest of length bytes.
    static QString DigestHex(const unsigned char *data, unsigned length);
    // Digest of the text's UTF-16LE bytes (two per code unit, no terminator).
    static QString DigestHexOfText(const QString &text);

    CMD5Checksum();
    virtual ~CMD5Checksum();

    void Update(const unsigned char *data, unsigned length);
    QString Final();

private:
    void Transform(const unsigned char block[64]);

    unsigned char m_buffer[64];
    uint32_t m_count[2];   // bit count, low word first
    uint32_t m_state[4];
};
