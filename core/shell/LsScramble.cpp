/*
 * Reversible scrambling for two kinds of text, done on each 16-bit unit by itself, so the length
 * never changes. Each kind has a mapping and its exact inverse, both wrapping at 16 bits.
 */
#include "core/shell/LsScramble.h"

namespace {

inline quint16 swap16(quint16 c) { return quint16((c << 8) | (c >> 8)); }

// Only the non-character U+FFFE maps to 0.
inline quint16 dsnEnc(quint16 c) { return quint16(swap16(c) + 0x0101); }
// 'A' is 0x0041, swapped 0x4100, scrambled 0x4201; subtracting first and swapping second brings it
// back.
inline quint16 dsnDec(quint16 c) { return swap16(quint16(c - 0x0101)); }
// Only the non-character U+FFFF maps to 0.
inline quint16 credEnc(quint16 c) { return quint16(swap16(quint16(c ^ 0x3A6C)) + 0x6C3B); }
// 'A' passes through 0x3A2D and 0x2D3A to 0x9975, and back in reverse.
inline quint16 credDec(quint16 c) { return quint16(swap16(quint16(c - 0x6C3B)) ^ 0x3A6C); }

template <quint16 (*F)(quint16)>
QString mapUnits(const QString &in)
{
    QString out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); ++i)
        out[i] = QChar(F(in.at(i).unicode()));
    return out;
}

}  // namespace

QString ScrambleDsn(const QString &plain) { return mapUnits<dsnEnc>(plain); }
QString UnscrambleDsnText(const QString &scrambled) { return mapUnits<dsnDec>(scrambled); }
void UnscrambleDsn(QString &text) { text = mapUnits<dsnDec>(text); }
QString ScrambleCred(const QString &check) { return mapUnits<credEnc>(check); }
QString UnscrambleCred(const QString &cred) { return mapUnits<credDec>(cred); }
