#include "core/data/FrameCode.h"

#include <QList>
#include <QtEndian>

namespace kpnav {

void ScrambleUnits(quint16 *units, qsizetype n)
{
    quint32 state = 0x4B50A5C3u;
    for (qsizetype i = 0; i < n; ++i) {
        // xorshift32 key stream
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        units[i] ^= quint16(state ^ (state >> 16));
    }
}

QByteArray ScrambleFrameText(const QString &xml)
{
    QList<quint16> u(xml.size());
    for (qsizetype i = 0; i < xml.size(); ++i)
        u[i] = xml.at(i).unicode();
    ScrambleUnits(u.data(), u.size());
    QByteArray out(u.size() * 2, '\0');
    for (qsizetype i = 0; i < u.size(); ++i)
        qToLittleEndian<quint16>(u[i], out.data() + 2 * i);
    return out;
}

QString UnscrambleFrameBytes(const QByteArray &bytes)
{
    const qsizetype n = bytes.size() / 2;
    QList<quint16> u(n);
    for (qsizetype i = 0; i < n; ++i)
        u[i] = qFromLittleEndian<quint16>(bytes.constData() + 2 * i);
    ScrambleUnits(u.data(), n);
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        s[i] = QChar(u[i]);
    return s;
}

}  // namespace kpnav
