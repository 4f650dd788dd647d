#include "tools/lsserver/LsServer.h"

#include "core/shell/LsMethod.h"
#include "core/shell/LsWire.h"
#include "platform/db/DbSite.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cstring>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kp::ls {

namespace {

constexpr int kMaxMessage = 1 << 20;   // requests are small; a longer one is no request

QByteArray credHash(const QString &cred)
{
    return QCryptographicHash::hash(cred.toUtf8(), QCryptographicHash::Sha256);
}

// Compares two digests in time that does not depend on where they differ.
bool sameDigest(const QString &a, const QString &b)
{
    const QByteArray x = a.toLower().toLatin1(), y = b.toLower().toLatin1();
    if (x.size() != y.size() || x.isEmpty())
        return false;
    unsigned char d = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        d |= static_cast<unsigned char>(x[i] ^ y[i]);
    return d == 0;
}

bool sendAll(int fd, const QByteArray &b)
{
    qsizetype off = 0;
    while (off < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + off, size_t(b.size() - off), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += n;
    }
    return true;
}

QString text(const DbRows &r, int col)
{
    return r.isNull(col) ? QString() : r.value(col).toString();
}

}  // namespace

struct Server::Link
{
    int fd = -1;
    QString peer;
    std::thread thread;
    std::atomic<bool> done{false};
    std::unique_ptr<DbConnection> conn;
    QList<QByteArray> creds;   // sessions opened on this link
};

Server::Server(ServerConfig cfg) : m_cfg(std::move(cfg)) {}

Server::~Server() { stop(); }

void Server::say(const QString &line)
{
    if (log)
        log(line);
}

bool Server::start(QString *why)
{
    DbError err;
    auto c = DbConnection::open(m_cfg.db, &err);
    if (!c) {
        *why = QStringLiteral("cannot reach the database: ") + err.message;
        return false;
    }
    DbRows r;
    if (!c->query(QStringLiteral("select dbVer from _tq_kpSys"), &r, &err) || r.isEOF()) {
        *why = QStringLiteral("the database %1 holds no system tables of the program (made with kpdb create?)").arg(m_cfg.db.dbname);
        return false;
    }
    c.reset();
    const QString source = !m_cfg.clientDataSource.isEmpty()
                               ? m_cfg.clientDataSource
                               : QStringLiteral("%1,%2").arg(m_cfg.db.host).arg(m_cfg.db.port > 0 ? m_cfg.db.port : 5432);
    m_dsn = QStringLiteral("Data Source=%1;Initial Catalog=%2;User Id=%3;Password=%4;")
                .arg(source, m_cfg.db.dbname, m_cfg.db.user, m_cfg.db.password);

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_cfg.port);
    if (::inet_pton(AF_INET, m_cfg.listenHost.toLatin1().constData(), &sa.sin_addr) != 1) {
        *why = QStringLiteral("listen address %1 is no dotted IPv4 address").arg(m_cfg.listenHost);
        return false;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof sa;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(m_listen, 64) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
        *why = QStringLiteral("cannot listen on %1:%2: %3").arg(m_cfg.listenHost).arg(m_cfg.port).arg(QString::fromLocal8Bit(strerror(errno)));
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(sa.sin_port);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stop = false;
    m_accept = std::thread([this] { acceptLoop(); });
    say(QStringLiteral("listening on %1:%2, database %3").arg(m_cfg.listenHost).arg(m_port).arg(DbServerUri(m_cfg.db)));
    return true;
}

void Server::stop()
{
    if (!m_accept.joinable())
        return;
    m_stop = true;
    quint64 v = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &v, sizeof v);
    m_accept.join();
    std::list<Link> links;
    {
        std::lock_guard<std::mutex> lk(m_mx);
        links.splice(links.end(), m_links);
    }
    for (Link &l : links)
        if (l.thread.joinable())
            l.thread.join();
    ::close(m_listen);
    ::close(m_wake);
    m_listen = m_wake = -1;
    say(QStringLiteral("stopped"));
}

int Server::sessions() const
{
    std::lock_guard<std::mutex> lk(m_mx);
    return int(m_sessions.size());
}

void Server::acceptLoop()
{
    while (!m_stop) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(p, 2, 1000) < 0 && errno != EINTR)
            break;
        // links whose workstation has gone
        {
            std::lock_guard<std::mutex> lk(m_mx);
            for (auto it = m_links.begin(); it != m_links.end();) {
                if (it->done) {
                    it->thread.join();
                    it = m_links.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (m_stop || !(p[0].revents & POLLIN))
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        std::lock_guard<std::mutex> lk(m_mx);
        if (int(m_links.size()) >= m_cfg.maxLinks) {
            say(QStringLiteral("%1: refused, %2 links open already").arg(QLatin1String(ip)).arg(m_links.size()));
            ::close(fd);
            continue;
        }
        Link &l = m_links.emplace_back();
        l.fd = fd;
        l.peer = QString::fromLatin1(ip);
        l.thread = std::thread([this, &l] { serve(&l); });
    }
}

void Server::serve(Link *link)
{
    say(QStringLiteral("%1: connected").arg(link->peer));
    QByteArray in;
    bool close = false;
    QString why = QStringLiteral("closed by the workstation");
    while (!m_stop && !close) {
        pollfd p[2] = {{link->fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int n = ::poll(p, 2, m_cfg.idleSeconds * 1000);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            why = QStringLiteral("silent for %1 s").arg(m_cfg.idleSeconds);
            break;
        }
        if (n < 0 || m_stop)
            break;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        const ssize_t got = ::recv(link->fd, buf, sizeof buf, 0);
        if (got <= 0)
            break;
        in.append(buf, got);
        QByteArray msg;
        int r;
        while (!close && (r = TakeMessage(in, msg, kMaxMessage)) == 1) {
            const QByteArray reply = handle(*link, msg, &close);
            if (!reply.isEmpty() && !sendAll(link->fd, reply)) {
                why = QStringLiteral("reply not delivered");
                close = true;
            }
        }
        if (r < 0) {
            why = QStringLiteral("no method message");
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lk(m_mx);
        for (const QByteArray &c : link->creds)
            m_sessions.remove(c);
    }
    ::close(link->fd);
    link->conn.reset();
    say(QStringLiteral("%1: link ended (%2)").arg(link->peer, why));
    link->done = true;
}

DbConnection *Server::db(Link &link)
{
    if (!link.conn || !link.conn->isOpen()) {
        DbError err;
        link.conn = DbConnection::open(m_cfg.db, &err);
        if (!link.conn)
            say(QStringLiteral("%1: database not reached: %2").arg(link.peer, err.message));
    }
    return link.conn.get();
}

bool Server::credOk(const QString &list, QString *userID) const
{
    const QStringList p = LsMethod::SplitNulList(list);
    if (p.size() < 2 || p.last().isEmpty())
        return false;
    std::lock_guard<std::mutex> lk(m_mx);
    const auto it = m_sessions.constFind(credHash(p.last()));
    if (it == m_sessions.constEnd() || it.value() != p.at(p.size() - 2))
        return false;
    if (userID)
        *userID = it.value();
    return true;
}

QByteArray Server::handle(Link &link, const QByteArray &msg, bool *close)
{
    const Request req = ParseRequest(msg);
    if (req.method == QLatin1String("Login"))
        return login(link, req.args);
    if (req.method == QLatin1String("GetSOList"))
        return branchList(link, req.args.value(0));
    QString user;
    const bool ok = credOk(req.args.value(0), &user);
    if (req.method == QLatin1String("Logout")) {
        if (ok) {
            const QByteArray h = credHash(LsMethod::SplitNulList(req.args.value(0)).last());
            std::lock_guard<std::mutex> lk(m_mx);
            m_sessions.remove(h);
            link.creds.removeAll(h);
        }
        say(QStringLiteral("%1: logout of %2 %3").arg(link.peer, ok ? user : QStringLiteral("?"),
                                                       ok ? QStringLiteral("done") : QStringLiteral("refused (no session)")));
        return BuildMessage(req.method + QStringLiteral("Res"), {ok ? 0 : 1}, {});
    }
    if (req.method == QLatin1String("Notice")) {
        const QString kind = req.args.value(1);
        const bool known = kind == QLatin1String("syn") || kind == QLatin1String("keepLive");
        if (!ok || kind != QLatin1String("keepLive"))
            say(QStringLiteral("%1: notice %2 of %3 %4").arg(link.peer, known ? kind : QStringLiteral("(unknown)"),
                                                             ok ? user : QStringLiteral("?"),
                                                             ok && known ? QStringLiteral("accepted") : QStringLiteral("refused")));
        return BuildMessage(req.method + QStringLiteral("Res"), {ok && known ? 0 : 1}, {});
    }
    if (req.method.endsWith(QLatin1String("Res")))
        return QByteArray();   // a workstation's echo
    say(QStringLiteral("%1: unknown method, link closed").arg(link.peer));
    *close = true;
    return BuildMessage(req.method.left(64) + QStringLiteral("Res"), {1}, {});
}

QByteArray Server::login(Link &link, const QStringList &args)
{
    const QByteArray name = QByteArrayLiteral("LoginRes");
    auto refuse = [&](int code, const QString &why) {
        say(QStringLiteral("%1: login refused: %2").arg(link.peer, why));
        return BuildMessage(QString::fromLatin1(name), {1}, {LsMethod::JoinNulList({QStringLiteral("msg"), QString::number(code)})});
    };
    const QStringList p = LsMethod::SplitNulList(args.value(0));
    if (p.size() < 6)
        return refuse(1, QStringLiteral("incomplete request"));
    const QString digest = p.at(0), user = p.at(3);
    DbConnection *c = db(link);
    if (!c)
        return refuse(5, QStringLiteral("database not reached"));
    DbRows r;
    DbError err;
    if (!c->query(QStringLiteral("select userID, userName, password from kpUser where userID=? or userName=?"), &r, &err,
                  {user, user})) {
        return refuse(5, QStringLiteral("user table not read: ") + err.message);
    }
    QString userID, userName;
    for (; !r.isEOF(); r.moveNext()) {
        if (sameDigest(text(r, 2), digest)) {
            userID = text(r, 0);
            userName = text(r, 1);
            break;
        }
    }
    if (userID.isEmpty())
        return refuse(2, QStringLiteral("user name or password wrong for \"%1\"").arg(user.left(64)));
    LoginGrant g;
    g.userID = userID;
    g.userName = userName;
    if (!c->query(QStringLiteral("select doName, rights from kpRights where userId=?"), &r, &err, {userID}))
        return refuse(5, QStringLiteral("rights of %1 not read: %2").arg(userID, err.message));
    QStringList rights;
    for (; !r.isEOF(); r.moveNext())
        rights << text(r, 0) << text(r, 1);
    g.rights = rights.join(u'|');
    if (!c->query(QStringLiteral("select dbVer from _tq_kpSys"), &r, &err) || r.isEOF())
        return refuse(5, QStringLiteral("database version not read: ") + err.message);
    g.dbVer = text(r, 0);
    g.dsn = m_dsn;
    g.synData = m_cfg.synData;
    g.srcIP = link.peer;
    g.customerID = p.value(6);
    QString cred;
    const QStringList pairs = LoginReplyPairs(g, &cred);
    {
        std::lock_guard<std::mutex> lk(m_mx);
        m_sessions.insert(credHash(cred), userID);
        link.creds << credHash(cred);
    }
    say(QStringLiteral("%1: login of %2 (%3), client %4").arg(link.peer, userName, userID, p.at(1).left(16)));
    return BuildMessage(QString::fromLatin1(name), {0}, {LsMethod::JoinNulList(pairs)});
}

QByteArray Server::branchList(Link &link, const QString &arg)
{
    const QString name = QStringLiteral("GetSOListRes");
    const QString table = arg.section(u'|', -1);
    // only the branch table: the request comes before any login
    if (table.compare(m_cfg.branchTable, Qt::CaseInsensitive) != 0) {
        say(QStringLiteral("%1: branch list of \"%2\" refused (the branch table is %3)").arg(link.peer, table.left(64), m_cfg.branchTable));
        return BuildMessage(name, {1, 0}, {});
    }
    DbConnection *c = db(link);
    DbRows r;
    DbError err;
    if (!c || !c->query(QStringLiteral("select * from [%1] where [isEnable] is null or [isEnable]<>'否'").arg(m_cfg.branchTable), &r, &err)) {
        say(QStringLiteral("%1: branch list not read: %2").arg(link.peer, err.message));
        return BuildMessage(name, {1, 0}, {});
    }
    QStringList list;
    for (; !r.isEOF(); r.moveNext())
        list << text(r, 0) << text(r, 1);
    if (list.isEmpty())
        return BuildMessage(name, {0, 0}, {});
    return BuildMessage(name, {0, 1}, {LsMethod::JoinNulList(list)});
}

}  // namespace kp::ls
