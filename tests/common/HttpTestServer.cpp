/*
 * A small HTTP server on the loopback interface that answers test requests through a handler
 * function. start opens the listening socket and launches one thread, which accepts connections
 * and serves them one after another, closing each after its response. Every complete request is
 * recorded under a mutex before the handler runs on that thread, so a test can read the requests
 * from its own thread. The destructor wakes the thread through an eventfd, joins it and only then
 * closes the descriptors.
 */
#include "HttpTestServer.h"
#include "Loopback.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kp::test {

HttpTestServer::HttpTestServer(Handler handler) : m_handler(std::move(handler)) {}

HttpTestServer::~HttpTestServer()
{
    if (m_wake >= 0) {
        quint64 v = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &v, sizeof v);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool HttpTestServer::start()
{
    m_listen = ListenLoopback(8, m_port);
    if (m_listen < 0)
        return false;
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
    return true;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lk(m_mx);
    return m_requests;
}

void HttpTestServer::run()
{
    for (;;) {
        // The array is rebuilt on each pass with revents at 0, so after an interrupted poll
        // neither check fires and the loop simply waits again.
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents & POLLIN)
            return;
        if (p[0].revents & POLLIN) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                serve(c);
                ::close(c);
            }
        }
    }
}

void HttpTestServer::serve(int fd)
{
    QByteArray in;
    qsizetype headEnd = -1;
    qint64 need = -1;
    char buf[4096];
    for (;;) {
        // For a 35-byte head and Content-Length 3, reading stops once 35 + 4 + 3 = 42 bytes are
        // in.
        if (headEnd >= 0 && in.size() >= headEnd + 4 + need)
            break;
        pollfd p{fd, POLLIN, 0};
        // A client silent for five seconds is dropped, and its request is neither recorded nor
        // answered.
        if (::poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, n);
        if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
            // Without a Content-Length line the body counts as empty and the request ends with its
            // head.
            need = 0;
            for (const QByteArray &line : in.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    need = line.mid(15).trimmed().toLongLong();
        }
    }
    Request req;
    const QList<QByteArray> lines = in.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.target = first.value(1);
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("content-type:"))
            req.contentType = line.mid(13).trimmed();
    req.body = in.mid(headEnd + 4, need);
    {
        // The lock ends before the handler is called, so the handler may call requests() itself
        // without a deadlock.
        std::lock_guard<std::mutex> lk(m_mx);
        m_requests << req;
    }
    const Response r = m_handler(req);
    // A promised length of 0 or more replaces the real body size in the header, letting a test
    // announce more or fewer bytes than are sent.
    const qint64 length = r.promised >= 0 ? r.promised : r.body.size();
    const QByteArray head = "HTTP/1.0 " + QByteArray::number(r.status) + " X\r\nContent-Type: " + r.contentType +
                            "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    const auto sendAll = [fd](const char *p, qsizetype len) {
        qsizetype off = 0;
        while (off < len) {
            // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed
            // connection into an error instead of a SIGPIPE that would end the test program.
            const ssize_t n = ::send(fd, p + off, size_t(len - off), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            off += n;
        }
        return true;
    };
    if (!sendAll(head.constData(), head.size()))
        return;
    // The delay comes before every piece but the first: 150000 bytes go out as 65536, 65536 and
    // 18928 with two pauses.
    for (qsizetype off = 0; off < r.body.size(); off += 65536) {
        if (off && r.chunkDelayMs)
            ::usleep(useconds_t(r.chunkDelayMs) * 1000);
        if (!sendAll(r.body.constData() + off, qMin<qsizetype>(65536, r.body.size() - off)))
            return;
    }
}

}  // namespace kp::test
