// The login dialog on a real database: users by id and by name, passwords, rights of users and
// roles, the version check, the first-run hint, the branch choice and the user log.
#include "login_fixture.h"

#include "core/shell/DlgMdfyPwd.h"
#include "core/base/KpHookerServices.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/AdvStatic.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

// Own namespace: the fixture's names stay out of the other files of this program.
namespace login_test {
using namespace kplt;
using kp::test::MessageBoxScript;

namespace {
// Runs OK with the given credentials; true when the dialog closed with a user logged in.
bool tryLogin(CDlgLogin &dlg, const QString &user, const QString &pwd)
{
    dlg.UserEdit()->setText(user);
    dlg.PwdEdit()->setText(pwd);
    // Tests reuse one dialog for several attempts, so the result of an earlier accepted login is
    // wiped first. Accepted can then come only from this OnOK.
    dlg.setResult(0);
    dlg.OnOK();
    return dlg.result() == QDialog::Accepted;
}

// A left click released over the middle of the control.
void click(QWidget *w)
{
    // A null control ends just this helper. The test goes on, but is marked as failed.
    ASSERT_NE(w, nullptr);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Qt returns children in the order in which they were added, so comparing this list checks the
// order of the statics as well as which ones exist. Controls nested deeper are left out.
QList<int> staticIds(const QWidget &dlg)
{
    QList<int> ids;
    for (const CAdvStatic *s : dlg.findChildren<CAdvStatic *>(Qt::FindDirectChildrenOnly))
        ids << s->GetCtrlID();
    return ids;
}
} // namespace

// Checks that ID and name both find the user, that quotes in the entry are treated as text, and
// that a refusal leaves no user logged in. The order of the cases matters: the refused ones follow
// good logins, so the empty ID and name expected for them show that the earlier user was cleared.
TEST_P(LoginTest, ByIdOrNameAndWrongPassword)
{
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("Secret1"));
    addUser(QStringLiteral("u2"), QStringLiteral("O'Neil"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 9);
    // Written in capitals on purpose. The catalogue has "staff", and the right must still be
    // found, as the check on DO_STAFF below shows.
    addRight(QStringLiteral("u2"), QStringLiteral("STAFF"), 1);
    struct Case { QString user, pwd; bool ok; QString id, name; };
    const Case cases[] = {
        {QStringLiteral("u1"), QStringLiteral("Secret1"), true, QStringLiteral("u1"), QStringLiteral("张三")},
        {QStringLiteral("张三"), QStringLiteral("Secret1"), true, QStringLiteral("u1"), QStringLiteral("张三")},
        {QStringLiteral("O'Neil"), QStringLiteral("pw"), true, QStringLiteral("u2"), QStringLiteral("O'Neil")},
        {QStringLiteral("u1"), QStringLiteral("secret1"), false, QString(), QString()},
        {QStringLiteral("u1' or '1'='1"), QStringLiteral("x"), false, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.user + u'/' + c.pwd));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        CDlgLogin dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(tryLogin(dlg, c.user, c.pwd), c.ok);
        EXPECT_EQ(g_strCurrUserID, c.id);
        EXPECT_EQ(g_strCurrUserName, c.name);
        // A wrong password and an unknown user give the same single message, so it does not tell
        // which entry was wrong.
        if (!c.ok) {
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.last().text, QStringLiteral("用户名或密码错误！"));
        }
    }
    // The rights of the last good login stay; the refused ones left nothing behind.
    EXPECT_EQ(g_va[DO_CUST].granted, 0u);
    // The last good case was u2, who has no right on customer. The rights of u1, who logged in
    // before, must not be left over, as each login replaces rights instead of adding to them.
    EXPECT_EQ(g_mods[0].permitted, 0);

    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(tryLogin(dlg, QStringLiteral("u2"), QStringLiteral("pw")));
    EXPECT_EQ(g_va[DO_STAFF].granted, 1u);
    EXPECT_EQ(g_va[DO_CUST].granted, 0u);
    // A module opens as soon as the user has a right on one of its objects: staff is object 3, the
    // whole range of module 1. Module 0 holds customer and project, where u2 has nothing, and
    // stays closed.
    EXPECT_EQ(g_mods[1].permitted, 1);
    EXPECT_EQ(g_mods[0].permitted, 0);
    EXPECT_GE(app->appInits, 1);
}

// Each missing entry gives its own message and keeps the dialog open. The exact list of two texts
// also shows that the third attempt, with both fields filled, raised no message.
TEST_P(LoginTest, EmptyFieldsAndNoRights)
{
    addUser(QStringLiteral("u3"), QStringLiteral("李四"), QStringLiteral("pw"));
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_FALSE(tryLogin(dlg, QString(), QStringLiteral("pw")));
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u3"), QString()));
    // A role object exists: a user without rows may still come in through roles, here with none.
    EXPECT_TRUE(tryLogin(dlg, QStringLiteral("u3"), QStringLiteral("pw")));
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("请输入用户名！"), QStringLiteral("请输入密码！")}));
}

TEST_P(LoginTest, RightsThroughRolesAreOred)
{
    // Two role names in one field, the second with an apostrophe. The login has to split at the
    // comma and escape each name before it looks the roles up.
    addUser(QStringLiteral("u4"), QStringLiteral("王五"), QStringLiteral("pw"), QStringLiteral("出纳,O'Role"));
    addRight(QStringLiteral("u4"), QStringLiteral("customer"), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into kpRole (roleId,roleName) values ('r1','出纳')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into kpRole (roleId,roleName) values ('r2','O''Role')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into kpRoleRights values ('r1','customer',8)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into kpRoleRights values ('r2','staff',4)")), 1);
    if (!pg()) { // a text in the number column, as the single-file database lets it be
        ASSERT_EQ(exec(QStringLiteral("insert into kpRoleRights values ('r2','project','x')")), 1);
    }
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(tryLogin(dlg, QStringLiteral("王五"), QStringLiteral("pw")));
    // The user's own 1 and the 8 of role r1 combine to 1 | 8 = 9. The 4 on staff comes from role
    // r2 alone, so it also proves that the name with the apostrophe was found.
    EXPECT_EQ(g_va[DO_CUST].granted, 9u);
    EXPECT_EQ(g_va[DO_STAFF].granted, 4u);
    EXPECT_EQ(g_va[DO_PROJECT].granted, 0u); // not a number counts as 0
    EXPECT_EQ(g_mods[1].permitted, 1);

    // Rights only through roles.
    addUser(QStringLiteral("u5"), QStringLiteral("赵六"), QStringLiteral("pw"), QStringLiteral("出纳"));
    // The second user logs in while the first one's rights are still in the global arrays. He has
    // role r1 only, so customer drops from 9 to 8, and staff and its module go back to 0.
    CDlgLogin dlg2;
    dlg2.OnInitDialog();
    ASSERT_TRUE(tryLogin(dlg2, QStringLiteral("u5"), QStringLiteral("pw")));
    EXPECT_EQ(g_va[DO_CUST].granted, 8u);
    EXPECT_EQ(g_va[DO_STAFF].granted, 0u);
    EXPECT_EQ(g_mods[0].permitted, 1);
    EXPECT_EQ(g_mods[1].permitted, 0);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_P(LoginTest, VersionCheck)
{
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    struct Case { const char *db; bool ok; const char16_t *text; };
    const Case cases[] = {
        {"2.5.0.0", true, u""},
        {"2.4.9.255", true, u""},
        {"2.5.0.1", false, u"当前运行的软件版本低于数据库的版本，请首先升级软件"},
        {"2.5.0", false, u"数据库版本错误"},
        {"2.5.0.256", false, u"数据库版本错误"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.db);
        ASSERT_EQ(exec(QStringLiteral("update _tq_kpSys set dbVer='%1'").arg(QLatin1String(c.db))), 1);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        CDlgLogin dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")), c.ok);
        // Joining the texts checks their number too: an accepted login must give an empty string,
        // so no box at all, and a refused one exactly one message.
        EXPECT_EQ(boxes.texts().join(u'|'), QString::fromUtf16(c.text));
    }
}

// While the configured administrator is the only user, the dialog shows the credentials from the
// initMgr file and fills them in. After that login and with a second user added, a new dialog
// shows the general hint and leaves the user field empty.
TEST_P(LoginTest, FirstRunHint)
{
    addUser(QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("qorvt"));
    addRight(QStringLiteral("admin"), QStringLiteral("customer"), 2047);
    {
        CDlgLogin dlg;
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.HintText().contains(QStringLiteral("admin"))) << qPrintable(dlg.HintText());
        EXPECT_TRUE(dlg.HintText().startsWith(QStringLiteral("             提示：")));
        EXPECT_EQ(dlg.UserEdit()->text(), QStringLiteral("admin"));
        EXPECT_EQ(dlg.PwdEdit()->text(), QStringLiteral("qorvt"));
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        // The steps of tryLogin are written out here because that helper would overwrite the
        // fields. The login has to succeed with what the dialog filled in itself.
        dlg.setResult(0);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.HintText(), QStringLiteral("提示：在用户名一栏输入用户名或用户编号都可以。"));
    EXPECT_TRUE(dlg.UserEdit()->text().isEmpty());
}

// One failed and one good login must leave two rows, in that order. The failed row has an empty
// user ID although u1 was typed, and carries the message text in its description. The good row has
// the ID and an empty description.
TEST_P(LoginTest, UserLogRows)
{
    if (pg())
        GTEST_SKIP() << "the user log is kept by the single workstation only";
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("bad")));
    EXPECT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    CKpRs rs;
    ASSERT_EQ(rs.GetRs(QStringLiteral("select userID,op,opRes,logDesc from _tq_userLog order by userLogId")), 1);
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Declared inside the loop, so a value from the previous row cannot stand in for a field
        // that was not read.
        QString a, b, c, d;
        rs.GetFldVal(short(0), a);
        rs.GetFldVal(short(1), b);
        rs.GetFldVal(short(2), c);
        rs.GetFldVal(short(3), d);
        rows << (a + u'|' + b + u'|' + c + u'|' + d);
    }
    EXPECT_EQ(rows, QStringList({QStringLiteral("|→登录|失败！|用户名或密码错误！"), QStringLiteral("u1|→登录|成功|")}));
}

// Shows the order of the stages after the password is accepted: OnBeforeLoadNavBar, then
// loadNavPage, then OnAppInit. A 0 from either application hook keeps the dialog open, and the
// same dialog can be used again afterwards.
TEST_P(LoginTest, AppHooksKeepTheDialogOpen)
{
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    int navPages = 0;
    KP_Services().loadNavPage = [&](QWidget *) { ++navPages; };
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    app->navResult = 0;
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    // The refusal came before the navigation page was loaded, and no rights are in force after it.
    EXPECT_EQ(navPages, 0);
    EXPECT_EQ(g_va[DO_CUST].granted, 0u);
    app->navResult = 1;
    app->appInitResult = 0;
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    // This time the page was loaded, once, and OnAppInit refused after it.
    EXPECT_EQ(navPages, 1);
    app->appInitResult = 1;
    EXPECT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
}

// ---------------------------------------------------------------------------------------------

TEST(LoginSelection, SavedSelectionMatchesWholeIds)
{
    // IDs must match between commas and not as parts of the text: "12," does not hold "2", and
    // "1," does not hold "12". No database is needed, as the function works on its two arguments
    // alone.
    struct Case { const char *saved, *id; bool on; };
    const Case cases[] = {
        {"1,2,", "1", true}, {"1,2,", "2", true}, {"1,2,", "12", false}, {"5,", "5", true},
        {"12,", "2", false}, {"3,12,", "12", true}, {"", "1", false}, {"1,", "12", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CDlgLogin::SavedSelectionHas(QLatin1String(c.saved), QLatin1String(c.id)), c.on)
            << c.saved << " " << c.id;
}

TEST_P(LoginSOTest, BranchChoice)
{
    // The rows cover the states of isEnable: null, 是 and an empty text all leave a branch on
    // offer, and only 否 hides it. Four rows therefore give a list of three.
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('2','乙','是')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('12','甲乙','')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('9','停用','否')")), 1);
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"), QString(), QStringLiteral("甲乙"));
    addUser(QStringLiteral("u2"), QStringLiteral("李四"), QStringLiteral("pw"), QString(), QStringLiteral("乙,甲"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    addRight(QStringLiteral("u2"), QStringLiteral("customer"), 1);
    // Has to be written before OnInitDialog, which ticks the saved branches while it fills the
    // list.
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("1,2,"));

    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.SOCount(), 3); // the disabled branch is not offered
    EXPECT_EQ(dlg.SOPromptText(), QStringLiteral("请选择要管理的工程："));
    // Rows 0, 1 and 2 are the branches 1, 2 and 12. The saved "1,2," ticks the first two, and 12
    // stays off although both of its digits occur in the text.
    EXPECT_TRUE(dlg.IsSOChecked(0));
    EXPECT_TRUE(dlg.IsSOChecked(1));
    EXPECT_FALSE(dlg.IsSOChecked(2));

    // "甲乙" holds 甲 only as a part of a name: no access to 甲.
    dlg.SetSOChecked(1, false);
    // With row 1 unticked, 甲 is the only branch asked for, so the message names it. The refusal
    // must leave neither a selection nor a current user behind.
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(boxes.last().text, QStringLiteral(" 您没有访问工程 “甲”的权限！ "));
    EXPECT_TRUE(g_strSOSelIdList.isEmpty());
    EXPECT_TRUE(g_strCurrUserID.isEmpty());

    dlg.OnClearAllSO();
    dlg.SetSOChecked(2, true);
    ASSERT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    // The same choice is kept in two forms: quoted and joined by commas in the global, and as
    // plain IDs each followed by a comma in the configuration.
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'12'"));
    EXPECT_EQ(savedSelection(), QStringLiteral("12,"));

    CDlgLogin dlg2;
    dlg2.OnInitDialog();
    // The user's branches are stored as "乙,甲", yet the results below run 1, 2. The selection
    // follows the order of the list, not that of the user record.
    dlg2.OnSelectAllSO();
    dlg2.SetSOChecked(2, false);
    ASSERT_TRUE(tryLogin(dlg2, QStringLiteral("u2"), QStringLiteral("pw")));
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'1','2'"));
    EXPECT_EQ(g_strSOSelNameList, QStringLiteral("'甲','乙'"));
    // A flat list of pairs, ID then name, so two branches give four entries.
    EXPECT_EQ(g_arrSOSelList, QStringList({QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("2"), QStringLiteral("乙")}));
    EXPECT_EQ(savedSelection(), QStringLiteral("1,2,"));
}

// Enter logs in from any control once the fields are filled (the branch list just ticked included),
// and goes to the empty field otherwise.
TEST_P(LoginSOTest, EnterLogsInOnceTheFieldsAreFilled)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"), QString(), QStringLiteral("甲"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    dlg.show();
    dlg.activateWindow();
    // Keyboard focus and focusWidget depend on an active window, so the key presses below would
    // prove nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_NE(dlg.SOList(), nullptr);
    // the user typed, the password not: Enter in the list goes to the password
    dlg.UserEdit()->setText(QStringLiteral("u1"));
    dlg.SetSOChecked(0, true);
    dlg.SOList()->setFocus();
    QTest::keyClick(dlg.SOList(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dlg.PwdEdit());
    // both filled: one Enter in the list logs in
    dlg.PwdEdit()->setText(QStringLiteral("pw"));
    // The first Enter moved the focus to the password field, so it has to be put back for the
    // second one to start from the list again.
    dlg.SOList()->setFocus();
    QTest::keyClick(dlg.SOList(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(g_strCurrUserID, QStringLiteral("u1"));
    EXPECT_EQ(g_strSOSelIdList, QStringLiteral("'1'"));
}

// Follows a user who has no branch of his own through three stages: refused for a ticked branch,
// asked to confirm when nothing is ticked, and let in without a branch once he confirms.
TEST_P(LoginSOTest, NoBranchChosen)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 1);
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("1,"));
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.SOPromptText(), QStringLiteral("只有如下工程可供管理："));
    // Without any branch of his own the user is refused the checked one.
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(boxes.last().text, QStringLiteral(" 您没有访问工程 “甲”的权限！ "));
    dlg.OnClearAllSO();
    // The answer for the next box only. Cancelling keeps the dialog open and, as checked below,
    // leaves the saved selection as it was.
    boxes.answer(IDCANCEL);
    EXPECT_FALSE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("如果不选择“工程”，将无法操作与“工程”相关的数据\n\n确定不选择“工程”吗？ "));
    // The second button is the default, so pressing Enter without reading does not confirm going
    // on without a branch.
    EXPECT_EQ(boxes.last().type & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(savedSelection(), QStringLiteral("1,"));
    boxes.answer(IDOK);
    EXPECT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_TRUE(g_strSOSelIdList.isEmpty());
    // Confirming an empty choice is saved like any other choice: the earlier "1," is overwritten
    // with nothing.
    EXPECT_TRUE(savedSelection().isEmpty());

    // Not remembering the choice leaves the saved text alone.
    dlg.OnSaveSOSel();
    // The flag starts as set, so one call switches it off. The login above emptied the saved text,
    // which is why it is written again before the next attempt.
    EXPECT_EQ(dlg.SaveSOSel(), 0);
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("1,"));
    boxes.answer(IDOK);
    EXPECT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(savedSelection(), QStringLiteral("1,"));
    // The default passed is 1, so reading 0 proves that the flag was really written to the
    // configuration.
    EXPECT_EQ(CKpConfig::GetConfigInt(interMain(), QStringLiteral("main"), QStringLiteral("saveSOSel"), 1), 0);
}

// The user record gives 乙 and the role gives 甲. Ticking both must work, as the permitted branches
// are the union of the two sources. The right on customer comes from the role as well, so the user
// has no kpRights row.
TEST_P(LoginSOTest, RoleBranchesCombine)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('2','乙',null)")), 1);
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("经理"), QStringLiteral("乙"));
    ASSERT_EQ(exec(QStringLiteral("insert into kpRole (roleId,roleName,projectName) values ('r1','经理','甲')")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into kpRoleRights values ('r1','customer',1)")), 1);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    dlg.OnSelectAllSO();
    ASSERT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(g_strSOSelNameList, QStringLiteral("'甲','乙'"));
}

// Covers the look and the clicks of the drawn labels and buttons in the login and the
// change-password dialog. Without branches there is no list, and the statics that belong to it are
// absent.
TEST_P(LoginTest, HoverStaticsOfTheSingleBranchDialogs)
{
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(staticIds(dlg), QList<int>({1168, 1169, 1166, 1167, 1011, 1012, 1139}));
    EXPECT_EQ(dlg.SOList(), nullptr);
    EXPECT_EQ(dlg.Static(1168)->GetText(), QStringLiteral("登录"));
    EXPECT_EQ(dlg.Static(1168)->GetTxtClr(), QColor(Qt::white));
    EXPECT_EQ(dlg.Static(1167)->GetText(), QStringLiteral("密  码："));
    EXPECT_EQ(dlg.Static(1166)->GetTxtClr(), QColor(33, 93, 204));
    for (int id : {1011, 1012}) {
        const CAdvStatic *b = dlg.Static(id);
        EXPECT_EQ(b->GetTxtClr(), QColor(2, 43, 118)) << id;
        EXPECT_EQ(b->GetBmpIDForMove(), 212u) << id;
        EXPECT_EQ(b->GetHLWay(), 4) << id;
        ASSERT_NE(b->GetMOCursor(), nullptr);
        EXPECT_EQ(b->GetMOCursor()->shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(dlg.Static(1011)->GetText(), QStringLiteral("确 定"));
    EXPECT_EQ(dlg.Static(1012)->GetText(), QStringLiteral("取 消"));
    EXPECT_EQ(dlg.Static(1169)->GetBmpIDForMove(), 210u);

    // OK by its static checks the entries; the close mark cancels and forgets the user.
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    click(dlg.Static(1011));
    EXPECT_EQ(boxes.texts(), QStringList(QStringLiteral("请输入用户名！")));
    // Set by hand so that the cancel below has something to clear.
    g_strCurrUserID = QStringLiteral("u1");
    // Rejected is 0, the value a fresh dialog has anyway. Starting from -1 makes sure that the
    // click itself set the result.
    dlg.setResult(-1);
    click(dlg.Static(1169));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(g_strCurrUserID.isEmpty());
    // OnInitDialog is not called here: the cancel static has to exist and work from construction
    // on.
    CDlgLogin dlg2;
    dlg2.setResult(-1);
    click(dlg2.Static(1012));
    EXPECT_EQ(dlg2.result(), QDialog::Rejected);

    CDlgMdfyPwd pwd;
    EXPECT_EQ(staticIds(pwd), QList<int>({1168, 1169, 1170, 1171, 1172, 1011, 1012}));
    EXPECT_EQ(pwd.Static(1168)->GetText(), QStringLiteral("修改密码"));
    EXPECT_EQ(pwd.Static(1172)->GetText(), QStringLiteral("重复新密码："));
    EXPECT_EQ(pwd.Static(1172)->GetTxtClr(), QColor(33, 93, 204));
    EXPECT_EQ(pwd.Static(1011)->GetBmpIDForMove(), 212u);
    // labels end at the right edge of their control
    const CAdvStatic *rep = pwd.Static(1172);
    // The text starts at the control's width minus the width of the text. A text 72 wide in a
    // control of 100 would start at 28 and end at the right edge.
    EXPECT_EQ(rep->GetTxtOrg().x(), rep->width() - QFontMetrics(rep->GetTxtFont()).horizontalAdvance(rep->GetText()));
    click(pwd.Static(1011));
    EXPECT_EQ(boxes.last().text, QStringLiteral("请输入旧密码"));
    pwd.setResult(-1);
    click(pwd.Static(1169));
    EXPECT_EQ(pwd.result(), QDialog::Rejected);
}

// The rights and ID maps that hookers reload after a save, through the login's own services.
TEST_P(LoginTest, RegisteredReloadsOfRightsAndIdTypes)
{
    // Has to run before the services are fetched and called below. It registers the reload
    // functions that the test then uses in place of a new login.
    KP_InstallLoginServices();
    addUser(QStringLiteral("u1"), QStringLiteral("张三"), QStringLiteral("pw"));
    addRight(QStringLiteral("u1"), QStringLiteral("customer"), 9);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    CDlgLogin dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(tryLogin(dlg, QStringLiteral("u1"), QStringLiteral("pw")));
    EXPECT_EQ(g_va[DO_CUST].granted, 9u);
    EXPECT_EQ(g_va[DO_STAFF].granted, 0u);

    // Lowered from 9 to 1 so that replacing can be told from combining: 9 | 1 would still be 9,
    // while the reload has to give 1.
    ASSERT_EQ(exec(QStringLiteral("update kpRights set rights=1 where userId='u1'")), 1);
    addRight(QStringLiteral("u1"), QStringLiteral("staff"), 4);
    const KpHookerServices &h = KP_HookerServices();
    // Calling an empty std::function throws, so the registration is checked before the call.
    ASSERT_TRUE(bool(h.loadUserRights));
    EXPECT_EQ(h.loadUserRights(QStringLiteral("u1")), 1);
    EXPECT_EQ(g_va[DO_CUST].granted, 1u);
    EXPECT_EQ(g_va[DO_STAFF].granted, 4u);
    EXPECT_EQ(g_mods[1].permitted, 1);

    ASSERT_EQ(exec(QStringLiteral("insert into idType (idType,vcTag,idTypeName) values (1,'CU','客户')")), 1);
    ASSERT_TRUE(bool(h.loadIdInfo));
    EXPECT_EQ(h.loadIdInfo(), 1);
    EXPECT_EQ(boxes.count(), 0);
    // TearDown resets KP_Services but not these services, so the test puts them back itself.
    KP_HookerServices() = KpHookerServices();
}

KP_LOGIN_ENGINES(LoginTest);
// Checks the branch controls in detail: the four extra statics, the list's layout, and the several
// ways to tick a row, which must all agree with IsSOChecked and the list's own check list.
TEST_P(LoginSOTest, BranchListAndSelectionStatics)
{
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('1','甲',null)")), 1);
    ASSERT_EQ(exec(QStringLiteral("insert into project values ('2','乙',null)")), 1);
    CKpConfig::SetConfigString(interMain(), QStringLiteral("main"), QStringLiteral("SOListSeled"), QStringLiteral("2,"));
    CDlgLogin dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(staticIds(dlg), QList<int>({1168, 1169, 1166, 1167, 1011, 1012, 1139, 1165, 1182, 1183, 1162}));
    EXPECT_EQ(dlg.Static(1165)->GetText(), dlg.SOPromptText());
    EXPECT_EQ(dlg.Static(1182)->GetUnderLineRect(), QRect(QPoint(0, 13), QPoint(24, 13)));
    EXPECT_EQ(dlg.Static(1183)->GetUnderLineRect(), QRect(QPoint(0, 13), QPoint(49, 13)));
    EXPECT_EQ(dlg.Static(1183)->GetText(), QStringLiteral("全部清除"));

    // Row number, then the branch object's first two fields; the row ID is the branch ID.
    CAdvListCtrl *l = dlg.SOList();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetDlgCtrlID(), 1056);
    EXPECT_TRUE(l->HasCheckBoxes());
    EXPECT_EQ(l->GetRowHeight(), 18u);
    ASSERT_EQ(l->GetColumnCount(), 3);
    // The titles come from the field list that SetUp registered for DO_PROJECT, so changing that
    // list changes what is expected here.
    EXPECT_EQ(l->GetColumnTitle(1), QStringLiteral("工程编号"));
    EXPECT_EQ(l->GetColumnTitle(2), QStringLiteral("工程名称"));
    EXPECT_EQ(l->GetColumnWidth(1), 90);
    EXPECT_EQ(l->GetColumnWidth(2), 240);
    EXPECT_EQ(l->GetColumnAlign(1), 2); // centred
    EXPECT_EQ(l->GetColumnAlign(2), 0); // left
    ASSERT_EQ(l->GetItemCount(), 2);
    EXPECT_EQ(l->GetItemText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(l->GetItemText(1, 2), QStringLiteral("乙"));
    EXPECT_EQ(l->GetRowID(0), QStringLiteral("1"));
    // The saved "2," ticks the row whose ID is 2, which is row 1, and not the row at index 2.
    EXPECT_FALSE(dlg.IsSOChecked(0));
    EXPECT_TRUE(dlg.IsSOChecked(1));
    EXPECT_EQ(l->GetCheckList().size(), 1);

    click(dlg.Static(1182));
    EXPECT_TRUE(dlg.IsSOChecked(0) && dlg.IsSOChecked(1));
    EXPECT_EQ(l->GetCheckList().size(), 2);
    click(dlg.Static(1183));
    EXPECT_FALSE(dlg.IsSOChecked(0) || dlg.IsSOChecked(1));
    EXPECT_TRUE(l->GetCheckList().isEmpty());
    // the row's own check box
    l->model()->setData(l->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(dlg.IsSOChecked(0));

    // The save-selection mark shows the tick while the flag is set.
    EXPECT_EQ(dlg.Static(1162)->GetBmpID(), 208u);
    click(dlg.Static(1162));
    EXPECT_EQ(dlg.SaveSOSel(), 0);
    EXPECT_EQ(dlg.Static(1162)->GetBmpID(), 0u);
    // The default is the opposite of the value expected, here and in the check after the second
    // click, so a flag that was not written would fail the test.
    EXPECT_EQ(CKpConfig::GetConfigInt(interMain(), QStringLiteral("main"), QStringLiteral("saveSOSel"), 1), 0);
    click(dlg.Static(1162));
    EXPECT_EQ(dlg.Static(1162)->GetBmpID(), 208u);
    EXPECT_EQ(CKpConfig::GetConfigInt(interMain(), QStringLiteral("main"), QStringLiteral("saveSOSel"), 0), 1);
}

KP_LOGIN_ENGINES(LoginSOTest);

}  // namespace login_test
