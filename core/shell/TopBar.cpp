/*
 * Draws the top bar of the main frame as one HTML page and turns clicks on its links into
 * commands. LoadPage writes the page from BuildPage; afterwards the device states and the company
 * name are changed in place, through script functions and element ids that the page defines. The
 * href of each link is a command word, which OnBeforeNavigate2 intercepts and either runs here or
 * passes to the host. The card reader's state is kept in two members so that a rebuilt page shows
 * it again, while the message sender's state is asked of the host at each build. The host may be
 * null, and the page is then built from defaults.
 */
#include "core/shell/TopBar.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/data/KpGlobals.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/HtmlDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/FrameMessage.h"

#include <QThread>

using kp::html::escapeHtmlText;
using kp::html::escapeJsString;

namespace {

// The first object whose name matches without regard to case, or null. Slots without attributes
// are skipped, and pIdx is written only on a hit.
_VIEW_ATTR_ *topBarFindDO(const QString &table, quint32 *pIdx = nullptr)
{
    const quint32 n = KP_GetDOCount();
    for (quint32 i = 0; i < n; ++i) {
        _VIEW_ATTR_ *va = KP_GetViewAttr(i);
        if (va && va->doName.compare(table, Qt::CaseInsensitive) == 0) {
            if (pIdx)
                *pIdx = i;
            return va;
        }
    }
    return nullptr;
}

// Asks the object's hooker whether an item of the bar is to be hidden: a non-zero answer to
// "topBarCustom" hides it. Without a hooker nothing is hidden, and the hooker's output list is
// ignored.
int hookerHides(CKpDOHooker *hooker, const QString &what)
{
    if (!hooker)
        return 0;
    QStringList in{what}, out;
    return hooker->CommonProc(QStringLiteral("topBarCustom"), in, out) != 0;
}

} // namespace

// The bar keeps the pointer but does not delete it, so the host must outlive the bar or be
// replaced through SetHost.
CTopBar::CTopBar(CTopBarHost *host) : m_pHost(host) {}

QString CTopBar::ImageFolder() const
{
    // The path ends in a backslash because callers append bare file names.
    return QStringLiteral("%1\\interface\\image\\").arg(g_strAppPath);
}

// Builds the whole page as text without touching the document, so it can be called before one is
// open. It reads the host, the global settings and the two reader members, and takes the clock's
// starting value from now.
QString CTopBar::BuildPage(const QDateTime &now)
{
    const QString img = ImageFolder();
    const bool smsConfigured = m_pHost && m_pHost->IsSmsSenderConfigured();
    bool hideAbout = false, hideOLUpd = false;
    // With no sysInfo object both flags stay false and neither link is hidden by them.
    if (_VIEW_ATTR_ *sys = topBarFindDO(QStringLiteral("sysInfo"))) {
        hideAbout = hookerHides(sys->hooker, QStringLiteral("hideAbout"));
        hideOLUpd = hookerHides(sys->hooker, QStringLiteral("hideOLUpd"));
    }
    static const char *const weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const QDate d = now.date();
    const QString dateHead = QStringLiteral("%1年%2月%3日 %4 ")
                                 .arg(d.year())
                                 .arg(d.month())
                                 .arg(d.day())
                                 .arg(QString::fromUtf8(weekdays[d.dayOfWeek() % 7]));
    _VIEW_ATTR_ *backup = topBarFindDO(QStringLiteral("dataBackup"));
    QString company = m_pHost ? m_pHost->GetCompanyName() : QString();
    if (company.isEmpty())
        company = g_strProductTitle;

    QString h;
    h += QStringLiteral("<html><head><meta http-equiv='Content-Type' content='text/html; charset=utf-8'>\n<style>\n");
    h += QStringLiteral(".fLogo{font-family:仿宋体;font-weight:bolder;font-size:24px;color:#003399;margin-left:3px;}\n");
    h += QStringLiteral(".ftCurrTime{font-family:隶书;font-weight:bold;font-size:13px;color:#003399;}\n");
    h += QStringLiteral(".aboutSW{font-family:宋体, Arial, Helvetica, sans-serif,幼圆;font-weight:bold;font-size:13px;"
                        "color:#003399;text-decoration:none;}\n.aboutSW:hover{color:#0000FF;}\n");
    h += QStringLiteral("a img{border:0px;margin-right:2px;}\n");
    h += QStringLiteral(".topA:link,.topA:visited{font-size:12px;text-decoration:none;color:white;font-family:宋体;"
                        "font-weight:bold;outline:none;}\n");
    h += QStringLiteral(".topA:hover{font-size:12px;text-decoration:none;color:#63f863;font-family:宋体;"
                        "font-weight:bold;outline:none;}\n");
    h += QStringLiteral(".tblNB{height:26px;background:url(") + img
         + QStringLiteral("topNavBar.gif);vertical-align:middle;table-layout:fixed;}\n");
    h += QStringLiteral(".tblNB font{font-family:宋体, Arial, Helvetica, sans-serif;font-weight:bold;font-size:13px;"
                        "color:#fcfcfa;}\n");
    h += QStringLiteral(".tblNB font A:link,.tblNB font A:visited,.tblNB font A.active:link,.tblNB font A.active:hover,"
                        ".tblNB font A.active:active,.tblNB font A.active:visited{font-family:宋体, Arial, Helvetica, "
                        "sans-serif;font-weight:bold;font-size:12px;color:#fcfcfa;text-decoration:none;}\n");
    h += QStringLiteral(".tblNB font A:hover{font-family:宋体, Arial, Helvetica, sans-serif;font-weight:bold;"
                        "font-size:12px;color:#63f863;text-decoration:none;}\n");
    h += QStringLiteral("img,font{vertical-align:middle;}\n</style>\n");

    // Inside a script string a backslash starts an escape, so a folder such as C:\new would turn
    // into a line break. The escaped copy is for the script only; the markup uses the plain path.
    const QString jsImg = escapeJsString(img);
    // OnDisableEquipState and OnChgEquipState are called by name from SetEquipDisabled,
    // SetSCReaderState and the message handler OnChgEquipState, so a rename must be made on both
    // sides. Their second argument is compared with '1': the first function then hides the
    // element, the second shows the running image. fSetCurrTime re-arms itself every second and
    // writes the date in the same form as dateHead, so the first tick does not alter its look.
    h += QStringLiteral("<script language='javascript'>\n"
                        "function $(id){return document.getElementById(id);}\n"
                        "var g_bOnlyShowMD=false;\nvar g_bLeftToggled=false;\n"
                        "var g_arrWeek=['星期日','星期一','星期二','星期三','星期四','星期五','星期六'];\n"
                        "function f2(n){return n<10?'0'+n:''+n;}\n"
                        "function fSetCurrTime(){\n"
                        "\tvar d=new Date();\n"
                        "\tvar e=$('currDate');if(e)e.innerHTML=d.getFullYear()+'年'+(d.getMonth()+1)+'月'+d.getDate()"
                        "+'日 '+g_arrWeek[d.getDay()]+' ';\n"
                        "\te=$('currTime');if(e)e.innerHTML=f2(d.getHours())+':'+f2(d.getMinutes())+':'"
                        "+f2(d.getSeconds());\n"
                        "\tsetTimeout('fSetCurrTime()',1000);\n}\n"
                        "function OnSetModShow(){\n\tg_bOnlyShowMD=!g_bOnlyShowMD;\n"
                        "\t$('onlyShowMD').innerHTML=g_bOnlyShowMD?'显示所有模块':'只显示我的桌面';\n}\n"
                        "function OnToggleLeftBar(){\n\tvar img=$('imgToggleLeft');\n"
                        "\tif(g_bLeftToggled){\n\t\t$('LBFuncBtns').style.display='';\n"
                        "\t\timg.src=img.src.replace('toggle2.gif','toggle.gif');\n\t\timg.alt='隐藏左侧导航栏';\n"
                        "\t\timg.title='隐藏左侧导航栏';\n\t}else{\n\t\t$('LBFuncBtns').style.display='none';\n"
                        "\t\timg.src=img.src.replace('toggle.gif','toggle2.gif');\n\t\timg.alt='显示左侧导航栏';\n"
                        "\t\timg.title='显示左侧导航栏';\n\t}\n\tg_bLeftToggled=!g_bLeftToggled;\n}\n"
                        "function OnDisableEquipState(equipId,isDis){\n\tvar e=$(equipId);if(!e)return;\n"
                        "\te.style.display=(isDis=='1')?'none':'';\n}\n"
                        "function OnChgEquipState(equipId,isConn){\n\tvar e=$(equipId);if(!e)return;\n"
                        "\te.src=(isConn=='1')?'")
         + jsImg + QStringLiteral("runingState.gif':'") + jsImg + QStringLiteral("stopState.gif';\n}\n</script>\n");
    h += QStringLiteral("</head>\n<body style='MARGIN: 0px;overflow:hidden' onselectstart='return false' "
                        "oncontextmenu='return false'>\n");
    h += QStringLiteral("<table width='100%' cellpadding='0' cellspacing='0' height='56px;' border='0' "
                        "style='BACKGROUND: url(")
         + img + QStringLiteral("topBG.gif);table-layout:fixed;MARGIN: 0px;'>\n<tr height='100%'>\n");
    h += QStringLiteral("\t<td width='60px;' align='right' valign='middle'><img src='") + img
         + QStringLiteral("logo.gif' id='imgLogo'></td>\n");
    // UpdateProductName finds this element by its id and replaces its content. The company name is
    // escaped here and there, so "A&B" or a "<" shows as text instead of being read as markup.
    h += QStringLiteral("\t<td width='40%' style='padding-top:10px;'><font class='fLogo' id='productName'>")
         + escapeHtmlText(company) + QStringLiteral("</font></td>\n");
    h += QStringLiteral("\t<td valign='middle' align='right' style='padding-right:22px;'>\n"
                        "\t\t<table cellpadding='0' cellspacing='0' border='0' style='table-layout:fixed;'>\n"
                        "\t\t<tr><td align='right' height='35px;' >\n");
    // Each device has two ids: the link's, which is hidden or shown, and the image's, whose
    // picture is switched. The href is the command that OnBeforeNavigate2 looks up.
    h += QStringLiteral("\t\t\t<a class='aboutSW' href='reConnSCReader' id='SCReaderState' ")
         + (m_bReaderHidden == 1 ? QStringLiteral("style='display:none;'") : QString())
         + QStringLiteral("><img  id='SCReaderStateImg' src='") + img
         + (m_bReaderConn == 1 ? QStringLiteral("runingState.gif") : QStringLiteral("stopState.gif"))
         + QStringLiteral("'>读卡器</a>&nbsp;&nbsp;&nbsp;\n");
    // Without a host the sender counts as stopped.
    const bool smsStopped = m_pHost ? m_pHost->IsSmsSenderStopped() != 0 : true;
    h += QStringLiteral("\t\t\t<a class='aboutSW' href='reStartSMSSender' id='SMSSenderState' ")
         + (smsConfigured ? QString() : QStringLiteral("style='display:none;'"))
         + QStringLiteral("><img  id='SMSSenderStateImg'  src='") + img
         + (smsStopped ? QStringLiteral("stopState.gif") : QStringLiteral("runingState.gif"))
         + QStringLiteral("'>短信</a>&nbsp;&nbsp;&nbsp;\n");
    // The update link needs both conditions: not hidden by the hooker, and g_nDbKind equal to 0.
    if (!hideOLUpd && g_nDbKind == 0)
        h += QStringLiteral("\t\t\t<a class='aboutSW' href='OLUpd'><img src='") + img
             + QStringLiteral("OLUpd.gif'>在线升级</a>&nbsp;&nbsp;&nbsp;\n");
    if (!hideAbout)
        h += QStringLiteral("\t\t\t<a class='aboutSW' href='aboutSW'><img src='") + img
             + QStringLiteral("aboutSW.gif'>关于软件</a>\n");
    h += QStringLiteral("\t\t</td></tr>\n\t\t<tr><td  align='right' height='21px;' >\n");
    h += QStringLiteral("\t\t\t<font class='ftCurrTime'  style='font-family:幼圆;margin-right:30px;' ><img src='") + img
         + QStringLiteral("currUser.gif'>当前登录用户:") + escapeHtmlText(g_strCurrUserName) + QStringLiteral("</font>");
    h += QStringLiteral("<font  id='currDate' class='ftCurrTime' style='font-family:幼圆;'>") + dateHead
         + QStringLiteral("</font><font id='currTime' class='ftCurrTime' >") + now.toString(QStringLiteral("HH:mm:ss"))
         + QStringLiteral("</font>\n\t\t</td></tr>\n\t\t</table>\n\t</td>\n</tr>\n</table>\n");

    h += QStringLiteral("<table width='100%' class='tblNB' cellpadding='0' cellspacing='0'   border='0' "
                        "style='table-layout:fixed;MARGIN: 0px;' >\n<tr>\n");
    h += QStringLiteral("\t<td width='240px;'><font id='LBFuncBtns' style='margin-left:10px;' ><a id='onlyShowMD' "
                        "class='topA' style='padding-left:5px;' href='setModShow' onclick='OnSetModShow()'>只显示我的桌面"
                        "</a><a class='topA' style='padding-left:20px;' href='collapseAll'>全部折叠</a></font>");
    h += QStringLiteral("&nbsp;&nbsp;<a href='toggle'><img id='imgToggleLeft' src='") + img
         + QStringLiteral("toggle.gif' alt='隐藏左侧导航栏' onclick='OnToggleLeftBar()'></a></td>\n");
    h += QStringLiteral("\t<td align='right'  style='padding-right:18px;'><font>");
    QStringList links;
    // Adds one link to the strip. The command word must also be in the table of OnBeforeNavigate2,
    // otherwise a click on it is refused.
    auto link = [&](const char *cmd, const char *image, const char *text) {
        links << QStringLiteral("<a href='") + QLatin1String(cmd) + QStringLiteral("'><img src='") + img
                     + QLatin1String(image) + QStringLiteral("'>") + QString::fromUtf8(text) + QStringLiteral("</a>");
    };
    // The link is shown when there is no backup object, when bit 0 is not controlled, or when it
    // is controlled and granted. With controlled 0x001 and granted 0 it is left out. Hosted
    // accounts do not get it in any case.
    const bool backupAllowed = !backup || (backup->controlled & 0x001) == 0 || (backup->granted & 0x001) != 0;
    if (backupAllowed && !(m_pHost && m_pHost->IsHostedAccount()))
        link("dataBackup", "backup.gif", "数据备份");
    _VIEW_ATTR_ *user = KP_GetViewAttr(g_nUserDOID);
    // One granted bit among the low eleven is enough: controlled 0x003 with granted 0x002 shows
    // the link, controlled 0x003 with granted 0 does not.
    if (!user || (user->controlled & 0x7FF) == 0 || (user->granted & 0x7FF) != 0)
        link("kpUser", "userAndRights.gif", "用户与权限");
    link("mdfyPwd", "mdfyPwd.gif", "修改密码");
    link("closeAllwin", "closeAllwin.gif", "关闭所有窗口");
    link("logout", "logout.gif", "切换用户");
    link("exit", "topExit.gif", "退出");
    h += links.join(QStringLiteral("&nbsp;&nbsp;&nbsp;\n"));
    h += QStringLiteral("</font></td>\n\t<td width='26px;'></td>\n</tr>\n</table>\n");
    // The clock is started at the end of the body, when the elements it fills already exist.
    h += QStringLiteral("<script language='javascript'>fSetCurrTime()</script>\n</body>\n</html>\n");
    return h;
}

int CTopBar::LoadPage()
{
    // The resource root is set only while it is empty, so a root chosen elsewhere stays in force.
    // It is in place before the page, with its image paths, is written.
    if (kp::html::WebDocument::resourceRoot().isEmpty())
        kp::html::WebDocument::setResourceRoot(kp::sys::AppPaths::nativePath(g_strAppPath));
    const QString page = BuildPage(QDateTime::currentDateTime());
    // The page text is complete before the document is opened for writing.
    OpenDoc();
    WriteHtml(page);
    return 1;
}

void CTopBar::SetEquipDisabled(const QString &id, int disabled)
{
    // Only the reader's state is remembered, and that happens even when no document is open, so
    // the next BuildPage can use it. Pass 1 to hide: BuildPage compares with 1, although the
    // script call accepts any non-zero value.
    if (id.compare(QLatin1String("SCReaderState"), Qt::CaseInsensitive) == 0)
        m_bReaderHidden = disabled;
    if (HtmlDocument *doc = GetHtmlDoc())
        CHtmlUtil::CallJScript(doc, QStringLiteral("OnDisableEquipState"),
                               {id, disabled ? QStringLiteral("1") : QStringLiteral("0")});
}

void CTopBar::SetSCReaderState(int connected)
{
    // Stored before the document is checked, so a state reported before the page exists is drawn
    // by the next LoadPage. BuildPage shows the running image only for exactly 1.
    m_bReaderConn = connected;
    HtmlDocument *doc = GetHtmlDoc();
    if (!doc)
        return;
    // A connected reader is made visible again; a lost connection switches the picture but leaves
    // the visibility alone.
    if (connected)
        SetEquipDisabled(QStringLiteral("SCReaderState"), 0);
    CHtmlUtil::CallJScript(doc, QStringLiteral("OnChgEquipState"),
                           {QStringLiteral("SCReaderStateImg"), connected ? QStringLiteral("1") : QStringLiteral("0")});
}

// Chooses the name as BuildPage does, with the product title when the company name is empty, and
// replaces only that element; the rest of the page keeps its state.
void CTopBar::UpdateProductName()
{
    QString company = m_pHost ? m_pHost->GetCompanyName() : QString();
    if (company.isEmpty())
        company = g_strProductTitle;
    SetHtmlElemAttr(QStringLiteral("productName"), GetHtmlDoc(), QStringLiteral("innerHTML"), escapeHtmlText(company));
}

// Handles the message that hides or shows the message sender's entry: a wParam of 1 hides it, any
// other value shows it. Nothing is stored, since BuildPage derives the visibility from the host.
qintptr CTopBar::OnDisEquipState(quintptr wParam, qintptr)
{
    SetEquipDisabled(QStringLiteral("SMSSenderState"), wParam == 1 ? 1 : 0);
    return 0;
}

// Shows the sender's entry first, so that the changed picture can be seen, then sets it to running
// for a wParam of 1 and to stopped otherwise. Without a document the message has no effect.
qintptr CTopBar::OnChgEquipState(quintptr wParam, qintptr)
{
    if (HtmlDocument *doc = GetHtmlDoc()) {
        SetEquipDisabled(QStringLiteral("SMSSenderState"), 0);
        CHtmlUtil::CallJScript(doc, QStringLiteral("OnChgEquipState"),
                               {QStringLiteral("SMSSenderStateImg"), wParam == 1 ? QStringLiteral("1") : QStringLiteral("0")});
    }
    return 0;
}

// Answers the two device messages itself and puts the handler's return value into the event for
// the sender. Other frame messages and ordinary events go on to the base class.
bool CTopBar::event(QEvent *e)
{
    if (kp::win::FrameMessageEvent::is(e)) {
        auto *m = static_cast<kp::win::FrameMessageEvent *>(e);
        if (m->message() == WM_DIS_EQUIP_STATE) {
            m->setResult(OnDisEquipState(m->wParam(), m->lParam()));
            return true;
        }
        if (m->message() == WM_CHG_EQUIP_STATE) {
            m->setResult(OnChgEquipState(m->wParam(), m->lParam()));
            return true;
        }
    }
    return CWebCtrlBar::event(e);
}

// Returning true stops the navigation, false lets it go on. Command links therefore end in true
// once they are handled, and only addresses that CommandOf marks as the page's own pass through.
bool CTopBar::OnBeforeNavigate2(QString url, QString, QByteArray, quint32, QString)
{
    bool pass = false;
    const QString cmd = CommandOf(url, &pass);
    if (pass)
        return false;
    struct Entry { const char *name; int n; };   // n: characters compared, 0 the whole text
    // An entry with a count matches on its first characters, so "toggle" also accepts "toggleX";
    // an entry with 0 must match in full. The first hit wins, so a new prefix must not cover the
    // start of a later entry.
    static const Entry table[] = {{"kpHelp", 6},     {"setModShow", 10}, {"collapseAll", 10}, {"toggle", 6},
                                  {"kpUser", 6},     {"dataBackup", 10}, {"closeAllwin", 0},  {"mdfyPwd", 0},
                                  {"logout", 6},     {"OLUpd", 0},       {"aboutSW", 0},      {"exit", 4},
                                  {"reConnSCReader", 0}, {"reStartSMSSender", 0}};
    for (const Entry &e : table) {
        const QString name = QLatin1String(e.name);
        const bool match = e.n ? cmd.left(e.n).compare(name.left(e.n), Qt::CaseInsensitive) == 0
                               : cmd.compare(name, Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        // The two device commands are handled by the bar. The others go to the host under the
        // table's spelling, not the text of the link; without a host the click is used up with no
        // effect.
        if (name == QLatin1String("reConnSCReader"))
            ReconnectScReader();
        else if (name == QLatin1String("reStartSMSSender"))
            RestartSmsSender();
        else if (m_pHost)
            m_pHost->RunFrameCommand(name);
        return true;
    }
    // Neither a command of the bar nor the page's own: refused.
    return true;
}

// There are three outcomes. If the reader does not start, its entry is hidden; if it starts but
// the key does not load, the entry is visible with the stopped picture; if both succeed, it shows
// as running.
void CTopBar::ReconnectScReader()
{
    int connected = 0;
    if (m_pHost && m_pHost->StartScReader()) {
        SetEquipDisabled(QStringLiteral("SCReaderState"), 0);
        connected = m_pHost->LoadScKeyAndStart() != 0;
    } else {
        SetEquipDisabled(QStringLiteral("SCReaderState"), 1);
    }
    // Comes last because it records the connection and sets the picture for either branch.
    SetSCReaderState(connected);
}

void CTopBar::RestartSmsSender()
{
    if (!m_pHost)
        return;
    m_pHost->StopSmsSender();
    // The sender is started again only after the host reports it stopped, so the old run has ended
    // before the new one begins. The wait looks every 500 ms and blocks the calling thread until
    // then.
    while (!m_pHost->IsSmsSenderStopped())
        QThread::msleep(500);
    m_pHost->StartSmsSender();
}
