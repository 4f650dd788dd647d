// Taking a photo with a camera: the live picture of the chosen camera, a still taken on request and
// saved as JPEG to the caller's path; OK once a still was saved.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

namespace kp::dev {
class Camera;
}
class QComboBox;
class QFrame;
class QPushButton;

// Paints the last still stretched into its area.
class CVideoCapStill : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetImage(const QImage &img);
    QImage Image() const { return m_img; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_img;
};

class CDlgVideoCap : public QDialog
{
    Q_OBJECT
public:
    enum {
        IDD = 428,
        IDC_LIVE = 1044,
        IDC_FIND = 1198,
        IDC_CAMERAS = 1199,
        IDC_STILL = 1200,
        IDC_SNAP = 1201,
        IDC_OK = 1011,
        IDC_QUIT = 1012,
    };
    // jpegPath: the native path of the JPEG to write.
    explicit CDlgVideoCap(const QString &jpegPath, QWidget *parent = nullptr);
    ~CDlgVideoCap() override;

    void OnFindCamera();
    void OnSnap();
    void OnCameraChange(int index);
    void OnOK();
    void OnCancel();

    QPushButton *Button(int id) const;   // 1198, 1201, 1011, 1012
    QComboBox *Cameras() const { return m_cameras; }
    CVideoCapStill *Still() const { return m_still; }
    QFrame *Live() const { return m_live; }
    kp::dev::Camera *Capture() const { return m_capture; }

    // The frame as the JPEG is written from (24-bit RGB); null when it cannot be had.
    static QImage SnapFrame(const QImage &frame);

protected:
    void reject() override;

private:
    void OnInitDialog();
    int ListCameras();
    void StartCamera(int index);
    void StopCapture();
    bool SaveJpeg(const QImage &img);

    QString m_path;
    bool m_started = false;
    bool m_hasJpeg = false;
    kp::dev::Camera *m_capture = nullptr;
    QComboBox *m_cameras = nullptr;
    QFrame *m_live = nullptr;
    CVideoCapStill *m_still = nullptr;
    QPushButton *m_btnFind = nullptr;
    QPushButton *m_btnSnap = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnQuit = nullptr;
};

// Runs the dialog for the path; 1 when a photo was saved there.
int KP_VideoCapture(const QString &jpegPath, QWidget *parent);
