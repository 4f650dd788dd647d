// A small catalogue, fake views and a core application object in a temporary application folder,
// for the tests of start-up, the main frame and the opening of data objects.
#pragma once

#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/KpDocTemplate.h"
#include "core/base/KpFormView.h"
#include "core/shell/KpMainFrame.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/base/DataDefine.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace kpft {

// Data objects of the test catalogue.
enum : quint32 {
    DO_CUSTOMER = 1, // single table, all rights controlled
    DO_FREE = 2,     // single table, nothing controlled
    DO_BILL = 3,     // bill
    DO_STAT = 4,     // statistics list
    DO_CUSTOM = 5,   // custom view 0
    DO_CONFIG = 6,   // configuration record
    DO_BACKUP = 7,   // function item "dataBackup"
    DO_SMS = 8,      // function item of the program
    DO_HIGH = 9,     // only a right outside the mask controlled
    DO_ROLE = 10,
    DO_USER = 11,
    DO_COUNT = 12,
};

// Indexed by object id, hence one slot more than DO_COUNT: slots 0 and 12 are the empty border
// records that buildCatalogue fills with kind and flags -1.
inline _VIEW_ATTR_ g_viewAttr[DO_COUNT + 1];
inline _st_kpModule_ g_modules[3];
inline _VIEW_SPECIAL_ATTR_ g_special[1];

// Writes the whole catalogue anew, so rights that one test granted, or records it altered, do not
// reach the next test.
inline void buildCatalogue()
{
    const quint32 ALL = KP_RIGHT_ALL_CONTROLLED;
    // Assigns a default record before filling it, which also drops the granted rights and the
    // statistics fields of an earlier run.
    auto rec = [](quint32 i, const char16_t *name, const char16_t *caption, int kind, int flags, quint32 controlled) {
        _VIEW_ATTR_ &v = g_viewAttr[i];
        v = _VIEW_ATTR_{};
        v.doName = QString::fromUtf16(name);
        v.caption = QString::fromUtf16(caption);
        v.viewKind = kind;
        v.flags = flags;
        v.controlled = controlled;
    };
    rec(0, u"", u"", -1, -1, ALL);
    rec(DO_CUSTOMER, u"customer", u"客户信息", 0, 0x11, ALL);
    rec(DO_FREE, u"freeInfo", u"公共信息", 0, 0x11, 0);
    rec(DO_BILL, u"projCont", u"工程合同", 2, 0x11, ALL);
    rec(DO_STAT, u"v_stat", u"统计", 4, 0x01, ALL);
    // Has to follow rec for the same object, because rec resets the record and would wipe these
    // two fields.
    g_viewAttr[DO_STAT].statDO = DO_STAT;
    g_viewAttr[DO_STAT].statKind = 2;
    rec(DO_CUSTOM, u"constructLog", u"施工日志", 0, 0x04, ALL);
    rec(DO_CONFIG, u"cfgRec", u"配置", 3, 0x01, ALL);
    rec(DO_BACKUP, u"dataBackup", u"数据备份", 6, 0, ALL);
    rec(DO_SMS, u"sendSMS", u"群发短信", 6, 0, ALL);
    rec(DO_HIGH, u"highOnly", u"高位权限", 0, 0x11, 0x800);
    rec(DO_ROLE, u"kpRole", u"角色管理", 0, 0x01, ALL);
    rec(DO_USER, u"kpUser", u"用户与权限", 0, 0x01, ALL);
    rec(DO_COUNT, u"", u"", -1, -1, ALL);
    g_modules[0] = {0, 1, 4, QStringLiteral("客户管理"), 0};
    g_modules[1] = {1, 5, 9, QStringLiteral("工程管理"), 0};
    g_modules[2] = {2, 0, 0, QString(), 0};
    g_special[0] = {0, QString()};
}

// A browser-hosted view stand-in: records its binding and the pages it is sent to.
class FakePageView : public QWidget, public CKpDOView
{
public:
    // The family comes from the factory that creates the view, so one class serves as form, page
    // and statistics view.
    explicit FakePageView(int family, QWidget *parent = nullptr) : QWidget(parent), m_family(family) {}
    int ViewFamily() const override { return m_family; }
    // Copies the open parameter at the moment of the first update. A later change of m_stOpenParam
    // therefore cannot hide what the view was opened with.
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        firstParam = m_stOpenParam;
    }
    // Only notes the address; no page is loaded, so a test can compare the list of addresses
    // without a browser.
    void NavigateTo(const QString &address) override { pages.append(address); }
    void OnNav() override { ++navCalls; }

    int m_family;
    int initialUpdates = 0;
    int navCalls = 0;
    _stViewOpenParam firstParam;
    QStringList pages;
};

// The using declarations make these base members callable from the fixture and the tests, and the
// two overrides turn effects on the running program into values a test can read.
class TestCoreApp : public CKpCoreApp
{
public:
    using CKpCoreApp::AddCustomDT;
    using CKpCoreApp::InitCore;
    using CKpCoreApp::SetGblArrAddr;
    // Counts instead of ending the event loop, which the test program still needs for the tests
    // that follow.
    void QuitLoop() override { ++quits; }
    // Records the id first and then reports only ID_APP_ABOUT as handled, so the list also holds
    // the commands that were turned down.
    bool OnCommand(unsigned id) override
    {
        commands << id;
        return id == ID_APP_ABOUT;
    }
    int quits = 0;
    QList<unsigned> commands; // commands the frame passed on
};

// Filled by the service lambdas of SetUp. Since they share one list, a test can check the order
// between different services and not just that each was called.
struct Calls
{
    QStringList log; // service calls in order
};

// Builds the application in a fixed order: folder, catalogue, services, application object, view
// factories, frame. The lambdas hold this fixture's address, and TearDown takes them out again
// before the fixture goes away.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cwd = QDir::currentPath();
        kp::sys::AppPaths::setAppFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("temp"));
        buildCatalogue();
        // Starts from an empty service table, so a service set by an earlier test cannot be called
        // here with a fixture that no longer exists.
        KP_Services() = KpCoreServices();
        KpCoreServices &s = KP_Services();
        // Logs the id, "load 3" for DO_BILL for example. loadOk is read at the call, so a test can
        // set it to 0 after SetUp to play an object that fails to load.
        s.ensureDOLoaded = [this](quint32 doid) {
            calls.log << QStringLiteral("load %1").arg(doid);
            return loadOk ? 1 : 0;
        };
        // Sets the current user only on success, before returning. With loginOk at 0 the user
        // globals stay as they were, as after a cancelled login.
        s.loginDialog = [this](QWidget *) {
            calls.log << QStringLiteral("login");
            if (loginOk) {
                g_strCurrUserID = QStringLiteral("1");
                g_strCurrUserName = QStringLiteral("张三");
            }
            return loginOk;
        };
        s.writeUserLog = [this](const QString &op, const QString &res, const QString &) {
            calls.log << QStringLiteral("userlog %1 %2").arg(op, res);
        };
        s.loginServerLogout = [this] { calls.log << QStringLiteral("lslogout"); };
        s.closeCardReader = [this] { calls.log << QStringLiteral("closeCard"); };
        s.closePhoneBox = [this] { calls.log << QStringLiteral("closePhone"); };
        s.scheduleBackup = [this] { calls.log << QStringLiteral("scheduleBackup"); };
        s.showDueReminders = [this] { calls.log << QStringLiteral("reminders"); };

        _stProduct p;
        p.title = QStringLiteral("Lumarin装饰装修管理软件");
        // The process id keeps the product code different between test programs that run at the
        // same time.
        p.productCode = QStringLiteral("kptest%1").arg(QCoreApplication::applicationPid());
        p.edition = QStringLiteral("标准版");
        p.version = QStringLiteral("2.5.0.0");
        p.systemName = QStringLiteral("decoration");
        p.soDOID = 0;
        product = p;
        app = std::make_unique<TestCoreApp>();
        // The application gets a pointer, so the product is a member of the fixture; the local p
        // ends with SetUp.
        app->SetProductAttr(&product);
        app->SetKpUserDOID(DO_USER);
        app->SetGblArrAddr(DO_COUNT, 2, g_viewAttr, g_special, g_modules);
        app->AddCustomDT(QStringLiteral("CMtrlRiStlView"), [](QWidget *parent) {
            return new FakePageView(KP_VF_FORM, parent);
        });
        // These three class names share the page family, while CLVStatView below gets its own.
        // Tests tell the kinds of view apart by ViewFamily, not by class.
        for (const char *cls : {"CSingleTableView", "CMainDetailView", "CConfigView"})
            KP_RegisterViewClass(QString::fromLatin1(cls), [](QWidget *parent) {
                return new FakePageView(KP_VF_PAGE, parent);
            });
        KP_RegisterViewClass(QStringLiteral("CLVStatView"),
                             [](QWidget *parent) { return new FakePageView(KP_VF_STAT, parent); });
        // Held in a QPointer, which turns null if the frame is destroyed during a test. The delete
        // in TearDown then does nothing instead of freeing it twice.
        frame = new CKpMainFrame;
        frame->resize(1000, 700);
        frame->LoadFrame();
        frame->OnChangeLook(1);
        app->SetMainWnd(frame);
        setWinForMod(1);
    }

    // The frame goes before the application object it was set into, and the services are emptied
    // last, so calls made while the two are destroyed still find them.
    void TearDown() override
    {
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        delete frame.data();
        app.reset();
        KP_Services() = KpCoreServices();
        g_nRunMode = 0;
        QDir::setCurrent(cwd);
    }

    // Sets both the configuration file and the global. The frame already exists when SetUp calls
    // this, so the file alone would come too late for a value read at construction.
    void setWinForMod(int v)
    {
        CKpConfig::SetConfigInt(g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"),
                                QStringLiteral("main"), QStringLiteral("winForMod"), v);
        g_nWinForMod = v;   // as the navigation bar reads it at construction
    }
    // Replaces the granted mask and does not add to it: granting 0x1 and then 0x2 leaves 0x2.
    void grant(quint32 doid, quint32 rights) { g_viewAttr[doid].granted = rights; }
    void login()
    {
        g_strCurrUserID = QStringLiteral("1");
        g_strCurrUserName = QStringLiteral("张三");
    }
    // Gives null when the frame holds a view that is not a FakePageView. The frame itself must not
    // be null.
    FakePageView *viewOf(CKpChildFrame *f) { return dynamic_cast<FakePageView *>(f->GetView()); }
    // Null for no child frame and also for two or more, so a test that expects one view notices a
    // second one as well.
    FakePageView *onlyView()
    {
        const auto frames = frame->ChildFrames();
        return frames.size() == 1 ? viewOf(frames.first()) : nullptr;
    }

    QTemporaryDir dir;
    QString cwd;
    _stProduct product;
    std::unique_ptr<TestCoreApp> app;
    QPointer<CKpMainFrame> frame;
    Calls calls;
    // Both flags are the answers of the services above: 1 for success, 0 for failure.
    int loginOk = 1;
    int loadOk = 1;
};

} // namespace kpft
