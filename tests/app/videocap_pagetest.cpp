// The camera snapshot from a staff record in the real main frame, on SQLite and PostgreSQL: the
// photo's "拍照" opens the dialog on a simulated camera, OK shows the photo in the page, the save
// stores it in staff.photo and the modify page shows it again; Cancel leaves the page's photo alone.
#include "core/devices/DlgVideoCap.h"
#include "core/views/MainDetailView.h"
#include "platform/devices/Camera.h"
#include "platform/devices/DeviceHub.h"
#include "tests/app/FramePageTest.h"
#include "tests/common/ModalDialog.h"

#include <QFile>
#include <QImageReader>
#include <QPushButton>

namespace videocap_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

constexpr quint32 DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5;

class VideoCapPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"videocappage"_s, {u"delete from staff"_s, u"delete from staffEdu"_s, u"delete from staffJob"_s},
                   {DO_STAFF, DO_STAFF_EDU, DO_STAFF_JOB});
        if (IsSkipped() || HasFatalFailure())
            return;
        // a door camera showing a picture of ours: green above, orange below
        QImage pic(120, 90, QImage::Format_RGB888);
        pic.fill(QColor(40, 170, 60));
        for (int y = 45; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                pic.setPixelColor(x, y, QColor(240, 140, 20));
        ASSERT_TRUE(pic.save(app.path() + u"/door.png"_s));
        kp::dev::ConfigureDevicesText(u"[camera]\nsystem=no\ncamera=门口摄像头,door.png\n"_s, app.path());
    }
    void TearDown() override
    {
        kp::dev::ShutdownDevices();
        FramePageTest::TearDown();
    }
    // The photo's "拍照" as the user reaches it: the pointer over the photo, then the menu entry.
    static void snapFromMenu(CCtrlAndWBView *v)
    {
        // the first hover has the page's menus filled, the next one opens the photo's menu
        const QString hover = u"document.querySelector('[onmouseover*=idImageMenu]')"
                              ".dispatchEvent(new MouseEvent('mouseover',{bubbles:true}))"_s;
        js(v, hover);
        EXPECT_TRUE(pumpUntil([&] { return js(v, u"kpPopsNotFilled()"_s) == u"false"_s; }, kp::test::kPageIdleCapMs));
        js(v, hover);
        EXPECT_EQ(js(v, u"document.getElementById('idImageMenu').doid"_s), u"3"_s);
        EXPECT_EQ(js(v, u"(function(){var l=document.getElementById('idImageMenu').getElementsByTagName('a');"
                        "for(var i=0;i<l.length;i++)if(l[i].textContent=='拍照'){l[i].click();return 1;}return 0;})()"_s),
                  u"1"_s);
    }
    // Takes one photo in the dialog the command opens, then ends it with OK or Quit.
    bool snapshot(CCtrlAndWBView *v, int endWith, const QString &picture = QString())
    {
        bool clicked = false;
        const bool ran = kp::test::onModal<CDlgVideoCap>([&] { snapFromMenu(v); }, [&](CDlgVideoCap *d) {
            EXPECT_TRUE(pumpUntil([&] { return !d->Capture()->CurrentFrame().isNull(); }, kp::test::kPageIdleCapMs));
            d->Button(CDlgVideoCap::IDC_SNAP)->click();
            if (!picture.isEmpty())
                EXPECT_TRUE(SaveScreenshot(d, shot(picture)));
            EXPECT_TRUE(d->Button(CDlgVideoCap::IDC_OK)->isEnabled());
            d->Button(endWith)->click();
            clicked = true;
        });
        SettlePage();
        return ran && clicked;
    }
    static QString photoSrc(CCtrlAndWBView *v) { return js(v, u"document.getElementById('photo').src"_s); }
    // The photo as the page shows it, decoded: green above, orange below.
    static bool showsDoor(CCtrlAndWBView *v)
    {
        const QString w = js(v, u"(function(){var i=document.getElementById('photo');"
                                 "return i.complete&&i.naturalWidth>0?i.naturalWidth+'x'+i.naturalHeight:'';})()"_s);
        return w == u"120x90"_s;
    }
    static bool doorPicture(const QByteArray &jpeg)
    {
        QImage img;
        if (!img.loadFromData(jpeg, "JPG") || img.size() != QSize(120, 90))
            return false;
        const QColor top = img.pixelColor(60, 10), bottom = img.pixelColor(60, 80);
        return top.green() > 130 && top.red() < 90 && bottom.red() > 200 && bottom.blue() < 70;
    }
};

TEST_P(VideoCapPage, PhotoTakenShownStoredAndShownAgain)
{
    // the build's snap sound is in the application folder
    QFile wav(app.path() + u"/interface/snap.wav"_s);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray head = wav.read(12);
    EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE"));

    auto *v = openDO<CMainDetailView>(DO_STAFF, "staffName");
    ASSERT_TRUE(v);
    typeInto(v, "staffName", u"钱七"_s);
    ASSERT_TRUE(snapshot(v, CDlgVideoCap::IDC_OK, u"videocap_dialog"_s));
    const QString jpeg = app.path() + u"/temp/staff_photo.jpg"_s;
    QFile f(jpeg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(QDir(app.path() + u"/temp"_s).entryList(QDir::Files).join(u' '));
    const QByteArray taken = f.readAll();
    f.close();
    EXPECT_TRUE(doorPicture(taken));
    EXPECT_TRUE(pumpUntil([&] { return showsDoor(v); }, kp::test::kPageIdleCapMs)) << qPrintable(photoSrc(v));
    EXPECT_EQ(js(v, u"frmMain.photoFExt.value"_s), u"jpg"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"videocap_staff_input"_s)));

    // Cancel after a photo: the page keeps the photo it shows
    const QString before = photoSrc(v);
    ASSERT_TRUE(snapshot(v, CDlgVideoCap::IDC_QUIT));
    EXPECT_EQ(photoSrc(v), before);

    // the save stores the photo
    MessageBoxScript boxes;
    boxes.answer(IDNO);
    click(v, "a_save");
    ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kp::test::kPageIdleCapMs));
    EXPECT_EQ(boxes.texts(), QStringList{u"保存成功！\n\n是否清空当前内容并继续录入下条数据？"_s});
    EXPECT_EQ(rows(u"select photoFExt from staff where staffName='钱七'"_s), QStringList{u"jpg"_s});
    {
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(u"select photo from staff where staffName='钱七'"_s));
        ASSERT_FALSE(rs.IsEOF());
        QByteArray stored;
        ASSERT_TRUE(rs.GetFldBytes(short(0), stored));
        EXPECT_EQ(stored, taken);
    }

    // the modify page shows it again
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_TRUE(pumpUntil([&] { return showsDoor(v); }, kp::test::kPageIdleCapMs)) << qPrintable(photoSrc(v));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"videocap_staff_modify"_s)));
    expectNoScriptErrors(v);
}

INSTANTIATE_TEST_SUITE_P(Engines, VideoCapPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const auto &i) { return TestDb::engineName(i.param); });

} // namespace videocap_pagetest
