/*
 * Logs a client in to a test login server and follows the connection string it hands out to a
 * PostgreSQL server, which must answer with the name of the database created for the test. One
 * test opens the database directly from the settings the login parsed. The other goes through the
 * process-wide connection, the shared environment and a gateway that takes the place of the global
 * one for a while. Both skip when no PostgreSQL server is available, and both log out before they
 * drop their database.
 */
#include "LsOwnerStub.h"

#include "core/shell/LsConnection.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/db/DbConnection.h"
#include "tests/common/LsTestServer.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"

#include <gtest/gtest.h>

// The settings the login server hands out lead the client to the network edition's database.
TEST(LsClientPg, LoginLeadsToTheDatabaseServer)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    ASSERT_EQ(pg.createDatabase(QStringLiteral("kp_ls")), QString());

    kp::test::LsTestServer srv;
    ASSERT_TRUE(srv.start());
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    srv.addUser({QStringLiteral("li"), digest, QStringLiteral("u9"), QString(), QString(), 0});
    // The server names its database host as the loopback address, as seen from itself.
    srv.setDsn(QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=kp_ls;User Id=%2;Password=%3;")
                   .arg(pg.port())
                   .arg(pg.user(), pg.password()));

    kp::test::MessageBoxScript boxes;
    LsOwnerStub owner;
    LsConnection conn;
    conn.SetMainWindow(&owner);
    ASSERT_EQ(conn.LsLogin(QStringLiteral("li"), QStringLiteral("localhost"), srv.portText(), digest, nullptr, 0), 1);
    // The login was given "localhost", yet the connection must report the numeric address.
    EXPECT_EQ(conn.ServerAddressText(), QStringLiteral("127.0.0.1"));

    const LsDbSettings &s = conn.DbSettings();
    const qsizetype comma = s.server.indexOf(u',');
    ASSERT_GT(comma, 0) << qPrintable(s.server);
    DbConnectParams p;
    p.engine = DbEngine::Postgres;
    p.host = s.server.left(comma);
    p.port = s.server.mid(comma + 1).toInt();
    p.dbname = s.catalog;
    p.user = s.userId;
    p.password = s.password;
    DbError err;
    auto c = DbConnection::open(p, &err);
    ASSERT_TRUE(c) << qPrintable(err.message);
    DbRows rows;
    ASSERT_TRUE(c->query(QStringLiteral("select current_database() as db"), &rows, &err)) << qPrintable(err.message);
    rows.moveFirst();
    EXPECT_EQ(rows.value(QStringLiteral("db")).toString(), QStringLiteral("kp_ls"));
    // The session ends before the database is dropped, because PostgreSQL by default refuses to
    // drop a database that is still in use.
    c.reset();
    EXPECT_EQ(conn.LsLogout(), 1);
    pg.dropDatabase(QStringLiteral("kp_ls"));
}

// The process's connection hands the settings to the gateway, which reaches the database with them.
TEST(LsClientPg, GatewayTakesTheSettings)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    ASSERT_EQ(pg.createDatabase(QStringLiteral("kp_ls2")), QString());
    kp::test::LsTestServer srv;
    ASSERT_TRUE(srv.start());
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    srv.addUser({QStringLiteral("wang"), digest, QStringLiteral("u8"), QString(), QString(), 0});
    // This flag travels with the login reply and must come out below as IsSynData() of the
    // gateway.
    srv.setSynData(true);
    srv.setDsn(QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=kp_ls2;User Id=%2;Password=%3;")
                   .arg(pg.port())
                   .arg(pg.user(), pg.password()));

    kp::test::MessageBoxScript boxes;
    LsOwnerStub owner;
    CDataAgent gateway;
    CDataAgent *savedAgent = g_pDataAgent;
    // The swap has to precede the login, since the login passes its settings on to the gateway
    // this pointer names.
    g_pDataAgent = &gateway;
    LsConnection &conn = TheLsConnection();
    conn.SetMainWindow(&owner);
    ASSERT_EQ(LsLogin(QStringLiteral("wang"), QStringLiteral("127.0.0.1"), srv.portText(), digest, nullptr, 0), 1);
    const _stConnCfg &c = g_stDbEnv.sqlCfg;
    EXPECT_EQ(c.field[1], QStringLiteral("127.0.0.1,%1").arg(pg.port()));
    EXPECT_EQ(c.field[4], QStringLiteral("kp_ls2"));
    EXPECT_EQ(gateway.IsSynData(), 1);
    EXPECT_EQ(gateway.GetConnNetMode(), 0);
    ASSERT_TRUE(bool(g_stDbEnv.lsNoticeSyn));
    // The login leaves a callable in the environment; one call of it must reach the server as
    // exactly one Notice request.
    g_stDbEnv.lsNoticeSyn();
    EXPECT_EQ(srv.count(QStringLiteral("Notice")), 1);

    // Field 1 holds server and port, 2 the user, 3 the password and 4 the database, which is why
    // the arguments run 1, 4, 2, 3.
    const QString dsn = QStringLiteral("Provider=sqloledb;Data Source=%1;Initial Catalog=%2;User Id=%3;Password=%4;")
                            .arg(c.field[1], c.field[4], c.field[2], c.field[3]);
    ASSERT_EQ(gateway.Connect(dsn), 1);
    DbRows rows;
    ASSERT_EQ(gateway.ExecuteQuery(QStringLiteral("select current_database() as db"), rows), 1);
    rows.moveFirst();
    EXPECT_EQ(rows.value(QStringLiteral("db")).toString(), QStringLiteral("kp_ls2"));
    gateway.CloseConn();

    EXPECT_EQ(LsLogout(), 1);
    // The owner and the gateway are locals of this test, so the process-wide connection and
    // pointer must let go of them before it ends.
    conn.SetMainWindow(nullptr);
    g_pDataAgent = savedAgent;
    g_stDbEnv.lsNoticeSyn = nullptr;
    pg.dropDatabase(QStringLiteral("kp_ls2"));
}
