// Statements of the operation log and the user log.
#include "core/save/OpLog.h"

#include <QHostAddress>
#include <gtest/gtest.h>

// Checks the log statements as plain text, without a database: single quotes are doubled, so
// O'Neil becomes 'O''Neil', and a null user id is written as ''. The user log puts its one address
// into both address columns.
TEST(OpLog, QuotesAreDoubledInEveryValue)
{
    EXPECT_EQ(kplog::OpLogSql(QStringLiteral("u'1"), QStringLiteral("O'Neil"), QStringLiteral("添加"),
                              QStringLiteral("员工信息"), QStringLiteral("YG-'01")),
              QStringLiteral("insert into _tq_opLog (userID,userName,operation,doName,billID) values "
                             "('u''1','O''Neil','添加','员工信息','YG-''01')"));
    EXPECT_EQ(kplog::UserLogSql(QString(), QStringLiteral("a'b"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("→登录"), QStringLiteral("失败！"), QStringLiteral("用户名或密码错误！'")),
              QStringLiteral("insert into _tq_userLog (userID,userName,IsrcIP,srcIP,op,opRes,logDesc) values "
                             "('','a''b','127.0.0.1','127.0.0.1','→登录','失败！','用户名或密码错误！''')"));
}

TEST(OpLog, LocalAddressIsAnIPv4Address)
{
    // Empty or malformed text parses to an address without the IPv4 protocol, so it fails too.
    QHostAddress a(kplog::LocalAddress());
    EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
}
