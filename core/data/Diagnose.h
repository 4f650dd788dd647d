// The run log: one file per run in the folder log of the application folder, written in GBK.
#pragma once
#include <QString>
#include <atomic>

class CDiagnose
{
public:
    // Opens this run's log under appFolder (g_strAppPath when empty; the current folder when
    // that is empty too) and removes logs older than ten days.
    explicit CDiagnose(const QString &appFolder = QString());
    virtual ~CDiagnose();

    // Appends one entry: "\n<local time> <clock ms>  <ms since last entry>\t<text>".
    void Write(const QString &text);

    bool IsOpen() const { return m_fd >= 0; }
    // A verbose log also takes the step notes of long operations (the bill save's); on from the
    // start when KP_VERBOSE_LOG is set to anything but "0".
    bool IsVerbose() const { return m_bVerbose; }
    void SetVerbose(bool on) { m_bVerbose = on; }
    // Full path of this run's log file.
    const QString &GetPath() const { return m_strPath; }

    // Removes the run logs in folder whose names sort below the one of ten days before now.
    static void PurgeOldRunLogs(const QString &folder);
    // Local time formatted as a log file name.
    static QString LogFileName(const class QDateTime &time);

private:
    int m_fd = -1;
    std::atomic<qint64> m_lastTicks{0};
    std::atomic<bool> m_written{false};
    bool m_bVerbose = false;
    QString m_strPath;
};

// Appends one entry when the log exists and is open.
void WriteDiagLog(CDiagnose *log, const QString &text);
// Appends one entry when the log exists, is open and is verbose.
void WriteVerboseLog(CDiagnose *log, const QString &text);
// Appends "错误码：%d，错误内容：%s" with the system's text for the code.
void LogWin32Error(int code, CDiagnose *log);
// Logs the calling thread's last system error (errno) into the global log when it is not 0.
void LogLastError();
