/*
 * Checks the HTML of a statistic's input and result pages and the decoding of the links used in
 * them. The page builders get a data object index and read its caption, rights and hooker from the
 * catalog on each call, so the tests change the catalog entry and build the page again. A hooker
 * can put in its own head, title and buttons. A link arrives as a URL, is cut down to a command
 * and is then mapped to a page number.
 */
#include "core/base/KpDOHooker.h"
#include "core/forms/PageText.h"
#include "core/views/StatPages.h"
#include "tests/core/forms/fhelp_fixture.h"

#include <gtest/gtest.h>

namespace statpages_test {
using fhelp::F;

// Supplies a head, a title and a help button. For every other button it returns 0, which leaves
// the page's standard one, such as exit, in place.
class PageHooker : public CKpDOHooker
{
public:
    int print = 1;
    int ProvideQryPrint() override { return print; }
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override
    {
        EXPECT_EQ(page, QStringLiteral("query"));
        if (button != QLatin1String("help"))
            return 0;
        id = 7;
        image = QStringLiteral("img\\help.gif");
        text = QString::fromUtf8("帮助");
        return 1;
    }
    int SetBillInpHead(_st_dhAddInfoParam *p) override
    {
        p->bWrap = 1;
        p->strText = QStringLiteral("HEAD");
        return 1;
    }
    int SetBillInpTitle(_st_dhAddInfoParam *p) override
    {
        p->strText = QStringLiteral("TITLE");
        return 1;
    }
};

class StatPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is a global that ends up in the image addresses, so it is saved here and put
        // back for the tests that follow.
        savedApp = g_strAppPath;
        g_strAppPath = QStringLiteral("/opt/kp");
        cat.add(1, "v_cashMonthStat", {F("month", "varchar", "月份")}, "现金月统计");
    }
    void TearDown() override
    {
        // The tests point this at a hooker on their own stack, which is gone by now.
        cat.va[1].hooker = nullptr;
        g_strAppPath = savedApp;
    }
    fhelp::Catalog cat;
    QString savedApp;
};

TEST_F(StatPagesTest, ButtonsFollowTheRights)
{
    const QString stat = QString::fromUtf8("&nbsp;统计</a>");
    const QString exp = QString::fromUtf8("导出</a>");
    const QString prn = QString::fromUtf8("打印</a>");
    struct Case {
        quint32 controlled, granted;
        bool stat, exp, prn;
    };
    // A right holds when its bit is not controlled or is granted. Bit 0x40 brings the export
    // button and 0x20 the print button; the statistic button shows if 0x04 or either of these two
    // holds. In the last row 0x20 is free, so print appears and brings the statistic button with
    // it.
    const Case cases[] = {
        {0, 0, true, true, true},
        {0x08 | 0x02 | 0x04 | 0x20 | 0x40, 0, false, false, false},
        {0x08 | 0x02 | 0x04 | 0x20 | 0x40, 0x04, true, false, false},
        {0x08 | 0x02 | 0x04 | 0x20 | 0x40, 0x40, true, true, false},
        {0x08 | 0x02 | 0x04 | 0x20 | 0x40, 0x20, true, false, true},
        {0x08 | 0x02 | 0x04 | 0x40, 0, true, false, true},  // 0x20 not controlled
    };
    for (const Case &c : cases) {
        cat.va[1].controlled = c.controlled;
        cat.va[1].granted = c.granted;
        const QString input = KP_StatInputPageHtml(1, QString());
        const QString result = KP_StatResultPageHtml(1, QStringLiteral("x"), QString());
        EXPECT_EQ(input.contains(stat), c.stat) << c.controlled << "/" << c.granted;
        // Clear and exit do not depend on the rights, so they are expected in every case.
        EXPECT_TRUE(input.contains(QString::fromUtf8("&nbsp;清空</a>")));
        EXPECT_TRUE(input.contains(QString::fromUtf8("退出</a></p>")));
        EXPECT_EQ(result.contains(exp), c.exp) << c.controlled << "/" << c.granted;
        EXPECT_EQ(result.contains(prn), c.prn) << c.controlled << "/" << c.granted;
    }
}

TEST_F(StatPagesTest, InputPageWithAndWithoutAHooker)
{
    QString input = KP_StatInputPageHtml(1, QStringLiteral("<script>function onQueryVerify(){}</script>"));
    EXPECT_TRUE(input.startsWith(QString::fromUtf8("<html><head>\n<title>现金月统计</title>\n")));
    EXPECT_TRUE(input.contains(QStringLiteral("<style>\n") + BuildPageCss() + QStringLiteral("</style>\n")));
    EXPECT_TRUE(input.contains(QString::fromUtf8("<input type=hidden name=currMode value='input'><br><br>\n<table")));
    EXPECT_TRUE(input.contains(QString::fromUtf8("colspan=4  vAlign=center>\n<DIV align=center>现金月统计</DIV>\n")));
    // On the input page the script text goes into the body, just before the idQuery block; the
    // result page puts it at the end of the head.
    EXPECT_TRUE(input.contains(QString::fromUtf8("<br><br>\n<script>function onQueryVerify(){}</script><div id='idQuery'")));
    EXPECT_TRUE(input.contains(QString::fromUtf8("<a href='javascript:onStat(1,1)'>普通统计</a>")));
    EXPECT_TRUE(input.contains(QStringLiteral("src='/opt/kp\\interface\\image\\stat.gif'")));
    EXPECT_TRUE(input.endsWith(QStringLiteral("initToolTips();\n</script>\t\n</form></body></html>")));

    PageHooker h;
    // The hooker's head takes the place of the two line breaks before the table, and its title
    // that of the caption. The title cell's colspan follows colsPerRow.
    cat.va[1].hooker = &h;
    cat.blk(1)->colsPerRow = 2;
    input = KP_StatInputPageHtml(1, QString());
    EXPECT_TRUE(input.contains(QStringLiteral("value='input'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                                              "<font class='headAndFootAddInfo'>HEAD</font><table")));
    EXPECT_TRUE(input.contains(QStringLiteral("colspan=2  vAlign=center>\n<DIV align=center>TITLE</DIV>\n")));
}

TEST_F(StatPagesTest, ResultPageWritesTheConditionAndTheHookersButtons)
{
    PageHooker h;
    cat.va[1].hooker = &h;
    // The condition is taken as finished HTML and its tags come out unchanged, so plain text has
    // to be escaped before it is passed in.
    QString page = KP_StatResultPageHtml(1, QStringLiteral("<b>x</b>"), QStringLiteral("<script>js</script>"));
    EXPECT_TRUE(page.contains(QStringLiteral("</script><script>js</script></head><body")));
    EXPECT_TRUE(page.contains(QString::fromUtf8("统计条件(<u>K</u>)：<b>x</b></a>")));
    // The hooker's help button sits before the exit button; no standard help button.
    EXPECT_TRUE(page.contains(QString::fromUtf8("<a href='ctmID?7' ><img src='/opt/kp\\img\\help.gif' border=0 "
                                                "align=center>&nbsp;帮助</a>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                                                "<a href='javascript:onExit()'>")));
    EXPECT_TRUE(page.contains(QString::fromUtf8("打印</a>")));
    // The hooker is asked again for each page, so a 0 removes the print button from the next one.
    h.print = 0;
    page = KP_StatResultPageHtml(1, QStringLiteral("x"), QString());
    EXPECT_FALSE(page.contains(QString::fromUtf8("打印</a>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</form>\n</body>\n</html>\n")));
}
} // namespace statpages_test

TEST(StatPages, NavigationCommands)
{
    struct Case {
        const char *url, *cmd;
        int page;
    };
    // The prefix is matched without regard to case, and "about:blank" has to be tried before the
    // bare "about:", or "about:blankstat?1;3" would leave "blankstat?1;3". Other URLs pass
    // unchanged. A stat? command gives page 5, an empty one or backtoinput page 1, the remaining
    // ones 0.
    const Case cases[] = {
        {"about:blank", "", 1},
        {"ABOUT:BLANK", "", 1},
        {"about:blankstat?1;3", "stat?1;3", 5},
        {"about:blankbacktoinput", "backtoinput", 1},
        {"about:stat?0;1", "stat?0;1", 5},
        {"about:blankrefresh", "refresh", 0},
        {"file:///x.htm", "file:///x.htm", 0},
    };
    for (const Case &c : cases) {
        const QString cmd = KP_StatNavCommand(QString::fromLatin1(c.url));
        EXPECT_EQ(cmd, QString::fromLatin1(c.cmd)) << c.url;
        EXPECT_EQ(KP_StatNavPage(cmd), c.page) << c.url;
    }
}
