// The left navigation bar of the main frame: one generated page with the my-desktop node and the tree
// of every module the user may use, built from the navigation definition datadefine\frame.
#pragma once

#include "core/base/WebCtrlBar.h"
#include "core/base/KpCatalogTypes.h"
#include "core/data/XMLFile.h"
#include "core/forms/QryCdtn.h"

#include <QDomNode>
#include <QHash>
#include <QList>
#include <QString>

class CLeftNavBar : public CWebCtrlBar
{
    Q_OBJECT
public:
    static constexpr unsigned kBarId = 447;

    // Builds the page texts and reads winForMod and expandWhenOpenMod of interMain into the globals.
    CLeftNavBar();
    ~CLeftNavBar() override;

    // Reads the definition and writes the whole page; 0 (after the message) when the file or its root fails.
    int LoadNavPage();
    // Reads and parses datadefine\frame into m_navDef; 0 after "加载导航配置文件失败！".
    int LoadNavDef();
    // The page of the loaded definition; 0 after "获取导航文件的根节点失败！" when it has no root.
    int BuildNavPage(QString &page);
    QString BuildMyDesktopHtml();
    void RefreshMyDesktop();
    int BuildNodeHtml(const QDomNode &node, const QString &parentId, QString &html, int desktopMode, int depth);
    void ToggleShow();
    int SetElementStyle(const QString &elementId, const QString &styleName, const QString &value);
    void SetNavNodeDisCdtn(const QString &key, const QString &value) { m_mapDisCdtn.insert(key, value); }

    bool OnBeforeNavigate2(QString url, QString frame, QByteArray postData, quint32 postLen, QString headers) override;

    // The node command of "onClickSN" (refresh 0) or "onRefreshSN" (refresh 1) with the element id.
    void NodeCommand(const QString &elementId, int refresh);
    // Posts the navigation message to the main frame.
    void PostNav(quintptr kind, qintptr doid);

    // Node list conditions (LeftNavCdtn.cpp). childMode 1 fills only the SQL members, with the fields of
    // m_nChildDOToLoad.
    int FindDefNode(const QString &nodeIdText, QDomNode &node);
    int GoToParentNode(QString &elementId, QDomNode &node);
    int BuildNodeCdtn(const QDomNode &node, const QString &elementId, int childMode);
    int AddNodeByFieldCdtn(const QDomNode &node, const QString &elementId, int childMode);
    int AddNodeAddCdtn(const QDomNode &node, const QString &elementId, int childMode);
    // kind: 0 week, 1 quarter, 2 year, 3 last days, 4 last months, 5 last years, 6 last weeks
    int AddPeriodCdtn(int n, const QString &field, const QDate &today, int kind, int childMode);

    // Generated children and the definition children of a node (LeftNavDyna.cpp); built is set when a list
    // condition was left for the caller to open.
    int LoadDynaNodes(const QString &elementId, const QDomNode &node, const QString &nodeId, quint32 doIndex, int &built,
                      const QDomNode &tmpl, const QString &templateId, int refresh);
    int RefreshStaticNode(const QString &elementId, const QDomNode &node, quint32 doIndex, int &built, int refresh);

    // Sort trees (LeftNavSort.cpp). The classes of a data-object node marked beKPSortTree and, on refresh,
    // the list condition of the class clicked (its records and those of every class below it).
    int LoadSortInfoNodes(const QString &nodeIdText, const QString &elementId, const QDomNode &node, quint32 doIndex,
                          int refresh);
    // The commands of a sort-tree root's page nodes; the element id is the text after "?" in m_strCmd.
    int LoadSTNodes(int refresh);
    int LoadSTNodesOf(const QString &elementId, int refresh);
    // Loads again the children shown of every node whose sorts are kept in the table (or its v_ view).
    void RefreshSortNodes(const QString &table);
    int CreateSTSort();
    int RenameSTSort();
    // Keys of the class and of every class below it, level by level, each once; false when a query fails.
    static bool CollectSortKeys(const QStringList &sortInfo, qint64 key, QList<qint64> &keys);

    // An element id for a page attribute and for the script call inside it.
    static QString ScriptIdAttr(const QString &id);

    // The page the commands read: the bar's own unless another is set (tests).
    kp::html::HtmlDocument *PageDoc() const;
    void SetPageDoc(kp::html::HtmlDocument *doc) { m_pPageDoc = doc; }
    // Where the navigation message goes: the bar's frame unless another window is set (tests).
    void SetNavTarget(QObject *target) { m_pNavTarget = target; }
    // Today for the period conditions: the program's clock (kp::SetClock), set to noon of the day; an
    // invalid date puts the system clock back.
    static void SetToday(const QDate &today);
    static QDate Today();

    // The definition node has exactly one child, and that child has no title.
    static int HasOnlyUntitledChild(const QDomNode &node);
    // A data-object node whose object is permitted, or any node with such a node below it.
    static int HasPermittedDONode(const QDomNode &node);
    // Icon file path (application image folder) of a node, and whether it is a custom icon.
    static void GetNodeIcon(const QDomNode &node, int isDONode, quint32 doIndex, int isLeaf, QString &iconPath,
                            int &customIcon);
    // A permitted data object whose children the user may not see.
    static int WithholdsChildren(const _VIEW_ATTR_ &va);

    int m_bHidden = 0;
    CXMLFile m_navDef;
    quint32 m_nDOToLoad = 0;
    quint32 m_nChildDOToLoad = 0;
    QString m_szCustomCdtn;
    QString m_strCmd;
    QString m_strWhere;
    QString m_strHaving;
    QString m_strCdtnText;
    QList<_st_QryCdtn> m_arrCdtn;
    QHash<QString, QString> m_mapDisCdtn;

    QString m_strNavCss;
    QString m_strNavJs;

private:
    int DisCdtnHolds(const QString &disCdtn) const;
    QString ElemAttr(const QString &elementId, const char *name) const;
    bool IsCustomDO(quint32 doid) const;

    kp::html::HtmlDocument *m_pPageDoc = nullptr;
    QObject *m_pNavTarget = nullptr;
};

// The script calls of the desktop settings after they saved.
void CallLNBSetExpandWhenOpenMod(CLeftNavBar *bar);
void CallLNBOnRemoveMDNode(CLeftNavBar *bar);

// The bar of the main frame, or null.
CLeftNavBar *KP_FrameNavBar(QWidget *frame = nullptr);

// Records of the table were saved or deleted: the bar's sort nodes of it show them.
void KP_NavTableChanged(const QString &table);

// Puts the navigation bar's services on the core's tables.
void KP_InstallNavBar();
