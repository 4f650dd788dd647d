// The network edition as a user starts it: `scripts/run --server --prepare` lays out an application
// folder with a trial database server (and, with --login-server, the login server beside it); the
// program started in that folder takes its edition from the folder's settings, the initial manager
// logs in through the dialog, a customer and a consultation are typed, saved, listed and modified (the
// first pages after the login show every picture of their command rows, in the first frame that shows
// the rows' text).
// Settings that cannot be followed and a server that cannot be reached offer the single workstation.
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "core/data/KpEdition.h"
#include "core/shell/DlgLogin.h"
#include "core/shell/LsConnection.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace edition_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;

enum : quint32 { DO_CUSTOMER = 43, DO_CONSUL = 45 };

// Goes in with every page: at each frame the page paints, whether its command row's text shows (its
// links laid out, the page not transparent) and whether all of the row's pictures are loaded; a change
// of either (or a new written document) is kept in window.__kpRowFrames as [document, text, pictures].
const char *const kRowFrameRecorder = R"JS(
(function () {
    var log = window.__kpRowFrames = [], body = null, doc = 0, last = '';
    function tick() {
        if (document.body !== body) {
            body = document.body;
            ++doc;
        }
        var imgs = document.querySelectorAll('a img');
        if (imgs.length && body) {
            var text = getComputedStyle(body).opacity !== '0' && getComputedStyle(document.documentElement).opacity !== '0';
            var loaded = true;
            for (var i = 0; i < imgs.length; ++i) {
                var a = imgs[i].closest('a');
                if (!a || !a.offsetWidth || !a.textContent.trim())
                    text = false;
                if (!imgs[i].complete || !(imgs[i].naturalWidth > 0))
                    loaded = false;
            }
            var s = doc + '/' + text + '/' + loaded;
            if (s !== last) {
                last = s;
                log.push([doc, text ? 1 : 0, loaded ? 1 : 0]);
            }
        }
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
})();
)JS";

class EditionPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        // the trial server runs as the postgres user when the tests run as root: it must reach the folder
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
        appDir = base.filePath(QStringLiteral("app"));
        cwd = QDir::currentPath();
    }
    void TearDown() override
    {
        if (kpApp) {
            if (QWidget *w = kpApp->GetMainWnd())
                delete w;
            kpApp->ExitInstance();
            kpApp.reset();
        }
        frame = nullptr;
        kp::html::WebDocument::setPageScriptForTest(QString());
        TheLsConnection().SetCallWaitLimit(600000);
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        g_stDbEnv = _stDbEnv();
        g_nRunMode = 0;
        g_nDbKind = 0;
        for (auto &va : g_arrViewAttr)
            va.granted = 0;
        QDir::setCurrent(cwd);
        if (QFile::exists(appDir + QStringLiteral("/pgdata")))
            runScript({QStringLiteral("--server"), QStringLiteral("--stop")});
    }

    // scripts/run on the build as it is, in the test's application folder; its exit code.
    int runScript(const QStringList &args, QString *out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KP_NO_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("KP_BUILD_DIR"), kp::test::buildDir());
        env.insert(QStringLiteral("KP_APP_DIR"), appDir);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/run"), args);
        if (!p.waitForFinished(180000))
            p.kill();
        const QString text = QString::fromLocal8Bit(p.readAll());
        if (out)
            *out = text;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The initial manager types the account and OK; no branch chosen (the question answered OK).
    static void logInAsManager(CDlgLogin *dlg, const QString &picture)
    {
        dlg->UserEdit()->setText(CDlgLogin::InitMgrID());
        dlg->PwdEdit()->setText(CDlgLogin::InitMgrPassword());
        EXPECT_TRUE(SaveScreenshot(dlg, picture));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        dlg->OnOK();
    }
    // The program in the application folder as `kp` starts it there: the settings of the folder, the
    // splash, the start-up worker, the login dialog.
    void startProgram(const QString &loginPicture)
    {
        QDir::setCurrent(appDir);
        kp::sys::AppPaths::setAppFolder(appDir);
        // the program gives the pages' resource scheme its folder itself, as at a start
        kp::html::WebDocument::setResourceRoot(QString());
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
        TheLsConnection().SetCallWaitLimit(10000);
        kp::test::OnLoginDialog([loginPicture](CDlgLogin *dlg) { logInAsManager(dlg, loginPicture); });
        ASSERT_EQ(kpApp->InitInstance(), 1);
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, 30000));
        ASSERT_TRUE(pumpUntil([&] { return !g_strCurrUserID.isEmpty() && kpApp->MainFrame() && kpApp->MainFrame()->isVisible(); }, 30000));
        frame = kpApp->MainFrame();
        frame->resize(1100, 760);
        kp::test::SettlePage();
    }
    QString currentDatabase()
    {
        CKpRs rs;
        QString v;
        if (!rs.GetRs(QStringLiteral("select current_database()")) || rs.IsEOF())
            return QString();
        rs.GetFldVal(short(0), v);
        return v;
    }
    // Saves the modify page with its link: "保存成功！".
    static void saveModified(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.texts().value(0), QStringLiteral("保存成功！")) << qPrintable(boxes.texts().join(u'|'));
        kp::test::SettlePage();
    }

    // Every picture of the page, the command row's icons among them, loaded (none broken).
    static void expectPicturesShown(CCtrlAndWBView *v)
    {
        EXPECT_TRUE(pumpUntil([&] {
            return js(v, QStringLiteral("Array.from(document.images).every(function(i){return i.complete;})")) == QLatin1String("true");
        }, kp::test::kPageIdleCapMs));
        EXPECT_NE(js(v, QStringLiteral("String(document.querySelectorAll('a img').length)")), QStringLiteral("0")) << "no command icon";
        EXPECT_EQ(js(v, QStringLiteral("Array.from(document.images).filter(function(i){return !(i.naturalWidth > 0);})"
                                       ".map(function(i){return i.getAttribute('src');}).join(' ')")).toStdString(),
                  "");
    }
    // In no frame the page painted did its command row's text show without all of its pictures.
    void expectIconsWithTheirText(CCtrlAndWBView *v, const QString &picture)
    {
        kp::test::SettlePage();
        const QJsonArray frames = QJsonDocument::fromJson(js(v, QStringLiteral("JSON.stringify(window.__kpRowFrames||[])")).toUtf8()).array();
        ASSERT_FALSE(frames.isEmpty()) << "no frame with a command row recorded";
        const int doc = frames.last().toArray().at(0).toInt();
        int shown = 0;
        for (const QJsonValue &f : frames) {
            const QJsonArray a = f.toArray();
            if (a.at(0).toInt() != doc || !a.at(1).toInt())
                continue;
            ++shown;
            EXPECT_EQ(a.at(2).toInt(), 1) << "the command row's text painted before its pictures loaded: "
                                          << QJsonDocument(frames).toJson(QJsonDocument::Compact).toStdString();
            break;
        }
        EXPECT_EQ(shown, 1) << "the command row never shown";
        EXPECT_TRUE(SaveScreenshot(frame, picture));
    }

    // A customer and a consultation of that customer entered, saved, listed, opened and changed; the
    // first two pages after the login with their pictures.
    void customerAndConsultation(const QString &tag)
    {
        const QString name = QStringLiteral("蓝湾花园业主") + tag;
        auto *cust = openDO<CSingleTableView>(DO_CUSTOMER, "custName");
        ASSERT_TRUE(cust);
        expectPicturesShown(cust);
        typeInto(cust, "custName", name);
        typeInto(cust, "mobile", QStringLiteral("13912345678"));
        EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_%1_customer_input").arg(tag)));
        saveAndStay(cust);
        const QStringList ids = rows(QStringLiteral("select custId from customer where custName='%1'").arg(name));
        ASSERT_EQ(ids.size(), 1);
        EXPECT_FALSE(ids.first().isEmpty());
        ASSERT_GE(queryAll(cust), 1);
        int row = -1;
        for (int r = 0; r < cust->GetList()->GetItemCount() && row < 0; ++r)
            if (listRowShows(cust, r, name))
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_%1_customer_list").arg(tag)));
        openRow(cust, row);
        typeInto(cust, "mobile", QStringLiteral("13800000000"));
        saveModified(cust);
        EXPECT_EQ(rows(QStringLiteral("select mobile from customer where custId='%1'").arg(ids.first())), QStringList{QStringLiteral("13800000000")});
        expectNoScriptErrors(cust);

        auto *bill = openDO<CMainDetailView>(DO_CONSUL, "custName");
        ASSERT_TRUE(bill);
        expectPicturesShown(bill);
        typeInto(bill, "custName", name);
        typeInto(bill, "custId", ids.first());
        typeInto(bill, "consulCtnt", QStringLiteral("问价"));
        typeInto(bill, "receiver", QStringLiteral("张三"));
        typeInto(bill, "visitor_0", QStringLiteral("李四"));
        typeInto(bill, "visitCtnt_0", QStringLiteral("电话回访"));
        EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_%1_consultation_input").arg(tag)));
        saveAndContinue(bill);
        const QStringList bills = rows(QStringLiteral("select custConsulId from custConsul where custId='%1'").arg(ids.first()));
        ASSERT_EQ(bills.size(), 1);
        ASSERT_GE(queryAll(bill), 1);
        EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_%1_consultation_list").arg(tag)));
        row = -1;
        for (int r = 0; r < bill->GetList()->GetItemCount() && row < 0; ++r)
            if (listRowShows(bill, r, bills.first()))
                row = r;
        ASSERT_GE(row, 0);
        openRow(bill, row);
        EXPECT_EQ(js(bill, QStringLiteral("frmMain.custConsulId.value")), bills.first());
        typeInto(bill, "receiver", QStringLiteral("王五"));
        saveModified(bill);
        EXPECT_EQ(rows(QStringLiteral("select receiver from custConsul where custConsulId='%1'").arg(bills.first())), QStringList{QStringLiteral("王五")});
        EXPECT_EQ(rows(QStringLiteral("select visitor from custConsulDet where custConsulId='%1'").arg(bills.first())), QStringList{QStringLiteral("李四")});
        EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_%1_consultation_modified").arg(tag)));
        expectNoScriptErrors(bill);
    }

    QTemporaryDir base;
    QString appDir;
    QString cwd;
    std::unique_ptr<CKpApp> kpApp;
};

TEST_P(EditionPage, DirectOnTheTrialServerThenThroughTheLoginServer)
{
    QString out;
    ASSERT_EQ(runScript({QStringLiteral("--server"), QStringLiteral("--prepare")}, &out), 0) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("trial database server made in"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("created postgresql://postgres@127.0.0.1:"))) << qPrintable(out);
    startProgram(QStringLiteral("edition_direct_login"));
    EXPECT_EQ(g_nRunMode, 1);
    EXPECT_EQ(g_nDbKind, 3);
    EXPECT_EQ(currentDatabase(), QStringLiteral("kp_trial"));
    EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_direct_mainframe")));
    customerAndConsultation(QStringLiteral("direct"));
    TearDown();

    // the same folder through the login server: the trial server is there already with its data
    ASSERT_EQ(runScript({QStringLiteral("--server"), QStringLiteral("--login-server"), QStringLiteral("--prepare")}, &out), 0) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("is there already"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("login server runs on 127.0.0.1:"))) << qPrintable(out);
    startProgram(QStringLiteral("edition_ls_login"));
    EXPECT_EQ(g_nRunMode, 2);
    EXPECT_EQ(TheLsConnection().IsLoggedIn(), 1);
    EXPECT_EQ(currentDatabase(), QStringLiteral("kp_trial"));
    // what the first run saved is there
    EXPECT_EQ(rows(QStringLiteral("select count(*) from customer where custName='蓝湾花园业主direct'")), QStringList{QStringLiteral("1")});
    customerAndConsultation(QStringLiteral("ls"));
    QFile log(appDir + QStringLiteral("/log/lsserver.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("login of 系统管理员 (%1)").arg(CDlgLogin::InitMgrID())));
}

// Settings that cannot be followed, and a server that cannot be reached: the message at start-up and
// the offer of the single workstation; taken, the program starts on its SQLite database.
TEST_P(EditionPage, BadSettingsOfferTheSingleWorkstation)
{
    // the folder as the layout leaves it, without the direct edition's server settings
    QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"), {kp::test::buildDir(), appDir});
    auto edition = [&](int runMode, int dbKind) {
        CKpConfig::SetConfigInt(KP_EditionFile(appDir), QStringLiteral("main"), QStringLiteral("runMode"), runMode);
        CKpConfig::SetConfigInt(KP_EditionFile(appDir), QStringLiteral("main"), QStringLiteral("dbKind"), dbKind);
    };
    edition(1, 3);
    QDir::setCurrent(appDir);
    kp::sys::AppPaths::setAppFolder(appDir);
    KP_Services() = KpCoreServices();
    KP_HookerServices() = KpHookerServices();
    KP_InstallServices();
    {
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        EXPECT_EQ(kpApp->InitInstance(), 0);
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("kp_dbcfg"))) << qPrintable(boxes.last().text);
        EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("是否以单机版（本机数据库）启动？")));
        kpApp->ExitInstance();
        kpApp.reset();
    }
    // a server that refuses the connection (nothing listens on the port): its message, then the offer
    _stConnCfg cfg;
    cfg.field[1] = QStringLiteral("127.0.0.1,1");
    cfg.field[2] = QStringLiteral("kp");
    cfg.field[4] = QStringLiteral("company");
    ASSERT_TRUE(CKpConfig::WriteConnCfg(appDir + QStringLiteral("\\config\\sys\\db\\kp_dbcfg"), cfg));
    QStringList texts;
    {
        MessageBoxScript boxes;
        // the gateway's two boxes, the offer, then what the single workstation shows
        boxes.answer(IDOK).answer(IDOK).answer(IDYES).answerRest(IDOK);
        bool dialog = false;
        kp::test::OnLoginDialog([&](CDlgLogin *dlg) {
            dialog = true;
            dlg->OnCancel();
        });
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
        EXPECT_EQ(g_nRunMode, 1);
        ASSERT_EQ(kpApp->InitInstance(), 1);
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, 30000));
        ASSERT_TRUE(pumpUntil([&] { return dialog; }, 30000));
        texts = boxes.texts();
    }
    ASSERT_GE(texts.size(), 2) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts.value(1).startsWith(QStringLiteral("无法连接数据库服务器"))) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts.value(2).endsWith(QStringLiteral("是否以单机版（本机数据库）启动？"))) << qPrintable(texts.join(u'|'));
    // on the single workstation's database now
    EXPECT_EQ(g_nRunMode, 0);
    EXPECT_EQ(g_nDbKind, 0);
    EXPECT_EQ(kpApp->InitResult(), 1);
    EXPECT_TRUE(QFile::exists(appDir + QStringLiteral("/data/decoration.db")));
}

// Through a login server that does not run: the login dialog says the link failed; the user may
// leave it (and start the single workstation with scripts/run).
TEST_P(EditionPage, LoginServerDownIsSaidAtTheLoginDialog)
{
    QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"), {kp::test::buildDir(), appDir});
    CKpConfig::SetConfigInt(KP_EditionFile(appDir), QStringLiteral("main"), QStringLiteral("runMode"), 2);
    CKpConfig::SetConfigInt(KP_EditionFile(appDir), QStringLiteral("main"), QStringLiteral("dbKind"), 3);
    _stConnCfg ls;
    ls.field[1] = QStringLiteral("127.0.0.1");
    ls.field[4] = QStringLiteral("1");   // nothing listens there
    ASSERT_TRUE(CKpConfig::WriteConnCfg(appDir + QStringLiteral("\\config\\sys\\inter\\lsCnfg"), ls));
    QDir::setCurrent(appDir);
    kp::sys::AppPaths::setAppFolder(appDir);
    KP_Services() = KpCoreServices();
    KP_HookerServices() = KpHookerServices();
    KP_InstallServices();
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    QStringList atDialog;
    bool dialog = false;
    kp::test::OnLoginDialog([&](CDlgLogin *dlg) {
        dialog = true;
        atDialog = boxes.texts();
        dlg->OnCancel();
    });
    kpApp = std::make_unique<CKpApp>();
    kpApp->m_bFreeHookers = 0;
    TheLsConnection().SetCallWaitLimit(3000);
    ASSERT_EQ(kpApp->InitInstance(), 1);
    QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return dialog; }, 30000));
    ASSERT_FALSE(atDialog.isEmpty());
    EXPECT_TRUE(atDialog.first().startsWith(QStringLiteral("连接登录服务器失败！"))) << qPrintable(atDialog.join(u'|'));
    EXPECT_EQ(TheLsConnection().IsLoggedIn(), 0);
    EXPECT_TRUE(g_strCurrUserID.isEmpty());
}

// The user page of the single workstation as the manager opens it from the top bar: the rights tree
// the program builds at login, one row per module and per data object, boxes of their own size; the
// module box ticks its objects' rights, which the save stores.
TEST_P(EditionPage, TheUserPageDrawsItsRightsTree)
{
    QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"), {kp::test::buildDir(), appDir});
    startProgram(QStringLiteral("edition_rights_login"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(g_nRunMode, 0);
    ASSERT_NE(g_nUserDOID, 0u);
    auto *v = openDO<CSingleTableView>(g_nUserDOID, "userID");
    ASSERT_TRUE(v);
    // the module row spans the form in one row; each object's boxes stand in its own row
    EXPECT_EQ(js(v, QStringLiteral("(function(){var c=document.getElementById('tdfn_separater_员工管理');"
                                   "return c ? c.colSpan+'/'+c.rowSpan : 'none';})()")),
              QStringLiteral("6/1"));
    EXPECT_EQ(js(v, QStringLiteral("(function(){var a=frmMain.elements['staff'], b=frmMain.elements['add_staff'],"
                                   "c=frmMain.elements['delOther_staff'];"
                                   "var ra=a.closest('tr'), rb=b.closest('tr');"
                                   "return (ra===rb) + '/' + (rb===c.closest('tr')) + '/' + (ra!==frmMain.elements['staffPost'].closest('tr'));})()")),
              QStringLiteral("true/true/true"));
    // a box is a box: its own size, its caption beside it on the same line
    EXPECT_EQ(js(v, QStringLiteral("(function(){var b=frmMain.elements['add_staff'].getBoundingClientRect(),"
                                   "c=frmMain.elements['qry_staff'].getBoundingClientRect();"
                                   "return Math.round(b.width)+'/'+(Math.abs(b.top-c.top)<2)+'/'+(c.left>b.right+10);})()")),
              QStringLiteral("18/true/true"));
    // the module box ticks every right of its objects
    js(v, QStringLiteral("frmMain.elements['separater_员工管理'].click()"));
    EXPECT_EQ(js(v, QStringLiteral("frmMain.elements['delOther_staff'].checked + '/' + frmMain.elements['staff'].checked")),
              QStringLiteral("true/true"));
    typeInto(v, "userID", QStringLiteral("u01"));
    typeInto(v, "password", QStringLiteral("Abc12345"));
    typeInto(v, "userName", QStringLiteral("人事专员"));
    EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_rights_user_input")));
    saveAndStay(v);
    // every right of the staff record: the rights table's eleven bits (the staff list may be imported)
    EXPECT_EQ(rows(QStringLiteral("select rights from kpRights where userId='u01' and doName='staff'")),
              QStringList{QString::number(0x7ff)});
    EXPECT_EQ(rows(QStringLiteral("select count(*) from kpRights where userId='u01' and doName='customer'")),
              QStringList{QStringLiteral("0")});
    expectNoScriptErrors(v);

    // the bill print settings of "我的桌面" show the user object's list: a box for each printable bill
    const quint32 printCfg = KP_FindDO(QStringLiteral("单据打印设置"), true);
    ASSERT_NE(printCfg, 0u);
    MessageBoxScript none;
    frame->ProcDOCmd(printCfg);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *cfg = qobject_cast<CCtrlAndWBView *>(child->GetView());
    ASSERT_TRUE(cfg);
    ASSERT_TRUE(pumpUntil([&] { return js(cfg, QStringLiteral("!!(window.frmMain && frmMain.elements['staff'])")) == QLatin1String("true"); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(none.count(), 0) << qPrintable(none.texts().join(u'|'));
    EXPECT_EQ(js(cfg, QStringLiteral("frmMain.elements['staff'].type + '/' + frmMain.elements['staff'].parentNode.textContent.trim()")),
              QStringLiteral("checkbox/打印时弹出设置对话框"));
    EXPECT_TRUE(SaveScreenshot(frame, QStringLiteral("edition_bill_print_settings")));
}

// The first two pages the user opens from the navigation bar after the login paint their command rows'
// icons in the frame that first shows the rows' text.
TEST_P(EditionPage, TheFirstPagesShowTheirIconsWithTheirText)
{
    QProcess::execute(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/scripts/layout"), {kp::test::buildDir(), appDir});
    kp::html::WebDocument::setPageScriptForTest(QString::fromUtf8(kRowFrameRecorder));
    startProgram(QStringLiteral("edition_icons_login"));
    ASSERT_TRUE(frame);
    CCtrlAndWBView *cust = openFromNavBar(QStringLiteral("1"), QStringLiteral("1_43"), "custName");
    ASSERT_TRUE(cust);
    EXPECT_EQ(cust->m_nDOID, DO_CUSTOMER);
    expectIconsWithTheirText(cust, QStringLiteral("edition_icons_customer"));
    CCtrlAndWBView *consul = openFromNavBar(QStringLiteral("1"), QStringLiteral("1_45"), "custName");
    ASSERT_TRUE(consul);
    EXPECT_EQ(consul->m_nDOID, DO_CONSUL);
    expectIconsWithTheirText(consul, QStringLiteral("edition_icons_consultation"));
    expectNoScriptErrors(cust);
    expectNoScriptErrors(consul);
}

INSTANTIATE_TEST_SUITE_P(Server, EditionPage, ::testing::Values(DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

}  // namespace edition_pagetest
