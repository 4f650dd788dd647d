// The list conditions of navigation nodes on a fixture definition and page, with a set date: the
// where, having and readable parts, the condition records, the custom-view text, the two messages,
// and the SQL run on the template database.
#include "core/base/KpCatalog.h"
#include "core/base/DataDefine.h"
#include "core/data/KpRs.h"
#include "core/data/DataDefineFile.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/LeftNavBar.h"
#include "core/forms/QryCdtn.h"
#include "platform/html/DomDocument.h"

#include <QRegularExpression>
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/TemplateAgentTest.h"
#include "tests/core/lists/nav_catalogue.h"

using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

namespace {

// Index 1, navT, is an ordinary view with its own table; index 2, navC, is a custom view (0x04)
// without one. The tests put these indexes into m_nDOToLoad, and the definition names them as
// doid.
_VIEW_ATTR_ s_ncDOs[] = {
    {u""_s, {}, u""_s, -1, -1, 0, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"navT"_s, {}, u"甲"_s, 0, 0x11, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
    {u"navC"_s, {}, u"定制"_s, 0, 0x04, 0x7FF, KP_RIGHT_ALL_CONTROLLED, 0, 0, nullptr},
};
// Module 0 owns objects 1 to 2, which is what leads the shortcut -1_1_3 back to node 0_1_3.
_st_kpModule_ s_ncMods[] = {{0, 1, 2, u"模块甲"_s, 1}};

// byField holds a field, a period call such as month(f) or lastN(f,n,unit), or value|title;
// addCdtn holds field|operator|value items with optional connectors. The nodes 0_1_p0 to 0_1_p15
// follow the order of the cases in the period test, and p16 carries the unit lastN rejects.
// &amp;get; reaches the bar as &get;, which stands for >=.
const char *const kCdtnDef = R"xml(<oas oas="1">
  <node id="0" nodeTitle="模块甲" KPNodeLevel="1">
    <node id="0_1" nodeTitle="甲" doid="1" KPBeDONode="1" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_1_1" nodeTitle="按月" doid="1" KPChildBeDyna="1" byField="month(signDate)" KPNodeLevel="3"/>
      <node id="0_1_2" nodeTitle="近7天" doid="1" byField="lastN(signDate,7,d)" KPNodeLevel="3"/>
      <node id="0_1_3" nodeTitle="状态" doid="1" addCdtn="state|=|1|or|state|=|2" KPNodeLevel="3"/>
      <node id="0_1_4" nodeTitle="我的" doid="1" addCdtn="operator|like|[currUser]" KPNodeLevel="3"/>
      <node id="0_1_5" nodeTitle="合计" doid="1" addCdtn="sum(amt)|&amp;get;|100" KPNodeLevel="3"/>
      <node id="0_1_6" nodeTitle="坏" doid="1" byField="month(signDate" KPNodeLevel="3"/>
      <node id="0_1_7" nodeTitle="坏N" doid="1" byField="lastN(signDate,7)" KPNodeLevel="3"/>
      <node id="0_1_8" nodeTitle="本年" doid="1" byField="currYear(signDate)" KPNodeLevel="3"/>
      <node id="0_1_9" nodeTitle="本月" doid="1" byField="currMonth(signDate)" KPNodeLevel="3"/>
      <node id="0_1_10" nodeTitle="金额" doid="1" KPChildBeDyna="1" byField="amt" KPNodeLevel="3"/>
      <node id="0_1_p0" nodeTitle="期0" doid="1" byField="currWeek(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p1" nodeTitle="期1" doid="1" byField="prevWeek(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p2" nodeTitle="期2" doid="1" byField="nextWeek(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p3" nodeTitle="期3" doid="1" byField="currSeason(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p4" nodeTitle="期4" doid="1" byField="prevSeason(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p5" nodeTitle="期5" doid="1" byField="nextSeason(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p6" nodeTitle="期6" doid="1" byField="prevYear(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p7" nodeTitle="期7" doid="1" byField="nextYear(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p8" nodeTitle="期8" doid="1" byField="currDate(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p9" nodeTitle="期9" doid="1" byField="prevDate(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p10" nodeTitle="期10" doid="1" byField="nextDate(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p11" nodeTitle="期11" doid="1" byField="prevMonth(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p12" nodeTitle="期12" doid="1" byField="nextMonth(signDate)" KPNodeLevel="3"/>
      <node id="0_1_p13" nodeTitle="期13" doid="1" byField="lastN(signDate,3,m)" KPNodeLevel="3"/>
      <node id="0_1_p14" nodeTitle="期14" doid="1" byField="lastN(signDate,1,y)" KPNodeLevel="3"/>
      <node id="0_1_p15" nodeTitle="期15" doid="1" byField="lastN(signDate,1,w)" KPNodeLevel="3"/>
      <node id="0_1_p16" nodeTitle="期16" doid="1" byField="lastN(signDate,2,q)" KPNodeLevel="3"/>
      <node id="0_1_12" nodeTitle="按月份" doid="1" KPChildBeDyna="1" byField="month(mon)" KPNodeLevel="3"/>
      <node id="0_1_11" nodeTitle="按状态" doid="1" KPChildBeDyna="1" byField="state" titleForNull="无状态" KPNodeLevel="3"/>
      <node id="0_1_13" nodeTitle="按值" doid="1" KPChildBeDyna="1" byField="state|operator" KPNodeLevel="3">
        <node id="0_1_13_1" nodeTitle="子" doid="1" KPNodeLevel="4"/>
      </node>
    </node>
    <node id="0_2" nodeTitle="定制" doid="2" KPBeDONode="1" KPNodeLevel="2" KPNodeBeLeaf="0">
      <node id="0_2_1" nodeTitle="按人" doid="2" KPChildBeDyna="1" byField="who" KPNodeLevel="3"/>
      <node id="0_2_2" nodeTitle="合计" doid="2" addCdtn="sum(x)|&amp;gt;|5|and|kind|=|a" KPNodeLevel="3"/>
      <node id="0_2_3" nodeTitle="按谁" doid="2" KPChildBeDyna="1" byField="who" KPDOToLoad="navLogT" KPNodeLevel="3"/>
      <node id="0_2_4" nodeTitle="按月" doid="2" KPChildBeDyna="1" byField="month(logDate)" KPDOToLoad="navLogT" KPNodeLevel="3"/>
      <node id="0_2_5" nodeTitle="坏N1" doid="2" byField="lastN a,1,d)" KPNodeLevel="3"/>
      <node id="0_2_6" nodeTitle="坏N2" doid="2" byField="lastN|x" KPNodeLevel="3"/>
      <node id="0_2_7" nodeTitle="括号" doid="2" addCdtn="(|state|=|1|)" KPNodeLevel="3"/>
      <node id="0_2_8" nodeTitle="两项" doid="2" addCdtn="state|=|1|state|=|2" KPNodeLevel="3"/>
      <node id="0_2_9" nodeTitle="或" doid="2" addCdtn="state|=|1|or|state|=|2" KPNodeLevel="3"/>
    </node>
  </node>
</oas>)xml";

// The page elements the conditions read.
const char *const kCdtnPage = R"xml(<html><body>
<a id="0" KPNodeId="0"></a>
<a id="0_1" KPParentNodeId="0" KPNodeId="0_1" KPRecID="甲"></a>
<a id="0_1_1" KPParentNodeId="0_1" KPNodeId="0_1_1" KPRecID="按月"></a>
<a id="0_1_1_2024" KPParentNodeId="0_1_1" KPNodeId="0_1_1" KPRecID="2024" KPIsDynaCtnt="1" KPXMLNodeLevel="1"></a>
<a id="0_1_1_2024_2024-03" KPParentNodeId="0_1_1_2024" KPNodeId="0_1_1" KPRecID="2024-03" KPIsDynaCtnt="1" KPXMLNodeLevel="2"></a>
<a id="0_1_2" KPParentNodeId="0_1" KPNodeId="0_1_2" KPRecID="近7天"></a>
<a id="0_1_3" KPParentNodeId="0_1" KPNodeId="0_1_3" KPRecID="状态"></a>
<a id="0_1_4" KPParentNodeId="0_1" KPNodeId="0_1_4" KPRecID="我的"></a>
<a id="0_1_5" KPParentNodeId="0_1" KPNodeId="0_1_5" KPRecID="合计"></a>
<a id="0_1_6" KPParentNodeId="0_1" KPNodeId="0_1_6" KPRecID="x"></a>
<a id="0_1_7" KPParentNodeId="0_1" KPNodeId="0_1_7" KPRecID="x"></a>
<a id="0_1_8" KPParentNodeId="0_1" KPNodeId="0_1_8" KPRecID="本年"></a>
<a id="0_1_9" KPParentNodeId="0_1" KPNodeId="0_1_9" KPRecID="本月"></a>
<a id="0_1_10_5" KPParentNodeId="0_1_10" KPNodeId="0_1_10" KPRecID="5" KPIsDynaCtnt="1" KPXMLNodeLevel="1"></a>
<a id="0_1_10_x" KPParentNodeId="0_1_10" KPNodeId="0_1_10" KPRecID="5 or 1=1" KPIsDynaCtnt="1" KPXMLNodeLevel="1"></a>
<a id="0_1_10" KPParentNodeId="0_1" KPNodeId="0_1_10" KPRecID="金额"></a>
<a id="0_1_1x" KPParentNodeId="0_1" KPNodeId="0_1_1" KPRecID="按月" KPNodeLevel="3"></a><ul id="0_1_1xCtnt" KPNodeOpened="0"></ul>
<a id="0_1_1y" KPParentNodeId="0_1" KPNodeId="0_1_1" KPRecID="2024" KPIsDynaCtnt="1" KPXMLNodeLevel="1" KPNodeLevel="4"></a><ul id="0_1_1yCtnt" KPNodeOpened="0"></ul>
<a id="0_1_11" KPParentNodeId="0_1" KPNodeId="0_1_11" KPRecID="按状态" KPNodeLevel="3"></a><ul id="0_1_11Ctnt" KPNodeOpened="0" style="display:none"></ul>
<a id="0_1_p0" KPParentNodeId="0_1" KPNodeId="0_1_p0" KPRecID="期0"></a>
<a id="0_1_p1" KPParentNodeId="0_1" KPNodeId="0_1_p1" KPRecID="期1"></a>
<a id="0_1_p2" KPParentNodeId="0_1" KPNodeId="0_1_p2" KPRecID="期2"></a>
<a id="0_1_p3" KPParentNodeId="0_1" KPNodeId="0_1_p3" KPRecID="期3"></a>
<a id="0_1_p4" KPParentNodeId="0_1" KPNodeId="0_1_p4" KPRecID="期4"></a>
<a id="0_1_p5" KPParentNodeId="0_1" KPNodeId="0_1_p5" KPRecID="期5"></a>
<a id="0_1_p6" KPParentNodeId="0_1" KPNodeId="0_1_p6" KPRecID="期6"></a>
<a id="0_1_p7" KPParentNodeId="0_1" KPNodeId="0_1_p7" KPRecID="期7"></a>
<a id="0_1_p8" KPParentNodeId="0_1" KPNodeId="0_1_p8" KPRecID="期8"></a>
<a id="0_1_p9" KPParentNodeId="0_1" KPNodeId="0_1_p9" KPRecID="期9"></a>
<a id="0_1_p10" KPParentNodeId="0_1" KPNodeId="0_1_p10" KPRecID="期10"></a>
<a id="0_1_p11" KPParentNodeId="0_1" KPNodeId="0_1_p11" KPRecID="期11"></a>
<a id="0_1_p12" KPParentNodeId="0_1" KPNodeId="0_1_p12" KPRecID="期12"></a>
<a id="0_1_p13" KPParentNodeId="0_1" KPNodeId="0_1_p13" KPRecID="期13"></a>
<a id="0_1_p14" KPParentNodeId="0_1" KPNodeId="0_1_p14" KPRecID="期14"></a>
<a id="0_1_p15" KPParentNodeId="0_1" KPNodeId="0_1_p15" KPRecID="期15"></a>
<a id="0_1_p16" KPParentNodeId="0_1" KPNodeId="0_1_p16" KPRecID="期16"></a>
<a id="0_1_12x" KPParentNodeId="0_1" KPNodeId="0_1_12" KPRecID="按月份" KPNodeLevel="3"></a><ul id="0_1_12xCtnt" KPNodeOpened="0"></ul>
<a id="0_1_12y" KPParentNodeId="0_1" KPNodeId="0_1_12" KPRecID="2024" KPIsDynaCtnt="1" KPXMLNodeLevel="1" KPNodeLevel="4"></a><ul id="0_1_12yCtnt" KPNodeOpened="0"></ul>
<a id="-1_1_3" KPParentNodeId="-1" KPNodeId="-1_1_3" KPRecID="状态"></a>
<a id="0_2" KPParentNodeId="0" KPNodeId="0_2" KPRecID="定制"></a>
<a id="0_2_1" KPParentNodeId="0_2" KPNodeId="0_2_1" KPRecID="按人"></a>
<a id="0_2_1_O'Neil" KPParentNodeId="0_2_1" KPNodeId="0_2_1" KPRecID="O'Neil" KPIsDynaCtnt="1" KPXMLNodeLevel="1"></a>
<a id="0_2_2" KPParentNodeId="0_2" KPNodeId="0_2_2" KPRecID="合计"></a>
<ul id="0_2_1Ctnt" KPNodeOpened="0"></ul>
<a id="0_2_3" KPParentNodeId="0_2" KPNodeId="0_2_3" KPRecID="按谁" KPNodeLevel="3"></a><ul id="0_2_3Ctnt" KPNodeOpened="0"></ul>
<a id="0_2_4" KPParentNodeId="0_2" KPNodeId="0_2_4" KPRecID="按月" KPNodeLevel="3"></a><ul id="0_2_4Ctnt" KPNodeOpened="0"></ul>
<a id="0_2_5" KPParentNodeId="0_2" KPNodeId="0_2_5" KPRecID="x"></a>
<a id="0_2_6" KPParentNodeId="0_2" KPNodeId="0_2_6" KPRecID="x"></a>
<a id="0_2_7" KPParentNodeId="0_2" KPNodeId="0_2_7" KPRecID="括号"></a>
<a id="0_2_8" KPParentNodeId="0_2" KPNodeId="0_2_8" KPRecID="两项"></a>
<a id="0_2_9" KPParentNodeId="0_2" KPNodeId="0_2_9" KPRecID="或"></a>
<a id="0_1_13" KPParentNodeId="0_1" KPNodeId="0_1_13" KPRecID="按值" KPNodeLevel="3"></a><ul id="0_1_13Ctnt" KPNodeOpened="0"></ul>
</body></html>)xml";

// Joins three things that have to agree: the catalogue with its field types, the table navT with
// its rows, and a hand-written page whose elements point to definition nodes. Tests build a
// condition and mostly judge it by the rows it selects, not by its wording.
class LeftNavCdtnTest : public TemplateAgentTest
{
protected:
    void SetUp() override
    {
        // Both tables are created by the tests, and creating one fails if an earlier run left it
        // behind, hence the drops first.
        SetUpTemplateAgent(QStringLiteral("kp_navcdtn"), {QStringLiteral("drop table if exists navT"), QStringLiteral("drop table if exists navLogT")});
        // Without an agent the statements below could not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        catalogue = std::make_unique<NavTestCatalogue>(s_ncDOs, s_ncMods);
        // Makes room for indexes 0 to 2; the fields of index 1 are set below.
        KP_AllocDODefines(std::size(s_ncDOs));
        QList<_st_adbdd_field_> flds;
        // The type decides how a term is built. signDate is compared as a date, amt as a number,
        // and mon is declared a month although its column holds text such as 2024-03.
        const char *const names[][3] = {{"id", "编号", "int"}, {"signDate", "签订日期", "date"}, {"state", "状态", "varchar"},
                                        {"amt", "金额", "money"}, {"operator", "录入人", "varchar"}, {"mon", "月份", "month"}};
        for (const auto &n : names) {
            _st_adbdd_field_ f;
            f.fldName = QString::fromUtf8(n[0]);
            f.fldCNName = QString::fromUtf8(n[1]);
            f.dataType = QString::fromUtf8(n[2]);
            f.length = QStringLiteral("20");
            flds << f;
        }
        // Only navT gets fields. navC has none, so its conditions are made without a declared
        // type.
        KP_SetDOFields(1, KP_TestFieldList(flds));
        // The rows are chosen for their edges. Row 5 is the last day of 2023 and has no state, row
        // 6 has a state with "_" and "<" in it, and rows 4 and 6 fall in the week before the set
        // day. Operators are kept between commas, so that a search for ",张三," meets only the whole
        // name.
        run(QStringLiteral("create table navT (id long, signDate datetime, state text(20), amt currency, operator text(20), mon text(7));"
                           "insert into navT values (1,'2024-03-05','1',50,',张三,','2024-03');"
                           "insert into navT values (2,'2024-03-20','2',150,',李四,','2024-03');"
                           "insert into navT values (3,'2024-06-01','3',70,',张三,','2024-06');"
                           "insert into navT values (4,'2024-06-08','1',90,'x','2024-06');"
                           "insert into navT values (5,'2023-12-31',null,10,'x','2023-12');"
                           "insert into navT values (6,'2024-06-09','a_b<',10,'x','2024-06')"));
        // Replaces [currUser] in addCdtn, where it arrives between commas as ",张三,".
        g_strCurrUserName = QStringLiteral("张三");
        // Every expected period is counted from this day. With the real date the row lists would
        // change from day to day.
        CLeftNavBar::SetToday(QDate(2024, 6, 10));
        // Elements reach their definition node through KPNodeId and their parent through
        // KPParentNodeId. Ids with a trailing x or y are second elements for the same definition
        // node, one to open at the top and one standing for the year 2024.
        ASSERT_TRUE(page.writePage(QString::fromUtf8(kCdtnPage)));
    }
    // Undoes the globals as well as the catalogue, in the reverse order of SetUp.
    void TearDown() override
    {
        KP_FreeDODefines();
        catalogue.reset();
        // The date is static, so it would otherwise stay at 2024-06-10 for tests that follow.
        CLeftNavBar::SetToday(QDate());
        g_strCurrUserName.clear();
        TemplateAgentTest::TearDown();
    }
    // Rows of the fixture table the where part selects.
    QString rowsOf(const QString &where)
    {
        // A where part ends in the connector "  and  ", seven characters long. Cutting six leaves
        // one blank, which SQL ignores. An empty part stays empty, and the query then goes without
        // the word where and selects every row.
        QString w = where;
        w.chop(6);
        CKpRs rs;
        QStringList ids;
        // The two-argument form of arg() fills both places at once, so a % or %1 inside the
        // condition is left alone. SQL that does not run gives "failed", which cannot be mistaken
        // for the empty text of no rows.
        if (!rs.GetRs(QStringLiteral("select id from navT %1 %2 order by id").arg(w.isEmpty() ? QString() : QStringLiteral("where"), w)))
            return QStringLiteral("failed");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            ids << v;
        }
        return ids.join(u',');
    }

    std::unique_ptr<NavTestCatalogue> catalogue;
    DomDocument page;
};

} // namespace

TEST_P(LeftNavCdtnTest, ConditionsOfNodesAndTheirAncestors)
{
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    // BuildNodeCdtn() walks from the element up through its parents and reads their values, so it
    // needs the page before the first call.
    bar.SetPageDoc(&page);
    // Selects navT, whose field names and types the terms use.
    bar.m_nDOToLoad = 1;
    // A null text is not compared, nor is an empty having; with result 0 nothing beyond the result
    // is checked.
    struct Case { const char *element; int result; const char *rows; const char *text; int records; const char *having; };
    // For 0_1_2, seven days back from 2024-06-10 count that day itself, so the range starts at
    // 06-04 and takes rows 4 and 6. For 0_1_5 the sum goes to the having part, the where part
    // stays empty, and all six rows are selected.
    const Case cases[] = {
        // a generated month: its term, the year level skipped, the static parents add none
        {"0_1_1_2024_2024-03", 1, "1,2", "签订日期 开头是 2024-03 <b>并且</b> ", 1, ""},
        {"0_1_2", 1, "4,6", "签订日期 大于等于 2024-06-04 <b>并且</b> 签订日期 小于等于 2024-06-10 <b>并且</b> ", 2, ""},
        {"0_1_3", 1, "1,2,4", "(状态 等于 1 <b>或者</b> 状态 等于 2)  <b>并且</b>  ", 2, ""},
        {"0_1_4", 1, "1,3", "(录入人 包含 ,张三,)  <b>并且</b>  ", 1, ""},
        {"0_1_8", 1, "1,2,3,4,6", "签订日期 大于等于 2024-01-01 <b>并且</b> 签订日期 小于等于 2024-12-31 <b>并且</b> ", 2, ""},
        {"0_1_9", 1, "3,4,6", "签订日期 开头是 2024-06 <b>并且</b> ", 1, ""},
        {"0_1_10_5", 1, "", "金额 等于 5 <b>并且</b> ", 1, ""},
        {"0_1_10_x", 0, nullptr, nullptr, 0, ""},   // a number term of no number builds nothing
        {"-1_1_3", 1, "1,2,4", nullptr, 2, ""},      // a shortcut finds its node through the module numbers
        {"0_1_5", 1, "1,2,3,4,5,6", nullptr, 1, "((sum(amt)>=100))  and  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        QDomNode node;
        // A generated element has no definition node of its own: 0_1_1_2024_2024-03 leads through
        // KPNodeId to 0_1_1.
        ASSERT_TRUE(bar.FindDefNode(GetHtmlElemAttr(QLatin1String(c.element), &page, QStringLiteral("KPNodeId")), node));
        EXPECT_EQ(bar.BuildNodeCdtn(node, QLatin1String(c.element), 0), c.result);
        if (!c.result)
            continue;
        // Running the SQL checks the condition on each engine without fixing how either one writes
        // its dates.
        EXPECT_EQ(rowsOf(bar.m_strWhere), QLatin1String(c.rows)) << qPrintable(bar.m_strWhere);
        if (c.text)
            EXPECT_EQ(bar.m_strCdtnText, QString::fromUtf8(c.text));
        // The records are the same condition in structured form, one for each term: a range such
        // as lastN gives two, a single month gives one.
        EXPECT_EQ(bar.m_arrCdtn.size(), c.records);
        // Blanks are dropped on both sides, since their number does not matter here.
        if (*c.having)
            EXPECT_EQ(QString(bar.m_strHaving).remove(u' '), QString::fromUtf8(c.having).remove(u' '));
    }
    // the or-group: its parentheses, the connector of the first term, the last one cut
    QDomNode n;
    // Built again because the loop has left the bar holding the condition of its last case.
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1_3"), n));
    ASSERT_TRUE(bar.BuildNodeCdtn(n, QStringLiteral("0_1_3"), 0));
    EXPECT_TRUE(bar.m_strWhere.startsWith(u"("_s));
    EXPECT_TRUE(bar.m_strWhere.contains(u"   or  "_s));
    // The group closes before the "and" that joins it to further terms, so the "or" inside cannot
    // reach past it.
    EXPECT_TRUE(bar.m_strWhere.endsWith(u")  and  "_s)) << qPrintable(bar.m_strWhere);
    EXPECT_EQ(bar.m_arrCdtn.first().combinWay, 0);
}

TEST_P(LeftNavCdtnTest, EveryPeriodPrefixOnTheSetDay)
{
    // 2024-06-10 is a Monday; the rows are dated 03-05, 03-20, 06-01, 06-08, 2023-12-31 and 06-09
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    bar.SetPageDoc(&page);
    // The period nodes all use signDate of navT.
    bar.m_nDOToLoad = 1;
    struct Case { const char *prefix; const char *rows; const char *from; };
    // prevWeek runs from Monday 06-03 to Sunday 06-09, so it takes 06-08 and 06-09 but not 06-01.
    // lastN with months, weeks or years steps back by whole units: three months before 06-10 is
    // 03-10, which leaves out row 1 of 03-05. June lies in the season that starts on 04-01.
    const Case cases[] = {
        {"currWeek", "", "2024-06-10"},           {"prevWeek", "4,6", "2024-06-03"}, {"nextWeek", "", "2024-06-17"},
        {"currSeason", "3,4,6", "2024-04-01"},    {"prevSeason", "1,2", "2024-01-01"}, {"nextSeason", "", "2024-07-01"},
        {"prevYear", "5", "2023-01-01"},          {"nextYear", "", "2025-01-01"},    {"currDate", "", "2024-06-10"},
        {"prevDate", "6", "2024-06-09"},          {"nextDate", "", "2024-06-11"},    {"prevMonth", "", "2024-05"},
        {"nextMonth", "", "2024-07"},             {"lastN m", "2,3,4,6", "2024-03-10"}, {"lastN y", "1,2,3,4,5,6", "2023-06-10"},
        {"lastN w", "4,6", "2024-06-03"},
    };
    // The index is also the number in the node id, so a case added here needs its node at the same
    // place in kCdtnDef.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.prefix);
        const QString id = QStringLiteral("0_1_p%1").arg(i);
        QDomNode node;
        ASSERT_TRUE(bar.FindDefNode(id, node));
        // Fatal, because a failed build would leave the parts of the previous case to be compared.
        ASSERT_EQ(bar.BuildNodeCdtn(node, id, 0), 1);
        EXPECT_EQ(rowsOf(bar.m_strWhere), QLatin1String(c.rows)) << qPrintable(bar.m_strWhere);
        EXPECT_TRUE(bar.m_strCdtnText.startsWith(QStringLiteral("签订日期 ")));
        // Only the start of the period is looked for in the text; its end shows in the selected
        // rows.
        EXPECT_TRUE(bar.m_strCdtnText.contains(QLatin1String(c.from))) << qPrintable(bar.m_strCdtnText);
        EXPECT_FALSE(bar.m_arrCdtn.isEmpty());
    }
    // a unit lastN does not know
    MessageBoxScript boxes;
    boxes.answer(IDOK);
    // The number of cases, 16, is also the number of the node after the last good one, 0_1_p16
    // with the unit q.
    const QString bad = QStringLiteral("0_1_p%1").arg(std::size(cases));
    QDomNode node;
    ASSERT_TRUE(bar.FindDefNode(bad, node));
    // The failure is reported once in a box and returned as 0, so the caller can stop.
    EXPECT_EQ(bar.BuildNodeCdtn(node, bad, 0), 0);
    EXPECT_EQ(boxes.texts(), QStringList{u"错误的 byField->lastN 属性值！"_s});
}

TEST_P(LeftNavCdtnTest, CustomViewTextsAndTheTwoMessages)
{
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    bar.SetPageDoc(&page);
    // Selects the custom view navC, for which the condition also has to be passed on as text.
    bar.m_nDOToLoad = 2;
    QDomNode n;
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_2_1"), n));
    // With 0 as the last argument the custom view's text is made. It carries the value as it is,
    // with a single quote mark.
    ASSERT_TRUE(bar.BuildNodeCdtn(n, QStringLiteral("0_2_1_O'Neil"), 0));
    EXPECT_EQ(bar.m_szCustomCdtn, QStringLiteral("who|=|O'Neil|"));
    // With 1 the condition is meant for SQL, where the quote in O'Neil must be doubled.
    ASSERT_TRUE(bar.BuildNodeCdtn(n, QStringLiteral("0_2_1_O'Neil"), 1));
    EXPECT_TRUE(bar.m_strWhere.startsWith(u" ([who]='O''Neil')  and  "_s)) << qPrintable(bar.m_strWhere);
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_2_2"), n));
    ASSERT_TRUE(bar.BuildNodeCdtn(n, QStringLiteral("0_2_2"), 0));
    // The attribute is decoded only once, by the XML parser, so &amp;gt; arrives as &gt; and stays
    // like that in the custom text.
    EXPECT_EQ(bar.m_szCustomCdtn, QStringLiteral("sum(x)|&gt;|5|and|kind|=|a|"));
    // One addCdtn is divided between two parts: the term with sum() can only stand in having,
    // while the plain term on kind goes to where.
    EXPECT_TRUE(bar.m_strHaving.contains(u"sum(x)"_s)) << qPrintable(bar.m_strHaving);
    EXPECT_TRUE(bar.m_strWhere.contains(u"[kind]"_s)) << qPrintable(bar.m_strWhere);

    // Back to navT, since the two broken nodes belong to object 1.
    bar.m_nDOToLoad = 1;
    struct Case { const char *element; const char *message; };
    // The first byField lacks its closing parenthesis; the second has it, but gives lastN two
    // arguments instead of three.
    const Case cases[] = {{"0_1_6", "错误的 byField 属性值！"}, {"0_1_7", "错误的 byField->lastN 属性值！"}};
    for (const Case &c : cases) {
        // A new script for each case, so that texts() holds the messages of this case alone.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        ASSERT_TRUE(bar.FindDefNode(QLatin1String(c.element), n));
        EXPECT_EQ(bar.BuildNodeCdtn(n, QLatin1String(c.element), 0), 0);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
    }
}

TEST_P(LeftNavCdtnTest, CustomViewSlipsOfByFieldAndAddCdtn)
{
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    bar.SetPageDoc(&page);
    // All cases look at the text made for the custom view, so navC is the object to load.
    bar.m_nDOToLoad = 2;
    struct Case { const char *element; const char *custom; const char *rows; };
    // The first two name no real column, so their SQL is not run. In 0_2_8 no connector stands
    // between the terms, and they are joined by "and": no row has state 1 and 2 at once. With "or"
    // in 0_2_9 the same terms give 1, 2 and 4.
    const Case cases[] = {
        // "lastN" without "(": the whole text is the field
        {"0_2_5", "lastN a,1,d)|=|x|", nullptr},
        {"0_2_6", "lastN|=|x|", nullptr},
        // the item after a group is its connector only as "or"
        {"0_2_7", "(|state|=|1|)|", "1,4"},
        {"0_2_8", "state|=|1|state|=|2|", ""},
        {"0_2_9", "state|=|1|or|state|=|2|", "1,2,4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        QDomNode n;
        ASSERT_TRUE(bar.FindDefNode(QLatin1String(c.element), n));
        ASSERT_EQ(bar.BuildNodeCdtn(n, QLatin1String(c.element), 0), 1);
        EXPECT_EQ(bar.m_szCustomCdtn, QString::fromUtf8(c.custom));
        // navC has no table, but the state column these terms use exists in navT, where rowsOf()
        // runs them.
        if (c.rows)
            EXPECT_EQ(rowsOf(bar.m_strWhere), QLatin1String(c.rows)) << qPrintable(bar.m_strWhere);
    }
}

TEST_P(LeftNavCdtnTest, GeneratedChildrenFromTheData)
{
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    bar.SetPageDoc(&page);
    // Reads the ids of a list's entries from the page in their order, so that both the set and the
    // sorting are checked.
    auto childIds = [&](const QString &list) {
        QStringList ids;
        const QString html = GetHtmlElemAttr(list, &page, QStringLiteral("innerHTML"));
        static const QRegularExpression re(QStringLiteral("<a id=\"([^\"]*)\""));
        for (auto it = re.globalMatch(html); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    };
    QDomNode month;
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1_1"), month));
    // A value LoadDynaNodes() does not give, so the first check below proves that it was written.
    int built = -1;
    // the year level: descending, each with its own generated children
    EXPECT_EQ(bar.LoadDynaNodes(QStringLiteral("0_1_1x"), month, QStringLiteral("0_1_1"), 1, built, month, QStringLiteral("0_1_1"), 0), 0);
    // 0 means no list condition was built, so the bar's condition parts should not be taken as
    // this node's.
    EXPECT_EQ(built, 0);   // opening the node only expands it
    // A generated id is the opened element's id, "_" and the value. The six rows hold two years,
    // and each gives one node.
    EXPECT_EQ(childIds(QStringLiteral("0_1_1xCtnt")), (QStringList{u"0_1_1x_2024"_s, u"0_1_1x_2023"_s}));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_1x_2024"), &page, QStringLiteral("KPXMLNodeLevel")), QStringLiteral("1"));
    // A year is itself opened from data, into months, so it keeps the dynamic mark and gets an
    // empty list of its own.
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_1x_2024"), &page, QStringLiteral("KPChildBeDyna")), QStringLiteral("1"));
    EXPECT_NE(page.element(QStringLiteral("0_1_1x_2024Ctnt")), 0);
    // a year opens with its months, ascending, and leaves the year's list condition
    EXPECT_EQ(bar.LoadDynaNodes(QStringLiteral("0_1_1y"), month, QStringLiteral("0_1_1"), 1, built, month, QStringLiteral("0_1_1"), 0), 1);
    // 0_1_1y stands for 2024 at level 1, so the next level down is the month. Rows 1 and 2 share
    // March, and rows 3, 4 and 6 share June, which leaves two nodes.
    EXPECT_EQ(childIds(QStringLiteral("0_1_1yCtnt")), (QStringList{u"0_1_1y_2024-03"_s, u"0_1_1y_2024-06"_s}));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_1y_2024-03"), &page, QStringLiteral("KPXMLNodeLevel")), QStringLiteral("2"));
    // A year is a value to filter by, so opening it also builds its condition, unlike the node
    // above it.
    EXPECT_EQ(built, 1);
    // All rows except number 5, which is dated 2023.
    EXPECT_EQ(rowsOf(bar.m_strWhere), QStringLiteral("1,2,3,4,6"));
    // the same for a month kept as text: its first four and seven characters
    QDomNode textMonth;
    // mon holds text, so the date functions used for signDate cannot serve; the expected nodes are
    // nevertheless the same.
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1_12"), textMonth));
    bar.LoadDynaNodes(QStringLiteral("0_1_12x"), textMonth, QStringLiteral("0_1_12"), 1, built, textMonth, QStringLiteral("0_1_12"), 0);
    EXPECT_EQ(childIds(QStringLiteral("0_1_12xCtnt")), (QStringList{u"0_1_12x_2024"_s, u"0_1_12x_2023"_s}));
    EXPECT_EQ(bar.LoadDynaNodes(QStringLiteral("0_1_12y"), textMonth, QStringLiteral("0_1_12"), 1, built, textMonth, QStringLiteral("0_1_12"), 0), 1);
    EXPECT_EQ(childIds(QStringLiteral("0_1_12yCtnt")), (QStringList{u"0_1_12y_2024-03"_s, u"0_1_12y_2024-06"_s}));
    EXPECT_EQ(rowsOf(bar.m_strWhere), QStringLiteral("1,2,3,4,6"));
    // plain values: ascending, "_" kept apart from the id's separators, markup shown as text, the empty value last
    QDomNode state;
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1_11"), state));
    bar.LoadDynaNodes(QStringLiteral("0_1_11"), state, QStringLiteral("0_1_11"), 1, built, state, QStringLiteral("0_1_11"), 0);
    // In an id "_" separates the levels, so the one inside a_b< is written as "|". The null state
    // of row 5 gives an id that ends in the separator.
    EXPECT_EQ(childIds(QStringLiteral("0_1_11Ctnt")),
              (QStringList{u"0_1_11_1"_s, u"0_1_11_2"_s, u"0_1_11_3"_s, u"0_1_11_a|b<"_s, u"0_1_11_"_s}));
    // KPRecID keeps the true value. Conditions are built from it, so it must not carry the
    // replacement made for the id.
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_11_a|b<"), &page, QStringLiteral("KPRecID")), QStringLiteral("a_b<"));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_11_a|b<"), &page, QStringLiteral("innerText")).trimmed(), QStringLiteral("a_b<"));
    // The title comes from titleForNull of the definition node.
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_11_"), &page, QStringLiteral("innerText")).trimmed(), QStringLiteral("无状态"));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_11_"), &page, QStringLiteral("KPNodeBeLeaf")), QStringLiteral("1"));
    // The list was hidden by display:none in the fixture page, and opening it clears that style.
    EXPECT_EQ(page.style(page.element(QStringLiteral("0_1_11Ctnt")), QStringLiteral("display")), QString());
    // value|title: the value decides; a row of a title without a value is the leaf of the empty value, last
    QDomNode pair;
    // The first field of byField gives the value and the second the title shown with it.
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_1_13"), pair));
    bar.LoadDynaNodes(QStringLiteral("0_1_13"), pair, QStringLiteral("0_1_13"), 1, built, pair, QStringLiteral("0_1_13"), 0);
    const QStringList pairIds = childIds(QStringLiteral("0_1_13Ctnt"));
    ASSERT_FALSE(pairIds.isEmpty());
    EXPECT_EQ(pairIds.last(), QStringLiteral("0_1_13_"));
    // Row 5 has an operator but no state; it must give one entry, not a second empty one beside
    // it.
    EXPECT_EQ(pairIds.count(QStringLiteral("0_1_13_")), 1);
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_13_"), &page, QStringLiteral("KPNodeBeLeaf")), QStringLiteral("1"));
    EXPECT_EQ(page.element(QStringLiteral("0_1_13_Ctnt")), 0);
    // The default title, as this node has no titleForNull.
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_13_"), &page, QStringLiteral("innerText")).trimmed(), QStringLiteral("未指定"));
    // The entry shows the title with the value in parentheses behind it.
    EXPECT_TRUE(GetHtmlElemAttr(QStringLiteral("0_1_13_2"), &page, QStringLiteral("innerHTML")).contains(QStringLiteral(",李四,(2)")));
    // The definition gives 0_1_13 a static child, so each real value can be opened further and
    // needs a list, while the empty value above stays a leaf.
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_1_13_2"), &page, QStringLiteral("KPNodeBeLeaf")), QStringLiteral("0"));
    EXPECT_NE(page.element(QStringLiteral("0_1_13_2Ctnt")), 0);
    // a refresh while opening does not expand only opens (expandWhenOpenMod 0): the list stays as it was
    g_nExpandWhenOpenMod = 0;
    // Emptied first, so that any filling by the next call would be seen.
    page.setAttribute(page.element(QStringLiteral("0_1_11Ctnt")), QStringLiteral("innerHTML"), QString());
    // The last argument, 1, marks the call as a refresh; the calls above opened their nodes with
    // 0.
    bar.LoadDynaNodes(QStringLiteral("0_1_11"), state, QStringLiteral("0_1_11"), 1, built, state, QStringLiteral("0_1_11"), 1);
    EXPECT_TRUE(childIds(QStringLiteral("0_1_11Ctnt")).isEmpty());
    // TearDown does not reset this global, so it is put back here.
    g_nExpandWhenOpenMod = 1;
}

TEST_P(LeftNavCdtnTest, CustomViewChildrenFromTheTableTheNodeNames)
{
    // a custom view (as the construction log is) has no table of its own: its nodes name one
    run(QStringLiteral("create table navLogT (logDate datetime, who text(20));"
                       "insert into navLogT values ('2024-03-05','O''Neil');"
                       "insert into navLogT values ('2024-06-01','甲<乙>');"
                       "insert into navLogT values ('2024-06-02','O''Neil');"
                       "insert into navLogT values ('2023-12-31',null)"));
    // Constructed after the table is filled, although the data is read only when a node is opened.
    CLeftNavBar bar;
    ASSERT_TRUE(bar.m_navDef.LoadXml(QString::fromUtf8(kCdtnDef)));
    bar.SetPageDoc(&page);
    auto childIds = [&](const QString &list) {
        QStringList ids;
        static const QRegularExpression re(QStringLiteral("<a id=\"([^\"]*)\""));
        for (auto it = re.globalMatch(GetHtmlElemAttr(list, &page, QStringLiteral("innerHTML"))); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    };
    QDomNode n;
    int built = -1;
    {
        // In a block of its own, so that the scripted answer ends with this check and does not
        // serve a later box.
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_2_1"), n));
        // 0_2_1 has a byField but no KPDOToLoad, and navC offers no table to fall back on, so
        // there is nothing to read the values from.
        EXPECT_EQ(bar.LoadDynaNodes(QStringLiteral("0_2_1"), n, QStringLiteral("0_2_1"), 2, built, n, QStringLiteral("0_2_1"), 0), 0);
        EXPECT_EQ(boxes.texts(), QStringList{u"定制视图模块的动态节点必须指定KPDOToLoad 属性值！"_s});
    }
    // values of the named table, the empty one last; a value's child condition selects its rows there
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_2_3"), n));
    // 0_2_3 differs from the node above only in naming navLogT.
    bar.LoadDynaNodes(QStringLiteral("0_2_3"), n, QStringLiteral("0_2_3"), 2, built, n, QStringLiteral("0_2_3"), 0);
    // The named table only supplies the values; the list to open still belongs to navC.
    EXPECT_EQ(bar.m_nDOToLoad, 2u);
    // O'Neil stands in two rows and gives one entry.
    EXPECT_EQ(childIds(QStringLiteral("0_2_3Ctnt")), (QStringList{u"0_2_3_O'Neil"_s, u"0_2_3_甲<乙>"_s, u"0_2_3_"_s}));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_2_3_甲<乙>"), &page, QStringLiteral("innerText")).trimmed(), QStringLiteral("甲<乙>"));
    EXPECT_EQ(GetHtmlElemAttr(QStringLiteral("0_2_3_"), &page, QStringLiteral("innerText")).trimmed(), QStringLiteral("未指定"));
    // The values are those of the generated entries, with "" for the row whose who is null.
    for (const char *value : {"O'Neil", "甲<乙>", ""}) {
        SCOPED_TRACE(value);
        const QString id = QStringLiteral("0_2_3_") + QString::fromUtf8(value);
        // The id comes from an element LoadDynaNodes() has just written, so this also checks that
        // its quote and markup survived the way into the page and back.
        ASSERT_TRUE(bar.BuildNodeCdtn(n, id, 1));
        QString w = bar.m_strWhere;
        // Cuts the trailing connector in the same way as rowsOf(), which cannot be used here
        // because it reads navT.
        w.chop(6);
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select count(*) from navLogT where ") + w)) << qPrintable(w);
        QString count;
        rs.GetFldVal(short(0), count);
        // O'Neil has two rows and the other two values one each. For "" the first character is the
        // terminating zero, so it falls under one; a plain comparison with an empty text would
        // miss the null and count none.
        EXPECT_EQ(count, *value == 'O' ? u"2"_s : u"1"_s) << qPrintable(w);
        // the list mode leaves the custom view's text
        ASSERT_TRUE(bar.BuildNodeCdtn(n, id, 0));
        // The empty value gives "who|=||": the place of the value stays, so the item still has
        // three parts.
        EXPECT_EQ(bar.m_szCustomCdtn, QStringLiteral("who|=|%1|").arg(QString::fromUtf8(value)));
    }
    // a date of the named table: years first, descending
    ASSERT_TRUE(bar.FindDefNode(QStringLiteral("0_2_4"), n));
    bar.LoadDynaNodes(QStringLiteral("0_2_4"), n, QStringLiteral("0_2_4"), 2, built, n, QStringLiteral("0_2_4"), 0);
    // The three rows of 2024 give one year, and the row without a name still counts for 2023.
    EXPECT_EQ(childIds(QStringLiteral("0_2_4Ctnt")), (QStringList{u"0_2_4_2024"_s, u"0_2_4_2023"_s}));
}

// Unlike the tests of the page, these run their SQL, so they go through both engines: date
// comparison, quoting and the place of null in a sort can differ between them.
INSTANTIATE_TEST_SUITE_P(Engines, LeftNavCdtnTest, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) {
                             // The returned text becomes the ending of the test's name. GoogleTest
                             // needs these to be unique, so a third engine would need its own name
                             // here instead of falling under Sqlite.
                             return std::string(i.param == DbEngine::Postgres ? "Postgres" : "Sqlite");
                         });
