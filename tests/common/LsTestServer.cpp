/*
 * Plays the login server's side of the message protocol for one client at a time. A single thread
 * loops in run(), which polls the listening socket, an eventfd and the client, cuts the received
 * bytes into messages and passes them to handle(), where the reply is chosen. Callers on other
 * threads only change or read state under m_mx, then use wake() when the loop must act at once.
 * run() holds m_mx while it works through an event, so handle(), reply(), sendRaw() and
 * closeClient() run with it held and must not lock it again.
 */
#include "LsTestServer.h"
#include "Loopback.h"

#include "core/shell/LsMethod.h"
#include "core/shell/LsWire.h"

#include <QDateTime>
#include <QtEndian>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kp::test {

double toOleDate(const QDateTime &t)
{
    return kp::ls::ToOleDate(t);
}

LsTestServer::LsTestServer() = default;

// The thread uses the descriptors until it ends, so they are closed only after the join. Without a
// start() there is nothing to join and the descriptors are still -1.
LsTestServer::~LsTestServer()
{
    {
        std::lock_guard<std::mutex> lk(m_mx);
        m_stop = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_client >= 0)
        ::close(m_client);
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool LsTestServer::start()
{
    m_listen = ListenLoopback(4, m_port);
    if (m_listen < 0)
        return false;
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, because run() reads m_listen and m_wake without the lock in its first poll.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Adds 1 to the eventfd counter, which makes the poll in run() return. Several wakes may merge
// into one, so what is wanted has to be stored in a flag first.
void LsTestServer::wake()
{
    quint64 v = 1;
    if (m_wake >= 0)
        [[maybe_unused]] ssize_t n = ::write(m_wake, &v, sizeof v);
}

void LsTestServer::addUser(const User &u)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_users << u;
}
void LsTestServer::setDsn(const QString &dsn)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_dsn = dsn;
}
void LsTestServer::setSynData(bool on)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_synData = on;
}
void LsTestServer::setDbVer(const QString &v)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_dbVer = v;
}
void LsTestServer::setBranches(const QStringList &pairs)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_branches = pairs;
}
// A nonzero error takes precedence over the branches set with setBranches().
void LsTestServer::setBranchError(int error)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_branchError = error;
}
void LsTestServer::setBadCred(bool on)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_badCred = on;
}
void LsTestServer::setReplyPieces(int bytes)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_pieces = bytes;
}

// Keeps one fault per method: a second call before the request arrives replaces the first.
void LsTestServer::setFault(const QString &method, Fault f)
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_faults.insert(method, f);
}

// Only sets a flag; the server thread does the closing. It may return before the link is closed,
// so use waitClientGone() to wait for that.
void LsTestServer::dropLink()
{
    {
        std::lock_guard<std::mutex> lk(m_mx);
        m_dropRequest = true;
    }
    wake();
}

// The server thread sends the call and sets m_probeOk when the same bytes come back. Without a
// client the request stays pending, and the wait ends with false after waitMs.
bool LsTestServer::probe(int waitMs)
{
    std::unique_lock<std::mutex> lk(m_mx);
    m_probeOk = false;
    m_probeRequest = true;
    lk.unlock();
    wake();
    lk.lock();
    m_cv.wait_for(lk, std::chrono::milliseconds(waitMs), [this] { return m_probeOk; });
    return m_probeOk;
}

QList<LsTestServer::Request> LsTestServer::requests() const
{
    std::lock_guard<std::mutex> lk(m_mx);
    return m_requests;
}

int LsTestServer::count(const QString &method) const
{
    std::lock_guard<std::mutex> lk(m_mx);
    int n = 0;
    for (const Request &r : m_requests)
        n += r.method == method;
    return n;
}

int LsTestServer::connections() const
{
    std::lock_guard<std::mutex> lk(m_mx);
    return m_connections;
}

// Counts accepted connections in total, not open ones: after one reconnect the count is 2.
bool LsTestServer::waitConnections(int n, int waitMs)
{
    std::unique_lock<std::mutex> lk(m_mx);
    return m_cv.wait_for(lk, std::chrono::milliseconds(waitMs), [&] { return m_connections >= n; });
}

// Also true at once when no client has connected yet.
bool LsTestServer::waitClientGone(int waitMs)
{
    std::unique_lock<std::mutex> lk(m_mx);
    return m_cv.wait_for(lk, std::chrono::milliseconds(waitMs), [&] { return m_client < 0; });
}

void LsTestServer::closeClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
    // Half a message from the old link must not be put in front of the next client's first bytes.
    m_in.clear();
    m_probeWaiting = false;
    m_cv.notify_all();
}

void LsTestServer::sendRaw(const QByteArray &bytes)
{
    // With m_pieces 4, a message of 10 bytes leaves as 4, 4 and 2.
    int step = m_pieces > 0 ? m_pieces : int(bytes.size());
    for (int off = 0; off < bytes.size() && m_client >= 0; off += step) {
        const int n = std::min<int>(step, int(bytes.size()) - off);
        // MSG_NOSIGNAL turns a link closed by the client into an error return; otherwise SIGPIPE
        // could end the test program.
        if (::send(m_client, bytes.constData() + off, size_t(n), MSG_NOSIGNAL) != n)
            return;
        if (m_pieces > 0)
            ::usleep(2000);
    }
}

void LsTestServer::reply(const QString &method, const QList<int> &ints, const QStringList &args)
{
    sendRaw(kp::ls::BuildMessage(method + QStringLiteral("Res"), ints, args));
}

void LsTestServer::handle(const QByteArray &msg)
{
    const kp::ls::Request parsed = kp::ls::ParseRequest(msg);
    Request req{parsed.method, parsed.args};
    // Recorded before the fault is looked up, so requests answered with a fault are counted too.
    m_requests << req;
    m_cv.notify_all();

    // take() removes the entry, which makes the fault work once; a method without an entry yields
    // Fault::None.
    switch (m_faults.take(req.method)) {
    case Fault::None:
        break;
    case Fault::Garbage: {
        QByteArray b(4, '\0');
        b.append(QByteArray::fromHex("ffd8ffe00000"));   // a name that is no reply
        b.append(QByteArray::fromHex("4a4649460001"));
        // The length counts its own four bytes: 4 + 6 + 6 gives 16, so the frame is complete and
        // only its content is wrong.
        qToLittleEndian<qint32>(qint32(b.size()), b.data());
        sendRaw(b);
        return;
    }
    case Fault::CutReply: {
        QByteArray b = kp::ls::BuildMessage(req.method + QStringLiteral("Res"), {0}, {});
        qToLittleEndian<qint32>(qint32(b.size() + 64), b.data());   // more announced than sent
        sendRaw(b);
        closeClient();
        return;
    }
    case Fault::Silent:
        return;
    }

    // The last two entries of the list are the user ID and the credential. An unknown ID looks up
    // as an empty text, so an empty credential has to be refused separately.
    auto credOk = [this](const QString &list) {
        const QStringList p = LsMethod::SplitNulList(list);
        return p.size() >= 2 && m_issued.value(p.at(p.size() - 2)) == p.last() && !p.last().isEmpty();
    };

    if (req.method == QLatin1String("Login")) {
        const QStringList p = LsMethod::SplitNulList(req.args.value(0));
        const QString digest = p.value(0), name = p.value(3);
        const User *user = nullptr;
        for (const User &u : m_users)
            if (u.name == name || u.userID == name)
                user = &u;
        QStringList pairs;
        if (!user || user->digest != digest) {
            reply(req.method, {1}, {QStringList{QStringLiteral("msg"), QStringLiteral("2")}.join(QChar(0))});
            return;
        }
        if (user->refuseCode != 0) {
            // A refuseCode of 5 sends "msg" and "5"; -1 sends an empty text.
            if (user->refuseCode > 0)
                pairs << QStringLiteral("msg") << QString::number(user->refuseCode);
            reply(req.method, {1}, {pairs.join(QChar(0))});
            return;
        }
        kp::ls::LoginGrant g;
        g.userID = user->userID;
        g.userName = user->name;
        g.rights = user->rights;
        g.desktop = user->desktop;
        g.dbVer = m_dbVer;
        g.dsn = m_dsn;
        g.synData = m_synData;
        g.srcIP = QStringLiteral("127.0.0.1");
        g.customerID = p.size() > 6 ? p.value(6) : QString();
        QString cred;
        pairs = kp::ls::LoginReplyPairs(g, &cred);
        // Stays in force for later logins until setBadCred(false). The altered text is also what
        // m_issued keeps, so credOk() accepts it afterwards.
        if (m_badCred) {
            cred += u'x';
            pairs.last() = cred;
        }
        // One credential per user: a new login replaces the earlier one.
        m_issued.insert(user->userID, cred);
        reply(req.method, {0}, {pairs.join(QChar(0))});
    } else if (req.method == QLatin1String("Logout")) {
        const bool ok = credOk(req.args.value(0));
        // Once removed, the same credential fails in later Logout and Notice requests.
        if (ok)
            m_issued.remove(LsMethod::SplitNulList(req.args.value(0)).value(LsMethod::SplitNulList(req.args.value(0)).size() - 2));
        reply(req.method, {ok ? 0 : 1}, {});
    } else if (req.method == QLatin1String("Notice")) {
        const QString kind = req.args.value(1);
        const bool ok = credOk(req.args.value(0)) &&
                        (kind == QLatin1String("syn") || kind == QLatin1String("keepLive"));
        reply(req.method, {ok ? 0 : 1}, {});
    } else if (req.method == QLatin1String("GetSOList")) {
        // The first number is the error, the second tells whether a list follows.
        if (m_branchError)
            reply(req.method, {m_branchError, 0}, {});
        else if (m_branches.isEmpty())
            reply(req.method, {0, 0}, {});
        else
            reply(req.method, {0, 1}, {m_branches.join(QChar(0))});
    } else {
        reply(req.method, {1}, {});
    }
}

void LsTestServer::run()
{
    for (;;) {
        pollfd p[3] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}, {m_client, POLLIN, 0}};
        const int n = ::poll(p, m_client >= 0 ? 3 : 2, -1);
        if (n < 0 && errno != EINTR)
            return;
        std::unique_lock<std::mutex> lk(m_mx);
        if (m_stop)
            return;
        if (p[1].revents & POLLIN) {
            quint64 v;
            // Reads until the counter is empty, which needs the non-blocking eventfd. A counter
            // left above zero would make each poll return at once.
            while (::read(m_wake, &v, sizeof v) > 0) {
            }
        }
        if (m_dropRequest) {
            m_dropRequest = false;
            closeClient();
        }
        if (m_probeRequest && m_client >= 0) {
            m_probeRequest = false;
            const QByteArray b = kp::ls::BuildMessage(QStringLiteral("Probe"), {7}, {});
            m_probeSent = b;
            m_probeWaiting = true;
            sendRaw(b);
        }
        if (p[0].revents & POLLIN) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // A new connection replaces the current one. The lock is held until m_client is
                // set again, so waitClientGone() does not see the gap.
                closeClient();
                m_client = c;
                ++m_connections;
                m_cv.notify_all();
            }
            // The poll result belongs to the former client; data from the new one is reported by
            // the next poll.
            continue;
        }
        if (m_client >= 0 && p[2].fd == m_client && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t got = ::recv(m_client, buf, sizeof buf, 0);
            if (got <= 0) {
                closeClient();
                continue;
            }
            m_in.append(buf, got);
            // One read may hold several messages or part of one. With 20 bytes and a first length
            // of 12, one message is handled and 8 bytes wait for the rest.
            while (m_in.size() >= 4) {
                const qint32 len = qFromLittleEndian<qint32>(m_in.constData());
                if (len < 6 || m_in.size() < len)
                    break;
                const QByteArray msg = m_in.left(len);
                m_in.remove(0, len);
                // The echo of a probe is taken out here, so it neither reaches handle() nor
                // appears in requests().
                if (m_probeWaiting && msg == m_probeSent) {
                    m_probeWaiting = false;
                    m_probeOk = true;
                    m_cv.notify_all();
                    continue;
                }
                handle(msg);
            }
        }
    }
}

}  // namespace kp::test
