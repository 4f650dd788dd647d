// Category trees and the commands of the navigation page on the template database (both engines): the
// classes of a data-object node with the records below a class, categories made and renamed in one
// journalled transaction, keys of the page that are no number, and the table of command texts with
// the navigation messages they post.
#include "core/base/KpCatalog.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/LeftNavBar.h"
#include "platform/html/DomDocument.h"
#include "platform/win/FrameMessage.h"
#include "core/base/KpFrameMessages.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/lists/nav_catalogue.h"

#include <QCoreApplication>
#include <QRegularExpression>

using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

namespace {

// The position in this table is the data-object number used elsewhere: doid="1" in the definition
// is psnlNotepad, doid="2" is navC, and the expected messages "1,3" and "1,4" carry the positions
// of billPrintCfg and v_billAuditStateInfo. Entry 0 only fills the place, so new entries belong at
// the end or the numbers in the tests shift.
_VIEW_ATTR_ s_nsDOs[] = {
    {u""_s, {}, u""_s, -1, -1, 0, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"psnlNotepad"_s, {}, u"记事本"_s, 0, 0x11, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"navC"_s, {}, u"定制"_s, 0, 0x04, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"billPrintCfg"_s, {}, u"单据打印设置"_s, 0, 0x11, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"v_billAuditStateInfo"_s, {}, u"需要我审批的单据"_s, 0, 0x11, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
};
_st_kpModule_ s_nsMods[] = {{0, 1, 4, u"模块甲"_s, 1}};

// Node ids here match the KPNodeId attributes of the page below. The sortInfo of 0_1 has five
// parts split at "|": source of the classes, then key, name, order and parent columns;
// beSortTreeRoot nodes give only a table name. navBadSort is no fixture table, the test of failed
// writes creates it itself.
const char *const kSortDef = R"xml(<oas oas="1">
  <node id="0" nodeTitle="模块甲" KPNodeLevel="1">
    <node id="0_1" nodeTitle="记事本" doid="1" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="2" KPChildBeDyna="1" beKPSortTree="1" sortInfo="v_psnlNotepadSort|sortId|sortName|sortOrder|parentSortId"/>
    <node id="0_2" nodeTitle="按分类" doid="1" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="2" KPChildBeDyna="1" byField="sortName"/>
    <node id="0_3" nodeTitle="文件夹" doid="1" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_3_1" nodeTitle="子" doid="1" KPNodeBeLeaf="1" KPNodeLevel="3"/>
    </node>
    <node id="0_4" nodeTitle="定制" doid="2" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="2">
      <node id="0_4_1" nodeTitle="按人" doid="2" KPChildBeDyna="1" byField="who" KPNodeLevel="3"/>
    </node>
    <node id="0_s1" nodeTitle="我的文档" doid="1" KPNodeLevel="2" KPNodeBeLeaf="0" beSortTreeRoot="1" sortInfo="psnlNotepadSort"/>
    <node id="0_s2" nodeTitle="坏树" doid="1" KPNodeLevel="2" KPNodeBeLeaf="0" beSortTreeRoot="1" sortInfo="navBadSort"/>
  </node>
</oas>)xml";

QString nsPage()
{
    // The two generated anchors under 0_4_1 share one definition node and differ in the length of
    // KPRecID. With "who|=|" in front and "|" behind, 600 characters make a condition of 607,
    // which must be refused, and 500 make one of 507, which must pass.
    return QStringLiteral(R"html(<html><body>
<a id="0" KPNodeId="0"></a>
<a id="0_1" KPParentNodeId="0" KPNodeId="0_1" KPNodeLevel="2" KPChildBeDyna="1" KPRecID="记事本"></a><ul id="0_1Ctnt" KPNodeOpened="1"></ul>
<a id="0_2" KPParentNodeId="0" KPNodeId="0_2" KPNodeLevel="2" KPChildBeDyna="1" KPRecID="按分类"></a><ul id="0_2Ctnt" KPNodeOpened="0"></ul>
<a id="0_3" KPParentNodeId="0" KPNodeId="0_3" KPNodeLevel="2" KPRecID="文件夹"></a><ul id="0_3Ctnt" KPNodeOpened="1"></ul>
<a id="0_4" KPParentNodeId="0" KPNodeId="0_4" KPRecID="定制"></a>
<a id="0_4_1" KPParentNodeId="0_4" KPNodeId="0_4_1" KPRecID="按人"></a>
<a id="0_4_1_a" KPParentNodeId="0_4_1" KPNodeId="0_4_1" KPIsDynaCtnt="1" KPRecID="%1"></a>
<a id="0_4_1_b" KPParentNodeId="0_4_1" KPNodeId="0_4_1" KPIsDynaCtnt="1" KPRecID="%2"></a>
<a id="0_s1" oncontextmenu="DisplaySTMenu(this)" KPParentNodeId="0" KPNodeId="0_s1" KPNodeLevel="2" KPBeSortTreeRoot="1" KPSTRootId="0_s1" KPSTLevel="-1"></a><ul id="0_s1Ctnt" KPNodeOpened="0"></ul>
<a id="0_s2" KPParentNodeId="0" KPNodeId="0_s2" KPNodeLevel="2" KPSTRootId="0_s2" KPSTLevel="-1"></a><ul id="0_s2Ctnt" KPNodeOpened="0"></ul>
<input id="KPSTTextBox" type="text" value="" KPAttachNodeId="">
</body></html>)html")
        .arg(QString(600, u'x'), QString(500, u'y'));
}

// Categories: 100 工作 (110 项目 (120 甲项目), 111 会议), 101 生活, 102 O'Neil <b>; a note in each but 102.
const char *const kSortRows =
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (100,'工作',0,0);"
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (101,'生活',0,1);"
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (102,'O''Neil <b>',0,2);"
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (111,'会议',1,1);"
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (110,'项目',1,0);"
    "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (120,'甲项目',2,0);"
    "insert into psnlNotepadSortTree (sortId,parentSortId) values (110,100);"
    "insert into psnlNotepadSortTree (sortId,parentSortId) values (111,100);"
    "insert into psnlNotepadSortTree (sortId,parentSortId) values (120,110);"
    "insert into psnlNotepadSortTree (sortId,parentSortId) values (120,100);"
    "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (1,'n1',100,'工作');"
    "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (2,'n2',110,'项目');"
    "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (3,'n3',120,'甲项目');"
    "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (4,'n4',101,'生活');"
    "insert into psnlNotepad (noteId,noteTitle,sortId,sortName) values (5,'n5',111,'会议')";

// Runs the bar against a real page document and a real database, with no window. A test drives the
// bar through command() or directly, then reads the page, the tables and `posted`. The tests walk
// down the trees step by step, so many steps need lists that earlier steps filled.
class LeftNavSortTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        // The delete statements cover the three category tables and the journal, because the
        // fixture inserts fixed keys and the tests count rows; rows left by an earlier test would
        // break both.
        SetUpTemplateAgent(QStringLiteral("kp_navsort"),
                           {QStringLiteral("delete from psnlNotepadSort"), QStringLiteral("delete from psnlNotepadSortTree"),
                            QStringLiteral("delete from psnlNotepad"), QStringLiteral("delete from _tq_waitSyn")});
        // A fatal assertion inside a called function only leaves that function, so SetUp has to
        // look for the failure or the skip itself before it uses the agent.
        if (IsSkipped() || HasFatalFailure())
            return;
        catalogue = std::make_unique<NavTestCatalogue>(s_nsDOs, s_nsMods);
        KP_AllocDODefines(std::size(s_nsDOs));
        QList<_st_adbdd_field_> flds;
        // The second column is the caption that shows up in condition texts: sortName is captioned
        // 分类, hence "分类 等于 工作" in the class test.
        const char *const names[][3] = {{"noteId", "编号", "int"}, {"noteTitle", "标题", "varchar"}, {"sortId", "分类编号", "int"},
                                        {"sortName", "分类", "varchar"}};
        for (const auto &n : names) {
            _st_adbdd_field_ f;
            f.fldName = QString::fromUtf8(n[0]);
            f.fldCNName = QString::fromUtf8(n[1]);
            f.dataType = QString::fromUtf8(n[2]);
            f.length = QStringLiteral("50");
            flds << f;
        }
        KP_SetDOFields(1, KP_TestFieldList(flds));
        run(QString::fromUtf8(kSortRows));
        // Switched on only after the fixture rows are in, so that the journal checks deal with
        // what the test writes and not with its starting data.
        agent->SetSynData(1);
        ASSERT_TRUE(page.writePage(nsPage()));
        ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kSortDef)));
        bar.SetPageDoc(&page);
        bar.SetNavTarget(&recorder);
        // Each message is kept as the text "wParam,lParam", so an opened data object 1 reads "1,1"
        // and a plain expected string list can check both content and order.
        kp::win::FrameMessageMap::of(&recorder)->on(WM_NAV, [this](quintptr w, qintptr l) {
            posted << QStringLiteral("%1,%2").arg(w).arg(l);
            return qintptr(0);
        });
        // The angle brackets are there on purpose: the name becomes part of a condition text in
        // markup, where it has to appear as 张&lt;三&gt;.
        g_strCurrUserName = QStringLiteral("张<三>");
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, and then there may be no agent.
        if (agent)
            agent->SetSynData(0);
        // The definitions go before the catalogue, the reverse of SetUp. The globals below are
        // shared by the whole test process, so they return to fixed values, whatever a test that
        // failed halfway left in them.
        KP_FreeDODefines();
        catalogue.reset();
        g_strCurrUserName.clear();
        g_bAuditFunc = 0;
        g_nExpandWhenOpenMod = 1;
        TemplateAgentTest::TearDown();
    }

    // One column of a query's rows, joined with ",".
    QString column(const QString &sql)
    {
        // A query that cannot run gives the text "failed" rather than an empty string, so it is
        // not mistaken for a query without rows.
        CKpRs rs;
        if (!rs.GetRs(sql))
            return QStringLiteral("failed");
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out.join(u',');
    }
    QString notesOf(const QString &where)
    {
        // The bar's condition ends in a joining part of six characters for a further condition,
        // which has to go before the text can stand in a query. An empty condition stays empty
        // after chop, and the query is then built without "where" and returns all notes.
        QString w = where;
        w.chop(6);
        return column(QStringLiteral("select noteTitle from psnlNotepad %1 %2 order by noteId")
                          .arg(w.isEmpty() ? QString() : QStringLiteral("where"), w));
    }
    // The ids and captions of the anchors in a children list.
    QStringList childIds(const QString &list)
    {
        // The pattern takes anchors at all depths below the list, not only its direct items. A
        // list must therefore be compared before the lists inside it are filled, or their ids are
        // expected too. It also relies on the page writing id first and in double quotes.
        QStringList ids;
        static const QRegularExpression re(QStringLiteral("<a id=\"([^\"]*)\""));
        for (auto it = re.globalMatch(page.innerHtml(page.element(list))); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    }
    QString attr(const QString &id, const char *name) { return GetHtmlElemAttr(id, &page, QLatin1String(name)); }
    // The hook's answer to a command text; the messages it posted are in `posted`.
    bool command(const QString &text)
    {
        // Cleared first, so `posted` holds the messages of this command alone.
        posted.clear();
        const bool r = bar.OnBeforeNavigate2(text, QString(), QByteArray(), 0, QString());
        // The bar posts its messages and no event loop runs in the test, so they are delivered
        // here by hand; without this `posted` would still be empty when the test reads it.
        QCoreApplication::sendPostedEvents(&recorder);
        return r;
    }
    // A new category element as the page script adds it under the parent element.
    void addScriptSort(const QString &root, const QString &parent, int stLevel)
    {
        // The temporary id is the root id plus "tmpSortId", for example 0_s1tmpSortId, until the
        // bar replaces it with one made from the database key. The parent's list must already be
        // on the page. stLevel is one more than the parent's KPSTLevel: the root has -1, so a top
        // category gets 0, and one under category 120 gets 3.
        const QString id = root + QStringLiteral("tmpSortId");
        const kp::html::HtmlElem list = page.element(parent + QStringLiteral("Ctnt"));
        ASSERT_NE(list, 0);
        page.setAttribute(list, QStringLiteral("innerHTML"),
                          page.innerHtml(list)
                              + QStringLiteral("<li><a id='%1' KPParentNodeId='%2' KPNodeId='%3' KPSTRootId='%3' KPSTLevel='%4'>"
                                               "<span>文档</span></a></li><ul id='%1Ctnt'></ul>")
                                    .arg(id, parent, root)
                                    .arg(stLevel));
        // The text box names the category being edited, as it would after the script adds one;
        // creating the category has to move this reference to the final id.
        page.setAttribute(page.element(QStringLiteral("KPSTTextBox")), QStringLiteral("KPAttachNodeId"), id);
    }

    std::unique_ptr<NavTestCatalogue> catalogue;
    DomDocument page;
    // Declared after the page it points to, so it is destroyed before it.
    CLeftNavBar bar;
    QObject recorder;
    QStringList posted;
};

} // namespace

TEST_P(LeftNavSortTest, ClassesOfANodeAndTheRecordsBelowAClass)
{
    QDomNode node;
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1"), node));
    // the top classes in their order, names shown as text
    EXPECT_EQ(bar.LoadSortInfoNodes(QStringLiteral("0_1"), QStringLiteral("0_1"), node, 1, 0), 1);
    EXPECT_EQ(childIds(QStringLiteral("0_1Ctnt")), (QStringList{u"0_1_100"_s, u"0_1_101"_s, u"0_1_102"_s}));
    EXPECT_EQ(attr(QStringLiteral("0_1_102"), "innerText").trimmed(), QStringLiteral("O'Neil <b>"));
    EXPECT_EQ(attr(QStringLiteral("0_1_102"), "KPRecID"), QStringLiteral("102"));
    // One level below node 0_1, which is at level 2.
    EXPECT_EQ(attr(QStringLiteral("0_1_102"), "KPNodeLevel"), QStringLiteral("3"));
    EXPECT_EQ(attr(QStringLiteral("0_1_102"), "KPIsDynaCtnt"), QStringLiteral("1"));
    // A class without sub-classes still gets its own list element, since loading it later needs a
    // place to put the children.
    EXPECT_NE(page.element(QStringLiteral("0_1_102Ctnt")), 0);
    // the node itself opens all records
    EXPECT_EQ(bar.LoadSortInfoNodes(QStringLiteral("0_1"), QStringLiteral("0_1"), node, 1, 1), 1);
    EXPECT_EQ(bar.m_strCdtnText, QStringLiteral("全部"));
    EXPECT_EQ(notesOf(bar.m_strWhere), QStringLiteral("n1,n2,n3,n4,n5"));

    struct Case { const char *parent; const char *element; const char *children; const char *notes; const char *text; };
    // The cases go from the top down, because the list holding 0_1_100_110_120 exists only after
    // the cases for 100 and 110 have run. The notes include those of all classes below: 100 gives
    // n1 of its own, n2 from 110, n3 from 120 and n5 from 111, while n4 belongs to 101. The
    // condition text names only the class clicked, with its name escaped.
    const Case cases[] = {
        {"0_1", "0_1_100", "0_1_100_110,0_1_100_111", "n1,n2,n3,n5", "分类 等于 工作 <b>并且</b> "},
        {"0_1_100", "0_1_100_110", "0_1_100_110_120", "n2,n3", "分类 等于 项目 <b>并且</b> "},
        {"0_1_100_110", "0_1_100_110_120", "", "n3", "分类 等于 甲项目 <b>并且</b> "},
        {"0_1", "0_1_102", "", "", "分类 等于 O&#39;Neil &lt;b&gt; <b>并且</b> "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        // A leftover value shows whether the load really resets the having part.
        bar.m_strHaving = QStringLiteral("stale");
        EXPECT_EQ(bar.LoadSortInfoNodes(QStringLiteral("0_1"), QLatin1String(c.element), node, 1, 1), 1);
        EXPECT_EQ(childIds(QLatin1String(c.element) + QStringLiteral("Ctnt")).join(u','), QLatin1String(c.children));
        EXPECT_EQ(notesOf(bar.m_strWhere), QLatin1String(c.notes)) << qPrintable(bar.m_strWhere);
        EXPECT_EQ(bar.m_strCdtnText, QString::fromUtf8(c.text));
        // Asserted, because the next lines read the first condition.
        ASSERT_EQ(bar.m_arrCdtn.size(), 1);
        EXPECT_EQ(bar.m_arrCdtn[0].field->fldName, QStringLiteral("sortName"));
        EXPECT_EQ(GetMatchWay(bar.m_arrCdtn[0].matchIdx).caption, QStringLiteral("等于"));
        EXPECT_TRUE(bar.m_strHaving.isEmpty());
        EXPECT_EQ(bar.m_nDOToLoad, 1u);
    }
    // a refresh of a filled class keeps its children and opens its own records again
    const QString before = page.innerHtml(page.element(QStringLiteral("0_1_100Ctnt")));
    // Emptied so that the check below proves the load sets it again: an empty condition would
    // return n4 as well.
    bar.m_strWhere.clear();
    EXPECT_EQ(bar.LoadSortInfoNodes(QStringLiteral("0_1"), QStringLiteral("0_1_100"), node, 1, 1), 1);
    EXPECT_EQ(page.innerHtml(page.element(QStringLiteral("0_1_100Ctnt"))), before);
    EXPECT_EQ(notesOf(bar.m_strWhere), QStringLiteral("n1,n2,n3,n5"));
    // a cycle in the tree ends the walk (the ancestor table as the tree: every class below, each once)
    run(QStringLiteral("insert into psnlNotepadSortTree (sortId,parentSortId) values (100,120)"));
    QList<qint64> keys;
    // Starting at 110 the walk finds 120, then through the new row 100, and below 100 it meets 110
    // and 120 again and 111 for the first time. Without a memory of the keys already seen it would
    // go round for ever.
    ASSERT_TRUE(CLeftNavBar::CollectSortKeys(QStringLiteral("psnlNotepadSort|sortId|sortName|sortOrder|parentSortId").split(u'|'), 110, keys));
    // The order of the keys is not part of the contract, but their number is: comparing sorted
    // lists instead of sets also catches a key collected twice.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<qint64>{100, 110, 111, 120}));
}

TEST_P(LeftNavSortTest, CategoryTreeLoadsCreatesAndRenames)
{
    // the root's top categories, then a category's children
    EXPECT_TRUE(command(QStringLiteral("onClickSTNode?0_s1")));
    EXPECT_EQ(childIds(QStringLiteral("0_s1Ctnt")), (QStringList{u"0_s1_100"_s, u"0_s1_101"_s, u"0_s1_102"_s}));
    EXPECT_EQ(attr(QStringLiteral("0_s1_102"), "innerText").trimmed(), QStringLiteral("O'Neil <b>"));
    EXPECT_EQ(attr(QStringLiteral("0_s1_100"), "KPSTLevel"), QStringLiteral("0"));
    EXPECT_EQ(attr(QStringLiteral("0_s1_100"), "KPSTRootId"), QStringLiteral("0_s1"));
    // An empty display style means the list is visible after the click; the page started with it
    // marked as not opened.
    EXPECT_EQ(page.style(page.element(QStringLiteral("0_s1Ctnt")), QStringLiteral("display")), QString());
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(command(QStringLiteral("onRefreshSTNode?0_s1_100")));
    // Category 120 also has a tree row for its ancestor 100, since the tree table holds all
    // ancestors and not just the parent. It must not appear here, because only the direct children
    // belong in this list.
    EXPECT_EQ(childIds(QStringLiteral("0_s1_100Ctnt")), (QStringList{u"0_s1_110"_s, u"0_s1_111"_s}));
    EXPECT_EQ(attr(QStringLiteral("0_s1_110"), "KPParentNodeId"), QStringLiteral("0_s1_100"));
    // The root is at node level 2, category 100 at 3 and 110 at 4, while KPSTLevel counts from the
    // top categories and is 1 for 110.
    EXPECT_EQ(attr(QStringLiteral("0_s1_110"), "KPNodeLevel"), QStringLiteral("4"));
    // A refresh posts the message for the module in addition to loading the children; the plain
    // click above posted nothing.
    EXPECT_EQ(posted, QStringList{u"0,1"_s});
    // This also puts the list of 120 on the page, which the new category further down is added to.
    EXPECT_TRUE(command(QStringLiteral("onClickSTNode?0_s1_110")));
    EXPECT_EQ(attr(QStringLiteral("0_s1_120"), "KPSTLevel"), QStringLiteral("2"));
    // with expandWhenOpenMod off a refresh only shows the module
    g_nExpandWhenOpenMod = 0;
    EXPECT_TRUE(command(QStringLiteral("onRefreshSTNode?0_s1_120")));
    EXPECT_EQ(posted, QStringList{u"0,1"_s});
    EXPECT_TRUE(childIds(QStringLiteral("0_s1_120Ctnt")).isEmpty());
    g_nExpandWhenOpenMod = 1;

    // a new top category among three: level 0, order 3, no tree rows, the page id made from its key
    addScriptSort(QStringLiteral("0_s1"), QStringLiteral("0_s1"), 0);
    EXPECT_TRUE(command(QStringLiteral("onCreateSTSort?0_s1tmpSortId")));
    // 文档 is the caption addScriptSort gives the new element, so the row is found by the name the
    // bar read from the page.
    const QString top = column(QStringLiteral("select sortId from psnlNotepadSort where sortName='文档'"));
    ASSERT_FALSE(top.isEmpty());
    // A comma would mean two rows, that is, a category inserted twice.
    EXPECT_FALSE(top.contains(u','));
    EXPECT_EQ(column(QStringLiteral("select sortLevel from psnlNotepadSort where sortId=") + top), QStringLiteral("0"));
    EXPECT_EQ(column(QStringLiteral("select sortOrder from psnlNotepadSort where sortId=") + top), QStringLiteral("3"));
    EXPECT_EQ(column(QStringLiteral("select count(1) from psnlNotepadSortTree where sortId=") + top), QStringLiteral("0"));
    EXPECT_NE(page.element(QStringLiteral("0_s1_") + top), 0);
    EXPECT_NE(page.element(QStringLiteral("0_s1_") + top + QStringLiteral("Ctnt")), 0);
    EXPECT_EQ(page.element(QStringLiteral("0_s1tmpSortId")), 0);
    // The rename box has to follow the element to its new id, as the temporary one no longer
    // exists.
    EXPECT_EQ(attr(QStringLiteral("KPSTTextBox"), "KPAttachNodeId"), QStringLiteral("0_s1_") + top);
    // renamed in the box: O'Neil stored as typed
    page.setAttribute(page.element(QStringLiteral("KPSTTextBox")), QStringLiteral("value"), QStringLiteral("O'Neil"));
    EXPECT_TRUE(command(QStringLiteral("onRenSTSort?0_s1_") + top));
    EXPECT_EQ(column(QStringLiteral("select sortName from psnlNotepadSort where sortId=") + top), QStringLiteral("O'Neil"));

    // a category under 120, whose ancestors are 110 and 100: tree rows for the parent, 110 and 100
    addScriptSort(QStringLiteral("0_s1"), QStringLiteral("0_s1_120"), 3);
    EXPECT_TRUE(command(QStringLiteral("onCreateSTSort?0_s1tmpSortId")));
    // The fixture goes no deeper than level 2, so level 3 identifies the new row.
    const QString deep = column(QStringLiteral("select sortId from psnlNotepadSort where sortLevel=3"));
    ASSERT_FALSE(deep.isEmpty());
    EXPECT_EQ(column(QStringLiteral("select sortOrder from psnlNotepadSort where sortId=") + deep), QStringLiteral("0"));
    // One row for each ancestor, not only the parent: loading 100 later must also find records
    // filed under this category.
    EXPECT_EQ(column(QStringLiteral("select parentSortId from psnlNotepadSortTree where sortId=%1 order by parentSortId desc").arg(deep)),
              QStringLiteral("120,110,100"));
    EXPECT_NE(page.element(QStringLiteral("0_s1_") + deep), 0);

    // the journal: every write, the tree rows in the order parent, 110, 100
    const QString journal = column(QStringLiteral("select opStmt from _tq_waitSyn order by transID,orderInTrans"));
    EXPECT_TRUE(journal.contains(u"set [sortName]='O''Neil'"_s)) << qPrintable(journal);
    const qsizetype p120 = journal.indexOf(QStringLiteral("(%1,120)").arg(deep));
    const qsizetype p110 = journal.indexOf(QStringLiteral("(%1,110)").arg(deep));
    const qsizetype p100 = journal.indexOf(QStringLiteral("(%1,100)").arg(deep));
    // indexOf gives -1 for a missing row. Checking the first position and then the rising chain
    // therefore proves that all three rows are there as well as their order.
    EXPECT_TRUE(p120 >= 0 && p120 < p110 && p110 < p100) << qPrintable(journal);
    // The two statements are the inserts of the two new categories; the rename sets only sortName
    // and is not counted.
    EXPECT_EQ(column(QStringLiteral("select count(1) from _tq_waitSyn where opStmt like '%sortLevel%'")),
              QStringLiteral("2"));

    // the new category shows under its parent when the parent loads
    EXPECT_TRUE(command(QStringLiteral("onClickSTNode?0_s1_120")));
    EXPECT_EQ(childIds(QStringLiteral("0_s1_120Ctnt")), QStringList{QStringLiteral("0_s1_") + deep});
}

TEST_P(LeftNavSortTest, FailedWritesAndKeysThatAreNoNumber)
{
    // a tree table that takes no rows: the new category is rolled back, the page unchanged
    if (pg()) {
        MessageBoxScript boxes;   // the shared database may not have them yet
        boxes.answerRest(IDOK);
        agent->Execute(QStringLiteral("drop view navBadSortTree"));
        agent->Execute(QStringLiteral("drop table navBadSort"));
    }
    // The tree table is a view with "distinct", which neither engine accepts inserts into. The
    // category row itself can be written, so the failure comes in the middle of the transaction
    // and there is something to roll back.
    run(QStringLiteral("create table navBadSort (sortId COUNTER NOT NULL PRIMARY KEY, sortName TEXT(50), sortLevel LONG, sortOrder LONG);"
                       "create view navBadSortTree as select distinct sortId,parentSortId from psnlNotepadSortTree"));
    const kp::html::HtmlElem s2 = page.element(QStringLiteral("0_s2Ctnt"));
    // The new category needs a parent here, since a top category writes no tree rows and would
    // succeed. 110 is used because it exists in the tree rows the view reads.
    page.setAttribute(s2, QStringLiteral("innerHTML"), QStringLiteral("<li><a id='0_s2_110' KPNodeId='0_s2' KPSTRootId='0_s2' KPSTLevel='1'></a></li><ul id='0_s2_110Ctnt'></ul>"));
    addScriptSort(QStringLiteral("0_s2"), QStringLiteral("0_s2_110"), 2);
    {
        // the failed statement's database message only (the two transaction messages are for begin and commit)
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // cancelled all the same: the bar's page stays
        EXPECT_TRUE(command(QStringLiteral("onCreateSTSort?0_s2tmpSortId")));
        // Asserted before the text is read. A second box would mean that the failure was reported
        // twice or that the rollback failed too.
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith(u"发生了数据库错误"_s)) << qPrintable(boxes.texts()[0]);
    }
    EXPECT_EQ(column(QStringLiteral("select count(1) from navBadSort")), QStringLiteral("0"));
    // The element keeps its temporary id, so the page does not show a category the database does
    // not have.
    EXPECT_NE(page.element(QStringLiteral("0_s2tmpSortId")), 0);
    // The journal rolls back with the data; an entry left here would pass on a write that never
    // took place.
    EXPECT_EQ(column(QStringLiteral("select count(1) from _tq_waitSyn")), QStringLiteral("0"));

    // keys cut from the page that are no number write and load nothing
    page.setAttribute(page.element(QStringLiteral("0_s1Ctnt")), QStringLiteral("innerHTML"),
                      QStringLiteral("<li><a id='0_s1tmpSortId' KPParentNodeId='0_s1_1 or 1=1' KPNodeId='0_s1' KPSTRootId='0_s1' "
                                     "KPSTLevel='1'></a></li><ul id='0_s1tmpSortIdCtnt'></ul>"
                                     "<li><a id='0_s1_5;x' KPNodeId='0_s1' KPSTRootId='0_s1' KPSTLevel='0'></a></li><ul id='0_s1_5;xCtnt'></ul>"
                                     "<li><a id='0_s1_7' KPNodeId='0_s1' KPSTRootId='0_s1' KPSTLevel='0 or 1'></a></li><ul id='0_s1_7Ctnt'></ul>"));
    page.setAttribute(page.element(QStringLiteral("KPSTTextBox")), QStringLiteral("value"), QStringLiteral("新名"));
    const QString sorts = column(QStringLiteral("select sortId,sortName from psnlNotepadSort order by sortId"));
    // Besides the bad keys, the list has a rename of the root, which has no key of its own, and
    // commands with no id at all.
    for (const char *cmd : {"onCreateSTSort?0_s1tmpSortId", "onRenSTSort?0_s1tmpSortId", "onRenSTSort?0_s1_5;x",
                            "onClickSTNode?0_s1_5;x", "onClickSTNode?0_s1_7", "onRenSTSort?0_s1", "onCreateSTSort?",
                            "onClickSTNode?"}) {
        SCOPED_TRACE(cmd);
        // True means the navigation is cancelled, not that the command succeeded.
        EXPECT_TRUE(command(QLatin1String(cmd)));   // nothing done, the page kept
        EXPECT_TRUE(posted.isEmpty());
    }
    EXPECT_EQ(column(QStringLiteral("select sortId,sortName from psnlNotepadSort order by sortId")), sorts);
    // Four is the number of tree rows the fixture inserts.
    EXPECT_EQ(column(QStringLiteral("select count(1) from psnlNotepadSortTree")), QStringLiteral("4"));
    EXPECT_EQ(column(QStringLiteral("select count(1) from psnlNotepadSort where sortName='新名'")), QStringLiteral("0"));
    EXPECT_TRUE(childIds(QStringLiteral("0_s1_5;xCtnt")).isEmpty());
    EXPECT_NE(page.element(QStringLiteral("0_s1tmpSortId")), 0);
}

// A category saved without a level (the category page leaves it empty) is a top category in both trees,
// with its sub-categories below it; a save of the table loads the lists shown again.
TEST_P(LeftNavSortTest, CategoryWithoutLevelIsATopCategory)
{
    // Both trees are opened first, because the refresh below is about lists already shown.
    EXPECT_TRUE(command(QStringLiteral("onClickSTNode?0_s1")));
    EXPECT_TRUE(command(QStringLiteral("onClickSN?0_1")));
    const QStringList roots{u"0_s1_100"_s, u"0_s1_101"_s, u"0_s1_102"_s};
    EXPECT_EQ(childIds(QStringLiteral("0_s1Ctnt")), roots);
    run(QStringLiteral("insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (130,'工作笔记',null,3);"
                       "insert into psnlNotepadSort (sortId,sortName,sortLevel,sortOrder) values (131,'周记',1,0);"
                       "insert into psnlNotepadSortTree (sortId,parentSortId) values (131,130)"));
    // Hidden before the refresh, to tell a reload from a click, which would show the list.
    page.setStyle(page.element(QStringLiteral("0_s1Ctnt")), QStringLiteral("display"), QStringLiteral("none"));
    // One table name reaches both trees, although node 0_1 reads its classes from the view
    // v_psnlNotepadSort and 0_s1 names the table itself.
    bar.RefreshSortNodes(QStringLiteral("psnlNotepadSort"));
    EXPECT_EQ(childIds(QStringLiteral("0_s1Ctnt")), roots + QStringList({u"0_s1_130"_s}));
    EXPECT_EQ(childIds(QStringLiteral("0_1Ctnt")), (QStringList{u"0_1_100"_s, u"0_1_101"_s, u"0_1_102"_s, u"0_1_130"_s}));
    // the lists keep their display
    EXPECT_EQ(page.style(page.element(QStringLiteral("0_s1Ctnt")), QStringLiteral("display")), QStringLiteral("none"));
    // The empty level reaches the page as 0, so children are looked up at level 1, where 131 is.
    EXPECT_EQ(attr(QStringLiteral("0_s1_130"), "KPSTLevel"), QStringLiteral("0"));
    EXPECT_TRUE(command(QStringLiteral("onClickSTNode?0_s1_130")));
    EXPECT_EQ(childIds(QStringLiteral("0_s1_130Ctnt")), QStringList{u"0_s1_131"_s});
    EXPECT_TRUE(command(QStringLiteral("onClickSN?0_1_130")));
    // Ids in this tree hold the whole path of keys, 130 and then 131, while the category tree
    // above uses only the root and the category's own key, 0_s1_131.
    EXPECT_EQ(childIds(QStringLiteral("0_1_130Ctnt")), QStringList{u"0_1_130_131"_s});
    // a new top category counts the level-less one among the top ones
    addScriptSort(QStringLiteral("0_s1"), QStringLiteral("0_s1"), 0);
    EXPECT_TRUE(command(QStringLiteral("onCreateSTSort?0_s1tmpSortId")));
    // The top categories are now 100, 101, 102 and 130 with orders 0 to 3, so the next order is 4;
    // counting only rows with level 0 would give 3 again.
    EXPECT_EQ(column(QStringLiteral("select sortOrder from psnlNotepadSort where sortName='文档'")), QStringLiteral("4"));
    // a table the bar has no node of changes nothing
    const QStringList shown = childIds(QStringLiteral("0_1Ctnt"));
    // With 130 gone from the table, a reload by mistake would drop it from the list and be
    // noticed.
    run(QStringLiteral("delete from psnlNotepadSort where sortId=130"));
    bar.RefreshSortNodes(QStringLiteral("customer"));
    EXPECT_EQ(childIds(QStringLiteral("0_1Ctnt")), shown);
}

TEST_P(LeftNavSortTest, CommandTextsAndTheMessagesTheyPost)
{
    const QString custom600 = QString(600, u'x');
    struct Case {
        const char *text;
        bool handled;
        // Compared as a whole: an extra message, a missing one or another order fails the case.
        QStringList posts;
        const char *cmd;   // m_strCmd afterwards; null: not checked
        int audit = 0;
    };
    // The order matters: 0_1_100 is on the page only after the case for 0_1 has loaded its
    // classes. A prefix of "about:" or "about:blank" is taken off before the command is
    // recognised, but a bare "about:blank" stays an ordinary navigation. Commands that open
    // records leave "inp" in m_strCmd instead of their own text.
    const Case cases[] = {
        {"javascript:void(0)", false, {}, nullptr},
        {"about:blank", false, {}, nullptr},
        {"about:onClickTN?5", true, {u"0,0"_s}, "onClickTN?5"},
        {"onClickTN?-1", true, {u"0,0"_s}, "onClickTN?-1"},
        {"about:blankonRefreshSN?0_3", true, {}, "onRefreshSN?0_3"},   // a plain folder only opens
        {"onRefreshSN%3F0_2", true, {u"1,1"_s}, "inp"},                  // encoded whole; generated children post no second message
        {"onRefreshSN?", true, {}, "onRefreshSN?"},
        {"onClickSN?", true, {}, "onClickSN?"},
        {"onRefreshSN?0_9", true, {}, nullptr},                          // no such element or node
        {"onRefreshSN?0_1", true, {u"1,1"_s, u"2,1"_s}, "inp"},          // a node with classes
        {"onRefreshSN?0_1_100", true, {u"1,1"_s, u"2,1"_s}, "inp"},      // a class
        {"onRefreshSN?0_4_1_b", true, {u"2,2"_s}, nullptr},             // a custom condition that fits
        {"onRefreshSN?0_4_1_a", true, {}, nullptr},                      // one that does not: not opened
        {"psnlCfg", true, {u"3,0"_s}, "psnlCfg"},
        {"sendSMS", true, {u"4,0"_s}, "sendSMS"},
        {"transRemind", true, {}, "transRemind"},
        {"phoneCallCfg", true, {}, "phoneCallCfg"},
        {"openAcctSet", true, {}, "openAcctSet"},
        {"billPrintSetup", true, {u"1,3"_s}, "billPrintSetup"},
        {"billNeedAudit", true, {}, "billNeedAudit", 0},
        {"billNeedAudit", true, {u"1,4"_s}, "billNeedAudit", 1},
        // commands the bar does nothing for never replace its page
        {"onCreateDoc?0_s1", true, {}, "onCreateDoc?0_s1"},
        {"somethingElse", true, {}, "somethingElse"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Set for each case, since billNeedAudit posts its message only when the audit function is
        // on.
        g_bAuditFunc = c.audit;
        MessageBoxScript boxes;
        // Only the anchor 0_4_1_a, with the 600-character key, brings up a message box, so only
        // this case gets a prepared answer.
        const bool tooLong = QLatin1String(c.text).endsWith(QLatin1String("_a"));
        if (tooLong)
            boxes.answer(IDOK);
        bar.m_strCdtnText = QStringLiteral("old");
        EXPECT_EQ(command(QLatin1String(c.text)), c.handled);
        EXPECT_EQ(posted, c.posts);
        if (c.cmd) {
            EXPECT_EQ(bar.m_strCmd, QLatin1String(c.cmd));
        }
        if (tooLong) {
            EXPECT_EQ(boxes.texts(), QStringList{u"导航条件过长"_s});
            EXPECT_EQ(bar.m_szCustomCdtn, QStringLiteral("who|=|%1|").arg(custom600));   // kept whole, never cut
        }
    }
    // what the frame reads after the last clicks
    g_bAuditFunc = 1;
    command(QStringLiteral("billNeedAudit"));
    EXPECT_EQ(bar.m_strCdtnText, QStringLiteral("当前审批人 包含 张&lt;三&gt;"));
    // The audit list is described by its text alone; field conditions from earlier class clicks
    // must not remain.
    EXPECT_TRUE(bar.m_arrCdtn.isEmpty());
    command(QStringLiteral("onRefreshSN?0_1_100_110"));
    EXPECT_EQ(bar.m_strCmd, QStringLiteral("inp"));
    EXPECT_EQ(bar.m_nDOToLoad, 1u);
    EXPECT_EQ(notesOf(bar.m_strWhere), QStringLiteral("n2,n3"));
    // A class and a custom condition exclude each other, so opening a class empties the custom
    // one.
    EXPECT_TRUE(bar.m_szCustomCdtn.isEmpty());
    command(QStringLiteral("onRefreshSN?0_4_1_b"));
    EXPECT_EQ(bar.m_nDOToLoad, 2u);
    EXPECT_EQ(bar.m_szCustomCdtn, QStringLiteral("who|=|%1|").arg(QString(500, u'y')));
    // the generated children of the node with a field were loaded once
    EXPECT_EQ(childIds(QStringLiteral("0_2Ctnt")).size(), 5);
}

// Each test runs once per engine, and the generator puts the engine's name into the test name, so
// a failure shows which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, LeftNavSortTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });
