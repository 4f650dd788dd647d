// TCP client socket with time-outs, a wait on readiness and IPv4 helpers.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kp::net {

// Error code used for a step that ran out of time (as the old WSA time-out).
constexpr int kErrTimedOut = 110;  // ETIMEDOUT

// Resolves a host name or dotted text to an IPv4 address (host order). 1 on success;
// on failure *err gets the resolver's code.
int ResolveIPv4(const QString &host, quint32 *addr, int *err = nullptr);
// "a.b.c.d" of a host-order address.
QString Ipv4Text(quint32 addr);
// The first IPv4 address of an interface that is up, a non-loopback one first. 1 on success.
int LocalIPv4(QString *dotted, QString *errText = nullptr);
// Text of a system or resolver error code.
QString NetErrorText(int code);

// A wake-up signal another thread can raise to end a WaitReadable early.
class Waker
{
public:
    Waker();
    ~Waker();
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;
    void wake();
    void drain();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

class TcpSocket
{
public:
    enum Ready { Readable, PeerClosed, Woken, TimedOut, Failed };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int lastError() const { return m_err; }

    // Creates the stream socket. 1 on success.
    int create();
    // Connects to addr:port (host order) within timeoutMs. 1 on success.
    int connectTo(quint32 addr, quint16 port, int timeoutMs);
    void close();

    // One send step: waits at most timeoutMs for room, then sends what fits.
    // > 0 bytes sent, 0 when the peer has closed, -1 on failure (lastError, kErrTimedOut on time-out).
    int sendSome(const char *data, int len, int timeoutMs);
    // One receive step: waits at most timeoutMs for data. > 0 bytes read, 0 peer closed, -1 failure.
    int recvSome(char *buf, int len, int timeoutMs);
    // Waits until data arrive, the peer closes, the waker fires or the time runs out.
    // A negative time-out waits without limit.
    Ready waitReadable(Waker *waker, int timeoutMs);

private:
    int waitFor(short events, int timeoutMs);
    int m_fd = -1;
    int m_err = 0;
};

}  // namespace kp::net
