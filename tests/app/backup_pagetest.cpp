// The data backup, restore and initialisation in the real main frame with the catalogue, on SQLite and PostgreSQL: dialog 409
// from the top bar's command and the node of 438, a backup and its settings saved, the right refused,
// and the login and operation logs 444 and 445 listing what a login and a save wrote.
#include "core/base/KpCoreServices.h"
#include "core/data/KpClock.h"
#include "core/maint/DataBackup.h"
#include "core/maint/DataInit.h"
#include "core/maint/DataRestore.h"
#include "core/shell/TopBarHost.h"
#include "core/views/SingleTableView.h"
#include "platform/sys/RegistryStore.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace backup_pagetest {

using kp::test::MessageBoxScript;

// The same numbers serve as the command passed to OnNav and ProcDOCmd and as the index into
// g_arrViewAttr, so a wrong one would open one module and change the rights of another.
enum : quint32 { DO_CUSTOMER = 43, DO_BACKUP = 438, DO_RESTORE = 439, DO_INIT = 440, DO_USERLOG = 444, DO_OPLOG = 445 };

// Fixture for maintenance dialogs that block in their own event loop. A test hands onDialog the
// call that opens the dialog and a function that works it. Whatever must outlive the dialog, such
// as the message box texts, is copied to variables of the test.
class BackupPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        // HOME and the registry file are moved into the temporary directory before the frame is
        // built, so that settings read or saved from its start onwards stay out of the real user's
        // home.
        qputenv("HOME", home.path().toUtf8());
        kp::sys::RegistryStore::setFilePath(home.filePath(QStringLiteral("registry.ini")));
        SetUpFrame(QStringLiteral("bakpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from _tq_oplog"),
                    QStringLiteral("delete from _tq_userlog"), QStringLiteral("delete from _tq_sysmodcfg")},
                   {DO_CUSTOMER, DO_BACKUP, DO_RESTORE, DO_INIT, DO_USERLOG, DO_OPLOG});
    }
    void TearDown() override
    {
        // The frame goes down while HOME and the registry file still point into the temporary
        // directory. These settings and the clock belong to the whole process, so they are put
        // back here and do not reach the next test.
        FramePageTest::TearDown();
        kp::sys::RegistryStore::setFilePath(QString());
        qputenv("HOME", savedHome);
        kp::SetClock(QDateTime());
    }
    // Runs act on the dialog once open() has shown it (and closes it unless act did); whether it ran.
    template <class Dlg = CDlgDataBackup>
    static bool onDialog(const std::function<void()> &open, const std::function<void(Dlg *)> &act)
    {
        // open() does not return while a modal dialog runs, so the dialog has to be driven from
        // inside its event loop. The timer looks every 20 ms for a visible active modal widget of
        // type Dlg; another modal widget, such as a message box, fails the cast and is passed
        // over.
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<Dlg *>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible())
                return;
            // This is set and the timer stopped before act runs, because act pumps events itself
            // and a further tick would otherwise enter it a second time.
            done = true;
            poll.stop();
            act(d);
            // A dialog left open would keep open() from returning and hang the test.
            if (d->isVisible())
                d->reject();
        });
        poll.start();
        open();
        // False means that open() came back without a Dlg having been shown, for example because
        // the command was refused.
        return done;
    }
    QTemporaryDir home;
    // Read when the fixture is constructed, which is before SetUp replaces HOME.
    QByteArray savedHome = qgetenv("HOME");
};

TEST_P(BackupPage, TheDialogBacksUpAndSavesItsSettings)
{
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(9, 0, 0)));
    // The test does not create the bak folder itself. A backup that wrote nothing there shows as
    // size 0 in the check below, since QFileInfo gives 0 for a missing file.
    const QString target = home.filePath(QStringLiteral("bak/page_2010-06-01.flBak"));
    QStringList boxes;
    // the node of 438 in the navigation bar opens the dialog as the frame's command does
    const bool shown = onDialog<CDlgDataBackup>([&] { frame->OnNav(1, DO_BACKUP); }, [&](CDlgDataBackup *dlg) {
        kp::test::SettlePage();
        EXPECT_TRUE(kp::test::SaveScreenshot(dlg, shot(QStringLiteral("backup_dialog"))));
        static_cast<QLineEdit *>(dlg->Ctrl(CDlgDataBackup::IDC_FILE))->setText(target);
        MessageBoxScript script;
        script.answerRest(IDOK);
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataBackup::IDC_BACKUP))->click();
        // The backup's message box marks its end, so the settings are changed only after that.
        // This also fixes the order of the two texts compared later.
        EXPECT_TRUE(pumpUntil([&] { return script.count() == 1; }, 60000));
        // The time is typed without leading zeros on purpose: 8:5 must be stored as 08:05.
        static_cast<QComboBox *>(dlg->Ctrl(CDlgDataBackup::IDC_TIME))->setEditText(QStringLiteral("8:5"));
        static_cast<QComboBox *>(dlg->Ctrl(CDlgDataBackup::IDC_DAYS))->setEditText(QStringLiteral("5"));
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataBackup::IDC_SAVECFG))->click();
        // The script lives only inside this function, so its texts are copied out for the
        // comparison after the dialog has closed.
        boxes = script.texts();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("备份成功！"), QStringLiteral("保存成功！")}));
    EXPECT_GT(QFileInfo(target).size(), 0);
    QString last;
    ReadLastBakFileName(last);
    EXPECT_EQ(last, target);
    const KpBackupSettings s = KpBackupSettings::Read();
    EXPECT_EQ(s.bakTime, QStringLiteral("08:05"));
    EXPECT_EQ(s.delBakDayCount, QStringLiteral("5"));

    // the top bar's link reaches the same dialog
    CKpFrameTopBarHost host(frame);
    // The empty function is enough here: onDialog rejects the dialog itself and reports that it
    // was shown.
    EXPECT_TRUE(onDialog<CDlgDataBackup>([&] { host.RunFrameCommand(QStringLiteral("dataBackup")); }, [](CDlgDataBackup *) {}));
}

TEST_P(BackupPage, AUserWithoutTheRightIsRefused)
{
    // The right is withdrawn in the loaded catalogue, after SetUpFrame, so the command meets it at
    // the moment it is run.
    g_arrViewAttr[DO_BACKUP].granted = 0;
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    frame->ProcDOCmd(DO_BACKUP);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("您没有执行该操作的权限。")});
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_P(BackupPage, TheLogsListALoginAndASave)
{
    // the login's row: written here on a workstation, by the login server on the network edition
    if (pg())
        run(QStringLiteral("insert into _tq_userLog (userID, userName, op, opRes) values ('admin', '系统管理员', '登录→', '成功')"));
    else
        KP_Services().writeUserLog(QStringLiteral("登录→"), QStringLiteral("成功"), QString());
    // Saving a customer is what puts the row into the operation log that the second half of the
    // test looks for.
    CSingleTableView *cust = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(cust);
    typeInto(cust, "custName", QStringLiteral("蓝湾花园业主"));
    saveAndStay(cust);

    // Each log is recognised by one cell: the user's name in the login log, the module's name in
    // the operation log.
    const struct { quint32 doid; const char *shows; } logs[] = {{DO_USERLOG, "系统管理员"}, {DO_OPLOG, "客户信息"}};
    for (const auto &l : logs) {
        frame->ProcDOCmd(l.doid);
        auto *v = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame()->GetView());
        ASSERT_TRUE(v) << l.doid;
        ASSERT_TRUE(waitInput(v, l.doid == DO_USERLOG ? "userName" : "operation")) << l.doid;
        ASSERT_GE(queryAll(v), 1) << l.doid;
        // The column is not assumed. The cells of the first row are searched, and one must equal
        // the text in full, not merely contain it.
        bool listed = false;
        for (int c = 0; c < v->GetList()->GetColumnCount(); ++c)
            listed = listed || v->GetList()->GetItemText(0, c) == QString::fromUtf8(l.shows);
        EXPECT_TRUE(listed) << l.doid;
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QStringLiteral("backup_log%1").arg(l.doid))));
    }
}

TEST_P(BackupPage, ARestoreEndsInTheLoginDialogWithNoViewLeft)
{
    // The name tells which state the database is in: the backup is taken with 备份前, the row is then
    // changed to 备份后, and a successful restore must bring 备份前 back.
    run(QStringLiteral("insert into customer (custId, custName, operator) values ('K1', '备份前', '系统管理员')"));
    const QString file = home.filePath(QStringLiteral("bak/rs_1.flBak"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // On PostgreSQL the backup is a job running BackupWorker, and Join must come before its result
    // is read. On SQLite a copy of the database file does the same service.
    if (pg()) {
        _stDbJob job;
        job.path = file;
        job.Start(BackupWorker);
        job.Join();
        ASSERT_EQ(job.result.load(), 1) << qPrintable(job.error);
    } else {
        ASSERT_TRUE(KP_CopyDbFile(file, nullptr));
    }
    run(QStringLiteral("update customer set custName='备份后'"));
    // The view is opened only to be there when the restore runs; without it the later check that
    // no child frame is left would prove nothing.
    ASSERT_TRUE(openDO<CSingleTableView>(DO_CUSTOMER, "custName"));
    int logins = 0;
    // Stands in for the login dialog, which would otherwise wait for a user. It returns 1 as a
    // completed login and counts the calls, of which exactly one is expected.
    KP_Services().loginDialog = [&](QWidget *) {
        ++logins;
        return 1;
    };
    QStringList boxes;
    const bool shown = onDialog<CDlgDataRestore>([&] { frame->OnNav(1, DO_RESTORE); }, [&](CDlgDataRestore *dlg) {
        kp::test::SettlePage();
        EXPECT_TRUE(kp::test::SaveScreenshot(dlg, shot(QStringLiteral("restore_dialog"))));
        static_cast<QLineEdit *>(dlg->Ctrl(CDlgDataRestore::IDC_FILE))->setText(file);
        MessageBoxScript script;
        // The first box is the question whether to go on and needs IDYES; those after it only
        // report.
        script.answer(IDYES).answerRest(IDOK);
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataRestore::IDC_RESTORE))->click();
        // Both conditions are needed: the work must have ended and its result box must have been
        // answered, or the texts copied next could lack the outcome.
        EXPECT_TRUE(pumpUntil([&] { return !dlg->IsBusy() && script.count() >= 2; }, 120000));
        boxes = script.texts();
    });
    ASSERT_TRUE(shown);
    // Index 1 is the box after the question. value() gives an empty string when there is none, so
    // the check fails with the texts listed instead of reading past the end.
    EXPECT_EQ(boxes.value(1), QStringLiteral("恢复成功！")) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(frame->ChildFrames().isEmpty()) << "every view closed";
    EXPECT_EQ(rows(QStringLiteral("select custName from customer")), QStringList{QStringLiteral("备份前")});
}

TEST_P(BackupPage, AnInitialisationEmptiesACustomerAndKeepsTheUsers)
{
    run(QStringLiteral("insert into customer (custId, custName, operator) values ('K1', '初始化前', '系统管理员')"));
    // The users are read before the run, so the test compares with what this database holds and
    // needs no fixed list.
    const QStringList users = rows(QStringLiteral("select userId from kpUser"));
    QStringList boxes;
    const bool shown = onDialog<CDlgDataInit>([&] { frame->OnNav(1, DO_INIT); }, [&](CDlgDataInit *dlg) {
        kp::test::SettlePage();
        EXPECT_TRUE(kp::test::SaveScreenshot(dlg, shot(QStringLiteral("init_dialog"))));
        // The dialog goes on only when its own number has been typed in, so the test asks the
        // dialog for it.
        static_cast<QLineEdit *>(dlg->Ctrl(CDlgDataInit::IDC_TYPED))->setText(QString::number(dlg->Number()));
        // With the box unticked the base data goes too, and the customer row is part of it.
        static_cast<QCheckBox *>(dlg->Ctrl(CDlgDataInit::IDC_KEEPBASE))->setChecked(false);
        MessageBoxScript script;
        script.answer(IDYES).answerRest(IDOK);
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataInit::IDC_EXECUTE))->click();
        EXPECT_TRUE(pumpUntil([&] { return !dlg->IsBusy() && script.count() >= 2; }, 120000));
        boxes = script.texts();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxes.value(1), QStringLiteral("初始化成功！")) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(rows(QStringLiteral("select custName from customer")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("select userId from kpUser")), users);
    // without the right: refused
    g_arrViewAttr[DO_INIT].granted = 0;
    MessageBoxScript refused;
    refused.answer(IDOK);
    frame->OnNav(1, DO_INIT);
    EXPECT_EQ(refused.texts(), QStringList{QStringLiteral("您没有执行该操作的权限。")});
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and needs a different one for
                             // each engine.
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace backup_pagetest
