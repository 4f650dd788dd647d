// Cameras: the devices by name (the simulated ones of config/devices.ini first, then the
// workstation's own through Qt Multimedia), a live preview in a widget, the current frame, stop.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QTimer;

namespace kp::dev {

// Paints the latest frame scaled into its area.
class CameraPreview : public QWidget
{
    Q_OBJECT
public:
    explicit CameraPreview(QWidget *parent = nullptr);
    void SetFrame(const QImage &frame);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_frame;
};

class Camera : public QObject
{
    Q_OBJECT
public:
    explicit Camera(QObject *parent = nullptr);
    ~Camera() override;

    static QStringList DeviceNames();

    // Starts device index (of DeviceNames) with its live picture in a preview filling host.
    bool Start(int index, QWidget *host);
    bool IsRunning() const { return m_running; }
    // The last frame (24-bit RGB); null before the first.
    QImage CurrentFrame() const { return m_frame; }
    void Stop();

signals:
    void frameReady();

private:
    void takeFrame(const QImage &img);
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool m_running = false;
    QImage m_frame;
    QPointer<CameraPreview> m_preview;
    QPointer<QWidget> m_host;
    // simulated
    QTimer *m_timer = nullptr;
    QImage m_still;
    int m_tick = 0;
    // Qt Multimedia
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
};

} // namespace kp::dev
