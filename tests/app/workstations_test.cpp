// Two workstations on one server database: two programs, each in its own application folder set up
// for the direct run mode, save 100 numbered consultations each at the same time through the save
// engine; the server holds all 200 bills under 200 distinct numbers. Each workstation is this test
// program again, running only WorkstationsOnOneServer.SaverChild for its folder.
#include "app/KpApplication.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpConfig.h"
#include "core/data/KpEdition.h"
#include "core/data/KpGlobals.h"
#include "core/save/DOSave.h"
#include "platform/db/DbSite.h"
#include "platform/sys/AppPaths.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tools/kpdb/KpDbTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace workstations_test {

// Both workstations and the parent's own connections use this one database, which the parent drops
// before the test and again at its end.
const char *const kDb = "kp_two";

// One workstation: the program's start in the folder of KP_SAVER_APP (its edition, the database
// check), then KP_SAVER_COUNT consultations saved one by one, each with its own formal number.
TEST(WorkstationsOnOneServer, SaverChild)
{
    // The variable is set only in the environment the parent test builds for its children, so an
    // ordinary run of the whole program skips here.
    const QString app = qEnvironmentVariable("KP_SAVER_APP");
    if (app.isEmpty())
        GTEST_SKIP() << "run by SaveNumberedBillsAtOnce";
    const int count = qEnvironmentVariableIntValue("KP_SAVER_COUNT");
    const QString tag = qEnvironmentVariable("KP_SAVER_TAG");
    // Both the current directory and the application folder point at this workstation's own folder
    // before the application object is made, so the two processes do not share one.
    QDir::setCurrent(app);
    kp::sys::AppPaths::setAppFolder(app);
    KP_Services() = KpCoreServices();
    KP_HookerServices() = KpHookerServices();
    KP_InstallServices();
    kp::test::MessageBoxScript boxes;
    CKpApp kpApp;
    kpApp.m_bFreeHookers = 0;
    // An empty string means the edition was accepted; only then is the run mode checked, which
    // must be 1 for a workstation that talks to the server directly.
    ASSERT_EQ(kpApp.EditionProblem(), QString());
    ASSERT_EQ(g_nRunMode, 1);
    kpApp.HandOverCatalogue();
    ASSERT_EQ(KP_CheckDatabase(0), 1) << qPrintable(boxes.texts().join(u'|'));
    ASSERT_EQ(KP_LoadDOFields(45), 1);
    // No login takes place here, so the current user is set by hand; the name is the same one the
    // parent stores as operator of customer C1.
    g_strCurrUserID = QStringLiteral("admin");
    g_strCurrUserName = QStringLiteral("系统管理员");
    const QStringList names{QStringLiteral("consulDate"), QStringLiteral("custName"), QStringLiteral("custId"),
                            QStringLiteral("consulCtnt"), QStringLiteral("receiver")};
    for (int i = 0; i < count; ++i) {
        // A fresh parameter record is prepared for every bill, so nothing from the previous save
        // carries over into the next.
        _stDOSaveParam rec;
        ASSERT_EQ(PrepareDOSaveParam(nullptr, 45, rec, 45, names), 1) << qPrintable(rec.strErr);
        // The values cover exactly the listed names and hold no consultation number, so the number
        // must come from the save itself. The content is the tag plus the loop counter, A0 to A99
        // and B0 to B99, which gives 200 distinct texts for the parent to count.
        const KpValueMap values{{QStringLiteral("consulDate"), QStringLiteral("2026-12-16")},
                                {QStringLiteral("custName"), QStringLiteral("甲公司")},
                                {QStringLiteral("custId"), QStringLiteral("C1")},
                                {QStringLiteral("consulCtnt"), tag + QString::number(i)},
                                {QStringLiteral("receiver"), QStringLiteral("张三")}};
        QString key;
        ASSERT_EQ(InsertDORecord(rec, key, values, 1, 1), 1) << i << " " << qPrintable(rec.strErr) << qPrintable(boxes.texts().join(u'|'));
        ASSERT_FALSE(key.isEmpty());
    }
    // A message box raised during the saves fails the test even when every insert returned 1.
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(u'|'));
    g_strCurrUserID.clear();
    kpApp.ExitInstance();
}

TEST(WorkstationsOnOneServer, SaveNumberedBillsAtOnce)
{
    // A child process must never get past this point, or it would set up and start workstations of
    // its own.
    if (!qEnvironmentVariable("KP_SAVER_APP").isEmpty())
        GTEST_SKIP();
    PgServer &pg = PgServer::instance();
    if (!pg.available())
        GTEST_SKIP() << qPrintable(pg.error());
    // Removes what an interrupted earlier run may have left, since old rows would upset the count
    // of 200.
    pg.dropDatabase(QString::fromLatin1(kDb));
    {
        DbError err;
        ASSERT_TRUE(DbCreateServerDatabase(pg.params(QString::fromLatin1(kDb)),
                                           kp::test::buildDir() + QStringLiteral("/appdata/data/template/pgcreate.sql"), nullptr, &err))
            << qPrintable(err.message);
        auto c = DbConnection::open(pg.params(QString::fromLatin1(kDb)), &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        // The customer that every saved consultation refers to by custId C1.
        ASSERT_TRUE(c->execute(QStringLiteral("insert into customer (custId, custName, operator) values ('C1', '甲公司', '系统管理员')"), &err));
    }
    // Holds both application folders and deletes them when the test ends, so it has to outlive the
    // child processes.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QList<QProcess *> workstations;
    for (const char *tag : {"A", "B"}) {
        // an application folder as the layout makes it, pointed directly at the server
        const QString app = base.filePath(QString::fromLatin1(tag));
        ASSERT_EQ(QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"), {kp::test::buildDir(), app}), 0);
        QString why;
        ASSERT_TRUE(KpDbSetup(app, pg.params(QString::fromLatin1(kDb)), QString(), &why)) << qPrintable(why);
        auto *w = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KP_SAVER_APP"), app);
        env.insert(QStringLiteral("KP_SAVER_COUNT"), QStringLiteral("100"));
        env.insert(QStringLiteral("KP_SAVER_TAG"), QString::fromLatin1(tag));
        // the child runs its one test whatever shard of the program this one is
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        // With sharding left on, the child's single test could fall to another shard, and the
        // child would exit with 0 having saved nothing.
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
        w->setProcessEnvironment(env);
        // Joins stderr to stdout so that one readAll gives the whole log for the checks and
        // failure messages.
        w->setProcessChannelMode(QProcess::MergedChannels);
        workstations << w;
    }
    // Started in a loop of their own, after both folders are ready, so that the saves overlap;
    // start does not wait for the process to finish.
    for (QProcess *w : workstations)
        w->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WorkstationsOnOneServer.SaverChild")});
    for (QProcess *w : workstations) {
        // Up to four minutes for each process. EXPECT rather than ASSERT keeps the loop going, so
        // the second workstation is also waited for and deleted.
        EXPECT_TRUE(w->waitForFinished(240000));
        const QString out = QString::fromLocal8Bit(w->readAll());
        EXPECT_EQ(w->exitCode(), 0) << qPrintable(out.right(3000));
        // The exit code alone is not enough: a skipped test also exits with 0, but then the count
        // of passed tests is 0.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(out.right(3000));
        delete w;
    }
    DbError err;
    auto c = DbConnection::open(pg.params(QString::fromLatin1(kDb)), &err);
    ASSERT_TRUE(c);
    DbRows r;
    ASSERT_TRUE(c->query(QStringLiteral("select custConsulId, consulCtnt from custConsul"), &r, &err));
    // Sets drop duplicates: if A and B had both saved one number, the row count would still be 200
    // but numbers would hold 199.
    QSet<QString> numbers, contents;
    for (; !r.isEOF(); r.moveNext()) {
        numbers << r.value(0).toString();
        contents << r.value(1).toString();
    }
    EXPECT_EQ(r.rowCount(), 200);
    EXPECT_EQ(numbers.size(), 200);   // no number twice
    EXPECT_EQ(contents.size(), 200);  // no bill lost
    EXPECT_FALSE(numbers.contains(QString()));
    // Closes the connection first, because PostgreSQL refuses to drop a database that still has
    // sessions.
    c.reset();
    pg.dropDatabase(QString::fromLatin1(kDb));
}

}  // namespace workstations_test
