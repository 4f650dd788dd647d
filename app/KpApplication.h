// The program's application object: the product, the catalogue hand-over, the main frame, the
// splash and the hooks around login and the database upgrade.
#pragma once

#include "app/DlgInit.h"
#include "core/shell/KpCoreApp.h"

#include <QStringList>

class CMainFrame;

class CKpApp : public CKpCoreApp
{
    Q_OBJECT
public:
    CKpApp();
    ~CKpApp() override;

    int InitInstance() override;
    int OnBeforeLoadNavBar() override;
    int OnAppInit() override;
    int HookBeforeDBUPd(quint32 version) override;
    int HookAfterDBUPd(quint32 version) override;

    // After the splash (or at once when it cannot be shown): waits for the core initialisation,
    // loads the core information and opens the login dialog; a failure ends the program.
    void ContinueStartup();
    // The catalogue and the two custom templates go to the core.
    void HandOverCatalogue();
    // After a failed check of the server database in the direct run mode: the single workstation
    // for this run when the user agrees (its database checked anew). False otherwise.
    bool SwitchToSingleEdition();
    // Why the edition settings of the application folder cannot be followed (empty when they can).
    const QString &EditionProblem() const { return m_strEditionProblem; }
    // The about box (command 57664).
    void OnAppAbout();
    bool OnCommand(unsigned id) override;

    CMainFrame *MainFrame() const;
    // 1 once the program asked to end (also before the message loop runs).
    int QuitRequested() const { return m_bQuit; }
    CDlgInit &Splash() { return m_dlgInit; }
    // 1 once the start-up went on past the splash (it may wait for the message loop).
    int StartupContinued() const { return m_bStartupContinued; }

protected:
    void QuitLoop() override;

private:
    CDlgInit m_dlgInit;
    QString m_strEditionProblem;
    int m_bQuit = 0;
    int m_bFrameReady = 0;  // the frame and its bars are made
    int m_bSplashDone = 0;  // the splash has ended
    int m_bStartupContinued = 0;
};
