// The left navigation bar in the real program after a real login on a copy of the template database:
// the bar's page with the navigation script in the main frame, modules opening and closing, clicks
// reaching the bar's hook, the top bar's toggle, the desktop settings' calls, element styles; and the
// bar of a user with few rights.
#include "core/maint/DlgPsnlCfg.h"
#include "core/views/SingleTableView.h"
#include "app/Catalogue.h"
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "app/ModulePages.h"
#include "core/base/DataDefine.h"
#include "core/shell/DlgLogin.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpCoreApi.h"
#include "core/shell/TopBar.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/MD5Checksum.h"
#include "core/lists/LeftNavBar.h"
#include "core/views/ConfigView.h"
#include "core/devices/DlgRemindCfg.h"
#include "core/devices/PhoneCall.h"
#include "platform/devices/DeviceHub.h"
#include "platform/db/DbConnection.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/PageTest.h"
#include "tests/common/TypeKeys.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using kp::test::buildDir;
using kp::test::copyTree;

namespace {

class NavBarPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(buildDir().isEmpty());
        cwd = QDir::currentPath();
        appDir = dir.filePath(QStringLiteral("app"));
        for (const char *d : {"temp", "log", "config/sys/inter", "data", "help"})
            QDir(appDir).mkpath(QString::fromLatin1(d));
        const QString out = buildDir() + QStringLiteral("/appdata");
        copyTree(out + QStringLiteral("/interface"), appDir + QStringLiteral("/interface"));
        copyTree(out + QStringLiteral("/datadefine"), appDir + QStringLiteral("/datadefine"));
        copyTree(out + QStringLiteral("/config"), appDir + QStringLiteral("/config"));
        QFile::copy(out + QStringLiteral("/data/template/decoration.db"), appDir + QStringLiteral("/data/decoration.db"));
        kp::sys::AppPaths::setAppFolder(appDir);
        kp::html::WebDocument::setResourceRoot(appDir);   // each start of this program has its own folder
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
        // plain views stand in for the list and statistics views the clicks open
        for (const QString &v : kViews)
            KP_RegisterViewClass(v, [](QWidget *p) { return new kp::test::PageView(p); });
    }
    inline static const QStringList kViews{QStringLiteral("CSingleTableView"), QStringLiteral("CMainDetailView"),
                                           QStringLiteral("CLVStatView")};
    // Data objects of the open views.
    QList<quint32> openViews()
    {
        QList<quint32> out;
        for (CKpChildFrame *f : frame->ChildFrames())
            if (CKpDOView *v = KP_DOViewOf(f->GetActiveView()))
                out << v->m_nDOID;
        return out;
    }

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
        for (auto &va : g_arrViewAttr)
            va.granted = 0;
        for (auto &m : g_arrKpModule)
            m.permitted = 0;
        for (const QString &v : kViews)
            KP_RegisterViewClass(v, {});
        KP_InstallSingleTableView();
        g_nWinForMod = 1;
        g_nExpandWhenOpenMod = 1;
        QDir::setCurrent(cwd);
    }

    // A user of the copied database with rights on the given objects only (before the start).
    void addUser(const QString &id, const QString &pwd, const QStringList &objects)
    {
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = appDir + QStringLiteral("/data/decoration.db");
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        ASSERT_TRUE(c->execute(QStringLiteral("insert into kpUser (userID,password,userName) values ('%1','%2','王五')")
                                   .arg(id, CMD5Checksum::DigestHexOfText(pwd)),
                               &err, {}, true))
            << qPrintable(err.message);
        for (const QString &o : objects)
            ASSERT_TRUE(c->execute(QStringLiteral("insert into kpRights (userId,doName,rights) values ('%1','%2',2047)").arg(id, o),
                                   &err, {}, true))
                << qPrintable(err.message);
    }

    // Starts the program and logs in through the dialog; the bar's page is loaded after it.
    void startAndLogIn(const QString &user, const QString &pwd)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, user, pwd] {
            auto *dlg = qobject_cast<CDlgLogin *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || !dlg->IsInitialised())
                return;
            timer->stop();
            timer->deleteLater();
            dlg->UserEdit()->setText(user);
            dlg->PwdEdit()->setText(pwd);
            dlg->OnOK();
        });
        timer->start();
        {
            // the branch list of the login offers the projects; the user goes on without choosing one
            kp::test::MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            ASSERT_EQ(kpApp->InitInstance(), 1);
            QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
            // a splash that ended while the frame made its bars leaves the login to the message loop
            ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, kp::test::kPageIdleCapMs));
            ASSERT_EQ(kpApp->InitResult(), 1);
            for (const QString &t : boxes.texts())
                EXPECT_TRUE(t.startsWith(QStringLiteral("如果不选择"))) << qPrintable(t);
        }
        frame = kpApp->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1100, 760);
        bar = KP_FrameNavBar(frame);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return js(QStringLiteral("!!document.getElementById('ulRoot') && typeof OnClickNode")) == QStringLiteral("function"); }));
        kp::test::SettlePage();
    }

    QString js(const QString &script)
    {
        const QVariant v = bar->document()->evaluate(script);
        return v.isValid() ? v.toString() : QString();
    }
    // The display of a node's children list ("" shown, "none" hidden).
    QString listDisplay(const QString &id) { return js(QStringLiteral("document.getElementById('%1Ctnt').style.display").arg(id)); }
    bool exists(const QString &id) { return js(QStringLiteral("!!document.getElementById('%1')").arg(id)) == QStringLiteral("true"); }
    // A click on the node's caption or icon; waits for the command the script sends, if any.
    void clickNode(const QString &id, bool icon, const QString &expectCmd)
    {
        bar->m_strCmd.clear();
        js(icon ? QStringLiteral("document.getElementById('%1').getElementsByTagName('img')[0].click()").arg(id)
                : QStringLiteral("document.getElementById('%1').click()").arg(id));
        if (!expectCmd.isEmpty()) {
            EXPECT_TRUE(pumpUntil([&] { return bar->m_strCmd == expectCmd; }, kp::test::kPageIdleCapMs)) << qPrintable(bar->m_strCmd);
        }
        kp::test::SettlePage();
    }
    // The manager logged in, with the system information node of the settings module in view.
    void showSystemInformationNode()
    {
        startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
        clickNode(QStringLiteral("10"), false, QStringLiteral("onClickTN?10"));
        clickNode(QStringLiteral("10_4"), false, QString());
        bar->m_strCmd.clear();
    }
    void saveShot(const QString &name)
    {
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
        kp::test::SettlePage();
        EXPECT_TRUE(frame->grab().save(buildDir() + QStringLiteral("/screenshots/") + name + QStringLiteral(".png")));
    }

    QTemporaryDir dir;
    QString appDir;
    QString cwd;
    std::unique_ptr<CKpApp> kpApp;
    CMainFrame *frame = nullptr;
    CLeftNavBar *bar = nullptr;
};

} // namespace

TEST_F(NavBarPage, ManagerOpensModulesAndTheBarAnswers)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    EXPECT_EQ(bar->m_mapDisCdtn.value(QStringLiteral("disBillAuditStateInfo")), QStringLiteral("否"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(frame->dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(bar->document()->scriptErrors().isEmpty()) << qPrintable(bar->document()->scriptErrors().join(u'\n'));
    for (int m = 0; m < 13; ++m)
        EXPECT_TRUE(exists(QString::number(m))) << m;
    EXPECT_EQ(listDisplay(QStringLiteral("2")), QStringLiteral("none"));

    // a module opens with its sub-modules; a second one closes the first
    clickNode(QStringLiteral("2"), false, QStringLiteral("onClickTN?2"));
    EXPECT_EQ(listDisplay(QStringLiteral("2")), QString());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('2Ctnt').getAttribute('KPNodeOpened')")), QStringLiteral("1"));
    clickNode(QStringLiteral("2_1"), false, QString());
    EXPECT_EQ(listDisplay(QStringLiteral("2_1")), QString());
    saveShot(QStringLiteral("navbar_manager"));
    clickNode(QStringLiteral("1"), false, QStringLiteral("onClickTN?1"));
    EXPECT_EQ(listDisplay(QStringLiteral("1")), QString());
    EXPECT_EQ(listDisplay(QStringLiteral("2")), QStringLiteral("none"));

    // a data-object node's icon reaches the hook with the node's command; no kind of link replaces the page
    // (the script sends "onRefreshSN?" for a node whose list it opens; the bar then opens the list)
    clickNode(QStringLiteral("1_43"), true, QStringLiteral("inp"));
    EXPECT_EQ(listDisplay(QStringLiteral("1_43")), QString());
    EXPECT_TRUE(pumpUntil([&] { return openViews().contains(43u); })) << openViews().size();
    clickNode(QStringLiteral("1_43_1"), false, QStringLiteral("onRefreshSN?1_43_1"));   // a condition node
    EXPECT_FALSE(bar->m_arrCdtn.isEmpty());
    clickNode(QStringLiteral("1_48"), false, QStringLiteral("qry"));   // a statistics leaf
    EXPECT_TRUE(pumpUntil([&] { return openViews().contains(48u); }));
    // the desktop settings open their dialog
    EXPECT_TRUE(kp::test::onModal<CDlgPsnlCfg>([&] { clickNode(QStringLiteral("-1_psnlCfg"), false, QStringLiteral("psnlCfg")); },
                                               [](CDlgPsnlCfg *d) { d->reject(); }));
    // the reminder entry opens the reminder settings
    EXPECT_TRUE(kp::test::onModal<CDlgRemindCfg>([&] { clickNode(QStringLiteral("-1_transRemind"), false, QStringLiteral("transRemind")); },
                                                 [](CDlgRemindCfg *d) { d->reject(); }));
    EXPECT_TRUE(exists(QStringLiteral("-1_openAcctSet")));
    EXPECT_TRUE(exists(QStringLiteral("ulRoot")));
    EXPECT_TRUE(bar->document()->refusedAddresses().isEmpty()) << qPrintable(bar->document()->refusedAddresses().join(u' '));

    // the top bar's toggle hides and shows the bar
    auto *top = qobject_cast<CTopBar *>(frame->TopBar());
    ASSERT_NE(top, nullptr);
    top->document()->evaluate(QStringLiteral("document.getElementById('imgToggleLeft').click()"));
    EXPECT_TRUE(pumpUntil([&] { return bar->isHidden(); }));
    EXPECT_EQ(bar->m_bHidden, 1);
    top->document()->evaluate(QStringLiteral("document.getElementById('imgToggleLeft').click()"));
    EXPECT_TRUE(pumpUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(bar->m_bHidden, 0);

    // the desktop settings' calls after the rows changed
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into mydesktop (userId,doName,disOrder) values ('admin','customer',0)")));
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into mydesktop (userId,doName,disOrder) values ('admin','v_custConsulStat',1)")));
    bar->RefreshMyDesktop();
    EXPECT_TRUE(exists(QStringLiteral("-1_43")));
    EXPECT_TRUE(exists(QStringLiteral("-1_48")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('-1_43').getAttribute('KPNodeLevel')")), QStringLiteral("2"));
    clickNode(QStringLiteral("-1_43"), true, QStringLiteral("inp"));
    EXPECT_EQ(listDisplay(QStringLiteral("-1_43")), QString());
    saveShot(QStringLiteral("navbar_desktop"));
    ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("delete from mydesktop where userId='admin'")));
    bar->RefreshMyDesktop();
    CallLNBOnRemoveMDNode(bar);
    EXPECT_FALSE(exists(QStringLiteral("-1_43")));
    EXPECT_EQ(js(QStringLiteral("g_arrOpenedNode.filter(function(x){return x.indexOf('-1')==0;}).length")), QStringLiteral("0"));
    g_nExpandWhenOpenMod = 0;
    CallLNBSetExpandWhenOpenMod(bar);
    EXPECT_EQ(js(QStringLiteral("String(g_bExpandWhenOpenMod)")), QStringLiteral("false"));
    g_nExpandWhenOpenMod = 1;
    CallLNBSetExpandWhenOpenMod(bar);
    EXPECT_EQ(js(QStringLiteral("String(g_bExpandWhenOpenMod)")), QStringLiteral("true"));

    // element styles through the core interface
    struct Case { const char *elem; const char *style; const char *value; int result; const char *read; };
    const Case cases[] = {
        {"body", "backgroundColor", "rgb(1, 2, 3)", 1, "document.body.style.backgroundColor"},
        {"BODY", "color", "rgb(4, 5, 6)", 1, "document.body.style.color"},
        {"divRoot", "marginTop", "9px", 1, "document.getElementById('divRoot').style.marginTop"},
        {"noSuchElement", "color", "red", 0, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CKpCoreApi().SetLNBElementStyle(QLatin1String(c.elem), QLatin1String(c.style), QLatin1String(c.value)),
                  c.result)
            << c.elem;
        if (c.read) {
            EXPECT_EQ(js(QLatin1String(c.read)), QLatin1String(c.value)) << c.elem;
        }
    }
    EXPECT_TRUE(bar->document()->scriptErrors().isEmpty()) << qPrintable(bar->document()->scriptErrors().join(u'\n'));
}

// A name too long for the bar ends in an ellipsis within it, and the node shows the whole name as
// its tooltip.
TEST_F(NavBarPage, LongNamesAreElidedWithTheirFullNameAsTooltip)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    clickNode(QStringLiteral("2"), false, QStringLiteral("onClickTN?2"));
    clickNode(QStringLiteral("2_6"), false, QString());
    const QString node = QStringLiteral("document.getElementById('2_6_137')");
    EXPECT_EQ(js(node + QStringLiteral(".title")), QStringLiteral("工程材料部位使用统计（按材料）"));
    // the head is elided, the bracketed end that tells the statistics apart stands whole within the bar
    const QString head = node + QStringLiteral(".getElementsByClassName('nh')[0]");
    const QString tail = node + QStringLiteral(".getElementsByClassName('nt')[0]");
    EXPECT_EQ(js(tail + QStringLiteral(".innerText")), QStringLiteral("（按材料）"));
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(%1).textOverflow").arg(head)), QStringLiteral("ellipsis"));
    EXPECT_EQ(js(QStringLiteral("%1.scrollWidth > %1.clientWidth").arg(head)), QStringLiteral("true"));
    EXPECT_EQ(js(QStringLiteral("%1.getBoundingClientRect().right <= document.documentElement.clientWidth").arg(tail)),
              QStringLiteral("true"));
    EXPECT_EQ(js(node + QStringLiteral(".innerText.trim()")), QStringLiteral("工程材料部位使用统计（按材料）"));
    // a short name shows whole
    EXPECT_EQ(js(QStringLiteral("(function(s){return s.scrollWidth<=s.clientWidth;})(document.getElementById('2_6').getElementsByTagName('span')[0])")),
              QStringLiteral("true"));
    saveShot(QStringLiteral("navbar_longnames"));
}

TEST_F(NavBarPage, GeneratedChildrenFillTheLivePage)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    for (const char *row : {"('C1','甲公司','家装')", "('C2','乙<公司>','工装')", "('C3','丙公司',null)"})
        ASSERT_TRUE(g_pDataAgent->Execute(QStringLiteral("insert into customer (custId,custName,custType) values %1").arg(QString::fromUtf8(row))));
    clickNode(QStringLiteral("1"), false, QStringLiteral("onClickTN?1"));
    clickNode(QStringLiteral("1_43"), true, QStringLiteral("inp"));
    QDomNode node;
    ASSERT_TRUE(bar->FindDefNode(QStringLiteral("1_43_2"), node));
    js(QStringLiteral("document.getElementById('1_43_2Ctnt').setAttribute('KPNodeOpened','1')"));
    int built = -1;
    bar->LoadDynaNodes(QStringLiteral("1_43_2"), node, QStringLiteral("1_43_2"), 43, built, node, QStringLiteral("1_43_2"), 0);
    EXPECT_EQ(listDisplay(QStringLiteral("1_43_2")), QString());
    EXPECT_EQ(js(QStringLiteral("Array.prototype.map.call(document.getElementById('1_43_2Ctnt').getElementsByTagName('a'),"
                                "function(a){return a.innerText.trim();}).join(',')")),
              QStringLiteral("家装,工装,未分类"));
    saveShot(QStringLiteral("navbar_generated"));
    EXPECT_TRUE(exists(QStringLiteral("ulRoot")));
}

TEST_F(NavBarPage, CategoriesAndClassesInTheLivePage)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    auto *main = qobject_cast<CMainFrame *>(frame);
    ASSERT_NE(main, nullptr);
    for (const char *sql : {"insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (100,'工作',0,0)",
                            "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (101,'生活',0,1)",
                            "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (110,'项目',1,0)",
                            "insert into psnlNotepadSortTree (sortId,parentSortId) values (110,100)",
                            "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (1,'周报',100,'工作')",
                            "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (2,'计划',110,'项目')"})
        ASSERT_TRUE(g_pDataAgent->Execute(QString::fromUtf8(sql)));
    clickNode(QStringLiteral("9"), false, QStringLiteral("onClickTN?9"));

    // the category tree opens with its top categories
    clickNode(QStringLiteral("9_s1"), false, QStringLiteral("onRefreshSTNode?9_s1"));
    ASSERT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_s1_100")) && exists(QStringLiteral("9_s1_101")); }));
    EXPECT_EQ(listDisplay(QStringLiteral("9_s1")), QString());
    clickNode(QStringLiteral("9_s1_100"), false, QStringLiteral("onRefreshSTNode?9_s1_100"));
    ASSERT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_s1_110")); }));

    // a new category from the context menu, named in the box
    js(QStringLiteral("DisplaySTMenu(document.getElementById('9_s1_100'));"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('STMenu').style.display")), QString());
    bar->m_strCmd.clear();
    js(QStringLiteral("KPSTMI_createSort();"));
    ASSERT_TRUE(pumpUntil([&] { return bar->m_strCmd == QStringLiteral("onCreateSTSort?9_s1tmpSortId"); }));
    QString key;
    ASSERT_TRUE(pumpUntil([&] {
        CKpRs rs;
        if (rs.GetRs(QStringLiteral("select sortId from psnlNotepadSort where sortName='文档'")) && !rs.IsEOF())
            rs.GetFldVal(short(0), key);
        return !key.isEmpty() && exists(QStringLiteral("9_s1_") + key);
    }));
    EXPECT_FALSE(exists(QStringLiteral("9_s1tmpSortId")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KPSTTextBox').style.display")), QString());
    js(QStringLiteral("var b=document.getElementById('KPSTTextBox'); b.value='会议纪要'; SaveSTTBChange();"));
    ASSERT_TRUE(pumpUntil([&] {
        CKpRs rs;
        QString name;
        if (rs.GetRs(QStringLiteral("select sortName from psnlNotepadSort where sortId=") + key) && !rs.IsEOF())
            rs.GetFldVal(short(0), name);
        return name == QStringLiteral("会议纪要");
    }));
    {
        CKpRs rs;
        QString parent;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select parentSortId from psnlNotepadSortTree where sortId=") + key));
        ASSERT_FALSE(rs.IsEOF());
        rs.GetFldVal(short(0), parent);
        EXPECT_EQ(parent, QStringLiteral("100"));
    }
    EXPECT_EQ(js(QStringLiteral("document.getElementById('9_s1_%1').innerText.trim()").arg(key)), QStringLiteral("会议纪要"));
    saveShot(QStringLiteral("navbar_sorttree"));

    // the notebook's classes: a class opens the notes of it and of the classes below it
    clickNode(QStringLiteral("9_392"), true, QStringLiteral("inp"));
    ASSERT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_392_100")); }));
    EXPECT_TRUE(pumpUntil([&] { return openViews().contains(392u); }));
    clickNode(QStringLiteral("9_392_100"), false, QStringLiteral("inp"));
    ASSERT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_392_100_110")); }));
    KpCoreServices &sv = KP_Services();
    EXPECT_EQ(sv.navLastCommand(), QStringLiteral("inp"));
    EXPECT_EQ(sv.navNodeTarget(), 392u);
    EXPECT_TRUE(sv.navNodeCondition().isEmpty());
    // the class, the one below it and the category made above
    EXPECT_TRUE(bar->m_strWhere.startsWith(QStringLiteral(" ( [sortId] in (100,110,%1) )  and  ").arg(key))) << qPrintable(bar->m_strWhere);
    EXPECT_EQ(bar->m_strCdtnText, QStringLiteral("分类 等于 工作 <b>并且</b> "));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('9_392_100_110').innerText.trim()")), QStringLiteral("项目"));
    saveShot(QStringLiteral("navbar_classes"));

    // the my-desktop node shows no module (after one with its own page)
    clickNode(QStringLiteral("1"), false, QStringLiteral("onClickTN?1"));
    EXPECT_TRUE(pumpUntil([&] { return main->CurrentModule() == 1; }));
    clickNode(QStringLiteral("-1"), false, QStringLiteral("onClickTN?-1"));
    EXPECT_TRUE(pumpUntil([&] { return main->CurrentModule() == -1; }));
    EXPECT_TRUE(bar->document()->scriptErrors().isEmpty()) << qPrintable(bar->document()->scriptErrors().join(u'\n'));
    EXPECT_TRUE(bar->document()->refusedAddresses().isEmpty()) << qPrintable(bar->document()->refusedAddresses().join(u' '));
}

TEST_F(NavBarPage, UserWithFewRightsSeesHisModulesOnly)
{
    addUser(QStringLiteral("u7"), QStringLiteral("pw7"), {QStringLiteral("customer"), QStringLiteral("custConsul"),
                                                           QStringLiteral("psnlNotepad")});
    startAndLogIn(QStringLiteral("u7"), QStringLiteral("pw7"));
    EXPECT_TRUE(exists(QStringLiteral("1")));
    EXPECT_TRUE(exists(QStringLiteral("9")));
    for (int m : {0, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12})
        EXPECT_FALSE(exists(QString::number(m))) << m;
    EXPECT_TRUE(exists(QStringLiteral("1_43")));
    EXPECT_TRUE(exists(QStringLiteral("1_45")));
    EXPECT_FALSE(exists(QStringLiteral("1_48")));
    EXPECT_TRUE(exists(QStringLiteral("9_392")));
    EXPECT_FALSE(exists(QStringLiteral("9_391")));
    EXPECT_FALSE(exists(QStringLiteral("-1_sendSMS")));
    clickNode(QStringLiteral("1"), false, QStringLiteral("onClickTN?1"));
    clickNode(QStringLiteral("1_45"), true, QStringLiteral("inp"));
    EXPECT_EQ(listDisplay(QStringLiteral("1_45")), QString());
    saveShot(QStringLiteral("navbar_few_rights"));
}

// The system information opens from its node in the configuration view, with the record shown.
TEST_F(NavBarPage, SystemInformationOpensInTheConfigurationView)
{
    showSystemInformationNode();
    js(QStringLiteral("document.getElementById('10_4_417').click()"));
    ASSERT_TRUE(pumpUntil([&] { return openViews().contains(417u); })) << qPrintable(bar->m_strCmd);
    kp::test::SettlePage();
    EXPECT_EQ(openViews().count(417u), 1) << qPrintable(bar->m_strCmd);
    CConfigView *view = nullptr;
    for (CKpChildFrame *f : frame->ChildFrames())
        if (auto *v = qobject_cast<CConfigView *>(f->GetActiveView()); v && v->m_nDOID == 417)
            view = v;
    ASSERT_NE(view, nullptr);
    kp::html::WebDocument *page = view->GetBrowser() ? view->GetBrowser()->document() : nullptr;
    ASSERT_NE(page, nullptr);
    auto value = [&](const char *name) {
        return page->evaluate(QStringLiteral("(document.getElementsByName('%1')[0]||{}).value").arg(QLatin1String(name))).toString();
    };
    ASSERT_TRUE(pumpUntil([&] { return value("corpName") == QStringLiteral("我的装饰公司"); }, kp::test::kPageIdleCapMs)) << qPrintable(value("corpName"));
    EXPECT_EQ(value("currMode"), QStringLiteral("input"));
    EXPECT_FALSE(view->m_strRecordKey.isEmpty());
    EXPECT_TRUE(page->scriptErrors().isEmpty()) << qPrintable(page->scriptErrors().join(u'\n'));
    saveShot(QStringLiteral("app_sysinfo"));
}

// A click on a data object's icon opens it once, as a click on its caption does.
TEST_F(NavBarPage, IconClickOpensTheDataObjectOnce)
{
    showSystemInformationNode();
    js(QStringLiteral("document.getElementById('10_4_417').getElementsByTagName('img')[0].click()"));
    ASSERT_TRUE(pumpUntil([&] { return openViews().contains(417u); })) << qPrintable(bar->m_strCmd);
    kp::test::SettlePage();
    EXPECT_EQ(openViews().count(417u), 1) << qPrintable(bar->m_strCmd);
}

// Every data-object node of the navigation bar and every data-object area of the module pictures
// either opens its object (a view or a dialog) or tells the user it is not provided yet, never with
// an internal message.
TEST_F(NavBarPage, EveryNodeAndAreaOpensOrSaysItIsNotProvided)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    // the dialogs a node opens are closed again
    QStringList dialogs;
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d->isVisible()) {
            dialogs << QString::fromLatin1(d->metaObject()->className());
            d->reject();
        }
    });
    closer.start();
    const QString notProvided = QString::fromUtf16(kNotProvidedText);
    struct Outcome { int opened = 0, told = 0; QStringList wrong; };
    Outcome all;
    int notProvidedCount = 0;
    // Runs the click or command; what it did.
    const auto walk = [&](const QString &what, quint32 doid, const std::function<void()> &act) {
        kp::test::MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        dialogs.clear();
        act();
        // (none of them is counted as wrong below)
        pumpUntil([&] { return openViews().contains(doid) || !dialogs.isEmpty() || boxes.count() > 0; }, kp::test::kPageIdleCapMs);
        kp::test::SettlePage();
        const QStringList texts = boxes.texts();
        // told in words: one message without a path or the internal text
        const bool inWords = texts.size() == 1 && !texts[0].contains(u'/') && !texts[0].contains(u'\\')
                             && !texts[0].contains(QStringLiteral("数据定义文件"));
        if (openViews().contains(doid) || !dialogs.isEmpty())
            ++all.opened;
        else if (inWords) {
            ++all.told;
            notProvidedCount += texts[0] == notProvided ? 1 : 0;
        } else
            all.wrong << QStringLiteral("%1 (%2): %3").arg(what).arg(doid).arg(texts.join(u'|'));
        for (const QString &t : texts)
            if (t.contains(QStringLiteral("数据定义文件")) || t.contains(u'/'))
                all.wrong << QStringLiteral("%1 (%2) shows: %3").arg(what).arg(doid).arg(t);
        for (CKpChildFrame *f : frame->ChildFrames())
            f->close();
        EXPECT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kp::test::kPageIdleCapMs)) << qPrintable(what);
    };

    // the nodes of the navigation definition that name a data object, clicked in the bar
    QFile xml(qEnvironmentVariable("KP_SOURCE_DIR") + QStringLiteral("/data/nav/frame.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&xml);
    int nodes = 0;
    while (!r.atEnd()) {
        if (!r.readNextStartElement() || r.name() != QLatin1String("node"))
            continue;
        const auto a = r.attributes();
        if (a.value(QLatin1String("KPBeDONode")) != QLatin1String("1") || !exists(a.value(QLatin1String("id")).toString()))
            continue;
        const QString id = a.value(QLatin1String("id")).toString();
        const quint32 doid = a.value(QLatin1String("doid")).toUInt();
        ++nodes;
        walk(QStringLiteral("node ") + id, doid, [&] {
            // the module shows its nodes first
            clickNode(id.section(u'_', 0, 0), false, QString());
            js(QStringLiteral("document.getElementById('%1').getElementsByTagName('img')[0].click()").arg(id));
        });
    }
    EXPECT_GT(nodes, 150);
    // the areas of the module pictures that name a data object
    int areas = 0;
    for (unsigned pic : KP_MODULE_PICTURES)
        for (const _stHtArea &area : KP_LoadAreaTable(pic)) {
            if (area.cmdId < 1 || area.cmdId >= int(KP_DO_COUNT))
                continue;
            ++areas;
            // as the area's click reports it
            walk(QStringLiteral("area of %1").arg(pic), quint32(area.cmdId), [&] {
                emit static_cast<CKpMainClientArea *>(frame->ClientArea())->areaClicked(area.cmdId);
            });
        }
    EXPECT_GT(areas, 50);
    EXPECT_TRUE(all.wrong.isEmpty()) << qPrintable(all.wrong.join(u'\n'));
    EXPECT_GT(all.opened, 20);
    // every object has its definitions and every command its dialog now: nothing says it is not provided
    EXPECT_EQ(notProvidedCount, 0);
    std::cerr << "nodes " << nodes << ", areas " << areas << ": opened " << all.opened << ", told in words " << all.told << "\n";
}

// With a telephone box configured the login opens it, and the my-desktop list offers its settings.
TEST_F(NavBarPage, TheCallSettingsOfAWorkstationWithATelephoneBox)
{
    QFile ini(appDir + QStringLiteral("/config/devices.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[phoneBox]\nchannels=1\n");
    ini.close();
    kp::dev::ConfigureDevices(ini.fileName(), appDir);
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    EXPECT_TRUE(KP_PhoneCallState().open);
    ASSERT_TRUE(exists(QStringLiteral("-1_phoneCallCfg")));
    EXPECT_TRUE(kp::test::onModal<CDlgPhoneCallCfg>([&] { clickNode(QStringLiteral("-1_phoneCallCfg"), false, QStringLiteral("phoneCallCfg")); },
                                                    [](CDlgPhoneCallCfg *d) { d->reject(); }));
    saveShot(QStringLiteral("navbar_phone_call_cfg"));
    ClosePhoneBox();
    kp::dev::ShutdownDevices();
}

namespace {

// Warnings of Qt about the bar's sizes, caught while a case runs.
QStringList g_navSizeWarnings;
QtMessageHandler g_navPrevHandler = nullptr;
void navSizeHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (msg.contains(QStringLiteral("Negative sizes")))
        g_navSizeWarnings << msg;
    if (g_navPrevHandler)
        g_navPrevHandler(type, ctx, msg);
}

} // namespace

// The mouse in the bar's page: the rename box of a category tree closes when another node is clicked,
// the clicked node opens, and no click leaves the bar without its page.
TEST_F(NavBarPage, RenameBoxAndClicksKeepTheBarPainted)
{
    g_navSizeWarnings.clear();
    g_navPrevHandler = qInstallMessageHandler(navSizeHandler);
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    ASSERT_TRUE(g_pDataAgent->Execute(
        QStringLiteral("insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (200,'工作',0,0)")));
    QWidget *surface = bar->document()->view()->focusProxy();
    ASSERT_NE(surface, nullptr);
    // a real click on the node's caption, where the page shows it
    auto mouse = [&](const QString &id) {
        const QString r = js(QStringLiteral("(function(){var e=document.getElementById('%1');e.scrollIntoView(false);"
                                            "var s=e.getElementsByTagName('span')[0]||e;var r=s.getBoundingClientRect();"
                                            "var img=s.getElementsByTagName('img')[0];var x=img?img.getBoundingClientRect().right+8:r.left+8;"
                                            "return Math.round(x)+','+Math.round(r.top+r.height/2);})()")
                                 .arg(id));
        const qreal zoom = bar->document()->view()->zoomFactor();
        const QPoint p(qRound(r.section(u',', 0, 0).toInt() * zoom), qRound(r.section(u',', 1, 1).toInt() * zoom));
        QTest::mouseClick(surface, Qt::LeftButton, {}, p);
    };
    auto painted = [&] {
        return exists(QStringLiteral("ulRoot")) && exists(QStringLiteral("9_392")) && bar->document()->address() != QStringLiteral("onRenSTSort?9_s1");
    };
    // a module opens where it was clicked: my desktop above it stays open
    const auto top = [&](const char *id) {
        return js(QStringLiteral("Math.round(document.getElementById('%1').getBoundingClientRect().top)").arg(QLatin1String(id)));
    };
    const QString before = top("9");
    mouse(QStringLiteral("9"));
    ASSERT_TRUE(pumpUntil([&] { return listDisplay(QStringLiteral("9")) == QString(); }));
    EXPECT_EQ(top("9"), before);
    EXPECT_EQ(listDisplay(QStringLiteral("-1")), QString());
    bar->m_strCmd.clear();
    mouse(QStringLiteral("9_s1"));
    ASSERT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_s1_200")); })) << qPrintable(bar->m_strCmd);
    // the second click on the tree's own node: its name is the definition's, no rename box opens on it
    mouse(QStringLiteral("9_s1"));
    kp::test::SettlePage();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KPSTTextBox').style.display")), QStringLiteral("none"));
    // a category's name is edited in the box; the click on 记事本 closes it, keeps the name, opens the notebook
    mouse(QStringLiteral("9_s1_200"));
    ASSERT_TRUE(pumpUntil([&] { return bar->m_strCmd == QStringLiteral("onRefreshSTNode?9_s1_200"); }));
    mouse(QStringLiteral("9_s1_200"));
    ASSERT_TRUE(pumpUntil([&] { return js(QStringLiteral("document.getElementById('KPSTTextBox').style.display")) == QString(); }));
    QWidget *focus = surface;
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_End);
    kp::test::typeKeys(focus, QStringLiteral("计划"));
    saveShot(QStringLiteral("navbar_rename_box"));
    mouse(QStringLiteral("9_392"));
    EXPECT_TRUE(pumpUntil([&] { return openViews().contains(392u); })) << qPrintable(bar->m_strCmd);
    EXPECT_TRUE(pumpUntil([&] {
        CKpRs rs;
        QString name;
        if (rs.GetRs(QStringLiteral("select sortName from psnlNotepadSort where sortId=200")) && !rs.IsEOF())
            rs.GetFldVal(short(0), name);
        return name == QStringLiteral("工作计划");
    }));
    EXPECT_TRUE(painted());
    EXPECT_EQ(js(QStringLiteral("document.getElementById('KPSTTextBox').style.display")), QStringLiteral("none"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('9_s1_200').innerText.trim()")), QStringLiteral("工作计划"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('9_392').className")), QStringLiteral("active"));
    // commands the bar has nothing to do for never replace its page
    for (const char *cmd : {"onRenSTSort?9_s1", "onCreateSTSort?9_nothing", "onCreateDoc%3F9_s1_200", "onClickSTNode?9_gone",
                            "billNeedAudit", "noSuchCommand"}) {
        js(QStringLiteral("window.navigate('%1')").arg(QLatin1String(cmd)));
        kp::test::SettlePage();
        EXPECT_TRUE(painted()) << cmd;
    }
    // the bar keeps its page through collapsing, hiding and a short window
    js(QStringLiteral("OnCollapseAll()"));
    bar->ToggleShow();
    bar->ToggleShow();
    frame->resize(600, 90);
    kp::test::SettlePage();
    frame->resize(1100, 760);
    kp::test::SettlePage();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 100);
    EXPECT_TRUE(painted());
    saveShot(QStringLiteral("navbar_after_rename"));
    qInstallMessageHandler(g_navPrevHandler);
    EXPECT_TRUE(g_navSizeWarnings.isEmpty()) << qPrintable(g_navSizeWarnings.join(u'\n'));
    EXPECT_TRUE(bar->document()->scriptErrors().isEmpty()) << qPrintable(bar->document()->scriptErrors().join(u'\n'));
}

// A category typed on the category page (its level left empty) shows at once under 记事本 and 我的文档.
TEST_F(NavBarPage, NewCategoryShowsInBothTrees)
{
    startAndLogIn(QStringLiteral("admin"), QStringLiteral("qorvt"));
    KP_InstallSingleTableView();   // the real record view for the category page
    clickNode(QStringLiteral("9"), false, QStringLiteral("onClickTN?9"));
    clickNode(QStringLiteral("9_392"), true, QStringLiteral("inp"));
    clickNode(QStringLiteral("9_s1"), false, QStringLiteral("onRefreshSTNode?9_s1"));
    ASSERT_TRUE(pumpUntil([&] { return openViews().contains(392u); }));
    for (CKpChildFrame *f : frame->ChildFrames())
        f->close();
    js(QStringLiteral("document.getElementById('9_394').click()"));
    ASSERT_TRUE(pumpUntil([&] { return openViews().contains(394u); }));
    auto *v = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame()->GetView());
    ASSERT_NE(v, nullptr);
    auto page = [&](const QString &s) { return v->GetBrowser()->document()->evaluate(s).toString(); };
    ASSERT_TRUE(pumpUntil([&] { return page(QStringLiteral("!!(window.frmMain && frmMain.sortName && frmMain.beInited.value=='1')")) == QStringLiteral("true"); }, 15000));
    page(QStringLiteral("var c=frmMain.sortName; c.focus(); c.value='工作笔记'; if(c.onchange) c.onchange(); if(c.onblur) c.onblur();"));
    {
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDNO);
        page(QStringLiteral("document.getElementById('a_save').click()"));
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, 10000));
    }
    QString key;
    ASSERT_TRUE(pumpUntil([&] {
        CKpRs rs;
        if (rs.GetRs(QStringLiteral("select sortId from psnlNotepadSort where sortName='工作笔记'")) && !rs.IsEOF())
            rs.GetFldVal(short(0), key);
        return !key.isEmpty();
    }));
    EXPECT_TRUE(pumpUntil([&] { return exists(QStringLiteral("9_s1_") + key) && exists(QStringLiteral("9_392_") + key); }));
    saveShot(QStringLiteral("navbar_new_category"));
}

