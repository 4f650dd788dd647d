// Card and call notices in the program's main frame with its catalogue, on SQLite and PostgreSQL,
// with the simulated card reader and telephone box of config/devices.ini started as the login starts
// them: the notice with the person's photo, its card attendance action, the staff list opening the
// person's record, an incoming call of nobody known, the call settings, and the logout closing the box.
#include "app/MainFrame.h"
#include "core/data/KpConfig.h"
#include "core/devices/ObjNotice.h"
#include "core/devices/PhoneCall.h"
#include "core/devices/ScReader.h"
#include "core/devices/FPRegParam.h"
#include "core/views/MainDetailView.h"
#include "platform/devices/CardReader.h"
#include "platform/devices/DeviceHub.h"
#include "platform/devices/PhoneBox.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QPushButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace notice_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

const char *const kKeyHex = "00112233445566778899AABBCCDDEEFF";

// Books a row per punch in the action's transaction.
class RowHandler : public CAttendanceHandler
{
public:
    int SetAttCfg(int mode, _st_FPRegParam *) override { return mode == 0; }
    int OnAttendance(QString &, QString &, QString &, unsigned n, const QString &, const QDateTime &, int,
                     QStringList &, QString &, QStringList &) override
    {
        return g_pDataAgent->Execute(u"insert into msgTmpInfo (msgType,msgCtnt) values ('att','%1')"_s.arg(n)) ? 0 : 1;
    }
};

class NoticePage : public kp::test::FramePageTest
{
protected:
    static constexpr quint32 DO_STAFF = 3;
    static constexpr quint32 DO_ATT = 13;
    static constexpr quint32 kCard = 3000000001u;

    void SetUp() override
    {
        SetUpFrame(u"noticepage"_s,
                   {u"delete from staff"_s, u"delete from msgTmpInfo"_s, u"delete from phoneCalledRec"_s,
                    u"delete from _tq_phoneCalledCfg"_s},
                   {DO_STAFF, DO_ATT});
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"update sysInfo set scKey='{00112233-4455-6677-8899-AABBCCDDEEFF}';"
            "insert into staff (staffId,staffName,deptName,cardNO,isIncumbency) values ('S1','张三','工程部',3000000001,'是');"
            "insert into staff (staffId,staffName,isIncumbency) values ('S2','李四','是')"_s);
        ASSERT_TRUE(g_pDataAgent->ExecuteParams(u"update staff set photo=?, photoFExt='png' where staffId='S1'"_s, {photo()}));
        CKpConfig::EnsureFile(KP_InterMainPath(), 1);
        CKpConfig::SetConfigInt(KP_InterMainPath(), u"main"_s, u"showPhotoWhenRC"_s, 1);
        QFile f(app.path() + u"/config/devices.ini"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[cardReader]\nline=temp/reader.tty\n[phoneBox]\nchannels=1\n");
        f.close();
        kp::dev::ConfigureDevices(f.fileName(), app.path());
        // The program registers its staff at start-up; here the test does.
        KP_ResetSCNoticeInfo();
        _stNoticeRegInfo reg;
        reg.personKind = u"员工"_s;
        reg.numberCols = u"cardNO"_s;
        reg.nameCol = u"staffName"_s;
        reg.photoCol = u"photo"_s;
        reg.personDO = DO_STAFF;
        reg.actions[0] = {DO_STAFF, u"员工信息"_s, nullptr};
        reg.actions[1] = {DO_ATT, u"刷卡考勤"_s, &handler};
        ASSERT_EQ(KP_RegSCNoticeInfo(&reg), 1);
        // What the login starts: the reader for the main frame, the box after its settings.
        ASSERT_EQ(StartScReader(frame, 1), 1);
        g_stICCard.interval = 50;
        ASSERT_EQ(LoadScKeyAndStart(1), 1);
        KpCoreServices &s = KP_Services();
        ASSERT_TRUE(s.loadPhoneCallCfg && s.loadPhoneCallCfg());
        s.openPhoneBox();
        ASSERT_TRUE(KP_PhoneCallState().open);
        frame->activateWindow();
        QTest::qWaitForWindowActive(frame);
    }
    void TearDown() override
    {
        CloseScReader();
        ClosePhoneBox();
        KP_ResetSCNoticeInfo();
        kp::dev::ShutdownDevices();
        FramePageTest::TearDown();
    }
    CKpMainFrame *makeFrame() override { return new CMainFrame; }

    // A small portrait as the staff record's picture.
    static QByteArray photo()
    {
        QImage img(130, 166, QImage::Format_RGB32);
        img.fill(QColor(200, 220, 240));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(240, 200, 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(40, 25, 50, 60));
        p.setBrush(QColor(40, 80, 140));
        p.drawRoundedRect(QRect(20, 95, 90, 80), 20, 20);
        p.end();
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return bytes;
    }
    void lay()
    {
        kp::dev::SimCardReader *r = kp::dev::CardReaderSimulator();
        ASSERT_TRUE(r);
        r->Lay(kCard, QByteArray::fromHex(kKeyHex));
    }
    void lift() { kp::dev::CardReaderSimulator()->Lift(kCard); }

    RowHandler handler;
};
INSTANTIATE_TEST_SUITE_P(Engines, NoticePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

TEST_P(NoticePage, CardAndCallNotices)
{
    // A card laid with no view open: the notice with the person's photo; "B" books the attendance.
    bool shown = kp::test::onModal<CDlgObjNotice>([&] { lay(); }, [&](CDlgObjNotice *dlg) {
        EXPECT_EQ(dlg->Header()->text(), u"卡号:3000000001   员工:张三"_s);
        EXPECT_EQ(dlg->ActionLabel(0)->text(), u"A、员工信息"_s);
        EXPECT_EQ(dlg->ActionLabel(1)->text(), u"B、刷卡考勤"_s);
        EXPECT_TRUE(dlg->ActionLabel(2)->isHidden());
        EXPECT_TRUE(dlg->PhotoBox()->isChecked());
        EXPECT_TRUE(dlg->PhotoPath().endsWith(u"/temp/staff_photo.png"_s)) << qPrintable(dlg->PhotoPath());
        EXPECT_TRUE(QFile::exists(dlg->PhotoPath()));
        kp::test::SettlePage();
        kp::test::SaveScreenshot(dlg, u"notice_card_photo"_s);
        {
            MessageBoxScript boxes;
            boxes.answer(IDOK);
            QTest::keyClick(dlg, Qt::Key_B);
            EXPECT_EQ(boxes.texts(), QStringList{u"考勤成功！"_s});
        }
        EXPECT_TRUE(dlg->isVisible()); // the dialog stays open
        dlg->QuitButton()->click();
    });
    ASSERT_TRUE(shown);
    lift();
    EXPECT_EQ(rows(u"select msgCtnt from msgTmpInfo"_s), QStringList{u"3000000001"_s});

    // With the staff list active, the card opens that person's record for modification.
    CMainDetailView *v = openDO<CMainDetailView>(DO_STAFF, "staffId");
    ASSERT_TRUE(v);
    frame->activateWindow();
    QTest::qWaitForWindowActive(frame);
    lay();
    EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY; }, kp::test::kPageIdleCapMs));
    EXPECT_TRUE(waitInput(v, "staffName"));
    EXPECT_EQ(js(v, u"frmMain.staffName.value"_s), u"张三"_s);
    lift();

    // A call of a number nobody has: logged, the number on the clipboard, the message.
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        kp::dev::SimPhoneBox *box = kp::dev::PhoneBoxSimulator();
        ASSERT_TRUE(box);
        box->Event(0, 3, u"0"_s);
        box->Event(0, 4, u"87654321"_s);
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, u"有电话打进来，号码是： 87654321 \n\n该号码没有对应的人员！\n\n提示：本号码已复制，可直接按Ctrl+V粘贴到需要的地方。"_s);
        box->Event(0, 2);
        box->WaitIdle();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"87654321"_s);
    EXPECT_EQ(rows(u"select telNO from phoneCalledRec"_s), QStringList{u"87654321"_s});

    // The call settings of the workstation.
    shown = kp::test::onModal<CDlgPhoneCallCfg>([&] { frame->OnPhoneCallCfg(); }, [&](CDlgPhoneCallCfg *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"本机来电设置"_s);
        EXPECT_EQ(dlg->Folder()->text(), app.path() + u"/电话录音文件"_s);
        kp::test::SaveScreenshot(dlg, u"phone_call_cfg"_s);
        dlg->reject();
    });
    EXPECT_TRUE(shown);

    // The logout closes the box (the login dialog answers at once here).
    KP_Services().loginDialog = [](QWidget *) { return 1; };
    frame->OnLogout();
    EXPECT_FALSE(KP_PhoneCallState().open);
    EXPECT_FALSE(ScReaderPolling());
}

} // namespace notice_pagetest
