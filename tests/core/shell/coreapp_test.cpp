// The core application object: single instance, the core initialisation worker, the core
// information, the generated rights records, the exit sequence, the keyboard and the free functions.
#include "tests/core/shell/frame_fixture.h"

#include "core/data/KpCoreFuncs.h"
#include "core/base/KpUserHooker.h"
#include "platform/win/Process.h"

#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

// Own namespace: the fixture's names stay out of the other files of this program.
namespace coreapp_test {
using namespace kpft;
using kp::test::MessageBoxScript;

namespace {
// A loaded field list of n plain records (one array, as the loader makes it).
_st_adbdd_field_ *fieldList(int n, const QString &prefix)
{
    // The records are one allocation chained by next, so they cannot be deleted singly. n must be
    // at least 1, because an array of length 0 still gives a pointer that is not null.
    auto *arr = new _st_adbdd_field_[n];
    for (int i = 0; i < n; ++i) {
        arr[i].fldName = prefix + QString::number(i);
        arr[i].next = i + 1 < n ? &arr[i + 1] : nullptr;
    }
    return arr;
}

QStringList names(const _st_adbdd_field_ *f)
{
    // A null list gives an empty result. The order is that of the next links, which is what the
    // rights tests compare.
    QStringList out;
    for (; f; f = f->next)
        out << f->fldName;
    return out;
}
} // namespace

TEST_F(FrameTest, CatalogueHandOverPutsTheUserHookersAndTemplates)
{
    ASSERT_NE(g_viewAttr[DO_USER].hooker, nullptr);
    // One hooker class serves both users and roles; m_bUserMode tells the two objects apart.
    auto *user = dynamic_cast<CKpUserHooker *>(g_viewAttr[DO_USER].hooker);
    auto *role = dynamic_cast<CKpUserHooker *>(g_viewAttr[DO_ROLE].hooker);
    ASSERT_TRUE(user && role);
    EXPECT_EQ(user->m_bUserMode, 1);
    EXPECT_EQ(role->m_bUserMode, 0);
    EXPECT_EQ(g_nRoleDOID, DO_ROLE);
    const char *classes[] = {"CSingleTableView", "CSingleTableView", "CMainDetailView",
                             "CConfigView", "CLVStatView", "CNormalHtmlView"};
    // Kinds 0 and 1 share a view class. The valid kinds are 0 to 5, and the next index gives null.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(KP_GetCoreTemplate(k)->ViewClass(), QString::fromLatin1(classes[k]));
    EXPECT_EQ(KP_GetCoreTemplate(6), nullptr);
    ASSERT_EQ(KP_GetCustomTemplates().size(), 1);
    EXPECT_EQ(KP_GetCustomTemplates().first()->ViewClass(), QStringLiteral("CMtrlRiStlView"));
}

TEST_F(FrameTest, BranchNoun)
{
    // The noun is the caption without a trailing 信息. A caption of just 信息 leaves nothing, while 息
    // alone and 分公司 do not end in it and stay whole.
    struct Case { const char16_t *caption; const char16_t *noun; } cases[] = {
        {u"工程信息", u"工程"}, {u"信息", u""}, {u"息", u"息"}, {u"分公司", u"分公司"}};
    for (const Case &c : cases) {
        g_viewAttr[DO_FREE].caption = QString::fromUtf16(c.caption);
        product.soDOID = DO_FREE;
        // The product is set before the arrays, because it names the object whose caption supplies
        // the noun.
        app->SetProductAttr(&product);
        app->SetGblArrAddr(DO_COUNT, 2, g_viewAttr, g_special, g_modules);
        EXPECT_EQ(g_strSONoun, QString::fromUtf16(c.noun));
    }
}

TEST_F(FrameTest, SecondInstanceIsRefused)
{
    // The fixture's application takes the instance lock here and holds it until its ExitInstance
    // below.
    EXPECT_EQ(app->InitInstance(), 1);
    {
        TestCoreApp second;
        second.SetProductAttr(&product);
        EXPECT_EQ(second.InitInstance(), 0);
        // the network edition takes no lock
        _stProduct net = product;
        // These two settings make the copy a network edition; the same object that was just
        // refused can then start beside the first.
        net.runMode = 2;
        net.dbKind = 3;
        second.SetProductAttr(&net);
        EXPECT_EQ(second.InitInstance(), 1);
        second.ExitInstance();
    }
    // SetProductAttr is given an address, and net ended with the block above, so the fixture's
    // product is set again before the exit.
    app->SetProductAttr(&product);
    app->ExitInstance();
    TestCoreApp third;
    third.SetProductAttr(&product);
    // A third start succeeds only because ExitInstance has given up the lock.
    EXPECT_EQ(third.InitInstance(), 1);
    third.ExitInstance();
    app->SetProductAttr(&product);
}

TEST_F(FrameTest, CoreInitialisationReportsTheDatabaseCheck)
{
    int created = -1;
    // The stub records its argument, which shows that the check is asked to create the database if
    // need be; -1 would mean that it was not called.
    KP_Services().checkDatabase = [&](int create) {
        created = create;
        return 1;
    };
    // InitCore only starts the worker, and its 1 says nothing about the database. The result may
    // be read after WaitInitEvent has returned.
    ASSERT_EQ(app->InitCore(), 1);
    ASSERT_TRUE(app->WaitInitEvent());
    EXPECT_EQ(app->InitResult(), 1);
    EXPECT_EQ(app->InitDone(), 1);
    EXPECT_EQ(created, 1);

    // The start still reports 1 with a failing check; the failure shows only in InitResult.
    KP_Services().checkDatabase = [](int) { return 0; };
    ASSERT_EQ(app->InitCore(), 1);
    ASSERT_TRUE(app->WaitInitEvent());
    EXPECT_EQ(app->InitResult(), 0);

    // the login-server edition does not check here
    _stProduct net = product;
    // The failing check from above stays installed, so a result of 1 proves that this edition did
    // not consult it.
    net.runMode = 2;
    app->SetProductAttr(&net);
    ASSERT_EQ(app->InitCore(), 1);
    ASSERT_TRUE(app->WaitInitEvent());
    EXPECT_EQ(app->InitResult(), 1);
    app->SetProductAttr(&product);
}

TEST_F(FrameTest, CoreInformationFailsWithoutTheBranchDefinitions)
{
    product.soDOID = DO_FREE;
    app->SetProductAttr(&product);
    // The fixture's flag makes the loading of the definitions fail, and LoadCoreInfo must pass
    // that on.
    loadOk = 0;
    EXPECT_EQ(app->LoadCoreInfo(), 0);
    loadOk = 1;
    int sysInfo = 0;
    // The comma expression counts the call and then reports success.
    KP_Services().loadSysInfo = [&] { return ++sysInfo, 1; };
    EXPECT_EQ(app->LoadCoreInfo(), 1);
    EXPECT_EQ(sysInfo, 1);
}

TEST_F(FrameTest, GeneratedRightsRecordsAreBuiltOnceEachTime)
{
    // The stub builds a list only where none exists, so the second round meets the list that the
    // first has extended. The prefixes u and r tell the two objects' own fields apart.
    KP_Services().ensureDOLoaded = [](quint32 doid) {
        if (!GetDOFields(doid))
            KP_SetDOFields(doid, fieldList(2, doid == DO_USER ? QStringLiteral("u") : QStringLiteral("r")));
        return 1;
    };
    // The second round must give the same list: generated records of the previous load are taken
    // out before new ones are added, otherwise they would stand there twice.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(app->LoadUserDOInfo(), 1);
        const QStringList user = names(GetDOFields(DO_USER));
        // module 0: separator, objects 1-4 with controlled rights and a view; module 1: 5-9 likewise
        const QStringList expected{QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("separater_客户管理"),
                                   QStringLiteral("customer"), QStringLiteral("projCont"), QStringLiteral("v_stat"),
                                   QStringLiteral("separater_工程管理"), QStringLiteral("constructLog"),
                                   QStringLiteral("cfgRec"), QStringLiteral("dataBackup"), QStringLiteral("sendSMS"),
                                   QStringLiteral("highOnly"), QStringLiteral("operator")};
        EXPECT_EQ(user, expected) << round;
        EXPECT_EQ(user.count(QStringLiteral("operator")), 1);
        QStringList role = names(GetDOFields(DO_ROLE));
        EXPECT_EQ(role.mid(0, 2), (QStringList{QStringLiteral("r0"), QStringLiteral("r1")}));
        // Roles keep their own two fields and then carry the same generated tail as users.
        EXPECT_EQ(role.mid(2), expected.mid(2));
    }
    // an object recorded after the ranges stands in the module that lists it, after the module's range
    g_modules[0].moreDO = {DO_HIGH};
    // highOnly was the last object of module 1's range. Ending the range at DO_SMS takes it out
    // there, so that it appears once, under module 0. The operator record still closes the list.
    g_modules[1].lastDO = DO_SMS;
    ASSERT_EQ(app->LoadUserDOInfo(), 1);
    EXPECT_EQ(names(GetDOFields(DO_USER)),
              (QStringList{QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("separater_客户管理"),
                           QStringLiteral("customer"), QStringLiteral("projCont"), QStringLiteral("v_stat"),
                           QStringLiteral("highOnly"), QStringLiteral("separater_工程管理"), QStringLiteral("constructLog"),
                           QStringLiteral("cfgRec"), QStringLiteral("dataBackup"), QStringLiteral("sendSMS"),
                           QStringLiteral("operator")}));
    // Two steps pass u0 and u1 and reach the first separator.
    const _st_adbdd_field_ *sep = GetDOFields(DO_USER)->next->next;
    EXPECT_EQ(sep->dataType, QStringLiteral("separater"));
    EXPECT_EQ(sep->span, QStringLiteral("6|0"));
    EXPECT_EQ(sep->next->attrText, QStringLiteral("1"));
    EXPECT_EQ(sep->next->span, QStringLiteral("5"));
    // The last generated record is the operator, a text field unlike the rights before it.
    const _st_adbdd_field_ *op = app->GeneratedRightsRecords().last();
    EXPECT_EQ(op->length, QStringLiteral("20"));
    EXPECT_EQ(op->width, QStringLiteral("70"));
    EXPECT_EQ(op->keyType, QLatin1Char('0'));
    EXPECT_EQ(op->inputCtrl, QStringLiteral("text"));
}

TEST_F(FrameTest, ExitBeforeLoginAsksNothingAndEmptiesTemp)
{
    // The file stands in the temp folder so that its absence after Exit shows that the folder was
    // emptied.
    QFile tmp(dir.filePath(QStringLiteral("temp/x.txt")));
    ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
    tmp.close();
    EXPECT_EQ(app->Exit(1), 1); // nobody logged in: no question
    EXPECT_FALSE(QFile::exists(tmp.fileName()));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("userlog 注销→ 成功")));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("lslogout")));
    // no device thread outlives the application
    EXPECT_TRUE(calls.log.contains(QStringLiteral("closeCard")));
    EXPECT_TRUE(calls.log.contains(QStringLiteral("closePhone")));
    // The test application counts its quits instead of ending the process.
    EXPECT_EQ(app->quits, 1);
}

TEST_F(FrameTest, ExitQuestionAndExitBackup)
{
    login();
    const QString dbMain = g_strAppPath + QStringLiteral("\\config\\sys\\db\\dbMain");
    // The exit question is asked only if this setting is on.
    CKpConfig::SetConfigInt(dbMain, QStringLiteral("main"), QStringLiteral("confirmWhenExit"), 1);
    KP_Services().checkDatabase = [](int) { return 1; };
    // The core initialisation is run to its end, with a passing check, before the exits are tried.
    app->InitCore();
    app->WaitInitEvent();
    KP_Services().backupDialog = [this](QWidget *) { calls.log << QStringLiteral("backupDlg"); };
    {
        MessageBoxScript boxes;
        boxes.answer(IDCANCEL);
        // Cancelling must come before anything is shut down: no quit is counted and no logout is
        // logged, so the program can go on.
        EXPECT_EQ(app->Exit(1), 0);
        EXPECT_EQ(app->quits, 0);
        EXPECT_FALSE(calls.log.contains(QStringLiteral("lslogout")));
    }
    {
        // without right 1 of the backup object: no backup question
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(app->Exit(1), 1);
        // One box means that only the exit question was asked.
        EXPECT_EQ(boxes.count(), 1);
    }
    // The exit before this one went through, so the main window is set again for another run.
    app->SetMainWnd(frame);
    grant(DO_BACKUP, KP_RIGHT_ADD);
    {
        MessageBoxScript boxes;
        // The answers are used up in the order of the questions: first the exit, then the backup.
        boxes.answer(IDOK).answer(IDYES);
        EXPECT_EQ(app->Exit(1), 1);
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("确定要退出系统吗？"), QStringLiteral("您是否要备份数据库？")}));
        EXPECT_EQ(boxes.shown().at(1).type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(calls.log.contains(QStringLiteral("backupDlg")));
        // Two of the three exits went through; the cancelled one does not count.
        EXPECT_EQ(app->quits, 2);
    }
}

TEST_F(FrameTest, ExitForUpdateStartsTheUpdater)
{
    login();
    QDir(dir.path()).mkpath(QStringLiteral("update"));
    const QString marker = dir.filePath(QStringLiteral("skelder.ran"));
    const QString script = dir.filePath(QStringLiteral("update/Skelder"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its first two arguments to the marker, one to a line. QString::arg
    // replaces only the %1, since the %s of printf has no digit after it.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$2\" > '%1'\n").arg(marker).toUtf8());
    f.close();
    // Without the execute permission the script could not be started as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The automatic backup is switched on, so its absence from the log shows that the update exit
    // skips it and not that it was off.
    CKpConfig::SetConfigInt(g_strAppPath + QStringLiteral("\\config\\sys\\db\\dbMain"), QStringLiteral("main"),
                            QStringLiteral("autoBakWhenExit"), 1);
    KP_Services().exitBackup = [this] { calls.log << QStringLiteral("exitBackup"); };
    app->m_bExitForUpdate = 1;
    // no question, no exit backup
    EXPECT_EQ(frame->OnExit(0, 0), 0);
    EXPECT_FALSE(calls.log.contains(QStringLiteral("exitBackup")));
    EXPECT_EQ(app->GetMainWnd(), nullptr);
    // The updater runs as a process of its own, so the marker is polled. The size is checked too,
    // because the shell creates the file before printf has written to it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 5000);
    // The updater is told the application folder and the program to start again.
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(m.readAll()),
              kp::sys::AppPaths::nativePath(g_strAppPath) + u'\n' + QCoreApplication::applicationFilePath() + u'\n');
}

TEST_F(FrameTest, FunctionKeys)
{
    QStringList opened;
    // The opener records the file name instead of starting a browser.
    kp::win::SetUrlOpener([&](const QUrl &u) {
        opened << u.fileName();
        return true;
    });
    QDir(dir.path()).mkpath(QStringLiteral("help"));
    QFile page(dir.filePath(QStringLiteral("help/10000.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();

    // This edit records the keys that reach it, so a key handled earlier by the application is
    // missing from the list.
    class KeyEdit : public QLineEdit
    {
    public:
        QList<int> keys;
    protected:
        void keyPressEvent(QKeyEvent *e) override
        {
            keys << e->key();
            QLineEdit::keyPressEvent(e);
        }
    };
    // A dialog with its own help accepts F1, which must keep the general help page from opening as
    // well.
    class HelpDialog : public QDialog
    {
    public:
        int helps = 0;
    protected:
        void keyPressEvent(QKeyEvent *e) override
        {
            if (e->key() == Qt::Key_F1) {
                ++helps;
                e->accept();
                return;
            }
            QDialog::keyPressEvent(e);
        }
    };
    KeyEdit edit;
    edit.show();
    QTest::keyClick(&edit, Qt::Key_F5);
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.keys, QList<int>{Qt::Key_A}); // F5 swallowed
    QTest::keyClick(&edit, Qt::Key_F1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("10000.html")});

    HelpDialog dlg;
    auto *inner = new QLineEdit(&dlg);
    dlg.show();
    // The key goes to the inner edit, which has no use for F1, and so passes up to the dialog that
    // handles it.
    QTest::keyClick(inner, Qt::Key_F1);
    EXPECT_EQ(dlg.helps, 1);
    EXPECT_EQ(opened.size(), 1); // only the dialog's help
    // The opener refers to a local list, so it must be removed before the test ends.
    kp::win::SetUrlOpener({});
}

TEST_F(FrameTest, MessageBoxFromABarIsOwnedByTheMainWindow)
{
    auto *bar = new QDockWidget(frame);
    auto *edit = new QLineEdit(bar);
    bar->setWidget(edit);
    frame->addDockWidget(Qt::TopDockWidgetArea, bar);
    frame->show();
    QApplication::setActiveWindow(frame);
    // The focus lies inside the bar, yet the message box must belong to the main window around it.
    edit->setFocus();
    EXPECT_EQ(KP_MessageBoxOwner(), frame.data());
    // A hidden main window cannot own the box; the active window takes its place.
    frame->hide();
    QLabel other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(KP_MessageBoxOwner(), &other);
}

TEST(KpCoreFuncs, AdjustSizeForDPIScalesChildrenByTheWidthRatio)
{
    QWidget dlg(nullptr, Qt::FramelessWindowHint);
    dlg.resize(480, 300);
    auto *child = new QLabel(&dlg);
    child->setGeometry(120, 60, 240, 30);
    // The factor comes from the widths, 400/480, and also applies to the children's heights and
    // positions.
    KP_AdjustSizeForDPI(&dlg, QSize(400, 250));
    EXPECT_EQ(dlg.size(), QSize(400, 250));
    // 120 * 400/480 = 100; 360 * 0.8333 = 300; 60 -> 50; 90 -> 75
    EXPECT_EQ(child->geometry(), QRect(QPoint(100, 50), QPoint(299, 74)));

    // already as wide: nothing changes, also when the heights differ
    KP_AdjustSizeForDPI(&dlg, QSize(400, 999));
    // The width ratio is now 400/400, so the factor is 1 and the height of 999 has no effect.
    EXPECT_EQ(dlg.size(), QSize(400, 250));
    EXPECT_EQ(KP_OS_VER_BE_VISTA(), 1);
}

TEST(KpCoreFuncs, MessageBoxFromAWorkerThread)
{
    g_strProductTitle = QStringLiteral("Lumarin装饰装修管理软件");
    MessageBoxScript boxes;
    boxes.answer(IDNO);
    int answer = 0;
    // The box is shown by the main thread while the worker waits for the answer, which then comes
    // back as the return value.
    std::thread worker([&] { answer = KP_AfxMessageBox(QStringLiteral("工作线程"), MB_YESNO | MB_ICONQUESTION); });
    // This wait keeps the main thread's events running. Joining the worker first would block for
    // good, since the box could not be shown. The join must still come before answer is read.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.count() == 1, 5000);
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Lumarin装饰装修管理软件"));
}

}  // namespace coreapp_test
