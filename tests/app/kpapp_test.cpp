// The program's start-up (splash, database from the template, login), its main frame with the
// module pictures and hot areas, the title, the own commands, the about box and the configured-field
// upgrade. Saves screenshots of the main frame into the build folder.
#include "core/views/ConfigView.h"
#include "core/views/SingleTableView.h"
#include "app/AboutDlg.h"
#include "app/Catalogue.h"
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "app/project/Budget.h"
#include "app/ModulePages.h"
#include "core/lists/DlgTextFit.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/shell/KpDocTemplate.h"
#include "core/lists/AdvStatic.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/Process.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/MessageBoxScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using kp::test::MessageBoxScript;
using kp::test::PageView;
using kp::test::buildDir;
using kp::test::copyTree;

namespace {

// Each test runs against its own temporary copy of the program folder, with a freshly built
// application object and freshly filled service tables. The tables, the current user, the granted
// rights and the working directory are shared by the whole process, so TearDown puts them back for
// the next test.
class KpAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(buildDir().isEmpty());
        cwd = QDir::currentPath();
        // A private runtime folder (0700, or Qt falls back to one shared by every process) for the instance lock.
        const QString run = dir.filePath(QStringLiteral("run"));
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        const QString app = dir.filePath(QStringLiteral("app"));
        for (const char *d : {"temp", "log", "config", "data", "help"})
            QDir(app).mkpath(QString::fromLatin1(d));
        const QString out = buildDir() + QStringLiteral("/appdata");
        copyTree(out + QStringLiteral("/interface"), app + QStringLiteral("/interface"));
        copyTree(out + QStringLiteral("/datadefine"), app + QStringLiteral("/datadefine"));
        // Skipping this copy is the one difference for the derived fixture: the data folder then
        // exists but holds no template to create a database from.
        if (withTemplate)
            copyTree(out + QStringLiteral("/data/template"), app + QStringLiteral("/data/template"));
        // The program folder is redirected before CKpApp is built, so what the application looks
        // up through AppPaths lies in the temporary tree.
        kp::sys::AppPaths::setAppFolder(app);
        appDir = app;
        // The program's tables, with a scripted login; the bars' browsers run in the page tests.
        KP_Services() = KpCoreServices();
        // Fresh tables drop what an earlier test put in them. The overrides follow the install
        // call, as an install that ran after them could overwrite them.
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        KP_Services().createTopBar = nullptr;
        KP_Services().createNavBar = nullptr;
        // The scripted login records the state at the moment it is called, since a check made
        // after start-up could not tell whether the splash was already gone or the database
        // already there. Returning 1 with a user set counts as a successful login.
        KP_Services().loginDialog = [this](QWidget *) {
            steps << QStringLiteral("login");
            splashVisibleAtLogin = kpApp->Splash().isVisible();
            dbAtLogin = QFile::exists(appDir + QStringLiteral("/data/decoration.db"));
            g_strCurrUserID = QStringLiteral("1");
            g_strCurrUserName = QStringLiteral("张三");
            return 1;
        };
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0; // the catalogue's hookers serve the other tests of this program
    }

    // The order matters: the main window goes first, while the application object still exists,
    // then ExitInstance runs, then the object is destroyed. The service tables are replaced as
    // well because the login lambda holds this fixture's pointer. A test that closed its frame
    // leaves no main window, and the delete is skipped.
    void TearDown() override
    {
        if (QWidget *w = kpApp->GetMainWnd())
            delete w;
        kpApp->ExitInstance();
        kpApp.reset();
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        // Rights are kept per data object in a global array, so a bit that one test grants would
        // let the refusal checks of a later one fail.
        for (auto &va : g_arrViewAttr)
            va.granted = 0;
        QDir::setCurrent(cwd);
    }

    // Start-up until the login, with the splash ended at once.
    void startUp()
    {
        ASSERT_EQ(kpApp->InitInstance(), 1);
        ASSERT_TRUE(kpApp->Splash().isVisible());
        // The step is noted before the key press because ending the splash can run the login
        // within that same call; noted afterwards, the two entries would come out in the wrong
        // order.
        steps << QStringLiteral("splash");
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        // a splash that ended while the frame made its bars leaves the rest to the message loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, 20000));
    }

    // Builds the main frame directly, with no InitInstance and so no splash, login or database
    // start. The catalogue is handed over before the frame loads. Making it the application's main
    // window also gives it to TearDown, which deletes it. Module -1 is the home page.
    CMainFrame *frameWithPicture()
    {
        kpApp->HandOverCatalogue();
        auto *f = new CMainFrame;
        f->LoadFrame();
        f->OnChangeLook(1);
        kpApp->SetMainWnd(f);
        f->resize(1100, 760);
        f->OnChgMod(-1);
        return f;
    }

    QTemporaryDir dir;
    QString appDir;
    QString cwd;
    bool withTemplate = true;
    std::unique_ptr<CKpApp> kpApp;
    QStringList steps;
    // Both flags start at the opposite of what the start-up test expects, so a login that was
    // never called fails the checks instead of passing them by default.
    bool splashVisibleAtLogin = true;
    bool dbAtLogin = false;
};

class KpAppNoTemplateTest : public KpAppTest
{
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which reads it while copying the folders.
        withTemplate = false;
        KpAppTest::SetUp();
    }
};

} // namespace

TEST_F(KpAppTest, StartUpCreatesTheDatabaseThenLogsInAndExits)
{
    startUp();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("splash"), QStringLiteral("login")}));
    EXPECT_FALSE(splashVisibleAtLogin);
    EXPECT_TRUE(dbAtLogin); // created from the template by the core initialisation
    EXPECT_EQ(kpApp->InitResult(), 1);
    CMainFrame *f = kpApp->MainFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->CurrentModule(), -1);
    EXPECT_EQ(f->GetClientWnd()->HtAreas().size(), 30);
    EXPECT_EQ(f->windowTitle(),
              QStringLiteral("Lumarin装饰装修管理软件标准版（正式单机） V2.5 — 我的装饰公司    当前登录用户：张三"));
    EXPECT_EQ(g_strSONoun, QStringLiteral("工程"));
    ASSERT_EQ(KP_GetCustomTemplates().size(), 2);
    EXPECT_EQ(KP_GetCustomTemplates().at(1)->ViewClass(), QStringLiteral("CConstructLog"));

    // a second start is refused while this one runs
    {
        // This object lives in its own block, so it is destroyed before the test goes on with the
        // first application. The qualified call bypasses virtual dispatch and runs the core
        // class's InitInstance alone; 0 is the refusal.
        CKpApp second;
        second.m_bFreeHookers = 0;
        second.SetMainWnd(nullptr);
        EXPECT_EQ(static_cast<CKpCoreApp &>(second).CKpCoreApp::InitInstance(), 0);
    }
    // The current user is a global that both application objects share, so it is set again once
    // the second object is gone and before the frame closes.
    g_strCurrUserID = QStringLiteral("1");

    MessageBoxScript boxes;
    // The answer has to be scripted before close(), which asks its question during the call. With
    // IDOK the frame goes away and GetMainWnd() becomes null, so f must not be used after this
    // point.
    boxes.answer(IDOK);
    f->close();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("确定要退出系统吗？")});
    EXPECT_EQ(kpApp->QuitRequested(), 1);
    EXPECT_EQ(kpApp->GetMainWnd(), nullptr);
}

// The splash shows before the frame makes its bars (the browser engine starts behind it); a splash
// that ends first leaves the login to the message loop, once the frame is there.
TEST_F(KpAppTest, SplashComesBeforeTheBarsAndTheLoginAfterBoth)
{
    bool splashUp = false;
    // Runs inside InitInstance while the frame is making its bars, and ends the splash right there
    // to force the early case. The null result means no top bar is added.
    KP_Services().createTopBar = [&](QWidget *) -> QDockWidget * {
        splashUp = kpApp->Splash().isVisible();
        steps << QStringLiteral("bars");
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        return nullptr;
    };
    ASSERT_EQ(kpApp->InitInstance(), 1);
    EXPECT_TRUE(splashUp);
    EXPECT_FALSE(kpApp->Splash().isVisible());
    // At this point InitInstance has returned and the login has still not run, which shows it was
    // not called from within the frame's construction. The wait that follows runs the event loop,
    // where the login then takes place.
    EXPECT_EQ(steps, QStringList{QStringLiteral("bars")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.contains(QStringLiteral("login")); }, 10000));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("bars"), QStringLiteral("login")}));
    EXPECT_TRUE(kpApp->MainFrame()->isVisible());
}

TEST_F(KpAppNoTemplateTest, StartUpFailsWhenTheDatabaseCannotBeCreated)
{
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    // InitInstance still reports 1, because the missing database only matters once the splash has
    // ended. The mouse click ends it and carries the start-up through to its failure before
    // returning, so InitResult can be read without waiting.
    ASSERT_EQ(kpApp->InitInstance(), 1);
    QTest::mouseClick(&kpApp->Splash(), Qt::LeftButton);
    EXPECT_EQ(kpApp->InitResult(), 0);
    ASSERT_GE(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("初始化失败，软件无法继续运行"));
    EXPECT_EQ(boxes.last().type, MB_ICONINFORMATION);
    EXPECT_FALSE(steps.contains(QStringLiteral("login")));
    EXPECT_EQ(kpApp->QuitRequested(), 1);
}

TEST_F(KpAppTest, ModulePagesAndTheirAreaTables)
{
    CMainFrame *f = frameWithPicture();
    // Modules 5, 9 and 12 expect the same picture and area count as the home page, -1: bitmap 2252
    // with 30 areas.
    struct Page { int module; unsigned bitmap; int areas; } pages[] = {
        {-1, 2252, 30}, {0, 2249, 27}, {1, 2250, 12}, {2, 2245, 43}, {3, 2248, 15}, {4, 2244, 36},
        {5, 2252, 30},  {6, 2251, 14}, {7, 2240, 50}, {8, 2247, 20}, {9, 2252, 30}, {12, 2252, 30}};
    for (const Page &p : pages) {
        f->OnChgMod(p.module);
        const QList<_stHtArea> &t = f->GetClientWnd()->HtAreas();
        EXPECT_EQ(KP_ModulePicture(p.module), p.bitmap) << p.module;
        ASSERT_EQ(t.size(), p.areas) << p.module;
        EXPECT_EQ(f->GetClientWnd()->BGBmp().size(), QSize(864, 595));
        // Every page begins with these six links in this order, so the entries particular to a
        // page start at index 6.
        const int common[6] = {3000, 3001, 2630, 2631, 2611, 2632};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(t.at(i).cmdId, common[i]) << p.module;
            EXPECT_EQ(t.at(i).kind, 1);
            EXPECT_EQ(t.at(i).color, 0xF80B05u);
        }
        for (int i = 0; i < t.size(); ++i) // no two areas overlap
            for (int j = i + 1; j < t.size(); ++j) {
                // An area's right and bottom edges are exclusive, while QRect's two-point
                // constructor includes both corners, hence the 1 taken off. An area from 582 to
                // 689 covers columns 582 to 688, and two areas that merely share an edge do not
                // count as overlapping.
                const QRect a(QPoint(t[i].left, t[i].top), QPoint(t[i].right - 1, t[i].bottom - 1));
                const QRect b(QPoint(t[j].left, t[j].top), QPoint(t[j].right - 1, t[j].bottom - 1));
                EXPECT_FALSE(a.intersects(b)) << p.module << ": " << t[i].cmdId << " " << t[j].cmdId;
            }
    }
    auto rectOf = [](const _stHtArea &a) { return QList<int>{a.left, a.top, a.right, a.bottom}; };
    f->OnChgMod(-1);
    const QList<_stHtArea> &home = f->GetClientWnd()->HtAreas();
    EXPECT_EQ(rectOf(home[0]), (QList<int>{582, 529, 689, 543}));
    EXPECT_EQ(rectOf(home[2]), (QList<int>{238, 512, 290, 528}));
    EXPECT_EQ(rectOf(home[4]), (QList<int>{232, 429, 300, 446}));
    EXPECT_EQ(rectOf(home[6]), (QList<int>{65, 89, 158, 113}));
    EXPECT_EQ(home[6].cmdId, 43);
    EXPECT_EQ(home[6].kind, 2);
    EXPECT_EQ(home[6].color, 0u);
    EXPECT_EQ(home[9].cmdId, 221);
    EXPECT_EQ(rectOf(home[9]), (QList<int>{296, 232, 389, 256}));
    EXPECT_EQ(home[23].cmdId, 126);
    EXPECT_EQ(rectOf(home[23]), (QList<int>{709, 187, 802, 211}));
    EXPECT_EQ(rectOf(home[24]), (QList<int>{358, 405, 413, 423}));
    EXPECT_EQ(home[29].cmdId, 3);
    EXPECT_EQ(rectOf(home[29]), (QList<int>{698, 405, 752, 423}));
    f->OnChgMod(2);
    const QList<_stHtArea> &m2 = f->GetClientWnd()->HtAreas();
    // The common links keep their order but not their exact place: this one ends at 529 here and
    // at 528 on the home page.
    EXPECT_EQ(m2[2].bottom, 529);
    EXPECT_EQ(m2[3].left, 404);
    EXPECT_EQ(rectOf(m2[4]), (QList<int>{234, 441, 301, 457}));
    EXPECT_EQ(rectOf(m2[5]), (QList<int>{549, 443, 570, 455}));
    EXPECT_EQ(m2.last().cmdId, 6001);
}

TEST_F(KpAppTest, BoxesCarryTheCaptionsOfTheirDataObjects)
{
    const QString src = qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/data/interface/modpic");
    int boxes = 0;
    for (const QFileInfo &fi : QDir(src).entryInfoList({QStringLiteral("*.txt")})) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // In a box line the third word is the data object's number and the caption starts at
            // the seventh. Captions may contain spaces, so the remaining words are joined again; a
            // run of several spaces comes back as one.
            if (w.size() >= 7 && w[0] == QLatin1String("box")) {
                const quint32 doid = w[2].toUInt();
                // The number indexes g_arrViewAttr on the next line, so an out-of-range one has to
                // stop the test here.
                ASSERT_LT(doid, KP_DO_COUNT) << qPrintable(line);
                EXPECT_EQ(w.mid(6).join(QLatin1Char(' ')), g_arrViewAttr[doid].caption) << qPrintable(fi.fileName());
                ++boxes;
            }
        }
    }
    // The sum is 169. Without this count a wrong source folder would pass, because the loops would
    // find no file and check nothing.
    EXPECT_EQ(boxes, 18 + 17 + 5 + 36 + 7 + 25 + 6 + 42 + 13);
}

TEST_F(KpAppTest, HotAreasSendTheirCommands)
{
    CMainFrame *f = frameWithPicture();
    f->show();
    QStringList opened;
    // The opener is global and this lambda refers to the local list, so it is replaced further
    // down and cleared before the test ends.
    kp::win::SetUrlOpener([&](const QUrl &u) {
        opened << u.toString();
        return true;
    });
    CKpMainClientArea *client = f->GetClientWnd();
    auto click = [&](int cmd) {
        const QList<_stHtArea> &t = client->HtAreas();
        for (const _stHtArea &a : t)
            if (a.cmdId == cmd) {
                // Clicks the middle of the area, converted from picture to viewport coordinates.
                // For 3000 on the home page, 582 to 689 by 529 to 543, that is the point 635, 536.
                QTest::mouseClick(client->viewport(), Qt::LeftButton, {},
                                  client->ToViewport(QPoint((a.left + a.right) / 2, (a.top + a.bottom) / 2)));
                return;
            }
        ADD_FAILURE() << "no area " << cmd;
    };
    click(3000);
    click(2632);
    click(3001);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://www.lumarin.example.com"),
                                   QStringLiteral("https://www.lumarin.example.com"),
                                   QStringLiteral("mailto:service@lumarin.example.com")}));
    // without a desktop program for them the links give their address in a box
    kp::win::SetUrlOpener([](const QUrl &) { return false; });
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        click(3000);
        click(3001);
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_TRUE(boxes.texts().at(0).endsWith(QStringLiteral("https://www.lumarin.example.com")));
        EXPECT_TRUE(boxes.texts().at(1).endsWith(QStringLiteral("service@lumarin.example.com")));
    }
    kp::win::SetUrlOpener({});

    // a box opens its data object: refused without a right, opened with one
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(43);
        EXPECT_EQ(boxes.last().text, QStringLiteral("您没有执行该操作的权限。"));
    }
    // Loading is stubbed to succeed and the view class replaced by a plain page, so what is tested
    // is the path from the click through the rights check to the child frame, not the real view.
    KP_Services().ensureDOLoaded = [](quint32) { return 1; };
    KP_RegisterViewClass(QStringLiteral("CSingleTableView"), [](QWidget *p) { return new PageView(p); });
    g_arrViewAttr[43].granted = 0x8;
    click(43);
    ASSERT_EQ(f->ChildFrames().size(), 1);
    EXPECT_EQ(KP_DOViewOf(f->ChildFrames().first()->GetView())->m_nDOID, 43u);
    // 446 opens without rights; a view class that is missing says so
    KP_RegisterViewClass(QStringLiteral("CConfigView"), {});
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        f->OnCommand(446);
        // in the user's words; the view class goes to the run log
        EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("CConfigView")));
        EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("在本版本中还不能打开。"))) << qPrintable(boxes.last().text);
    }
    KP_RegisterViewClass(QStringLiteral("CConfigView"), [](QWidget *p) { return new PageView(p); });
    f->OnCommand(446);
    // One frame from command 43 and one from this call: the attempt without a view class added
    // none.
    ASSERT_EQ(f->ChildFrames().size(), 2);
    EXPECT_EQ(KP_DOViewOf(f->ChildFrames().last()->GetView())->m_nDOID, 446u);
    KP_InstallSingleTableView();
    KP_InstallConfigView();
}

TEST_F(KpAppTest, ScreenshotsOfTheMainFrame)
{
    CMainFrame *f = frameWithPicture();
    g_strCurrUserName = QStringLiteral("张三");
    f->setWindowTitle(QStringLiteral("Lumarin装饰装修管理软件标准版（正式单机） V2.5 — 我的装饰公司    当前登录用户：张三"));
    f->show();
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
    const QImage home = f->grab().toImage();
    // The grab covers the whole frame, bars included, so the point near the client area's corner
    // is mapped into frame coordinates before its colour is read.
    EXPECT_EQ(home.pixelColor(f->GetClientWnd()->mapTo(f, QPoint(2, 2))), QColor(0xEC, 0xF6, 0xFE));
    EXPECT_TRUE(home.save(buildDir() + QStringLiteral("/screenshots/mainframe_home.png")));
    f->OnChgMod(4);
    EXPECT_TRUE(f->grab().save(buildDir() + QStringLiteral("/screenshots/mainframe_module4.png")));
}

TEST_F(KpAppTest, OwnCommandsCheckTheirRights)
{
    CMainFrame *f = frameWithPicture();
    int ran = 0;
    KP_RegisterAppDialog(65, [&](QWidget *) { ++ran; });
    KP_RegisterAppDialog(12, [&](QWidget *) { ++ran; });
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        f->OnCommand(65);
        f->OnCommand(12);
        // The two refusals differ in their last character: command 65 ends with a full stop,
        // command 12 with an exclamation mark.
        EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("您没有执行该操作的权限。"),
                                              QStringLiteral("您没有执行该操作的权限！")}));
        EXPECT_EQ(ran, 0);
    }
    g_arrViewAttr[65].granted = 0x1;
    g_arrViewAttr[12].granted = 0x1;
    f->OnCommand(65);
    f->OnCommand(12);
    EXPECT_EQ(ran, 2);
    // The registered lambdas refer to the local counter, so both registrations are replaced before
    // the test returns.
    KP_InstallBudgetDialog();
    KP_RegisterAppDialog(12, {});
    // 421 and 442/443 are frame commands, never data-object openings
    MessageBoxScript none;
    EXPECT_TRUE(f->OnCommand(421));
    EXPECT_TRUE(f->OnCommand(442));
    EXPECT_EQ(f->ChildFrames().size(), 0);
}

TEST_F(KpAppTest, SplashAndAboutTexts)
{
    CMainFrame *f = frameWithPicture();
    Q_UNUSED(f);
    CDlgInit splash;
    int done = 0;
    // The one-minute limit is far longer than the test needs, so it is the key press that ends the
    // splash, and the callback must have run exactly once.
    ASSERT_EQ(splash.Show(60000, [&] { ++done; }), 1);
    EXPECT_EQ(splash.Label()->text(), QStringLiteral("装饰装修管理软件标准版  V2.5"));
    EXPECT_EQ(splash.size(), QSize(450, 310));
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
    splash.grab().save(buildDir() + QStringLiteral("/screenshots/splash.png"));
    EXPECT_EQ(KP_DlgTextsThatDoNotFit(&splash), QStringList());
    QTest::keyClick(&splash, Qt::Key_A);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(splash.isVisible());
    kpApp->GetMainWnd()->showMinimized();
    CDlgInit minimised;
    // With the main window minimised the splash declines to show and returns 0.
    EXPECT_EQ(minimised.Show(2000, {}), 0);

    CAboutDlg about;
    EXPECT_EQ(about.Control(3010)->GetText(), QStringLiteral(" 装饰装修管理标准版（正式单机）V2.5"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于Lumarin装饰装修管理软件"));
    // a workstation names the edition it runs in
    for (const auto &[mode, word] : {std::pair{1, "局域网"}, std::pair{2, "网络"}}) {
        // The box takes its wording from the global run mode, so a new one is built for each mode
        // and the old value is put back afterwards.
        const int saved = g_nRunMode;
        g_nRunMode = mode;
        CAboutDlg net;
        EXPECT_EQ(net.Control(3010)->GetText(), QStringLiteral(" 装饰装修管理标准版（正式%1）V2.5").arg(QString::fromUtf8(word)));
        g_nRunMode = saved;
    }
    EXPECT_EQ(about.Control(3010)->GetTxtFont().family(), QStringLiteral("幼圆"));
    EXPECT_EQ(about.Control(3000)->GetText(), QStringLiteral("https://www.lumarin.example.com"));
    EXPECT_EQ(about.Control(3000)->GetUnderLineRect(), QRect(QPoint(0, 11), QPoint(105, 11)));
    EXPECT_EQ(about.Control(2622)->GetBmpIDForMove(), 2208u);
    EXPECT_EQ(about.size(), QSize(346, 256));
    about.show();
    about.grab().save(buildDir() + QStringLiteral("/screenshots/about.png"));
    EXPECT_EQ(KP_DlgTextsThatDoNotFit(&about), QStringList());
    QTest::mouseClick(about.Control(2622), Qt::LeftButton);
    EXPECT_EQ(about.result(), int(QDialog::Accepted));

    // the program's about box opens over the main frame
    QWidget *main = kpApp->GetMainWnd();
    main->showNormal();
    main->setGeometry(200, 100, 1000, 700);
    CAboutDlg over(main);
    over.show();
    // Manhattan length adds the horizontal and vertical offsets: 3 and 1 pixels still pass, 3 and
    // 2 do not.
    EXPECT_LE((over.frameGeometry().center() - main->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(KpAppTest, ConfiguredFieldsOfTheUpgradeSteps)
{
    QString name = QStringLiteral("decoration");
    int exists = 0, created = 0;
    ASSERT_EQ(g_pDataAgent->CheckIfDbExist(name, 1, &exists, &created), 1);
    // Emptying the table first leaves just the two rows inserted below, so the expected lists do
    // not depend on what the template ships.
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("delete from _tq_sysModCfgFlds")));
    ASSERT_TRUE(g_pDataAgent->Execute(
        QStringLiteral("insert into _tq_sysModCfgFlds(doName,fldName) values('mtrlInstock','mtrlInstockId')")));
    ASSERT_TRUE(g_pDataAgent->Execute(
        QStringLiteral("insert into _tq_sysModCfgFlds(doName,fldName) values('provider','prvdName')")));
    // Turns each row into one string of five columns joined by slashes, in the order of their ids.
    // "payRat////10,3" is a name, three empty columns and the length. A failed query gives an
    // empty list, just as no match does.
    auto rows = [](const QString &where) {
        CKpRs rs;
        QStringList out;
        if (!rs.GetRs(QStringLiteral("select fldName,selectVals,defVal,trigAutoLoad,length from _tq_sysModCfgFlds where ")
                      + where + QStringLiteral(" order by modCfgFldId")))
            return out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList v;
            for (short i = 0; i < 5; ++i) {
                QString s;
                rs.GetFldVal(i, s);
                v << s;
            }
            out << v.join(QLatin1Char('/'));
        }
        return out;
    };
    EXPECT_EQ(kpApp->HookAfterDBUPd(0x02000000), 1); // other versions touch nothing
    EXPECT_EQ(rows(QStringLiteral("1=1")).size(), 2);
    // The upgrade adds fields only to objects that already have a row: mtrlInstock goes from one
    // row to six and provider from one to two, each keeping its old row first.
    ASSERT_EQ(kpApp->HookAfterDBUPd(0x02010000), 1);
    EXPECT_EQ(rows(QStringLiteral("doName='mtrlInstock'")),
              (QStringList{QStringLiteral("mtrlInstockId////"), QStringLiteral("mtrlPurchaseId///是/20"),
                           QStringLiteral("transFee////18,3"), QStringLiteral("mtrlFee////18,3"),
                           QStringLiteral("payRat////10,3"), QStringLiteral("isInvt/是|否|/否//4")}));
    EXPECT_EQ(rows(QStringLiteral("doName='provider'")),
              (QStringList{QStringLiteral("prvdName////"), QStringLiteral("prvdType////20")}));
    // objects without configured fields get none
    EXPECT_TRUE(rows(QStringLiteral("doName='mtrlRefund'")).isEmpty());

    // the base-information list names data objects of view kinds 0 to 2 by their index
    kpApp->HandOverCatalogue();
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("delete from _tq_baseInfoTable")));
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into _tq_baseInfoTable(tableName) values('customer')")));
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into _tq_baseInfoTable(tableName) values('noSuchTable')")));
    EXPECT_EQ(kpApp->LoadBIList(), 1);
    // The customer table becomes the index of its data object, 43, as text. The unknown table is
    // left out without making the call fail.
    EXPECT_EQ(g_arrBaseInfo, QStringList{QStringLiteral("43")});
}

TEST_F(KpAppTest, TitleFromTheSystemInformation)
{
    QString name = QStringLiteral("decoration");
    int exists = 0, created = 0;
    ASSERT_EQ(g_pDataAgent->CheckIfDbExist(name, 1, &exists, &created), 1);
    CMainFrame *f = frameWithPicture();
    g_strCurrUserName = QStringLiteral("张三");
    const QString full = QStringLiteral("Lumarin装饰装修管理软件标准版（正式单机） V2.5 — ");
    // Only an explicit "否" drops the program name; an empty setting keeps it, as the last case
    // shows. With a company name four spaces precede the user part, without one a single space,
    // even when nothing stands before it.
    struct Case { const char16_t *show; const char16_t *corp; QString title; } cases[] = {
        {u"是", u"我的装饰公司", full + QStringLiteral("我的装饰公司    当前登录用户：张三")},
        {u"否", u"我的装饰公司", QStringLiteral("我的装饰公司    当前登录用户：张三")},
        {u"否", u"", QStringLiteral(" 当前登录用户：张三")},
        {u"", u"", full + QStringLiteral(" 当前登录用户：张三")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("update sysInfo set showFLInTitle='%1', corpName='%2'")
                                              .arg(QString::fromUtf16(c.show), QString::fromUtf16(c.corp))));
        f->OnSetTitle();
        EXPECT_EQ(f->windowTitle(), c.title);
    }
    // no row: the full prefix and no company
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("delete from sysInfo")));
    f->OnSetTitle();
    EXPECT_EQ(f->windowTitle(), full + QStringLiteral(" 当前登录用户：张三"));
}
