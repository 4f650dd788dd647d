// Data restore on SQLite and PostgreSQL: a backup of the backup dialog's kind brought back, and the
// refusals that leave the database in use as it was.
#include "core/data/KpClock.h"
#include "core/maint/DataBackup.h"
#include "core/maint/DataRestore.h"
#include "platform/sys/RegistryStore.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/TemplateAgentTest.h"

#include <QLineEdit>

using kp::test::MessageBoxScript;

namespace {

// Every test starts from two distinct states: a backup file whose only customer is 备份前, and a live
// database whose only customer is 备份后. The name read back therefore tells whether a restore took
// place.
class RestoreTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        SetUpTemplateAgent(QStringLiteral("kp_restore"), {QStringLiteral("delete from customer")});
        // A skip or a fatal failure inside the base helper only returns from that helper, so it
        // has to be checked here before anything uses the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        kp::sys::RegistryStore::setFilePath(app.filePath(QStringLiteral("registry.ini")));
        _stProduct p;
        p.systemName = QStringLiteral("decoration");
        KP_SetProduct(p);
        run(QStringLiteral("delete from customer; insert into customer (custId, custName) values ('C1', '备份前')"));
        backup = app.filePath(QStringLiteral("bak/r_1.flBak"));
        QDir().mkpath(QFileInfo(backup).absolutePath());
        // PostgreSQL is backed up by a job running BackupWorker, and its result is read only after
        // Join. SQLite needs just a copy of the database file.
        if (pg()) {
            _stDbJob job;
            job.path = backup;
            job.Start(BackupWorker);
            job.Join();
            ASSERT_EQ(job.result.load(), 1) << qPrintable(job.error);
        } else {
            ASSERT_TRUE(KP_CopyDbFile(backup, nullptr));
        }
        // This has to follow the backup: were the row replaced earlier, file and database would
        // hold the same customer and a restore could not be told from a refusal.
        run(QStringLiteral("delete from customer; insert into customer (custId, custName) values ('C2', '备份后')"));
    }
    void TearDown() override
    {
        // The registry path and the product are process-wide and would otherwise carry over into
        // later tests.
        kp::sys::RegistryStore::setFilePath(QString());
        KP_SetProduct(_stProduct());
        TemplateAgentTest::TearDown();
    }
    // Ordering by custId makes the list comparable as a whole, so a leftover or extra row fails
    // the test as well as a wrong name.
    QStringList customers()
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(g_pDataAgent, QStringLiteral("select custName from customer order by custId")));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }
    // Restores the file with the confirmation answered; the boxes shown.
    QStringList restore(const QString &file, int answer, int *restored = nullptr)
    {
        CDlgDataRestore dlg;
        static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataRestore::IDC_FILE))->setText(file);
        MessageBoxScript boxes;
        // The given answer goes to the first box only and IDOK to the rest. A case refused before
        // the question gets its answer on the refusal itself.
        boxes.answer(answer).answerRest(IDOK);
        dlg.OnRestore();
        // The restore may still be running when OnRestore returns, so events are pumped until the
        // dialog is idle. Restored() and the box texts are read only after that.
        EXPECT_TRUE(pumpUntil([&] { return !dlg.IsBusy(); }, 120000));
        if (restored)
            *restored = dlg.Restored();
        // The confirmation is recognised by its opening words and dropped, so callers list only
        // the messages that follow it. If the first box is something else, the list stays whole.
        QStringList texts = boxes.texts();
        if (!texts.isEmpty() && texts.first().startsWith(QStringLiteral("恢复数据操作将导致")))
            texts.removeFirst();
        return texts;
    }
    // Asks the server over a connection of its own. If connecting or querying fails the list is
    // empty, which also fails a comparison with the one expected name.
    QStringList serverDatabases()
    {
        DbError err;
        auto c = DbConnection::open(PgServer::instance().params(), &err);
        DbRows r;
        QStringList out;
        if (c && c->query(QStringLiteral("select datname from pg_database where datname like 'kp_restore%' order by datname"), &r, &err, {}, true))
            for (; !r.isEOF(); r.moveNext())
                out << r.value(0).toString();
        return out;
    }
    QString backup;
};

TEST_P(RestoreTest, ABackupComesBack)
{
    // the dialog proposes the last backup file
    ASSERT_EQ(WriteLastBakFileName(backup), 1);
    {
        CDlgDataRestore dlg;
        EXPECT_EQ(static_cast<QLineEdit *>(dlg.Ctrl(CDlgDataRestore::IDC_FILE))->text(), backup);
    }
    // The remembered name is emptied so that finding the backup's path there later proves that the
    // restore wrote it.
    ASSERT_EQ(WriteLastBakFileName(QString()), 1);
    // another database's session on the server is not ended
    std::unique_ptr<DbConnection> other;
    if (pg()) {
        DbError err;
        other = DbConnection::open(PgServer::instance().params(), &err);
        ASSERT_TRUE(other);
    }
    int restored = 0;
    EXPECT_EQ(restore(backup, IDYES, &restored), QStringList{QStringLiteral("恢复成功！")});
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(customers(), QStringList{QStringLiteral("备份前")});
    QString last;
    ReadLastBakFileName(last);
    EXPECT_EQ(last, backup);
    if (pg()) {
        DbRows r;
        EXPECT_TRUE(other->query(QStringLiteral("select 1"), &r, nullptr, {}, true));
        EXPECT_EQ(serverDatabases(), QStringList{QStringLiteral("kp_restore")}) << "no database left beside it";
    }
    // the program works on the restored database
    run(QStringLiteral("insert into customer (custId, custName) values ('C3', '恢复后')"));
}

TEST_P(RestoreTest, BadInputLeavesTheDatabaseAsItWas)
{
    const QString dir = app.filePath(QStringLiteral("bak"));
    // The file is closed when f goes out of scope at the return, so the bytes are written out
    // before a dialog reads them.
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir + u'/' + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Both files begin with the right leading bytes and go on with filler. The length 16 is given
    // because the text contains a zero byte; without it QByteArray would stop after 15 characters.
    const QString corrupt = write("corrupt.flBak", pg() ? QByteArray("PGDMP") + QByteArray(4000, 'x')
                                                        : QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'));
    QString foreign = dir + QStringLiteral("/foreign.flBak");
    {
        // A well-formed SQLite database that has none of the program's tables. The inner block
        // closes the connection before the file is used.
        DbConnectParams p;
        p.path = foreign;
        p.create = true;
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c && c->execute(QStringLiteral("create table notes (body text)"), &err, {}, true));
    }
    QString newer = dir + QStringLiteral("/newer.flBak");
    if (!pg()) {
        // A copy of the good backup in which only dbVer is changed, so the version alone can be
        // the reason for the refusal.
        ASSERT_TRUE(QFile::copy(backup, newer));
        DbConnectParams p;
        p.path = newer;
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c && c->execute(QStringLiteral("update _tq_kpSys set dbVer='9.0.0.0'"), &err, {}, true));
    }
    // The answer is IDYES where the question is expected first, IDNO to decline it, and IDOK where
    // the first box should already be the refusal.
    struct Case { QString file; int answer; QStringList boxes; };
    QList<Case> cases = {
        {dir + QStringLiteral("/missing.flBak"), IDOK, {QStringLiteral("指定的备份文件不存在，恢复失败！")}},
        {QString(), IDOK, {QStringLiteral("指定的备份文件无效！")}},
        {backup, IDNO, {}},
        {corrupt, IDYES, {QStringLiteral("恢复失败！")}},
        // a file of the other engine, or of another program, is refused before the question
        {pg() ? foreign : write("archive.flBak", QByteArray("PGDMP") + QByteArray(100, '\0')), IDOK, {QStringLiteral("恢复失败！")}},
    };
    // These need SQLite files as backups. The last one offers the database in use as its own
    // backup.
    if (!pg()) {
        cases << Case{foreign, IDYES, {QStringLiteral("恢复失败！")}}
              << Case{newer, IDYES, {QStringLiteral("恢复失败！")}}
              << Case{kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile()), IDYES, {QStringLiteral("备份文件不能与当前数据文件相同！")}};
    }
    // The cases share one database, so the customer is checked after each of them; otherwise
    // damage by one case would show up under another.
    for (const Case &c : cases) {
        EXPECT_EQ(restore(c.file, c.answer), c.boxes) << qPrintable(c.file);
        EXPECT_EQ(customers(), QStringList{QStringLiteral("备份后")}) << qPrintable(c.file);
    }
    if (pg())
        EXPECT_EQ(serverDatabases(), QStringList{QStringLiteral("kp_restore")}) << "a failed pg_restore leaves no database";
}

INSTANTIATE_TEST_SUITE_P(Engines, RestoreTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace
