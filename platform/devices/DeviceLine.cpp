/*
 * Carries request and answer frames between a driver and a simulated device over a terminal or TCP
 * descriptor. On the driver side, Call writes a frame and reads until the answer to that command
 * arrives, setting aside events for TakeEvents. On the simulator side, one thread per
 * SimLineServer polls its descriptors, passes decoded requests to the handler, writes the answers
 * and then sends what tick returns. Both sides collect bytes in a buffer and let DecodeFrame cut
 * it into frames.
 */
#include "platform/devices/DeviceLine.h"

#include "platform/net/TcpSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace kp::dev {

namespace {

constexpr quint8 kStart = 0xA5;
constexpr int kMaxPayload = 8192;

void setRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// Copes with non-blocking descriptors: a full output buffer is waited on for up to one second at a
// time, so false can follow a partly written frame.
bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                if (::poll(&pf, 1, 1000) <= 0)
                    return false;
                continue;
            }
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// A payload over 8192 bytes is cut without notice. Command 0x01 with payload 02 03 gives A5 01 02
// 00 02 03 08, the last byte being 1+2+0+2+3.
QByteArray EncodeFrame(quint8 cmd, const QByteArray &payload)
{
    QByteArray f;
    const int len = int(qMin<qsizetype>(payload.size(), kMaxPayload));
    f.reserve(len + 5);
    f.append(char(kStart));
    f.append(char(cmd));
    f.append(char(len & 0xFF));
    f.append(char(len >> 8));
    f.append(payload.left(len));
    quint8 sum = quint8(cmd + (len & 0xFF) + (len >> 8));
    for (int i = 0; i < len; ++i)
        sum = quint8(sum + quint8(payload[i]));
    f.append(char(sum));
    return f;
}

// Callers loop until it returns 0, as one read may bring several frames or half of one. cmd and
// payload are written only when 1 is returned.
int DecodeFrame(QByteArray &buf, quint8 *cmd, QByteArray *payload)
{
    for (;;) {
        const qsizetype start = buf.indexOf(char(kStart));
        if (start < 0) {
            buf.clear();
            return 0;
        }
        if (start > 0)
            buf.remove(0, start);
        if (buf.size() < 4)
            return 0;
        const int len = quint8(buf[2]) | quint8(buf[3]) << 8;
        // EncodeFrame never sends such a length, and waiting for the bytes it promises could stall
        // the line. Just one byte is dropped, since a real start may lie right behind it.
        if (len > kMaxPayload) {
            buf.remove(0, 1);
            continue;
        }
        if (buf.size() < len + 5)
            return 0;
        quint8 sum = 0;
        for (int i = 1; i < len + 4; ++i)
            sum = quint8(sum + quint8(buf[i]));
        if (sum != quint8(buf[len + 4])) {
            buf.remove(0, 1); // not a frame: look for the next start
            continue;
        }
        *cmd = quint8(buf[1]);
        *payload = buf.mid(4, len);
        buf.remove(0, len + 5);
        return 1;
    }
}

// The cast to unsigned keeps the shifts well defined for negative values; 258 becomes 02 01 00 00.
void PutI32(QByteArray &b, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(quint32(v) >> (8 * i)));
}

qint32 GetI32(const QByteArray &b, int offset)
{
    if (offset < 0 || offset + 4 > b.size())
        return 0;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b[offset + i])) << (8 * i);
    return qint32(v);
}

void PutText(QByteArray &b, const QString &text)
{
    const QByteArray u = text.toUtf8().left(1000);
    b.append(char(u.size() & 0xFF));
    b.append(char(u.size() >> 8));
    b.append(u);
}

// With fewer than two bytes left the offset stays put. A length that runs past the end yields the
// bytes there are, and the offset lands beyond the buffer, so later reads return empty texts.
QString GetText(const QByteArray &b, int *offset)
{
    const int o = *offset;
    if (o + 2 > b.size())
        return QString();
    const int len = quint8(b[o]) | quint8(b[o + 1]) << 8;
    *offset = o + 2 + len;
    return QString::fromUtf8(b.mid(o + 2, len));
}

// ---- driver side ----

std::unique_ptr<DeviceLine> DeviceLine::OpenTty(const QString &path, QString *err)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (err)
            *err = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    if (!isatty(fd)) {
        ::close(fd);
        if (err)
            *err = QStringLiteral("not a terminal device");
        return nullptr;
    }
    setRaw(fd);
    tcflush(fd, TCIOFLUSH); // nothing of an earlier session
    std::unique_ptr<DeviceLine> l(new DeviceLine);
    l->m_fd = fd;
    return l;
}

std::unique_ptr<DeviceLine> DeviceLine::OpenTcp(const QString &host, quint16 port, int timeoutMs, QString *err)
{
    quint32 addr = 0;
    int rerr = 0;
    if (!kp::net::ResolveIPv4(host, &addr, &rerr)) {
        if (err)
            *err = kp::net::NetErrorText(rerr);
        return nullptr;
    }
    auto sock = std::make_unique<kp::net::TcpSocket>();
    if (!sock->create() || !sock->connectTo(addr, port, timeoutMs)) {
        if (err)
            *err = kp::net::NetErrorText(sock->lastError());
        return nullptr;
    }
    int one = 1;
    ::setsockopt(sock->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(sock->fd(), F_SETFL, ::fcntl(sock->fd(), F_GETFL) | O_NONBLOCK);
    std::unique_ptr<DeviceLine> l(new DeviceLine);
    // Only a copy: m_tcp owns the socket, and the destructor closes through it alone, so the
    // descriptor is not closed twice.
    l->m_fd = sock->fd();
    l->m_tcp = std::move(sock);
    return l;
}

DeviceLine::~DeviceLine()
{
    if (m_tcp)
        m_tcp->close();
    else if (m_fd >= 0)
        ::close(m_fd);
}

// True means that decoding is worth another try, not that bytes arrived: an interrupted or empty
// read also gives true. A time-out returns false and leaves m_gone unset.
bool DeviceLine::readSome(int timeoutMs)
{
    pollfd pf{m_fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&pf, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    if (r < 0) {
        m_gone = true;
        return false;
    }
    char tmp[4096];
    const ssize_t n = ::read(m_fd, tmp, sizeof tmp);
    if (n > 0) {
        m_buf.append(tmp, n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    m_gone = true; // end of file, or EIO of a pseudo-terminal whose far side closed
    return false;
}

// The mutex is held for the whole exchange, so calls from several threads queue up. Answers match
// by command alone: request 0x05 waits for 0x85, and other answers are dropped.
int DeviceLine::Call(quint8 cmd, const QByteArray &payload, QByteArray *data, int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    if (m_gone)
        return -1;
    if (!writeAll(m_fd, EncodeFrame(cmd, payload))) {
        m_gone = true;
        return -1;
    }
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        quint8 c = 0;
        QByteArray p;
        while (DecodeFrame(m_buf, &c, &p)) {
            if (c == quint8(cmd | kAnswerBit)) {
                if (p.isEmpty())
                    return -1;
                if (data)
                    *data = p.mid(1);
                return quint8(p[0]);
            }
            if (!(c & kAnswerBit))
                m_events << DevFrame(c, p);
        }
        // One deadline covers the whole wait, so a stream of events cannot prolong it. A line
        // marked gone fails each later call at once, so a late answer cannot be taken for that of
        // a newer request with the same command.
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || (!readSome(int(left)) && m_gone)) {
            // No answer in time: the device is taken as gone.
            m_gone = true;
            return -1;
        }
    }
}

// Waits for a Call in progress, as both use the same buffer. On a line already gone, complete
// frames still buffered are handed out.
QList<DevFrame> DeviceLine::TakeEvents()
{
    QMutexLocker lock(&m_mutex);
    while (!m_gone && readSome(0)) {
    }
    quint8 c = 0;
    QByteArray p;
    while (DecodeFrame(m_buf, &c, &p))
        if (!(c & kAnswerBit))
            m_events << DevFrame(c, p);
    QList<DevFrame> out;
    out.swap(m_events);
    return out;
}

// ---- simulator side ----

SimLineServer::~SimLineServer()
{
    Stop();
}

bool SimLineServer::StartPty(const QString &linkPath, Handler handler, QString *err)
{
    Stop();
    char name[256] = {0};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        if (err)
            *err = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // The server keeps the slave open too: on Linux the master reads EIO once no slave is open,
    // which would happen whenever a driver closed the line. Raw mode also stops answers from being
    // echoed back as input.
    setRaw(m_slave);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    // The configured path becomes a link to the slave; only an old link is replaced.
    const QFileInfo fi(linkPath);
    // exists() follows links and is false for a dangling one, such as a killed process leaves
    // behind, hence the second test.
    if (fi.exists() || fi.isSymLink()) {
        if (!fi.isSymLink()) {
            if (err)
                *err = QStringLiteral("%1 exists and is not a link").arg(linkPath);
            closeFds();
            return false;
        }
        QFile::remove(linkPath);
    }
    QDir().mkpath(fi.absolutePath());
    if (!QFile::link(m_slavePath, linkPath)) {
        if (err)
            *err = QStringLiteral("cannot link %1").arg(linkPath);
        closeFds();
        return false;
    }
    m_link = linkPath;
    m_handler = std::move(handler);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFds();
        return false;
    }
    m_stop = false;
    m_closeReq = false;
    // Started last, because run uses the handler and the descriptors without a lock.
    m_thread = std::thread([this] { run(); });
    return true;
}

bool SimLineServer::StartTcp(const QString &address, quint16 port, Handler handler, QString *err)
{
    Stop();
    quint32 addr = 0;
    if (!kp::net::ResolveIPv4(address, &addr)) {
        if (err)
            *err = QStringLiteral("bad address %1").arg(address);
        return false;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(addr);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
        || ::listen(m_listen, 4) != 0) {
        if (err)
            *err = QString::fromLocal8Bit(strerror(errno));
        closeFds();
        return false;
    }
    socklen_t sl = sizeof sa;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &sl);
    m_port = ntohs(sa.sin_port);
    m_handler = std::move(handler);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFds();
        return false;
    }
    m_stop = false;
    m_closeReq = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// Merely requests the close; the server thread carries it out, because it may be polling or
// reading these descriptors right now. The thread itself runs on until Stop.
void SimLineServer::CloseLine()
{
    m_closeReq = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "c", 1);
}

// Joins before closing, since the thread uses the descriptors up to its end. Must not be called
// from a handler, which runs on the very thread being joined.
void SimLineServer::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        (void)!::write(m_wake[1], "s", 1);
        m_thread.join();
    }
    closeFds();
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
    m_link.clear();
}

void SimLineServer::closeFds()
{
    closeFd(m_conn);
    closeFd(m_listen);
    closeFd(m_master);
    closeFd(m_slave);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void SimLineServer::run()
{
    QByteArray buf;
    while (!m_stop) {
        if (m_closeReq.exchange(false)) {
            closeFd(m_conn);
            closeFd(m_listen);
            closeFd(m_master);
            closeFd(m_slave);
            if (!m_link.isEmpty())
                QFile::remove(m_link);
        }
        const int io = m_master >= 0 ? m_master : m_conn;
        pollfd pf[3];
        int n = 0;
        pf[n++] = {m_wake[0], POLLIN, 0};
        if (io >= 0)
            pf[n++] = {io, POLLIN, 0};
        if (m_listen >= 0)
            pf[n++] = {m_listen, POLLIN, 0};
        // The 10 ms limit paces tick on an idle line; traffic makes it run sooner.
        const int r = ::poll(pf, nfds_t(n), 10);
        if (r < 0 && errno != EINTR)
            break;
        // Drained until the non-blocking read fails; leftover bytes would make the next poll
        // return at once.
        if (pf[0].revents & POLLIN) {
            char tmp[16];
            while (::read(m_wake[0], tmp, sizeof tmp) > 0) {
            }
        }
        for (int i = 1; i < n; ++i) {
            if (!pf[i].revents)
                continue;
            // The listening socket comes last in pf, so the old connection's entry is already
            // handled when that connection is replaced.
            if (pf[i].fd == m_listen) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    closeFd(m_conn); // one connection at a time: the newest
                    m_conn = c;
                    int one = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    // Half a frame of the previous connection must not be joined to the new one's
                    // bytes.
                    buf.clear();
                    if (m_handler.connected)
                        m_handler.connected();
                }
                continue;
            }
            char tmp[4096];
            const ssize_t got = ::read(pf[i].fd, tmp, sizeof tmp);
            if (got > 0) {
                buf.append(tmp, got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (pf[i].fd == m_conn)
                    closeFd(m_conn);
                buf.clear();
            }
        }
        // Chosen anew, as the loop above may have accepted or closed a connection.
        const int out = m_master >= 0 ? m_master : m_conn;
        quint8 cmd = 0;
        QByteArray payload;
        while (DecodeFrame(buf, &cmd, &payload)) {
            const QByteArray answer = m_handler.request ? m_handler.request(cmd, payload) : QByteArray(1, char(1));
            if (out >= 0)
                writeAll(out, EncodeFrame(quint8(cmd | kAnswerBit), answer));
        }
        // Runs on every pass, even with nobody connected; the events it returns are then dropped.
        if (m_handler.tick) {
            const QList<DevFrame> events = m_handler.tick();
            for (const DevFrame &e : events)
                if (out >= 0)
                    writeAll(out, EncodeFrame(e.first, e.second));
        }
    }
}

} // namespace kp::dev
