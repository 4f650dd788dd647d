/*
 * Takes a photo from a camera and saves it as a JPEG at the path given by the caller. The dialog
 * lists the cameras, runs one in the live frame, and on each snap converts the current frame,
 * saves it and shows it beside the live picture. m_started tells whether a camera runs;
 * StartCamera and StopCapture keep it, and the ways of closing stop the camera first. OK becomes
 * available once a photo has been saved, so acceptance tells the caller of KP_VideoCapture that
 * the file was written.
 */
#include "core/devices/DlgVideoCap.h"

#include "core/base/KpCoreApi.h"
#include "core/data/Diagnose.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "platform/devices/Camera.h"
#include "platform/win/MessageBoxService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

void vcInfo(const QString &text)
{
    KP_AfxMessageBox(text, MB_ICONINFORMATION);
}

void vcLog(const QString &line)
{
    WriteDiagLog(g_pDiagnose, line);
}

const QSize kFrameSize(320, 240);

} // namespace

void CVideoCapStill::SetImage(const QImage &img)
{
    m_img = img;
    update();
}

// The image is stretched to the whole widget without keeping its proportions; the background shows
// while there is no photo.
void CVideoCapStill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (!m_img.isNull())
        p.drawImage(rect(), m_img);
}

// The signals are connected before OnInitDialog, which may already start a camera and show a
// message while the dialog is being built.
CDlgVideoCap::CDlgVideoCap(const QString &jpegPath, QWidget *parent) : QDialog(parent), m_path(jpegPath)
{
    setObjectName(QStringLiteral("CDlgVideoCap"));
    setWindowTitle(QStringLiteral("拍照"));
    m_capture = new kp::dev::Camera(this);

    m_cameras = new QComboBox(this);
    m_cameras->setObjectName(QString::number(IDC_CAMERAS));
    m_cameras->setMinimumWidth(220);
    auto button = [this](int id, const char16_t *text) {
        auto *b = new QPushButton(QString::fromUtf16(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        return b;
    };
    m_btnFind = button(IDC_FIND, u"查找摄像头");
    m_btnSnap = button(IDC_SNAP, u"拍照(&S)");
    m_btnOK = button(IDC_OK, u"确定(&O)");
    m_btnQuit = button(IDC_QUIT, u"退出(&Q)");

    m_live = new QFrame(this);
    m_live->setObjectName(QString::number(IDC_LIVE));
    m_live->setFrameShape(QFrame::Box);
    m_live->setFixedSize(kFrameSize);
    m_still = new CVideoCapStill(this);
    m_still->setObjectName(QString::number(IDC_STILL));
    m_still->setFixedSize(kFrameSize);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("摄像头："), this));
    top->addWidget(m_cameras, 1);
    top->addWidget(m_btnFind);
    auto *pictures = new QHBoxLayout;
    auto column = [this](QWidget *w, const char16_t *caption) {
        auto *c = new QVBoxLayout;
        c->addWidget(new QLabel(QString::fromUtf16(caption), this));
        c->addWidget(w);
        return c;
    };
    pictures->addLayout(column(m_live, u"实时画面"));
    pictures->addLayout(column(m_still, u"照片"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnSnap);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnQuit);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(pictures);
    root->addLayout(buttons);

    connect(m_btnFind, &QPushButton::clicked, this, &CDlgVideoCap::OnFindCamera);
    connect(m_btnSnap, &QPushButton::clicked, this, &CDlgVideoCap::OnSnap);
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgVideoCap::OnOK);
    connect(m_btnQuit, &QPushButton::clicked, this, &CDlgVideoCap::OnCancel);
    connect(m_cameras, &QComboBox::currentIndexChanged, this, &CDlgVideoCap::OnCameraChange);
    OnInitDialog();
}

CDlgVideoCap::~CDlgVideoCap()
{
    StopCapture();
}

QPushButton *CDlgVideoCap::Button(int id) const
{
    switch (id) {
    case IDC_FIND: return m_btnFind;
    case IDC_SNAP: return m_btnSnap;
    case IDC_OK: return m_btnOK;
    case IDC_QUIT: return m_btnQuit;
    default: return nullptr;
    }
}

// With no camera found the snap button stays off, and the find button remains as the way to try
// again.
void CDlgVideoCap::OnInitDialog()
{
    m_btnSnap->setEnabled(false);
    m_btnOK->setEnabled(false);
    // Determined once. Without a JPEG writer the live picture still works, but SaveJpeg refuses
    // every photo.
    m_hasJpeg = QImageWriter::supportedImageFormats().contains("jpeg");
    if (!m_hasJpeg)
        vcLog(QStringLiteral("获取 image/jpeg 编码器类 ID 失败！"));
    if (ListCameras() == 0) {
        vcInfo(QStringLiteral("没有可供拍照的摄像头"));
        return;
    }
    m_btnSnap->setEnabled(true);
    StartCamera(0);
}

// Refills the box, selects the first entry and returns the count; starting a camera is left to the
// caller.
int CDlgVideoCap::ListCameras()
{
    // Clearing and filling the box would emit currentIndexChanged and start a camera through
    // OnCameraChange, before the caller starts one itself.
    const QSignalBlocker block(m_cameras);
    m_cameras->clear();
    m_cameras->addItems(kp::dev::Camera::DeviceNames());
    if (m_cameras->count())
        m_cameras->setCurrentIndex(0);
    return m_cameras->count();
}

// Switches to the camera at this index, stopping a running one first. On failure both snap and OK
// go off, even if a photo was saved earlier.
void CDlgVideoCap::StartCamera(int index)
{
    if (m_started)
        StopCapture();
    if (m_capture->Start(index, m_live)) {
        m_started = true;
        m_btnSnap->setEnabled(true);
        return;
    }
    vcInfo(QStringLiteral("启动摄像头 ") + m_cameras->itemText(index) + QStringLiteral(" 失败！"));
    StopCapture();
    m_btnSnap->setEnabled(false);
    m_btnOK->setEnabled(false);
}

void CDlgVideoCap::StopCapture()
{
    m_capture->Stop();
    m_started = false;
}

// Gives a null image for a null frame, and otherwise an RGB888 image, converting only when the
// format differs.
QImage CDlgVideoCap::SnapFrame(const QImage &frame)
{
    // Taken as the rows are laid out (padded or not), never by a size reckoned from the width.
    if (frame.isNull())
        return QImage();
    return frame.format() == QImage::Format_RGB888 ? frame : frame.convertToFormat(QImage::Format_RGB888);
}

bool CDlgVideoCap::SaveJpeg(const QImage &img)
{
    if (!m_hasJpeg)
        return false;
    // Written beside the target and put in its place once whole: a failed save keeps the last photo.
    QSaveFile file(m_path);
    // The tests run in this order: an empty path is refused before anything is created, then
    // missing folders are made, then the file is opened.
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()) || !file.open(QIODevice::WriteOnly)) {
        vcLog(QStringLiteral("保存图片文件失败，未能创建目标文件"));
        return false;
    }
    QImageWriter writer(&file, "jpeg");
    // Commit runs only after a complete write; until it succeeds the target keeps its former
    // content.
    if (!writer.write(img) || !file.commit()) {
        file.cancelWriting();
        vcLog(QStringLiteral("保存图片文件失败，错误码：%1").arg(int(writer.error())));
        return false;
    }
    return true;
}

// Each snap overwrites the same file. Without a running camera the frame is null and ends in the
// first message.
void CDlgVideoCap::OnSnap()
{
    const QImage img = SnapFrame(m_started ? m_capture->CurrentFrame() : QImage());
    if (img.isNull()) {
        vcInfo(QStringLiteral("获取照片数据失败！"));
        return;
    }
    // Saved before it is shown: after a failure the previous photo stays on view and OK keeps its
    // state.
    if (!SaveJpeg(img)) {
        vcInfo(QStringLiteral("保存照片数据失败！"));
        return;
    }
    CKpCoreApi().PlayAudio(QStringLiteral("interface\\snap.wav"));
    m_still->SetImage(img);
    m_btnOK->setEnabled(true);
}

void CDlgVideoCap::OnFindCamera()
{
    const int n = ListCameras();
    // Set before StartCamera, which turns it off again if the camera fails.
    m_btnSnap->setEnabled(true);
    if (n) {
        StartCamera(m_cameras->currentIndex());
        return;
    }
    if (m_started)
        StopCapture();
    vcInfo(QStringLiteral("没有可供拍照的摄像头"));
    m_btnSnap->setEnabled(false);
    m_btnOK->setEnabled(false);
}

void CDlgVideoCap::OnCameraChange(int index)
{
    // The index is -1 when the box has no selection.
    if (index >= 0)
        StartCamera(index);
}

void CDlgVideoCap::OnOK()
{
    if (m_started)
        StopCapture();
    accept();
}

// Closes without acceptance; a photo saved by an earlier snap stays on disk.
void CDlgVideoCap::OnCancel()
{
    if (m_started)
        StopCapture();
    QDialog::reject();
}

// Qt calls this for Esc and for the window's close button, so both stop the camera as well.
// OnCancel must call QDialog::reject by its qualified name, or the two would call each other
// endlessly.
void CDlgVideoCap::reject()
{
    OnCancel();
}

// Returns 1 only after OK. On 0 the file may still have been replaced, since it is written at each
// snap.
int KP_VideoCapture(const QString &jpegPath, QWidget *parent)
{
    CDlgVideoCap dlg(jpegPath, parent);
    return dlg.exec() == QDialog::Accepted ? 1 : 0;
}
