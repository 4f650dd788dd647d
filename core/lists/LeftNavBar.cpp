/*
 * Generates the navigation page as one HTML string and drives it afterwards. LoadNavPage reads the
 * scrambled definition into m_navDef, BuildNavPage turns it into markup through the recursive
 * BuildNodeHtml, and the finished text is written into the bar's document. The desktop list draws
 * its nodes from the same m_navDef, so the definition must be loaded before either list is built.
 * Nodes are filtered while they are written, by the user's rights and by the display conditions
 * kept in m_mapDisCdtn. KP_InstallNavBar puts lambdas into the service tables, through which
 * callers reach the bar of a frame.
 */
#include "core/lists/LeftNavBar.h"

#include "core/base/KpCatalog.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"
#include "core/base/KpFrame.h"
#include "core/data/KpConfig.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/data/KpString.h"
#include "core/data/FrameCode.h"
#include "core/forms/HtmlUtil.h"
#include "core/forms/PageText.h"
#include "core/base/WebCtrlBar.h"
#include "platform/devices/DeviceHub.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"

#include <QDomElement>
#include <QFile>

using kp::html::escapeHtmlAttr;
using kp::html::escapeHtmlText;

namespace {

// A missing attribute and a node that is no element both read as an empty string, so callers need
// no null check.
QString navAttr(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

// Just the exact text "1" counts as set; a missing attribute or "true" reads as false.
bool navIs(const QDomNode &node, const char *name)
{
    return navAttr(node, name) == QLatin1String("1");
}

// Both values go into one arg() call, so a "%1" or "%2" inside the application path is not taken
// for a placeholder.
QString navImage(const QString &file)
{
    return QStringLiteral("%1\\interface\\image\\%2").arg(g_strAppPath, file);
}

// Index of a data-object node's object; 0 when it names none of the catalogue.
quint32 navDOIndex(const QDomNode &node)
{
    // 0 doubles as "no object", so index 0 itself is never returned. With a catalogue count of 50,
    // "49" gives 49, while "50", "abc" and an empty text give 0.
    bool ok = false;
    const uint v = navAttr(node, "doid").toUInt(&ok);
    return ok && v > 0 && v < KP_GetDOCount() ? quint32(v) : 0;
}

// Looks for elements; a node holding nothing but text or comments counts as childless.
bool navElemChildren(const QDomNode &node)
{
    return !node.firstChildElement().isNull();
}

int navSettingOf(const QString &file, int fileOk, const char *key)
{
    // Without a usable file the setting counts as switched on.
    if (!fileOk)
        return 1;
    // Narrows the stored number to 0 or 1, so a stored 5 reads as 1 and later tests against 1
    // hold.
    return CKpConfig::GetConfigInt(file, QStringLiteral("main"), QLatin1String(key), 1) == 0 ? 0 : 1;
}

} // namespace

// The style and script texts are made once here and reused by each BuildNavPage. The two settings
// go into globals, so constructing another bar reads them again for the whole program.
CLeftNavBar::CLeftNavBar()
{
    m_strNavCss = BuildLeftNavCss();
    m_strNavJs = BuildLeftNavJs();
    const QString ini = g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain");
    const int ok = CKpConfig::EnsureFile(ini, 1);
    g_nWinForMod = navSettingOf(ini, ok, "winForMod");
    g_nExpandWhenOpenMod = navSettingOf(ini, ok, "expandWhenOpenMod");
}

CLeftNavBar::~CLeftNavBar() = default;

// A right is withheld when its bit is set in controlled but not in granted; a right that is not
// controlled is open to everyone.
int CLeftNavBar::WithholdsChildren(const _VIEW_ATTR_ &va)
{
    auto withheld = [&va](quint32 bit) { return (va.controlled & bit) && !(va.granted & bit); };
    // For a custom object that has a view kind the add right decides alone, and the five rights
    // below are not looked at.
    if (va.viewKind != KP_VK_NONE && (va.flags & KP_DOF_CUSTOM))
        return withheld(KP_RIGHT_ADD);
    // One right that is not withheld is enough to show the children. If delete is controlled and
    // refused but update is not controlled, the second pass returns 0.
    for (quint32 bit : {KP_RIGHT_DEL, KP_RIGHT_UPD, KP_RIGHT_QRY, KP_RIGHT_PRN_STAT, KP_RIGHT_EXPORT})
        if (!withheld(bit))
            return 0;
    return 1;
}

// A missing nodeTitle counts as empty. BuildNodeHtml uses this to treat the single child as
// something to be generated later instead of a node to write.
int CLeftNavBar::HasOnlyUntitledChild(const QDomNode &node)
{
    const QDomElement first = node.firstChildElement();
    return !first.isNull() && first.nextSiblingElement().isNull() && first.attribute(QStringLiteral("nodeTitle")).isEmpty();
}

// Depth-first search that stops at the first permitted object. A data-object node answers for
// itself, so objects below a refused one do not count.
int CLeftNavBar::HasPermittedDONode(const QDomNode &node)
{
    if (navIs(node, "KPBeDONode")) {
        const quint32 idx = navDOIndex(node);
        const _VIEW_ATTR_ *va = idx ? KP_GetViewAttr(idx) : nullptr;
        return va && KP_CanOpenDO(*va);
    }
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (HasPermittedDONode(c))
            return 1;
    return 0;
}

// The first match wins: the node's own iconFile, then the plain leaf or folder picture, then the
// pictures for data objects. customIcon stays 0 just for the plain pair, and the page receives it
// as KPCTMIcon.
void CLeftNavBar::GetNodeIcon(const QDomNode &node, int isDONode, quint32 doIndex, int isLeaf, QString &iconPath,
                              int &customIcon)
{
    const QString own = navAttr(node, "iconFile");
    if (!own.isEmpty()) {
        iconPath = navImage(own);
        customIcon = 1;
        return;
    }
    if (!isDONode) {
        iconPath = navImage(isLeaf ? QStringLiteral("leaf.gif") : QStringLiteral("folderClosed.gif"));
        customIcon = 0;
        return;
    }
    customIcon = 1;
    const _VIEW_ATTR_ *va = KP_GetViewAttr(doIndex);
    // The statistics picture takes precedence over the leaf and folder test, whether or not the
    // node has children.
    if (va && va->viewKind == KP_VK_STAT)
        iconPath = navImage(QStringLiteral("navStat.gif"));
    else if (!navElemChildren(node) || (va && WithholdsChildren(*va)))
        iconPath = navImage(QStringLiteral("doLeaf.gif"));
    else
        iconPath = navImage(QStringLiteral("doFolder.gif"));
}

// Tests a "key|value" condition against the values set through SetNavNodeDisCdtn. With "mode|2"
// the node shows while "mode" is set to "2"; an empty condition always holds.
int CLeftNavBar::DisCdtnHolds(const QString &disCdtn) const
{
    if (disCdtn.isEmpty())
        return 1;
    const qsizetype bar = disCdtn.indexOf(u'|');
    // A condition without a bar, or with nothing after it, hides the node.
    if (bar < 0 || bar == disCdtn.size() - 1)
        return 0;
    // A key that was never set gives an empty string, which cannot equal the non-empty right side,
    // so such a node stays hidden until its value is set. The split is at the first bar: "a|b|c"
    // compares the value of "a" with "b|c".
    return m_mapDisCdtn.value(disCdtn.left(bar)) == disCdtn.mid(bar + 1);
}

// Appends the node and its written descendants to html. It returns 1 for skipped nodes too, so the
// result does not tell whether anything was added. The child list is a sibling that follows the
// closed li, tied to the node by the id with "Ctnt" appended.
int CLeftNavBar::BuildNodeHtml(const QDomNode &node, const QString &parentId, QString &html, int desktopMode, int depth)
{
    const QString doid = navAttr(node, "doid");
    const bool isDONode = navIs(node, "KPBeDONode");
    const quint32 index = doid.toUInt();
    const _VIEW_ATTR_ *va = nullptr;
    // An unknown index or a refused object drops the node together with everything below it. For
    // nodes that are not data objects va stays null, which the later checks rely on.
    if (isDONode) {
        va = index > 0 && index < KP_GetDOCount() ? KP_GetViewAttr(index) : nullptr;
        if (!va || !KP_CanOpenDO(*va))
            return 1;
    }
    if (!DisCdtnHolds(navAttr(node, "disCdtn")))
        return 1;

    QString id = navAttr(node, "id");
    const QString beLeaf = navAttr(node, "KPNodeBeLeaf");
    QString childBeDyna = navAttr(node, "KPChildBeDyna");
    const QString title = navAttr(node, "nodeTitle");
    const QString nodeLevel = navAttr(node, "KPNodeLevel");
    const bool isTop = nodeLevel == QLatin1String("1");
    // A top node without element children would open to nothing, so it is left out.
    if (isTop && !navElemChildren(node))
        return 1;
    bool subMod = false;
    // A grouping node below the top is kept only if the user may open some object under it;
    // otherwise an empty branch would show.
    if (doid.isEmpty() && !isTop) {
        if (!HasPermittedDONode(node))
            return 1;
        subMod = true;
    }
    // The same definition node can also appear in the module tree, so its desktop copy gets
    // another prefix: "3_12" becomes "-1_12". An id without an underscore is kept as it is.
    if (desktopMode) {
        const qsizetype u = id.indexOf(u'_');
        if (u >= 0)
            id = QStringLiteral("-1") + id.mid(u);
    }
    QString icon;
    int custom = 0;
    GetNodeIcon(node, isDONode, index, beLeaf == QLatin1String("1"), icon, custom);

    const QString idA = escapeHtmlAttr(id);
    QString link;
    // Top nodes navigate to an onClickTN address, nodes with an object call the page's OnClickSN,
    // and grouping nodes get an empty script link because their onclick handler does the work.
    if (isTop)
        link = QStringLiteral("onClickTN?%1").arg(idA);
    else if (doid.isEmpty())
        link = QStringLiteral("javascript:");
    else
        link = QStringLiteral("javascript:OnClickSN(\"%1\");").arg(idA);

    // On the desktop the depth of the recursion replaces the definition's level, since a deeply
    // nested node is shown there directly under "-1". Levels up to 2 have no indent, level 3 gets
    // 16 pixels and level 4 gets 32.
    const int level = desktopMode ? depth : nodeLevel.toInt();
    const int indent = level <= 2 ? 0 : (level - 2) * 16;
    const QString titleT = escapeHtmlText(title);

    // A sort-tree root gets its own menu and click handlers and an empty list marked as dynamic.
    // Returning here keeps its definition children out of the page.
    if (navIs(node, "beSortTreeRoot")) {
        html += QStringLiteral("<li class='subNode'><a id='%1' oncontextmenu='DisplaySTMenu(this)' KPParentNodeId='%2' "
                               "KPNodeId='%1' KPNodeLevel='%3' KPNodeBeLeaf='0' KPCTMIcon='%4' KPChildBeDyna='1' "
                               "KPBeSortTreeRoot='1' KPSTRootId='%1' KPSTLevel='-1' onclick='OnClickSTNode(this);' "
                               "href='javascript:'>\t\t\t<span><img style='margin-left:%5px'  src='%6' >%7</span></a> </li>\n")
                    .arg(idA, escapeHtmlAttr(parentId), QString::number(level), custom ? QStringLiteral("1") : QStringLiteral("0"),
                         QString::number(indent), icon, titleT);
        html += QStringLiteral("\t<ul style='display: none' id='%1Ctnt' KPNodeOpened='0'>\n").arg(idA);
        html += QStringLiteral("\t</ul>\n");
        return 1;
    }

    // Overrides the attribute, so the untitled child is never written as a node of its own.
    if (HasOnlyUntitledChild(node))
        childBeDyna = QStringLiteral("1");
    const bool dyna = childBeDyna == QLatin1String("1");
    html += QStringLiteral("<li class='%1'><a id='%2' KPParentNodeId='%3' KPNodeId='%2' KPNodeLevel='%4' %5 KPNodeBeLeaf='%6' "
                           "%7 KPCTMIcon='%8' %9 ")
                .arg(isTop ? QStringLiteral("topNode") : QStringLiteral("subNode"), idA, escapeHtmlAttr(parentId),
                     QString::number(level), isDONode ? QStringLiteral("KPIsDONode='1'") : QString(), escapeHtmlAttr(beLeaf),
                     subMod ? QStringLiteral("KPBeSubModNode='1'") : QString(),
                     custom ? QStringLiteral("1") : QStringLiteral("0"), dyna ? QStringLiteral("KPChildBeDyna='1'") : QString());
    // the full name is the node's tooltip; a name too long for the bar is elided before its closing
    // bracketed part ("（按名称）"), which tells its siblings apart
    const qsizetype open = title.lastIndexOf(u'（');
    // Splits at the last opening bracket: "客户（按名称）" gives "客户" and "（按名称）". A title that starts
    // with that bracket stays whole, because its first part would be empty.
    const bool split = !isTop && open > 0 && title.endsWith(u'）');
    const QString shown = split ? QStringLiteral("<span class='nh'>%1</span><span class='nt'>%2</span>")
                                      .arg(escapeHtmlText(title.left(open)), escapeHtmlText(title.mid(open)))
                                : titleT;
    // The multi-argument arg() fills the places in one pass, so a percent sign in a title or link
    // is not read as a placeholder.
    html += QStringLiteral("KPRecID='%1' title='%1' onclick='OnClickNode(this);' href='%2'>\t\t<span><img style='margin-left:%3px'  "
                           "src='%4' >%5%6</span></a> </li>\n")
                .arg(escapeHtmlAttr(title), link, QString::number(indent), icon,
                     isTop ? QStringLiteral("&nbsp;") : QString(), shown);

    // Without a child list the page has nothing to open, which is how the children of a withheld
    // object stay out of the markup.
    if (beLeaf == QLatin1String("1") || (va && WithholdsChildren(*va)))
        return 1;
    html += QStringLiteral("\t<ul style='display: none' id='%1Ctnt' KPNodeOpened='0'>\n").arg(idA);
    // A dynamic node keeps an empty list. Otherwise the children receive the possibly rewritten id
    // as parent, so their KPParentNodeId matches the element just written; the depth matters only
    // in desktop mode.
    if (!dyna)
        for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            BuildNodeHtml(c, id, html, desktopMode, depth + 1);
    html += QStringLiteral("\t</ul>\n");
    return 1;
}

// Writes the user's chosen objects first and the fixed commands after them. If the query fails,
// the fixed commands are still returned. The result is the content of the "-1Ctnt" list, without
// the list tag itself.
QString CLeftNavBar::BuildMyDesktopHtml()
{
    QString html;
    const QString folder = g_strAppPath;
    CKpRs rs;
    if (rs.GetRs(QStringLiteral("select * from [mydesktop] where [userId]='%1' order by [disOrder]")
                     .arg(CKpString::QuoteValue(g_strCurrUserID)))) {
        const quint32 modCount = KP_GetModuleCount();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString name;
            rs.GetFldVal(QStringLiteral("doName"), name);
            const quint32 idx = KP_FindDO(name);
            const _VIEW_ATTR_ *va = idx ? KP_GetViewAttr(idx) : nullptr;
            // A saved row whose object is unknown or no longer permitted is passed over; the loop
            // header still moves to the next record.
            if (!va || !KP_CanOpenDO(*va))
                continue;
            const int owner = KP_GetDOModule(idx);
            // An object without an owning module is looked up under the number one past the last
            // module: with 8 modules, numbered 0 to 7, that is id "8".
            const quint32 mod = owner >= 0 ? quint32(owner) : modCount;
            QDomNode top, node;
            // The second search runs inside the node found by the first, so the order matters. A
            // miss in either one skips the row.
            if (!m_navDef.FindNodeByAttr(QDomNode(), QStringLiteral("id"), QString::number(mod), 0, top)
                || !m_navDef.FindNodeByAttr(top, QStringLiteral("doid"), QString::number(idx), 1, node))
                continue;
            // Parent "-1" and depth 2 place the node directly below the desktop node, without
            // indent.
            BuildNodeHtml(node, QStringLiteral("-1"), html, 1, 2);
        }
    }
    // Needs both the audit switch and the object in the catalogue.
    if (g_bAuditFunc && KP_FindDO(QStringLiteral("v_billAuditStateInfo")))
        html += QStringLiteral("<li class='subNode'><a id='-1_billNeedAudit' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                               "onclick='window.navigate(\"billNeedAudit\")'  href='javascript:'>\t\t\t\t<span><img "
                               "src='%1\\interface\\image\\audit.gif' >需要我审批的单据</span></a> </li>\n")
                    .arg(folder);
    html += QStringLiteral("<li class='subNode'><a id='-1_psnlCfg' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                           "onclick='window.navigate(\"psnlCfg\")'  href='javascript:'>\t\t<span><img "
                           "src='%1\\interface\\image\\psnlCfg.gif' >桌面设置</span></a> </li>\n")
                .arg(folder);
    // The object must be found before its attributes are dereferenced; the entry then shows only
    // to users with the add right.
    if (const quint32 sms = KP_FindDO(QStringLiteral("sendSMS"))) {
        if (KP_HasDORight(*KP_GetViewAttr(sms), KP_RIGHT_ADD))
            html += QStringLiteral("<li class='subNode'><a id='-1_sendSMS' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                                   "onclick='window.navigate(\"sendSMS\")' href='javascript:'>\t\t\t<span><img "
                                   "src='%1\\interface\\image\\sendSMS16.gif' >群发短信</span></a> </li>\n")
                        .arg(folder);
    }
    html += QStringLiteral("<li class='subNode'><a id='-1_transRemind' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                           "onclick='window.navigate(\"transRemind\")' href='javascript:'>\t\t<span><img "
                           "src='%1\\interface\\image\\transRemind.gif' >事务提醒</span></a> </li>\n")
                .arg(folder);
    // The workstation's own call settings, where it has a telephone box.
    if (kp::dev::DevicesConfigSnapshot().phone.present)
        html += QStringLiteral("<li class='subNode'><a id='-1_phoneCallCfg' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                               "onclick='window.navigate(\"phoneCallCfg\")' href='javascript:'>\t\t<span><img "
                               "src='%1\\interface\\image\\phoneCallCfg.gif' >本机来电设置</span></a> </li>\n")
                    .arg(folder);
    html += QStringLiteral("<li class='subNode'><a id='-1_billPrintSetup' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                           "onclick='window.navigate(\"billPrintSetup\")' href='javascript:'>\t\t<span><img "
                           "src='%1\\interface\\image\\billPrintSetup.gif' >单据打印设置</span></a> </li>\n")
                .arg(folder);
    if (g_nRunMode == 0) {
        const QDomElement root = m_navDef.m_pDoc ? m_navDef.m_pDoc->documentElement() : QDomElement();
        // The entry is dropped only when the root says oas="0"; a missing attribute or another
        // value keeps it.
        if (!root.hasAttribute(QStringLiteral("oas")) || root.attribute(QStringLiteral("oas")) != QLatin1String("0"))
            html += QStringLiteral("<li class='subNode'><a id='-1_openAcctSet' KPNodeLevel='2' KPNodeBeLeaf='1' KPCTMIcon='1' "
                                   "onclick='OnClickNode(this);' href='openAcctSet'>\t\t\t\t<span><img "
                                   "src='%1\\interface\\image\\openAcctSet.gif' >打开账套</span></a> </li>\n")
                        .arg(folder);
    }
    return html;
}

// Has to succeed before BuildNavPage or the desktop list can find any node.
int CLeftNavBar::LoadNavDef()
{
    // An empty application path gives an empty file name, so the open fails and the usual message
    // appears.
    QFile f(g_strAppPath.isEmpty() ? QString()
                                   : kp::sys::AppPaths::nativePath(g_strAppPath + QStringLiteral("\\datadefine\\frame")));
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // bytes is still empty when the open failed, so this one test covers a missing file, one
    // shorter than two bytes and XML that does not parse. The size is tested first, so short data
    // never reaches the unscrambling.
    if (bytes.size() < 2 || !m_navDef.LoadXml(kpnav::UnscrambleFrameBytes(bytes))) {
        KP_AfxMessageBox(QStringLiteral("加载导航配置文件失败！"), MB_ICONINFORMATION);
        return 0;
    }
    return 1;
}

// Clears h and fills it with the head, the sort-tree menu, the hidden edit box, the desktop node
// and the permitted modules. On failure h stays empty.
int CLeftNavBar::BuildNavPage(QString &h)
{
    h.clear();
    const QDomElement root = m_navDef.m_pDoc ? m_navDef.m_pDoc->documentElement() : QDomElement();
    if (root.isNull()) {
        KP_AfxMessageBox(QStringLiteral("获取导航文件的根节点失败！"), MB_ICONINFORMATION);
        return 0;
    }
    // Sets room aside up front, as the page grows through a great many small appends.
    h.reserve(256 * 1024);
    h += QStringLiteral("<html>\n<head>\n<style type='text/css'>\n");
    h += m_strNavCss;
    h += QStringLiteral("</style>\n<script language='javascript' type='text/javascript'>\n");
    h += m_strNavJs;
    h += QStringLiteral("</script>\n</head>\n");
    h += QStringLiteral("<body id='lnBody' onselectstart='return false' oncontextmenu='return false'  onclick='HideDocMenu()'>\n");
    h += QStringLiteral("<div id='STMenu'  class='STMenu' style='display:none;' KPAttachNodeId='' >\n<UL>\n");
    struct Item { const char *id; const char *fn; const char *caption; bool gap; };
    static const Item items[] = {
        {"KPSTMI_create", "KPSTMI_createSort", "新建分类", true}, {"KPSTMI_create", "KPSTMI_createDoc", "新建文档", true},
        {"KPSTMI_import", "KPSTMI_import", "导入", false},        {"KPSTMI_export", "KPSTMI_export", "导出", false},
        {"KPSTMI_cut", "KPSTMI_cut", "剪切", false},              {"KPSTMI_copy", "KPSTMI_copy", "复制", false},
        {"KPSTMI_paste", "KPSTMI_paste", "粘贴", false},          {"KPSTMI_rename", "KPSTMI_rename", "重命名", false},
        {"KPSTMI_delete", "KPSTMI_delete", "删除", false},
    };
    for (const Item &it : items) {
        h += QStringLiteral("\t<LI id='%1' onclick='%2()' onmouseover='OnMouseOverDocMenuItem(this)' "
                            "onmouseout='OnMouseOutDocMenuItem(this)'%3>\n")
                 .arg(QLatin1String(it.id), QLatin1String(it.fn), it.gap ? QStringLiteral(" ") : QString());
        // Captions hold Chinese text and must be decoded as UTF-8; the ids and function names
        // above are plain ASCII.
        h += QStringLiteral("\t\t<A onclick='return false' href='#'>%1</A>\n\t</LI>\n").arg(QString::fromUtf8(it.caption));
    }
    h += QStringLiteral("</UL>\n</div>\n");
    h += QStringLiteral("<input id='KPSTTextBox' type='text'  style='display:none;vertical-align:middle;' KPAttachNodeId='' "
                        "onselectstart='onEditSelect()' onblur='SaveSTTBChange()' onkeydown='OnSTTBKeyDown()' >\n");
    h += QStringLiteral("<div id='divRoot' >\n<ul id='ulRoot'>\n");
    // The desktop node uses "-1", which no module index can equal, and its list starts out opened.
    h += QStringLiteral("    <li class='topNode'><a id='-1' KPNodeLevel='1'  KPNodeBeLeaf='0' onclick='OnClickNode(this);' "
                        "href='onClickTN?-1'><span><img src='%1\\interface\\image\\myDesktop.gif'>&nbsp;我的桌面</span></a>")
             .arg(g_strAppPath);
    h += QStringLiteral("\n        <ul  id='-1Ctnt' class='U1' KPNodeOpened='1'>\n");
    h += BuildMyDesktopHtml();
    h += QStringLiteral("        </ul>\n");

    const quint32 modCount = KP_GetModuleCount();
    const _st_kpModule_ *mods = KP_GetModuleArray();
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString title = c.attribute(QStringLiteral("nodeTitle"));
        quint32 m = 0;
        // Modules are matched by name, so a top node's title must equal the module's name exactly.
        // m ends as the module's index, or as modCount when there is no match.
        while (mods && m < modCount && mods[m].name != title)
            ++m;
        if (!mods || m == modCount)
            continue;
        if (g_bDBHosted && title == QStringLiteral("数据管理"))
            continue;
        if (!mods[m].permitted)
            continue;
        // The module index becomes the parent id of the top node. Depth is 0 because outside
        // desktop mode the level comes from the definition.
        BuildNodeHtml(c, QString::number(m), h, 0, 0);
    }
    h += QStringLiteral("</ul>\n</div>\n");
    // Runs after the tree markup because it looks up element "-1". It records that node as opened,
    // in step with the KPNodeOpened='1' written above.
    h += QStringLiteral("<script language='javascript'>$('-1').className='active';g_arrOpenedNode.push('-1');"
                        "g_bExpandWhenOpenMod=%1</script>\n")
             .arg(g_nExpandWhenOpenMod == 1 ? QStringLiteral("true") : QStringLiteral("false"));
    h += QStringLiteral("</body>\n</html>\n");
    return 1;
}

// The page is built completely before the document is opened, so a failed load leaves the page on
// display as it was.
int CLeftNavBar::LoadNavPage()
{
    if (!LoadNavDef())
        return 0;
    QString page;
    if (!BuildNavPage(page))
        return 0;
    // A root that is already set is kept.
    if (kp::html::WebDocument::resourceRoot().isEmpty())
        kp::html::WebDocument::setResourceRoot(kp::sys::AppPaths::nativePath(g_strAppPath));
    OpenDoc();
    WriteHtml(page);
    return 1;
}

// Replaces just the content of the desktop list, so the module tree keeps its opened nodes. It
// works from the definition already in m_navDef and does not read the file again.
void CLeftNavBar::RefreshMyDesktop()
{
    SetHtmlElemAttr(QStringLiteral("-1Ctnt"), GetHtmlDoc(), QStringLiteral("innerHTML"), BuildMyDesktopHtml());
}

void CLeftNavBar::ToggleShow()
{
    if (!document())
        return;
    // m_bHidden still holds the old state here: 1 makes the bar visible, 0 hides it. The frame is
    // laid out after the change, and the flag is flipped last.
    setVisible(m_bHidden != 0);
    if (auto *f = qobject_cast<CKpFrame *>(frame()))
        f->RecalcLayout();
    m_bHidden = !m_bHidden;
}

// Returns 1 once the element is found and 0 without a document or element. "body" in any letter
// case means the page body instead of an element id.
int CLeftNavBar::SetElementStyle(const QString &elementId, const QString &styleName, const QString &value)
{
    kp::html::HtmlDocument *doc = GetHtmlDoc();
    if (!doc)
        return 0;
    const kp::html::HtmlElem e = elementId.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0 ? doc->body()
                                                                                                     : doc->element(elementId);
    if (!e)
        return 0;
    doc->setStyle(e, styleName, value);
    return 1;
}

// The page got its copy of the setting when it was generated; this passes the current global on
// without rebuilding the page.
void CallLNBSetExpandWhenOpenMod(CLeftNavBar *bar)
{
    if (bar)
        CHtmlUtil::CallJScript(bar->GetHtmlDoc(), QStringLiteral("SetExpandWhenOpenMod"),
                               {g_nExpandWhenOpenMod == 1 ? QStringLiteral("1") : QStringLiteral("0")});
}

void CallLNBOnRemoveMDNode(CLeftNavBar *bar)
{
    if (bar)
        CHtmlUtil::CallJScript(bar->GetHtmlDoc(), QStringLiteral("OnRemoveMDNode"), {});
}

// A null frame means the program's main frame. A widget of another class gives null and does not
// fall back to the main frame.
CLeftNavBar *KP_FrameNavBar(QWidget *frame)
{
    auto *f = qobject_cast<CKpFrame *>(frame ? frame : CKpFrame::instance());
    return f ? qobject_cast<CLeftNavBar *>(f->NavBar()) : nullptr;
}

// The lambdas capture nothing and look the bar up on each call, so they can be installed before a
// frame exists. Without a bar they do nothing or return an empty value.
void KP_InstallNavBar()
{
    KpCoreServices &s = KP_Services();
    s.createNavBar = [](QWidget *frame) -> QDockWidget * {
        auto *f = qobject_cast<CKpFrame *>(frame);
        if (!f)
            return nullptr;
        auto *bar = new CLeftNavBar;
        if (!bar->Create(f, CLeftNavBar::kBarId, CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, CLeftNavBar::kBarId)) {
            // The bar was created without a parent and has not been handed to anyone, so it must
            // be deleted here.
            delete bar;
            return nullptr;
        }
        return bar;
    };
    s.loadNavPage = [](QWidget *frame) {
        // The result is dropped; LoadNavPage has already shown its message on failure.
        if (CLeftNavBar *bar = KP_FrameNavBar(frame))
            bar->LoadNavPage();
    };
    s.navBarScript = [](QWidget *frame, const QString &function) {
        if (CLeftNavBar *bar = KP_FrameNavBar(frame))
            CHtmlUtil::CallJScript(bar->GetHtmlDoc(), function, {});
    };
    // This and the next two services read what the bar holds of its latest command; an empty text
    // or 0 also stands for "no bar".
    s.navLastCommand = [] {
        CLeftNavBar *bar = KP_FrameNavBar();
        return bar ? bar->m_strCmd : QString();
    };
    s.navNodeCondition = [] {
        CLeftNavBar *bar = KP_FrameNavBar();
        return bar ? bar->m_szCustomCdtn : QString();
    };
    s.navNodeTarget = [] {
        CLeftNavBar *bar = KP_FrameNavBar();
        return bar ? bar->m_nDOToLoad : quint32(0);
    };
    s.navBarToggle = [](QWidget *frame) {
        if (CLeftNavBar *bar = KP_FrameNavBar(frame))
            bar->ToggleShow();
    };
    KpHookerServices &h = KP_HookerServices();
    // Only stores the value. Nodes are tested when they are written, so a page already shown
    // changes at its next build.
    h.setNavNodeDisCdtn = [](const QString &key, const QString &value) {
        if (CLeftNavBar *bar = KP_FrameNavBar())
            bar->SetNavNodeDisCdtn(key, value);
    };
    h.setLNBElementStyle = [](const QString &elem, const QString &style, const QString &value) {
        CLeftNavBar *bar = KP_FrameNavBar();
        return bar ? bar->SetElementStyle(elem, style, value) : 0;
    };
}
