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
#include "core/lists/LeftNavBar.h"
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
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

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
        SetUpFrame(dbName(),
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
    virtual QString dbName() const { return u"noticepage"_s; }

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


// The program's own registrations of a login, on the frame with its navigation bar: a customer typed
// on 客户信息 is found by the calls of its mobile and phone, as the lines deliver them; calls and
// cards that come while a message box or a dialog is open wait until it closes.
class CallNoticePage : public NoticePage
{
protected:
    static constexpr quint32 DO_CUSTOMER = 43;

    QString dbName() const override { return u"callnoticepage"_s; }

    void SetUp() override
    {
        NoticePage::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(u"delete from customer"_s);
        grantedDOs << DO_CUSTOMER;
        g_arrViewAttr[DO_CUSTOMER].granted = KP_RIGHT_MASK;
        for (quint32 d : grantedDOs)
            if (int m = KP_GetDOModule(d); m >= 0)
                KP_GetModuleArray()[m].permitted = 1;
        frame->HKAfterLogin();
    }
    void TearDown() override
    {
        for (quint32 m = 0; m < KP_GetModuleCount(); ++m)
            KP_GetModuleArray()[m].permitted = 0;
        KP_ResetPhoneNoticeInfo();
        KP_FreeNoticeDlgs();
        NoticePage::TearDown();
    }
    CKpMainFrame *makeFrame() override { return programFrameWithBars(); }
    // 客户管理 opened on the bar, then the icon of 客户信息: its input page.
    CCtrlAndWBView *openCustomerFromBar()
    {
        CCtrlAndWBView *v = openFromNavBar(u"1"_s, u"1_43"_s, "custName");
        if (v)
            EXPECT_EQ(v->m_nDOID, DO_CUSTOMER);
        return v;
    }
    // The caller's number from the box as a call rings in on channel 0.
    static void ring(const QString &number)
    {
        kp::dev::SimPhoneBox *box = kp::dev::PhoneBoxSimulator();
        ASSERT_TRUE(box);
        box->Event(0, 3, u"0"_s);
        box->Event(0, 4, number);
    }
    static void hangUp()
    {
        kp::dev::SimPhoneBox *box = kp::dev::PhoneBoxSimulator();
        box->Event(0, 2);
        box->WaitIdle();
    }
    // The header of the next notice dialog (shown through open()), closed at once.
    static QString noticeHeader(const std::function<void()> &open, const QString &screenshot = QString())
    {
        QString header;
        const bool shown = kp::test::onModal<CDlgObjNotice>(open, [&](CDlgObjNotice *d) {
            header = d->Header()->text();
            if (!screenshot.isEmpty()) {
                kp::test::SettlePage();
                kp::test::SaveScreenshot(d, screenshot);
            }
            d->QuitButton()->click();
        }, kp::test::kPageIdleCapMs);
        EXPECT_TRUE(shown);
        return header;
    }
    // Runs act while the modal window that open() shows stays open, closed by close(); the notice
    // header shown once it closed (empty: none, or one shown while it was open).
    template <class Modal>
    QString noticeAfter(const std::function<void()> &open, const std::function<void()> &act,
                        const std::function<void(Modal *)> &close)
    {
        QString header;
        bool early = false, seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CDlgObjNotice *>(QApplication::activeModalWidget());
            if (seen || !d || !d->isVisible())
                return;
            seen = true;
            header = d->Header()->text();
            d->QuitButton()->click();
        });
        const bool opened = kp::test::onModal<Modal>(open, [&](Modal *m) {
            poll.start();
            act();
            // the call or card reached the frame and waits; nothing shows over the modal window
            EXPECT_TRUE(pumpUntil([] { return KP_PendingNotices() == 1; }, kp::test::kPageIdleCapMs));
            kp::test::SettlePage();
            early = seen || QApplication::activeModalWidget() != m;
            if (!early)
                kp::test::SaveScreenshot(m->window(), u"notice_waits_for_modal"_s);
            close(m);
        }, kp::test::kPageIdleCapMs);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(early) << "a notice showed over the modal window";
        EXPECT_TRUE(pumpUntil([&] { return seen; }, kp::test::kPageIdleCapMs)) << "no notice after the modal window closed";
        return header;
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, CallNoticePage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });

TEST_P(CallNoticePage, CallsFindTheTypedCustomer)
{
    // The customer as the user types it on 客户信息.
    CCtrlAndWBView *v = openCustomerFromBar();
    ASSERT_TRUE(v);
    typeInto(v, "custName", u"王五"_s);
    typeInto(v, "mobile", u"13800000001"_s);
    typeInto(v, "phone", u"025-87654321"_s);
    typeInto(v, "contact", u"王太太"_s);
    typeInto(v, "address", u"蓝湾花园3栋"_s);
    kp::test::SettlePage();
    saveAndStay(v);
    ASSERT_EQ(rows(u"select custName from customer where mobile='13800000001'"_s), QStringList{u"王五"_s});

    // The calls as the line gives them: the mobile, the mobile of another area, the phone with its area code.
    const struct
    {
        const char *number, *header;
    } calls[] = {
        {"13800000001", "电话:13800000001   客户:王五"},
        {"013800000001", "电话:13800000001   客户:王五"},
        {"02587654321", "电话:025-87654321   客户:王五"},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(noticeHeader([&] { ring(QString::fromLatin1(c.number)); },
                               QString::fromLatin1(c.number) == u"13800000001"_s ? u"notice_call_customer"_s : QString()),
                  QString::fromUtf8(c.header));
        hangUp();
    }
    EXPECT_EQ(rows(u"select telNO from phoneCalledRec order by callTime"_s).size(), 3);

    // The notice's first action opens the customer's record.
    closeTabs();
    const bool shown = kp::test::onModal<CDlgObjNotice>([&] { ring(u"13800000001"_s); }, [&](CDlgObjNotice *d) {
        EXPECT_EQ(d->ActionLabel(0)->text(), u"A、客户信息"_s);
        EXPECT_EQ(d->ActionLabel(1)->text(), u"B、客户咨询"_s);
        EXPECT_EQ(d->TextBox()->toPlainText(), u"客户类别：\n\n联系人：王太太\n\n地址：蓝湾花园3栋\n\n"_s);
        QTest::keyClick(d, Qt::Key_A);
    }, kp::test::kPageIdleCapMs);
    EXPECT_TRUE(shown);
    hangUp();
    auto *record = frame->ActiveChildFrame() ? qobject_cast<CCtrlAndWBView *>(frame->ActiveChildFrame()->GetView()) : nullptr;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_nDOID, DO_CUSTOMER);
    EXPECT_TRUE(modifyPageStands(record));
    EXPECT_EQ(js(record, u"frmMain.custName.value"_s), u"王五"_s);

    // A call while a message box is open: logged at once, its notice once the box is closed.
    const int logged = rows(u"select callID from phoneCalledRec"_s).size();
    const QString afterBox = noticeAfter<QMessageBox>(
        [&] { kp::win::MessageBoxService::execBox({u"请稍候"_s, QString(), MB_OK | MB_ICONINFORMATION}, frame); },
        [&] {
            ring(u"13800000001"_s);
            EXPECT_TRUE(pumpUntil([&] { return rows(u"select callID from phoneCalledRec"_s).size() == logged + 1; },
                                  kp::test::kPageIdleCapMs));
        },
        [](QMessageBox *b) { b->buttons().first()->click(); });
    EXPECT_EQ(afterBox, u"电话:13800000001   客户:王五"_s);
    hangUp();

    // A card laid while a dialog is open (the call settings): its notice once the dialog is closed.
    const QString afterDialog = noticeAfter<CDlgPhoneCallCfg>([&] { frame->OnPhoneCallCfg(); }, [&] { lay(); },
                                                             [](CDlgPhoneCallCfg *d) { d->reject(); });
    EXPECT_EQ(afterDialog, u"卡号:3000000001   员工:张三"_s);
    lift();
}

} // namespace notice_pagetest
