// The statistics view in the real program: the cash day book summary (three levels, each following
// the row chosen above) opened from the navigation bar after a real login on a copy of the template
// database, its result page with the three lists at once, a click loading the level below, the input
// page and its ordinary statistic.
#include "app/Catalogue.h"
#include "app/KpApplication.h"
#include "app/MainFrame.h"
#include "core/shell/DlgLogin.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "core/lists/AdvListCtrl.h"
#include "core/views/LVStatView.h"
#include "core/lists/LeftNavBar.h"
#include "core/views/MainDetailView.h"
#include "platform/db/DbConnection.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace statview_pagetest {
using kp::test::buildDir;
using kp::test::copyTree;

constexpr quint32 kCashStat = 375;

class StatViewPage : public ::testing::Test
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
        for (const char *d : {"interface", "datadefine", "config"})
            copyTree(out + u'/' + QLatin1String(d), appDir + u'/' + QLatin1String(d));
        QFile::copy(out + QStringLiteral("/data/template/decoration.db"), appDir + QStringLiteral("/data/decoration.db"));
        fillDayBook();
        kp::sys::AppPaths::setAppFolder(appDir);
        kp::html::WebDocument::setResourceRoot(appDir);
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        kpApp = std::make_unique<CKpApp>();
        kpApp->m_bFreeHookers = 0;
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
        QDir::setCurrent(cwd);
    }

    // Two months of the cash book: three days in October (2, 1 and 1 entries), one in November; no
    // project, so that a user without chosen projects sees them.
    void fillDayBook()
    {
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = appDir + QStringLiteral("/data/decoration.db");
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        struct Row { const char *date; int order; const char *digest; const char *bill; double debit, crebit, balance; };
        const Row rows[] = {
            {"2026-10-08", 1, "收 蓝湾装饰 工程款", "SK-0001", 12000, 0, 12000},
            {"2026-10-08", 2, "支付 员工工资（现金）", "GZ-0001", 0, 3500, 8500},
            {"2026-10-15", 1, "支付 海天建材 材料款", "FK-0001", 0, 2200.5, 6299.5},
            {"2026-10-27", 1, "存款", "CK-0001", 0, 4000, 2299.5},
            {"2026-11-03", 1, "提现", "QK-0001", 5000, 0, 7299.5},
        };
        for (const Row &r : rows) {
            const QString debit = r.debit ? QString::number(r.debit) : QStringLiteral("null");
            const QString crebit = r.crebit ? QString::number(r.crebit) : QStringLiteral("null");
            ASSERT_TRUE(c->execute(QStringLiteral("insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,"
                                                  "balance,tblName) values ('%1','%1 09:00:00',%2,'%3','%4',%5,%6,%7,'payIn')")
                                       .arg(QLatin1String(r.date)).arg(r.order).arg(QString::fromUtf8(r.digest), QLatin1String(r.bill), debit, crebit)
                                       .arg(r.balance),
                                   &err, {}, true))
                << qPrintable(err.message);
        }
    }

    // Statements on the program's database file, before the program opens it.
    void execSql(const QStringList &statements)
    {
        DbConnectParams p;
        p.engine = DbEngine::Sqlite;
        p.path = appDir + QStringLiteral("/data/decoration.db");
        DbError err;
        auto c = DbConnection::open(p, &err);
        ASSERT_TRUE(c) << qPrintable(err.message);
        for (const QString &sql : statements)
            ASSERT_TRUE(c->execute(sql, &err, {}, true)) << qPrintable(err.message);
    }
    // Opens the cash summary from the navigation bar; its view once the result page stands.
    CLVStatView *openCashSummary()
    {
        clickNode(QStringLiteral("7"));
        clickNode(QStringLiteral("7_6"));
        clickNode(QStringLiteral("7_6_375"));
        EXPECT_TRUE(pumpUntil([&] { return statView() && statView()->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
        return statView();
    }
    // A key as the user presses it, to the widget with the keyboard focus in the active main window.
    void pressKey(QWidget *expectedFocus, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QWidget *target = QApplication::focusWidget();
        if (!target || (target != expectedFocus && !expectedFocus->isAncestorOf(target))) {
            expectedFocus->setFocus();
            kp::test::SettlePage();
            target = QApplication::focusWidget();
        }
        ASSERT_TRUE(target && (target == expectedFocus || expectedFocus->isAncestorOf(target)))
            << (target ? target->metaObject()->className() : "no focus");
        QTest::keyClick(target, key, mods);
    }

    void startAndLogIn()
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            auto *dlg = qobject_cast<CDlgLogin *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || !dlg->IsInitialised())
                return;
            timer->stop();
            timer->deleteLater();
            dlg->UserEdit()->setText(QStringLiteral("admin"));
            dlg->PwdEdit()->setText(QStringLiteral("qorvt"));
            dlg->OnOK();
        });
        timer->start();
        kp::test::MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        ASSERT_EQ(kpApp->InitInstance(), 1);
        QTest::keyClick(&kpApp->Splash(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kpApp->StartupContinued() == 1; }, kp::test::kPageIdleCapMs));
        ASSERT_EQ(kpApp->InitResult(), 1);
        frame = kpApp->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1200, 820);
        bar = KP_FrameNavBar(frame);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return barJs(QStringLiteral("typeof OnClickNode")) == QStringLiteral("function"); }, kp::test::kPageIdleCapMs));
        kp::test::SettlePage();
    }

    QString barJs(const QString &script)
    {
        const QVariant v = bar->document()->evaluate(script);
        return v.isValid() ? v.toString() : QString();
    }
    void clickNode(const QString &id)
    {
        barJs(QStringLiteral("document.getElementById('%1').click()").arg(id));
        kp::test::SettlePage();
    }
    CLVStatView *statView()
    {
        for (CKpChildFrame *f : frame->ChildFrames())
            if (auto *v = qobject_cast<CLVStatView *>(f->GetView()))
                return v;
        return nullptr;
    }
    kp::html::WebDocument *page(CLVStatView *v) { return v->GetBrowser()->document(); }
    QString pageJs(CLVStatView *v, const QString &script)
    {
        const QVariant r = page(v)->evaluate(script);
        return r.isValid() ? r.toString() : QString();
    }
    void saveShot(const QString &name)
    {
        QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
        kp::test::SettlePage();
        EXPECT_TRUE(frame->grab().save(buildDir() + QStringLiteral("/screenshots/") + name + QStringLiteral(".png")));
    }
    // A click on a row as the user makes it: the list's click notice reaches the view.
    static void clickRow(CAdvListCtrl *l, int row)
    {
        const QRect r = l->visualRect(l->model()->index(row, 1));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        kp::test::SettlePage();
    }
    static QStringList column(const CAdvListCtrl *l, int col)
    {
        QStringList out;
        for (int r = 0; r < l->GetItemCount(); ++r)
            out << l->GetItemText(r, col);
        return out;
    }

    QTemporaryDir dir;
    QString appDir;
    QString cwd;
    std::unique_ptr<CKpApp> kpApp;
    CMainFrame *frame = nullptr;
    CLeftNavBar *bar = nullptr;
};

TEST_F(StatViewPage, CashSummaryOpensWithItsLevelsAndFollowsTheChosenRows)
{
    startAndLogIn();
    // the finance module, its journals, the statistics leaf: the view opens on "about:blankstat?1;3"
    clickNode(QStringLiteral("7"));
    clickNode(QStringLiteral("7_6"));
    clickNode(QStringLiteral("7_6_375"));
    ASSERT_TRUE(pumpUntil([&] { return statView() && statView()->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
    CLVStatView *v = statView();
    EXPECT_EQ(v->m_nDOID, kCashStat);
    EXPECT_EQ(v->m_nLevelCount, 3);
    EXPECT_EQ(v->m_nShownCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(v->LevelList(i)->isVisible()) << i;
    EXPECT_FALSE(v->LevelList(3)->isVisible());
    EXPECT_EQ(pageJs(v, QStringLiteral("document.frmMain.currMode.value")), QStringLiteral("query"));
    EXPECT_TRUE(pageJs(v, QStringLiteral("document.body.innerText")).contains(QStringLiteral("统计条件")));

    // level 0: the months and the total row; the first month is chosen, its days below, the first day's entries
    CAdvListCtrl *months = v->LevelList(0);
    CAdvListCtrl *days = v->LevelList(1);
    CAdvListCtrl *entries = v->LevelList(2);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() == 2; }));
    EXPECT_EQ(column(months, 1), (QStringList{QStringLiteral("2026-10"), QStringLiteral("2026-11"), QString()}));
    EXPECT_EQ(column(months, 2), (QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("5")}));
    EXPECT_EQ(column(days, 1), (QStringList{QStringLiteral("2026-10-08"), QStringLiteral("2026-10-15"), QStringLiteral("2026-10-27"),
                                            QString()}));
    EXPECT_EQ(entries->GetItemText(0, 4), QStringLiteral("SK-0001"));
    // the browser keeps its 84-pixel strip under the lists
    EXPECT_EQ(v->GetBrowser()->geometry().top(), v->height() - 84);
    EXPECT_EQ(months->geometry().top(), 0);
    saveShot(QStringLiteral("statview_cash_result"));

    // a day chosen in level 1 loads its entries; the second month reloads the days
    clickRow(days, 2);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() == 1; }));
    EXPECT_EQ(entries->GetItemText(0, 4), QStringLiteral("CK-0001"));
    clickRow(months, 1);
    ASSERT_TRUE(pumpUntil([&] { return days->GetItemCount() == 2; }));
    EXPECT_EQ(days->GetItemText(0, 1), QStringLiteral("2026-11-03"));
    EXPECT_EQ(entries->GetItemText(0, 4), QStringLiteral("QK-0001"));
    // the total row loads nothing and empties the levels below
    clickRow(months, 2);
    EXPECT_EQ(days->GetItemCount(), 0);
    EXPECT_EQ(entries->GetItemCount(), 0);

    // back to the input page: the lists go, the browser fills the view
    v->NavigateTo(QStringLiteral("about:blankbacktoinput"));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nPageMode == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return pageJs(v, QStringLiteral("document.frmMain ? document.frmMain.currMode.value : ''")) == QStringLiteral("input"); }));
    EXPECT_EQ(v->m_nShownCount, 0);
    EXPECT_FALSE(months->isVisible());
    EXPECT_EQ(v->GetBrowser()->geometry(), v->rect());
    EXPECT_TRUE(pageJs(v, QStringLiteral("document.body.innerText")).contains(QStringLiteral("统计")));
    EXPECT_EQ(pageJs(v, QStringLiteral("typeof onStat")), QStringLiteral("function"));
    saveShot(QStringLiteral("statview_cash_input"));

    // "普通统计" with the month typed: only that month
    pageJs(v, QStringLiteral("document.frmMain.dbMonth.value='2026-11'; onStat(1,1); 'ok'"));
    ASSERT_TRUE(pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(column(months, 1), (QStringList{QStringLiteral("2026-11"), QString()}));
    EXPECT_EQ(v->m_nShownCount, 3);
    EXPECT_TRUE(page(v)->scriptErrors().isEmpty()) << qPrintable(page(v)->scriptErrors().join(u'\n'));
}

TEST_F(StatViewPage, CtrlSRunsTheStatisticAndEnterOpensTheRowsBill)
{
    // The first entry of the day book names a consultation bill, the second a table of no data object.
    execSql({QStringLiteral("update cashDayBookRow set tblName='custConsul', billId='KHZX-00001' where billId='SK-0001'"),
             QStringLiteral("update cashDayBookRow set tblName='noSuchTable' where billId='GZ-0001'"),
             QStringLiteral("insert into custConsul (custConsulId, consulDate, custName, consulCtnt, operator) "
                            "values ('KHZX-00001', '2026-10-08', '蓝湾装饰', '收款前的咨询', '系统管理员')")});
    startAndLogIn();
    CLVStatView *v = openCashSummary();
    ASSERT_TRUE(v);

    // Ctrl+S on the input page runs the ordinary statistic, as its button does.
    v->NavigateTo(QStringLiteral("about:blankbacktoinput"));
    ASSERT_TRUE(pumpUntil([&] { return pageJs(v, QStringLiteral("document.frmMain ? document.frmMain.currMode.value : ''")) == QStringLiteral("input"); }));
    pageJs(v, QStringLiteral("document.frmMain.dbMonth.value='2026-10'; document.frmMain.dbMonth.focus(); 1"));
    pressKey(v->GetBrowser(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return v->m_nPageMode == 5; }, kp::test::kPageIdleCapMs));
    CAdvListCtrl *months = v->LevelList(0);
    CAdvListCtrl *entries = v->LevelList(2);
    ASSERT_TRUE(pumpUntil([&] { return entries->GetItemCount() == 2; }));
    EXPECT_EQ(column(months, 1), (QStringList{QStringLiteral("2026-10"), QString()}));
    // Ctrl+S on the result page does nothing.
    pressKey(v->GetBrowser(), Qt::Key_S, Qt::ControlModifier);
    kp::test::SettlePage();
    EXPECT_EQ(v->m_nPageMode, 5);

    const auto enterOnEntry = [&](int row) {
        entries->clearSelection();
        entries->SetSelectedItem(row, 1);
        entries->setFocus();
        pressKey(entries, Qt::Key_Return);
    };
    // A table that no data object lists: the message, nothing opens.
    {
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDOK);
        enterOnEntry(1);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("无法根据表名 “noSuchTable” 得到 DOID ！ 请检查表名 “noSuchTable” 的来源"));
        EXPECT_EQ(frame->ChildFrames().size(), 1);
    }
    // No right to see the bill: the message, nothing opens.
    _VIEW_ATTR_ &consul = g_arrViewAttr[45];
    const _VIEW_ATTR_ savedConsul = consul;
    consul.controlled = KP_RIGHT_MASK;
    consul.granted = 0;
    {
        kp::test::MessageBoxScript boxes;
        boxes.answer(IDOK);
        enterOnEntry(0);
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("您没有查看该单据的权限"));
        EXPECT_EQ(frame->ChildFrames().size(), 1);
    }
    consul = savedConsul;
    // The bill opens in a frame of its own on its modify page.
    enterOnEntry(0);
    CMainDetailView *bill = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        CKpChildFrame *f = frame->ActiveChildFrame();
        bill = f ? qobject_cast<CMainDetailView *>(f->GetView()) : nullptr;
        return bill && bill->m_nCurrMode == KP_PM_MODIFY;
    }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(frame->ChildFrames().size(), 2);
    EXPECT_EQ(bill->m_nDOID, 45u);
    EXPECT_EQ(bill->m_stOpenParam.recordKey, QStringLiteral("KHZX-00001"));
    ASSERT_TRUE(pumpUntil([&] {
        const QVariant r = bill->GetBrowser()->document()->evaluate(QStringLiteral("frmMain.custConsulId.value"));
        return r.toString() == QStringLiteral("KHZX-00001");
    }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(bill->GetBrowser()->document()->evaluate(QStringLiteral("frmMain.consulCtnt.value")).toString(), QStringLiteral("收款前的咨询"));
    saveShot(QStringLiteral("statview_row_bill"));
    EXPECT_TRUE(page(v)->scriptErrors().isEmpty()) << qPrintable(page(v)->scriptErrors().join(u'\n'));
}

} // namespace statview_pagetest
