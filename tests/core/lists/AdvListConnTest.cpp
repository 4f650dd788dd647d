// The list's load worker keeps its connection from one load to the next and follows a dropped
// connection or another database.
#include "tests/core/data/AgentFixture.h"
#include "tests/core/lists/alc_fixture.h"
#include <QThread>
#include <QCoreApplication>
#include <QEventLoop>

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

// Quick rows, as many as the loader hands over whole (its first 201 rows one by one, then batches of
// 512), so that it holds none back while it waits.
int quickRows(bool pg) { return 201 + 512 * (pg ? 39 : 1); }

// The quick rows, then a part that works long before its next row: on PostgreSQL 200 sorted rows
// that each sleep 0.1 s and count a sequence (about 20 s; the warning makes the server send the quick
// rows it still holds), on SQLite a count that never ends in a test.
QString slowTailSql(bool pg)
{
    if (pg)
        return QStringLiteral(
            "select cast(g as varchar(20)), 'q', 'q' from generate_series(1, %1) g union all "
            "select * from (select cast(t as varchar(20)) a, 's' b, 's' c from generate_series(1, 200) t "
            "order by nextval('kp_tick') + kp_flushed() + length(cast(pg_sleep(0.1) as varchar(10)))) s").arg(quickRows(pg));
    return QStringLiteral(
        "select x, 'q', 'q' from (with recursive q(x) as (select 1 union all select x + 1 from q where x < %1) select x from q) "
        "union all select n, 's', 's' from (with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000000000) "
        "select count(*) n from c)").arg(quickRows(pg));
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

// A load whose statement works towards its next row is stopped at once by the list's stop (a view
// closed) and by a new load: the statement is interrupted, no message is shown, and the next load runs
// on the same connection.
TEST_P(AdvListConn, StopInterruptsTheStatementBetweenRows)
{
    std::unique_ptr<DbConnection> watcher;
    if (pg()) {
        DbError err;
        watcher = DbConnection::open(PgServer::instance().params(db->name()), &err);
        ASSERT_TRUE(watcher) << qPrintable(err.message);
        ASSERT_TRUE(watcher->executeScript(QStringLiteral(
            "create sequence kp_tick;"
            "create function kp_flushed() returns int language plpgsql as $$ begin raise warning 'kp'; return 0; end $$"),
            &err, true)) << qPrintable(err.message);
    }
    // the sorted part's progress: rows it has begun; that part runs while its progress moves
    auto ticks = [&] {
        DbRows r;
        return watcher->query(QStringLiteral("select case when is_called then last_value else 0 end from kp_tick"), &r,
                              nullptr, {}, true) ? r.value(0).toInt() : -1;
    };
    auto running = [&] {
        DbRows r;
        watcher->query(QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and query like '%kp_tick%' "
                                      "and pid <> pg_backend_pid()"), &r, nullptr, {}, true);
        return r.value(0).toInt();
    };
    CAdvListCtrl l;
    initList(l, 2, {"姓名", "连接"});
    MessageBoxScript boxes;
    const QString session = QString::fromUtf8(sessionSql(pg()));
    l.LoadContentFromRs(session, nullptr);
    l.WaitLoadFinish();
    ASSERT_EQ(l.GetItemCount(), 2);
    const QString before = l.GetItemText(0, 2);

    enum Way { Stop, NewLoad };
    for (Way way : {Stop, NewLoad}) {
        SCOPED_TRACE(way == Stop ? "stop" : "new load");
        const int from = pg() ? ticks() : 0;
        l.LoadContentFromRs(slowTailSql(pg()), nullptr);
        ASSERT_EQ(l.GetLoadState(), 0);
        // every quick row is in the list: the loader waits in the slow part, not at a row it holds
        while (l.GetItemCount() < quickRows(pg()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pg()) {
            // the sorted part has begun and still runs
            int at;
            while ((at = ticks()) < from + 2)
                QThread::msleep(20);
            ASSERT_LT(at, from + 200);
        }
        if (way == Stop) {
            l.StopLoadAndWait();
        } else {
            l.LoadContentFromRs(session, nullptr);
            l.WaitLoadFinish();
            EXPECT_EQ(l.GetItemCount(), 2);
            EXPECT_EQ(l.GetItemText(0, 2), before);
        }
        EXPECT_EQ(l.GetLoadState(), 1);
        if (pg()) {
            // the statement ended before the sorted part had read its rows
            EXPECT_EQ(running(), 0);
            EXPECT_LT(ticks(), from + 200);
        }
        EXPECT_EQ(boxes.count(), 0) << qPrintable(boxes.texts().join(u'|'));
    }
    // the list's connection is the one it had
    l.LoadContentFromRs(session, nullptr);
    l.WaitLoadFinish();
    ASSERT_EQ(l.GetItemCount(), 2);
    EXPECT_EQ(l.GetItemText(0, 2), before);
    EXPECT_EQ(boxes.count(), 0);
}

KP_AGENT_ENGINES(AdvListConn);
