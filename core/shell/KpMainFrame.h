// The main window: tabbed MDI area with the module picture, the docking places of the top bar
// and the navigation bar, the system's window messages and timers, login, logout and exit, and
// the opening of data objects.
#pragma once

#include "core/base/KpFrame.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/KpViewOpenParam.h"
#include "platform/win/FrameMessage.h"

#include <QImage>
#include <QList>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

class QDockWidget;
class CKpChildFrame;
struct _st_FPRegParam;
class CAttendanceHandler;

// Timers of the main window.
inline constexpr int KP_HEARTBEAT_MS = 1680000;

// Commands of the frame (the data-object numbers of the function items stay their commands).
enum : unsigned {
    ID_MOD_CFG = 421,
    ID_DATA_BACKUP = 438,
    ID_DATA_RESTORE = 439,
    ID_DATA_INIT = 440,
    ID_DATA_EXPORT = 442,
    ID_DATA_IMPORT = 443,
    ID_FILE_SAVE = 57603,
    ID_APP_ABOUT = 57664,
    ID_HELP_MAIN = 2611,
    ID_NEW_USER = 2630,
    ID_FEEDBACK = 2631,
    ID_VENDOR_WEB2 = 2632,
    ID_CALC = 2634,
    ID_NOTEPAD = 2635,
    ID_VENDOR_WEB = 3000,
    ID_VENDOR_MAIL = 3001,
};

// One clickable area of a module picture; a table ends with an all-zero entry.
struct _stHtArea
{
    int left, top, right, bottom;
    int cmdId;
    int reserved1;
    quint32 color; // COLORREF: 0x00BBGGRR
    int kind;      // 1 over text of the picture, 2 over an image
    int reserved2;
};

// The MDI client: background colour, the module picture and its clickable areas.
class CKpMainClientArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit CKpMainClientArea(QWidget *parent = nullptr);
    void SetBGBmp(const QImage &picture);
    void SetCrBg(quint32 colorRef);
    // Copies the table up to its all-zero entry; null clears it.
    void SetHtArear(const _stHtArea *areas);
    const QList<_stHtArea> &HtAreas() const { return m_areas; }
    const QImage &BGBmp() const { return m_picture; }
    // Where the picture lies in the viewport: centred, whole, made smaller where the viewport is.
    QRect PictureRect() const;
    QPoint PictureOrigin() const { return PictureRect().topLeft(); }
    // A point of the picture (the areas' coordinates) in the viewport.
    QPoint ToViewport(const QPoint &picturePos) const;
    // Command of the area under a viewport point, or 0.
    int HitTest(const QPoint &viewportPos) const;

signals:
    void areaClicked(int cmdId);

protected:
    void paintEvent(QPaintEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    QImage m_picture;
    QColor m_bg;
    QList<_stHtArea> m_areas;
};

class CKpMainFrame : public CKpFrame
{
    Q_OBJECT
public:
    explicit CKpMainFrame(QWidget *parent = nullptr);
    ~CKpMainFrame() override;

    // The main frame of the application, or null.
    static CKpMainFrame *instance();

    // Creates the frame's parts (bars); false stops the start-up.
    bool LoadFrame();
    virtual int OnCreate();

    virtual void OnChgMod(int module) { Q_UNUSED(module); }
    void OnSetTitle() override;
    virtual void HKBeforeLogin() {}
    virtual void HKAfterLogin() {}
    // Runs the frame's command; false when it has none of that number.
    virtual bool OnCommand(unsigned id);

    void RecalcLayout() override;
    void OnChangeLook(int look);
    CKpMainClientArea *GetClientWnd() const { return m_pClient; }
    QMdiArea *ClientArea() const override { return m_pClient; }
    QDockWidget *TopBar() const override { return m_pTopBar; }
    QDockWidget *NavBar() const override { return m_pNavBar; }

    int DisplayLoginDlg();
    void OnLogout();
    qintptr ForceLogout(quintptr wParam, qintptr lParam);
    qintptr OnExit(quintptr wParam, qintptr lParam);
    qintptr OnBgSMS(quintptr wParam, qintptr lParam);
    qintptr OnReadCard(quintptr wParam, qintptr lParam);
    qintptr OnPhoneCalled(quintptr wParam, qintptr lParam);
    void OnTimer(unsigned id);
    // Arms a timer of the window whose expiry reaches OnTimer.
    void SetTimer(unsigned id, int ms) override;
    void KillTimer(unsigned id) override;
    void OnDataReplaced() override;

    // Opening data objects
    void ProcDOCmd(unsigned id);
    void ProcDOCmdEx(quint32 doid, const _stViewOpenParam *param) override;
    int ActiveModView(quint32 doid, const _stViewOpenParam *param, bool reload);
    qintptr OnNav(quintptr kind, qintptr doid);

    // Commands. The data-maintenance ones check the right 1 of their function data object.
    void OnDataBackup();
    void OnDataRestore();
    void OnDataInit();
    void OnDataExport() {}
    void OnDataImport() {}
    void OnModCfg();
    void OnPsnlCfg();
    void OnModifypassword();
    void OnUpdate();
    void OnDayTips();
    void OnNewUser();
    void OnFeedback();
    void OnCalc();
    void OnNotepad();
    void OnSendSMS();
    void OnPhoneCallCfg();
    void OnConfigRemindTrans() override;
    void OnSynData();
    void OnOpenAccountSet() override;
    // Runs the CREATE statements of <app>/kp.sql after asking.
    void OnExeSqlScript();
    void OnWebBack();
    void OnWebRefresh();
    // Ctrl+S: the save command of the active view (none while a preview is shown).
    void OnFileSave();
    void OnlineAtt(_st_FPRegParam *param, CAttendanceHandler *handler);

    // Runs the CREATE statements of a UTF-16LE script file after asking; the number of statements
    // that failed, or -1 when the file could not be read or the user said no.
    int ExeSqlScript(const QString &path);
    // The account-set file the user chooses; empty on Cancel.
    virtual QString AskAccountSetFile();
    // Starts a desktop program from a command line (program and arguments, double quotes) with
    // further arguments; 1 when started.
    virtual int StartDesktopProgram(const QString &commandLine, const QStringList &extraArgs);

    // Child frames in window order, the active one, and closing them all without questions.
    QList<CKpChildFrame *> ChildFrames() const;
    CKpChildFrame *ActiveChildFrame() const override;
    void CloseAllDocuments();

    int m_nLayoutCount = 0; // layouts run (tests)

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void DispatchAreaCommand(int cmdId);

    CKpMainClientArea *m_pClient;
    QPointer<QDockWidget> m_pTopBar;
    QPointer<QDockWidget> m_pNavBar;
    bool m_bDeactivated = false;
};

// The statements a script runs: its lines read as UTF-16LE, each CREATE block up to a line "GO",
// "/*..." or "SET ...", or the end. A byte-order mark stays part of the first line.
QStringList KP_SqlScriptStatements(const QByteArray &utf16le);

// 1 when every data object may have any number of windows ("winForMod" of the interface settings, as
// the navigation bar read it and the desktop settings changed it).
int KP_WinForMod();
