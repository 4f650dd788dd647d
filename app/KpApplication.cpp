#include "app/KpApplication.h"
#include "app/project/ConstructLog.h"
#include "app/material/MtrlRentStlView.h"

#include "app/AboutDlg.h"
#include "app/Catalogue.h"
#include "app/MainFrame.h"
#include "core/shell/InstanceName.h"
#include "core/base/KpCoreApi.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpEdition.h"
#include "core/data/KpGlobals.h"
#include "platform/win/MessageBoxService.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

CKpApp::CKpApp()
{
    _stProduct p;
    p.showCapsSum = 1;
    p.saveTrace = 0;
    p.soInBillId = 0;
    p.formColumns = 4;
    p.productNo = 2;
    p.productSubNo = 5;
    // the edition of the application folder's settings (the single workstation when none is set)
    const KpEdition edition = KP_ReadEdition(g_strAppPath);
    m_strEditionProblem = edition.problem;
    p.runMode = edition.runMode;
    p.dbKind = edition.dbKind;
    p.soDOID = 50;
    p.title = QStringLiteral("Lumarin装饰装修管理软件");
    p.productCode = QString::fromUtf16(kKpProductCode);
    p.edition = QStringLiteral("标准版");
    p.version = QStringLiteral("2.5.0.0");
    p.systemName = QStringLiteral("decoration");
    p.singleSO = 0;
    SetProductAttr(&p);
    KP_UseEdition(edition);
    SetKpUserDOID(419);
}

CKpApp::~CKpApp()
{
    DeleteCoreHookers();
    if (m_bFreeHookers)
        KP_DeleteDOHookers(g_arrViewAttr, KP_DO_COUNT + 1);
}

CMainFrame *CKpApp::MainFrame() const
{
    return qobject_cast<CMainFrame *>(GetMainWnd());
}

void CKpApp::HandOverCatalogue()
{
    SetGblArrAddr(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
    // custom templates 0 and 1, in this order; their views register their classes
    AddCustomDT(QStringLiteral("CMtrlRiStlView"), {});
    AddCustomDT(QStringLiteral("CConstructLog"), {});
    KP_InstallConstructLog();
    KP_InstallRentSettleView();
}

int CKpApp::InitInstance()
{
    // Settings that cannot be followed: the single workstation, when the user agrees.
    if (!m_strEditionProblem.isEmpty()
        && KP_AfxMessageBox(m_strEditionProblem + QStringLiteral("\n\n是否以单机版（本机数据库）启动？"), MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return 0;
    HandOverCatalogue();
    if (!CKpCoreApp::InitInstance())
        return 0;
    auto *frame = new CMainFrame;
    SetMainWnd(frame);
    frame->hide();
    if (!InitCore())
        return 0;
    // The splash comes first: the frame's bars start the browser engine, which takes its time
    // behind it. The start-up goes on after the splash and the frame, also without a splash.
    m_bFrameReady = 0;
    m_bSplashDone = 0;
    const int splash = m_dlgInit.Show(2000, [this] {
        m_bSplashDone = 1;
        if (m_bFrameReady)
            ContinueStartup();
    });
    if (splash)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool loaded = frame->LoadFrame();
    if (!loaded) {
        m_dlgInit.close();
        SetMainWnd(nullptr);
        delete frame;
        return 0;
    }
    KP_StartupMark("frame");
    frame->OnChangeLook(1);
    m_bFrameReady = 1;
    // from the message loop: the caller's loop (and its timers) runs before the login dialog
    if (!splash || m_bSplashDone)
        QTimer::singleShot(0, qApp, [this] { ContinueStartup(); });
    return 1;
}

void CKpApp::ContinueStartup()
{
    m_bStartupContinued = 1;
    // Waits for the worker; a box the worker shows meanwhile is served here.
    auto waitInit = [this] {
        while (!WaitInitEvent(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    };
    waitInit();
    m_dlgInit.close();
    if (InitResult() != 1 && SwitchToSingleEdition())
        waitInit();
    if (InitResult() == 1 && LoadCoreInfo()) {
        if (QWidget *main = GetMainWnd())
            main->repaint();
        if (CMainFrame *frame = MainFrame())
            frame->DisplayLoginDlg();
        return;
    }
    KP_AfxMessageBox(QStringLiteral("初始化失败，软件无法继续运行"), MB_ICONINFORMATION);
    Exit(1);
}

bool CKpApp::SwitchToSingleEdition()
{
    const _stProduct &cur = KP_GetProduct();
    if (cur.runMode != 1 || cur.dbKind == 0)
        return false;
    // the server's own words are in the message before and in the run log
    if (KP_AfxMessageBox(QStringLiteral("未能打开数据库服务器上的数据库，原因见前面的提示和 log 目录下的运行日志。\n\n"
                                        "是否以单机版（本机数据库）启动？"),
                         MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return false;
    _stProduct p = cur;
    p.runMode = 0;
    p.dbKind = 0;
    SetProductAttr(&p);
    g_stDbEnv.sqlCfg = _stConnCfg();
    g_stDbEnv.strPassFile.clear();
    // the single workstation's instance lock, then the database check again
    return CKpCoreApp::InitInstance() && InitCore();
}

int CKpApp::OnBeforeLoadNavBar()
{
    CKpCoreApi().SetNavNodeDisCdtn(QStringLiteral("disBillAuditStateInfo"), QStringLiteral("否"));
    return 1;
}

int CKpApp::OnAppInit()
{
    // The staff's card-swipe notice registration comes with the staff rules.
    return 1;
}

int CKpApp::HookBeforeDBUPd(quint32 version)
{
    Q_UNUSED(version);
    return 1;
}

void CKpApp::QuitLoop()
{
    m_bQuit = 1;
    CKpCoreApp::QuitLoop();
}

void CKpApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWnd());
    dlg.exec();
}

bool CKpApp::OnCommand(unsigned id)
{
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
        return true;
    }
    if (id == ID_HELP_MAIN) {
        OnHelp();
        return true;
    }
    return false;
}
