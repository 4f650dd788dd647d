/*
 * Frames and unframes messages of the login link: a 4-byte little-endian total length that counts
 * itself, a UTF-16LE name closed by a zero unit, then the body. TakeMessage cuts one message from
 * a receive buffer, and ParseRequest splits it into method and arguments. BuildMessage writes the
 * same frame in the other direction, and LoginReplyPairs prepares the texts for an accepted login.
 */
#include "core/shell/LsWire.h"

#include "core/shell/LsScramble.h"

#include <QUuid>
#include <QtEndian>

namespace kp::ls {

namespace {

void putInt(QByteArray &b, qint32 v)
{
    char raw[4];
    qToLittleEndian<qint32>(v, raw);
    b.append(raw, 4);
}

void putText(QByteArray &b, const QString &s)
{
    for (QChar c : s) {
        char raw[2];
        qToLittleEndian<quint16>(c.unicode(), raw);
        b.append(raw, 2);
    }
}

// An odd trailing byte is dropped, so 5 bytes give two characters. The caller must make sure that
// off + bytes stays inside b.
QString textAt(const QByteArray &b, qsizetype off, qsizetype bytes)
{
    QString s;
    s.reserve(bytes / 2);
    for (qsizetype i = 0; i + 1 < bytes; i += 2)
        s += QChar(qFromLittleEndian<quint16>(b.constData() + off + i));
    return s;
}

}  // namespace

int TakeMessage(QByteArray &in, QByteArray &msg, int maxLen)
{
    if (in.size() < 4)
        return 0;
    const qint32 len = qFromLittleEndian<qint32>(in.constData());
    // Six bytes are the length field plus the closing zero of an empty name.
    if (len < 6 || len > maxLen)
        return -1;
    if (in.size() < len)
        return 0;
    msg = in.left(len);
    in.remove(0, len);
    return 1;
}

Request ParseRequest(const QByteArray &msg)
{
    Request req;
    qsizetype off = 4;
    // Without a closing zero the name runs to the end; off then passes the size and the argument
    // loop is not entered.
    while (off + 1 < msg.size() && qFromLittleEndian<quint16>(msg.constData() + off) != 0)
        off += 2;
    req.method = textAt(msg, 4, off - 4);
    off += 2;
    while (off + 4 <= msg.size()) {
        const qint32 len = qFromLittleEndian<qint32>(msg.constData() + off);
        if (len < 0 || off + 4 + len > msg.size())
            break;
        req.args << textAt(msg, off + 4, len);
        off += 4 + len;
    }
    return req;
}

// Name "A", ints {1} and args {"xy"} give 4 + 2 + 2 + 4 + (4 + 4) = 20 bytes. The ints carry no
// count or length, so the reader must know how many to expect.
QByteArray BuildMessage(const QString &name, const QList<int> &ints, const QStringList &args)
{
    QByteArray b(4, '\0');
    putText(b, name);
    b.append(2, '\0');
    for (int v : ints)
        putInt(b, v);
    for (const QString &a : args) {
        putInt(b, qint32(a.size() * 2));
        putText(b, a);
    }
    // The length can be filled in only now, over the four bytes reserved at the start.
    qToLittleEndian<qint32>(qint32(b.size()), b.data());
    return b;
}

double ToOleDate(const QDateTime &t)
{
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return double(base.msecsTo(QDateTime(t.date(), t.time()))) / 86400000.0;
}

QString LoginCheckText(const QString &srcIP, const QString &userName, int day, int minute, const QString &userID,
                       const QString &guidOrCustomer)
{
    return srcIP + userName + QString::number(day) + QString::number(minute) + userID + guidOrCustomer;
}

QStringList LoginReplyPairs(const LoginGrant &g, QString *cred)
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // Day, minute and the lt value come from the same now; a second clock read could fall in
    // another minute and no longer agree with the credential.
    const QString c = ScrambleCred(LoginCheckText(g.srcIP, g.userName, now.date().day(), now.time().minute(), g.userID,
                                                  g.customerID.isEmpty() ? guid : g.customerID));
    if (cred)
        *cred = c;
    return {QStringLiteral("userID"), g.userID, QStringLiteral("userName"), g.userName,
            QStringLiteral("rights"), g.rights, QStringLiteral("mydesktop"), g.desktop,
            QStringLiteral("dbVer"), g.dbVer, QStringLiteral("dsn"), ScrambleDsn(g.dsn),
            QStringLiteral("IsSynData"), g.synData ? QStringLiteral("1") : QStringLiteral("0"),
            QStringLiteral("srcIP"), g.srcIP, QStringLiteral("lt"), QString::number(ToOleDate(now), 'f', 10),
            QStringLiteral("guid"), guid, QStringLiteral("cred"), c};
}

}  // namespace kp::ls
