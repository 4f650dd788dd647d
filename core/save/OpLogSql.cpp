/*
 * Builds the insert statements of the two logs and finds this workstation's address. The operation
 * log has one builder, OpLogStmt; OpLogSql renders its result as text, so both forms stay in step.
 * The login log is built as plain text with each value quoted first.
 */
#include "core/save/OpLog.h"
#include "core/data/BoundStmt.h"
#include "core/data/KpString.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace kplog {

namespace {
QString opLogQuote(const QString &s) { return CKpString::QuoteValue(s); }
}  // namespace

void OpLogStmt(CKpBoundStmt &stmt, const QString &userId, const QString &userName, const QString &operation,
               const QString &doCaption, const QString &billId)
{
    // The caller may pass a statement used before, as WriteOpLog does, so its old content goes
    // first.
    stmt.clear();
    stmt.sql(u"insert into _tq_opLog (userID,userName,operation,doName,billID) values (")
        .text(userId).sql(u",").text(userName).sql(u",").text(operation).sql(u",").text(doCaption).sql(u",").text(billId)
        .sql(u")");
}

QString OpLogSql(const QString &userId, const QString &userName, const QString &operation,
                 const QString &doCaption, const QString &billId)
{
    CKpBoundStmt stmt;
    OpLogStmt(stmt, userId, userName, operation, doCaption, billId);
    return stmt.statement();
}

QString UserLogSql(const QString &userId, const QString &userName, const QString &address,
                   const QString &operation, const QString &result, const QString &description)
{
    // One arg call with all seven values replaces in a single pass, so a description that contains
    // %1 is kept as typed. The address fills both IsrcIP and srcIP.
    return QStringLiteral("insert into _tq_userLog (userID,userName,IsrcIP,srcIP,op,opRes,logDesc) values ('%1','%2','%3','%4','%5','%6','%7')")
        .arg(opLogQuote(userId), opLogQuote(userName), opLogQuote(address), opLogQuote(address), opLogQuote(operation), opLogQuote(result), opLogQuote(description));
}

QString LocalAddress()
{
    for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
        const auto flags = ni.flags();
        // The first IPv4 address on a running interface wins, so the result follows the system's
        // interface order.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : ni.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

}  // namespace kplog
