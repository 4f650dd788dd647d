// The login server a site runs beside its database server: it answers the workstations' login,
// logout, branch list, heartbeat and synchronisation notice from the database's user and rights
// tables, one thread per workstation link, and writes what it does to its log.
#pragma once

#include "platform/db/DbConnection.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kp::ls {

struct ServerConfig
{
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 port = 0;              // 0: one the system picks
    DbConnectParams db;            // the server's own connection (its password from a password file)
    QString clientDataSource;      // "host,port" handed to the workstations; empty: the database's
    QString branchTable = QStringLiteral("project");   // the table of the branch data object
    bool synData = false;          // the workstations keep the sync journal
    int idleSeconds = 31 * 60;     // a link silent for longer is closed (the heartbeat comes every 28 minutes)
    int maxLinks = 256;
};

class Server
{
public:
    explicit Server(ServerConfig cfg);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Checks the database and listens. False with the reason.
    bool start(QString *why);
    void stop();
    quint16 port() const { return m_port; }
    // Users logged in now.
    int sessions() const;
    // Every line the server logs (time stamp added by the caller's sink).
    std::function<void(const QString &)> log;

private:
    struct Link;
    void acceptLoop();
    void serve(Link *link);
    QByteArray handle(Link &link, const QByteArray &msg, bool *close);
    QByteArray login(Link &link, const QStringList &args);
    QByteArray branchList(Link &link, const QString &arg);
    bool credOk(const QString &list, QString *userID) const;
    DbConnection *db(Link &link);
    void say(const QString &line);

    ServerConfig m_cfg;
    QString m_dsn;                 // the connection string the workstations receive
    int m_listen = -1;
    int m_wake = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    mutable std::mutex m_mx;
    std::list<Link> m_links;
    QHash<QByteArray, QString> m_sessions;   // SHA-256 of a credential -> user ID
};

}  // namespace kp::ls
