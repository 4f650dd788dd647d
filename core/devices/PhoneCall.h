// The telephone box of the workstation: the call log in phoneCalledRec, the recording of answered
// calls and the caller's number handed to the main frame; the settings dialog of the workstation.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace kp::dev {
struct PhoneEvent;
}

// After login: the settings and the call connection. 1 when the settings query ran; 0 without a
// data object over _tq_phoneCalledCfg or when the query failed.
int LoadPhoneCallCfg();
// Opens the devices and registers the callback on every channel: 1 (also with no device), 0 on a
// failure or without the settings loaded.
int OpenPhoneBox();
// Closes the call connection and the devices: 1 when the box reports success.
int ClosePhoneBox();
// The recording set-up: the prefix from the user name; with a format, its code and extension; with
// a folder, the folder resolved and tested (unusable: cleared, a run-log line, nothing recorded).
void SetPhoneRecFolder(const QString *format, const QString *folder);
// The recording flags of a saved settings row.
void SetPhoneRecFlags(bool record, bool oneFolderOneDay);
// One event of the box, on the box's thread: 1 handled, 0 ignored.
int OnPhoneEvent(const kp::dev::PhoneEvent &e);

// What the call state holds now (a copy taken under its lock).
struct KpPhoneCallState
{
    QString callId, ownNumber, userName;
    bool record = false, oneFolderOneDay = true;
    int formatCode = 1;
    QString prefix, extension, folder;
    int handle = -1;
    bool open = false;
};
KpPhoneCallState KP_PhoneCallState();

// The slots of the service tables (backup and restore reopen the box only when it was open).
void KP_InstallPhoneServices();

class CDlgPhoneCallCfg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 445 };
    explicit CDlgPhoneCallCfg(QWidget *parent = nullptr);

    void OnChooseFolder();   // 1148
    int OnSave();            // 1011: 1 when both keys were written
    void OnHelp();           // 520

    QLineEdit *OwnNumber() const { return m_own; }   // 1135
    QLineEdit *Folder() const { return m_folder; }   // 1147
    QPushButton *Button(int id) const;               // 1148 1011 520 2

private:
    QLineEdit *m_own = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_buttons[4] = {};
};
