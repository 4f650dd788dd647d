/*
 * Shows live pictures from a scripted camera or one of the workstation's own and keeps the newest
 * frame for callers. Start picks the source by its position in DeviceNames: a 100 ms timer drives
 * a scripted one, a Qt capture session with a video sink a real one. Both end in takeFrame, which
 * stores the picture, hands it to the preview and emits frameReady. Stop tears down either source;
 * Start calls it first, and again when opening the source fails.
 */
#include "platform/devices/Camera.h"

#include "platform/devices/DeviceHub.h"

#include <QCamera>
#include <QEvent>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace kp::dev {

CameraPreview::CameraPreview(QWidget *parent) : QWidget(parent)
{
    // Qt does not clear the background with this attribute, so paintEvent must cover the whole
    // widget; its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreview::SetFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Keeps the proportions and centres the picture: a 320x240 frame in a 640x640 widget
        // becomes 640x480 and starts at y = (640 - 480) / 2 = 80.
        const QSize s = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_frame);
    }
}

Camera::Camera(QObject *parent) : QObject(parent) {}

Camera::~Camera()
{
    Stop();
}

QStringList Camera::DeviceNames()
{
    // The order is part of the contract: Start counts simulated cameras first and system ones
    // after them.
    const CameraConfig cfg = DevicesConfigSnapshot().camera;
    QStringList names;
    for (const SimCameraConfig &c : cfg.simulated)
        names << c.name;
    if (cfg.systemCameras)
        for (const QCameraDevice &d : QMediaDevices::videoInputs())
            names << d.description();
    return names;
}

bool Camera::Start(int index, QWidget *host)
{
    Stop();
    const CameraConfig cfg = DevicesConfigSnapshot().camera;
    if (index < 0)
        return false;
    if (host) {
        m_host = host;
        m_preview = new CameraPreview(host);
        m_preview->setGeometry(host->rect());
        m_preview->show();
        host->installEventFilter(this);
    }
    if (index < cfg.simulated.size()) {
        const SimCameraConfig &c = cfg.simulated[index];
        m_still = QImage();
        if (!c.image.isEmpty()) {
            // A file that cannot be loaded gives a null image, which fails the start instead of
            // falling back to the test pattern.
            m_still = QImage(c.image).convertToFormat(QImage::Format_RGB888);
            if (m_still.isNull()) {
                Stop();
                return false;
            }
        }
        m_tick = 0;
        m_timer = new QTimer(this);
        m_timer->setInterval(100);
        connect(m_timer, &QTimer::timeout, this, [this] {
            QImage f = m_still;
            if (f.isNull()) {
                // A test pattern with a moving bar and the time.
                f = QImage(320, 240, QImage::Format_RGB888);
                QPainter p(&f);
                static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
                // 320 / 7 is 45, so the extra pixel closes the rounding gaps: the last bar starts
                // at 274 and ends at 320.
                for (int i = 0; i < 7; ++i)
                    p.fillRect(i * 320 / 7, 0, 320 / 7 + 1, 240, bars[i]);
                p.fillRect((m_tick * 8) % 320, 0, 8, 240, Qt::black);
                p.setPen(Qt::black);
                p.drawText(QRect(0, 200, 320, 40), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")));
            }
            ++m_tick;
            takeFrame(f);
        });
        m_timer->start();
        m_running = true;
        // Queued, so frameReady comes from the event loop after Start has returned.
        QMetaObject::invokeMethod(m_timer, "timeout", Qt::QueuedConnection); // the first frame at once
        return true;
    }
    // With two simulated cameras, index 3 is system camera 1.
    const int sys = index - int(cfg.simulated.size());
    const QList<QCameraDevice> devices = cfg.systemCameras ? QMediaDevices::videoInputs() : QList<QCameraDevice>();
    if (sys >= devices.size()) {
        Stop();
        return false;
    }
    m_camera = std::make_unique<QCamera>(devices[sys]);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
        takeFrame(f.toImage().convertToFormat(QImage::Format_RGB888));
    });
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        Stop();
        return false;
    }
    m_running = true;
    return true;
}

void Camera::takeFrame(const QImage &img)
{
    if (img.isNull())
        return;
    m_frame = img.format() == QImage::Format_RGB888 ? img : img.convertToFormat(QImage::Format_RGB888);
    if (m_preview)
        m_preview->SetFrame(m_frame);
    emit frameReady();
}

bool Camera::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_preview)
        m_preview->setGeometry(m_host->rect());
    return QObject::eventFilter(watched, event);
}

void Camera::Stop()
{
    delete m_timer;
    m_timer = nullptr;
    if (m_camera)
        m_camera->stop();
    // The session goes before the sink and the camera it points to.
    m_session.reset();
    m_sink.reset();
    m_camera.reset();
    if (m_host)
        m_host->removeEventFilter(this);
    // The preview is a child of the host; if the host was destroyed first, the QPointer is null
    // and this does nothing.
    delete m_preview.data();
    m_running = false;
    m_frame = QImage();
}

} // namespace kp::dev
