// The project close and carry-over dialogs with their worker, and the sub-project status dialog.
#include "tests/app/PostFixture.h"

#include "app/CarryOver.h"
#include "app/Catalogue.h"
#include "app/DlgCF.h"
#include "app/DlgCloseProj.h"
#include "app/DlgSubProjStatus.h"
#include "app/MainFrame.h"
#include "core/lists/DlgTextFit.h"
#include "core/lists/AdvListBox.h"
#include "core/lists/AdvListCtrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

namespace {

// Gives the texts in row order, so a caller that only cares about which names are present has to
// sort the result first.
QStringList items(const QListWidget *lb)
{
    QStringList out;
    for (int i = 0; i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

// Lets the worker finish while the UI thread serves the boxes it asks for.
bool waitDone(CDlgProjWork &dlg)
{
    // Bounds the polling at 20 seconds, so a worker that does not set nDone ends in a failed
    // assertion rather than an endless loop.
    QDeadlineTimer limit(20000);
    // Sleeping here instead would block the worker: the boxes it asks for are shown by this
    // thread, which has to keep processing events, up to 20 ms a round.
    while (!dlg.WorkBlock().nDone && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // nDone can be set before the thread function has returned, so the thread is joined before the
    // caller reads the block or lets the dialog go.
    if (QThread *t = dlg.Worker())
        t->wait();
    // Says only that the worker finished; whether it succeeded is in bSuccess, or in the status
    // text after the next OnTimer.
    return dlg.WorkBlock().nDone == 1;
}

// Counts how many of the six controls are enabled. They have to switch together, so the sum must
// be 0 or 6; a mix such as 4 is recorded as a failure and returned as false.
bool ctrlsEnabled(CDlgProjWork &dlg)
{
    int on = 0;
    for (int id : {3004, 3005, 2623, 2624, 2625, 2626})
        on += dlg.Control(id)->isEnabled() ? 1 : 0;
    EXPECT_TRUE(on == 0 || on == 6) << on;
    return on == 6;
}

} // namespace

// Gives each test three projects beside the head office row 00: P1 and P2 enabled, P3 with a null
// flag. The null shows that such a project is still offered and can be closed like the others.
class ProjDlgTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before the SQL below uses the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The carry-over writes this name into the operator column of the opening stock rows,
        // where a later test looks for it.
        g_strCurrUserName = QStringLiteral("张三");
        // The opening-balance tables are emptied first, so that a later count of 0 in the source
        // set proves the carry-over wrote nothing back into it.
        run(QStringLiteral("delete from initCash;delete from initSPI;delete from initSPO;delete from initDeposit;delete from initProjectStat;"
                           "insert into project (projectId,projectName,isEnable) values ('P1','甲工程','是');"
                           "insert into project (projectId,projectName,isEnable) values ('P2','乙工程','是');"
                           "insert into project (projectId,projectName,isEnable) values ('P3','丙工程',null)"));
    }
    // Each row comes back as its columns joined by a bar, for example "P1|是".
    QStringList enabled() { return rows(QStringLiteral("select projectId,isEnable from project order by projectId")); }
};
KP_POST_ENGINES(ProjDlgTest);

TEST_P(ProjDlgTest, DialogsStartWithTheirListAndRefuseAnEmptyChoice)
{
    CDlgCF cf;
    ASSERT_EQ(cf.OnInitDialog(), 1);
    EXPECT_EQ(cf.objectName(), QStringLiteral("2504"));
    // Sorted so that the check does not depend on list order. QString sorts by code unit, which
    // gives the sequence 丙, 乙, 公, 甲 expected below.
    QStringList all = items(cf.RightList());
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("丙工程"), QStringLiteral("乙工程"), QStringLiteral("公司总部"), QStringLiteral("甲工程")}));
    EXPECT_EQ(cf.LeftList()->count(), 0);
    EXPECT_EQ(cf.RightList()->objectName(), QStringLiteral("3102"));
    // The right list holds the chosen projects. This dialog starts with all four chosen, so they
    // are moved out to reach the empty choice that OnOK must refuse.
    cf.OnDelAll();
    EXPECT_EQ(cf.LeftList()->count(), 4);
    EXPECT_EQ(cf.RightList()->count(), 0);

    // The opposite start to the dialog above: nothing is chosen, and all four projects wait on the
    // left.
    CDlgCloseProj close;
    ASSERT_EQ(close.OnInitDialog(), 1);
    EXPECT_EQ(close.LeftList()->count(), 4);
    EXPECT_EQ(close.RightList()->count(), 0);
    EXPECT_EQ(close.RightList()->objectName(), QStringLiteral("3101"));
    // Moves one project over and back again, which exercises OnAdd and leaves the choice empty for
    // the OnOK below.
    close.LeftList()->item(1)->setSelected(true);
    close.OnAdd();
    EXPECT_EQ(close.RightList()->count(), 1);
    close.OnDelAll();

    // The look of the dialogs does not depend on the engine, so one run is enough for the pictures
    // and the check that the texts fit.
    if (!pg()) {
        QDir().mkpath(binDir() + QStringLiteral("/screenshots"));
        EXPECT_TRUE(cf.grab().save(binDir() + QStringLiteral("/screenshots/dlg_cf.png")));
        EXPECT_TRUE(close.grab().save(binDir() + QStringLiteral("/screenshots/dlg_closeproj.png")));
        EXPECT_EQ(KP_DlgTextsThatDoNotFit(&cf), QStringList());
        EXPECT_EQ(KP_DlgTextsThatDoNotFit(&close), QStringList());
    }
    MessageBoxScript boxes;
    // One answer is queued for each dialog, as each OnOK is expected to show exactly one box.
    boxes.answer(IDOK).answer(IDOK);
    cf.OnOK();
    close.OnOK();
    ASSERT_EQ(boxes.count(), 2);
    for (const auto &b : boxes.shown()) {
        EXPECT_EQ(b.text, QStringLiteral("请选择要结转的工程！"));
        // The type value also carries the button flags, so the icon bits are masked out before
        // comparing.
        EXPECT_EQ(b.type & MB_ICONMASK, MB_ICONINFORMATION);
    }
    // The refusal comes before any work starts: no worker is running and no project name has
    // reached the work block.
    EXPECT_FALSE(cf.IsRunning());
    EXPECT_EQ(cf.WorkBlock().arrProjName.size(), 0);
}

TEST_P(ProjDlgTest, FrameCommandsOpenTheDialogs)
{
    if (pg())
        GTEST_SKIP() << "the binding does not depend on the engine";
    CMainFrame frame;
    for (unsigned cmd : {441u, 158u}) {
        // The granted rights are a global table that other tests share, so the old value is kept
        // here and put back at the end of the loop body.
        const quint32 granted = g_arrViewAttr[cmd].granted;
        g_arrViewAttr[cmd].granted = 0x7FF;
        QString seen;
        // Armed before OnCommand because the dialog runs its own event loop and the call returns
        // only once it is closed. The timer fires inside that loop, notes what is visible and
        // closes it.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<CDlgProjWork *>(w);
                if (d && d->isVisible()) {
                    seen = QStringLiteral("%1:%2:%3").arg(d->objectName()).arg(d->LeftList()->count()).arg(d->RightList()->count());
                    d->OnCancel();
                } else if (auto *other = qobject_cast<QDialog *>(w); other && other->isVisible()) {
                    // An unexpected dialog would otherwise keep OnCommand from returning.
                    // Rejecting it leaves the noted text empty, so the comparison below fails
                    // instead of the test hanging.
                    other->reject();
                }
            }
        });
        EXPECT_TRUE(frame.OnCommand(cmd));
        // The text is dialog number, left count, right count: command 441 opens 2504 with all four
        // chosen, command 158 opens 2503 with none chosen.
        EXPECT_EQ(seen, cmd == 441 ? u"2504:0:4"_s : u"2503:4:0"_s);
        g_arrViewAttr[cmd].granted = granted;
    }
}

TEST_P(ProjDlgTest, ProgressShowsStepsDotsAndTheEnd)
{
    for (int success : {1, 0}) {
        CDlgCloseProj dlg;
        // The replaced procedure returns at once without setting nDone, so the test can play the
        // worker and change the block between ticks.
        dlg.SetWorkProc([](_stCFWork *) { return 0u; });   // leaves the block to the test
        ASSERT_EQ(dlg.OnInitDialog(), 1);
        dlg.OnAddAll();
        dlg.OnOK();
        ASSERT_TRUE(dlg.Worker());
        dlg.Worker()->wait();
        // The thread has ended, yet the dialog still counts as running: it goes by nDone as seen
        // in OnTimer, not by the life of the thread.
        EXPECT_TRUE(dlg.IsRunning());
        EXPECT_FALSE(ctrlsEnabled(dlg));
        EXPECT_EQ(dlg.WorkBlock().arrProjName.size(), 4);

        _stCFWork &w = dlg.WorkBlock();
        QStringList shown;
        // Calls OnTimer directly and records the status after each call. No events are processed
        // in between, so a real timer cannot add ticks and the sequence stays exact.
        auto tick = [&](int n) {
            for (int i = 0; i < n; ++i) {
                dlg.OnTimer(1);
                shown << dlg.ShownStatus();
            }
        };
        w.SetProgress(1, QStringLiteral("一"));
        // Ten ticks on one step show the bare text, then one to seven dots, then the bare text
        // twice as the count wraps.
        tick(10);
        // A new step starts again without dots, wherever the count of the previous one stood: tick
        // 11 shows the bare text and tick 12 one dot.
        w.SetProgress(2, QStringLiteral("二"));
        tick(2);
        const QString d = QStringLiteral("·");
        EXPECT_EQ(shown, (QStringList{u"一"_s, u"一"_s + d, u"一"_s + d.repeated(2), u"一"_s + d.repeated(3), u"一"_s + d.repeated(4),
                                      u"一"_s + d.repeated(5), u"一"_s + d.repeated(6), u"一"_s + d.repeated(7), u"一"_s, u"一"_s,
                                      u"二"_s, u"二"_s + d}));
        // The result is set before nDone, since the tick that sees nDone reads bSuccess to choose
        // the closing text.
        w.bSuccess = success;
        w.nDone = 1;
        dlg.OnTimer(1);
        EXPECT_EQ(dlg.ShownStatus(), success ? QStringLiteral("结转成功完成。") : QStringLiteral("结转失败。"));
        EXPECT_FALSE(dlg.IsRunning());
        // The controls come back after a failure as well as after a success, so the user can try
        // again.
        EXPECT_TRUE(ctrlsEnabled(dlg));
    }
}

TEST_P(ProjDlgTest, ClosingMarksTheChosenProjectsInOneTransaction)
{
    CDlgCloseProj dlg;
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    // Selects P1 and P3 and leaves out the head office and P2, so the later check covers both
    // changed and untouched rows.
    for (int i = 0; i < dlg.LeftList()->count(); ++i)
        dlg.LeftList()->item(i)->setSelected(dlg.LeftList()->item(i)->text() != QStringLiteral("公司总部")
                                             && dlg.LeftList()->item(i)->text() != QStringLiteral("乙工程"));
    dlg.OnAdd();
    dlg.OnOK();
    ASSERT_TRUE(waitDone(dlg));
    // The worker only fills the block; the closing text appears when a timer tick reads it, so one
    // tick is made by hand.
    dlg.OnTimer(1);
    EXPECT_EQ(dlg.ShownStatus(), QStringLiteral("结转成功完成。"));
    // P1 goes from 是 to 否 and P3 from null to 否, while 00 and P2 keep their flags.
    EXPECT_EQ(enabled(), (QStringList{u"00|是"_s, u"P1|否"_s, u"P2|是"_s, u"P3|否"_s}));
    // Two projects make two steps, and the text of the last step stays in the block after the
    // worker has ended.
    EXPECT_EQ(dlg.WorkBlock().nStep, 2);
    EXPECT_TRUE(dlg.WorkBlock().GetProgressText().startsWith(QStringLiteral("正在完结工程")));

    // The rest relies on a trigger written in SQLite's own syntax, so it runs on that engine only.
    if (pg())
        return;
    // a failing project leaves every project as it was
    run(QStringLiteral("update project set isEnable='是'"));
    DbError err;
    // Refuses the update of P2 alone. P1 has then already been written when the failure comes,
    // which is what makes the rollback visible.
    ASSERT_TRUE(agent->GetConn()->execute(QStringLiteral("CREATE TRIGGER no_close BEFORE UPDATE ON project WHEN new.projectId='P2' "
                                                         "BEGIN SELECT RAISE(ABORT,'refused'); END"),
                                          &err, {}, true))
        << qPrintable(err.message);
    // The worker procedure needs only a filled block, so it is called here on the test's own
    // thread, without a dialog.
    _stCFWork w;
    w.arrProjName = QStringList{QStringLiteral("甲工程"), QStringLiteral("乙工程"), QStringLiteral("丙工程")};
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    // The return value is 0 on failure too; the outcome has to be read from bSuccess.
    EXPECT_EQ(KP_CloseProjWorker(&w), 0u);
    EXPECT_EQ(w.nDone, 1);
    EXPECT_EQ(w.bSuccess, 0);
    // Work stopped at the second of three projects, so P3 was not attempted.
    EXPECT_EQ(w.nStep, 2);
    // P1 is back at 是 although its update had gone through before P2 was refused.
    EXPECT_EQ(enabled(), (QStringList{u"00|是"_s, u"P1|是"_s, u"P2|是"_s, u"P3|是"_s}));
    // A depth left above 0 would mean that the failed run kept its transaction open, and later
    // writes on this connection would fall into it.
    EXPECT_EQ(agent->GetTransDepth(), 0);
}

// Adds a template to build the new account set from, and ledger rows for P1 whose closing balances
// are easy to work out by hand.
class CarryOverTest : public ProjDlgTest
{
protected:
    void SetUp() override
    {
        ProjDlgTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(app.path()).mkpath(QStringLiteral("data/template"));
        // QFile::copy does not overwrite, so an older template has to be removed before the new
        // one is copied.
        QFile::remove(KP_TemplateDbPath());
        ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/appdata/data/template/decoration.db"), KP_TemplateDbPath()));
        if (pg()) {
            const QString script = app.path() + QStringLiteral("/data/template/pgcreate.sql");
            QFile::remove(script);
            ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/appdata/data/template/pgcreate.sql"), script));
        }
        // The rows are picked for their balances. Material M1 in P1: 10 in, 4 out, 6 left at price
        // 3. Customer K1: 800 less 300 leaves 500, while K2 is settled at 0. Cash: 1000 less 250.5
        // leaves 749.5. The stock row I2 belongs to P2 and must stay behind when only P1 is
        // carried over.
        run(QStringLiteral(
            "delete from materialInfo;"
            "insert into materialInfo (materialInfoId,materialName,unit) values ('M1','水泥','吨');"
            "insert into projPartDet (projectId,PP1) values ('P1','一层');"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,unit,price,amount) "
            "values ('mtrlInstock','2026-03-01','材料入库','I1',10,null,10,'M1','P1','主库','水泥','吨',3,30);"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,unit,price,amount) "
            "values ('mtrlConsume','2026-03-05','材料出库','C1',null,4,-4,'M1','P1','主库','水泥','吨',3,12);"
            "insert into v_mtrlBill (tblName,stockDate,billType,billId,inQtty,outQtty,addQtty,materialInfoId,projectId,stockName,materialname,unit,price,amount) "
            "values ('mtrlInstock','2026-03-01','材料入库','I2',5,null,5,'M1','P2','主库','水泥','吨',3,15);"
            "insert into v_spiBill values ('projPrg','2026-03-01','工程进度','G1',800,null,800,'K1','P1');"
            "insert into v_spiBill values ('payIn','2026-03-02','收款','R1',null,300,-300,'K1','P1');"
            "insert into v_spiBill values ('projPrg','2026-03-01','工程进度','G2',100,100,0,'K2','P1');"
            "insert into v_spoBill values ('mtrlInstock','2026-03-01','材料入库','I1',200,null,200,'B1','P1');"
            "insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance) "
            "values ('2026-03-01','2026-03-01 08:00:00',1,'收','R1',1000,null,1000,'payIn','P1','甲工程',1000);"
            "insert into cashDayBookRow (dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance) "
            "values ('2026-03-02','2026-03-02 08:00:00',1,'付','O1',null,250.5,749.5,'payOut','P1','甲工程',749.5);"
            "insert into depositDayBookRow (accountId,dayBookDate,inTime,dayBookOrder,digest,billId,debit,crebit,balance,tblName,projectId,projectName,soBalance) "
            "values ('A1','2026-03-01','2026-03-01 08:00:00',1,'存','D1',5000,null,5000,'deposit','P1','甲工程',5000);"
            "insert into v_dayProjCost (tblName,costDate,billType,billId,projectId,laborCost,slLbCost,actCost) "
            "values ('subletPrg','2026-03-01','分包进度','S1','P1',100,40,100)"));
    }
    void TearDown() override
    {
        // Set only when a test made a database on the server. It is dropped here rather than in
        // the test, so that it also goes away when an assertion ends the test early.
        if (!newDb.isEmpty())
            PgServer::instance().dropDatabase(newDb);
        ProjDlgTest::TearDown();
    }
    static QStringList rowsOf(CDataAgent &a, const QString &sql) { return PostTest::rowsOf(&a, sql); }
    QString newDb;   // a database a carry-over made on the server
};
KP_POST_ENGINES(CarryOverTest);

TEST_P(CarryOverTest, NewAccountSetHoldsTheProjectsAndTheirOpeningRows)
{
    CDlgCF dlg;
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    // The dialog starts with everything chosen, so the choice is cleared and only P1 is moved
    // back.
    dlg.OnDelAll();
    for (int i = 0; i < dlg.LeftList()->count(); ++i)
        dlg.LeftList()->item(i)->setSelected(dlg.LeftList()->item(i)->text() == QStringLiteral("甲工程"));
    dlg.OnAdd();
    dlg.OnOK();
    ASSERT_TRUE(waitDone(dlg));
    dlg.OnTimer(1);
    EXPECT_EQ(dlg.ShownStatus(), QStringLiteral("结转成功完成。"));
    const _stCFWork &w = dlg.WorkBlock();
    // The step number is not the project number: with a single project the counter ends at 2 while
    // the text reads 1/1.
    EXPECT_EQ(w.nStep, 2);
    EXPECT_EQ(w.GetProgressText(), QStringLiteral("正在结转工程“甲工程”（1/1）"));
    CDataAgent dst;
    if (pg()) {
        // a new database beside the one in use, on the same server
        EXPECT_TRUE(w.strTarget.startsWith(db->name() + QStringLiteral("_cf"))) << qPrintable(w.strTarget);
        // Noted before the connection is tried, so that TearDown drops the database even if the
        // assertion below fails.
        newDb = w.strTarget;
        ASSERT_TRUE(dst.Connect(CDataAgent::ServerConnStr(w.strTarget)));
    } else {
        ASSERT_TRUE(QFile::exists(w.strTarget));
        EXPECT_TRUE(QFileInfo(w.strTarget).fileName().startsWith(QStringLiteral("kp_cf")));
        // The new file must lie in the same folder as the account set in use, under a name that
        // starts with kp_cf.
        EXPECT_EQ(QFileInfo(w.strTarget).absolutePath(), QFileInfo(kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile())).absolutePath());
        dst.SetDbFile(w.strTarget, 0);
        ASSERT_TRUE(dst.Connect());
    }
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The head office is present although it was not chosen; P2 and P3 are not.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,projectName from project order by projectId")),
              (QStringList{u"00|公司总部"_s, u"P1|甲工程"_s}));
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,PP1 from projPartDet")), QStringList{u"P1|一层"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select materialInfoId,materialName from materialInfo")), QStringList{u"M1|水泥"_s});
    // 10 in less 4 out gives the opening quantity 6, entered under today's date and the current
    // user's name.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,stockName,materialInfoId,materialName,unit,buyPrice,initQuantity,initDate,operator from initMtrlStock")),
              QStringList{u"P1|主库|M1|水泥|吨|3|6|"_s + today + u"|张三"_s});
    // The two stock movements are replaced by one opening row worth 6 × 3 = 18. Its date of
    // 1900-01-01 puts it before any real bill.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select tblName,stockDate,billType,inQtty,addQtty,projectId,stockName,price,amount from v_mtrlBill")),
              QStringList{u"initMtrlStock|1900-01-01|期初材料库存|6|6|P1|主库|3|18"_s});
    // Only K1 gets a row, with 800 − 300 = 500. K2 has 100 billed and 100 settled, and a balance
    // of 0 is not carried.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,providerId,initPayInAmt,initDate from initSPI")), QStringList{u"P1|K1|500|"_s + today});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select tblName,billDate,billType,totalAmount,settleAmt,balanceAmt,custId,projectId from v_spiBill")),
              QStringList{u"initSPI|1900-01-01|期初应收|500||500|K1|P1"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,providerId,initPayOutAmt from initSPO")), QStringList{u"P1|B1|200"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select tblName,billType,balanceAmt,busOrgId from v_spoBill")), QStringList{u"initSPO|期初应付|200|B1"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,projectName,initCash,initDate from initCash")), QStringList{u"P1|甲工程|749.5|"_s + today});
    // Unlike the bill tables, the day book dates its opening row today. It is entry 1 of that day,
    // and the 749.5 serves as debit, balance and soBalance alike.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select dayBookDate,inTime,dayBookOrder,digest,debit,crebit,balance,tblName,projectId,soBalance from v_cashDayBook")),
              QStringList{today + u"|"_s + today + u"|1| 甲工程 ：期初余额|749.5||749.5|initCash|P1|749.5"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select accountId,projectId,initDeposit from initDeposit")), QStringList{u"A1|P1|5000"_s});
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select accountId,debit,balance,tblName,soBalance from v_depositDayBook")),
              QStringList{u"A1|5000|5000|initDeposit|5000"_s});
    // The unsettled labour cost is derived: 100 − 40 = 60.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select projectId,laborCost,slLbCost,soLbCost,actCost from initProjectStat")),
              QStringList{u"P1|100|40|60|100"_s});
    // PostgreSQL does not normally drop a database that still has a session on it, so the
    // connection is closed before TearDown runs.
    dst.CloseConn();

    // the account set in use is unchanged
    EXPECT_EQ(one(QStringLiteral("select count(*) from initCash")), QStringLiteral("0"));
    // The three seeded movements are still there, so the source was read and not condensed.
    EXPECT_EQ(one(QStringLiteral("select count(*) from v_mtrlBill")), QStringLiteral("3"));
}

TEST_P(CarryOverTest, CustomColumnsOfTheFieldConfigurationTravel)
{
    // a custom field saved by the field configuration: its column and values reach the new set
    run(QStringLiteral("alter table customer add column KPCTMFLDcustomer0001 text(50) null;"
                       "insert into _tq_sysModCfgFlds (doName,fldName,defFldCNName,ctmFldCNName,dataType,length) "
                       "values ('customer','KPCTMFLDcustomer0001','','面积','字符串','50');"
                       "insert into customer (custId,custName,KPCTMFLDcustomer0001) values ('K9','丁','120平')"));
    CDlgCF dlg;
    ASSERT_EQ(dlg.OnInitDialog(), 1);
    // No choice is made here: the dialog starts with all projects chosen, and that is enough for
    // OnOK.
    dlg.OnOK();
    // Result and target are only stored at this point. An ASSERT would leave the function and skip
    // the cleanup that follows, so the checks wait until the extra column and its rows are gone
    // from the source set.
    const bool done = waitDone(dlg);
    const QString target = dlg.WorkBlock().strTarget;
    run(QStringLiteral("delete from customer where custId='K9';delete from _tq_sysModCfgFlds where doName='customer';"
                       "alter table customer drop column KPCTMFLDcustomer0001"));
    ASSERT_TRUE(done);
    CDataAgent dst;
    if (pg()) {
        newDb = target;
        ASSERT_TRUE(dst.Connect(CDataAgent::ServerConnStr(target)));
    } else {
        dst.SetDbFile(target, 0);
        ASSERT_TRUE(dst.Connect());
    }
    // The query itself fails if the column was not created in the new set, so it checks both the
    // column and its value.
    EXPECT_EQ(rowsOf(dst, QStringLiteral("select custName,KPCTMFLDcustomer0001 from customer where custId='K9'")),
              QStringList{u"丁|120平"_s});
    dst.CloseConn();
}

TEST_P(CarryOverTest, AFailureRemovesTheNewFile)
{
    // Names a table that does not exist among those to be copied, which makes the carry-over fail
    // while it is at work.
    run(QStringLiteral("insert into _tq_baseInfoTable (tableName) values ('noSuchTable')"));
    _stCFWork w;
    w.arrProjName = QStringList{QStringLiteral("甲工程")};
    // Without the dialog nobody else fills in the target, and the test needs the name afterwards
    // to look for leftovers.
    w.strTarget = KP_NewAccountSetPath();
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    EXPECT_EQ(KP_CarryOverWorker(&w), 0u);
    EXPECT_EQ(w.nDone, 1);
    EXPECT_EQ(w.bSuccess, 0);
    EXPECT_GE(boxes.count(), 1);
    if (pg()) {
        // the new database is dropped again; one of that name is never replaced
        run(QStringLiteral("delete from _tq_baseInfoTable where tableName='noSuchTable'"));
        // On the server strTarget is a database name, so the leftover check asks the catalogue
        // instead of the file system.
        EXPECT_EQ(one(QStringLiteral("select count(*) from pg_database where datname='%1'").arg(w.strTarget)), QStringLiteral("0"));
        _stCFWork w2;
        w2.arrProjName = w.arrProjName;
        // Aims at the database in use, the worst one to replace. The call must return 0 and the
        // project must still be there.
        w2.strTarget = db->name();
        EXPECT_EQ(KP_CarryOverProjects(&w2), 0);
        EXPECT_EQ(one(QStringLiteral("select count(*) from project where projectName='甲工程'")), QStringLiteral("1"));
        return;
    }
    EXPECT_FALSE(QFile::exists(w.strTarget));
    // SQLite may keep a write-ahead log beside the file, so that has to disappear as well.
    EXPECT_FALSE(QFile::exists(w.strTarget + QStringLiteral("-wal")));
    // an existing file is never overwritten
    QFile f(w.strTarget);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes of known content: a size of 4 after the second attempt shows that the file was
    // left alone.
    f.write("keep");
    f.close();
    // With the bad table name gone, the existing file is the only obstacle left, so the refusal
    // below can be put down to it.
    run(QStringLiteral("delete from _tq_baseInfoTable where tableName='noSuchTable'"));
    _stCFWork w2;
    w2.arrProjName = w.arrProjName;
    w2.strTarget = w.strTarget;
    EXPECT_EQ(KP_CarryOverProjects(&w2), 0);
    EXPECT_EQ(QFileInfo(w.strTarget).size(), 4);
}

// The sub-project status dialog on a list of project contract lines.
class SubProjStatusTest : public PostTest
{
protected:
    void SetUp() override
    {
        PostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral(
            "insert into projContDet (projContDetId,projectId,consSite,subProjectId) values (1,'P1','甲楼','SP1');"
            "insert into projContDet (projContDetId,projectId,consSite,subProjectId) values (2,'P1','甲楼','SP1');"
            "insert into projContDet (projContDetId,projectId,consSite,subProjectId) values (3,'P1','','SP2');"
            "insert into projContDet (projContDetId,projectId,consSite,subProjectId) values (4,'P1',null,'SP2');"
            "insert into projContDet (projContDetId,projectId,consSite,subProjectId) values (5,'P1','乙楼','SP1');"
            "insert into projContChgDet (contChgDetId,projectId,consSite,subProjectId) values (11,'P1','甲楼','SP1');"
            "insert into projContChgDet (contChgDetId,projectId,consSite,subProjectId) values (12,'P1',null,'SP2');"
            "insert into projContChgDet (contChgDetId,projectId,consSite,subProjectId) values (13,'P2','甲楼','SP1');"
            "insert into subletContSubProjDet (slCtSubProjDetId,subletContId,consSite,subProjectId) values (21,'SC1','甲楼','SP1');"
            "insert into subletContSubProjDet (slCtSubProjDetId,subletContId,consSite,subProjectId) values (22,'SC1','乙楼','SP1');"
            "insert into slCtSubProjChgDet (slCtSubProjChgDetId,subletContId,consSite,subProjectId) values (31,'SC1','甲楼','SP1')"));
        // The dialog reads only the selection and the row keys, so a bare list with two columns is
        // enough.
        list = std::make_unique<CAdvListCtrl>();
        _st_AdvLCColsInfo cols[2];
        for (int i = 0; i < 2; ++i) {
            cols[i].title = cols[i].name = QStringLiteral("c%1").arg(i);
            cols[i].width = 60;
        }
        list->Init(cols, 2, 0);
    }
    void TearDown() override
    {
        // The list is a widget and is destroyed while the base fixture is still in place.
        list.reset();
        PostTest::TearDown();
    }
    // Rows with the given keys ("" a subtotal row), the listed rows selected in that order.
    void fill(const QStringList &keys, const QList<int> &selected)
    {
        // Some tests fill the list more than once, and rows from the earlier fill would shift the
        // row numbers.
        list->DeleteAllRows();
        for (qsizetype i = 0; i < keys.size(); ++i)
            list->AddRow({QString::number(i + 1), QString()}, keys[i]);
        // The order of selection is kept because the failure test depends on which pair is saved
        // first.
        for (int r : selected)
            list->SetSelectedItem(quint32(r), 1);
    }
    QStringList status(const QString &table, const QString &key)
    {
        // A line without a status shows nothing after the bar, as in "5|".
        return rows(QStringLiteral("select %1,spStatus from %2 order by %1").arg(key, table));
    }
    std::unique_ptr<CAdvListCtrl> list;
};
KP_POST_ENGINES(SubProjStatusTest);

TEST_P(SubProjStatusTest, SubtotalRowsAnywhereInTheSelectionAreRefused)
{
    {
        // The list is still empty, so there is no selected line to work on and a message appears
        // instead of the dialog.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        KP_OpenSubProjStatusDlg(hooker.get(), 95, list.get(), nullptr);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请选择要进行状态设置的明细记录！")});
    }
    // The subtotal row comes last in the selection, after a valid line, so checking only the first
    // selected row would miss it.
    fill({u"1"_s, u"2"_s, QString()}, {0, 2});
    CDlgSubProjStatusCfg dlg(hooker.get(), 95, list.get());
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Radio(3250)->isChecked());
    if (!pg()) {
        dlg.show();
        QDir().mkpath(binDir() + QStringLiteral("/screenshots"));
        EXPECT_TRUE(dlg.grab().save(binDir() + QStringLiteral("/screenshots/dlg_subprojstatus.png")));
        EXPECT_EQ(KP_DlgTextsThatDoNotFit(&dlg), QStringList());
    }
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    dlg.OnSave();
    // The message counts rows from 1, so index 2 is reported as row 3.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第 3 行为小计行，不能进行状态设置！")});
    EXPECT_EQ(boxes.last().type & MB_ICONMASK, MB_ICONINFORMATION);
    // The valid first row was not saved either: the whole selection is checked before anything is
    // written.
    EXPECT_EQ(one(QStringLiteral("select count(*) from projContDet where spStatus is not null")), QStringLiteral("0"));
    EXPECT_EQ(dlg.result(), 0);
}

TEST_P(SubProjStatusTest, SavesTheSubProjectsOfTheContractAndItsChanges)
{
    // project contract lines: two of one sub-project and site, one without a site
    fill({u"1"_s, u"2"_s, u"4"_s}, {0, 1, 2});
    {
        CDlgSubProjStatusCfg dlg(hooker.get(), 95, list.get());
        dlg.OnInitDialog();
        dlg.Radio(3251)->setChecked(true);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnSave();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(status(u"projContDet"_s, u"projContDetId"_s),
              (QStringList{u"1|已完工"_s, u"2|已完工"_s, u"3|已完工"_s, u"4|已完工"_s, u"5|"_s}));
    EXPECT_EQ(status(u"projContChgDet"_s, u"contChgDetId"_s), (QStringList{u"11|已完工"_s, u"12|已完工"_s, u"13|"_s}));

    // a subcontract change line marks the subcontract's own lines of that sub-project and site
    fill({u"31"_s}, {0});
    {
        // With 170 the keys are those of subcontract change lines, whereas 95 stands for project
        // contract lines. Key 31 leads to subcontract SC1.
        CDlgSubProjStatusCfg dlg(hooker.get(), 170, list.get());
        dlg.OnInitDialog();
        dlg.Radio(3249)->setChecked(true);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg.OnSave();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
    }
    EXPECT_EQ(status(u"subletContSubProjDet"_s, u"slCtSubProjDetId"_s), (QStringList{u"21|未开工"_s, u"22|"_s}));
    EXPECT_EQ(status(u"slCtSubProjChgDet"_s, u"slCtSubProjChgDetId"_s), QStringList{u"31|未开工"_s});

    if (pg())
        return;
    // a failing update leaves every line as it was
    DbError err;
    ASSERT_TRUE(agent->GetConn()->execute(QStringLiteral("CREATE TRIGGER no_status BEFORE UPDATE ON projContChgDet WHEN new.subProjectId='SP2' "
                                                         "BEGIN SELECT RAISE(ABORT,'refused'); END"),
                                          &err, {}, true))
        << qPrintable(err.message);
    // the failing pair's contract lines (3, 4) were written first and go back with the rest
    fill({u"5"_s, u"3"_s}, {0, 1});
    CDlgSubProjStatusCfg dlg(hooker.get(), 95, list.get());
    dlg.OnInitDialog();   // 施工中
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    dlg.OnSave();
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("在合同变更中设置施工部位：“” 子项目编号：“SP2” 的记录失败！"));
    EXPECT_EQ(status(u"projContDet"_s, u"projContDetId"_s),
              (QStringList{u"1|已完工"_s, u"2|已完工"_s, u"3|已完工"_s, u"4|已完工"_s, u"5|"_s}));
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(agent->GetTransDepth(), 0);
}
