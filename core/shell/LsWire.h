// The server's side of the login-server link: requests taken off the wire, replies put on it, and
// the login reply with its credential. The test server and tools/lsserver both speak through it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kp::ls {

struct Request
{
    QString method;
    QStringList args;   // argument texts in order
};

// Takes the first whole message off the front of `in` into `msg`: 1. 0 while more bytes are
// needed; -1 when the front announces a length below 6 bytes or above maxLen (no message).
int TakeMessage(QByteArray &in, QByteArray &msg, int maxLen);
// The method name and the arguments of a request (arguments that do not fit end the list).
Request ParseRequest(const QByteArray &msg);
// A message of bare integers and arguments under the name (a reply: the request's name + "Res").
QByteArray BuildMessage(const QString &name, const QList<int> &ints, const QStringList &args);

// Days since 30 December 1899 of a local time (the "lt" value).
double ToOleDate(const QDateTime &t);
// The text a login credential scrambles: client address, user name, day of the month and minute
// of the login time, user ID and the login's identifier (a hosted account's customer ID instead).
QString LoginCheckText(const QString &srcIP, const QString &userName, int day, int minute, const QString &userID,
                       const QString &guidOrCustomer);

// What a server grants on an accepted login.
struct LoginGrant
{
    QString userID;
    QString userName;
    QString rights;     // "table|mask|table|mask"
    QString desktop;    // "item|item"
    QString dbVer;
    QString dsn;        // the plain connection string; scrambled into the reply
    bool synData = false;
    QString srcIP;      // the client's address as the server sees it
    QString customerID; // a hosted account's customer ID (empty otherwise)
};
// The pair list of an accepted "LoginRes" (login time now, a new identifier) and its credential.
QStringList LoginReplyPairs(const LoginGrant &g, QString *cred);

}  // namespace kp::ls
