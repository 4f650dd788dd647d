// The navigation bar's page from a fixture definition and catalogue: which nodes show and how they are
// marked, the my-desktop node from the mydesktop rows of the template database, the settings and the
// messages of a bad definition file.
#include "platform/devices/DeviceHub.h"
#include "core/base/KpCatalog.h"
#include "core/data/FrameCode.h"
#include "core/data/KpConfig.h"
#include "core/lists/LeftNavBar.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/lists/nav_catalogue.h"

#include "platform/sys/AppPaths.h"

#include <QFile>
#include <QRegularExpression>

using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

namespace {

// Fills the controlled column of the table below. A controlled right needs the matching bit in the
// granted column before it, so cDO (0, ALLC) is hidden while bDO (0, 0) shows with nothing
// granted.
constexpr quint32 ALLC = KP_RIGHT_ALL_CONTROLLED;

// 0 empty; 1..6 module 0; 7..9 module 1; 10 module 2 (数据管理); 11 module 3.
_VIEW_ATTR_ s_nbDOs[] = {
    {u""_s, {}, u""_s, -1, -1, 0, ALLC, 0, 0, nullptr},
    {u"aDO"_s, {}, u"甲"_s, 0, 0x11, 0x7FF, ALLC, 0, 0, nullptr},
    {u"bDO"_s, {}, u"乙"_s, 0, 0x11, 0, 0, 0, 0, nullptr},           // controls nothing
    {u"cDO"_s, {}, u"丙"_s, 0, 0x11, 0, ALLC, 0, 0, nullptr},        // not granted
    {u"dDO"_s, {}, u"丁"_s, 4, 0x01, 0x008, ALLC, 4, 2, nullptr},    // statistics
    {u"eDO"_s, {}, u"戊"_s, 2, 0x11, 0x001, ALLC, 0, 0, nullptr},    // only "add": children withheld
    {u"fDO"_s, {}, u"己"_s, 0, 0x04, 0x008, ALLC, 0, 0, nullptr},    // custom view without "add"
    {u"sendSMS"_s, {}, u"群发短信"_s, 6, 0, 0, ALLC, 0, 0, nullptr},
    {u"v_billAuditStateInfo"_s, {}, u"需要我审批的单据"_s, -1, -1, 0, ALLC, 0, 0, nullptr},
    {u"gDO"_s, {}, u"庚"_s, 0, 0x11, 0x7FF, ALLC, 0, 0, nullptr},
    {u"hDO"_s, {}, u"辛"_s, 0, 0x11, 0x7FF, ALLC, 0, 0, nullptr},
    {u"iDO"_s, {}, u"壬"_s, 0, 0x11, 0, ALLC, 0, 0, nullptr},
};
// The second and third numbers are the first and last index of the module's objects in s_nbDOs, so
// rows inserted above shift both these ranges and the doid values of the fixture. The last number
// is the permitted flag that one test switches off.
_st_kpModule_ s_nbMods[] = {
    {0, 1, 6, u"模块甲"_s, 1}, {1, 7, 9, u"模块乙"_s, 1}, {2, 10, 10, u"数据管理"_s, 1}, {3, 11, 11, u"模块丙"_s, 1},
};

// doid is an index into s_nbDOs, and 99 lies past its end on purpose. The my-desktop test replaces
// the text oas="1" of the root, so that text must occur just once. The escaped title of 0_1_1_1
// checks that markup in a title ends up as text on the page.
const char *const kNavFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<oas oas="1">
  <node id="0" nodeTitle="模块甲" KPNodeLevel="1">
    <node id="0_1" nodeTitle="子模块" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_1_1" nodeTitle="甲" doid="1" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="3">
        <node id="0_1_1_1" nodeTitle="条件&lt;甲&gt;'" doid="1" KPNodeBeLeaf="1" KPNodeLevel="4"/>
      </node>
      <node id="0_1_2" nodeTitle="乙" doid="2" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="3"/>
      <node id="0_1_3" nodeTitle="丙" doid="3" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="3"/>
      <node id="0_1_4" nodeTitle="丁" doid="4" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="3" DTToLoad="qry"/>
      <node id="0_1_5" nodeTitle="戊" doid="5" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="3">
        <node id="0_1_5_1" nodeTitle="戊下" doid="5" KPNodeBeLeaf="1" KPNodeLevel="4"/>
      </node>
      <node id="0_1_6" nodeTitle="己" doid="6" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="3">
        <node id="0_1_6_1" nodeTitle="己下" doid="6" KPNodeBeLeaf="1" KPNodeLevel="4"/>
      </node>
      <node id="0_1_99" nodeTitle="越界" doid="99" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="3"/>
      <node id="0_1_d1" nodeTitle="否时" doid="1" KPNodeBeLeaf="1" KPNodeLevel="3" disCdtn="disBillAuditStateInfo|否"/>
      <node id="0_1_d2" nodeTitle="是时" doid="1" KPNodeBeLeaf="1" KPNodeLevel="3" disCdtn="disBillAuditStateInfo|是"/>
      <node id="0_1_d3" nodeTitle="尾竖线" doid="1" KPNodeBeLeaf="1" KPNodeLevel="3" disCdtn="disBillAuditStateInfo|"/>
      <node id="0_1_d4" nodeTitle="无竖线" doid="1" KPNodeBeLeaf="1" KPNodeLevel="3" disCdtn="disBillAuditStateInfo"/>
    </node>
    <node id="0_2" nodeTitle="空子模块" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_2_3" nodeTitle="丙" doid="3" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="3"/>
    </node>
    <node id="0_3" nodeTitle="动态" doid="1" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_3_1" byField="x"/>
    </node>
    <node id="0_4" nodeTitle="分类" doid="1" KPNodeLevel="2" beSortTreeRoot="1" sortInfo="sortT" iconFile="own.gif"/>
  </node>
  <node id="7" nodeTitle="没有这个模块" KPNodeLevel="1">
    <node id="7_1" nodeTitle="甲" doid="1" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="2"/>
  </node>
  <node id="1" nodeTitle="模块乙" KPNodeLevel="1">
    <node id="1_12" nodeTitle="乙组" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="1_12_9" nodeTitle="庚" doid="9" KPBeDONode="1" KPNodeBeLeaf="0" KPNodeLevel="3">
        <node id="1_12_9_1" nodeTitle="庚下" doid="9" KPNodeBeLeaf="1" KPNodeLevel="4"/>
      </node>
    </node>
  </node>
  <node id="2" nodeTitle="数据管理" KPNodeLevel="1">
    <node id="2_10" nodeTitle="辛" doid="10" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="2"/>
  </node>
  <node id="3" nodeTitle="模块丙" KPNodeLevel="1">
    <node id="3_11" nodeTitle="壬" doid="11" KPBeDONode="1" KPNodeBeLeaf="1" KPNodeLevel="2"/>
  </node>
</oas>
)";

// Runs the bar on static catalogue tables and a template database. build() turns a definition into
// a page and leaves it twice, as raw text and as a document, and the tests then look nodes up by
// id through has(), attr() and img().
class LeftNavBarTest : public TemplateAgentTest
{
protected:
    // The bar reads its user, audit and hosting state from globals, so they get known values here
    // before a test constructs one.
    void SetUp() override
    {
        // Emptying mydesktop means that the shortcuts on the page can come only from rows a test
        // inserts itself.
        SetUpTemplateAgent(QStringLiteral("kp_navbar"), {QStringLiteral("delete from mydesktop")});
        // A skip or fatal failure inside the base call returns from that call only, so it has to
        // be asked for here before the rest relies on the agent.
        if (IsSkipped() || HasFatalFailure())
            return;
        // QFile::open creates a file but not its directory, so writeFrame() depends on datadefine
        // being made here.
        QDir(app.path()).mkpath(QStringLiteral("config/sys/inter"));
        QDir(app.path()).mkpath(QStringLiteral("datadefine"));
        // Tests change rows of both arrays after this point and expect the next page to follow, so
        // the catalogue has to keep working on the arrays themselves.
        catalogue = std::make_unique<NavTestCatalogue>(s_nbDOs, s_nbMods);
        // The array is static and the module test writes this flag, so each test starts again from
        // 1.
        for (auto &m : s_nbMods)
            m.permitted = 1;
        // The owner of the mydesktop rows that should show; a row of u2 must stay out.
        g_strCurrUserID = QStringLiteral("u1");
        // With 0 the my-desktop node has no billNeedAudit entry.
        g_bAuditFunc = 0;
        // With 1 the data management module, node 2, would be missing from the page.
        g_bDBHosted = 0;
    }
    // GoogleTest calls this even after SetUp skipped or failed, so it must also work when no
    // catalogue was made; reset() on an empty pointer does nothing.
    void TearDown() override
    {
        catalogue.reset();
        g_strCurrUserID.clear();
        g_bAuditFunc = 0;
        g_bDBHosted = 0;
        // Constructing a CLeftNavBar sets this and the next global from the interMain file. 1 is
        // the value both get when that file is absent.
        g_nWinForMod = 1;
        g_nExpandWhenOpenMod = 1;
        TemplateAgentTest::TearDown();
    }

    // The bar's page of the fixture definition, as a document.
    void build(CLeftNavBar &bar, const QString &xml = QString::fromUtf8(kNavFixture))
    {
        // An ASSERT in this helper leaves only build(), not the calling test, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(bar.m_navDef.LoadXml(xml));
        QString page;
        ASSERT_TRUE(bar.BuildNavPage(page));
        // The raw text serves the comparisons of exact markup, with its tabs, quotes and line
        // breaks; the parsed document serves the lookups by id.
        text = page;
        // Replaces the page of an earlier build, which lets a test loop over cases with one
        // document and still see nodes disappear.
        ASSERT_TRUE(doc.writePage(page));
    }
    // element() gives 0 for an id that is not on the page.
    bool has(const QString &id) { return doc.element(id) != 0; }
    QString attr(const QString &id, const QString &name) { return doc.attribute(doc.element(id), name); }
    // Gives "file@margin", for example "doFolder.gif@16". When the pattern does not fit, the
    // node's whole HTML comes back, so the failed comparison prints what was there.
    QString img(const QString &id)   // the icon's file and margin of a node
    {
        const QString html = attr(id, QStringLiteral("innerHTML"));
        // The margin is captured first and the file name second, after the backslash of the image
        // path. The dot does not match a line break, so both must stand on one line of the HTML.
        const QRegularExpression re(QStringLiteral("margin-left:(\\d+)px.*image\\\\([^'\"]+)"));
        const auto m = re.match(html);
        return m.hasMatch() ? m.captured(2) + u'@' + m.captured(1) : html;
    }
    void writeFrame(const QByteArray &bytes)
    {
        // The file that LoadNavDef() reads. It is closed when f goes out of scope, so the bytes
        // are on disk before the caller loads it.
        QFile f(app.path() + QStringLiteral("/datadefine/frame"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A pointer rather than a plain member, so that TearDown can remove the catalogue before the
    // base class takes the agent down.
    std::unique_ptr<NavTestCatalogue> catalogue;
    DomDocument doc;
    QString text;
};

} // namespace

TEST_P(LeftNavBarTest, NodesShowByRightsAndConditionsWithTheirMarks)
{
    CLeftNavBar bar;
    // A disCdtn of the form name|value shows its node only when the value equals the one set here.
    // With 否 set, d1 shows; d2 (是), d3 (empty value) and d4 (no bar at all) are hidden.
    bar.SetNavNodeDisCdtn(QStringLiteral("disBillAuditStateInfo"), QStringLiteral("否"));
    build(bar);

    // The icon is in the form img() returns. A hidden node leaves icon and marks empty, as they
    // are not compared.
    struct Case { const char *id; bool shown; const char *icon; const char *marks; };
    // marks: attribute=value pairs separated by "~"
    const Case cases[] = {
        {"0", true, "folderClosed.gif@0", "KPNodeLevel=1~KPParentNodeId=0~href=onClickTN?0"},
        {"0_1", true, "folderClosed.gif@0", "KPBeSubModNode=1~KPCTMIcon=0~href=javascript:"},
        {"0_1_1", true, "doFolder.gif@16", "KPIsDONode=1~KPCTMIcon=1~KPNodeLevel=3~KPParentNodeId=0_1~href=javascript:OnClickSN(\"0_1_1\");"},
        {"0_1_1_1", true, "leaf.gif@32", "KPRecID=条件<甲>'~KPNodeBeLeaf=1"},
        {"0_1_2", true, "doLeaf.gif@16", "KPIsDONode=1"},   // controls nothing
        {"0_1_3", false, "", ""},                          // 0x1 controlled, nothing granted
        {"0_1_4", true, "navStat.gif@16", ""},
        {"0_1_5", true, "doLeaf.gif@16", ""},               // children withheld
        {"0_1_6", true, "doLeaf.gif@16", ""},               // custom view without "add"
        {"0_1_99", false, "", ""},
        {"0_1_d1", true, "leaf.gif@16", ""},
        {"0_1_d2", false, "", ""},
        {"0_1_d3", false, "", ""},
        {"0_1_d4", false, "", ""},
        {"0_2", false, "", ""},                            // no permitted object below
        {"0_3", true, "folderClosed.gif@0", "KPChildBeDyna=1"},
        {"0_3_1", false, "", ""},                          // a template, not written
        {"0_4", true, "own.gif@0", "KPBeSortTreeRoot=1~KPSTRootId=0_4~KPSTLevel=-1~KPChildBeDyna=1~KPCTMIcon=1"},
        {"7", false, "", ""},                              // names no module
        {"1_12_9", true, "doFolder.gif@16", ""},
        {"3", true, "folderClosed.gif@0", ""},             // module flag set, nothing permitted
        {"3_11", false, "", ""},
    };
    // Each row checks presence first, then the icon with its indent, then the listed attributes.
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        SCOPED_TRACE(c.id);
        // Fatal, because the attribute checks below mean nothing for a node that is unexpectedly
        // absent.
        ASSERT_EQ(has(id), c.shown);
        if (!c.shown)
            continue;
        // The indent is 16 pixels for each level below 2: level 4 gives 32, level 3 gives 16, and
        // levels 1 and 2 both give 0.
        EXPECT_EQ(img(id), QString::fromUtf8(c.icon));
        // Empty marks would otherwise yield one empty part to compare. Each mark is split at its
        // first "=", so a value may itself contain that character.
        for (const QString &m : QString::fromUtf8(c.marks).split(u'~', Qt::SkipEmptyParts))
            EXPECT_EQ(attr(id, m.section(u'=', 0, 0)), m.section(u'=', 1)) << qPrintable(m);
    }
    // lists: withheld children and leaves have none; the module without permitted objects an empty one
    EXPECT_TRUE(has(QStringLiteral("0_1_1Ctnt")));
    // The definition gives 0_1_5 a child, but only 0x001 is granted, so the node is written as a
    // leaf without a list.
    EXPECT_FALSE(has(QStringLiteral("0_1_5Ctnt")));
    EXPECT_FALSE(has(QStringLiteral("0_1_6Ctnt")));
    EXPECT_FALSE(has(QStringLiteral("0_1_2Ctnt")));
    // Node 3 shows because its module flag is set, yet its only object iDO has no right granted.
    EXPECT_EQ(attr(QStringLiteral("3Ctnt"), QStringLiteral("innerHTML")).trimmed(), QString());
    // The byField child of 0_3 is a template for nodes made later from data, so the list starts
    // empty.
    EXPECT_EQ(attr(QStringLiteral("0_3Ctnt"), QStringLiteral("innerHTML")).trimmed(), QString());
    EXPECT_EQ(attr(QStringLiteral("0_1_1_1"), QStringLiteral("innerText")).trimmed(), QStringLiteral("条件<甲>'"));
    // the fixed parts
    EXPECT_TRUE(text.contains(u"<div id='STMenu'  class='STMenu' style='display:none;' KPAttachNodeId='' >\n<UL>\n"_s
                              "\t<LI id='KPSTMI_create' onclick='KPSTMI_createSort()' onmouseover='OnMouseOverDocMenuItem(this)' "
                              "onmouseout='OnMouseOutDocMenuItem(this)' >\n\t\t<A onclick='return false' href='#'>新建分类</A>\n\t</LI>\n"_s));
    EXPECT_TRUE(text.contains(u"\t<LI id='KPSTMI_delete' onclick='KPSTMI_delete()' onmouseover='OnMouseOverDocMenuItem(this)' "
                              "onmouseout='OnMouseOutDocMenuItem(this)'>\n\t\t<A onclick='return false' href='#'>删除</A>\n\t</LI>\n"
                              "</UL>\n</div>\n"_s));
    // The my-desktop list, node -1, is already open when the page is first shown.
    EXPECT_EQ(attr(QStringLiteral("-1Ctnt"), QStringLiteral("KPNodeOpened")), QStringLiteral("1"));
    // The flag comes from g_nExpandWhenOpenMod, which is 1 here as no settings file exists.
    EXPECT_TRUE(text.endsWith(u"g_bExpandWhenOpenMod=true</script>\n</body>\n</html>\n"_s));
}

TEST_P(LeftNavBarTest, ModuleFlagsAndTheHostedDataModule)
{
    struct Case { int permitted0; int hosted; bool mod0; bool dataMod; };
    // Clearing the permitted flag removes module 0 alone, and hosting removes module 2 alone;
    // module 1 shows in every case.
    const Case cases[] = {{1, 0, true, true}, {0, 0, false, true}, {1, 1, true, false}};
    for (const Case &c : cases) {
        s_nbMods[0].permitted = c.permitted0;
        g_bDBHosted = c.hosted;
        // The flags are in place before the bar is constructed and builds its page.
        CLeftNavBar bar;
        build(bar);
        EXPECT_EQ(has(QStringLiteral("0")), c.mod0);
        EXPECT_EQ(has(QStringLiteral("2")), c.dataMod);
        EXPECT_TRUE(has(QStringLiteral("1")));
    }
}

TEST_P(LeftNavBarTest, MyDesktopShortcutsAndFixedEntries)
{
    // Of the rows of u1, GDO matches gDO although the case differs, cDO falls out for lack of
    // rights, and noSuch is not in the catalogue. That leaves objects 9 and 2, in the order of
    // disOrder.
    run(QStringLiteral("insert into mydesktop (userId,doName,disOrder) values ('u1','GDO',0);"
                       "insert into mydesktop (userId,doName,disOrder) values ('u1','cDO',1);"
                       "insert into mydesktop (userId,doName,disOrder) values ('u1','noSuch',2);"
                       "insert into mydesktop (userId,doName,disOrder) values ('u1','bDO',3);"
                       "insert into mydesktop (userId,doName,disOrder) values ('u2','aDO',0)"));
    // Each input switches one fixed entry: audit gives billNeedAudit, smsGranted gives sendSMS and
    // phoneBox gives phoneCallCfg. openAcctSet needs both run mode 0 and oas "1", so the second
    // and third cases each break one half of that.
    struct Case { int audit; quint32 smsGranted; int runMode; const char *oas; bool phoneBox; const char *entries; };
    const Case cases[] = {
        {0, 0x1, 0, "1", false, "psnlCfg sendSMS transRemind billPrintSetup openAcctSet"},
        {1, 0x0, 0, "0", false, "billNeedAudit psnlCfg transRemind billPrintSetup"},
        {1, 0x1, 2, "1", false, "billNeedAudit psnlCfg sendSMS transRemind billPrintSetup"},
        {0, 0x0, 2, "1", true, "psnlCfg transRemind phoneCallCfg billPrintSetup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // The bare section is enough for the phone entry to appear. The other cases shut the
        // devices down, so that no configuration carries over.
        if (c.phoneBox)
            kp::dev::ConfigureDevicesText(QStringLiteral("[phoneBox]\n"), QDir::tempPath());
        else
            kp::dev::ShutdownDevices();
        g_bAuditFunc = c.audit;
        // Index 7 is the sendSMS row.
        s_nbDOs[7].granted = c.smsGranted;
        g_nRunMode = c.runMode;
        CLeftNavBar bar;
        build(bar, QString::fromUtf8(kNavFixture).replace(u"oas=\"1\""_s, u"oas=\""_s + QLatin1String(c.oas) + u'"'));
        // the shortcuts in their order: 9 of module 1 with its child, then 2 of module 0
        const QString ctnt = attr(QStringLiteral("-1Ctnt"), QStringLiteral("innerHTML"));
        // Matches the id where it is the first attribute of the anchor, as in the document's
        // innerHTML; the matches come in page order.
        const QRegularExpression ids(QStringLiteral("<a id=\"([^\"]+)\""));
        QStringList seen;
        for (auto it = ids.globalMatch(ctnt); it.hasNext();)
            seen << it.next().captured(1);
        // A shortcut's id is its node's id with the module number replaced by -1: 1_12_9 becomes
        // -1_12_9, and 0_1_2 becomes -1_1_2.
        QStringList expected{QStringLiteral("-1_12_9"), QStringLiteral("-1_12_9_1"), QStringLiteral("-1_1_2")};
        for (const QString &e : QString::fromUtf8(c.entries).split(u' '))
            expected << QStringLiteral("-1_") + e;
        EXPECT_EQ(seen, expected);
        // The node has level 3 in the definition and moves up to 2 directly below my desktop,
        // which also takes its indent from 16 to 0. Its child moves from 4 to 3 in the same way.
        EXPECT_EQ(attr(QStringLiteral("-1_12_9"), QStringLiteral("KPNodeLevel")), QStringLiteral("2"));
        EXPECT_EQ(attr(QStringLiteral("-1_12_9"), QStringLiteral("KPParentNodeId")), QStringLiteral("-1"));
        EXPECT_EQ(img(QStringLiteral("-1_12_9")), QStringLiteral("doFolder.gif@0"));
        EXPECT_EQ(attr(QStringLiteral("-1_12_9_1"), QStringLiteral("KPNodeLevel")), QStringLiteral("3"));
        EXPECT_EQ(attr(QStringLiteral("-1_12_9_1"), QStringLiteral("KPParentNodeId")), QStringLiteral("-1_12_9"));
        EXPECT_EQ(img(QStringLiteral("-1_12_9_1")), QStringLiteral("leaf.gif@16"));
    }
    // The last case leaves a phone box configured, which later tests must not see.
    kp::dev::ShutdownDevices();
    // RefreshMyDesktop without a page does nothing
    CLeftNavBar bar;
    bar.RefreshMyDesktop();
    // This bar was never given a page document, so there is no element to style and the result is
    // 0.
    EXPECT_EQ(bar.SetElementStyle(QStringLiteral("body"), QStringLiteral("color"), QStringLiteral("red")), 0);
}

TEST_P(LeftNavBarTest, SettingsReadOnceFromTheInterfaceFile)
{
    // The settings path is written with backslashes; CKpConfig takes it as it is, while QFile
    // needs the native form.
    const QString ini = g_strAppPath + QStringLiteral("\\config\\sys\\inter\\interMain");
    struct Case { const char *win; const char *expand; int winForMod; int expandWhenOpenMod; };
    // A missing value counts as 1, and other text becomes 0 or 1: "5" and "-3" give 1, "0" and the
    // non-number "x" give 0.
    const Case cases[] = {{"5", "0", 1, 0}, {"0", "1", 0, 1}, {nullptr, nullptr, 1, 1}, {"x", "-3", 0, 1}};
    for (const Case &c : cases) {
        // Without this the third case, which writes nothing, would read the file of the second.
        QFile::remove(kp::sys::AppPaths::nativePath(ini));
        if (c.win) {
            CKpConfig::SetConfigString(ini, QStringLiteral("main"), QStringLiteral("winForMod"), QLatin1String(c.win));
            CKpConfig::SetConfigString(ini, QStringLiteral("main"), QStringLiteral("expandWhenOpenMod"), QLatin1String(c.expand));
        }
        // The constructor reads the file, so the settings must be written before this line.
        CLeftNavBar bar;
        EXPECT_EQ(g_nWinForMod, c.winForMod) << c.win;
        EXPECT_EQ(g_nExpandWhenOpenMod, c.expandWhenOpenMod) << c.expand;
        build(bar);
        EXPECT_TRUE(text.contains(c.expandWhenOpenMod ? u"g_bExpandWhenOpenMod=true</script>"_s
                                                      : u"g_bExpandWhenOpenMod=false</script>"_s));
    }
}

TEST_P(LeftNavBarTest, BadDefinitionFilesGiveTheirMessages)
{
    // The frame file does not hold plain XML, so the text goes through the scrambling that
    // LoadNavDef() undoes.
    const QByteArray good = kpnav::ScrambleFrameText(QString::fromUtf8(kNavFixture));
    // boxes lists the expected messages in order. Only their number and the last text are
    // compared, so the empty QString stands for a parse message whose wording is left open.
    struct Case { const char *name; QByteArray bytes; bool write; QStringList boxes; };
    const QString loadFailed = QStringLiteral("加载导航配置文件失败！");
    const Case cases[] = {
        {"missing", {}, false, {loadFailed}},
        {"one byte", QByteArray("x"), true, {loadFailed}},
        {"not xml", kpnav::ScrambleFrameText(QStringLiteral("<oas><node></oas>")), true, {QString(), loadFailed}},
        {"no root", kpnav::ScrambleFrameText(QStringLiteral("<?xml version=\"1.0\"?>\n")), true, {QString(), loadFailed}},
        {"good", good, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, so that "missing" and every rewrite start from
        // nothing.
        QFile::remove(app.path() + QStringLiteral("/datadefine/frame"));
        if (c.write)
            writeFrame(c.bytes);
        MessageBoxScript boxes;
        // One scripted answer for each expected box.
        for (qsizetype i = 0; i < c.boxes.size(); ++i)
            boxes.answer(IDOK);
        CLeftNavBar bar;
        EXPECT_EQ(bar.LoadNavDef(), c.boxes.isEmpty() ? 1 : 0);
        const QStringList texts = boxes.texts();
        // Fatal, since last() below needs a list that is not empty.
        ASSERT_EQ(texts.size(), c.boxes.size());
        if (!c.boxes.isEmpty())
            EXPECT_EQ(texts.last(), c.boxes.last());
    }
    // a definition that parsed but has no root element (the document of an earlier load is kept otherwise)
    CLeftNavBar bar;
    // LoadNavDef() refuses text without a root, as the "no root" case shows, so an empty document
    // is set by hand to reach the check in BuildNavPage().
    bar.m_navDef.m_pDoc = new QDomDocument;
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    QString page;
    EXPECT_EQ(bar.BuildNavPage(page), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("获取导航文件的根节点失败！")});
}

// These tests use the database only for the mydesktop rows, and one engine covers that.
INSTANTIATE_TEST_SUITE_P(Sqlite, LeftNavBarTest, ::testing::Values(DbEngine::Sqlite));
