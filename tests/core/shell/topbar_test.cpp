// The top bar's page and its command dispatch, without a browser.
#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"
#include "core/shell/TopBar.h"
#include "core/data/KpGlobals.h"
#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>

namespace {

class SysInfoHooker : public CKpDOHooker
{
public:
    QStringList hide;
    // Answers 1 for an item named in hide, 0 for the rest and for another command; the empty check
    // guards in.first().
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        return cmd == "topBarCustom" && !in.isEmpty() && hide.contains(in.first()) ? 1 : 0;
    }
};

class Host : public CTopBarHost
{
public:
    QString company = "某某装饰<公司>&";
    int sms = 1, stopped = 0, hosted = 0, reader = 1, key = 1, stopPolls = 0;
    QStringList calls;
    QString GetCompanyName() override { return company; }
    int IsHostedAccount() override { return hosted; }
    int IsSmsSenderConfigured() override { return sms; }
    // Counts stopPolls down first, answering 0 (still running) for that many calls, and then gives
    // stopped. With stopPolls 1 and stopped 1 the answers are 0, 1, 1.
    int IsSmsSenderStopped() override
    {
        if (stopPolls > 0) {
            --stopPolls;
            return 0;
        }
        return stopped;
    }
    void StopSmsSender() override { calls << "StopSmsSender"; }
    void StartSmsSender() override { calls << "StartSmsSender"; }
    int StartScReader() override { calls << "StartScReader"; return reader; }
    int LoadScKeyAndStart() override { calls << "LoadScKeyAndStart"; return key; }
    void RunFrameCommand(const QString &c) override { calls << c; }
};

class TopBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The index is the object's id: kpUser sits at 3, the value given to g_nUserDOID below.
        // Entry 0 stays blank.
        va[1].doName = "sysInfo";
        va[1].hooker = &sys;
        va[2].doName = "DataBackup";
        // granted starts as zero from the array's initializer, so a bit set in controlled is a
        // right the user lacks until a test grants it.
        va[2].controlled = 0x001;
        va[3].doName = "kpUser";
        va[3].controlled = 0x7FF;
        // The catalogue works on this very array, not a copy, which is why tests can change
        // granted later; TearDown must therefore detach it before the fixture goes.
        KP_SetCatalog(4, 0, va, nullptr, nullptr);
        savedUserDO = g_nUserDOID;
        g_nUserDOID = 3;
        g_strCurrUserName = "张三<b>";
        g_strAppPath = "/app";
        g_nDbKind = 0;
        bar.SetHost(&host);
    }
    void TearDown() override
    {
        va[1].hooker = nullptr;
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        g_nUserDOID = savedUserDO;
    }
    // A fixed moment with one-digit hour, minute and second, so that zero padding shows: it must
    // appear as 09:05:07.
    QString page() { return bar.BuildPage(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7))); }

    _VIEW_ATTR_ va[4] = {};
    SysInfoHooker sys;
    Host host;
    CTopBar bar;
    quint32 savedUserDO = 0;
};

TEST_F(TopBarTest, PageHeadingNamesAndEscaping)
{
    kp::html::DomDocument d;
    ASSERT_EQ(d.writePage(page()), 1);
    // innerText gives the text after the parser has resolved entities, so the raw company name
    // comes back; the user name below is compared in its escaped source form.
    EXPECT_EQ(d.attribute(d.element("productName"), "innerText"), "某某装饰<公司>&");
    EXPECT_EQ(d.attribute(d.element("currDate"), "innerText"), "2026年12月15日 星期二 ");
    EXPECT_EQ(d.attribute(d.element("currTime"), "innerText"), "09:05:07");
    EXPECT_TRUE(page().contains("当前登录用户:张三&lt;b&gt;</font>"));
    EXPECT_TRUE(page().contains("src='/app\\interface\\image\\logo.gif' id='imgLogo'"));
    // The script's folder literal has its backslashes doubled.
    EXPECT_TRUE(page().contains("'/app\\\\interface\\\\image\\\\runingState.gif'"));
    EXPECT_TRUE(d.callScript("fSetCurrTime", {}) == 1);
    EXPECT_TRUE(d.callScript("OnChgEquipState", {"SMSSenderStateImg", "1"}) == 1);
    // With no company name the heading falls back to g_strProductTitle.
    host.company.clear();
    g_strProductTitle = "产品";
    ASSERT_EQ(d.writePage(page()), 1);
    EXPECT_EQ(d.attribute(d.element("productName"), "innerText"), "产品");
}

TEST_F(TopBarTest, LinksFollowRightsHookerDatabaseAndDevices)
{
    // Compares the quoted attribute whole, so "exit" cannot match a longer name. The page is built
    // anew per call and shows changes to va, host or sys at once.
    auto has = [&](const char *href) { return page().contains(QStringLiteral("href='%1'").arg(href)); };
    // No rights on backup and users, a Jet database, a configured sender that runs.
    EXPECT_FALSE(has("dataBackup"));
    EXPECT_FALSE(has("kpUser"));
    EXPECT_TRUE(has("OLUpd"));
    EXPECT_TRUE(has("aboutSW"));
    EXPECT_TRUE(has("mdfyPwd") && has("closeAllwin") && has("logout") && has("exit"));
    EXPECT_TRUE(page().contains("id='SMSSenderState' ><img  id='SMSSenderStateImg'  src='/app\\interface\\image\\runingState.gif'"));
    EXPECT_TRUE(page().contains("id='SCReaderState' ><img  id='SCReaderStateImg' src='/app\\interface\\image\\stopState.gif'"));

    // One granted bit inside the controlled mask is enough for the link: 0x001 for the backup,
    // 0x004 out of 0x7FF for the users.
    va[2].granted = 0x001;
    va[3].granted = 0x004;
    EXPECT_TRUE(has("dataBackup"));
    EXPECT_TRUE(has("kpUser"));
    host.hosted = 1;
    EXPECT_FALSE(has("dataBackup"));

    sys.hide = {"hideAbout", "hideOLUpd"};
    EXPECT_FALSE(has("aboutSW"));
    EXPECT_FALSE(has("OLUpd"));
    sys.hide.clear();
    g_nDbKind = 3;
    EXPECT_FALSE(has("OLUpd"));   // never on the network database

    // Hidden devices stay in the page with display:none, and their images still follow the state:
    // sender stopped, reader connected.
    host.sms = 0;
    host.stopped = 1;
    bar.m_bReaderHidden = 1;
    bar.m_bReaderConn = 1;
    EXPECT_TRUE(page().contains("id='SMSSenderState' style='display:none;'><img  id='SMSSenderStateImg'  src='/app\\interface\\image\\stopState.gif'"));
    EXPECT_TRUE(page().contains("id='SCReaderState' style='display:none;'><img  id='SCReaderStateImg' src='/app\\interface\\image\\runingState.gif'"));
    // The last command link has no blanks after it.
    EXPECT_TRUE(page().contains("topExit.gif'>退出</a></font></td>"));
}

TEST_F(TopBarTest, CommandDispatch)
{
    // cancel is the wanted return value, true stopping the navigation; call is the one frame
    // command expected, null for none. Script addresses and plain about:blank pass, while a
    // command may come bare or after "about:" or "about:blank", and KPHELP runs kpHelp despite its
    // letter case.
    struct Case { const char *url; bool cancel; const char *call; } cases[] = {
        {"javascript:OnSetModShow()", false, nullptr},
        {"JAVASCRIPT:x", false, nullptr},
        {"about:blank", false, nullptr},
        {"about:blankexit", true, "exit"},
        {"about:exit", true, "exit"},
        {"exit", true, "exit"},
        {"about:KPHELP", true, "kpHelp"},
        {"about:setModShow", true, "setModShow"},
        {"about:collapseAll", true, "collapseAll"},
        {"about:toggle", true, "toggle"},
        {"about:kpUser", true, "kpUser"},
        {"about:dataBackup", true, "dataBackup"},
        {"about:closeAllwin", true, "closeAllwin"},
        {"about:closeAllwindows", true, nullptr},   // compared whole: unknown, refused
        {"about:mdfyPwd", true, "mdfyPwd"},
        {"about:logout", true, "logout"},
        {"about:OLUpd", true, "OLUpd"},
        {"about:aboutSW", true, "aboutSW"},
        {"about:blankunknown", true, nullptr},
        {"http://example.com/", true, nullptr},
    };
    for (const Case &c : cases) {
        host.calls.clear();
        EXPECT_EQ(bar.OnBeforeNavigate2(c.url, {}, {}, 0, {}), c.cancel) << c.url;
        EXPECT_EQ(host.calls, c.call ? QStringList{c.call} : QStringList{}) << c.url;
    }
}

TEST_F(TopBarTest, DevicesWithoutAPage)
{
    // The card reader comes back: its link shown, the state stored for the next page.
    EXPECT_TRUE(bar.OnBeforeNavigate2("about:reConnSCReader", {}, {}, 0, {}));
    // The order matters: the reader is started first, and the key is loaded only after the reader
    // answered 1.
    EXPECT_EQ(host.calls, QStringList({"StartScReader", "LoadScKeyAndStart"}));
    EXPECT_EQ(bar.m_bReaderHidden, 0);
    EXPECT_EQ(bar.m_bReaderConn, 1);
    host.calls.clear();
    // A reader that does not start ends the sequence: no key is loaded, the link is hidden and the
    // state is disconnected.
    host.reader = 0;
    bar.OnBeforeNavigate2("about:reConnSCReader", {}, {}, 0, {});
    EXPECT_EQ(host.calls, QStringList({"StartScReader"}));
    EXPECT_EQ(bar.m_bReaderHidden, 1);
    EXPECT_EQ(bar.m_bReaderConn, 0);
    // The sender is restarted only once it reports stopped.
    host.calls.clear();
    host.stopped = 1;
    // The first poll still says running and the next one says stopped; a count of 0 afterwards
    // proves that the bar did ask.
    host.stopPolls = 1;
    bar.OnBeforeNavigate2("about:reStartSMSSender", {}, {}, 0, {});
    EXPECT_EQ(host.calls, QStringList({"StopSmsSender", "StartSmsSender"}));
    EXPECT_EQ(host.stopPolls, 0);
    // Messages of the sender without a page only store nothing and call no script.
    EXPECT_EQ(bar.OnChgEquipState(1, 0), 0);
    EXPECT_EQ(bar.OnDisEquipState(1, 0), 0);
}

} // namespace
