// Attendance in the program's main frame with its catalogue, on SQLite and PostgreSQL: the
// fingerprint modules refused without the terminal driver, reached with a terminal configured;
// card attendance with the simulated reader (pseudo-terminal) and the reader given back to the frame,
// fingerprint attendance with a simulated TCP terminal and its off-line reading, and card
// registration run from the staff list's hooker.
#include "app/MainFrame.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpClock.h"
#include "core/devices/DlgFPReg.h"
#include "core/devices/DlgOfflineAtt.h"
#include "core/devices/DlgOnlineAtt.h"
#include "core/devices/FPRegParam.h"
#include "core/devices/ScReader.h"
#include "core/views/MainDetailView.h"
#include "core/views/SingleTableView.h"
#include "platform/devices/DeviceHub.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"

#include <QFile>
#include <QPushButton>

namespace attendance_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

class AttendancePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"attendancepage"_s,
                   {u"delete from attMachineInfo"_s, u"delete from msgTmpInfo"_s, u"delete from staff"_s}, {DO_STAFF, DO_TERMINALS});
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"update sysInfo set scKey='{00112233-4455-6677-8899-AABBCCDDEEFF}';"
            "insert into staff (staffId,staffName,isIncumbency) values ('S1','张三','是');"
            "insert into staff (staffId,staffName,isIncumbency) values ('S2','李四','是')"_s);
    }
    void TearDown() override
    {
        CloseScReader();
        kp::dev::ShutdownDevices();
        FramePageTest::TearDown();
    }
    static constexpr quint32 DO_STAFF = 3, DO_TERMINALS = 447;
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    // Writes config/devices.ini of the application folder and reads it.
    void devices(const QString &text)
    {
        const QString path = app.path() + u"/config/devices.ini"_s;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        kp::dev::ConfigureDevices(path, app.path());
    }
    static _st_FPRegParam fpParam()
    {
        _st_FPRegParam p;
        p.tableName = u"staff"_s;
        p.personKind = u"员工"_s;
        p.idField = u"staffId"_s;
        p.nameField = u"staffName"_s;
        p.fpField = u"fpNO"_s;
        return p;
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, AttendancePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

TEST_P(AttendancePage, FingerprintAttendanceNeedsTheTerminalDriver)
{
    struct Handler : CAttendanceHandler
    {
    } handler;
    _st_FPRegParam p = fpParam();
    QList<_st_FPRegParam *> opened;
    const auto real = KP_Services().onlineAtt;
    KP_Services().onlineAtt = [&](QWidget *f, _st_FPRegParam *param, CAttendanceHandler *h) {
        EXPECT_EQ(f, frame);
        EXPECT_EQ(h, &handler);
        opened << param;
    };
    devices(u"[terminals]\ndriver=no\n[terminal1]\nway=usb\n"_s);
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        frame->OnlineAtt(&p, &handler);
        EXPECT_EQ(boxes.texts(), QStringList{u"由于您的计算机上没有正确注册中控考勤机组件，您现在不能使用本模块！"_s});
    }
    EXPECT_TRUE(opened.isEmpty());
    // Card attendance does not need the driver.
    _st_FPRegParam card = p;
    card.fpField.clear();
    card.cardField = u"cardNO"_s;
    frame->OnlineAtt(&card, &handler);
    EXPECT_EQ(opened, QList<_st_FPRegParam *>{&card});
    // A configured terminal brings the driver.
    devices(u"[terminal1]\nway=usb\nmachine=1\n"_s);
    frame->OnlineAtt(&p, &handler);
    EXPECT_EQ(opened, (QList<_st_FPRegParam *>{&card, &p}));
    KP_Services().onlineAtt = real;
}

// Writes a row per punch inside the dialog's transaction.
class RowHandler : public CAttendanceHandler
{
public:
    int OnAttendance(QString &, QString &id, QString &name, unsigned n, const QString &, const QDateTime &, int mode,
                     QStringList &extra, QString &, QStringList &) override
    {
        punches << QStringLiteral("%1:%2").arg(mode).arg(n);
        id = QStringLiteral("S%1").arg(n);
        name = QStringLiteral("员工");
        extra << QStringLiteral("工程部");
        return g_pDataAgent->Execute(QStringLiteral("insert into msgTmpInfo (msgType,msgCtnt) values ('att','%1')").arg(n)) ? 0 : 1;
    }
    QStringList punches;
};

TEST_P(AttendancePage, CardAndFingerprintAttendance)
{
    const QString key = u"{00112233-4455-6677-8899-AABBCCDDEEFF}"_s;
    devices(u"[cardReader]\nline=temp/reader.tty\ncard=305419896,%1,300\n"
            "[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\npunch=300,31,1,0\n"
            "log=31,1,0,%2 08:00:00\n"_s.arg(key, kp::Today().addDays(-1).toString(u"yyyy-MM-dd"_s)));
    kp::dev::SimAttTerminal *t = kp::dev::TerminalSimulator(u"terminalNet"_s);
    ASSERT_TRUE(t);
    run(u"insert into attMachineInfo (machineName,machineNum,connWay,rate,com,ipAddr,port,projectId) "
        "values ('前台',1,'TCP/IP',0,'','127.0.0.1',%1,'')"_s.arg(t->Port()));
    // The reader as the login leaves it: the main frame's.
    QList<quint32> frameCards;
    KP_Services().readCard = [&](quint32 n) { frameCards << n; };
    ASSERT_EQ(StartScReader(frame, 1), 1);
    ASSERT_EQ(LoadScKeyAndStart(1), 1);
    ASSERT_TRUE(pumpUntil([&] { return !frameCards.isEmpty(); }, kp::test::kPageIdleCapMs));
    frameCards.clear();

    // Card mode: the dialog takes the reader; a card makes a list row and the handler's committed row.
    RowHandler h;
    _st_FPRegParam card = fpParam();
    card.fpField.clear();
    card.cardField = u"cardNO"_s;
    bool shown = kp::test::onModal<CDlgOnlineAtt>([&] { frame->OnlineAtt(&card, &h); }, [&](CDlgOnlineAtt *dlg) {
        EXPECT_TRUE(dlg->Connected());
        EXPECT_TRUE(pumpUntil([&] { return dlg->List()->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(h.punches, QStringList{u"0:305419896"_s});
        EXPECT_TRUE(frameCards.isEmpty());
        kp::test::SaveScreenshot(dlg, u"online_att_card"_s);
        dlg->Button(2)->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(rows(u"select msgCtnt from msgTmpInfo"_s), QStringList{u"305419896"_s});
    // Closed: the main frame receives cards again.
    EXPECT_TRUE(pumpUntil([&] { return !frameCards.isEmpty(); }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(frameCards.value(0), 305419896u);

    // Fingerprint mode: the single terminal connects at once; its punch makes a row; 1253 reads off-line.
    h.punches.clear();
    _st_FPRegParam fp = fpParam();
    shown = kp::test::onModal<CDlgOnlineAtt>([&] { frame->OnlineAtt(&fp, &h); }, [&](CDlgOnlineAtt *dlg) {
        EXPECT_TRUE(dlg->Connected());
        EXPECT_TRUE(pumpUntil([&] { return dlg->List()->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(h.punches, QStringList{u"1:31"_s});
        const bool off = kp::test::onModal<CDlgOfflineAtt>([&] { dlg->Button(1253)->click(); }, [&](CDlgOfflineAtt *o) {
            EXPECT_FALSE(dlg->Connected());
            o->OnRead();
            EXPECT_EQ(o->List()->GetItemCount(), 1);
            o->reject();
        });
        EXPECT_TRUE(off);
        dlg->Button(1)->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(h.punches, (QStringList{u"1:31"_s, u"1:31"_s}));
    EXPECT_EQ(rows(u"select msgCtnt from msgTmpInfo order by msgCtnt"_s), (QStringList{u"305419896"_s, u"31"_s, u"31"_s}));
}

// Without terminals the fingerprint dialog names their page under 基本信息 and opens it; a terminal typed
// there is the one the dialog connects to.
TEST_P(AttendancePage, TerminalsAreEnteredOnTheirPage)
{
    devices(u"[terminalNet]\nway=network\naddress=127.0.0.1\nport=0\npunch=300,31,1,0\n"_s);
    kp::dev::SimAttTerminal *t = kp::dev::TerminalSimulator(u"terminalNet"_s);
    ASSERT_TRUE(t);
    RowHandler h;
    _st_FPRegParam fp = fpParam();
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        frame->OnlineAtt(&fp, &h);
        EXPECT_EQ(boxes.texts(), QStringList{u"现在还没有配置考勤机信息\n\n请首先通过【考勤机信息】模块（在基本信息下）配置考勤机信息！"_s});
    }
    ASSERT_EQ(KP_FindDO(u"attMachineInfo"_s), DO_TERMINALS);
    CKpChildFrame *child = frame->ActiveChildFrame();
    ASSERT_TRUE(child);
    auto *v = qobject_cast<CSingleTableView *>(child->GetView());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->m_nDOID, DO_TERMINALS);
    ASSERT_TRUE(waitInput(v, "machineName"));
    EXPECT_EQ(js(v, u"frmMain.machineNum.value+'/'+frmMain.connWay.value+'/'+frmMain.port.value"_s), u"1/TCP/IP/4370"_s);
    typeInto(v, "machineName", u"前台"_s);
    typeInto(v, "ipAddr", u"127.0.0.1"_s);
    typeInto(v, "port", QString::number(t->Port()));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"terminals_input"_s)));
    saveAndStay(v);
    EXPECT_EQ(table(u"select machineName,machineNum,connWay,ipAddr,port from attMachineInfo"_s),
              QStringList{u"前台|1|TCP/IP|127.0.0.1|%1"_s.arg(t->Port())});
    ASSERT_EQ(queryAll(v), 1);
    EXPECT_TRUE(listRowShows(v, 0, u"前台"_s));
    EXPECT_TRUE(kp::test::SaveScreenshot(frame, shot(u"terminals_list"_s)));
    expectNoScriptErrors(v);

    // the one terminal connects at once and its punch is booked
    const bool shown = kp::test::onModal<CDlgOnlineAtt>([&] { frame->OnlineAtt(&fp, &h); }, [&](CDlgOnlineAtt *dlg) {
        EXPECT_TRUE(dlg->Connected());
        EXPECT_TRUE(pumpUntil([&] { return dlg->List()->GetItemCount() == 1; }, kp::test::kPageIdleCapMs));
        dlg->Button(1)->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(h.punches, QStringList{u"1:31"_s});
}

// The staff list's hooker runs the registration; cards laid fill the rows and the save writes them.
TEST_P(AttendancePage, CardRegistrationFromTheStaffList)
{
    CMainDetailView *v = openDO<CMainDetailView>(DO_STAFF, "staffId");
    ASSERT_TRUE(v);
    CKpDOHooker hooker;
    _st_FPRegParam p = fpParam();
    p.fpField.clear();
    p.cardField = u"cardNO"_s;
    p.idCaption = u"编号"_s;
    p.nameCaption = u"姓名"_s;
    const bool shown = kp::test::onModal<CDlgFPReg>([&] { EXPECT_EQ(hooker.RegFP(v, &p), 1); }, [&](CDlgFPReg *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"员工卡号登记"_s);
        EXPECT_EQ(dlg->List()->GetItemCount(), 2);
        dlg->OnCardRead(3000000001u);
        dlg->OnCardRead(7);
        kp::test::SaveScreenshot(dlg, u"fp_reg_frame"_s);
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        dlg->Button(519)->click();
        EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！"_s});
        dlg->Button(2)->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(table(u"select staffId, cardNO from staff order by staffId"_s), (QStringList{u"S1|3000000001"_s, u"S2|7"_s}));
}

} // namespace attendance_pagetest
