// The main frame as the layers below the shell see it: the shell's main frame implements it.
#pragma once

#include <QMainWindow>

class QDockWidget;
class QMdiArea;
class CKpChildFrame;
struct _stViewOpenParam;

// Timers of the main window.
enum : unsigned { KP_TIMER_HEARTBEAT = 1, KP_TIMER_REMIND = 2, KP_TIMER_BACKUP = 3 };

class CKpFrame : public QMainWindow
{
    Q_OBJECT
public:
    explicit CKpFrame(QWidget *parent = nullptr);
    ~CKpFrame() override;

    // The main frame of the application, or null.
    static CKpFrame *instance();

    virtual void RecalcLayout() = 0;
    virtual void OnSetTitle() = 0;
    virtual QMdiArea *ClientArea() const = 0;
    virtual QDockWidget *TopBar() const = 0;
    virtual QDockWidget *NavBar() const = 0;
    virtual CKpChildFrame *ActiveChildFrame() const = 0;
    // Opens (or activates) the view of a data object.
    virtual void ProcDOCmdEx(quint32 doid, const _stViewOpenParam *param) = 0;
    virtual void OnConfigRemindTrans() = 0;
    // Switches to another SQLite database file (account set); only with the file database.
    virtual void OnOpenAccountSet() = 0;
    // Arms a timer of the window (setting an id again restarts it); its expiry reaches the frame's timer handler.
    virtual void SetTimer(unsigned id, int ms) = 0;
    virtual void KillTimer(unsigned id) = 0;
    // After the database was replaced (a restore): the core information and branches reloaded, the
    // title set, every document closed and the login dialog shown.
    virtual void OnDataReplaced() = 0;

    int m_bLayoutEnabled = 1;
};
