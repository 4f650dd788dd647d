/*
 * Shows the picture of the current module page with its clickable areas, builds the window title,
 * and turns command ids into dialogs, help pages or data object commands. Dialogs come from a
 * table that other code fills through KP_RegisterAppDialog; a command found without one ends in a
 * notice. Pictures and area tables are loaded together on first need and then stay in members, so
 * the client area can be given a plain pointer into them. OnCommand tries its own cases, then the
 * base class, then the range of data objects.
 */
#include "app/MainFrame.h"
#include "app/AboutDlg.h"

#include "app/ModulePages.h"
#include "app/finance/DHBaseData.h"
#include "core/base/DataDefine.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreApp.h"
#include "core/data/KpCoreFuncs.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "platform/win/MessageBoxService.h"
#include "platform/win/Process.h"

namespace {
QHash<unsigned, std::function<void(QWidget *)>> &appDialogs()
{
    // Being local to the function, the table is built on the first call, so a registration made
    // during static initialisation of another file finds it ready.
    static QHash<unsigned, std::function<void(QWidget *)>> d;
    return d;
}
} // namespace

void KP_RegisterAppDialog(unsigned cmd, std::function<void(QWidget *)> run)
{
    // A second registration for the same command replaces the first.
    appDialogs().insert(cmd, std::move(run));
}

CMainFrame::CMainFrame(QWidget *parent) : CKpMainFrame(parent)
{
    GetClientWnd()->SetCrBg(0xFEF6EC);
}

void CMainFrame::LoadPictures() const
{
    // read on first use, not while the program starts
    if (m_bPicturesLoaded)
        return;
    // Set before loading, so a picture that fails to load is not tried again on later calls.
    m_bPicturesLoaded = true;
    for (unsigned id : KP_MODULE_PICTURES) {
        m_bitmaps.insert(id, KP_LoadBitmap(id));
        m_areas.insert(id, KP_LoadAreaTable(id));
    }
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::HKAfterLogin()
{
    CDHSysInfo().RegSCNotice();  // the staff card-swipe notices of this login
    CDHSysInfo().RegPhoneNotice();  // the persons incoming calls find
}

const QList<_stHtArea> &CMainFrame::AreaTable(unsigned bitmapId) const
{
    // Static because the method returns a reference, and holding one zero entry so that
    // constData() still points at an end mark.
    static const QList<_stHtArea> none{_stHtArea{}};
    LoadPictures();
    auto it = m_areas.constFind(bitmapId);
    return it == m_areas.cend() ? none : *it;
}

void CMainFrame::OnChgMod(int module)
{
    CKpMainClientArea *client = GetClientWnd();
    client->SetHtArear(nullptr);
    const unsigned id = KP_ModulePicture(module);
    // Module 7 gives picture 2240 and stays 7; module 5 has no case, gives 2252 and is recorded as
    // -1.
    m_nModule = id == 2252 ? -1 : module;
    LoadPictures();
    client->SetBGBmp(m_bitmaps.value(id));
    client->SetHtArear(AreaTable(id).constData());
    client->viewport()->update();
}

int KP_ReadTitleInfo(QString &showFLInTitle, QString &corpName)
{
    showFLInTitle.clear();
    corpName.clear();
    CKpRs rs;
    if (!rs.GetRs(QStringLiteral("select showFLInTitle,corpName from sysinfo"), 0, 1, 1, 1) || rs.IsEOF())
        return 0;
    // A field that cannot be read counts as empty text; the record as a whole still counts as
    // read.
    if (!rs.GetFldVal(short(0), showFLInTitle))
        showFLInTitle.clear();
    if (!rs.GetFldVal(short(1), corpName))
        corpName.clear();
    return 1;
}

void CMainFrame::OnSetTitle()
{
    const _stProduct &p = KP_GetProduct();
    QString showFL, corp;
    const int read = KP_ReadTitleInfo(showFL, corp);
    QString prefix;
    // The prefix is left out only if the record was read and says "否"; an empty field keeps it.
    if (!read || showFL != QStringLiteral("否"))
        prefix = QStringLiteral("%1%2（%3%4） V%5 — ")
                     .arg(p.title, p.edition, QStringLiteral("正式"), KP_RunModeWord(), KP_VersionShort(p.version));
    const QString user = CKpCoreApp::instance() ? CKpCoreApp::instance()->GetCurrUserName() : g_strCurrUserName;
    if (read && !corp.isEmpty())
        setWindowTitle(prefix + corp + QStringLiteral("    当前登录用户：") + user);
    else
        setWindowTitle(prefix + QStringLiteral(" 当前登录用户：") + user);
}

void CMainFrame::OpenVendorWebPage()
{
    KP_OpenVendorWebPage();
}

void CMainFrame::OpenVendorMail()
{
    KP_OpenVendorMail();
}

// Returns true after a refusal or a missing dialog too, so OnCommand does not pass the command on
// to ProcDOCmd.
bool CMainFrame::RunAppDialog(unsigned cmd)
{
    // The dialog opens only for a user who holds a right on its data object.
    if (const _VIEW_ATTR_ *va = KP_GetViewAttr(cmd); va && !KP_CanOpenDO(*va)) {
        KP_AfxMessageBox(QStringLiteral("您没有执行该操作的权限。"), MB_ICONINFORMATION);
        return true;
    }
    const auto run = appDialogs().value(cmd);
    if (run)
        run(this);
    else
        KP_NotProvided(QStringLiteral("命令 %1 的对话框尚未提供").arg(cmd));
    return true;
}

bool CMainFrame::OnCommand(unsigned id)
{
    switch (id) {
    case ID_VENDOR_WEB2:
    case ID_VENDOR_WEB:
        OpenVendorWebPage();
        return true;
    case ID_VENDOR_MAIL:
        OpenVendorMail();
        return true;
    case 12: {
        const _VIEW_ATTR_ *va = KP_GetViewAttr(12);
        // Refuses only when the add right is both controlled and not granted.
        if (va && (va->controlled & KP_RIGHT_ADD) && !(va->granted & KP_RIGHT_ADD)) {
            KP_AfxMessageBox(QStringLiteral("您没有执行该操作的权限！"), MB_ICONINFORMATION);
            return true;
        }
        if (const auto run = appDialogs().value(12))
            run(this);
        else
            KP_NotProvided(QStringLiteral("命令 12 的对话框尚未提供"));
        return true;
    }
    case 10:
        // the staff module's node "群发短信"
        OnSendSMS();
        return true;
    case 65:
    case 158:
    case 441:
        return RunAppDialog(id);
    case 6001: KP_Help(50, 15); return true;
    case 6002: KP_Help(383, 15); return true;
    case 6003: KP_Help(43, 15); return true;
    default:
        break;
    }
    if (CKpMainFrame::OnCommand(id))
        return true;
    if (id >= 1 && id < int(KP_DO_COUNT)) {
        ProcDOCmd(id);
        return true;
    }
    return false;
}
