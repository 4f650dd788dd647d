#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/PageText.h"
#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>

namespace {

// Marks each script so its place in a page's script element can be read.
class PageTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = {g_strStyleCss, g_strCheckJS, g_strFormulaJS, g_strCommonJS, g_strPinyinJS};
        g_strStyleCss = "CSS";
        g_strCheckJS = "[check]";
        g_strFormulaJS = "[formula]";
        g_strCommonJS = "[common]";
        g_strPinyinJS = "[pinyin]";
    }
    void TearDown() override
    {
        g_strStyleCss = saved[0];
        g_strCheckJS = saved[1];
        g_strFormulaJS = saved[2];
        g_strCommonJS = saved[3];
        g_strPinyinJS = saved[4];
    }
    QStringList saved;
};

TEST_F(PageTextTest, ScriptsPerPageKindInTheirOrder)
{
    struct Case {
        KpPageKind kind;
        KpPageTextOptions opt;
        const char *script;
    };
    const Case cases[] = {
        {KpPageKind::Form, {"[hooker]", false, true}, "<script>[check][formula][common][hooker]</script>"},
        {KpPageKind::Form, {"[hooker]", true, true}, "<script>[check][formula][common][hooker][pinyin]</script>"},
        {KpPageKind::Form, {"", true, false}, "<script>[common][pinyin]</script>"},   // modify page, no right
        {KpPageKind::Config, {"[hooker]", true, true}, "<script>[check][formula][common][hooker]</script>"},
        {KpPageKind::Result, {"[hooker]", true, true}, "<script>[common]</script>"},
        {KpPageKind::StatInput, {"[hooker]", true, true}, "<script>[check][common]</script>"},
    };
    for (const Case &c : cases) {
        const KpPageTexts t = KP_PageTexts(c.kind, c.opt);
        EXPECT_EQ(t.style, "<style>CSS</style>");
        EXPECT_EQ(t.script, c.script);
    }
}

TEST(PageText, PinyinOnlyWithAGetSpellField)
{
    EXPECT_TRUE(KP_FieldDefNeedsPinyin("name|func|getSpell|py"));
    EXPECT_FALSE(KP_FieldDefNeedsPinyin("name|func|getSum|py"));
    EXPECT_FALSE(KP_FieldDefNeedsPinyin("getSpell"));
}

TEST(PageText, StartUpFillsTheStyleSheet)
{
    const QString before = g_strStyleCss;
    g_strStyleCss.clear();
    KP_InstallPageTextServices();
    ASSERT_TRUE(bool(KP_Services().buildPageTexts));
    KP_Services().buildPageTexts();
    const QString css = g_strStyleCss;
    g_strStyleCss = before;
    // Every line followed by a line feed and a tab; the rules as written.
    ASSERT_TRUE(css.endsWith("}\n\t"));
    EXPECT_FALSE(css.contains("\n\n"));
    EXPECT_TRUE(css.startsWith(".tdFormTitle { background-color: #e5efec;"));
    EXPECT_TRUE(css.contains(QString::fromUtf8("font-family: 宋体; font-size: 9pt; width: 100%; height: 100%;")));
    EXPECT_TRUE(css.contains("BODY { background-color: #ededed; font-size: 12px;"));
    EXPECT_TRUE(css.contains(".trans_msg { filter: alpha(opacity=100,enabled=1) revealTrans(duration=.2,transition=1) "
                             "blendtrans(duration=.2); }\n\t"));
    // and one of ours: a check box keeps its own size beside the controls that fill their cells
    EXPECT_TRUE(css.contains("INPUT[type=checkbox] { width: 18px; height: 18px;"));
    // and a pop-up menu's line breaks take no room between its block entries
    EXPECT_TRUE(css.contains(".popMenuCss br { display: none; }\n\t"));
    EXPECT_EQ(css.count("\n\t"), 28);
}

} // namespace

// Generated pages of every kind with the texts built at start-up: one style and one script element,
// the scripts in the fixed order, the two cases without pinyin or without the check scripts.
TEST(PageText, GeneratedPagesCarryTheirTextsInOrder)
{
    KP_InstallPageTextServices();
    KP_Services().buildPageTexts();
    struct Case {
        KpPageKind kind;
        bool pinyin, checkScripts;
        QStringList defined, missing;   // functions of the page
        bool lowerSpell;                // the pinyin script's getSpell is the one in force
    };
    const Case cases[] = {
        {KpPageKind::Form, true, true, {"validateDate", "CalcFormulas", "CheckCdtn", "hookerFn", "getSpell"}, {}, true},
        {KpPageKind::Form, false, true, {"validateDate", "CalcFormulas", "getSpell", "CheckCdtn", "hookerFn"}, {}, false},
        {KpPageKind::Form, false, false, {"CheckCdtn", "hookerFn"}, {"validateDate", "CalcFormulas", "getSpell"}, false},
        {KpPageKind::Config, true, true, {"validateDate", "CalcFormulas", "CheckCdtn", "hookerFn"}, {}, false},
        {KpPageKind::Result, true, true, {"onClickTr", "CheckCdtn"}, {"validateDate", "CalcFormulas", "hookerFn"}, false},
        {KpPageKind::StatInput, true, true, {"validateDate", "CheckCdtn"}, {"CalcFormulas", "hookerFn"}, false},
    };
    for (const Case &c : cases) {
        KpPageTextOptions o;
        o.hookerJs = QStringLiteral("function hookerFn(){}\n");
        o.pinyin = c.pinyin;
        o.checkScripts = c.checkScripts;
        const KpPageTexts t = KP_PageTexts(c.kind, o);
        kp::html::DomDocument doc;
        ASSERT_EQ(doc.writePage("<html><head>" + t.style + t.script + "</head><body><form name='frmMain'></form></body></html>"), 1);
        EXPECT_EQ(doc.elementsByTag("script").size(), 1);
        EXPECT_EQ(doc.elementsByTag("style").size(), 1);
        int last = -1;
        for (const QString &f : c.defined) {
            EXPECT_EQ(doc.callScript(f, {}), 1) << f.toStdString();
            const int at = int(t.script.lastIndexOf("function " + f + "("));
            EXPECT_GT(at, last) << f.toStdString();   // in the table's order
            last = at;
        }
        for (const QString &f : c.missing)
            EXPECT_EQ(doc.callScript(f, {}), 0) << f.toStdString();
        EXPECT_EQ(t.script.contains("return kpSpell(str, maxLen).toLowerCase();"), c.lowerSpell);
    }
}
