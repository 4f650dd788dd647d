// The data backup in the real main frame with the catalogue, on SQLite and PostgreSQL: dialog 409
// from the top bar's command and the node of 438, a backup and its settings saved, the right refused,
// and the login and operation logs 444 and 445 listing what a login and a save wrote.
#include "core/base/KpCoreServices.h"
#include "core/data/KpClock.h"
#include "core/maint/DataBackup.h"
#include "core/shell/TopBarHost.h"
#include "core/views/SingleTableView.h"
#include "platform/sys/RegistryStore.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace backup_pagetest {

using kp::test::MessageBoxScript;

enum : quint32 { DO_CUSTOMER = 43, DO_BACKUP = 438, DO_USERLOG = 444, DO_OPLOG = 445 };

class BackupPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        qputenv("HOME", home.path().toUtf8());
        kp::sys::RegistryStore::setFilePath(home.filePath(QStringLiteral("registry.ini")));
        SetUpFrame(QStringLiteral("bakpage"),
                   {QStringLiteral("delete from customer"), QStringLiteral("delete from _tq_oplog"),
                    QStringLiteral("delete from _tq_userlog"), QStringLiteral("delete from _tq_sysmodcfg")},
                   {DO_CUSTOMER, DO_BACKUP, DO_USERLOG, DO_OPLOG});
    }
    void TearDown() override
    {
        FramePageTest::TearDown();
        kp::sys::RegistryStore::setFilePath(QString());
        qputenv("HOME", savedHome);
        kp::SetClock(QDateTime());
    }
    // Runs act on the backup dialog once open() has shown it; whether it ran.
    static bool onDialog(const std::function<void()> &open, const std::function<void(CDlgDataBackup *)> &act)
    {
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CDlgDataBackup *>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible())
                return;
            done = true;
            poll.stop();
            act(d);
            d->reject();
        });
        poll.start();
        open();
        return done;
    }
    QTemporaryDir home;
    QByteArray savedHome = qgetenv("HOME");
};

TEST_P(BackupPage, TheDialogBacksUpAndSavesItsSettings)
{
    kp::SetClock(QDateTime(QDate(2010, 6, 1), QTime(9, 0, 0)));
    const QString target = home.filePath(QStringLiteral("bak/page_2010-06-01.flBak"));
    QStringList boxes;
    // the node of 438 in the navigation bar opens the dialog as the frame's command does
    const bool shown = onDialog([&] { frame->OnNav(1, DO_BACKUP); }, [&](CDlgDataBackup *dlg) {
        kp::test::SettlePage(200);
        EXPECT_TRUE(kp::test::SaveScreenshot(dlg, shot(QStringLiteral("backup_dialog"))));
        static_cast<QLineEdit *>(dlg->Ctrl(CDlgDataBackup::IDC_FILE))->setText(target);
        MessageBoxScript script;
        script.answerRest(IDOK);
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataBackup::IDC_BACKUP))->click();
        EXPECT_TRUE(pumpUntil([&] { return script.count() == 1; }, 60000));
        static_cast<QComboBox *>(dlg->Ctrl(CDlgDataBackup::IDC_TIME))->setEditText(QStringLiteral("8:5"));
        static_cast<QComboBox *>(dlg->Ctrl(CDlgDataBackup::IDC_DAYS))->setEditText(QStringLiteral("5"));
        static_cast<QPushButton *>(dlg->Ctrl(CDlgDataBackup::IDC_SAVECFG))->click();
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
    EXPECT_TRUE(onDialog([&] { host.RunFrameCommand(QStringLiteral("dataBackup")); }, [](CDlgDataBackup *) {}));
}

TEST_P(BackupPage, AUserWithoutTheRightIsRefused)
{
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
    CSingleTableView *cust = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
    ASSERT_TRUE(cust);
    typeInto(cust, "custName", QStringLiteral("蓝湾花园业主"));
    saveAndStay(cust);

    const struct { quint32 doid; const char *shows; } logs[] = {{DO_USERLOG, "系统管理员"}, {DO_OPLOG, "客户信息"}};
    for (const auto &l : logs) {
        frame->ProcDOCmd(l.doid);
        auto *v = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame()->GetView());
        ASSERT_TRUE(v) << l.doid;
        ASSERT_TRUE(waitInput(v, l.doid == DO_USERLOG ? "userName" : "operation")) << l.doid;
        ASSERT_GE(queryAll(v), 1) << l.doid;
        bool listed = false;
        for (int c = 0; c < v->GetList()->GetColumnCount(); ++c)
            listed = listed || v->GetList()->GetItemText(0, c) == QString::fromUtf8(l.shows);
        EXPECT_TRUE(listed) << l.doid;
        EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(QStringLiteral("backup_log%1").arg(l.doid))));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

} // namespace backup_pagetest
