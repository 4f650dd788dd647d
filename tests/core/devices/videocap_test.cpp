// The camera snapshot dialog offscreen with simulated cameras: starting, switching and failing
// cameras, the JPEG it writes (also from frames whose rows are padded), and what bad input leaves.
#include "core/base/KpHookerServices.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/devices/DeviceServices.h"
#include "core/devices/DlgVideoCap.h"
#include "platform/devices/Camera.h"
#include "platform/devices/DeviceHub.h"
#include "platform/sys/Gbk.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/ModalDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace videocap_test {

using kp::test::MessageBoxScript;

void screenshot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(w->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

class VideoCap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedLog = g_pDiagnose;
        log = new CDiagnose(dir.path());
        g_pDiagnose = log;
        // A picture of two halves, and one of odd width: its RGB rows are padded to four bytes.
        ASSERT_TRUE(halves(QSize(64, 48)).save(dir.filePath(QStringLiteral("wide.png"))));
        ASSERT_TRUE(halves(QSize(37, 21)).save(dir.filePath(QStringLiteral("odd.png"))));
        target = dir.filePath(QStringLiteral("temp/staff_photo.jpg"));
    }
    void TearDown() override
    {
        kp::dev::ShutdownDevices();
        g_pDiagnose = savedLog;
        delete log;
    }
    void cameras(const QString &lines)
    {
        kp::dev::ConfigureDevicesText(QStringLiteral("[camera]\nsystem=no\n") + lines, dir.path());
    }
    static QImage halves(QSize size)
    {
        QImage img(size, QImage::Format_RGB888);
        img.fill(QColor(220, 30, 30));
        for (int y = 0; y < size.height(); ++y)
            for (int x = size.width() / 2; x < size.width(); ++x)
                img.setPixelColor(x, y, QColor(30, 40, 210));
        return img;
    }
    static bool near(QColor a, QColor b)
    {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
    }
    // The saved JPEG decodes to the picture of that size (upright: red left, blue right).
    void expectHalves(const QString &file, QSize size)
    {
        QImageReader reader(file, "jpeg");
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << qPrintable(reader.errorString());
        EXPECT_EQ(img.size(), size);
        for (int y : {2, size.height() / 2, size.height() - 3}) {
            EXPECT_TRUE(near(img.pixelColor(2, y), QColor(220, 30, 30))) << y;
            EXPECT_TRUE(near(img.pixelColor(size.width() - 3, y), QColor(30, 40, 210))) << y;
        }
    }
    static bool waitFrame(CDlgVideoCap &dlg, QSize size)
    {
        return pumpUntil([&] { return dlg.Capture()->CurrentFrame().size() == size; }, 30000);
    }
    static bool enabled(CDlgVideoCap &dlg, int id) { return dlg.Button(id)->isEnabled(); }
    QString runLog() const
    {
        QFile f(log->GetPath());
        return f.open(QIODevice::ReadOnly) ? kp::sys::fromGbk(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    CDiagnose *log = nullptr;
    CDiagnose *savedLog = nullptr;
    QString target;
};

// Opening starts the first camera; snapshots overwrite the target; switching runs the other camera;
// OK returns with the last photo in the file and the camera stopped.
TEST_F(VideoCap, SnapshotsWriteTheFrameAsJpeg)
{
    cameras(QStringLiteral("camera=门口,wide.png\ncamera=前台,odd.png\n"));
    int result = -1;
    const bool ran = kp::test::onModal<CDlgVideoCap>(
        [&] { result = KP_VideoCapture(target, nullptr); },
        [&](CDlgVideoCap *dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("拍照"));
            ASSERT_EQ(dlg->Cameras()->count(), 2);
            EXPECT_EQ(dlg->Cameras()->currentText(), QStringLiteral("门口"));
            EXPECT_TRUE(dlg->Capture()->IsRunning());
            EXPECT_TRUE(enabled(*dlg, CDlgVideoCap::IDC_SNAP));
            EXPECT_FALSE(enabled(*dlg, CDlgVideoCap::IDC_OK));
            ASSERT_TRUE(waitFrame(*dlg, QSize(64, 48)));
            dlg->Button(CDlgVideoCap::IDC_SNAP)->click();
            expectHalves(target, QSize(64, 48));
            EXPECT_EQ(dlg->Still()->Image().size(), QSize(64, 48));
            EXPECT_TRUE(enabled(*dlg, CDlgVideoCap::IDC_OK));
            // the other camera: the first one's frames stop, the new one's come
            dlg->Cameras()->setCurrentIndex(1);
            EXPECT_TRUE(dlg->Capture()->CurrentFrame().isNull());
            ASSERT_TRUE(waitFrame(*dlg, QSize(37, 21)));
            EXPECT_EQ(dlg->Capture()->CurrentFrame().bytesPerLine(), 112); // 37 x 3 padded
            dlg->Button(CDlgVideoCap::IDC_SNAP)->click();
            expectHalves(target, QSize(37, 21));
            screenshot(dlg, QStringLiteral("videocap_dialog"));
            dlg->Button(CDlgVideoCap::IDC_OK)->click();
            EXPECT_FALSE(dlg->Capture()->IsRunning());
        });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(pumpUntil([&] { return result != -1; }, 30000)) << "the dialog did not end";
    EXPECT_EQ(result, 1);
    expectHalves(target, QSize(37, 21));
    EXPECT_FALSE(runLog().contains(QStringLiteral("保存图片文件失败")));
}

// No camera, a camera that cannot start, searching again.
TEST_F(VideoCap, CamerasMissingOrFailing)
{
    {
        cameras(QString());
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        CDlgVideoCap dlg(target);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有可供拍照的摄像头")});
        EXPECT_EQ(dlg.Cameras()->count(), 0);
        for (int id : {CDlgVideoCap::IDC_FIND, CDlgVideoCap::IDC_QUIT})
            EXPECT_TRUE(enabled(dlg, id)) << id;
        for (int id : {CDlgVideoCap::IDC_SNAP, CDlgVideoCap::IDC_OK})
            EXPECT_FALSE(enabled(dlg, id)) << id;
        // searching finds none again
        dlg.Button(CDlgVideoCap::IDC_FIND)->click();
        EXPECT_EQ(boxes.count(), 2);
        EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_SNAP));
        screenshot(&dlg, QStringLiteral("videocap_nocamera"));
    }
    cameras(QStringLiteral("camera=坏的,nothing.png\ncamera=门口,wide.png\n"));
    MessageBoxScript boxes;
    boxes.answer(IDOK).answer(IDOK);
    CDlgVideoCap dlg(target);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("启动摄像头 坏的 失败！")});
    EXPECT_FALSE(dlg.Capture()->IsRunning());
    EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_SNAP));
    EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_OK));
    // the user picks the other one
    dlg.Cameras()->setCurrentIndex(1);
    EXPECT_TRUE(dlg.Capture()->IsRunning());
    EXPECT_TRUE(enabled(dlg, CDlgVideoCap::IDC_SNAP));
    ASSERT_TRUE(waitFrame(dlg, QSize(64, 48)));
    // searching again starts the selected (first) one, which fails again and stops the running one
    dlg.Button(CDlgVideoCap::IDC_FIND)->click();
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("启动摄像头 坏的 失败！"));
    EXPECT_FALSE(dlg.Capture()->IsRunning());
    EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_SNAP));
}

// Bad input changes nothing: snap before the first frame, a target that cannot be created, Cancel
// after a snapshot.
TEST_F(VideoCap, FailedSnapshotsLeaveOkDisabled)
{
    cameras(QStringLiteral("camera=门口,wide.png\n"));
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CDlgVideoCap dlg(target);
        // the first frame comes from the event loop, which has not run
        dlg.Button(CDlgVideoCap::IDC_SNAP)->click();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("获取照片数据失败！")});
        EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_OK));
        EXPECT_FALSE(QFile::exists(target));
    }
    {
        // the target's folder would be under a plain file
        QFile plain(dir.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        CDlgVideoCap dlg(dir.filePath(QStringLiteral("plain/sub/x.jpg")));
        ASSERT_TRUE(waitFrame(dlg, QSize(64, 48)));
        dlg.Button(CDlgVideoCap::IDC_SNAP)->click();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存照片数据失败！")});
        EXPECT_FALSE(enabled(dlg, CDlgVideoCap::IDC_OK));
        EXPECT_TRUE(dlg.Still()->Image().isNull());
        EXPECT_TRUE(runLog().contains(QStringLiteral("保存图片文件失败，未能创建目标文件"))) << qPrintable(runLog());
    }
    // Cancel after a saved photo: 0, the camera stopped
    int result = -1;
    ASSERT_TRUE(kp::test::onModal<CDlgVideoCap>([&] { result = KP_VideoCapture(target, nullptr); },
                                                [&](CDlgVideoCap *dlg) {
                                                    ASSERT_TRUE(waitFrame(*dlg, QSize(64, 48)));
                                                    dlg->Button(CDlgVideoCap::IDC_SNAP)->click();
                                                    EXPECT_TRUE(enabled(*dlg, CDlgVideoCap::IDC_OK));
                                                    dlg->Button(CDlgVideoCap::IDC_QUIT)->click();
                                                    EXPECT_FALSE(dlg->Capture()->IsRunning());
                                                }));
    EXPECT_TRUE(pumpUntil([&] { return result != -1; }, 30000)) << "the dialog did not end";
    EXPECT_EQ(result, 0);
}

// A null frame or one of no format gives no picture; any other is taken as it is laid out.
TEST(VideoCapFrame, ConversionKeepsThePicture)
{
    EXPECT_TRUE(CDlgVideoCap::SnapFrame(QImage()).isNull());
    QImage argb(5, 3, QImage::Format_ARGB32);
    argb.fill(QColor(10, 200, 30));
    const QImage rgb = CDlgVideoCap::SnapFrame(argb);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb.pixelColor(4, 2), QColor(10, 200, 30));
}

} // namespace videocap_test
