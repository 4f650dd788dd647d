// Attendance in the program's main frame with its catalogue, on SQLite and PostgreSQL: the
// fingerprint modules refused without the terminal driver, reached with a terminal configured.
#include "app/MainFrame.h"
#include "core/devices/FPRegParam.h"
#include "platform/devices/DeviceHub.h"
#include "tests/app/FramePageTest.h"

#include <QFile>

namespace attendance_pagetest {

using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

class AttendancePage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"attendancepage"_s, {u"delete from attMachineInfo"_s}, {});
    }
    void TearDown() override
    {
        kp::dev::ShutdownDevices();
        FramePageTest::TearDown();
    }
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

} // namespace attendance_pagetest
