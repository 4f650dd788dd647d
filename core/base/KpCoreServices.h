// Services that start-up, the main frame and shut-down call but that other parts of the core
// provide (database check, login dialog, login server, logs, devices, reminders, backup, bars,
// navigation bar). Each part fills its slots in its own installer; KP_InstallServices runs them
// all. An empty function is a service not present, which the callers skip.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QWidget;
class QDockWidget;
struct _st_FPRegParam;
class CAttendanceHandler;

struct KpCoreServices
{
    // Data layer
    std::function<int(int create)> checkDatabase;   // 1 when the database exists or was created
    std::function<int(quint32 doid)> ensureDOLoaded; // field definitions with base and detail objects
    std::function<int()> loadSysInfo;                // the system information record
    std::function<void()> buildPageTexts;            // style sheet, validation, formula, common, pinyin

    // Login dialog and login server
    std::function<int(QWidget *frame)> loginDialog; // 1 when a user logged in
    std::function<void()> loginServerLogout;
    std::function<int()> loginServerConnected;
    std::function<void()> loginServerHeartbeat;
    // Silent log-in again with the saved address: 1 logged in (agent reconnected), 2 refused for a
    // newer server version, 0 failed.
    std::function<int()> silentRelogin;
    // Reads the login configuration again; 0 when its file is missing.
    std::function<int()> reloadLoginConfig;
    std::function<QString()> savedServerAddress;
    std::function<void()> startConfigTool;
    std::function<void(QWidget *frame)> forcedUpdate;

    // Services of a logged-in user that the login starts (devices, bars)
    std::function<void(QWidget *topBar)> startSmsSender;
    std::function<void()> stopSmsSender;                // asks the sender to stop
    std::function<int()> smsSenderStopped;              // 1 while no sender runs
    std::function<int(int forMainWnd)> startScReader;   // 1 when card reading could start
    std::function<int()> loadScKeyAndStart;             // 1 when the reader opened with its key
    std::function<int()> loadPhoneCallCfg;              // non-zero: the telephone box is configured
    std::function<void()> openPhoneBox;
    std::function<void(QWidget *frame)> loadNavPage;
    std::function<void(QWidget *frame)> loadTopBarPage;
    std::function<void(QWidget *frame, const QString &id, int disabled)> topBarEquipDisabled;
    std::function<void(QWidget *frame, int connected)> topBarSCReaderState;

    // Logs
    std::function<void(const QString &op, const QString &result, const QString &desc)> writeUserLog;

    // Devices
    // Queues a short message: text, recipient's name, number.
    std::function<void(const QStringList &message)> enqueueSms;
    std::function<void()> closeCardReader;
    std::function<void()> closePhoneBox;
    std::function<void(quint32 card)> readCard;
    std::function<void(const QString &areaCode, const QString &number)> phoneCalled;

    // Reminders and backup
    std::function<void()> showDueReminders;
    std::function<void()> timedReminder;
    std::function<void()> scheduleBackup;
    std::function<void(int fired)> scheduledBackup;
    std::function<void()> exitBackup;                // the automatic exit backup
    std::function<void(QWidget *frame)> backupDialog; // the backup dialog, modal

    // Bars of the main frame
    std::function<QDockWidget *(QWidget *frame)> createTopBar;
    std::function<QDockWidget *(QWidget *frame)> createNavBar;
    // The navigation bar's page function (no arguments), and showing or hiding the bar.
    std::function<void(QWidget *frame, const QString &function)> navBarScript;
    std::function<void(QWidget *frame)> navBarToggle;

    // The navigation bar's state of the click being handled
    std::function<QString()> navLastCommand;
    std::function<QString()> navNodeCondition;
    std::function<quint32()> navNodeTarget;

    // Main-frame commands of other parts
    std::function<void(QWidget *frame)> psnlCfg;
    std::function<void(QWidget *frame)> smsDialog;
    std::function<void(QWidget *frame)> dataBackup;
    std::function<void(QWidget *frame)> dataRestore;
    std::function<void(QWidget *frame)> dataInit;
    std::function<void(QWidget *frame)> feedback;
    std::function<void(QWidget *frame)> modCfg;        // no module preselected
    // The module configuration with the data object preselected; *saved set when one was saved.
    std::function<void(QWidget *parent, quint32 doid, int *saved)> modCfgForDO;
    std::function<void(QWidget *frame)> updateDialog;  // the update dialog in its normal mode
    std::function<void(QWidget *frame)> dayTips;
    std::function<void(QWidget *frame)> phoneCallCfg;  // the telephone-box settings
    std::function<void(QWidget *frame)> remindCfg;     // reminder settings, no data object given
    // 1 when the attendance-device control is registered (else it has said so).
    std::function<int()> checkZkemRegistered;
    std::function<void(QWidget *frame, _st_FPRegParam *param, CAttendanceHandler *handler)> onlineAtt;
};

KpCoreServices &KP_Services();

// Fills both service tables (KP_Services, KP_HookerServices) with every service this build
// provides, one part's installer after the other. The program's start-up calls it once before the
// application object is made; tests that start the program and tools call it the same way.
void KP_InstallServices();

// The data layer's services: the database check and the field-definition loader.
void KP_InstallDataServices();

// Whether the system database exists, creating it when create is set: 1 when it exists or was
// created. Runs on the start-up worker.
int KP_CheckDatabase(int create);
// Loads the data object's field definitions: kept ones count; with a database the module
// configuration applies and the detail objects come along; else from its definition file.
int KP_LoadDOFields(quint32 doid);
// Loads the data object's field definitions through the registered loader (KP_LoadDOFields when
// none is registered).
int KP_CoreEnsureDOLoaded(quint32 doid);
