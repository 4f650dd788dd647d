/*
 * Runs address lookup, the TCP socket wrapper and the HTTP client against real sockets on
 * loopback. The socket tests play the remote side by hand through a raw POSIX listener, so both
 * ends live in one thread. The HTTP tests talk to a local HttpTestServer whose handler picks the
 * reply from the request target. The timeout and refusal cases go back to the raw listener,
 * because they need a peer that stays silent or a port nobody serves.
 */
#include "platform/net/Http.h"
#include "platform/net/TcpSocket.h"
#include "tests/common/HttpTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kp::net;
using kp::test::HttpTestServer;

namespace {

// A listening socket on 127.0.0.1 and the accepted peer of one client.
struct Listener
{
    int fd = -1;
    quint16 port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialising leaves sin_port at 0, which makes the kernel pick a free port, so
        // tests running side by side do not fight over a fixed one.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        ::listen(fd, 2);
        // The chosen port is known only after bind, so it is read back here, in network byte
        // order.
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    // Closing the descriptor also gives up the port; the refusal tests depend on that.
    ~Listener() { ::close(fd); }
    // Blocks until a client has connected. The returned descriptor belongs to the caller, who must
    // close it.
    int accept() { return ::accept(fd, nullptr, nullptr); }
};

const quint32 kLoopback = 0x7F000001;

// Exempts loopback from proxy settings in the environment. Both spellings are set because variable
// names are case-sensitive. The change lasts for the rest of the process.
void noProxy()
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
}

}  // namespace

TEST(NetAddress, ResolveAndFormat)
{
    quint32 a = 0;
    ASSERT_EQ(ResolveIPv4(QStringLiteral("127.0.0.1"), &a), 1);
    EXPECT_EQ(a, kLoopback);
    EXPECT_EQ(Ipv4Text(0xC0A80A01), QStringLiteral("192.168.10.1"));
    ASSERT_EQ(ResolveIPv4(QStringLiteral("localhost"), &a), 1);
    EXPECT_EQ(a >> 24, 127u);
    int err = 0;
    // The .invalid domain is reserved and never resolves, so the failure does not depend on the
    // network's names.
    EXPECT_EQ(ResolveIPv4(QStringLiteral("no-such-host.invalid"), &a, &err), 0);
    EXPECT_NE(err, 0);
    EXPECT_FALSE(NetErrorText(err).isEmpty());
    EXPECT_EQ(ResolveIPv4(QString(), &a), 0);
    QString ip;
    ASSERT_EQ(LocalIPv4(&ip), 1);
    quint32 local = 0;
    EXPECT_EQ(ResolveIPv4(ip, &local), 1) << ip.toStdString();
}

TEST(TcpSocket, ExchangeWaitAndClose)
{
    Listener l;
    TcpSocket s;
    // The kernel completes the handshake out of the listen backlog, so connecting succeeds before
    // accept() is called.
    ASSERT_EQ(s.connectTo(kLoopback, l.port, 2000), 1);
    const int peer = l.accept();
    ASSERT_GE(peer, 0);

    // Nothing to read: the receive step and the wait run out of time with their own code.
    char buf[16];
    EXPECT_EQ(s.recvSome(buf, sizeof buf, 50), -1);
    EXPECT_EQ(s.lastError(), kErrTimedOut);
    EXPECT_EQ(s.waitReadable(nullptr, 50), TcpSocket::TimedOut);

    // The waker ends a wait early.
    Waker w;
    // The wake comes before the wait and must be remembered; otherwise the next call would sit out
    // its 5000 ms.
    w.wake();
    EXPECT_EQ(s.waitReadable(&w, 5000), TcpSocket::Woken);
    // Resets the waker, which the later waits use again and must not find still signalled.
    w.drain();

    EXPECT_EQ(s.sendSome("ping", 4, 1000), 4);
    ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 4);
    ASSERT_EQ(::send(peer, "pong!", 5, 0), 5);
    EXPECT_EQ(s.waitReadable(&w, 5000), TcpSocket::Readable);
    EXPECT_EQ(s.recvSome(buf, sizeof buf, 1000), 5);
    EXPECT_EQ(QByteArray(buf, 5), QByteArray("pong!"));

    // The peer closes: the wait and the receive say so.
    ::close(peer);
    EXPECT_EQ(s.waitReadable(&w, 5000), TcpSocket::PeerClosed);
    // End of stream is 0, distinct from the -1 of a timeout.
    EXPECT_EQ(s.recvSome(buf, sizeof buf, 1000), 0);
    s.close();
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.sendSome("x", 1, 10), -1);
}

TEST(TcpSocket, ConnectRefused)
{
    int port;
    {
        Listener l;
        // The port number outlives the listener, which closes at the end of this block and leaves
        // nobody to answer.
        port = l.port;
    }
    TcpSocket s;
    EXPECT_EQ(s.connectTo(kLoopback, quint16(port), 2000), 0);
    EXPECT_NE(s.lastError(), 0);
}

TEST(Http, GetPostDownloadAndErrors)
{
    noProxy();
    HttpTestServer srv([](const HttpTestServer::Request &r) {
        HttpTestServer::Response res;
        if (r.target == "/hello?x=1")
            res.body = "hello\r\nsecond";
        else if (r.target == "/echo")
            res.body = r.method + " " + r.contentType + " " + r.body;
        else if (r.target == "/big")
            res.body = QByteArray(100000, 'a');
        else
            res.status = 404;
        return res;
    });
    ASSERT_TRUE(srv.start());

    HttpResult g = HttpGet(srv.baseUrl() + "/hello?x=1");
    ASSERT_EQ(g.ok, 1) << g.error.toStdString();
    EXPECT_EQ(g.status, 200);
    EXPECT_EQ(g.body, QByteArray("hello\r\nsecond"));

    const QByteArray form = "a=1&b=%E4%B8%AD";
    HttpResult p = HttpPost(srv.baseUrl() + "/echo", form, "application/x-www-form-urlencoded");
    ASSERT_EQ(p.ok, 1) << p.error.toStdString();
    EXPECT_EQ(p.body, "POST application/x-www-form-urlencoded " + form);

    HttpResult nf = HttpGet(srv.baseUrl() + "/missing");
    // A finished exchange counts as ok even with an error status, so callers must look at status
    // too.
    EXPECT_EQ(nf.ok, 1);
    EXPECT_EQ(nf.status, 404);

    HttpOptions small;
    // The limit of 1000 bytes is far below the 100000 that /big sends.
    small.maxBytes = 1000;
    HttpResult tooBig = HttpGet(srv.baseUrl() + "/big", small);
    EXPECT_EQ(tooBig.ok, 0);
    EXPECT_FALSE(tooBig.error.isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath("big.bin");
    HttpResult d = HttpDownload(srv.baseUrl() + "/big", file);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(QFileInfo(file).size(), 100000);
    HttpResult dFail = HttpDownload(srv.baseUrl() + "/big", dir.filePath("cut.bin"), small);
    EXPECT_EQ(dFail.ok, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("cut.bin")));

    // Only http and https are fetched.
    EXPECT_EQ(HttpGet(QStringLiteral("file:///etc/passwd")).ok, 0);
}

TEST(Http, DownloadProgressCancelAndCutShort)
{
    noProxy();
    HttpTestServer srv([](const HttpTestServer::Request &r) {
        HttpTestServer::Response res;
        res.body = QByteArray(300000, 'p');
        // The body has 300000 bytes but 400000 are announced, so the connection ends 100000 bytes
        // short.
        if (r.target == "/cut")
            res.promised = 400000;
        else if (r.target == "/slow")
            res.chunkDelayMs = 50;
        else if (r.target != "/pkg")
            res.status = 404;
        return res;
    });
    ASSERT_TRUE(srv.start());
    QTemporaryDir dir;
    const QString file = dir.filePath("pkg.cab");

    // Starting at -1 lets a first report of 0 bytes pass the check that progress never goes back.
    qint64 last = -1, total = -1;
    HttpOptions opt;
    opt.progress = [&](qint64 got, qint64 all) {
        EXPECT_GE(got, last);
        last = got;
        total = all;
        return true;
    };
    HttpResult ok = HttpDownload(srv.baseUrl() + "/pkg", file, opt);
    ASSERT_EQ(ok.ok, 1) << qPrintable(ok.error);
    EXPECT_EQ(last, 300000);
    EXPECT_EQ(total, 300000);
    EXPECT_EQ(QFileInfo(file).size(), 300000);

    // A reply that promised more, a 404 and a cancelled transfer leave no file.
    HttpResult cut = HttpDownload(srv.baseUrl() + "/cut", file);
    EXPECT_EQ(cut.ok, 0);
    // The path held the complete file from the download before, so a failed transfer must not
    // leave that one behind either.
    EXPECT_FALSE(QFile::exists(file));
    HttpResult nf = HttpDownload(srv.baseUrl() + "/none", file);
    EXPECT_EQ(nf.status, 404);
    EXPECT_FALSE(QFile::exists(file));
    HttpOptions stop;
    // Returning false cancels, here at the first report of 100000 bytes or more out of 300000.
    stop.progress = [](qint64 got, qint64) { return got < 100000; };
    HttpResult cancelled = HttpDownload(srv.baseUrl() + "/slow", file, stop);
    EXPECT_EQ(cancelled.ok, 0);
    EXPECT_EQ(cancelled.cancelled, 1);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(Http, TimeOutAndRefused)
{
    noProxy();
    Listener silent;  // accepts (backlog) but never answers
    HttpOptions opt;
    opt.timeoutMs = 300;
    HttpResult r = HttpGet(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port), opt);
    EXPECT_EQ(r.ok, 0);
    EXPECT_FALSE(r.error.isEmpty());

    int port;
    {
        Listener l;
        port = l.port;
    }
    HttpResult refused = HttpGet(QStringLiteral("http://127.0.0.1:%1/").arg(port), opt);
    EXPECT_EQ(refused.ok, 0);
    EXPECT_FALSE(refused.error.isEmpty());
}
