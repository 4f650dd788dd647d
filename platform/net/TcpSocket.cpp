/*
 * Wraps a non-blocking IPv4 TCP socket so that connecting, sending and receiving wait in poll()
 * with a time limit, and adds name lookup, local address choice and error texts. Socket methods
 * try the system call first and wait only when it would block; they leave the cause of a failure
 * in m_err. A Waker lets another thread end a waitReadable() call early through a second
 * descriptor in the same poll.
 */
#include "platform/net/TcpSocket.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kp::net {

namespace {

// poll() that restarts after signals and keeps the overall limit.
int pollFor(pollfd *fds, nfds_t n, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        int left = timeoutMs;
        if (timeoutMs >= 0) {
            // Each restart waits only for the rest: with a limit of 5000 ms and a signal after
            // 1200, 3800 remain. The result is held at 0 because poll() takes a negative value as
            // no limit.
            left = timeoutMs - int(t.elapsed());
            if (left < 0)
                left = 0;
        }
        int rc = ::poll(fds, n, left);
        if (rc >= 0 || errno != EINTR)
            return rc;
    }
}

}  // namespace

// Blocks for as long as the system resolver takes. Takes the first address found and gives it in
// host byte order; on failure addr is untouched and err holds a getaddrinfo code, not an errno
// value.
int ResolveIPv4(const QString &host, quint32 *addr, int *err)
{
    QByteArray name = host.toUtf8().left(256);
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *res = nullptr;
    int rc = name.isEmpty() ? EAI_NONAME : ::getaddrinfo(name.constData(), nullptr, &hints, &res);
    if (rc != 0 || !res) {
        if (err)
            *err = rc ? rc : EAI_NONAME;
        return 0;
    }
    const auto *sin = reinterpret_cast<const sockaddr_in *>(res->ai_addr);
    if (addr)
        *addr = ntohl(sin->sin_addr.s_addr);
    ::freeaddrinfo(res);
    if (err)
        *err = 0;
    return 1;
}

QString Ipv4Text(quint32 a)
{
    return QString::asprintf("%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF),
                             int(a & 0xFF));
}

// Takes the first IPv4 address of an interface that is up, in system order; a loopback address
// serves only when no other is found.
int LocalIPv4(QString *dotted, QString *errText)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (errText)
            *errText = NetErrorText(errno);
        return 0;
    }
    quint32 loop = 0;
    bool haveLoop = false, found = false;
    quint32 pick = 0;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        quint32 a = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_flags & IFF_LOOPBACK) {
            if (!haveLoop) {
                loop = a;
                haveLoop = true;
            }
            continue;
        }
        pick = a;
        found = true;
        break;
    }
    ::freeifaddrs(list);
    if (!found && haveLoop) {
        pick = loop;
        found = true;
    }
    if (!found) {
        if (errText)
            *errText = QStringLiteral("no IPv4 interface");
        return 0;
    }
    if (dotted)
        *dotted = Ipv4Text(pick);
    return 1;
}

QString NetErrorText(int code)
{
    // On Linux getaddrinfo codes are negative and errno values positive, so one function can serve
    // both.
    if (code < 0 || code == EAI_NONAME || code == EAI_AGAIN || code == EAI_FAIL)
        return QString::fromLocal8Bit(::gai_strerror(code));
    return QString::fromLocal8Bit(std::strerror(code));
}

Waker::Waker() { m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

Waker::~Waker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Adds 1 to the eventfd counter, so several wakes before a drain merge into one. A write refused
// because the counter is full loses nothing: the descriptor is readable already.
void Waker::wake()
{
    quint64 one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

// The first read resets the counter to zero and the next fails at once, as the descriptor is
// non-blocking. waitReadable() does not drain, so its caller must, or later waits return
// immediately.
void Waker::drain()
{
    quint64 v;
    while (::read(m_fd, &v, sizeof v) > 0) {
    }
}

TcpSocket::~TcpSocket() { close(); }

int TcpSocket::create()
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) {
        m_err = errno;
        return 0;
    }
    // Without O_NONBLOCK, send and recv could block inside the system call and the time limits
    // would have no effect.
    int fl = ::fcntl(m_fd, F_GETFL, 0);
    ::fcntl(m_fd, F_SETFL, fl | O_NONBLOCK);
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_err = 0;
    return 1;
}

int TcpSocket::connectTo(quint32 addr, quint16 port, int timeoutMs)
{
    if (m_fd < 0 && !create())
        return 0;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0)
        return 1;
    // An interrupted connect goes on in the background, so it is awaited like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) {
        m_err = errno;
        return 0;
    }
    if (!waitFor(POLLOUT, timeoutMs))
        return 0;
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
    int soerr = 0;
    socklen_t len = sizeof soerr;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
    if (soerr != 0) {
        m_err = soerr;
        return 0;
    }
    return 1;
}

void TcpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Error and hang-up events also count as ready; the caller's next system call then reports the
// cause.
int TcpSocket::waitFor(short events, int timeoutMs)
{
    pollfd p{m_fd, events, 0};
    int rc = pollFor(&p, 1, timeoutMs);
    if (rc < 0) {
        m_err = errno;
        return 0;
    }
    if (rc == 0) {
        m_err = kErrTimedOut;
        return 0;
    }
    return 1;
}

// May send fewer than len bytes, so the caller must continue with the rest. 0 means the peer is
// gone, -1 a failure or time-out. MSG_NOSIGNAL turns a broken connection into EPIPE instead of a
// signal that would end the process.
int TcpSocket::sendSome(const char *data, int len, int timeoutMs)
{
    if (m_fd < 0) {
        m_err = EBADF;
        return -1;
    }
    for (;;) {
        ssize_t n = ::send(m_fd, data, size_t(len), MSG_NOSIGNAL);
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        if (errno == EPIPE || errno == ECONNRESET)
            return 0;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_err = errno;
            return -1;
        }
        if (!waitFor(POLLOUT, timeoutMs))
            return -1;
    }
}

// Returns 0 for an orderly close and for a reset alike. Call it with len above 0, since an empty
// read would look like a close.
int TcpSocket::recvSome(char *buf, int len, int timeoutMs)
{
    if (m_fd < 0) {
        m_err = EBADF;
        return -1;
    }
    for (;;) {
        ssize_t n = ::recv(m_fd, buf, size_t(len), 0);
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET)
            return 0;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_err = errno;
            return -1;
        }
        if (!waitFor(POLLIN, timeoutMs))
            return -1;
    }
}

TcpSocket::Ready TcpSocket::waitReadable(Waker *waker, int timeoutMs)
{
    if (m_fd < 0) {
        m_err = EBADF;
        return Failed;
    }
    // Without a waker only the first entry is polled.
    pollfd p[2] = {{m_fd, short(POLLIN | POLLRDHUP), 0}, {waker ? waker->fd() : -1, POLLIN, 0}};
    int rc = pollFor(p, waker ? 2 : 1, timeoutMs);
    if (rc < 0) {
        m_err = errno;
        return Failed;
    }
    if (rc == 0) {
        m_err = kErrTimedOut;
        return TimedOut;
    }
    if (p[0].revents & (POLLERR | POLLNVAL)) {
        m_err = ECONNRESET;
        return PeerClosed;
    }
    // Tested before POLLIN, so PeerClosed can come while received bytes are still unread.
    if (p[0].revents & (POLLHUP | POLLRDHUP))
        return PeerClosed;
    if (p[0].revents & POLLIN) {
        // A closed connection also polls as readable; peeking one byte tells data from the end of
        // the stream and leaves that byte for recvSome().
        char c;
        ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0)
            return Readable;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return Woken;  // spurious; the caller waits again
        return PeerClosed;
    }
    return Woken;
}

}  // namespace kp::net
