/*
 * Runs LsConnection against LsTestServer on the loopback address and checks both ends: what the
 * client reports and which requests the server recorded. The LsClient fixture starts the server
 * and hands the connection an owner stub, which collects posted messages and holds the heartbeat
 * timer. A test first queues the answers for expected message boxes in a MessageBoxScript, then
 * calls the connection, then compares box texts, requests and state. Effects that arrive through
 * the event loop are awaited with pumpUntil before they are checked. The LsSupport tests need no
 * login server: they cover address and GUID checks, connection strings and the address service
 * setting.
 */
#include "LsOwnerStub.h"

#include "core/shell/LsConnection.h"
#include "core/shell/LsScramble.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/HttpTestServer.h"
#include "tests/common/LsTestServer.h"
#include "tests/common/MessageBoxScript.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using kp::test::HttpTestServer;
using kp::test::LsTestServer;
using kp::test::MessageBoxScript;

namespace {

const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef");
// The port follows the host after a comma, and the login test expects both back as one string in
// the server field of DbSettings.
const QString kDsn = QStringLiteral("Data Source=127.0.0.1,5432;Initial Catalog=kp;User Id=kpuser;Password=pw1;");

// Gives each test a fresh server and a connection that has not logged in yet. Program exit and the
// configuration tool are replaced by recorders, so a test can check that they were requested while
// the test process keeps running.
class LsClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps requests to the loopback servers from being sent through a proxy that the
        // environment may define.
        qputenv("no_proxy", "127.0.0.1,localhost");
        ASSERT_TRUE(srv.start());
        // The last field is the result code of the login: 0 lets this user in. The rights text is
        // split at each bar into four entries, while the desktop text "a||b" yields just a and b,
        // as its empty entry is dropped.
        srv.addUser({QStringLiteral("zhang"), kDigest, QStringLiteral("u1"), QStringLiteral("kpUser|3|project|7"),
                     QStringLiteral("a||b"), 0});
        // A code other than 0 refuses the login. RefusedLogins expects a text of its own for 8 and
        // for 9, whereas 6 and -1 both end in the "reason unknown" text.
        srv.addUser({QStringLiteral("busy"), kDigest, QStringLiteral("u2"), QString(), QString(), 8});
        srv.addUser({QStringLiteral("old"), kDigest, QStringLiteral("u3"), QString(), QString(), 9});
        srv.addUser({QStringLiteral("odd"), kDigest, QStringLiteral("u4"), QString(), QString(), 6});
        srv.addUser({QStringLiteral("mute"), kDigest, QStringLiteral("u5"), QString(), QString(), -1});
        srv.setDsn(kDsn);
        srv.setSynData(true);
        srv.setDbVer(QStringLiteral("3.1.0.2"));
        conn.SetMainWindow(&owner);
        conn.SetProductNumbers(12, 3);
        conn.SetBranchObject(QStringLiteral("soInfo"), QStringLiteral("分公司"));
        // Records the exit code; BranchListFailures and RefusedLogins run without a request to
        // exit, and NoServerConfiguredOrResolvable expects exactly one.
        conn.onExitApp = [this](int code) { exitCodes << code; };
        conn.onStartConfigTool = [this] { ++toolStarts; };
    }
    // Logs in with the right digest and the fixture's own address and port, so that the outcome
    // depends on the user's result code and on the server switches a test has set.
    int login(const QString &user, int silent = 0, int *newClient = nullptr)
    {
        return conn.LsLogin(user, QStringLiteral("127.0.0.1"), srv.portText(), kDigest, newClient, silent);
    }

    // Members are destroyed in reverse order of declaration, so the connection goes before the
    // owner it posts to and the server it talks to.
    LsTestServer srv;
    LsOwnerStub owner;
    LsConnection conn;
    QList<int> exitCodes;
    int toolStarts = 0;
};

}  // namespace

// Follows one session from login to log-out. The order matters, because later checks count the
// requests that earlier steps have left on the server.
TEST_F(LsClient, LoginNoticeHeartbeatProbeBranchesLogout)
{
    MessageBoxScript boxes;  // none expected
    ASSERT_EQ(login(QStringLiteral("zhang")), 1);
    EXPECT_TRUE(conn.IsConnected());
    EXPECT_TRUE(conn.IsLoggedIn());

    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, QStringLiteral("Login"));
    // The login sends a single argument that packs its fields as a NUL-separated list. Without a
    // customer ID there are six: the digest first, the user name at index 3 and the two product
    // numbers at 4 and 5.
    ASSERT_EQ(reqs[0].args.size(), 1);
    const QStringList items = LsMethod::SplitNulList(reqs[0].args[0]);
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], kDigest);
    EXPECT_EQ(items[1], QStringLiteral("3.0.0.0"));
    EXPECT_EQ(items[3], QStringLiteral("zhang"));
    EXPECT_EQ(items[4], QStringLiteral("12"));
    EXPECT_EQ(items[5], QStringLiteral("3"));

    EXPECT_EQ(conn.CurrentUserName(), QStringLiteral("zhang"));
    EXPECT_EQ(conn.RightsPairs(), (QStringList{"kpUser", "3", "project", "7"}));
    EXPECT_EQ(conn.DesktopItems(), (QStringList{"a", "b"}));
    EXPECT_EQ(conn.DbVersion(), QStringLiteral("3.1.0.2"));
    const LsDbSettings &db = conn.DbSettings();
    EXPECT_EQ(db.server, QStringLiteral("127.0.0.1,5432"));
    EXPECT_EQ(db.catalog, QStringLiteral("kp"));
    EXPECT_EQ(db.userId, QStringLiteral("kpuser"));
    EXPECT_EQ(db.password, QStringLiteral("pw1"));
    EXPECT_EQ(db.netMode, 0);
    EXPECT_EQ(db.synJournal, 1);
    // The user ID comes first here. After a login by customer ID it moves to second place, behind
    // the GUID.
    EXPECT_EQ(LsMethod::SplitNulList(conn.KeepLiveCred()).value(0), QStringLiteral("u1"));

    EXPECT_TRUE(owner.hasHeartbeatTimer());

    EXPECT_EQ(conn.LsNoticeSyn(), 1);
    EXPECT_EQ(conn.LsHeartbeat(), 1);
    // The server probes the idle link: the connection thread echoes the call.
    EXPECT_TRUE(srv.probe(5000));
    // The free function sends a keepLive notice just like the member does, which accounts for the
    // second keepLive in the kinds list below.
    EXPECT_EQ(LsHeartbeat(conn), 1);

    srv.setBranches({QStringLiteral("1"), QStringLiteral("总部"), QStringLiteral("2"), QStringLiteral("北京分公司")});
    QStringList so;
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), srv.portText(), so), 1);
    EXPECT_EQ(so, (QStringList{"1", "总部", "2", "北京分公司"}));
    // An empty branch list is a valid answer: the call still returns 1 and must clear the entries
    // left by the call before.
    srv.setBranches({});
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), srv.portText(), so), 1);
    EXPECT_TRUE(so.isEmpty());

    // Argument 1 of a Notice carries its kind. The list is gathered in order of arrival: one syn,
    // then one keepLive for each of the two heartbeats.
    QStringList kinds;
    for (const auto &r : srv.requests())
        if (r.method == QLatin1String("Notice"))
            kinds << r.args.value(1);
    EXPECT_EQ(kinds, (QStringList{"syn", "keepLive", "keepLive"}));
    // The last request is the branch query, whose first argument is the bare object name. With a
    // customer ID it gets the GUID and a bar in front.
    EXPECT_EQ(srv.requests().last().args.value(0), QStringLiteral("soInfo"));

    EXPECT_EQ(conn.LsLogout(), 1);
    EXPECT_FALSE(conn.IsLoggedIn());
    EXPECT_EQ(srv.count(QStringLiteral("Logout")), 1);
    // Wait until the server has seen the link close and the timer is gone, then run pending events
    // once more. Checked any earlier, a wrongly posted log-out message could still be on its way
    // and be missed.
    ASSERT_TRUE(srv.waitClientGone(5000));
    ASSERT_TRUE(pumpUntil([&] { return !owner.hasHeartbeatTimer(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.messages.isEmpty());  // a log-out is no lost link
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_EQ(conn.LsLogout(), 1);  // nothing left to log out
    EXPECT_EQ(conn.LsHeartbeat(), 0);
}

// Each refusal must return 0, show its own text and leave the connection logged out but usable,
// since the next case goes on with the same object.
TEST_F(LsClient, RefusedLogins)
{
    struct Case
    {
        QString user;
        QString digest;
        QString text;
        int newClient;
    } cases[] = {
        {QStringLiteral("zhang"), QStringLiteral("ffffffffffffffffffffffffffffffff"),
         QStringLiteral("登录失败，原因是：用户名或密码不正确"), 0},
        {QStringLiteral("nobody"), kDigest, QStringLiteral("登录失败，原因是：用户名或密码不正确"), 0},
        {QStringLiteral("busy"), kDigest, QStringLiteral("登录失败，原因是：该用户已登录，服务器不允许同一用户登录多次"), 0},
        {QStringLiteral("old"), kDigest, QStringLiteral("登录失败，原因是：服务器已升级到更高的版本，需要升级客户端才能登录"), 1},
        {QStringLiteral("odd"), kDigest, QStringLiteral("登录失败，原因未知"), 0},
        {QStringLiteral("mute"), kDigest, QStringLiteral("登录失败，原因未知"), 0},
    };
    for (const Case &c : cases) {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        // Starting from -1 shows that LsLogin writes the flag even on failure: 1 when the client
        // has to be upgraded, otherwise 0.
        int nc = -1;
        EXPECT_EQ(conn.LsLogin(c.user, QStringLiteral("127.0.0.1"), srv.portText(), c.digest, &nc, 0), 0);
        EXPECT_EQ(boxes.last().text, c.text) << c.user.toStdString();
        EXPECT_EQ(boxes.last().icon(), kp::win::MsgIcon::Information);
        EXPECT_EQ(nc, c.newClient) << c.user.toStdString();
        EXPECT_FALSE(conn.IsLoggedIn());
    }
    {
        // Silent: nothing shown, the text is kept.
        MessageBoxScript boxes;
        // The out-flag works the same in silent mode, so a caller can still tell that an upgrade
        // is needed although no box appears.
        int nc = -1;
        EXPECT_EQ(conn.LsLogin(QStringLiteral("old"), QStringLiteral("127.0.0.1"), srv.portText(), kDigest, &nc, 1), 0);
        EXPECT_EQ(boxes.count(), 0);
        EXPECT_EQ(nc, 1);
        EXPECT_TRUE(conn.LastError().contains(QStringLiteral("升级客户端")));
    }
    {
        // A credential that does not check out ends the login.
        srv.setBadCred(true);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(login(QStringLiteral("zhang")), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("登录过程已完成，但数据异常，登录失败！")});
        EXPECT_FALSE(conn.IsLoggedIn());
    }
    // One connection served every attempt.
    EXPECT_EQ(srv.connections(), 1);
    // Eight attempts were refused, namely six cases, one silent and one with a bad credential, and
    // none of them asked the program to end.
    EXPECT_EQ(exitCodes, QList<int>{});
}

// A link dropped by the server is reported by one posted message and no box. Compare
// SilentLinkTimesOut, where the same message comes together with a box.
TEST_F(LsClient, LostLinkPostsForceLogoutAndSilentReloginReusesTheUser)
{
    MessageBoxScript boxes;
    ASSERT_EQ(login(QStringLiteral("zhang")), 1);
    srv.dropLink();
    // The message is not there yet when dropLink returns, so the test keeps the event loop running
    // until the owner has received it.
    ASSERT_TRUE(pumpUntil([&] { return !owner.messages.isEmpty(); }));
    ASSERT_EQ(owner.messages.size(), 1);
    EXPECT_EQ(owner.messages[0].msg, WM_FORCE_LOGOUT);
    EXPECT_EQ(owner.messages[0].w, 0u);
    EXPECT_EQ(owner.messages[0].l, 1);
    EXPECT_FALSE(conn.IsConnected());
    ASSERT_TRUE(pumpUntil([&] { return !owner.hasHeartbeatTimer(); }));
    EXPECT_EQ(conn.LsHeartbeat(), 0);

    // The frame's handler logs in again silently without user name and digest.
    int nc = -1;
    // Null user name and digest mean "those of the last login". The old link is gone, so this
    // opens the second connection the server counts.
    ASSERT_EQ(conn.LsLogin(QString(), QStringLiteral("127.0.0.1"), srv.portText(), QString(), &nc, 1), 1);
    EXPECT_EQ(srv.connections(), 2);
    const QStringList items = LsMethod::SplitNulList(srv.requests().last().args.value(0));
    EXPECT_EQ(items.value(0), kDigest);
    EXPECT_EQ(items.value(3), QStringLiteral("zhang"));
    EXPECT_EQ(conn.LsNoticeSyn(), 1);
    EXPECT_EQ(boxes.count(), 0);
}

// Covers an error code from the server, a malformed list and an unusable port.
TEST_F(LsClient, BranchListFailures)
{
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    // Filled beforehand to show that a failed call also empties the caller's list, so old branches
    // cannot pass for new ones.
    QStringList so{QStringLiteral("stale")};
    srv.setBranchError(3);
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), srv.portText(), so), 0);
    EXPECT_TRUE(so.isEmpty());
    srv.setBranchError(0);
    // Branches travel as pairs of number and name. Three entries leave "2" without a name, and the
    // whole list is rejected.
    srv.setBranches({QStringLiteral("1"), QStringLiteral("总部"), QStringLiteral("2")});
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), srv.portText(), so), 0);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("获取分公司列表失败！请通知管理员查看服务器日志"),
                                         QStringLiteral("服务器返回的分公司信息不正确，请确认服务器连接了正确的数据库")}));
    EXPECT_EQ(conn.LsGetSOList(QStringLiteral("127.0.0.1"), QStringLiteral("0"), so), 0);  // no port
}

// The blocks build on one another: toolStarts stays 1 after the first block, and exitCodes keeps
// its single 1 after the second.
TEST_F(LsClient, NoServerConfiguredOrResolvable)
{
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        // An empty server address brings up the question even though the login is silent, and
        // answering yes starts the configuration tool.
        EXPECT_EQ(conn.LsLogin(QStringLiteral("zhang"), QString(), srv.portText(), kDigest, nullptr, 1), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("登录软件之前需首先填写登录配置！是否现在填写?"));
        EXPECT_EQ(boxes.last().icon(), kp::win::MsgIcon::Question);
        EXPECT_EQ(toolStarts, 1);
    }
    {
        // From the login dialog: told, asked, and the program ends.
        MessageBoxScript boxes;
        // The first answer closes the error notice, the second declines to change the
        // configuration. That leads to exit code 1 without another tool start. Names under
        // .invalid are reserved and never resolve.
        boxes.answer(IDOK).answer(IDNO);
        EXPECT_EQ(conn.LsLogin(QStringLiteral("zhang"), QStringLiteral("no-such-host.invalid"), srv.portText(), kDigest,
                               nullptr, 0),
                  0);
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("无法得到服务器 “no-such-host.invalid” 的 IP 地址，连接登录服务器失败！"),
                                             QStringLiteral("是否现在修改登录配置?")}));
        EXPECT_EQ(exitCodes, QList<int>{1});
        EXPECT_EQ(toolStarts, 1);
    }
    {
        // A silent re-login returns to its caller instead of ending the program.
        MessageBoxScript boxes;
        EXPECT_EQ(conn.LsLogin(QString(), QStringLiteral("no-such-host.invalid"), srv.portText(), QString(), nullptr, 1), 0);
        EXPECT_EQ(boxes.count(), 0);
        EXPECT_EQ(exitCodes, QList<int>{1});
        EXPECT_TRUE(conn.LastError().contains(QStringLiteral("no-such-host.invalid")));
    }
    {
        // Not connected: the notice fails at once and says so.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(conn.LsNoticeSyn(), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("连接超时，向服务器发送数据同步通知失败！"));
    }
    EXPECT_EQ(srv.connections(), 0);
}

// A GUID in place of the server address is looked up over HTTP first; the login then goes to the
// address in the reply.
TEST_F(LsClient, CustomerIdThroughTheAddressService)
{
    const QString guid = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    // Only the first line counts. The address stands before the first bar, and the beHosted field
    // after it turns IsHosted on. The handler captures this variable by reference, so a later
    // assignment changes the next reply.
    QByteArray answer = "127.0.0.1|beHosted|\r\nignored";
    HttpTestServer web([&](const HttpTestServer::Request &) {
        HttpTestServer::Response r;
        r.body = answer;
        return r;
    });
    ASSERT_TRUE(web.start());
    conn.SetAddressService(web.baseUrl());
    {
        MessageBoxScript boxes;
        ASSERT_EQ(conn.LsLogin(QStringLiteral("zhang"), guid, srv.portText(), kDigest, nullptr, 0), 1);
        ASSERT_EQ(web.requests().size(), 1);
        EXPECT_EQ(web.requests()[0].target, "/ipMap/getIPV2.asp?customerID=" + guid.toLatin1());
        EXPECT_TRUE(conn.IsHosted());
        const QStringList items = LsMethod::SplitNulList(srv.requests().last().args.value(0));
        // The customer ID is appended as a seventh item, so the six positions of a plain login
        // stay as they are.
        EXPECT_EQ(items.size(), 7);
        EXPECT_EQ(items.value(6), guid);
        // The third item is compared with itself, so this pins the first two items and the count
        // of three, not the content of the third.
        EXPECT_EQ(LsMethod::SplitNulList(conn.KeepLiveCred()), (QStringList{guid, "u1", LsMethod::SplitNulList(conn.KeepLiveCred()).value(2)}));
        EXPECT_EQ(conn.LsNoticeSyn(), 1);
        QStringList so;
        EXPECT_EQ(conn.LsGetSOList(guid, srv.portText(), so), 1);
        EXPECT_EQ(srv.requests().last().args.value(0), guid + QStringLiteral("|soInfo"));
        EXPECT_EQ(conn.LsLogout(), 1);
    }
    quint32 addr = 0;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        answer = "not an address";
        // GetServerIPByCustomerID has no silent parameter and goes by the mode stored in the
        // connection; the box expected below needs it to be 0.
        conn.SetSilent(0);
        EXPECT_EQ(conn.GetServerIPByCustomerID(guid, &addr), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("未能根据客户编号 %1 得到服务器的 IP 地址！").arg(guid));
        // The failed lookup has also cleared the hosted flag left by the login above.
        EXPECT_FALSE(conn.IsHosted());
    }
    {
        // Texts that are not customer IDs never reach the service.
        MessageBoxScript boxes;
        const int before = int(web.requests().size());
        // A valid text has 38 characters, braces included. These are 39 characters long, 38 with a
        // g among the hex digits, and 37 without the closing brace.
        for (const QString &bad : {guid.left(37) + QStringLiteral("}}"), QString(guid).replace(5, 1, u'g'), guid.left(37)})
            EXPECT_EQ(conn.GetServerIPByCustomerID(bad, &addr), 0);
        EXPECT_EQ(web.requests().size(), before);
    }
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        conn.SetAddressService(QStringLiteral("http://127.0.0.1:1"));
        EXPECT_EQ(conn.GetServerIPByCustomerID(guid, &addr), 0);
        // Only the fixed beginning is compared, as the rest is the error text of the failed
        // connection.
        EXPECT_TRUE(boxes.last().text.startsWith(
            QStringLiteral("根据客户编号获取服务器 IP 时发异常，请确定能够连接互联网！\n\n异常信息：")));
    }
}

TEST(LsSupport, PrivateAddressesAndGuidTexts)
{
    struct P
    {
        const char *ip;
        int ok, priv;
    } cases[] = {
        {"10.0.0.0", 1, 0}, {"10.255.255.255", 1, 0}, {"10.0.0.1", 1, 1}, {"172.16.0.1", 1, 1},
        {"172.32.0.1", 1, 0}, {"192.168.1.10", 1, 1}, {"127.0.0.1", 1, 1}, {"8.8.8.8", 1, 0},
        {"256.1.1.1", 0, 0}, {"1.2.3", 0, 0}, {"db.example", 0, 0}, {"1.2.3.4,1433", 0, 0}, {"", 0, 0},
    };
    for (const P &c : cases) {
        int priv = -1;
        EXPECT_EQ(LsConnection::IsPrivateIP(&priv, QString::fromLatin1(c.ip)), c.ok) << c.ip;
        if (c.ok) {
            EXPECT_EQ(priv, c.priv) << c.ip;
        }
    }
    // Hex digits may be in either case. The texts after it fail for a last group one digit short,
    // a non-hex X, a letter where a hyphen belongs, and round brackets.
    EXPECT_EQ(LsConnection::IsGuidText(QStringLiteral("{6b29fc40-CA47-1067-B31D-00DD010662DA}")), 1);
    EXPECT_EQ(LsConnection::IsGuidText(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D}")), 0);
    EXPECT_EQ(LsConnection::IsGuidText(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DX}")), 0);
    EXPECT_EQ(LsConnection::IsGuidText(QStringLiteral("{6B29FC40ACA47-1067-B31D-00DD010662DA}")), 0);
    EXPECT_EQ(LsConnection::IsGuidText(QStringLiteral("(6B29FC40-CA47-1067-B31D-00DD010662DA)")), 0);
    // A code without a text gives an empty string, which fits the "reason unknown" box shown to
    // the user with code 6.
    EXPECT_EQ(LsReasonText(6), QString());
}

TEST(LsSupport, DatabaseSettingsFromTheConnectionString)
{
    struct Case
    {
        const char *ls;
        const char *dataSource;
        const char *expect;
        int netMode;
    } cases[] = {
        {"192.168.1.10", "127.0.0.1,1433", "192.168.1.10,1433", 0},
        {"8.8.8.8", "127.0.0.1,1433", "8.8.8.8,1433", 1},
        {"192.168.1.10", "10.0.0.5", "10.0.0.5", 0},
        {"8.8.8.8", "10.0.0.5,1433", "8.8.8.8,1433", 1},
        {"8.8.8.8", "9.9.9.9,1433", "9.9.9.9,1433", 1},
        {"192.168.1.10", "127.0.0.1\\SQLEXPRESS", "192.168.1.10\\SQLEXPRESS", 0},
        {"8.8.8.8", "db.example\\SQLEXPRESS", "db.example\\SQLEXPRESS", 0},
        {"8.8.8.8", "db.example,5432", "db.example,5432", 1},
    };
    for (const Case &c : cases) {
        LsConnection conn;
        conn.SetServerAddressText(QString::fromLatin1(c.ls));
        LsDbSettings before;
        // 7 is a value no case expects, so a netMode left unwritten would show up.
        before.netMode = 7;
        conn.SetDbSettings(before);
        const QString dsn = QStringLiteral("Data Source=%1;Initial Catalog=kp;User Id=sa;Password=x;").arg(QString::fromLatin1(c.dataSource));
        conn.SetLoginResult({{QStringLiteral("dsn"), ScrambleDsn(dsn)}, {QStringLiteral("IsSynData"), QStringLiteral("1")},
                             {QStringLiteral("dbVer"), QStringLiteral("2.0.0.1")}});
        EXPECT_EQ(conn.GetDbCfg(), 1) << c.dataSource;
        EXPECT_EQ(conn.DbSettings().server, QString::fromLatin1(c.expect)) << c.dataSource;
        EXPECT_EQ(conn.DbSettings().netMode, c.netMode) << c.dataSource;
        // a host given by name still takes the settings after it
        EXPECT_EQ(conn.DbSettings().synJournal, 1) << c.dataSource;
        EXPECT_EQ(conn.DbVersion(), QStringLiteral("2.0.0.1"));
    }
    {
        // A connection string without a key: told without its password, the fields before stay.
        LsConnection conn;
        conn.SetServerAddressText(QStringLiteral("192.168.1.10"));
        // User Id is the missing key. Server and catalog are read before the failure and stay set,
        // so a return of 0 does not mean that the settings are untouched.
        conn.SetLoginResult({{QStringLiteral("dsn"), ScrambleDsn(QStringLiteral("Data Source=h;Initial Catalog=kp;Password=topsecret;"))}});
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(conn.GetDbCfg(), 0);
        EXPECT_EQ(boxes.last().text, QStringLiteral("服务器返回的数据库连接串不正确。dsn=Data Source=h;Initial Catalog=kp;Password=;"));
        EXPECT_EQ(conn.DbSettings().server, QStringLiteral("h"));
        EXPECT_EQ(conn.DbSettings().catalog, QStringLiteral("kp"));
    }
}

TEST(LsSupport, AddressServiceFromTheSettings)
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    HttpTestServer web([](const HttpTestServer::Request &) {
        HttpTestServer::Response r;
        r.body = "127.0.0.1\n";
        return r;
    });
    ASSERT_TRUE(web.start());
    QTemporaryDir dir;
    const QString saved = g_strAppPath;
    // The application path is a global that the settings lookup depends on. It points to the
    // temporary directory during the test and is put back at the end for the tests that follow.
    g_strAppPath = kp::sys::AppPaths::systemPath(dir.path());
    const QString ini = g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain");
    const QString guid = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    LsConnection conn;
    quint32 addr = 0;
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(conn.GetServerIPByCustomerID(guid, &addr), 0);  // no service configured
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("ipMapHost")));
    }
    ASSERT_EQ(CKpConfig::SetConfigString(ini, QStringLiteral("main"), QStringLiteral("ipMapHost"),
                                         web.baseUrl().mid(7) + QStringLiteral("/")),
              1);
    // The same object failed a moment ago, so the setting is read at the lookup and an earlier
    // failure does not stick.
    EXPECT_EQ(conn.GetServerIPByCustomerID(guid, &addr), 1);
    EXPECT_EQ(addr, 0x7F000001u);
    EXPECT_FALSE(conn.IsHosted());
    g_strAppPath = saved;
}

TEST_F(LsClient, SilentLinkTimesOut)
{
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // Set before the login, so the limit already applies when the link falls silent after the
    // reply.
    conn.SetIdleLimit(200);
    ASSERT_EQ(login(QStringLiteral("zhang")), 1);
    // The box and the posted message are separate effects, so the test waits for both and relies
    // on no order between them.
    ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1 && !owner.messages.isEmpty(); }));
    EXPECT_EQ(boxes.last().text, QStringLiteral("与服务器之间的连接超时！"));
    EXPECT_EQ(owner.messages[0].msg, WM_FORCE_LOGOUT);
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_TRUE(srv.waitClientGone(5000));
}
