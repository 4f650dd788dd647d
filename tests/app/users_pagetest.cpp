// The roles and users in the real main frame with the catalogue, on SQLite and PostgreSQL: the core's
// own hooker and rights tree on both objects, their lists opened from the frame, a role and a user
// entered with rights, opened from the list, their rights changed on the tree and deleted, the initial
// manager kept (neither deleted nor stripped of the user rights); the password never in a list; the
// attendance terminals' rights given on the tree under 基本信息 and holding at the next login.
#include "app/MainFrame.h"
#include "core/base/KpUserHooker.h"
#include "core/shell/DlgLogin.h"
#include "core/forms/FormEnv.h"
#include "core/shell/KpCoreApp.h"
#include "core/devices/SmsClient.h"
#include "core/views/ConfigView.h"
#include "core/views/SingleTableView.h"
#include "tests/app/FramePageTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace users_pagetest {

using kp::test::MessageBoxScript;
using kp::test::SaveScreenshot;
using kp::test::SettlePage;
using namespace Qt::StringLiterals;

constexpr quint32 DO_SYSINFO = 417, DO_ROLE = 418, DO_USER = 419, DO_TERMINALS = 447;

class UsersPage : public kp::test::FramePageTest
{
protected:
    void SetUp() override
    {
        SetUpFrame(u"userspage"_s,
                   {u"delete from kpRole"_s, u"delete from kpRoleRights"_s, u"delete from kpUser where userID<>'admin'"_s,
                    u"delete from kpRights where userId<>'admin'"_s},
                   {DO_SYSINFO, DO_ROLE, DO_USER}, 1280, 900);
        if (IsSkipped() || HasFatalFailure())
            return;
        if (pg())
            g_nRunMode = 1;
        KP_SetCoreTemplate(KP_VK_CONFIG, new CKpCoreMDTemplate(KP_VK_CONFIG, u"CConfigView"_s));
        // the core's hookers and the rights tree of both objects, as the program's start builds them
        core = std::make_unique<CKpCoreApp>();
        savedDO = {g_nUserDOID, g_nRoleDOID};
        g_nUserDOID = DO_USER;
        g_nRoleDOID = DO_ROLE;
        g_arrViewAttr[DO_USER].hooker = &userHooker;
        g_arrViewAttr[DO_ROLE].hooker = &roleHooker;
        ASSERT_EQ(core->LoadUserDOInfo(), 1);
        // the program's product: projects are the branch object
        programEnv.soDOID = 50;
        programEnv.showCapsSum = 1;
        KP_SetFormEnv(&programEnv);
        logFrom = QFile(log->GetPath()).size();
    }
    void TearDown() override
    {
        closeAll();
        KP_SetFormEnv(nullptr);
        KP_SetCoreTemplate(KP_VK_CONFIG, nullptr);
        core.reset();
        FramePageTest::TearDown();
        g_arrViewAttr[DO_USER].hooker = nullptr;
        g_arrViewAttr[DO_ROLE].hooker = nullptr;
        g_nUserDOID = savedDO.first;
        g_nRoleDOID = savedDO.second;
        if (loggedIn) {
            for (auto &va : g_arrViewAttr)
                va.granted = 0;
            for (auto &m : g_arrKpModule)
                m.permitted = 0;
        }
    }
    // The user's rights as the login loads them (own rows, then those of the user's roles).
    void logInAs(const QString &userId, const QString &name)
    {
        closeAll();
        loggedIn = true;
        g_strCurrUserID = userId;
        g_strCurrUserName = name;
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(u"select doName,rights from kpRights where userId='%1'"_s.arg(userId)));
        QString roleProjects;
        ASSERT_EQ(CDlgLogin::LoadUserRights(&rs, roleProjects), 1);
    }
    // A new user's sign-in fields as the administrator types them.
    void typeUser(CCtrlAndWBView *v, const QString &id, const QString &name)
    {
        typeInto(v, "userID", id);
        typeInto(v, "password", u"Abc12345"_s);
        typeInto(v, "userName", name);
    }
    // The navigation bar's page as the login builds it, the module and group nodes clicked open.
    CLeftNavBar *navOpenedAt(const QStringList &nodes)
    {
        CLeftNavBar *bar = loadNavBar();
        if (bar)
            clickNodes(bar, nodes);
        return bar;
    }
    CKpMainFrame *makeFrame() override { return programFrameWithBars(); }
    QString logSince() const
    {
        QFile f(log->GetPath());
        if (!f.open(QIODevice::ReadOnly) || f.size() <= logFrom)
            return QString();
        f.seek(logFrom);
        return QString::fromLocal8Bit(f.readAll());
    }
    static QStringList titles(CCtrlAndWBView *v)
    {
        QStringList out;
        for (int c = 0; c < v->GetList()->GetColumnCount(); ++c)
            out << v->GetList()->GetColInfo(c)->title;
        return out;
    }
    static int rowShowing(CCtrlAndWBView *v, const QString &text)
    {
        for (int r = 0; r < v->GetList()->GetItemCount(); ++r)
            if (listRowShows(v, r, text))
                return r;
        return -1;
    }
    static void tick(CCtrlAndWBView *v, const QString &box, bool on)
    {
        EXPECT_EQ(js(v, u"(function(){var b=frmMain.elements['%1']; if(!b) return 'none'; if(b.checked!=%2) b.click(); return b.value;})()"_s
                            .arg(box, on ? u"true"_s : u"false"_s)),
                  on ? u"1"_s : u"."_s)
            << qPrintable(box);
    }
    // Deletes the list's row showing `text`; the boxes shown, the question answered OK.
    QStringList deleteRow(CCtrlAndWBView *v, const QString &text)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const int row = rowShowing(v, text);
        EXPECT_GE(row, 0) << qPrintable(text);
        CAdvListCtrl *list = v->GetList();
        list->CheckItem(quint32(row), 1);
        js(v, u"onDelete()"_s);
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 2; }, kp::test::kPageIdleCapMs)) << "no message";
        SettlePage();
        return boxes.texts();
    }
    // Saves the modify page; the boxes shown, answered OK.
    QStringList saveShown(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs)) << "no message";
        SettlePage();
        return boxes.texts();
    }

    std::unique_ptr<CKpCoreApp> core;
    CKpUserHooker userHooker{1}, roleHooker{0};
    std::pair<quint32, quint32> savedDO;
    bool loggedIn = false;
    qint64 logFrom = 0;
    KpFormEnv programEnv;
};

TEST_P(UsersPage, RolesAreListedEditedOnTheTreeAndDeleted)
{
    MessageBoxScript none;
    auto *v = openDO<CSingleTableView>(DO_ROLE, "roleId");
    ASSERT_TRUE(v);
    typeInto(v, "roleId", u"R01"_s);
    // a name past its 50 bytes: the message names the field
    typeInto(v, "roleName", QString(26, QChar(0x6750)));
    EXPECT_EQ(saveShown(v), QStringList{u"角色名称的内容不能超过 50 个字节（每个汉字占两个字节）"_s});
    EXPECT_EQ(js(v, u"document.activeElement ? document.activeElement.name : ''"_s), u"roleName"_s);
    typeInto(v, "roleName", u"材料员"_s);
    tick(v, u"add_staff"_s, true);
    tick(v, u"qry_staff"_s, true);
    saveAndStay(v);
    EXPECT_EQ(table(u"select doName,rights from kpRoleRights where roleId='R01'"_s), QStringList{u"staff|9"_s});

    const int listed = queryAll(v);
    EXPECT_EQ(none.count(), 0) << qPrintable(none.texts().join(u'|'));
    EXPECT_TRUE(logSince().isEmpty()) << qPrintable(logSince());
    ASSERT_EQ(listed, 1);
    EXPECT_TRUE(listRowShows(v, 0, u"材料员"_s));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_role_list"_s)));
    openRow(v, 0);
    // the tree shows the stored rights
    EXPECT_EQ(js(v, u"frmMain.elements['add_staff'].checked+'/'+frmMain.elements['qry_staff'].checked+'/'+frmMain.elements['del_staff'].checked"_s),
              u"true/true/false"_s);
    tick(v, u"del_staff"_s, true);
    tick(v, u"add_staff"_s, false);
    typeInto(v, "roleName", u"材料主管"_s);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_role_modify"_s)));
    saveModified(v);
    EXPECT_EQ(table(u"select doName,rights from kpRoleRights where roleId='R01'"_s), QStringList{u"staff|10"_s});
    EXPECT_EQ(rows(u"select roleName from kpRole where roleId='R01'"_s), QStringList{u"材料主管"_s});

    ASSERT_EQ(queryAll(v), 1);
    const QStringList shown = deleteRow(v, u"材料主管"_s);
    EXPECT_EQ(shown.value(0), u"记录被删除后无法恢复，确定要删除选中的记录吗？"_s) << qPrintable(shown.join(u'|'));
    EXPECT_EQ(rows(u"select count(*) from kpRole"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from kpRoleRights"_s), QStringList{u"0"_s});
    expectNoScriptErrors(v);
}

TEST_P(UsersPage, UsersAreListedWithoutPasswordsAndTheManagerIsKept)
{
    MessageBoxScript none;
    auto *v = openDO<CSingleTableView>(DO_USER, "userID");
    ASSERT_TRUE(v);
    typeUser(v, u"zhang"_s, u"张三"_s);
    tick(v, u"add_customer"_s, true);
    saveAndStay(v);
    EXPECT_EQ(table(u"select doName,rights from kpRights where userId='zhang'"_s), QStringList{u"customer|1"_s});
    const QString digest = rows(u"select password from kpUser where userID='zhang'"_s).value(0);
    ASSERT_FALSE(digest.isEmpty());

    const int listed = queryAll(v);
    EXPECT_EQ(none.count(), 0) << qPrintable(none.texts().join(u'|'));
    EXPECT_TRUE(logSince().isEmpty()) << qPrintable(logSince());
    ASSERT_EQ(listed, 2);
    // no column shows the password or its digest
    EXPECT_FALSE(titles(v).contains(u"密码"_s)) << qPrintable(titles(v).join(u','));
    for (int r = 0; r < v->GetList()->GetItemCount(); ++r)
        EXPECT_FALSE(listRowShows(v, r, digest));
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_user_list"_s)));

    // the user's rights changed on the tree
    int row = rowShowing(v, u"张三"_s);
    ASSERT_GE(row, 0);
    openRow(v, row);
    EXPECT_EQ(js(v, u"frmMain.elements['add_customer'].checked+'/'+frmMain.elements['upd_customer'].checked"_s), u"true/false"_s);
    // the input page keeps its password entry, masked
    EXPECT_EQ(js(v, u"frmMain.elements['password'] ? frmMain.elements['password'].type : 'none'"_s), u"password"_s);
    tick(v, u"upd_customer"_s, true);
    saveModified(v);
    EXPECT_EQ(table(u"select doName,rights from kpRights where userId='zhang'"_s), QStringList{u"customer|5"_s});

    // the initial manager keeps the user rights
    ASSERT_EQ(queryAll(v), 2);
    row = rowShowing(v, u"admin"_s);
    ASSERT_GE(row, 0);
    openRow(v, row);
    tick(v, u"add_kpUser"_s, false);
    tick(v, u"upd_kpUser"_s, false);
    const QStringList refused = saveShown(v);
    EXPECT_TRUE(logSince().isEmpty()) << qPrintable(logSince());
    EXPECT_EQ(refused.value(0), u"这是最后一名能够添加或修改【用户与权限】的用户，不能把该用户的这两项权限取消掉！"_s);
    EXPECT_EQ(rows(u"select rights from kpRights where userId='admin' and doName='kpUser'"_s), QStringList{u"2047"_s});

    // and cannot be deleted; the other user can
    closeAll();
    v = openDO<CSingleTableView>(DO_USER, "userID");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 2);
    QStringList shown = deleteRow(v, u"admin"_s);
    EXPECT_TRUE(shown.contains(u"不能删除最后一名能够操作【用户与权限】的用户！"_s)) << qPrintable(shown.join(u'|'));
    EXPECT_EQ(rows(u"select count(*) from kpUser where userID='admin'"_s), QStringList{u"1"_s});
    ASSERT_EQ(queryAll(v), 2);
    shown = deleteRow(v, u"张三"_s);
    EXPECT_EQ(shown.value(0), u"记录被删除后无法恢复，确定要删除选中的记录吗？"_s) << qPrintable(shown.join(u'|'));
    EXPECT_EQ(rows(u"select count(*) from kpUser where userID='zhang'"_s), QStringList{u"0"_s});
    EXPECT_EQ(rows(u"select count(*) from kpRights where userId='zhang'"_s), QStringList{u"0"_s});
    expectNoScriptErrors(v);
}

TEST_P(UsersPage, TheCardKeyIsTypedMaskedAndChecked)
{
    const QString key = u"{00112233-4455-6677-8899-AABBCCDDEEFF}"_s;
    auto *v = openDO<CConfigView>(DO_SYSINFO, "scKey");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"frmMain.scKey.type+'/'+frmMain.scKey.value"_s), u"password/"_s);
    for (const char *typed : {"00112233-4455-6677-8899-AABBCCDDEEFF", "{00112233445566778899AABBCCDDEEFF}", "{00112233-4455-6677-8899-AABBCCDDEEFG}"}) {
        SCOPED_TRACE(typed);
        typeInto(v, "scKey", QString::fromLatin1(typed));
        const QStringList shown = saveShown(v);
        EXPECT_EQ(shown, QStringList{u"“一卡通密钥”的格式不正确！\n\n应为花括号括起的 GUID，例如 {00112233-4455-6677-8899-AABBCCDDEEFF}"_s});
        EXPECT_EQ(js(v, u"document.activeElement ? document.activeElement.name : ''"_s), u"scKey"_s);
        EXPECT_EQ(rows(u"select count(*) from sysInfo where scKey is not null and scKey<>''"_s), QStringList{u"0"_s});
    }
    typeInto(v, "scKey", key);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_sysinfo_cardkey"_s)));
    EXPECT_EQ(saveShown(v).value(0), u"保存成功！"_s);
    // stored protected: the reader gets it back, no list, statement or log holds it in clear
    const QString stored = rows(u"select scKey from sysInfo"_s).value(0);
    EXPECT_NE(stored, key);
    QString clear;
    EXPECT_TRUE(UnprotectSmsPwd(stored, clear));
    EXPECT_EQ(clear, key);
    EXPECT_FALSE(logSince().contains(u"AABBCCDDEEFF"_s)) << qPrintable(logSince());
    EXPECT_EQ(rows(u"select count(*) from _tq_opLog where billID like '%AABBCCDDEEFF%'"_s), QStringList{u"0"_s});
    // opened again the page shows no stored key; saving another field keeps it
    closeAll();
    v = openDO<CConfigView>(DO_SYSINFO, "scKey");
    ASSERT_TRUE(v);
    EXPECT_EQ(js(v, u"frmMain.scKey.type+'/'+frmMain.scKey.value"_s), u"password/"_s);
    typeInto(v, "corpName", u"蓝湾装饰"_s);
    EXPECT_EQ(saveShown(v).value(0), u"保存成功！"_s);
    EXPECT_EQ(rows(u"select scKey from sysInfo"_s).value(0), stored);
    expectNoScriptErrors(v);
}

// 考勤机信息 has its boxes under 基本信息 like its neighbours: a role given them lets its user keep the
// terminals from the node; a user without them sees no node and is refused the object.
TEST_P(UsersPage, TerminalRightsAreGivenOnTheTreeUnderBaseInformation)
{
    auto *v = openDO<CSingleTableView>(DO_ROLE, "roleId");
    ASSERT_TRUE(v);
    // the data object's box stands in the 基本信息 section, with all eleven right boxes
    EXPECT_EQ(js(v, u"(function(){var b=frmMain.elements['attMachineInfo']; return b ? b.getAttribute('kpParentName')+'/'+b.getAttribute('kpModCount') : 'none';})()"_s),
              u"separater_基本信息/11"_s);
    EXPECT_EQ(js(v, u"(function(){var n=0; for (var e of frmMain.elements) if (e.getAttribute('kpParentName')=='attMachineInfo') ++n; return String(n);})()"_s),
              u"11"_s);
    typeInto(v, "roleId", u"R02"_s);
    typeInto(v, "roleName", u"考勤管理员"_s);
    // the module's box ticks and clears it with the others
    tick(v, u"separater_基本信息"_s, true);
    EXPECT_EQ(js(v, u"frmMain.elements['attMachineInfo'].checked+'/'+frmMain.elements['custType'].checked"_s), u"true/true"_s);
    tick(v, u"separater_基本信息"_s, false);
    EXPECT_EQ(js(v, u"frmMain.elements['attMachineInfo'].checked+'/'+frmMain.elements['add_attMachineInfo'].checked"_s), u"false/false"_s);
    tick(v, u"attMachineInfo"_s, true);
    EXPECT_EQ(js(v, u"frmMain.elements['add_attMachineInfo'].checked+'/'+frmMain.elements['del_attMachineInfo'].checked"_s), u"true/true"_s);
    js(v, u"frmMain.elements['attMachineInfo'].scrollIntoView({block:'center'})"_s);
    EXPECT_TRUE(pumpUntil([&] { return js(v, u"String(window.scrollY > 0)"_s) == u"true"_s; }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_role_terminals"_s)));
    saveAndStay(v);
    EXPECT_EQ(table(u"select doName,rights from kpRoleRights where roleId='R02'"_s), QStringList{u"attMachineInfo|2047"_s});
    // opened again the tree shows them
    closeAll();
    v = openDO<CSingleTableView>(DO_ROLE, "roleId");
    ASSERT_TRUE(v);
    ASSERT_EQ(queryAll(v), 1);
    openRow(v, 0);
    EXPECT_EQ(js(v, u"frmMain.elements['attMachineInfo'].checked+'/'+frmMain.elements['upd_attMachineInfo'].checked"_s), u"true/true"_s);
    expectNoScriptErrors(v);

    // two users of 基本信息: 李四 holds only the role, 赵六 only the customer types
    closeAll();
    v = openDO<CSingleTableView>(DO_USER, "userID");
    ASSERT_TRUE(v);
    typeUser(v, u"li"_s, u"李四"_s);
    typeInto(v, "roleName", u"考勤管理员"_s);
    saveAndContinue(v);
    typeUser(v, u"zhao"_s, u"赵六"_s);
    tick(v, u"custType"_s, true);
    saveAndStay(v);
    EXPECT_EQ(table(u"select userId,doName from kpRights where userId in ('li','zhao') order by userId"_s),
              QStringList{u"zhao|custType"_s});

    // 李四 keeps the terminals from their node: added, changed and deleted
    logInAs(u"li"_s, u"李四"_s);
    EXPECT_EQ(g_arrViewAttr[DO_TERMINALS].granted, KP_RIGHT_MASK);
    EXPECT_EQ(g_arrKpModule[10].permitted, 1); // through the terminals alone
    CLeftNavBar *bar = navOpenedAt({u"10"_s, u"10_4"_s});
    ASSERT_TRUE(bar);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_terminals_node"_s)));
    barJs(bar, u"document.getElementById('10_4_447').click()"_s);
    ASSERT_TRUE(pumpUntil([&] { return frame->ActiveChildFrame() != nullptr; }, kp::test::kPageIdleCapMs));
    auto *t = qobject_cast<CSingleTableView *>(frame->ActiveChildFrame()->GetView());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->m_nDOID, DO_TERMINALS);
    // the node lists the terminals (none yet); the list's 新增 brings the input page
    ASSERT_TRUE(pumpUntil([&] { return t->m_nCurrMode == KP_PM_QUERY && t->GetList()->CanDestroy(); }, kp::test::kPageIdleCapMs));
    SettlePage();
    EXPECT_EQ(t->GetList()->GetItemCount(), 0);
    EXPECT_EQ(js(t, u"(function(){var a=document.querySelector(\"a[href='javascript:onBack()']\"); return a?a.innerText.trim():'';})()"_s), u"新增"_s);
    js(t, u"document.querySelector(\"a[href='javascript:onBack()']\").click()"_s);
    ASSERT_TRUE(pumpUntil([&] { return t->m_nCurrMode == KP_PM_INPUT; }, kp::test::kPageIdleCapMs));
    ASSERT_TRUE(waitInput(t, "machineName"));
    typeInto(t, "machineName", u"前台考勤机"_s);
    typeInto(t, "ipAddr", u"192.0.2.10"_s);
    saveAndStay(t);
    EXPECT_EQ(table(u"select machineName,ipAddr,operator from attMachineInfo"_s), QStringList{u"前台考勤机|192.0.2.10|李四"_s});
    typeInto(t, "ipAddr", u"192.0.2.11"_s);
    saveModified(t);
    EXPECT_EQ(rows(u"select ipAddr from attMachineInfo"_s), QStringList{u"192.0.2.11"_s});
    ASSERT_EQ(queryAll(t), 1);
    EXPECT_TRUE(SaveScreenshot(frame, shot(u"users_terminals_list"_s)));
    const QStringList shown = deleteRow(t, u"前台考勤机"_s);
    EXPECT_EQ(shown.value(0), u"记录被删除后无法恢复，确定要删除选中的记录吗？"_s) << qPrintable(shown.join(u'|'));
    EXPECT_EQ(rows(u"select count(*) from attMachineInfo"_s), QStringList{u"0"_s});
    expectNoScriptErrors(t);

    // 赵六 sees 基本信息 without the terminals' node and is refused the object
    logInAs(u"zhao"_s, u"赵六"_s);
    EXPECT_EQ(g_arrViewAttr[DO_TERMINALS].granted, 0u);
    bar = navOpenedAt({u"10"_s});
    ASSERT_TRUE(bar);
    EXPECT_EQ(barJs(bar, u"!!document.getElementById('10_1_395')+'/'+!!document.getElementById('10_4_447')"_s), u"true/false"_s);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    frame->ProcDOCmd(DO_TERMINALS);
    EXPECT_EQ(boxes.texts(), QStringList{u"您没有执行该操作的权限。"_s});
    EXPECT_FALSE(frame->ActiveChildFrame());
}

INSTANTIATE_TEST_SUITE_P(Engines, UsersPage, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         [](const ::testing::TestParamInfo<DbEngine> &i) { return TestDb::engineName(i.param); });

} // namespace users_pagetest
