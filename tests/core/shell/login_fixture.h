// A small catalogue with users, roles, branches and ID settings on a real database (SQLite file or
// the test server's PostgreSQL), a core application object, and the login state reset between tests.
#pragma once

#include "core/shell/DlgLogin.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/SOInfo.h"
#include "core/base/SysInfo.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/MD5Checksum.h"
#include "core/base/DataDefine.h"
#include "platform/sys/AppPaths.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PgServer.h"
#include "tests/common/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kplt {

// Gives login tests a disposable world: a temporary application folder, a freshly built schema on
// the chosen engine, a small catalogue in global arrays and an application object started on top
// of them. The constants below index g_va, so the numbers, the buildCatalogue rows and the object
// ranges in g_mods have to change together. SetUp fills the globals first and starts the
// application last, because the application is handed the arrays and the product record before
// InitCore. Tests then add rows through the data agent and read results back from the same
// globals. TearDown takes everything apart again, since global state would otherwise reach the
// next test.
enum : quint32 {
    DO_CUST = 1,    // module 0
    DO_PROJECT = 2, // the branch object, module 0
    DO_STAFF = 3,   // module 1
    DO_IDINFO = 4,
    DO_ROLE = 5,
    DO_USER = 6,
    DO_COUNT = 7,
};

// One slot more than DO_COUNT, because buildCatalogue writes a blank record at index 0 and another
// at index DO_COUNT. With DO_COUNT = 7 that makes 8 slots, of which 1 to 6 are real objects.
inline _VIEW_ATTR_ g_va[DO_COUNT + 1];
inline _st_kpModule_ g_mods[3];
inline _VIEW_SPECIAL_ATTR_ g_spec[1];

inline void buildCatalogue()
{
    auto rec = [](quint32 i, const char16_t *name, const char16_t *caption) {
        // The whole record is replaced, so rights that a login in an earlier test left in the
        // global array do not survive into this one.
        g_va[i] = _VIEW_ATTR_{};
        g_va[i].doName = QString::fromUtf16(name);
        g_va[i].caption = QString::fromUtf16(caption);
        g_va[i].viewKind = 0;
        g_va[i].flags = 1;
        g_va[i].controlled = KP_RIGHT_ALL_CONTROLLED;
    };
    rec(0, u"", u"");
    rec(DO_CUST, u"customer", u"客户信息");
    rec(DO_PROJECT, u"project", u"工程信息");
    rec(DO_STAFF, u"staff", u"员工信息");
    rec(DO_IDINFO, u"idInfo", u"编号设置");
    rec(DO_ROLE, u"kpRole", u"角色管理");
    rec(DO_USER, u"kpUser", u"用户与权限");
    rec(DO_COUNT, u"", u"");
    // The second and third numbers are the first and last object of the module: module 0 covers
    // objects 1 to 2, module 1 covers object 3 alone. Objects 4 to 6 belong to no module here. The
    // third row is blank, and SetUp passes 2 along with this array.
    g_mods[0] = {0, 1, 2, QStringLiteral("客户管理"), 0};
    g_mods[1] = {1, 3, 3, QStringLiteral("员工管理"), 0};
    g_mods[2] = {2, 0, 0, QString(), 0};
    g_spec[0] = {0, QString()};
}

// A field list as the loader makes it (one array).
inline _st_adbdd_field_ *fields(std::initializer_list<std::pair<const char *, const char16_t *>> list)
{
    // All nodes live in one allocation that passes to the caller as a bare pointer to the first.
    // Releasing it takes one delete[] on that pointer, not a delete for each node.
    auto *arr = new _st_adbdd_field_[list.size()];
    int i = 0;
    for (const auto &[name, caption] : list) {
        arr[i].fldName = QString::fromLatin1(name);
        arr[i].fldCNName = QString::fromUtf16(caption);
        // The type comes from the name alone: "separater" and names beginning with it get the
        // separater type, while "projectId" becomes varchar.
        arr[i].dataType = arr[i].fldName.startsWith(QLatin1String("separater")) ? QStringLiteral("separater")
                                                                                 : QStringLiteral("varchar");
        // The previous node is linked once the current one exists, so the chain follows the order
        // of the list: for projectId and projectName, arr[0].next points to arr[1], and the last
        // node's next keeps its initial value.
        if (i > 0)
            arr[i - 1].next = &arr[i];
        ++i;
    }
    return arr;
}

// Makes the two protected set-up calls reachable for the fixture and turns the start hooks into
// switches. A test sets navResult or appInitResult to 0 to have the login refused at that stage,
// and reads appInits to see that the start hook ran. QuitLoop does nothing, so a quit request has
// no effect on the test program.
class TestApp : public CKpCoreApp
{
public:
    using CKpCoreApp::InitCore;
    using CKpCoreApp::SetGblArrAddr;
    int OnAppInit() override { ++appInits; return appInitResult; }
    int OnBeforeLoadNavBar() override { return navResult; }
    void QuitLoop() override {}
    int appInits = 0;
    int appInitResult = 1;
    int navResult = 1;
};

// The kpUser table holds this digest instead of the typed text, so addUser has to hash in the same
// way as the login does. Hashing also makes passwords case-sensitive, and the 32 hex digits of MD5
// just fill the password column.
inline QString digest(const QString &pwd)
{
    return CMD5Checksum::DigestHexOfText(pwd);
}

class LoginTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    bool pg() const { return GetParam() == DbEngine::Postgres; }

    // A failed assertion or a skip leaves this method early, and googletest still calls TearDown.
    // TearDown therefore has to cope with members that are still null.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kp::sys::AppPaths::setAppFolder(dir.path());
        g_strAppPath = dir.path();
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QDir(dir.path()).mkpath(QStringLiteral("temp"));
        QDir(dir.path()).mkpath(QStringLiteral("config/sys"));
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strDbName = QStringLiteral("kplogin");
        g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
        g_nDbKind = pg() ? 3 : 0;
        g_nRunMode = pg() ? 1 : 0;
        // The call also supplies db, which the fixture does not own: TearDown just sets it to
        // null. A PostgreSQL server that cannot be reached skips the test instead of failing it.
        const DbConnectParams p = TestDb::SystemDbParams(pg(), QStringLiteral("kp_login"), db);
        if (pg() && !db->ok())
            GTEST_SKIP() << qPrintable(db->error());
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        ASSERT_TRUE(TestDb::ResetSchema(*c, pg(), QString::fromUtf8(kSchema), &err)) << qPrintable(err.message);
        // The connection that built the schema is let go before the agent is created, so tests do
        // not share it.
        c.reset();
        // FirstRunHint adds a user with these same credentials and expects the dialog to fill them
        // in from here, so the two places must stay equal.
        CKpConfig::SetConfigString(g_strAppPath + QStringLiteral("\\config\\sys\\initMgr"), QStringLiteral("main"),
                                   QStringLiteral("userID"), QStringLiteral("admin"));
        CKpConfig::SetConfigString(g_strAppPath + QStringLiteral("\\config\\sys\\initMgr"), QStringLiteral("main"),
                                   QStringLiteral("password"), QStringLiteral("qorvt"));

        log = std::make_unique<CDiagnose>(dir.path());
        // The global borrows the object that the unique_ptr owns, as does g_pDataAgent below.
        // TearDown clears the global before it frees the object.
        g_pDiagnose = log.get();
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();

        KP_Services() = KpCoreServices();
        KP_Services().checkDatabase = [](int) { return 1; };
        buildCatalogue();
        _stProduct prod;
        prod.title = QStringLiteral("Lumarin装饰装修管理软件");
        // The process ID keeps the product codes of two test programs running at the same time
        // apart.
        prod.productCode = QStringLiteral("kplogin%1").arg(QCoreApplication::applicationPid());
        prod.version = QStringLiteral("2.5.0.0");
        prod.systemName = g_stDbEnv.strDbName;
        prod.runMode = g_nRunMode;
        prod.dbKind = g_nDbKind;
        // LoginTest leaves multi false and gets object 0 with singleSO 1. LoginSOTest gets
        // DO_PROJECT, which is 2, with singleSO 0.
        prod.soDOID = multi ? quint32(DO_PROJECT) : 0u;
        prod.singleSO = multi ? 0 : 1;
        app = std::make_unique<TestApp>();
        app->SetProductAttr(&prod);
        app->SetKpUserDOID(DO_USER);
        app->SetGblArrAddr(DO_COUNT, 2, g_va, g_spec, g_mods);
        KP_SetDOFields(DO_PROJECT, fields({{"projectId", u"工程编号"}, {"projectName", u"工程名称"}}));
        KP_SetDOFields(DO_IDINFO, fields({{"idInfoId", u"编号"}, {"separater", u""}, {"billNoType", u"单号格式"},
                                          {"prefix", u"前缀"}, {"stockType", u"库存格式"}}));
        g_nIdInfoDOID = DO_IDINFO;
        ASSERT_EQ(app->InitCore(), 1);
        // A return of 1 from InitCore does not yet mean that initialisation is over, so the test
        // body waits for the event, with a limit so that a hang becomes a failure.
        ASSERT_TRUE(app->WaitInitEvent(5000));
    }

    // Works backwards from SetUp: the application goes first, while the agent and the log are
    // still there, then the agent, then the log.
    void TearDown() override
    {
        app.reset();
        // Drops hooks that a test installed. AppHooksKeepTheDialogOpen, for one, leaves a lambda
        // that refers to a local variable which no longer exists by now.
        KP_Services() = KpCoreServices();
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        g_arrSOList.clear();
        g_arrSOSelList.clear();
        g_strSOSelIdList.clear();
        g_strSOSelNameList.clear();
        g_mapIdInfo.clear();
        g_nIdInfoDOID = 0;
        g_pDataAgent = nullptr;
        agent.reset();
        g_pDiagnose = nullptr;
        log.reset();
        db = nullptr;
        g_stDbEnv = _stDbEnv();
        g_nDbKind = 0;
        g_nRunMode = 0;
    }

    int exec(const QString &sql) { return agent->Execute(sql, 0); }
    QString one(const QString &sql)
    {
        CKpRs rs;
        QString v;
        if (!rs.GetRs(sql) || rs.IsEOF())
            return QStringLiteral("<none>");
        rs.GetFldVal(short(0), v);
        return v;
    }
    // Roles and branches are comma-separated names, as the login reads them. Apostrophes are
    // doubled in the ID, name and roles, so O'Neil is sent as O''Neil, but branches go in as they
    // are and must not contain one. A failed insert ends this helper, not the calling test.
    void addUser(const QString &id, const QString &name, const QString &pwd, const QString &roles = QString(),
                 const QString &branches = QString())
    {
        ASSERT_EQ(exec(QStringLiteral("insert into kpUser (userID,password,userName,roleName,projectName) values "
                                      "('%1','%2','%3','%4','%5')")
                           .arg(QString(id).replace(u'\'', QLatin1String("''")), digest(pwd),
                                QString(name).replace(u'\'', QLatin1String("''")),
                                QString(roles).replace(u'\'', QLatin1String("''")), branches)),
                  1);
    }
    // The rights are bits added into one number: 9 is 8 + 1. User and object name are not escaped,
    // so pass plain ones.
    void addRight(const QString &user, const QString &doName, int rights)
    {
        ASSERT_EQ(exec(QStringLiteral("insert into kpRights (userId,doName,rights) values ('%1','%2',%3)")
                           .arg(user, doName)
                           .arg(rights)),
                  1);
    }
    QString interMain() const { return g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain"); }
    // The saved form is each branch ID followed by a comma, such as "1,2,", without quotes.
    QString savedSelection() const
    {
        QString v;
        CKpConfig::GetConfigStr(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), v, 2048);
        return v;
    }

    // The same script is run for both engines. The version row equals the product version set in
    // SetUp, so the version check lets logins through until a test changes it.
    static constexpr const char *kSchema =
        "create table _tq_kpSys (dbVer text(30));"
        "insert into _tq_kpSys values ('2.5.0.0');"
        "create table _tq_waitSyn (waitSynId counter primary key, transID text(36), soID text(50), orderInTrans long,"
        " opStmt memo, synStatus long default 0, opTime datetime);"
        "create table _tq_userLog (userLogId counter primary key, userID text(20), userName text(20), IsrcIP text(40),"
        " srcIP text(40), op text(20), opRes text(20), logDesc text(255), logTime datetime default now());"
        "create table kpUser (userID text(20) not null primary key, password text(32), userName text(20),"
        " roleName text(255), projectName memo, deptName text(50), operator text(20));"
        "create table kpRole (roleId text(20) not null primary key, roleName text(50), projectName memo, operator text(20));"
        "create table kpRights (userId text(20) not null, doName text(64) not null, rights long);"
        "create table kpRoleRights (roleId text(20) not null, doName text(64) not null, rights long);"
        "create table project (projectId text(20) not null primary key, projectName text(100), isEnable text(4));"
        "create table idType (idType long not null primary key, vcTag text(20), idTypeName text(30));"
        "create table idInfo (idInfoId counter primary key, separater text(4), billNoType text(10), prefix text(10),"
        " stockType text(10));"
        "create table sysInfo (sysInfoId counter primary key, corpName text(100), siteId text(20), siteName text(50),"
        " beMainSite text(4), showFLInTitle text(4), mTFldNameAlign text(10), disFL text(4), logoImg longbinary,"
        " logoImgFExt text(10));";

    // Declared first and therefore destroyed last, so the folder is removed after the log, agent
    // and application are gone.
    QTemporaryDir dir;
    bool multi = false;
    TestDb *db = nullptr;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
    std::unique_ptr<TestApp> app;
};

// The same with branches (the product's branch object is the project table).
class LoginSOTest : public LoginTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which reads the flag while it fills the product
        // record.
        multi = true;
        LoginTest::SetUp();
    }
};

// TEST_P bodies run only for suites instantiated through this macro, once for each engine, with
// the engine's name in the test name.
#define KP_LOGIN_ENGINES(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), \
                             [](const auto &info) { return std::string(TestDb::engineName(info.param)); })

} // namespace kplt
