// The program update: version check against the update server, the package download (checked against
// its size and SHA-256 before anything is unpacked), the unpacking into update/<version>/tmp and the
// hand-over to the update program Skelder (docs/update.md).
#pragma once

#include <QDialog>
#include <QImage>
#include <QMutex>

#include <atomic>

class CAdvStatic;
class QProgressBar;
class QTimer;

struct _stUnpackState
{
    std::atomic<int> entries{0};      // entries begun
    std::atomic<quint64> bytes{0};    // sum of their unpacked sizes
    QString message;
};

// The one update transfer of the process; the workers write it, the dialog reads it on its timers.
struct _stUpdTransfer
{
    QMutex lock;                      // guards the texts
    QString source;                   // the package's address, then its local path
    QString target;                   // the package's local path, then the unpacking folder
    QString message;                  // the worker's last text
    std::atomic<int> done{0};
    std::atomic<int> success{0};
    std::atomic<int> cancel{0};
    std::atomic<quint64> bytes{0};    // bytes downloaded
    qint64 expectBytes = 0;           // the package's size from the description (cabBytes)
    QByteArray expectSha256;          // its digest, lowercase hex (cabSha256)
    _stUnpackState *unpack = nullptr;

    void clear();
    void setMessage(const QString &text);
    QString Message();
};
extern _stUpdTransfer g_stUpdTransfer;
extern _stUnpackState g_stUnpackState;

// Paths and addresses of the update (native paths).
QString KP_UpdateIniPath();
QString KP_UpdateFolder();                           // <app>/update
QString KP_UpdatePackagePath(const QString &lastVer);
QString KP_UpdateUnpackFolder(const QString &lastVer);
QString KP_UpdInstallKind(int runMode);              // "workstation", "network", "internet" or ""
// The server's base address from updServer ("http://" unless it names http or https); empty when
// missing or another scheme.
QString KP_UpdServerBase(const QString &updServer);
// 1 when text is a version of exactly four numbers of at most 255.
int KP_IsUpdVersion(const QString &text);

void DownloadWorker();
void ExtractWorker();

class CProgUpdate : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 422 };
    CProgUpdate(QWidget *parent, int forced);
    ~CProgUpdate() override;

    int FetchUpdateInfo(QString &latest);
    int StartDownload();
    int StartExtract();
    void SetUpdateControls(int idle);

    void OnUpgrade();
    void OnCancelTransfer();
    void OnExit();

    // What the dialog shows.
    QString CurrentOperation() const;
    QString LatestShown() const;
    int ProgressValue() const;
    CAdvStatic *Static(int id) const;
    bool IsBusy() const { return m_bBusy; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    CAdvStatic *AddStatic(int id, const QString &text, const QRect &du);
    void SetOperation(const QString &text);
    void OnDownloadTimer();
    void OnExtractTimer();
    void EnableCtrl(int id, bool on);
    bool CtrlEnabled(int id) const;

    QImage m_bmpBg;
    QString m_strIniPath;
    QString m_strIniTmpPath;
    QString m_strLastVer;
    QString m_strUnpackedSkelder;
    QString m_strSkelderPlace;
    QProgressBar *m_progress = nullptr;
    double m_dCabSize = 0;    // MB
    double m_dFullSize = 0;   // MB
    int m_bForced = 0;
    bool m_bBusy = false;
    QTimer *m_timerDownload = nullptr;
    QTimer *m_timerExtract = nullptr;
    class QThread *m_worker = nullptr;
};

// Puts the update dialog on the core's service table (done when the library loads).
void KP_InstallUpdateServices();
