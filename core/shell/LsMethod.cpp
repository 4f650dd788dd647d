/*
 * Builds, sends, receives and reads one length-prefixed message in a single growable buffer. An
 * outgoing message starts with SetMethod, takes its arguments through AddArg and goes out with
 * Send; Receive then reuses the same buffer for the reply, whose body is read front to back with
 * ReadInt and ReadArg. The length field in the buffer is rewritten after each change, so the
 * message can be sent at any point.
 */
#include "core/shell/LsMethod.h"

#include "platform/net/TcpSocket.h"

#include <QtEndian>
#include <cstring>
#include <new>

namespace {

qint32 readLE32(const char *p) { return qFromLittleEndian<qint32>(p); }
void writeLE32(char *p, qint32 v) { qToLittleEndian<qint32>(v, p); }

}  // namespace

int LsMethod::Reserve(int size)
{
    // The buffer only grows. Past this test an existing buffer is smaller than size, so copying
    // its whole old capacity fits the new one.
    if (m_buf && m_capacity >= size)
        return 1;
    if (size <= 0)
        return m_buf ? 1 : 0;
    char *fresh = new (std::nothrow) char[size_t(size)];
    if (!fresh) {
        if (!m_buf)
            m_capacity = 0;
        // The old buffer and its message stay intact when memory runs out.
        return 0;
    }
    if (m_buf) {
        std::memcpy(fresh, m_buf.get(), size_t(m_capacity));
    } else {
        m_used = 0;
    }
    m_buf.reset(fresh);
    m_capacity = size;
    return 1;
}

void LsMethod::setLengthField() { writeLE32(m_buf.get(), m_used); }

int LsMethod::SetMethod(const QString &name)
{
    // Length field 4, two bytes per character, closing NUL 2: "keepLive" takes 16 + 6 = 22 bytes.
    const int size = 2 * int(name.size()) + 6;
    if (!Reserve(size))
        return 0;
    char *p = m_buf.get();
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name.at(i).unicode(), p + 4 + 2 * i);
    qToLittleEndian<quint16>(0, p + size - 2);
    m_used = size;
    // Position 0 makes ReadInt and ReadArg refuse while a message is being built.
    m_readPos = 0;
    setLengthField();
    m_name = name;
    return 1;
}

QString LsMethod::GetMethod()
{
    if (!m_name.isEmpty())
        return m_name;
    if (!m_buf || m_used < 5 || m_used > m_capacity)
        return QString();
    const char *p = m_buf.get();
    // Looks for the closing NUL in steps of whole characters; a name that is not closed within the
    // message gives an empty result.
    for (int off = 4; off + 1 < m_used; off += 2) {
        if (qFromLittleEndian<quint16>(p + off) != 0)
            continue;
        const int n = (off - 4) / 2;
        QString name;
        name.resize(n);
        for (int i = 0; i < n; ++i)
            name[i] = QChar(qFromLittleEndian<quint16>(p + 4 + 2 * i));
        m_name = name;
        // The body begins right after the NUL. Receive relies on this call to open the message for
        // reading.
        m_readPos = 2 * n + 6;
        return name;
    }
    return QString();
}

int LsMethod::AddArg(const QString &value)
{
    if (value.isNull() || !m_buf || m_used < 4)
        return 0;
    const qint64 bytes = 2 * qint64(value.size());
    const qint64 need = qint64(m_used) + 4 + bytes;
    if (need > 0x7FFFFFFF)
        return 0;
    // Doubling keeps repeated additions from copying the buffer each time. With 22 of 22 bytes
    // used, adding "ab" needs 22 + 4 + 4 = 30 and reserves 44.
    if (need > m_capacity && !Reserve(int(std::max<qint64>(need, std::min<qint64>(2 * qint64(m_capacity), 0x7FFFFFFF)))))
        return 0;
    char *p = m_buf.get() + m_used;
    writeLE32(p, qint32(bytes));
    for (qsizetype i = 0; i < value.size(); ++i)
        qToLittleEndian<quint16>(value.at(i).unicode(), p + 4 + 2 * i);
    m_used = int(need);
    setLengthField();
    return 1;
}

int LsMethod::ReadInt(int *out)
{
    // A refused read leaves the position where it was; a successful one advances even when out is
    // null.
    if (m_readPos <= 0 || m_used - m_readPos < 4)
        return 0;
    if (out)
        *out = readLE32(m_buf.get() + m_readPos);
    m_readPos += 4;
    return 1;
}

int LsMethod::ReadArg(QString *out)
{
    if (m_readPos <= 0 || m_used - m_readPos < 4)
        return 0;
    const qint32 len = readLE32(m_buf.get() + m_readPos);
    // Summed in 64 bits so that a huge length from the peer cannot wrap round and pass the test.
    if (len < 0 || qint64(m_readPos) + 4 + len > m_used)
        return 0;
    const char *p = m_buf.get() + m_readPos + 4;
    QString s;
    s.resize(len / 2);
    for (int i = 0; i < len / 2; ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
    if (out)
        *out = s;
    // Moves by the full byte length, so an odd last byte is skipped although it yields no
    // character.
    m_readPos += len + 4;
    return 1;
}

void LsMethod::Reset()
{
    m_used = 0;
    m_readPos = 0;
    m_name.clear();
}

int LsMethod::Send(QString &error)
{
    if (!m_buf || m_used <= 0 || !m_socket || !m_socket->isOpen())
        return 0;
    int sent = 0;
    // The socket may take only part of the data; the wait limit applies to each step, not to the
    // whole message.
    while (sent < m_used) {
        const int n = m_socket->sendSome(m_buf.get() + sent, m_used - sent, m_waitLimit);
        if (n < 0) {
            error = QString::asprintf("发送数据时失败或超时，错误码：%d", m_socket->lastError());
            return 0;
        }
        if (n == 0) {
            error = QStringLiteral("发送数据时连接被关闭");
            return 0;
        }
        sent += n;
    }
    return 1;
}

int LsMethod::Receive(QString &error)
{
    if (!m_socket || !m_socket->isOpen())
        return 0;
    // Drops the request's name too; otherwise GetMethod would return that instead of parsing the
    // reply. The buffer itself is kept.
    Reset();
    if (!m_buf && !Reserve(1024)) {
        error = QStringLiteral("接收数据时为方法分配内存失败");
        return 0;
    }
    char piece[1024];
    qint64 received = 0;
    for (;;) {
        // Read no further than this message: what follows it belongs to the next receive.
        const qint64 want = m_used > 0 ? m_used - received : 4 - received;
        const int n = m_socket->recvSome(piece, int(std::min<qint64>(sizeof piece, want)), m_waitLimit);
        if (n < 0) {
            error = QString::asprintf("接收数据时失败或超时，错误码：%d", m_socket->lastError());
            return 0;
        }
        if (n == 0) {
            error = QStringLiteral("接收数据时连接被关闭");
            return 0;
        }
        if (received + n > m_lengthLimit) {
            error = QString::asprintf("接收到的数据长度超过了方法的长度限制，实际接收：%d，长度限制：%d",
                                      int(received + n), m_lengthLimit);
            return 0;
        }
        // Capacity follows the bytes that have arrived, not the announced length. A buffer of 22
        // bytes that must hold 1028 doubles up to 1408.
        if (received + n > m_capacity) {
            qint64 cap = std::max(m_capacity, 1);
            while (cap < received + n)
                cap *= 2;
            if (!Reserve(int(std::min<qint64>(cap, 0x7FFFFFFF)))) {
                error = QStringLiteral("接收数据时为方法分配内存失败");
                return 0;
            }
        }
        std::memcpy(m_buf.get() + received, piece, size_t(n));
        received += n;
        // m_used stays 0 until the four length bytes are in; from then on it is the target that
        // received must reach.
        if (m_used == 0 && received > 3) {
            m_used = readLE32(m_buf.get());
            if (m_used < 4) {
                error = QString::asprintf("接收到的数据长度超过了方法的内容长度，实际接收：%d，内容长度：%d",
                                          int(received), m_used);
                return 0;
            }
            // Refuses an oversized message before any of its body is read.
            if (m_used > m_lengthLimit) {
                error = QString::asprintf("接收到的数据长度超过了方法的长度限制，实际接收：%d，长度限制：%d",
                                          m_used, m_lengthLimit);
                return 0;
            }
        }
        // A complete message still fails when its name is empty or not closed; error is left
        // untouched then.
        if (m_used > 0 && m_used == received)
            return GetMethod().isEmpty() ? 0 : 1;
    }
}

QString LsMethod::JoinNulList(const QStringList &items) { return items.join(QChar(0)); }

QStringList LsMethod::SplitNulList(const QString &text)
{
    QStringList out;
    qsizetype pos = 0;
    // Empty items between NULs are kept, but a closing NUL adds none: "a", NUL, NUL, "b" gives
    // three items, "a", NUL gives one. Empty text gives an empty list.
    while (pos < text.size()) {
        const qsizetype nul = text.indexOf(QChar(0), pos);
        if (nul < 0) {
            out << text.mid(pos);
            break;
        }
        out << text.mid(pos, nul - pos);
        pos = nul + 1;
    }
    return out;
}
