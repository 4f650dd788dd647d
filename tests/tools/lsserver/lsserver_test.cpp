// The login server on a database made by the build's script, reached by the workstation's own client:
// login with the user's rights and the database it is handed, the branch list, the notices, logout;
// refusals; several workstations at once; what the log keeps (no secret).
#include "tools/lsserver/LsServer.h"

#include "core/data/MD5Checksum.h"
#include "core/shell/LsConnection.h"
#include "platform/db/DbSite.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/core/shell/LsOwnerStub.h"

#include <QFile>
#include <gtest/gtest.h>

#include <mutex>

namespace lsserver_test {

using kp::test::MessageBoxScript;

const char *const kDb = "kp_lss";

class LsServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PgServer &pg = PgServer::instance();
        if (!pg.available())
            GTEST_SKIP() << qPrintable(pg.error());
        pg.dropDatabase(QString::fromLatin1(kDb));
        DbError err;
        ASSERT_TRUE(DbCreateServerDatabase(pg.params(QString::fromLatin1(kDb)),
                                           qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/data/template/pgcreate.sql"), nullptr, &err))
            << qPrintable(err.message);
        auto c = DbConnection::open(pg.params(QString::fromLatin1(kDb)), &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        for (const QString &s : {QStringLiteral("insert into kpUser (userID,password,userName) values ('u9','%1','李四')").arg(digest()),
                                 QStringLiteral("insert into kpRights (userId,doName,rights) values ('u9','customer',2047)"),
                                 QStringLiteral("insert into project (projectId,projectName) values ('P1','一号工程')"),
                                 QStringLiteral("insert into project (projectId,projectName,isEnable) values ('P2','二号工程','否')")})
            ASSERT_TRUE(c->execute(s, &err)) << qPrintable(err.message);
        kp::ls::ServerConfig cfg;
        cfg.db = pg.params(QString::fromLatin1(kDb));
        server = std::make_unique<kp::ls::Server>(cfg);
        server->log = [this](const QString &line) {
            std::lock_guard<std::mutex> lk(logMx);
            logLines << line;
        };
        QString why;
        ASSERT_TRUE(server->start(&why)) << qPrintable(why);
        port = QString::number(server->port());
    }
    void TearDown() override
    {
        server.reset();
        PgServer::instance().dropDatabase(QString::fromLatin1(kDb));
    }
    static QString digest(const char *pw = "pw") { return CMD5Checksum::DigestHexOfText(QString::fromLatin1(pw)); }
    QStringList log()
    {
        std::lock_guard<std::mutex> lk(logMx);
        return logLines;
    }

    std::unique_ptr<kp::ls::Server> server;
    QString port;
    std::mutex logMx;
    QStringList logLines;
};

TEST_F(LsServerTest, LoginRightsDatabaseBranchesNoticesLogout)
{
    MessageBoxScript boxes;
    LsOwnerStub owner;
    LsConnection conn;
    conn.SetMainWindow(&owner);
    conn.SetBranchObject(QStringLiteral("project"), QStringLiteral("工程"));
    QStringList branches;
    ASSERT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), port, branches), 1);
    // the template's head office, the new project; the disabled one left out
    EXPECT_EQ(branches, (QStringList{QStringLiteral("00"), QStringLiteral("公司总部"), QStringLiteral("P1"), QStringLiteral("一号工程")}));

    // by name and by ID
    ASSERT_EQ(conn.LsLogin(QStringLiteral("李四"), QStringLiteral("127.0.0.1"), port, digest(), nullptr, 0), 1)
        << qPrintable(boxes.texts().join(u'|'));
    EXPECT_EQ(conn.RightsPairs(), (QStringList{QStringLiteral("customer"), QStringLiteral("2047")}));
    EXPECT_EQ(conn.DbVersion(), QStringLiteral("2.5.0.0"));
    const PgServer &pg = PgServer::instance();
    EXPECT_EQ(conn.DbSettings().catalog, QString::fromLatin1(kDb));
    EXPECT_EQ(conn.DbSettings().userId, pg.user());
    EXPECT_EQ(conn.DbSettings().password, pg.password());
    EXPECT_EQ(conn.DbSettings().server, QStringLiteral("127.0.0.1,%1").arg(pg.port()));
    EXPECT_EQ(server->sessions(), 1);
    EXPECT_EQ(conn.LsNoticeSyn(), 1);
    EXPECT_EQ(conn.LsHeartbeat(), 1);
    EXPECT_EQ(conn.LsLogout(), 1);
    EXPECT_TRUE(pumpUntil([&] { return server->sessions() == 0; }, 30000));
    LsConnection byId;
    byId.SetMainWindow(&owner);
    ASSERT_EQ(byId.LsLogin(QStringLiteral("u9"), QStringLiteral("127.0.0.1"), port, digest(), nullptr, 0), 1);
    EXPECT_EQ(byId.CurrentUserName(), QStringLiteral("李四"));
    EXPECT_EQ(byId.LsLogout(), 1);
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(u'|'));

    // the log tells who did what, and keeps no secret
    const QString all = log().join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("login of 李四 (u9)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("notice syn of u9 accepted"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("logout of u9 done"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(pg.password()));
    EXPECT_FALSE(all.contains(digest()));
}

TEST_F(LsServerTest, RefusalsAndTheBranchTableOnly)
{
    LsOwnerStub owner;
    struct Case
    {
        const char *user;
        const char *pw;
    };
    for (const Case &c : {Case{"李四", "wrong"}, Case{"nobody", "pw"}, Case{"", "pw"}}) {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        LsConnection conn;
        conn.SetMainWindow(&owner);
        EXPECT_EQ(conn.LsLogin(QString::fromUtf8(c.user), QStringLiteral("127.0.0.1"), port, digest(c.pw), nullptr, 0), 0);
        EXPECT_EQ(conn.IsLoggedIn(), 0);
        if (*c.user)
            EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("登录失败，原因是：用户名或密码不正确")}) << c.user;
    }
    EXPECT_EQ(server->sessions(), 0);
    // a branch list of any other table (the request comes before a login): refused
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    LsConnection conn;
    conn.SetMainWindow(&owner);
    conn.SetBranchObject(QStringLiteral("kpUser"), QStringLiteral("工程"));
    QStringList list;
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), port, list), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("获取工程列表失败！请通知管理员查看服务器日志")});
    EXPECT_TRUE(log().join(u'\n').contains(QStringLiteral("branch list of \"kpUser\" refused")));
}

TEST_F(LsServerTest, WorkstationsAtOnce)
{
    MessageBoxScript boxes;
    LsOwnerStub owner;
    LsConnection a, b;
    a.SetMainWindow(&owner);
    b.SetMainWindow(&owner);
    ASSERT_EQ(a.LsLogin(QStringLiteral("李四"), QStringLiteral("127.0.0.1"), port, digest(), nullptr, 0), 1);
    ASSERT_EQ(b.LsLogin(QStringLiteral("u9"), QStringLiteral("127.0.0.1"), port, digest(), nullptr, 0), 1);
    EXPECT_EQ(server->sessions(), 2);
    EXPECT_EQ(a.LsLogout(), 1);
    // the other workstation's credential still holds
    EXPECT_EQ(b.LsNoticeSyn(), 1);
    EXPECT_EQ(b.LsLogout(), 1);
    EXPECT_TRUE(pumpUntil([&] { return server->sessions() == 0; }, 30000));
}

TEST(LsServerStart, RefusesADatabaseWithoutTheSystemTables)
{
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    ASSERT_EQ(pg.createDatabase(QStringLiteral("kp_lss_empty")), QString());
    kp::ls::ServerConfig cfg;
    cfg.db = pg.params(QStringLiteral("kp_lss_empty"));
    kp::ls::Server s(cfg);
    QString why;
    EXPECT_FALSE(s.start(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("no system tables"))) << qPrintable(why);
    pg.dropDatabase(QStringLiteral("kp_lss_empty"));
}

}  // namespace lsserver_test
