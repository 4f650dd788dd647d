/*
 * Holds the application object that takes the program from start to exit: it sets up the shared
 * globals, binds the product and its catalogue, checks the database on a worker thread, loads the
 * data-object definitions and finally shuts everything down. SetKpUserDOID and SetProductAttr have
 * to run before SetGblArrAddr, which reads the user index and the product. InitCore then starts
 * the worker, WaitInitEvent collects it, and LoadCoreInfo builds the definitions, including the
 * generated rights fields shared by users and roles. Ownership flags record which globals this
 * object created, and Clear frees only those.
 */
#include "core/shell/KpCoreApp.h"
#include "core/maint/DataBackup.h"
#include "core/forms/FieldSql.h"
#include "core/shell/InstanceName.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/shell/KpCoreHookers.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/KpDocTemplate.h"
#include "core/base/KpUserHooker.h"
#include "core/shell/LsConnection.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/devices/SmsSender.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"
#include "platform/win/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {
// The current application object. Each new one remembers its predecessor in m_pPrevApp and the
// destructor puts it back, so objects have to be destroyed in the reverse order of their creation.
CKpCoreApp *s_app = nullptr;

const QString kInstanceGuid = QString::fromUtf16(kKpInstanceGuid);

// Index of the data object whose name (or caption) equals text without regard to case; 0 none.
quint32 appFindDO(const QString &text, bool byCaption) { return KP_FindDO(text, byCaption); }


bool appIsSeparator(const _st_adbdd_field_ *f) { return KP_IsSeparatorField(f); }

// Detaches the chain that starts at first from the list of doid.
void detachFrom(quint32 doid, const _st_adbdd_field_ *first)
{
    // Only f->next is compared, so a chain at the very head would not be found. LoadUserDOInfo
    // hangs the chain behind an existing field, which makes that case impossible here.
    for (_st_adbdd_field_ *f = GetDOFields(doid); f; f = f->next) {
        if (f->next == first) {
            f->next = nullptr;
            return;
        }
    }
}

_st_adbdd_field_ *lastOf(quint32 doid)
{
    _st_adbdd_field_ *f = GetDOFields(doid);
    while (f && f->next)
        f = f->next;
    return f;
}
} // namespace

CKpCoreApp *CKpCoreApp::instance()
{
    return s_app;
}

CKpCoreApp::CKpCoreApp()
{
    m_pPrevApp = s_app;
    s_app = this;
    KP_SetMainWnd(nullptr);
    g_strAppPath = kp::sys::AppPaths::initAppFolder();
    g_strCurrUserID.clear();
    g_strCurrUserName.clear();
    // An object that is already there is used but not owned; the flag makes Clear delete only what
    // was created here. The data agent below follows the same rule.
    if (!g_pDiagnose) {
        g_pDiagnose = new CDiagnose(g_strAppPath);
        m_bOwnsDiagnose = true;
    }
    if (!g_pDataAgent) {
        g_pDataAgent = new CDataAgent;
        m_bOwnsAgent = true;
    }
    // Installed on the application, the filter sees the key presses of all widgets, which
    // PreTranslateMessage depends on.
    if (qApp)
        qApp->installEventFilter(this);
}

CKpCoreApp::~CKpCoreApp()
{
    // The worker uses members of this object, so it has to end before anything is freed;
    // destroying a thread that is still joinable would also terminate the program.
    JoinInitWorker();
    Clear();
    if (s_app == this) {
        s_app = m_pPrevApp;
        KP_SetMainWnd(s_app ? s_app->m_pMainWnd.data() : nullptr);
    }
}

void CKpCoreApp::SetKpUserDOID(quint32 doid)
{
    g_nUserDOID = doid;
}

void CKpCoreApp::SetProductAttr(const _stProduct *p)
{
    if (!p)
        return;
    KP_SetProduct(*p);
    g_strProductTitle = p->title;
    kp::win::MessageBoxService::setDefaultCaption(p->title);
    g_nRunMode = p->runMode;
    g_nDbKind = p->dbKind;
    TheLsConnection().SetProductNumbers(p->productNo, p->productSubNo);
    g_bTitleFlag = 1;
    g_stDbEnv.strDbName = p->systemName.isEmpty() ? QStringLiteral("kp") : p->systemName;
    g_stDbEnv.strProductVer = p->version;
    // The hooks look up s_app when they are called instead of capturing this, so they stay
    // callable after this object is gone and then answer 1.
    g_stDbEnv.hookBeforeDBUPd = [](quint32 v) { return s_app ? s_app->HookBeforeDBUPd(v) : 1; };
    g_stDbEnv.hookAfterDBUPd = [](quint32 v) { return s_app ? s_app->HookAfterDBUPd(v) : 1; };
    KP_BindDataEnvToDefinitions();
}

void CKpCoreApp::SetMainWnd(QWidget *w)
{
    m_pMainWnd = w;
    if (s_app == this)
        KP_SetMainWnd(w);
    // The login-server link reports to the main window (heartbeat timer, lost link).
    TheLsConnection().SetMainWindow(w);
}

void CKpCoreApp::SetGblArrAddr(quint32 doCount, quint32 moduleCount, _VIEW_ATTR_ *viewAttr,
                               _VIEW_SPECIAL_ATTR_ *specialAttr, _st_kpModule_ *modules)
{
    // On a repeated call the generated fields must go while the old catalogue is still set,
    // because they are cut out of its field lists.
    if (m_bOwnsCatalogue) {
        FreeGeneratedRecords();
        KP_FreeTemplates();
    }
    m_bOwnsCatalogue = true;
    KP_SetCatalog(doCount, moduleCount, viewAttr, specialAttr, modules);
    KP_AllocDODefines(doCount);

    g_nRoleDOID = 0;
    if (KP_GetViewAttr(g_nUserDOID)) {
        SetCoreHooker(g_nUserDOID, new CKpUserHooker(1));
        // The role object is expected directly before the user object: with the user at 12, only
        // index 11 is tried, and only if it is named kpRole. Otherwise g_nRoleDOID stays 0 and the
        // role steps elsewhere are skipped.
        _VIEW_ATTR_ *role = KP_GetViewAttr(g_nUserDOID - 1);
        if (role && role->doName.compare(QLatin1String("kpRole"), Qt::CaseInsensitive) == 0) {
            g_nRoleDOID = g_nUserDOID - 1;
            SetCoreHooker(g_nRoleDOID, new CKpUserHooker(0));
        }
    }

    // The position is the template number, so the order matters: 3 gives CConfigView, while 0 and
    // 1 share one class.
    static const char *const viewClasses[6] = {"CSingleTableView", "CSingleTableView", "CMainDetailView",
                                               "CConfigView", "CLVStatView", "CNormalHtmlView"};
    for (int k = 0; k < 6; ++k) {
        auto *t = new CKpCoreMDTemplate(k, QString::fromLatin1(viewClasses[k]));
        KP_SetCoreTemplate(k, t);
        g_arrDocTemplate.append(t);
    }

    g_strSONoun.clear();
    const _stProduct &p = KP_GetProduct();
    if (!p.singleSO && p.soDOID > 0) {
        if (const _VIEW_ATTR_ *so = KP_GetViewAttr(p.soDOID)) {
            g_strSONoun = so->caption;
            // Drops a trailing 信息 from the caption, so 分店信息 becomes 分店. A caption made of these
            // two characters alone leaves the noun empty.
            if (g_strSONoun.size() >= 2 && g_strSONoun.endsWith(QStringLiteral("信息")))
                g_strSONoun.chop(2);
        }
    }
}

// Takes ownership of hooker in every case: it is deleted at once when the data object does not
// exist. A hooker already in place is deleted only if it was set through this method; a foreign
// one is merely replaced.
void CKpCoreApp::SetCoreHooker(quint32 doid, CKpDOHooker *hooker)
{
    _VIEW_ATTR_ *va = KP_GetViewAttr(doid);
    if (!va) {
        delete hooker;
        return;
    }
    if (va->hooker && m_coreHookers.removeOne(va->hooker))
        delete va->hooker;
    va->hooker = hooker;
    m_coreHookers.append(hooker);
}

void CKpCoreApp::AddCustomDT(const QString &viewClass, std::function<QWidget *(QWidget *)> factory)
{
    // Taken before the template is added, so the first custom template gets number 0.
    const int number = int(KP_GetCustomTemplates().size());
    KP_AddCustomTemplate(new CKpCoreMDTemplate(number, viewClass, std::move(factory)));
}

QTranslator *KP_InstallQtTranslations()
{
    // The translator is a child of the application object and dies with it. The QPointer then
    // turns null, so a later call loads a new one instead of returning a dangling pointer.
    static QPointer<QTranslator> installed;
    if (installed)
        return installed;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        WriteDiagLog(g_pDiagnose, QStringLiteral("没有找到 Qt 的中文翻译（qtbase_zh_CN）"));
        delete t;
        return nullptr;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return t;
}

int CKpCoreApp::InitInstance()
{
    KP_InstallQtTranslations();
    const _stProduct &p = KP_GetProduct();
    if (p.runMode == 0 || p.dbKind == 0) {
        m_pInstanceLock = std::make_unique<kp::win::SingleInstance>(kInstanceGuid, p.productCode);
        // Failure to take the lock ends the start with 0. The lock object is dropped at once, so
        // ExitInstance finds nothing to release.
        if (!m_pInstanceLock->tryLock()) {
            m_pInstanceLock.reset();
            return 0;
        }
        m_bLockTaken = 1;
    }
    m_evtInit.Reset();
    std::srand(unsigned(std::time(nullptr)));
    return 1;
}

int CKpCoreApp::InitCore()
{
    // Assigning to a thread that is still joinable terminates the program, so an earlier worker is
    // joined first. The result fields are reset before the start, because afterwards they belong
    // to the worker.
    JoinInitWorker();
    m_nInitResult = 0;
    m_nInitDone = 0;
    m_evtInit.Reset();
    try {
        m_initWorker = std::thread([this] { CoreInitThread(); });
    } catch (...) {
        // If no thread can be started, the event is set all the same, so that a waiter returns at
        // once and finds the result 0.
        m_nInitDone = 1;
        m_evtInit.Set();
        return 0;
    }
    return 1;
}

void CKpCoreApp::CoreInitThread()
{
    int result = 1;
    if (KP_GetProduct().runMode != 2) {
        // Without the database check nothing can say that the database is there.
        const auto &check = KP_Services().checkDatabase;
        result = check && check(1) == 1 ? 1 : 0;
    }
    // The result is stored before the event is set, so whoever wakes from the wait reads the final
    // value.
    m_nInitResult = result;
    m_nInitDone = 1;
    m_evtInit.Set();
}

void CKpCoreApp::JoinInitWorker()
{
    // Not joinable before the first start or after a join, so repeated calls do nothing. The
    // worker itself must not call this, as a thread cannot join itself.
    if (m_initWorker.joinable())
        m_initWorker.join();
}

bool CKpCoreApp::WaitInitEvent(int ms)
{
    const bool ok = m_evtInit.Wait(ms);
    // Setting the event is the worker's last step, so this join is short. After a timeout the
    // worker keeps running and a later wait can still collect it.
    if (ok)
        JoinInitWorker();
    return ok;
}

int CKpCoreApp::LoadCoreInfo()
{
    const _stProduct &p = KP_GetProduct();
    // In run mode 2 only the branch object is loaded, and only for products with several branches.
    // The other modes need the full definitions, and LoadDOInfo goes before loadSysInfo because it
    // finds the system information object. A service that is not installed counts as success.
    if (p.runMode == 2) {
        if (!p.singleSO && !KP_CoreEnsureDOLoaded(p.soDOID))
            return 0;
    } else {
        if (!LoadDOInfo())
            return 0;
        if (const auto &sys = KP_Services().loadSysInfo; sys && !sys())
            return 0;
    }
    if (const auto &texts = KP_Services().buildPageTexts)
        texts();
    return 1;
}

int CKpCoreApp::LoadDOInfo()
{
    QDir::setCurrent(g_strAppPath);
    const _stProduct &p = KP_GetProduct();
    if (!p.singleSO && p.soDOID > 0) {
        KP_SetDOFields(p.soDOID, nullptr);
        if (!KP_CoreEnsureDOLoaded(p.soDOID))
            return 0;
    }
    // A failure here is only logged and loading goes on, unlike the branch and ID objects, whose
    // failure ends the method with 0.
    if (!LoadUserDOInfo())
        Log(QStringLiteral("用户权限表单未能生成"));

    if (quint32 bp = appFindDO(QStringLiteral("单据打印设置"), true)) {
        if (_st_adbdd_do_ *blk = GetDOBlock(bp))
            blk->colsPerRow = 6;
        _VIEW_ATTR_ *va = KP_GetViewAttr(bp);
        if (!va->hooker)
            SetCoreHooker(bp, new CBillPrintCfgHooker);
    }
    g_nSysInfoDOID = appFindDO(QStringLiteral("sysInfo"), false);
    if (g_nSysInfoDOID) {
        _VIEW_ATTR_ *va = KP_GetViewAttr(g_nSysInfoDOID);
        // A hooker the product has already set takes precedence; the core supplies its own only
        // where there is none. The same holds for the other objects in this method.
        if (!va->hooker)
            SetCoreHooker(g_nSysInfoDOID, new CSysInfoHooker);
        QStringList in, out;
        // The hooker's answers become the two global switches. They must be read before the
        // attachment block below, which tests g_bAttachFunc.
        g_bAuditFunc = va->hooker->CommonProc(QStringLiteral("setAuditFunction"), in, out);
        in.clear();
        out.clear();
        g_bAttachFunc = va->hooker->CommonProc(QStringLiteral("setAttachFunction"), in, out);
    }
    if (g_bAttachFunc) {
        if (quint32 ba = appFindDO(QStringLiteral("billAttach"), false)) {
            _VIEW_ATTR_ *va = KP_GetViewAttr(ba);
            if (!va->hooker)
                SetCoreHooker(ba, new CBillAttachHooker);
        }
    }
    g_nIdInfoDOID = appFindDO(QStringLiteral("idInfo"), false);
    if (g_nIdInfoDOID) {
        if (!KP_CoreEnsureDOLoaded(g_nIdInfoDOID))
            return 0;
        _VIEW_ATTR_ *va = KP_GetViewAttr(g_nIdInfoDOID);
        if (!va->hooker)
            SetCoreHooker(g_nIdInfoDOID, new CKpDOHooker); // the ID-type rules come with the branch code
    }
    g_nModCfgDOID = appFindDO(QStringLiteral("kpSysModCfg"), false);
    return 1;
}

void CKpCoreApp::FreeGeneratedRecords()
{
    if (m_genRecords.isEmpty())
        return;
    // One chain hangs behind both the user's and the role's field list, so it is cut from both
    // before it is deleted; otherwise a list would end in freed memory. Both indexes must still be
    // those the chain was built with.
    detachFrom(g_nUserDOID, m_genRecords.first());
    if (g_nRoleDOID)
        detachFrom(g_nRoleDOID, m_genRecords.first());
    qDeleteAll(m_genRecords);
    m_genRecords.clear();
    m_pUserLast = m_pRoleLast = nullptr;
}

// Reloads the plain fields of role and user, then builds one chain of rights fields: a separator
// for each module in use, a checkbox for each controlled object and the operator field at the end.
// The chain is then hung behind both lists. Returns 0 when the user object is missing or a load
// fails, and in that case no chain is built.
int CKpCoreApp::LoadUserDOInfo()
{
    FreeGeneratedRecords();
    if (g_nRoleDOID) {
        // Anything from the first separator on was generated by an earlier run.
        _st_adbdd_field_ *prev = nullptr;
        for (_st_adbdd_field_ *f = GetDOFields(g_nRoleDOID); f; prev = f, f = f->next) {
            if (appIsSeparator(f)) {
                if (prev)
                    prev->next = nullptr;
                break;
            }
        }
        KP_SetDOFields(g_nRoleDOID, nullptr);
        if (!KP_CoreEnsureDOLoaded(g_nRoleDOID))
            return 0;
        m_pRoleLast = lastOf(g_nRoleDOID);
    }
    if (!KP_GetViewAttr(g_nUserDOID))
        return 0;
    KP_SetDOFields(g_nUserDOID, nullptr);
    if (!KP_CoreEnsureDOLoaded(g_nUserDOID))
        return 0;
    m_pUserLast = lastOf(g_nUserDOID);

    auto add = [this](const QString &name, const QString &caption, const QString &type, const QString &span,
                      const QString &input) {
        auto *f = new _st_adbdd_field_;
        f->fldName = name;
        f->fldCNName = caption;
        f->dataType = type;
        f->length = QStringLiteral("1");
        f->optional = QStringLiteral("true");
        f->span = span;
        f->inputCtrl = input;
        // Links the new field to the one before it. The first has no predecessor and is attached
        // to the two lists at the end of the method.
        if (!m_genRecords.isEmpty())
            m_genRecords.last()->next = f;
        m_genRecords.append(f);
        return f;
    };
    const _st_kpModule_ *mods = KP_GetModuleArray();
    for (quint32 m = 0; mods && m < KP_GetModuleCount(); ++m) {
        if (mods[m].firstDO == 0)
            continue;
        add(QStringLiteral("separater_") + mods[m].name, mods[m].name, QStringLiteral("separater"),
            QStringLiteral("6|0"), QStringLiteral("checkbox"));
        for (const quint32 d : KP_ModuleDOs(mods[m])) {
            const _VIEW_ATTR_ *va = KP_GetViewAttr(d);
            // Objects without rights control get no checkbox: a module with three objects, one of
            // them with controlled 0, yields a separator and two checkboxes. The separator is
            // already in place, so it appears even when all its objects are skipped.
            if (!va || va->controlled == 0 || va->viewKind == -1)
                continue;
            add(va->doName, va->caption, QStringLiteral("char"), QStringLiteral("5"), QStringLiteral("checkbox"))
                ->attrText = QStringLiteral("1");
        }
    }
    // Added whatever the modules contain, so m_genRecords is not empty and first() below is valid.
    _st_adbdd_field_ *op = add(QStringLiteral("operator"), QStringLiteral("操作员"), QStringLiteral("varchar"),
                               QStringLiteral("5"), QStringLiteral("text"));
    op->length = QStringLiteral("20");
    op->width = QStringLiteral("70");
    op->keyType = QLatin1Char('0');

    // Both lists now share the same records, and a change made through one shows in the other.
    // They belong to m_genRecords, not to the lists.
    if (m_pUserLast)
        m_pUserLast->next = m_genRecords.first();
    if (m_pRoleLast)
        m_pRoleLast->next = m_genRecords.first();
    return 1;
}

int CKpCoreApp::LoadBIList()
{
    g_arrBaseInfo.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select tableName from _tq_baseInfoTable ")))
        return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString table;
        if (!rs.GetFldVal(short(0), table)) {
            KP_AfxMessageBox(QStringLiteral("在获取第 ") + QStringLiteral("0") + QStringLiteral(" 个字段的值时发生错误。"),
                             MB_ICONINFORMATION);
            // The loop still runs MoveNext, so an unreadable row is skipped and cannot stop the
            // progress.
            continue;
        }
        const quint32 n = KP_GetDOCount();
        // Starts at 1 because index 0 stands for no data object. The first match is stored as
        // text, so a table found at index 7 adds "7"; a name without a match adds nothing.
        for (quint32 i = 1; i < n; ++i) {
            const _VIEW_ATTR_ *va = KP_GetViewAttr(i);
            if (va->viewKind >= 0 && va->viewKind <= 2 && va->doName == table) {
                g_arrBaseInfo.append(QString::number(i));
                break;
            }
        }
    }
    return 1;
}

void CKpCoreApp::OnReLoadCoreInfo()
{
    // The shared chain has to leave both lists before these are freed, since its records are owned
    // here.
    FreeGeneratedRecords();
    KP_FreeDOFields();
    LoadCoreInfo();
}

QString CKpCoreApp::GetCurrUserName() const
{
    return g_strCurrUserName;
}

void CKpCoreApp::Log(const QString &text)
{
    WriteDiagLog(g_pDiagnose, text);
}

void CKpCoreApp::OutLastError()
{
    if (errno != 0)
        LogLastError();
}

void CKpCoreApp::OnHelp()
{
    KP_Help(10000, 15);
}

int CKpCoreApp::StartSkelder()
{
    // The update program learns where the program lives and what to start again.
    const QString app = kp::sys::AppPaths::nativePath(g_strAppPath);
    return kp::win::StartProgram(app + QStringLiteral("/update/Skelder"), {app, QCoreApplication::applicationFilePath()}, app);
}

// Returns 0 only when the user cancels the question; nothing has been stopped by then. After that
// point the order counts: threads and devices end first, then come the log entry and the logout,
// then the backup, and last the window and the event loop.
int CKpCoreApp::Exit(int ask)
{
    KpCoreServices &s = KP_Services();
    // The backup settings, as the backup dialog reads them.
    const KpBackupSettings bak = KpBackupSettings::Read();
    const int autoBak = bak.autoBakWhenExit;
    const int confirmBak = bak.confirmWhenExit;

    if (ask && !m_bExitForUpdate && !g_strCurrUserID.isEmpty()) {
        if (KP_AfxMessageBox(QStringLiteral("确定要退出系统吗？"), MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
            return 0;
    }
    StopSmsSenderAndWait();
    JoinSmsSenders();   // no sender thread outlives the application object
    // A polling thread still running at the end of the process would abort it.
    if (s.closeCardReader)
        s.closeCardReader();
    // The telephone box's thread must not call into a program that is gone.
    if (s.closePhoneBox)
        s.closePhoneBox();
    if (s.writeUserLog)
        s.writeUserLog(QStringLiteral("注销→"), QStringLiteral("成功"), QString());
    CKpConfig::EmptyFolder(g_strAppPath + QStringLiteral("\\temp"));
    if (s.loginServerLogout)
        s.loginServerLogout();

    // Without a main window there is nothing to hide and no backup is offered. A second call to
    // Exit also ends here, since the first one clears m_pMainWnd.
    if (!m_pMainWnd) {
        QuitLoop();
        return 1;
    }
    if (!m_bExitForUpdate && m_nInitResult == 1 && !g_bDBHosted) {
        const quint32 bak = appFindDO(QStringLiteral("dataBackup"), false);
        const _VIEW_ATTR_ *va = KP_GetViewAttr(bak);
        // The backup is barred in one case only: the add right on the backup object is controlled
        // and has not been granted to the user.
        const bool mayBackUp = !va || !(va->controlled & KP_RIGHT_ADD) || (va->granted & KP_RIGHT_ADD);
        if (mayBackUp) {
            // The automatic backup wins over the question, so with both settings on the user is
            // not asked.
            if (autoBak) {
                if (s.exitBackup)
                    s.exitBackup();
            } else if (confirmBak) {
                if (KP_AfxMessageBox(QStringLiteral("您是否要备份数据库？"), MB_YESNO | MB_ICONQUESTION) == IDYES
                    && s.backupDialog)
                    s.backupDialog(m_pMainWnd);
            }
        }
    }
    QWidget *main = m_pMainWnd;
    // Cleared before the window is hidden, so that code running during the hiding no longer finds
    // a main window. The local pointer keeps it reachable for the remaining steps.
    m_pMainWnd = nullptr;
    if (s_app == this)
        KP_SetMainWnd(nullptr);
    main->hide();
    main->deleteLater();
    // Asks the event loop to end but returns here, so the update program can still be started
    // afterwards.
    QuitLoop();
    if (m_bExitForUpdate)
        StartSkelder();
    return 1;
}

void CKpCoreApp::QuitLoop()
{
    QCoreApplication::quit();
}

int CKpCoreApp::ExitInstance()
{
    // Exit has already called the same service on the normal path, so the logout must tolerate a
    // second call.
    if (const auto &logout = KP_Services().loginServerLogout)
        logout();
    if (m_bLockTaken && m_pInstanceLock) {
        m_pInstanceLock->release();
        m_bLockTaken = 0;
    }
    m_pInstanceLock.reset();
    return 0;
}

bool CKpCoreApp::PreTranslateMessage(QObject *target, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_bInKeyResend)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    const int key = ke->key();
    if (key == Qt::Key_F1) {
        // The window under the focus gets F1 first; only an unhandled F1 opens the main topic.
        m_bInKeyResend = true;
        ke->ignore();
        QCoreApplication::sendEvent(target, ke);
        m_bInKeyResend = false;
        if (!ke->isAccepted())
            OnHelp();
        // The target has already received the key through sendEvent, so the original event is
        // stopped to avoid a second delivery.
        return true;
    }
    // F2 to F12 are swallowed here and reach no widget as key presses; all other keys pass on
    // unchanged.
    return key >= Qt::Key_F2 && key <= Qt::Key_F12;
}

bool CKpCoreApp::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers a key to the window object before the widget, and both pass this filter. The
    // widget test keeps one key press from being handled twice.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return PreTranslateMessage(watched, event);
    return QObject::eventFilter(watched, event);
}

void CKpCoreApp::DeleteCoreHookers()
{
    _VIEW_ATTR_ *va = KP_GetViewAttrArray();
    for (quint32 i = 0; va && i < KP_GetDOCount(); ++i) {
        // The pointers are nulled before the hookers are deleted, so that KP_DeleteDOHookers,
        // which Clear may run next, does not meet freed ones.
        if (va[i].hooker && m_coreHookers.contains(va[i].hooker))
            va[i].hooker = nullptr;
    }
    qDeleteAll(m_coreHookers);
    m_coreHookers.clear();
}

// The generated fields and the hookers go first, because removing them needs the field lists and
// the attribute array. Each flag is reset after its block, so a second call does nothing.
void CKpCoreApp::Clear()
{
    if (m_bOwnsCatalogue) {
        FreeGeneratedRecords();
        // the core's own hookers, then (unless kept) every other one
        DeleteCoreHookers();
        _VIEW_ATTR_ *va = KP_GetViewAttrArray();
        if (m_bFreeHookers)
            KP_DeleteDOHookers(va, KP_GetDOCount());
        KP_FreeDODefines();
        KP_FreeTemplates();
        m_bOwnsCatalogue = false;
    }
    if (m_bOwnsAgent) {
        delete g_pDataAgent;
        g_pDataAgent = nullptr;
        m_bOwnsAgent = false;
    }
    if (m_bOwnsDiagnose) {
        delete g_pDiagnose;
        g_pDiagnose = nullptr;
        m_bOwnsDiagnose = false;
    }
}
