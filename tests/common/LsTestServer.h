// A login server for tests: speaks the method-message protocol on 127.0.0.1 from its own thread,
// keeps its users in a small table and can drop the link or probe the client on request.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kp::test {

class LsTestServer
{
public:
    struct User
    {
        QString name;
        QString digest;          // 32 lowercase hexadecimal digits
        QString userID;
        QString rights;          // "table|mask|table|mask"
        QString desktop;         // "item|item"
        int refuseCode = 0;      // > 0: refuse with this reason code; -1: refuse without a code
    };
    // One request as the server decoded it.
    struct Request
    {
        QString method;
        QStringList args;        // argument texts in order
    };

    // A reply that goes wrong: bytes that are no reply of the method, the link closed halfway
    // through the reply, or no reply at all.
    enum class Fault { None, Garbage, CutReply, Silent };

    LsTestServer();
    ~LsTestServer();
    LsTestServer(const LsTestServer &) = delete;
    LsTestServer &operator=(const LsTestServer &) = delete;

    // Listens on 127.0.0.1 (a free port). True on success.
    bool start();
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    void addUser(const User &u);
    // The plain connection string handed out (scrambled) in "dsn".
    void setDsn(const QString &dsn);
    void setSynData(bool on);
    void setDbVer(const QString &v);
    // Branch (id, name) pairs for GetSOList; an empty list answers "no branch".
    void setBranches(const QStringList &pairs);
    void setBranchError(int error);
    // The next login reply carries a credential that does not match.
    void setBadCred(bool on);
    // Replies leave in pieces of this many bytes with a short pause between them (0: whole).
    void setReplyPieces(int bytes);

    // The next request of the method is answered with the fault (once).
    void setFault(const QString &method, Fault f);

    // Closes the client's link.
    void dropLink();
    // Sends a server call to the client and waits until it comes back unchanged.
    bool probe(int waitMs);

    QList<Request> requests() const;
    int count(const QString &method) const;
    int connections() const;
    // Waits until the server has seen n connections / the client's link is closed.
    bool waitConnections(int n, int waitMs);
    bool waitClientGone(int waitMs);

private:
    void run();
    void handle(const QByteArray &msg);
    void reply(const QString &method, const QList<int> &ints, const QStringList &args);
    void sendRaw(const QByteArray &bytes);
    void closeClient();
    void wake();

    int m_listen = -1;
    int m_client = -1;
    int m_wake = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_dropRequest = false;
    bool m_probeRequest = false;
    QByteArray m_probeSent;
    bool m_probeWaiting = false;
    bool m_probeOk = false;
    QByteArray m_in;

    QList<User> m_users;
    QString m_dsn;
    bool m_synData = false;
    QString m_dbVer = QStringLiteral("1.0.0.0");
    QStringList m_branches;
    int m_branchError = 0;
    bool m_badCred = false;
    int m_pieces = 0;
    QHash<QString, Fault> m_faults;
    QHash<QString, QString> m_issued;   // userID -> cred
    QList<Request> m_requests;
    int m_connections = 0;
};

// The OLE date number of a local time (days since 30 December 1899).
double toOleDate(const class QDateTime &t);

}  // namespace kp::test
