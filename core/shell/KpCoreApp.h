// The core application object: product attributes, the catalogue hand-over, start-up (single
// instance, the core initialisation worker, the core information) and the orderly shut-down.
// It lives beside the QApplication and filters its keyboard.
#pragma once

#include "core/base/KpAppBase.h"
#include "core/base/KpCatalogTypes.h"
#include "core/base/KpProduct.h"
#include "core/data/KpEvent.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

class QTranslator;
// Qt's own Chinese texts (qtbase_zh_CN of the Qt translations) for the standard dialogs and menus,
// installed on the application; null when the file is not there.
QTranslator *KP_InstallQtTranslations();

class QWidget;
class CKpCoreMDTemplate;
class CKpDOHooker;
class CDataAgent;
struct _st_adbdd_field_;
namespace kp::win { class SingleInstance; }

class CKpCoreApp : public CKpAppBase
{
    Q_OBJECT
public:
    CKpCoreApp();
    ~CKpCoreApp() override;

    // The one application object (null before it is made and after it is destroyed).
    static CKpCoreApp *instance();

    void SetKpUserDOID(quint32 doid);
    void SetProductAttr(const _stProduct *product);

    virtual int InitInstance();
    virtual int ExitInstance();
    // F1 opens the main help topic unless the focus window handles it; F2-F12 are swallowed.
    virtual bool PreTranslateMessage(QObject *target, QEvent *event);

    // A command the main frame has none of (e.g. the about box); false when the program has none either.
    virtual bool OnCommand(unsigned id) { Q_UNUSED(id); return false; }
    virtual int OnBeforeLoadNavBar() { return 1; }
    virtual int OnAppInit() { return 1; }
    virtual int HookBeforeDBUPd(quint32 version) { Q_UNUSED(version); return 1; }
    virtual int HookAfterDBUPd(quint32 version) { Q_UNUSED(version); return 1; }

    // Branches and the ID map (SOInfo.cpp).
    static int LoadSOInfo(int fromServer);
    void ReloadBranches() override { LoadSOInfo(0); }
    static int AddNewSO(QString &id, QString &name, int selected);
    static int UpdSO(QString &id, QString &newName);
    static int DelSO(QString &id);
    static int LoadIdInfo();

    int LoadCoreInfo();
    int LoadDOInfo();
    int LoadUserDOInfo();
    int LoadBIList();
    void OnReLoadCoreInfo();
    QString GetCurrUserName() const;
    void Log(const QString &text);
    void OutLastError();
    void OnHelp();
    int StartSkelder();
    int Exit(int ask) override;

    // The main window (the program's main frame).
    QWidget *GetMainWnd() const { return m_pMainWnd; }
    void SetMainWnd(QWidget *w);

    // The core initialisation block.
    int InitResult() const { return m_nInitResult; }
    int InitDone() const { return m_nInitDone; }
    CKpEvent &InitEvent() { return m_evtInit; }
    // Waits for the core initialisation worker (without limit when ms < 0); true when it signalled.
    bool WaitInitEvent(int ms = -1);

    // 0: the program's hookers stay at destruction (only the core's own go); for tests that build
    // the application more than once.
    int m_bFreeHookers = 1;

    // The generated rights records at the end of the user (and role) field list.
    const QList<_st_adbdd_field_ *> &GeneratedRightsRecords() const { return m_genRecords; }

protected:
    void SetGblArrAddr(quint32 doCount, quint32 moduleCount, _VIEW_ATTR_ *viewAttr,
                       _VIEW_SPECIAL_ATTR_ *specialAttr, _st_kpModule_ *modules);
    // Adds a template for a custom view (the factory makes the view for its frame).
    void AddCustomDT(const QString &viewClass, std::function<QWidget *(QWidget *parent)> factory);
    int InitCore();
    // Ends the message loop (after the main window is destroyed).
    virtual void QuitLoop();
    void Clear();
    // Deletes the hookers the core put on data objects (and clears their slots).
    void DeleteCoreHookers();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CoreInitThread();
    void FreeGeneratedRecords();
    void JoinInitWorker();
    // Puts a hooker of the core on a data object (replacing one of the core's).
    void SetCoreHooker(quint32 doid, CKpDOHooker *hooker);

    QPointer<QWidget> m_pMainWnd;
    std::unique_ptr<kp::win::SingleInstance> m_pInstanceLock;
    int m_bLockTaken = 0;

    // Core initialisation block
    int m_nInitResult = 0;
    int m_nInitDone = 0;
    CKpEvent m_evtInit{true, false};
    std::thread m_initWorker;

    QList<CKpDOHooker *> m_coreHookers;
    QList<_st_adbdd_field_ *> m_genRecords;
    _st_adbdd_field_ *m_pRoleLast = nullptr;
    _st_adbdd_field_ *m_pUserLast = nullptr;
    bool m_bInKeyResend = false;
    bool m_bOwnsCatalogue = false;
    bool m_bOwnsDiagnose = false;
    bool m_bOwnsAgent = false;
    CKpCoreApp *m_pPrevApp = nullptr;
};
