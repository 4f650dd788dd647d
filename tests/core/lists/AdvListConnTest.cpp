// The list's load worker keeps its connection from one load to the next and follows a dropped
// connection or another database.
#include "tests/core/data/AgentFixture.h"
#include "tests/core/lists/alc_fixture.h"

using namespace alc;
using kp::test::MessageBoxScript;

namespace {

class AdvListConn : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cat.add(2, "用户", {F("userID", "varchar", "编号"), F("userName", "varchar", "姓名"), F("note", "varchar", "连接")},
                false);
    }
    Catalog cat;
};

// The worker's session: the server's process id, or the file the connection reads.
const char *sessionSql(bool pg)
{
    return pg ? "select userID, userName, cast(pg_backend_pid() as varchar(20)) from kpUser order by userID"
              : "select userID, userName, (select file from pragma_database_list where name = 'main') from kpUser order by userID";
}

} // namespace

TEST_P(AdvListConn, LoadsShareTheListsConnectionAndFollowADroppedOne)
{
    CAdvListCtrl l;
    initList(l, 2, {"姓名", "连接"});
    MessageBoxScript boxes;
    const QString sql = QString::fromUtf8(sessionSql(pg()));
    l.LoadContentFromRs(sql, nullptr);
    l.WaitLoadFinish();
    ASSERT_EQ(l.GetItemCount(), 2);
    EXPECT_EQ(l.GetItemText(0, 1), QStringLiteral("Admin"));
    const QString session = l.GetItemText(0, 2);
    ASSERT_FALSE(session.isEmpty());

    l.LoadContentFromRs(sql, nullptr);
    l.WaitLoadFinish();
    ASSERT_EQ(l.GetItemCount(), 2);
    EXPECT_EQ(l.GetItemText(0, 2), session);

    if (pg()) {
        // a restarted server, as the client sees it: the next load opens a new session, silently
        PgServer::instance().terminateSessions(db->name());
        l.LoadContentFromRs(sql, nullptr);
        l.WaitLoadFinish();
        ASSERT_EQ(l.GetItemCount(), 2);
        EXPECT_EQ(l.GetItemText(1, 1), QStringLiteral("bob"));
        EXPECT_NE(l.GetItemText(0, 2), session);
        EXPECT_FALSE(l.GetItemText(0, 2).isEmpty());
    } else {
        // another account set's file: the list reads that one
        const QString other = QDir(app.path()).filePath(QStringLiteral("data/set2.db"));
        {
            DbConnectParams p;
            p.path = other;
            p.create = true;
            auto c = DbConnection::open(p, nullptr);
            ASSERT_TRUE(c);
            ASSERT_TRUE(c->executeScript(QStringLiteral(
                "create table _tq_kpSys (dbVer text(20)); insert into _tq_kpSys values ('1.0.8.0');"
                "create table kpUser (userID text(20), userName text(50));"
                "insert into kpUser values ('5', 'carol');"), nullptr));
        }
        g_stDbEnv.strJetDbPath = kp::sys::AppPaths::systemPath(other);
        l.LoadContentFromRs(sql, nullptr);
        l.WaitLoadFinish();
        ASSERT_EQ(l.GetItemCount(), 1);
        EXPECT_EQ(l.GetItemText(0, 1), QStringLiteral("carol"));
        EXPECT_TRUE(l.GetItemText(0, 2).endsWith(QStringLiteral("set2.db"))) << qPrintable(l.GetItemText(0, 2));
    }
    EXPECT_EQ(boxes.count(), 0);
}

KP_AGENT_ENGINES(AdvListConn);
