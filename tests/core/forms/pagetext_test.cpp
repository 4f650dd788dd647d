#include "core/app/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/PageText.h"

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
    EXPECT_TRUE(css.contains("BODY { background-color: #ededed; font-size: 12.px;"));
    EXPECT_TRUE(css.contains(".trans_msg { filter: alpha(opacity=100,enabled=1) revealTrans(duration=.2,transition=1) "
                             "blendtrans(duration=.2); }\n\t"));
    EXPECT_EQ(css.count("\n\t"), 26);
}

} // namespace
