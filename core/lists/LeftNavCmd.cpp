// The commands the navigation page sends: handled before the navigation happens, the main frame told
// what to open by the navigation message.
#include "core/lists/LeftNavBar.h"

#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpCoreFuncs.h"
#include "core/base/KpFrameMessages.h"
#include "core/base/KpFrame.h"
#include "core/base/KpViewOpenParam.h"
#include "core/base/WebCtrlBar.h"
#include "core/data/KpGlobals.h"
#include "core/forms/FieldSql.h"
#include "core/forms/HtmlUtil.h"
#include "platform/html/HtmlDocument.h"
#include "platform/win/FrameMessage.h"
#include "platform/win/MessageBoxService.h"

#include <QDomElement>

namespace {

QString cmdAttr(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

} // namespace

// The message carries just the kind and the index, so callers fill m_nDOToLoad and the condition
// members that the opened list needs before they call this.
void CLeftNavBar::PostNav(quintptr kind, qintptr doid)
{
    // a custom view's condition travels in the open parameter: a cut one would show the wrong rows
    if (kind == 2 && m_szCustomCdtn.size() > _stViewOpenParam::kNavConditionLen - 1) {
        KP_AfxMessageBox(QStringLiteral("导航条件过长"), MB_ICONINFORMATION);
        return;
    }
    // The first receiver found wins: the target set on the bar, the bar's frame, then the CKpFrame
    // instance. With none of them the command is dropped without a message.
    QObject *target = m_pNavTarget ? m_pNavTarget : frame() ? static_cast<QObject *>(frame()) : static_cast<QObject *>(CKpFrame::instance());
    if (target)
        kp::win::PostFrameMessage(target, WM_NAV, kind, doid);
}

// A click (refresh 0) brings in the child nodes; a refresh also builds the condition and posts it.
// Data object node, sort tree, generated children and static children are tried in this order.
void CLeftNavBar::NodeCommand(const QString &elementId, int refresh)
{
    QDomNode node;
    if (!FindDefNode(ElemAttr(elementId, "KPNodeId"), node))
        return;
    const bool doNode = cmdAttr(node, "KPBeDONode") == QLatin1String("1");
    bool dyna = cmdAttr(node, "KPChildBeDyna") == QLatin1String("1");
    bool forced = false;
    // A single untitled child serves as the template of generated nodes, so its parent counts as
    // dynamic even without KPChildBeDyna; forced then selects that child as the template.
    if (!dyna && HasOnlyUntitledChild(node)) {
        dyna = true;
        forced = true;
    }
    const quint32 index = cmdAttr(node, "doid").toUInt();
    const QString elemDyna = ElemAttr(elementId, "KPIsDynaCtnt");
    const QString elemChildDyna = ElemAttr(elementId, "KPChildBeDyna");
    if (doNode && refresh) {
        m_strCmd = cmdAttr(node, "DTToLoad").isEmpty() ? QStringLiteral("inp") : cmdAttr(node, "DTToLoad");
        m_strWhere.clear();
        m_strCdtnText.clear();
        m_arrCdtn.clear();
        // A statistics view takes the value-list filter of its statDO and no operator filter.
        const _VIEW_ATTR_ *va = KP_GetViewAttr(index);
        if (va && va->viewKind == KP_VK_STAT)
            m_strWhere += GetValueListCdtn(nullptr, va->statDO, false, 2);
        else
            m_strWhere += GetValueListCdtn(nullptr, index, false, 2) + GetOperatorFilter(index, false, 2, nullptr);
        m_nDOToLoad = index;
        // A dynamic node goes on after this to load its children; the !doNode test below then
        // keeps it from posting a second list.
        PostNav(1, index);
        if (!dyna)
            return;
    }
    if (cmdAttr(node, "beKPSortTree") == QLatin1String("1")) {
        if (LoadSortInfoNodes(ElemAttr(elementId, "KPNodeId"), elementId, node, index, refresh) && refresh)
            PostNav(2, index);
        return;
    }
    int built = 0;
    // An empty KPIsDynaCtnt means an element of the definition, "1" a generated one. A generated
    // element without a further generated level falls through to RefreshStaticNode.
    if (dyna && (elemDyna.isEmpty() || (elemDyna == QLatin1String("1") && elemChildDyna == QLatin1String("1")))) {
        QDomNode tmpl = node;
        QString templateId = cmdAttr(node, "id");
        const QString xmlLevel = cmdAttr(node, "byField").startsWith(QLatin1String("month("), Qt::CaseInsensitive)
                                     ? ElemAttr(elementId, "KPXMLNodeLevel") : QString();
        // The year 2024 of a month( node has level "1", so the node itself stays the template and
        // yields the months. A month that opens further, level "2", moves on to the first child.
        if (forced || (elemDyna == QLatin1String("1") && elemChildDyna == QLatin1String("1") && xmlLevel != QLatin1String("1"))) {
            tmpl = node.firstChildElement();
            if (tmpl.isNull())
                return;
            templateId = cmdAttr(tmpl, "id");
        }
        if (LoadDynaNodes(elementId, node, cmdAttr(node, "id"), index, built, tmpl, templateId, refresh) && built && refresh
            && !doNode)
            PostNav(2, index);
        return;
    }
    if (RefreshStaticNode(elementId, node, index, built, refresh) && built) {
        // A folder that has children but no condition of its own is just expanded; no list is
        // opened for it.
        const bool plainFolder = cmdAttr(node, "byField").isEmpty() && cmdAttr(node, "addCdtn").isEmpty()
                                 && !node.firstChildElement().isNull();
        if (!plainFolder)
            PostNav(2, index);
    }
}

// true cancels the navigation. false lets it go on, which happens when CommandOf sets pass for the
// address.
bool CLeftNavBar::OnBeforeNavigate2(QString url, QString, QByteArray, quint32, QString)
{
    DecodeURIText(url);
    bool pass = false;
    const QString cmd = CWebCtrlBar::CommandOf(url, &pass);
    if (pass)
        return false;
    m_strCmd = cmd;
    auto starts = [&cmd](const char *p) { return cmd.startsWith(QLatin1String(p), Qt::CaseInsensitive); };
    // "onClickSN?0_3" gives "0_3"; a later "?" stays part of the id.
    const QString id = cmd.section(u'?', 1);
    if (starts("onClickTN")) {
        PostNav(0, 0);
    } else if (starts("onClickSN")) {
        // 10 is the name and the "?", 9 + 1, so a command without an id does nothing; for
        // onRefreshSN it is 11 + 1.
        if (cmd.size() > 10)
            NodeCommand(id, 0);
    } else if (starts("onRefreshSN")) {
        if (cmd.size() > 12)
            NodeCommand(id, 1);
    } else if (starts("onCreateSTSort")) {
        CreateSTSort();
    } else if (starts("onRenSTSort")) {
        RenameSTSort();
    } else if (starts("onClickSTNode")) {
        LoadSTNodes(0);
    } else if (starts("onRefreshSTNode")) {
        LoadSTNodes(1);
    } else if (starts("psnlCfg")) {
        PostNav(3, 0);
    } else if (starts("sendSMS")) {
        PostNav(4, 0);
    } else if (starts("transRemind")) {
        if (auto *f = qobject_cast<CKpFrame *>(frame()))
            f->OnConfigRemindTrans();
    } else if (starts("phoneCallCfg")) {
        if (const auto &cfg = KP_Services().phoneCallCfg)
            cfg(frame());
    } else if (starts("billPrintSetup")) {
        if (const quint32 idx = KP_FindDO(QStringLiteral("单据打印设置"), true))
            PostNav(1, idx);
    } else if (starts("billNeedAudit")) {
        if (!g_bAuditFunc)
            return true;
        const quint32 idx = KP_FindDO(QStringLiteral("v_billAuditStateInfo"));
        // The SQL and records of the last node are cleared so that they do not filter the audit
        // list. The text is HTML, hence the escaped name.
        m_strWhere.clear();
        m_strHaving.clear();
        m_strCdtnText = QStringLiteral("当前审批人 包含 %1").arg(kp::html::escapeHtmlText(g_strCurrUserName));
        m_arrCdtn.clear();
        if (idx)
            PostNav(1, idx);
    } else if (starts("openAcctSet")) {
        if (auto *f = qobject_cast<CKpFrame *>(frame()))
            f->OnOpenAccountSet();
    }
    // Every command ends here: a navigation that went on would replace the bar's page by an empty one
    // (a failed sort command, a rename of a tree's own node, a command the bar does not know).
    return true;
}
